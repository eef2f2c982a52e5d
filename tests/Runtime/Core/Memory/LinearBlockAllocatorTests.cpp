#include "Runtime/Core/Memory/LinearBlockAllocator.h"

#include "MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(LinearBlockAllocator, BumpsWithinABlockAndOpensNewOnes)
{
    LinearBlockAllocator allocator(64, kMemTempAlloc);
    char* start = static_cast<char*>(allocator.Allocate(1, 1));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % 16, 0u);
    EXPECT_EQ(allocator.Allocate(4, 4), start + 4);
    EXPECT_EQ(allocator.Allocate(8, 16), start + 16);
    EXPECT_EQ(allocator.Allocate(40, 1), start + 24);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    // Does not fit the 64 bytes: a new block, starting at its beginning.
    char* second = static_cast<char*>(allocator.Allocate(8, 8));
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 16, 0u);
    // A request larger than the block size gets a block of its own size.
    char* large = static_cast<char*>(allocator.Allocate(200, 16));
    EXPECT_EQ(allocator.GetBlockCount(), 3u);
    large[199] = 1;

    // Reset keeps the first block and rewinds it.
    allocator.Reset(false);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(allocator.Allocate(16, 16), start + 0);
    allocator.Reset(true);
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    allocator.Reset(false);
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
}
