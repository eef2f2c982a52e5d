/*
 * Follows a procedural material through storing, resolving, copying, linked data and destruction.
 * MakeMaterial sets up references to a package and two textures, and most tests then call
 * ResolveReferences to turn those into pointers. Three ownership rules run through the checks: a
 * texture belongs to the first material that resolves it, a copy shares its source's textures
 * until its first regeneration clones them, and linked data goes away with the last material
 * counted on it. Tests that need pixels upload an output to the textures directly, without linking
 * or rendering a package.
 */
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralModule.h"
#include "Runtime/Shaders/MaterialInstancing.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class ProceduralMaterialTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        // Registered classes outlast a test, so later tests must skip the registration.
        if (GetClassInfo(ProceduralTexture::kClassID) == nullptr)
            ProceduralTexture::RegisterClass();
        if (GetClassInfo(SubstanceArchive::kClassID) == nullptr)
            SubstanceArchive::RegisterClass();
        if (GetClassInfo(ProceduralMaterial::kClassID) == nullptr)
            ProceduralMaterial::RegisterClass();
        // Derivation checks need the classes in the registry's matrix.
        InitializeEngineClasses();
    }

    // A material with a package and two textures: a diffuse output (type 1) and one (type 2) taking its
    // alpha from the first.
    ProceduralMaterial* MakeMaterial()
    {
        // Each call replaces package, diffuse and normal. A test that makes a second material has
        // to save the earlier pointers first if it still needs them.
        ProceduralMaterial* material = Produce<ProceduralMaterial>();
        package = Produce<SubstanceArchive>();
        diffuse = Produce<ProceduralTexture>();
        diffuse->SetType(1);
        // The high half, 0xA, is the package UID and the low half, 1, the UID used in linking.
        diffuse->SetSubstanceTextureUID(0x0000000A00000001ull);
        normal = Produce<ProceduralTexture>();
        normal->SetType(2);
        normal->SetAlphaSource(1);
        // The high half is left at zero, meaning the package UID is not known yet.
        // FixAlphaSourceUIDs fills it in from the source output.
        normal->SetAlphaSourceUID(0x0000000000000077ull);
        material->SetPackageInstanceID(package->GetInstanceID());
        // The order fixes the indices used by the tests: diffuse is 0 and normal is 1. The
        // material is returned unresolved.
        material->GetTextureReferences() = {PPtr<ProceduralTexture>(diffuse), PPtr<ProceduralTexture>(normal)};
        return material;
    }

    // These belong to the material made last, not to every material of the test.
    SubstanceArchive* package = nullptr;
    ProceduralTexture* diffuse = nullptr;
    ProceduralTexture* normal = nullptr;
};

SubstanceInput MakeInput(const std::string& name, int internalType, uint32_t flags)
{
    SubstanceInput input;
    input.name = name;
    input.internalType = internalType;
    input.flags = flags;
    return input;
}
} // namespace

