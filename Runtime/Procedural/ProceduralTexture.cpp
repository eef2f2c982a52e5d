/*
 * Controls what one procedural output shows on the device: a placeholder pixel, stored baked
 * pixels or a generated output. PostLoad chooses between the first two, and UploadOutput brings
 * the third. Each goes through Upload, which sets the flag that ReleaseGPUTexture tests and
 * clears, while m_State records the content shown. m_UploadedParameters keeps the shape of the
 * last baked or generated upload, so UploadOutput can tell whether the device texture fits the
 * next output. The owning material decides whether a readable copy is kept, and its properties are
 * switched to a clone at the clone's first generated upload.
 */
#include "Runtime/Procedural/ProceduralTexture.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <algorithm>
#include <utility>

namespace
{
// The engine texture format of each output format.
constexpr uint32_t kProceduralTextureFormats[4] = {33, 4, 32, 4};
constexpr uint32_t kPlaceholderFormat = 5;
constexpr int kUsageModeToPromote = 3;
} // namespace

ProceduralTexture::~ProceduralTexture()
{
    // A texture its material has not resolved yet still names it: that material leaves the system too.
    if (m_Owner == nullptr)
        m_Owner = ObjectAsClass<ProceduralMaterial>(FindObjectInRegistry(m_SubstanceMaterial.GetInstanceID()));
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        // The system may wait for its worker, which looks objects up in the registry.
        const ObjectRegistryRelease release;
        system->NotifyTextureDestruction(this);
    }
    // Out of the system now, the material no longer computes: its pointer to this texture goes too.
    if (m_Owner != nullptr)
        m_Owner->ForgetTexture(this);
    // Does nothing when ReleaseBeforeDestroy has already run, because the first release clears the
    // device texture flag.
    ReleaseGPUTexture();
}

bool ProceduralTexture::ReleaseBeforeDestroy()
{
    ReleaseGPUTexture();
    return Texture::ReleaseBeforeDestroy();
}

void ProceduralTexture::SetFormat(int format)
{
    m_Format = format;
    ClampFormat();
}

void ProceduralTexture::ClampFormat()
{
    // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295 and is reset to
    // 0, just as 4 is. m_Format can then index the four-entry format table.
    if (uint32_t(m_Format) > 3)
        m_Format = 0;
}

// Can run repeatedly, as it does from PostLoadThreaded and PostLoad: a clamped format maps to the
// same entry again, and a usage mode already raised to 4 stays 4.
void ProceduralTexture::UpdateFormat()
{
    ClampFormat();
    m_TextureFormat = kProceduralTextureFormats[m_Format];
    if (m_UsageMode == kUsageModeToPromote)
        m_UsageMode = 4;
}

// Only stores the pixels and their shape. They reach the device when UploadBakedData runs, for
// example from PostLoad or UploadToDevice.
void ProceduralTexture::SetBakedData(std::vector<uint8_t> data, const TextureParameters& parameters)
{
    m_BakedData = std::move(data);
    m_BakedParameters = parameters;
}

void ProceduralTexture::Upload(const uint8_t* data, size_t size, int width, int height, uint32_t format, int mips,
                               uint32_t uploadFlags, int firstMip)
{
    // Without a device the flag below stays clear, so a later ReleaseGPUTexture finds nothing to
    // delete.
    if (!IsGfxDevicePresent())
        return;
    GetGfxDevice().UploadTexture2D(m_TexID, kTexDim2D, data, int(size), width, height, format, mips, uploadFlags,
                                   firstMip, m_UsageMode, GetDeviceColorSpace());
    m_TextureFlags |= kFlagHasDeviceTexture;
}

void ProceduralTexture::ReleaseGPUTexture()
{
    if ((m_TextureFlags & kFlagHasDeviceTexture) == 0)
        return;
    if (IsGfxDevicePresent())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_TextureFlags &= ~kFlagHasDeviceTexture;
    // Back to none, so that a later PostLoad uploads something again. Callers that release and
    // then upload must therefore set m_State after the release.
    m_State = kStateNone;
}

void ProceduralTexture::UploadPlaceholder()
{
    ReleaseGPUTexture();
    static const uint8_t kPlaceholderPixel[4] = {0xFF, 0x00, 0x00, 0xFF};
    Upload(kPlaceholderPixel, sizeof(kPlaceholderPixel), 1, 1, kPlaceholderFormat, 1, 1, 0);
    m_State = kStatePlaceholder;
    ApplySettingsTo(m_TexID, false);
}

