/*
 * Gives each buffer operation two paths: a direct call on the real buffer found through the
 * holder, or a record that names the holder and takes effect in stream order. Creation, data and
 * mode changes choose by UsesRing, while draws choose by IsSerializing and follow whichever stream
 * is current. In ring mode, mapping hands out the CPU copy and unmapping sends it. The dynamic
 * buffer collects a chunk in its own vectors from BeginChunk on, EndChunk passes it to the real
 * side, and DrawChunk must come after that.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedVBO.h"

#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// The buffer's data commands go into the ring even while a display list is recorded (RingScope): data
// is set once, not on every replay.

ThreadedVBO::ThreadedVBO(GfxDeviceClient& client) : m_Client(client), m_Holder(new ThreadedVBOHolder)
{
    // On the ring path the real buffer need not exist yet when the constructor returns. Later
    // commands therefore name the holder, and the ring's order puts the creation ahead of them.
    if (m_Client.UsesRing())
    {
        GfxDeviceClient::RingScope ring(m_Client);
        m_Client.WriteRecord<kGfxCmdVBOCreate>(m_Holder);
        m_Client.Submit();
    }
    else
    {
        m_Holder->real = m_Client.GetRealDevice()->CreateVBO();
    }
}

ThreadedVBO::~ThreadedVBO()
{
    // The holder must not be deleted here on the ring path, because commands written earlier may
    // still refer to it.
    if (m_Client.UsesRing())
    {
        GfxDeviceClient::RingScope ring(m_Client);
        m_Client.WriteRecord<kGfxCmdVBODelete>(m_Holder);
        m_Client.Submit();
        return;
    }
    if (m_Holder->real != nullptr)
        m_Client.GetRealDevice()->DeleteVBO(m_Holder->real);
    delete m_Holder;
}

void ThreadedVBO::SetVertexData(const VertexBufferData& data)
{
    // The stream layout is kept on both paths. In ring mode, mapping and unmapping read the
    // channel mask and stride from this side.
    std::copy(std::begin(data.streams), std::end(data.streams), m_Streams);
    m_VerticesLost = false;
    std::memset(m_StreamMapped, 0, sizeof(m_StreamMapped));
    if (!m_Client.UsesRing())
    {
        m_Holder->real->SetVertexData(data);
        return;
    }
    const bool hasData = data.data != nullptr && data.dataSize > 0;
    // Only streams callers may rewrite keep a copy here; static ones live on the render side alone.
    if (m_DiscardCPUCopy)
        ReleaseBuffer();
    else
        UpdateVertexDataThreaded(data);

    GfxDeviceClient::RingScope ring(m_Client);
    GfxCmdVertexData command{m_Holder, data};
    // A non-null pointer with dataSize 0 also counts as no data; clearing the pointer in the
    // command gives both cases one form.
    if (!hasData)
        command.data.data = nullptr;
    m_Client.WriteRecord<kGfxCmdVBOSetVertexData>(command, data.data);
    m_Client.Submit();
}

void ThreadedVBO::SetIndexData(const IndexBufferData& data)
{
    m_IndicesLost = false;
    if (!m_Client.UsesRing())
    {
        m_Holder->real->SetIndexData(data);
        return;
    }
    // The flag travels beside the count because the count alone does not show whether indices
    // follow: 36 indices with a null pointer are sent as count 36 and flag 0.
    const bool hasIndices = data.indices != nullptr && data.count > 0;
    GfxDeviceClient::RingScope ring(m_Client);
    m_Client.WriteRecord<kGfxCmdVBOSetIndexData>(
        GfxCmdIndexData{m_Holder, data.count, data.topologyMask, hasIndices ? 1u : 0u}, data.indices);
    m_Client.Submit();
}

void ThreadedVBO::ReleaseCPUCopy()
{
    // In ring mode only this side's copy is freed and no command is sent.
    ReleaseBuffer();
    if (!m_Client.UsesRing())
        m_Holder->real->ReleaseCPUCopy();
}

void ThreadedVBO::SetStreamMode(int stream, uint8_t mode)
{
    // The range test must come first, as it protects the array access after it. An unchanged mode
    // costs no command.
    if (stream < 0 || stream >= kMaxVertexStreams || m_StreamModes[stream] == mode)
        return;
    VBO::SetStreamMode(stream, mode);
    if (!m_Client.UsesRing())
    {
        m_Holder->real->SetStreamMode(stream, mode);
        return;
    }
    GfxDeviceClient::RingScope ring(m_Client);
    // Not submitted on its own, unlike the data commands; the ring's order still puts it before
    // whatever is written next.
    m_Client.WriteRecord<kGfxCmdVBOSetStreamMode>(GfxCmdHolderValue{m_Holder, stream, mode});
}

void ThreadedVBO::SetIndexDataDynamic(bool dynamic)
{
    if (m_IndexDataDynamic == dynamic)
        return;
    VBO::SetIndexDataDynamic(dynamic);
    if (!m_Client.UsesRing())
    {
        m_Holder->real->SetIndexDataDynamic(dynamic);
        return;
    }
    GfxDeviceClient::RingScope ring(m_Client);
    m_Client.WriteRecord<kGfxCmdVBOSetIndexDataDynamic>(GfxCmdHolderValue{m_Holder, dynamic ? 1 : 0, 0});
}

bool ThreadedVBO::HasLostVertexBuffer() const
{
    // The whole && is the condition, so an unthreaded client without a real buffer also falls back
    // to the proxy's flag.
    return !m_Client.IsThreaded() && m_Holder->real != nullptr ? m_Holder->real->HasLostVertexBuffer() : m_VerticesLost;
}

bool ThreadedVBO::HasLostIndexBuffer() const
{
    return !m_Client.IsThreaded() && m_Holder->real != nullptr ? m_Holder->real->HasLostIndexBuffer() : m_IndicesLost;
}

void ThreadedVBO::DeleteDeviceBuffers()
{
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        // Mode 2 marks a dynamic stream. One is enough, because the flag covers the vertex data as
        // a whole; the index flag is left alone.
        if (GetStreamMode(stream) == 2)
            m_VerticesLost = true;
    }
}

void ThreadedVBO::ForgetDeviceBuffers()
{
    // The real buffers are forgotten by the back end's own reset; the proxy's owner sets its data again.
    m_VerticesLost = true;
    m_IndicesLost = true;
}

void ThreadedVBO::RenderThreadHook()
{
    if (!m_Client.UsesRing())
    {
        m_Holder->real->RenderThreadHook();
        return;
    }
    GfxDeviceClient::RingScope ring(m_Client);
    m_Client.WriteRecord<kGfxCmdVBORenderThreadHook>(m_Holder);
}

void ThreadedVBO::RebuildBuffers()
{
    if (!m_Client.UsesRing())
    {
        m_Holder->real->RebuildBuffers();
        return;
    }
    GfxDeviceClient::RingScope ring(m_Client);
    m_Client.WriteRecord<kGfxCmdVBORebuildBuffers>(m_Holder);
}

void ThreadedVBO::Draw(const ChannelAssignments& channels, uint32_t firstIndexByte, uint32_t indexCount,
                       int topology, uint32_t firstVertex, uint32_t vertexCount)
{
    // Comes first on both paths, so that anything it writes or sets is in place ahead of the draw.
    m_Client.BeforeDrawCall();
    if (!m_Client.IsSerializing())
    {
        m_Holder->real->Draw(channels, firstIndexByte, indexCount, topology, firstVertex, vertexCount);
        return;
    }
    // Written without a RingScope, so a draw made during recording goes into the list and is
    // repeated by its replays.
    m_Client.WriteRecord<kGfxCmdVBODraw>(
        GfxCmdDrawVBO{m_Holder, channels, firstIndexByte, indexCount, int32_t(topology), firstVertex, vertexCount});
    m_Client.Submit();
}

void ThreadedVBO::DrawWithIndices(const ChannelAssignments& channels, const uint16_t* indices, uint32_t indexCount,
                                  int topology, uint32_t firstVertex, uint32_t endVertex, uint32_t vertexCount)
{
    m_Client.BeforeDrawCall();
    if (!m_Client.IsSerializing())
    {
        m_Holder->real->DrawWithIndices(channels, indices, indexCount, topology, firstVertex, endVertex, vertexCount);
        return;
    }
    // Without indices the count has to be 0, or the record would announce index data that does not
    // exist.
    if (indices == nullptr)
        indexCount = 0;
    m_Client.WriteRecord<kGfxCmdVBODrawCustomIndexed>(
        GfxCmdDrawCustomIndexed{m_Holder, channels, indexCount, int32_t(topology), firstVertex, endVertex, vertexCount},
        indices);
    m_Client.Submit();
}

bool ThreadedVBO::MapVertexStream(VertexStreamMapping& mapping, int stream)
{
    if (!m_Client.UsesRing())
        return m_Holder->real->MapVertexStream(mapping, stream);
    // The range is tested before GetStream is asked about the stream. A stream with no channels
    // has nothing to map.
    if (stream < 0 || stream >= kMaxVertexStreams || GetStream(stream).channelMask == 0)
        return false;
    return BufferedVBO::MapVertexStream(mapping, stream);
}

void ThreadedVBO::UnmapVertexStream(int stream)
{
    if (!m_Client.UsesRing())
    {
        m_Holder->real->UnmapVertexStream(stream);
        return;
    }
    // Without a matching map there is nothing new to send.
    if (!IsStreamMapped(stream))
        return;
    BufferedVBO::UnmapVertexStream(stream);
    // A stride of 32 with 100 vertices gives 3200 bytes, however few of them the caller changed.
    const uint32_t size = uint32_t(GetStream(stream).stride) * uint32_t(GetVertexCount());
    // The whole stream travels: the render thread copies it into the real buffer's mapped stream.
    GfxDeviceClient::RingScope ring(m_Client);
    m_Client.WriteRecord<kGfxCmdVBOWriteStream>(GfxCmdWriteStream{m_Holder, stream, size}, GetStreamPointer(stream));
    m_Client.Submit();
}

bool ThreadedDynamicVBO::BeginChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices,
                                    int primitiveKind, void** vertexMemory, void** indexMemory)
{
    // Must run before the sizing below, which uses this chunk's stride.
    RecordChunkBegin(channelMask, maxVertices, maxIndices, primitiveKind);
    // Room is made for the maximum: a stride of 24 and 100 vertices take 2400 bytes. The product
    // is formed in size_t, so it cannot wrap at 32 bits there. Resizing may move the storage, so
    // pointers from an earlier chunk are no longer valid.
    m_Vertices.resize(size_t(m_Stride) * maxVertices);
    // Strips and quads are drawn without indices; they take no index memory.
    m_Indexed = maxIndices != 0 && IsIndexedKind(primitiveKind);
    m_Indices.resize(m_Indexed ? maxIndices : 0);
    *vertexMemory = m_Vertices.data();
    // An unindexed chunk gives a null pointer back, so the caller must not write indices for it.
    if (indexMemory != nullptr)
        *indexMemory = m_Indexed ? m_Indices.data() : nullptr;
    return true;
}

void ThreadedDynamicVBO::EndChunk(uint32_t vertexCount, uint32_t indexCount)
{
    // Until RecordChunkEnd these members still hold the maxima given to BeginChunk. The caller's
    // counts are cut to them: 130 vertices after a begin with 100 become 100, which keeps the
    // copies below inside the vectors.
    const uint32_t maxVertices = m_VertexCount;
    const uint32_t maxIndices = m_IndexCount;
    RecordChunkEnd(std::min(vertexCount, maxVertices), std::min(indexCount, maxIndices));
    vertexCount = m_VertexCount;
    indexCount = m_Indexed ? m_IndexCount : 0;
    // Four vertices without indices can be drawn as a strip, but not in an indexed chunk.
    m_Drawable = vertexCount != 0 && (!m_Indexed || indexCount != 0);
    if (!m_Drawable)
        return;
    if (!m_Client.IsSerializing())
    {
        // The render thread gave the device to this thread: fill the real buffer's chunk directly.
        DynamicVBO& real = m_Client.GetRealDevice()->GetDynamicVBO();
        void* vertices = nullptr;
        void* indices = nullptr;
        // Asks for the final counts, not the maxima. If the real buffer refuses, the cleared flag
        // keeps DrawChunk from drawing whatever that buffer held before.
        m_Drawable = real.BeginChunk(m_ChannelMask, vertexCount, indexCount, m_PrimitiveKind, &vertices,
                                     indexCount > 0 ? &indices : nullptr);
        if (!m_Drawable)
            return;
        std::memcpy(vertices, m_Vertices.data(), size_t(vertexCount) * m_Stride);
        if (indexCount > 0 && indices != nullptr)
            std::memcpy(indices, m_Indices.data(), size_t(indexCount) * sizeof(uint16_t));
        real.EndChunk(vertexCount, indexCount);
        return;
    }
    m_Client.WriteRecord<kGfxCmdDynamicChunk>(
        GfxCmdDynamicChunk{m_ChannelMask, m_Stride, vertexCount, indexCount, m_PrimitiveKind});
    // The blocks follow the record as vertices, then indices, and their sizes can be derived from
    // its counts and stride: 100 vertices of 24 bytes and 150 indices make 2400 and 300 bytes.
    m_Client.WriteLargeBlock(m_Vertices.data(), vertexCount * m_Stride);
    if (indexCount > 0)
        m_Client.WriteLargeBlock(m_Indices.data(), indexCount * uint32_t(sizeof(uint16_t)));
    m_Client.Submit();
}

void ThreadedDynamicVBO::DrawChunk(const ChannelAssignments& channels)
{
    // Drawing does not clear the flag, so one chunk can be drawn several times.
    if (!m_Drawable)
        return;
    m_Client.BeforeDrawCall();
    if (!m_Client.IsSerializing())
    {
        m_Client.GetRealDevice()->GetDynamicVBO().DrawChunk(channels);
        return;
    }
    // The record names no chunk, only channels; it relies on following the chunk record that
    // EndChunk wrote.
    m_Client.WriteRecord<kGfxCmdDynamicDrawChunk>(channels);
    m_Client.Submit();
}
