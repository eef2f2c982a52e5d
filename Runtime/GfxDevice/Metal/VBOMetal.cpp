/*
 * Holds a mesh's vertex streams and 16-bit indices in Metal buffers and draws from them.
 * SetVertexData and SetIndexData fill the buffers; with a dynamic stream the vertex buffers exist
 * in kCopies copies, and MapVertexStream moves m_CurrentCopy to the next one before handing out
 * its memory. Both draw methods use BindForDraw, which has the device prepare the draw and binds
 * the streams of the current copy. Quads are rewritten as triangles in the device's shared index
 * ring, which also carries indices passed in by the caller.
 */
#include "Runtime/GfxDevice/Metal/VBOMetal.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/StateCachesMetal.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"

#include <algorithm>
#include <cstring>

bool MetalVBO::HasDynamicStream() const
{
    return HasStreamWithMode(kStreamModeDynamic);
}

void MetalVBO::SetVertexData(const VertexBufferData& data)
{
    // One dynamic stream gives every stream the full set of copies, because m_CurrentCopy selects
    // the buffers of all streams together. The new layout is tested, not m_Streams, which still
    // holds the old one.
    const int copies = ::HasStreamWithMode(data.streams, m_StreamModes, kStreamModeDynamic) ? kCopies : 1;
    const mtl::DevicePtr& device = m_Device.GetMetalDevice();
    m_Strides = 0;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        StreamInfo info = data.streams[stream];
        // The check below subtracts only after the offset is known to lie within the data, so the
        // unsigned difference cannot wrap. With 160 bytes, offset 100 and six vertices of 12
        // bytes, 72 exceeds the remaining 60 and the stream is refused.
        size_t size = size_t(data.vertexCount) * info.stride;
        // A stream whose vertices lie past the data handed over is refused rather than read out of bounds.
        if (size != 0 && data.data != nullptr && (size_t(info.offset) > data.dataSize || size > data.dataSize - info.offset))
        {
            ReportError("Metal: vertex stream data lies outside the vertex data", __LINE__);
            // The refused stream becomes an empty one: its buffers are dropped below, and it adds
            // no stride.
            info = StreamInfo{};
            size = 0;
        }
        m_Streams[stream] = info;
        // Runs over all copies, also those not needed now, so buffers left from an earlier dynamic
        // layout are released.
        for (int copy = 0; copy < kCopies; ++copy)
        {
            mtl::BufferPtr& buffer = m_VertexBuffers[copy][stream];
            if (size == 0 || copy >= copies)
                buffer = nullptr;
            else
                UpdateMetalBuffer(device, buffer, false, data.data != nullptr ? data.data + info.offset : nullptr, size);
        }
        // Packs one byte per stream, so a stride has to stay below 256. Strides of 12 and 8 in
        // streams 0 and 1 give 0x080C.
        if (size != 0)
            m_Strides |= uint32_t(info.stride) << (8 * stream);
    }
    std::copy(std::begin(data.channels), std::end(data.channels), std::begin(m_Channels));
    m_VertexCount = data.vertexCount;
    // With a single copy only index 0 has buffers, so an index left from a dynamic layout would
    // point at null ones.
    if (copies == 1)
        m_CurrentCopy = 0;
}

// Indices are two bytes each. Without any, m_IndexBytes becomes 0, which makes Draw return without
// a message.
void MetalVBO::SetIndexData(const IndexBufferData& data)
{
    if (data.indices != nullptr && data.count > 0)
        m_IndexBytes = uint32_t(UpdateMetalBuffer(m_Device.GetMetalDevice(), m_IndexBuffer, false, data.indices,
                                                  size_t(data.count) * 2));
    else
    {
        m_IndexBuffer = nullptr;
        m_IndexBytes = 0;
    }
}

bool MetalVBO::MapVertexStream(VertexStreamMapping& mapping, int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams)
        return false;
    // Moving on keeps the CPU from writing into the copy that the latest draws used. The mapped
    // copy holds what was last written to that copy, not the latest vertices, so the caller should
    // write all it needs.
    m_CurrentCopy = HasDynamicStream() ? (m_CurrentCopy + 1) % kCopies : 0;
    const mtl::BufferPtr& buffer = m_VertexBuffers[m_CurrentCopy][stream];
    if (buffer == nullptr)
    {
        PrintConsole("metal: attempt to map null vertex buffer\n");
        return false;
    }
    mapping.address = buffer->Contents();
    mapping.channelMask = m_Streams[stream].channelMask;
    mapping.stride = m_Streams[stream].stride;
    mapping.vertexCount = m_VertexCount;
    return true;
}

// Adds up the stride bytes and counts one copy of the vertices: strides 12 and 8, 100 vertices and
// 600 index bytes give 2600.
size_t MetalVBO::GetMemoryUsed() const
{
    size_t stride = 0;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        stride += (m_Strides >> (8 * stream)) & 0xFF;
    return stride * m_VertexCount + m_IndexBytes;
}

