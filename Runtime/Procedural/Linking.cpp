/*
 * Links the packages of one or more materials into a single block and opens a kit handle on it,
 * which the materials share through a reference-counted record. PackSubstances pushes the
 * packages, has ShuffleOutputs define formatted outputs, selects and links them, then looks up
 * each input's index in the finished block. Meanwhile the linker reports renumbered UIDs to
 * OnLinkerUIDChanged, which finds its material through a global, so links must run one at a time.
 * A material that fails is marked broken and does not get the record.
 */
#include "Runtime/Procedural/Linking.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Procedural/SubstanceArchive.h"

#include <cstring>
#include <string>

namespace
{
// The callback is not given a material, so this is set before each push. While it is null,
// renumbering is ignored.
ProceduralMaterial* gMaterialBeingLinked = nullptr;

uint32_t LowHalf(uint64_t uid)
{
    return uint32_t(uid & 0xFFFFFFFFu);
}

unsigned KitFormatCode(uint32_t textureFormat)
{
    switch (textureFormat)
    {
    case 10:
        return 1;
    case 12:
        return 17;
    case 32:
    case 33:
        return 7;
    case 34:
        return 11;
    // Formats without a case of their own are passed to the kit as code 0.
    default:
        return 0;
    }
}
} // namespace

void SetMaterialBeingLinked(ProceduralMaterial* material)
{
    gMaterialBeingLinked = material;
}

ProceduralMaterial* GetMaterialBeingLinked()
{
    return gMaterialBeingLinked;
}

// Matches outputs (kind 0) and inputs (kind 1) by their UID in the package and replaces only the
// linked UID, so the package's UID remains usable for a later link.
void OnLinkerUIDChanged(SubstanceLinkerHandle*, unsigned kind, uint32_t oldUID, uint32_t newUID)
{
    ProceduralMaterial* material = gMaterialBeingLinked;
    if (material == nullptr)
        return;
    if (kind == 0)
    {
        // All textures are visited, because several can take their alpha from the renumbered
        // output.
        for (ProceduralTexture* texture : material->GetTextures())
        {
            if (texture == nullptr)
                continue;
            if (texture->GetPackageUID() == oldUID)
                texture->SetLinkedUID(newUID);
            const uint64_t alpha = texture->GetAlphaSourceUID();
            // The high half is the source's package UID, the low half its linked UID. If 0x10
            // becomes 0x90, 0x0000001000000010 turns into 0x0000001000000090.
            if (uint32_t(alpha >> 32) == oldUID)
                texture->SetAlphaSourceUID((alpha & ~uint64_t(0xFFFFFFFFu)) | newUID);
        }
    }
    else if (kind == 1)
    {
        for (SubstanceInput& input : material->GetInputs())
            if (input.internalIdentifier == oldUID)
            {
                input.linkedIdentifier = newUID;
                break;
            }
    }
}

