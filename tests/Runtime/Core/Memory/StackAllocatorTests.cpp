/*
 * Drives StackAllocator through its bump path, its overflow path and its maintenance, then does
 * the same through TLSAllocator, which serves the calling thread's own stack. The tests compare
 * returned addresses with hand-computed offsets: in the plain 16-aligned case an entry is a
 * 16-byte header followed by the payload, and the next header starts at the payload's end rounded
 * up to 16. Releasing the top pops it together with already released entries beneath it, so the
 * order of the Deallocate calls is part of what is tested. Counters for payload, headers and
 * overflow are checked separately, because a request that doesn't fit leaves the stack's own count
 * alone.
 */
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"

#include "MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

#include <cstring>
#include <thread>

namespace
{
    const size_t k64KiB = 64 * 1024;
}

TEST(StackAllocator, OutOfOrderReleaseIsReclaimedWithTheTop)
{
    StackAllocator stack(k64KiB, "ALLOC_TEMP_THREAD");
    char* a = static_cast<char*>(stack.Allocate(1000, 16));
    char* b = static_cast<char*>(stack.Allocate(2000, 16));
    char* c = static_cast<char*>(stack.Allocate(3000, 16));
    EXPECT_EQ(b, a + 1008 + 16);  // A's end rounded up to 16, then B's header
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 6000u);
    // Three headers of 16 bytes. The 8 bytes that round A's 1000 up to 1008 appear in neither this
    // figure nor the 6000 of payload.
    EXPECT_EQ(stack.GetOverheadSize(), 48u);

    stack.Deallocate(b);            // only marked
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 4000u);
    EXPECT_TRUE(stack.Contains(b)); // still inside the used stack
    stack.Deallocate(c);            // reclaims C and B: A is the top
    char* d = static_cast<char*>(stack.Allocate(10, 16));
    EXPECT_EQ(d, b);                // the next entry starts right after A
    stack.Deallocate(d);
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    // The peak stays at the moment A, B and C were live together; D was added when only A's 1000
    // bytes were left.
    EXPECT_EQ(stack.GetPeakAllocatedMemorySize(), 6000u);
    EXPECT_EQ(stack.GetReservedSizeTotal(), k64KiB);
}

TEST(StackAllocator, RequestsThatDoNotFitOverflow)
{
    StackAllocator stack(k64KiB, "ALLOC_TEMP_THREAD");
    void* big = stack.Allocate(70000, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_GE(stack.GetOverflowBytes(), 70000);
    // 70000 exceeds the 65536-byte stack, so the block is counted only as overflow. Contains and
    // GetPtrSize must still recognise it, or its owner couldn't be found on release.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_TRUE(stack.Contains(big));
    EXPECT_EQ(stack.GetPtrSize(big), 70000u);
    memset(big, 1, 70000);
    stack.Deallocate(big);
    EXPECT_EQ(stack.GetOverflowBytes(), 0);
    EXPECT_GE(stack.GetOverflowPeak(), 70000);
}

TEST(StackAllocator, TheTopGrowsInPlaceOthersMove)
{
    StackAllocator stack(k64KiB, "ALLOC_TEMP_THREAD");
    char* lower = static_cast<char*>(stack.Allocate(100, 16));
    memset(lower, 5, 100);
    char* top = static_cast<char*>(stack.Allocate(100, 16));
    EXPECT_EQ(stack.Reallocate(top, 200, 16), top);
    EXPECT_EQ(stack.GetPtrSize(top), 200u);
    EXPECT_EQ(stack.Reallocate(lower, 50, 16), lower);  // shrinking stays in place
    // An entry lies above this one, so growing in place would overwrite it. The block moves with
    // the 50 bytes the shrink left it, and byte 49 is the last of those.
    char* moved = static_cast<char*>(stack.Reallocate(lower, 300, 16));
    EXPECT_NE(moved, lower);
    EXPECT_EQ(moved[49], 5);
    // 200 for the top plus 300 for the moved block: the 50 bytes at the old address are no longer
    // counted, and that entry goes once those above it are released.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 500u);
    stack.Deallocate(moved);
    stack.Deallocate(top);
    EXPECT_TRUE(stack.IsEmpty());
}

// The top's end is cached for the bump: growing the top in place and reclaiming released entries must
// move it, or the next entry would overlap the top or leave a hole.
TEST(StackAllocator, TheNextEntryFollowsTheTopAfterGrowthAndReclaim)
{
    StackAllocator stack(k64KiB, "ALLOC_TEMP_THREAD");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    ASSERT_EQ(stack.Reallocate(a, 1000, 16), a);
    char* b = static_cast<char*>(stack.TryAllocateOnTop(10));
    EXPECT_EQ(b, a + 1008 + 16);
    char* c = static_cast<char*>(stack.Allocate(20, 16));
    EXPECT_TRUE(stack.TryReleaseTop(c));
    EXPECT_FALSE(stack.TryReleaseTop(a));   // not the top: nothing happens
    EXPECT_FALSE(stack.TryReleaseTop(nullptr));
    // A's 1000 and B's 10 remain; C's 20 went with its release, and the two refused calls took
    // nothing off.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 1010u);
    stack.Deallocate(a);                    // marked below the top
    EXPECT_TRUE(stack.TryReleaseTop(b));    // reclaims b and a
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.TryAllocateOnTop(1), a);
}

