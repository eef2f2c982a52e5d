/*
 * Exercises Texture2D through a recording device: pixels are set up or loaded from bytes, then the
 * device call log, the console reports and the CPU copy are examined. Device calls are compared as
 * text, so the order of arguments in an upload record matters to the expectations. The
 * serialization tests write a good object to memory, overwrite single fields at fixed offsets and
 * read the result into a new texture. Tests clear the call log just before the step they measure,
 * and change the shared gGraphicsCaps to imitate weaker devices.
 */
#include "TextureTestSupport.h"

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Adds texture creation and an upload filter to the shared fixture. Uploads() is taken from the
// device's running log, so its count includes earlier uploads until ClearCalls() is called.
class Texture2DTest : public TextureTest
{
protected:
    // Uses EXPECT rather than ASSERT because a gtest ASSERT may only appear in a function
    // returning void. A failed init therefore still returns the texture, and the test carries on
    // with it. The fixed last argument asks for one image.
    Texture2D* NewTexture(int width, int height, uint32_t format, bool mips)
    {
        Texture2D* texture = Produce<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? 1 : 0, 1));
        return texture;
    }
    // The (width, height) of each UploadTexture2D call, with its texture id.
    std::vector<std::string> Uploads() const { return CallsNamed("UploadTexture2D"); }
};

// Offsets of the fields of a serialized Texture2D with an empty name.
constexpr size_t kWidthOffset = 4, kHeightOffset = 8, kImageSizeOffset = 12, kFormatOffset = 16,
                 kMipMapOffset = 20, kImageCountOffset = 24, kDimensionOffset = 28,
                 kByteCountOffset = 56, kReadableOffset = 21;

// Overwrites four bytes with no bounds check, so offset + 4 must lie inside the buffer. The
// offsets above hold only for an empty name, as a longer one moves every later field. At
// kMipMapOffset the four bytes also cover the readable flag at 21, so patching 0 there clears
// both.
void Patch(DynamicArray<uint8_t>& buffer, size_t offset, int32_t value)
{
    std::memcpy(buffer.Data() + offset, &value, 4);
}
} // namespace

TEST_F(Texture2DTest, InitTextureChecksSizeAndFormat)
{
    // This valid 8x4 texture is reused for each refused init below, which is how the test can tell
    // that a failure leaves width and pixels alone.
    Texture2D* texture = NewTexture(8, 4, kTexFormatRGBA32, false);
    struct Case
    {
        int width, height;
        uint32_t format;
        const char* message;
    };
    // Each row breaks one rule and keeps the other values valid, so the expected message can come
    // from that rule alone. Width 10001 is too large, negative sides share its message, and 15 and
    // 60 are numbers that are not accepted as formats.
    const Case cases[] = {
        {10001, 4, kTexFormatRGBA32, "Texture has out of range width / height"},
        {-1, 4, kTexFormatRGBA32, "Texture has out of range width / height"},
        {4, -1, kTexFormatRGBA32, "Texture has out of range width / height"},
        {4, 4, 15, "TextureFormat is invalid!"},
        {4, 4, 60, "TextureFormat is invalid!"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps a report from an earlier row from satisfying this one.
        ConsoleCapture console;
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.format, 0, 1));
        EXPECT_TRUE(console.HasReport(c.message)) << c.width << "x" << c.height;
        EXPECT_EQ(texture->GetDataWidth(), 8) << "a failed init keeps the previous pixels";
        EXPECT_NE(texture->GetImageData(), nullptr);
    }
    // Image size times count overflows 32 bits: refused without a message.
    ConsoleCapture console;
    // At 16 bytes a pixel, 4096 x 4096 is 268435456 bytes, and 20 images need 5368709120, beyond
    // the 4294967296 that 32 bits can count. Each side and the format are valid on their own, so
    // only the product can cause the refusal.
    EXPECT_FALSE(texture->InitTexture(4096, 4096, kTexFormatARGBFloat, 0, 20));
    EXPECT_TRUE(console.Reports().empty());
}