TEST_F(ProceduralMaterialTest, StoredFormRoundTripsWithTheReadRules)
{
    ProceduralMaterial* material = MakeMaterial();
    material->SetName("Bricks");
    material->SetSize(10, 8);
    material->SetGenerateMipmaps(false);
    material->SetLoadingBehavior(4);
    material->SetAnimationUpdateRate(16);
    // 0x10000 is lost while writing and 0x1 while reading, so only 0x4 and 0x1000 reach the copy.
    material->SetFlags(0x1 | 0x4 | 0x1000 | 0x10000);
    Hash128 hash;
    // Gives sixteen different bytes, from 0x00 to 15 * 17 = 0xFF, so swapped or repeated bytes
    // would show.
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = uint8_t(i * 17);
    material->SetHash(hash);
    SubstanceInput input = MakeInput("brick_color", 2, SubstanceInput::kHint | SubstanceInput::kChanged);
    input.label = "Brick colour";
    input.group = "Look";
    input.type = SubstanceInput::kTypeEnumeration;
    input.value.scalar[0] = 0.25f;
    input.value.scalar[3] = -2.0f;
    input.internalIndex = 3;
    input.internalIdentifier = 77;
    input.componentLabels = {"R", "G", "B"};
    input.minimum = 0.0f;
    input.maximum = 1.0f;
    input.step = 0.5f;
    input.enumValues = {{1, "one"}, {2, "two"}};
    // Given out of order on purpose; the set sorts its members, and the read set is compared as 3,
    // 10.
    input.alteredTexturesUID = {10, 3};
    material->GetInputs() = {input, MakeInput("$randomseed", 4, SubstanceInput::kMustSend)};

    DynamicArray<uint8_t> stored;
    // Writing is not free of side effects: it changes the source material's flags and fills in its
    // empty prototype name, which the next two checks look at.
    WriteObjectToMemory(*material, stored, 0);
    EXPECT_EQ(material->GetFlags(), 0x1u | 0x4u | 0x1000u) << "every pass drops the inputs-changed mark";
    EXPECT_EQ(material->GetPrototypeName(), "Bricks") << "an empty prototype name is the material's name";

    ProceduralMaterial* copy = Produce<ProceduralMaterial>();
    ReadObjectFromMemory(*copy, stored, 0);
    EXPECT_EQ(copy->GetFlags(), 0x4u | 0x1000u);
    EXPECT_EQ(copy->GetWidth(), 10);
    EXPECT_EQ(copy->GetHeight(), 8);
    EXPECT_FALSE(copy->GetGenerateMipmaps());
    EXPECT_EQ(copy->GetLoadingBehavior(), 4);
    EXPECT_EQ(copy->GetAnimationUpdateRate(), 16);
    EXPECT_EQ(copy->GetPrototypeName(), "Bricks");
    EXPECT_EQ(copy->GetPackageInstanceID(), package->GetInstanceID());
    ASSERT_EQ(copy->GetTextureReferences().size(), 2u);
    EXPECT_EQ(copy->GetTextureReferences()[1].GetInstanceID(), normal->GetInstanceID());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(copy->GetHash().bytes[i], hash.bytes[i]);
    ASSERT_EQ(copy->GetInputs().size(), 2u);
    const SubstanceInput& read = copy->GetInputs()[0];
    EXPECT_EQ(read.name, "brick_color");
    EXPECT_EQ(read.label, "Brick colour");
    EXPECT_EQ(read.group, "Look");
    EXPECT_EQ(read.type, 7);
    EXPECT_EQ(read.value.scalar[0], 0.25f);
    EXPECT_EQ(read.value.scalar[3], -2.0f);
    EXPECT_EQ(read.internalType, 2);
    EXPECT_EQ(read.internalIndex, 3u);
    EXPECT_EQ(read.internalIdentifier, 77u);
    // The linked identifier was never set above. Reading starts it from the internal one, ready
    // for a linker to renumber.
    EXPECT_EQ(read.linkedIdentifier, 77u);
    EXPECT_EQ(read.componentLabels, (std::vector<std::string>{"R", "G", "B"}));
    EXPECT_EQ(read.minimum, 0.0f);
    EXPECT_EQ(read.maximum, 1.0f);
    EXPECT_EQ(read.step, 0.5f);
    ASSERT_EQ(read.enumValues.size(), 2u);
    EXPECT_EQ(read.enumValues[1].value, 2);
    EXPECT_EQ(read.enumValues[1].text, "two");
    EXPECT_EQ(read.alteredTexturesUID, (std::set<uint32_t>{3, 10}));
    EXPECT_EQ(read.flags, SubstanceInput::kChanged | SubstanceInput::kMustSend) << "hint and resend marks reset";
    EXPECT_EQ(copy->GetInputs()[1].flags, SubstanceInput::kMustSend);
    // The returned pointer goes into the material's own input list. The lookup compares whole
    // names, so the name without its last letter finds nothing.
    EXPECT_EQ(copy->FindInput("$randomseed"), &copy->GetInputs()[1]);
    EXPECT_EQ(copy->FindInput("$randomsee"), nullptr);
}

