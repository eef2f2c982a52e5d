#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Particles/ParticlesClassList.h"

#include <vector>

class ChannelAssignments;

// A polyline drawn as a ribbon that faces the camera: every point becomes two vertices offset sideways in
// the view plane, width and colour running from the start of the line to its end. The ribbon is streamed
// into the device's dynamic buffer, in camera space, every time the renderer is drawn. The points are in
// world space or, without m_UseWorldSpace, in the game object's space. The renderer is in the scene only
// while it has at least two points.
class LineRenderer : public Renderer
{
public:
    VORNA_ENGINE_CLASS(LineRenderer)

    explicit LineRenderer(MemoryLabel label);
    ~LineRenderer() override = default;

    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssignments& channels) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    // Visible exactly when at least two points remain; the bounds follow.
    void SetPositions(const Vector3f* positions, int count);
    const std::vector<Vector3f>& GetPositions() const { return m_Positions; }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool value);
    void SetColors(ColorRGBA32 start, ColorRGBA32 end) { m_StartColor = start, m_EndColor = end; }
    ColorRGBA32 GetStartColor() const { return m_StartColor; }
    ColorRGBA32 GetEndColor() const { return m_EndColor; }
    void SetWidths(float start, float end) { m_StartWidth = start, m_EndWidth = end; }
    float GetStartWidth() const { return m_StartWidth; }
    float GetEndWidth() const { return m_EndWidth; }

private:
    bool m_UseWorldSpace = true;
    ColorRGBA32 m_StartColor;
    ColorRGBA32 m_EndColor;
    float m_StartWidth = 1.0f;
    float m_EndWidth = 1.0f;
    std::vector<Vector3f> m_Positions;
};