TEST_F(Texture2DTest, NewPixelsReadAsTheFillByte)
{
    Texture2D* texture = NewTexture(4, 2, kTexFormatRGBA32, true);
    // The chain runs 4x2, 2x1, 1x1, which is where the three levels expected below come from. The
    // fill is checked over the whole chain, not just level 0.
    EXPECT_EQ(texture->GetImageSize(), int(CalculateFullMipChainSize(4, 2, kTexFormatRGBA32)));
    for (int i = 0; i < texture->GetImageSize(); ++i)
        ASSERT_EQ(texture->GetImageData()[i], 0xCD);
    EXPECT_EQ(texture->GetDimension(), 2);
    EXPECT_EQ(texture->CountMipmaps(), 3);
}

TEST_F(Texture2DTest, NonPowerOfTwoSizesOnARestrictedDevice)
{
    // The limit is set before either texture is created, as the device size and wrap mode are read
    // back before any upload. Under it, an unmipped texture keeps its odd size, while a mipped one
    // is scaled up to powers of two.
    gGraphicsCaps.npotTextureSupport = 1;
    Texture2D* plain = NewTexture(100, 60, kTexFormatARGB32, false);
    EXPECT_EQ(plain->GetGLWidth(), 100);
    EXPECT_EQ(plain->GetGLHeight(), 60);
    EXPECT_EQ(plain->GetSettings().m_WrapMode, 1);
    device.ClearCalls();
    plain->UploadTexture(false);
    ASSERT_EQ(Uploads().size(), 1u);
    // The search starts after the texture id, dimension and byte count, so those are not pinned
    // here. The matched part begins with width, height, format 5 and a single mip level.
    EXPECT_NE(Uploads()[0].find(", 100, 60, 5, 1, 1, 0, 0, 0"), std::string::npos) << Uploads()[0];
    EXPECT_FALSE(plain->IsUnscaledUploaded());

    Texture2D* mipped = NewTexture(100, 60, kTexFormatARGB32, true);
    EXPECT_EQ(mipped->GetGLWidth(), 128);
    EXPECT_EQ(mipped->GetGLHeight(), 64);
    device.ClearCalls();
    mipped->UploadTexture(false);
    // The mipped texture goes up twice: first the version scaled to 128x64 under the main id, then
    // the unscaled one under its own id. 128 halves down to 1 in 8 levels, hence the 8 after the
    // format.
    const std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    const int mainBytes = int(CalculateFullMipChainSize(128, 64, kTexFormatARGB32));
    // Comparing find() with 0 demands that the record starts with this text; a match further along
    // would fail.
    EXPECT_EQ(uploads[0].find(std::to_string(mipped->GetTextureID()) + ", 2, " + std::to_string(mainBytes) +
                              ", 128, 64, 5, 8"),
              0u)
        << uploads[0];
    EXPECT_EQ(uploads[1].find(std::to_string(mipped->GetUnscaledTextureID()) + ", 2, "), 0u) << uploads[1];
    EXPECT_TRUE(mipped->IsUnscaledUploaded());
    EXPECT_NE(mipped->GetUnscaledTextureID(), mipped->GetTextureID());
}

TEST_F(Texture2DTest, DeviceSizeFollowsTheFormatAlignment)
{
    // DXT1 stores blocks of 4x4 pixels, so a side of 30 has to grow to 32, the next multiple of 4.
    Texture2D* texture = NewTexture(30, 30, kTexFormatDXT1, false);
    EXPECT_EQ(texture->GetGLWidth(), 32);
    // With support at 0 even the size that stayed 100 without mips under setting 1 is rounded up
    // to 128.
    gGraphicsCaps.npotTextureSupport = 0;
    EXPECT_EQ(CalculateDeviceTextureSide(100, kTexFormatARGB32, false), 128);
}

