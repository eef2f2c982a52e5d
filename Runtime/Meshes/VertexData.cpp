/*
 * Keeps a mesh's vertices in one buffer split into up to four interleaved streams, together with
 * the description of where each channel lies. UpdateStreams computes that description from channel
 * masks and formats; Resize and Transfer call it and then supply a buffer to go with it, Resize
 * moving old vertices across through CopyChannels. FindLayoutError checks that description and
 * data size agree, which matters after loading because the size then comes from the stored data.
 * The functions at the end write transformed vertices for batching into memory supplied by the
 * caller.
 */
#include "Runtime/Meshes/VertexData.h"

#include "Runtime/Core/GfxKernels/VertexTransformKernels.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    constexpr size_t kStreamAlignment = 16;
    // Spare bytes after the data, so that vector loads past the last vertex stay inside the buffer.
    constexpr size_t kBufferPadding = 16;
    // Used for allocating and for reallocating, so a buffer keeps its alignment when Resize grows
    // it in place.
    constexpr int kBufferAlignment = 32;

    constexpr uint8_t kFloat = kChannelFormatFloat;
    constexpr uint8_t kHalf = kChannelFormatFloat16;
    constexpr uint8_t kColor = kChannelFormatColor;
    constexpr uint8_t kByte = kChannelFormatByte;

    // The whole block is cleared, so vertices and channels that nobody fills read as zero. A size
    // of 0 still yields a block, made of padding alone.
    uint8_t* AllocateVertexDataBuffer(uint32_t dataSize)
    {
        const size_t size = static_cast<size_t>(dataSize) + kBufferPadding;
        auto* buffer = static_cast<uint8_t*>(AllocateWithLabel(size, kBufferAlignment, kMemVertexData, kAllocateOptionNone, "", __LINE__));
        std::memset(buffer, 0, size);
        return buffer;
    }

    // Works by masking, so the alignment must be a power of two: 216 becomes 224, while 224 stays.
    size_t RoundUpToStreamAlignment(size_t position) { return (position + kStreamAlignment - 1) & ~(kStreamAlignment - 1); }

    // Rebuilds the bits for single precision: the exponent bias grows from 15 to 127, hence + 112,
    // and the 10-bit mantissa moves up 13 places. 0x3C00 has exponent 15, which becomes 127, and
    // gives 1.0; 0xC000 gives -2.0. Exponent 0x1F keeps infinities and NaNs as they are.
    float HalfToFloat(uint16_t half)
    {
        const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
        const uint32_t exponent = (half >> 10) & 0x1Fu;
        const uint32_t mantissa = half & 0x3FFu;
        uint32_t bits;
        if (exponent == 0x1F)
            bits = sign | 0x7F800000u | (mantissa << 13);
        else if (exponent != 0)
            bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
        else if (mantissa == 0)
            bits = sign;
        else
        {
            // A denormal half is mantissa x 2^-24, exact in single precision.
            const float value = std::ldexp(static_cast<float>(mantissa), -24);
            std::memcpy(&bits, &value, sizeof(bits));
            bits |= sign;
        }
        float result;
        std::memcpy(&result, &bits, sizeof(result));
        return result;
    }

    // A signed normalized byte as the device reads it: -128 and -127 both give -1.
    float ByteToFloat(int8_t value) { return std::max(static_cast<float>(value) / 127.0f, -1.0f); }

    template<class Source, class Convert>
    void ConvertToFloat(const uint8_t* source, size_t sourceStride, int sourceDimension, uint8_t* destination,
                        size_t destinationStride, int destinationDimension, uint32_t vertexCount, Convert convert)
    {
        const int converted = std::min(sourceDimension, destinationDimension);
        for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride, destination += destinationStride)
        {
            // Cleared for each vertex, so components the source lacks become 0: two components
            // written as four give x, y, 0, 0. Surplus source components are dropped.
            float values[255] = {};
            for (int c = 0; c < converted; ++c)
            {
                Source component;
                // Copied bytewise because a component need not lie at an address aligned for its
                // type.
                std::memcpy(&component, source + c * sizeof(Source), sizeof(Source));
                values[c] = convert(component);
            }
            std::memcpy(destination, values, static_cast<size_t>(destinationDimension) * sizeof(float));
        }
    }
}

