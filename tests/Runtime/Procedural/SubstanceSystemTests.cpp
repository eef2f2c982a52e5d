/*
 * Drives the substance system end to end with a small package built in memory: materials queue
 * jobs, a worker thread links and generates, and the main thread uploads the computed jobs.
 * Rebuild queues a request, Update hands work over and integrates results, and WaitUntilProcessed
 * runs this until nothing is left, so pixels are checked only after it. Other tests cover input
 * clamping, image inputs, the time rate and the output cache. Several destroy textures, archives
 * or materials while jobs are pending, where removal has to take out their jobs before the memory
 * goes.
 */
#include "Platform/Procedural/Generators.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Procedural/SubstanceKit.h"
#include "Runtime/DownloadCache/DownloadCache.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Procedural/Linking.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tools/procedural/PackageBuilder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <string>
#include <vector>

namespace
{
constexpr float kSystemColourA[4] = {0.2f, 0.4f, 0.6f, 1.0f};
constexpr float kSystemColourB[4] = {1.0f, 0.0f, 0.0f, 1.0f};

class SubstanceSystemTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        if (GetClassInfo(ProceduralTexture::kClassID) == nullptr)
            ProceduralTexture::RegisterClass();
        if (GetClassInfo(SubstanceArchive::kClassID) == nullptr)
            SubstanceArchive::RegisterClass();
        if (GetClassInfo(ProceduralMaterial::kClassID) == nullptr)
            ProceduralMaterial::RegisterClass();
        InitializeEngineClasses();
        // The test's thread is named as the main thread before the system and its worker exist.
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateSubstanceSystem();
        system = GetSubstanceSystem();
        ASSERT_NE(system, nullptr);
    }

    void TearDown() override
    {
        // The system goes before the base fixture takes the objects down, so no worker is left
        // that could still use them. The shutdown test has destroyed it already, so this call also
        // has to cope with there being none.
        DestroySubstanceSystem();
        SetMaterialBeingLinked(nullptr);
        TextureTest::TearDown();
    }

    // Makes a texture for one output of the package. The UID carries the same number in both
    // halves, so for 10 the package half and the linked half both read 10 and the output is found
    // by either.
    ProceduralTexture* MakeTexture(uint32_t uid)
    {
        ProceduralTexture* texture = Produce<ProceduralTexture>();
        texture->SetFormat(1); // RGBA32
        texture->UpdateFormat();
        texture->SetMipmaps(1);
        texture->SetAlphaSourceIsGrayscale(false); // alpha from the output's own alpha
        texture->SetSubstanceTextureUID(uint64_t(uid) << 32 | uid);
        return texture;
    }

    // A readable material (its textures keep their first level on the CPU) on outputs 10 (constant A),
    // 11 (constant B) and 12 (A blended to B by the input "mix").
    ProceduralMaterial* MakeMaterial()
    {
        SubstanceArchive* archive = Produce<SubstanceArchive>();
        const std::vector<uint8_t> package = [] {
            using namespace procedural;
            // Output 11 gets no texture below. It is in the graph only because output 12 blends 10
            // with 11, steered by input 3, "mix".
            procedural_tools::GraphBuilder graph("stone");
            graph.StandardInputs(1, 2, 2, 2, 7)
                .FloatInput(3, "mix", kInputFloat1, {0.0f})
                .Output(10, "a", kGeneratorConstant, kSystemColourA, kSystemColourA)
                .Output(11, "b", kGeneratorConstant, kSystemColourB, kSystemColourB)
                .Output(12, "blend", kGeneratorBlend, kSystemColourA, kSystemColourB, 0.0f, 3, 10, 11);
            return procedural_tools::BuildPackage({graph});
        }();
        archive->SetPackageData(package);
        ProceduralMaterial* material = Produce<ProceduralMaterial>();
        material->GetTextureReferences() = {PPtr<ProceduralTexture>(MakeTexture(10)),
                                             PPtr<ProceduralTexture>(MakeTexture(12))};
        material->SetPackageInstanceID(archive->GetInstanceID());
        material->SetPrototypeName("stone");
        // Readable textures keep the generated pixels in their baked data, which is where
        // ExpectBlend looks for them.
        material->SetFlags(ProceduralMaterial::kFlagReadable);
        SubstanceInput size, seed, mix;
        size.name = "$outputsize";
        size.internalType = procedural::kInputInteger2;
        size.internalIndex = 0;
        seed.name = "$randomseed";
        seed.internalType = procedural::kInputInteger1;
        seed.internalIndex = 1;
        mix.name = "mix";
        mix.internalType = procedural::kInputFloat1;
        mix.internalIndex = 2;
        mix.minimum = 0.0f;
        mix.maximum = 1.0f;
        // Lists the outputs that depend on "mix". A change of the input regenerates texture 12 and
        // leaves 10 as it is.
        mix.alteredTexturesUID = {12};
        // The output size is given as a power of two, so 2 and 2 mean 4 by 4 pixels.
        size.value.scalar[0] = size.value.scalar[1] = 2.0f;
        seed.value.scalar[0] = 7.0f;
        material->GetInputs() = {size, seed, mix};
        material->ResolveReferences(false);
        EXPECT_FALSE(material->IsFlagSet(ProceduralMaterial::kFlagBroken));
        return material;
    }

    // Expected byte for one channel: a straight mix of the two colours, rounded by the same
    // function the generator code offers. For channel 0 and t = 0.5 the value before rounding is
    // 0.2 + (1.0 - 0.2) * 0.5 = 0.6.
    static uint8_t Blend(int channel, float t)
    {
        return procedural::QuantizeChannel(kSystemColourA[channel] + (kSystemColourB[channel] - kSystemColourA[channel]) * t);
    }

    // Expects all 16 pixels to have the blended colour. t = 0 is colour A, so the constant output
    // can be checked with it too. The size is checked first so that the loop stays inside the
    // buffer; a failed ASSERT leaves this helper but not the calling test.
    void ExpectBlend(const ProceduralTexture& texture, float t)
    {
        const std::vector<uint8_t>& pixels = texture.GetBakedData();
        ASSERT_EQ(pixels.size(), 4u * 4 * 4);
        for (size_t p = 0; p < 16; ++p)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(pixels[p * 4 + c], Blend(c, t)) << "pixel " << p << " channel " << c;
    }

    SubstanceSystem* system = nullptr;
};
} // namespace