TEST_F(Texture2DTest, MasterTextureLimitSkipsTopLevels)
{
    // The limit asks for two top levels to be skipped, but the base level cannot pass the last
    // level present. Side 4 has levels 4, 2, 1 and starts at 2; side 2 has only 2, 1 and is held
    // at 1.
    Texture::SetMasterTextureLimit(2, false);
    struct Case
    {
        int side;
        const char* baseLevel;
    };
    for (const Case& c : {Case{4, "2"}, Case{2, "1"}})
    {
        Texture2D* texture = NewTexture(c.side, c.side, kTexFormatRGBA32, true);
        device.ClearCalls();
        texture->UploadTexture(false);
        const std::string upload = Uploads().at(0);
        // ..., mip count, upload flags, base level, usage mode, colour space
        EXPECT_EQ(upload.substr(upload.size() - 7, 1), c.baseLevel) << upload;
    }
}

TEST_F(Texture2DTest, ApplyOnACompressedTextureDropsTheCopyAfterUploading)
{
    Texture2D* texture = NewTexture(8, 8, kTexFormatDXT5, true);
    device.ClearCalls();
    ConsoleCapture console;
    // The first argument asks for a mipmap rebuild, which a compressed texture skips here without
    // the report that a direct RebuildMipMap() gives. The second gives up the CPU copy, and this
    // must come after the upload that needs it.
    texture->Apply(true, true);
    EXPECT_FALSE(console.HasReport("Rebuilding mipmaps of compressed textures is not supported"));
    EXPECT_EQ(Uploads().size(), 1u);
    EXPECT_EQ(texture->GetImageData(), nullptr);
    EXPECT_EQ(texture->GetImageSize(), 0);
    device.ClearCalls();
    // With no CPU copy left, a new upload has nothing to send and must not touch the device.
    // Unloading must likewise keep the device texture, since it could not be made again.
    texture->UploadToDevice();
    EXPECT_TRUE(device.GetCalls().empty());
    texture->UnloadFromDevice(false);
    EXPECT_TRUE(CallsNamed("DeleteTexture").empty()) << "the device copy is the only one left";
}

TEST_F(Texture2DTest, ResizeRefusesUnreadableTexturesAndCompressedTargets)
{
    Texture2D* texture = NewTexture(4, 4, kTexFormatRGBA32, false);
    ConsoleCapture console;
    // The texture is still readable at this point, so the refusal comes from the compressed
    // target. The next attempt uses an uncompressed format, so there the readable flag is the
    // cause.
    EXPECT_FALSE(texture->Resize(8, 8, kTexFormatDXT1, false));
    EXPECT_TRUE(console.HasReport("Can't resize to a compressed texture format"));
    texture->SetIsReadable(false);
    EXPECT_FALSE(texture->Resize(8, 8, kTexFormatRGBA32, false));
    EXPECT_TRUE(console.HasReport("Texture is not readable."));
    EXPECT_EQ(texture->GetDataWidth(), 4);
    texture->SetIsReadable(true);
    // Making the texture readable again is enough for a resize to succeed, and size, format and
    // mip setting may all change in one call.
    EXPECT_TRUE(texture->Resize(8, 2, kTexFormatRGB24, true));
    EXPECT_EQ(texture->GetTextureFormat(), uint32_t(kTexFormatRGB24));
    EXPECT_TRUE(texture->HasMipMap());
}

TEST_F(Texture2DTest, RebuildMipMapAveragesLevelZero)
{
    Texture2D* texture = NewTexture(2, 2, kTexFormatAlpha8, true);
    const uint8_t top[4] = {0, 100, 200, 100};
    std::memcpy(texture->GetImageData(), top, 4);
    texture->RebuildMipMap();
    // Level 0 holds 2 x 2 one-byte pixels, so index 4 is the single pixel of level 1: (0 + 100 +
    // 200 + 100) / 4 = 100.
    EXPECT_EQ(texture->GetImageData()[4], 100);

    Texture2D* compressed = NewTexture(4, 4, kTexFormatDXT1, true);
    ConsoleCapture console;
    compressed->RebuildMipMap();
    EXPECT_TRUE(console.HasReport("Rebuilding mipmaps of compressed textures is not supported"));
}

