#include "Runtime/Serialize/BlockCachedReader.h"
#include "Runtime/Serialize/BlockCachedWriter.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // A source of 16-byte blocks over a pattern buffer, counted.
    class BlockReaderTest : public ::testing::Test
    {
    protected:
        static constexpr uint64_t kBlock = 16;

        BlockReaderTest() : bytes(200), blocks(13), memory(blocks.data(), bytes.size(), kBlock), source(memory)
        {
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<uint8_t>(i + 1);
            for (size_t b = 0; b < blocks.size(); ++b)
                blocks[b] = bytes.data() + b * kBlock;
        }

        std::vector<uint8_t> bytes;
        std::vector<uint8_t*> blocks;
        MemoryCacherReadBlocks memory;
        CountingReader source;
        BlockCachedReader reader;
    };
}

TEST_F(BlockReaderTest, ScalarStraddlingABlockEdgeTakesBothHalves)
{
    reader.InitRead(source, 0, 200);
    reader.Skip(14);
    uint32_t value = 0;
    reader.Read(&value, 4);
    EXPECT_EQ(value, 0x1211100Fu);
    EXPECT_EQ(source.locks.back(), 1);
    EXPECT_EQ(source.pinned, 1);
    EXPECT_EQ(reader.GetPosition(), 18u);
    EXPECT_EQ(reader.End(), 18u);
    EXPECT_EQ(source.pinned, 0);
}

TEST_F(BlockReaderTest, ReadOfExactlyTheRestOfTheBlockStaysOnTheFastPath)
{
    reader.InitRead(source, 0, 200);
    reader.Skip(12);
    uint32_t value = 0;
    reader.Read(&value, 4);
    EXPECT_EQ(value, 0x100F0E0Du);
    EXPECT_EQ(source.locks, (std::vector<int>{0}));
    reader.End();
}

TEST_F(BlockReaderTest, LongReadsCopyWholeBlocksStraightFromTheSource)
{
    // 3.5 blocks from a block edge: one direct read of three blocks, the half block through the cache.
    reader.InitRead(source, 16, 184);
    std::vector<uint8_t> out(56);
    reader.Read(out.data(), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 16));
    ASSERT_EQ(source.directReads.size(), 1u);
    EXPECT_EQ(source.directReads[0].position, 16u);
    EXPECT_EQ(source.directReads[0].size, 48u);
    EXPECT_EQ(reader.GetPosition(), 72u);

    // An unaligned start reads its head through the cache first; the next scalar re-pins correctly.
    reader.Seek(21);
    reader.Read(out.data(), 40);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 40, bytes.begin() + 21));
    uint8_t next = 0;
    reader.ReadByte(&next);
    EXPECT_EQ(next, bytes[61]);
    EXPECT_EQ(reader.End(), 62u);
    EXPECT_EQ(source.pinned, 0);
}

TEST_F(BlockReaderTest, ReadingPastTheRangeReportsOnceAndYieldsZeros)
{
    ConsoleCapture reports;
    reader.InitRead(source, 0, 10);
    reader.Skip(10);
    uint8_t byte = 0xAA;
    reader.ReadByte(&byte);
    EXPECT_EQ(byte, 0);
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].message,
              "The file 'none' is corrupted! Remove it and launch vorna again!\n[Position out of bounds! 11 > 10]");
    EXPECT_EQ(reports.Reports()[0].mode, 17u);

    uint32_t value = 0xFFFFFFFF;
    reader.Read(&value, 4);
    EXPECT_EQ(value, 0u);
    reader.Seek(0);
    EXPECT_EQ(reports.Reports().size(), 1u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(reader.End(), 10u);
}

// Each limit a range violates is reported, in the order source, range end, range start; the flag then
// silences the next check.
TEST_F(BlockReaderTest, EachViolatedLimitIsReported)
{
    const struct
    {
        uint64_t position, size;
        std::vector<const char*> brackets;
    } cases[] = {
        {180, 30,
         {"[Position out of bounds! 210 > 200]", "[Position out of bounds! 210 > 195]",
          "[Position out of bounds! 180 < 190]"}},                                       // all three
        {195, 10, {"[Position out of bounds! 205 > 200]", "[Position out of bounds! 205 > 195]"}},  // source, end
        {190, 10, {"[Position out of bounds! 200 > 195]"}},                               // past the range only
        {185, 5, {"[Position out of bounds! 185 < 190]"}},                                // before the range
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.brackets.front());
        ConsoleCapture reports;
        BlockCachedReader bounded;
        bounded.InitRead(source, 190, 5);
        bounded.CheckBounds(c.position, c.size);
        bounded.CheckBounds(c.position, c.size);
        ASSERT_EQ(reports.Reports().size(), c.brackets.size());
        for (size_t i = 0; i < c.brackets.size(); ++i)
            EXPECT_NE(reports.Reports()[i].message.find(c.brackets[i]), std::string::npos) << reports.Reports()[i].message;
        bounded.End();
    }
}

