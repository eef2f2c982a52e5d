#pragma once

// A mesh's vertex and index data in Metal buffers the CPU and the GPU share. A buffer with a dynamic stream
// keeps three copies of every stream and moves to the next one each time a stream is mapped for writing,
// so that the CPU never writes a copy a frame in flight may still read. Indices the buffer has to make at
// draw time (quads as triangles, the caller's own indices) go into the device's shared index ring.
//
// Used by the thread that owns the device.

#include "Platform/Metal/Metal.h"
#include "Runtime/Graphics/Device/VBO.h"

class GfxDeviceMetal;

class MetalVBO : public VBO
{
public:
    static constexpr int kCopies = 3;

    explicit MetalVBO(GfxDeviceMetal& device) : m_Device(device) {}
    ~MetalVBO() override = default;

    void SetVertexData(const VertexBufferData& data) override;
    void SetIndexData(const IndexBufferData& data) override;
    // The buffers live as long as the device; there is no context to lose.
    void ForgetDeviceBuffers() override {}
    void RebuildBuffers() override {}
    void Draw(const ChannelAssignments& channels, uint32_t firstIndexByte, uint32_t indexCount, int topology,
              uint32_t firstVertex, uint32_t vertexCount) override;
    void DrawWithIndices(const ChannelAssignments& channels, const uint16_t* indices, uint32_t indexCount,
                         int topology, uint32_t firstVertex, uint32_t endVertex, uint32_t vertexCount) override;
    bool MapVertexStream(VertexStreamMapping& mapping, int stream) override;
    void UnmapVertexStream(int) override {}

    // (Sum of the stream strides) x vertex count + index bytes.
    size_t GetMemoryUsed() const override;
    int GetCurrentCopy() const { return m_CurrentCopy; }
    const mtl::BufferPtr& GetVertexBuffer(int copy, int stream) const { return m_VertexBuffers[copy][stream]; }
    const mtl::BufferPtr& GetIndexBuffer() const { return m_IndexBuffer; }

private:
    // Binds the current copy's streams through the layout's vertex descriptor and sets the draw up; null
    // when the draw is skipped.
    mtl::RenderCommandEncoder* BindForDraw(const ChannelAssignments& channels);
    bool HasDynamicStream() const;

    GfxDeviceMetal& m_Device;
    mtl::BufferPtr m_VertexBuffers[kCopies][kMaxVertexStreams];
    mtl::BufferPtr m_IndexBuffer;
    ChannelInfo m_Channels[kShaderChannelCount] = {};
    uint32_t m_IndexBytes = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_Strides = 0;   // byte s: stream s's stride
    int m_CurrentCopy = 0;
};