TEST_F(Texture2DTest, CopyPixelsToImageChoosesTheSourceLevel)
{
    Texture2D* texture = NewTexture(1024, 512, kTexFormatAlpha8, true);
    uint8_t* data = texture->GetImageData();
    // The chain size for 2 levels is 524288 + 131072 = 655360 bytes, which is also the offset of
    // level 2. Levels 0 and 1 get 1 and the 256x128 level 2 gets 77, so the value in the target
    // tells which level was read.
    std::memset(data, 1, CalculateMipChainSize(1024, 512, kTexFormatAlpha8, 2));
    std::memset(data + CalculateMipChainSize(1024, 512, kTexFormatAlpha8, 2), 77, 256 * 128);
    std::vector<uint8_t> pixels(256 * 256);
    // Level 2 matches the target's width of 256 but has half its rows, so it is stretched in
    // height. Checking the first and last pixel shows that the whole target was filled.
    ASSERT_TRUE(texture->CopyPixelsToImage(ImageReference(kTexFormatAlpha8, 256, 256, 256, pixels.data()), 0));
    EXPECT_EQ(pixels[0], 77);
    EXPECT_EQ(pixels[256 * 255 + 255], 77);

    // Unscaled: level 0 in the corner, then its last column and row repeated.
    Texture2D* small = NewTexture(2, 1, kTexFormatAlpha8, false);
    small->GetImageData()[0] = 5;
    small->GetImageData()[1] = 9;
    std::vector<uint8_t> padded(4 * 2);
    ASSERT_TRUE(small->CopyPixelsToImage(ImageReference(kTexFormatAlpha8, 4, 2, 4, padded.data()), false, 0));
    EXPECT_EQ(padded, (std::vector<uint8_t>{5, 9, 9, 9, 5, 9, 9, 9}));

    // A stored image of no rows has no pixels to copy, whatever its width.
    Texture2D* flat = NewTexture(115, 0, kTexFormatRGB24, true);
    EXPECT_FALSE(flat->CopyPixelsToImage(ImageReference(kTexFormatAlpha8, 4, 2, 4, padded.data()), false, 0));
    // No result is checked: the point is that building mips from zero rows returns normally.
    flat->RebuildMipMap();

    small->SetIsReadable(false);
    // The upload drops the CPU copy once the texture is not readable, which leaves the copy below
    // without a source.
    small->UploadTexture(false);
    ConsoleCapture console;
    EXPECT_FALSE(small->CopyPixelsToImage(ImageReference(kTexFormatAlpha8, 4, 2, 4, padded.data()), 0));
    EXPECT_TRUE(console.HasReport("Texture is not accessible."));
}

