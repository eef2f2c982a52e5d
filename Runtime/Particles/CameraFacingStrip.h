#pragma once

// What the line and trail renderers share to draw a camera-facing strip: the points staged for one draw,
// and the strip written into the device's dynamic buffer and drawn in camera space.

#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/GeometryUtilities.h"

#include <memory>

// Up to 165 points live on the stack, longer strips on the heap.
class StripPoints
{
public:
    explicit StripPoints(int count)
    {
        if (count > kStackPoints)
        {
            m_Heap.reset(new Vector3f[static_cast<size_t>(count)]);
            m_Points = m_Heap.get();
        }
    }
    StripPoints(const StripPoints&) = delete;
    StripPoints& operator=(const StripPoints&) = delete;

    Vector3f* Data() { return m_Points; }

private:
    static constexpr int kStackPoints = (1999 - 15) / static_cast<int>(sizeof(Vector3f));
    Vector3f m_Stack[kStackPoints];
    std::unique_ptr<Vector3f[]> m_Heap;
    Vector3f* m_Points = m_Stack;
};

// Writes the strip of params (its output is set here) through the device's dynamic buffer and draws it with
// the camera-to-world matrix as the world matrix; applyProperties runs just before the draw. Nothing is
// drawn (false) when the buffer has no room.
template<class ApplyProperties>
bool DrawCameraFacingStrip(LineStripParams& params, const Vector3f* points, int count,
                           const ChannelAssignments& channels, ApplyProperties&& applyProperties)
{
    // Position, colour and one texture coordinate.
    constexpr uint32_t kStripChannels = 13;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& buffer = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    const uint32_t vertexCount = 2u * static_cast<uint32_t>(count);
    if (!buffer.BeginChunk(kStripChannels, vertexCount, 0, DynamicVBO::kChunkTriangleStrip, &vertices, &indices))
        return false;
    params.output = static_cast<LineStripVertex*>(vertices);
    BuildLineStripVertices(params, points, count);
    buffer.EndChunk(vertexCount, 0);

    Matrix4x4f cameraToWorld;
    Matrix4x4f::InvertAffine(params.matrix, cameraToWorld);
    device.SetWorldMatrix(cameraToWorld);
    applyProperties();
    buffer.DrawChunk(channels);
    return true;
}
