/*
 * Keeps the record of the current geometry chunk for the back ends and turns quad indices into
 * triangle indices. RecordChunkBegin stores the requested maximums, and RecordChunkEnd replaces
 * them with the written counts, on which the emptiness test relies.
 */
#include "Runtime/Core/GfxKernels/DynamicVBO.h"

#include "Runtime/Core/GfxKernels/VertexLayout.h"

DynamicVBO::DynamicVBO()
    : m_ChannelMask(0), m_Stride(0), m_VertexCount(0), m_IndexCount(0), m_PrimitiveKind(0), m_ChunkLent(false)
{
}

DynamicVBO::~DynamicVBO()
{
}

void DynamicVBO::RecreateBuffers()
{
}

void DynamicVBO::RecordChunkBegin(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices,
                                  int primitiveKind)
{
    m_ChannelMask = channelMask;
    m_Stride = GetDefaultVertexStride(channelMask);
    m_VertexCount = maxVertices;
    m_IndexCount = maxIndices;
    m_PrimitiveKind = primitiveKind;
    m_ChunkLent = true;
}

void DynamicVBO::RecordChunkEnd(uint32_t vertexCount, uint32_t indexCount)
{
    // Mask, stride and kind stay as recorded at the beginning, since drawing the committed chunk
    // still needs them.
    m_VertexCount = vertexCount;
    m_IndexCount = indexCount;
    m_ChunkLent = false;
}

bool DynamicVBO::IsCommittedChunkEmpty() const
{
    return m_VertexCount == 0 || (IsIndexedKind(m_PrimitiveKind) && m_IndexCount == 0);
}

uint16_t* ConvertQuadsToTriangleIndices(uint16_t* destination, uint32_t destinationBytes,
                                        const uint16_t* quadIndices, uint32_t quadCount)
{
    const uint32_t bytesPerQuad = 6 * sizeof(uint16_t);
    // The division rounds down, so no quad is written in part: 40 bytes have room for 3 quads.
    const uint32_t roomForQuads = destinationBytes / bytesPerQuad;
    const uint32_t quads = quadCount < roomForQuads ? quadCount : roomForQuads;
    for (uint32_t quad = 0; quad < quads; ++quad)
    {
        const uint16_t* q = quadIndices + 4 * quad;
        // Quad 0, 1, 2, 3 becomes 0, 1, 2 and 0, 2, 3; both triangles keep the quad's winding.
        destination[0] = q[0];
        destination[1] = q[1];
        destination[2] = q[2];
        destination[3] = q[0];
        destination[4] = q[2];
        destination[5] = q[3];
        destination += 6;
    }
    return destination;
}
