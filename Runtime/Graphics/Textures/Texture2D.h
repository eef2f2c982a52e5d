#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/GraphicsClassList.h"
#include "Runtime/Graphics/Textures/Texture.h"

#include <cstdint>
#include <vector>

struct ColorRGBA32;
struct ColorRGBAf;
struct Rectf;

// A 2D texture with an optional CPU copy of its pixels: image count images (1, or 6 for a cube map),
// each mip level 0 followed by its chain, image i at i * image size. The device keeps a main copy at the
// size the device accepts and, when that differs from the data's size, an unscaled copy padded to it.
// The game window's rectangle, from the render manager once it exists; ReadPixels of the back buffer
// reads relative to its origin.
using WindowRectangleSource = Rectf();
extern InstallSlot<WindowRectangleSource> gWindowRectangle;

class Texture2D : public Texture
{
public:
    VORNA_ENGINE_CLASS(Texture2D)
    // Usage mode whose uploads are always padded, never scaled.
    static constexpr int kUsageAlwaysPadded = 6;
    // Pending uploads above this many bytes keep the list locked while they upload.
    static constexpr size_t kPendingUploadLockThreshold = 0x80000;

    explicit Texture2D(MemoryLabel label);
    ~Texture2D() override;

    bool ReleaseBeforeDestroy() override;
    void PostLoad(int awakeMode) override;
    void PostLoadThreaded() override;
    void ResetToDefaults() override;
    size_t GetRuntimeMemorySize() const override { return sizeof(*this); }
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER()

