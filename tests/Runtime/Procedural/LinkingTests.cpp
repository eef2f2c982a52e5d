/*
 * Links procedural materials through the substance linker and checks the UIDs and pixels that come
 * out. The fixture builds a small package in memory, with a constant colour as output 10 and a
 * gradient as output 11, and makes textures that name those outputs. The first tests do the steps
 * by hand: name the material being linked, push the package, shuffle the outputs, then link and
 * render. The order matters, because UID changes reported during a push go to the material named
 * at that moment. The last two tests hand the same work to PackSubstances and look at the linked
 * data it leaves on the materials and the archive.
 */
#include "Platform/Procedural/SubstanceKit.h"
#include "Runtime/Procedural/Linking.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"
#include "tools/procedural/PackageBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace
{
class ProceduralLinkingTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        // The class registry outlives a single test, so a class is registered only if its ID is
        // still unknown. InitializeEngineClasses follows so that it sees the classes just added.
        if (GetClassInfo(ProceduralTexture::kClassID) == nullptr)
            ProceduralTexture::RegisterClass();
        if (GetClassInfo(SubstanceArchive::kClassID) == nullptr)
            SubstanceArchive::RegisterClass();
        if (GetClassInfo(ProceduralMaterial::kClassID) == nullptr)
            ProceduralMaterial::RegisterClass();
        InitializeEngineClasses();
    }

    void TearDown() override
    {
        // The material being linked is global state and would otherwise still point at an object
        // of this test when the next one starts.
        SetMaterialBeingLinked(nullptr);
        // The handle was created from the context, so it goes first. Both stay null in tests that
        // do not call OpenLinker.
        if (linker != nullptr)
            substanceLinkerHandleRelease(linker);
        if (linkerContext != nullptr)
            substanceLinkerContextRelease(linkerContext);
        TextureTest::TearDown();
    }

    // A material whose textures show package outputs uid (own) with an optional alpha source.
    ProceduralMaterial* MakeMaterial(std::vector<ProceduralTexture*> textures)
    {
        ProceduralMaterial* material = Produce<ProceduralMaterial>();
        std::vector<PPtr<ProceduralTexture>> references;
        for (ProceduralTexture* texture : textures)
            references.push_back(PPtr<ProceduralTexture>(texture));
        material->GetTextureReferences() = references;
        // An archive without package data is enough for the reference to resolve. Tests that link
        // through PackSubstances replace it with an archive holding the package and resolve again.
        material->SetPackageInstanceID(Produce<SubstanceArchive>()->GetInstanceID());
        material->ResolveReferences(false);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
        EXPECT_EQ(material->GetTextures().size(), textures.size());
        return material;
    }

    // Makes a texture showing package output packageUID; an alphaPackageUID of 0 means no alpha
    // source. Both halves of a 64-bit UID start out equal, so output 11 gives 0x0000000B0000000B:
    // linking may change the low half, while the high half keeps the UID known to the package.
    ProceduralTexture* MakeTexture(uint32_t packageUID, uint32_t alphaPackageUID, bool grayscale)
    {
        ProceduralTexture* texture = Produce<ProceduralTexture>();
        texture->SetFormat(1); // RGBA32
        texture->UpdateFormat();
        texture->SetMipmaps(1);
        texture->SetSubstanceTextureUID(uint64_t(packageUID) << 32 | packageUID);
        if (alphaPackageUID != 0)
        {
            texture->SetAlphaSource(1);
            texture->SetAlphaSourceUID(uint64_t(alphaPackageUID) << 32 | alphaPackageUID);
            texture->SetAlphaSourceIsGrayscale(grayscale);
        }
        return texture;
    }

    // Returns void so that fatal assertions can be used. A failure here ends only this function,
    // not the calling test. The callback is what carries renumbered UIDs from the linker to the
    // material being linked, so it is in place before the first push.
    void OpenLinker()
    {
        ASSERT_EQ(substanceLinkerContextInit(&linkerContext, kSubstanceLinkerVersion, kSubstanceLinkerPlatform), 0u);
        ASSERT_EQ(substanceLinkerContextSetCallback(linkerContext, kSubstanceLinkerCallbackUID,
                                                    reinterpret_cast<void*>(&OnLinkerUIDChanged)),
                  0u);
        ASSERT_EQ(substanceLinkerHandleInit(&linker, linkerContext), 0u);
    }

    // Links, renders the texture's formatted output at its linked UID and answers its RGBA pixels.
    std::vector<uint8_t> Render(const ProceduralTexture& texture)
    {
        const void* block = nullptr;
        size_t size = 0;
        EXPECT_EQ(substanceLinkerHandleLink(linker, &block, &size), 0u);
        SubstanceContext* context = nullptr;
        SubstanceHandle* handle = nullptr;
        EXPECT_EQ(substanceContextInit(&context, nullptr, kSubstanceRendererVersion, 0), 0u);
        EXPECT_EQ(substanceHandleInit(&handle, context, block, size, nullptr), 0u);
        // Stays empty if a step below fails, which is why callers assert the size before they
        // index the pixels.
        std::vector<uint8_t> pixels;
        // The cast keeps the low half of the UID, the one that names the output in the linked
        // block.
        const uint32_t uid = uint32_t(texture.GetSubstanceTextureUID());
        SubstanceOutputData data = {};
        // The steps run in this order and stop at the first failure, so data.pixels is read only
        // after the output has been fetched successfully.
        if (handle != nullptr && substanceHandlePushOutputs(handle, 2, &uid, 1, 0) == 0 &&
            substanceHandleCompute(handle, 0) == 0 && substanceHandleGetOutputs(handle, 2, uid, 1, &data) == 0)
        {
            const uint8_t* p = static_cast<const uint8_t*>(data.pixels);
            // Four bytes a pixel and the first level alone: a 4 x 4 output gives 64 bytes.
            pixels.assign(p, p + size_t(data.width) * data.height * 4);
            // The fetched pixels are the caller's to free, so they are copied out first.
            std::free(data.pixels);
        }
        // The handle was made on the context and is released before it.
        if (handle != nullptr)
            substanceHandleRelease(handle);
        if (context != nullptr)
            substanceContextRelease(context);
        return pixels;
    }

    // Built anew for each test. The constant colour 0.2, 0.4, 0.6 shows up in 8-bit pixels as 51,
    // 102 and 153 (0.2 * 255 = 51), the numbers the tests compare with. The gradient runs from
    // black to white, so its pixels differ from one another and can prove where an alpha value
    // came from.
    std::vector<uint8_t> package = []() {
        using namespace procedural;
        const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f}, black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
        procedural_tools::GraphBuilder graph("stone");
        graph.StandardInputs(1, 2, 2, 2, 7)
            .Output(10, "constant", kGeneratorConstant, colour, colour)
            .Output(11, "gradient", kGeneratorGradient, black, white);
        return procedural_tools::BuildPackage({graph});
    }();
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
};
} // namespace