TEST_F(SubstanceSystemTest, GeneratesLinksAndRegeneratesOnlyAlteredOutputs)
{
    ProceduralMaterial* material = MakeMaterial();
    // Without the readable flag the pixels are not kept for reading, so this test looks at
    // uploaded sizes and routed outputs instead.
    material->SetFlags(material->GetFlags() & ~ProceduralMaterial::kFlagReadable);
    ProceduralTexture* constant = material->GetTextures()[0];
    ProceduralTexture* blend = material->GetTextures()[1];
    material->Rebuild();
    system->WaitUntilProcessed(nullptr);
    ASSERT_NE(material->GetSubstanceHandle(), nullptr);
    EXPECT_EQ(constant->GetUploadedParameters().width, 4);
    EXPECT_EQ(blend->GetUploadedParameters().width, 4);
    EXPECT_EQ(blend->GetState(), ProceduralTexture::kStateGenerated);
    // Both never-uploaded outputs were routed.
    EXPECT_EQ(system->GetOutputTextures().size(), 2u);

    // "mix" alters only the blend: only it is pushed.
    SubstanceValue half;
    half.scalar[0] = 0.5f;
    material->SetInputValue("mix", half);
    material->Rebuild();
    system->WaitUntilProcessed(nullptr);
    // The map of routed outputs is rebuilt for each job: it held two entries after the first run
    // and holds only the blend now.
    ASSERT_EQ(system->GetOutputTextures().size(), 1u);
    EXPECT_EQ(system->GetOutputTextures().begin()->second, blend);

    // Nothing changed: no output is pushed, nothing computed, the job is dropped.
    material->Rebuild();
    system->WaitUntilProcessed(nullptr);
    EXPECT_TRUE(system->GetOutputTextures().empty());
    EXPECT_EQ(system->CountComputedJobs(), 0u);
}

