#include "Runtime/Core/Files/File.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
    // Byte i of the pattern is i mod 251, so every offset of a small file is recognisable.
    std::vector<uint8_t> Pattern(size_t size)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(i % 251);
        return bytes;
    }

    class FileCacherTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            path = folder.PathTo("data.bin");
            bytes = Pattern(10000);
            ASSERT_TRUE(WriteBytesToFile(bytes.data(), static_cast<int>(bytes.size()), path));
        }
        TemporaryFolder folder;
        std::string path;
        std::vector<uint8_t> bytes;
    };

    size_t Span(CacheReaderBase& cacher, int block)
    {
        uint8_t* begin;
        uint8_t* end;
        cacher.LockCacheBlock(block, &begin, &end);
        cacher.UnlockCacheBlock(block);
        return static_cast<size_t>(end - begin);
    }
}

TEST_F(FileCacherTest, BlocksSpanTheFileAndTheLastOneIsShort)
{
    FileCacherRead cacher(path, 7168, 2);
    EXPECT_EQ(cacher.GetFileLength(), 10000u);
    EXPECT_EQ(cacher.GetPathName(), path);
    EXPECT_EQ(Span(cacher, 0), 7168u);

    uint8_t* begin;
    uint8_t* end;
    cacher.LockCacheBlock(1, &begin, &end);
    ASSERT_EQ(end - begin, 2832);
    EXPECT_TRUE(std::equal(begin, end, bytes.begin() + 7168));
    cacher.UnlockCacheBlock(1);
    // A block wholly past the end is empty rather than a negative span.
    EXPECT_EQ(Span(cacher, 5), 0u);
}

TEST_F(FileCacherTest, EvictsTheOldestUnpinnedBlock)
{
    FileCacherRead cacher(path, 1024, 2);
    for (int block = 0; block < 3; ++block)
        Span(cacher, block);
    EXPECT_FALSE(cacher.IsBlockCached(0));
    EXPECT_TRUE(cacher.IsBlockCached(1));
    EXPECT_TRUE(cacher.IsBlockCached(2));
}

TEST_F(FileCacherTest, PinnedBlocksGrowTheCacheUntilReleased)
{
    FileCacherRead cacher(path, 1024, 2);
    uint8_t* begin;
    uint8_t* end;
    cacher.LockCacheBlock(0, &begin, &end);
    cacher.LockCacheBlock(1, &begin, &end);
    cacher.LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(cacher.GetCachedBlockCount(), 3u);
    cacher.UnlockCacheBlock(0);
    EXPECT_EQ(cacher.GetCachedBlockCount(), 2u);
    EXPECT_FALSE(cacher.IsBlockCached(0));
    cacher.UnlockCacheBlock(1);
    cacher.UnlockCacheBlock(2);
    EXPECT_EQ(cacher.GetCachedBlockCount(), 2u);
}

// The block pinned last is evicted the moment it is released (every other block is pinned): pinning
// it again must read it afresh, not reuse the freed entry.
TEST_F(FileCacherTest, BlockEvictedRightAfterItsUseIsReadAgain)
{
    FileCacherRead cacher(path, 1024, 2);
    uint8_t* begin;
    uint8_t* end;
    for (int pinned : {0, 1})
        cacher.LockCacheBlock(pinned, &begin, &end);
    for (int round = 0; round < 2; ++round)
    {
        cacher.LockCacheBlock(2, &begin, &end);
        ASSERT_EQ(end - begin, 1024);
        EXPECT_TRUE(std::equal(begin, end, bytes.begin() + 2048));
        cacher.UnlockCacheBlock(2);
        EXPECT_FALSE(cacher.IsBlockCached(2));
    }
    for (int pinned : {1, 0})
        cacher.UnlockCacheBlock(pinned);
    EXPECT_EQ(cacher.GetCachedBlockCount(), 2u);
}

TEST_F(FileCacherTest, DirectReadBypassesTheCacheAndAssertsPastTheEnd)
{
    FileCacherRead cacher(path, 1024, 2);
    std::vector<uint8_t> out(3000);
    cacher.DirectRead(out.data(), 5000, out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 5000));
    EXPECT_EQ(cacher.GetCachedBlockCount(), 0u);

    ConsoleCapture reports;
    std::vector<uint8_t> tail(100, 0xEE);
    cacher.DirectRead(tail.data(), 9950, tail.size());
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "m_FileSize - position < size");
    EXPECT_EQ(reports.Reports()[0].mode, 0x8011u);
    EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 50, bytes.begin() + 9950));
}