// The inline bump places entries exactly as Allocate does, and refuses (changing nothing) what
// Allocate would send to the overflow allocator.
TEST(StackAllocator, TheInlineBumpMatchesAllocate)
{
    const size_t blockSize = 1000;          // not a multiple of 16
    StackAllocator viaAllocate(blockSize, "ALLOC_TEMP_THREAD");
    StackAllocator viaBump(blockSize, "ALLOC_TEMP_THREAD");
    char* firstExpected = nullptr;
    char* firstBumped = nullptr;
    // Header plus rounded size gives 32, 32, 32, 48, 16 and 320. A size of 0 still costs its
    // header.
    for (size_t size : {1, 15, 16, 17, 0, 300}) // 480 bytes with headers and rounding
    {
        char* expected = static_cast<char*>(viaAllocate.Allocate(size, 16));
        char* bumped = static_cast<char*>(viaBump.TryAllocateOnTop(size));
        ASSERT_NE(bumped, nullptr) << size;
        if (firstBumped == nullptr)
        {
            firstExpected = expected;
            firstBumped = bumped;
        }
        // The two stacks own different memory, so only distances from their first entries can be
        // compared.
        EXPECT_EQ(bumped - firstBumped, expected - firstExpected) << size;
    }
    EXPECT_EQ(viaBump.GetAllocatedMemorySize(), viaAllocate.GetAllocatedMemorySize());
    EXPECT_EQ(viaBump.GetOverheadSize(), viaAllocate.GetOverheadSize());
    EXPECT_EQ(viaBump.GetPeakAllocatedMemorySize(), viaAllocate.GetPeakAllocatedMemorySize());
    EXPECT_EQ(viaBump.TryAllocateOnTop(size_t(1) << 31), nullptr);
    // Rounding this size up to 16 would wrap round to 0, so a fit test on the rounded size alone
    // would accept it.
    EXPECT_EQ(viaBump.TryAllocateOnTop(size_t(-1)), nullptr);
    const uint64_t allocated = viaBump.GetAllocatedMemorySize();
    EXPECT_EQ(viaBump.TryAllocateOnTop(497), nullptr); // 16 + 512 > the 520 bytes left
    EXPECT_EQ(viaBump.GetAllocatedMemorySize(), allocated);
    // The first entry's header starts the block, 480 bytes are used and the new header takes 16.
    // 496 needs 512 of the 520 bytes left, so it fits where 497 didn't.
    EXPECT_EQ(viaBump.TryAllocateOnTop(496), firstBumped - 16 + 480 + 16);
}

// Each entry's header holds the previous entry's address: small alignments after an odd-sized entry
// must still leave it aligned for that (the sanitizer build reports a misaligned header).
TEST(StackAllocator, SmallAlignmentsKeepTheHeadersAligned)
{
    StackAllocator stack(k64KiB, "ALLOC_TEMP_THREAD");
    std::vector<void*> entries;
    for (int alignment : {1, 2, 4, 1})
    {
        entries.push_back(stack.Allocate(3, alignment));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(entries.back()) % alignof(void*), 0u) << alignment;
    }
    // Released from the last to the first, so that the entry being released is the top at that
    // moment.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        stack.Deallocate(*entry);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
}

TEST(StackAllocator, LargeAlignmentsWidenTheHeaderArea)
{
    StackAllocator stack(k64KiB, "ALLOC_TEMP_THREAD");
    char* first = static_cast<char*>(stack.Allocate(1, 16));
    char* aligned = static_cast<char*>(stack.Allocate(8, 32));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 32, 0u);
    // The gap has to hold a header area widened to 32 bytes, and aligning adds at most 31 more,
    // which keeps it below 64.
    EXPECT_GE(aligned - (first + 1), 32);
    EXPECT_LT(aligned - (first + 1), 64);
    stack.Deallocate(aligned);
    stack.Deallocate(first);
}

