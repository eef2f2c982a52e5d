#pragma once

// Draws the interactive cloth of its game object from one dynamic vertex buffer, refilled whenever the
// simulation wrote a new step, and can keep the cloth asleep while no camera sees it.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Physics/PhysicsClassList.h"

#include <cstdint>
#include <vector>

class VBO;

namespace Vorna
{
class InteractiveCloth;
}

class ClothRenderer : public Renderer
{
public:
    VORNA_ENGINE_CLASS(ClothRenderer)

    explicit ClothRenderer(MemoryLabel label);
    ~ClothRenderer() override;
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // A renderer that goes while it keeps its cloth paused gives the pause back.
    void WillDestroyComponent() override;
    void OnBecameVisibleEvent() override;
    void OnBecameInvisibleEvent() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssignments& channels) override;

    // Takes over the cloth's newest step (drawn buffers, bounds); the step is consumed.
    void UpdateClothData();
    void UpdateBounds();
    // The cloth is about to be stepped: its bounds are taken again before the next culling.
    void MarkBoundsDirty();
    // Refills the buffer with the wanted channels the cloth has.
    void UploadVertices(uint32_t wantedChannels);

    bool GetPauseWhenNotVisible() const { return m_PauseWhenNotVisible; }
    void SetPauseWhenNotVisible(bool pause) { m_PauseWhenNotVisible = pause; }
    const AABB& GetClothBounds() const { return m_Bounds; }
    uint32_t GetBufferChannels() const { return m_BufferChannels; }
    int GetUploadCount() const { return m_UploadCount; }
    VBO* GetBuffer() const { return m_VBO; }

private:
    Vorna::InteractiveCloth* GetCloth() const;
    // Ends the pause this renderer holds on its cloth, if any.
    void GiveBackVisibilityPause();

    bool m_PauseWhenNotVisible = true;
    VBO* m_VBO = nullptr;
    uint32_t m_BufferChannels = 0;
    AABB m_Bounds = kEmptyAABB;
    bool m_ClothBoundsDirty = true;
    // A step was taken over (by the bounds or a draw) and is not in the buffer yet.
    bool m_VerticesStale = false;
    bool m_PausedByVisibility = false;
    int m_UploadCount = 0;
    // The interleaved vertices handed to the buffer.
    std::vector<uint8_t> m_Vertices;
};