TEST_F(SubstanceSystemTest, GeneratedPixelsFollowTheBlendFormulaAfterEachInputChange)
{
    ProceduralMaterial* material = MakeMaterial();
    ProceduralTexture* constant = material->GetTextures()[0];
    ProceduralTexture* blend = material->GetTextures()[1];
    material->Rebuild();
    system->WaitUntilProcessed(nullptr);
    ExpectBlend(*constant, 0.0f);
    ExpectBlend(*blend, 0.0f);
    // The values go up and then down again, so a result left over from the previous step would not
    // match.
    for (float t : {0.25f, 1.0f, 0.6f})
    {
        SCOPED_TRACE(t);
        SubstanceValue value;
        value.scalar[0] = t;
        material->QueueInputValue("mix", value);
        material->Rebuild();
        system->WaitUntilProcessed(nullptr);
        ExpectBlend(*blend, t);
    }
    ExpectBlend(*constant, 0.0f);
}

TEST_F(SubstanceSystemTest, AStagedValueWithoutRegenerationIsDropped)
{
    ProceduralMaterial* material = MakeMaterial();
    material->Rebuild();
    system->WaitUntilProcessed(nullptr);
    ASSERT_NE(material->GetSubstanceHandle(), nullptr);
    SubstanceValue value;
    value.scalar[0] = 0.75f;
    material->QueueInputValue("mix", value);
    // QueueInputValue only stages the value in a job. The material keeps 0.0 until the worker
    // applies it.
    EXPECT_EQ(system->CountStagingJobs(), 1u);
    // An Update without a Rebuild before it throws the staged job away, so the value never reaches
    // the material or the pixels.
    system->Update(false);
    EXPECT_EQ(system->CountStagingJobs(), 0u);
    system->WaitUntilProcessed(nullptr);
    EXPECT_EQ(material->FindInput("mix")->value.scalar[0], 0.0f);
    ExpectBlend(*material->GetTextures()[1], 0.0f);

    // With a request in the same frame the job is queued and the worker applies the value.
    material->QueueInputValue("mix", value);
    material->Rebuild();
    // Rebuild moves the staged job into the queue, so the staging list is already empty before any
    // Update.
    EXPECT_EQ(system->CountStagingJobs(), 0u);
    system->WaitUntilProcessed(nullptr);
    EXPECT_EQ(material->FindInput("mix")->value.scalar[0], 0.75f);
    ExpectBlend(*material->GetTextures()[1], 0.75f);
}

TEST_F(SubstanceSystemTest, ComputedJobsAreIntegratedAtMostFortyOneAFrame)
{
    ProceduralMaterial* material = Produce<ProceduralMaterial>();
    for (int i = 0; i < 100; ++i)
    {
        // The jobs are handed over to the system and not deleted here. They have no outputs, so
        // integrating them only changes the count.
        SubstanceJob* job = new SubstanceJob;
        job->material = material;
        system->AddComputedJob(job);
    }
    // 41 jobs leave the list on each call: 100 - 41 = 59, 59 - 41 = 18, and the last call takes
    // the remaining 18.
    for (size_t left : {59u, 18u, 0u})
    {
        system->Update(false);
        EXPECT_EQ(system->CountComputedJobs(), left);
    }
}

TEST_F(SubstanceSystemTest, WakesTheWorkerOnlyForWork)
{
    // Compared with a starting value because creating the system may already have sent signals.
    const int before = system->GetWakeSignalCount();
    system->Update(false);
    system->Update(false);
    EXPECT_EQ(system->GetWakeSignalCount(), before);

    // Starts at -1 so that a wait that reports nothing would show. With no work to do the wait
    // still ends at 1.0, not at the record's scale of 0.9.
    std::atomic<float> progress{-1.0f};
    LoadProgress record;
    record.output = &progress;
    record.scale = 0.9f;
    system->WaitUntilProcessed(&record);
    EXPECT_EQ(progress.load(), 1.0f);
}

