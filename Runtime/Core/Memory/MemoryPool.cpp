/*
 * Serves fixed-size blocks from larger chunks by threading a free list through the unused blocks,
 * and hands out integer slots by a similar scheme. An empty free list makes Allocate add a bubble;
 * a release pushes the block to the front of the list, and the bubble stays with the pool. Pools
 * made by GeneralMemoryPool go into a registry whose shutdown destroys them and advances a
 * generation number, which tells a holder that its pointer is stale. Class pools link themselves
 * into a list on construction, and the start-up and shutdown callbacks walk that list.
 */
#include "Runtime/Core/Memory/MemoryPool.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    const uint32_t kMinimumBlockSize = sizeof(void*);

    // A free block keeps the link in its own first bytes. The copy goes through memcpy because
    // block sizes are not rounded up to pointer alignment: with 20-byte blocks the second one
    // starts at offset 20, where a direct pointer read would be misaligned.
    inline void* NextFree(void* block)
    {
        void* next;
        memcpy(&next, block, sizeof(next));
        return next;
    }

    inline void SetNextFree(void* block, void* next)
    {
        memcpy(block, &next, sizeof(next));
    }

    // Grows a labelled array of T to hold at least one more element (capacity doubles from 1); false
    // when the memory cannot be had, leaving the array as it was.
    template<class T>
    bool GrowArray(T*& data, uint32_t& capacity, MemoryLabel label)
    {
        const uint32_t newCapacity = capacity == 0 ? 1 : capacity * 2;
        void* grown = ReallocateWithLabel(data, newCapacity * sizeof(T), 16, label, kAllocateOptionNone, "", __LINE__);
        if (grown == nullptr)
            return false;
        data = static_cast<T*>(grown);
        capacity = newCapacity;
        return true;
    }
}

// The initializers build on each other in member order: the raised block size sets the least
// bubble size, and both give the block count. Blocks of 3 bytes in bubbles of 4 become 8 and 8,
// one block per bubble; 48-byte blocks in 32768 bytes give 682, with 32 bytes unused at the end.
// No memory is taken before the first Allocate.
MemoryPool::MemoryPool(bool, const char*, int blockSize, int bubbleSize, MemoryLabel label)
    : m_BlockSize(std::max<uint32_t>(static_cast<uint32_t>(std::max(blockSize, 0)), kMinimumBlockSize))
    // A bubble smaller than one block would hand out blocks shorter than the block size.
    , m_BubbleSize(std::max(bubbleSize, static_cast<int>(m_BlockSize)))
    , m_BlocksPerBubble(m_BubbleSize / static_cast<int>(m_BlockSize))
    , m_Bubbles(nullptr)
    , m_BubbleCount(0)
    , m_BubbleCapacity(0)
    , m_FreeList(nullptr)
    , m_Label(label)
{
}

// Bubbles are freed whole and no object destructors run, so whatever lives in the blocks must be
// finished with by then.
MemoryPool::~MemoryPool()
{
    for (int i = 0; i < m_BubbleCount; ++i)
        FreeWithLabel(m_Bubbles[i], m_Label);
    FreeWithLabel(m_Bubbles, m_Label);
    m_Bubbles = nullptr;
    m_BubbleCount = 0;
    m_BubbleCapacity = 0;
    m_FreeList = nullptr;
}

void MemoryPool::AddBubble()
{
    char* bubble = static_cast<char*>(AllocateWithLabel(m_BubbleSize, 16, m_Label, kAllocateOptionNone, "", __LINE__));
    uint32_t capacity = static_cast<uint32_t>(m_BubbleCapacity);
    if (bubble != nullptr && m_BubbleCount == m_BubbleCapacity && !GrowArray(m_Bubbles, capacity, m_Label))
    {
        // A bubble missing from the array would never be found by the destructor, so it is given
        // back when the array cannot grow.
        FreeWithLabel(bubble, m_Label);
        bubble = nullptr;
    }
    if (bubble == nullptr)
    {
        ReportError("out of memory!", 125);
        return;
    }
    m_BubbleCapacity = static_cast<int>(capacity);
    m_Bubbles[m_BubbleCount++] = bubble;

    // Chain the blocks in address order in front of whatever is on the free list.
    char* last = bubble + static_cast<size_t>(m_BlocksPerBubble - 1) * m_BlockSize;
    // Three 16-byte blocks are linked 0 to 16 and 16 to 32, and the last one then takes over the
    // old list. With one block per bubble, last equals bubble and the loop does nothing.
    for (char* block = bubble; block < last; block += m_BlockSize)
        SetNextFree(block, block + m_BlockSize);
    SetNextFree(last, m_FreeList);
    m_FreeList = bubble;
}

