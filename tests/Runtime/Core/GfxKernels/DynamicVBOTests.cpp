/*
 * Tests the record a dynamic vertex buffer keeps of its current chunk, and the vertex layout
 * helpers beside it. HostDynamicVBO stands in for a graphics back end: BeginChunk records the
 * request and lends memory, EndChunk records how much was really used, and DrawChunk asks the base
 * class whether that leaves anything to draw. The calls come in that order, since the draw
 * decision rests on the counts EndChunk leaves. The layout tests check strides, stream lookup,
 * stream copying and quad conversion on small literal data.
 */
#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/GfxKernels/VertexLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace
{

// A back end in host memory: it lends vectors as chunk memory and counts the draws it would issue.
class HostDynamicVBO : public DynamicVBO
{
public:
    bool BeginChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveKind,
                    void** vertexMemory, void** indexMemory) override
    {
        // Must come first: recording the chunk sets m_Stride, which sizes the vertex vector below.
        // Mask 0x07 with 10 vertices gives 28 * 10 = 280 bytes.
        RecordChunkBegin(channelMask, maxVertices, maxIndices, primitiveKind);
        m_Vertices.resize(size_t(maxVertices) * m_Stride);
        m_Indices.resize(maxIndices);
        *vertexMemory = m_Vertices.data();
        *indexMemory = maxIndices != 0 ? m_Indices.data() : nullptr;
        return true;
    }
    void EndChunk(uint32_t vertexCount, uint32_t indexCount) override { RecordChunkEnd(vertexCount, indexCount); }
    void DrawChunk(const ChannelAssignments&) override
    {
        // An empty committed chunk is not an error; it just leaves the count alone.
        if (!IsCommittedChunkEmpty())
            ++draws;
    }

    uint32_t ChannelMask() const { return m_ChannelMask; }
    uint32_t Stride() const { return m_Stride; }
    uint32_t VertexCount() const { return m_VertexCount; }
    uint32_t IndexCount() const { return m_IndexCount; }
    int PrimitiveKind() const { return m_PrimitiveKind; }
    bool ChunkLent() const { return m_ChunkLent; }

    int draws = 0;

private:
    // The lent pointers point into these vectors, so they hold until a later BeginChunk resizes
    // them or the object dies.
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

// The double never reads the shader's channel assignments; any storage stands in for them.
const ChannelAssignments& NoAssignments()
{
    alignas(16) static const unsigned char storage[64] = {};
    return reinterpret_cast<const ChannelAssignments&>(storage);
}

TEST(DynamicVBO, StartsWithAnEmptyChunkRecord)
{
    HostDynamicVBO vbo;
    EXPECT_EQ(vbo.ChannelMask(), 0u);
    EXPECT_EQ(vbo.Stride(), 0u);
    EXPECT_EQ(vbo.VertexCount(), 0u);
    EXPECT_EQ(vbo.IndexCount(), 0u);
    EXPECT_EQ(vbo.PrimitiveKind(), 0);
    EXPECT_FALSE(vbo.ChunkLent());
    vbo.RecreateBuffers();
}

TEST(DynamicVBO, ChunkRecordFollowsBeginAndEnd)
{
    HostDynamicVBO vbo;
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_TRUE(vbo.BeginChunk(0x07, 10, 30, 0, &vertices, &indices));
    EXPECT_NE(vertices, nullptr);
    EXPECT_NE(indices, nullptr);
    EXPECT_EQ(vbo.ChannelMask(), 0x07u);
    EXPECT_EQ(vbo.Stride(), 28u);
    EXPECT_EQ(vbo.VertexCount(), 10u);
    EXPECT_EQ(vbo.IndexCount(), 30u);
    EXPECT_TRUE(vbo.ChunkLent());

    // Fewer than the 10 vertices and 30 indices reserved: the committed counts replace the maxima
    // in the record.
    vbo.EndChunk(4, 6);
    EXPECT_FALSE(vbo.ChunkLent());
    EXPECT_EQ(vbo.VertexCount(), 4u);
    EXPECT_EQ(vbo.IndexCount(), 6u);
    vbo.DrawChunk(NoAssignments());
    // Drawing does not use up the chunk, so a second draw of the same data counts too.
    vbo.DrawChunk(NoAssignments());
    EXPECT_EQ(vbo.draws, 2);
}

// Which committed chunks draw anything: no vertices never does, no indices only for indexed kinds.
TEST(DynamicVBO, EmptyChunksDrawNothing)
{
    struct Case
    {
        int kind;
        uint32_t vertices;
        uint32_t indices;
        bool draws;
    };
    // Kinds 0, 3 and 5 draw nothing without indices, while kinds 1 and 2 need vertices alone.
    const Case cases[] = {
        {0, 4, 6, true},  {0, 4, 0, false}, {0, 0, 6, false}, {1, 4, 0, true},  {2, 4, 0, true},
        {2, 0, 0, false}, {3, 4, 0, false}, {4, 2, 2, true},  {5, 1, 0, false}, {6, 3, 3, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.vertices << " vertices, " << c.indices
                                        << " indices");
        HostDynamicVBO vbo;
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(vbo.BeginChunk(0x01, 8, 8, c.kind, &vertices, &indices));
        vbo.EndChunk(c.vertices, c.indices);
        vbo.DrawChunk(NoAssignments());
        EXPECT_EQ(vbo.draws, c.draws ? 1 : 0);
    }
}

TEST(VertexLayout, DefaultChannelsAndStrides)
{
    const int sizes[] = {12, 12, 4, 8, 8, 16};
    const int formats[] = {0, 0, 2, 0, 0, 0};
    const int dimensions[] = {3, 3, 1, 2, 2, 4};
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        EXPECT_EQ(GetDefaultChannelByteSize(channel), sizes[channel]) << channel;
        EXPECT_EQ(GetDefaultChannelFormat(channel), formats[channel]) << channel;
        EXPECT_EQ(GetDefaultChannelDimension(channel), dimensions[channel]) << channel;
    }
    EXPECT_EQ(GetDefaultVertexStride(0), 0u);
    // Bits 0-2 add 12 + 12 + 4 = 28; 0x2C below picks bits 2, 3 and 5, which add 4 + 8 + 16 = 28
    // as well.
    EXPECT_EQ(GetDefaultVertexStride(0x07), 28u);
    EXPECT_EQ(GetDefaultVertexStride(0x3F), 60u);
    EXPECT_EQ(GetDefaultVertexStride(0x2C), 28u);
    // Bits above the six channels are no channels.
    EXPECT_EQ(GetDefaultVertexStride(0xC1), 12u);
}

