/*
 * Keeps the pixels of a 2D texture in CPU memory, uploads them to the device, and reads, writes,
 * decodes and encodes them. The CPU copy holds m_ImageCount images back to back, each
 * m_CompleteImageSize bytes long with its mip levels from largest to smallest. InitTexture or a
 * read from a file creates the copy, UploadTexture makes one or two device textures from it, and
 * FinishUpload then frees it unless the texture is readable. A loading thread only queues textures
 * under a mutex, and IntegratePendingUploads uploads them later. Device sides can be larger than
 * data sides, so code on the CPU copy uses m_Width, m_Height and CountDataMipmaps, while device
 * code uses m_GLWidth, m_GLHeight and CountMipmaps.
 */
#include "Runtime/Graphics/Textures/Texture2D.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Compression/DXTDecoder.h"
#include "Runtime/Graphics/Compression/ETC2Decoder.h"
#include "Runtime/Graphics/Compression/TextureDecompression.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageFiles.h"
#include "Runtime/Graphics/Image/ImageMemory.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Image/MipMaps.h"
#include "Runtime/Graphics/Image/PixelFormat.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Inclusive upper bound for either side, applied by InitTexture and again when a stored texture is
// read.
constexpr int kMaxTextureSide = 10000;

// Guards gPendingUploads, which holds plain pointers without owning them. The destructor has to
// take a texture out of the list under this lock.
std::mutex gPendingUploadMutex;
std::vector<Texture2D*> gPendingUploads;

int NextPowerOfTwo(int value)
{
    // Powers of two stay as they are: 5 becomes 8, 8 stays 8, and zero or a negative value gives
    // 1.
    return value <= 1 ? 1 : int(std::bit_ceil(uint32_t(value)));
}

int RoundUp(int value, int alignment)
{
    // Meant for values of zero or more: 5 with alignment 4 becomes 8 / 4 * 4 = 8, and 8 stays 8.
    return (value + alignment - 1) / alignment * alignment;
}

// Owned pixel memory of a CPU copy: the images plus one spare pixel.
uint8_t* AllocateImageData(size_t bytes)
{
    // The callers add the spare pixel to the byte count themselves. The block has to go back
    // through FreeImageMemory with the same memory label, as FreeImageData does.
    return static_cast<uint8_t*>(AllocateImageMemory(bytes, kImageDataAlignment, kMemTexture));
}

bool HasSoftwareDecoder(uint32_t format)
{
    // This set has to match the cases of DecodeCompressedLevel, since ViewOfLevel and GetPixels32
    // ask here before they prepare a decode. A format added in one place needs the other too.
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || format == kTexFormatETC_RGB4 ||
           (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4) ||
           (format >= kTexFormatETC2_RGB && format <= kTexFormatETC2_RGBA8);
}

// Decodes one level of a compressed format into RGBA32 rows of destination width; false for formats
// without a software decoder.
bool DecodeCompressedLevel(uint32_t format, const uint8_t* source, size_t sourceSize, int width, int height,
                           uint8_t* destination, int destinationWidth, int destinationHeight)
{
    // The decoders read every block of a width x height image; the level must hold them.
    if (CalculateImageSize(width, height, format) > sourceSize)
        return false;
    switch (format)
    {
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return DecompressTextureLevel(format, width, height, source, sourceSize, destinationWidth, destinationHeight,
                                      destination);
    case kTexFormatETC2_RGB:
    // ETC2 RGB decoding also reads ETC1 data, because ETC2 was designed as a superset of it, so
    // both formats share one decoder.
    case kTexFormatETC_RGB4:
        DecompressETC2RGBToRGBA32(destination, source, width, height, destinationWidth, destinationHeight);
        return true;
    case kTexFormatETC2_RGBA1:
        DecompressETC2RGBA1ToRGBA32(destination, source, width, height, destinationWidth, destinationHeight);
        return true;
    case kTexFormatETC2_RGBA8:
        DecompressETC2RGBA8ToRGBA32(destination, source, width, height, destinationWidth, destinationHeight);
        return true;
    case kTexFormatDXT1:
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    {
        const int blockBytes = GetBlockBytesOfFormat(format);
        // Partial blocks at the right and bottom edges count as whole ones: a width of 6 gives (6
        // + 3) / 4 = 2 blocks across.
        const int blocksAcross = (width + 3) / 4, blocksDown = (height + 3) / 4;
        uint8_t block[64];
        for (int by = 0; by < blocksDown; ++by)
            for (int bx = 0; bx < blocksAcross; ++bx)
            {
                DecodeDXTBlockToRGBA32(format, source + (int64_t(by) * blocksAcross + bx) * blockBytes, block);
                // A block always decodes to 4x4 pixels, so rows and columns outside the
                // destination are cut off here. With a destination 6 pixels wide, the block at bx
                // 1 copies min(4, 6 - 4) = 2 pixels per row.
                for (int row = 0; row < 4 && by * 4 + row < destinationHeight; ++row)
                {
                    const int columns = std::min(4, destinationWidth - bx * 4);
                    if (columns > 0)
                        std::memcpy(destination + (int64_t(by * 4 + row) * destinationWidth + bx * 4) * 4,
                                    block + row * 16, size_t(columns) * 4);
                }
            }
        return true;
    }
    default:
        return false;
    }
}

// The pixels of one mip level as a view; for a compressed format, decoded into the scratch buffer.
bool ViewOfLevel(const uint8_t* levelData, int width, int height, uint32_t format, std::vector<uint8_t>& scratch,
                 ImageReference& view)
{
    if (!IsCompressedFormat(format))
    {
        // The view points straight at the level's own bytes. The const_cast only satisfies the
        // constructor, so callers must use the view for reading.
        view = ImageReference(format, width, height, int32_t(CalculateImageRowBytes(width, format)),
                              const_cast<uint8_t*>(levelData));
        return true;
    }
    if (!HasSoftwareDecoder(format))
        return false;
    // Decoders write whole blocks, so the buffer is rounded up to multiples of 4. A 2x1 level
    // decodes into 4x4 pixels, and the view then shows 2x1 of them with a row stride of 16 bytes.
    // The view points into scratch, which therefore has to outlive it.
    const int decodedWidth = width > 0 ? RoundUp(width, 4) : 4, decodedHeight = height > 0 ? RoundUp(height, 4) : 4;
    scratch.assign(size_t(decodedWidth) * decodedHeight * 4, 0);
    if (!DecodeCompressedLevel(format, levelData, CalculateImageSize(width, height, format), width, height,
                               scratch.data(), decodedWidth, decodedHeight))
        return false;
    view = ImageReference(kTexFormatRGBA32, width, height, decodedWidth * 4, scratch.data());
    return true;
}

