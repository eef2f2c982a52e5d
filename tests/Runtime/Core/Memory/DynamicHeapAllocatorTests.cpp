/*
 * Tests the pooled heap and, separately, the TLSF functions that manage blocks within one region
 * of memory. The heap tests watch GetReservedSizeTotal, which shows when a pool or large block is
 * taken and returned, and several release every block so that the total must end at 0. The TLSF
 * tests keep their region in a vector and use tlsf_check, tlsf_block_size and tlsf_walk_heap to
 * compare the heap's state with exact block sizes.
 */
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/Tlsf.h"

#include "MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

typedef DynamicHeapAllocator<LowLevelAllocator> HeapAllocator;

namespace
{
    const uint32_t kPoolSize = 1024 * 1024;

    // GoogleTest builds a fresh fixture for each test, so each one starts with no pools and its
    // reserved sizes can be stated as absolute numbers.
    struct HeapFixture : ::testing::Test
    {
        HeapAllocator heap{kPoolSize, 0, true, "ALLOC_FALLBACK"};
    };
}

TEST(DynamicHeapAllocator, WorkingSizeRoundsToTheSizeClass)
{
    struct Case { size_t size; int alignment; size_t expected; };
    // 19 bytes are added before rounding: 980 becomes 999, then 1008 = 63 * 16, and 4981 becomes
    // 5000, then 5120 = 40 * 128. The rounding step grows with the size.
    const Case cases[] = {
        {10, 16, 29},       // below 33: not rounded
        {96, 16, 116},      // 115 -> multiple of 2
        {980, 16, 1008},    // 999 -> multiple of 16
        {81, 16, 100},      // exactly a multiple of 2
        {4981, 16, 5120},   // 5000 -> multiple of 128
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeapAllocator::WorkingSize(c.size, c.alignment), c.expected) << c.size;
}

TEST_F(HeapFixture, PoolsAreCreatedForSmallRequestsAndReturnedWhenEmpty)
{
    // Five requests add up to 1000 KiB, less than the 1024 KiB pool, yet only four fit, because
    // blocks are rounded up and carry overhead.
    void* block = heap.Allocate(200 * 1024, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heap.GetReservedSizeTotal(), kPoolSize);
    void* second = heap.Allocate(200 * 1024, 16);
    void* third = heap.Allocate(200 * 1024, 16);
    void* fourth = heap.Allocate(200 * 1024, 16);
    void* fifth = heap.Allocate(200 * 1024, 16); // the first pool is full: a second one
    EXPECT_EQ(heap.GetReservedSizeTotal(), 2u * kPoolSize);
    EXPECT_TRUE(heap.Contains(fifth));
    // The first block stays alive to hold its pool, so only the pool of the fifth is given back
    // here.
    for (void* b : {second, third, fourth, fifth})
        heap.Deallocate(b);
    EXPECT_EQ(heap.GetReservedSizeTotal(), kPoolSize);
    heap.Deallocate(block);
    EXPECT_EQ(heap.GetReservedSizeTotal(), 0u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_FALSE(heap.Contains(block));
}

TEST_F(HeapFixture, RequestsOfHalfAPoolAndMoreBecomeLargeBlocks)
{
    void* large = heap.Allocate(600 * 1024, 16);  // no pool yet, and too big to start one
    void* small = heap.Allocate(64, 16);
    const uint64_t reserved = kPoolSize;
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(heap.GetReservedSizeTotal(), reserved + 600 * 1024);
    EXPECT_TRUE(heap.Contains(large));
    // Large blocks are found by their start address only, unlike pools, which answer for addresses
    // inside them as well.
    EXPECT_FALSE(heap.Contains(static_cast<char*>(large) + 16));
    EXPECT_EQ(heap.GetPtrSize(large), 600u * 1024);

    static_cast<char*>(large)[1000] = 9;
    char* moved = static_cast<char*>(heap.Reallocate(large, 700 * 1024, 16));  // now fits the pool
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved[1000], 9);
    // The move has copied the contents and released the large block, leaving just the pool that
    // small opened.
    EXPECT_EQ(heap.GetReservedSizeTotal(), reserved);
    heap.Deallocate(moved);
    heap.Deallocate(small);
}

