// Job scheduler throughput: 1000 jobs of about 50 us of arithmetic in one group against the same work
// done serially in the same run (target: within 1.5x of serial / (workers + 1)), and the cost of an
// empty job (target: under 2 us).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/JobScheduler.h"

namespace
{

// At about 50 us a job, one serial batch takes around 50 ms.
const int kJobCount = 1000;

// Iterations of the arithmetic loop that take about 50 us on this machine, measured once.
uint64_t gIterationsFor50us = 0;

// Each step needs the previous value, and the shifted term keeps the recurrence from reducing to a
// closed form, so the time grows with the iteration count. Overflow wraps, as unsigned arithmetic
// does. Setting the low bit makes seeds 0 and 1 start alike.
uint64_t Arithmetic(uint64_t iterations, uint64_t seed)
{
    uint64_t x = seed | 1;
    for (uint64_t i = 0; i < iterations; ++i)
        x = x * 6364136223846793005ULL + 1442695040888963407ULL + (x >> 29);
    return x;
}

uint64_t IterationsFor50us()
{
    // Zero means not measured yet. Keeping the first result gives the serial and the grouped
    // benchmark equal work, without which their ratio would mean nothing.
    if (gIterationsFor50us == 0)
    {
        const uint64_t probe = 2000000;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Arithmetic(probe, 7));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // If the probe's 2000000 iterations take 4 ms, this gives 2000000 * 50e-6 / 0.004 = 25000,
        // plus 1. The extra one keeps the result from being the zero that marks it as unmeasured.
        gIterationsFor50us = static_cast<uint64_t>(probe * 50e-6 / seconds) + 1;
    }
    return gIterationsFor50us;
}

struct WorkItem
{
    uint64_t iterations;
    uint64_t seed;
};

void* ArithmeticJob(void* data)
{
    const WorkItem* item = static_cast<const WorkItem*>(data);
    // The number itself travels in the pointer returned, which must never be dereferenced.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(Arithmetic(item->iterations, item->seed)));
}

void* EmptyJob(void*)
{
    return nullptr;
}

std::vector<WorkItem> MakeWorkItems()
{
    std::vector<WorkItem> items(kJobCount, WorkItem{IterationsFor50us(), 0});
    for (int i = 0; i < kJobCount; ++i)
        items[i].seed = i;
    return items;
}

// Set by the serial benchmark and read by the grouped one; it stays 0 when the serial one was
// filtered out. The library may call a benchmark several times with growing iteration counts, and
// the last call's value remains.
double gSerialSecondsPerBatch = 0;

void BM_SerialArithmetic(benchmark::State& state)
{
    std::vector<WorkItem> items = MakeWorkItems();
    std::vector<void*> results(kJobCount);
    // Started after the work items are made, so that the calibration on first use is not counted.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int i = 0; i < kJobCount; ++i)
            results[i] = ArithmeticJob(&items[i]);
        benchmark::DoNotOptimize(results.data());
    }
    gSerialSecondsPerBatch =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
}
// Must stay registered ahead of BM_JobGroupArithmetic, which needs its result; benchmarks run in
// registration order by default.
BENCHMARK(BM_SerialArithmetic)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JobGroupArithmetic(benchmark::State& state)
{
    CreateJobScheduler();
    JobScheduler& scheduler = *GetJobScheduler();
    std::vector<WorkItem> items = MakeWorkItems();
    std::vector<void*> results(kJobCount);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        const int group = scheduler.BeginGroup(kJobCount);
        // Jobs hold pointers into items and results, so neither vector may be resized or destroyed
        // before the wait returns. Each job has its own result slot.
        for (int i = 0; i < kJobCount; ++i)
            scheduler.SubmitJob(group, ArithmeticJob, &items[i], &results[i]);
        scheduler.WaitForGroup(group);
        benchmark::DoNotOptimize(results.data());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    const int workers = scheduler.GetWorkerCount();
    state.counters["workers"] = workers;
    // The ideal counts the waiting thread as one more worker. With 50 ms serial and 7 workers it
    // is 50 / 8 = 6.25 ms, so a measured 8 ms gives 1.28.
    if (gSerialSecondsPerBatch > 0)
        state.counters["x_of_ideal"] = seconds / (gSerialSecondsPerBatch / (workers + 1));  // target <= 1.5
    DestroyJobScheduler();
}
// Wall time, since the main thread's CPU time leaves out what the workers do.
BENCHMARK(BM_JobGroupArithmetic)->Unit(benchmark::kMillisecond)->UseRealTime();

// Submitting, running and waiting for one empty job, in groups of 1000.
void BM_EmptyJobOverhead(benchmark::State& state)
{
    CreateJobScheduler();
    JobScheduler& scheduler = *GetJobScheduler();
    for (auto _ : state)
    {
        const int group = scheduler.BeginGroup(kJobCount);
        for (int i = 0; i < kJobCount; ++i)
            scheduler.SubmitJob(group, EmptyJob, nullptr, nullptr);
        scheduler.WaitForGroup(group);
    }
    // For the inverted rate below, 100 iterations are 100000 jobs; if they take 0.1 s, it shows 1
    // us per job.
    state.SetItemsProcessed(state.iterations() * kJobCount);
    // Shown in seconds per job; target under 2 us.
    state.counters["per_job"] =
        benchmark::Counter(state.iterations() * kJobCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    DestroyJobScheduler();
}
BENCHMARK(BM_EmptyJobOverhead)->UseRealTime();

} // namespace