TEST_F(ProceduralLinkingTest, FormattedOutputsTakeColourFromTheirOwnOutputAndAlphaFromTheSource)
{
    OpenLinker();
    ProceduralTexture* gradient = MakeTexture(11, 0, false);
    // Colour comes from output 10 and alpha from output 11, so the two sources cannot be mistaken
    // for each other in the result.
    ProceduralTexture* grey = MakeTexture(10, 11, true);
    ProceduralMaterial* material = MakeMaterial({gradient, grey});
    SubstanceInput altering;
    // Names the alpha source alone. Output 10 can appear in this set later only because the
    // shuffle added it.
    altering.alteredTexturesUID = {11};
    material->GetInputs().push_back(altering);
    // Has to come before the push, during which the linker reports UID changes for this material.
    SetMaterialBeingLinked(material);
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    ASSERT_EQ(ShuffleOutputs(linker, material->GetTextures(), material->GetInputs()), 0u);

    // Each texture selects what it showed before formatting and now links to the formatted output.
    EXPECT_EQ(grey->GetSelectionUID(), 10u);
    // The low half now names the formatted output, while the selection UID and the high half still
    // say 10.
    EXPECT_NE(uint32_t(grey->GetSubstanceTextureUID()), 10u);
    EXPECT_EQ(grey->GetPackageUID(), 10u);
    // An input altering the alpha source now alters the texture reading it.
    EXPECT_EQ(material->GetInputs()[0].alteredTexturesUID, (std::set<uint32_t>{10, 11}));

    const std::vector<uint8_t> ramp = Render(*gradient);
    const std::vector<uint8_t> shown = Render(*grey);
    ASSERT_EQ(ramp.size(), 4u * 4 * 4);
    ASSERT_EQ(shown.size(), ramp.size());
    // Guards the alpha comparison: with a flat ramp, equal values would not show that alpha
    // follows the gradient pixel by pixel.
    bool varies = false;
    for (size_t i = 0; i < 16; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i * 4 + 0], 51);
        EXPECT_EQ(shown[i * 4 + 3], ramp[i * 4 + 0]); // grayscale source: its channel 0
        varies = varies || ramp[i * 4] != ramp[0];
    }
    EXPECT_TRUE(varies);
    EXPECT_EQ(shown[0], 51);
    EXPECT_EQ(shown[1], 102);
    EXPECT_EQ(shown[2], 153);
}

