/*
 * Draws short-lived geometry in chunks: BeginChunk hands out memory to write, EndChunk makes the
 * data drawable and DrawChunk draws it, in that order, as each relies on the state the one before
 * left. Vertices and indices each go one of three ways: written straight into a mapped pool
 * buffer, written to CPU memory and uploaded at the end, or drawn from CPU memory. At draw time a
 * null m_VertexBuffer or m_IndexBuffer means client memory. Quads use an index buffer of their
 * own, kept from chunk to chunk.
 */
#include "Runtime/GfxDevice/GLES30/DynamicVBOGLES30.h"

#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <cstring>

namespace
{
// Rounds up to a multiple of 64: 0 stays 0, 1 becomes 64, 65 becomes 128.
uint32_t RoundUp64(uint64_t bytes) { return uint32_t((bytes + 63) / 64 * 64); }

// Unsynchronized mapping does not wait for the GPU, so it relies on the pool recycling only
// buffers that are no longer busy. With explicit flushing, EndChunk must flush what was written
// before it unmaps.
constexpr uint32_t kMapForChunk =
    GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_WRITE_BIT;
} // namespace

DynamicGLES3VBO::DynamicGLES3VBO(GfxDeviceGLES20& device) : m_Device(device) {}

DynamicGLES3VBO::~DynamicGLES3VBO()
{
    ReleaseChunkBuffers();
    if (m_QuadIndexBuffer != nullptr)
        m_QuadIndexBuffer->Release();
}

void DynamicGLES3VBO::ReleaseChunkBuffers()
{
    for (auto [buffer, mapped] : {std::pair{&m_VertexBuffer, &m_VertexMapped}, std::pair{&m_IndexBuffer, &m_IndexMapped}})
    {
        if (*buffer != nullptr)
        {
            // A chunk that was begun but not ended is still mapped here; it must not return to the
            // pool that way, since the next user would map or draw it.
            if (*mapped)
                (*buffer)->Unmap();
            (*buffer)->Release();
        }
        *buffer = nullptr;
        *mapped = false;
    }
}

void DynamicGLES3VBO::RecreateBuffers()
{
    // After a lost context the pool has forgotten its buffers; ours are dropped without GL calls.
    for (DataBufferGLES30** buffer : {&m_VertexBuffer, &m_IndexBuffer, &m_QuadIndexBuffer})
    {
        if (*buffer != nullptr)
            (*buffer)->Forget();
        // Deleted and not released: Release would put a buffer without a GL name back into the
        // pool for reuse.
        delete *buffer;
        *buffer = nullptr;
    }
    m_VertexMapped = m_IndexMapped = false;
}

uint32_t DynamicGLES3VBO::GetChunkVertexBufferName() const
{
    return m_VertexBuffer != nullptr ? m_VertexBuffer->GetName() : 0;
}

uint32_t DynamicGLES3VBO::GetChunkIndexBufferName() const
{
    return m_IndexBuffer != nullptr ? m_IndexBuffer->GetName() : 0;
}

bool DynamicGLES3VBO::BeginChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveKind,
                                 void** vertexMemory, void** indexMemory)
{
    // The last chunk's buffers go back first, so a chunk can be drawn only until the next one
    // begins. If a draw has just used them, the pool holds them until they are idle.
    ReleaseChunkBuffers();
    RecordChunkBegin(channelMask, maxVertices, maxIndices, primitiveKind);
    if (indexMemory != nullptr)
        *indexMemory = nullptr;
    *vertexMemory = nullptr;
    const uint64_t vertexBytes64 = uint64_t(m_Stride) * maxVertices;
    const uint64_t indexBytes64 = IsIndexedKind(primitiveKind) ? uint64_t(maxIndices) * 2 : 0;
    // 0x7FFFFFC0 is the largest multiple of 64 that fits a signed 32-bit size, so rounding up
    // cannot pass it. A larger chunk is refused with the memory pointers null.
    if (vertexBytes64 > 0x7FFFFFC0 || indexBytes64 > 0x7FFFFFC0)
        return false;
    const uint32_t vertexBytes = RoundUp64(vertexBytes64);
    const uint32_t indexBytes = RoundUp64(indexBytes64);
    const bool mapping = gGraphicsCapsGLES.useBufferMapping;
    const bool avoidSubData = gGraphicsCapsGLES.avoidBufferSubData;
    // Chunks below the threshold go to CPU memory, unless sub-data uploads are to be avoided; then
    // even small ones are mapped.
    if (mapping && vertexBytes != 0 && (vertexBytes >= kBufferThreshold || avoidSubData))
    {
        m_VertexBuffer = m_Device.GetContextState().DataBuffers().Get(vertexBytes, kDataBufferVertexDynamic);
        m_VertexBuffer->EnsureStorage(vertexBytes);
        *vertexMemory = m_VertexBuffer->Map(0, vertexBytes, kMapForChunk);
        m_VertexMapped = *vertexMemory != nullptr;
    }
    if (mapping && indexBytes != 0 && (indexBytes >= kBufferThreshold || avoidSubData))
    {
        m_IndexBuffer = m_Device.GetContextState().DataBuffers().Get(indexBytes, kDataBufferIndexDynamic);
        m_IndexBuffer->EnsureStorage(indexBytes);
        void* memory = m_IndexBuffer->Map(0, indexBytes, kMapForChunk);
        m_IndexMapped = memory != nullptr;
        if (indexMemory != nullptr)
            *indexMemory = memory;
    }
    // What is not in a mapped buffer is written to CPU memory (a failed mapping falls back to it too).
    if (!m_VertexMapped && vertexBytes != 0)
    {
        if (m_VertexBuffer != nullptr)
            m_VertexBuffer->Release(), m_VertexBuffer = nullptr;
        // The CPU memory only grows, so later chunks of the same size or smaller reuse it without
        // allocating.
        if (m_VertexMemory.size() < vertexBytes)
            m_VertexMemory.resize(vertexBytes);
        *vertexMemory = m_VertexMemory.data();
    }
    if (!m_IndexMapped && indexBytes != 0)
    {
        if (m_IndexBuffer != nullptr)
            m_IndexBuffer->Release(), m_IndexBuffer = nullptr;
        // m_IndexMemory counts 16-bit indices, hence half the byte count.
        if (m_IndexMemory.size() < indexBytes / 2)
            m_IndexMemory.resize(indexBytes / 2);
        if (indexMemory != nullptr)
            *indexMemory = m_IndexMemory.data();
    }
    // Also false for a chunk without vertex bytes, which gets no memory at all.
    return *vertexMemory != nullptr;
}

