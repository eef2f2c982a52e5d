// Reading a large float array field through the block-cached reader from a file in the page cache,
// against memcpy of the same bytes in the same run. Target: at least 50% of memcpy's throughput.
#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/FileCacherRead.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // 32 MiB of floats behind their count, the layout of an array field.
    const int32_t kFloatCount = 8 * 1024 * 1024;
    const size_t kFieldBytes = sizeof(int32_t) + kFloatCount * sizeof(float);

    // Serialized files are read with 7168-byte blocks and at most 2 cached.
    const uint64_t kBlockSize = 7168;
    const uint64_t kMaxBlocks = 2;

    struct FloatFile
    {
        FloatFile()
        {
            Thread::SetMainThreadID(Thread::GetCurrentThreadID());
            InitializeThreadAllocators();
            char pattern[] = "/tmp/serialize-bench-XXXXXX";
            int descriptor = mkstemp(pattern);
            if (descriptor >= 0)
                close(descriptor);
            path = pattern;
            std::vector<uint8_t> bytes(kFieldBytes);
            std::memcpy(bytes.data(), &kFloatCount, sizeof(kFloatCount));
            for (int32_t i = 0; i < kFloatCount; ++i)
            {
                const float value = static_cast<float>(i) * 0.5f;
                std::memcpy(bytes.data() + sizeof(int32_t) + i * sizeof(float), &value, sizeof(float));
            }
            WriteBytesToFile(bytes.data(), static_cast<int>(bytes.size()), path);
        }
        ~FloatFile() { std::remove(path.c_str()); }
        std::string path;
    };

    FloatFile& TheFile()
    {
        static FloatFile file;
        return file;
    }

    void MemcpyBaseline(benchmark::State& state)
    {
        std::vector<uint8_t> source(kFieldBytes, 1);
        std::vector<uint8_t> destination(kFieldBytes, 0);
        for (auto _ : state)
        {
            std::memcpy(destination.data(), source.data(), kFieldBytes);
            benchmark::DoNotOptimize(destination.data());
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFieldBytes);
    }

    void BlockCachedFloatArrayRead(benchmark::State& state)
    {
        FloatFile& file = TheFile();
        FileCacherRead cacher(file.path, kBlockSize, kMaxBlocks);
        // The destination keeps its storage across iterations, as memcpy's does.
        std::vector<float> values(kFloatCount);
        for (auto _ : state)
        {
            BinaryReadTransfer transfer(0);
            transfer.GetCachedReader().InitRead(cacher, 0, kFieldBytes);
            transfer.Transfer(values, "m_Values");
            if (transfer.GetCachedReader().End() != kFieldBytes)
                state.SkipWithError("short read");
            benchmark::DoNotOptimize(values.data());
        }
        if (values.size() != static_cast<size_t>(kFloatCount) || values[kFloatCount - 1] != (kFloatCount - 1) * 0.5f)
            state.SkipWithError("wrong data");
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFieldBytes);
    }
}

BENCHMARK(MemcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BlockCachedFloatArrayRead)->Unit(benchmark::kMillisecond);
