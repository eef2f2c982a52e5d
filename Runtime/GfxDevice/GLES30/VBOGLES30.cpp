#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"

#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <chrono>
#include <cstring>

GLES3VBO::GLES3VBO(GfxDeviceGLES20& device) : m_Device(device) {}

GLES3VBO::~GLES3VBO() { DeleteDeviceBuffers(); }

void GLES3VBO::DeleteDeviceBuffers()
{
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->Release();
    m_IndexBuffer = nullptr;
    for (Stream& stream : m_StreamBuffers)
    {
        ReleaseStreamBuffers(stream);
        stream.current = 0;
        stream.copy.clear();
        stream.copy.shrink_to_fit();
    }
}

uint32_t GLES3VBO::StreamBinding(int stream) const
{
    return m_StreamModes[stream] == kStreamModeDynamic ? kDataBufferVertexDynamic : kDataBufferVertexStatic;
}

void GLES3VBO::ReleaseStreamBuffers(Stream& stream)
{
    for (DataBufferGLES30*& buffer : stream.buffers)
    {
        if (buffer == nullptr)
            continue;
        if (stream.mappedGL && buffer == stream.buffers[stream.current])
            buffer->Unmap();
        buffer->Release();
        buffer = nullptr;
    }
    stream.mapped = stream.mappedGL = false;
}

void GLES3VBO::SetVertexData(const VertexBufferData& data)
{
    // Every stream's bytes must lie inside the data given before anything is copied.
    for (const StreamInfo& stream : data.streams)
        if (stream.channelMask != 0 && data.data != nullptr &&
            uint64_t(stream.offset) + uint64_t(stream.stride) * data.vertexCount > data.dataSize)
        {
            ReportError("Vertex data is smaller than its layout", __LINE__);
            for (Stream& own : m_StreamBuffers)
            {
                ReleaseStreamBuffers(own);
                own = Stream();
            }
            std::fill(std::begin(m_Streams), std::end(m_Streams), StreamInfo{});
            m_VertexCount = 0;
            return;
        }
    std::copy(std::begin(data.streams), std::end(data.streams), m_Streams);
    for (int index = 0; index < kMaxVertexStreams; ++index)
    {
        Stream& stream = m_StreamBuffers[index];
        ReleaseStreamBuffers(stream);
        stream.copy.clear();
        stream.copy.shrink_to_fit();
        const StreamInfo& info = data.streams[index];
        if (info.channelMask == 0)
        {
            stream.channelMask = stream.stride = 0;
            continue;
        }
        const uint32_t size = uint32_t(info.stride) * data.vertexCount;
        DataBufferGLES30* buffer = m_Device.GetContextState().DataBuffers().Get(size, StreamBinding(index));
        const uint8_t* bytes = data.data != nullptr ? data.data + info.offset : nullptr;
        if (bytes != nullptr)
            buffer->Upload(size, bytes);
        else
            buffer->Allocate(size);
        stream.buffers[stream.current] = buffer;
        stream.channelMask = info.channelMask;
        stream.stride = info.stride;
        stream.copy.assign(size, 0);
        if (bytes != nullptr && size > 0)
            std::memcpy(stream.copy.data(), bytes, size);
    }
    m_VertexCount = data.vertexCount;
    std::copy(std::begin(data.channels), std::end(data.channels), m_Channels);
}

void GLES3VBO::SetIndexData(const IndexBufferData& data)
{
    const uint32_t count = data.indices != nullptr ? data.count : 0;
    const uint32_t bytes = count * 2;
    const uint32_t binding = IsIndexDataDynamic() ? kDataBufferIndexDynamic : kDataBufferIndexStatic;
    if (m_IndexBuffer != nullptr && m_IndexBuffer->IsBusy())
    {
        m_IndexBuffer->Release();
        m_IndexBuffer = nullptr;
    }
    if (m_IndexBuffer == nullptr)
        m_IndexBuffer = m_Device.GetContextState().DataBuffers().Get(bytes, binding);
    m_IndexBuffer->Upload(bytes, data.indices);
    m_Indices.assign(data.indices, data.indices + count);
}