TEST_F(ProceduralMaterialTest, ResolutionMarksBrokenMaterials)
{
    // Both ways of resolving have to give the same verdicts. Materials are made afresh on each
    // turn, so no broken mark carries over.
    for (bool threaded : {false, true})
    {
        ProceduralMaterial* empty = Produce<ProceduralMaterial>();
        empty->ResolveReferences(threaded);
        EXPECT_TRUE(empty->IsFlagSet(ProceduralMaterial::kFlagBroken)) << threaded;

        ProceduralMaterial* noPackage = MakeMaterial();
        // The ID belongs to a live object of another class, so finding an object is not enough:
        // its type must fit too.
        noPackage->SetPackageInstanceID(diffuse->GetInstanceID()); // not an archive
        noPackage->ResolveReferences(threaded);
        EXPECT_TRUE(noPackage->IsFlagSet(ProceduralMaterial::kFlagBroken)) << threaded;
        EXPECT_EQ(noPackage->GetPackageInstanceID(), 0) << "a reference that does not resolve is cleared";

        ProceduralMaterial* baked = MakeMaterial();
        baked->SetPackageInstanceID(0);
        // Loading behaviour 3 is what excuses the missing package. The first material of the loop,
        // without a package as well, is marked broken.
        baked->SetLoadingBehavior(3);
        baked->ResolveReferences(threaded);
        EXPECT_FALSE(baked->IsFlagSet(ProceduralMaterial::kFlagBroken)) << "baked materials may lack the package";

        ProceduralMaterial* wrongTexture = MakeMaterial();
        // One texture reference of the wrong class is enough to break the material, although the
        // package and the other texture resolve.
        wrongTexture->GetTextureReferences()[1] = PPtr<ProceduralTexture>(package->GetInstanceID());
        wrongTexture->ResolveReferences(threaded);
        EXPECT_TRUE(wrongTexture->IsFlagSet(ProceduralMaterial::kFlagBroken)) << threaded;
    }
}

TEST_F(ProceduralMaterialTest, ResolutionFindsPackageTexturesAndImageInputs)
{
    ProceduralMaterial* material = MakeMaterial();
    Texture2D* image = Produce<Texture2D>();
    SubstanceInput imageInput = MakeInput("pattern", SubstanceInput::kInternalImage, 0);
    imageInput.value.texture = PPtr<Texture2D>(image);
    SubstanceInput unresolved = MakeInput("mask", SubstanceInput::kInternalImage, 0);
    unresolved.value.texture = PPtr<Texture2D>(diffuse->GetInstanceID()); // not a Texture2D
    // Three inputs, of which two are images. The texture input list has an entry for each image
    // input, even for one whose texture did not resolve.
    material->GetInputs() = {MakeInput("$outputsize", 8, 0), imageInput, unresolved};
    material->ResolveReferences(true);
    // An image input without a usable texture does not break the material, unlike a bad texture
    // reference.
    ASSERT_FALSE(material->IsFlagSet(ProceduralMaterial::kFlagBroken));
    EXPECT_EQ(material->GetPackage(), package);
    EXPECT_EQ(material->GetTextures(), (std::vector<ProceduralTexture*>{diffuse, normal}));
    EXPECT_EQ(diffuse->GetOwner(), material);
    ASSERT_EQ(material->GetTextureInputs().size(), 2u);
    EXPECT_EQ(material->GetTextureInputs()[0].source, image);
    EXPECT_EQ(material->GetTextureInputs()[1].source, nullptr);

    // A second material keeps the first owner; the alpha source gains the source output's package UID.
    ProceduralTexture* firstDiffuse = diffuse;
    ProceduralTexture* firstNormal = normal;
    ProceduralMaterial* other = MakeMaterial();
    // The second material now lists the first one's diffuse texture beside its own normal texture.
    other->GetTextureReferences()[0] = PPtr<ProceduralTexture>(firstDiffuse);
    other->ResolveReferences(false);
    EXPECT_EQ(firstDiffuse->GetOwner(), material);
    EXPECT_EQ(normal->GetOwner(), other);
    material->FixAlphaSourceUIDs();
    // The high half 0xA comes from the diffuse texture's UID 0x0000000A00000001, and the low half
    // keeps 0x77.
    EXPECT_EQ(firstNormal->GetAlphaSourceUID(), 0x0000000A00000077ull);
    // A high half that is not zero counts as set, so the second call must not replace 5 with 0xA.
    firstNormal->SetAlphaSourceUID(0x0000000500000077ull);
    material->FixAlphaSourceUIDs();
    EXPECT_EQ(firstNormal->GetAlphaSourceUID(), 0x0000000500000077ull) << "a set package UID stays";
}