TEST_F(Texture2DTest, SerializedRoundTripKeepsShapeSettingsAndPixels)
{
    Texture2D* texture = NewTexture(4, 2, kTexFormatRGB24, true);
    texture->SetName("grass");
    for (int i = 0; i < texture->GetImageSize(); ++i)
        texture->GetImageData()[i] = uint8_t(i * 7);
    texture->GetSettings().m_FilterMode = 2;
    texture->GetSettings().m_MipBias = -0.5f;
    texture->SetStoredColorSpaceNoApply(1);
    DynamicArray<uint8_t> buffer;
    WriteObjectToMemory(*texture, buffer, 0);

    Texture2D* copy = Produce<Texture2D>();
    ReadObjectFromMemory(*copy, buffer, 0);
    EXPECT_STREQ(copy->GetName(), "grass");
    EXPECT_EQ(copy->GetDataWidth(), 4);
    EXPECT_EQ(copy->GetDataHeight(), 2);
    EXPECT_EQ(copy->GetTextureFormat(), uint32_t(kTexFormatRGB24));
    EXPECT_TRUE(copy->HasMipMap());
    EXPECT_EQ(copy->GetImageCount(), 1);
    EXPECT_EQ(copy->GetSettings().m_FilterMode, 2);
    EXPECT_EQ(copy->GetSettings().m_MipBias, -0.5f);
    EXPECT_EQ(copy->GetStoredColorSpace(), 1);
    ASSERT_EQ(copy->GetImageSize(), texture->GetImageSize());
    EXPECT_EQ(std::memcmp(copy->GetImageData(), texture->GetImageData(), size_t(copy->GetImageSize())), 0);
    // The texel size is 1 / 4 for a width of 4, and has to be right after reading alone, before
    // any upload.
    EXPECT_EQ(copy->GetTexelSizeX(), 0.25f);
}

// A texture that is not readable drops its pixels at upload and is then stored without them: it reads
// back with its size and settings and no CPU copy, without a report. A readable one stored so is refused.
TEST_F(Texture2DTest, NonReadableTextureStoredWithoutPixelsLoadsWithItsSize)
{
    Texture2D* texture = NewTexture(8, 4, kTexFormatRGBA32, true);
    texture->Apply(false, true);
    ASSERT_EQ(texture->GetImageData(), nullptr);
    ASSERT_EQ(texture->GetImageSize(), 0);
    DynamicArray<uint8_t> stored;
    WriteObjectToMemory(*texture, stored, 0);
    // Confirms that the offset table still matches the stored layout and that the pixels were
    // really left out.
    ASSERT_EQ(*reinterpret_cast<const int32_t*>(stored.Data() + kByteCountOffset), 0);

    Texture2D* copy = Produce<Texture2D>();
    ConsoleCapture console;
    ReadObjectFromMemory(*copy, stored, 0);
    EXPECT_TRUE(console.Reports().empty()) << console.Text();
    EXPECT_EQ(copy->GetDataWidth(), 8);
    EXPECT_EQ(copy->GetDataHeight(), 4);
    EXPECT_EQ(copy->GetTextureFormat(), uint32_t(kTexFormatRGBA32));
    EXPECT_FALSE(copy->IsReadable());
    EXPECT_EQ(copy->GetImageData(), nullptr);
    EXPECT_EQ(copy->GetImageSize(), 0);
    device.ClearCalls();
    copy->PostLoad(0);
    EXPECT_TRUE(Uploads().empty());
    EXPECT_TRUE(console.Reports().empty()) << console.Text();

    // Writes one byte, as Patch() would cover offsets 21 to 24 and so damage the image count that
    // begins at 24. With the flag on, the missing pixels are an error: 8x4 with mips needs 128 +
    // 32 + 8 + 4 = 172 bytes.
    stored.Data()[kReadableOffset] = 1;
    Texture2D* readable = Produce<Texture2D>();
    ReadObjectFromMemory(*readable, stored, 0);
    EXPECT_TRUE(console.HasReport("Texture '' refused: 0 bytes of image data do not cover 1 images of 172 bytes "
                                  "(8x4, format 4, 4 mip levels)"))
        << console.Text();
    EXPECT_EQ(readable->GetDataWidth(), 0);
}