void GLES3VBO::ForgetDeviceBuffers()
{
    // RebuildBuffers forgets and makes them again.
}

void GLES3VBO::ForgetAllBuffers()
{
    for (Stream& stream : m_StreamBuffers)
    {
        for (DataBufferGLES30*& buffer : stream.buffers)
        {
            if (buffer != nullptr)
                buffer->Forget();
            delete buffer;
            buffer = nullptr;
        }
        stream.current = 0;
        stream.mapped = stream.mappedGL = false;
    }
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->Forget();
    delete m_IndexBuffer;
    m_IndexBuffer = nullptr;
}

void GLES3VBO::RebuildBuffers()
{
    // The context is gone: the buffers are dropped without GL calls and made again from the copies.
    const bool hadIndexBuffer = m_IndexBuffer != nullptr;
    ForgetAllBuffers();
    for (int index = 0; index < kMaxVertexStreams; ++index)
    {
        Stream& stream = m_StreamBuffers[index];
        const uint32_t size = stream.stride * m_VertexCount;
        if (size == 0)
            continue;
        DataBufferGLES30* buffer = m_Device.GetContextState().DataBuffers().Get(size, StreamBinding(index));
        buffer->Upload(size, stream.copy.empty() ? nullptr : stream.copy.data());
        stream.buffers[stream.current] = buffer;
    }
    if (hadIndexBuffer)
    {
        const uint32_t binding = IsIndexDataDynamic() ? kDataBufferIndexDynamic : kDataBufferIndexStatic;
        m_IndexBuffer = m_Device.GetContextState().DataBuffers().Get(uint32_t(m_Indices.size() * 2), binding);
        m_IndexBuffer->Upload(uint32_t(m_Indices.size() * 2), m_Indices.data());
    }
}

uint32_t GLES3VBO::GetStreamBufferName(int stream) const
{
    if (stream < 0 || stream >= kMaxVertexStreams)
        return 0;
    const DataBufferGLES30* buffer = m_StreamBuffers[stream].buffers[m_StreamBuffers[stream].current];
    return buffer != nullptr ? buffer->GetName() : 0;
}

size_t GLES3VBO::GetMemoryUsed() const
{
    uint32_t bytes = m_IndexBuffer != nullptr ? m_IndexBuffer->GetSize() : 0;
    for (const Stream& stream : m_StreamBuffers)
        for (const DataBufferGLES30* buffer : stream.buffers)
            if (buffer != nullptr)
                bytes += buffer->GetSize();
    return bytes;
}

bool GLES3VBO::PrepareDraw(const ChannelAssignments& channels, int topology)
{
    if (m_VertexCount == 0)
        return false;
    VertexChannelsGLES layout;
    layout.perChannelBuffers = true;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const ChannelInfo& info = m_Channels[channel];
        if (info.dimension == 0 || info.stream >= kMaxVertexStreams)
            continue;
        const Stream& stream = m_StreamBuffers[info.stream];
        const DataBufferGLES30* buffer = stream.buffers[stream.current];
        if (((stream.channelMask >> channel) & 1) == 0 || buffer == nullptr || stream.mapped)
            continue;
        uint32_t type = GetGLTypeForChannelFormat(info.format);
        if (type == 0)
        {
            ReportError("Vertex channel has invalid type for GLES", 0);
            type = GL_FLOAT;
        }
        // Each stream has a buffer of its own: the offset is the channel's offset inside a vertex.
        layout.pointers[channel] = reinterpret_cast<const uint8_t*>(uintptr_t(info.offset));
        layout.strides[channel] = stream.stride;
        layout.dimensions[channel] = info.dimension;
        layout.types[channel] = type;
        layout.buffers[channel] = buffer->GetName();
    }
    m_Device.SetPrimitiveType(topology);
    SetVertexColorsAvailableGLES30(m_Device, channels.GetSourceForTarget(kVertexCompColor) == kChannelColor &&
                                                 layout.dimensions[kChannelColor] != 0);
    m_Device.BeforeDrawCall();
    m_Device.SetTexGenSources(layout);
    ApplyVertexAttribsGLES30(m_Device.GetContextState(),
                             MakeVertexAttribStateGLES(channels, layout, AttribNormalizationGLES::kEveryByteInput));
    return true;
}

