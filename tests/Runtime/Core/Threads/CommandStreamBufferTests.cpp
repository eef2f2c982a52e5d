/*
 * Drives a stream that carries aligned items from a writer to a reader, as a ring between threads,
 * a ring in caller memory, a growing recording or a read-only view. Both sides work out an item's
 * place from its size and alignment alone, so the reader must ask for the same sequence that was
 * written. WriteSubmitData makes items readable, and ReadReleaseSegment gives their space back to
 * the writer. The tests check offsets, waiting, large blocks, growth and refusals with fixed
 * numbers, then pass seeded random commands between two threads.
 */
#include "Runtime/Core/Threads/CommandStreamBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/Runtime/Core/Threads/ThreadState.h"

namespace
{

// Turns an item's address into its position in the buffer, which is how the tests observe
// wrapping.
ptrdiff_t OffsetIn(const CommandStreamBuffer& stream, const void* item)
{
    return static_cast<const unsigned char*>(item) - static_cast<const unsigned char*>(stream.GetBuffer());
}

// Copies the bytes instead of casting, so the offset need not be aligned for a word.
uint32_t WordAt(const void* buffer, size_t offset)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const unsigned char*>(buffer) + offset, 4);
    return word;
}

TEST(CommandStreamBuffer, ItemsWrapAtTheSameItemOnBothSides)
{
    struct Case
    {
        const char* what;
        uint32_t before;  // bytes of the item that fills the start of lap 0
        uint32_t size;
        uint32_t alignment;
        ptrdiff_t expectedOffset;
    };
    // Each ring holds 64 bytes. At 60 an 8-byte item would end at 68 and moves to 0; at 56 it ends
    // at exactly 64 and stays. Position 61 is first aligned to 64, which is the end, so that item
    // also starts at 0.
    const Case cases[] = {
        {"8 bytes at 60 wrap", 60, 8, 4, 0},
        {"an item ending exactly at the size stays", 56, 8, 4, 56},
        {"4 bytes after position 61 start at 64 and wrap", 61, 4, 4, 0},
        {"8-byte alignment moves 52 to 56, which fits", 52, 8, 8, 56},
    };
    for (const Case& c : cases)
    {
        CommandStreamBuffer stream;
        ASSERT_TRUE(stream.Create(CommandStreamBuffer::kModeThreaded, 64));
        // Fills the start of the ring and releases it again. Without the release, an item that
        // wraps to 0 would wait for ever, since writer and reader share this one thread.
        EXPECT_EQ(0, OffsetIn(stream, stream.WriteItem(c.before, 1)));
        stream.WriteSubmitData();
        EXPECT_EQ(0, OffsetIn(stream, stream.ReadItem(c.before, 1)));
        stream.ReadReleaseSegment();

        void* written = stream.WriteItem(c.size, c.alignment);
        ASSERT_NE(nullptr, written) << c.what;
        EXPECT_EQ(c.expectedOffset, OffsetIn(stream, written)) << c.what;
        std::memset(written, 0x5A, c.size);
        stream.WriteSubmitData();
        // The reader is not told about the wrap; it arrives at the same offset from the same size
        // and alignment.
        const void* read = stream.ReadItem(c.size, c.alignment);
        ASSERT_NE(nullptr, read) << c.what;
        EXPECT_EQ(c.expectedOffset, OffsetIn(stream, read)) << c.what;
    }
}

TEST(CommandStreamBuffer, AWriterALapAheadWaitsForTheReadersRelease)
{
    CommandStreamBuffer stream;
    ASSERT_TRUE(stream.Create(CommandStreamBuffer::kModeThreaded, 64));
    // Lap 0: 48 bytes, all read but only the first 16 released.
    stream.WriteItem(16, 4);
    stream.WriteItem(32, 4);
    stream.WriteSubmitData();
    stream.ReadItem(16, 4);
    stream.ReadReleaseSegment();
    // The reader is now at 48, but the position it has published is still 16, and the writer goes
    // by the published one.
    stream.ReadItem(32, 4);
    // The writer wraps and may fill up to the reader's published position 16.
    stream.WriteItem(16, 4);  // 48..64
    // Ends at 16, level with the published position, so it still fits without waiting.
    EXPECT_EQ(0, OffsetIn(stream, stream.WriteItem(16, 4)));  // lap 1, 0..16
    std::atomic<bool> written{false};
    std::atomic<pid_t> writerId{0};
    std::thread writer([&] {
        writerId = gettid();
        void* item = stream.WriteItem(4, 4);  // 16..20 passes the reader: waits
        *static_cast<uint32_t*>(item) = 77;
        written = true;
        stream.WriteSubmitData();
    });
    // Release only once the writer sleeps on its semaphore: it has nothing else to block on.
    EXPECT_TRUE(WaitUntilAsleep(writerId));
    // Still false, so WriteItem has not returned and nothing was written over bytes the reader
    // holds.
    EXPECT_FALSE(written.load());
    // Publishes position 48, which frees 16..20 and wakes the writer.
    stream.ReadReleaseSegment();
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_GT(stream.GetWriterWaitTime(), 0.0);
    // The two items written on this thread were never submitted here; the writer thread's submit
    // covers them along with its own.
    EXPECT_EQ(48, OffsetIn(stream, stream.ReadItem(16, 4)));
    EXPECT_EQ(0, OffsetIn(stream, stream.ReadItem(16, 4)));
    const uint32_t* value = stream.ReadValueType<uint32_t>();
    EXPECT_EQ(16, OffsetIn(stream, value));
    EXPECT_EQ(77u, *value);
}

