/*
 * Turns a rectangle of a texture into a drawable mesh and keeps its texture coordinates in step
 * with the texture. Initialize or a load fills the render data and sets m_UVsDirty; UpdateUVs then
 * derives the coordinates from the positions and the UV transform, so it has to run before the
 * mesh is drawn. Tight meshes and collider outlines share GenerateSpriteOutline, which copies the
 * pixels into a block, runs SpriteOutlineGenerator on it and converts the result to local units.
 * Users are linked both ways, through the sprite's list and the index kept in the user.
 */
#include "Runtime/Graphics/Sprites/Sprite.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Sprites/SpriteOutlineGenerator.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Position, colour and first texture coordinate always; normal and tangent when the program uses them.
constexpr uint32_t kAlwaysSuppliedChannels = 0x0D;
constexpr uint32_t kOptionalChannels = 0x22;

// Upper limit in pixels for growing the solid area; GenerateSpriteOutline also raises 0 to 1, so
// the effective range is 1 to 32.
constexpr int kMaxOutlineExtrude = 32;
} // namespace

template<class TransferFunction>
void SpriteVertex::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    SerializedVector<Vector3f> position{pos};
    transfer.Transfer(position, "pos", kVectorValueNodeFlag);
}

// The order of the calls is the serialized layout, so moving one changes the format.
template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(indices, "indices");
    // An odd number of 16-bit indices ends half way through a 4-byte word (three take 6 bytes), so
    // the stream is aligned before the rectangle's floats.
    transfer.Align();
    SerializedRect rect{textureRect};
    transfer.Transfer(rect, "textureRect");
    SerializedVector<Vector2f> offset{textureRectOffset};
    transfer.Transfer(offset, "textureRectOffset", kVectorValueNodeFlag);
    transfer.Transfer(settingsRaw, "settingsRaw");
    SerializedVector<Vector4f> transform{uvTransform};
    transfer.Transfer(transform, "uvTransform", kVectorValueNodeFlag);
}

template<> struct SerializeTraits<SpriteVertex> : RecordSerializeTraits<SpriteVertex, 12, false> {};
template<> struct SerializeTraits<SpriteRenderData> : RecordSerializeTraits<SpriteRenderData, 64, true> {};

Sprite::Sprite(MemoryLabel label) : NamedObject(label) {}

// The order matters: wait until the device has finished with the vertex data, tell the users while
// the members are still whole, and unlink them last. Detaching first would silence NotifyUsers,
// which skips users whose m_Sprite is no longer this sprite.
Sprite::~Sprite()
{
    if (m_FencePending)
    {
        if (IsGfxDevicePresent())
            GetGfxDevice().WaitOnCPUFence(m_Fence);
        m_FencePending = false;
    }
    NotifyUsers();
    DetachAllUsers();
}

// The read has marked the coordinates out of date. If the texture does not resolve yet, UpdateUVs
// leaves the flag set and a later call finishes the work.
void Sprite::PostLoad(int awakeMode)
{
    NamedObject::PostLoad(awakeMode);
    UpdateUVs();
}

IMPLEMENT_OBJECT_TRANSFER(Sprite)

template<class TransferFunction>
void Sprite::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    SerializedRect rect{m_Rect};
    transfer.Transfer(rect, "m_Rect");
    SerializedVector<Vector2f> offset{m_Offset};
    transfer.Transfer(offset, "m_Offset", kVectorValueNodeFlag);
    SerializedVector<Vector4f> border{m_Border};
    transfer.Transfer(border, "m_Border", kVectorValueNodeFlag);
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // Indices that name no vertex would make draws read past the vertex data.
        const size_t vertexCount = m_RD.vertices.size();
        // An empty index list passes, so a sprite without a mesh is accepted. With 4 vertices the
        // highest valid index is 3.
        const bool valid = std::all_of(m_RD.indices.begin(), m_RD.indices.end(),
                                       [vertexCount](uint16_t index) { return index < vertexCount; });
        if (!valid)
        {
            ReportError("Sprite mesh refused: an index names no vertex", __LINE__, GetInstanceID());
            m_RD.vertices.clear();
            m_RD.indices.clear();
        }
        // Vertices are read without uv, so the coordinates must be derived again from the new
        // positions.
        m_UVsDirty = true;
    }
}