void GLES3VBO::DrawElements(int topology, DataBufferGLES30& indices, uint32_t indexCount, uint32_t byteOffset,
                            uint32_t vertexCount, int primitives)
{
    using Clock = std::chrono::steady_clock;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.GetName());
    const Clock::time_point start = Clock::now();
    glDrawElements(GetGLPrimitiveMode(topology), GLsizei(indexCount), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(uintptr_t(byteOffset)));
    const int64_t ticks = int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_Device.CountDraw(primitives, int(vertexCount), ticks);
    indices.MarkUsed();
    for (Stream& stream : m_StreamBuffers)
        if (DataBufferGLES30* buffer = stream.buffers[stream.current])
            buffer->MarkUsed();
}

void GLES3VBO::Draw(const ChannelAssignments& channels, uint32_t firstIndexByte, uint32_t indexCount, int topology,
                    uint32_t, uint32_t vertexCount)
{
    if (indexCount == 0 || m_IndexBuffer == nullptr || (firstIndexByte & 1) != 0 ||
        uint64_t(firstIndexByte) / 2 + indexCount > m_Indices.size())
        return;
    if (topology != kPrimitiveQuads)
    {
        if (PrepareDraw(channels, topology))
            DrawElements(topology, *m_IndexBuffer, indexCount, firstIndexByte, vertexCount,
                         GetPrimitiveCount(indexCount, GfxPrimitiveType(topology)));
        return;
    }
    // Quads become two triangles each, converted from the CPU copy into a short-lived buffer.
    const uint32_t quads = indexCount / 4;
    if (quads == 0)
        return;
    std::vector<uint16_t> triangles(size_t(quads) * 6);
    ConvertQuadsToTriangleIndices(triangles.data(), uint32_t(triangles.size() * 2), m_Indices.data() + firstIndexByte / 2,
                                  quads);
    DataBufferGLES30* converted = m_Device.GetContextState().DataBuffers().Get(quads * 12, kDataBufferIndexDynamic);
    converted->Upload(quads * 12, triangles.data());
    if (PrepareDraw(channels, kPrimitiveTriangles))
        DrawElements(kPrimitiveTriangles, *converted, quads * 6, 0, vertexCount, int(quads * 2));
    converted->Release();
}

void GLES3VBO::DrawWithIndices(const ChannelAssignments& channels, const uint16_t* indices, uint32_t indexCount,
                               int topology, uint32_t firstVertex, uint32_t endVertex, uint32_t)
{
    if (indices == nullptr || indexCount == 0)
        return;
    std::vector<uint16_t> triangles;
    int primitives = 0;
    if (topology == kPrimitiveQuads)
    {
        const uint32_t quads = indexCount / 4;
        triangles.resize(size_t(quads) * 6);
        ConvertQuadsToTriangleIndices(triangles.data(), uint32_t(triangles.size() * 2), indices, quads);
        indices = triangles.data();
        indexCount = quads * 6;
        topology = kPrimitiveTriangles;
        primitives = int(quads * 2);
    }
    else
        primitives = GetPrimitiveCount(indexCount, GfxPrimitiveType(topology));
    if (indexCount == 0)
        return;
    DataBufferGLES30* buffer = m_Device.GetContextState().DataBuffers().Get(indexCount * 2, kDataBufferIndexDynamic);
    buffer->Upload(indexCount * 2, indices);
    if (PrepareDraw(channels, topology))
        DrawElements(topology, *buffer, indexCount, 0, endVertex > firstVertex ? endVertex - firstVertex : 0,
                     primitives);
    buffer->Release();
}

