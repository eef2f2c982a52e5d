#include "Runtime/Core/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/VornaDefaultAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

typedef VornaDefaultAllocator<LowLevelAllocator> DefaultAllocator;

TEST(VornaDefaultAllocator, CountsABlockWithItsFlatOverhead)
{
    DefaultAllocator allocator("ALLOC_DEFAULT");
    void* warm = allocator.Allocate(8, 16); // creates the map tables for this heap region
    const uint64_t overheadBefore = allocator.GetOverheadSize();

    void* block = allocator.Allocate(100, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(allocator.GetPtrSize(block), 100u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 108u);
    EXPECT_EQ(allocator.GetReservedSizeTotal(), 100u + 19 + 8 + 19);
    EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), 108u);
    EXPECT_EQ(allocator.GetAllocationHeader(block), block);
    // A leaf covers 8 KiB, a lower table 256 KiB, a middle table 32 MiB: the block may have needed new ones.
    const uint64_t tables = allocator.GetOverheadSize() - overheadBefore - 19;
    const uint64_t leaf = AllocationAddressMap::kLeafBytes;
    const uint64_t lower = leaf + AllocationAddressMap::kLowerTableBytes;
    const uint64_t middle = lower + AllocationAddressMap::kMiddleTableBytes;
    EXPECT_TRUE(tables == 0 || tables == leaf || tables == lower || tables == middle ||
                tables == middle + AllocationAddressMap::kRootTableBytes) << tables;

    allocator.Deallocate(block);
    allocator.Deallocate(warm);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetReservedSizeTotal(), 0u);
    EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), 108u);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
}

TEST(VornaDefaultAllocator, ContainsOnlyLiveBlockStarts)
{
    DefaultAllocator allocator("ALLOC_DEFAULT");
    char* block = static_cast<char*>(allocator.Allocate(64, 16));
    EXPECT_TRUE(allocator.Contains(block));
    EXPECT_FALSE(allocator.Contains(block + 16));
    int onStack = 0;
    EXPECT_FALSE(allocator.Contains(&onStack));
    EXPECT_FALSE(allocator.Contains(nullptr));
    allocator.Deallocate(block);
    EXPECT_FALSE(allocator.Contains(block));
}

TEST(VornaDefaultAllocator, ReleasingTheLastBlockOfALeafFreesTheLeaf)
{
    DefaultAllocator allocator("ALLOC_DEFAULT");
    void* block = allocator.Allocate(16, 16);
    const uint64_t overhead = allocator.GetOverheadSize();
    allocator.Deallocate(block);
    // No other block of this allocator shares the block's 8 KiB range.
    EXPECT_EQ(overhead - allocator.GetOverheadSize(), 19u + AllocationAddressMap::kLeafBytes);
}

TEST(VornaDefaultAllocator, HonoursEveryAlignment)
{
    DefaultAllocator allocator("ALLOC_DEFAULT");
    for (int alignment : {16, 32, 64, 128, 4096})
    {
        std::vector<void*> blocks;
        for (size_t size : {1, 17, 100, 1000})
        {
            void* block = allocator.Allocate(size, alignment);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
            EXPECT_EQ(allocator.GetPtrSize(block), size);
            memset(block, 0xAB, size);
            blocks.push_back(block);
        }
        for (void* block : blocks)
            allocator.Deallocate(block);
    }
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(VornaDefaultAllocator, ReallocationKeepsContentsAndOwnership)
{
    DefaultAllocator allocator("ALLOC_DEFAULT");
    for (int alignment : {16, 64})
    {
        unsigned char* block = static_cast<unsigned char*>(allocator.Allocate(100, alignment));
        for (int i = 0; i < 100; ++i)
            block[i] = static_cast<unsigned char>(i);
        unsigned char* grown = static_cast<unsigned char*>(allocator.Reallocate(block, 100000, alignment));
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % alignment, 0u);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(grown[i], i);
        EXPECT_EQ(allocator.GetPtrSize(grown), 100000u);
        EXPECT_TRUE(allocator.Contains(grown));
        EXPECT_TRUE(grown == block || !allocator.Contains(block));
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), 100000u);
        allocator.Deallocate(grown);
    }
}

TEST(VornaDefaultAllocator, RefusesBlocksTheHeaderCannotDescribe)
{
    DefaultAllocator allocator("ALLOC_DEFAULT");
    EXPECT_EQ(allocator.Allocate(size_t(1) << 31, 16), nullptr);
    void* block = allocator.Allocate(10, 16);
    EXPECT_EQ(allocator.Reallocate(block, size_t(1) << 31, 16), nullptr);
    EXPECT_TRUE(allocator.Contains(block));
    EXPECT_EQ(allocator.GetPtrSize(block), 10u);
    allocator.Deallocate(block);
}

TEST(IphoneNewLabelAllocator, TracksItsBlocksExactly)
{
    IphoneNewLabelAllocator allocator("IOS new_delete");
    for (int alignment : {16, 64, 256})
    {
        char* block = static_cast<char*>(allocator.Allocate(40, alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        EXPECT_TRUE(allocator.Contains(block));
        EXPECT_FALSE(allocator.Contains(block + 16));
        EXPECT_EQ(allocator.GetPtrSize(block), 40u);
        EXPECT_EQ(allocator.GetMallocSize(block), 40u);
        allocator.Deallocate(block);
        EXPECT_FALSE(allocator.Contains(block));
    }
    // A block of the system heap that this allocator did not hand out is not claimed.
    void* foreign = malloc(64);
    EXPECT_FALSE(allocator.Contains(foreign));
    EXPECT_FALSE(allocator.TryDeallocate(foreign));
    free(foreign);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetReservedSizeTotal(), 0u);
}

TEST(IphoneNewLabelAllocator, ReallocationKeepsContentsAtAnyAlignmentAndSize)
{
    IphoneNewLabelAllocator allocator("IOS new_delete");
    char* block = static_cast<char*>(allocator.Allocate(5, 16));
    memcpy(block, "abcde", 5);
    char* grown = static_cast<char*>(allocator.Reallocate(block, 5000, 128));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 128, 0u);
    EXPECT_EQ(memcmp(grown, "abcde", 5), 0);
    char* empty = static_cast<char*>(allocator.Reallocate(grown, 0, 16));
    ASSERT_NE(empty, nullptr); // a size of 0 still gives a block
    EXPECT_EQ(allocator.GetPtrSize(empty), 0u);
    allocator.Deallocate(empty);
}

