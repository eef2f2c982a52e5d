/*
 * Draws a coloured sprite either alone through the dynamic vertex buffer or merged with others
 * into dynamic batches. A change of sprite marks the bounds dirty and writes the texture into the
 * property block, whose overrides reach the device before each draw. RenderBatch resolves the
 * sprites of a run and cuts it into pieces that fit the index limit, and DrawBatch submits each
 * piece. The default material is shared by all sprite renderers and is loaded through a callback
 * once graphics are initialized.
 */
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Meshes/Renderers/SpriteRendererAnimationBinding.h"

#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ShadersClassList.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    constexpr uint32_t kNormalBit = 1u << kChannelNormal;
    constexpr uint32_t kTangentBit = 1u << kChannelTangent;

    // Stays a null reference until LoadDefaultSpriteMaterial has run, and becomes one again in
    // CleanupClass.
    PPtr<Material> s_DefaultSpriteMaterial;
    FastPropertyName MainTexName()
    {
        // Built on first use rather than during static initialization, then kept for later calls.
        static const KeptPropertyName name("_MainTex");
        return name;
    }
    FastPropertyName MainTexTexelSizeName()
    {
        static const KeptPropertyName name("_MainTex_TexelSize");
        return name;
    }
    constexpr int kTextureDimension2D = 2;

    // The colour as "ColorRGBA" with children "r", "g", "b", "a".
    struct SerializedColor
    {
        // A reference, so that reading a stream writes directly into the renderer's colour.
        ColorRGBAf& value;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.r, "r");
            transfer.Transfer(value.g, "g");
            transfer.Transfer(value.b, "b");
            transfer.Transfer(value.a, "a");
        }
    };

    // The usual sRGB curve up to 1, where 0.5 becomes about 0.214. From 1 upwards a plain power is
    // used; both give 1 at c = 1, so brighter colours continue without a jump.
    float SRGBToLinear(float c)
    {
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        return std::pow(c, 2.4f);
    }

    uint32_t ToByte(float c)
    {
        // Written as a negated comparison so that NaN also ends up as 0.
        if (!(c > 0.0f))
            return 0;
        if (c > 1.0f)
            return 255;
        // Adding a half rounds to the nearest value: 0.5 gives 127.5 + 0.5, hence 128.
        return static_cast<uint32_t>(c * 255.0f + 0.5f);
    }

    uint32_t IndexCountOf(const Sprite& sprite) { return static_cast<uint32_t>(sprite.GetRenderData().indices.size()); }
    uint32_t VertexCountOf(const Sprite& sprite) { return static_cast<uint32_t>(sprite.GetRenderData().vertices.size()); }
}

template<>
struct SerializeTraits<SerializedColor> : RecordSerializeTraits<SerializedColor, 16, false> {};

SpriteRenderer::SpriteRenderer(MemoryLabel label) : Renderer(kRendererSprite, label)
{
    m_CastShadows = false;
    m_ReceiveShadows = false;
}

void SpriteRenderer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &SpriteRenderer::RegisterClass, &SpriteRenderer::InitializeClass, nullptr,
                           &SpriteRenderer::CleanupClass);
}

void SpriteRenderer::RegisterClass()
{
    RegisterClassAfterBase<SpriteRenderer, Renderer>(&ProduceObjectOfClass<SpriteRenderer>, false);
}

void SpriteRenderer::InitializeClass()
{
    GetRuntimeCallbackArrays()[kCallbackGraphicsInitialized].Register(&SpriteRenderer::LoadDefaultSpriteMaterial);
    SpriteRendererAnimationBinding::Register();
}

void SpriteRenderer::CleanupClass()
{
    GetRuntimeCallbackArrays()[kCallbackGraphicsInitialized].Unregister(&SpriteRenderer::LoadDefaultSpriteMaterial);
    SpriteRendererAnimationBinding::Unregister();
    s_DefaultSpriteMaterial = PPtr<Material>();
}

void SpriteRenderer::LoadDefaultSpriteMaterial()
{
    Object* material = GetBuiltinResourceManager().GetResource(kClassIDMaterial, "Sprites-Default.mat");
    // If the resource is not found, the ID 0 makes this a null reference.
    s_DefaultSpriteMaterial = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
}

PPtr<Material> SpriteRenderer::GetDefaultSpriteMaterial()
{
    return s_DefaultSpriteMaterial;
}

IMPLEMENT_OBJECT_TRANSFER(SpriteRenderer)

template<class TransferFunction>
void SpriteRenderer::TransferFields(TransferFunction& transfer)
{
    Renderer::TransferFields(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    SerializedColor color{m_Color};
    transfer.Transfer(color, "m_Color");
    transfer.Align();
}

void SpriteRenderer::PostLoad(int awakeMode)
{
    Renderer::PostLoad(awakeMode);
    // The bounds and the property block are derived from the sprite, which is known only after the
    // fields have been read.
    BoundsChanged();
    UpdateSpriteProperties();
}

void SpriteRenderer::ResetFromContext()
{
    SetMaterialCount(1);
    SetMaterialAt(0, s_DefaultSpriteMaterial);
}

void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    // Compares references without resolving them. Setting the same sprite again therefore
    // refreshes neither the bounds nor the texture properties.
    if (sprite == m_Sprite)
        return;
    m_Sprite = sprite;
    BoundsChanged();
    UpdateSpriteProperties();
}

