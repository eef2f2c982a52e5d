/*
 * Tests how vertex data places its channels in streams, keeps and converts values when the layout
 * changes, and survives being written and read back, damaged input included. Most tests build a
 * layout by Resize or by reading hand-made bytes, then look at it through stride iterators, which
 * have to be made again after a Resize because the storage may move. The last test covers the
 * functions that transform vertices for batching and pack them into a plain buffer.
 */
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/VertexData.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // One bit a channel, from the lowest: position, normal, colour, uv0, uv1, tangent.
    constexpr uint32_t kAllChannels = 0x3F;

    // One row of the layout table. Entries left out of the arrays are zero, which is also what
    // unused streams must report; offsets of absent channels are not compared.
    struct LayoutCase
    {
        const char* name;
        uint32_t channels;
        uint32_t vertexCount;
        const VertexStreamsLayout* streams;
        uint32_t expectedChannels;
        uint8_t expectedOffsets[kShaderChannelCount];
        uint32_t expectedStreamOffsets[kMaxVertexStreams];
        uint8_t expectedStrides[kMaxVertexStreams];
        uint32_t expectedDataSize;
    };

    TEST(VertexDataTest, LayoutFollowsTheStreamAndChannelRules)
    {
        // Only the position has a stream here, so the normal asked for with mask 0x03 has nowhere
        // to go and leaves the mask.
        const VertexStreamsLayout positionOnlyStream = {{0x01, 0, 0, 0}};
        // All channels together take 12 + 12 + 4 + 8 + 8 + 16 = 60 bytes. The skin layout puts
        // position, normal and tangent (40) in stream 0, and colour and both uvs (20) in stream 1.
        // With 3 vertices stream 0 ends at 120, so stream 1 starts at 128 and the data ends at 128
        // + 60 = 188; the end itself is not rounded. With 10 vertices, 400 is already a multiple
        // of 16.
        const LayoutCase cases[] = {
            {"position alone", 0x01, 100, &kDefaultStreamsLayout, 0x01, {0}, {0}, {12}, 1200},
            {"all interleaved", kAllChannels, 2, &kDefaultStreamsLayout, kAllChannels, {0, 12, 24, 28, 36, 44}, {0}, {60}, 120},
            {"skin streams", kAllChannels, 10, &kSkinStreamsLayout, kAllChannels, {0, 12, 0, 4, 12, 24}, {0, 400}, {40, 20}, 600},
            {"second stream rounded to 16", kAllChannels, 3, &kSkinStreamsLayout, kAllChannels, {0, 12, 0, 4, 12, 24}, {0, 128}, {40, 20}, 188},
            {"uncovered channel dropped", 0x03, 4, &positionOnlyStream, 0x01, {0}, {0}, {12}, 48},
        };
        for (const LayoutCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            VertexData data;
            // Works out the layout only and allocates nothing, which is why the data pointer is
            // still null at the end of the loop.
            data.UpdateStreams(c.channels, c.vertexCount, *c.streams, kChannelsLayoutDefault);
            EXPECT_EQ(data.GetChannelMask(), c.expectedChannels);
            EXPECT_EQ(data.GetDataSize(), c.expectedDataSize);
            size_t vertexSize = 0;
            for (int s = 0; s < kMaxVertexStreams; ++s)
            {
                EXPECT_EQ(data.GetStream(s).offset, c.expectedStreamOffsets[s]);
                EXPECT_EQ(data.GetStream(s).stride, c.expectedStrides[s]);
                vertexSize += c.expectedStrides[s];
            }
            EXPECT_EQ(data.GetVertexSize(), vertexSize);
            for (int i = 0; i < kShaderChannelCount; ++i)
            {
                if (data.HasChannel(i))
                    EXPECT_EQ(data.GetChannel(i).offset, c.expectedOffsets[i]) << "channel " << i;
                else
                    EXPECT_EQ(data.GetChannel(i), ChannelInfo{}) << "channel " << i;
            }
            EXPECT_EQ(data.GetDataPtr(), nullptr);
        }
    }

    TEST(VertexDataTest, ResizeKeepsRemainingVerticesAndZeroesNewOnes)
    {
        VertexData data;
        data.Resize(2, 0x09, kDefaultStreamsLayout, kChannelsLayoutDefault);
        StrideIterator<Vector3f> positions = data.MakeStrideIterator<Vector3f>(kChannelVertex);
        positions[0] = Vector3f(1, 2, 3);
        positions[1] = Vector3f(4, 5, 6);
        // Read as a single float, uv0 gives just its first component; the stride still steps over
        // whole vertices.
        StrideIterator<float> uvs = data.MakeStrideIterator<float>(kChannelTexCoord0);
        uvs[1] = 7.0f;

        // Only the count changes: reallocated in place, the spare bytes zero.
        data.Resize(3, 0x09, kDefaultStreamsLayout, kChannelsLayoutDefault);
        // The old iterator points into the storage from before the Resize, so a new one is needed.
        positions = data.MakeStrideIterator<Vector3f>(kChannelVertex);
        EXPECT_EQ(positions[1], Vector3f(4, 5, 6));
        EXPECT_EQ(positions[2], Vector3f(0, 0, 0));
        // The 16 bytes past the data size are part of the allocation and have to read as zero
        // after it grows.
        for (uint32_t i = data.GetDataSize(); i < data.GetDataSize() + 16; ++i)
            EXPECT_EQ(data.GetDataPtr()[i], 0);

        // A new channel moves the others: values are kept, the new channel is zero.
        data.Resize(3, 0x0D, kDefaultStreamsLayout, kChannelsLayoutDefault);
        positions = data.MakeStrideIterator<Vector3f>(kChannelVertex);
        EXPECT_EQ(positions[0], Vector3f(1, 2, 3));
        EXPECT_EQ(data.MakeStrideIterator<float>(kChannelTexCoord0)[1], 7.0f);
        EXPECT_EQ(data.MakeStrideIterator<uint32_t>(kChannelColor)[1], 0u);

        // Two changes at once: fewer vertices, and one stream split in two, with colour and uv0
        // moving to the second. The vertex that remains keeps its position.
        data.Resize(1, 0x0D, kSkinStreamsLayout, kChannelsLayoutDefault);
        EXPECT_EQ(data.MakeStrideIterator<Vector3f>(kChannelVertex)[0], Vector3f(1, 2, 3));
    }

    TEST(VertexDataTest, CompactFormatsConvertToFloatAndNeverBack)
    {
        const uint16_t halves[4] = {0x3C00, 0xC000, 0x0001, 0x7C00};  // 1, -2, the smallest denormal, +infinity
        VertexData data;
        // The compressed layout stores normals as half floats, so the raw bits can be copied in
        // and then widened by the next Resize.
        data.Resize(1, 0x02, kDefaultStreamsLayout, kChannelsLayoutCompressed);
        std::memcpy(data.MakeStrideIterator<uint16_t>(kChannelNormal).GetPointer(), halves, sizeof(halves));
        data.Resize(1, 0x02, kDefaultStreamsLayout, kChannelsLayoutDefault);
        const float* normal = &data.MakeStrideIterator<float>(kChannelNormal)[0];
        EXPECT_EQ(normal[0], 1.0f);
        EXPECT_EQ(normal[1], -2.0f);
        // The smallest half denormal is 2 to the power -24. An exact match shows that it is not
        // flushed to zero on the way.
        EXPECT_EQ(normal[2], std::ldexp(1.0f, -24));

        // Signed bytes are divided by 127, and the result is held at -1: -128 / 127 would be just
        // under it, so -127 and -128 both give -1.
        const int8_t bytes[4] = {127, -127, -128, 0};
        VertexData byteData;
        byteData.Resize(1, 0x20, kDefaultStreamsLayout, kChannelsLayoutCompressedBytes);
        std::memcpy(byteData.MakeStrideIterator<int8_t>(kChannelTangent).GetPointer(), bytes, sizeof(bytes));
        byteData.Resize(1, 0x20, kDefaultStreamsLayout, kChannelsLayoutDefault);
        const float* tangent = &byteData.MakeStrideIterator<float>(kChannelTangent)[0];
        EXPECT_EQ(tangent[0], 1.0f);
        EXPECT_EQ(tangent[1], -1.0f);
        EXPECT_EQ(tangent[2], -1.0f);
        EXPECT_EQ(tangent[3], 0.0f);

        // Starts after the conversions to float, so the report caught here belongs to the way
        // back.
        ConsoleCapture capture;
        data.MakeStrideIterator<float>(kChannelNormal)[0] = 5.0f;
        data.Resize(1, 0x02, kDefaultStreamsLayout, kChannelsLayoutCompressed);
        EXPECT_TRUE(capture.HasReport("Unsupported conversion of vertex formats"));
        // The refused channel ends up as zero and not as leftover float bits.
        EXPECT_EQ(data.MakeStrideIterator<uint16_t>(kChannelNormal)[0], 0);
    }

    TEST(VertexDataTest, SerializedFormRoundTripsByteForByte)
    {
        VertexData data;
        // Position and colour of two vertices, in separate streams. Position takes 24 bytes, so
        // colour starts at the next multiple of 16, 32, and the data ends at 32 + 8 = 40.
        data.Resize(2, 0x05, kSkinStreamsLayout, kChannelsLayoutDefault);
        data.MakeStrideIterator<Vector3f>(kChannelVertex)[1] = Vector3f(1, 2, 3);
        data.MakeStrideIterator<uint32_t>(kChannelColor)[0] = 0xAABBCCDD;

        const std::vector<uint8_t> bytes = WriteToBytes(data);
        ByteStream expected;
        // Channel mask, vertex count, and the length of the channel list.
        expected.U32(0x05).U32(2).U32(6);
        // Each channel record is stream, offset, format and dimension, a byte each. Position is in
        // stream 0 with 3 components, the absent normal is all zero, and colour is in stream 1
        // with format 2 and 1 component.
        expected.U8(0).U8(0).U8(0).U8(3).U8(0).U8(0).U8(0).U8(0).U8(1).U8(0).U8(2).U8(1);
        for (int i = 0; i < 3; ++i)
            expected.U32(0);
        expected.U32(4);
        // A stream record is its channel mask, its offset, and a stride byte followed by three
        // zero bytes: 12 bytes in all. The two unused streams are therefore six zero words.
        expected.U32(0x01).U32(0).U8(12).U8(0).U8(0).U8(0);
        expected.U32(0x04).U32(32).U8(4).U8(0).U8(0).U8(0);
        expected.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
        expected.U32(40);
        for (int i = 0; i < 3; ++i)
            expected.F32(0.0f);
        expected.F32(1).F32(2).F32(3);
        // The gap between the end of the positions at 24 and the colours at 32 is written out as
        // zeros.
        for (int i = 0; i < 8; ++i)
            expected.U8(0);
        expected.U32(0xAABBCCDD).U32(0);
        ASSERT_EQ(bytes, expected.bytes);

        VertexData read;
        // The number of bytes consumed has to match, or whatever is stored after the vertex data
        // would be read from the wrong place.
        EXPECT_EQ(ReadFromBytes(read, bytes), bytes.size());
        EXPECT_EQ(read.FindLayoutError(), nullptr);
        EXPECT_EQ(read.MakeStrideIterator<Vector3f>(kChannelVertex)[1], Vector3f(1, 2, 3));
        EXPECT_EQ(WriteToBytes(read), bytes);
    }

    TEST(VertexDataTest, StoredListsOfTheWrongLengthFallBackToTheDefaultLayout)
    {
        // Mask: position and uv0; two vertices; no channel or stream records; 40 bytes.
        ByteStream stream;
        stream.U32(0x09).U32(2).U32(0).U32(0).U32(40);
        for (int i = 0; i < 10; ++i)
            stream.F32(static_cast<float>(i));
        VertexData read;
        ASSERT_EQ(ReadFromBytes(read, stream.bytes), stream.bytes.size());
        EXPECT_EQ(read.GetChannelMask(), 0x09u);
        // The default layout for this mask is 12 bytes of position and 8 of uv0, and 2 x 20
        // matches the 40 bytes stored.
        EXPECT_EQ(read.GetStream(0).stride, 20);
        EXPECT_EQ(read.GetChannel(kChannelTexCoord0).offset, 12);
        EXPECT_EQ(read.FindLayoutError(), nullptr);
        // Five floats a vertex, so vertex 1 starts with the value 5.
        EXPECT_EQ(read.MakeStrideIterator<Vector3f>(kChannelVertex)[1], Vector3f(5, 6, 7));
    }

    // A stored channel list whose length is not 6 leaves the channels as they were: a fresh vertex data
    // keeps none (its masked channels have no components and are absent), one read again keeps its own.
    TEST(VertexDataTest, AChannelListOfTheWrongLengthKeepsThePreviousChannels)
    {
        // Mask: position; two vertices; five channel records; stream 0 holding position; 24 bytes.
        ByteStream stream;
        stream.U32(0x01).U32(2).U32(5);
        // The records claim 4 components. That makes it visible if they are used, since a position
        // kept from before has 3.
        for (int i = 0; i < 5; ++i)
            stream.U8(0).U8(0).U8(kChannelFormatFloat).U8(4);
        // Stream 0 is stored with a stride of 0, so the stride expected later has to come from the
        // channels and not from this record.
        stream.U32(4).U32(0x01).U32(0).U32(0);
        for (int i = 0; i < 9; ++i)
            stream.U32(0);
        stream.U32(24);
        for (int i = 0; i < 6; ++i)
            stream.F32(static_cast<float>(i));

        VertexData fresh;
        // The five records are still consumed, although they are not used; otherwise the stream
        // list after them would be misread.
        ASSERT_EQ(ReadFromBytes(fresh, stream.bytes), stream.bytes.size());
        EXPECT_EQ(fresh.GetChannel(kChannelVertex).dimension, 0);
        EXPECT_EQ(fresh.GetStream(0).stride, 0);
        EXPECT_EQ(fresh.GetDataSize(), 24u);
        // With no components the layout needs no bytes, so the 24 that are there are enough.
        EXPECT_EQ(fresh.FindLayoutError(), nullptr);
        EXPECT_TRUE(fresh.MakeStrideIterator<Vector3f>(kChannelVertex).IsNull());

        VertexData known;
        known.Resize(2, 0x01, kDefaultStreamsLayout, kChannelsLayoutDefault);
        ASSERT_EQ(ReadFromBytes(known, stream.bytes), stream.bytes.size());
        EXPECT_EQ(known.GetChannel(kChannelVertex).dimension, 3);
        EXPECT_EQ(known.GetStream(0).stride, 12);
        EXPECT_EQ(known.FindLayoutError(), nullptr);
        // Three floats a vertex, so vertex 1 starts with the value 3.
        EXPECT_EQ(known.MakeStrideIterator<Vector3f>(kChannelVertex)[1], Vector3f(3, 4, 5));
    }

    TEST(VertexDataTest, CorruptLayoutsAreFound)
    {
        struct Case
        {
            const char* name;
            uint8_t format;
            uint8_t dimension;
            uint32_t dataSize;
            const char* error;
        };
        // Two vertices of three floats need 24 bytes, so 23 is one too few. A stride is held in
        // one byte: 64 floats make 256, one more than fits. A null error marks a layout that has
        // to be accepted.
        const Case cases[] = {
            {"sound", kChannelFormatFloat, 3, 24, nullptr},
            {"format above 3", 4, 3, 24, "a vertex channel has an unknown format"},
            {"no components: an absent channel", kChannelFormatFloat, 0, 24, nullptr},
            {"stride overflow", kChannelFormatFloat, 64, 1024, "a vertex stream is wider than a stride can hold"},
            {"data smaller than layout", kChannelFormatFloat, 3, 23, "the vertex data is smaller than its layout"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ByteStream stream;
            stream.U32(0x01).U32(2).U32(6);
            stream.U8(0).U8(0).U8(c.format).U8(c.dimension);
            // The other five channels are absent, each record being one zero word.
            for (int i = 0; i < 5; ++i)
                stream.U32(0);
            stream.U32(4).U32(0x01).U32(0).U32(0);
            for (int i = 0; i < 9; ++i)
                stream.U32(0);
            stream.U32(c.dataSize);
            stream.bytes.resize(stream.bytes.size() + c.dataSize, 0);
            // 23 bytes of data do not end on a word boundary, so the stream is padded after them.
            stream.Align();

            VertexData read;
            ReadFromBytes(read, stream.bytes);
            // Reading does not check the result of these cases; a bad layout is found by asking
            // afterwards.
            const char* error = read.FindLayoutError();
            // The null case is compared as a pointer and the others by their text.
            if (c.error == nullptr)
                EXPECT_EQ(error, nullptr);
            else
                EXPECT_STREQ(error, c.error);
        }
    }

    TEST(VertexDataTest, DataSizeBeyondTheStreamReadsAsEmpty)
    {
        ByteStream stream;
        // Claims nearly 2 GB of data where the stream ends. The read has to give no data at all,
        // while the 1000 vertices stay in the layout, which then needs 1000 x 12 bytes and reports
        // the shortage.
        stream.U32(0x01).U32(1000).U32(0).U32(0).U32(0x7FFFFFF0);
        ConsoleCapture capture;
        VertexData read;
        ReadFromBytes(read, stream.bytes);
        EXPECT_EQ(read.GetDataSize(), 0u);
        EXPECT_STREQ(read.FindLayoutError(), "the vertex data is smaller than its layout");
    }
}

