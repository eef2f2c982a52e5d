#pragma once

#include "Runtime/Core/Memory/BaseAllocator.h"

#include <atomic>

class MemoryManager;

// The calling thread's stack allocator. A plain pointer needs no construction or destruction, so it
// is valid on every thread from its first instruction to its last; constinit tells every includer so,
// which spares each access the call to a TLS initialisation wrapper. The engine is linked into its
// executables, never loaded later, so the cheapest TLS model applies.
extern constinit __attribute__((tls_model("initial-exec"))) thread_local BaseAllocator* tTempThreadAllocator;

// The memory manager's temporary allocator ("ALLOC_TEMP_THREAD"): forwards to the calling thread's
// own stack allocator, found through a thread-local pointer, and keeps a table of every thread's
// stack allocator for the statistics (approximate while threads start or stop). One instance only.
template<class ThreadAllocator>
class TLSAllocator : public BaseAllocator
{
public:
    enum { kMaxThreads = 128 };

    // Stack allocator objects are released through owner (null: the process-wide memory manager).
    explicit TLSAllocator(const char* name, MemoryManager* owner = nullptr);
    ~TLSAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    bool Contains(const void* pointer) override;
    bool IsAssigned() const override;
    bool CheckIntegrity() override { return true; }
    uint64_t GetAllocatedMemorySize() const override;
    uint64_t GetAllocatorSizeTotalUsed() const override;
    uint64_t GetReservedSizeTotal() const override;
    uint64_t GetPtrSize(const void* block) const override;
    void* GetAllocationHeader(const void* block) const override { return nullptr; }
    // Makes threadAllocator the calling thread's stack allocator.
    void ThreadInitialize(BaseAllocator* threadAllocator) override;
    // Destroys the calling thread's stack allocator; its object is released under the label "Manager".
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override {}

    // Releases the block when the calling thread's stack allocator claims it.
    bool TryDeallocate(void* block) override;
    ThreadAllocator* GetThreadAllocator() const { return static_cast<ThreadAllocator*>(tTempThreadAllocator); }

private:
    uint64_t SumOverThreads(uint64_t (BaseAllocator::*getter)() const) const;

    MemoryManager* m_Owner;
    std::atomic<ThreadAllocator*> m_ThreadAllocators[kMaxThreads];
};

class StackAllocator;
extern template class TLSAllocator<StackAllocator>;