// Defines one formatted output per texture, put together channel by channel, and makes its UID the
// texture's linked UID. It reads UIDs that PackSubstances resets and the callback corrects, so it
// must follow the push. The first error ends the loop and is returned; 0 means success.
unsigned ShuffleOutputs(SubstanceLinkerHandle* handle, const std::vector<ProceduralTexture*>& textures,
                        std::vector<SubstanceInput>& inputs)
{
    for (ProceduralTexture* texture : textures)
    {
        if (texture == nullptr)
            continue;
        // Kept for the selection in PackSubstances, since SetLinkedUID below replaces it on the
        // texture.
        const uint32_t own = LowHalf(texture->GetSubstanceTextureUID());
        texture->SetSelectionUID(own);
        SubstanceChannelSource red = {}, green = {}, blue = {}, alpha = {};
        SubstanceOutputFormat record = {};
        switch (texture->GetUsageMode())
        {
        case 3:
            // Channel 1 fills all three colours and channel 0 the alpha. Channel 1 has its level
            // pair reversed, 1 and 0 against 0 and 1 elsewhere, as in mode 4.
            red = green = blue = {own, 1, 1.0f, 0.0f};
            alpha = {own, 0, 0.0f, 1.0f};
            record.levels = 1;
            break;
        case 4:
            red = {own, 0, 0.0f, 1.0f};
            green = {own, 1, 1.0f, 0.0f};
            blue = {own, 2, 0.0f, 1.0f};
            alpha = {own, 3, 0.0f, 1.0f};
            record.levels = 1;
            break;
        default:
        {
            red = {own, 0, 0.0f, 0.0f};
            green = {own, 1, 0.0f, 0.0f};
            blue = {own, 2, 0.0f, 0.0f};
            const uint32_t alphaSource = LowHalf(texture->GetAlphaSourceUID());
            const bool hasAlphaSource = texture->GetAlphaSource() != 0 && alphaSource != 0;
            // Without a usable source, the texture's own output supplies the alpha. A grayscale
            // source is read from channel 0, another from channel 3.
            alpha = {hasAlphaSource ? alphaSource : own, texture->IsAlphaSourceGrayscale() ? 0u : 3u, 0.0f, 0.0f};
            record.levels = 0;
            break;
        }
        }
        if (texture->GetTextureFormat() == 5)
        {
            // This format takes alpha first, so the colours move one place on.
            record.channels[0] = alpha;
            record.channels[1] = red;
            record.channels[2] = green;
            record.channels[3] = blue;
        }
        else
        {
            record.channels[0] = red;
            record.channels[1] = green;
            record.channels[2] = blue;
            record.channels[3] = alpha;
        }
        uint32_t formatted = 0;
        const unsigned result = substanceLinkerHandleSetOutputFormat(
            handle, &formatted, KitFormatCode(texture->GetTextureFormat()), unsigned(texture->GetMipmaps()), 2,
            &record);
        if (result != 0)
            return result;
        texture->SetLinkedUID(formatted);
        if (texture->GetAlphaSource() != 0)
        {
            // This texture holds the alpha of another, so whatever alters the source alters it
            // too. With source 7 and this texture 9, an input that lists 7 now lists 9 as well,
            // and PushOutputs requests both.
            const uint32_t alphaPackage = uint32_t(texture->GetAlphaSourceUID() >> 32);
            for (SubstanceInput& input : inputs)
                if (input.alteredTexturesUID.count(alphaPackage) != 0)
                    input.alteredTexturesUID.insert(texture->GetPackageUID());
        }
    }
    return 0;
}

namespace
{
void MarkBroken(ProceduralMaterial* material)
{
    material->SetFlags(material->GetFlags() | ProceduralMaterial::kFlagBroken);
}

void MarkAllBroken(const std::vector<ProceduralMaterial*>& materials)
{
    for (ProceduralMaterial* material : materials)
        MarkBroken(material);
}

// Must name the same inputs as the skip in ApplyInputs, because PackSubstances lets such an input
// keep the index -1.
bool IsFixedByFlag(const ProceduralMaterial& material, const SubstanceInput& input)
{
    return material.IsFlagSet(ProceduralMaterial::kFlagFixedSizeAndSeed) &&
           (input.name == "$outputsize" || input.name == "$randomseed");
}

// Learns the kit UIDs of a material's inputs by linking its package alone.
bool LearnInputIdentifiers(ProceduralMaterial& material, SubstanceContext* renderContext)
{
    // internalIndex must still be the input's place in its own package here; PackSubstances later
    // overwrites it with the place in the joint block.
    SubstanceArchive* package = material.GetPackage();
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    SubstanceHandle* handle = nullptr;
    const void* block = nullptr;
    size_t size = 0;
    // The first failure ends the chain and leaves the later pointers null, which the clean-up
    // below tests for.
    bool learned = substanceLinkerContextInit(&context, kSubstanceLinkerVersion, kSubstanceLinkerPlatform) == 0 &&
                   substanceLinkerHandleInit(&linker, context) == 0 &&
                   substanceLinkerHandlePushAssemblyMemory(linker, package->GetPackageData(), package->GetPackageSize()) == 0 &&
                   substanceLinkerHandleLink(linker, &block, &size) == 0 &&
                   substanceHandleInit(&handle, renderContext, block, size, nullptr) == 0;
    if (learned)
    {
        SubstanceInputDesc description;
        for (SubstanceInput& input : material.GetInputs())
            if (substanceHandleGetInputDesc(handle, input.internalIndex, &description) == 0)
                input.internalIdentifier = description.uid;
    }
    // The render handle goes first, since it was opened on the block that the linker handed out.
    if (handle != nullptr)
        substanceHandleRelease(handle);
    if (linker != nullptr)
        substanceLinkerHandleRelease(linker);
    if (context != nullptr)
        substanceLinkerContextRelease(context);
    return learned;
}

void ReportMaterialError(const char* message, const ProceduralMaterial& material)
{
    ReportError(message, __LINE__, material.GetInstanceID());
}
} // namespace

