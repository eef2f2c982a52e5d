#pragma once

// The device's buffer for geometry that changes every draw (sprites, text, particles, immediate shapes,
// dynamic batches). A caller borrows a chunk of vertex and index memory with BeginChunk, fills it, commits
// what it wrote with EndChunk and draws it with DrawChunk; only the last committed chunk can be drawn, as
// often as wanted. Each graphics back end implements the chunk operations; this base keeps the record of
// the current chunk that all of them share.
//
// A chunk's vertices use the default layout of VertexLayout.h: the channels of the chunk's mask,
// interleaved in channel order. Indices are unsigned 16-bit.

#include <cstdint>

class ChannelAssignments;

class DynamicVBO
{
public:
    // Kinds 1 (triangle strip) and 2 (quads) are drawn without an index list; the other kinds are indexed.
    enum
    {
        kChunkTriangleStrip = 1,
        kChunkQuads = 2,
    };

    DynamicVBO();
    virtual ~DynamicVBO();

    // Hands out memory for maxVertices vertices of the mask's layout and, when maxIndices is not 0, for
    // maxIndices indices (indexMemory is set to null otherwise). Records the chunk and lends it until
    // EndChunk. False when no memory could be had.
    virtual bool BeginChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveKind,
                            void** vertexMemory, void** indexMemory) = 0;
    // Commits the counts actually written and ends the loan.
    virtual void EndChunk(uint32_t vertexCount, uint32_t indexCount) = 0;
    // Draws the last committed chunk with the shader's channel assignments.
    virtual void DrawChunk(const ChannelAssignments& channels) = 0;
    // Frees the implementation's device buffers (after a lost context); nothing in the base.
    virtual void RecreateBuffers();

protected:
    // The record every BeginChunk keeps: mask, default stride, the maximum counts and the kind, and the
    // loan. The counts are replaced by what was written at EndChunk (RecordChunkEnd).
    void RecordChunkBegin(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveKind);
    void RecordChunkEnd(uint32_t vertexCount, uint32_t indexCount);
    // True when the committed chunk draws nothing: no vertices, or an indexed kind with no indices.
    bool IsCommittedChunkEmpty() const;

    static bool IsIndexedKind(int primitiveKind)
    {
        return primitiveKind != kChunkTriangleStrip && primitiveKind != kChunkQuads;
    }

    uint32_t m_ChannelMask;
    uint32_t m_Stride;  // bytes per vertex
    uint32_t m_VertexCount;
    uint32_t m_IndexCount;
    int32_t m_PrimitiveKind;
    bool m_ChunkLent;  // from BeginChunk to EndChunk
};

// Writes the triangles (a, b, c) and (a, c, d) of each quad (a, b, c, d) of quadIndices, for as many
// whole quads as both quadCount and destinationBytes (12 bytes a quad) allow. Returns the address after
// the last index written (destination itself when nothing was written).
uint16_t* ConvertQuadsToTriangleIndices(uint16_t* destination, uint32_t destinationBytes,
                                        const uint16_t* quadIndices, uint32_t quadCount);