int FloorLog2(int value)
{
    // For 5 there are 29 leading zero bits, so the result is 31 - 29 = 2. Values below 1 give 0.
    return value < 1 ? 0 : 31 - std::countl_zero(uint32_t(value));
}

int CeilLog2(int value)
{
    // Working on value - 1 keeps exact powers of two from being rounded up: 4 gives 32 - 30 = 2,
    // while 5 gives 32 - 29 = 3.
    return value <= 1 ? 0 : 32 - std::countl_zero(uint32_t(value - 1));
}
} // namespace

// Turns a data side into the side the device texture gets. The block alignment comes first, then
// the step to a power of two where the device needs one. An uncompressed side of 100 at support
// level 1 stays 100 without mips and becomes 128 with them; a compressed one becomes 128 either
// way. A side of 0 stays 0 unless a power of two is required, which gives 1.
int CalculateDeviceTextureSide(int side, uint32_t format, bool hasMips)
{
    int result = RoundUp(std::max(side, 0), GetSizeAlignment(format));
    if (gGraphicsCaps.npotTextureSupport != 2 && IsCompressedFormat(format))
        result = NextPowerOfTwo(result);
    if (!Texture::IsNonPowerOfTwoAllowed(hasMips))
        result = NextPowerOfTwo(result);
    return result;
}

Texture2D::Texture2D(MemoryLabel label) : Texture(label), m_UnscaledTexID(GfxDevice::CreateTextureID()) {}

Texture2D::~Texture2D()
{
    {
        // A texture destroyed before the main thread integrated it must not be uploaded then.
        std::lock_guard<std::mutex> lock(gPendingUploadMutex);
        std::erase(gPendingUploads, this);
    }
    // ReleaseBeforeDestroy handles only device textures, handles and users, so the CPU copy has to
    // be freed separately.
    FreeImageData();
    Texture2D::ReleaseBeforeDestroy();
}

void Texture2D::FreeImageData()
{
    FreeImageMemory(m_ImageData, kMemTexture);
    m_ImageData = nullptr;
    // The size is cleared along with the pointer, so a caller that still needs it must save it
    // first, as AdoptReadImage does.
    m_CompleteImageSize = 0;
}

// Deletes the textures on the device but keeps their handles, so a later upload can use the same
// ones. Clearing the two flags makes that upload pass the create flag again, and they are cleared
// even when there is no device.
void Texture2D::DeleteDeviceTextures()
{
    if (IsGfxDevicePresent())
    {
        GfxDevice& device = GetGfxDevice();
        if (m_Uploaded)
            device.DeleteTexture(m_TexID);
        if (m_UnscaledUploaded)
            device.DeleteTexture(m_UnscaledTexID);
    }
    m_Uploaded = false;
    m_UnscaledUploaded = false;
}

bool Texture2D::ReleaseBeforeDestroy()
{
    // The device textures have to go first: deleting them needs both handles, which the next two
    // calls free and set to zero.
    DeleteDeviceTextures();
    FreeTextureHandle(m_UnscaledTexID);
    return Texture::ReleaseBeforeDestroy();
}

void Texture2D::ResetToDefaults()
{
    Texture::ResetToDefaults();
    m_TextureSettings = GLTextureSettings();
}

void Texture2D::PostLoad(int awakeMode)
{
    // A load in mode 0 or 4 that brought no pixels ends quietly here. Going on would make
    // UploadTexture report missing memory.
    if ((awakeMode & ~4) == 0 && m_ImageData == nullptr)
        return;
    // With the bit of value 2 set, a texture that IntegratePendingUploads has already uploaded is
    // not uploaded a second time.
    if ((awakeMode & 2) != 0 && m_Uploaded)
        return;
    UploadTexture(false);
}

// Makes no device call, only queues the texture for IntegratePendingUploads. The inner block ends
// before the sleep so that the lock is free during it.
void Texture2D::PostLoadThreaded()
{
    {
        std::lock_guard<std::mutex> lock(gPendingUploadMutex);
        gPendingUploads.push_back(this);
    }
    // Lets the main thread take the lock between the loading thread's pushes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Texture2D::IntegratePendingUploads()
{
    // The whole queue is taken in one swap, so textures queued from here on wait for the next
    // call.
    std::unique_lock<std::mutex> lock(gPendingUploadMutex);
    std::vector<Texture2D*> uploads;
    uploads.swap(gPendingUploads);
    size_t total = 0;
    for (const Texture2D* texture : uploads)
        total += size_t(std::max(texture->m_CompleteImageSize, 0));
    // A small batch is uploaded with the lock released, so loading threads can go on queueing.
    // Above the threshold the lock stays held, and those threads wait in PostLoadThreaded until
    // the uploads are done. The mutex is not recursive, so the uploads must not destroy a
    // Texture2D or queue one on this thread.
    if (total <= kPendingUploadLockThreshold)
        lock.unlock();
    for (Texture2D* texture : uploads)
        if (texture->m_ImageData != nullptr)
            texture->UploadTexture(false);
}

bool Texture2D::AllowsNonPowerOfTwoUpload() const
{
    if (gGraphicsCaps.npotTextureSupport == 0)
        return false;
    // At support level 1 compressed formats are refused outright, while uncompressed ones still
    // pass when they have no mips.
    if (gGraphicsCaps.npotTextureSupport == 1 && IsCompressedFormat(m_TextureFormat))
        return false;
    return IsNonPowerOfTwoAllowed(HasMipMap());
}

int Texture2D::CountMipmaps() const
{
    // Counts the levels of the device size, which can be more than the data has. A 100x100 image
    // in a 128x128 device texture has 8 levels here and 7 in CountDataMipmaps.
    return m_MipMap ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1;
}

int Texture2D::CountDataMipmaps() const
{
    return m_MipMap ? CalculateMipMapCount(m_Width, m_Height, 1) : 1;
}

void Texture2D::ApplySettings()
{
    ApplySettingsTo(m_TexID, HasMipMap());
    // The unscaled copy exists only after UploadTexture had to resize the image. It gets the same
    // sampling parameters so that both device textures filter and wrap alike.
    if (m_UnscaledUploaded)
        ApplySettingsTo(m_UnscaledTexID, HasMipMap());
    NotifyMipBiasChanged();
}

void Texture2D::UnloadFromDevice(bool forceUnloadAll)
{
    // Once the pixels were given up for good, the device holds the only copy, so it is kept unless
    // the caller forces the unload.
    if (m_DataDropped && !forceUnloadAll)
        return;
    DeleteDeviceTextures();
}

void Texture2D::UploadToDevice()
{
    if (m_DataDropped)
        return;
    // A readable texture without pixels also goes this way and gets UploadTexture's error report
    // instead of a read from disk.
    if (m_ImageData != nullptr || m_IsReadable)
    {
        UploadTexture(true);
        return;
    }
    // The upload dropped the pixels of a texture that is not readable: read them again from its file
    // (which uploads them), keeping the sampling settings the texture has now.
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr || !IsPersistent())
        return;
    const GLTextureSettings settings = m_TextureSettings;
    manager->ReloadFromDisk(this);
    // The reload overwrote the settings with those in the file and uploaded with them, so the
    // saved ones are put back and then sent to the device.
    m_TextureSettings = settings;
    ApplySettings();
}