void DynamicGLES3VBO::EndChunk(uint32_t vertexCount, uint32_t indexCount)
{
    RecordChunkEnd(vertexCount, indexCount);
    const uint32_t vertexBytes = std::min<uint64_t>(uint64_t(m_Stride) * m_VertexCount, 0x7FFFFFC0);
    const uint32_t indexBytes = IsIndexedKind(m_PrimitiveKind) ? m_IndexCount * 2 : 0;
    if (m_VertexMapped)
    {
        // Ten vertices of 24 bytes flush 256 bytes, 240 rounded up. The pool buffer may be larger
        // than the mapped range, so the flush stays inside that range only if no more vertices are
        // ended than BeginChunk was asked for.
        const uint32_t flushed = std::min(RoundUp64(vertexBytes), m_VertexBuffer->GetSize());
        if (flushed != 0)
            m_VertexBuffer->FlushRange(0, flushed);
        // GL refuses to draw from a buffer that is still mapped this way, so unmapping has to come
        // before DrawChunk.
        m_VertexBuffer->Unmap();
        m_VertexMapped = false;
    }
    else if (vertexBytes >= kBufferThreshold && vertexBytes <= m_VertexMemory.size())
    {
        // The upload may include padding after the last vertex but stays within the CPU memory.
        // Data below the threshold skips this branch, leaves m_VertexBuffer null and is drawn from
        // client memory.
        const uint32_t size = std::min<uint32_t>(RoundUp64(vertexBytes), uint32_t(m_VertexMemory.size()));
        m_VertexBuffer = m_Device.GetContextState().DataBuffers().Get(size, kDataBufferVertexDynamic);
        m_VertexBuffer->EnsureStorage(size);
        m_VertexBuffer->Update(0, size, m_VertexMemory.data());
    }
    if (m_IndexMapped)
    {
        const uint32_t flushed = std::min(RoundUp64(indexBytes), m_IndexBuffer->GetSize());
        if (flushed != 0)
            m_IndexBuffer->FlushRange(0, flushed);
        m_IndexBuffer->Unmap();
        m_IndexMapped = false;
    }
    else if (indexBytes >= kBufferThreshold && indexBytes <= m_IndexMemory.size() * 2)
    {
        const uint32_t size = std::min<uint32_t>(RoundUp64(indexBytes), uint32_t(m_IndexMemory.size() * 2));
        m_IndexBuffer = m_Device.GetContextState().DataBuffers().Get(size, kDataBufferIndexDynamic);
        m_IndexBuffer->EnsureStorage(size);
        m_IndexBuffer->Update(0, size, m_IndexMemory.data());
    }
}

DataBufferGLES30& DynamicGLES3VBO::GetQuadIndexBuffer(uint32_t quads)
{
    // A quad takes 12 bytes, six 16-bit indices. The pattern starts at vertex 0 whatever the
    // chunk, so a longer buffer serves any smaller count.
    if (m_QuadIndexBuffer != nullptr && m_QuadIndexBuffer->GetSize() >= quads * 12)
        return *m_QuadIndexBuffer;
    const std::vector<uint16_t> pattern = MakeQuadIndexPatternGLES(quads);
    // The GPU may still be reading a busy pattern, so it is handed back and another buffer filled;
    // an idle one is respecified in place.
    if (m_QuadIndexBuffer != nullptr && m_QuadIndexBuffer->IsBusy())
    {
        m_QuadIndexBuffer->Release();
        m_QuadIndexBuffer = nullptr;
    }
    if (m_QuadIndexBuffer == nullptr)
        m_QuadIndexBuffer = m_Device.GetContextState().DataBuffers().Get(quads * 12, kDataBufferIndexStatic);
    m_QuadIndexBuffer->Upload(quads * 12, pattern.data());
    return *m_QuadIndexBuffer;
}

