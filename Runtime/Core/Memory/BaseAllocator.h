#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// A byte counter that one thread changes (under its allocator's lock, or as the owner of a per-thread
// allocator) while statistics are read from any thread without the lock. Relaxed loads and stores
// cost nothing over plain fields and keep the unlocked reads well-defined.
class AllocatorCounter
{
public:
    uint64_t Get() const { return m_Value.load(std::memory_order_relaxed); }
    void Set(uint64_t value) { m_Value.store(value, std::memory_order_relaxed); }
    void Add(uint64_t delta) { Set(Get() + delta); }
    void Subtract(uint64_t delta) { Set(Get() - delta); }
    void RaiseTo(uint64_t value) { if (value > Get()) Set(value); }
private:
    std::atomic<uint64_t> m_Value{0};
};

// The interface of every engine allocator. Sizes are in bytes; alignments are powers of two, and the
// memory manager always passes 16 or more.
class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() {}

    virtual void* Allocate(size_t size, int alignment) = 0;
    // Null when resizing is not supported or fails; the old block then stays valid.
    virtual void* Reallocate(void* block, size_t size, int alignment);
    virtual void Deallocate(void* block) = 0;
    // True for the start of a live block of this allocator (some allocators claim whole ranges).
    virtual bool Contains(const void* pointer) = 0;
    // Releases the block when Contains would claim it, in one step; the memory manager's hot release
    // path, so that an allocator can answer both under one lock.
    virtual bool TryDeallocate(void* block);
    // Whether the allocator can be used on the calling thread.
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }
    virtual bool ValidatePointer(void* pointer) { return true; }

    virtual uint64_t GetAllocatedMemorySize() const { return m_AllocatedBytes.Get(); }
    virtual uint64_t GetAllocatorSizeTotalUsed() const { return m_AllocatedBytes.Get() + m_OverheadBytes.Get(); }
    virtual uint64_t GetReservedSizeTotal() const { return m_ReservedBytes.Get(); }
    virtual uint64_t GetPeakAllocatedMemorySize() const { return m_PeakAllocatedBytes.Get(); }
    // Add 1 to counters[min(floor(log2 block size), count - 1)] for every free or used block.
    virtual void CollectFreeBlockStatistics(uint32_t* counters, int count) {}
    virtual void CollectUsedBlockStatistics(uint32_t* counters, int count) {}
    // The size that was requested for the block.
    virtual uint64_t GetPtrSize(const void* block) const { return 0; }
    // The block itself for allocators that keep a header in front of every block, else null.
    virtual void* GetAllocationHeader(const void* block) const { return nullptr; }
    virtual const char* GetName() const { return m_Name; }

    virtual void ThreadInitialize(BaseAllocator* threadAllocator) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool cleanup) {}

    int GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }
    uint64_t GetOverheadSize() const { return m_OverheadBytes.Get(); }
    int GetNumberOfAllocations() const { return static_cast<int>(m_AllocationCount.Get()); }

protected:
    // Resizing by a new block: allocates, copies min(oldSize, size) bytes and releases the old block;
    // null, with the old block untouched, when the new one cannot be had.
    void* MoveToNewBlock(void* block, size_t oldSize, size_t size, int alignment);

    // Counts a new live block; the caller holds whatever lock guards this allocator.
    void RegisterAllocation(uint64_t size, uint64_t overhead)
    {
        const uint64_t allocated = m_AllocatedBytes.Get() + size;
        m_AllocatedBytes.Set(allocated);
        m_OverheadBytes.Add(overhead);
        m_PeakAllocatedBytes.RaiseTo(allocated);
        m_AllocationCount.Add(1);
    }

    void RegisterDeallocation(uint64_t size, uint64_t overhead)
    {
        m_AllocatedBytes.Subtract(size);
        m_OverheadBytes.Subtract(overhead);
        m_AllocationCount.Subtract(1);
    }

    const char* m_Name;
    int m_AllocatorIdentifier;
    AllocatorCounter m_AllocatedBytes;
    AllocatorCounter m_ReservedBytes;
    AllocatorCounter m_OverheadBytes;
    AllocatorCounter m_PeakAllocatedBytes;
    AllocatorCounter m_AllocationCount;
};
