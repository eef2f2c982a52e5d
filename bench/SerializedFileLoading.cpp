// Loading serialized files through the persistent manager against reading the same files with plain
// fread into memory, in the same run: a bundle of many small objects, one of a few large arrays, and
// both together. Compare the bytes-per-second of each load with its fread baseline: the large arrays
// load at fread speed (they bypass the block cache); a 60-byte object costs its creation, registration
// and after-load step, which no byte copy has. Producing the small bundle's objects without reading
// anything shows the part of that cost that comes before any byte is read.

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
const int kSmallObjects = 4000;
const int kLargeObjects = 4;
const int kLargeElements = 1 << 20;  // floats per large array: 4 MiB

// A text asset stand-in: two scalars, a name and a float array.
class BenchAsset : public EditorExtension
{
public:
    VORNA_ENGINE_CLASS(TextAsset)
    explicit BenchAsset(MemoryLabel label) : EditorExtension(label) {}
    int GetClassID() const override { return kClassID; }

    int32_t m_Kind = 0;
    int32_t m_Flags = 0;
    std::string m_Name;
    std::vector<float> m_Data;

    DECLARE_OBJECT_TRANSFER()
};

IMPLEMENT_OBJECT_TRANSFER(BenchAsset)

template<class TransferFunction>
void BenchAsset::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Kind, "m_Kind");
    transfer.Transfer(m_Flags, "m_Flags");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Data, "m_Data");
}

// The two bundles, written once into a temporary data folder that is removed at exit.
struct Bundles
{
    std::string folder;

    Bundles()
    {
        // The main thread's allocators, as the player builds them at start; without them every block
        // would come from the start-up fallback heap.
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        InitializeThreadAllocators();
        CreateObjectRegistries();
        RegisterAllClasses();
        RegisterEngineClass(130, kClassIDEditorExtension, "NamedObject", sizeof(EditorExtension), nullptr, true);
        RegisterEngineClass(BenchAsset::kClassID, 130, "TextAsset", sizeof(BenchAsset), &ProduceObjectOfClass<BenchAsset>, false);
        InitializeEngineClasses();

        std::string pattern = (std::filesystem::temp_directory_path() / "serialized-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        SetCurrentDirectory(folder);
        Write("small.assets", kSmallObjects, 8);
        Write("large.assets", kLargeObjects, kLargeElements);
    }
    ~Bundles()
    {
        ClearCurrentDirectory();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static void Write(const char* name, int count, int elements)
    {
        SerializedFileWriter writer(name);
        for (int i = 1; i <= count; ++i)
        {
            BenchAsset asset(kMemBaseObject);
            asset.m_Kind = i;
            asset.m_Name = "asset " + std::to_string(i);
            asset.m_Data.assign(static_cast<size_t>(elements), static_cast<float>(i));
            writer.AddObject(i, asset);
        }
        writer.WriteToFile(name);
    }
};

Bundles& GetBundles()
{
    static Bundles bundles;
    return bundles;
}

int64_t FileBytes(const char* name)
{
    return GetFileLength(name);
}

struct BundleFile
{
    const char* name;
    int count;
};
const BundleFile kSmall[] = {{"small.assets", kSmallObjects}};
const BundleFile kLarge[] = {{"large.assets", kLargeObjects}};
const BundleFile kBoth[] = {{"small.assets", kSmallObjects}, {"large.assets", kLargeObjects}};

// One load of every object of the files by a fresh manager, as the player does for a level.
template<size_t N>
void LoadAll(benchmark::State& state, const BundleFile (&files)[N])
{
    GetBundles();
    std::vector<Object*> loaded;
    int64_t bytes = 0;
    for (const BundleFile& file : files)
        bytes += FileBytes(file.name);
    for (auto _ : state)
    {
        CreatePersistentManager();
        PersistentManager& manager = *GetPersistentManager();
        for (const BundleFile& file : files)
            for (int i = 1; i <= file.count; ++i)
                loaded.push_back(LoadObjectByInstanceID(manager.PathAndLocalIDToInstanceID(file.name, i)));
        benchmark::DoNotOptimize(loaded.data());
        state.PauseTiming();
        DestroyPersistentManager();
        for (Object* object : loaded)
            DestroySingleObject(object);
        loaded.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The baseline: the same bytes with fread into memory.
template<size_t N>
void FreadAll(benchmark::State& state, const BundleFile (&files)[N])
{
    GetBundles();
    int64_t bytes = 0;
    for (const BundleFile& file : files)
        bytes += FileBytes(file.name);
    for (auto _ : state)
    {
        for (const BundleFile& bundle : files)
        {
            std::FILE* file = std::fopen(PathToAbsolutePath(bundle.name).c_str(), "rb");
            std::vector<uint8_t> data(static_cast<size_t>(FileBytes(bundle.name)));
            benchmark::DoNotOptimize(std::fread(data.data(), 1, data.size(), file));
            std::fclose(file);
            benchmark::DoNotOptimize(data.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// What every loaded object costs before a byte of it is read: creating an object of the same class
// (its allocation and instance-ID registration), counted against the same bytes as the small bundle.
void BM_ProduceSmallObjectsOnly(benchmark::State& state)
{
    GetBundles();
    std::vector<Object*> produced;
    produced.reserve(kSmallObjects);
    for (auto _ : state)
    {
        for (int i = 0; i < kSmallObjects; ++i)
            produced.push_back(ProduceObject(BenchAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        benchmark::DoNotOptimize(produced.data());
        state.PauseTiming();
        for (Object* object : produced)
            DestroySingleObject(object);
        produced.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * FileBytes("small.assets"));
}

void BM_LoadSmallObjects(benchmark::State& state) { LoadAll(state, kSmall); }
void BM_LoadSmallObjectsBaselineFread(benchmark::State& state) { FreadAll(state, kSmall); }
void BM_LoadLargeArrays(benchmark::State& state) { LoadAll(state, kLarge); }
void BM_LoadLargeArraysBaselineFread(benchmark::State& state) { FreadAll(state, kLarge); }
void BM_LoadBothBundles(benchmark::State& state) { LoadAll(state, kBoth); }
void BM_LoadBothBundlesBaselineFread(benchmark::State& state) { FreadAll(state, kBoth); }

BENCHMARK(BM_LoadSmallObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadSmallObjectsBaselineFread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProduceSmallObjectsOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadLargeArrays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadLargeArraysBaselineFread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadBothBundles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadBothBundlesBaselineFread)->Unit(benchmark::kMicrosecond);
}
