#pragma once
#include "Runtime/Core/GfxKernels/DynamicVBO.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GfxDeviceGLES20;

// A ring of GL stream buffers: each committed chunk goes to the next buffer, so that writing a chunk
// never waits for the GPU to finish drawing an earlier one. Each buffer is in the allocation registry
// with the size it was made with (keyed by its name in the context of that number) while it exists.
class GLES2StreamRing
{
public:
    GLES2StreamRing(uint32_t target, int bufferCount, uint32_t bufferSize, uint32_t contextNumber);
    ~GLES2StreamRing();
    // The staging block for size bytes.
    uint8_t* Reserve(uint32_t size);
    // Uploads size bytes (0: the reserved size) into the next buffer and answers its name.
    uint32_t Commit(uint32_t size);
    uint32_t GetCurrentBuffer() const { return m_Current >= 0 ? m_Names[size_t(m_Current)] : 0; }
    uint32_t GetNextBufferSize() const { return m_Sizes[size_t(m_Next)]; }
    // New names with fresh storage (after a lost context the old ones are gone).
    void Recreate();

private:
    void CreateBuffers();
    void UnregisterBuffers();

    uint32_t m_Target;
    uint32_t m_ContextNumber;
    std::vector<uint32_t> m_Names;
    std::vector<uint32_t> m_Sizes;
    uint32_t m_InitialSize;
    int m_Next = 0;
    int m_Current = -1;
    std::vector<uint8_t> m_Staging;
    uint32_t m_Reserved = 0;
};

// The OpenGL ES 2.0 device's buffer for per-draw geometry: client memory (drawn with client-side arrays)
// or rings of GL stream buffers, as the capability record chooses.
class DynamicGLES2VBO : public DynamicVBO
{
public:
    explicit DynamicGLES2VBO(GfxDeviceGLES20& device);
    ~DynamicGLES2VBO() override;

    bool BeginChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveKind,
                    void** vertexMemory, void** indexMemory) override;
    void EndChunk(uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const ChannelAssignments& channels) override;
    void RecreateBuffers() override;

    // Per-draw memory for the device's immediate geometry and temporary index data. Acquire gives a block of
    // size bytes for vertex data (GL_ARRAY_BUFFER) or index data (GL_ELEMENT_ARRAY_BUFFER): the client
    // memory of that kind while client geometry is on and flags bit 0 is clear, else the staging block of
    // the ring chosen for the size, which becomes the pending ring (any other target reserves in the
    // pending ring). Commit answers 0 for client memory (draw from the block), else uploads size bytes
    // (0: the reserved size) into the pending ring's next buffer and answers its name. Null or 0 where no
    // ring was made for the block.
    uint8_t* AcquireGLES2StreamMemory(uint32_t target, uint32_t size, uint32_t flags);
    uint32_t CommitGLES2StreamMemory(uint32_t size, uint32_t flags);
    // The shared quad index buffer (16380 quads), made on first use.
    uint32_t GetQuadIndexBuffer();

private:
    GLES2StreamRing* ChooseRing(GLES2StreamRing* small, GLES2StreamRing* large, uint32_t size) const;

    GfxDeviceGLES20& m_Device;
    bool m_ClientVertices = false;
    bool m_ClientIndices = false;
    std::vector<uint8_t> m_ClientVertexMemory;
    std::vector<uint8_t> m_ClientIndexMemory;
    GLES2StreamRing* m_VertexRings[2] = {};
    GLES2StreamRing* m_IndexRings[2] = {};
    GLES2StreamRing* m_CurrentVertexRing = nullptr;
    GLES2StreamRing* m_CurrentIndexRing = nullptr;
    GLES2StreamRing* m_PendingRing = nullptr;
    uint32_t m_QuadIndexBuffer = 0;
    uint32_t m_VertexBufferOfChunk = 0;
    uint32_t m_IndexBufferOfChunk = 0;
};
