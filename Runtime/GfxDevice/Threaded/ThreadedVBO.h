#pragma once
// Vertex buffers of the device client. A ThreadedVBO lives on the main thread and turns every operation
// into a command for the real buffer, which lives with the real device (in a ThreadedVBOHolder); its
// buffered base keeps a CPU copy of the streams callers may map, so that mapping never waits for the
// render thread.
// ThreadedDynamicVBO is the threaded client's one buffer for per-draw geometry.

#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Graphics/Device/VBO.h"
#include "Runtime/Shaders/BufferedVBO.h"

#include <cstdint>
#include <vector>

class GfxDeviceClient;
struct ThreadedVBOHolder;

class ThreadedVBO : public BufferedVBO
{
public:
    explicit ThreadedVBO(GfxDeviceClient& client);
    // Hands the holder to the real side, which deletes the real buffer after all earlier commands.
    ~ThreadedVBO() override;

    void SetVertexData(const VertexBufferData& data) override;
    void SetIndexData(const IndexBufferData& data) override;
    // Not threaded: the real buffer's answer; threaded: the proxy's own flags.
    bool HasLostVertexBuffer() const override;
    bool HasLostIndexBuffer() const override;
    void ReleaseCPUCopy() override;
    void SetStreamMode(int stream, uint8_t mode) override;
    void SetIndexDataDynamic(bool dynamic) override;
    // Raises both lost flags: the real buffers are forgotten by the back end's own reset, and the proxy's
    // owner sets its data again.
    void ForgetDeviceBuffers() override;
    void RebuildBuffers() override;
    void RenderThreadHook() override;
    // The vertex data must be set again when one of the streams is dynamic.
    void DeleteDeviceBuffers() override;
    void Draw(const ChannelAssignments& channels, uint32_t firstIndexByte, uint32_t indexCount, int topology,
              uint32_t firstVertex, uint32_t vertexCount) override;
    void DrawWithIndices(const ChannelAssignments& channels, const uint16_t* indices, uint32_t indexCount,
                         int topology, uint32_t firstVertex, uint32_t endVertex, uint32_t vertexCount) override;
    // Threaded: the CPU copy of a stream whose mode is not static; the unmap ships the whole stream.
    bool MapVertexStream(VertexStreamMapping& mapping, int stream) override;
    void UnmapVertexStream(int stream) override;

    // Set before the data: a threaded buffer then keeps no CPU copy at all.
    void SetDiscardCPUCopy(bool discard) override { m_DiscardCPUCopy = discard; }
    ThreadedVBOHolder* GetHolder() const { return m_Holder; }

private:
    GfxDeviceClient& m_Client;
    ThreadedVBOHolder* m_Holder;
    bool m_DiscardCPUCopy = false;
    bool m_VerticesLost = false;
    bool m_IndicesLost = false;
};

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client) : m_Client(client) {}

    // The chunk always gets memory of the main thread; EndChunk ships it.
    bool BeginChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveKind,
                    void** vertexMemory, void** indexMemory) override;
    void EndChunk(uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const ChannelAssignments& channels) override;

private:
    GfxDeviceClient& m_Client;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
    bool m_Drawable = false;
    bool m_Indexed = false;
};
