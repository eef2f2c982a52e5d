/*
 * Answers questions about vertex layouts from one table of default channel sizes and formats, and
 * tests or copies streams described by StreamInfo records.
 */
#include "Runtime/Core/GfxKernels/VertexLayout.h"

#include <cstring>

namespace
{

struct DefaultChannel
{
    uint8_t byteSize;
    uint8_t format;
    uint8_t dimension;
};

// Indexed by ShaderChannel, so the rows must stay in the enum's order. The getters index it
// directly and need a channel from 0 to 5.
const DefaultChannel kDefaultChannels[kShaderChannelCount] = {
    {12, kChannelFormatFloat, 3}, // position
    {12, kChannelFormatFloat, 3}, // normal
    {4, kChannelFormatColor, 1},  // colour
    {8, kChannelFormatFloat, 2},  // first texture coordinate
    {8, kChannelFormatFloat, 2},  // second texture coordinate
    {16, kChannelFormatFloat, 4}, // tangent
};

} // namespace

int GetDefaultChannelByteSize(int channel)
{
    return kDefaultChannels[channel].byteSize;
}

int GetDefaultChannelFormat(int channel)
{
    return kDefaultChannels[channel].format;
}

int GetDefaultChannelDimension(int channel)
{
    return kDefaultChannels[channel].dimension;
}

// Mask 13 (bits 0, 2 and 3) gives 12 + 4 + 8 = 24 bytes; all six channels give 60. Bits above the
// last channel add nothing.
uint32_t GetDefaultVertexStride(uint32_t channelMask)
{
    uint32_t stride = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (channelMask & (1u << channel))
            stride += kDefaultChannels[channel].byteSize;
    }
    return stride;
}

// The mode byte of a stream without channels is ignored, even if it equals the requested mode.
bool HasStreamWithMode(const StreamInfo (&streams)[kMaxVertexStreams],
                       const uint8_t (&streamModes)[kMaxVertexStreams], uint8_t mode)
{
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        if (streams[stream].channelMask != 0 && streamModes[stream] == mode)
            return true;
    }
    return false;
}

void CopyVertexStream(const uint8_t* data, uint32_t vertexCount, const StreamInfo& stream, void* destination)
{
    if (data == nullptr)
        return;
    // Widening the count to size_t first keeps the product from being computed in 32 bits.
    // Destination must have room for all those bytes and must not overlap the source.
    std::memcpy(destination, data + stream.offset, size_t(vertexCount) * stream.stride);
}