// Derives the device sides and the texel size from the data shape. It has to run after every
// change of width, height, format or mip flag, since the upload and CountMipmaps rely on the
// results.
void Texture2D::UpdateDeviceSize()
{
    m_PowerOfTwo = IsPowerOfTwoSide(m_Width) && IsPowerOfTwoSide(m_Height);
    // Devices with restricted support sample such sizes only with clamped coordinates, so the wrap
    // mode is forced to clamp.
    if (!m_PowerOfTwo && !m_MipMap && gGraphicsCaps.npotTextureSupport == 1)
        m_TextureSettings.m_WrapMode = 1;
    m_GLWidth = CalculateDeviceTextureSide(m_Width, m_TextureFormat, m_MipMap);
    m_GLHeight = CalculateDeviceTextureSide(m_Height, m_TextureFormat, m_MipMap);
    SetTexelSize(m_GLWidth > 0 ? 1.0f / float(m_GLWidth) : 1.0f, m_GLHeight > 0 ? 1.0f / float(m_GLHeight) : 1.0f);
}

bool Texture2D::InitTexture(int width, int height, uint32_t format, uint32_t flags, int imageCount,
                            intptr_t nativeTexture)
{
    // The cast turns a negative width into a huge unsigned number, so one comparison covers both
    // ends: -1 becomes 4294967295.
    if (uint32_t(width) > kMaxTextureSide || height < 0 || height > kMaxTextureSide)
    {
        ReportError("Texture has out of range width / height", __LINE__, GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ReportError("TextureFormat is invalid!", __LINE__, GetInstanceID());
        return false;
    }
    const bool mips = (flags & 1) != 0;
    const uint64_t imageSize = mips ? CalculateFullMipChainSize(width, height, format)
                                    : CalculateImageSize(width, height, format);
    // One pixel is added after the last image. Two 4x4 RGBA32 images without mips need 64 * 2 + 4
    // = 132 bytes. The 64-bit arithmetic lets the next test see totals that would wrap around in
    // 32 bits.
    const uint64_t total = imageSize * uint64_t(std::max(imageCount, 0)) + GetBytesPerPixel(format);
    if (imageCount < 0 || imageSize > UINT32_MAX || total > UINT32_MAX)
        return false;

    uint8_t* data = nullptr;
    // A native texture is wrapped and registered under m_TexID and gets no CPU memory, so
    // m_ImageData ends up null and the pixel methods refuse it.
    if (nativeTexture != 0)
    {
        if (IsGfxDevicePresent())
        {
            GfxDevice& device = GetGfxDevice();
            device.RegisterNativeTexture(m_TexID, device.WrapNativeTexture(nativeTexture));
        }
    }
    else
    {
        data = AllocateImageData(size_t(total));
        if (data == nullptr)
            return false;
        // New pixels hold the byte 0xCD rather than zero, so a caller must write every pixel it
        // wants to show.
        std::memset(data, 0xCD, size_t(total));
    }
    // The old pixels are freed only once the new block exists, so a failed allocation leaves the
    // texture as it was. The fields are set afterwards because FreeImageData resets
    // m_CompleteImageSize.
    FreeImageData();
    DeleteDeviceTextures();
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = int32_t(format);
    m_CompleteImageSize = int32_t(imageSize);
    m_ImageData = data;
    m_MipMap = mips;
    m_CreationFlags = flags;
    m_ImageCount = imageCount;
    UpdateDeviceSize();
    return true;
}

bool Texture2D::CopyPixelsToImage(const ImageReference& image, bool scale, int imageIndex) const
{
    if (m_ImageData == nullptr)
    {
        ReportError("Texture is not accessible.", __LINE__, GetInstanceID());
        return false;
    }
    if (imageIndex < 0 || imageIndex >= m_ImageCount || image.IsEmpty() || m_Width <= 0 || m_Height <= 0)
        return false;
    // Picks the smallest level that is not below the target on the axis that shrinks most. From
    // 256x256 to 60x60 this is 8 - 6 = 2, the 64x64 level; a 65x65 target gives 8 - 7 = 1, the
    // 128x128 level. The clamp covers targets larger than the texture and textures without mips.
    const int level = std::clamp(std::max(FloorLog2(m_Width) - CeilLog2(image.GetWidth()),
                                          FloorLog2(m_Height) - CeilLog2(image.GetHeight())),
                                 0, CountDataMipmaps() - 1);
    const uint8_t* levelData = m_ImageData + int64_t(imageIndex) * m_CompleteImageSize +
                               CalculateMipChainSize(m_Width, m_Height, m_TextureFormat, level);
    const int levelWidth = std::max(m_Width >> level, 1), levelHeight = std::max(m_Height >> level, 1);
    std::vector<uint8_t> scratch;
    ImageReference source;
    if (!ViewOfLevel(levelData, levelWidth, levelHeight, m_TextureFormat, scratch, source))
        return false;
    if (scale)
    {
        image.BlitImage(source, kBlitBilinearScale);
        return true;
    }
    // Unscaled pixels are cut to the target, and the last row and column are then repeated over
    // what is left, so that filtering at the image edge meets matching colours.
    image.BlitImage(source, kBlitClip);
    PadImageByReplicatingEdges(image, std::min(levelWidth, image.GetWidth()), std::min(levelHeight, image.GetHeight()));
    return true;
}

// Uploads the CPU copy as it is when its size suits the device, and otherwise builds copies in the
// device size first. Those are a padded one with unchanged texels and, unless the usage mode asks
// for padding only, a stretched one that becomes the main texture. Ends by freeing the CPU copy of
// a texture that is not readable.
void Texture2D::UploadTexture(bool recreate)
{
    if (m_ImageData == nullptr)
    {
        ReportError("No Texture memory available to upload", __LINE__, GetInstanceID());
        return;
    }
    if (m_Width == 0 || m_Height == 0)
        return;
    if (m_TextureDimension == 1)
        m_TextureDimension = kTexDim2D;
    if (!IsGfxDevicePresent())
        return;
    GfxDevice& device = GetGfxDevice();

    const uint32_t format = m_TextureFormat;
    const int alignment = GetSizeAlignment(format);
    const bool aligned = m_Width % alignment == 0 && m_Height % alignment == 0;
    const int mipCount = CountMipmaps();
    const int dataMipCount = CountDataMipmaps();
    uint8_t* mainData = m_ImageData;
    uint32_t mainFormat = format;
    size_t mainImageSize = size_t(m_CompleteImageSize);
    uint8_t* unscaledData = m_ImageData;
    std::vector<uint8_t> scaledBuffer, paddedBuffer;
    // On this path the device takes the data at its own size, and both data pointers keep pointing
    // at m_ImageData.
    if (aligned && (m_PowerOfTwo || AllowsNonPowerOfTwoUpload()))
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    else
    {
        // The padded copy: each data level in the top-left corner of the device-sized level.
        const size_t paddedImageSize = CalculateMipChainSize(m_GLWidth, m_GLHeight, format, mipCount);
        paddedBuffer.assign(paddedImageSize * m_ImageCount + 16, 0);
        for (int image = 0; image < m_ImageCount; ++image)
            for (int level = 0; level < mipCount; ++level)
            {
                // Device levels beyond the data's chain repeat its last level: with 100x100 data
                // in a 128x128 texture, level 7 is filled from data level 6.
                const int sourceLevel = std::min(level, dataMipCount - 1);
                const int w = std::max(m_Width >> sourceLevel, 1), h = std::max(m_Height >> sourceLevel, 1);
                const int dw = std::max(m_GLWidth >> level, 1), dh = std::max(m_GLHeight >> level, 1);
                const uint8_t* source = m_ImageData + int64_t(image) * m_CompleteImageSize +
                                        CalculateMipChainSize(m_Width, m_Height, format, sourceLevel);
                uint8_t* destination = paddedBuffer.data() + paddedImageSize * image +
                                       CalculateMipChainSize(m_GLWidth, m_GLHeight, format, level);
                if (IsCompressedFormat(format))
                {
                    // A level that fails this test is left as zeros, which is how the buffer was
                    // filled above.
                    if (GetBlockBytesOfFormat(format) != 0 && w <= RoundUp(dw, 4) && h <= RoundUp(dh, 4))
                        PadBlockCompressedImage(format, source, w, h, destination, dw, dh, true);
                    continue;
                }
                const ImageReference target(format, dw, dh, int32_t(CalculateImageRowBytes(dw, format)), destination);
                // The view is cut to the destination size, but its row stride still comes from the
                // full source width, otherwise the rows would shift.
                const ImageReference data(format, std::min(w, dw), std::min(h, dh),
                                          int32_t(CalculateImageRowBytes(w, format)), const_cast<uint8_t*>(source));
                BlitImageRegion(target, 0, 0, data);
                PadImageByReplicatingEdges(target, data.GetWidth(), data.GetHeight());
            }
        // The padded copy is then the main texture itself, and no second one is uploaded.
        if (m_UsageMode == kUsageAlwaysPadded)
        {
            mainData = paddedBuffer.data();
            mainImageSize = paddedImageSize;
        }
        else
        {
            // Stretching needs single pixels and the result cannot be compressed again, so
            // compressed sources become RGBA32. The main image size is computed anew because the
            // format may differ from that of the padded copy.
            mainFormat = IsCompressedFormat(format) ? uint32_t(kTexFormatRGBA32) : format;
            mainImageSize = CalculateMipChainSize(m_GLWidth, m_GLHeight, mainFormat, mipCount);
            scaledBuffer.assign(mainImageSize * m_ImageCount + 16, 0);
            for (int image = 0; image < m_ImageCount; ++image)
                for (int level = 0; level < mipCount; ++level)
                {
                    const int dw = std::max(m_GLWidth >> level, 1), dh = std::max(m_GLHeight >> level, 1);
                    uint8_t* destination = scaledBuffer.data() + mainImageSize * image +
                                           CalculateMipChainSize(m_GLWidth, m_GLHeight, mainFormat, level);
                    // Each device level is scaled from the data level that CopyPixelsToImage finds
                    // closest to its size, not from the level of the same number.
                    CopyPixelsToImage(ImageReference(mainFormat, dw, dh,
                                                     int32_t(CalculateImageRowBytes(dw, mainFormat)), destination),
                                      true, image);
                }
            mainData = scaledBuffer.data();
            unscaledData = paddedBuffer.data();
        }
    }
    // Coordinates address the padded image here, so a texel is one device-sized step: 1/128 for
    // 100 pixels of data in a side of 128.
    if (m_UsageMode == kUsageAlwaysPadded)
        SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));

    // The cap keeps at least one level in use: a quality limit of 3 on a texture without mips
    // gives min(3, 0) = 0.
    const int baseLevel = std::min(GetMasterTextureLimit(), mipCount - 1);
    const int colorSpace = GetDeviceColorSpace();
    // The create flag is 1 when the caller asks for it or nothing was uploaded since the last
    // delete, and 0 otherwise.
    device.UploadTexture2D(m_TexID, TextureDimension(m_TextureDimension), mainData,
                            int(mainImageSize * m_ImageCount), m_GLWidth, m_GLHeight, mainFormat, mipCount,
                            (recreate || !m_Uploaded) ? 1u : 0u, baseLevel, m_UsageMode, colorSpace);
    m_Uploaded = true;
    ApplySettingsTo(m_TexID, m_MipMap);
    const bool resized = m_GLWidth != m_Width || m_GLHeight != m_Height;
    // Only a texture that was stretched gets here. Its padded copy, in the original format, goes
    // to the second handle, so texel-exact users can still reach the unscaled pixels.
    if (resized && m_UsageMode != kUsageAlwaysPadded && unscaledData != m_ImageData)
    {
        const size_t unscaledImageSize = CalculateMipChainSize(m_GLWidth, m_GLHeight, format, mipCount);
        device.UploadTexture2D(m_UnscaledTexID, TextureDimension(m_TextureDimension), unscaledData,
                                int(unscaledImageSize * m_ImageCount), m_GLWidth, m_GLHeight, format, mipCount,
                                (recreate || !m_UnscaledUploaded) ? 1u : 0u, baseLevel, m_UsageMode, colorSpace);
        m_UnscaledUploaded = true;
        ApplySettingsTo(m_UnscaledTexID, m_MipMap);
    }
    NotifyMipBiasChanged();
    // This has to stay last, because mainData can point into the memory it frees.
    FinishUpload();
}

