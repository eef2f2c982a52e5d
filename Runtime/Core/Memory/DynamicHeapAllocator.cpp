/*
 * Serves requests from TLSF pools and falls back to separate low-level blocks when no pool can
 * take them. Allocate rounds the size, picks the small or main list by it, tries the front pool,
 * the other pools and a new pool in turn, then writes the header that later calls read back.
 * Deallocate and Reallocate recover the raw address from that header and find the pool by address
 * range; an address in no pool is treated as a large block. Those three operations hold m_Mutex
 * throughout only when locking is configured.
 */
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"

#include "Runtime/Core/Memory/AllocationHeader.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/Tlsf.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <algorithm>

template<class LLAllocator>
struct DynamicHeapAllocator<LLAllocator>::Pool
{
    Pool* previous;
    Pool* next;
    // TLSF keeps its control data at the start of the memory it manages, so freeing memory ends
    // the heap too.
    tlsf_t heap;
    char* memory;
    uint32_t size;
    // Goes up with every successful tlsf_malloc and down with every tlsf_free. Deallocate releases
    // the pool when it reaches 0; a resize inside the heap leaves it alone.
    uint32_t liveBlocks;
    PoolList* list;     // the list the pool belongs to, for good

    bool Holds(const void* p) const
    {
        return static_cast<const char*>(p) >= memory && static_cast<const char*>(p) < memory + size;
    }
};

template<class LLAllocator>
struct DynamicHeapAllocator<LLAllocator>::LargeBlock
{
    LargeBlock* next;
    void* raw;
    // Null, with size 0, until Allocate has placed the header and knows the user address.
    void* user;
    uint64_t size;
};

namespace
{
    // Locks when the allocator is configured to; the recursive mutex lets list changes inside a locked
    // operation take it again.
    class OptionalLock
    {
    public:
        OptionalLock(Mutex& mutex, bool lock) : m_Mutex(lock ? &mutex : nullptr) { if (m_Mutex) m_Mutex->Lock(); }
        ~OptionalLock() { if (m_Mutex) m_Mutex->Unlock(); }
    private:
        Mutex* m_Mutex;
    };

    // The value must not be 0, for which __builtin_clzll is undefined. 100 has 57 leading zero
    // bits, which gives 6.
    inline int FloorLog2(size_t value) { return 63 - __builtin_clzll(value); }
}

// Takes no memory yet; the first request creates the first pool. With a smallThreshold of 0 no
// size is below it, so ListFor picks the main list for everything.
template<class LLAllocator>
DynamicHeapAllocator<LLAllocator>::DynamicHeapAllocator(uint32_t poolSize, size_t smallThreshold, bool useLocking, const char* name)
    : BaseAllocator(name)
    , m_SmallThreshold(smallThreshold)
    , m_SmallPools{nullptr, nullptr}
    , m_MainPools{nullptr, nullptr}
    , m_UseLocking(useLocking)
    , m_PoolSize(poolSize)
    , m_LargeBlocks(nullptr)
{
}

// Pool memory goes back to the system; large blocks stay where they are.
template<class LLAllocator>
DynamicHeapAllocator<LLAllocator>::~DynamicHeapAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    for (PoolList* list : {&m_SmallPools, &m_MainPools})
    {
        for (Pool* pool = list->first; pool != nullptr;)
        {
            // The record itself is freed below, so its link has to be read first.
            Pool* next = pool->next;
            LLAllocator::Free(pool->memory);
            LLAllocator::Free(pool);
            pool = next;
        }
        *list = PoolList{nullptr, nullptr};
    }
}

// For 1000 bytes aligned to 16, raw is 1019, the granule is 2^(9 - 5) = 16 and the result is 1024.
// Rounding adds less than 1/32 of raw. The early return also keeps the shift from going negative
// and passes on the 0 that marks a request too large for the header.
template<class LLAllocator>
size_t DynamicHeapAllocator<LLAllocator>::WorkingSize(size_t size, int alignment)
{
    const size_t raw = AllocationHeader::RawSize(size, alignment);
    if (raw < 33)
        return raw;
    const size_t granule = size_t(1) << (FloorLog2(raw) - 5);
    return (raw + granule - 1) & ~(granule - 1);
}

