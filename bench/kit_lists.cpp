// The UI kit's per-frame lists. Refilling a cleared buffer list with 100,000 3-vectors beside filling a
// reserved std::vector with the same values; running an event list of 100 entries bound to
// parameterless methods beside invoking the same delegates directly. Report the ratio kit / baseline
// per pair.

#include <benchmark/benchmark.h>

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/BufferList.h"

#include <vector>

namespace
{
constexpr int kVertexCount = 100000;
constexpr int kEntryCount = 100;

void StartRuntime()
{
    // The initialiser of a local static runs once, so each benchmark can call this function first
    // and the runtime still starts a single time, after the kit's classes are registered.
    static bool started = [] {
        Kiru::RegisterKitClasses();
        RegisterEngineInternalCalls();
        dorvan_start_runtime("DORVAN Root Domain");
        return true;
    }();
    (void)started;
}

// The target of the entries: a counter the calls raise.
class Counter : public dorvan::Object
{
    DORVAN_CLASS(Counter)
public:
    int64_t m_Calls;
    void Tick() { ++m_Calls; }
};

DORVAN_DEFINE_CLASS(Counter, "KitBench", "Counter", "KitBench", dorvan::Object)
{
    c.Field("m_Calls", &Counter::m_Calls);
    c.Method<&Counter::Tick>("Tick");
}

// Both fills take their values from here, so the cost of making a vertex is the same on both
// sides. Index 3 gives (3, 1.5, 1).
VornaEngine::Vector3 VertexAt(int i)
{
    return VornaEngine::Vector3(float(i), float(i) * 0.5f, 1.0f);
}

void BM_KitRefillBufferList(benchmark::State& state)
{
    StartRuntime();
    auto* list = Kiru::BufferList<VornaEngine::Vector3>::New();
    // Filled once before timing, so the timed rounds refill a list that has already held all
    // 100,000 values.
    for (int i = 0; i < kVertexCount; ++i)
        list->Add(VertexAt(i));
    for (auto _ : state)
    {
        list->Clear();
        for (int i = 0; i < kVertexCount; ++i)
            list->Add(VertexAt(i));
        benchmark::DoNotOptimize(list->items->Data());
    }
}
BENCHMARK(BM_KitRefillBufferList);

void BM_BaselineFillReservedVector(benchmark::State& state)
{
    std::vector<VornaEngine::Vector3> vertices;
    for (auto _ : state)
    {
        // Clearing a vector keeps its capacity, so the reserve below allocates in the first round
        // and afterwards finds enough room.
        vertices.clear();
        vertices.reserve(kVertexCount);
        for (int i = 0; i < kVertexCount; ++i)
            vertices.push_back(VertexAt(i));
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_BaselineFillReservedVector);

using Callback = Kiru::EventDelegate::Callback;

void BM_KitExecuteEventList(benchmark::State& state)
{
    StartRuntime();
    Counter* counter = dorvan::New<Counter>();
    auto* list = dorvan::List<Kiru::EventDelegate*>::New();
    for (int i = 0; i < kEntryCount; ++i)
    {
        // Each entry gets its own delegate, but all of them are bound to the one counter.
        Kiru::EventDelegate* entry = Kiru::EventDelegate::New(Callback::Bind<&Counter::Tick>(counter));
        list->Add(entry);
    }
    for (auto _ : state)
        Kiru::EventDelegate::Execute(list);
    // Reading the counter after the loop keeps the increments from being optimised away.
    benchmark::DoNotOptimize(counter->m_Calls);
}
BENCHMARK(BM_KitExecuteEventList);

void BM_BaselineInvokeDelegates(benchmark::State& state)
{
    StartRuntime();
    Counter* counter = dorvan::New<Counter>();
    auto* delegates = dorvan::NewArrayOf<Callback*>(kEntryCount);
    // Bound exactly as the kit's entries are, but without the EventDelegate around them, so the
    // difference between the pair is the cost of the list and its entries. One pass adds 100 to
    // the counter.
    for (int i = 0; i < kEntryCount; ++i)
        (*delegates)[size_t(i)] = Callback::Bind<&Counter::Tick>(counter);
    for (auto _ : state)
        for (Callback* callback : *delegates)
            callback->Invoke();
    benchmark::DoNotOptimize(counter->m_Calls);
}
BENCHMARK(BM_BaselineInvokeDelegates);
}  // namespace