void* MemoryPool::Allocate()
{
    return Allocate(m_BlockSize);
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > m_BlockSize)
    {
        ReportError(FormatToString("requested larger amount than block size! requested: %d, blocksize: %d",
                                   static_cast<int>(size), static_cast<int>(m_BlockSize)).c_str(), 144);
        return nullptr;
    }
    // When AddBubble fails the free list is still null, and that null becomes the result.
    if (m_FreeList == nullptr)
        AddBubble();
    void* block = m_FreeList;
    // The link must be read before the block is handed over, because the caller's data will
    // overwrite it.
    if (block != nullptr)
        m_FreeList = NextFree(block);
    return block;
}

// Checks the address range of each bubble in turn, so the cost grows with the bubble count.
// Addresses inside a block also match, and a free block counts as owned.
bool MemoryPool::Owns(const void* block) const
{
    const char* address = static_cast<const char*>(block);
    for (int i = 0; i < m_BubbleCount; ++i)
    {
        const char* bubble = static_cast<const char*>(m_Bubbles[i]);
        if (address >= bubble && address < bubble + m_BubbleSize)
            return true;
    }
    return false;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // The link overwrites the start of the block, so its old contents must not be read after the
    // release.
    SetNextFree(block, m_FreeList);
    m_FreeList = block;
}

namespace
{
    struct PoolRegistry
    {
        // The storage of each listed pool must come from kMemPoolAlloc, since the shutdown frees
        // it under that label.
        MemoryPool** pools;
        uint32_t count;
        uint32_t capacity;
    };
    PoolRegistry* gPoolRegistry = nullptr;
    // Counts the registry's shutdowns: a general pool made before the last one is gone.
    uint32_t gPoolRegistryGeneration = 0;

    // The registry lives from the engine's start-up to its shutdown.
    const bool gPoolRegistryCallbacks = (RegisterStartupAndShutdownCallbacks(&gPoolRegistry, MemoryPoolRegistryStartup,
                                                                              MemoryPoolRegistryShutdown, 0), true);
}

void MemoryPoolRegistryStartup()
{
    // RegisterMemoryPool may have made the registry already; replacing it would lose the pools it
    // lists.
    if (gPoolRegistry != nullptr)
        return;
    void* storage = AllocateWithLabel(sizeof(PoolRegistry), 16, kMemPoolAlloc, kAllocateOptionNone, "", __LINE__);
    if (storage != nullptr)
        gPoolRegistry = new (storage) PoolRegistry{nullptr, 0, 0};
}

void RegisterMemoryPool(MemoryPool* pool)
{
    if (gPoolRegistry == nullptr)
        MemoryPoolRegistryStartup();
    PoolRegistry* registry = gPoolRegistry;
    if (registry == nullptr)
        return;
    if (registry->count == registry->capacity && !GrowArray(registry->pools, registry->capacity, kMemPoolAlloc))
        return;
    registry->pools[registry->count++] = pool;
}

void MemoryPoolRegistryShutdown()
{
    PoolRegistry* registry = gPoolRegistry;
    if (registry == nullptr)
        return;
    // Holders keep their old pointers, and this step is what makes them stop using those.
    ++gPoolRegistryGeneration;
    for (uint32_t i = 0; i < registry->count; ++i)
    {
        // The pools were built with placement new in labelled storage, so destroying and freeing
        // are separate steps, in this order.
        registry->pools[i]->~MemoryPool();
        FreeWithLabel(registry->pools[i], kMemPoolAlloc);
    }
    FreeWithLabel(registry->pools, kMemPoolAlloc);
    FreeWithLabel(registry, kMemPoolAlloc);
    gPoolRegistry = nullptr;
}

// A pool made in generation 0 is returned until a shutdown moves the number to 1; the next call
// then sees 0 against 1, makes a new pool and stores 1. The stale pointer is compared with null
// but not followed.
MemoryPool* GeneralMemoryPool::Get()
{
    if (m_Pool != nullptr && m_Generation == gPoolRegistryGeneration)
        return m_Pool;
    void* storage = AllocateWithLabel(sizeof(MemoryPool), 16, kMemPoolAlloc, kAllocateOptionNone, "", __LINE__);
    m_Pool = new (storage) MemoryPool(false, "mempoolalloc", m_BlockSize, kBubbleSize, kMemPoolAlloc);
    m_Generation = gPoolRegistryGeneration;
    RegisterMemoryPool(m_Pool);
    return m_Pool;
}

