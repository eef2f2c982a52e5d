#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/Renderer.h"

#include <cstddef>
#include <cstdint>

class Sprite;

// Draws one sprite at its game object's transform, tinted by a colour. The geometry goes straight from
// the sprite's arrays into the device's dynamic buffer every draw; runs of sprite renderers are merged
// into batches of at most kMaxBatchIndices indices.
class SpriteRenderer : public Renderer
{
public:
    VORNA_ENGINE_CLASS(SpriteRenderer)
    static constexpr uint32_t kMaxBatchIndices = 2048;

    explicit SpriteRenderer(MemoryLabel label);
    ~SpriteRenderer() override {}

    void PostLoad(int awakeMode) override;
    void ResetFromContext() override;
    int GetClassID() const override { return kClassID; }
    void UpdateTransformInfo() override;
    void UpdateLocalBounds() override;
    // Draws the sprite; the device already holds the object's world matrix. The subset is not used.
    void Render(int subsetIndex, const ChannelAssignments& channels) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    // Nothing when the sprite is the current one.
    void SetSprite(PPtr<Sprite> sprite);
    PPtr<Sprite> GetSprite() const { return m_Sprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    // The tint as vertex bytes (r in the lowest byte): clamped to 0..1 and, in linear colour space, the
    // colour channels converted from sRGB to linear first.
    uint32_t GetVertexColor() const;
    // The same for a colour space already asked for (1 linear).
    uint32_t GetVertexColor(int colorSpace) const;

    // Draws a run of sprite renderers in batches of at most kMaxBatchIndices indices.
    static void RenderBatch(const BatchInstanceData* instances, size_t count, const ChannelAssignments& channels);

    // The material new sprite renderers get, once graphics are up (instance ID 0 before).
    static PPtr<Material> GetDefaultSpriteMaterial();

private:
    // The sprite's texture and its texel size into the renderer's property block.
    void UpdateSpriteProperties();
    static void LoadDefaultSpriteMaterial();
    // `sprites` holds the instances' sprites, in their order.
    static void DrawBatch(const BatchInstanceData* instances, Sprite* const* sprites, size_t count,
                          uint32_t indexTotal, uint32_t vertexTotal, const ChannelAssignments& channels);

    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
};