TEST(StackAllocator, MaintenanceGrowsTheStackToFitTheOverflowPeak)
{
    // Old size plus overflow comes to 165536 bytes, 1.5 MiB and 2.5 MiB. The grown size exceeds
    // that sum in these cases, and the last one, 3 MiB, shows that growth isn't always to a power
    // of two.
    struct Case { size_t blockSize; size_t overflow; size_t grown; };
    for (const Case& c : {Case{k64KiB, 100000, 262144}, Case{512 * 1024, 1024 * 1024, 2 * 1024 * 1024},
                          Case{512 * 1024, 2 * 1024 * 1024, 3 * 1024 * 1024}})
    {
        StackAllocator stack(c.blockSize, "ALLOC_TEMP_THREAD");
        void* big = stack.Allocate(c.overflow, 16);
        stack.FrameMaintenance(false);  // blocks are outstanding: nothing changes
        EXPECT_EQ(stack.GetBlockSize(), c.blockSize);
        stack.Deallocate(big);
        stack.FrameMaintenance(false);
        EXPECT_EQ(stack.GetBlockSize(), c.grown) << c.overflow;
        EXPECT_EQ(stack.GetReservedSizeTotal(), c.grown);
        EXPECT_EQ(stack.GetOverflowPeak(), 0);
        void* fits = stack.Allocate(c.overflow, 16);
        EXPECT_EQ(stack.GetOverflowBytes(), 0);
        stack.Deallocate(fits);
    }
}

TEST(StackAllocator, ResizeKeepsTheStackUsable)
{
    StackAllocator stack(k64KiB, "ALLOC_TEMP_THREAD");
    stack.Resize(256 * 1024);
    EXPECT_EQ(stack.GetReservedSizeTotal(), 256u * 1024);
    // More than the original 64 KiB, so an overflow count of zero shows that the new size is
    // really in use.
    void* block = stack.Allocate(200 * 1024, 16);
    EXPECT_EQ(stack.GetOverflowBytes(), 0);
    stack.Deallocate(block);
}

TEST(TLSAllocator, ServesOnlyThreadsThatHaveAStack)
{
    TLSAllocator<StackAllocator> temp("ALLOC_TEMP_THREAD");
    EXPECT_FALSE(temp.IsAssigned());
    EXPECT_EQ(temp.Allocate(16, 16), nullptr);

    // The test owns this memory and builds the allocator in place; ThreadInitialize only hands the
    // pointer to the current thread.
    void* storage = malloc(sizeof(StackAllocator));
    temp.ThreadInitialize(new (storage) StackAllocator(k64KiB, "ALLOC_TEMP_THREAD"));
    ASSERT_TRUE(temp.IsAssigned());
    void* block = temp.Allocate(100, 16);
    EXPECT_TRUE(temp.Contains(block));
    EXPECT_EQ(temp.GetAllocatedMemorySize(), 100u);
    EXPECT_EQ(temp.GetReservedSizeTotal(), k64KiB);

    // The wrapper object is shared but the stack behind it is per thread, so this thread can
    // neither see nor release the block.
    std::thread other([&] {
        EXPECT_FALSE(temp.IsAssigned());
        EXPECT_FALSE(temp.Contains(block));
        EXPECT_FALSE(temp.TryDeallocate(block));
        EXPECT_EQ(temp.Allocate(16, 16), nullptr);
    });
    other.join();

    EXPECT_TRUE(temp.TryDeallocate(block));
    EXPECT_FALSE(temp.TryDeallocate(&storage));
    // Clean-up releases the stack allocator's object through the memory manager: take it back first.
    StackAllocator* stack = temp.GetThreadAllocator();
    stack->~StackAllocator();
    // Empties this thread's slot before the storage is freed, so the wrapper isn't left pointing
    // at a destroyed allocator.
    temp.ThreadInitialize(nullptr);
    free(storage);
}

TEST(TLSAllocator, ASecondInstanceIsReported)
{
    TLSAllocator<StackAllocator> first("ALLOC_TEMP_THREAD");
    ConsoleCapture console;
    // The first instance is still alive here, and the capture has to be running already because
    // the constructor itself makes the report.
    TLSAllocator<StackAllocator> second("ALLOC_TEMP_THREAD");
    EXPECT_NE(console.Text().find("Only one instance of the TLS allocator is allowed because of TLS implementation"),
              std::string::npos);
}
