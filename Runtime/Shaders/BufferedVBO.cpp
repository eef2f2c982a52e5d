/*
 * Keeps selected vertex streams packed in one CPU-side block and hands out pointers into it.
 * CopyVertexData picks the streams by their mode, assigns their offsets, replaces the block when
 * its size changes and copies the data; the two update methods differ only in the modes they let
 * through. Mapping and channel lookups work from the stored offsets, so a pointer taken earlier is
 * no longer valid once the block has been replaced or released.
 */
#include "Runtime/Shaders/BufferedVBO.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <cstring>

BufferedVBO::~BufferedVBO()
{
    ReleaseBuffer();
}

void BufferedVBO::CopyVertexData(const VertexBufferData& source, const bool copyFlags[3])
{
    std::memcpy(m_Channels, source.channels, sizeof(m_Channels));
    uint64_t length = 0;
    bool kept[kMaxVertexStreams] = {};
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = source.streams[s];
        const uint8_t mode = m_StreamModes[s];
        // The mode is tested first because it indexes the three copy flags.
        if (mode < 3 && copyFlags[mode] && stream.channelMask != 0)
        {
            m_Streams[s] = stream;
            m_Streams[s].offset = uint32_t(length);
            // Rounds the end up to 16 for the next stream: 10 vertices of stride 12 end at 120, so
            // the next stream starts at 128. The product is taken in 64 bits so that it cannot
            // wrap at 32.
            length = (length + uint64_t(source.vertexCount) * stream.stride + 15) & ~uint64_t(15);
            kept[s] = true;
        }
        else
            m_Streams[s] = StreamInfo{};
    }
    if (length + 16 != m_AllocatedSize)
    {
        ReleaseBuffer();
        m_AllocatedSize = length + 16;
        m_Data = static_cast<uint8_t*>(
            AllocateWithLabel(size_t(m_AllocatedSize), 32, kMemVertexData, kAllocateOptionNone, "", __LINE__));
        if (m_Data == nullptr)
        {
            // A size of 0 tells ReleaseBuffer that there is nothing to free, and the null data
            // makes mapping fail.
            m_AllocatedSize = 0;
            m_UsedSize = m_VertexCount = 0;
            return;
        }
    }
    m_UsedSize = int32_t(length);
    m_VertexCount = int32_t(source.vertexCount);
    // The copy needs its own loop, since the block's size is known only after every offset is
    // assigned. It reads through the source's stream record and writes at the new offset.
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (kept[s])
            CopyVertexStream(source.data, source.vertexCount, source.streams[s], m_Data + m_Streams[s].offset);
}

void BufferedVBO::UpdateVertexDataGLES2(const VertexBufferData& source)
{
    const bool copyFlags[3] = {true, true, true};
    CopyVertexData(source, copyFlags);
}

void BufferedVBO::UpdateVertexDataThreaded(const VertexBufferData& source)
{
    const bool copyFlags[3] = {false, true, true};
    CopyVertexData(source, copyFlags);
}

void BufferedVBO::ReleaseBuffer()
{
    // The size marks whether a block is held, so a second call frees nothing.
    if (m_AllocatedSize != 0)
        FreeWithLabel(m_Data, kMemVertexData);
    m_Data = nullptr;
    m_AllocatedSize = 0;
}

bool BufferedVBO::MapVertexStream(VertexStreamMapping& mapping, int stream)
{
    if (m_StreamModes[stream] == kStreamModeNoAccess || m_Data == nullptr)
        return false;
    const StreamInfo& info = m_Streams[stream];
    mapping.address = m_Data + info.offset;
    mapping.channelMask = info.channelMask;
    mapping.stride = info.stride;
    mapping.vertexCount = uint32_t(m_VertexCount);
    m_StreamMapped[stream] = 1;
    return true;
}

void BufferedVBO::UnmapVertexStream(int stream)
{
    m_StreamMapped[stream] = 0;
}

void* BufferedVBO::GetChannelPointer(int channel, uint32_t& stride) const
{
    const ChannelInfo& info = m_Channels[channel];
    if (info.dimension == 0 || info.stream >= kMaxVertexStreams || m_Data == nullptr)
    {
        stride = 0;
        return nullptr;
    }
    const StreamInfo& stream = m_Streams[info.stream];
    stride = stream.stride;
    // Adds the channel's place within a vertex to its stream's start: a stream at 128 and a
    // channel at 12 give byte 140.
    return m_Data + stream.offset + info.offset;
}

void BufferedVBO::GetChannelPointersAndStrides(void* pointers[kShaderChannelCount],
                                               uint32_t strides[kShaderChannelCount]) const
{
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        pointers[channel] = GetChannelPointer(channel, strides[channel]);
}

void BufferedVBO::GetChannelOffsetsAndStrides(uint32_t offsets[kShaderChannelCount],
                                              uint32_t strides[kShaderChannelCount]) const
{
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const ChannelInfo& info = m_Channels[channel];
        // A stream number out of range falls back to stream 0 to keep the index in bounds, where
        // GetChannelPointer returns null instead.
        const StreamInfo& stream = m_Streams[info.stream < kMaxVertexStreams ? info.stream : 0];
        offsets[channel] = stream.offset + info.offset;
        strides[channel] = stream.stride;
    }
}