TEST_F(SubstanceSystemTest, DestroyingAMaterialRemovesEveryOneOfItsComputedJobs)
{
    ProceduralMaterial* material = MakeMaterial();
    ProceduralMaterial* other = MakeMaterial();
    // Two jobs of the same material stand next to each other at the end, so a removal that skips
    // the entry after an erased one would leave a job behind.
    for (ProceduralMaterial* owner : {material, other, material, material})
    {
        SubstanceJob* job = new SubstanceJob;
        job->material = owner;
        SubstanceOutputData output = {};
        // 64 bytes are one 4 by 4 level at 4 bytes a pixel. The block goes to the system with the
        // job and is not freed here.
        output.pixels = AllocateWithLabel(64, 16, kMemSubstance, kAllocateOptionNone, "", 0);
        output.width = output.height = 4;
        output.mipCount = 1;
        job->outputs[owner->GetTextures()[0]] = output;
        system->AddComputedJob(job);
    }
    system->NotifySubstanceDestruction(material);
    EXPECT_TRUE(material->IsFlagSet(ProceduralMaterial::kFlagRemoved));
    // The one job left belongs to the other material; the Update below integrates it and gives
    // that material's texture its size.
    EXPECT_EQ(system->CountComputedJobs(), 1u);
    system->Update(false);
    EXPECT_EQ(other->GetTextures()[0]->GetUploadedParameters().width, 4);
}

TEST_F(SubstanceSystemTest, DestroyingATextureItsMaterialHasNotResolvedRemovesThatMaterial)
{
    ProceduralMaterial* material = MakeMaterial();
    ProceduralTexture* unresolved = MakeTexture(13);
    // The texture knows its material by instance ID only: it is not among the material's
    // references and has no owner pointer. Destroying it has to find the material through that ID.
    unresolved->SetMaterialInstanceID(material->GetInstanceID());
    ASSERT_EQ(unresolved->GetOwner(), nullptr);
    SubstanceJob* job = new SubstanceJob;
    job->material = material;
    system->AddComputedJob(job);

    DestroySingleObject(unresolved);
    EXPECT_TRUE(material->IsFlagSet(ProceduralMaterial::kFlagRemoved));
    EXPECT_EQ(system->CountComputedJobs(), 0u);
}

TEST_F(SubstanceSystemTest, AMaterialRemovedWithOneOfItsTexturesIsNotQueuedAgain)
{
    // Runs once for a material that was never linked and once for one with a live substance
    // handle, as both can lose a texture.
    for (bool linked : {false, true})
    {
        SCOPED_TRACE(linked);
        ProceduralMaterial* material = MakeMaterial();
        if (linked)
        {
            material->Rebuild();
            system->WaitUntilProcessed(nullptr);
            ASSERT_NE(material->GetSubstanceHandle(), nullptr);
        }
        DestroySingleObject(material->GetTextures()[1]);
        ASSERT_TRUE(material->IsFlagSet(ProceduralMaterial::kFlagRemoved));
        // Both calls come after the removal and must not create a job. The value is written
        // straight to the material instead of being staged.
        material->Rebuild();
        SubstanceValue half;
        half.scalar[0] = 0.5f;
        material->QueueInputValue("mix", half);
        EXPECT_EQ(material->FindInput("mix")->value.scalar[0], 0.5f) << "the value is kept on the material";
        EXPECT_EQ(system->CountQueuedJobs() + system->CountStagingJobs(), 0u);
        EXPECT_TRUE(system->IsQueueIdle());
        // Its destruction skips the removal: nothing of it may be left for the worker or the wait.
        DestroySingleObject(material);
        system->WaitUntilProcessed(nullptr);
    }
}

TEST_F(SubstanceSystemTest, AMaterialThatOutlivesItsArchiveIsNeverLinkedOrRenderedFromIt)
{
    for (bool shared : {false, true})
    {
        SCOPED_TRACE(shared);
        ProceduralMaterial* material = MakeMaterial();
        if (shared)
        {
            // Linked from the block the archive stores for its prototype.
            material->SetFlags(material->GetFlags() | ProceduralMaterial::kFlagSharedLinkedData);
            material->Rebuild();
            system->WaitUntilProcessed(nullptr);
            ASSERT_NE(material->GetSubstanceHandle(), nullptr);
            // The linked data points into the archive's own block instead of a copy, so the handle
            // must not be used once the archive is gone.
            ASSERT_EQ(material->GetLinkedData()->data, material->GetPackage()->GetLinkedData("stone"));
        }
        DestroySingleObject(material->GetPackage());
        EXPECT_EQ(material->GetPackage(), nullptr);
        // Destroying the archive clears the handle as well as the package pointer. The Rebuild
        // that follows therefore has to link again, and that is where the material is marked
        // broken.
        EXPECT_EQ(material->GetSubstanceHandle(), nullptr);
        material->Rebuild();
        system->WaitUntilProcessed(nullptr);
        EXPECT_TRUE(material->IsFlagSet(ProceduralMaterial::kFlagBroken)) << "linking finds no package";
        EXPECT_EQ(material->GetSubstanceHandle(), nullptr);
    }
}

