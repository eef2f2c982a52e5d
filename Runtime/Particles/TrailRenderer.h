#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Particles/ParticlesClassList.h"

#include <deque>

class ChannelAssignments;

// A fading ribbon behind a moving game object. On every frame in which the transform moved, its world
// position becomes a new point (when it lies farther than m_MinVertexDistance from the newest); points
// older than m_Time seconds go. The points are drawn newest first as a camera-facing strip, the width
// running from m_StartWidth at the object to m_EndWidth at the oldest point and the colour through the
// five m_Colors. With m_Autodestruct the game object destroys itself once its trail has faded (play mode
// only). Points exist only at run time; they are not stored.
class TrailRenderer : public Renderer
{
public:
    VORNA_ENGINE_CLASS(TrailRenderer)
    static constexpr int kColorCount = 5;

    explicit TrailRenderer(MemoryLabel label);
    ~TrailRenderer() override = default;

    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }
    void UpdateTransformInfo() override;
    // The per-frame update: runs from the renderer update queue, which the trail rejoins every pass.
    void UpdateSceneHandle() override;
    void Render(int subsetIndex, const ChannelAssignments& channels) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    float GetTime() const { return m_Time; }
    void SetTime(float seconds) { m_Time = seconds; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    float GetStartWidth() const { return m_StartWidth; }
    float GetEndWidth() const { return m_EndWidth; }
    void SetWidths(float start, float end) { m_StartWidth = start, m_EndWidth = end; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool value) { m_Autodestruct = value; }
    ColorRGBA32 GetColor(int index) const { return m_Colors[index]; }
    void SetColor(int index, ColorRGBA32 color) { m_Colors[index] = color; }

    // Newest first.
    const std::deque<Vector3f>& GetPoints() const { return m_Points; }
    const std::deque<float>& GetPointTimes() const { return m_PointTimes; }
    const MinMaxAABB& GetTrailBounds() const { return m_Bounds; }
    bool HadTrail() const { return m_HadTrail; }
    bool HasMoved() const { return m_Moved; }

private:
    static void OnTransformChangedMessage(Object* receiver, int messageIndex, MessageData& data);
    void UpdateTrail();

    bool m_Moved = false;
    bool m_HadTrail = false;
    std::deque<Vector3f> m_Points;
    std::deque<float> m_PointTimes;
    MinMaxAABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    ColorRGBA32 m_Colors[kColorCount];
    float m_StartWidth = 1.0f;
    float m_EndWidth = 1.0f;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
};

// A colour along a trail, position 0 (at the object) to 262143 (at the oldest point): between colour
// position >> 16 and the next, (position >> 8) & 255 / 256 of the way.
ColorRGBA32 EvaluateTrailColor(const ColorRGBA32 colors[TrailRenderer::kColorCount], uint32_t position);