TEST_F(HeapFixture, AQuarterPoolRequestSkipsOlderPoolsButGetsANewOne)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.push_back(heap.Allocate(200 * 1024, 16));
    heap.Deallocate(blocks[1]);
    heap.Deallocate(blocks[2]);
    blocks.erase(blocks.begin() + 1, blocks.begin() + 3);
    blocks.push_back(heap.Allocate(200 * 1024, 16));   // fits the front pool
    EXPECT_EQ(heap.GetReservedSizeTotal(), kPoolSize);
    blocks.push_back(heap.Allocate(300 * 1024, 16));   // would fit too, but is not tried there
    EXPECT_EQ(heap.GetReservedSizeTotal(), 2u * kPoolSize);
    for (void* b : blocks)
        heap.Deallocate(b);
    EXPECT_EQ(heap.GetReservedSizeTotal(), 0u);
}

TEST_F(HeapFixture, ARequestThatFitsAnOlderPoolIsServedThere)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i) // four blocks fill a pool: two full pools, the newer one in front
        blocks.push_back(heap.Allocate(200 * 1024, 16));
    EXPECT_EQ(heap.GetReservedSizeTotal(), 2u * kPoolSize);
    heap.Deallocate(blocks[1]);
    heap.Deallocate(blocks[2]);  // room in the older pool only
    void* again = heap.Allocate(210 * 1024, 16);
    EXPECT_EQ(heap.GetReservedSizeTotal(), 2u * kPoolSize);
    // Nearness to block 0 is taken as the sign that the older pool served the request; the
    // unchanged reserved total already rules out a third pool.
    const ptrdiff_t distance = static_cast<char*>(again) - static_cast<char*>(blocks[0]);
    EXPECT_LT(std::abs(distance), static_cast<ptrdiff_t>(kPoolSize));
    // The new block takes over slot 1 and the stale slot 2 is erased, so the cleanup loop frees
    // each live block once.
    blocks[1] = again;
    blocks.erase(blocks.begin() + 2);
    for (void* b : blocks)
        heap.Deallocate(b);
    EXPECT_EQ(heap.GetReservedSizeTotal(), 0u);
}

TEST_F(HeapFixture, ContainsAnyAddressInsideAPool)
{
    char* block = static_cast<char*>(heap.Allocate(64, 16));
    EXPECT_TRUE(heap.Contains(block));
    EXPECT_TRUE(heap.Contains(block + 16));
    int onStack = 0;
    EXPECT_FALSE(heap.Contains(&onStack));
    heap.Deallocate(block);
}

