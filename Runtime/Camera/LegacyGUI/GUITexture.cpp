/*
 * Draws textured rectangles through the device's shared dynamic vertex buffer, as one quad or as a
 * 4 x 4 vertex grid. The free functions draw through a material, the caller's or a shared one made
 * on first use, while the element draws through the shared shader with a property sheet of its
 * own. That sheet is built on load and rebuilt while rendering when the texture's data size or
 * skipped mip count differs from the cached values. Each draw writes its vertices first, then sets
 * the passes one by one and draws the same chunk for each.
 */
#include "Runtime/Camera/LegacyGUI/GUITexture.h"

#include "Runtime/Camera/CameraTransfer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Meshes/Text/TextGeneratorBindings.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Shader.h"

#include <cmath>
#include <cstring>

// A vertex's number is row * 4 + column, and each of the nine cells takes two triangles, so 9 * 6
// = 54 indices. The first cell, for example, is 0, 4, 1 and 1, 4, 5: columns 0 and 1 of rows 0 and
// 1.
const uint16_t kGUINineSliceIndices[54] = {
    0, 4, 1,  1, 4, 5,  1, 5, 2,  2, 5, 6,  2, 6, 3,  3, 6, 7,
    4, 8, 5,  5, 8, 9,  5, 9, 6,  6, 9, 10, 6, 10, 7, 7, 10, 11,
    8, 12, 9, 9, 12, 13, 9, 13, 10, 10, 13, 14, 10, 14, 11, 11, 14, 15,
};
// Expects the vertices as bottom left, bottom right, top left, top right; both triangles then wind
// the same way as those of the grid.
const uint16_t kGUIQuadIndices[6] = {0, 2, 1, 1, 2, 3};

