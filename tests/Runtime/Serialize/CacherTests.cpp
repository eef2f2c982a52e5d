/*
 * These tests check the block caches that serialization reads from and writes to, over real files,
 * memory block lists and growable buffers. Callers lock a numbered block, use the begin and end
 * pointers they get back and unlock it, or they bypass the blocks with a direct read. A read that
 * wants bytes the source lacks zero-fills them, reports and returns false. The file tests share a
 * fixture that writes a 10000-byte patterned file before each one, and the expected spans and
 * contents follow from that size.
 */
#include "Runtime/Core/Files/File.h"
#include "Runtime/Serialize/BlockCachedReader.h"
#include "Runtime/Serialize/BlockCachedWriter.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>
#include <vector>

namespace
{
    // Byte i of the pattern is i mod 251, so every offset of a small file is recognisable.
    std::vector<uint8_t> Pattern(size_t size)
    {
        // 251 does not divide the block sizes used here, so successive blocks start on different
        // values. With 1024-byte blocks, blocks 0, 1 and 2 start with 0, 20 and 40, and data taken
        // from the wrong block fails the comparison.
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
            // 10000 is no multiple of 1024 or 7168, so the file ends in a short block with either
            // block size.
            bytes = Pattern(10000);
            ASSERT_TRUE(WriteBytesToFile(bytes.data(), static_cast<int>(bytes.size()), path));
        }
        TemporaryFolder folder;
        std::string path;
        std::vector<uint8_t> bytes;
    };

    // Pins the block just long enough to learn its bounds and returns their distance. The pointers
    // are only subtracted after the unlock, never read through, because an unpinned block may be
    // evicted. The lock is expected to succeed, so a block whose read fails cannot be measured
    // this way.
    size_t Span(CacheReaderBase& cacher, int block)
    {
        uint8_t* begin;
        uint8_t* end;
        EXPECT_TRUE(cacher.LockCacheBlock(block, &begin, &end));
        cacher.UnlockCacheBlock(block);
        return static_cast<size_t>(end - begin);
    }

    bool AllZero(const uint8_t* begin, const uint8_t* end)
    {
        return std::all_of(begin, end, [](uint8_t byte) { return byte == 0; });
    }

    bool IsShortReadReport(const ConsoleCapture::Report& report, const std::string& source)
    {
        // Finding the text at position 0 with rfind is a prefix test: what follows the colon may
        // vary, while the source name and the mode must match exactly.
        return report.message.rfind("Could not read '" + source + "' completely: ", 0) == 0 && report.mode == 1u;
    }
}

TEST_F(FileCacherTest, BlocksSpanTheFileAndTheLastOneIsShort)
{
    // With 7168-byte blocks the file splits into one full block and 10000 - 7168 = 2832 bytes.
    // Block 5 would start at 35840, far past the end.
    FileCacherRead cacher(path, 7168, 2);
    EXPECT_EQ(cacher.GetFileLength(), 10000u);
    EXPECT_EQ(cacher.GetPathName(), path);
    EXPECT_EQ(Span(cacher, 0), 7168u);

    uint8_t* begin;
    uint8_t* end;
    EXPECT_TRUE(cacher.LockCacheBlock(1, &begin, &end));
    ASSERT_EQ(end - begin, 2832);
    EXPECT_TRUE(std::equal(begin, end, bytes.begin() + 7168));
    cacher.UnlockCacheBlock(1);
    // A block wholly past the end is empty rather than a negative span.
    EXPECT_EQ(Span(cacher, 5), 0u);
}

TEST_F(FileCacherTest, EvictsTheOldestUnpinnedBlock)
{
    // The cache has room for two blocks. Each block is released before the next is locked, so
    // loading block 2 finds block 0 unpinned and oldest, and drops it.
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
    // Nothing can be evicted while all three blocks are pinned, so the cache exceeds its limit of
    // two rather than refuse the lock or invalidate a pointer in use.
    for (int block : {0, 1, 2})
        EXPECT_TRUE(cacher.LockCacheBlock(block, &begin, &end));
    EXPECT_EQ(cacher.GetCachedBlockCount(), 3u);
    // Releasing a block while the cache is over its limit evicts it at once, bringing the count
    // from 3 to 2. The later releases happen at the limit, so blocks 1 and 2 stay cached although
    // nobody pins them.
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
    // Blocks 0 and 1 stay pinned through both rounds below and fill the two places, which leaves
    // block 2 as the only candidate for eviction.
    for (int pinned : {0, 1})
        EXPECT_TRUE(cacher.LockCacheBlock(pinned, &begin, &end));
    // The second round is the one that matters: it locks block 2 after its entry was freed, and
    // the bytes from offset 2048 must be right again.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_TRUE(cacher.LockCacheBlock(2, &begin, &end));
        ASSERT_EQ(end - begin, 1024);
        EXPECT_TRUE(std::equal(begin, end, bytes.begin() + 2048));
        cacher.UnlockCacheBlock(2);
        EXPECT_FALSE(cacher.IsBlockCached(2));
    }
    for (int pinned : {1, 0})
        cacher.UnlockCacheBlock(pinned);
    EXPECT_EQ(cacher.GetCachedBlockCount(), 2u);
}

