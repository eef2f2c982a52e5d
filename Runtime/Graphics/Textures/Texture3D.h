#pragma once

#include "Runtime/Graphics/GraphicsClassList.h"
#include "Runtime/Graphics/Textures/Texture.h"

#include <cstdint>

// A volume texture with a CPU copy of all its slices and mip levels: level 0 first, each level slice
// after slice. Uploaded only where the device supports volume textures.
class Texture3D : public Texture
{
public:
    VORNA_ENGINE_CLASS(Texture3D)

    explicit Texture3D(MemoryLabel label) : Texture(label) {}
    ~Texture3D() override;

    bool ReleaseBeforeDestroy() override;
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    size_t GetRuntimeMemorySize() const override { return m_DataSize; }
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER()

    int GetDimension() const override { return kTexDim3D; }
    bool CopyPixelsToImage(const ImageReference& image, int imageIndex) const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    int CountMipmaps() const override;
    void UnloadFromDevice(bool forceUnloadAll) override;
    void UploadToDevice() override { Upload(true); }

    // Pixel storage filled with 0xCD; false after a report, keeping the previous pixels.
    bool Init3D(int width, int height, int depth, uint32_t format, bool hasMips);
    // Rebuilds the mips when asked, then uploads.
    void Apply3D(bool updateMipmaps);

    int GetDepth() const { return m_Depth; }
    uint32_t GetTextureFormat() const { return m_Format; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetImageData() { return m_ImageData; }
    bool IsUploaded() const { return m_Uploaded; }

    static void AddToClassRegistry();
    static void RegisterClass();

private:
    void Upload(bool recreate);
    void DeleteDeviceTexture();
    void FreeImageData();
    // Bytes of all levels of the shape.
    static uint64_t CalculateDataSize(int width, int height, int depth, uint32_t format, int levels);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    uint32_t m_Format = 5;
    uint8_t* m_ImageData = nullptr;
    uint32_t m_DataSize = 0;
    bool m_MipMap = false;
    bool m_Uploaded = false;
};

// A tiled texture whose pixels live only on the device; loadable with its settings and size. Nothing in
// this engine creates its device storage.
class SparseTexture : public Texture
{
public:
    VORNA_ENGINE_CLASS(SparseTexture)

    explicit SparseTexture(MemoryLabel label) : Texture(label) {}
    ~SparseTexture() override;

    bool ReleaseBeforeDestroy() override;
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER()

    int GetDimension() const override { return kTexDim2D; }
    bool CopyPixelsToImage(const ImageReference&, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipCount > 1; }
    int CountMipmaps() const override { return m_MipCount; }
    void UnloadFromDevice(bool forceUnloadAll) override;
    void UploadToDevice() override {}

    static void AddToClassRegistry();
    static void RegisterClass();

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_MipCount = 1;
    int32_t m_TileWidth = 1;
    int32_t m_TileHeight = 1;
    uint32_t m_Format = 5;
    bool m_Created = false;
};
