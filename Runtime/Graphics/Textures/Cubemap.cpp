/*
 * Builds six-faced cube textures on top of Texture2D, keeping the faces as consecutive whole
 * images in one block of memory. InitTexture() enforces the shape, RebuildMipMap() refills the
 * smaller levels of each face in that memory, and UploadTexture() hands the block to the device.
 * Rebuilding does not upload, so the device sees new levels only after a later UploadTexture().
 */
#include "Runtime/Graphics/Textures/Cubemap.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Image/MipMaps.h"

#include <bit>

namespace
{
constexpr int kCubeFaceCount = 6;
} // namespace

Cubemap::Cubemap(MemoryLabel label) : Texture2D(label), m_SourceTextures(kCubeFaceCount) {}

bool Cubemap::InitTexture(int width, int height, uint32_t format, uint32_t flags, int, intptr_t nativeTexture)
{
    // The sign test goes first because the cast alone would let the lowest int through: it becomes
    // 0x80000000, which has a single bit.
    if (width <= 0 || height <= 0 || !std::has_single_bit(uint32_t(width)) || !std::has_single_bit(uint32_t(height)))
    {
        ReportError("Texture has non-power of two size", __LINE__, GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ReportError("Cubemap faces must be square", __LINE__, GetInstanceID());
        return false;
    }
    // The image count passed in is ignored, since a cube has six.
    return Texture2D::InitTexture(width, width, format, flags, kCubeFaceCount, nativeTexture);
}

void Cubemap::UploadTexture(bool recreate)
{
    if (m_ImageData == nullptr)
    {
        ReportError("No Texture memory available to upload", __LINE__, GetInstanceID());
        return;
    }
    if (!IsGfxDevicePresent())
        return;
    if (GetGLWidth() != GetGLHeight() || m_ImageCount != kCubeFaceCount)
        ReportError("GetGLWidth() != GetGLHeight() || m_ImageCount != 6", __LINE__, GetInstanceID());
    // The stored shape was checked against the data when it was read or created, so the faces present are
    // m_ImageCount whole images.
    GetGfxDevice().UploadTextureCube(m_TexID, m_ImageData, m_CompleteImageSize * m_ImageCount, m_CompleteImageSize,
                                     GetGLWidth(), m_TextureFormat, CountMipmaps(),
                                     (recreate || !m_Uploaded) ? 1u : 0u, GetDeviceColorSpace());
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    // Set only after the device call above, which reads it: the first upload passes 1 even when
    // recreate is false.
    m_Uploaded = true;
    FinishUpload();
}

void Cubemap::RebuildMipMap()
{
    if (m_ImageData == nullptr || !m_MipMap || m_Width <= 0)
        return;
    if (IsCompressedFormat(m_TextureFormat))
    {
        ReportError("Rebuilding mipmaps of compressed textures is not supported", __LINE__, GetInstanceID());
        return;
    }
    // The loop below steps through six images, so with fewer it would run past the data.
    if (m_ImageCount != kCubeFaceCount)
    {
        ReportError("Cubemap must have 6 faces", __LINE__, GetInstanceID());
        return;
    }
    // The offset is computed in 64 bits: face 5 of 500,000,000-byte images starts at
    // 2,500,000,000, beyond a 32-bit int.
    for (int face = 0; face < kCubeFaceCount; ++face)
        CreateMipMaps(m_ImageData + int64_t(face) * m_CompleteImageSize, m_Width, m_Width, 1, m_TextureFormat);
}

IMPLEMENT_OBJECT_TRANSFER(Cubemap)

template<class TransferFunction>
void Cubemap::TransferFields(TransferFunction& transfer)
{
    Texture2D::TransferFields(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

void Cubemap::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Cubemap::RegisterClass, nullptr, nullptr, nullptr);
}

void Cubemap::RegisterClass()
{
    // The base class must be registered first, and the test keeps it from being registered twice.
    if (GetClassInfo(Texture2D::kClassID) == nullptr)
        Texture2D::RegisterClass();
    RegisterClassAfterBase<Cubemap, Texture2D>(&ProduceObjectOfClass<Cubemap>, false);
}
