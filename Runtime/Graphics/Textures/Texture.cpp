/*
 * Implements the state shared by texture objects, the process-wide texture quality settings and
 * the lookup of compressed format shapes. A setter that changes a sampling value calls the virtual
 * ApplySettings, which sends the sampling parameters to the device and passes the mip bias to the
 * material users. The quality functions store their values in one global struct first and then
 * walk the live textures, because the upload and settings code reads that struct. A texture and
 * its users point at each other, so both sides have to change together.
 */
#include "Runtime/Graphics/Textures/Texture.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/HeldClassIDs.h"
#include "Runtime/Graphics/Image/PixelFormat.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

#include <algorithm>

// Both hooks are initialised at compile time, so a subsystem can install its function even from a
// static constructor in another file.
constinit InstallSlot<ProceduralTexturesRefresh> gRefreshProceduralTextures;
constinit InstallSlot<SpritesRefresh> gMarkAllSpritesForRefresh;

namespace
{
struct TextureQualityState
{
    // Texture2D passes this as the base mip level of an upload, capped at the texture's last
    // level.
    int masterTextureLimit = 0;
    int anisotropicMode = 1;
    int anisoMinimum = 1;
    int anisoMaximum = 16;
};
TextureQualityState gTextureQuality;

// Procedural textures refresh themselves: the texture-wide reloads skip them (withProcedural false).
std::vector<Texture*> LiveTextures(bool withProcedural)
{
    std::vector<Object*> objects;
    FindObjectsOfClass(Texture::kClassID, &objects, true);
    std::vector<Texture*> textures;
    for (Object* object : objects)
        if (withProcedural || object->GetClassID() != kHeldClassIDProceduralTexture)
            textures.push_back(static_cast<Texture*>(object));
    return textures;
}

// The sprites are marked whatever the two flags say, and after the procedural textures have been
// handled.
void RefreshProceduralTexturesAndSprites(bool unload, bool upload)
{
    if (ProceduralTexturesRefresh* refresh = gRefreshProceduralTextures.Get())
        refresh(unload, upload);
    if (SpritesRefresh* refresh = gMarkAllSpritesForRefresh.Get())
        refresh();
}
} // namespace

Texture::Texture(MemoryLabel label) : NamedObject(label), m_TexID(GfxDevice::CreateTextureID()) {}

Texture::~Texture()
{
    // Running this a second time is harmless: the handle is zero and the user list empty after the
    // first call.
    Texture::ReleaseBeforeDestroy();
}

void Texture::FreeTextureHandle(TextureID& texture)
{
    if (texture == 0)
        return;
    // Without a device there is nothing to give the handle back to, so it is only forgotten.
    if (IsGfxDevicePresent())
        GetGfxDevice().FreeTextureID(texture);
    texture = 0;
}

void Texture::WriteImageData(BinaryWriteTransfer& transfer, const uint8_t* data, uint32_t byteCount)
{
    transfer.Transfer(byteCount, "size");
    transfer.TransferTypelessData(byteCount, data, 1);
}

void Texture::DescribeImageData(TypeTreeTransfer& transfer)
{
    uint32_t byteCount = 0;
    transfer.TransferTypelessData(&byteCount, "image data", 1);
}

bool Texture::ReadImageDataByteCount(BinaryReadTransfer& transfer, uint32_t& byteCount)
{
    // The count is tested before the caller allocates memory for it. Counts above INT32_MAX fail
    // the first test, so the casts to int32_t cannot turn negative.
    transfer.Transfer(byteCount, "size");
    // Bytes past the object read as zeros, within the reader's bound for such arrays.
    return byteCount <= INT32_MAX && transfer.GetCachedReader().ElementCountToKeep(int32_t(byteCount), 1, 1) ==
                                         int32_t(byteCount);
}

bool Texture::ReleaseBeforeDestroy()
{
    FreeTextureHandle(m_TexID);
    DetachAllMaterialUsers();
    // Swapping with an empty temporary frees the vector's storage, which clear() would keep.
    std::vector<TextureUser*>().swap(m_MaterialUsers);
    return true;
}

void Texture::CheckConsistency()
{
    // Loaded values outside the known codes are pulled to the nearest one: filter mode 7 becomes
    // 2, wrap mode -1 becomes 0.
    m_TextureSettings.m_FilterMode = std::clamp(m_TextureSettings.m_FilterMode, 0, 2);
    m_TextureSettings.m_WrapMode = std::clamp(m_TextureSettings.m_WrapMode, 0, 1);
}