// The pointers must not be null, and the caller must keep other links out, as SetInputValue does
// with the linking lock. Success shows in the linked data a material is given, failure in
// kFlagBroken and an error report. A failure of one material's own steps takes out that material
// alone; a failure of a joint step takes out all that are still in the list.
void PackSubstances(const std::vector<ProceduralMaterial*>& materials, SubstanceContext* renderContext)
{
    if (materials.empty())
        return;
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    if (substanceLinkerContextInit(&context, kSubstanceLinkerVersion, kSubstanceLinkerPlatform) != 0 ||
        substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackUID,
                                          reinterpret_cast<void*>(&OnLinkerUIDChanged)) != 0 ||
        substanceLinkerHandleInit(&linker, context) != 0)
    {
        ReportError("Failed to initialize substance linker", __LINE__);
        MarkAllBroken(materials);
        // The context can exist although a later step of the chain failed.
        if (context != nullptr)
            substanceLinkerContextRelease(context);
        return;
    }

    std::vector<ProceduralMaterial*> linked;
    for (ProceduralMaterial* material : materials)
    {
        if (material->IsFlagSet(ProceduralMaterial::kFlagBroken))
            continue;
        SubstanceArchive* package = material->GetPackage();
        if (package == nullptr)
        {
            MarkBroken(material);
            continue;
        }
        SetMaterialBeingLinked(material);
        // An earlier link may have left other UIDs. The callback corrects only what the linker
        // reports, so the package's own UIDs must be in place before the push.
        for (ProceduralTexture* texture : material->GetTextures())
            if (texture != nullptr)
                texture->SetLinkedUID(texture->GetPackageUID());
        std::vector<SubstanceInput>& inputs = material->GetInputs();
        // The first input stands for all, so identifiers are learned once. The extra link uses its
        // own context without the callback and leaves this material's UIDs alone.
        if (!inputs.empty() && inputs[0].internalIdentifier == 0 && !LearnInputIdentifiers(*material, renderContext))
        {
            ReportMaterialError("Failed to initialize substance linker", *material);
            MarkBroken(material);
            continue;
        }
        for (SubstanceInput& input : inputs)
            input.linkedIdentifier = input.internalIdentifier;
        for (ProceduralTexture* texture : material->GetTextures())
            if (texture != nullptr)
            {
                const uint64_t alpha = texture->GetAlphaSourceUID();
                // Puts the package UID back in the low half: 0x0000001000000090 from an earlier
                // link becomes 0x0000001000000010.
                texture->SetAlphaSourceUID((alpha & ~uint64_t(0xFFFFFFFFu)) | (alpha >> 32));
            }
        // One push brings every graph of the package, so a material of another prototype links from the
        // package pushed before; a second material of the same prototype needs its own copy of the graph,
        // which a second push gives it under renumbered UIDs.
        const bool graphAlreadyPushed = package->IsPushed() &&
                                        package->GetPushedPrototypes().count(material->GetPrototypeName()) == 0;
        if (!graphAlreadyPushed)
        {
            if (substanceLinkerHandlePushAssemblyMemory(linker, package->GetPackageData(), package->GetPackageSize()) != 0)
            {
                ReportMaterialError("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", *material);
                MarkBroken(material);
                continue;
            }
            package->SetPushed(true);
        }
        package->GetPushedPrototypes().insert(material->GetPrototypeName());
        const unsigned shuffled = ShuffleOutputs(linker, material->GetTextures(), inputs);
        if (shuffled != 0)
        {
            ReportMaterialError(("Failed to pack substance (ShuffleOutputs, " + std::to_string(shuffled) + ")").c_str(),
                                *material);
            MarkBroken(material);
            continue;
        }
        if (material->IsFlagSet(ProceduralMaterial::kFlagFixedSizeAndSeed))
            for (const SubstanceInput& input : inputs)
            {
                if (input.name != "$outputsize" && input.name != "$randomseed")
                    continue;
                // The value is fixed under the linked UID, so a later change of size or seed needs
                // a new link, which SetInputValue makes.
                const int32_t value[4] = {SubstanceInput::ToInteger(input.value.scalar[0]),
                                          SubstanceInput::ToInteger(input.value.scalar[1]),
                                          SubstanceInput::ToInteger(input.value.scalar[2]),
                                          SubstanceInput::ToInteger(input.value.scalar[3])};
                if (substanceLinkerHandleFixInputValue(linker, input.linkedIdentifier, value) != 0)
                    break;
            }
        linked.push_back(material);
    }
    // The linker calls below concern the joint block, so the callback must no longer write to the
    // last material.
    SetMaterialBeingLinked(nullptr);

    if (!linked.empty())
    {
        if (substanceLinkerHandleSelectOutputs(linker, 2, 0) != 0)
        {
            ReportMaterialError("Failed to pack substances (substanceLinkerHandleSelectOutputs)", *linked[0]);
            MarkAllBroken(linked);
            linked.clear();
        }
        else
        {
            // Walking from the back lets a material be erased without moving those still to come:
            // if 1 of 0, 1 and 2 goes, the old 2 moves to 1 and the loop continues with 0. The
            // break must follow at once, because linked[i] is then another material or past the
            // end.
            for (size_t i = linked.size(); i-- > 0;)
                for (ProceduralTexture* texture : linked[i]->GetTextures())
                {
                    if (texture == nullptr)
                        continue;
                    const unsigned result = substanceLinkerHandleSelectOutputs(linker, 1, texture->GetSelectionUID());
                    if (result != 0)
                    {
                        ReportMaterialError(("Failed to pack substance (Substance_Linker_Select_Select, " +
                                             std::to_string(result) + ")").c_str(),
                                            *linked[i]);
                        MarkBroken(linked[i]);
                        linked.erase(linked.begin() + std::ptrdiff_t(i));
                        break;
                    }
                }
        }
    }

    SubstanceLinkedData* record = nullptr;
    bool packageOwnsBlock = false;
    if (!linked.empty())
    {
        record = NewSubstanceLinkedData();
        if (record == nullptr)
        {
            ReportMaterialError("Could not allocate memory for Substance data (PackSubstances)", *linked[0]);
            MarkAllBroken(linked);
            linked.clear();
        }
    }
    if (record != nullptr)
    {
        ProceduralMaterial* single = linked.size() == 1 ? linked[0] : nullptr;
        // Only a block made for a single material can be kept in its package, under the
        // prototype's name.
        const bool shared = single != nullptr && single->IsFlagSet(ProceduralMaterial::kFlagSharedLinkedData);
        if (shared && single->GetPackage()->HasLinkedData(single->GetPrototypeName()))
        {
            // The stored block keeps its size: the render handle is given its real length.
            record->data = const_cast<uint8_t*>(single->GetPackage()->GetLinkedData(single->GetPrototypeName()));
            record->size = single->GetPackage()->GetLinkedDataSize(single->GetPrototypeName());
            // Keeps the package's block from being freed with the record at the end.
            packageOwnsBlock = true;
        }
        else
        {
            const void* block = nullptr;
            size_t size = 0;
            if (substanceLinkerHandleLink(linker, &block, &size) != 0)
            {
                ReportMaterialError("Failed to pack substances (substanceLinkerHandleLink)", *linked[0]);
                MarkAllBroken(linked);
                // The record stays for now; with no material to refer to it, the end of the
                // function removes it.
                linked.clear();
            }
            else
            {
                if (shared)
                {
                    SubstanceArchive* package = single->GetPackage();
                    if (package->SaveLinkedData(single->GetPrototypeName(), block, uint32_t(size)))
                    {
                        // The record points at the package's stored block, not at the linker's,
                        // which does not outlast this call.
                        record->data = const_cast<uint8_t*>(package->GetLinkedData(single->GetPrototypeName()));
                        record->size = package->GetLinkedDataSize(single->GetPrototypeName());
                        packageOwnsBlock = true;
                    }
                    else
                    {
                        ReportWarning((std::string("Failed to save SBSBIN data for material ") + single->GetName()).c_str(), __LINE__,
                                      single->GetInstanceID());
                        // The material falls back to a private copy, and the next link will not
                        // look for a shared block.
                        single->SetFlags(single->GetFlags() & ~ProceduralMaterial::kFlagSharedLinkedData);
                    }
                }
                if (!packageOwnsBlock)
                {
                    // A copy is needed because the linker is released below, before the render
                    // handle is opened on the data.
                    record->data = static_cast<uint8_t*>(
                        AllocateWithLabel(size, 32, kMemSubstance, 0, __FILE__, __LINE__));
                    if (record->data == nullptr)
                    {
                        ReportMaterialError("Could not allocate memory for Substance linked data", *linked[0]);
                        MarkAllBroken(linked);
                        linked.clear();
                    }
                    else
                    {
                        std::memcpy(record->data, block, size);
                        record->size = uint32_t(size);
                    }
                }
            }
        }
    }

    // The marks describe this linker only. They are cleared for failed materials too; otherwise
    // the next link would take the package as pushed and skip its push.
    for (ProceduralMaterial* material : materials)
        if (SubstanceArchive* package = material->GetPackage())
        {
            package->SetPushed(false);
            package->GetPushedPrototypes().clear();
        }
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);

    if (record == nullptr)
        return;
    if (!linked.empty() &&
        substanceHandleInit(&record->handle, renderContext, record->data, record->size, nullptr) != 0)
    {
        ReportMaterialError("Failed to pack substances (substanceHandleInit)", *linked[0]);
        MarkAllBroken(linked);
        linked.clear();
        // The clean-up at the end releases a handle only if it is not null.
        record->handle = nullptr;
    }
    for (ProceduralMaterial* material : linked)
    {
        bool missing = false;
        for (SubstanceInput& input : material->GetInputs())
        {
            // An index from an earlier link means nothing in the new block, so the linked UID is
            // searched for until the kit has no further input.
            input.internalIndex = uint32_t(-1);
            SubstanceInputDesc description;
            for (unsigned index = 0; substanceHandleGetInputDesc(record->handle, index, &description) == 0; ++index)
                if (description.uid == input.linkedIdentifier)
                {
                    input.internalIndex = index;
                    break;
                }
            // A fixed input may stay at -1, since ApplyInputs skips it; another missing input
            // breaks the material.
            if (input.internalIndex == uint32_t(-1) && !IsFixedByFlag(*material, input))
                missing = true;
        }
        if (missing)
        {
            ReportMaterialError("Failed to pack substances (SubstanceInputDesc)", *material);
            MarkBroken(material);
            continue;
        }
        // Each material that takes the record adds one reference; one with a missing input adds
        // none, and the others keep the handle.
        ++record->referenceCount;
        material->SetLinkedData(record);
    }
    // No material took the record, so it is removed here. The handle goes before the data it was
    // opened on, and a block that belongs to the package is left alone.
    if (record->referenceCount == 0)
    {
        if (record->handle != nullptr)
            substanceHandleRelease(record->handle);
        if (!packageOwnsBlock)
            FreeWithLabel(record->data, kMemSubstance);
        DeleteSubstanceLinkedData(record);
    }
}
