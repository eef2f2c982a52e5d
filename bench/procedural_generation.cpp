// Procedural materials: a 512 x 512 output with its whole mip chain generated through the whole path
// (regeneration request, queue, worker thread, input and output pushes, compute, output callback,
// upload on the main thread) against calling the kit's generator directly on the same graph with
// the same input change. The ratio of the two is the cost of the system around the generator.
#include <benchmark/benchmark.h>

#include "Platform/Procedural/SubstanceKit.h"
#include "Runtime/Procedural/Linking.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"
#include "tools/procedural/PackageBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr float kBenchBlack[4] = {0, 0, 0, 1}, kBenchWhite[4] = {1, 1, 1, 1}, kBenchTint[4] = {0.9f, 0.5f, 0.1f, 1};

// A 512 x 512 graph: noise and a gradient blended by "mix".
std::vector<uint8_t> BenchPackage()
{
    using namespace procedural;
    // "bench" is also the prototype name that MakeMaterial gives its material, so the two strings
    // must change together.
    procedural_tools::GraphBuilder graph("bench");
    // The trailing 10 and 11 on the blend name the noise and gradient outputs as its sources. Both
    // benchmarks request the blend by its id, 12. The sizes 9, 9 are powers of two (2^9 = 512)
    // and, like the seed 7, are repeated in MakeMaterial.
    graph.StandardInputs(1, 9, 9, 2, 7)
        .FloatInput(3, "mix", kInputFloat1, {0.5f})
        .Output(10, "noise", kGeneratorNoise, kBenchBlack, kBenchTint, 16.0f, 2)
        .Output(11, "gradient", kGeneratorGradient, kBenchBlack, kBenchWhite)
        .Output(12, "blend", kGeneratorBlend, kBenchBlack, kBenchWhite, 0.0f, 3, 10, 11);
    return procedural_tools::BuildPackage({graph});
}

float NextMix(int iteration)
{
    // Steps through 0 to 1 inclusive and wraps: iteration 1 gives 1/96, 96 gives 1.0 and 97 gives
    // 0. Consecutive iterations never give the same value, so each pass pushes a real input
    // change.
    return float(iteration % 97) / 96.0f;
}