void Texture::ResetToDefaults()
{
    m_UsageMode = 0;
    m_ColorSpace = 0;
}

int Texture::GetDeviceColorSpace() const
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

void Texture::ApplySettingsTo(TextureID texture, bool hasMipMaps) const
{
    if (!IsGfxDevicePresent())
        return;
    const GLTextureSettings& s = m_TextureSettings;
    // With limits 9 and 16, a stored aniso of 1 is raised to 9 and 20 is lowered to 16. Point
    // filtering or a stored 0 keeps 1 even when anisotropy is forced on.
    int aniso = 1;
    if (s.m_Aniso != 0 && s.m_FilterMode != 0)
        aniso = s.m_Aniso < gTextureQuality.anisoMinimum ? gTextureQuality.anisoMinimum
                                                          : std::min(s.m_Aniso, gTextureQuality.anisoMaximum);
    GetGfxDevice().SetTextureParams(texture, TextureDimension(GetDimension()), s.m_FilterMode, s.m_WrapMode, aniso,
                                    hasMipMaps, GetDeviceColorSpace());
}

void Texture::ApplySettings()
{
    ApplySettingsTo(m_TexID, HasMipMap());
    NotifyMipBiasChanged();
}

void Texture::SetFilterMode(int mode)
{
    // std::exchange stores the new value and returns the old one, so setting an unchanged value
    // costs no device call.
    if (std::exchange(m_TextureSettings.m_FilterMode, mode) != mode)
        ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (std::exchange(m_TextureSettings.m_WrapMode, mode) != mode)
        ApplySettings();
}

void Texture::SetMipBias(float bias)
{
    if (std::exchange(m_TextureSettings.m_MipBias, bias) != bias)
        ApplySettings();
}

void Texture::SetUsageMode(int mode)
{
    if (std::exchange(m_UsageMode, mode) != mode)
        ApplySettings();
}

void Texture::SetStoredColorSpace(int space)
{
    if (std::exchange(m_ColorSpace, space) != space)
        ApplySettings();
}

void Texture::SetUVScale(float x, float y)
{
    m_UVScaleX = x;
    m_UVScaleY = y;
    NotifyUVScaleChanged();
}

// The user must not be registered with a texture at this point, because its back reference and
// index are overwritten. The stored index spares RemoveMaterialUser a search.
void Texture::AddMaterialUser(TextureUser& user)
{
    user.m_Texture = this;
    user.m_UserIndex = m_MaterialUsers.size();
    m_MaterialUsers.push_back(&user);
}

void Texture::RemoveMaterialUser(TextureUser& user)
{
    const size_t index = user.m_UserIndex;
    if (user.m_Texture != this || index >= m_MaterialUsers.size() || m_MaterialUsers[index] != &user)
        return;
    // The last user fills the gap: removing A from [A, B, C] gives [C, B], with C's index now 0.
    // The removed user's fields are cleared last because it may itself be the last entry.
    TextureUser* last = m_MaterialUsers.back();
    m_MaterialUsers[index] = last;
    last->m_UserIndex = index;
    m_MaterialUsers.pop_back();
    user.m_Texture = nullptr;
    user.m_UserIndex = 0;
}

void Texture::DetachAllMaterialUsers()
{
    for (TextureUser* user : m_MaterialUsers)
    {
        user->m_Texture = nullptr;
        user->m_UserIndex = 0;
    }
    m_MaterialUsers.clear();
}

void Texture::NotifyMipBiasChanged()
{
    // The callbacks run while the list is being walked, so they must not add or remove users of
    // this texture.
    for (TextureUser* user : m_MaterialUsers)
        user->SetMipBias(m_TextureSettings.m_MipBias);
}

void Texture::NotifyUVScaleChanged()
{
    for (TextureUser* user : m_MaterialUsers)
        user->SetScale(m_UVScaleX, m_UVScaleY);
}

void Texture::SetMasterTextureLimit(int limit, bool reload)
{
    if (std::exchange(gTextureQuality.masterTextureLimit, limit) == limit)
        return;
    if (!reload)
        return;
    for (Texture* texture : LiveTextures(false))
    {
        // Without the force flag a Texture2D whose pixels were dropped keeps its device copy, as
        // it could not be uploaded again.
        texture->UnloadFromDevice(false);
        texture->UploadToDevice();
    }
    RefreshProceduralTexturesAndSprites(true, true);
}

