/*
 * Streams short-lived vertex and index data to OpenGL ES 2.0 draws, either from client memory or
 * through rings of GL buffers. A chunk passes through BeginChunk, which hands out memory to fill,
 * EndChunk, which uploads ring data, and DrawChunk, which sets the attributes and draws. Callers
 * with their own geometry use the acquire and commit pair instead, which shares the same client
 * memory and rings. A ring keeps one CPU staging block and sends it to the next of its GL buffers
 * at each commit.
 */
#include "Runtime/GfxDevice/GLES20/DynamicVBOGLES20.h"

#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cstring>

namespace
{
// Integer division drops the remainder: 1500 with a multiple of 1024 gives 2048, and 0 stays 0.
uint32_t RoundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }
// At four vertices a quad this covers 65520 vertices, so the highest index, 65519, still fits 16
// bits.
constexpr uint32_t kQuadPatternQuads = 16380;
} // namespace

// bufferCount must be at least 1, because Commit takes the next position modulo the number of
// names.
GLES2StreamRing::GLES2StreamRing(uint32_t target, int bufferCount, uint32_t bufferSize, uint32_t contextNumber)
    : m_Target(target), m_ContextNumber(contextNumber), m_Names(size_t(bufferCount)), m_Sizes(size_t(bufferCount)),
      m_InitialSize(RoundUp(bufferSize, 8))
{
    CreateBuffers();
}

GLES2StreamRing::~GLES2StreamRing()
{
    UnregisterBuffers();
    if (!m_Names.empty())
        glDeleteBuffers(GLsizei(m_Names.size()), m_Names.data());
}

void GLES2StreamRing::UnregisterBuffers()
{
    for (const uint32_t name : m_Names)
        UnregisterAllocationSite(GLBufferRecordKey(m_ContextNumber, name), "", __LINE__);
}

// Overwrites m_Names, so names from an earlier call must be unregistered first. The staging block
// and the recorded sizes go back to the initial size, whatever they had grown to.
void GLES2StreamRing::CreateBuffers()
{
    m_Staging.assign(m_InitialSize, 0);
    glGenBuffers(GLsizei(m_Names.size()), m_Names.data());
    for (size_t index = 0; index < m_Names.size(); ++index)
    {
        glBindBuffer(m_Target, m_Names[index]);
        glBufferData(m_Target, GLsizeiptr(m_InitialSize), m_Staging.data(), GL_STREAM_DRAW);
        m_Sizes[index] = m_InitialSize;
        RegisterAllocationSite(GLBufferRecordKey(m_ContextNumber, m_Names[index]), m_InitialSize, this, "", __LINE__);
    }
    glBindBuffer(m_Target, 0);
    m_Next = 0;
    m_Current = -1;
}

void GLES2StreamRing::Recreate()
{
    // The old names went with the context.
    UnregisterBuffers();
    CreateBuffers();
}

// Nothing reaches GL before Commit. The staging block only grows here, and growing may move it, so
// a pointer from an earlier Reserve must not be kept.
uint8_t* GLES2StreamRing::Reserve(uint32_t size)
{
    m_Reserved = size;
    if (m_Staging.size() < size)
        m_Staging.resize(RoundUp(size, 8));
    return m_Staging.data();
}

uint32_t GLES2StreamRing::Commit(uint32_t size)
{
    // Zero stands for the whole reservation; the clamp below keeps GL from reading past the
    // staging block.
    if (size == 0)
        size = m_Reserved;
    size = std::min<uint32_t>(size, uint32_t(m_Staging.size()));
    // Taking the buffers in turn keeps a commit away from data that recent draws may still read:
    // with 32 buffers, one is rewritten only after 31 other commits.
    m_Current = m_Next;
    m_Next = (m_Next + 1) % int(m_Names.size());
    const size_t index = size_t(m_Current);
    glBindBuffer(m_Target, m_Names[index]);
    // glBufferData replaces the whole store, so the recorded size follows it, downwards too when
    // avoidBufferSubData is set.
    if (m_Sizes[index] < size || gGraphicsCapsGLES.avoidBufferSubData)
    {
        glBufferData(m_Target, GLsizeiptr(size), m_Staging.data(), GL_STREAM_DRAW);
        m_Sizes[index] = size;
    }
    else if (size > 0)
        glBufferSubData(m_Target, 0, GLsizeiptr(size), m_Staging.data());
    glBindBuffer(m_Target, 0);
    m_Reserved = 0;
    return m_Names[index];
}