// The map remembers the lower table it used last; addresses that differ only above bit 18 (another
// 256 KiB range, another 4 GiB window) must still reach their own tables.
TEST(AllocationAddressMap, AddressesInOtherRangesAreTrackedApart)
{
    AllocatorCounter overhead;
    AllocationAddressMap map(&overhead);
    const uintptr_t base = uintptr_t(0x12345) << 20;
    const uintptr_t others[] = {base + (uintptr_t(1) << 18), base + (uintptr_t(1) << 25), base + (uintptr_t(1) << 32)};
    auto at = [](uintptr_t address) { return reinterpret_cast<const void*>(address); };

    ASSERT_TRUE(map.Insert(at(base)));
    for (uintptr_t other : others)
    {
        EXPECT_FALSE(map.Contains(at(other))) << std::hex << other;
        ASSERT_TRUE(map.Insert(at(other)));
        EXPECT_TRUE(map.Contains(at(base)));
        EXPECT_TRUE(map.Contains(at(other)));
    }
    const uint64_t withAll = overhead.Get();
    for (uintptr_t other : others)
    {
        EXPECT_TRUE(map.Remove(at(other)));
        EXPECT_FALSE(map.Contains(at(other)));
        EXPECT_FALSE(map.Remove(at(other)));
        EXPECT_TRUE(map.Contains(at(base)));
    }
    EXPECT_EQ(withAll - overhead.Get(), 3u * AllocationAddressMap::kLeafBytes);
    EXPECT_TRUE(map.Remove(at(base)));
    EXPECT_FALSE(map.Contains(at(base)));
}

// An emptied leaf stays as the spare: reused where it was emptied, moved to the next range that needs a
// leaf, or released when another leaf empties first. Overhead counts only the leaves in use throughout.
TEST(AllocationAddressMap, TheSpareLeafIsReusedInPlaceOrElsewhereAndCountedOnlyInUse)
{
    AllocatorCounter overhead;
    AllocationAddressMap map(&overhead);
    const uintptr_t base = uintptr_t(0x2345) << 20;
    const uintptr_t sameLeaf = base + 0x40;
    const uintptr_t nextLeaf = base + 0x2000;           // the next 8 KiB, same lower table
    const uintptr_t otherLower = base + (uintptr_t(3) << 18);
    auto at = [](uintptr_t address) { return reinterpret_cast<const void*>(address); };
    const uint64_t leaf = AllocationAddressMap::kLeafBytes;

    ASSERT_TRUE(map.Insert(at(base)));
    const uint64_t withOneLeaf = overhead.Get();
    // Each step inserts one address and then removes the one live before it, so one leaf is in use
    // between steps while the spare stays in place or moves between ranges. Tables above the leaves
    // stay once made: the step into otherLower adds a lower table for good.
    struct Step { uintptr_t insert; uintptr_t remove; uint64_t lowerTables; };
    const uint64_t lowerTable = AllocationAddressMap::kLowerTableBytes;
    uintptr_t live = base;
    for (const Step& step : {Step{sameLeaf, base, 0}, Step{nextLeaf, sameLeaf, 0}, Step{otherLower, nextLeaf, lowerTable},
                             Step{base, otherLower, lowerTable}, Step{nextLeaf, base, lowerTable}})
    {
        ASSERT_TRUE(map.Insert(at(step.insert)));
        EXPECT_TRUE(map.Remove(at(step.remove)));
        EXPECT_FALSE(map.Contains(at(step.remove))) << std::hex << step.remove;
        EXPECT_FALSE(map.Remove(at(step.remove)));
        EXPECT_TRUE(map.Contains(at(step.insert)));
        EXPECT_EQ(overhead.Get(), withOneLeaf + step.lowerTables) << std::hex << step.insert;
        live = step.insert;
    }
    const uint64_t oneLeafInUse = overhead.Get();
    EXPECT_TRUE(map.Remove(at(live)));
    EXPECT_EQ(oneLeafInUse - overhead.Get(), leaf);

    // Two leaves emptied in turn: the first spare is released, the second kept; all ranges still work.
    ASSERT_TRUE(map.Insert(at(base)));
    ASSERT_TRUE(map.Insert(at(otherLower)));
    EXPECT_EQ(overhead.Get() - (oneLeafInUse - leaf), 2 * leaf);
    EXPECT_TRUE(map.Remove(at(base)));
    EXPECT_TRUE(map.Remove(at(otherLower)));
    EXPECT_EQ(overhead.Get(), oneLeafInUse - leaf);
    for (uintptr_t address : {base, nextLeaf, otherLower, sameLeaf})
        EXPECT_FALSE(map.Contains(at(address))) << std::hex << address;
    ASSERT_TRUE(map.Insert(at(nextLeaf)));
    ASSERT_TRUE(map.Insert(at(base + 0x10)));
    EXPECT_TRUE(map.Contains(at(base + 0x10)));
    EXPECT_FALSE(map.Contains(at(base)));
    EXPECT_EQ(overhead.Get(), oneLeafInUse + leaf);
}
