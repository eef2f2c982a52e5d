/*
 * Keeps a volume's pixels on the CPU and sends them to the device when asked. Init3D or a
 * serialized read allocates the pixels and sets the shape; callers may then edit them, and Apply3D
 * or PostLoad passes them on to Upload. m_Uploaded records whether a device texture exists, so a
 * change of shape deletes that texture first and the next upload creates a new one. SparseTexture,
 * in the second half, has no CPU pixels at all: it loads its size and settings and can only delete
 * its device texture.
 */
#include "Runtime/Graphics/Textures/Texture3D.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageMemory.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Image/MipMaps.h"
#include "Runtime/Graphics/Image/PixelFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
// Largest side of a volume, applied both by Init3D and to a shape that comes from serialized data.
constexpr int kMaxVolumeSide = 1024;
// Highest format number a volume may have. It is tested together with IsValidTextureFormat, so a
// format has to pass both.
constexpr uint32_t kMaxVolumeFormat = 9;

} // namespace

Texture3D::~Texture3D()
{
    FreeImageData();
    DeleteDeviceTexture();
}

void Texture3D::FreeImageData()
{
    FreeImageMemory(m_ImageData, kMemTexture);
    m_ImageData = nullptr;
}

void Texture3D::DeleteDeviceTexture()
{
    // The flag makes a repeated call harmless: the destructor calls this again after
    // ReleaseBeforeDestroy has already done so.
    if (!m_Uploaded)
        return;
    if (IsGfxDevicePresent())
        GetGfxDevice().DeleteTexture(m_TexID);
    // Cleared even when no device is present, so the texture counts as gone and a later Upload
    // creates it afresh.
    m_Uploaded = false;
}

bool Texture3D::ReleaseBeforeDestroy()
{
    DeleteDeviceTexture();
    return Texture::ReleaseBeforeDestroy();
}

void Texture3D::PostLoad(int awakeMode)
{
    // Only modes 0 and 4 survive the mask as zero. They stop here without pixels; the other modes
    // reach Upload, which makes its own test for pixels.
    if ((awakeMode & ~4) == 0 && m_ImageData == nullptr)
        return;
    Upload(false);
}

void Texture3D::ResetToDefaults()
{
    Texture::ResetToDefaults();
    m_TextureSettings = GLTextureSettings();
}

int Texture3D::CountMipmaps() const
{
    return m_MipMap ? CalculateMipMapCount(m_Width, m_Height, m_Depth) : 1;
}

uint64_t Texture3D::CalculateDataSize(int width, int height, int depth, uint32_t format, int levels)
{
    // Sums in 64 bits because a large volume exceeds 32: 1024x1024x1024 at 4 bytes per pixel is
    // 2^32 bytes for level 0 alone. Each side halves per level and stops at 1. A 4x4x4 volume at 4
    // bytes per pixel with 3 levels takes 256 + 32 + 4 = 292 bytes.
    uint64_t size = 0;
    for (int level = 0; level < levels; ++level)
        size += uint64_t(GetBytesPerPixel(format)) * uint64_t(std::max(1, width >> level)) *
                uint64_t(std::max(1, height >> level)) * uint64_t(std::max(1, depth >> level));
    return size;
}

bool Texture3D::CopyPixelsToImage(const ImageReference& image, int) const
{
    if (m_ImageData == nullptr)
        return false;
    // Level 0 starts with the first slice, so a 2D view at the start of the data shows slice 0,
    // which is then scaled to the target. The image index plays no part.
    const ImageReference slice(m_Format, m_Width, m_Height, int32_t(m_Width * GetBytesPerPixel(m_Format)),
                               m_ImageData);
    image.BlitImage(slice, kBlitBilinearScale);
    return true;
}

void Texture3D::UnloadFromDevice(bool)
{
    DeleteDeviceTexture();
}