// Bit i of a mask stands for channel i, so 0x3F puts all six channels into the first stream.
const VertexStreamsLayout kDefaultStreamsLayout = {{0x3F, 0, 0, 0}};
// 0x23 holds channels 0, 1 and 5, the position, normal and tangent; 0x1C holds channels 2, 3 and
// 4, the colour and both texture coordinates. The data that skinning changes thus lies apart from
// the rest.
const VertexStreamsLayout kSkinStreamsLayout = {{0x23, 0x1C, 0, 0}};
// With all channels present a vertex takes 12 + 12 + 4 + 8 + 8 + 16 = 60 bytes.
const VertexChannelsLayout kChannelsLayoutDefault = {{{kFloat, 3}, {kFloat, 3}, {kColor, 1}, {kFloat, 2}, {kFloat, 2}, {kFloat, 4}}};
// The normal is stored with four halves although three would do, which keeps each channel a
// multiple of 4 bytes. A full vertex takes 40 bytes.
const VertexChannelsLayout kChannelsLayoutCompressed = {{{kFloat, 3}, {kHalf, 4}, {kColor, 1}, {kHalf, 2}, {kHalf, 2}, {kHalf, 4}}};
// Normal and tangent shrink to four bytes each, which brings a full vertex down to 32 bytes.
const VertexChannelsLayout kChannelsLayoutCompressedBytes = {{{kFloat, 3}, {kByte, 4}, {kColor, 1}, {kHalf, 2}, {kHalf, 2}, {kByte, 4}}};

// Bytes per component. A colour counts as one component of 4 bytes, so its dimension is 1. An
// unknown format gives 0, which FindLayoutError relies on to recognise it.
int VertexFormatTableLookup(int format)
{
    static const int kSizes[] = {4, 2, 4, 1};
    return format >= 0 && format < 4 ? kSizes[format] : 0;
}

VertexData::~VertexData()
{
    Deallocate();
}

// Frees only the buffer. Layout, vertex count and m_DataSize stay, which is what lets
// AllocateBuffer use the size right after.
void VertexData::Deallocate()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemVertexData);
    m_Data = nullptr;
}

// The old contents are lost and the new buffer starts as zeros; Resize is the way to keep
// vertices.
void VertexData::AllocateBuffer()
{
    Deallocate();
    m_Data = AllocateVertexDataBuffer(m_DataSize);
}

// Changes the description only and leaves m_Data alone, so the caller must bring the buffer in
// line. Nine vertices with position, normal, colour and uv0 in the skin layout give stream 0 a
// stride of 24 and 216 bytes; stream 1 starts at 224 with a stride of 12, and the total is 332.
void VertexData::UpdateStreams(uint32_t channels, uint32_t vertexCount, const VertexStreamsLayout& streams,
                               const VertexChannelsLayout& formats)
{
    m_CurrentChannels = 0;
    m_VertexCount = vertexCount;
    m_VertexSize = 0;
    size_t position = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo{};
        stream.channelMask = channels & streams.channelMasks[s];
        if (stream.channelMask == 0)
            continue;
        // Gathered from the streams, so a requested channel that no stream mask contains is
        // dropped.
        m_CurrentChannels |= stream.channelMask;
        // Summed wide: a stride that 8 bits cannot hold is stored truncated and refused by FindLayoutError.
        size_t stride = 0;
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            if ((stream.channelMask & (1u << i)) == 0)
                continue;
            ChannelInfo& channel = m_Channels[i];
            channel.stream = static_cast<uint8_t>(s);
            channel.offset = static_cast<uint8_t>(stride);
            channel.format = formats.channels[i].format;
            channel.dimension = formats.channels[i].dimension;
            stride += static_cast<size_t>(VertexFormatTableLookup(channel.format)) * channel.dimension;
        }
        stream.stride = static_cast<uint8_t>(stride);
        // Rounded before each stream rather than after it, so the last stream adds no filler to
        // the data size.
        position = RoundUpToStreamAlignment(position);
        stream.offset = static_cast<uint32_t>(position);
        m_VertexSize += stride;
        position += static_cast<size_t>(vertexCount) * stride;
    }
    // Absent channels are reset, or leftovers from the previous layout would make Resize see a
    // difference where there is none.
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((m_CurrentChannels & (1u << i)) == 0)
            m_Channels[i] = ChannelInfo{};
    }
    // A total beyond 32 bits is held at the maximum instead of wrapping round to a small size.
    m_DataSize = static_cast<uint32_t>(std::min<size_t>(position, std::numeric_limits<uint32_t>::max()));
}

