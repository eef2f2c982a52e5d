// The script-field read and write passes against memcpy of the same bytes, in the same run: a script
// with a large float array (one block read into the reused managed array) and a script with an array of
// small structs (the element commands run once per element). Compare bytes per second with the baseline.

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldTransfer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Times script-field transfer on two managed instances, one holding floats and one holding
// structs. A read or write benchmark calls StartRuntime, makes its instance and passes it to
// ReadPass or WritePass. Both rely on WriteInstance for the serialized bytes, so the read pass
// consumes the same layout the write pass produces. The runtime domain and the bridge are function
// statics shared by these benchmarks, and they must be in place before an instance is made. The
// memcpy benchmarks need neither and copy plain vectors of the matching size.
constexpr const char* kScripts = "Bench.Scripts";
// 262144 floats, so 1 MiB of array data at four bytes a float.
constexpr size_t kFloats = 1 << 18;
// 16384 elements of three 4-byte fields, 196608 bytes of field data.
constexpr size_t kPoints = 1 << 14;

struct Point
{
    DORVAN_CLASS(Point)
public:
    int32_t x;
    int32_t y;
    float weight;
};

class Samples : public dorvan::Object
{
    DORVAN_CLASS(Samples)
public:
    int32_t version;
    dorvan::Array<float>* values;
};

class Route : public dorvan::Object
{
    DORVAN_CLASS(Route)
public:
    dorvan::Array<Point>* points;
};

// The registration repeats the struct by hand: a member added to Point needs its own Field line
// with the matching name and member pointer.
DORVAN_DEFINE_VALUE_TYPE(Point, "Bench", "Point", kScripts)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("x", &Point::x);
    c.Field("y", &Point::y);
    c.Field("weight", &Point::weight);
}
DORVAN_DEFINE_CLASS(Samples, "Bench", "Samples", kScripts, dorvan::Object)
{
    c.Field("version", &Samples::version);
    c.Field("values", &Samples::values);
}
DORVAN_DEFINE_CLASS(Route, "Bench", "Route", kScripts, dorvan::Object)
{
    c.Field("points", &Route::points);
}

// The least a bridge can answer here: asset lookups give ID 0, IDs resolve to null and exceptions
// are dropped. That is enough because the benchmarked fields are numbers and arrays of numbers or
// structs, with no object references to resolve.
class BenchBridge : public ScriptSerializationBridge
{
public:
    const ScriptFieldClasses& GetCommonClasses() const override { return m_Common; }
    // Finds the image by name at the time of the call, so the bridge holds no image pointer that
    // would have to be set after the runtime starts.
    bool IsScriptImage(DorvanImage* image) const override { return image == dorvan::FindImage(kScripts); }
    int GetScriptAssetInstanceID(DorvanClass*) const override { return 0; }
    DorvanObject* InstanceIDToScriptingObject(int, uint32_t) const override { return nullptr; }
    void LogException(DorvanException*, DorvanObject*) const override {}

private:
    ScriptFieldClasses m_Common;
};

// May be called repeatedly: the statics start the runtime and build the bridge on the first call,
// and later calls merely install the same pointer again. The bridge is static because the
// installed pointer is used after this function returns.
void StartRuntime()
{
    static DorvanDomain* domain = dorvan_start_runtime("DORVAN Root Domain");
    static BenchBridge bridge;
    gScriptSerializationBridge.Install(&bridge);
    benchmark::DoNotOptimize(domain);
}

// Serializes the instance into a fresh buffer. The caller owns the field cache, so it carries over
// from one call to the next.
template<class T>
DynamicArray<uint8_t> WriteInstance(T* instance, ScriptFieldCache& cache)
{
    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer;
    transfer.Init(0).InitWrite(cacher);
    TransferScriptInstanceWrite(transfer, instance, T::StaticClass(), &cache);
    // Has to come before the return, since callers take the buffer's contents and size as the
    // finished result.
    transfer.GetCachedWriter().CompleteWriting();
    return buffer;
}

// Writes the instance once outside the timed loop, then reads those bytes back over the same
// instance. The values therefore stay the same from one iteration to the next, and the array
// length in the data matches the array already there.
template<class T>
void ReadPass(benchmark::State& state, T* instance)
{
    ScriptFieldCache cache;
    // Must name the same class that is passed to the transfer calls along with this cache.
    cache.klass = T::StaticClass();
    DynamicArray<uint8_t> buffer = WriteInstance(instance, cache);
    for (auto _ : state)
    {
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        TransferScriptInstanceRead(transfer, instance, T::StaticClass(), &cache);
        benchmark::DoNotOptimize(transfer.GetCachedReader().End());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.Size()));
}

// Includes creating and filling a new buffer in the timed part, which the memcpy baseline does not
// do. The instance is unchanged between iterations, so the size kept from the last one holds for
// the others.
template<class T>
void WritePass(benchmark::State& state, T* instance)
{
    ScriptFieldCache cache;
    cache.klass = T::StaticClass();
    size_t bytes = 0;
    for (auto _ : state)
    {
        DynamicArray<uint8_t> buffer = WriteInstance(instance, cache);
        bytes = buffer.Size();
        benchmark::DoNotOptimize(buffer.Data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// Needs a started runtime. Integers up to 2^24 are exact in a float, so the 262144 values are
// distinct.
Samples* MakeSamples()
{
    Samples* samples = dorvan::New<Samples>();
    samples->values = dorvan::NewArrayOf<float>(kFloats);
    for (size_t i = 0; i < kFloats; ++i)
        samples->values->Data()[i] = static_cast<float>(i);
    return samples;
}

// The points are not filled in: their fields have a fixed size, so the values do not alter the
// byte count.
Route* MakeRoute()
{
    Route* route = dorvan::New<Route>();
    route->points = dorvan::NewArrayOf<Point>(kPoints);
    return route;
}

// Both vectors are written when constructed, so their pages are touched before timing starts.
// ClobberMemory makes the compiler treat the copied bytes as observed, which keeps the copy in the
// loop.
void MemcpyBaseline(benchmark::State& state, size_t bytes)
{
    std::vector<uint8_t> source(bytes, 1), destination(bytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_MemcpyFloatArrayBaseline(benchmark::State& state)
{
    // The extra 8 bytes are the version field and the array's count, four each: 262144 * 4 + 8 =
    // 1048584.
    MemcpyBaseline(state, kFloats * sizeof(float) + 8);
}

void BM_ReadFloatArray(benchmark::State& state)
{
    StartRuntime();
    ReadPass(state, MakeSamples());
}

void BM_WriteFloatArray(benchmark::State& state)
{
    StartRuntime();
    WritePass(state, MakeSamples());
}

void BM_MemcpyStructArrayBaseline(benchmark::State& state)
{
    // The extra 4 bytes are the array's count; Route has no other field.
    MemcpyBaseline(state, kPoints * sizeof(Point) + 4);
}

void BM_ReadStructArray(benchmark::State& state)
{
    StartRuntime();
    ReadPass(state, MakeRoute());
}

void BM_WriteStructArray(benchmark::State& state)
{
    StartRuntime();
    WritePass(state, MakeRoute());
}
}  // namespace

BENCHMARK(BM_MemcpyFloatArrayBaseline);
BENCHMARK(BM_ReadFloatArray);
BENCHMARK(BM_WriteFloatArray);
BENCHMARK(BM_MemcpyStructArrayBaseline);
BENCHMARK(BM_ReadStructArray);
BENCHMARK(BM_WriteStructArray);
