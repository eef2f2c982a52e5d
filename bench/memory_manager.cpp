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
    // Sizes cycle through 16, 32, ... 256 bytes.
    inline size_t SizeFor(size_t i) { return 16 + (i & 15) * 16; }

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

    void SystemMallocFree(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            void* block = malloc(SizeFor(i++));
            benchmark::DoNotOptimize(block);
            free(block);
        }
    }

    void ManagerDefaultLabel(benchmark::State& state)
    {
        MemoryManager& manager = InitializedManager();
        size_t i = 0;
        for (auto _ : state)
        {
            void* block = manager.Allocate(SizeFor(i++), 16, kMemDefault);
            benchmark::DoNotOptimize(block);
            manager.Deallocate(block, kMemDefault);
        }
    }

    void DynamicHeap(benchmark::State& state)
    {
        static DynamicHeapAllocator<LowLevelAllocator> heap(1024 * 1024, 0, true, "ALLOC_BENCH");
        // A resident block keeps the pool alive, as other live blocks do in a running engine (an empty
        // pool goes back to the system at once).
        void* resident = heap.Allocate(64, 16);
        size_t i = 0;
        for (auto _ : state)
        {
            void* block = heap.Allocate(SizeFor(i++), 16);
            benchmark::DoNotOptimize(block);
            heap.Deallocate(block);
        }
        heap.Deallocate(resident);
    }

    void ManagerTempLabel(benchmark::State& state)
    {
        MemoryManager& manager = InitializedManager();
        size_t i = 0;
        for (auto _ : state)
        {
            void* block = manager.Allocate(SizeFor(i++), 16, kMemTempAlloc);
            benchmark::DoNotOptimize(block);
            manager.Deallocate(block, kMemTempAlloc);
        }
    }
}

BENCHMARK(SystemMallocFree);
BENCHMARK(ManagerDefaultLabel);
BENCHMARK(DynamicHeap);
BENCHMARK(ManagerTempLabel);