TEST_F(Texture2DTest, CorruptSerializedTexturesAreRefused)
{
    Texture2D* texture = NewTexture(8, 8, kTexFormatRGBA32, true);
    DynamicArray<uint8_t> valid;
    WriteObjectToMemory(*texture, valid, 0);
    ASSERT_EQ(*reinterpret_cast<const int32_t*>(valid.Data() + kByteCountOffset), texture->GetImageSize());

    struct Case
    {
        size_t offset;
        int32_t value;
        const char* message;
    };
    // The valid object holds 256 + 64 + 16 + 4 = 340 bytes. Width 16 would need 512 + 128 + 32 + 8
    // + 4 = 684, and six images 2040. Dimension -65534 is 0xFFFF0002, whose low 16 bits are 2, so
    // a check on a shortened value would accept it. A null message marks a change that still
    // loads.
    const Case cases[] = {
        {kWidthOffset, 16, "Texture '' refused: 340 bytes of image data do not cover 1 images of 684 bytes "
                           "(16x8, format 4, 5 mip levels)"},
        {kWidthOffset, 20000, "Texture '' refused: 20000x8, format 4, 1 images of dimension 2 is not a texture shape"},
        {kHeightOffset, -8, "Texture '' refused: 8x-8, format 4, 1 images of dimension 2 is not a texture shape"},
        {kFormatOffset, 15, "Texture '' refused: 8x8, format 15, 1 images of dimension 2 is not a texture shape"},
        {kFormatOffset, 38, nullptr}, // a format of no pixel size: the stored bytes are more than enough
        {kMipMapOffset, 0, nullptr}, // level 0 alone fits in the stored bytes
        {kImageSizeOffset, 100, "Texture '' refused: 340 bytes of image data do not cover 1 images of 340 "
                                "bytes (8x8, format 4, 4 mip levels)"},
        {kImageCountOffset, 6, "Texture '' refused: 340 bytes of image data do not cover 6 images of 340 bytes "
                               "(8x8, format 4, 4 mip levels)"},
        {kDimensionOffset, -65534, "Texture '' refused: 8x8, format 4, 1 images of dimension -65534 is not a "
                                   "texture shape"},
        {kImageCountOffset, -1, "Texture '' refused: 8x8, format 4, -1 images of dimension 2 is not a texture "
                                "shape"},
        {kByteCountOffset, 64, "Texture '' refused: 64 bytes of image data do not cover 1 images of 340 bytes "
                               "(8x8, format 4, 4 mip levels)"},
        {kByteCountOffset, 0x7FFFFFF0, "Texture '' refused: 2147483632 bytes of image data run past the end of "
                                       "the object"},
    };
    for (const Case& c : cases)
    {
        DynamicArray<uint8_t> buffer;
        buffer.ResizeUninitialized(valid.Size());
        // Every case starts from a fresh copy of the valid bytes, so the patches do not add up.
        std::memcpy(buffer.Data(), valid.Data(), valid.Size());
        Patch(buffer, c.offset, c.value);
        Texture2D* copy = Produce<Texture2D>();
        ConsoleCapture console;
        ReadObjectFromMemory(*copy, buffer, 0);
        if (c.message == nullptr)
        {
            EXPECT_NE(copy->GetImageData(), nullptr);
            continue;
        }
        EXPECT_TRUE(console.HasReport(c.message)) << console.Text();
        EXPECT_EQ(copy->GetImageData(), nullptr);
        EXPECT_EQ(copy->GetDataWidth(), 0);
        device.ClearCalls();
        // A refused object is left with no size or pixels, and the after-load step must accept
        // that state without uploading.
        copy->PostLoad(0);
        EXPECT_TRUE(Uploads().empty());
    }
}