void GeneralMemoryPool::Release(void* block)
{
    // The generation is tested before Owns because m_Pool may point to a destroyed pool. Owns then
    // drops blocks that lie outside the current pool's bubbles.
    if (m_Pool != nullptr && m_Generation == gPoolRegistryGeneration && m_Pool->Owns(block))
        m_Pool->Deallocate(block);
}

namespace
{
    // Constant initialization gives the list head its null before any constructor runs, so class
    // pools in other source files can link themselves in whatever the order of static
    // initialization.
    constinit ClassMemoryPool* gClassPools = nullptr;

    const bool gClassPoolCallbacks = (RegisterStartupAndShutdownCallbacks(&gClassPools, &ClassMemoryPool::CreateAll,
                                                                           &ClassMemoryPool::DestroyAll, 0), true);
}

// Only links the object in; the pool itself waits for Create. Nothing unlinks it, so the object
// must outlive the last walk of the list.
ClassMemoryPool::ClassMemoryPool(const char* name, size_t blockSize, int bubbleSize, MemoryLabel label)
    : m_Name(name), m_BlockSize(blockSize), m_BubbleSize(bubbleSize), m_Label(label), m_Pool(nullptr), m_Next(gClassPools)
{
    gClassPools = this;
}

void ClassMemoryPool::Create()
{
    // Both the start-up callback and each Allocate come through here, so an existing pool is kept.
    if (m_Pool != nullptr)
        return;
    void* storage = AllocateWithLabel(sizeof(MemoryPool), 16, m_Label, kAllocateOptionNone, "", __LINE__);
    m_Pool = new (storage) MemoryPool(false, m_Name, static_cast<int>(m_BlockSize), m_BubbleSize, m_Label);
}

void ClassMemoryPool::Destroy()
{
    if (m_Pool == nullptr)
        return;
    m_Pool->~MemoryPool();
    FreeWithLabel(m_Pool, m_Label);
    // Null makes Deallocate ignore late releases and lets a later Create build a fresh pool.
    m_Pool = nullptr;
}

void* ClassMemoryPool::Allocate(size_t size)
{
    Create();
    void* block = m_Pool->Allocate(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void ClassMemoryPool::Deallocate(void* block)
{
    // After the pool's shutdown its blocks are gone with it.
    if (m_Pool != nullptr)
        m_Pool->Deallocate(block);
}

void ClassMemoryPool::CreateAll()
{
    for (ClassMemoryPool* pool = gClassPools; pool != nullptr; pool = pool->m_Next)
        pool->Create();
}

void ClassMemoryPool::DestroyAll()
{
    for (ClassMemoryPool* pool = gClassPools; pool != nullptr; pool = pool->m_Next)
        pool->Destroy();
}

IndexFreeList::IndexFreeList()
    : m_Next(nullptr)
    , m_Size(0)
    , m_Capacity(0)
    , m_Head(1)
{
    // Slot 0 is reserved: its entry exists but is never handed out.
    if (GrowArray(m_Next, m_Capacity, kMemDynamicArray))
        m_Next[m_Size++] = 1;
}

IndexFreeList::~IndexFreeList()
{
    FreeWithLabel(m_Next, kMemDynamicArray);
}

// The head equals m_Size when no released slot is waiting, and a new entry is then appended. From
// the start (head 1, size 1) two calls return 1 and 2 and leave head and size at 3. Release(1)
// stores 3 in entry 1 and sets the head to 1, so the next call returns 1 and the head is 3 again.
uint32_t IndexFreeList::Allocate()
{
    const uint32_t slot = m_Head;
    if (slot == m_Size)
    {
        // The reserved slot 0 doubles as the failure result; the head and size are unchanged, so a
        // later call can try again.
        if (m_Size == m_Capacity && !GrowArray(m_Next, m_Capacity, kMemDynamicArray))
            return 0;
        m_Next[m_Size++] = static_cast<int32_t>(slot + 1);
    }
    m_Head = static_cast<uint32_t>(m_Next[slot]);
    return slot;
}

// The slot must be one that Allocate returned and that has not been released since; a second
// release would link the list into a loop.
void IndexFreeList::Release(uint32_t slot)
{
    m_Next[slot] = static_cast<int32_t>(m_Head);
    m_Head = slot;
}