// For a texture that is not readable this leaves a null m_ImageData and an image size of 0. A
// later UploadToDevice then has to read the pixels from the file again.
void Texture2D::FinishUpload()
{
    if (!m_IsReadable)
        FreeImageData();
}

void Texture2D::RebuildMipMap()
{
    if (m_ImageData == nullptr || !m_MipMap || m_Width <= 0 || m_Height <= 0)
        return;
    if (IsCompressedFormat(m_TextureFormat))
    {
        ReportError("Rebuilding mipmaps of compressed textures is not supported", __LINE__, GetInstanceID());
        return;
    }
    // Each image has its own chain, so the levels are rebuilt image by image from level 0,
    // overwriting whatever the smaller levels held.
    for (int image = 0; image < m_ImageCount; ++image)
        CreateMipMaps(m_ImageData + int64_t(image) * m_CompleteImageSize, m_Width, m_Height, 1, m_TextureFormat);
}

void Texture2D::UpdateImageData()
{
    // The rebuild must come first, since the upload may free the pixels it works on.
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Both flags are set before the upload, so that FinishUpload frees the pixels and a later
    // unforced UnloadFromDevice leaves the device copy alone.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_DataDropped = true;
    }
    if (updateMipmaps && !IsCompressedFormat(m_TextureFormat))
        UpdateImageData();
    else
        UpdateImageDataKeepMips();
}

