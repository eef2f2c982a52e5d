#pragma once

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

// A heap that carves blocks out of large pools taken from the low-level allocator, each pool a TLSF
// heap (Tlsf.h), and serves requests too large for a pool as separate low-level blocks. A pool is
// returned as soon as its last block is released. Blocks use the shared header layout
// (AllocationHeader.h). Reserved bytes are the live pools' sizes plus the live large blocks' sizes.
template<class LLAllocator>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    enum { kBlockOverhead = 19 };

    // Requests whose working size is below smallThreshold use a separate list of pools.
    DynamicHeapAllocator(uint32_t poolSize, size_t smallThreshold, bool useLocking, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    // True for any address inside a pool and for a large block's start.
    bool Contains(const void* pointer) override;
    bool CheckIntegrity() override;
    void CollectFreeBlockStatistics(uint32_t* counters, int count) override;
    void CollectUsedBlockStatistics(uint32_t* counters, int count) override;
    uint64_t GetPtrSize(const void* block) const override;
    void* GetAllocationHeader(const void* block) const override { return const_cast<void*>(block); }

    // The size a request occupies in a pool: size + alignment - 1 + 4, from 33 bytes on rounded up to
    // a multiple of 2^(floor(log2 need) - 5), so that freed blocks are reused by similar requests.
    static size_t WorkingSize(size_t size, int alignment);

private:
    struct Pool;
    struct PoolList { Pool* first; Pool* last; };
    struct LargeBlock;

    PoolList& ListFor(size_t workingSize);
    // From the pool that served last, else AllocateFromOtherPools: older pools, then a new one.
    void* AllocateFromPools(PoolList& list, size_t size, size_t need);
    void* AllocateFromOtherPools(PoolList& list, size_t size, size_t need);
    Pool* CreatePool(size_t size);
    void Unlink(PoolList& list, Pool* pool);
    void PushFront(PoolList& list, Pool* pool);
    Pool* FindPool(const void* raw) const;
    void* AllocateLargeBlock(size_t need);
    // Unlinks and frees a pool whose last block was released.
    void ReleasePool(Pool* pool);
    void DeallocateLargeBlock(void* block, void* raw);
    void CollectBlockStatistics(uint32_t* counters, int count, bool used);

    size_t m_SmallThreshold;
    PoolList m_SmallPools;
    PoolList m_MainPools;
    Mutex m_Mutex;
    bool m_UseLocking;
    size_t m_PoolSize;
    LargeBlock* m_LargeBlocks;
};

class LowLevelAllocator;
extern template class DynamicHeapAllocator<LowLevelAllocator>;