TEST_F(HeapFixture, RandomTrafficKeepsTheHeapConsistentAndTheContents)
{
    std::mt19937 random(1234);
    struct Live { unsigned char* block; size_t size; unsigned char tag; };
    std::vector<Live> live;
    for (int step = 0; step < 4000; ++step)
    {
        const int action = random() % 3;
        if (action == 0 || live.empty())
        {
            // About one request in eight may reach 200000 bytes and the others stay at 600 or
            // less, which mixes pool growth with reuse of small blocks.
            const size_t size = 1 + random() % (random() % 8 == 0 ? 200000 : 600);
            const int alignment = 16 << (random() % 3);
            unsigned char* block = static_cast<unsigned char*>(heap.Allocate(size, alignment));
            ASSERT_NE(block, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
            // The tag fills the whole block, so an overlap with a neighbour or a bad copy can show
            // up later as a wrong first or last byte.
            const unsigned char tag = static_cast<unsigned char>(step);
            memset(block, tag, size);
            live.push_back({block, size, tag});
        }
        else
        {
            const size_t index = random() % live.size();
            Live& entry = live[index];
            ASSERT_EQ(entry.block[0], entry.tag);
            ASSERT_EQ(entry.block[entry.size - 1], entry.tag);
            if (action == 1)
            {
                heap.Deallocate(entry.block);
                live.erase(live.begin() + index);
            }
            else
            {
                const size_t size = 1 + random() % 3000;
                unsigned char* block = static_cast<unsigned char*>(heap.Reallocate(entry.block, size, 16));
                ASSERT_NE(block, nullptr);
                // Only the bytes common to both sizes survive: going from 600 to 50 checks index
                // 49, and so does going from 50 to 600.
                ASSERT_EQ(block[std::min(size, entry.size) - 1], entry.tag);
                memset(block, entry.tag, size);
                entry = {block, size, entry.tag};
            }
        }
    }
    uint32_t freeBlocks[32], usedBlocks[32] = {};
    heap.CollectFreeBlockStatistics(freeBlocks, 32);
    heap.CollectUsedBlockStatistics(usedBlocks, 32);
    uint32_t used = 0;
    for (uint32_t count : usedBlocks)
        used += count;
    EXPECT_GT(used, 0u);
    EXPECT_TRUE(heap.CheckIntegrity());
    // The allocated size counts requested bytes alone, without rounding, alignment padding or
    // headers.
    size_t total = 0;
    for (const Live& entry : live)
        total += entry.size;
    EXPECT_EQ(heap.GetAllocatedMemorySize(), total);
    for (const Live& entry : live)
        heap.Deallocate(entry.block);
    EXPECT_EQ(heap.GetReservedSizeTotal(), 0u);
}

TEST_F(HeapFixture, ReleasingAnUnknownPointerIsReportedAndFreesNothing)
{
    void* block = heap.Allocate(64, 16);
    // A block of the same layout that the heap does not own.
    alignas(16) char foreign[64] = {};
    // The header word goes into the 4 bytes right before the pretend block, at 28 to 31, and holds
    // 16 shifted up one bit. Deallocate then has a header to read but no block of its own to match
    // the pointer with.
    const uint32_t header = 16u << 1;
    memcpy(foreign + 28, &header, 4);
    ConsoleCapture console;
    heap.Deallocate(foreign + 32);
    EXPECT_NE(console.Text().find("Could not find reallocpointer in LargeAllocationlist"), std::string::npos);
    EXPECT_TRUE(heap.Contains(block));
    heap.Deallocate(block);
}

TEST(Tlsf, RegionsBelowTheMinimumAreRefused)
{
    std::vector<uint64_t> memory(kTlsfMinimumRegion / 8 + 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(tlsf_create(memory.data(), kTlsfMinimumRegion - 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tlsf_create: Pool size must be at least 6576 bytes.\n");

    // The allocator's own data takes 6552 bytes, so a 6576-byte region leaves 24, room for one
    // block of the smallest size and nothing after it.
    tlsf_t tlsf = tlsf_create(memory.data(), kTlsfMinimumRegion);
    ASSERT_NE(tlsf, nullptr);
    void* only = tlsf_malloc(tlsf, 24);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(tlsf_malloc(tlsf, 8), nullptr);
    tlsf_free(tlsf, only);
    EXPECT_EQ(tlsf_check(tlsf), 0);
}

TEST(Tlsf, RoundsRequestsAndRefusesImpossibleOnes)
{
    std::vector<uint64_t> memory(64 * 1024);
    tlsf_t tlsf = tlsf_create(memory.data(), memory.size() * 8);
    struct Case { size_t request; size_t blockSize; };
    // Sizes are rounded up to a multiple of 8, with a floor of 24.
    for (const Case& c : {Case{1, 24}, Case{24, 24}, Case{25, 32}, Case{100, 104}})
    {
        void* p = tlsf_malloc(tlsf, c.request);
        EXPECT_EQ(tlsf_block_size(p), c.blockSize) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        tlsf_free(tlsf, p);
    }
    EXPECT_EQ(tlsf_malloc(tlsf, 0), nullptr);
    EXPECT_EQ(tlsf_malloc(tlsf, size_t(1) << 32), nullptr);
    EXPECT_EQ(tlsf_check(tlsf), 0);
}

TEST(Tlsf, ReallocationGrowsInPlaceWhenTheNextBlockIsFree)
{
    std::vector<uint64_t> memory(64 * 1024);
    tlsf_t tlsf = tlsf_create(memory.data(), memory.size() * 8);
    char* a = static_cast<char*>(tlsf_malloc(tlsf, 100));
    memset(a, 7, 100);
    // The free block directly after a is absorbed, so the address stays the same; once b sits
    // there, growth has to move the contents.
    EXPECT_EQ(tlsf_realloc(tlsf, a, 1000), a);
    char* b = static_cast<char*>(tlsf_malloc(tlsf, 100));
    char* moved = static_cast<char*>(tlsf_realloc(tlsf, a, 5000)); // b is in the way
    EXPECT_NE(moved, a);
    EXPECT_EQ(moved[99], 7);
    EXPECT_EQ(tlsf_realloc(tlsf, moved, 50), moved);
    EXPECT_EQ(tlsf_check(tlsf), 0);
    tlsf_free(tlsf, b);
    tlsf_free(tlsf, moved);
    int blocks = 0;
    tlsf_walk_heap(tlsf, [](void*, size_t, int used, void* count) { ++*static_cast<int*>(count); EXPECT_EQ(used, 0); }, &blocks);
    EXPECT_EQ(blocks, 1); // everything merged back into one free block
}

namespace
{
    struct WalkedBlock
    {
        size_t size;
        bool used;
        bool operator==(const WalkedBlock&) const = default;
    };

    // The heap's blocks in address order.
    std::vector<WalkedBlock> Blocks(tlsf_t tlsf)
    {
        std::vector<WalkedBlock> blocks;
        tlsf_walk_heap(tlsf, [](void*, size_t size, int used, void* out) {
            static_cast<std::vector<WalkedBlock>*>(out)->push_back({size, used != 0});
        }, &blocks);
        return blocks;
    }

    // Layouts become text such as 104u 58872f, with u for used and f for free, so that a mismatch
    // prints readable sizes.
    std::string Describe(const std::vector<WalkedBlock>& blocks)
    {
        std::string text;
        for (const WalkedBlock& b : blocks)
            text += std::to_string(b.size) + (b.used ? "u " : "f ");
        return text;
    }
}

// Splits and merges in each position the free lists can be in: the remainder of a split keeping its
// size class or dropping to another, a released block merging with a free neighbour that heads its
// list, that sits behind another block of its class, or on both sides. After every step the lists and
// bitmaps must agree with the blocks, laid out as a first fit in address order leaves them.
TEST(Tlsf, SplitsAndMergesKeepTheFreeListsConsistent)
{
    std::vector<uint64_t> memory(8 * 1024);
    tlsf_t tlsf = tlsf_create(memory.data(), memory.size() * 8);
    ASSERT_EQ(Blocks(tlsf), (std::vector<WalkedBlock>{{58984, false}}));

    auto expect = [&](const std::vector<WalkedBlock>& blocks, const char* step) {
        EXPECT_EQ(tlsf_check(tlsf), 0) << step;
        EXPECT_EQ(Describe(Blocks(tlsf)), Describe(blocks)) << step;
    };
    // Each split costs 8 bytes: 100 rounds to 104, and 58984 - 104 - 8 = 58872 remains. The next
    // two leave 58872 - 58000 - 8 = 864 and 864 - 400 - 8 = 456.
    void* a = tlsf_malloc(tlsf, 100);
    expect({{104, true}, {58872, false}}, "remainder keeps its class");
    void* b = tlsf_malloc(tlsf, 58000);
    expect({{104, true}, {58000, true}, {864, false}}, "remainder drops to a small class");
    void* c = tlsf_malloc(tlsf, 400);
    expect({{104, true}, {58000, true}, {400, true}, {456, false}}, "small remainder changes class");
    EXPECT_EQ(static_cast<char*>(c) - static_cast<char*>(b), 58008);
    tlsf_free(tlsf, b);
    expect({{104, true}, {58000, false}, {400, true}, {456, false}}, "no free neighbour");
    // A merge wins the 8 bytes back at each join: 58000 + 8 + 400 + 8 + 456 = 58872.
    tlsf_free(tlsf, c);
    expect({{104, true}, {58872, false}}, "merged on both sides into another class");
    tlsf_free(tlsf, a);
    expect({{58984, false}}, "merged with the head of its own class");

    void* p[5];
    for (void*& block : p)
        block = tlsf_malloc(tlsf, 100);
    // p[2] keeps these two apart, so they stay separate blocks of one class, with p[3], freed
    // last, at the head of the list.
    tlsf_free(tlsf, p[1]);
    tlsf_free(tlsf, p[3]);
    // Released blocks of one class are taken back last in, first out.
    void* again = tlsf_malloc(tlsf, 100);
    EXPECT_EQ(again, p[3]);
    tlsf_free(tlsf, again);
    tlsf_free(tlsf, p[0]); // its free neighbour p[1] is not the head of its list
    expect({{216, false}, {104, true}, {104, false}, {104, true}, {58424, false}}, "neighbour behind another block");
    // Freeing p[2] joins three pieces: 216 + 8 + 104 + 8 + 104 = 440.
    tlsf_free(tlsf, p[2]);
    expect({{440, false}, {104, true}, {58424, false}}, "merged on both sides");
    tlsf_free(tlsf, p[4]);
    expect({{58984, false}}, "all merged");
}