bool Texture3D::Init3D(int width, int height, int depth, uint32_t format, bool hasMips)
{
    // All the checks come before any member changes, so a refused call leaves the texture as it
    // was.
    if (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height) || !IsPowerOfTwoSide(depth))
    {
        ReportError("Texture3D has non-power of two size", __LINE__, GetInstanceID());
        return false;
    }
    if (format > kMaxVolumeFormat || !IsValidTextureFormat(format))
    {
        ReportError("Invalid texture format for Texture3D", __LINE__, GetInstanceID());
        return false;
    }
    if (width > kMaxVolumeSide || height > kMaxVolumeSide || depth > kMaxVolumeSide)
    {
        ReportError("Texture3D has out of range width / height / depth", __LINE__, GetInstanceID());
        return false;
    }
    const int levels = hasMips ? CalculateMipMapCount(width, height, depth) : 1;
    const uint64_t dataSize = CalculateDataSize(width, height, depth, format, levels);
    // One pixel more than the levels need is allocated. m_DataSize leaves it out, so uploads and
    // writes do not include it.
    const uint64_t total = dataSize + GetBytesPerPixel(format);
    if (total > UINT32_MAX)
        return false;
    // On failure the texture keeps its previous size together with its previous pixels.
    uint8_t* data = static_cast<uint8_t*>(AllocateImageMemory(size_t(total), kImageDataAlignment, kMemTexture));
    if (data == nullptr)
        return false;
    std::memset(data, 0xCD, size_t(total));
    FreeImageData();
    // The device texture has the old shape. Deleting it clears m_Uploaded, which makes the next
    // Upload ask for creation instead of an update in place.
    DeleteDeviceTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipMap = hasMips;
    m_ImageData = data;
    m_DataSize = uint32_t(dataSize);
    // Only width and height enter the texel size; the depth does not.
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

void Texture3D::Apply3D(bool updateMipmaps)
{
    // A compressed format gets a report here but is still uploaded below, with the mip levels it
    // already holds.
    if (updateMipmaps && m_MipMap && m_ImageData != nullptr)
    {
        if (IsCompressedFormat(m_Format))
            ReportError("Rebuilding mipmaps of compressed textures is not supported", __LINE__, GetInstanceID());
        else
            CreateMipMaps(m_ImageData, m_Width, m_Height, m_Depth, m_Format);
    }
    Upload(false);
}

void Texture3D::Upload(bool recreate)
{
    if (!gGraphicsCaps.has3DTexture || !IsGfxDevicePresent() || m_ImageData == nullptr)
        return;
    // The last argument is 1 when the device texture must be created, on a first upload or when
    // asked to recreate it, and 0 when an existing one is refilled.
    GetGfxDevice().UploadTexture3D(m_TexID, m_ImageData, int(m_DataSize), m_Width, m_Height, m_Depth, m_Format,
                                   CountMipmaps(), (recreate || !m_Uploaded) ? 1u : 0u);
    ApplySettings();
    m_Uploaded = true;
}

IMPLEMENT_OBJECT_TRANSFER(Texture3D)