// Keeps the vertices and channels common to the old and new layout. The old description is saved
// first because UpdateStreams overwrites it, and CopyChannels needs both.
void VertexData::Resize(uint32_t vertexCount, uint32_t channels, const VertexStreamsLayout& streams,
                        const VertexChannelsLayout& formats)
{
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    std::copy(std::begin(m_Channels), std::end(m_Channels), oldChannels);
    std::copy(std::begin(m_Streams), std::end(m_Streams), oldStreams);
    const uint32_t oldChannelMask = m_CurrentChannels;
    const uint32_t oldVertexCount = m_VertexCount;
    const uint32_t oldDataSize = m_DataSize;
    uint8_t* const oldData = m_Data;

    UpdateStreams(channels, vertexCount, streams, formats);

    // Stream offsets take part in the comparison. With two streams, a new vertex count usually
    // moves the second one, so the data has to be copied channel by channel even though the
    // formats are unchanged.
    const bool sameLayout = std::equal(std::begin(m_Channels), std::end(m_Channels), oldChannels) &&
                            std::equal(std::begin(m_Streams), std::end(m_Streams), oldStreams,
                                       [](const StreamInfo& a, const StreamInfo& b) { return std::memcmp(&a, &b, sizeof(StreamInfo)) == 0; });
    if (oldData != nullptr && sameLayout)
    {
        const size_t end = static_cast<size_t>(m_DataSize) + kBufferPadding;
        m_Data = static_cast<uint8_t*>(ReallocateWithLabel(oldData, end, kBufferAlignment, kMemVertexData, kAllocateOptionNone, "", __LINE__));
        // Clears from the end of the old data, so the former padding is included. Growing from 320
        // to 640 bytes clears 320 up to 656; shrinking from 640 to 320 clears nothing.
        if (oldDataSize < end)
            std::memset(m_Data + oldDataSize, 0, end - oldDataSize);
        return;
    }

    // The new block is already zero, so channels the old layout lacked, and vertices beyond the
    // old count, read as zeros after the copy.
    m_Data = AllocateVertexDataBuffer(m_DataSize);
    if (oldData != nullptr)
    {
        CopyChannels(std::min(oldVertexCount, vertexCount), oldChannelMask & m_CurrentChannels, oldChannels, oldStreams, oldData,
                     m_Channels, m_Streams, m_Data);
        FreeWithLabel(oldData, kMemVertexData);
    }
}

// Exchanges the pointers without copying vertices. Each field has to be included, since a buffer
// is unreadable without the layout that belongs to it.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
}

// Absent channels keep dimension 0 in the result.
VertexChannelsLayout VertexData::GetChannelFormats() const
{
    VertexChannelsLayout formats = {};
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if (HasChannel(i))
            formats.channels[i] = {m_Channels[i].format, m_Channels[i].dimension};
    }
    return formats;
}

// Returns null when the layout holds together, otherwise the reason as text.
const char* VertexData::FindLayoutError() const
{
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        // A channel without components is absent (a stored channel list of the wrong length leaves the
        // channels as they were, which may be none at all): nothing reads or draws it.
        const ChannelInfo& channel = m_Channels[i];
        if (!HasChannel(i) || channel.dimension == 0)
            continue;
        // Tested before the width, because an unknown format has size 0 and would pass the test
        // below.
        if (VertexFormatTableLookup(channel.format) == 0)
            return "a vertex channel has an unknown format";
        // Offsets and strides are 8-bit: a stream wider than 255 bytes leaves some channel ending past
        // its stored stride.
        const size_t end = channel.offset + static_cast<size_t>(VertexFormatTableLookup(channel.format)) * channel.dimension;
        // A true stride of 260 is stored as 4, so a 12-byte position at offset 0 already ends past
        // it.
        if (end > m_Streams[channel.stream].stride)
            return "a vertex stream is wider than a stride can hold";
    }
    for (const StreamInfo& stream : m_Streams)
    {
        if (stream.channelMask == 0)
            continue;
        // Computed in 64 bits, since the vertex count comes from stored data and a 32-bit product
        // could wrap. Ten vertices of 32 bytes at offset 0 need at least 320 bytes.
        const uint64_t end = stream.offset + static_cast<uint64_t>(m_VertexCount) * stream.stride;
        if (end > m_DataSize)
            return "the vertex data is smaller than its layout";
    }
    return nullptr;
}