TEST_F(ProceduralLinkingTest, UsageModesMapChannelsThroughLevels)
{
    OpenLinker();
    ProceduralTexture* packed = MakeTexture(10, 0, false);
    // With no alpha source set, the result depends on the mode's treatment of the texture's own
    // output.
    packed->SetUsageMode(4);
    ProceduralMaterial* material = MakeMaterial({packed});
    SetMaterialBeingLinked(material);
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    ASSERT_EQ(ShuffleOutputs(linker, material->GetTextures(), material->GetInputs()), 0u);
    const std::vector<uint8_t> pixels = Render(*packed);
    ASSERT_EQ(pixels.size(), 64u);
    // Mode 4 inverts green: 1 - 0.4.
    EXPECT_EQ(pixels[0], 51);
    // Green and blue agree by arithmetic, not by a channel copy: green turns from 102 into 255 -
    // 102 = 153, and blue was 0.6 * 255 = 153 already.
    EXPECT_EQ(pixels[1], 153);
    EXPECT_EQ(pixels[2], 153);
    EXPECT_EQ(pixels[3], 255);
}

TEST_F(ProceduralLinkingTest, RenumberedUIDsFollowOnlyTheMaterialBeingLinked)
{
    OpenLinker();
    ProceduralTexture* first = MakeTexture(10, 0, false);
    ProceduralMaterial* firstMaterial = MakeMaterial({first});
    // Shows the same package output as the first texture and also reads output 11, so the second
    // push has to renumber both a texture UID and an alpha source UID.
    ProceduralTexture* second = MakeTexture(10, 11, false);
    ProceduralMaterial* secondMaterial = MakeMaterial({second});
    SubstanceInput size, seed;
    // Both identifiers start out equal. Renumbering touches the linked one, and the internal one
    // goes on naming the input as the package knows it.
    size.internalIdentifier = size.linkedIdentifier = 1;
    seed.internalIdentifier = seed.linkedIdentifier = 2;
    secondMaterial->GetInputs() = {size, seed};

    SetMaterialBeingLinked(firstMaterial);
    // Nothing is in the linker yet, so this first push meets no collision and output 10 keeps its
    // UID.
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    EXPECT_EQ(uint32_t(first->GetSubstanceTextureUID()), 10u);
    // The same package pushed again collides on every UID: the second material's follow.
    SetMaterialBeingLinked(secondMaterial);
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    // The first material's UID must still be 10: a collision renumbers the outputs being pushed,
    // not those already in the linker.
    EXPECT_EQ(uint32_t(first->GetSubstanceTextureUID()), 10u);
    const uint32_t renumbered = uint32_t(second->GetSubstanceTextureUID());
    EXPECT_NE(renumbered, 10u);
    EXPECT_EQ(second->GetPackageUID(), 10u);
    EXPECT_NE(uint32_t(second->GetAlphaSourceUID()), 11u);
    // Outputs 10 and 11 each get a new UID of their own, so texture and alpha source must not end
    // up with the same one.
    EXPECT_NE(uint32_t(second->GetAlphaSourceUID()), renumbered);
    EXPECT_NE(secondMaterial->GetInputs()[0].linkedIdentifier, 1u);
    EXPECT_NE(secondMaterial->GetInputs()[1].linkedIdentifier, 2u);
    EXPECT_EQ(secondMaterial->GetInputs()[0].internalIdentifier, 1u);

    // The renumbered output renders the same colour as the first.
    ASSERT_EQ(ShuffleOutputs(linker, secondMaterial->GetTextures(), secondMaterial->GetInputs()), 0u);
    const std::vector<uint8_t> pixels = Render(*second);
    ASSERT_EQ(pixels.size(), 64u);
    EXPECT_EQ(pixels[0], 51);
    EXPECT_EQ(pixels[1], 102);
}