template<class TransferFunction>
void Texture3D::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    // The shape and m_MipMap have to be read before the image data, because the reading branch
    // checks the byte count against them.
    transfer.Transfer(m_Width, "m_Width", 16);
    transfer.Transfer(m_Height, "m_Height", 16);
    transfer.Transfer(m_Depth, "m_Depth", 16);
    transfer.Transfer(m_Format, "m_Format", 16);
    transfer.Transfer(m_MipMap, "m_MipMap", 16);
    transfer.Align();
    transfer.Transfer(m_DataSize, "m_DataSize", 16);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    if constexpr (TransferFunction::IsWriting())
    {
        // A texture without pixels writes a byte count of 0, whatever m_DataSize says.
        WriteImageData(transfer, m_ImageData, m_ImageData != nullptr ? m_DataSize : 0);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        uint32_t byteCount = 0;
        const bool inRange = ReadImageDataByteCount(transfer, byteCount);
        // The fields above have already replaced the old shape, so the old pixels and device
        // texture no longer match it and go before anything is checked.
        FreeImageData();
        DeleteDeviceTexture();
        // The stored shape must be one Init3D could make, and the bytes must cover all its levels.
        const bool validShape = m_Width >= 0 && m_Width <= kMaxVolumeSide && m_Height >= 0 &&
                                m_Height <= kMaxVolumeSide && m_Depth >= 0 && m_Depth <= kMaxVolumeSide &&
                                m_Format <= kMaxVolumeFormat && IsValidTextureFormat(m_Format);
        // A larger byte count than this is accepted and kept whole; a smaller one is refused. An
        // invalid shape is never measured.
        const uint64_t needed = validShape ? CalculateDataSize(m_Width, m_Height, m_Depth, m_Format, CountMipmaps())
                                           : 0;
        uint8_t* data = nullptr;
        if (validShape && inRange && byteCount >= needed && byteCount != 0)
            data = static_cast<uint8_t*>(AllocateImageMemory(size_t(byteCount) + GetBytesPerPixel(m_Format),
                                                             kImageDataAlignment, kMemTexture));
        if (data == nullptr)
        {
            // Zero bytes with a valid shape is what a texture without pixels writes, so it passes
            // without a report. A failed allocation is reported like a refusal.
            if (byteCount != 0 || !validShape)
            {
                const std::string message = FormatToString(
                    "Texture3D '%s' refused: %u bytes of image data for %dx%dx%d, format %u", GetName(), byteCount,
                    m_Width, m_Height, m_Depth, m_Format);
                ReportError(message.c_str(), __LINE__, GetInstanceID());
            }
            transfer.TransferTypelessData(inRange ? byteCount : 0, nullptr, 1);
            // Without pixels the texture must not claim a size, so the shape just read is dropped
            // as well.
            m_Width = m_Height = m_Depth = 0;
            m_DataSize = 0;
            return;
        }
        transfer.TransferTypelessData(byteCount, data, 1);
        m_ImageData = data;
        m_DataSize = byteCount;
        // A stored side of 0 passes the shape check, so it gets a texel size of 1 instead of a
        // division by zero.
        SetTexelSize(m_Width > 0 ? 1.0f / float(m_Width) : 1.0f, m_Height > 0 ? 1.0f / float(m_Height) : 1.0f);
    }
    else if constexpr (TransferFunction::IsTypeTree())
        DescribeImageData(transfer);
}

void Texture3D::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Texture3D::RegisterClass, nullptr, nullptr, nullptr);
}

void Texture3D::RegisterClass()
{
    // The base class has to be registered before the derived one; the test keeps it from being
    // registered twice.
    if (GetClassInfo(Texture::kClassID) == nullptr)
        Texture::RegisterClass();
    RegisterClassAfterBase<Texture3D, Texture>(&ProduceObjectOfClass<Texture3D>, false);
}

SparseTexture::~SparseTexture()
{
    UnloadFromDevice(true);
}

bool SparseTexture::ReleaseBeforeDestroy()
{
    // Clears m_Created, so the destructor's own call finds nothing left to delete.
    UnloadFromDevice(true);
    return Texture::ReleaseBeforeDestroy();
}

void SparseTexture::UnloadFromDevice(bool)
{
    if (!m_Created)
        return;
    if (IsGfxDevicePresent())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_Created = false;
}

IMPLEMENT_OBJECT_TRANSFER(SparseTexture)

template<class TransferFunction>
void SparseTexture::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    // Only the size, mip count, format, colour space and settings are stored; no image data
    // follows them.
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_MipCount, "m_MipCount");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

void SparseTexture::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &SparseTexture::RegisterClass, nullptr, nullptr, nullptr);
}

void SparseTexture::RegisterClass()
{
    if (GetClassInfo(Texture::kClassID) == nullptr)
        Texture::RegisterClass();
    RegisterClassAfterBase<SparseTexture, Texture>(&ProduceObjectOfClass<SparseTexture>, false);
}