void Sprite::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Sprite::RegisterClass, nullptr, nullptr, nullptr);
}

// The base class has to be registered before this one; the check keeps NamedObject from being
// registered a second time.
void Sprite::RegisterClass()
{
    if (GetClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    RegisterClassAfterBase<Sprite, NamedObject>(&ProduceObjectOfClass<Sprite>, false);
}

// Marks the texture coordinates dirty but neither recomputes them nor tells the users; a caller
// that changes a sprite in use has to follow with UpdateUVs and NotifyUsers.
void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude,
                        SpriteMeshType meshType, const Vector4f& border, float pixelsPerUnit)
{
    m_Rect = rect;
    // The rectangle's position cancels out and leaves width * (pivot - 0.5): width 64 with pivot.x
    // 0.25 gives 16 - 32 = -16, and a centred pivot gives 0.
    m_Offset = Vector2f((rect.x + rect.width * pivot.x) - (rect.x + rect.width * 0.5f),
                        (rect.y + rect.height * pivot.y) - (rect.y + rect.height * 0.5f));
    m_PixelsToUnits = pixelsPerUnit;
    m_Extrude = extrude;
    m_Border = border;
    m_RD.texture = PPtr<Texture2D>(texture);

    // A tight request that fails one of these conditions gets the quad without a report; a 31 by
    // 200 rectangle is one example.
    const bool tight = meshType == kSpriteMeshTypeTight && texture != nullptr && texture->GetImageData() != nullptr &&
                       rect.width >= kMinTightMeshSide && rect.height >= kMinTightMeshSide;
    if (tight)
    {
        Rectf blockRect(0.0f, 0.0f, 0.0f, 0.0f);
        // Tolerance 0 makes a pixel solid as soon as its alpha is above zero, and detail -1 lets
        // the generator choose the simplification from the shape.
        GenerateSpriteOutline(texture, rect, m_Offset, 0, true, extrude, 1, nullptr, pixelsPerUnit, -1.0f,
                              &m_RD.vertices, &m_RD.indices, &blockRect, &m_RD.uvTransform);
        m_RD.textureRect = Rectf(blockRect.x + rect.x, blockRect.y + rect.y, blockRect.width, blockRect.height);
        // A tight mesh stays what the generator left, also when it is empty (no pixel is opaque, or the
        // pixels could not be read).
        m_RD.settingsRaw |= SpriteRenderData::kTightMeshBit;
    }
    else
    {
        const float w = rect.width, h = rect.height, ox = m_Offset.x, oy = m_Offset.y, ppu = pixelsPerUnit;
        // Undoes the scale and pivot of the positions below. With w 64, rect.x 128, ox -32 and ppu
        // 100 the y term is 32 + 128 - 32 = 128, so the left edge at 0 maps to pixel 128 and the
        // right edge at 0.64 to pixel 192.
        m_RD.uvTransform = Vector4f(ppu, w * 0.5f + rect.x + ox, ppu, h * 0.5f + rect.y + oy);
        m_RD.vertices.assign(4, SpriteVertex());
        m_RD.vertices[0].pos = Vector3f((-w / 2 - ox) / ppu, (h / 2 - oy) / ppu, 0.0f);
        m_RD.vertices[1].pos = Vector3f((w / 2 - ox) / ppu, (h / 2 - oy) / ppu, 0.0f);
        m_RD.vertices[2].pos = Vector3f((-w / 2 - ox) / ppu, (-h / 2 - oy) / ppu, 0.0f);
        m_RD.vertices[3].pos = Vector3f((w / 2 - ox) / ppu, (-h / 2 - oy) / ppu, 0.0f);
        // The vertices are top left, top right, bottom left and bottom right with y up; both
        // triangles run clockwise and share the diagonal 1-2.
        m_RD.indices = {0, 1, 2, 2, 1, 3};
        m_RD.textureRect = rect;
        m_RD.settingsRaw &= ~SpriteRenderData::kTightMeshBit;
    }
    // Single bits are changed here, so the packing mode in the low bits survives a new Initialize.
    m_RD.settingsRaw |= SpriteRenderData::kUVTransformBit;
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
    m_UVsDirty = true;
}

