// Allocation hot paths against the system heap in the same run. Targets: pairs of 16-256 bytes
// through the manager under "ALLOC_DEFAULT" and through the dynamic heap at most 1.5x malloc/free;
// temporary allocations at least 5x faster than malloc/free.
//
// Two reference points show what the heap allocators' locking costs by itself: malloc/free with one
// uncontended lock around the bookkeeping of each call (the engine's recursive Mutex, and the cheapest
// lock there is, one atomic exchange to take it and a store to drop it), and the dynamic heap with its
// locking switched off. Both heap allocators keep their counters and ownership records under a lock
// taken on every allocation and every release. Temporary memory is measured both as isolated pairs
// and as the nested scratch blocks it serves in practice.
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

namespace
{
    MemoryManager& InitializedManager()
    {
        static bool initialized = [] {
            Thread::SetMainThreadID(Thread::GetCurrentThreadID());
            InitializeThreadAllocators();
            return true;
        }();
        (void)initialized;
        return GetMemoryManager();
    }

    // Allocation and release pairs of sizes that cycle through 16, 32, ... 256 bytes.
    template<class Allocate, class Release>
    void AllocateReleasePairs(benchmark::State& state, Allocate allocate, Release release)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            void* block = allocate(16 + (i++ & 15) * 16);
            benchmark::DoNotOptimize(block);
            release(block);
        }
    }

    void SystemMallocFree(benchmark::State& state)
    {
        AllocateReleasePairs(state, [](size_t size) { return malloc(size); }, [](void* block) { free(block); });
    }

    // malloc/free, each call followed by taking and dropping an uncontended lock: the least that a heap
    // allocator whose bookkeeping sits under one lock per call can cost on top of the system heap.
    template<class Lock>
    void SystemMallocFreeLockedPerCall(benchmark::State& state, Lock& lock)
    {
        AllocateReleasePairs(
            state,
            [&](size_t size) {
                void* block = malloc(size);
                lock.Lock();
                benchmark::ClobberMemory();
                lock.Unlock();
                return block;
            },
            [&](void* block) {
                lock.Lock();
                benchmark::ClobberMemory();
                lock.Unlock();
                free(block);
            });
    }

    void SystemMallocFreeEngineMutexPerCall(benchmark::State& state)
    {
        static Mutex mutex;
        SystemMallocFreeLockedPerCall(state, mutex);
    }

    struct ExchangeLock
    {
        std::atomic<int> held{0};
        void Lock() { while (held.exchange(1, std::memory_order_acquire) != 0) {} }
        void Unlock() { held.store(0, std::memory_order_release); }
    };

    void SystemMallocFreeExchangeLockPerCall(benchmark::State& state)
    {
        static ExchangeLock lock;
        SystemMallocFreeLockedPerCall(state, lock);
    }

    void ManagerDefaultLabel(benchmark::State& state)
    {
        MemoryManager& manager = InitializedManager();
        AllocateReleasePairs(state, [&](size_t size) { return manager.Allocate(size, 16, kMemDefault); },
                             [&](void* block) { manager.Deallocate(block, kMemDefault); });
    }

    template<bool kLocking>
    void DynamicHeap(benchmark::State& state)
    {
        static DynamicHeapAllocator<LowLevelAllocator> heap(1024 * 1024, 0, kLocking, "ALLOC_BENCH");
        // A resident block keeps the pool alive, as other live blocks do in a running engine (an empty
        // pool goes back to the system at once).
        void* resident = heap.Allocate(64, 16);
        AllocateReleasePairs(state, [&](size_t size) { return heap.Allocate(size, 16); },
                             [&](void* block) { heap.Deallocate(block); });
        heap.Deallocate(resident);
    }

    void ManagerTempLabel(benchmark::State& state)
    {
        MemoryManager& manager = InitializedManager();
        AllocateReleasePairs(state, [&](size_t size) { return manager.Allocate(size, 16, kMemTempAlloc); },
                             [&](void* block) { manager.Deallocate(block, kMemTempAlloc); });
    }

    // Scratch memory as a function uses it: nested blocks of 16 B to 4 KiB (every power of two),
    // released in reverse order. Items are allocation/release pairs.
    template<class Allocate, class Release>
    void NestedScratchBlocks(benchmark::State& state, Allocate allocate, Release release)
    {
        constexpr int kDepth = 9;
        void* blocks[kDepth];
        for (auto _ : state)
        {
            for (int i = 0; i < kDepth; ++i)
            {
                // Through a local: GCC may drop the array store when the element itself is the operand.
                void* block = allocate(size_t(16) << i);
                benchmark::DoNotOptimize(block);
                blocks[i] = block;
            }
            for (int i = kDepth - 1; i >= 0; --i)
                release(blocks[i]);
        }
        state.SetItemsProcessed(state.iterations() * kDepth);
    }

    void SystemMallocFreeNested(benchmark::State& state)
    {
        NestedScratchBlocks(state, [](size_t size) { return malloc(size); }, [](void* block) { free(block); });
    }

    void ManagerTempLabelNested(benchmark::State& state)
    {
        MemoryManager& manager = InitializedManager();
        NestedScratchBlocks(state, [&](size_t size) { return manager.Allocate(size, 16, kMemTempAlloc); },
                            [&](void* block) { manager.Deallocate(block, kMemTempAlloc); });
    }
}

BENCHMARK(SystemMallocFree);
BENCHMARK(SystemMallocFreeEngineMutexPerCall);
BENCHMARK(SystemMallocFreeExchangeLockPerCall);
BENCHMARK(ManagerDefaultLabel);
BENCHMARK_TEMPLATE(DynamicHeap, true)->Name("DynamicHeap");
BENCHMARK_TEMPLATE(DynamicHeap, false)->Name("DynamicHeapWithoutLocking");
BENCHMARK(ManagerTempLabel);
BENCHMARK(SystemMallocFreeNested);
BENCHMARK(ManagerTempLabelNested);
