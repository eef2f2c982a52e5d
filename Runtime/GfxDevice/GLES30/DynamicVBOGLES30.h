#pragma once
#include "Runtime/Core/GfxKernels/DynamicVBO.h"

#include <cstdint>
#include <vector>

class DataBufferGLES30;
class GfxDeviceGLES20;

// The OpenGL ES 3.0 device's buffer for per-draw geometry. Chunks below 1024 bytes are drawn from CPU
// memory; larger ones go into pooled GL buffers, written through a mapping when the capability allows.
class DynamicGLES3VBO : public DynamicVBO
{
public:
    static constexpr uint32_t kBufferThreshold = 1024;

    explicit DynamicGLES3VBO(GfxDeviceGLES20& device);
    ~DynamicGLES3VBO() override;

    bool BeginChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveKind,
                    void** vertexMemory, void** indexMemory) override;
    void EndChunk(uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const ChannelAssignments& channels) override;
    void RecreateBuffers() override;

    // The GL buffers of the committed chunk (0: CPU memory).
    uint32_t GetChunkVertexBufferName() const;
    uint32_t GetChunkIndexBufferName() const;

private:
    void ReleaseChunkBuffers();
    // The pooled quad pattern for at least quads quads, bound to nothing.
    DataBufferGLES30& GetQuadIndexBuffer(uint32_t quads);

    GfxDeviceGLES20& m_Device;
    std::vector<uint8_t> m_VertexMemory;
    std::vector<uint16_t> m_IndexMemory;
    DataBufferGLES30* m_VertexBuffer = nullptr;
    DataBufferGLES30* m_IndexBuffer = nullptr;
    bool m_VertexMapped = false;
    bool m_IndexMapped = false;
    DataBufferGLES30* m_QuadIndexBuffer = nullptr;
};