DynamicGLES2VBO::DynamicGLES2VBO(GfxDeviceGLES20& device) : m_Device(device)
{
    // With client geometry the chunks live in client memory, vertices and indices alike; the rings are
    // made unless the caller's custom indices are drawn from client memory as well.
    m_ClientVertices = gGraphicsCapsGLES.useClientDynamicGeometry;
    m_ClientIndices = m_ClientVertices;
    if (m_ClientVertices)
    {
        m_ClientVertexMemory.resize(8096);
        m_ClientIndexMemory.resize(4096);
    }
    if (!m_ClientVertices || !gGraphicsCapsGLES.useClientCustomIndices)
    {
        const uint32_t context = device.GetContextState().GetContextNumber();
        // Each ring allocates all its buffers at once: the two vertex rings take 1307648 bytes of
        // GL storage from the start, the two index rings 589824.
        m_VertexRings[0] = new GLES2StreamRing(GL_ARRAY_BUFFER, 32, 8096, context);
        m_VertexRings[1] = new GLES2StreamRing(GL_ARRAY_BUFFER, 32, 32768, context);
        m_IndexRings[0] = new GLES2StreamRing(GL_ELEMENT_ARRAY_BUFFER, 16, 4096, context);
        m_IndexRings[1] = new GLES2StreamRing(GL_ELEMENT_ARRAY_BUFFER, 32, 16384, context);
    }
}

DynamicGLES2VBO::~DynamicGLES2VBO()
{
    for (GLES2StreamRing* ring : {m_VertexRings[0], m_VertexRings[1], m_IndexRings[0], m_IndexRings[1]})
        delete ring;
    if (m_QuadIndexBuffer != 0)
        glDeleteBuffers(1, &m_QuadIndexBuffer);
}

// The small ring serves requests up to twice its next buffer's size, while that double stays below
// half the large one's. With next buffers of 8096 and 32768 bytes the bounds are 16192 and 16384:
// 15360 bytes go to the small ring, 16384 to the large. With a small buffer grown to 15360, the
// double is 30720 and the large ring is taken for any size.
GLES2StreamRing* DynamicGLES2VBO::ChooseRing(GLES2StreamRing* small, GLES2StreamRing* large, uint32_t size) const
{
    if (large == nullptr)
        return small;
    const uint64_t a = uint64_t(small->GetNextBufferSize()) * 2;
    const uint64_t b = large->GetNextBufferSize();
    return a >= size && a < b / 2 ? small : large;
}

bool DynamicGLES2VBO::BeginChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveKind,
                                 void** vertexMemory, void** indexMemory)
{
    RecordChunkBegin(channelMask, maxVertices, maxIndices, primitiveKind);
    const uint64_t vertexBytes64 = uint64_t(m_Stride) * (maxVertices != 0 ? maxVertices : 8);
    // With this limit, neither the narrowing to 32 bits nor the rounding can overflow. A stride of
    // 24 and 100 vertices need 2400 bytes, rounded up to 3072.
    if (vertexBytes64 > 0x7FFFFFFF)
        return false;
    const uint32_t vertexBytes = RoundUp(uint32_t(vertexBytes64), 1024);
    if (m_ClientVertices)
    {
        // Each chunk reuses this memory from its start, so the previous chunk must be drawn before
        // the next one begins.
        if (m_ClientVertexMemory.size() < vertexBytes)
            m_ClientVertexMemory.resize(vertexBytes);
        *vertexMemory = m_ClientVertexMemory.data();
    }
    else
    {
        m_CurrentVertexRing = ChooseRing(m_VertexRings[0], m_VertexRings[1], vertexBytes);
        *vertexMemory = m_CurrentVertexRing->Reserve(vertexBytes);
    }
    if (indexMemory != nullptr)
        *indexMemory = nullptr;
    // Keeps EndChunk from committing the index ring of an earlier chunk when this one has no
    // indices.
    m_CurrentIndexRing = nullptr;
    if (maxIndices != 0 && IsIndexedKind(primitiveKind))
    {
        const uint32_t indexBytes = RoundUp(maxIndices * 2, 1024);
        void* memory = nullptr;
        if (m_ClientIndices)
        {
            if (m_ClientIndexMemory.size() < indexBytes)
                m_ClientIndexMemory.resize(indexBytes);
            memory = m_ClientIndexMemory.data();
        }
        else
        {
            m_CurrentIndexRing = ChooseRing(m_IndexRings[0], m_IndexRings[1], indexBytes);
            memory = m_CurrentIndexRing->Reserve(indexBytes);
        }
        if (indexMemory != nullptr)
            *indexMemory = memory;
    }
    return *vertexMemory != nullptr;
}