// Serves writing, reading and type description with one order of fields, which must stay the same
// for all three. Reading also has to rebuild the layout before it takes the bytes.
template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    // Vertex data refers to no other objects, so remapping has nothing to do.
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        transfer.Transfer(m_CurrentChannels, "m_CurrentChannels", 1);
        transfer.Transfer(m_VertexCount, "m_VertexCount", 1);

        // The lists are stored with their length, so they pass through vectors. When reading they
        // start empty, which lets a wrong length be noticed afterwards.
        std::vector<ChannelInfo> channels;
        std::vector<StreamInfo> streams;
        if constexpr (!TransferFunction::IsReading())
        {
            channels.assign(std::begin(m_Channels), std::end(m_Channels));
            streams.assign(std::begin(m_Streams), std::end(m_Streams));
        }
        transfer.Transfer(channels, "m_Channels", 1);
        transfer.Transfer(streams, "m_Streams", 1);

        if constexpr (TransferFunction::IsTypeTree())
        {
            transfer.TransferTypelessData(&m_DataSize, "m_DataSize", 1);
            transfer.TransferTypelessDataBytes();
        }
        else if constexpr (TransferFunction::IsWriting())
        {
            // The size goes ahead of the bytes because the reader needs it to allocate.
            transfer.TransferBasicData(m_DataSize);
            transfer.TransferTypelessData(m_DataSize, m_Data);
        }
        else
        {
            // A list of the wrong length is not copied. For streams the result is cleared masks,
            // which leads to the default layout below.
            if (channels.size() == kShaderChannelCount)
                std::copy(channels.begin(), channels.end(), m_Channels);
            if (streams.size() == kMaxVertexStreams)
                std::copy(streams.begin(), streams.end(), m_Streams);
            else
                std::fill(std::begin(m_Streams), std::end(m_Streams), StreamInfo{});

            // The union of the stream masks picks the layout: if any bit is set the stored split
            // is rebuilt, otherwise the channels in m_CurrentChannels go into a single stream with
            // default formats.
            uint32_t streamChannels = 0;
            VertexStreamsLayout storedStreams = {};
            for (int s = 0; s < kMaxVertexStreams; ++s)
            {
                storedStreams.channelMasks[s] = m_Streams[s].channelMask;
                streamChannels |= m_Streams[s].channelMask;
            }
            // Only the masks and the channels' formats are taken from the file; offsets and strides are
            // recomputed.
            if (streamChannels != 0)
            {
                // Taken out first, because UpdateStreams rewrites m_Channels while it reads the
                // formats.
                const VertexChannelsLayout formats = GetChannelFormats();
                UpdateStreams(streamChannels, m_VertexCount, storedStreams, formats);
            }
            else
                UpdateStreams(m_CurrentChannels, m_VertexCount, kDefaultStreamsLayout, kChannelsLayoutDefault);

            uint32_t dataSize = 0;
            transfer.TransferBasicData(dataSize);
            Deallocate();
            // Bytes past the object read as zeros, within the reader's bound for such arrays.
            if (dataSize > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
                transfer.GetCachedReader().ElementCountToKeep(static_cast<int32_t>(dataSize), 1, 1) !=
                    static_cast<int32_t>(dataSize))
                dataSize = 0;
            // The stored size replaces the one UpdateStreams computed, so the two can differ.
            // FindLayoutError reports the case where the stored one is too small.
            m_DataSize = dataSize;
            m_Data = AllocateVertexDataBuffer(m_DataSize);
            transfer.TransferTypelessData(m_DataSize, m_Data);
        }
    }
}

// The template's body is visible only here, so each transfer type used elsewhere needs its own
// instantiation.
template void VertexData::Transfer(BinaryWriteTransfer&);
template void VertexData::Transfer(BinaryReadTransfer&);
template void VertexData::Transfer(ReferenceRemapTransfer&);
template void VertexData::Transfer(TypeTreeTransfer&);

// Each stream may hold fewer channels than the layout allows, but none outside it. For the skin
// layout, 0x03 in stream 0 fits 0x23, while 0x3F leaves 0x1C over and fails.
bool IsStreamsLayoutCompatible(const VertexData& data, const VertexStreamsLayout& streams)
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        if ((data.GetStream(s).channelMask & ~streams.channelMasks[s]) != 0)
            return false;
    }
    return true;
}