void Sprite::UpdateUVs()
{
    if (!m_UVsDirty)
        return;
    if ((m_RD.settingsRaw >> 7) != 0)
    {
        Texture2D* texture = m_RD.texture;
        // The flag stays set, so the next call tries again.
        if (texture == nullptr)
            return;
        float width = float(texture->GetDataWidth()), height = float(texture->GetDataHeight());
        const auto isPowerOfTwo = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
        // v & (v - 1) is zero for powers of two: 64 & 63 is 0, while 100 & 99 is 96. A texture
        // that fails this and may not be uploaded at such a size is measured by its GL size
        // instead.
        if ((!isPowerOfTwo(texture->GetDataWidth()) || !isPowerOfTwo(texture->GetDataHeight())) &&
            !texture->AllowsNonPowerOfTwoUpload())
        {
            width = float(texture->GetGLWidth());
            height = float(texture->GetGLHeight());
        }
        const Vector4f& t = m_RD.uvTransform;
        for (SpriteVertex& vertex : m_RD.vertices)
            vertex.uv = Vector2f((vertex.pos.x * t.x + t.y) / width, (vertex.pos.y * t.z + t.w) / height);
    }
    m_UVsDirty = false;
}

Rectf Sprite::GetTextureRect() const
{
    if (m_RD.GetPackingMode() == SpriteRenderData::kPackingModeTight)
        ReportError("Sprite is not rectangle-packed. TextureRect is invalid.", __LINE__, GetInstanceID());
    return m_RD.textureRect;
}

Vector2f Sprite::GetTextureRectOffset() const
{
    if (m_RD.GetPackingMode() == SpriteRenderData::kPackingModeTight)
        ReportError("Sprite is not rectangle-packed. TextureRectOffset is invalid.", __LINE__, GetInstanceID());
    return m_RD.textureRectOffset;
}

// Covers the whole sprite rectangle, not just the mesh, as a centre and half sizes. A 100 by 50
// rectangle at 100 pixels per unit with pivot (0, 0) has offset (-50, -25), so its centre is (0.5,
// 0.25) and its half size (0.5, 0.25).
AABB Sprite::GetBounds(const Vector2f& offset) const
{
    const float ppu = m_PixelsToUnits;
    return AABB(Vector3f(-m_Offset.x / ppu + offset.x, -m_Offset.y / ppu + offset.y, 0.0f),
                Vector3f(m_Rect.width / ppu * 0.5f, m_Rect.height / ppu * 0.5f, 0.1f));
}

Vector4f Sprite::GetOuterUV() const
{
    Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float w = float(texture->GetGLWidth()), h = float(texture->GetGLHeight());
    const Rectf& tr = m_RD.textureRect;
    return Vector4f(tr.x / w, tr.y / h, (tr.x + tr.width) / w, (tr.y + tr.height) / h);
}

// The border is measured from the sprite rectangle, but the texture rectangle may be smaller, so
// the trimmed space is taken off the border first. With m_Rect.width 64, tr.width 60, off.x 2 and
// side borders of 8, the left edge is tr.x + 6 and the right edge tr.x + 60 - (8 - 2) = tr.x + 54.
Vector4f Sprite::GetInnerUV() const
{
    Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float w = float(texture->GetGLWidth()), h = float(texture->GetGLHeight());
    const Rectf& tr = m_RD.textureRect;
    const Vector2f& off = m_RD.textureRectOffset;
    return Vector4f((tr.x + m_Border.x - off.x) / w, (tr.y + m_Border.y - off.y) / h,
                    (tr.x + tr.width - (m_Border.z - (m_Rect.width - (off.x + tr.width)))) / w,
                    (tr.y + tr.height - (m_Border.w - (m_Rect.height - (off.y + tr.height)))) / h);
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& tr = m_RD.textureRect;
    const Vector2f& off = m_RD.textureRectOffset;
    return Vector4f(off.x, off.y, m_Rect.width - (off.x + tr.width), m_Rect.height - (off.y + tr.height));
}

