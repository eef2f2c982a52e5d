#pragma once

#include "Platform/Procedural/SubstanceKit.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Procedural/ProceduralClassList.h"

#include <cstdint>
#include <vector>

class ProceduralMaterial;

// The owning material's class is registered by its own subsystem; its reference type name is fixed here so
// that a texture can be stored without the material's definition.
template<>
inline const char* GetPPtrTypeString<ProceduralMaterial>()
{
    return "PPtr<ProceduralMaterial>";
}

// The shape of the pixels a procedural texture holds or has on the device.
struct TextureParameters
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 60; // 60: none

    static const char* GetTypeString() { return "TextureParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
    bool operator==(const TextureParameters&) const = default;
};

// One output of a procedural material: a 2D texture showing a one-pixel placeholder until baked pixels or a
// generated output arrive. Its pixels never come back to the CPU, except for the readable copy of baked data.
// Main thread.
class ProceduralTexture : public Texture
{
public:
    VORNA_ENGINE_CLASS(ProceduralTexture)

    // What the texture shows.
    enum State
    {
        kStateNone = 0,
        kStatePlaceholder = 1,
        kStateBaked = 3,
        kStateGenerated = 4,
    };
    // Texture flags.
    static constexpr uint32_t kFlagHasDeviceTexture = 0x2;
    static constexpr uint32_t kFlagRebindAfterUpload = 0x4;

    explicit ProceduralTexture(MemoryLabel label) : Texture(label) {}
    ~ProceduralTexture() override;

    bool ReleaseBeforeDestroy() override;
    void PostLoad(int awakeMode) override;
    void PostLoadThreaded() override { UpdateFormat(); }
    bool IsAssetLike() const override { return false; }
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER()

    int GetDimension() const override { return kTexDim2D; }
    bool CopyPixelsToImage(const ImageReference&, int) const override { return false; }
    int GetDataWidth() const override { return m_UploadedParameters.width; }
    int GetDataHeight() const override { return m_UploadedParameters.height; }
    bool HasMipMap() const override { return m_UploadedParameters.mipLevels != 1; }
    int CountMipmaps() const override { return m_UploadedParameters.mipLevels; }
    void UnloadFromDevice(bool) override { ReleaseGPUTexture(); }
    // After a device reset: the baked pixels again (read back from the file when they were dropped).
    void UploadToDevice() override;

    // A generated output in this texture's format; a mip count of 0 is replaced by the full chain's.
    void UploadOutput(SubstanceOutputData& output);
    void UploadBakedData();
    void UploadPlaceholder();
    void ReleaseGPUTexture();
    // A new texture of this output for material, showing this texture's device texture in the material's
    // properties until its first generated upload.
    ProceduralTexture* Clone(ProceduralMaterial* material) const;
    TextureID GetSourceTextureID() const { return m_SourceTextureID; }
    void ResetUploadParameters() { m_UploadedParameters = TextureParameters(); }
    // The engine texture format from the output format; usage mode 3 becomes 4.
    void UpdateFormat();

    // Lower half of the texture UID: the output's UID in the linked render handle.
    void SetLinkedUID(uint32_t uid) { m_SubstanceTextureUID = (m_SubstanceTextureUID & ~uint64_t(0xFFFFFFFF)) | uid; }
    uint64_t GetSubstanceTextureUID() const { return m_SubstanceTextureUID; }
    void SetSubstanceTextureUID(uint64_t uid) { m_SubstanceTextureUID = uid; }
    uint32_t GetPackageUID() const { return uint32_t(m_SubstanceTextureUID >> 32); }
    uint32_t GetSelectionUID() const { return m_SelectionUID; }
    void SetSelectionUID(uint32_t uid) { m_SelectionUID = uid; }
    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetAlphaSource() const { return m_AlphaSource; }
    void SetAlphaSource(int type) { m_AlphaSource = type; }
    uint64_t GetAlphaSourceUID() const { return m_AlphaSourceUID; }
    void SetAlphaSourceUID(uint64_t uid) { m_AlphaSourceUID = uid; }
    bool IsAlphaSourceGrayscale() const { return m_AlphaSourceIsGrayscale; }
    void SetAlphaSourceIsGrayscale(bool grayscale) { m_AlphaSourceIsGrayscale = grayscale; }
    int GetMipmaps() const { return m_Mipmaps; }
    void SetMipmaps(int mipmaps) { m_Mipmaps = mipmaps; }
    int GetFormat() const { return m_Format; }
    // Values above 3 become 0.
    void SetFormat(int format);
    uint32_t GetTextureFormat() const { return m_TextureFormat; }
    int GetState() const { return m_State; }
    uint32_t GetTextureFlags() const { return m_TextureFlags; }
    const TextureParameters& GetUploadedParameters() const { return m_UploadedParameters; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    const std::vector<uint8_t>& GetBakedData() const { return m_BakedData; }
    // Baked pixels with their shape (a width of 0: none).
    void SetBakedData(std::vector<uint8_t> data, const TextureParameters& parameters);
    // The resolved owning material; set once.
    ProceduralMaterial* GetOwner() const { return m_Owner; }
    // The owner is going away.
    void ClearOwner(const ProceduralMaterial* material)
    {
        if (m_Owner == material)
            m_Owner = nullptr;
    }
    void SetOwner(ProceduralMaterial* material)
    {
        if (m_Owner == nullptr)
            m_Owner = material;
    }
    int GetMaterialInstanceID() const { return m_SubstanceMaterial.GetInstanceID(); }
    void SetMaterialInstanceID(int instanceID) { m_SubstanceMaterial.SetInstanceID(instanceID); }

    static void AddToClassRegistry();
    static void RegisterClass();

private:
    // The device's 2D upload of this texture, then its entry as holding a device texture.
    void Upload(const uint8_t* data, size_t size, int width, int height, uint32_t format, int mips,
                uint32_t uploadFlags, int firstMip);
    void ClampFormat();
    // Points the owner's texture properties that show the source texture at this one.
    void RebindOwnerProperties();

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    ProceduralMaterial* m_Owner = nullptr;
    uint64_t m_SubstanceTextureUID = 0;
    uint32_t m_SelectionUID = 0;
    int32_t m_Type = 0;
    int32_t m_AlphaSource = 0;
    uint64_t m_AlphaSourceUID = 0;
    bool m_AlphaSourceIsGrayscale = true;
    int32_t m_Mipmaps = 0;
    uint32_t m_TextureFlags = 0;
    int32_t m_State = kStateNone;
    int32_t m_Format = 0;
    uint32_t m_TextureFormat = 33;
    TextureParameters m_UploadedParameters;
    std::vector<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    TextureID m_SourceTextureID = 0;
};
