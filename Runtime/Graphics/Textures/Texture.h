#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsClassList.h"
#include "Runtime/Player/NamedObject.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ImageReference;
class Texture;

// What else follows a texture-wide reload (SetMasterTextureLimit with reload, Texture::ReloadAll):
// procedural materials refresh their textures with the reload's unload and upload flags, and every
// sprite is marked so that its render data is built again. Installed by those subsystems; nothing
// happens for one that is not installed.
using ProceduralTexturesRefresh = void(bool unload, bool upload);
extern InstallSlot<ProceduralTexturesRefresh> gRefreshProceduralTextures;
using SpritesRefresh = void();
extern InstallSlot<SpritesRefresh> gMarkAllSpritesForRefresh;

// Alignment of the CPU copies of texture images, and whether a side is a power of two (none is 0).
constexpr size_t kImageDataAlignment = 32;
inline bool IsPowerOfTwoSide(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The sampling settings serialized in every texture class.
struct GLTextureSettings
{
    int32_t m_FilterMode = 1; // 0 point, 1 bilinear, 2 trilinear
    int32_t m_Aniso = 1;      // 0 means no anisotropy
    float m_MipBias = 0.0f;
    int32_t m_WrapMode = 0;   // 0 repeat, 1 clamp

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};

// A material texture binding that shows a texture (a texture environment of the shaders): the texture
// passes its UV scale and mip bias changes on, and clears the binding's back reference when it goes.
// A copy starts without a texture.
class TextureUser
{
public:
    virtual void SetScale(float x, float y) = 0;
    virtual void SetMipBias(float bias) = 0;
    Texture* GetTexture() const { return m_Texture; }

protected:
    TextureUser() = default;
    TextureUser(const TextureUser&) {}
    TextureUser& operator=(const TextureUser&) = delete;
    ~TextureUser() = default;

private:
    friend class Texture;
    Texture* m_Texture = nullptr;
    size_t m_UserIndex = 0;
};

// The abstract base of every texture object: sampling settings, the device texture handle, the stored
// colour space, texel size and UV scale, and the material bindings that show the texture. Main thread.
class Texture : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(Texture)

    explicit Texture(MemoryLabel label);
    ~Texture() override;

    bool ReleaseBeforeDestroy() override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    bool IsAssetLike() const override { return true; }
    int GetClassID() const override { return kClassID; }

    // A TextureDimension code.
    virtual int GetDimension() const = 0;
    // Copies the pixels into the caller's image; false when the texture keeps no CPU pixels.
    virtual bool CopyPixelsToImage(const ImageReference& image, int imageIndex) const = 0;
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual bool AllowsNonPowerOfTwoUpload() const { return false; }
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const = 0;
    virtual int CountMipmaps() const = 0;
    virtual void ApplySettings();
    virtual void UnloadFromDevice(bool forceUnloadAll) = 0;
    virtual void UploadToDevice() = 0;

    // Each stores the value and applies the settings when it changed.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetMipBias(float bias);
    void SetUsageMode(int mode);
    void SetStoredColorSpace(int space);
    void SetStoredColorSpaceNoApply(int space) { m_ColorSpace = space; }
    // Stores the scale and passes it to every material binding.
    void SetUVScale(float x, float y);

    void AddMaterialUser(TextureUser& user);
    // Nothing when the user does not show this texture.
    void RemoveMaterialUser(TextureUser& user);
    size_t GetMaterialUserCount() const { return m_MaterialUsers.size(); }
    // Every binding forgets this texture.
    void DetachAllMaterialUsers();
    void NotifyMipBiasChanged();
    void NotifyUVScaleChanged();

    TextureID GetTextureID() const { return m_TexID; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    float GetMipBias() const { return m_TextureSettings.m_MipBias; }
    int GetUsageMode() const { return m_UsageMode; }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }

    // Process-wide texture quality state.
    static void SetMasterTextureLimit(int limit, bool reload);
    static int GetMasterTextureLimit();
    // 0 disabled, 1 per texture, 2 forced on; re-applies the settings of every live texture.
    static void SetAnisotropicMode(int mode, bool force = false);
    static int GetAnisotropicMode();
    static void SetAnisoLimits(int minimum, int maximum);
    static void GetAnisoLimits(int& minimum, int& maximum);
    // Unloads and/or uploads every live texture but procedural ones (the device-reset path), then lets
    // the procedural materials and the sprites follow.
    static void ReloadAll(bool unload, bool upload, bool forceUnloadAll);
    // With mips the device must support non-power-of-two sizes fully; without, restricted support will do.
    static bool IsNonPowerOfTwoAllowed(bool hasMips);

    static void AddToClassRegistry();
    static void RegisterClass();

protected:
    // The colour space handed to the device: the stored one while the player renders in linear space.
    int GetDeviceColorSpace() const;
    // Texture's ApplySettings on another device texture of this object (the unscaled copy).
    void ApplySettingsTo(TextureID texture, bool hasMipMaps) const;
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    // Frees a device texture handle of this object and zeroes it; nothing for 0.
    static void FreeTextureHandle(TextureID& texture);
    // The typeless "image data" field of the texture classes that keep pixels: a byte count, the bytes,
    // alignment. A read takes the count and answers whether that many bytes can follow in the object;
    // the caller then reads or skips them with TransferTypelessData.
    static void WriteImageData(BinaryWriteTransfer& transfer, const uint8_t* data, uint32_t byteCount);
    static void DescribeImageData(TypeTreeTransfer& transfer);
    [[nodiscard]] static bool ReadImageDataByteCount(BinaryReadTransfer& transfer, uint32_t& byteCount);

    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    int32_t m_UsageMode = 0;
    int32_t m_ColorSpace = 0;

private:
    float m_UVScaleX = 1.0f;
    float m_UVScaleY = 1.0f;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    std::vector<TextureUser*> m_MaterialUsers;
};

// The compression, size alignment and block footprint of the texture format codes 0-59 (bytes per pixel:
// GetBytesPerPixel of Runtime/Graphics/Image/PixelFormat.h). Codes 60 and above are invalid.
size_t CalculateImageRowBytes(int width, uint32_t format);
bool IsValidTextureFormat(uint32_t format);
bool IsCompressedFormat(uint32_t format);
int GetSizeAlignment(uint32_t format);
int GetBlockFootprint(uint32_t format);

// Registers every texture class and the sprite (for the bundle builder and the player).
void RegisterTextureClasses();