// Only channels that are present are compared, so data without channels equals any layout.
bool IsChannelsLayoutEqual(const ChannelInfo* channels, const VertexChannelsLayout& formats)
{
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if (channels[i].IsValid() &&
            (channels[i].format != formats.channels[i].format || channels[i].dimension != formats.channels[i].dimension))
            return false;
    }
    return true;
}

// Handles each channel by itself, so source and destination may differ in streams, strides and
// order, but the buffers must not overlap. Besides equal formats, only halves and bytes widened to
// floats are supported; any other pair reports an error and leaves the destination bytes as they
// were.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const ChannelInfo* sourceChannels,
                  const StreamInfo* sourceStreams, const uint8_t* sourceData, const ChannelInfo* destinationChannels,
                  const StreamInfo* destinationStreams, uint8_t* destinationData)
{
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((channelMask & (1u << i)) == 0)
            continue;
        const ChannelInfo& from = sourceChannels[i];
        const ChannelInfo& to = destinationChannels[i];
        const StreamInfo& fromStream = sourceStreams[from.stream];
        const StreamInfo& toStream = destinationStreams[to.stream];
        const uint8_t* source = sourceData + fromStream.offset + from.offset;
        uint8_t* destination = destinationData + toStream.offset + to.offset;
        // With equal formats the bytes move unchanged. If the destination has more components than
        // the source, the extra ones keep what was there.
        if (from.format == to.format)
        {
            // Never more than the destination holds per vertex.
            const size_t bytes = static_cast<size_t>(VertexFormatTableLookup(from.format)) * std::min(from.dimension, to.dimension);
            for (uint32_t v = 0; v < vertexCount; ++v, source += fromStream.stride, destination += toStream.stride)
                std::memcpy(destination, source, bytes);
        }
        else if (from.format == kChannelFormatFloat16 && to.format == kChannelFormatFloat)
            ConvertToFloat<uint16_t>(source, fromStream.stride, from.dimension, destination, toStream.stride, to.dimension,
                                     vertexCount, HalfToFloat);
        else if (from.format == kChannelFormatByte && to.format == kChannelFormatFloat)
            ConvertToFloat<int8_t>(source, fromStream.stride, from.dimension, destination, toStream.stride, to.dimension,
                                   vertexCount, ByteToFloat);
        else
            ReportError("Unsupported conversion of vertex formats", __LINE__);
    }
}

namespace
{
    // Writes the channels that are present tightly packed, in the order position, normal, colour,
    // uv0, uv1, tangent. The sizes are fixed, so the source must hold floats and a 4-byte colour,
    // as in the default formats. Each channel brings its own pointer and stride, so separate
    // streams work here.
    uint8_t* TransformMeshForBatchGeneric(const StrideIterator<uint8_t> (&channels)[kShaderChannelCount], uint8_t* output,
                                          const Matrix4x4f& matrix, uint32_t vertexCount)
    {
        const Vector3f firstColumn(matrix.Get(0, 0), matrix.Get(1, 0), matrix.Get(2, 0));
        const float length = std::sqrt(firstColumn.x * firstColumn.x + firstColumn.y * firstColumn.y + firstColumn.z * firstColumn.z);
        // Takes the matrix's scale back out of directions, measured on the first column and so
        // meant for uniform scale. At scale 2, (0, 1, 0) becomes (0, 2, 0) and then (0, 1, 0)
        // again. A column of nearly zero length leaves the factor at 1 instead of dividing by it.
        const float rescale = length > 1e-6f ? 1.0f / length : 1.0f;
        auto direction = [&](const uint8_t* source) {
            Vector3f v;
            std::memcpy(&v, source, sizeof(v));
            return matrix.MultiplyVector3(v) * rescale;
        };
        auto put = [&](const void* data, size_t bytes) {
            std::memcpy(output, data, bytes);
            output += bytes;
        };
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            if (!channels[kChannelVertex].IsNull())
            {
                Vector3f p;
                std::memcpy(&p, &channels[kChannelVertex][v], sizeof(p));
                const Vector3f transformed = matrix.MultiplyPoint3(p);
                put(&transformed, sizeof(transformed));
            }
            if (!channels[kChannelNormal].IsNull())
            {
                const Vector3f n = direction(&channels[kChannelNormal][v]);
                put(&n, sizeof(n));
            }
            if (!channels[kChannelColor].IsNull())
                put(&channels[kChannelColor][v], 4);
            if (!channels[kChannelTexCoord0].IsNull())
                put(&channels[kChannelTexCoord0][v], 8);
            if (!channels[kChannelTexCoord1].IsNull())
                put(&channels[kChannelTexCoord1][v], 8);
            if (!channels[kChannelTangent].IsNull())
            {
                const Vector3f t = direction(&channels[kChannelTangent][v]);
                put(&t, sizeof(t));
                // The tangent's fourth component is not part of the direction, so it is copied
                // untransformed.
                put(&channels[kChannelTangent][v] + 12, 4);
            }
        }
        // Points just past the last byte written, so the next mesh can be appended there.
        return output;
    }
}