TEST(VertexLayout, HasStreamWithModeNeedsChannelsAndTheMode)
{
    StreamInfo streams[kMaxVertexStreams] = {};
    uint8_t modes[kMaxVertexStreams] = {2, 0, 1, 0};
    EXPECT_FALSE(HasStreamWithMode(streams, modes, 2)) << "stream 0 has the mode but no channels";

    streams[1].channelMask = 0x1C;
    EXPECT_TRUE(HasStreamWithMode(streams, modes, 0));
    EXPECT_FALSE(HasStreamWithMode(streams, modes, 2));
    streams[0].channelMask = 0x23;
    EXPECT_TRUE(HasStreamWithMode(streams, modes, 2));
    // Mode 1 belongs to stream 2, whose channel mask is still zero.
    EXPECT_FALSE(HasStreamWithMode(streams, modes, 1));
}

TEST(VertexLayout, CopyVertexStreamCopiesOneStreamsBytes)
{
    std::vector<uint8_t> data(100);
    std::iota(data.begin(), data.end(), uint8_t(0));
    StreamInfo stream = {};
    stream.channelMask = 0x1C;
    // Two vertices of 20 bytes from offset 48 cover bytes 48 to 87, and the copy puts them at the
    // start of the destination.
    stream.offset = 48;
    stream.stride = 20;

    std::vector<uint8_t> copy(64, 0xEE);
    CopyVertexStream(data.data(), 2, stream, copy.data());
    EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + 40),
              std::vector<uint8_t>(data.begin() + 48, data.begin() + 88));
    EXPECT_EQ(copy[40], 0xEE);

    std::vector<uint8_t> untouched(64, 0xEE);
    // A null source must leave the destination as it was, even with a vertex count of 2.
    CopyVertexStream(nullptr, 2, stream, untouched.data());
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xEE));
}

TEST(VertexLayout, ConvertQuadsToTriangleIndices)
{
    const uint16_t quads[] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint16_t triangles[12] = {};

    // A quad a, b, c, d becomes the triangles a, b, c and a, c, d; the return value points just
    // past the last index written.
    uint16_t* end = ConvertQuadsToTriangleIndices(triangles, sizeof(triangles), quads, 2);
    EXPECT_EQ(end, triangles + 12);
    const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_TRUE(std::equal(triangles, triangles + 12, expected));

    // 20 bytes hold one whole quad (12 bytes) only.
    std::fill(triangles, triangles + 12, uint16_t(0xFFFF));
    // The second quad would end at byte 24, so it is dropped whole and the entries from 6 on keep
    // their filler.
    end = ConvertQuadsToTriangleIndices(triangles, 20, quads + 4, 2);
    EXPECT_EQ(end, triangles + 6);
    EXPECT_EQ(triangles[5], 7);
    EXPECT_EQ(triangles[6], 0xFFFF);

    // With no quads, the returned end is the start.
    EXPECT_EQ(ConvertQuadsToTriangleIndices(triangles, sizeof(triangles), quads, 0), triangles);
}

} // namespace