void BM_GeneratorDirect(benchmark::State& state)
{
    const std::vector<uint8_t> package = BenchPackage();
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    const void* block = nullptr;
    size_t size = 0;
    substanceLinkerContextInit(&linkerContext, kSubstanceLinkerVersion, kSubstanceLinkerPlatform);
    substanceLinkerHandleInit(&linker, linkerContext);
    substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size());
    // The blend as RGBA with its whole mip chain, as the material's texture formats it.
    SubstanceOutputFormat format = {};
    // Each RGBA channel c takes component c of output 12, the blend, with the range 0 to 1.
    for (uint32_t c = 0; c < 4; ++c)
        format.channels[c] = {12, c, 0.0f, 1.0f};
    // Passed by address when the format is set, then used in the loop to select the output to push
    // and to fetch.
    uint32_t uid = 0;
    substanceLinkerHandleSetOutputFormat(linker, &uid, kSubstanceFormatRGBA8, 0, 2, &format);
    substanceLinkerHandleLink(linker, &block, &size);
    // A copy owned by this function, which stays alive until after the renderer handle is
    // released.
    std::vector<uint8_t> linked(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + size);
    SubstanceContext* context = nullptr;
    SubstanceHandle* handle = nullptr;
    substanceContextInit(&context, nullptr, kSubstanceRendererVersion, 0);
    if (substanceHandleInit(&handle, context, linked.data(), linked.size(), nullptr) != kSubstanceOK)
    {
        state.SkipWithError("the bench package does not link");
        return;
    }
    unsigned mixIndex = 0;
    // There is no input count to test against: the loop ends at the first index for which the
    // handle returns no description.
    for (unsigned i = 0;; ++i)
    {
        SubstanceInputDesc description;
        if (substanceHandleGetInputDesc(handle, i, &description) != kSubstanceOK)
            break;
        if (std::strcmp(description.identifier, "mix") == 0)
            mixIndex = i;
    }
    int iteration = 0, mips = 0;
    for (auto _ : state)
    {
        const float mix[4] = {NextMix(++iteration), 0, 0, 0};
        substanceHandlePushSetInput(handle, 0, mixIndex, procedural::kInputFloat1, mix, nullptr);
        // Cleared on every pass so that no pixel pointer from the previous pass, already freed, is
        // left in it.
        SubstanceOutputData data = {};
        substanceHandlePushOutputs(handle, kSubstanceOutputsByUID, &uid, 1, 0);
        substanceHandleCompute(handle, 0);
        substanceHandleGetOutputs(handle, kSubstanceOutputsByUID, uid, 1, &data);
        mips = data.mipCount;
        benchmark::DoNotOptimize(data.pixels);
        // The caller owns the fetched pixels, so they are freed on every pass, and that cost is
        // part of the measured time.
        std::free(data.pixels);
    }
    state.counters["mips"] = mips;
    // Released in reverse order of creation, each handle before the context it was made from.
    substanceHandleRelease(handle);
    substanceContextRelease(context);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
}
// Wall time is needed for the comparison, because the whole path does its work on a worker thread
// that the main thread's CPU time would leave out.
BENCHMARK(BM_GeneratorDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

// The object model, texture classes and a recording device, as the engine's tests set them up.
class BenchProceduralWorld : public TextureTest
{
public:
    // Empty override that lets the test fixture be created as a plain object, outside a test
    // runner.
    void TestBody() override {}
    // Does by hand what a test runner would do. The benchmark library may call a benchmark
    // function several times in one process, so each class is registered only if it is still
    // absent.
    void Open()
    {
        SetUp();
        if (GetClassInfo(ProceduralTexture::kClassID) == nullptr)
            ProceduralTexture::RegisterClass();
        if (GetClassInfo(SubstanceArchive::kClassID) == nullptr)
            SubstanceArchive::RegisterClass();
        if (GetClassInfo(ProceduralMaterial::kClassID) == nullptr)
            ProceduralMaterial::RegisterClass();
        InitializeEngineClasses();
        CreateSubstanceSystem();
    }
    // Undoes Open in reverse: the system goes first, while the objects and device it works with
    // still exist, and the global linking pointer is cleared before the fixture is torn down.
    void Close()
    {
        DestroySubstanceSystem();
        SetMaterialBeingLinked(nullptr);
        TearDown();
    }
    ProceduralMaterial* MakeMaterial()
    {
        SubstanceArchive* archive = Produce<SubstanceArchive>();
        archive->SetPackageData(BenchPackage());
        ProceduralTexture* texture = Produce<ProceduralTexture>();
        texture->SetFormat(1); // RGBA32
        texture->UpdateFormat();
        texture->SetMipmaps(0); // the whole chain
        texture->SetAlphaSourceIsGrayscale(false);
        // Both 32-bit halves hold 12, the blend's output id. The cast comes before the shift
        // because shifting a 32-bit int by 32 is undefined.
        texture->SetSubstanceTextureUID(uint64_t(12) << 32 | 12);
        ProceduralMaterial* material = Produce<ProceduralMaterial>();
        material->GetTextureReferences() = {PPtr<ProceduralTexture>(texture)};
        material->SetPackageInstanceID(archive->GetInstanceID());
        material->SetPrototypeName("bench");
        // The indices 0, 1 and 2 follow the order in which the graph declares its inputs.
        SubstanceInput size, seed, mix;
        size.name = "$outputsize";
        size.internalType = procedural::kInputInteger2;
        size.internalIndex = 0;
        size.value.scalar[0] = size.value.scalar[1] = 9.0f;
        seed.name = "$randomseed";
        seed.internalType = procedural::kInputInteger1;
        seed.internalIndex = 1;
        seed.value.scalar[0] = 7.0f;
        mix.name = "mix";
        mix.internalType = procedural::kInputFloat1;
        mix.internalIndex = 2;
        // Ties "mix" to the blend texture, the one that has to be regenerated when the value
        // changes.
        mix.alteredTexturesUID = {12};
        material->GetInputs() = {size, seed, mix};
        material->ResolveReferences(false);
        return material;
    }
    RecordingGfxDevice& Device() { return device; }
};

void BM_WholePath(benchmark::State& state)
{
    BenchProceduralWorld world;
    world.Open();
    ProceduralMaterial* material = world.MakeMaterial();
    SubstanceSystem* system = GetSubstanceSystem();
    // The first generation runs before the timed loop, so one-time setup is not measured and the
    // check below can confirm that a 512-wide texture was uploaded.
    material->Rebuild();
    system->WaitUntilProcessed(nullptr);
    if (material->GetSubstanceHandle() == nullptr || material->GetTextures()[0]->GetUploadedParameters().width != 512)
    {
        state.SkipWithError("the bench material was not generated");
        world.Close();
        return;
    }
    int iteration = 0;
    for (auto _ : state)
    {
        SubstanceValue value;
        value.scalar[0] = NextMix(++iteration);
        material->SetInputValue("mix", value);
        material->Rebuild();
        // Blocks until the request has been handled, so each pass times a complete generation and
        // not just the queuing.
        system->WaitUntilProcessed(nullptr);
        // The device records its calls; clearing them on each pass keeps the log from growing with
        // the iteration count.
        world.Device().ClearCalls();
    }
    // Comparable with the direct benchmark's counter: a full chain from 512 down to 1 has 10
    // levels.
    state.counters["mips"] = material->GetTextures()[0]->GetUploadedParameters().mipLevels;
    world.Close();
}
BENCHMARK(BM_WholePath)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
