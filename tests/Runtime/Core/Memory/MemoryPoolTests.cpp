#include "Runtime/Core/Memory/MemoryPool.h"

#include "MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <vector>

#include <set>

TEST(MemoryPool, BlocksComeFromBubblesInAddressOrder)
{
    MemoryPool pool(false, "EventManager", 24, 4096, kMemPoolAlloc);
    EXPECT_EQ(pool.GetBlocksPerBubble(), 170);
    char* first = static_cast<char*>(pool.Allocate());
    EXPECT_EQ(pool.GetBubbleCount(), 1);
    std::set<char*> blocks{first};
    for (int i = 1; i < 170; ++i)
    {
        char* block = static_cast<char*>(pool.Allocate(24));
        EXPECT_EQ(block, first + 24 * i);
        blocks.insert(block);
    }
    EXPECT_EQ(pool.GetBubbleCount(), 1);
    char* next = static_cast<char*>(pool.Allocate());
    EXPECT_EQ(pool.GetBubbleCount(), 2);
    EXPECT_EQ(blocks.count(next), 0u);
}

TEST(MemoryPool, ReleasedBlocksAreReusedLastFreedFirst)
{
    MemoryPool pool(true, "QuadTreeNodeRenderer", 304, 32768, kMemPoolAlloc);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    pool.Deallocate(a);
    EXPECT_EQ(pool.Allocate(), a);
    pool.Deallocate(b);
    pool.Deallocate(a);
    EXPECT_EQ(pool.Allocate(), a);
    EXPECT_EQ(pool.Allocate(), b);
    pool.Deallocate(nullptr);
    EXPECT_NE(pool.Allocate(), nullptr);
}

TEST(MemoryPool, SizesAreCheckedAndRaised)
{
    MemoryPool small(false, "mempoolalloc", 4, 32768, kMemPoolAlloc);
    EXPECT_EQ(small.GetBlockSize(), 8u);
    char* a = static_cast<char*>(small.Allocate());
    EXPECT_EQ(static_cast<char*>(small.Allocate()), a + 8);

    MemoryPool pool(false, "EventManager", 24, 4096, kMemPoolAlloc);
    ConsoleCapture console;
    EXPECT_EQ(pool.Allocate(32), nullptr);
    EXPECT_NE(console.Text().find("requested larger amount than block size! requested: 32, blocksize: 24"), std::string::npos);
    EXPECT_EQ(pool.GetBubbleCount(), 0);

    // A bubble is never smaller than one block.
    MemoryPool tiny(false, "mempoolalloc", 64, 16, kMemPoolAlloc);
    EXPECT_EQ(tiny.GetBlocksPerBubble(), 1);
    char* x = static_cast<char*>(tiny.Allocate());
    char* y = static_cast<char*>(tiny.Allocate());
    EXPECT_EQ(tiny.GetBubbleCount(), 2);
    memset(x, 1, 64);
    memset(y, 2, 64);
    EXPECT_EQ(x[63], 1);
}

TEST(MemoryPool, TheRegistryDestroysRegisteredPoolsAtShutdown)
{
#if VORNA_SYSTEM_ALLOCATOR
    GTEST_SKIP() << "the memory manager routes to the system heap in this build";
#endif
    // The pools, their bubbles and the registry come from one allocator, whose count of allocated bytes
    // shows what shutdown gave back: three bubbles and more, not just the registry's own table.
    const int kPools = 3, kBubbleSize = 32768;
    MemoryPoolRegistryStartup();
    BaseAllocator* allocator = nullptr;
    for (int i = 0; i < kPools; ++i)
    {
        void* storage = AllocateWithLabel(sizeof(MemoryPool), 16, kMemPoolAlloc, kAllocateOptionNone, "", __LINE__);
        MemoryPool* pool = new (storage) MemoryPool(false, "mempoolalloc", 32, kBubbleSize, kMemPoolAlloc);
        void* block = pool->Allocate();
        allocator = GetMemoryManager().GetAllocatorContainingPtr(block);
        ASSERT_NE(allocator, nullptr);
        ASSERT_EQ(GetMemoryManager().GetAllocatorContainingPtr(pool), allocator);
        RegisterMemoryPool(pool);
    }
    const uint64_t registered = allocator->GetAllocatedMemorySize();
    MemoryPoolRegistryShutdown();
    const uint64_t released = registered - allocator->GetAllocatedMemorySize();
    EXPECT_GE(released, uint64_t(kPools) * (kBubbleSize + sizeof(MemoryPool)));

    const uint64_t afterShutdown = allocator->GetAllocatedMemorySize();
    MemoryPoolRegistryShutdown(); // a second shutdown finds nothing to do
    EXPECT_EQ(allocator->GetAllocatedMemorySize(), afterShutdown);
}