TEST_F(ProceduralLinkingTest, ABatchLinksEveryMaterialItCanAndSharesOneHandle)
{
    SubstanceArchive* archive = Produce<SubstanceArchive>();
    archive->SetPackageData(package);
    // MakeMaterial has already resolved the material against an archive of its own. The shared
    // archive is put in its place and the references are resolved a second time, so that the
    // materials made here link from one package.
    auto makeLinkable = [&](uint32_t uid, const std::string& prototype) {
        ProceduralMaterial* material = MakeMaterial({MakeTexture(uid, 0, false)});
        material->SetPackageInstanceID(archive->GetInstanceID());
        material->ResolveReferences(false);
        material->SetPrototypeName(prototype);
        SubstanceInput size;
        size.name = "$outputsize";
        size.internalIndex = 0; // identifiers are learned from the kit's descriptions
        material->GetInputs() = {size};
        return material;
    };
    ProceduralMaterial* first = makeLinkable(10, "stone");
    // Placed in the middle of the batch to show that a material that cannot link does not stop
    // those after it.
    ProceduralMaterial* orphan = Produce<ProceduralMaterial>(); // no package: cannot link
    ProceduralMaterial* second = makeLinkable(11, "stone");
    ProceduralMaterial* third = makeLinkable(11, "moss");
    // Checked before packing, so that a broken mark found afterwards can be put down to
    // PackSubstances.
    ASSERT_FALSE(first->IsFlagSet(ProceduralMaterial::kFlagBroken));

    SubstanceContext* context = nullptr;
    ASSERT_EQ(substanceContextInit(&context, nullptr, kSubstanceRendererVersion, 0), 0u);
    PackSubstances({first, orphan, second, third}, context);

    // The second material of one prototype pushed the package again and selects renumbered outputs; the
    // material of another prototype links from the first push.
    EXPECT_EQ(first->GetTextures()[0]->GetSelectionUID(), 10u);
    // Output 11 was already taken by the first push of the package, so the second push had to give
    // it another UID.
    EXPECT_NE(second->GetTextures()[0]->GetSelectionUID(), 11u);
    EXPECT_EQ(third->GetTextures()[0]->GetSelectionUID(), 11u);

    EXPECT_TRUE(orphan->IsFlagSet(ProceduralMaterial::kFlagBroken));
    EXPECT_EQ(orphan->GetLinkedData(), nullptr);
    ASSERT_FALSE(first->IsFlagSet(ProceduralMaterial::kFlagBroken));
    ASSERT_FALSE(second->IsFlagSet(ProceduralMaterial::kFlagBroken));
    ASSERT_NE(first->GetLinkedData(), nullptr);
    EXPECT_EQ(first->GetLinkedData(), second->GetLinkedData());
    EXPECT_EQ(third->GetLinkedData(), first->GetLinkedData());
    // Three materials linked; the orphan holds no reference.
    EXPECT_EQ(first->GetLinkedData()->referenceCount, 3);
    // The archive's push marks last no longer than the batch, so none of them is left for a later
    // one to trip over.
    EXPECT_FALSE(archive->IsPushed());
    EXPECT_TRUE(archive->GetPushedPrototypes().empty());
    // The input was found in the linked handle.
    EXPECT_EQ(first->GetInputs()[0].internalIdentifier, 1u);
    SubstanceInputDesc description;
    ASSERT_EQ(substanceHandleGetInputDesc(first->GetSubstanceHandle(), first->GetInputs()[0].internalIndex, &description), 0u);
    EXPECT_STREQ(description.identifier, "$outputsize");

    // Both materials' formatted outputs render from the shared handle.
    for (ProceduralMaterial* material : {first, second, third})
    {
        const uint32_t uid = uint32_t(material->GetTextures()[0]->GetSubstanceTextureUID());
        SubstanceOutputData data = {};
        ASSERT_EQ(substanceHandlePushOutputs(material->GetSubstanceHandle(), 2, &uid, 1, 0), 0u);
        ASSERT_EQ(substanceHandleCompute(material->GetSubstanceHandle(), 0), 0u);
        ASSERT_EQ(substanceHandleGetOutputs(material->GetSubstanceHandle(), 2, uid, 1, &data), 0u);
        EXPECT_EQ(data.width, 4);
        // Each fetch hands over a pixel block of its own, so it is freed on every turn.
        std::free(data.pixels);
    }
    // The count goes from 3 to 0 over these calls, and the last one frees the shared data. It must
    // happen before the context is released, since the handle was made on it.
    first->ReleaseLinkedData();
    second->ReleaseLinkedData();
    third->ReleaseLinkedData();
    substanceContextRelease(context);
}