// Optional channels pass when the program reads them, and other bits of the source mask are
// dropped: 0x12 gives 0x02 | 0x0D = 0x0F.
uint32_t Sprite::GetRequiredChannels(const ChannelAssignments& channels) const
{
    return (channels.GetSourceMask() & kOptionalChannels) | kAlwaysSuppliedChannels;
}

bool Sprite::GetOutlinePaths(int alphaTolerance, bool holeDetection, std::vector<std::vector<Vector2f>>& paths,
                             int extrude, float detail) const
{
    const uint32_t usedExtrude = extrude < 0 ? m_Extrude : uint32_t(extrude);
    return GenerateSpriteOutline(m_RD.texture, m_Rect, m_Offset, alphaTolerance, holeDetection, usedExtrude, 1,
                                 &paths, m_PixelsToUnits, detail, nullptr, nullptr, nullptr, nullptr);
}

// Sets flags without computing anything; a sprite reads the texture size again at its next
// UpdateUVs.
void Sprite::MarkAllSpritesDirty()
{
    std::vector<Object*> sprites;
    FindObjectsOfClass(kClassID, &sprites, false);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->m_UVsDirty = true;
}

// A newer fence replaces the one before it, so destruction waits for the latest alone.
void Sprite::SetPendingFence(uint32_t fence)
{
    m_Fence = fence;
    m_FencePending = true;
}

// A user draws one sprite at a time, so it leaves its former sprite before it joins this one.
// m_UserIndex must stay equal to its place in m_Users, because RemoveUser relies on it.
void Sprite::AddUser(SpriteUser& user)
{
    if (user.m_Sprite == this)
        return;
    if (user.m_Sprite != nullptr)
        user.m_Sprite->RemoveUser(user);
    user.m_Sprite = this;
    user.m_UserIndex = m_Users.size();
    m_Users.push_back(&user);
}

// Takes constant time by moving the last user into the gap, so the order of the users is not kept:
// removing index 1 of four moves index 3 to 1.
void Sprite::RemoveUser(SpriteUser& user)
{
    if (user.m_Sprite != this)
        return;
    const size_t index = user.m_UserIndex;
    SpriteUser* last = m_Users.back();
    m_Users[index] = last;
    last->m_UserIndex = index;
    m_Users.pop_back();
    // Has to follow the swap: when user is itself the last entry, the lines above have just
    // written its index.
    user.m_Sprite = nullptr;
    user.m_UserIndex = 0;
}

void Sprite::NotifyUsers()
{
    // A user may leave the list while it is told; walk a copy and skip those that left.
    const std::vector<SpriteUser*> users = m_Users;
    for (SpriteUser* user : users)
        if (user->m_Sprite == this)
            user->SpriteChanged(*this);
}

void Sprite::DetachAllUsers()
{
    for (SpriteUser* user : m_Users)
    {
        user->m_Sprite = nullptr;
        user->m_UserIndex = 0;
    }
    m_Users.clear();
}