// A subsystem's general pool is made and registered on its first use and kept until the registry's
// shutdown destroys it; the next use after that makes a new one.
TEST(MemoryPool, GeneralPoolsLiveInTheRegistry)
{
    MemoryPoolRegistryStartup();
    GeneralMemoryPool general(48);
    MemoryPool* pool = general.Get();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(general.Get(), pool);
    EXPECT_EQ(pool->GetBlockSize(), 48u);
    EXPECT_EQ(pool->GetBlocksPerBubble(), GeneralMemoryPool::kBubbleSize / 48);
    EXPECT_NE(pool->Allocate(), nullptr);
    MemoryPoolRegistryShutdown();
    MemoryPool* renewed = general.Get();
    ASSERT_NE(renewed, nullptr);
    EXPECT_EQ(renewed->GetBubbleCount(), 0) << "a new pool, not the one the shutdown destroyed";
    MemoryPoolRegistryShutdown();
}

// Containers on a general pool: nodes that fit its blocks come from it (and are reused once released),
// other requests from the heap; a block of a pool that the registry's shutdown destroyed is not handed to
// the pool made after it.
static GeneralMemoryPool gTestNodePool(32);

TEST(MemoryPool, ContainersOnAGeneralPool)
{
    using Allocator = GeneralPoolAllocator<int64_t, &gTestNodePool>;
    MemoryPoolRegistryStartup();
    std::list<int64_t, Allocator> list{1, 2};
    MemoryPool* pool = gTestNodePool.Get();
    EXPECT_TRUE(pool->Owns(&list.front()));
    EXPECT_TRUE(pool->Owns(&list.back()));
    const int64_t* first = &list.front();
    list.pop_front();
    list.push_back(3);
    EXPECT_EQ(&list.back(), first);
    std::vector<int64_t, Allocator> array(100, 7);
    EXPECT_FALSE(pool->Owns(array.data()));
    list.clear();

    Allocator allocator;
    int64_t* kept = allocator.allocate(1);
    MemoryPoolRegistryShutdown();
    MemoryPoolRegistryStartup();
    allocator.deallocate(kept, 1);
    int64_t* fresh = allocator.allocate(1);
    EXPECT_TRUE(gTestNodePool.Get()->Owns(fresh));
    EXPECT_EQ(gTestNodePool.Get()->GetBubbleCount(), 1);
    allocator.deallocate(fresh, 1);
    MemoryPoolRegistryShutdown();
}

// A class's pool: made on its first allocation when the start-up callbacks have not made it, blocks
// reused last-freed first, destroyed by the shutdown callbacks (releases after that are ignored) and made
// again by the next start-up.
TEST(MemoryPool, ClassPoolsFollowTheStartupAndShutdownCallbacks)
{
    static ClassMemoryPool classPool("FarmAnimal", 40, 4096, kMemPoolAlloc);
    ClassMemoryPool::DestroyAll();
    EXPECT_EQ(classPool.GetPool(), nullptr);
    void* first = classPool.Allocate(40);
    ASSERT_NE(classPool.GetPool(), nullptr);
    EXPECT_EQ(classPool.GetPool()->GetBlockSize(), 40u);
    void* second = classPool.Allocate(24);
    EXPECT_EQ(static_cast<char*>(second), static_cast<char*>(first) + 40);
    classPool.Deallocate(first);
    EXPECT_EQ(classPool.Allocate(40), first);
    {
        ConsoleCapture reports;
        EXPECT_THROW(classPool.Allocate(41), std::bad_alloc);
    }

    ClassMemoryPool::DestroyAll();
    EXPECT_EQ(classPool.GetPool(), nullptr);
    classPool.Deallocate(second);  // its block went with the pool
    ClassMemoryPool::CreateAll();
    ASSERT_NE(classPool.GetPool(), nullptr);
    EXPECT_EQ(classPool.GetPool()->GetBubbleCount(), 0);
    ClassMemoryPool::DestroyAll();
}

TEST(IndexFreeList, HandsOutSlotsFromOneAndReusesReleasedOnes)
{
    IndexFreeList slots;
    EXPECT_EQ(slots.Allocate(), 1u);
    EXPECT_EQ(slots.Allocate(), 2u);
    EXPECT_EQ(slots.Allocate(), 3u);
    slots.Release(2);
    EXPECT_EQ(slots.Allocate(), 2u);
    EXPECT_EQ(slots.Allocate(), 4u);
    for (uint32_t expected = 5; expected < 100; ++expected)
        ASSERT_EQ(slots.Allocate(), expected);
}