TEST_F(SubstanceSystemTest, DestroyingAnArchiveWhileTheWorkerComputesLeavesNothingBehind)
{
    ProceduralMaterial* material = MakeMaterial();
    material->Rebuild();
    // This gets the worker going without waiting for it, so the destruction below can meet the job
    // in any stage.
    system->Update(false);
    // The worker may be linking or computing right now: the removal waits for it.
    DestroySingleObject(material->GetPackage());
    DestroySingleObject(material);
    system->WaitUntilProcessed(nullptr);
    EXPECT_EQ(system->CountQueuedJobs(), 0u);
    EXPECT_EQ(system->CountComputedJobs(), 0u);
}

TEST_F(SubstanceSystemTest, ResourceRecordsAndBudgets)
{
    struct Case
    {
        // Usage 1 marks one processor, usage 2 half of them but at least one (4 give two, 1 gives
        // one). Usages 0 and 3 mark all 32 entries, whatever the processor count, so their lists
        // stay empty.
        int usage, cpus;
        std::vector<int> nines; // processors that read 9
    } cases[] = {{1, 8, {0}}, {2, 4, {0, 1}}, {2, 1, {0}}, {0, 4, {}}, {3, 0, {}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.usage);
        SubstanceResourceRecord record;
        SubstanceSystem::FillResourceRecord(c.usage, c.cpus, record);
        for (int i = 0; i < 32; ++i)
        {
            const bool nine = c.usage != 1 && c.usage != 2
                                  ? true
                                  : std::find(c.nines.begin(), c.nines.end(), i) != c.nines.end();
            EXPECT_EQ(record.processorUsage[i], nine ? 9 : 1) << i;
        }
    }
    EXPECT_EQ(SubstanceSystem::BudgetForStep(0, false), 64u << 20);
    EXPECT_EQ(SubstanceSystem::BudgetForStep(2, true), 256u << 20);
    EXPECT_EQ(SubstanceSystem::BudgetForStep(3, false), 0u);
    // Step 4 gives 1 where step 3 gives 0, and with the second argument set it gives 64 << 20 =
    // 67108864.
    EXPECT_EQ(SubstanceSystem::BudgetForStep(4, false), 1u);
    EXPECT_EQ(SubstanceSystem::BudgetForStep(4, true), 64u << 20);
}

