#pragma once
#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"

#include <cstddef>
#include <cstdint>

class ChannelAssignments;
class VBO;

// A vertex stream handed out for writing: its first vertex, the channels it holds (bit per channel),
// the bytes from one vertex to the next and the number of vertices it has room for.
struct VertexStreamMapping
{
    void* address = nullptr;
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
};

// The vertex data a mesh hands to its buffer: the channel and stream layout, the packed bytes (null: the
// buffer only gets storage), their size and the vertex count.
struct VertexBufferData
{
    ChannelInfo channels[kShaderChannelCount] = {};
    StreamInfo streams[kMaxVertexStreams] = {};
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint32_t vertexCount = 0;
};

// The index data a mesh hands to its buffer. The indices stay the caller's memory: a buffer may keep
// drawing from them, so the caller keeps them alive and unchanged until it sets new index data or
// destroys the buffer. topologyMask has bit (1 << topology) for every topology the indices are drawn with.
struct IndexBufferData
{
    const uint16_t* indices = nullptr;
    uint32_t count = 0;
    uint32_t topologyMask = 0;
};

// Stream modes: how often the CPU rewrites a stream's data.
enum VertexStreamMode : uint8_t
{
    kStreamModeStatic = 0,   // the CPU copy may be dropped after upload
    kStreamModeKeepCopy = 1, // the CPU copy stays
    kStreamModeDynamic = 2,  // rewritten often
};

// A vertex buffer made by a device (with its index data, when it has any). The device that made it
// keeps it in its list so that every buffer can be reset or re-created when the context is lost.
// Topologies are GfxPrimitiveType values.
class VBO
{
public:
    VBO() = default;
    virtual ~VBO() = default;
    VBO(const VBO&) = delete;
    VBO& operator=(const VBO&) = delete;

    // Replace the vertex data and layout, or the index data.
    virtual void SetVertexData(const VertexBufferData& data) = 0;
    virtual void SetIndexData(const IndexBufferData& data) = 0;
    // Draws a range of the buffer's own indices: indexCount indices from byte firstIndexByte, over the
    // vertices [firstVertex, firstVertex + vertexCount).
    virtual void Draw(const ChannelAssignments& channels, uint32_t firstIndexByte, uint32_t indexCount, int topology,
                      uint32_t firstVertex, uint32_t vertexCount) = 0;
    // Draws 16-bit indices from client memory over the buffer's vertices [firstVertex, endVertex);
    // vertexCount is the number of vertices those indices were gathered from.
    virtual void DrawWithIndices(const ChannelAssignments& channels, const uint16_t* indices, uint32_t indexCount,
                                 int topology, uint32_t firstVertex, uint32_t endVertex, uint32_t vertexCount) = 0;
    // Makes the device buffers again from the data kept, after ForgetDeviceBuffers.
    virtual void RebuildBuffers() = 0;

    // Hands out one vertex stream for writing until UnmapVertexStream; false (nothing mapped) when the
    // buffer cannot. Buffers that keep no writable stream keep this default. The stream-mapped flag
    // is set while a stream is handed out.
    virtual bool MapVertexStream(VertexStreamMapping& mapping, int stream) { return false; }
    // Ends the write and makes the data visible to the GPU.
    virtual void UnmapVertexStream(int stream) {}
    virtual bool IsStreamMapped(int stream) const
    {
        return stream >= 0 && stream < kMaxVertexStreams && m_StreamMapped[stream] != 0;
    }

    // True when a device buffer is expected but does not exist any more: the owner then sets the
    // data again.
    virtual bool HasLostVertexBuffer() const { return false; }
    virtual bool HasLostIndexBuffer() const { return false; }
    // True when draws read the vertex or index data from the caller's memory, which must then stay.
    virtual bool DrawsVerticesFromClientMemory() const { return false; }
    virtual bool DrawsIndicesFromClientMemory() const { return false; }
    // Drops the buffer's own CPU copy of the vertex data, if it keeps one.
    virtual void ReleaseCPUCopy() {}
    // Set before the data: the threaded proxy then keeps no CPU copy of new vertex data; no effect on
    // the back ends' own buffers.
    virtual void SetDiscardCPUCopy(bool discard) {}
    // Set before the data: the next SetVertexData / SetIndexData take them into account.
    virtual void SetStreamMode(int stream, uint8_t mode)
    {
        if (stream >= 0 && stream < kMaxVertexStreams)
            m_StreamModes[stream] = mode;
    }
    virtual void SetIndexDataDynamic(bool dynamic) { m_IndexDataDynamic = dynamic; }
    // Bytes the buffer holds on the device.
    virtual std::size_t GetMemoryUsed() const { return 0; }
    // Drops the device buffers without deleting them, after the context was lost.
    virtual void ForgetDeviceBuffers() = 0;
    // Forwarded by the threaded proxy to its real buffer on the render thread; nothing elsewhere.
    virtual void RenderThreadHook() {}
    // Deletes every device buffer the buffer holds (its destructor's last step on the OpenGL ES devices).
    virtual void DeleteDeviceBuffers() {}

    uint8_t GetStreamMode(int stream) const { return m_StreamModes[stream]; }
    // Whether one of the buffer's streams holds channels and has the mode.
    bool HasStreamWithMode(uint8_t mode) const { return ::HasStreamWithMode(m_Streams, m_StreamModes, mode); }
    bool IsIndexDataDynamic() const { return m_IndexDataDynamic; }
    // Set by the mesh that made the buffer; the buffers themselves do not read it.
    void SetInternalBuffer(bool internal) { m_InternalBuffer = internal; }
    bool IsInternalBuffer() const { return m_InternalBuffer; }

    // The buffer's place in its device's list of buffers.
    IntrusiveListNode<VBO>& GetListLink() { return m_ListLink; }

protected:
    // The layout of each stream as the vertex data last set it (all zero for a stream without channels),
    // and how often the CPU rewrites it.
    StreamInfo m_Streams[kMaxVertexStreams] = {};
    uint8_t m_StreamModes[kMaxVertexStreams] = {};
    uint8_t m_StreamMapped[kMaxVertexStreams] = {};
    bool m_IndexDataDynamic = false;
    bool m_InternalBuffer = false;

private:
    IntrusiveListNode<VBO> m_ListLink{this};
};