TEST_F(FileCacherTest, DirectReadBypassesTheCache)
{
    // The range 5000 to 8000 touches several 1024-byte blocks, yet none may be loaded: the bytes
    // go straight to the caller's buffer and the cached count stays 0.
    FileCacherRead cacher(path, 1024, 2);
    std::vector<uint8_t> out(3000);
    EXPECT_TRUE(cacher.DirectRead(out.data(), 5000, out.size()));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 5000));
    EXPECT_EQ(cacher.GetCachedBlockCount(), 0u);
}

// Bytes the source does not have are never left as they were: every reader zero-fills them, reports the
// short read and answers false. The file cases are read past the end the file had when it was opened,
// and a file cut short after its cacher opened it (its length was taken at opening).
TEST_F(FileCacherTest, ShortReadsAreZeroFilledReportedAndRefused)
{
    // 250 bytes in blocks of 100 leave 50 in the last one, so a 100-byte read at 200 finds half of
    // what it asks for.
    std::vector<uint8_t> memoryBytes = Pattern(250);
    uint8_t* blockList[3] = {memoryBytes.data(), memoryBytes.data() + 100, memoryBytes.data() + 200};
    MemoryCacherReadBlocks memoryBlocks(blockList, 250, 100);
    DynamicArray<uint8_t> buffer;
    buffer.Assign(memoryBytes.data(), memoryBytes.data() + memoryBytes.size());
    MemoryCacheReader memoryReader(buffer);
    FileCacherRead file(path, 1024, 2);
    const std::string truncatedPath = folder.PathTo("truncated.bin");
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), static_cast<int64_t>(bytes.size()), truncatedPath));
    // The cacher must be opened before the file is resized. It then still believes in 10000 bytes
    // while only 9000 exist, so a read near 9000 passes the size check and comes up short in the
    // file itself.
    FileCacherRead truncated(truncatedPath, 1024, 2);
    std::filesystem::resize_file(truncatedPath, 9000);

    struct Case
    {
        const char* name;
        std::function<bool(uint8_t*)> read;  // reads 100 bytes at position 9950 (or 200 of the memory ones)
        // The sources and expected bytes are held by reference, so the objects declared above must
        // outlive the table.
        CacheReaderBase& source;
        size_t present;                       // leading bytes that exist
        const std::vector<uint8_t>& expected; // their source
        size_t at;
        bool pastFileSize;                    // a direct read past the size the file had when opened
    };
    // Each partial case has 50 bytes present: 10000 - 9950, 9000 - 8950 and 250 - 200. The read at
    // 20000 has none, so its expected offset of 0 is never used for a comparison. The block reads
    // each stay within a single block (9 or 8), which keeps them to one report.
    const Case cases[] = {
        {"file direct read", [&](uint8_t* out) { return file.DirectRead(out, 9950, 100); }, file, 50, bytes, 9950, true},
        {"file through its blocks", [&](uint8_t* out) { return ReadFromCacher(file, out, 9950, 100); }, file, 50, bytes, 9950, false},
        {"file direct read wholly past the end", [&](uint8_t* out) { return file.DirectRead(out, 20000, 100); }, file, 0, bytes, 0, true},
        {"file cut short, direct read", [&](uint8_t* out) { return truncated.DirectRead(out, 8950, 100); }, truncated, 50, bytes, 8950, false},
        {"file cut short, through its blocks", [&](uint8_t* out) { return ReadFromCacher(truncated, out, 8950, 100); }, truncated, 50, bytes, 8950, false},
        {"memory blocks", [&](uint8_t* out) { return memoryBlocks.DirectRead(out, 200, 100); }, memoryBlocks, 50, memoryBytes, 200, false},
        {"memory reader", [&](uint8_t* out) { return memoryReader.DirectRead(out, 200, 100); }, memoryReader, 50, memoryBytes, 200, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConsoleCapture reports;
        // The buffer starts out non-zero, so a tail the reader left untouched cannot pass for one
        // it zero-filled.
        std::vector<uint8_t> out(100, 0xEE);
        EXPECT_FALSE(c.read(out.data()));
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.present, c.expected.begin() + c.at));
        EXPECT_TRUE(AllZero(out.data() + c.present, out.data() + out.size()));
        // The file cacher asserts on a direct read past its size before it reads what exists; that
        // assertion is the read's only report.
        ASSERT_EQ(reports.Reports().size(), 1u);
        if (c.pastFileSize)
        {
            EXPECT_EQ(reports.Reports()[0].message, "m_FileSize - position < size");
            EXPECT_EQ(reports.Reports()[0].mode, 0x8011u);
        }
        else
            EXPECT_TRUE(IsShortReadReport(reports.Reports().back(), c.source.GetPathName())) << reports.Reports().back().message;
    }
    // A size of zero asks for nothing that could be missing, so it succeeds even with a null
    // destination.
    EXPECT_TRUE(file.DirectRead(nullptr, 0, 0)) << "an empty read is whole";
}