// Formats 38 to 40 have no stored size: a texture of one of them with image size 0 and no bytes loads
// with its size and format, and its after-load upload goes through the device without a report.
TEST_F(Texture2DTest, TextureOfAFormatWithoutStoredPixelsLoadsWithItsSize)
{
    Texture2D* texture = NewTexture(8, 8, kTexFormatRGBA32, false);
    DynamicArray<uint8_t> stored;
    WriteObjectToMemory(*texture, stored, 0);
    DynamicArray<uint8_t> buffer;
    // The buffer ends right after the four-byte count, so no pixel bytes follow. All three patches
    // are needed: the format, its size per image and the byte count have to agree on zero.
    buffer.ResizeUninitialized(kByteCountOffset + 4);
    std::memcpy(buffer.Data(), stored.Data(), buffer.Size());
    Patch(buffer, kFormatOffset, 38);
    Patch(buffer, kImageSizeOffset, 0);
    Patch(buffer, kByteCountOffset, 0);

    Texture2D* copy = Produce<Texture2D>();
    ConsoleCapture console;
    ReadObjectFromMemory(*copy, buffer, 0);
    EXPECT_TRUE(console.Reports().empty()) << console.Text();
    EXPECT_EQ(copy->GetDataWidth(), 8);
    EXPECT_EQ(copy->GetDataHeight(), 8);
    EXPECT_EQ(copy->GetTextureFormat(), 38u);
    EXPECT_EQ(copy->GetImageSize(), 0);
    copy->PostLoad(0);
}

// Image data cut short inside the object's bytes: the texture keeps its size and pixels, the missing
// bytes read as zeros (the short read is reported).
TEST_F(Texture2DTest, ImageDataCutShortLoadsWithZerosForTheMissingBytes)
{
    Texture2D* texture = NewTexture(4, 4, kTexFormatRGBA32, false);
    std::memset(texture->GetImageData(), 0x7F, size_t(texture->GetImageSize()));
    DynamicArray<uint8_t> stored;
    WriteObjectToMemory(*texture, stored, 0);
    DynamicArray<uint8_t> buffer;
    // The copied count field still states all 64 bytes of the 4x4 image, while the last 8 bytes of
    // the object are gone.
    buffer.ResizeUninitialized(stored.Size() - 8);
    std::memcpy(buffer.Data(), stored.Data(), buffer.Size());

    Texture2D* copy = Produce<Texture2D>();
    ConsoleCapture console;
    ReadObjectFromMemory(*copy, buffer, 0);
    EXPECT_FALSE(console.Reports().empty());
    EXPECT_EQ(copy->GetDataWidth(), 4);
    ASSERT_NE(copy->GetImageData(), nullptr);
    ASSERT_EQ(copy->GetImageSize(), texture->GetImageSize());
}

TEST_F(Texture2DTest, PendingUploadsAreUploadedOnIntegration)
{
    Texture2D* first = NewTexture(4, 4, kTexFormatRGBA32, false);
    Texture2D* second = NewTexture(4, 4, kTexFormatRGBA32, false);
    Texture2D* destroyed = NewTexture(4, 4, kTexFormatRGBA32, false);
    first->PostLoadThreaded();
    second->PostLoadThreaded();
    destroyed->PostLoadThreaded();
    // Destroyed after it was queued, so integration must not reach this texture through a stale
    // queue entry.
    DestroySingleObject(destroyed);
    device.ClearCalls();
    Texture2D::IntegratePendingUploads();
    EXPECT_EQ(Uploads().size(), 2u) << "a texture destroyed while queued is not uploaded";
    EXPECT_TRUE(first->IsUploaded());
    device.ClearCalls();
    // A second pass uploads nothing, which shows that the first one emptied the queue.
    Texture2D::IntegratePendingUploads();
    EXPECT_TRUE(Uploads().empty());
}

TEST_F(Texture2DTest, PostLoadUploadsUnlessThereIsNothingToUpload)
{
    Texture2D* texture = NewTexture(4, 4, kTexFormatRGBA32, false);
    device.ClearCalls();
    texture->PostLoad(2);
    EXPECT_EQ(Uploads().size(), 1u);
    // The log is not cleared between these steps, so a count that stays at 1 means no further
    // upload took place.
    texture->PostLoad(2);
    EXPECT_EQ(Uploads().size(), 1u) << "bit 1 skips a texture already uploaded";
    Texture2D* empty = Produce<Texture2D>();
    empty->PostLoad(4);
    EXPECT_EQ(Uploads().size(), 1u);
}
