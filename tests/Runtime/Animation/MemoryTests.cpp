/*
 * Exercises three allocators through the addresses they return and the sizes they report. The
 * chained one carves requests out of a growing list of blocks and releases memory only on reset,
 * the in-place one hands out a buffer the caller owns, and the last one takes and returns single
 * blocks under a memory label. Each test builds its own allocator, so block counts and cursors
 * start fresh.
 */
#include "Runtime/Animation/sorvik/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>

using sorvik::memory::ChainedAllocator;
using sorvik::memory::InPlaceAllocator;
using sorvik::memory::SorvikAllocator;

namespace
{
    // The alignment is a divisor here, so it must not be zero.
    bool IsAligned(const void* address, uintptr_t alignment) { return reinterpret_cast<uintptr_t>(address) % alignment == 0; }
}

TEST(ChainedAllocator, FirstAllocationOpensOneBlockOfTheBlockSizeAtItsDataStart)
{
    ChainedAllocator allocator(4096);
    EXPECT_EQ(allocator.GetBlockCount(), 0);
    void* first = allocator.Allocate(100, 16);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(IsAligned(first, 16));
    EXPECT_EQ(allocator.GetBlockCount(), 1);
    EXPECT_EQ(allocator.GetTailCapacity(), 4096u);
    // The data start is where the cursor began: the whole capacity minus this allocation is left.
    EXPECT_EQ(allocator.GetTailBytesLeft(), 4096u - 100u);
}

TEST(ChainedAllocator, AnAllocationLargerThanTheBlockSizeGetsABlockOfItsOwnSize)
{
    ChainedAllocator allocator(4096);
    ASSERT_NE(allocator.Allocate(4000, 8), nullptr);
    // The first block has 96 bytes left of 4096, so 5000 needs a second block, which is sized by
    // the request because that exceeds the block size.
    uint8_t* large = static_cast<uint8_t*>(allocator.Allocate(5000, 8));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    EXPECT_EQ(allocator.GetTailCapacity(), 5000u);
    // Touches both ends of the allocation, since offset 4999 is the last byte of the 5000 reported
    // as capacity.
    large[0] = 1;
    large[4999] = 2;
}

TEST(ChainedAllocator, AddBlockSizesTheFirstBlockExactlyAndAllocationsReserveAlignmentSlack)
{
    struct Case
    {
        uint64_t size;
        int expectedBlocks;
        // The case of 200 ends with a tail of 4096, not 215, because a newly opened block is never
        // smaller than the block size.
        uint64_t expectedTailCapacity;
    };
    // 200 + 15 bytes of slack do not fit a block of 200; 180 + 15 do.
    for (const Case& c : {Case{200, 2, 4096}, Case{180, 1, 200}})
    {
        ChainedAllocator allocator(4096);
        allocator.AddBlock(200);
        EXPECT_EQ(allocator.GetTailCapacity(), 200u);
        EXPECT_NE(allocator.Allocate(c.size, 16), nullptr);
        EXPECT_EQ(allocator.GetBlockCount(), c.expectedBlocks) << c.size;
        EXPECT_EQ(allocator.GetTailCapacity(), c.expectedTailCapacity) << c.size;
    }
}

TEST(ChainedAllocator, AddBlockAfterTheFirstTakesAtLeastTheBlockSizeAndZeroAddsNothing)
{
    ChainedAllocator allocator(4096);
    allocator.AddBlock(0);
    EXPECT_EQ(allocator.GetBlockCount(), 0);
    allocator.AddBlock(64);
    allocator.AddBlock(64);
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    EXPECT_EQ(allocator.GetTailCapacity(), 4096u);
}

TEST(ChainedAllocator, DeallocateFreesNothingAndResetFreesEverything)
{
    ChainedAllocator allocator(4096);
    allocator.Reset();  // nothing to free
    void* first = allocator.Allocate(64, 8);
    allocator.Deallocate(first);
    void* second = allocator.Allocate(64, 8);
    EXPECT_NE(first, second);
    // The cursor only moves forward: 64 is already a multiple of 8, so the second address follows
    // with no padding, and the deallocated bytes are not reused.
    EXPECT_EQ(static_cast<uint8_t*>(second), static_cast<uint8_t*>(first) + 64);
    allocator.Allocate(10000, 8);
    allocator.Reset();
    EXPECT_EQ(allocator.GetBlockCount(), 0);
    // With no tail block left the query must still answer, and the allocation after it shows that
    // the allocator stays usable.
    EXPECT_EQ(allocator.GetTailBytesLeft(), 0u);
    EXPECT_NE(allocator.Allocate(8, 8), nullptr);
}

TEST(InPlaceAllocator, HandsOutTheBufferUpToItsEndAndThenRefuses)
{
    alignas(16) uint8_t buffer[64];
    InPlaceAllocator allocator(buffer, sizeof(buffer));
    EXPECT_EQ(allocator.Allocate(48, 16), buffer);
    // Ends exactly at the buffer's end.
    EXPECT_EQ(allocator.Allocate(16, 16), buffer + 48);
    EXPECT_EQ(allocator.Allocate(1, 1), nullptr);
}

TEST(InPlaceAllocator, ARefusedRequestLeavesTheCursor)
{
    alignas(16) uint8_t buffer[64];
    InPlaceAllocator allocator(buffer, sizeof(buffer));
    EXPECT_EQ(allocator.Allocate(1, 1), buffer);
    EXPECT_EQ(allocator.Allocate(64, 16), nullptr);
    // The cursor is still at 1, which rounds up to 4. Had the refused request kept its alignment
    // step to 16, this would return buffer + 16.
    EXPECT_EQ(allocator.Allocate(8, 4), buffer + 4);
}

TEST(SorvikAllocator, AllocatesAlignedMemoryAndIgnoresNull)
{
    SorvikAllocator allocator(kMemTempAlloc);
    void* block = allocator.Allocate(100, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(IsAligned(block, 64));
    allocator.Deallocate(block);
    allocator.Deallocate(nullptr);
}