void ProceduralTexture::UploadBakedData()
{
    ReleaseGPUTexture();
    const TextureParameters& baked = m_BakedParameters;
    // Baked pixels that do not cover the recorded chain would be read past their end by the device.
    const bool validShape = baked.width > 0 && baked.height > 0 && baked.mipLevels > 0 &&
                            IsValidTextureFormat(uint32_t(baked.textureFormat)) &&
                            baked.mipLevels <= CalculateMipMapCount(baked.width, baked.height, 1);
    // The size is computed only once the shape has passed its checks, because || stops at the
    // first true operand.
    if (!validShape || m_BakedData.size() < CalculateMipChainSize(baked.width, baked.height,
                                                                  uint32_t(baked.textureFormat), baked.mipLevels))
    {
        ReportError("ProceduralTexture: the baked data does not match its recorded size", __LINE__,
                    GetInstanceID());
        // The rejected pixels stay in m_BakedData; only a successful upload drops them.
        UploadPlaceholder();
        return;
    }
    Upload(m_BakedData.data(), m_BakedData.size(), baked.width, baked.height, uint32_t(baked.textureFormat),
           baked.mipLevels, 1, 0);
    m_State = kStateBaked;
    m_UploadedParameters = baked;
    ApplySettingsTo(m_TexID, baked.mipLevels != 1);
    // Swapping with an empty temporary frees the memory, whereas clear() would keep the capacity.
    // The recorded width stays nonzero, which is how UploadToDevice knows that there are baked
    // pixels to read back.
    std::vector<uint8_t>().swap(m_BakedData);
}

void ProceduralTexture::UploadOutput(SubstanceOutputData& output)
{
    int mips = output.mipCount;
    if (mips == 0)
    {
        mips = CalculateMipMapCount(output.width, output.height, 1);
        // Written back so that the caller's record holds the real level count too.
        output.mipCount = uint8_t(mips);
    }
    const TextureParameters received{output.width, output.height, mips, int32_t(m_TextureFormat)};
    uint32_t uploadFlags = 0;
    // An output of the same shape reuses the device texture with flags 0; any difference releases
    // it and passes 1, as the other uploads that follow a release do. The default record has width
    // 0 and format 60, so a first output of 512 by 512 differs and takes the second path.
    if (!(received == m_UploadedParameters))
    {
        ReleaseGPUTexture();
        uploadFlags = 1;
    }
    // The size comes from the shape, not from the output, so output.pixels must hold the whole
    // chain in m_TextureFormat.
    const size_t size = CalculateMipChainSize(output.width, output.height, m_TextureFormat, mips);
    // The first level is capped at the last one present: with a limit of 3 and 2 levels, min(3, 1)
    // gives 1, so the smallest level is still used.
    Upload(static_cast<const uint8_t*>(output.pixels), size, output.width, output.height, m_TextureFormat, mips,
           uploadFlags, std::min(GetMasterTextureLimit(), mips - 1));
    m_UploadedParameters = received;
    // The readable copy holds the first level only, and records just that one.
    if (m_Owner != nullptr && m_Owner->IsFlagSet(ProceduralMaterial::kFlagReadable) &&
        (m_TextureFormat == kTexFormatRGBA32 || m_TextureFormat == kTexFormatARGB32))
    {
        const uint8_t* pixels = static_cast<const uint8_t*>(output.pixels);
        // Both accepted formats take 4 bytes a pixel, so 256 by 256 copies 262144 bytes. The
        // size_t cast comes first so that the product is not computed in int.
        m_BakedData.assign(pixels, pixels + size_t(output.width) * output.height * 4);
        m_BakedParameters = TextureParameters{output.width, output.height, 1, int32_t(m_TextureFormat)};
    }
    // Set by Clone. The properties move over only now that this texture has generated content, and
    // clearing the flag keeps later uploads from rebinding again.
    if ((m_TextureFlags & kFlagRebindAfterUpload) != 0)
    {
        RebindOwnerProperties();
        m_TextureFlags &= ~kFlagRebindAfterUpload;
    }
    ApplySettingsTo(m_TexID, mips != 1);
    NotifyMipBiasChanged();
    m_State = kStateGenerated;
}

