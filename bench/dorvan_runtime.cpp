// The managed runtime's hot paths against plain baselines in the same run: an invoke through the
// method descriptor against a direct call, and object allocation against malloc.

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// Times a method call and an object allocation through the managed runtime beside their plain C++
// counterparts, with Adder as the small test class. The class definition registers Add under the
// name that RuntimeInvoke later looks up. The benchmarks that create an Adder call StartRuntime
// first, while MallocBaseline needs no runtime.
class Adder : public dorvan::Object
{
    DORVAN_CLASS(Adder)
public:
    int32_t m_Total;
    void Add(int32_t value) { m_Total += value; }
};

DORVAN_DEFINE_CLASS(Adder, "Bench", "Adder", "Bench", dorvan::Object)
{
    c.Field("m_Total", &Adder::m_Total);
    c.Method<&Adder::Add>("Add");
}

void StartRuntime()
{
    // The static local starts the runtime on the first call only, however many benchmarks ask for
    // it.
    static DorvanDomain* domain = dorvan_start_runtime("DORVAN Root Domain");
    benchmark::DoNotOptimize(domain);
}

void DirectCallBaseline(benchmark::State& state)
{
    StartRuntime();
    Adder* adder = dorvan::New<Adder>();
    int32_t value = 1;
    for (auto _ : state)
    {
        adder->Add(value);
        benchmark::DoNotOptimize(adder->m_Total);
    }
}
BENCHMARK(DirectCallBaseline);

void RuntimeInvoke(benchmark::State& state)
{
    StartRuntime();
    Adder* adder = dorvan::New<Adder>();
    DorvanMethod* add = dorvan_class_get_method_from_name(Adder::StaticClass(), "Add", 1);
    int32_t value = 1;
    // The array holds the address of the argument, not its value, so value must stay alive through
    // the loop.
    void* arguments[] = {&value};
    DorvanException* exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(dorvan_runtime_invoke(add, adder, arguments, &exception));
}
BENCHMARK(RuntimeInvoke);

void MallocBaseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* memory = std::calloc(1, sizeof(Adder));
        benchmark::DoNotOptimize(memory);
        std::free(memory);
    }
}
BENCHMARK(MallocBaseline);

void NewObject(benchmark::State& state)
{
    StartRuntime();
    for (auto _ : state)
        benchmark::DoNotOptimize(dorvan::New<Adder>());
}
BENCHMARK(NewObject);
}  // namespace