TEST_F(ProceduralMaterialTest, CopiesShareTexturesAndMarkThemselves)
{
    ProceduralMaterial* source = MakeMaterial();
    source->SetPrototypeName("Bricks");
    source->SetSize(10, 10);
    source->SetGenerateMipmaps(false);
    source->SetLoadingBehavior(2);
    source->SetAnimationUpdateRate(5);
    Hash128 hash;
    hash.bytes[3] = 9;
    source->SetHash(hash);
    source->GetInputs() = {MakeInput("$time", 0, 0)};
    // The source has 0x10AC and the copy ends up with 0x108C: 0x20 is not passed on.
    source->SetFlags(0x4 | 0x8 | 0x20 | 0x80 | 0x1000);
    ProceduralMaterial* copy = source->CreateCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFlags(), 0x4u | 0x1000u | 0x88u);
    // The hash is not inherited, and the mipmap setting comes back as true although the source has
    // it off. Size, loading behaviour, update rate and inputs do carry over.
    EXPECT_TRUE(copy->GetHash().IsZero());
    EXPECT_TRUE(copy->GetGenerateMipmaps());
    EXPECT_EQ(copy->GetPrototypeName(), "Bricks");
    EXPECT_EQ(copy->GetWidth(), 10);
    EXPECT_EQ(copy->GetLoadingBehavior(), 2);
    EXPECT_EQ(copy->GetAnimationUpdateRate(), 5);
    EXPECT_EQ(copy->GetInputs().size(), 1u);
    // The test did not resolve the source itself, yet the copy answers with a resolved package and
    // textures.
    EXPECT_EQ(copy->GetPackage(), package);
    EXPECT_EQ(copy->GetTextures(), (std::vector<ProceduralTexture*>{diffuse, normal}));
}

TEST_F(ProceduralMaterialTest, LinkedDataIsFreedWithItsLastUser)
{
    ProceduralMaterial* first = MakeMaterial();
    ProceduralMaterial* second = MakeMaterial();
    first->GetInputs() = {MakeInput("a", 0, 0)};
    auto* shared = NewSubstanceLinkedData();
    shared->data = static_cast<uint8_t*>(AllocateWithLabel(64, 32, kMemSubstance, 0, "", __LINE__));
    shared->size = 64;
    // The count is set by hand because SetLinkedData does not raise it: after two calls and one
    // release it stands at 1.
    shared->referenceCount = 2;
    first->SetLinkedData(shared);
    second->SetLinkedData(shared);
    first->ReleaseLinkedData();
    EXPECT_EQ(first->GetLinkedData(), nullptr);
    EXPECT_EQ(shared->referenceCount, 1);
    // The values already sent went to the handle just given up, so each input is marked to be sent
    // again.
    EXPECT_EQ(first->GetInputs()[0].flags, SubstanceInput::kMustSend);
    EXPECT_EQ(first->GetSubstanceHandle(), nullptr);
    second->ReleaseLinkedData(); // frees the block and the record (checked by the sanitizers)
    EXPECT_EQ(second->GetLinkedData(), nullptr);

    // With shared linked data the block is the package's.
    ProceduralMaterial* user = MakeMaterial();
    // package is the one made for user, as the latest MakeMaterial call replaced it.
    ASSERT_TRUE(package->SaveLinkedData("Bricks", "block", 5));
    user->SetFlags(ProceduralMaterial::kFlagSharedLinkedData);
    auto* record = NewSubstanceLinkedData();
    // The record points into the archive's own storage. The flag set on the material tells the
    // release not to free that block.
    record->data = const_cast<uint8_t*>(package->GetLinkedData("Bricks"));
    record->size = 5;
    record->referenceCount = 1;
    user->SetLinkedData(record);
    // Destroying the material drops its record as well. The block must still be in the archive
    // afterwards, with its 5 bytes.
    DestroySingleObject(user);
    EXPECT_EQ(package->GetLinkedDataSize("Bricks"), 5u);
}

