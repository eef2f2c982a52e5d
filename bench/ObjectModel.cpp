// The object model's hot paths against plain baselines in the same run: instance-ID resolution against
// a standard unordered map of the same objects, and the derived-class test against walking the base
// chain of the class registry.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

namespace
{
// Both lookup benchmarks resolve this many distinct IDs before repeating one.
const int kObjects = 50000;

// A live object model with kObjects registered objects; built once, kept for the whole run.
struct LiveObjects
{
    // Holds the IDs of the created objects, while baseline maps the same IDs to plain pointers it
    // does not own. Every lookup is therefore a hit, and misses are not measured.
    std::vector<int> lookupOrder;
    std::unordered_map<int, Object*> baseline;

    // The registries and classes have to be set up before the first object is produced, so keep
    // this order.
    LiveObjects()
    {
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateObjectRegistries();
        RegisterAllClasses();
        InitializeEngineClasses();
        for (int i = 0; i < kObjects; ++i)
        {
            Object* object = ProduceObject(kClassIDEditorExtension, 0, kMemBaseObject, kCreateObjectDefault);
            baseline.emplace(object->GetInstanceID(), object);
            lookupOrder.push_back(object->GetInstanceID());
        }
        // In creation order, lookups could run through neighbouring memory and look faster than
        // they are. The fixed seed gives both benchmarks the same order on every run.
        std::shuffle(lookupOrder.begin(), lookupOrder.end(), std::mt19937(7));
    }
};

// The first call does the whole setup, so each benchmark calls this before its timed loop.
LiveObjects& Objects()
{
    static LiveObjects objects;
    return objects;
}

void BM_ResolveInstanceID(benchmark::State& state)
{
    const std::vector<int>& ids = Objects().lookupOrder;
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(PPtr<Object>::Resolve(ids[next]));
        // Wraps from the last index to 0 by comparison, which avoids a division that would weigh
        // on so short a loop.
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_ResolveInstanceID);

void BM_ResolveInstanceIDBaselineUnorderedMap(benchmark::State& state)
{
    const std::vector<int>& ids = Objects().lookupOrder;
    const std::unordered_map<int, Object*>& map = Objects().baseline;
    size_t next = 0;
    for (auto _ : state)
    {
        auto found = map.find(ids[next]);
        benchmark::DoNotOptimize(found != map.end() ? found->second : nullptr);
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_ResolveInstanceIDBaselineUnorderedMap);

// Each pair is the class tested, then the possible base. {9, 18} reverses {18, 9}, so at most one
// of those two can be true, and {0, 0} tests a class against itself.
const int kClassPairs[][2] = {{3, 0}, {6, 9}, {18, 9}, {3, 6}, {9, 18}, {0, 0}};

void BM_IsDerivedFromClassID(benchmark::State& state)
{
    // Called only for its side effect of registering the classes; the result is not needed.
    Objects();
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(IsDerivedFromClassID(kClassPairs[next][0], kClassPairs[next][1]));
        // The 6 is the number of pairs in kClassPairs and must change with it, here and in the
        // baseline.
        next = next + 1 == 6 ? 0 : next + 1;
    }
}
BENCHMARK(BM_IsDerivedFromClassID);

void BM_IsDerivedFromClassIDBaselineBaseChain(benchmark::State& state)
{
    Objects();
    size_t next = 0;
    for (auto _ : state)
    {
        bool derived = false;
        // The walk starts at the class itself, so {0, 0} matches on the first step. A pair that is
        // not related costs the whole chain up to the null base, and a class without info leaves
        // derived false.
        for (const ClassInfo* info = GetClassInfo(kClassPairs[next][0]); info != nullptr && !derived; info = info->base)
            derived = info->classID == kClassPairs[next][1];
        benchmark::DoNotOptimize(derived);
        next = next + 1 == 6 ? 0 : next + 1;
    }
}
BENCHMARK(BM_IsDerivedFromClassIDBaselineBaseChain);
}
