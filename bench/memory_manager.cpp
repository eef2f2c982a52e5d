// Allocation hot paths against the system heap in the same run. Targets: pairs of 16-256 bytes
// through the manager under "ALLOC_DEFAULT" and through the dynamic heap at most 1.5x malloc/free;
// temporary allocations at least 5x faster than malloc/free.
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"

#include <benchmark/benchmark.h>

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

    void ManagerDefaultLabel(benchmark::State& state)
    {
        MemoryManager& manager = InitializedManager();
        AllocateReleasePairs(state, [&](size_t size) { return manager.Allocate(size, 16, kMemDefault); },
                             [&](void* block) { manager.Deallocate(block, kMemDefault); });
    }

    void DynamicHeap(benchmark::State& state)
    {
        static DynamicHeapAllocator<LowLevelAllocator> heap(1024 * 1024, 0, true, "ALLOC_BENCH");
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
}

BENCHMARK(SystemMallocFree);
BENCHMARK(ManagerDefaultLabel);
BENCHMARK(DynamicHeap);
BENCHMARK(ManagerTempLabel);