void SpriteRenderer::UpdateSpriteProperties()
{
    Sprite* sprite = m_Sprite;
    // The block keeps its earlier texture in this case, which has no effect on drawing because
    // Render and RenderBatch skip a renderer without a sprite.
    if (sprite == nullptr)
        return;
    MaterialPropertyBlock& block = GetOrCreatePropertyBlock();
    Texture2D* texture = sprite->GetRenderData().texture;
    float texelSize[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (texture != nullptr)
    {
        texelSize[0] = texture->GetTexelSizeX();
        texelSize[1] = texture->GetTexelSizeY();
        texelSize[2] = static_cast<float>(texture->GetDataWidth());
        texelSize[3] = static_cast<float>(texture->GetDataHeight());
    }
    // A sprite without a texture still sets both properties, with texture ID 0 and a zero texel
    // size, so nothing of the previous sprite remains in the block.
    block.SetTexture(MainTexName(), kTextureDimension2D, texture != nullptr ? texture->GetTextureID() : 0);
    block.SetVector(MainTexTexelSizeName(), texelSize);
    // Has to follow the changes to the block, or the hash would describe its old contents.
    UpdatePropertyBlockHash();
}

void SpriteRenderer::UpdateLocalBounds()
{
    Sprite* sprite = m_Sprite;
    m_TransformInfo.localAABB = sprite != nullptr ? sprite->GetBounds() : kEmptyAABB;
}

// Rebuilds the matrix and the local bounds only when they are marked dirty. The world bounds
// depend on both and are computed on every call.
void SpriteRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_TransformInfo;
    Transform* transform = GetRenderTransform();
    if (m_TransformDirty)
    {
        int kind = 0;
        if (transform != nullptr)
            kind = transform->CalculateTransformMatrix(info.worldMatrix);
        else
            info.worldMatrix.SetIdentity();
        // Sprites are always drawn as if scaled non-uniformly; no scale is divided out.
        info.transformType = (kind & ~(kUniformScaleTransform | kNonUniformScaleTransform)) | kNonUniformScaleTransform;
        info.invScale = 1.0f;
    }
    if (m_BoundsDirty)
        UpdateLocalBounds();
    TransformAABBSlow(info.localAABB, info.worldMatrix, info.worldAABB);
}

uint32_t SpriteRenderer::GetVertexColor() const
{
    // Looks the colour space up on every call. DrawBatch uses the other overload to look it up
    // once for a whole batch.
    return GetVertexColor(GetActiveColorSpace());
}

// Packs the colour with red in the lowest byte and alpha in the highest. Colour (1, 0.5, 0, 1)
// gives 0xFF0080FF unconverted. With colour space 1 the green becomes 55 and the result is
// 0xFF0037FF; alpha is never converted.
uint32_t SpriteRenderer::GetVertexColor(int colorSpace) const
{
    ColorRGBAf color = m_Color;
    if (colorSpace == 1)
    {
        color.r = SRGBToLinear(color.r);
        color.g = SRGBToLinear(color.g);
        color.b = SRGBToLinear(color.b);
    }
    return ToByte(color.r) | ToByte(color.g) << 8 | ToByte(color.b) << 16 | ToByte(color.a) << 24;
}

void SpriteRenderer::Render(int, const ChannelAssignments& channels)
{
    GfxDevice& device = GetGfxDevice();
    Sprite* sprite = m_Sprite;
    if (sprite == nullptr || IndexCountOf(*sprite) == 0)
        return;
    const SpriteRenderData& data = sprite->GetRenderData();
    const uint32_t mask = sprite->GetRequiredChannels(channels);
    const uint32_t vertexCount = VertexCountOf(*sprite), indexCount = IndexCountOf(*sprite);
    DynamicVBO& buffer = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!buffer.BeginChunk(mask, vertexCount, indexCount, kPrimitiveTriangles, &vertices, &indices))
        return;
    Matrix4x4f identity;
    identity.SetIdentity();
    static_assert(sizeof(SpriteVertex) == kSpriteVertexSize, "sprite vertices are position and uv");
    // The identity matrix leaves the positions in the sprite's own space. Batched sprites differ:
    // there each one is passed with its instance's matrix.
    TransformVertexRange(vertices, identity, vertexCount * sizeof(SpriteVertex), data.vertices.data(), GetVertexColor(),
                         (mask & kNormalBit) != 0, (mask & kTangentBit) != 0);
    // The chunk holds this sprite alone, so its indices can be copied without an offset.
    std::memcpy(indices, data.indices.data(), indexCount * sizeof(uint16_t));
    buffer.EndChunk(vertexCount, indexCount);
    // Must come before the draw, since it brings the sprite's texture to the device.
    ApplyCustomProperties();
    buffer.DrawChunk(channels);
}