bool Texture2D::Resize(int width, int height, uint32_t format, bool hasMips)
{
    if (!m_IsReadable)
    {
        ReportError("Texture is not readable.", __LINE__, GetInstanceID());
        return false;
    }
    if (IsCompressedFormat(format))
    {
        ReportError("Can't resize to a compressed texture format", __LINE__, GetInstanceID());
        return false;
    }
    // The old pixels are not carried over, and the texture ends up with a single image whatever it
    // had before.
    return InitTexture(width, height, format, hasMips ? 1u : 0u, 1);
}

// Takes ownership of data, which must come from AllocateImageData because FreeImageData will
// release it. The image size was already read from the stored fields, so it is saved across
// FreeImageData, which clears it. Returns whether there were bytes.
bool Texture2D::AdoptReadImage(uint8_t* data, uint32_t byteCount)
{
    const int32_t imageSize = m_CompleteImageSize;
    FreeImageData();
    DeleteDeviceTextures();
    m_ImageData = data;
    m_CompleteImageSize = imageSize;
    UpdateDeviceSize();
    return byteCount != 0;
}

template<class TransferFunction>
void Texture2D::TransferImageData(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsWriting())
    {
        // Without a CPU copy the count is 0, so a texture whose pixels were freed is stored with
        // its shape alone.
        WriteImageData(transfer, m_ImageData,
                       m_ImageData != nullptr ? uint32_t(m_ImageCount) * uint32_t(m_CompleteImageSize) : 0);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        uint32_t byteCount = 0;
        const bool inRange = ReadImageDataByteCount(transfer, byteCount);
        const int levels = m_MipMap ? CalculateMipMapCount(m_Width, m_Height, 1) : 1;
        // These fields come straight from the stored object, so they are checked before any size
        // is computed from them. The format is left unchecked only when there are no images.
        bool validShape = m_Width >= 0 && m_Width <= kMaxTextureSide && m_Height >= 0 &&
                                m_Height <= kMaxTextureSide && m_ImageCount >= 0 && m_CompleteImageSize >= 0 &&
                                (m_ImageCount == 0 || IsValidTextureFormat(m_TextureFormat)) &&
                                IsValidStoredShape(m_Width, m_Height, m_ImageCount) &&
                                m_TextureDimension >= kTexDimNone && m_TextureDimension <= kTexDim2D;
        const uint64_t chainSize =
            validShape ? CalculateMipChainSize(m_Width, m_Height, m_TextureFormat, levels) : 0;
        const uint64_t needed = uint64_t(std::max(m_ImageCount, 0)) * uint64_t(std::max(m_CompleteImageSize, 0));
        // A texture that is not readable gave its pixels up after its upload and is stored without them
        // (image size 0, no bytes): it loads with its size and no CPU copy.
        const bool storedWithoutPixels = !m_IsReadable && m_CompleteImageSize == 0 && byteCount == 0;
        // The first failing test supplies the message. A 4x4 RGBA32 texture without mips has a
        // 64-byte chain, so a stored image size of 48 is refused, and so are two images of 64
        // bytes when only 100 bytes follow instead of 128.
        std::string problem;
        if (!validShape)
            problem = FormatToString("%dx%d, format %d, %d images of dimension %d is not a texture shape", m_Width,
                                     m_Height, m_TextureFormat, m_ImageCount, m_TextureDimension);
        else if (!storedWithoutPixels && (uint64_t(m_CompleteImageSize) < chainSize || needed > byteCount))
            problem = FormatToString("%u bytes of image data do not cover %d images of %llu bytes (%dx%d, format "
                                     "%d, %d mip levels)",
                                     byteCount, m_ImageCount, (unsigned long long)chainSize, m_Width, m_Height,
                                     m_TextureFormat, levels);
        else if (!inRange)
            problem = FormatToString("%u bytes of image data run past the end of the object", byteCount);
        uint8_t* data = nullptr;
        if (problem.empty() && byteCount != 0)
        {
            data = AllocateImageData(size_t(byteCount) + GetBytesPerPixel(m_TextureFormat));
            if (data == nullptr)
                problem = "its image data cannot be allocated";
        }
        if (!problem.empty())
        {
            const std::string message = FormatToString("Texture '%s' refused: %s", GetName(), problem.c_str());
            ReportError(message.c_str(), __LINE__, GetInstanceID());
            // The bytes are skipped even for a refused texture so that the reader moves past them.
            // A count that runs out of the object is not followed, and 0 is passed instead.
            transfer.TransferTypelessData(inRange ? byteCount : 0, nullptr, 1);
            FreeImageData();
            DeleteDeviceTextures();
            // The object lives on as a 0x0 texture with no images, so every image index is refused
            // from here on.
            m_Width = m_Height = m_ImageCount = 0;
            UpdateDeviceSize();
            return;
        }
        transfer.TransferTypelessData(byteCount, data, 1);
        AdoptReadImage(data, byteCount);
        // AdoptReadImage put the stored image size back, which must not remain when there are no
        // pixels for it to describe.
        if (data == nullptr)
            m_CompleteImageSize = 0;
    }
    else if constexpr (TransferFunction::IsTypeTree())
        DescribeImageData(transfer);
}