TEST(CommandStreamBuffer, LargeBlockLayout)
{
    struct Case
    {
        uint32_t length;
        std::vector<uint32_t> markerOffsets;
        uint32_t totalSize;
    };
    // A block is its length in one word, then chunks of up to 4096 bytes, each padded to 4 and
    // followed by a marker word. For 10000: length 0..4, chunk 4..4100, marker, chunk 4104..8200,
    // marker, chunk 8204..10012, marker, 10016 in total. An empty block is the length word alone.
    const Case cases[] = {
        {10000, {4100, 8200, 10012}, 10016},
        {10001, {4100, 8200, 10016}, 10020},  // the last chunk of 1809 bytes occupies 1812
        {4096, {4100}, 4104},
        {0, {}, 4},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> data(c.length);
        for (uint32_t i = 0; i < c.length; ++i)
            data[i] = static_cast<unsigned char>(i * 13 + 1);
        CommandStreamBuffer recording;
        ASSERT_TRUE(recording.Create(CommandStreamBuffer::kModeGrowable, 0));
        ASSERT_TRUE(recording.WriteLargeBlock(data.data(), c.length, 4, 4096));
        ASSERT_EQ(c.totalSize, recording.GetCurrentSize()) << c.length;
        EXPECT_EQ(c.length, WordAt(recording.GetBuffer(), 0));
        for (uint32_t offset : c.markerOffsets)
            EXPECT_EQ(CommandStreamBuffer::kLargeBlockMarker, WordAt(recording.GetBuffer(), offset)) << offset;

        CommandStreamBuffer view;
        view.CreateFromMemory(recording.GetBuffer(), recording.GetCurrentSize());
        std::vector<unsigned char> copy(c.length);
        ASSERT_TRUE(view.ReadLargeBlock(copy.data(), c.length, 4, 4096));
        EXPECT_EQ(data, copy);
        // Rewinds the view to the start. With a null destination the same block is walked over
        // without being copied.
        view.Reset();
        EXPECT_TRUE(view.ReadLargeBlock(nullptr, c.length, 4, 4096)) << "skipping";
    }
}

TEST(CommandStreamBuffer, ReadsStopAtTheRecordedSize)
{
    ConsoleCapture console;
    CommandStreamBuffer recording;
    ASSERT_TRUE(recording.Create(CommandStreamBuffer::kModeGrowable, 0));
    recording.WriteValueType<uint32_t>(5);
    recording.WriteValueType<uint64_t>(6);
    // The 8-byte value is aligned from 4 to 8, so it ends at 16 and not at 12.
    EXPECT_EQ(16u, recording.GetCurrentSize());

    CommandStreamBuffer view;
    view.CreateFromMemory(recording.GetBuffer(), recording.GetCurrentSize());
    EXPECT_EQ(5u, *view.ReadValueType<uint32_t>());
    EXPECT_EQ(6u, *view.ReadValueType<uint64_t>());
    // A read past the recorded 16 bytes returns null and logs one line instead of handing out
    // memory beyond the end.
    EXPECT_EQ(nullptr, view.ReadValueType<uint32_t>());
    EXPECT_EQ(1u, console.Lines().size());

    // A block claimed longer than what was recorded ends at the recorded bytes.
    std::vector<unsigned char> block(100, 1);
    recording.Reset();
    // Takes 112 bytes: length 4, chunk 64, marker 4, chunk 36, marker 4. The view is created anew
    // afterwards because it is given the size at creation.
    recording.WriteLargeBlock(block.data(), 100, 4, 64);
    view.CreateFromMemory(recording.GetBuffer(), recording.GetCurrentSize());
    // Sized for the full claim, so the destination is large enough whatever the read copies before
    // it fails.
    std::vector<unsigned char> destination(5000);
    EXPECT_FALSE(view.ReadLargeBlock(destination.data(), 5000, 4, 64));
    EXPECT_EQ(2u, console.Lines().size());

    // A view cannot be written.
    view.WriteValueType<uint32_t>(1);
    EXPECT_EQ(3u, console.Lines().size());
}

