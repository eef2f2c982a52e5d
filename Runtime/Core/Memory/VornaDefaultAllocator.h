#pragma once

#include "Runtime/Core/Memory/AllocationAddressMap.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

// The general-purpose allocator behind most memory labels ("ALLOC_DEFAULT", "ALLOC_GAMEOBJECT",
// "ALLOC_GFX", "ALLOC_PROFILER"): every block is a separate block of the low-level allocator with the
// shared header layout (AllocationHeader.h), and an address map records the live block starts so that
// ownership tests cost no search. Counters and map change under the recursive mutex; the system heap
// is called outside it.
template<class LLAllocator>
class VornaDefaultAllocator : public BaseAllocator
{
public:
    // Bookkeeping estimate per block: the 16-byte low-level header, the header word, a share of the gap.
    enum { kBlockOverhead = 19 };

    explicit VornaDefaultAllocator(const char* name);
    ~VornaDefaultAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    bool Contains(const void* pointer) override;
    bool TryDeallocate(void* block) override;
    uint64_t GetPtrSize(const void* block) const override;
    void* GetAllocationHeader(const void* block) const override { return const_cast<void*>(block); }

private:
    bool TrackBlock(void* user, size_t size);   // under m_Mutex
    void UntrackBlock(void* user, size_t size); // under m_Mutex

    AllocationAddressMap m_AddressMap;
    Mutex m_Mutex;
};

class LowLevelAllocator;
extern template class VornaDefaultAllocator<LowLevelAllocator>;