// A block read in part keeps its full span with zeros for the missing bytes, and stays refused for as
// long as it is cached; a stream over it sees the failure.
TEST_F(FileCacherTest, BlockOfAFileCutShortIsRefusedEveryTimeItIsPinned)
{
    // The length is taken as 10000 here, before the cut to 2500. Block 1 ends at 2048 and is
    // whole, while block 2 keeps only 2500 - 2048 = 452 real bytes.
    FileCacherRead cacher(path, 1024, 2);
    std::filesystem::resize_file(path, 2500);
    ConsoleCapture reports;
    uint8_t* begin;
    uint8_t* end;
    EXPECT_TRUE(cacher.LockCacheBlock(1, &begin, &end));
    cacher.UnlockCacheBlock(1);
    // The second pin is served from the cache without reading the file again, and must still
    // return false. The failure is remembered with the block, not only returned by the read that
    // met it.
    for (int pin = 0; pin < 2; ++pin)
    {
        EXPECT_FALSE(cacher.LockCacheBlock(2, &begin, &end));
        ASSERT_EQ(end - begin, 1024);
        EXPECT_TRUE(std::equal(begin, begin + 452, bytes.begin() + 2048));
        EXPECT_TRUE(AllZero(begin + 452, end));
        cacher.UnlockCacheBlock(2);
    }
    // The count is taken before the stream reads below, which bring in another block and can force
    // block 2 out of a cache of two.
    ASSERT_EQ(reports.Reports().size(), 1u) << "the block was read once";
    EXPECT_TRUE(IsShortReadReport(reports.Reports()[0], path));

    BlockCachedReader reader;
    // The range 1000 to 1100 crosses from block 0 into block 1 and stays clear of the damaged
    // block.
    reader.InitRead(cacher, 1000, 100);
    std::vector<uint8_t> out(100);
    reader.Read(out.data(), out.size());
    EXPECT_FALSE(reader.HasReadFailed()) << "blocks 0 and 1 are whole";
    reader.End();
    // The range 2040 to 2140 takes 8 bytes from block 1 and 92 from block 2. Those 92 bytes do
    // exist in the shortened file, but the stream fails all the same, because refusal applies to
    // the whole block.
    reader.InitRead(cacher, 2040, 100);
    reader.Read(out.data(), out.size());
    reader.End();
    EXPECT_TRUE(reader.HasReadFailed());
    EXPECT_FALSE(reader.IsOutOfBounds()) << "the range lies inside the file's length as opened";
}