IMPLEMENT_OBJECT_TRANSFER(Texture2D)

template<class TransferFunction>
void Texture2D::TransferFields(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, so moving or renaming one changes what
    // existing data means. The image data has to come last, because reading it depends on the
    // size, format, mip flag and image count read before it.
    NamedObject::TransferFields(transfer);
    transfer.Transfer(m_Width, "m_Width", 16);
    transfer.Transfer(m_Height, "m_Height", 16);
    transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize", 16);
    transfer.Transfer(m_TextureFormat, "m_TextureFormat", 1);
    transfer.Transfer(m_MipMap, "m_MipMap", 16);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", 16);
    transfer.Align();
    transfer.Transfer(m_ImageCount, "m_ImageCount", 16);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", 1);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    TransferImageData(transfer);
}

// The template body is visible only in this file, so every transfer type used from elsewhere needs
// its instantiation here or the program will not link.
template void Texture2D::TransferFields(BinaryWriteTransfer&);
template void Texture2D::TransferFields(BinaryReadTransfer&);
template void Texture2D::TransferFields(ReferenceRemapTransfer&);
template void Texture2D::TransferFields(TypeTreeTransfer&);

void Texture2D::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Texture2D::RegisterClass, nullptr, nullptr, nullptr);
}

void Texture2D::RegisterClass()
{
    // The base class has to be known before a class can be registered after it, and Texture may
    // not have been registered yet.
    if (GetClassInfo(Texture::kClassID) == nullptr)
        Texture::RegisterClass();
    RegisterClassAfterBase<Texture2D, Texture>(&ProduceObjectOfClass<Texture2D>, false);
}

// ---- Pixel access, read-back and encoding ----

namespace
{
constexpr const char* kUnsupportedFormatMessage = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8";

void ReportForTexture(const Texture2D& texture, const std::string& message)
{
    ReportError(message.c_str(), __LINE__, texture.GetInstanceID());
}
} // namespace

// Gives a view into the CPU copy, not a copy of it, so writes through it change the texture. The
// view is dead once the pixels are freed, for example by InitTexture or by the upload of a texture
// that is not readable.
bool Texture2D::GetImageReference(ImageReference* image, int imageIndex, int mipLevel) const
{
    if (m_ImageData == nullptr || IsCompressedFormat(m_TextureFormat))
        return false;
    if (imageIndex < 0 || imageIndex >= m_ImageCount || mipLevel < 0 || mipLevel >= CountDataMipmaps())
        return false;
    const int width = std::max(m_Width >> mipLevel, 1), height = std::max(m_Height >> mipLevel, 1);
    // Skips whole images first, then the levels before the wanted one. For 8x8 RGBA32 with mips an
    // image takes 256 + 64 + 16 + 4 = 340 bytes, so level 1 of image 1 starts at 340 + 256 = 596.
    uint8_t* data = m_ImageData + int64_t(imageIndex) * m_CompleteImageSize +
                    CalculateMipChainSize(m_Width, m_Height, m_TextureFormat, mipLevel);
    image->Init(m_TextureFormat, width, height, int32_t(width * GetBytesPerPixel(m_TextureFormat)), data);
    return true;
}

// Passes when a CPU copy exists; otherwise reports why the pixels cannot be reached.
static bool CheckReadable(const Texture2D& texture)
{
    if (texture.GetImageData() != nullptr)
        return true;
    if (texture.IsReadable())
        ReportForTexture(texture, FormatToString("Texture '%s' has no data", texture.GetName()));
    else
        ReportForTexture(texture, FormatToString("Texture '%s' is not readable, the texture memory can not be "
                                                 "accessed from scripts. Mark the texture as readable when its "
                                                 "data is built.",
                                                 texture.GetName()));
    return false;
}

static bool CheckImageIndex(const Texture2D& texture, int imageIndex, const char* operation)
{
    if (imageIndex >= 0 && imageIndex < texture.GetImageCount())
        return true;
    ReportForTexture(texture, FormatToString("%s called on an undefined image (valid values are 0 - %d", operation,
                                             texture.GetImageCount() - 1));
    return false;
}