namespace
{
constexpr uint32_t kGUITextureMetaFlag = 0x800;
constexpr int kHideFlagsGUIMaterial = 13;
constexpr int kUsageModeAlwaysPadded = 6;
constexpr int kTextureDimension2D = 2;

// Both pointers are set together by InitGUITextureMaterial and reset together at class clean-up.
PPtr<Material> gGUITextureMaterial;
PPtr<Shader> gGUITextureShader;

FastPropertyName MainTextureName()
{
    // A function-local static is made at the first call, so the name does not depend on the order
    // in which files' globals are initialised.
    static const KeptPropertyName name("_MainTex");
    return name;
}

float RoundToPixel(float value)
{
    // Halves go up on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2.
    return std::floor(value + 0.5f);
}

// Mip levels a texture skips on upload.
int TextureSkip(const Texture& texture)
{
    // The mask keeps the result a valid shift count for the 32-bit sizes it is applied to.
    return texture.HasMipMap() ? (Texture::GetMasterTextureLimit() & 31) : 0;
}

// Points the "_MainTex" environment at the unpadded part of a texture stored padded to powers of two:
// the padded copy, scaled by data size / stored size (each shifted by the skipped mip levels). testWidth
// and testHeight decide whether the texture counts as non-power-of-two.
void ApplyPaddedScale(Prismel::PropertySheet& sheet, Texture& texture, int testWidth, int testHeight)
{
    const Prismel::PropertySheet::TexEnvEntry* entry = sheet.GetTexEnv(MainTextureName());
    // The callers set the texture on the sheet first; a sheet without that entry has nothing to
    // scale.
    if (entry == nullptr || entry->texEnv == nullptr)
        return;
    // A test size of 0 counts as a power of two, so an element that has not cached a size yet
    // keeps the plain binding.
    const bool powerOfTwo = (testWidth == 0 || IsPowerOfTwoSide(testWidth)) &&
                            (testHeight == 0 || IsPowerOfTwoSide(testHeight));
    if (texture.GetDimension() != kTextureDimension2D || powerOfTwo || texture.AllowsNonPowerOfTwoUpload() ||
        texture.GetUsageMode() == kUsageModeAlwaysPadded)
        return;
    // Data 100 x 60 stored as 128 x 64 gives 100 / 128 = 0.78125 and 60 / 64 = 0.9375. With one
    // level skipped both sides halve first, 50 / 64 and 30 / 32. A stored side shifted down to 0
    // uses 1 instead of dividing by zero.
    const int skip = TextureSkip(texture);
    const int storedWidth = texture.GetGLWidth() >> skip, storedHeight = texture.GetGLHeight() >> skip;
    const float fx = storedWidth < 1 ? 1.0f : float(texture.GetDataWidth() >> skip) / float(storedWidth);
    const float fy = storedHeight < 1 ? 1.0f : float(texture.GetDataHeight() >> skip) / float(storedHeight);
    Prismel::TexEnv& environment = *entry->texEnv;
    environment.SetTexture(texture.GetUnscaledTextureID(), texture.GetDimension(), &texture, entry->scaleOffset);
    // The padding factor multiplies the texture's own uv scale rather than replacing it.
    environment.SetScale(fx * texture.GetUVScaleX(), fy * texture.GetUVScaleY());
}

// Fills one row-major 4 x 4 grid of vertices from its row and column coordinates.
void WriteGrid(GUITextureVertex* out, const float ys[4], const float vs[4], const float xs[4], const float us[4],
               ColorRGBA32 color)
{
    // y and v change by row, x and u by column, which is the vertex order kGUINineSliceIndices
    // relies on; out must have room for 16 vertices.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            *out++ = {xs[column], ys[row], 0.0f, color, us[column], vs[row]};
}

// Begins, fills and ends one chunk; false when the buffer gives none.
bool WriteGUIChunk(const GUITextureVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                   uint32_t indexCount)
{
    // DrawChunk is not told which chunk to draw, so a caller has to issue its draws before
    // anything else begins a chunk in this buffer.
    DynamicVBO& buffer = GetGfxDevice().GetDynamicVBO();
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    if (!buffer.BeginChunk(kGUITextureChannels, vertexCount, indexCount, kPrimitiveTriangles, &vertexMemory,
                           &indexMemory) ||
        vertexMemory == nullptr || indexMemory == nullptr)
        return false;
    // The bytes are copied as they are, so GUITextureVertex has to stay in step with
    // kGUITextureChannels.
    std::memcpy(vertexMemory, vertices, vertexCount * sizeof(GUITextureVertex));
    std::memcpy(indexMemory, indices, indexCount * sizeof(uint16_t));
    buffer.EndChunk(vertexCount, indexCount);
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------
// The material and the drawing calls

void InitGUITextureMaterial()
{
    // Each drawing path calls this first, so it returns at once when the material exists. A failed
    // attempt leaves both pointers null and the next call tries again.
    if (static_cast<Material*>(gGUITextureMaterial) != nullptr)
        return;
    const BuiltinResourceManager* builtins = GetBuiltinResourceManagerPtr();
    Object* found = builtins != nullptr ? builtins->GetResource(Shader::kClassID, "Internal-GUITexture.shader") : nullptr;
    // The lookup returns a plain Object, so its class is checked before the cast to Shader below.
    if (found == nullptr || found->GetClassID() != Shader::kClassID)
        return;
    Material* material = Material::CreateMaterial(static_cast<Shader*>(found), kHideFlagsGUIMaterial);
    if (material == nullptr)
        return;
    gGUITextureMaterial = PPtr<Material>(material);
    gGUITextureShader = PPtr<Shader>(material->GetShader());
}

// Does not create the material: null until InitGUITextureMaterial has succeeded.
Material* GetGUITextureMaterial()
{
    return gGUITextureMaterial;
}

Shader* GetGUITextureShader()
{
    return gGUITextureShader;
}

void CleanupGUITextureMaterial()
{
    gGUITextureMaterial = PPtr<Material>();
    gGUITextureShader = PPtr<Shader>();
}

void BindGUIMainTexture(Prismel::PropertySheet& sheet, Texture* texture)
{
    // A null texture is still set, replacing the earlier one; only the scaling, which needs its
    // sizes, is left out.
    sheet.SetTexture(MainTextureName(), texture);
    if (texture != nullptr)
        ApplyPaddedScale(sheet, *texture, texture->GetDataWidth(), texture->GetDataHeight());
}

void DrawGUITexture(const Rectf& r, Texture* texture, const Rectf& s, int left, int right, int top, int bottom,
                    ColorRGBA32 color, Material* material)
{
    InitGUITextureMaterial();
    if (texture == nullptr)
    {
        ReportError("DrawGUITexture: texture is null", __LINE__);
        return;
    }
    const float tw = float(texture->GetDataWidth()), th = float(texture->GetDataHeight());
    const float x0 = RoundToPixel(r.x), x1 = RoundToPixel(r.x + r.width);
    const float ytop = RoundToPixel(r.y), ybottom = RoundToPixel(r.y + r.height);
    bool written = false;
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
    {
        // The bottom edge gets s.y although it has the larger y, because v grows upwards while y
        // grows downwards here.
        const GUITextureVertex quad[4] = {
            {x0, ybottom, 0.0f, color, s.x, s.y},
            {x1, ybottom, 0.0f, color, s.x + s.width, s.y},
            {x0, ytop, 0.0f, color, s.x, s.y + s.height},
            {x1, ytop, 0.0f, color, s.x + s.width, s.y + s.height},
        };
        written = WriteGUIChunk(quad, 4, kGUIQuadIndices, 6);
    }
    else
    {
        // Rows run from the bottom edge up, so the bottom border is subtracted and the top one
        // added. With r.y 10, height 100, top 8 and bottom 4 the rows lie at 110, 106, 18 and 10.
        // For a 64 texel high texture and a full source rectangle their v are 0, 0.0625, 0.875 and
        // 1, so a border covers as many pixels as texels.
        const float ys[4] = {ybottom, ybottom - float(bottom), ytop + float(top), ytop};
        const float vs[4] = {s.y, s.y + float(bottom) / th, s.y + s.height - float(top) / th, s.y + s.height};
        const float xs[4] = {x0, x0 + float(left), x1 - float(right), x1};
        const float us[4] = {s.x, s.x + float(left) / tw, s.x + s.width - float(right) / tw, s.x + s.width};
        GUITextureVertex grid[16];
        WriteGrid(grid, ys, vs, xs, us, color);
        written = WriteGUIChunk(grid, 16, kGUINineSliceIndices, 54);
    }
    // Without a new chunk the draws below would have no vertices of this call to use.
    if (!written)
        return;
    if (material == nullptr)
        material = GetGUITextureMaterial();
    // Still null when the built-in shader could not be found.
    if (material == nullptr)
        return;
    if (material->GetPropertySheet() == nullptr)
        material->BuildProperties();
    // The sheet is written directly below, so the material is marked as changed here.
    material->SetPropertiesChanged();
    if (Prismel::PropertySheet* sheet = material->GetPropertySheet())
        BindGUIMainTexture(*sheet, texture);
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    const int passCount = material->GetPassCount();
    DynamicVBO& buffer = GetGfxDevice().GetDynamicVBO();
    // A pass that yields no channels is skipped and the others still draw.
    for (int pass = 0; pass < passCount; ++pass)
        if (const ChannelAssignments* channels = material->SetPass(pass, subShader))
            buffer.DrawChunk(*channels);
}

void DrawGUITextureFullRect(const Rectf& r, Texture* texture, int left, int right, int top, int bottom,
                            ColorRGBA32 color, Material* material)
{
    DrawGUITexture(r, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), left, right, top, bottom, color, material);
}

void DrawGUITextureNoBorders(const Rectf& r, Texture* texture, ColorRGBA32 color, Material* material)
{
    // Four zero borders select the single quad instead of the grid.
    DrawGUITexture(r, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, color, material);
}

// ---------------------------------------------------------------------------------------------------
// The element

GUITexture::GUITexture(MemoryLabel label) : GUIElement(label), m_CachedTextureQuality(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    // The element draws through this raw pointer and gives up its hold on the sheet only here or
    // when a new sheet replaces it.
    if (m_Sheet != nullptr)
        m_Sheet->Release();
}

void GUITexture::AddToClassRegistry()
{
    // The shared material is made on first use, so the class needs a clean-up hook but no
    // initialisation one.
    RegisterClassCallbacks(kClassID, &GUITexture::RegisterClass, nullptr, nullptr, &GUITexture::CleanupClass);
}

void GUITexture::RegisterClass()
{
    RegisterClassAfterBase<GUITexture, GUIElement>(&ProduceObjectOfClass<GUITexture>, false);
}

void GUITexture::CleanupClass()
{
    CleanupGUITextureMaterial();
}

void GUITexture::ResetToDefaults()
{
    // The texture, the sheet and the cached sizes are not reset by the lines below.
    GUIElement::ResetToDefaults();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

IMPLEMENT_OBJECT_TRANSFER(GUITexture)

template<class TransferFunction>
void GUITexture::TransferFields(TransferFunction& transfer)
{
    GUIElement::TransferFields(transfer);
    transfer.Transfer(m_Texture, "m_Texture", kGUITextureMetaFlag);
    SerializedColorRGBA color{m_Color};
    transfer.Transfer(color, "m_Color", kGUITextureMetaFlag);
    SerializedRect inset{m_PixelInset};
    transfer.Transfer(inset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

void GUITexture::PostLoad(int awakeMode)
{
    GUIElement::PostLoad(awakeMode);
    // On a first load the cached size is still 0, so this sheet is bound without padding scale;
    // the first render finds a different size and builds it again.
    BuildPropertySheet();
}

// Tests the cached size, not the texture's current one, so RenderGUIElement updates the cache
// before calling this. When the texture, the shader or the new sheet is missing, the previous
// sheet stays in use.
void GUITexture::BuildPropertySheet()
{
    InitGUITextureMaterial();
    Texture* texture = m_Texture;
    Shader* shader = GetGUITextureShader();
    if (texture == nullptr || shader == nullptr)
        return;
    Prismel::PropertySheet* sheet = shader->CreatePropertySheet();
    if (sheet == nullptr)
        return;
    // The old sheet is released only once its replacement exists.
    if (m_Sheet != nullptr)
        m_Sheet->Release();
    m_Sheet = sheet;
    m_Sheet->SetTexture(MainTextureName(), texture);
    ApplyPaddedScale(*m_Sheet, *texture, m_CachedWidth, m_CachedHeight);
}

// The position is the centre, the scale is a fraction of the camera's size, and the inset adds
// pixels on top. On an 800 x 600 camera, position (0.5, 0.5), scale 0 and inset (-64, -32, 128,
// 64) give left 336, right 464, bottom 268 and top 332, a 128 x 64 rectangle.
Rectf GUITexture::GetScreenRect(const Rectf& c)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector3f p = transform->GetPosition();
    const Vector3f scale = transform->GetWorldScaleLossy();
    const Rectf& i = m_PixelInset;
    const float left = i.x + c.width * (p.x - scale.x / 2.0f);
    const float right = c.width * (p.x + scale.x / 2.0f) + i.x + i.width;
    const float bottom = i.y + c.height * (p.y - scale.y / 2.0f);
    const float top = c.height * (p.y + scale.y / 2.0f) + i.y + i.height;
    return Rectf(left, bottom, right - left, top - bottom);
}

void GUITexture::RenderGUIElement(const Rectf& c)
{
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    const int skip = TextureSkip(*texture);
    // The padding scale in the sheet is worked out from these three values, so a change in one of
    // them makes it stale.
    if (texture->GetDataWidth() != m_CachedWidth || texture->GetDataHeight() != m_CachedHeight ||
        skip != m_CachedTextureQuality)
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedTextureQuality = skip;
        BuildPropertySheet();
    }
    GfxDevice& device = GetGfxDevice();
    // Has to come before the pixel matrix is loaded, so that it is the earlier matrices that are
    // kept.
    DeviceMatrixScope savedMatrices(device);
    // The origin is the camera's own corner, matching GetScreenRect, which leaves out the window
    // offset.
    LoadPixelMatrix(Rectf(0.0f, 0.0f, c.width, c.height), device, true, false);
    DrawBordered(GetScreenRect(c));
}

// Here y grows upwards, so the bottom border is added and the top one subtracted, the reverse of
// DrawGUITexture; rows still run bottom to top and the same indices fit. The grid is used even
// without borders, when the outer cells shrink to nothing and the middle one covers the rectangle.
void GUITexture::DrawBordered(const Rectf& r)
{
    InitGUITextureMaterial();
    Texture* texture = m_Texture;
    Shader* shader = GetGUITextureShader();
    if (texture == nullptr)
        return;
    const ColorRGBA32 color = m_Color.ToColorRGBA32();
    const float tw = float(texture->GetDataWidth()), th = float(texture->GetDataHeight());
    const float L = float(m_LeftBorder), R = float(m_RightBorder), T = float(m_TopBorder), B = float(m_BottomBorder);
    const float x0 = RoundToPixel(r.x), x1 = RoundToPixel(r.x + r.width);
    const float y0 = RoundToPixel(r.y), y1 = RoundToPixel(r.y + r.height);
    const float ys[4] = {y0, y0 + B, y1 - T, y1};
    const float vs[4] = {0.0f, B / th, 1.0f - T / th, 1.0f};
    const float xs[4] = {x0, x0 + L, x1 - R, x1};
    // A 16 texel border on a 64 texel wide texture puts the inner columns at u 0.25 and 0.75.
    const float us[4] = {0.0f, L / tw, 1.0f - R / tw, 1.0f};
    GUITextureVertex grid[16];
    WriteGrid(grid, ys, vs, xs, us, color);
    if (!WriteGUIChunk(grid, 16, kGUINineSliceIndices, 54))
        return;
    // The passes are applied with the element's own sheet, so elements share one shader without
    // overwriting each other's texture.
    if (shader == nullptr || shader->GetParsedForm() == nullptr || m_Sheet == nullptr)
        return;
    const int subShader = shader->GetActiveSubShaderIndex();
    // Checked before the active subshader is asked for, as an empty list has none.
    if (shader->GetParsedForm()->GetSubShaders().empty())
        return;
    const int passCount = int(shader->GetParsedForm()->GetActiveSubShader().GetPassCount());
    DynamicVBO& buffer = GetGfxDevice().GetDynamicVBO();
    for (int pass = 0; pass < passCount; ++pass)
        if (const ChannelAssignments* channels = shader->ApplyPass(subShader, pass, 0, m_Sheet))
            buffer.DrawChunk(*channels);
}