TEST_F(FileCacherTest, MissingFileReportsOnceAndHasNoBytes)
{
    ConsoleCapture reports;
    FileCacherRead cacher(folder.PathTo("missing.bin"), 1024, 2);
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "Could not open file " + folder.PathTo("missing.bin") + " for read");
    EXPECT_EQ(cacher.GetFileLength(), 0u);
    EXPECT_EQ(cacher.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(reports.Reports().size(), 2u);
}

TEST_F(FileCacherTest, ReadFromCacherLocksEachCoveredBlockOnce)
{
    FileCacherRead file(path, 7168, 2);
    CountingReader counting(file);
    std::vector<uint8_t> out(20);
    ReadFromCacher(counting, out.data(), 7160, 20);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 7160));
    EXPECT_EQ(counting.locks, (std::vector<int>{0, 1}));
    EXPECT_EQ(counting.unlocks, (std::vector<int>{0, 1}));

    counting.locks.clear();
    ReadFromCacher(counting, out.data(), 100, 0);
    EXPECT_TRUE(counting.locks.empty());
}

TEST(MemoryCacherTest, BlockListSpansAndReadsAcrossBlocks)
{
    std::vector<uint8_t> bytes = Pattern(250);
    uint8_t* blocks[3] = {bytes.data(), bytes.data() + 100, bytes.data() + 200};
    MemoryCacherReadBlocks cacher(blocks, 250, 100);
    EXPECT_EQ(Span(cacher, 2), 50u);
    EXPECT_EQ(cacher.GetPathName(), "none");
    EXPECT_EQ(cacher.GetAddressOfMemory(), bytes.data());
    std::vector<uint8_t> out(60);
    cacher.DirectRead(out.data(), 170, 60);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 170));
}

TEST(MemoryCacherTest, ReaderSeesTheBufferAs256ByteBlocks)
{
    DynamicArray<uint8_t> buffer;
    std::vector<uint8_t> bytes = Pattern(300);
    buffer.Assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader reader(buffer);
    EXPECT_EQ(reader.GetPathName(), "MemoryStream");
    EXPECT_EQ(reader.GetFileLength(), 300u);
    EXPECT_EQ(Span(reader, 1), 44u);
    uint8_t* begin;
    uint8_t* end;
    reader.LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(begin, nullptr);
    reader.UnlockCacheBlock(2);
    EXPECT_EQ(reader.GetLockCount(), 0);
}

TEST(MemoryCacherTest, WriterGrowsByWholeBlocksAndTrimsOnCompletion)
{
    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter writer(buffer);
    uint8_t* begin;
    uint8_t* end;
    writer.LockCacheBlock(3, &begin, &end);
    EXPECT_EQ(end - begin, 256);
    EXPECT_EQ(begin, buffer.Data() + 768);
    EXPECT_EQ(buffer.Size(), 1024u);
    EXPECT_GE(buffer.Capacity(), 1024u);
    writer.UnlockCacheBlock(3);
    EXPECT_TRUE(writer.CompleteWriting(1000));
    EXPECT_EQ(buffer.Size(), 1000u);
    EXPECT_EQ(buffer.Capacity(), 1000u);
    EXPECT_EQ(writer.GetPathName(), "MemoryStream");
}

TEST(MemoryCacherTest, WriterCopiesABorrowedBufferBeforeGrowingIt)
{
    uint8_t borrowed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DynamicArray<uint8_t> buffer;
    buffer.AssignExternal(borrowed, borrowed + 8);
    MemoryCacheWriter writer(buffer);
    uint8_t* begin;
    uint8_t* end;
    writer.LockCacheBlock(0, &begin, &end);
    EXPECT_TRUE(buffer.OwnsData());
    EXPECT_NE(begin, borrowed);
    EXPECT_EQ(begin[7], 8);
    writer.UnlockCacheBlock(0);
    EXPECT_TRUE(writer.CompleteWriting(8));
    EXPECT_EQ(buffer.Capacity(), 8u);
}