void ProceduralTexture::RebindOwnerProperties()
{
    if (m_Owner == nullptr)
        return;
    if (m_Owner->GetPropertySheet() == nullptr)
        m_Owner->BuildProperties();
    Prismel::PropertySheet* sheet = m_Owner->GetPropertySheet();
    if (sheet == nullptr)
        return;
    // Matching names are collected first, so SetTexture does not change the sheet's entries while
    // they are being iterated.
    std::vector<FastPropertyName> showingSource;
    for (const auto& [id, entry] : sheet->GetTexEnvs())
        if (entry.texEnv != nullptr && entry.texEnv->GetTextureID() == m_SourceTextureID)
            showingSource.push_back(id);
    for (FastPropertyName id : showingSource)
        sheet->SetTexture(id, this);
}

void ProceduralTexture::UploadToDevice()
{
    // Width 0 means no baked pixels were recorded, so there is nothing to restore here.
    if (m_BakedParameters.width == 0)
        return;
    if (!m_BakedData.empty())
    {
        UploadBakedData();
        return;
    }
    PersistentManager* manager = GetPersistentManager();
    if (manager != nullptr && IsPersistent())
        manager->ReloadFromDisk(this);
}

void ProceduralTexture::PostLoad(int awakeMode)
{
    Texture::PostLoad(awakeMode);
    // The owning material is brought in with its texture (loaded when it is not yet).
    if ((awakeMode & 2) == 0)
        (void)static_cast<ProceduralMaterial*>(m_SubstanceMaterial);
    if (m_BakedParameters.width != 0)
    {
        // Baked pixels replace only an empty or placeholder texture, so a repeated PostLoad does
        // not overwrite a generated output.
        if (!m_BakedData.empty() && (m_State == kStateNone || m_State == kStatePlaceholder))
            UploadBakedData();
        else if (m_BakedData.empty() && m_State == kStateNone)
            UploadPlaceholder();
    }
    else if (m_State == kStateNone)
        UploadPlaceholder();
    UpdateFormat();
}

ProceduralTexture* ProceduralTexture::Clone(ProceduralMaterial* material) const
{
    Object* object = ProduceObject(kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    ProceduralTexture* clone = static_cast<ProceduralTexture*>(object);
    clone->ResetToDefaults();
    // Runs before the fields below are copied. The clone has no baked data, so it starts on the
    // placeholder, and the format derived here is replaced by the source's.
    clone->PostLoad(4);
    clone->m_SubstanceMaterial.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0);
    clone->m_Owner = material;
    clone->m_SubstanceTextureUID = m_SubstanceTextureUID;
    clone->m_Type = m_Type;
    clone->m_AlphaSource = m_AlphaSource;
    clone->m_AlphaSourceUID = m_AlphaSourceUID;
    clone->m_AlphaSourceIsGrayscale = m_AlphaSourceIsGrayscale;
    clone->m_Mipmaps = m_Mipmaps;
    clone->m_Format = m_Format;
    clone->m_TextureFormat = m_TextureFormat;
    // RebindOwnerProperties compares this ID with the owner's properties to find those still
    // showing the source.
    clone->m_SourceTextureID = m_TexID;
    clone->SetName(GetName());
    clone->m_TextureFlags |= kFlagRebindAfterUpload;
    clone->SetUsageMode(m_UsageMode);
    clone->SetStoredColorSpace(m_ColorSpace);
    return clone;
}

IMPLEMENT_OBJECT_TRANSFER(ProceduralTexture)

template<class TransferFunction>
void ProceduralTexture::TransferFields(TransferFunction& transfer)
{
    // Starts from NamedObject rather than Texture, so the texture settings, usage mode and color
    // space are transferred explicitly below.
    NamedObject::TransferFields(transfer);
    transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
    transfer.Transfer(m_SubstanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Type, "Type");
    transfer.Transfer(m_AlphaSource, "AlphaSource");
    transfer.Transfer(m_AlphaSourceUID, "m_AlphaSourceUID");
    transfer.Transfer(m_AlphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    // Pads after the one-byte bool so that the next integer starts on an aligned position.
    transfer.Align();
    transfer.Transfer(m_Mipmaps, "m_Mipmaps");
    transfer.Transfer(m_Format, "Format");
    // A stored value can be any integer, so it is brought into range as soon as it is read.
    ClampFormat();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    // The stored name differs from the member's; changing it would break the match with data
    // already saved under it.
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
}

void ProceduralTexture::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ProceduralTexture::RegisterClass, nullptr, nullptr, nullptr);
}

void ProceduralTexture::RegisterClass()
{
    // The base must be registered before the derived class, and the check avoids registering it
    // twice.
    if (GetClassInfo(Texture::kClassID) == nullptr)
        Texture::RegisterClass();
    RegisterClassAfterBase<ProceduralTexture, Texture>(&ProduceObjectOfClass<ProceduralTexture>, false);
}