template<class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::PoolList& DynamicHeapAllocator<LLAllocator>::ListFor(size_t workingSize)
{
    return workingSize < m_SmallThreshold ? m_SmallPools : m_MainPools;
}

// A pool at either end has no neighbour there, so the list's own first or last is changed instead.
// pool->list stays set, since a pool is only ever put back into the same list.
template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::Unlink(PoolList& list, Pool* pool)
{
    Mutex::AutoLock lock(m_Mutex);
    (pool->previous ? pool->previous->next : list.first) = pool->next;
    (pool->next ? pool->next->previous : list.last) = pool->previous;
    pool->previous = pool->next = nullptr;
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::PushFront(PoolList& list, Pool* pool)
{
    Mutex::AutoLock lock(m_Mutex);
    pool->list = &list;
    pool->previous = nullptr;
    pool->next = list.first;
    (list.first ? list.first->previous : list.last) = pool;
    list.first = pool;
}

template<class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::Pool* DynamicHeapAllocator<LLAllocator>::CreatePool(size_t requestSize)
{
    // Under memory pressure a smaller pool is better than none, but never one too small to be worth it.
    size_t attempt = m_PoolSize;
    void* memory = LLAllocator::Malloc(attempt);
    // With 16 MiB pools and a 3 MiB request this tries 16, then 8, and stops there, because 4 is
    // not more than twice the request.
    while (memory == nullptr && attempt / 2 > 2 * requestSize)
    {
        attempt /= 2;
        memory = LLAllocator::Malloc(attempt);
    }
    if (memory == nullptr)
        return nullptr;
    Pool* pool = static_cast<Pool*>(LLAllocator::Malloc(sizeof(Pool)));
    tlsf_t heap = pool != nullptr ? tlsf_create(memory, attempt) : nullptr;
    if (heap == nullptr)
    {
        LLAllocator::Free(pool);
        LLAllocator::Free(memory);
        return nullptr;
    }
    *pool = Pool{nullptr, nullptr, heap, static_cast<char*>(memory), static_cast<uint32_t>(attempt), 0, nullptr};
    // Counts what was obtained, which can be less than m_PoolSize; ReleasePool subtracts the same
    // figure from pool->size.
    m_ReservedBytes.Add(attempt);
    return pool;
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateFromPools(PoolList& list, size_t size, size_t need)
{
    if (list.first != nullptr)
    {
        if (void* raw = tlsf_malloc(list.first->heap, need))
        {
            ++list.first->liveBlocks;
            return raw;
        }
    }
    return AllocateFromOtherPools(list, size, need);
}

// With 1 MiB pools, requests below 256 KiB search the existing pools and those below 512 KiB may
// open a new one. Anything else gets null here, which makes Allocate take a large block.
template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateFromOtherPools(PoolList& list, size_t size, size_t need)
{
    if (size < m_PoolSize / 4)
    {
        // Runs from the back because the front pool has just failed. Relinking inside the loop is
        // fine only because the function returns straight after it.
        for (Pool* pool = list.last; pool != nullptr; pool = pool->previous)
        {
            if (void* raw = tlsf_malloc(pool->heap, need))
            {
                // The pool that served last is tried first next time.
                Unlink(list, pool);
                PushFront(list, pool);
                ++pool->liveBlocks;
                return raw;
            }
        }
    }
    if (2 * size < m_PoolSize)
    {
        if (Pool* pool = CreatePool(size))
        {
            PushFront(list, pool);
            if (void* raw = tlsf_malloc(pool->heap, need))
            {
                ++pool->liveBlocks;
                return raw;
            }
        }
    }
    return nullptr;
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateLargeBlock(size_t need)
{
    LargeBlock* record = static_cast<LargeBlock*>(LLAllocator::Malloc(sizeof(LargeBlock)));
    void* raw = record != nullptr ? LLAllocator::Malloc(need) : nullptr;
    if (raw == nullptr)
    {
        LLAllocator::Free(record);
        PrintConsole("DynamicHeapAllocator out of memory - Could not get memory for large allocation");
        return nullptr;
    }
    Mutex::AutoLock lock(m_Mutex);
    *record = LargeBlock{m_LargeBlocks, raw, nullptr, 0};
    // Goes to the head of the list because Allocate fills in user and size through m_LargeBlocks
    // right afterwards.
    m_LargeBlocks = record;
    return raw;
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::Allocate(size_t size, int alignment)
{
    const size_t need = WorkingSize(size, alignment);
    if (need == 0)
        return nullptr;
    OptionalLock lock(m_Mutex, m_UseLocking);

    void* raw = AllocateFromPools(ListFor(need), size, need);
    const bool large = raw == nullptr;
    if (large)
    {
        raw = AllocateLargeBlock(need);
        if (raw == nullptr)
            return nullptr;
    }
    void* user = AllocationHeader::Place(raw, size, alignment);
    // The overhead is a flat figure whatever the alignment, so a release can subtract the same
    // amount without knowing the alignment. It equals 16 - 1 + 4, the extra bytes of a block
    // aligned to 16.
    RegisterAllocation(size, kBlockOverhead);
    if (large)
    {
        m_LargeBlocks->user = user;
        m_LargeBlocks->size = size;
        m_ReservedBytes.Add(size);
    }
    return user;
}

// Tests each pool's range in turn, so the cost grows with the number of pools. It proves only that
// the address lies inside a pool, not that a block starts there.
template<class LLAllocator>
inline typename DynamicHeapAllocator<LLAllocator>::Pool* DynamicHeapAllocator<LLAllocator>::FindPool(const void* raw) const
{
    for (Pool* pool = m_SmallPools.first; pool != nullptr; pool = pool->next)
    {
        if (pool->Holds(raw))
            return pool;
    }
    for (Pool* pool = m_MainPools.first; pool != nullptr; pool = pool->next)
    {
        if (pool->Holds(raw))
            return pool;
    }
    return nullptr;
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::ReleasePool(Pool* pool)
{
    Unlink(*pool->list, pool);
    m_ReservedBytes.Subtract(pool->size);
    LLAllocator::Free(pool->memory);
    LLAllocator::Free(pool);
}

// Walks the links rather than the records, so the first record and later ones are unlinked alike.
// When no record matches, the error is reported and neither counters nor memory change.
template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::DeallocateLargeBlock(void* block, void* raw)
{
    for (LargeBlock** link = &m_LargeBlocks; *link != nullptr; link = &(*link)->next)
    {
        LargeBlock* record = *link;
        if (record->raw != raw)
            continue;
        // The size is read from the header inside the raw block, so this has to come before the
        // block is freed.
        RegisterDeallocation(AllocationHeader::Size(block), kBlockOverhead);
        m_ReservedBytes.Subtract(record->size);
        *link = record->next;
        LLAllocator::Free(record->raw);
        LLAllocator::Free(record);
        return;
    }
    ReportError("Could not find reallocpointer in LargeAllocationlist", __LINE__);
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    OptionalLock lock(m_Mutex, m_UseLocking);
    void* raw = AllocationHeader::Raw(block);
    Pool* pool = FindPool(raw);
    if (pool == nullptr)
    {
        DeallocateLargeBlock(block, raw);
        return;
    }
    // The header must be read before tlsf_free, which may reuse those bytes for its own links.
    RegisterDeallocation(AllocationHeader::Size(block), kBlockOverhead);
    tlsf_free(pool->heap, raw);
    if (--pool->liveBlocks == 0)
        ReleasePool(pool);
}

// Tries to resize within the owning pool first. A size of 0 is no release: it still needs
// alignment + 3 raw bytes and yields a valid block.
template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::Reallocate(void* block, size_t size, int alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    const size_t rawSize = AllocationHeader::RawSize(size, alignment);
    if (rawSize == 0)
        return nullptr;

    const size_t oldSize = AllocationHeader::Size(block);
    {
        OptionalLock lock(m_Mutex, m_UseLocking);
        const size_t oldGap = AllocationHeader::Gap(block);
        void* oldRaw = AllocationHeader::Raw(block);
        Pool* pool = FindPool(oldRaw);
        if (pool != nullptr)
        {
            // Matters when the alignment shrinks. Going from 200 bytes with a gap of 60 to 100
            // bytes aligned to 16 needs only 119 raw bytes, but the kept data ends at 4 + 60 + 100
            // = 164 until Relocate moves it, so 164 are requested.
            const size_t resized = AllocationHeader::ResizedRawSize(rawSize, oldGap, std::min(oldSize, size));
            if (void* raw = tlsf_realloc(pool->heap, oldRaw, resized))
            {
                // Taking the old size off first keeps the peak from counting both: 100 bytes grown
                // to 150 add 50, not 150.
                RegisterDeallocation(oldSize, kBlockOverhead);
                RegisterAllocation(size, kBlockOverhead);
                return AllocationHeader::Relocate(raw, oldGap, std::min(oldSize, size), size, alignment);
            }
        }
    }
    // Reached for large blocks and when the pool cannot resize; the old block is still intact. The
    // lock has been released by now, and the calls inside take their own.
    return MoveToNewBlock(block, oldSize, size, alignment);
}

template<class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::Contains(const void* pointer)
{
    // Even with locking off, a thread other than the main one takes the mutex, which Unlink and
    // PushFront hold while they change the pool lists.
    OptionalLock lock(m_Mutex, m_UseLocking || !Thread::CurrentThreadIsMainThread());
    if (FindPool(pointer) != nullptr)
        return true;
    for (LargeBlock* record = m_LargeBlocks; record != nullptr; record = record->next)
    {
        if (record->user == pointer)
            return true;
    }
    return false;
}

template<class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::CheckIntegrity()
{
    Mutex::AutoLock lock(m_Mutex);
    for (PoolList* list : {&m_SmallPools, &m_MainPools})
    {
        for (Pool* pool = list->first; pool != nullptr; pool = pool->next)
        {
            tlsf_check(pool->heap);
            tlsf_walk_heap(pool->heap, [](void*, size_t, int, void*) {}, nullptr);
        }
    }
    return true;
}

// The caller holds m_Mutex. Only pool heaps are walked, so large blocks are not counted, and the
// sizes are those of the TLSF blocks rather than the requested ones.
template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::CollectBlockStatistics(uint32_t* counters, int count, bool used)
{
    struct Visit { uint32_t* counters; int count; bool used; };
    Visit visit{counters, count, used};
    for (PoolList* list : {&m_SmallPools, &m_MainPools})
    {
        for (Pool* pool = list->first; pool != nullptr; pool = pool->next)
        {
            tlsf_walk_heap(pool->heap, [](void*, size_t size, int isUsed, void* data) {
                Visit* v = static_cast<Visit*>(data);
                // Size 0 has no logarithm and is skipped. A block of 100 bytes goes to counter 6,
                // or to the last one when there are fewer than 7.
                if ((isUsed != 0) == v->used && size != 0)
                    ++v->counters[std::min(FloorLog2(size), v->count - 1)];
            }, &visit);
        }
    }
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::CollectFreeBlockStatistics(uint32_t* counters, int count)
{
    Mutex::AutoLock lock(m_Mutex);
    std::fill(counters, counters + count, 0u);
    CollectBlockStatistics(counters, count, false);
}

// Adds to what the counters already hold, so the caller sets their starting values.
template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::CollectUsedBlockStatistics(uint32_t* counters, int count)
{
    Mutex::AutoLock lock(m_Mutex);
    CollectBlockStatistics(counters, count, true);
}

// Reads the header in front of the block without lock or lookup, so the argument must be an
// address that Allocate or Reallocate returned.
template<class LLAllocator>
uint64_t DynamicHeapAllocator<LLAllocator>::GetPtrSize(const void* block) const
{
    return AllocationHeader::Size(block);
}

// The member definitions are in this source file, so a heap over another low-level allocator needs
// its own instantiation here.
template class DynamicHeapAllocator<LowLevelAllocator>;
