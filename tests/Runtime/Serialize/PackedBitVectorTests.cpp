/*
 * Checks the bit layout and the round trip of packed quaternions, floats and integers. Values are
 * packed into a byte vector, the raw bits or the bit size are compared where the layout matters,
 * and the data is unpacked again. The last test unpacks into strided structs, where the start item
 * and the chunk count decide which members are written.
 */
#include "Runtime/Serialize/PackedBitVector.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    TEST(PackedVectorTest, QuaternionsAndFloatsQuantizeAsLaidOut)
    {
        PackedQuatVector quaternions;
        const Quaternionf negativeW(0.0f, 0.0f, 0.0f, -1.0f);
        quaternions.Pack(&negativeW, 1);
        uint32_t word;
        std::memcpy(&word, quaternions.m_Data.data(), 4);
        // The low three bits are 7 for a quaternion whose dropped w is negative. The other
        // components follow in 9, 10 and 10 bits, filling the word: 3 + 9 + 10 + 10 = 32.
        EXPECT_EQ(word & 7u, 7u);
        EXPECT_EQ((word >> 3) & 511u, 255u);
        EXPECT_EQ((word >> 12) & 1023u, 511u);
        EXPECT_EQ((word >> 22) & 1023u, 511u);
        const Quaternionf decoded = quaternions.Unpack()[0];
        // Zero lies between two steps, at 255.5 of 511, and is stored as 255, so it decodes to
        // slightly less than zero.
        EXPECT_LT(decoded.x, 0.0f);
        EXPECT_NEAR(decoded.w, -1.0f, 1e-4f);

        PackedFloatVector floats;
        const float values[] = {0.0f, 0.5f, 1.0f};
        floats.Pack(values, 3, 8);
        // With 8 bits there are 255 steps: 0.5 x 255 = 127.5 is cut to 127, which unpacks as 127 /
        // 255 = 0.498.
        EXPECT_EQ(floats.m_Data, (std::vector<uint8_t>{0, 127, 255}));
        const std::vector<float> unpacked = floats.Unpack();
        EXPECT_FLOAT_EQ(unpacked[0], 0.0f);
        EXPECT_NEAR(unpacked[1], 0.498f, 0.001f);
        EXPECT_FLOAT_EQ(unpacked[2], 1.0f);

        PackedIntVector zeros;
        const uint32_t none[] = {0, 0};
        zeros.Pack(none, 2);
        // When the largest value is 0 no bits are needed, yet the item count survives and Unpack
        // still returns two zeros.
        EXPECT_EQ(zeros.m_BitSize, 0);
        EXPECT_TRUE(zeros.m_Data.empty());
        EXPECT_EQ(zeros.Unpack(), (std::vector<uint32_t>{0, 0}));
    }

    TEST(PackedVectorTest, WidestFloatsKeepTheirEnds)
    {
        // 2^32 - 1 steps are 2^32 in single precision: the top value must still be the largest step.
        PackedFloatVector wide;
        const float ends[] = {0.0f, 1.0f};
        wide.Pack(ends, 2, 32);
        EXPECT_EQ(wide.m_BitSize, 32);
        const std::vector<float> unpacked = wide.Unpack();
        EXPECT_FLOAT_EQ(unpacked[0], 0.0f);
        EXPECT_FLOAT_EQ(unpacked[1], 1.0f);
    }

    TEST(PackedVectorTest, ChunkedUnpackReadsFromTheStartItemAndMinusOneMeansEveryChunk)
    {
        PackedFloatVector floats;
        const float values[] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
        // The range 0 to 6 in 16 bits gives steps of about 0.0001, well inside the 1e-3 tolerance
        // used below.
        floats.Pack(values, 7, 16);
        struct Chunk
        {
            float a, b, unused;
        };
        struct Case
        {
            uint32_t startItem;
            int64_t chunkCount;
            std::vector<float> expected;  // a and b of each chunk; unread chunks stay -1
        };
        // The start counts items, not chunks: from item 3, chunk 0 receives 3 and 4 and chunk 1
        // receives 5 and 6.
        const Case cases[] = {
            {0, -1, {0, 1, 2, 3, 4, 5, -1, -1}},  // 7 items make 3 whole chunks of 2
            {0, 2, {0, 1, 2, 3, -1, -1, -1, -1}},
            {3, 2, {3, 4, 5, 6, -1, -1, -1, -1}},
            {0, 0, {-1, -1, -1, -1, -1, -1, -1, -1}},
        };
        for (const Case& c : cases)
        {
            // One chunk more than the three that 7 items can fill, so a write past the last whole
            // chunk would show.
            Chunk chunks[4];
            // The packed values are 0 to 6, so a negative number marks a member that was not
            // written.
            for (Chunk& chunk : chunks)
                chunk = {-1.0f, -1.0f, -2.0f};
            floats.Unpack(chunks, 2, sizeof(Chunk), c.startItem, c.chunkCount);
            for (size_t i = 0; i < 4; ++i)
            {
                EXPECT_NEAR(chunks[i].a, c.expected[2 * i], 1e-3f) << c.startItem << "/" << c.chunkCount << " chunk " << i;
                EXPECT_NEAR(chunks[i].b, c.expected[2 * i + 1], 1e-3f) << c.startItem << "/" << c.chunkCount;
                EXPECT_EQ(chunks[i].unused, -2.0f) << "the stride's gap is not written";
            }
        }
    }
}