// Uploads only what was filled: 100 vertices at a stride of 24 send 2400 bytes, even if 3072 were
// reserved. Client chunks keep buffer name 0.
void DynamicGLES2VBO::EndChunk(uint32_t vertexCount, uint32_t indexCount)
{
    RecordChunkEnd(vertexCount, indexCount);
    m_VertexBufferOfChunk = 0;
    m_IndexBufferOfChunk = 0;
    if (!m_ClientVertices && m_CurrentVertexRing != nullptr)
        m_VertexBufferOfChunk = m_CurrentVertexRing->Commit(vertexCount * m_Stride);
    if (!m_ClientIndices && m_CurrentIndexRing != nullptr)
        m_IndexBufferOfChunk = m_CurrentIndexRing->Commit(indexCount * 2);
    // A zero mask makes DrawChunk return before it touches any GL state.
    if (IsCommittedChunkEmpty())
        m_ChannelMask = 0;
}

void DynamicGLES2VBO::DrawChunk(const ChannelAssignments& channels)
{
    if (m_ChannelMask == 0 || IsCommittedChunkEmpty())
        return;
    // With buffer 0 bound, GL reads the attribute pointers as client addresses; otherwise they are
    // offsets into the chunk's buffer, hence the null base.
    glBindBuffer(GL_ARRAY_BUFFER, m_ClientVertices ? 0 : m_VertexBufferOfChunk);
    const uint8_t* base = m_ClientVertices ? m_ClientVertexMemory.data() : nullptr;
    VertexChannelsGLES layout;
    // Both tables are indexed by channel, so a new shader channel needs an entry in each.
    static const int kDimensions[6] = {3, 3, 4, 2, 2, 4};
    static const uint32_t kTypes[6] = {GL_FLOAT, GL_FLOAT, GL_UNSIGNED_BYTE, GL_FLOAT, GL_FLOAT, GL_FLOAT};
    uint32_t offset = 0;
    // Vertices are interleaved in ascending channel order without gaps for absent channels: with
    // only channels 0 and 2 present, channel 2 follows directly after channel 0. Whoever fills the
    // chunk must write the same layout.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (((m_ChannelMask >> channel) & 1) == 0)
            continue;
        layout.pointers[channel] = VertexAttributePlace(base, offset);
        layout.strides[channel] = m_Stride;
        layout.dimensions[channel] = kDimensions[channel];
        layout.types[channel] = kTypes[channel];
        offset += uint32_t(GetDefaultChannelByteSize(channel));
    }
    const int topology = m_PrimitiveKind;
    m_Device.SetPrimitiveType(topology == kChunkQuads ? kPrimitiveTriangles : topology);
    m_Device.SetVertexColorsAvailableGLES((m_ChannelMask >> kChannelColor) & 1);
    m_Device.BeforeDrawCall();
    m_Device.SetTexGenSources(layout);
    SetupVertexAttribsGLES(m_Device.GetContextState(), channels, layout, AttribNormalizationGLES::kColorAndSignedBytes);
    if (topology == kChunkQuads)
    {
        // The index pattern covers kQuadPatternQuads quads; longer chunks are drawn in parts, each with
        // the attributes moved to its first vertex.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GetQuadIndexBuffer());
        // Vertices beyond the last full quad are dropped: 10 vertices give 2 quads. A chunk of
        // 20000 quads is split into 16380 and 3620.
        const uint32_t totalQuads = m_VertexCount / 4;
        DrawQuadsInPartsGLES(m_Device.GetContextState(), channels, layout, m_Stride, totalQuads, kQuadPatternQuads, AttribNormalizationGLES::kColorAndSignedBytes);
        m_Device.CountDraw(int(totalQuads * 2), int(m_VertexCount));
    }
    else if (topology == kChunkTriangleStrip)
    {
        glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(m_VertexCount));
        // A strip of n vertices has n - 2 triangles; the test stops the unsigned subtraction from
        // wrapping below 2.
        m_Device.CountDraw(m_VertexCount >= 2 ? int(m_VertexCount - 2) : 0, int(m_VertexCount));
    }
    else
    {
        const uint32_t mode = GetGLPrimitiveMode(topology);
        if (m_ClientIndices)
        {
            // The last argument is a client address only while no index buffer is bound; in the
            // other branch null means offset 0.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            glDrawElements(mode, GLsizei(m_IndexCount), GL_UNSIGNED_SHORT, m_ClientIndexMemory.data());
        }
        else
        {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBufferOfChunk);
            glDrawElements(mode, GLsizei(m_IndexCount), GL_UNSIGNED_SHORT, nullptr);
        }
        m_Device.CountDraw(GetPrimitiveCount(m_IndexCount, GfxPrimitiveType(topology)), int(m_VertexCount));
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void DynamicGLES2VBO::RecreateBuffers()
{
    // The old name went with the context, so it is forgotten, not deleted; GetQuadIndexBuffer
    // builds the pattern again when next needed.
    m_QuadIndexBuffer = 0;
    for (GLES2StreamRing* ring : {m_VertexRings[0], m_VertexRings[1], m_IndexRings[0], m_IndexRings[1]})
        if (ring != nullptr)
            ring->Recreate();
}