// Works in block pixels counted from (x0, y0) and converts to local units at the end. True means
// that the pixels were read and traced, even when no path was found.
bool GenerateSpriteOutline(Texture2D* texture, const Rectf& rect, const Vector2f& pivotOffset, int alphaTolerance,
                           bool holeDetection, uint32_t extrude, int simplificationMode,
                           std::vector<std::vector<Vector2f>>* paths, float pixelsPerUnit, float detail,
                           std::vector<SpriteVertex>* vertices, std::vector<uint16_t>* indices, Rectf* textureRect,
                           Vector4f* uvTransform)
{
    if (texture == nullptr)
        return false;
    const int width = texture->GetDataWidth(), height = texture->GetDataHeight();
    // A rectangle reaching left of or below the texture is cut at its edge; an empty block has no outline.
    const int x0 = std::max(0, int(std::floor(rect.x))), y0 = std::max(0, int(std::floor(rect.y)));
    // Rounding outwards takes in partly covered pixels: rect.x 10.5 with width 4 gives x0 10, x1
    // 15 and a block 5 wide.
    const int x1 = std::min(int(std::ceil(rect.x + rect.width)), width);
    const int y1 = std::min(int(std::ceil(rect.y + rect.height)), height);
    const int w = x1 - x0, h = y1 - y0;
    if (width <= 0 || height <= 0 || w <= 0 || h <= 0)
        return false;

    // Compressed levels are decoded at least one block wide and high.
    const int footprint = IsCompressedFormat(texture->GetTextureFormat())
                              ? std::max(GetBlockFootprint(texture->GetTextureFormat()), 1) : 1;
    // The buffer and the row step of the copy below must both use this size. A 2 by 2 level with a
    // footprint of 4 needs 16 pixels and a stride of 4.
    const int stride = std::max(width, footprint), rows = std::max(height, footprint);
    std::vector<ColorRGBA32> whole(size_t(stride) * size_t(rows));
    if (!texture->GetPixels32(0, whole.data()))
    {
        ReportError("Sprite outline generation failed - could not read texture pixel data. Did you forget to make "
                    "the texture readable?",
                    __LINE__, texture->GetInstanceID());
        return false;
    }
    std::vector<uint8_t> block(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(&block[size_t(y) * w * 4], &whole[size_t(y + y0) * stride + x0], size_t(w) * 4);

    // Limiting the unsigned value first keeps a huge extrude from turning negative in the cast; 0
    // becomes 1 and 100 becomes 32.
    const int clampedExtrude = std::clamp(int(std::min<uint32_t>(extrude, kMaxOutlineExtrude)), 1, kMaxOutlineExtrude);
    // The generator counts the other way, as the share of points to remove: detail 1 becomes 0 and
    // 0.25 becomes 0.75. A negative value passes unchanged and asks for automatic detail.
    const float detailAmount = detail >= 0.0f ? 1.0f - std::clamp(detail, 0.0f, 1.0f) : detail;
    SpriteOutlineGenerator generator;
    generator.Generate(block.data(), w, h, alphaTolerance, holeDetection, clampedExtrude, simplificationMode,
                       detailAmount, 1.0f);

    const float t = float(w) * 0.5f + pivotOffset.x - (rect.x - float(x0));
    const float u = float(h) * 0.5f + pivotOffset.y - (rect.y - float(y0));
    const auto toLocal = [&](const Vector2f& p) { return Vector2f((p.x - t) / pixelsPerUnit, (p.y - u) / pixelsPerUnit); };

    if (uvTransform != nullptr)
        *uvTransform = Vector4f(pixelsPerUnit, t + rect.x, pixelsPerUnit, u + rect.y);
    if (paths != nullptr)
    {
        paths->clear();
        for (size_t i = 0; i < generator.GetPathCount(); ++i)
        {
            std::vector<Vector2f> points = generator.GetPath(i);
            for (Vector2f& p : points)
                p = toLocal(p);
            paths->push_back(std::move(points));
        }
    }
    // Both lists are replaced together or both left alone, so the indices keep matching the
    // vertices.
    if (vertices != nullptr && indices != nullptr)
    {
        std::vector<Vector2f> meshVertices;
        std::vector<uint32_t> meshIndices;
        generator.Triangulate(meshVertices, meshIndices);
        // 16-bit indices: a mesh with more vertices than they can name is not used.
        if (!meshIndices.empty() && meshVertices.size() <= 65535)
        {
            // Reversing the list flips the winding of the triangles: 0, 1, 2 becomes 2, 1, 0.
            indices->assign(meshIndices.rbegin(), meshIndices.rend());
            vertices->clear();
            for (const Vector2f& p : meshVertices)
            {
                const Vector2f local = toLocal(p);
                SpriteVertex vertex;
                vertex.pos = Vector3f(local.x, local.y, 0.0f);
                vertices->push_back(vertex);
            }
        }
    }
    if (textureRect != nullptr)
    {
        // Without a path the whole block counts as used.
        Rectf bounds;
        *textureRect = generator.GetBounds(bounds) ? bounds : Rectf(0.0f, 0.0f, float(w), float(h));
    }
    return true;
}