// Levels past the CPU copy's own chain (a device size larger than the data) are refused as well.
static bool CheckMipLevel(const Texture2D& texture, int mipLevel)
{
    if (mipLevel >= 0 && mipLevel < texture.CountMipmaps() && mipLevel < texture.CountDataMipmaps())
        return true;
    ReportForTexture(texture, "Invalid mip level");
    return false;
}

void Texture2D::SetPixel(int imageIndex, int x, int y, const ColorRGBAf& colour)
{
    if (!CheckReadable(*this) || !CheckImageIndex(*this, imageIndex, "SetPixel"))
        return;
    ImageReference image;
    if (!GetImageReference(&image, imageIndex, 0))
    {
        ReportForTexture(*this, IsCompressedFormat(m_TextureFormat) ? kUnsupportedFormatMessage
                                                                    : "Unable to retrieve image reference");
        return;
    }
    // Changes the CPU copy only; the device shows the new pixel after the next upload, such as
    // Apply.
    SetImagePixel(image, x, y, m_TextureSettings.m_WrapMode == 1, colour);
}

void Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, int colourCount, const ColorRGBAf* colours,
                          int mipLevel, int imageIndex)
{
    // An empty block is accepted before any check, so it causes no report even on a texture that
    // is not readable.
    if (blockWidth == 0 || blockHeight == 0)
        return;
    if (!CheckReadable(*this) || !CheckMipLevel(*this, mipLevel) || !CheckImageIndex(*this, imageIndex, "SetPixels"))
        return;
    // Sides halve per level but never fall below 1: an 8x2 texture has a 2x1 level 2.
    const int width = std::max(m_Width >> mipLevel, 1), height = std::max(m_Height >> mipLevel, 1);
    uint8_t* data = m_ImageData + int64_t(imageIndex) * m_CompleteImageSize +
                    CalculateMipChainSize(m_Width, m_Height, m_TextureFormat, mipLevel);
    SetImagePixels(data, width, height, m_TextureFormat, x, y, blockWidth, blockHeight, colourCount, colours);
}

bool Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight, int mipLevel, ColorRGBAf* colours,
                          int imageIndex) const
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckReadable(*this) || !CheckMipLevel(*this, mipLevel) || !CheckImageIndex(*this, imageIndex, "GetPixels"))
        return false;
    const int width = std::max(m_Width >> mipLevel, 1), height = std::max(m_Height >> mipLevel, 1);
    const uint8_t* data = m_ImageData + int64_t(imageIndex) * m_CompleteImageSize +
                          CalculateMipChainSize(m_Width, m_Height, m_TextureFormat, mipLevel);
    return GetImagePixels(data, width, height, m_TextureFormat, x, y, blockWidth, blockHeight, colours);
}

ColorRGBAf Texture2D::GetPixelBilinear(int imageIndex, float u, float v) const
{
    // White is returned for a refused call as well, so the caller cannot tell it from a white
    // pixel; only the report shows the difference.
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (!CheckReadable(*this) || !CheckImageIndex(*this, imageIndex, "GetPixelBilinear"))
        return white;
    if (m_Width <= 0 || m_Height <= 0)
        return white;
    return GetImagePixelBilinear(m_ImageData + int64_t(imageIndex) * m_CompleteImageSize, m_Width, m_Height,
                                 m_TextureFormat, m_TextureSettings.m_WrapMode == 1, u, v);
}

// Writes one level of the first image as RGBA32 and fails without a report. For a compressed
// format the destination must hold the size raised to the block footprint: a 2x2 level with a
// footprint of 4 writes 4x4 = 16 pixels.
bool Texture2D::GetPixels32(int mipLevel, ColorRGBA32* destination) const
{
    if (m_ImageData == nullptr || mipLevel < 0 || mipLevel >= CountDataMipmaps() || m_Width <= 0 || m_Height <= 0)
        return false;
    const int width = std::max(m_Width >> mipLevel, 1), height = std::max(m_Height >> mipLevel, 1);
    const uint8_t* levelData = m_ImageData + CalculateMipChainSize(m_Width, m_Height, m_TextureFormat, mipLevel);
    if (!IsCompressedFormat(m_TextureFormat))
    {
        const ImageReference source(m_TextureFormat, width, height,
                                    int32_t(width * GetBytesPerPixel(m_TextureFormat)), const_cast<uint8_t*>(levelData));
        const ImageReference target(kTexFormatRGBA32, width, height, width * 4, destination);
        target.BlitImage(source, kBlitClip);
        return true;
    }
    if (!HasSoftwareDecoder(m_TextureFormat))
        return false;
    const int footprint = std::max(GetBlockFootprint(m_TextureFormat), 1);
    const int raisedWidth = std::max(width, footprint), raisedHeight = std::max(height, footprint);
    // What the level holds: a raised size that needs more blocks than that is refused.
    const size_t levelSize = CalculateImageSize(width, height, m_TextureFormat);
    // When both sides are whole multiples of the footprint, the decoder can write into the
    // caller's memory directly.
    if (raisedWidth % footprint == 0 && raisedHeight % footprint == 0)
        return DecodeCompressedLevel(m_TextureFormat, levelData, levelSize, raisedWidth, raisedHeight,
                                     reinterpret_cast<uint8_t*>(destination), raisedWidth, raisedHeight);
    const int decodedWidth = RoundUp(raisedWidth, footprint), decodedHeight = RoundUp(raisedHeight, footprint);
    // Otherwise whole blocks go to a scratch buffer and the rows are packed afterwards. A 10x6
    // level with footprint 4 decodes to 12x8, then 6 rows of 40 bytes are taken from rows of 48.
    std::vector<uint8_t> scratch(size_t(decodedWidth) * decodedHeight * 4);
    if (!DecodeCompressedLevel(m_TextureFormat, levelData, levelSize, raisedWidth, raisedHeight, scratch.data(),
                               decodedWidth, decodedHeight))
        return false;
    for (int y = 0; y < raisedHeight; ++y)
        std::memcpy(reinterpret_cast<uint8_t*>(destination) + size_t(y) * raisedWidth * 4,
                    scratch.data() + size_t(y) * decodedWidth * 4, size_t(raisedWidth) * 4);
    return true;
}

constinit InstallSlot<WindowRectangleSource> gWindowRectangle;