void DynamicGLES3VBO::DrawChunk(const ChannelAssignments& channels)
{
    if (m_ChannelMask == 0 || IsCommittedChunkEmpty() || (m_PrimitiveKind == kChunkQuads && m_VertexCount < 4))
        return;
    // 16-bit indices reach 16384 quads; longer quad chunks are drawn in parts.
    constexpr uint32_t kMaxQuads = 16384;
    const int kind = m_PrimitiveKind;
    // Leftover vertices draw nothing: 10 vertices make 2 quads.
    const uint32_t totalQuads = m_VertexCount / 4;
    DataBufferGLES30* quadIndices =
        kind == kChunkQuads && totalQuads != 0 ? &GetQuadIndexBuffer(std::min(totalQuads, kMaxQuads)) : nullptr;

    VertexChannelsGLES layout;
    layout.perChannelBuffers = true;
    // With a buffer bound the base is null, and VertexAttributePlace then yields plain offsets
    // into that buffer.
    const uint8_t* base = m_VertexBuffer != nullptr ? nullptr : m_VertexMemory.data();
    const uint32_t vertexBuffer = m_VertexBuffer != nullptr ? m_VertexBuffer->GetName() : 0;
    uint32_t offset = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (((m_ChannelMask >> channel) & 1) == 0)
            continue;
        layout.pointers[channel] = VertexAttributePlace(base, offset);
        layout.strides[channel] = m_Stride;
        layout.dimensions[channel] = channel == kChannelColor ? 4 : GetDefaultChannelDimension(channel);
        layout.types[channel] = GetGLTypeForChannelFormat(GetDefaultChannelFormat(channel));
        layout.buffers[channel] = vertexBuffer;
        // Channels are interleaved in channel order and an absent one takes no room, so the offset
        // moves on only for channels in the mask. The writer of the chunk must use the same
        // layout.
        offset += uint32_t(GetDefaultChannelByteSize(channel));
    }
    m_Device.SetPrimitiveType(kind == kChunkQuads ? kPrimitiveTriangles : kind);
    SetVertexColorsAvailableGLES30(m_Device, channels.GetSourceForTarget(kVertexCompColor) == kChannelColor &&
                                                 ((m_ChannelMask >> kChannelColor) & 1) != 0);
    m_Device.BeforeDrawCall();
    // Goes before the attributes are built, because MakeVertexAttribStateGLES reads from the
    // layout which units take generated coordinates from the position or normal.
    m_Device.SetTexGenSources(layout);
    ApplyVertexAttribsGLES30(m_Device.GetContextState(),
                             MakeVertexAttribStateGLES(channels, layout, AttribNormalizationGLES::kEveryByteInput));

    if (kind == kChunkQuads)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices->GetName());
        // 20000 quads are drawn as 16384 and then 3616. Every part uses the pattern from its
        // start, so the second has its attributes pointed at vertex 65536.
        DrawQuadsInPartsGLES(m_Device.GetContextState(), channels, layout, m_Stride, totalQuads, kMaxQuads, AttribNormalizationGLES::kEveryByteInput);
        quadIndices->MarkUsed();
        m_Device.CountDraw(int(totalQuads * 2), int(m_VertexCount));
    }
    else if (kind == kChunkTriangleStrip)
    {
        glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(m_VertexCount));
        // A strip of n vertices has n - 2 triangles; the test keeps the unsigned subtraction from
        // wrapping for a single vertex.
        m_Device.CountDraw(m_VertexCount >= 2 ? int(m_VertexCount - 2) : 0, int(m_VertexCount));
    }
    else if (kind == 0 || (kind >= 3 && kind <= 6)) // any other kind draws nothing
    {
        // The binding decides how GL reads the index pointer: with a buffer the null below is
        // offset 0 in it, with 0 bound it is an address in client memory.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer != nullptr ? m_IndexBuffer->GetName() : 0);
        const void* indices = m_IndexBuffer != nullptr ? nullptr : m_IndexMemory.data();
        glDrawElements(GetGLPrimitiveMode(kind), GLsizei(m_IndexCount), GL_UNSIGNED_SHORT, indices);
        m_Device.CountDraw(GetPrimitiveCount(m_IndexCount, GfxPrimitiveType(kind)), int(m_VertexCount));
    }
    // Left bound, these buffers would make a later draw from client memory take its addresses for
    // offsets.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Without this stamp the pool would take the buffers for idle on Release and could lend them
    // for unsynchronized writing while the GPU still reads them.
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->MarkUsed();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->MarkUsed();
}