TEST_F(ProceduralMaterialTest, ReadableMaterialsKeepTheFirstLevelOfThirtyTwoBitOutputs)
{
    struct Case
    {
        uint32_t materialFlags;
        int format;
        bool copied;
    };
    // Pixels are kept when the material is readable and the format has 32 bits a pixel. The last
    // two cases each fail one of these conditions.
    const Case cases[] = {
        {ProceduralMaterial::kFlagReadable, 1, true},
        {ProceduralMaterial::kFlagReadable, 3, true},
        {ProceduralMaterial::kFlagReadable, 0, false}, // compressed
        {0, 1, false},
    };
    for (const Case& c : cases)
    {
        ProceduralMaterial* material = MakeMaterial();
        material->SetFlags(c.materialFlags);
        // Resolving makes the material the owner of diffuse, which ties the upload below to the
        // material's flags.
        material->ResolveReferences(false);
        diffuse->SetFormat(c.format);
        diffuse->UpdateFormat();
        // The chain has 32 + 8 + 2 + 1 = 43 pixels, or 172 bytes at four bytes each. As 172 is
        // below 256, no byte value repeats there.
        std::vector<uint8_t> pixels(CalculateMipChainSize(8, 4, diffuse->GetTextureFormat(), 4));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i);
        SubstanceOutputData output{pixels.data(), 8, 4, 0, 0, 4, 0};
        diffuse->UploadOutput(output);
        if (c.copied)
        {
            // 8 * 4 * 4 = 128 bytes, the first level out of the 172 uploaded.
            EXPECT_EQ(diffuse->GetBakedData(), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 8 * 4 * 4));
            EXPECT_EQ(diffuse->GetBakedParameters(), (TextureParameters{8, 4, 1, 4})) << "one level is kept";
        }
        else
        {
            EXPECT_TRUE(diffuse->GetBakedData().empty()) << c.format;
            EXPECT_EQ(diffuse->GetBakedParameters().width, 0) << c.format;
        }
    }
}

TEST_F(ProceduralMaterialTest, ACopyClonesItsTexturesOnItsFirstRegeneration)
{
    ProceduralMaterial* source = MakeMaterial();
    source->SetLoadingBehavior(0);
    source->GetInputs() = {MakeInput("$time", 0, 0)};
    source->ResolveReferences(false);
    // The settings made here differ from those of a new texture where possible, so the checks on
    // the clone can tell copied values from defaults.
    diffuse->SetName("Bricks_diffuse");
    diffuse->SetFormat(2);
    diffuse->UpdateFormat();
    diffuse->SetMipmaps(1);
    diffuse->SetAlphaSourceIsGrayscale(false);
    diffuse->SetUsageMode(2);
    diffuse->SetStoredColorSpace(1);
    diffuse->PostLoad(0);
    ProceduralMaterial* copy = source->CreateCopy();
    ASSERT_NE(copy, nullptr);
    // Cleared so that a resend mark found later must come from CloneTextures.
    copy->GetInputs()[0].flags = 0;

    copy->CloneTextures();
    EXPECT_FALSE(copy->IsFlagSet(ProceduralMaterial::kFlagCopySharesTextures));
    EXPECT_TRUE(copy->IsFlagSet(ProceduralMaterial::kFlagGenerateAfterLink));
    // The cloned textures have no output of their own yet, so the inputs are marked to be sent
    // again.
    EXPECT_EQ(copy->GetInputs()[0].flags, SubstanceInput::kMustSend);
    ASSERT_EQ(copy->GetTextures().size(), 2u);
    ProceduralTexture* clone = copy->GetTextures()[0];
    ASSERT_NE(clone, diffuse);
    EXPECT_EQ(copy->GetTextureReferences()[0].GetInstanceID(), clone->GetInstanceID());
    EXPECT_EQ(clone->GetOwner(), copy);
    EXPECT_EQ(clone->GetMaterialInstanceID(), copy->GetInstanceID());
    // The clone keeps the UID, so it stands for the same package output as the texture it came
    // from.
    EXPECT_EQ(clone->GetSubstanceTextureUID(), diffuse->GetSubstanceTextureUID());
    EXPECT_EQ(clone->GetType(), 1);
    EXPECT_EQ(clone->GetFormat(), 2);
    EXPECT_EQ(clone->GetTextureFormat(), 32u);
    EXPECT_EQ(clone->GetMipmaps(), 1);
    EXPECT_FALSE(clone->IsAlphaSourceGrayscale());
    EXPECT_EQ(clone->GetUsageMode(), 2);
    EXPECT_EQ(clone->GetStoredColorSpace(), 1);
    EXPECT_EQ(std::string(clone->GetName()), "Bricks_diffuse");
    // Until its first upload the clone is a placeholder that refers to the source's texture ID.
    // The flag checked next asks for a new binding once it has pixels of its own.
    EXPECT_EQ(clone->GetSourceTextureID(), diffuse->GetTextureID());
    EXPECT_NE(clone->GetTextureFlags() & ProceduralTexture::kFlagRebindAfterUpload, 0u);
    EXPECT_EQ(clone->GetState(), ProceduralTexture::kStatePlaceholder);
    EXPECT_EQ(diffuse->GetOwner(), source) << "the source keeps its textures";
    EXPECT_EQ(source->GetTextures()[0], diffuse);
}