void Texture2D::ReadPixels(int imageIndex, int x, int y, int width, int height, int destinationX, int destinationY,
                           bool flip, bool rebuildMips)
{
    if (destinationX < 0 || destinationY < 0 || destinationX >= m_Width || destinationY >= m_Height)
    {
        ReportForTexture(*this, "Trying to read pixels out of bounds");
        return;
    }
    if (width < 0 || height < 0)
    {
        ReportForTexture(*this, "Negative read pixels rectangle width|height");
        return;
    }
    // With no active render texture the pixels come from the back buffer. Outside a frame that is
    // reported, but the read still goes ahead.
    const bool toBackBuffer = RenderTexture::GetActiveRenderTexture() == nullptr;
    if (toBackBuffer && IsGfxDevicePresent() && !GetGfxDevice().IsInsideFrame())
        ReportForTexture(*this, "ReadPixels was called to read pixels from system frame buffer, while not inside "
                                "drawing frame.");
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
    {
        ReportForTexture(*this, FormatToString("ReadPixels called on undefined image %d (valid values are 0 - %d",
                                               imageIndex, m_ImageCount - 1));
        return;
    }
    const GfxDeviceRenderer renderer = IsGfxDevicePresent() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
    const bool alphaAllowed = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES30 ||
                              renderer == kGfxRendererMetal;
    if (m_TextureFormat != kTexFormatRGB24 && m_TextureFormat != kTexFormatARGB32 &&
        !(m_TextureFormat == kTexFormatAlpha8 && alphaAllowed))
    {
        ReportForTexture(*this, "Unsupported image format - the texture needs to be ARGB32 or RGB24");
        return;
    }
    ImageReference image;
    if (!GetImageReference(&image, imageIndex, 0))
    {
        ReportForTexture(*this, "Unable to retrieve image reference");
        return;
    }
    if (toBackBuffer)
        if (WindowRectangleSource* window = gWindowRectangle.Get())
        {
            // The caller's coordinates are relative to the window rectangle, so its corner is
            // added to get back buffer positions. Render textures need no such shift.
            const Rectf rect = window();
            x += int(rect.x);
            y += int(rect.y);
        }
    if (x < 0)
    {
        // The part left of the source is cut off: x = -3 with width 10 becomes x = 0 with width 7.
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // Keeps the block inside level 0 of this texture: at destinationX 60 in a texture 64 wide, a
    // width of 10 becomes 4. The clipping can leave nothing, which ends the call below without a
    // report.
    width = std::min(width, m_Width - destinationX);
    height = std::min(height, m_Height - destinationY);
    if (width <= 0 || height <= 0 || !IsGfxDevicePresent())
        return;
    GetGfxDevice().ReadbackImage(image, x, y, width, height, destinationX, destinationY);
    // Only the rectangle just read is turned over; the rest of the image stays as it is.
    if (flip)
        image.ClipRect(destinationX, destinationY, width, height).FlipImageY();
    // Only the CPU levels are refreshed here, so an upload has to follow before the device shows
    // the new pixels.
    if (rebuildMips && m_MipMap)
        RebuildMipMap();
}

// Encodes level 0 of the first image from the CPU copy, so it fails once the pixels have been
// freed. The quality value matters for JPG only.
static bool EncodeTexture(const Texture2D& texture, std::vector<uint8_t>& output, bool png, int quality)
{
    if (IsCompressedFormat(texture.GetTextureFormat()))
    {
        ReportForTexture(texture, kUnsupportedFormatMessage);
        return false;
    }
    ImageReference image;
    if (!texture.GetImageReference(&image, 0, 0))
    {
        ReportForTexture(texture, "Unable to retrieve image reference");
        return false;
    }
    const bool encoded = png ? EncodeImageToPNG(image, output) : EncodeImageToJPG(image, output, quality);
    if (!encoded)
        ReportForTexture(texture, FormatToString("Failed to encode to %s", png ? "PNG" : "JPG"));
    return encoded;
}

bool Texture2D::EncodeToPNG(std::vector<uint8_t>& output) const
{
    return EncodeTexture(*this, output, true, 0);
}

bool Texture2D::EncodeToJPG(std::vector<uint8_t>& output, int quality) const
{
    return EncodeTexture(*this, output, false, quality);
}

bool Texture2D::LoadImageFromMemory(const void* bytes, size_t size, bool, bool releaseCPUCopy)
{
    // There is no compressor: the compress request is treated as off. The data goes to the decoder its
    // signature names, so a PNG never meets the JPEG decoder (and its "Not a JPEG file" message).
    static const uint8_t kPNGSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    static const uint8_t kJPEGSignature[3] = {0xFF, 0xD8, 0xFF};
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    bool decoded = false;
    // The length is tested before the comparison so that memcmp does not read past a short buffer.
    if (data != nullptr && size >= sizeof(kPNGSignature) && std::memcmp(data, kPNGSignature, sizeof(kPNGSignature)) == 0)
        decoded = LoadPNGIntoTexture(*this, bytes, size);
    else if (data != nullptr && size >= sizeof(kJPEGSignature) &&
             std::memcmp(data, kJPEGSignature, sizeof(kJPEGSignature)) == 0)
        decoded = LoadJPEGIntoTexture(*this, bytes, size);
    // Undecodable data leaves the error image, uploaded, without a report; the caller still learns
    // that its bytes were not an image.
    if (!decoded)
    {
        // Replaces anything a failed decoder may have left behind. The table copied next has to
        // fit the 8 * 8 * 3 = 192 bytes of this image.
        if (!InitTexture(8, 8, kTexFormatRGB24, 0, 1))
            return false;
        std::memcpy(m_ImageData, kUndecodableImageRGB24, sizeof(kUndecodableImageRGB24));
    }
    // Has to happen before the upload below, where FinishUpload looks at m_IsReadable to decide
    // whether the CPU copy goes.
    if (releaseCPUCopy)
    {
        m_IsReadable = false;
        m_DataDropped = true;
    }
    UpdateImageData();
    return decoded;
}

namespace
{
// A plain process-wide flag without a lock, true until SetScreenReadable changes it.
bool gScreenReadable = true;
}

bool IsScreenReadable()
{
    return gScreenReadable;
}

void SetScreenReadable(bool readable)
{
    gScreenReadable = readable;
}