TEST(CommandStreamBuffer, GrowableBufferGrowsByTheItemOrTheMinimum)
{
    CommandStreamBuffer recording;
    ASSERT_TRUE(recording.Create(CommandStreamBuffer::kModeGrowable, 0));
    // With an initial size of 0 nothing is allocated until the first item.
    EXPECT_EQ(nullptr, recording.GetBuffer());
    ASSERT_NE(nullptr, recording.WriteItem(20, 4));
    // An item of 20 bytes is below the minimum step, so the buffer grows by 8192.
    EXPECT_EQ(8192u, recording.GetSize());
    std::memset(recording.WriteItem(10000, 4), 1, 10000);
    // The item would end at 10020, past 8192. It is larger than the minimum step, so the size
    // grows by the item: 8192 + 10000.
    EXPECT_EQ(18192u, recording.GetSize());

    // Growing by the item alone falls short when alignment moves the item past the old end: make the size
    // odd (grow by an item larger than the minimum), fill it, then add an 8-aligned item.
    std::memset(recording.WriteItem(9001, 1), 2, 9001);  // 10020..19021
    EXPECT_EQ(27193u, recording.GetSize());
    std::memset(recording.WriteItem(8172, 1), 3, 8172);  // ..27193, exactly full
    EXPECT_EQ(27193u, recording.GetSize());
    // Position 27193 is aligned to 27200. Growing by 9000 alone would give 36193, 7 bytes short of
    // the item's end at 36200, so the growth has to include the padding.
    void* item = recording.WriteItem(9000, 8);  // 27200..36200
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(36200u, recording.GetSize());
    std::memset(item, 4, 9000);
    EXPECT_EQ(36200u, recording.GetCurrentSize());

    recording.Reset();
    EXPECT_EQ(0u, recording.GetCurrentSize());
    recording.Destroy();
    EXPECT_EQ(CommandStreamBuffer::kModeReadOnly, recording.GetMode());
    EXPECT_EQ(nullptr, recording.GetBuffer());
}

TEST(CommandStreamBuffer, ItemsLargerThanTheRingAreRefusedNotWaitedOn)
{
    ConsoleCapture console;
    CommandStreamBuffer ring;
    ASSERT_TRUE(ring.Create(CommandStreamBuffer::kModeThreaded, 64));
    // An item larger than the whole ring could never fit, so waiting for space would not end. It
    // is refused with null and one logged line, on the reading side too.
    EXPECT_EQ(nullptr, ring.WriteItem(65, 4));
    EXPECT_EQ(nullptr, ring.ReadItem(65, 4));
    // Refused because a chunk of 128 bytes does not fit a ring of 64.
    EXPECT_FALSE(ring.WriteLargeBlock(std::vector<char>(200).data(), 200, 4, 128));
    EXPECT_EQ(3u, console.Lines().size());

    alignas(16) unsigned char memory[128];
    EXPECT_TRUE(ring.CreateInBuffer(CommandStreamBuffer::kModeInBuffer, sizeof(memory), memory));
    // The stream uses the first 40 bytes of the caller's memory itself, which leaves 128 - 40 = 88
    // for items. A memory of exactly 40 bytes leaves no room and is refused below.
    EXPECT_EQ(88u, ring.GetSize());
    EXPECT_EQ(memory + 40, ring.GetBuffer());
    EXPECT_EQ(nullptr, ring.WriteItem(89, 4));

    EXPECT_FALSE(ring.CreateInBuffer(CommandStreamBuffer::kModeInBuffer, 40, memory));
    // Create allocates its own buffer, so it turns down the modes that work on memory supplied
    // from outside.
    EXPECT_FALSE(ring.Create(CommandStreamBuffer::kModeReadOnly, 64));
    EXPECT_FALSE(ring.Create(CommandStreamBuffer::kModeInBuffer, 64));
}

