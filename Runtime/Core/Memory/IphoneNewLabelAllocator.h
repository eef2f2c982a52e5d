#pragma once

#include "Runtime/Core/Memory/AllocationAddressMap.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

// The allocator behind the global allocation operators ("IOS new_delete"): system-heap blocks with
// no statistics. The system heap cannot tell whether a foreign or interior pointer is one of its
// blocks, so the allocator keeps the requested size in front of every block and records the block
// starts in an address map; ownership tests and sizes are therefore exact.
class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    bool Contains(const void* pointer) override;
    bool TryDeallocate(void* block) override;
    // The requested size, so that a block moved to another label keeps its contents.
    uint64_t GetPtrSize(const void* block) const override;
    uint64_t GetMallocSize(const void* block) const;

private:
    void ReleaseUntracked(void* block);

    AllocationAddressMap m_AddressMap;
    Mutex m_Mutex;
};