int Texture::GetMasterTextureLimit()
{
    return gTextureQuality.masterTextureLimit;
}

void Texture::SetAnisotropicMode(int mode, bool force)
{
    if (mode == gTextureQuality.anisotropicMode && !force)
        return;
    gTextureQuality.anisotropicMode = mode;
    // The limits must be set before the loop below, since ApplySettings reads them. Modes other
    // than 0 and 2 are treated as per-texture.
    if (mode == 2)
        SetAnisoLimits(9, 16);
    else if (mode == 0)
        SetAnisoLimits(1, 1);
    else
        SetAnisoLimits(1, 16);
    for (Texture* texture : LiveTextures(true))
        texture->ApplySettings();
}

int Texture::GetAnisotropicMode()
{
    return gTextureQuality.anisotropicMode;
}

void Texture::SetAnisoLimits(int minimum, int maximum)
{
    // Values out of range are reported but still stored, and live textures keep their old
    // parameters until their settings are applied again.
    gTextureQuality.anisoMinimum = minimum;
    gTextureQuality.anisoMaximum = maximum;
    if (minimum <= 0)
        ReportError("gUserMinAniso < 1", __LINE__);
    if (maximum > 16)
        ReportError("gUserMaxAniso > 16", __LINE__);
}

void Texture::GetAnisoLimits(int& minimum, int& maximum)
{
    minimum = gTextureQuality.anisoMinimum;
    maximum = gTextureQuality.anisoMaximum;
}

void Texture::ReloadAll(bool unload, bool upload, bool forceUnloadAll)
{
    for (Texture* texture : LiveTextures(false))
    {
        if (unload)
        {
            texture->UnloadFromDevice(forceUnloadAll);
            texture->DetachAllMaterialUsers();
        }
        if (upload)
            texture->UploadToDevice();
    }
    RefreshProceduralTexturesAndSprites(unload, upload);
}

bool Texture::IsNonPowerOfTwoAllowed(bool hasMips)
{
    // Support level 1 allows such sizes only without mips, level 2 allows them with mips too, and
    // level 0 refuses both.
    return hasMips ? gGraphicsCaps.npotTextureSupport == 2 : gGraphicsCaps.npotTextureSupport >= 1;
}

void Texture::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Texture::RegisterClass, nullptr, nullptr, nullptr);
}

void Texture::RegisterClass()
{
    RegisterClassAfterBase<Texture, NamedObject>(nullptr, true);
}

namespace
{
// Size alignment and block footprint of the compressed codes; every other code has 1 and 1.
struct CompressedFormatShape
{
    uint32_t first, last;
    int sizeAlignment, blockFootprint;
};
// The ranges include both ends and do not overlap. Rows with 1 and 1 still matter, because
// IsCompressedFormat goes by presence in this table.
constexpr CompressedFormatShape kCompressedFormats[] = {
    {10, 12, 4, 4}, {30, 31, 1, 16}, {32, 33, 1, 8}, {34, 36, 4, 4}, {38, 40, 1, 1}, {41, 47, 4, 4}, {48, 59, 1, 1},
};

const CompressedFormatShape* FindCompressedShape(uint32_t format)
{
    for (const CompressedFormatShape& shape : kCompressedFormats)
        if (format >= shape.first && format <= shape.last)
            return &shape;
    return nullptr;
}
} // namespace

size_t CalculateImageRowBytes(int width, uint32_t format)
{
    return size_t(std::max(width, 0)) * GetBytesPerPixel(format);
}

bool IsValidTextureFormat(uint32_t format)
{
    // The codes left out are 0, 15, 16, 18 to 29, 37 and everything from 60 up.
    if (format >= 1 && format <= 14)
        return true;
    return format == 17 || (format >= 30 && format <= 36) || (format >= 38 && format <= 59);
}

bool IsCompressedFormat(uint32_t format)
{
    return FindCompressedShape(format) != nullptr;
}

int GetSizeAlignment(uint32_t format)
{
    const CompressedFormatShape* shape = FindCompressedShape(format);
    return shape != nullptr ? shape->sizeAlignment : 1;
}

int GetBlockFootprint(uint32_t format)
{
    const CompressedFormatShape* shape = FindCompressedShape(format);
    return shape != nullptr ? shape->blockFootprint : 1;
}