TEST_F(ProceduralLinkingTest, ASharedMaterialStoresItsBlockInThePackageAndReusesIt)
{
    SubstanceArchive* archive = Produce<SubstanceArchive>();
    archive->SetPackageData(package);
    SubstanceContext* context = nullptr;
    ASSERT_EQ(substanceContextInit(&context, nullptr, kSubstanceRendererVersion, 0), 0u);
    // The first pass finds no block in the archive, links one and stores it under the prototype
    // name. The second pass brings a new material to the same archive, which by then holds the
    // block.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        ProceduralMaterial* material = MakeMaterial({MakeTexture(10, 0, false)});
        material->SetPackageInstanceID(archive->GetInstanceID());
        material->ResolveReferences(false);
        material->SetPrototypeName("stone");
        material->SetFlags(ProceduralMaterial::kFlagSharedLinkedData);
        PackSubstances({material}, context);
        ASSERT_FALSE(material->IsFlagSet(ProceduralMaterial::kFlagBroken));
        ASSERT_NE(material->GetLinkedData(), nullptr);
        ASSERT_TRUE(archive->HasLinkedData("stone"));
        // Compares addresses, not contents: the material's record points at the archive's block
        // instead of holding a copy.
        EXPECT_EQ(material->GetLinkedData()->data, archive->GetLinkedData("stone"));
        EXPECT_NE(material->GetSubstanceHandle(), nullptr);
        // Gives up the material's record; the block itself stays with the archive for the next
        // pass.
        material->ReleaseLinkedData();
    }
    substanceContextRelease(context);
}