TEST_F(SubstanceSystemTest, InputValuesAreClampedAndEnumerationsChecked)
{
    ProceduralMaterial* material = Produce<ProceduralMaterial>();
    // One input for each rule: integers with and without clamping, an enumeration, a colour and a
    // texture. Minimum and maximum are set only where a case depends on them.
    SubstanceInput integer, unbounded, free, enumeration, colour, texture;
    // Clamped to the default bounds, which lie beyond the integer range.
    unbounded.name = "unbounded";
    unbounded.internalType = procedural::kInputInteger2;
    unbounded.flags = SubstanceInput::kClamp;
    integer.name = "clamped";
    integer.internalType = procedural::kInputInteger1;
    integer.flags = SubstanceInput::kClamp;
    integer.minimum = 0.0f;
    integer.maximum = 10.0f;
    free.name = "free";
    free.internalType = procedural::kInputInteger2;
    free.flags = 0;
    enumeration.name = "kind";
    enumeration.type = SubstanceInput::kTypeEnumeration;
    enumeration.internalType = procedural::kInputInteger1;
    enumeration.flags = 0;
    enumeration.enumValues = {{3, "three"}, {5, "five"}};
    colour.name = "colour";
    colour.internalType = procedural::kInputFloat3;
    colour.flags = SubstanceInput::kClamp;
    colour.minimum = 0.0f;
    colour.maximum = 1.0f;
    texture.name = "image";
    texture.type = SubstanceInput::kTypeTexture;
    texture.internalType = procedural::kInputImage;
    texture.flags = 0;
    material->GetInputs() = {integer, unbounded, free, enumeration, colour, texture};

    struct Case
    {
        // Entries left out of the braces are 0, so an input with one component is expected to keep
        // 0 in the others. Halves round up (2.5 gives 3), 4 is not in the enumeration and becomes
        // 3, and the largest integer reads as 2147483648 because a float cannot hold 2147483647.
        const char* name;
        float given[4];
        float stored[4];
    } cases[] = {
        {"clamped", {10.6f}, {10.0f}},
        {"clamped", {-3.0f}, {0.0f}},
        {"free", {2.5f, -0.2f}, {3.0f, 0.0f}},
        // Values beyond the integer range saturate, NaN becomes 0.
        {"unbounded", {1e20f, -1e20f}, {2147483648.0f, -2147483648.0f}},
        {"unbounded", {6.4f, NAN}, {6.0f, 0.0f}},
        {"free", {3e9f, -5e9f}, {2147483648.0f, -2147483648.0f}},
        {"kind", {4.0f}, {3.0f}},
        {"kind", {5.0f}, {5.0f}},
        {"colour", {1.5f, -1.0f, 0.25f, 9.0f}, {1.0f, 0.0f, 0.25f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SubstanceValue value;
        std::copy(c.given, c.given + 4, value.scalar);
        material->SetInputValue(c.name, value);
        const SubstanceInput* input = material->FindInput(c.name);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(input->value.scalar[i], c.stored[i]) << i;
        EXPECT_TRUE(input->flags & SubstanceInput::kChanged);
    }
    // The same value again is no change; a texture always is.
    SubstanceInput* kind = material->FindInput("kind");
    // "kind" still holds 5 from the table, so with its flags cleared, setting 5 again must leave
    // them at 0.
    kind->flags = 0;
    SubstanceValue five;
    five.scalar[0] = 5.0f;
    material->SetInputValue("kind", five);
    EXPECT_EQ(kind->flags, 0u);
    material->SetInputValue("image", SubstanceValue());
    material->SetInputValue("image", SubstanceValue());
    EXPECT_TRUE(material->FindInput("image")->flags & SubstanceInput::kChanged);
    // There is no input of this name; the call must simply return.
    material->SetInputValue("missing", five);
}

TEST_F(SubstanceSystemTest, TimeIsSentAtMostOncePerUpdateRate)
{
    ProceduralMaterial* material = Produce<ProceduralMaterial>();
    material->SetFlags(ProceduralMaterial::kFlagBroken); // nothing is queued
    material->SetAnimationUpdateRate(42);
    std::vector<float> sent;
    // With an interval of 42 ms, 0.03 is too early and 0.05 is sent; 0.08 comes only 30 ms later
    // and is held back, and 0.10 is 50 ms later and is sent. 0.02 lies before the last time sent,
    // so the clock went back and it is sent at once.
    for (float t : {0.03f, 0.05f, 0.08f, 0.10f, 0.02f})
    {
        const float before = material->GetLastTime();
        material->UpdateTime(t);
        if (material->GetLastTime() != before)
            sent.push_back(t);
    }
    EXPECT_EQ(sent, (std::vector<float>{0.05f, 0.10f, 0.02f}));
}

TEST_F(SubstanceSystemTest, ImageInputsAreConvertedForTheKit)
{
    ProceduralMaterial* material = Produce<ProceduralMaterial>();
    SubstanceInput image;
    image.name = "image";
    image.internalType = SubstanceInput::kInternalImage;
    image.internalIndex = 4;
    material->GetInputs() = {image};
    // One record for the one input. ApplyTextureInput is given the input's internal index, 4, and
    // has to find record 0 from it.
    material->GetTextureInputRecords().resize(1);

    SubstanceImageDescription request = {};
    request.requestedWidth = 3;
    request.requestedHeight = 2;
    request.formatCode = 24; // 16-bit RGB
    ApplyTextureInput(material, 4, &request);
    const SubstanceTextureInput& record = material->GetTextureInputRecords()[0];
    // 3 by 2 pixels with three 16-bit channels are 6 bytes each, 36 bytes in all, or 18 elements
    // of the buffer.
    EXPECT_EQ(record.wideBuffer.size() * 2, 3u * 2 * 6);
    // The request borrows the record's buffer, so its pixel pointer is good only as long as the
    // record keeps that buffer.
    EXPECT_EQ(request.image.pixels, record.wideBuffer.data());
    for (uint16_t v : record.wideBuffer)
        EXPECT_EQ(v, 0); // no source: transparent black

    // An unknown index or format changes nothing.
    SubstanceImageDescription other = request;
    other.image = {};
    ApplyTextureInput(material, 5, &other);
    EXPECT_EQ(other.image.pixels, nullptr);
    other.formatCode = 1;
    ApplyTextureInput(material, 4, &other);
    EXPECT_EQ(other.image.pixels, nullptr);
    material->ReleaseTextureInputImages();
    EXPECT_FALSE(material->GetTextureInputRecords()[0].hasImage);

    // A source that holds no pixels in memory (readable or not) is sent as opaque red and named as such.
    Texture2D* source = Produce<Texture2D>();
    // The texture is readable but was never given any pixels, so being readable is not enough for
    // it to be used as a source.
    ASSERT_TRUE(source->IsReadable());
    material->GetTextureInputRecords()[0].source = source;
    request.formatCode = 0;
    ConsoleCapture console;
    ApplyTextureInput(material, 4, &request);
    EXPECT_TRUE(console.HasReport("Incorrect ProceduralMaterial input"));
    EXPECT_TRUE(console.HasReport("ProceduralMaterial: Unexpected error (Texture input is not in RAM), try a reimport"));
    const std::vector<uint8_t>& red = material->GetTextureInputRecords()[0].image;
    ASSERT_EQ(red.size(), 3u * 2 * 4);
    EXPECT_EQ(std::vector<uint8_t>(red.begin(), red.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(SubstanceSystemTest, TheOutputCacheServesLaterMaterialsAndRecomputesDamagedFiles)
{
    // The process ID in the folder name keeps test runs that overlap in time from sharing a cache.
    const std::string root =
        (std::filesystem::temp_directory_path() / ("vorna-procedural-cache-" + std::to_string(::getpid()))).string();
    host::SetAppContainer(root);
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = uint8_t(i * 7 + 1);
    // All materials made here share the hash and the value of "mix", so they map to the same cache
    // entry and should give the same pixels.
    auto makeCached = [&] {
        ProceduralMaterial* material = MakeMaterial();
        material->SetLoadingBehavior(4);
        material->SetHash(hash);
        SubstanceValue value;
        value.scalar[0] = 0.25f;
        material->SetInputValue("mix", value);
        // A value set before the first generation is what the cache stands for.
        material->SetFlags(material->GetFlags() & ~ProceduralMaterial::kFlagInputsChanged);
        return material;
    };

    ProceduralMaterial* first = makeCached();
    first->Rebuild();
    system->WaitUntilProcessed(nullptr);
    EXPECT_TRUE(first->IsFlagSet(ProceduralMaterial::kFlagCacheWritten));
    const std::string folder = first->GetCacheFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(std::filesystem::exists(folder + "/12.cache"));
    ASSERT_TRUE(std::filesystem::exists(folder + "/10.cache"));

    // A second material with the same hash reads every output back and computes nothing.
    ProceduralMaterial* second = makeCached();
    second->Rebuild();
    system->WaitUntilProcessed(nullptr);
    // No output was routed to the generator, so the pixels checked next can only come from the
    // files.
    EXPECT_TRUE(system->GetOutputTextures().empty());
    ExpectBlend(*second->GetTextures()[1], 0.25f);
    ExpectBlend(*second->GetTextures()[0], 0.0f);

    // A truncated file is deleted and its output computed again (and stored again).
    std::filesystem::resize_file(folder + "/12.cache", 30);
    ProceduralMaterial* third = makeCached();
    third->Rebuild();
    system->WaitUntilProcessed(nullptr);
    ASSERT_EQ(system->GetOutputTextures().size(), 1u);
    ExpectBlend(*third->GetTextures()[1], 0.25f);
    EXPECT_GT(std::filesystem::file_size(folder + "/12.cache"), 30u);

    // An entry whose file list is empty is not read.
    DownloadCache::WriteInfoFile(folder, {}, 1);
    ProceduralMaterial* fourth = makeCached();
    fourth->Rebuild();
    system->WaitUntilProcessed(nullptr);
    // The output files are still in the folder, but the info file no longer lists them, so both
    // outputs are computed.
    EXPECT_EQ(system->GetOutputTextures().size(), 2u);
    ExpectBlend(*fourth->GetTextures()[1], 0.25f);
    std::error_code error;
    // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
    std::filesystem::remove_all(root, error);
}

TEST_F(SubstanceSystemTest, DestroyingAMaterialWhileTheWorkerComputesItWaitsForTheComputation)
{
    ProceduralMaterial* material = MakeMaterial();
    material->Rebuild();
    // The material is linked and generated once first, so that the second job reaches the
    // computation with a handle in place.
    system->WaitUntilProcessed(nullptr);
    ASSERT_NE(material->GetSubstanceHandle(), nullptr);

    // Holding the input lock stops the worker inside the material's computation.
    std::atomic<bool> held{false}, release{false};
    // A separate thread holds the lock, so the main thread stays free to start the removal and
    // look at the system meanwhile.
    std::thread holder([&] {
        Mutex::AutoLock lock(GetSubstanceInputLock());
        held = true;
        while (!release)
            Thread::Sleep(0.001);
    });
    while (!held)
        Thread::Sleep(0.001);
    material->Rebuild();
    system->Update(false);
    // Waits until the worker reports this material as its current job, giving up after 5000 tries.
    // Starting the removal earlier could find the job still in the queue and would not test the
    // wait.
    for (int i = 0; i < 5000 && system->GetCurrentJobMaterial() != material; ++i)
        Thread::Sleep(0.001);
    ASSERT_EQ(system->GetCurrentJobMaterial(), material);

    // std::launch::async gives the removal its own thread at once. A deferred call would not start
    // before get() and could not be seen waiting.
    std::future<void> removal = std::async(std::launch::async, [&] { system->NotifySubstanceDestruction(material); });
    EXPECT_EQ(removal.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_FALSE(material->IsFlagSet(ProceduralMaterial::kFlagRemoved));
    // The release has to come before get(): the removal waits for the worker, the worker for the
    // input lock, and the lock is held until this is set.
    release = true;
    removal.get();
    holder.join();
    EXPECT_TRUE(material->IsFlagSet(ProceduralMaterial::kFlagRemoved));
    EXPECT_EQ(system->GetCurrentJobMaterial(), nullptr);
}

TEST_F(SubstanceSystemTest, RefreshingAllTexturesGeneratesThemAgain)
{
    ProceduralMaterial* material = MakeMaterial();
    material->Rebuild();
    system->WaitUntilProcessed(nullptr);
    ProceduralTexture* blend = material->GetTextures()[1];
    ASSERT_EQ(blend->GetUploadedParameters().width, 4);
    device.ClearCalls();
    // The results are checked straight after the call without a WaitUntilProcessed, so the refresh
    // itself has to finish the generation before it returns.
    ProceduralMaterial::RefreshAllTextures(true, true);
    // Both outputs were generated and uploaded again, with the same pixels.
    EXPECT_EQ(blend->GetUploadedParameters().width, 4);
    EXPECT_EQ(system->GetOutputTextures().size(), 2u);
    ExpectBlend(*blend, 0.0f);
}

// The engine's shutdown while the worker links and generates several materials: their outputs go first,
// then the archives, then the materials, then the system with its worker; nothing is left queued and
// nothing freed is touched (the checking build's address checks watch the worker).
TEST_F(SubstanceSystemTest, TheEngineShutsDownWhileTheWorkerGenerates)
{
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < 4; ++i)
    {
        materials.push_back(MakeMaterial());
        materials.back()->Rebuild();
    }
    // One Update without a wait leaves the four materials at different stages when the destruction
    // begins.
    system->Update(false);
    // The order matters: each texture takes its material out of the system first, so the archives
    // and materials that follow have no jobs left that refer to them.
    for (int classID : {ProceduralTexture::kClassID, SubstanceArchive::kClassID, ProceduralMaterial::kClassID})
    {
        std::vector<Object*> objects;
        // The objects are gathered into a list before the first one goes, so destroying them does
        // not disturb the search.
        FindObjectsOfClass(classID, &objects, false);
        for (Object* object : objects)
            DestroySingleObject(object);
    }
    EXPECT_EQ(system->CountQueuedJobs(), 0u);
    EXPECT_EQ(system->CountComputedJobs(), 0u);
    DestroySubstanceSystem();
    // The fixture's pointer is cleared because the system it pointed to no longer exists; TearDown
    // goes through the global functions and does not need it.
    system = nullptr;
    EXPECT_EQ(GetSubstanceSystem(), nullptr);
}