// Positions past 2 GiB and 4 GiB, in a sparse file: the cacher's length, its blocks, its direct reads and
// a stream's reads all address the right bytes.
TEST_F(FileCacherTest, PositionsBeyondFourGiBReachTheirBytes)
{
    const std::string sparse = folder.PathTo("sparse.bin");
    // The shift is done in 64 bits because 4 << 30 does not fit an int. The division gives 599186,
    // so the block is 599189 and the marker is 4294986852. A position cut to 32 bits would become
    // 19556, which lies in the empty part of the file and reads as zeros instead of the pattern.
    const int block = static_cast<int>((uint64_t(4) << 30) / 7168 + 3);  // a block just past 4 GiB
    const uint64_t marker = uint64_t(block) * 7168 + 100;
    {
        // The file is closed before the cacher opens it, so the length the cacher takes includes
        // everything written.
        File out;
        ASSERT_TRUE(out.Open(sparse, kWritePermission));
        ASSERT_TRUE(out.WriteAt(static_cast<int64_t>(marker), bytes.data(), 8000));
        EXPECT_EQ(out.GetPosition(), static_cast<int64_t>(marker + 8000));
        ASSERT_TRUE(out.Close());
    }
    FileCacherRead cacher(sparse, 7168, 2);
    ASSERT_EQ(cacher.GetFileLength(), marker + 8000);

    uint8_t* begin;
    uint8_t* end;
    ASSERT_TRUE(cacher.LockCacheBlock(block, &begin, &end));
    // The data begins 100 bytes into the block, and the unwritten gap before it reads as zeros.
    // The remaining 7068 bytes of the block hold the start of the pattern.
    EXPECT_TRUE(AllZero(begin, begin + 100));
    EXPECT_TRUE(std::equal(begin + 100, end, bytes.begin()));
    cacher.UnlockCacheBlock(block);

    std::vector<uint8_t> out(8000);
    ASSERT_TRUE(cacher.DirectRead(out.data(), marker, out.size()));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin()));

    BlockCachedReader reader;
    // The stream starts at pattern byte 7000, skips 4 and reads 4, so it takes bytes 7004 to 7007.
    // End returns the absolute position in the file, not the distance from the start of the range.
    reader.InitRead(cacher, marker + 7000, 1000);
    uint32_t value = 0;
    reader.Skip(4);
    reader.Read(&value, 4);
    EXPECT_EQ(reader.End(), marker + 7008);
    // The expected value puts the lowest address in the lowest bits, matching a raw copy into an
    // integer on a little-endian machine.
    EXPECT_EQ(value, uint32_t(bytes[7004]) | uint32_t(bytes[7005]) << 8 | uint32_t(bytes[7006]) << 16 | uint32_t(bytes[7007]) << 24);
    EXPECT_FALSE(reader.HasReadFailed());
    EXPECT_FALSE(reader.IsOutOfBounds());
}

TEST_F(FileCacherTest, MissingFileReportsOnceAndHasNoBytes)
{
    // The capture has to exist before the cacher, since the failed open is reported during
    // construction.
    ConsoleCapture reports;
    FileCacherRead cacher(folder.PathTo("missing.bin"), 1024, 2);
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "Could not open file " + folder.PathTo("missing.bin") + " for read");
    EXPECT_EQ(cacher.GetFileLength(), 0u);
    EXPECT_EQ(cacher.GetAddressOfMemory(), nullptr);
    // The two getters above add one further report between them; the failed open itself is not
    // reported again.
    EXPECT_EQ(reports.Reports().size(), 2u);
}