mtl::RenderCommandEncoder* MetalVBO::BindForDraw(const ChannelAssignments& given)
{
    // Lighting without colour material reads no vertex colour: the layout leaves it out.
    ChannelAssignments withoutColour;
    const bool dropColour = !m_Device.ReadsVertexColour() &&
                            given.GetSourceForTarget(kVertexCompColor) != ChannelAssignments::kNoSource;
    if (dropColour)
    {
        // The caller's assignments are const, so the colour is unbound in a local copy, which
        // outlives the calls below that use it.
        withoutColour = given;
        withoutColour.Unbind(kVertexCompColor);
    }
    const ChannelAssignments& channels = dropColour ? withoutColour : given;
    uint32_t words[kShaderChannelCount];
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const ChannelInfo& info = m_Channels[channel];
        words[channel] = MakeChannelWordMetal(info.stream, info.offset, info.format, info.dimension);
    }
    // The descriptor depends on the channel assignments, the packed channel words and the strides,
    // and must be found first because PrepareDraw takes it.
    const VertexDescriptorEntryMetal& entry = m_Device.GetVertexDescriptors().GetForLayout(channels, words, m_Strides);
    // The set-up opens the pass the streams are bound in.
    mtl::RenderCommandEncoder* encoder = m_Device.PrepareDraw(entry, &channels);
    if (encoder == nullptr)
        return nullptr;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        if (const mtl::BufferPtr& buffer = m_VertexBuffers[m_CurrentCopy][stream]; buffer != nullptr)
            m_Device.BindVertexStream(buffer, 0, stream);
    return encoder;
}

void MetalVBO::Draw(const ChannelAssignments& channels, uint32_t firstIndexByte, uint32_t indexCount, int topology,
                    uint32_t, uint32_t vertexCount)
{
    if (m_IndexBytes == 0 || indexCount == 0)
        return;
    if (m_VertexBuffers[m_CurrentCopy][0] == nullptr || m_IndexBuffer == nullptr)
    {
        PrintConsole("metal: VB or IB is null\n");
        return;
    }
    // A range past the index data would read outside the buffer.
    if ((firstIndexByte & 1) != 0 || firstIndexByte > m_IndexBytes || size_t(indexCount) * 2 > m_IndexBytes - firstIndexByte)
    {
        // Odd offsets are refused as well, since a 16-bit index starts on an even byte.
        ReportError("Metal: the index range lies outside the mesh's indices", __LINE__);
        return;
    }
    mtl::RenderCommandEncoder* encoder = BindForDraw(channels);
    if (encoder == nullptr)
        return;
    if (topology == kPrimitiveQuads)
    {
        SharedIndexRingMetal& ring = m_Device.GetSharedIndexRing();
        // Indices beyond the last whole quad are dropped: ten indices make two quads, which need
        // 12 triangle indices or 24 bytes. That is 12 bytes per quad, hence the limit of bytes /
        // 12 below.
        const size_t quads = indexCount / 4;
        size_t bytes = 0;
        uint16_t* triangles = ring.ReserveIndices(quads * 6, bytes);
        if (triangles == nullptr || bytes == 0)
            return;
        const uint16_t* source =
            reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(m_IndexBuffer->Contents()) + firstIndexByte);
        const size_t converted = ConvertQuadsToTrianglesMetal(source, quads, triangles, bytes / 12);
        MetalBufferSlot& slot = ring.Current();
        // The offset is taken before used advances, as it is where this draw's indices start;
        // advancing it keeps the next reservation from overwriting them.
        const size_t offset = size_t(slot.used);
        slot.used += RoundUpToRingAlignmentMetal(bytes);
        encoder->DrawIndexedPrimitives(mtl::kPrimitiveTypeTriangle, uint32_t(converted * 6), mtl::kIndexTypeUInt16,
                                       slot.buffer, offset);
        m_Device.CountDraw(int64_t(converted) * 2, vertexCount);
        return;
    }
    encoder->DrawIndexedPrimitives(PrimitiveTypeToMetal(topology), indexCount, mtl::kIndexTypeUInt16, m_IndexBuffer,
                                   firstIndexByte);
    m_Device.CountDraw(GetPrimitiveCount(indexCount, GfxPrimitiveType(topology)), vertexCount);
}

// Draws the stored vertices with the caller's indices. They are copied into the ring before the
// draw is encoded, so the caller's array need not outlive the call.
void MetalVBO::DrawWithIndices(const ChannelAssignments& channels, const uint16_t* indices, uint32_t indexCount,
                               int topology, uint32_t, uint32_t, uint32_t vertexCount)
{
    if (indices == nullptr || indexCount == 0)
        return;
    if (m_VertexBuffers[m_CurrentCopy][0] == nullptr)
    {
        PrintConsole("metal: VB is null\n");
        return;
    }
    SharedIndexRingMetal& ring = m_Device.GetSharedIndexRing();
    const bool quads = topology == kPrimitiveQuads;
    // Quads become triangles as the buffer's own quads do.
    const size_t wanted = quads ? size_t(indexCount / 4) * 6 : indexCount;
    size_t bytes = 0;
    uint16_t* destination = ring.ReserveIndices(wanted, bytes);
    if (destination == nullptr || bytes == 0)
        return;
    // Counts from the bytes the ring granted; for quads it is replaced by six indices per
    // converted quad.
    size_t count = bytes / 2;
    if (quads)
        count = ConvertQuadsToTrianglesMetal(indices, indexCount / 4, destination, bytes / 12) * 6;
    else
        std::memcpy(destination, indices, bytes);
    MetalBufferSlot& slot = ring.Current();
    const size_t offset = size_t(slot.used);
    slot.used += RoundUpToRingAlignmentMetal(bytes);
    // The ring space is already taken here, so a set-up that fails leaves it used but undrawn.
    mtl::RenderCommandEncoder* encoder = BindForDraw(channels);
    if (encoder == nullptr)
        return;
    encoder->DrawIndexedPrimitives(quads ? mtl::kPrimitiveTypeTriangle : PrimitiveTypeToMetal(topology), uint32_t(count),
                                   mtl::kIndexTypeUInt16, slot.buffer, offset);
    m_Device.CountDraw(GetPrimitiveCount(indexCount, GfxPrimitiveType(topology)), vertexCount);
}
