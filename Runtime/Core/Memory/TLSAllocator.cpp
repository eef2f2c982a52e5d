/*
 * Forwards block requests to the calling thread's own allocator, found through the thread-local
 * pointer, so the forwarding itself takes no lock. ThreadInitialize sets that pointer and enters
 * the allocator in a slot table; ThreadCleanup undoes both and has to run on the same thread. On a
 * thread without an allocator the calls yield null, false or 0. The size totals are the part that
 * reads other threads' allocators, through the table.
 */
#include "Runtime/Core/Memory/TLSAllocator.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Utilities/LogAssert.h"

constinit __attribute__((tls_model("initial-exec"))) thread_local BaseAllocator* tTempThreadAllocator = nullptr;

namespace
{
    // The thread-local pointer is shared by all instances, so a second one would find the
    // allocators of the first; this count lets the constructor report that.
    std::atomic<int> gInstanceCount{0};
}

template<class ThreadAllocator>
TLSAllocator<ThreadAllocator>::TLSAllocator(const char* name, MemoryManager* owner)
    : BaseAllocator(name)
    , m_Owner(owner)
{
    for (auto& slot : m_ThreadAllocators)
        slot.store(nullptr, std::memory_order_relaxed);
    if (gInstanceCount.fetch_add(1) != 0)
        ReportError("Only one instance of the TLS allocator is allowed because of TLS implementation", __LINE__);
}

template<class ThreadAllocator>
TLSAllocator<ThreadAllocator>::~TLSAllocator()
{
    gInstanceCount.fetch_sub(1);
}

template<class ThreadAllocator>
void* TLSAllocator<ThreadAllocator>::Allocate(size_t size, int alignment)
{
    ThreadAllocator* allocator = GetThreadAllocator();
    return allocator != nullptr ? allocator->Allocate(size, alignment) : nullptr;
}

template<class ThreadAllocator>
void* TLSAllocator<ThreadAllocator>::Reallocate(void* block, size_t size, int alignment)
{
    ThreadAllocator* allocator = GetThreadAllocator();
    // Null here means that nothing was resized: a block the calling thread's allocator does not
    // hold is left as it was.
    if (allocator == nullptr || !allocator->Contains(block))
        return nullptr;
    return allocator->Reallocate(block, size, alignment);
}

template<class ThreadAllocator>
void TLSAllocator<ThreadAllocator>::Deallocate(void* block)
{
    if (ThreadAllocator* allocator = GetThreadAllocator())
        allocator->Deallocate(block);
}

template<class ThreadAllocator>
bool TLSAllocator<ThreadAllocator>::TryDeallocate(void* block)
{
    ThreadAllocator* allocator = GetThreadAllocator();
    return allocator != nullptr && allocator->TryDeallocate(block);
}

template<class ThreadAllocator>
bool TLSAllocator<ThreadAllocator>::Contains(const void* pointer)
{
    ThreadAllocator* allocator = GetThreadAllocator();
    return allocator != nullptr && allocator->Contains(pointer);
}

template<class ThreadAllocator>
bool TLSAllocator<ThreadAllocator>::IsAssigned() const
{
    return GetThreadAllocator() != nullptr;
}

template<class ThreadAllocator>
uint64_t TLSAllocator<ThreadAllocator>::SumOverThreads(uint64_t (BaseAllocator::*getter)() const) const
{
    uint64_t total = 0;
    for (const auto& slot : m_ThreadAllocators)
    {
        // Acquire pairs with the exchange in ThreadInitialize, so the contents of an allocator
        // found here are visible too. The getter is virtual, so the call reaches the thread
        // allocator's override.
        if (const BaseAllocator* allocator = slot.load(std::memory_order_acquire))
            total += (allocator->*getter)();
    }
    return total;
}

template<class ThreadAllocator>
uint64_t TLSAllocator<ThreadAllocator>::GetAllocatedMemorySize() const
{
    return SumOverThreads(&BaseAllocator::GetAllocatedMemorySize);
}

template<class ThreadAllocator>
uint64_t TLSAllocator<ThreadAllocator>::GetAllocatorSizeTotalUsed() const
{
    return SumOverThreads(&BaseAllocator::GetAllocatorSizeTotalUsed);
}

template<class ThreadAllocator>
uint64_t TLSAllocator<ThreadAllocator>::GetReservedSizeTotal() const
{
    return SumOverThreads(&BaseAllocator::GetReservedSizeTotal);
}

template<class ThreadAllocator>
uint64_t TLSAllocator<ThreadAllocator>::GetPtrSize(const void* block) const
{
    ThreadAllocator* allocator = GetThreadAllocator();
    return allocator != nullptr ? allocator->GetPtrSize(block) : 0;
}

template<class ThreadAllocator>
void TLSAllocator<ThreadAllocator>::ThreadInitialize(BaseAllocator* threadAllocator)
{
    tTempThreadAllocator = threadAllocator;
    ThreadAllocator* typed = static_cast<ThreadAllocator*>(threadAllocator);
    for (auto& slot : m_ThreadAllocators)
    {
        // Reset for each slot, because a failed exchange overwrites expected with the slot's
        // content. The atomic exchange keeps two starting threads from claiming the same slot.
        ThreadAllocator* expected = nullptr;
        if (slot.compare_exchange_strong(expected, typed, std::memory_order_acq_rel))
            return;
    }
    // All slots taken: the allocator works but is left out of the statistics.
}

template<class ThreadAllocator>
void TLSAllocator<ThreadAllocator>::ThreadCleanup()
{
    ThreadAllocator* allocator = GetThreadAllocator();
    if (allocator == nullptr)
        return;
    // Pointer and slot are cleared before the destructor runs, so later calls on this thread and
    // later sums no longer find the allocator. An allocator that got no slot simply matches none.
    tTempThreadAllocator = nullptr;
    for (auto& slot : m_ThreadAllocators)
    {
        ThreadAllocator* expected = allocator;
        if (slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
            break;
    }
    // The destructor is called by hand because the storage goes back to the manager as a plain
    // block.
    allocator->~ThreadAllocator();
    (m_Owner != nullptr ? *m_Owner : GetMemoryManager()).Deallocate(allocator, kMemManager);
}

// The header declares this instantiation extern, so the method bodies other files link against
// come from here.
template class TLSAllocator<StackAllocator>;