// Writer and reader threads pass seeded random commands (a few items of random size and alignment, now
// and then a large block) through a small ring; the reader regenerates them and compares byte for byte.
void PassRandomCommands(CommandStreamBuffer& stream, uint32_t seed, int commands)
{
    // Draws one random number per byte. Writer and reader must make the same draws in the same
    // order, or all later sizes and contents would differ.
    auto fill = [](std::mt19937& random, unsigned char* bytes, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            bytes[i] = static_cast<unsigned char>(random());
    };
    std::thread writer([&] {
        std::mt19937 random(seed);
        std::vector<unsigned char> block;
        for (int c = 0; c < commands; ++c)
        {
            if (random() % 16 == 0)
            {
                // Between 0 and 699 bytes, so empty blocks occur, as do blocks larger than the
                // smallest ring. Such a block passes only if it is submitted and released piece by
                // piece, which the large block calls do themselves; hence no submit here. The
                // chunk size of 48 fits each of the rings used.
                block.resize(random() % 700);
                fill(random, block.data(), static_cast<uint32_t>(block.size()));
                stream.WriteLargeBlock(block.data(), static_cast<uint32_t>(block.size()), 4, 48);
                continue;
            }
            const int items = 1 + random() % 4;
            for (int i = 0; i < items; ++i)
            {
                // A command has at most 4 items of 32 bytes, 128 before padding, less than the
                // smallest ring of 160. This matters because the reader sees none of it until the
                // submit after the last item.
                const uint32_t size = 1 + random() % 32;
                const uint32_t alignment = random() % 2 ? 8 : 4;
                fill(random, static_cast<unsigned char*>(stream.WriteItem(size, alignment)), size);
            }
            stream.WriteSubmitData();
        }
    });

    // The same seed gives the same sequence as in the writer. The loop below has to mirror the
    // writer's draws: kind of command, then size, alignment and content.
    std::mt19937 random(seed);
    std::vector<unsigned char> expected, block;
    int mismatches = 0;
    for (int c = 0; c < commands; ++c)
    {
        if (random() % 16 == 0)
        {
            expected.resize(random() % 700);
            fill(random, expected.data(), static_cast<uint32_t>(expected.size()));
            // Cleared first so that bytes the read fails to copy are not hidden by data of an
            // earlier block.
            block.assign(expected.size(), 0);
            stream.ReadLargeBlock(block.data(), static_cast<uint32_t>(block.size()), 4, 48);
            mismatches += block != expected;
            continue;
        }
        const int items = 1 + random() % 4;
        for (int i = 0; i < items; ++i)
        {
            const uint32_t size = 1 + random() % 32;
            const uint32_t alignment = random() % 2 ? 8 : 4;
            expected.resize(size);
            fill(random, expected.data(), size);
            const void* item = stream.ReadItem(size, alignment);
            // The address itself has to be aligned, not just the offset. Mismatches are counted so
            // that a broken stream gives one failure rather than thousands.
            mismatches += reinterpret_cast<uintptr_t>(item) % alignment != 0 || std::memcmp(item, expected.data(), size) != 0;
        }
        // Only after the comparisons: once released, the writer may overwrite the items that were
        // just read.
        stream.ReadReleaseSegment();
    }
    writer.join();
    EXPECT_EQ(0, mismatches);
}

TEST(CommandStreamBuffer, RandomCommandsPassThroughASmallRing)
{
    // The sizes 160 and 1000 are not powers of two, so wrapping must work for such rings as well.
    for (uint32_t size : {160u, 256u, 1000u})
    {
        CommandStreamBuffer stream;
        ASSERT_TRUE(stream.Create(CommandStreamBuffer::kModeThreaded, size));
        PassRandomCommands(stream, size * 7 + 1, 3000);
    }
}

TEST(CommandStreamBuffer, RandomCommandsPassThroughARingInCallerMemory)
{
    for (CommandStreamBuffer::Mode mode : {CommandStreamBuffer::kModeInBuffer, CommandStreamBuffer::kModeThreaded})
    {
        // 40 bytes for the stream and 200 for the ring. With the array aligned to 16 the ring
        // starts at a multiple of 8, which the reader's address check needs for its 8-byte items.
        alignas(16) unsigned char memory[40 + 200];
        CommandStreamBuffer stream;
        ASSERT_TRUE(stream.CreateInBuffer(mode, sizeof(memory), memory));
        // The mode goes into the seed, so the two rings are tested with different commands.
        PassRandomCommands(stream, 99 + mode, 3000);
    }
}

} // namespace