// Picks a kernel by the channels present and falls back to the generic loop for arrangements the
// kernels cannot read. Both ways return the position after the written vertices.
uint8_t* TransformMeshForBatch(const StrideIterator<uint8_t> (&channels)[kShaderChannelCount], uint8_t* output,
                               const Matrix4x4f& matrix, uint32_t vertexCount, bool multiStream)
{
    const bool normal = !channels[kChannelNormal].IsNull();
    const bool tangent = !channels[kChannelTangent].IsNull();
    const bool color = !channels[kChannelColor].IsNull();
    const bool uv0 = !channels[kChannelTexCoord0].IsNull();
    const bool uv1 = !channels[kChannelTexCoord1].IsNull();
    // The kernels read the normal right after the position and the colour and texture coordinates as one
    // block: what the one-stream layout gives when no channel in between is skipped.
    if (multiStream || channels[kChannelVertex].IsNull() || (tangent && !normal) || (color && uv1 && !uv0))
        return TransformMeshForBatchGeneric(channels, output, matrix, vertexCount);

    // A tangent without a normal has gone to the generic loop already, so the tangent kind can
    // count on both.
    const int kind = tangent ? kTransformBatchPositionsNormalsTangents : normal ? kTransformBatchPositionsNormals : kTransformBatchPositions;
    // Measures the block of extra data in steps: the colour counts one and each texture coordinate
    // two. Colour with uv0 gives column 3, and all three give 5.
    const int column = (color ? 1 : 0) + (uv0 ? 2 : 0) + (uv1 ? 2 : 0);
    // Points at the first extra channel present, where the block begins. With none of them the
    // column is 0 and there is no extra data to read.
    const uint8_t* extra = color ? channels[kChannelColor].GetPointer() : uv0 ? channels[kChannelTexCoord0].GetPointer()
                                                                          : channels[kChannelTexCoord1].GetPointer();
    const StrideIterator<uint8_t>& positions = channels[kChannelVertex];
    const size_t stride = positions.GetStride();
    // One stride is passed for everything, which is why data spread over several streams cannot
    // come this way.
    TransformBatchVertices[kind][column](positions.GetPointer(), positions.GetPointer() + vertexCount * stride, extra, matrix.m_Data,
                                         output, static_cast<int>(stride), tangent ? channels[kChannelTangent].GetPointer() : nullptr);
    // Has to equal what the generic loop writes per vertex, because the return value is computed
    // from it and not taken from the kernel.
    const size_t vertexBytes = 12 + (normal ? 12 : 0) + column * kTransformBatchExtraStep + (tangent ? 16 : 0);
    return output + vertexCount * vertexBytes;
}

// Takes the length of the source in bytes, not a vertex count. The flags only choose the kernel
// and the source is not inspected, so they must agree with the vertices it holds. The one colour
// is passed along for the entire range.
void TransformVertexRange(void* output, const Matrix4x4f& matrix, size_t sourceBytes, const void* source, uint32_t colour,
                          bool withNormal, bool withTangent)
{
    const void* end = static_cast<const uint8_t*>(source) + sourceBytes;
    if (withNormal && withTangent)
        TransformVerticesPositionNormalColorUVTangent(source, end, matrix.m_Data, output, colour);
    else if (withNormal)
        TransformVerticesPositionNormalColorUV(source, end, matrix.m_Data, output, colour);
    else if (withTangent)
        TransformVerticesPositionColorUVTangent(source, end, matrix.m_Data, output, colour);
    else
        TransformVerticesPositionColorUV(source, end, matrix.m_Data, output, colour);
}
