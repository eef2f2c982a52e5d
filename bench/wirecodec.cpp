// The game's wire codec on a typical 1 KB package (a farm reply with a list of slots): encode + pack
// and unpack + decode, in MB/s of unpacked package bytes, against memcpy and a plain byte loop over
// the same bytes in the same run. "heap_bytes" is what the managed heap grew by per package: the tree's
// nodes, tables and strings when decoding, the two buffers when encoding; nothing per field beyond that.

#include <benchmark/benchmark.h>

#include "Platform/Dorvan/DorvanApi.h"
#include "Scripts/Network/NetworkClasses.h"
#include "Scripts/Network/Schema/ProtocolSchema.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"
#include "Scripts/Network/Wire/PackageCodec.h"

#include <gc/gc.h>

#include <cstring>
#include <vector>

namespace
{
using namespace GameNet;

// Measures both directions of the package codec on one prepared message. The schema text is parsed
// once, a message tree is built to match it, and that tree is encoded and packed to give the
// decoder its input. The benchmarks share these objects and do not rebuild them, while each
// iteration creates new output. All four report through the same function, with the unpacked size
// as the unit, so their throughputs can be compared directly.
constexpr const char* kSchema = R"(
.Slot {
    id 0 : integer
    kind 1 : integer
    count 2 : integer
    text 3 : string
}
.Farm {
    flag 0 : integer
    value 1 : string
    name 2 : string
    avatar 3 : integer
    list 4 : *Slot
}
)";

// Lives in native memory, so the managed objects are held through handles that keep them from
// being collected. The unpacked bytes are a native copy and need none.
struct Fixture
{
    dorvan::Handle<ProtocolSchema> schema;
    dorvan::Handle<MessageNode> tree;
    dorvan::Handle<PackBuffer> packed;
    std::vector<uint8_t> unpacked;
};

// Builds the fixture on the first call, by whichever benchmark runs first. Classes are registered
// before the runtime starts, and the managed objects are made after it. The fixture is not
// deleted, so its handles stay valid for the whole process.
Fixture& Shared()
{
    static Fixture* fixture = [] {
        GameNet::RegisterNetworkClasses();
        dorvan_start_runtime("DORVAN Root Domain");
        auto* f = new Fixture;
        ProtocolSchema* schema = ProtocolSchema::FromText(dorvan::NewStringUtf8(kSchema));
        MessageNode* tree = MessageNode::New();
        // The keys have to match the field names in the schema's Farm and Slot types, since the
        // schema is what describes this tree to the codec.
        tree->Add(dorvan::NewStringUtf8("flag"), dorvan::BoxValue<int32_t>(0));
        tree->Add(dorvan::NewStringUtf8("value"), dorvan::NewStringUtf8("100.0"));
        tree->Add(dorvan::NewStringUtf8("name"), dorvan::NewStringUtf8("farmer01"));
        tree->Add(dorvan::NewStringUtf8("avatar"), dorvan::BoxValue<int32_t>(3));
        MessageNode* list = MessageNode::New();
        for (int32_t i = 0; i < 36; ++i)
        {
            MessageNode* slot = MessageNode::New();
            slot->Add(dorvan::NewStringUtf8("id"), dorvan::BoxValue<int32_t>(i));
            slot->Add(dorvan::NewStringUtf8("kind"), dorvan::BoxValue<int32_t>(i % 9));
            // Counts run from 0 to 35 * 40000 = 1400000 and pass the 16-bit range from the third
            // slot on (80000), so the list mixes small and large integers.
            slot->Add(dorvan::NewStringUtf8("count"), dorvan::BoxValue<int32_t>(i * 40000));
            slot->Add(dorvan::NewStringUtf8("text"), dorvan::NewStringUtf8("ripe wheat"));
            // Slots are appended without a key: the schema declares the field as a list of Slot,
            // and their order is their position.
            list->Append(slot);
        }
        tree->SetChild(dorvan::NewStringUtf8("list"), list);
        PackBuffer* encoded = schema->Codec()->EncodeToNew(schema->GetType(u"Farm"), tree);
        // Copies the bytes out because no handle keeps the encoded buffer itself. Their number is
        // the package size that the results refer to.
        f->unpacked.assign(encoded->Data(), encoded->Data() + encoded->Length());
        f->packed = dorvan::Handle<PackBuffer>(encoded->PackToNew());
        f->schema = dorvan::Handle<ProtocolSchema>(schema);
        f->tree = dorvan::Handle<MessageNode>(tree);
        return f;
    }();
    return *fixture;
}

