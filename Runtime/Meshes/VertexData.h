#pragma once

// The per-vertex attributes of a mesh: up to six channels (ShaderChannel) laid out in up to four streams
// inside one byte buffer, which is also the byte layout mesh files store.
//
// Layout rules: streams follow each other in stream order, each used stream starting at a multiple of 16;
// inside one vertex of a stream its channels lie in ascending channel index with no padding, so a stride
// is the sum of its channels' sizes. The buffer carries 16 spare zero bytes after the data and is 32-byte
// aligned.

#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>
#include <cstdint>

// The component format and count of one channel.
struct VertexChannelFormat
{
    uint8_t format = 0;
    uint8_t dimension = 0;
    bool operator==(const VertexChannelFormat& other) const = default;
};

// Format and dimension per channel index.
struct VertexChannelsLayout
{
    VertexChannelFormat channels[kShaderChannelCount];
};

// The channel mask of each of the four streams.
struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams];
};

// All channels interleaved in stream 0.
extern const VertexStreamsLayout kDefaultStreamsLayout;
// Position, normal and tangent (what skinning rewrites) in stream 0; colour and texture sets in stream 1.
extern const VertexStreamsLayout kSkinStreamsLayout;
extern const VertexChannelsLayout kChannelsLayoutDefault;
// Half-float normals, texture coordinates and tangents.
extern const VertexChannelsLayout kChannelsLayoutCompressed;
// As the compressed layout with signed-byte normals and tangents.
extern const VertexChannelsLayout kChannelsLayoutCompressedBytes;

// Bytes per component of a ChannelFormat; 0 for a value that names no format.
int VertexFormatTableLookup(int format);

// A channel's elements: the first one and the distance between two, in bytes. Null for an absent channel.
template<class T>
class StrideIterator
{
public:
    StrideIterator() = default;
    StrideIterator(void* data, size_t stride) : m_Data(static_cast<uint8_t*>(data)), m_Stride(stride) {}

    T& operator*() const { return *reinterpret_cast<T*>(m_Data); }
    T& operator[](size_t index) const { return *reinterpret_cast<T*>(m_Data + index * m_Stride); }
    StrideIterator& operator++()
    {
        m_Data += m_Stride;
        return *this;
    }
    bool IsNull() const { return m_Data == nullptr; }
    uint8_t* GetPointer() const { return m_Data; }
    size_t GetStride() const { return m_Stride; }

private:
    uint8_t* m_Data = nullptr;
    size_t m_Stride = 0;
};

class VertexData
{
public:
    VertexData() = default;
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Computes the layout fields for the channels, vertex count and layouts; the buffer is not touched.
    // A channel in `channels` that no stream mask covers is dropped.
    void UpdateStreams(uint32_t channels, uint32_t vertexCount, const VertexStreamsLayout& streams,
                       const VertexChannelsLayout& formats);
    // Re-lays out and reallocates the buffer, keeping the values of the channels that remain (converted
    // where their format changes) for the vertices that remain; new vertices and channels are zero.
    void Resize(uint32_t vertexCount, uint32_t channels, const VertexStreamsLayout& streams,
                const VertexChannelsLayout& formats);
    void Swap(VertexData& other);
    // Frees the buffer; the layout stays.
    void Deallocate();

    // The format and dimension of every present channel; zero for absent ones.
    VertexChannelsLayout GetChannelFormats() const;

    // Null when the layout is sound for the buffer; otherwise what is wrong with it. Outside data may
    // describe formats that do not exist, streams wider than a stride can hold, channels without
    // components, or more bytes than the buffer has.
    const char* FindLayoutError() const;

    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    bool HasChannel(int channel) const { return (m_CurrentChannels & (1u << channel)) != 0; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetDataSize() const { return m_DataSize; }
    size_t GetVertexSize() const { return m_VertexSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }

    // The elements of a channel; null for an absent channel or a freed buffer. T must match the channel's
    // stored size (Vector3f for a float position, uint32_t for a colour, ...).
    template<class T>
    StrideIterator<T> MakeStrideIterator(int channel) const
    {
        const ChannelInfo& info = m_Channels[channel];
        if (!info.IsValid() || m_Data == nullptr)
            return StrideIterator<T>();
        const StreamInfo& stream = m_Streams[info.stream];
        return StrideIterator<T>(m_Data + stream.offset + info.offset, stream.stride);
    }

    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void AllocateBuffer();

    ChannelInfo m_Channels[kShaderChannelCount] = {};
    StreamInfo m_Streams[kMaxVertexStreams] = {};
    size_t m_VertexSize = 0;
    uint8_t* m_Data = nullptr;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_DataSize = 0;
};

// True when no stream of the vertex data holds a channel outside the same stream's mask of the layout.
bool IsStreamsLayoutCompatible(const VertexData& data, const VertexStreamsLayout& streams);
// True when every present channel has exactly the layout's format and dimension.
bool IsChannelsLayoutEqual(const ChannelInfo* channels, const VertexChannelsLayout& formats);

// Copies the masked channels of the first vertexCount vertices between two layouts. Half and signed-byte
// components convert to float; any other change of format is reported and leaves the destination channel
// as it was.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const ChannelInfo* sourceChannels,
                  const StreamInfo* sourceStreams, const uint8_t* sourceData, const ChannelInfo* destinationChannels,
                  const StreamInfo* destinationStreams, uint8_t* destinationData);

class Matrix4x4f;

// Transformed vertices for a batch buffer: per vertex, packed, only the wanted channels (those whose
// iterator is not null) in the order position (3 floats), normal (3 floats), colour (4 bytes), uv0, uv1
// (2 floats each), tangent (4 floats). Positions are transformed as points; normals and tangent xyz as
// directions. multiStream is set when a wanted channel lies outside stream 0; the interleaved one-stream
// case runs the batch kernels, which do not rescale normals, the general case rescales them by the
// inverse length of the matrix's first column. Returns the end of what was written.
uint8_t* TransformMeshForBatch(const StrideIterator<uint8_t> (&channels)[kShaderChannelCount], uint8_t* output,
                               const Matrix4x4f& matrix, uint32_t vertexCount, bool multiStream);
// Sprite vertices (20 bytes: position, uv) into batch vertices with the colour: 24 bytes, 36 withNormal,
// 40 withTangent, 52 with both.
void TransformVertexRange(void* output, const Matrix4x4f& matrix, size_t sourceBytes, const void* source, uint32_t colour,
                          bool withNormal, bool withTangent);

// Stream records are stored in an order that differs from their declaration: mask, offset, stride,
// divider, frequency (12 bytes).
template<>
struct SerializeTraits<StreamInfo>
{
    static const char* GetTypeString() { return "StreamInfo"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 12;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(StreamInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.channelMask, "channelMask");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.stride, "stride");
        transfer.Transfer(data.dividerOp, "dividerOp");
        transfer.Transfer(data.frequency, "frequency");
    }
};

template<> struct SerializeTraits<ChannelInfo> : RecordSerializeTraits<ChannelInfo, 4, false> {};
template<> struct SerializeTraits<VertexData> : RecordSerializeTraits<VertexData, 20, false> {};