    int GetDimension() const override { return m_TextureDimension; }
    bool CopyPixelsToImage(const ImageReference& image, int imageIndex) const override
    {
        return CopyPixelsToImage(image, true, imageIndex);
    }
    TextureID GetUnscaledTextureID() const override { return m_UnscaledUploaded ? m_UnscaledTexID : m_TexID; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool AllowsNonPowerOfTwoUpload() const override;
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    bool HasMipMap() const override { return m_MipMap; }
    int CountMipmaps() const override;
    void ApplySettings() override;
    void UnloadFromDevice(bool forceUnloadAll) override;
    void UploadToDevice() override;

    // Creates pixel storage filled with 0xCD (flags bit 0: mip maps); false after a report, or silently on
    // a size overflow, keeping the previous pixels either way. A native texture is registered with the
    // device instead and keeps no CPU copy.
    virtual bool InitTexture(int width, int height, uint32_t format, uint32_t flags, int imageCount,
                             intptr_t nativeTexture = 0);
    virtual void UploadTexture(bool recreate);
    virtual void RebuildMipMap();
    void UpdateImageData();
    void UpdateImageDataKeepMips() { UploadTexture(false); }

    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    bool Resize(int width, int height, uint32_t format, bool hasMips);
    // Converts the right source level into image: scaled over the whole image, or 1:1 in its top-left
    // corner with the last column and row repeated into the rest. False without a CPU copy or for a
    // compressed format that cannot be decoded.
    bool CopyPixelsToImage(const ImageReference& image, bool scale, int imageIndex) const;

    // Pixel access on the CPU copy. Nothing here uploads (Apply does); every failure is reported and
    // leaves the texture unchanged.
    //
    // A view of one mip level of one image; false without a CPU copy or for a compressed format.
    bool GetImageReference(ImageReference* image, int imageIndex, int mipLevel) const;
    void SetPixel(int imageIndex, int x, int y, const ColorRGBAf& colour);
    void SetPixels(int x, int y, int blockWidth, int blockHeight, int colourCount, const ColorRGBAf* colours,
                   int mipLevel, int imageIndex);
    bool GetPixels(int x, int y, int blockWidth, int blockHeight, int mipLevel, ColorRGBAf* colours,
                   int imageIndex) const;
    // Opaque white after a failure.
    ColorRGBAf GetPixelBilinear(int imageIndex, float u, float v) const;
    // The level as RGBA32 colours. Compressed levels are at least one block on each side: the
    // destination must hold the raised size. False without a CPU copy or software decoder.
    bool GetPixels32(int mipLevel, ColorRGBA32* destination) const;
    // Reads a rectangle of the current render target into the CPU copy at (destinationX, destinationY).
    void ReadPixels(int imageIndex, int x, int y, int width, int height, int destinationX, int destinationY,
                    bool flip, bool rebuildMips);
    bool EncodeToPNG(std::vector<uint8_t>& output) const;
    // quality 0..100.
    bool EncodeToJPG(std::vector<uint8_t>& output, int quality) const;
    // Fills the texture from PNG or JPEG bytes and uploads it. Bytes that neither decoder accepts give a
    // question-mark image, which is uploaded, and false.
    [[nodiscard]] bool LoadImageFromMemory(const void* bytes, size_t size, bool compress, bool releaseCPUCopy);

    // Packs the textures (entries may be null; repeats share a place) into atlas and writes each one's
    // rectangle in atlas units (0..1). False when they do not fit within maximumAtlasSize.
    static bool PackTextures(Texture2D& atlas, int maximumAtlasSize, int count, Texture2D* const* textures,
                             Rectf* rectsOut, int padding, bool apply, bool makeNoLongerReadable);

    // Uploads the textures that finished loading on the loading thread (main thread).
    static void IntegratePendingUploads();

    uint32_t GetTextureFormat() const { return m_TextureFormat; }
    // Whether scripts may read the texture's pixels (cleared for a downloaded image without access).
    bool GetReadAllowed() const { return m_ReadAllowed; }
    void SetReadAllowed(bool allowed) { m_ReadAllowed = allowed; }
    int GetImageCount() const { return m_ImageCount; }
    int GetImageSize() const { return m_CompleteImageSize; }
    uint8_t* GetImageData() { return m_ImageData; }
    const uint8_t* GetImageData() const { return m_ImageData; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsUploaded() const { return m_Uploaded; }
    bool IsUnscaledUploaded() const { return m_UnscaledUploaded; }
    bool IsPowerOfTwo() const { return m_PowerOfTwo; }
    // The mip levels of the CPU copy: the full chain of the data size with mip maps, else 1.
    int CountDataMipmaps() const;

    static void AddToClassRegistry();
    static void RegisterClass();

protected:
    // Frees the CPU copy and zeroes the image size.
    void FreeImageData();
    void DeleteDeviceTextures();
    void FinishUpload();
    // Recomputes the power-of-two flag (clamping a restricted non-power-of-two texture without mips), the
    // device size and the texel size.
    void UpdateDeviceSize();
    // The image data of a serialized read, refused (with a report naming the texture) when the byte
    // count does not cover the stored shape.
    template<class TransferFunction>
    void TransferImageData(TransferFunction& transfer);
    // Whether a serialized read may hold this many images of this size (cube maps: six square faces).
    virtual bool IsValidStoredShape(int width, int height, int imageCount) const { return true; }
    bool AdoptReadImage(uint8_t* data, uint32_t byteCount);

    uint8_t* m_ImageData = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TextureFormat = 5;
    int32_t m_CompleteImageSize = 0;
    TextureID m_UnscaledTexID;
    int32_t m_ImageCount = 0;
    int32_t m_TextureDimension = 0;
    int32_t m_GLWidth = 0;
    int32_t m_GLHeight = 0;
    uint32_t m_CreationFlags = 0;
    bool m_MipMap = false;
    bool m_PowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_UnscaledUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_DataDropped = false;
};

// Whether scripts may read the screen back (true at start); false for good once a texture was made from
// a downloaded image without access.
bool IsScreenReadable();
void SetScreenReadable(bool readable);

// The size one side of a texture gets on the device: aligned to the format, and a power of two where the
// device needs one.
int CalculateDeviceTextureSide(int side, uint32_t format, bool hasMips);