uint8_t* DynamicGLES2VBO::AcquireGLES2StreamMemory(uint32_t target, uint32_t size, uint32_t flags)
{
    // Bit 0 of flags asks for a ring even when chunks use client memory. CommitGLES2StreamMemory
    // must get the same flags.
    const bool client = m_ClientVertices && (flags & 1u) == 0;
    if (target == GL_ARRAY_BUFFER || target == GL_ELEMENT_ARRAY_BUFFER)
    {
        const bool vertices = target == GL_ARRAY_BUFFER;
        if (client)
        {
            // This is the memory BeginChunk hands out, so acquiring it overwrites a client chunk
            // that is not yet drawn.
            std::vector<uint8_t>& memory = vertices ? m_ClientVertexMemory : m_ClientIndexMemory;
            if (memory.size() < size)
                memory.resize(size);
            m_PendingRing = nullptr;
            return memory.data();
        }
        GLES2StreamRing* const* rings = vertices ? m_VertexRings : m_IndexRings;
        // Without rings the result is null, and the commit that follows returns 0.
        m_PendingRing = rings[0] != nullptr ? ChooseRing(rings[0], rings[1], size) : nullptr;
    }
    else if (client)
        return nullptr;
    return m_PendingRing != nullptr ? m_PendingRing->Reserve(size) : nullptr;
}

// Returns the GL buffer that holds the data, or 0 when nothing was uploaded, as with client
// memory. A size of 0 commits the whole reservation. The pending ring is cleared, so each commit
// needs its own acquire.
uint32_t DynamicGLES2VBO::CommitGLES2StreamMemory(uint32_t size, uint32_t flags)
{
    if ((m_ClientVertices && (flags & 1u) == 0) || m_PendingRing == nullptr)
        return 0;
    const uint32_t name = m_PendingRing->Commit(size);
    m_PendingRing = nullptr;
    return name;
}

// Built at first use and then kept. Building leaves no index buffer bound, so the caller has to
// bind the returned name itself.
uint32_t DynamicGLES2VBO::GetQuadIndexBuffer()
{
    if (m_QuadIndexBuffer != 0)
        return m_QuadIndexBuffer;
    const std::vector<uint16_t> pattern = MakeQuadIndexPatternGLES(kQuadPatternQuads);
    glGenBuffers(1, &m_QuadIndexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(pattern.size() * 2), pattern.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return m_QuadIndexBuffer;
}