#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
    // A quarter turn about z, then a move by (10, 0, 0).
    Matrix4x4f TurnAndMove()
    {
        // Only the elements that are not zero are set, so this relies on a new matrix being all
        // zero. A point (x, y, z) goes to (10 - y, x, z).
        Matrix4x4f m;
        m.Get(0, 1) = -1.0f;
        m.Get(1, 0) = 1.0f;
        m.Get(2, 2) = 1.0f;
        m.Get(3, 3) = 1.0f;
        m.Get(0, 3) = 10.0f;
        return m;
    }

    TEST(VertexDataTest, BatchTransformsAgreeOnEveryPathAndPackTheWantedChannels)
    {
        VertexData data;
        data.Resize(2, 0x2F, kDefaultStreamsLayout, kChannelsLayoutDefault);  // all but uv1
        // Vertex 1 carries the values and vertex 0 stays zero, so a wrong stride or start shows up
        // in the checks.
        data.MakeStrideIterator<Vector3f>(kChannelVertex)[1] = Vector3f(1, 2, 3);
        data.MakeStrideIterator<Vector3f>(kChannelNormal)[1] = Vector3f(1, 0, 0);
        data.MakeStrideIterator<uint32_t>(kChannelColor)[1] = 0x11223344;
        data.MakeStrideIterator<float>(kChannelTexCoord0)[1] = 0.25f;
        float tangent[4] = {0, 1, 0, -1};
        std::memcpy(&data.MakeStrideIterator<float>(kChannelTangent)[1], tangent, 16);
        // Seen as bytes, the channels fit in one array whatever their type. uv1 is not in the
        // data, and its place in the output has to be skipped.
        StrideIterator<uint8_t> channels[kShaderChannelCount];
        for (int i = 0; i < kShaderChannelCount; ++i)
            channels[i] = data.MakeStrideIterator<uint8_t>(i);

        // Per vertex: position 12, normal 12, colour 4, uv0 8, tangent 16 = 52 bytes.
        uint8_t kernel[104] = {}, generic[104] = {};
        // The last argument chooses between the two paths. Each returns the position just past
        // what it wrote, 2 x 52 = 104 bytes on, so that calls can fill a buffer one after another.
        EXPECT_EQ(TransformMeshForBatch(channels, kernel, TurnAndMove(), 2, false), kernel + 104);
        EXPECT_EQ(TransformMeshForBatch(channels, generic, TurnAndMove(), 2, true), generic + 104);
        EXPECT_EQ(std::memcmp(kernel, generic, sizeof(kernel)), 0);
        float vertex[13];
        // Vertex 1 starts at byte 52. As floats it is position 0 to 2, normal 3 to 5, the colour's
        // bits in 6, uv0 in 7 and 8, and tangent 9 to 12.
        std::memcpy(vertex, generic + 52, sizeof(vertex));
        // (1, 2, 3) goes to (10 - 2, 1, 3).
        EXPECT_EQ(Vector3f(vertex[0], vertex[1], vertex[2]), Vector3f(8, 1, 3));
        // Directions are turned but not moved: the normal along x now points along y, without the
        // 10.
        EXPECT_EQ(Vector3f(vertex[3], vertex[4], vertex[5]), Vector3f(0, 1, 0));
        uint32_t colour;
        std::memcpy(&colour, generic + 52 + 24, 4);
        EXPECT_EQ(colour, 0x11223344u);
        EXPECT_EQ(vertex[7], 0.25f);
        EXPECT_EQ(Vector3f(vertex[9], vertex[10], vertex[11]), Vector3f(-1, 0, 0));
        // The fourth tangent component is a sign and passes through the transform unchanged.
        EXPECT_EQ(vertex[12], -1.0f);

        // Only position and uv0 wanted: 20 bytes a vertex.
        StrideIterator<uint8_t> some[kShaderChannelCount] = {channels[kChannelVertex], {}, {}, channels[kChannelTexCoord0], {}, {}};
        // Channels given as null iterators take no room, so the vertices close up to 12 + 8 bytes
        // and the end is at 40.
        EXPECT_EQ(TransformMeshForBatch(some, kernel, TurnAndMove(), 2, false), kernel + 40);

        // Sprite vertices: 24, 36, 40 (tangent alone) or 52 bytes each.
        const float sprite[10] = {1, 0, 0, 0.5f, 0.5f, 0, 1, 0, 1, 1};
        uint8_t plain[48] = {}, tangentOnly[80] = {};
        // The length is given in bytes of input, so 40 stands for two vertices.
        TransformVertexRange(plain, TurnAndMove(), sizeof(sprite), sprite, 0xFFFFFFFF, false, false);
        TransformVertexRange(tangentOnly, TurnAndMove(), sizeof(sprite), sprite, 0xFFFFFFFF, false, true);
        float position[3];
        std::memcpy(position, plain + 24, 12);
        // (0, 1, 0) goes to (10 - 1, 0, 0).
        EXPECT_EQ(Vector3f(position[0], position[1], position[2]), Vector3f(9, 0, 0));
        // With the tangent alone: position, colour and uv as without it, then the tangent.
        EXPECT_EQ(std::memcmp(plain, tangentOnly, 24), 0);
        // Vertex 1 starts at 24 in one buffer and at 40 in the other, because the tangent adds 16
        // bytes to each vertex.
        EXPECT_EQ(std::memcmp(plain + 24, tangentOnly + 40, 24), 0);
        float spriteTangent[4];
        std::memcpy(spriteTangent, tangentOnly + 40 + 24, sizeof(spriteTangent));
        // The input has no tangent, so one is supplied: the x axis, turned by the matrix to y,
        // with -1 as its fourth component.
        EXPECT_EQ(Vector3f(spriteTangent[0], spriteTangent[1], spriteTangent[2]), Vector3f(0, 1, 0));
        EXPECT_EQ(spriteTangent[3], -1.0f);
    }
}
