#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/GraphicsClassList.h"
#include "Runtime/Player/NamedObject.h"

#include <cstdint>
#include <vector>

class ChannelAssignments;
class Sprite;
class Texture2D;

// How a sprite's mesh is made: a quad over its rectangle, or a mesh that follows its opaque pixels.
enum SpriteMeshType
{
    kSpriteMeshTypeFullRect = 0,
    kSpriteMeshTypeTight = 1,
};

// One vertex of a sprite's mesh: position in local units and a texture coordinate (not stored in files;
// computed from the render data's UV transform).
struct SpriteVertex
{
    Vector3f pos;
    Vector2f uv;

    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The drawable part of a sprite: its texture, mesh and the mapping of mesh positions to texture pixels.
struct SpriteRenderData
{
    // settingsRaw bits 0-1: the packing mode.
    static constexpr uint32_t kPackingModeMask = 3;
    // Packing mode of a sprite packed tightly rather than as a rectangle: texture rectangles are invalid.
    static constexpr uint32_t kPackingModeTight = 1;
    // settingsRaw bit 6: the mesh follows the opaque pixels.
    static constexpr uint32_t kTightMeshBit = 1u << 6;
    // settingsRaw bit 7: texture coordinates come from uvTransform.
    static constexpr uint32_t kUVTransformBit = 1u << 7;

    PPtr<Texture2D> texture;
    std::vector<SpriteVertex> vertices;
    std::vector<uint16_t> indices;
    // Texture pixels covered by the mesh.
    Rectf textureRect;
    // textureRect's position minus the sprite rectangle's position.
    Vector2f textureRectOffset;
    uint32_t settingsRaw = 0;
    // Texture pixel = (pos.x * x + y, pos.y * z + w).
    Vector4f uvTransform = Vector4f(1.0f, 0.0f, 1.0f, 0.0f);

    uint32_t GetPackingMode() const { return settingsRaw & kPackingModeMask; }
    bool HasTightMesh() const { return (settingsRaw & kTightMeshBit) != 0; }

    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A renderer that draws a sprite. The sprite tells its users when it changes or goes away (then it also
// unlinks them); a user unlinks itself with Sprite::RemoveUser before it is destroyed. A copy starts
// unlinked.
class SpriteUser
{
public:
    // The sprite changed or is being destroyed; it is still whole during the call.
    virtual void SpriteChanged(Sprite& sprite) = 0;
    Sprite* GetUsedSprite() const { return m_Sprite; }

protected:
    SpriteUser() = default;
    SpriteUser(const SpriteUser&) {}
    SpriteUser& operator=(const SpriteUser&) = delete;
    ~SpriteUser() = default;

private:
    friend class Sprite;
    Sprite* m_Sprite = nullptr;
    size_t m_UserIndex = 0;
};

// A rectangle of a 2D texture as a drawable shape: the rectangle in texture pixels, a pivot, a nine-slice
// border, a pixels-per-unit scale and the render data that sprite renderers draw.
class Sprite : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(Sprite)
    // Tight meshes are made only for rectangles at least this many pixels on each side.
    static constexpr float kMinTightMeshSide = 32.0f;

    explicit Sprite(MemoryLabel label);
    ~Sprite() override;

    void PostLoad(int awakeMode) override;
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER()

    static void AddToClassRegistry();
    static void RegisterClass();

    // Sets the sprite up from a texture rectangle. pivot is a fraction of the rectangle ((0, 0) its
    // minimum corner); border is (left, bottom, right, top) in pixels. The texture may be null.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude,
                    SpriteMeshType meshType, const Vector4f& border, float pixelsPerUnit);
    // Recomputes the vertices' texture coordinates when they are out of date and the texture resolves.
    void UpdateUVs();

    const SpriteRenderData& GetRenderData() const { return m_RD; }
    SpriteRenderData& GetRenderData() { return m_RD; }
    const Rectf& GetRect() const { return m_Rect; }
    // Pivot position relative to the rectangle's centre, in pixels.
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool AreUVsDirty() const { return m_UVsDirty; }

    // The stored texture rectangle and its offset; a tightly packed sprite reports that they are invalid
    // and still answers.
    Rectf GetTextureRect() const;
    Vector2f GetTextureRectOffset() const;

    // Local bounds, moved by offset (local units).
    AABB GetBounds(const Vector2f& offset = Vector2f()) const;
    // (min u, min v, max u, max v) of the texture rectangle; (0, 0, 1, 1) without a texture.
    Vector4f GetOuterUV() const;
    // The outer UV rectangle shrunk by the border; (0, 0, 1, 1) without a texture.
    Vector4f GetInnerUV() const;
    // Space between the sprite rectangle and the texture rectangle: (left, bottom, right, top).
    Vector4f GetPadding() const;
    // Vertex channels the sprite supplies to a program with these assignments.
    uint32_t GetRequiredChannels(const ChannelAssignments& channels) const;
    // Outlines of the opaque pixels in local units, for colliders. A negative extrude takes the
    // sprite's own; detail is 0..1. False (after a report) when the texture pixels cannot be read.
    bool GetOutlinePaths(int alphaTolerance, bool holeDetection, std::vector<std::vector<Vector2f>>& paths,
                         int extrude, float detail) const;

    // Marks the texture coordinates of every loaded sprite out of date (textures were reloaded).
    static void MarkAllSpritesDirty();

    // The device fence of the last draw that read the vertex data; destruction waits for it.
    void SetPendingFence(uint32_t fence);

    void AddUser(SpriteUser& user);
    // Nothing when the user does not draw this sprite.
    void RemoveUser(SpriteUser& user);
    size_t GetUserCount() const { return m_Users.size(); }
    // Tells every user that the sprite changed.
    void NotifyUsers();

private:
    void DetachAllUsers();

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    SpriteRenderData m_RD;
    bool m_UVsDirty = true;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    uint32_t m_Fence = 0;
    bool m_FencePending = false;
    std::vector<SpriteUser*> m_Users;
};

// Generates outlines and, optionally, a tight mesh for the pixels of rect in texture (Sprite's tight mesh
// and colliders). Local units: block pixels relative to the pivot, divided by pixelsPerUnit. Each output
// may be null. False (after a report) when the texture is missing or its pixels cannot be read; outputs
// are then untouched.
bool GenerateSpriteOutline(Texture2D* texture, const Rectf& rect, const Vector2f& pivotOffset, int alphaTolerance,
                           bool holeDetection, uint32_t extrude, int simplificationMode,
                           std::vector<std::vector<Vector2f>>* paths, float pixelsPerUnit, float detail,
                           std::vector<SpriteVertex>* vertices, std::vector<uint16_t>* indices, Rectf* textureRect,
                           Vector4f* uvTransform);
