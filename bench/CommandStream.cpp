// Render command stream throughput: mixed small items (a 4-byte identifier and one to four fields of 4
// to 64 bytes per command, published per command) between a writer and a reader thread through the
// device's 8 MiB ring; target at least 1 GB/s. Baseline in the same run: the same bytes copied in and
// out of a buffer by one thread with memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/CommandStreamBuffer.h"

namespace
{

const uint32_t kRingSize = 8 * 1024 * 1024;
const int kCommands = 1 << 18;

// Describes one command's layout only; the field contents come from a constant source buffer. Just
// the first fieldCount entries of fieldSizes count.
struct Command
{
    uint32_t identifier;
    uint8_t fieldCount;
    uint8_t fieldSizes[4];
};

// Built on the first call and shared by both benchmarks. The fixed seed makes every run use the
// same sequence. Callers fetch the list before their timed loop, so that generation is not
// measured.
const std::vector<Command>& Commands()
{
    static std::vector<Command> commands;
    if (commands.empty())
    {
        std::mt19937 random(1234);
        commands.resize(kCommands);
        for (Command& command : commands)
        {
            command.identifier = 10001 + random() % 163;
            command.fieldCount = 1 + random() % 4;
            // All four sizes are drawn even when fewer are used. The results are multiples of 4
            // from 4 to 64, so a field fits the 64-byte buffers and the size fits a byte.
            for (uint8_t& size : command.fieldSizes)
                size = static_cast<uint8_t>(4 * (1 + random() % 16));
        }
    }
    return commands;
}

// Counts each payload byte once, although a pass copies it in and out again; both benchmarks
// report through this sum, so their rates compare directly.
int64_t BytesPerPass()
{
    int64_t bytes = 0;
    for (const Command& command : Commands())
    {
        bytes += 4;
        for (int f = 0; f < command.fieldCount; ++f)
            bytes += command.fieldSizes[f];
    }
    return bytes;
}

void BM_CommandStreamTwoThreads(benchmark::State& state)
{
    CommandStreamBuffer stream;
    stream.Create(CommandStreamBuffer::kModeThreaded, kRingSize);
    const std::vector<Command>& commands = Commands();
    unsigned char source[64];
    std::memset(source, 7, sizeof(source));
    for (auto _ : state)
    {
        // The reader has to run alongside the writer, because a whole pass does not fit in the
        // ring.
        std::thread reader([&] {
            unsigned char fields[64];
            uint32_t check = 0;
            for (const Command& command : commands)
            {
                check += *stream.ReadValueType<uint32_t>();
                // The stream carries no sizes: the reader takes them from the shared command list,
                // so sizes, alignment and order here must mirror the writer's calls exactly.
                for (int f = 0; f < command.fieldCount; ++f)
                    std::memcpy(fields, stream.ReadItem(command.fieldSizes[f], 4), command.fieldSizes[f]);
                stream.ReadReleaseSegment();
            }
            benchmark::DoNotOptimize(check);
            benchmark::DoNotOptimize(fields);
        });
        for (const Command& command : commands)
        {
            stream.WriteValueType<uint32_t>(command.identifier);
            for (int f = 0; f < command.fieldCount; ++f)
                std::memcpy(stream.WriteItem(command.fieldSizes[f], 4), source, command.fieldSizes[f]);
            stream.WriteSubmitData();
        }
        // Joining inside the iteration makes the time include draining the ring, and keeps the
        // next iteration's reader from overlapping this one.
        reader.join();
    }
    state.SetBytesProcessed(state.iterations() * BytesPerPass());
}
// Wall time is used because the work is split over two threads, and the main thread's CPU time
// would leave out the reader's share.
BENCHMARK(BM_CommandStreamTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyBaseline(benchmark::State& state)
{
    std::vector<unsigned char> buffer(kRingSize);
    const std::vector<Command>& commands = Commands();
    unsigned char source[64], fields[64];
    std::memset(source, 7, sizeof(source));
    for (auto _ : state)
    {
        size_t position = 0;
        uint32_t check = 0;
        for (const Command& command : commands)
        {
            // The largest command takes 4 + 4 * 64 = 260 bytes. Wrapping whenever less than that
            // is left keeps a command in one piece, without a check per field.
            if (position + 4 + 4 * 64 > buffer.size())
                position = 0;
            std::memcpy(&buffer[position], &command.identifier, 4);
            size_t field = position + 4;
            // The increment runs after ++f, so f - 1 is the field just copied; field ends up one
            // past the command, which becomes the next position.
            for (int f = 0; f < command.fieldCount; ++f, field += command.fieldSizes[f - 1])
                std::memcpy(&buffer[field], source, command.fieldSizes[f]);
            uint32_t identifier;
            std::memcpy(&identifier, &buffer[position], 4);
            check += identifier;
            field = position + 4;
            for (int f = 0; f < command.fieldCount; ++f, field += command.fieldSizes[f - 1])
                std::memcpy(fields, &buffer[field], command.fieldSizes[f]);
            position = field;
            benchmark::DoNotOptimize(fields);
        }
        benchmark::DoNotOptimize(check);
    }
    state.SetBytesProcessed(state.iterations() * BytesPerPass());
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