// Walks the run in order and gathers consecutive sprites until the next one would exceed
// kMaxBatchIndices. With a limit of 10 and index counts 6, 3 and 4, the first two are drawn
// together and the third starts a new batch.
void SpriteRenderer::RenderBatch(const BatchInstanceData* instances, size_t count, const ChannelAssignments& channels)
{
    // Each renderer's sprite, found once for the whole run (drawing runs on the main thread only).
    static std::vector<Sprite*> sprites;
    // Old entries need no clearing because the loop below writes every element.
    sprites.resize(count);
    // Renderers of a run mostly show the same sprite: a reference equal to the one before is not
    // resolved again.
    int lastSpriteID = 0;
    Sprite* lastSprite = nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        const PPtr<Sprite>& reference = static_cast<SpriteRenderer*>(instances[i].renderer)->m_Sprite;
        if (i == 0 || reference.GetInstanceID() != lastSpriteID)
        {
            lastSprite = reference;
            lastSpriteID = reference.GetInstanceID();
        }
        sprites[i] = lastSprite;
    }
    // The current batch: whether it holds an item, where it starts and what it holds.
    bool open = false;
    // Has a meaning only while open is true.
    size_t first = 0;
    uint32_t indexTotal = 0, vertexTotal = 0;
    size_t i = 0;
    while (i < count)
    {
        Sprite* sprite = sprites[i];
        if (sprite == nullptr)
        {
            // Adds nothing to the totals. If a batch is open, the entry stays inside its range and
            // DrawBatch passes over it.
            ++i;
            continue;
        }
        const uint32_t indices = IndexCountOf(*sprite), vertices = VertexCountOf(*sprite);
        if (indexTotal + indices <= kMaxBatchIndices)
        {
            if (!open)
                first = i;
            open = true;
            indexTotal += indices;
            vertexTotal += vertices;
            ++i;
            continue;
        }
        if (!open)
        {
            // Too large for any batch: drawn alone.
            DrawBatch(instances + i, sprites.data() + i, 1, indices, vertices, channels);
            ++i;
            continue;
        }
        // i is not advanced here. The same sprite is tried again with empty totals, where it
        // either fits or is drawn alone, so the loop always moves on.
        DrawBatch(instances + first, sprites.data() + first, i - first, indexTotal, vertexTotal, channels);
        open = false;
        indexTotal = 0;
        vertexTotal = 0;
    }
    // Draws what the loop left open. Null sprites at the end of the range are included and skipped
    // later.
    if (open)
        DrawBatch(instances + first, sprites.data() + first, count - first, indexTotal, vertexTotal, channels);
}

void SpriteRenderer::DrawBatch(const BatchInstanceData* instances, Sprite* const* sprites, size_t count,
                               uint32_t indexTotal, uint32_t vertexTotal, const ChannelAssignments& channels)
{
    GfxDevice& device = GetGfxDevice();
    Sprite* firstSprite = nullptr;
    const BaseRenderer* firstRenderer = nullptr;
    for (size_t k = 0; k < count && firstSprite == nullptr; ++k)
    {
        firstRenderer = instances[k].renderer;
        firstSprite = sprites[k];
    }
    if (firstSprite == nullptr)
        return;
    // The batch holds renderers with equal overrides (the sprite texture among them): the first one's
    // reach the device before the batch begins.
    firstRenderer->ApplyCustomProperties();
    // The first sprite's channels apply to the whole batch, since all of it is built in one vertex
    // layout.
    const uint32_t mask = firstSprite->GetRequiredChannels(channels);
    const uint32_t fence = device.GetNextCPUFence();
    device.BeginDynamicBatching(channels, mask, vertexTotal, indexTotal, kPrimitiveTriangles);
    const int colorSpace = GetActiveColorSpace();
    for (size_t k = 0; k < count; ++k)
    {
        Sprite* sprite = sprites[k];
        if (sprite == nullptr || IndexCountOf(*sprite) == 0)
            continue;
        // Set before the sprite's arrays are given to the device, so that the sprite is tied to
        // the fence that ends this batch.
        sprite->SetPendingFence(fence);
        const SpriteRenderData& data = sprite->GetRenderData();
        // Each sprite brings its own matrix and packed colour, which is why sprites with different
        // transforms and tints can share one batch.
        device.DynamicBatchSprite(instances[k].matrix, reinterpret_cast<const uint8_t*>(data.vertices.data()),
                                  VertexCountOf(*sprite), data.indices.data(), IndexCountOf(*sprite),
                                  static_cast<const SpriteRenderer*>(instances[k].renderer)->GetVertexColor(colorSpace));
    }
    // Matches the invScale of 1 that UpdateTransformInfo stores for sprites.
    device.SetInverseScale(1.0f);
    device.EndDynamicBatching(0);
    // Inserted after the batch has ended, so the fence set on the sprites passes only once their
    // data has been used.
    device.InsertCPUFence();
}