bool GLES3VBO::MapVertexStream(VertexStreamMapping& mapping, int index)
{
    if (index < 0 || index >= kMaxVertexStreams)
        return false;
    Stream& stream = m_StreamBuffers[index];
    const uint32_t size = stream.stride * m_VertexCount;
    if (stream.mapped || stream.channelMask == 0 || size == 0 || stream.buffers[stream.current] == nullptr)
        return false;
    if (stream.buffers[stream.current]->IsBusy())
    {
        // A buffer the GPU may still read is not written: the next slot takes the data. A buffer already
        // in that slot is taken as it is; after three slots the oldest is old enough.
        stream.current = (stream.current + 1) % 3;
        if (stream.buffers[stream.current] == nullptr)
        {
            DataBufferGLES30* buffer = m_Device.GetContextState().DataBuffers().Get(size, StreamBinding(index));
            buffer->EnsureStorage(size);
            stream.buffers[stream.current] = buffer;
        }
    }
    DataBufferGLES30& buffer = *stream.buffers[stream.current];
    void* address = stream.copy.data();
    if (gGraphicsCapsGLES.useBufferMapping)
    {
        buffer.EnsureStorage(size);
        address = buffer.Map(0, size, GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_WRITE_BIT);
        if (address == nullptr)
            return false;
        stream.mappedGL = true;
    }
    mapping.address = address;
    mapping.channelMask = stream.channelMask;
    mapping.stride = stream.stride;
    mapping.vertexCount = m_VertexCount;
    stream.mapped = true;
    return true;
}

void GLES3VBO::UnmapVertexStream(int index)
{
    if (index < 0 || index >= kMaxVertexStreams || !m_StreamBuffers[index].mapped)
        return;
    Stream& stream = m_StreamBuffers[index];
    DataBufferGLES30& buffer = *stream.buffers[stream.current];
    if (stream.mappedGL)
        buffer.Unmap();
    else
        buffer.Upload(uint32_t(stream.copy.size()), stream.copy.data());
    stream.mapped = stream.mappedGL = false;
}

uint32_t GLES3VBO::GetTransformFeedbackBuffer()
{
    Stream& stream = m_StreamBuffers[0];
    const uint32_t size = stream.stride * m_VertexCount;
    if (stream.buffers[stream.current] == nullptr || size == 0 || stream.mapped)
        return 0;
    const auto replace = [&](DataBufferGLES30*& slot) {
        if (slot != nullptr)
            slot->Release();
        slot = m_Device.GetContextState().DataBuffers().Get(size, kDataBufferTransformFeedback);
        slot->EnsureStorage(size);
    };
    if (stream.buffers[stream.current]->GetBinding() != kDataBufferTransformFeedback)
        replace(stream.buffers[stream.current]);
    if (stream.buffers[stream.current]->IsBusy())
    {
        stream.current = (stream.current + 1) % 3;
        DataBufferGLES30*& slot = stream.buffers[stream.current];
        if (slot == nullptr || slot->GetBinding() != kDataBufferTransformFeedback)
            replace(slot);
    }
    DataBufferGLES30& buffer = *stream.buffers[stream.current];
    buffer.MarkUpdated();
    return buffer.GetName();
}

void ApplyVertexAttribsGLES30(ContextStateGLES& state, const VertexAttribStateGLES30& record)
{
    ApplyVertexAttribStateGLES(state, record);
}

void DisableAllVertexAttribsGLES30(ContextStateGLES& state)
{
    state.DisableAllVertexAttribsGLES();
}

void SetVertexColorsAvailableGLES30(GfxDeviceGLES20& device, bool available)
{
    device.SetVertexColorsAvailableGLES(available);
}