TEST_F(ProceduralMaterialTest, ARenderersInstanceOfAProceduralMaterialIsAProceduralCopy)
{
    // Material code reaches the procedural copy through this hook. It is installed for the length
    // of the test and put back when the scope ends.
    ScopedInstall<ProceduralMaterialCopy> copying(gCopyProceduralMaterial, &CopyProceduralMaterial);
    ProceduralMaterial* source = MakeMaterial();
    source->SetName("Bricks");
    source->SetPrototypeName("Bricks");
    source->SetLoadingBehavior(2);
    source->GetInputs() = {MakeInput("$time", 0, 0)};
    source->ResolveReferences(false);
    Object* renderer = Produce<ProceduralTexture>(); // any object stands for the renderer

    Material* instance = Material::GetInstantiatedMaterial(source, renderer, true);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance, source);
    // Checked before the cast below, as static_cast does not test the object's class.
    ASSERT_EQ(instance->GetClassID(), ProceduralMaterial::kClassID);
    ProceduralMaterial* copy = static_cast<ProceduralMaterial*>(instance);
    EXPECT_EQ(std::string(copy->GetName()), "Bricks (Instance)");
    // The recorded renderer is what lets the second request below recognise the instance as its
    // own instead of copying it again.
    EXPECT_EQ(copy->GetOwnerRendererID(), renderer->GetInstanceID());
    EXPECT_TRUE(copy->IsFlagSet(ProceduralMaterial::kFlagCopySharesTextures));
    EXPECT_EQ(copy->GetLoadingBehavior(), 2);
    EXPECT_EQ(copy->GetInputs().size(), 1u);
    EXPECT_EQ(copy->GetPackage(), package);
    EXPECT_EQ(copy->GetTextures(), (std::vector<ProceduralTexture*>{diffuse, normal}));
    // The renderer asks again: its own instance comes back.
    EXPECT_EQ(Material::GetInstantiatedMaterial(copy, renderer, true), copy);
}

TEST_F(ProceduralMaterialTest, ATextureDestroyedBeforeItsMaterialIsNoLongerReached)
{
    ProceduralMaterial* source = MakeMaterial();
    source->SetLoadingBehavior(0);
    source->ResolveReferences(false);
    ProceduralMaterial* copy = source->CreateCopy();
    ASSERT_NE(copy, nullptr);
    // A single 4 x 4 level, used for both textures, is enough: the uploads are there to give them
    // a size that a refresh can reset.
    std::vector<uint8_t> pixels(CalculateMipChainSize(4, 4, normal->GetTextureFormat(), 1));
    SubstanceOutputData output{pixels.data(), 4, 4, 0, 0, 1, 0};
    diffuse->UploadOutput(output);
    normal->UploadOutput(output);
    // Read before the destruction, since normal must not be used afterwards.
    const int destroyedID = normal->GetInstanceID();
    DestroySingleObject(normal);
    // The slot is set to null and not removed, so the remaining textures keep their indices.
    EXPECT_EQ(source->GetTextures(), (std::vector<ProceduralTexture*>{diffuse, nullptr}));

    // A texture reload visits the source and the copy, which still lists the destroyed texture; the
    // copy's first regeneration clones only the live one (the sanitizers catch a freed texture read).
    ProceduralMaterial::RefreshAllTextures(true, true);
    EXPECT_EQ(diffuse->GetUploadedParameters().width, 0) << "the live texture was refreshed";
    copy->Rebuild();
    EXPECT_FALSE(copy->IsFlagSet(ProceduralMaterial::kFlagCopySharesTextures));
    EXPECT_NE(copy->GetTextureReferences()[0].GetInstanceID(), diffuse->GetInstanceID());
    // The reference still holds the destroyed texture's ID, as there was nothing to clone in its
    // place.
    EXPECT_EQ(copy->GetTextureReferences()[1].GetInstanceID(), destroyedID);
    EXPECT_TRUE(copy->IsFlagSet(ProceduralMaterial::kFlagBroken)) << "its missing texture leaves the copy broken";
}
