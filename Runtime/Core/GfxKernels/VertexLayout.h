#pragma once

// The vertex layout vocabulary shared by the vertex buffers of the graphics devices and the meshes'
// vertex data: six vertex channels in up to four streams, and the default packed layout of the
// per-frame geometry written into a DynamicVBO.

#include <cstdint>

enum ShaderChannel
{
    kChannelVertex = 0,
    kChannelNormal = 1,
    kChannelColor = 2,
    kChannelTexCoord0 = 3,
    kChannelTexCoord1 = 4,
    kChannelTangent = 5,
    kShaderChannelCount = 6,
};

enum ChannelFormat
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16 = 1,
    kChannelFormatColor = 2,  // four unsigned bytes packed in one 32-bit value
    kChannelFormatByte = 3,
};

const int kMaxVertexStreams = 4;

// One vertex stream: the channels it holds (bit i = channel i) and where its vertices lie in the
// vertex data bytes. A stream without channels is all zero.
struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;  // bytes from the start of the vertex data to the stream's first vertex
    uint16_t frequency;
    uint8_t stride;  // bytes per vertex of this stream
    uint8_t dividerOp;
};

// Where one channel lies: a stream index, a byte offset inside one vertex of that stream, its component
// format (ChannelFormat) and the number of components. An absent channel is all zero.
struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    bool IsValid() const { return dimension != 0; }
    bool operator==(const ChannelInfo& other) const = default;

    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stream, "stream");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(format, "format");
        transfer.Transfer(dimension, "dimension");
    }
};

// The default layout of a dynamic chunk, by channel (0 to 5): position and normal 3 floats, colour
// 4 bytes packed as one component, texture coordinates 2 floats each, tangent 4 floats.
int GetDefaultChannelByteSize(int channel);
int GetDefaultChannelFormat(int channel);
int GetDefaultChannelDimension(int channel);

// Bytes per vertex of a chunk whose present channels are packed in channel order without gaps.
uint32_t GetDefaultVertexStride(uint32_t channelMask);

// True when one of the streams has a non-empty channel mask and the given mode byte. The buffer classes
// pass their four stream records and their four stream modes.
bool HasStreamWithMode(const StreamInfo (&streams)[kMaxVertexStreams],
                       const uint8_t (&streamModes)[kMaxVertexStreams], uint8_t mode);

// Copies the stream's vertices (vertex count × stride bytes from the stream's offset in the vertex
// data) to destination; nothing when data is null.
void CopyVertexStream(const uint8_t* data, uint32_t vertexCount, const StreamInfo& stream, void* destination);