TEST_F(BlockReaderTest, ElementCountsAreCheckedAgainstTheBytesLeft)
{
    ConsoleCapture reports;
    reader.InitRead(source, 0, 100);
    reader.Skip(20);
    EXPECT_TRUE(reader.ValidateElementCount(20, 4));
    EXPECT_TRUE(reader.ValidateElementCount(0, 4));
    EXPECT_EQ(reports.Reports().size(), 0u);
    EXPECT_FALSE(reader.ValidateElementCount(21, 4));
    EXPECT_EQ(reports.Reports().size(), 1u);
    EXPECT_FALSE(reader.ValidateElementCount(-1, 4));
    EXPECT_EQ(reports.Reports().size(), 1u);
    reader.End();

    BlockCachedReader other;
    other.InitRead(source, 0, 100);
    // A negative count is refused and reported even for elements of no size; its bytes pass both the
    // source's end and the range's, one report each.
    EXPECT_FALSE(other.ValidateElementCount(-5, 0));
    EXPECT_EQ(reports.Reports().size(), 3u);
    other.End();
}

// A source that ends on a block edge (an empty one included) has no block after it: a reader at its end
// holds no block, and the reads that follow must see the end without computing with the missing block's
// address (clang's undefined-behaviour sanitizer checks this).
TEST_F(BlockReaderTest, ReadsAtTheEndOfASourceThatEndsOnABlockEdgeYieldZeros)
{
    for (uint64_t length : {uint64_t(0), 12 * kBlock})
    {
        MemoryCacherReadBlocks whole(blocks.data(), length, kBlock);
        ConsoleCapture reports;
        BlockCachedReader atEnd;
        atEnd.InitRead(whole, 0, length);
        atEnd.Skip(length);
        uint32_t value = 0xFFFFFFFF;
        atEnd.Read(&value, 4);
        EXPECT_EQ(value, 0u) << length;
        uint8_t byte = 0xAA;
        atEnd.ReadByte(&byte);
        EXPECT_EQ(byte, 0) << length;
        atEnd.Skip(4);
        EXPECT_TRUE(atEnd.IsOutOfBounds()) << length;
        // The range ends where the source does: the first read past it breaks both limits.
        EXPECT_EQ(reports.Reports().size(), 2u) << length;
        EXPECT_EQ(atEnd.End(), length) << length;
    }
}

TEST_F(BlockReaderTest, AlignAndEndAtTheRangeEnd)
{
    reader.InitRead(source, 0, 200);
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 0u);
    reader.Skip(5);
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 8u);
    reader.Seek(196);
    uint32_t value;
    reader.Read(&value, 4);
    EXPECT_EQ(reader.End(), 200u);
}

TEST(BlockWriterTest, StraddlingWritesAndAlignmentLandInTheBuffer)
{
    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter cacher(buffer);
    BlockCachedWriter writer;
    writer.InitWrite(cacher);

    std::vector<uint8_t> head(252, 7);
    writer.Write(head.data(), head.size());
    // Exactly the rest of the block goes through the slow path and pins the next block.
    const uint32_t value = 0x04030201;
    writer.Write(&value, 4);
    EXPECT_EQ(writer.GetPosition(), 256u);
    EXPECT_EQ(buffer.Size(), 512u);
    writer.WriteByte(9);
    writer.Align();
    EXPECT_EQ(writer.GetPosition(), 260u);
    writer.Align();
    EXPECT_EQ(writer.GetPosition(), 260u);

    // A write larger than a block goes in block-sized pieces.
    std::vector<uint8_t> large(600);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<uint8_t>(i);
    writer.Write(large.data(), large.size());
    ASSERT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(buffer.Size(), 860u);
    EXPECT_EQ(cacher.GetLockCount(), 0);
    EXPECT_EQ(buffer[252], 1);
    EXPECT_EQ(buffer[255], 4);
    EXPECT_EQ(buffer[256], 9);
    EXPECT_EQ(buffer[257], 0);
    EXPECT_TRUE(std::equal(large.begin(), large.end(), buffer.Data() + 260));
}