// Must be called after the timed loop, with the collector's total from before it. That total does
// not fall when memory is reclaimed, so the difference is what was allocated, averaged over the
// iterations.
void ReportPerPackage(benchmark::State& state, size_t heapBefore)
{
    const size_t packageBytes = Shared().unpacked.size();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packageBytes));
    state.counters["package_bytes"] = static_cast<double>(packageBytes);
    state.counters["heap_bytes"] =
        static_cast<double>(GC_get_total_bytes() - heapBefore) / static_cast<double>(state.iterations());
}

void BM_EncodeAndPack(benchmark::State& state)
{
    Fixture& f = Shared();
    ProtocolSchema* schema = f.schema.Get();
    MessageNode* tree = f.tree.Get();
    SchemaType* type = schema->GetType(u"Farm");
    // Read after the type lookup, so the counter covers the loop and not the preparation.
    size_t heapBefore = GC_get_total_bytes();
    for (auto _ : state)
    {
        PackBuffer* encoded = schema->Codec()->EncodeToNew(type, tree);
        // Each iteration leaves two new buffers behind, the encoded and the packed one; reclaiming
        // them is left to the collector, whose work falls into the measured time when it runs.
        benchmark::DoNotOptimize(encoded->PackToNew());
    }
    ReportPerPackage(state, heapBefore);
}
BENCHMARK(BM_EncodeAndPack);

void BM_UnpackAndDecode(benchmark::State& state)
{
    Fixture& f = Shared();
    ProtocolSchema* schema = f.schema.Get();
    PackBuffer* packed = f.packed.Get();
    SchemaType* type = schema->GetType(u"Farm");
    size_t heapBefore = GC_get_total_bytes();
    for (auto _ : state)
    {
        PackBuffer* unpacked = packed->UnpackToNew();
        unpacked->SetPosition(0);  // unpacking leaves the position behind what it wrote
        MessageNode* tree = schema->Codec()->Decode(type, unpacked);
        if (!tree)
        {
            state.SkipWithError("the package did not decode");
            // SkipWithError does not leave a range-based loop by itself, so without the break the
            // remaining iterations would still run.
            break;
        }
        benchmark::DoNotOptimize(tree);
    }
    ReportPerPackage(state, heapBefore);
}
BENCHMARK(BM_UnpackAndDecode);

// Baselines over the same bytes.
void BM_BaselineMemcpy(benchmark::State& state)
{
    const std::vector<uint8_t>& source = Shared().unpacked;
    // Allocated before the loop, so that only the copy is timed.
    std::vector<uint8_t> target(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    // Passes the current total as the starting value, because this baseline does not use the
    // managed heap; heap_bytes comes out as zero.
    ReportPerPackage(state, GC_get_total_bytes());
}
BENCHMARK(BM_BaselineMemcpy);

void BM_BaselineScalarLoop(benchmark::State& state)
{
    const std::vector<uint8_t>& source = Shared().unpacked;
    for (auto _ : state)
    {
        // The count starts again in each iteration and depends on each source byte. Handing it to
        // DoNotOptimize keeps the compiler from removing the loop as unused.
        uint32_t nonzero = 0;
        for (uint8_t byte : source)
            nonzero += byte != 0;
        benchmark::DoNotOptimize(nonzero);
    }
    ReportPerPackage(state, GC_get_total_bytes());
}
BENCHMARK(BM_BaselineScalarLoop);
}  // namespace