TEST_F(FileCacherTest, ReadFromCacherLocksEachCoveredBlockOnce)
{
    FileCacherRead file(path, 7168, 2);
    CountingReader counting(file);
    std::vector<uint8_t> out(20);
    // The 20 bytes from 7160 straddle the boundary at 7168: 8 come from block 0 and 12 from block
    // 1. Each block must be locked once and unlocked once, in ascending order.
    EXPECT_TRUE(ReadFromCacher(counting, out.data(), 7160, 20));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 7160));
    EXPECT_EQ(counting.locks, (std::vector<int>{0, 1}));
    EXPECT_EQ(counting.unlocks, (std::vector<int>{0, 1}));

    counting.locks.clear();
    // A read of zero bytes succeeds without locking a block. The log is cleared first so that the
    // earlier locks do not count.
    EXPECT_TRUE(ReadFromCacher(counting, out.data(), 100, 0));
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
    // The range 170 to 230 takes 30 bytes from block 1 and 30 from block 2, so the read has to
    // move from one pointer in the list to the next.
    EXPECT_TRUE(cacher.DirectRead(out.data(), 170, 60));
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
    // 300 bytes are one full block of 256 and a rest of 44.
    EXPECT_EQ(Span(reader, 1), 44u);
    uint8_t* begin;
    uint8_t* end;
    // Block 2 would start at 512, past the end. The lock succeeds with a null begin, and it still
    // counts as a lock that must be released.
    EXPECT_TRUE(reader.LockCacheBlock(2, &begin, &end));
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
    // Locking block 3 of an empty buffer grows it to (3 + 1) * 256 = 1024 bytes, and the block
    // starts at 3 * 256 = 768. The buffer's address is taken after the lock because growing can
    // move the data.
    writer.LockCacheBlock(3, &begin, &end);
    EXPECT_EQ(end - begin, 256);
    EXPECT_EQ(begin, buffer.Data() + 768);
    EXPECT_EQ(buffer.Size(), 1024u);
    EXPECT_GE(buffer.Capacity(), 1024u);
    writer.UnlockCacheBlock(3);
    // Completion receives the number of bytes really written and cuts both size and capacity down
    // to it, dropping the unused end of the last block.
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
    // The lock needs 256 bytes where the buffer borrows 8, so the writer moves to memory the
    // buffer owns. The old contents must come along, which the last borrowed byte shows.
    writer.LockCacheBlock(0, &begin, &end);
    EXPECT_TRUE(buffer.OwnsData());
    EXPECT_NE(begin, borrowed);
    EXPECT_EQ(begin[7], 8);
    writer.UnlockCacheBlock(0);
    EXPECT_TRUE(writer.CompleteWriting(8));
    EXPECT_EQ(buffer.Capacity(), 8u);
}

TEST(MemoryCacherTest, BlockWriterKeepsSizeOverBlockSizePlusOneBlocksAndReusesThem)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    uint8_t* begin;
    uint8_t* end;
    // Locking block 4 also creates blocks 0 to 3, so the count is 5 after a single lock.
    writer.LockCacheBlock(4, &begin, &end);
    EXPECT_EQ(end - begin, 256);
    EXPECT_EQ(writer.GetBlockCount(), 5u);
    EXPECT_EQ(writer.GetLockCount(), 1);
    uint8_t* const first = writer.GetBlocks()[0];
    writer.UnlockCacheBlock(4);
    EXPECT_EQ(writer.GetLockCount(), 0);

    // Table of (written size, blocks kept): the exact multiple of 256 keeps one block more.
    const std::pair<uint64_t, size_t> cases[] = {{1100, 5}, {256, 2}, {255, 1}, {0, 1}, {2000, 8}};
    // The count kept is size / 256 + 1 in whole numbers: 1100 gives 4 + 1, 2000 gives 7 + 1 and 0
    // still gives 1. One writer runs through all the sizes, so it shrinks to a single block and
    // then grows to eight, and block 0 survives throughout.
    for (const auto& [size, blocks] : cases)
    {
        EXPECT_TRUE(writer.CompleteWriting(size));
        EXPECT_EQ(writer.GetFileLength(), size);
        EXPECT_EQ(writer.GetBlockCount(), blocks) << size;
        EXPECT_EQ(writer.GetBlocks()[0], first) << "the first block is never reallocated";
    }
    // This writer refuses direct writes, so its data has to go through locked blocks.
    EXPECT_FALSE(writer.WriteDirect(begin, 0, 1));
    EXPECT_EQ(writer.GetPathName(), "MemoryStream");
    EXPECT_EQ(writer.GetCacheSize(), 256u);

    ConsoleCapture reports;
    EXPECT_EQ(writer.GetAddressOfMemory(), nullptr);
    EXPECT_TRUE(reports.HasReport("GetAddressOfMemory called on CacheWriterBase which does not support it"));
}

TEST(MemoryCacherTest, BlockWriterOutputReadsBackWholeThroughTheBlockReader)
{
    const std::vector<uint8_t> bytes = Pattern(1000);
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    BlockCachedWriter stream;
    stream.InitWrite(writer);
    stream.Write(bytes.data(), bytes.size());
    // Completion comes before the reader is built, because it sets the file length that the reader
    // is given. For 1000 bytes that length limits the fourth block to 232 of its 256 bytes.
    ASSERT_TRUE(stream.CompleteWriting());

    MemoryCacherReadBlocks reader(writer.GetBlocks(), writer.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
    std::vector<uint8_t> back(bytes.size());
    EXPECT_TRUE(ReadFromCacher(reader, back.data(), 0, back.size()));
    EXPECT_EQ(back, bytes);
}
