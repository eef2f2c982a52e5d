#include "Runtime/Procedural/Linking.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"

namespace
{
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

void OnLinkerUIDChanged(SubstanceLinkerHandle*, unsigned kind, uint32_t oldUID, uint32_t newUID)
{
    ProceduralMaterial* material = gMaterialBeingLinked;
    if (material == nullptr)
        return;
    if (kind == 0)
    {
        for (ProceduralTexture* texture : material->GetTextures())
        {
            if (texture == nullptr)
                continue;
            if (texture->GetPackageUID() == oldUID)
                texture->SetLinkedUID(newUID);
            const uint64_t alpha = texture->GetAlphaSourceUID();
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

unsigned ShuffleOutputs(SubstanceLinkerHandle* handle, const std::vector<ProceduralTexture*>& textures,
                        std::vector<SubstanceInput>& inputs)
{
    for (ProceduralTexture* texture : textures)
    {
        if (texture == nullptr)
            continue;
        const uint32_t own = LowHalf(texture->GetSubstanceTextureUID());
        texture->SetSelectionUID(own);
        SubstanceChannelSource red = {}, green = {}, blue = {}, alpha = {};
        SubstanceOutputFormat record = {};
        switch (texture->GetUsageMode())
        {
        case 3:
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
            alpha = {hasAlphaSource ? alphaSource : own, texture->IsAlphaSourceGrayscale() ? 0u : 3u, 0.0f, 0.0f};
            record.levels = 0;
            break;
        }
        }
        if (texture->GetTextureFormat() == 5)
        {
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
            const uint32_t alphaPackage = uint32_t(texture->GetAlphaSourceUID() >> 32);
            for (SubstanceInput& input : inputs)
                if (input.alteredTexturesUID.count(alphaPackage) != 0)
                    input.alteredTexturesUID.insert(texture->GetPackageUID());
        }
    }
    return 0;
}
