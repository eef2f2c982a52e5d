/*
 * Checks what a procedural texture sends to the graphics device and which state it ends up in. The
 * recording device keeps each call as text, and the tests compare that text with a line built by
 * the fixture's helper. Pixels reach the texture in two ways: baked data that was set or read from
 * storage and goes out with PostLoad or UploadToDevice, and generated output handed to
 * UploadOutput. A load without usable baked data falls back to a placeholder. The record of the
 * last uploaded shape decides whether the device texture is reused.
 */
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class ProceduralTextureTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        // The class table can already hold the class from an earlier test in the same process, so
        // it is registered only when it is not there yet.
        if (GetClassInfo(ProceduralTexture::kClassID) == nullptr)
            ProceduralTexture::RegisterClass();
        InitializeEngineClasses();
    }

    // Builds the text expected for one 2D upload. The texture ID and usage mode are read when the
    // helper is called, so it has to run while both still have the values the upload uses. In
    // these tests flags are 1 when the device texture is made anew and 0 when an existing one is
    // refilled.
    std::string Upload2D(const ProceduralTexture& texture, int size, int width, int height, int format, int mips,
                         int flags, int firstMip) const
    {
        return std::to_string(texture.GetTextureID()) + ", 2, " + std::to_string(size) + ", " +
               std::to_string(width) + ", " + std::to_string(height) + ", " + std::to_string(format) + ", " +
               std::to_string(mips) + ", " + std::to_string(flags) + ", " + std::to_string(firstMip) + ", " +
               std::to_string(texture.GetUsageMode()) + ", 0";
    }
};

// Offset of "Format" in a stored texture with an empty name: name, material reference, texture UID, Type,
// AlphaSource, alpha-source UID, the aligned grayscale flag, m_Mipmaps.
constexpr size_t kStoredFormatOffset = 4 + 8 + 8 + 4 + 4 + 8 + 4 + 4;
} // namespace

TEST_F(ProceduralTextureTest, LoadedWithoutBakedDataShowsThePlaceholder)
{
    ProceduralTexture* texture = Produce<ProceduralTexture>();
    texture->PostLoad(0);
    // The placeholder is a single pixel of 4 bytes in format 5. It does not count as data, which
    // is why width and height stay 0 and no pixels can be copied out.
    EXPECT_EQ(CallsNamed("UploadTexture2D"), std::vector<std::string>{Upload2D(*texture, 4, 1, 1, 5, 1, 1, 0)});
    EXPECT_EQ(texture->GetState(), ProceduralTexture::kStatePlaceholder);
    EXPECT_EQ(texture->GetDataWidth(), 0);
    EXPECT_EQ(texture->GetDataHeight(), 0);
    EXPECT_EQ(texture->GetTextureFormat(), 33u);
    EXPECT_FALSE(texture->CopyPixelsToImage(ImageReference(), 0));

    // A second post-load keeps what is shown; releasing deletes the device texture once.
    texture->PostLoad(0);
    EXPECT_EQ(device.CountCalls("UploadTexture2D"), 1);
    texture->UnloadFromDevice(false);
    texture->UnloadFromDevice(false);
    EXPECT_EQ(device.CountCalls("DeleteTexture"), 1);
    EXPECT_EQ(texture->GetState(), ProceduralTexture::kStateNone);
    EXPECT_EQ(texture->GetTextureFlags() & ProceduralTexture::kFlagHasDeviceTexture, 0u);
}

TEST_F(ProceduralTextureTest, GeneratedOutputsReuseTheDeviceTextureOfTheSameShape)
{
    ProceduralTexture* texture = Produce<ProceduralTexture>();
    texture->SetFormat(1);
    texture->UpdateFormat();
    ASSERT_EQ(texture->GetTextureFormat(), 4u);
    // The longer side halves from 256 down to 1 in nine levels, so this buffer covers the whole
    // chain that UploadOutput assumes for a mip count of 0.
    std::vector<uint8_t> pixels(CalculateMipChainSize(256, 128, 4, 9));
    SubstanceOutputData output{pixels.data(), 256, 128, 0, 0, 0, 0};

    texture->UploadOutput(output);
    // The resolved count is written back into the caller's structure, so the second upload passes
    // 9 instead of 0 and still matches the recorded shape.
    EXPECT_EQ(output.mipCount, 9) << "a mip count of 0 is the whole chain";
    const int chain = int(pixels.size());
    texture->UploadOutput(output);
    const std::vector<std::string> expected{Upload2D(*texture, chain, 256, 128, 4, 9, 1, 0),
                                            Upload2D(*texture, chain, 256, 128, 4, 9, 0, 0)};
    EXPECT_EQ(CallsNamed("UploadTexture2D"), expected);
    EXPECT_EQ(device.CountCalls("DeleteTexture"), 0);
    EXPECT_EQ(texture->GetState(), ProceduralTexture::kStateGenerated);
    EXPECT_EQ(texture->GetDataWidth(), 256);
    EXPECT_EQ(texture->CountMipmaps(), 9);
    EXPECT_TRUE(texture->HasMipMap());

    // Another shape re-creates the texture; the mip limit skips levels but never the last one.
    Texture::SetMasterTextureLimit(2, false);
    SubstanceOutputData single{pixels.data(), 64, 64, 0, 0, 1, 0};
    texture->UploadOutput(single);
    // Going from 256 by 128 with nine levels to 64 by 64 with one cannot reuse the device texture,
    // so the old one is deleted before the new upload.
    EXPECT_EQ(device.CountCalls("DeleteTexture"), 1);
    EXPECT_EQ(CallsNamed("UploadTexture2D").back(), Upload2D(*texture, 64 * 64 * 4, 64, 64, 4, 1, 1, 0));
    EXPECT_FALSE(texture->HasMipMap());
    SubstanceOutputData chained{pixels.data(), 64, 64, 0, 0, 7, 0};
    texture->UploadOutput(chained);
    // With a limit of 2 the seven-level chain starts at level 2, while the single level above had
    // to start at 0. The byte count is still that of all seven levels.
    EXPECT_EQ(CallsNamed("UploadTexture2D").back(),
              Upload2D(*texture, int(CalculateMipChainSize(64, 64, 4, 7)), 64, 64, 4, 7, 1, 2));

    // After a reset of the upload record even the same shape is uploaded anew.
    texture->ResetUploadParameters();
    EXPECT_EQ(texture->GetUploadedParameters(), TextureParameters());
    texture->UploadOutput(chained);
    EXPECT_EQ(CallsNamed("UploadTexture2D").back(),
              Upload2D(*texture, int(CalculateMipChainSize(64, 64, 4, 7)), 64, 64, 4, 7, 1, 2));
}

TEST_F(ProceduralTextureTest, StoredFormRoundTripsAndLoadsItsBakedData)
{
    ProceduralTexture* texture = Produce<ProceduralTexture>();
    texture->SetSubstanceTextureUID(0x1122334455667788ull);
    // The linked UID replaces the low 32 bits only: 55667788 becomes AABBCCDD, and the high half
    // 11223344 remains as the package UID.
    texture->SetLinkedUID(0xAABBCCDD);
    EXPECT_EQ(texture->GetSubstanceTextureUID(), 0x11223344AABBCCDDull);
    EXPECT_EQ(texture->GetPackageUID(), 0x11223344u);
    texture->SetType(3);
    texture->SetAlphaSource(2);
    texture->SetAlphaSourceUID(0x0000000500000006ull);
    texture->SetAlphaSourceIsGrayscale(false);
    texture->SetMipmaps(1);
    texture->SetFormat(2);
    texture->SetMaterialInstanceID(0);
    texture->SetUsageMode(3);
    texture->SetStoredColorSpace(1);
    std::vector<uint8_t> baked(CalculateMipChainSize(4, 2, 5, 3));
    for (size_t i = 0; i < baked.size(); ++i)
        baked[i] = uint8_t(i * 7);
    // The parameters are width, height, mip count and format, so this is 4 by 2 with three levels
    // (4x2, 2x1, 1x1) in format 5.
    texture->SetBakedData(baked, TextureParameters{4, 2, 3, 5});

    DynamicArray<uint8_t> stored;
    WriteObjectToMemory(*texture, stored, 0);
    int32_t storedFormat = 0;
    // Reading the 2 set above proves that the offset points at the format, since the loop at the
    // end overwrites the bytes there.
    std::memcpy(&storedFormat, stored.Data() + kStoredFormatOffset, 4);
    ASSERT_EQ(storedFormat, 2);

    ProceduralTexture* copy = Produce<ProceduralTexture>();
    ReadObjectFromMemory(*copy, stored, 0);
    EXPECT_EQ(copy->GetSubstanceTextureUID(), 0x11223344AABBCCDDull);
    EXPECT_EQ(copy->GetType(), 3);
    EXPECT_EQ(copy->GetAlphaSource(), 2);
    EXPECT_EQ(copy->GetAlphaSourceUID(), 0x0000000500000006ull);
    EXPECT_FALSE(copy->IsAlphaSourceGrayscale());
    EXPECT_EQ(copy->GetMipmaps(), 1);
    EXPECT_EQ(copy->GetFormat(), 2);
    EXPECT_EQ(copy->GetBakedData(), baked);
    EXPECT_EQ(copy->GetBakedParameters(), (TextureParameters{4, 2, 3, 5}));
    EXPECT_EQ(copy->GetStoredColorSpace(), 1);

    // Loading uploads the baked pixels (with the stored usage mode), drops the CPU copy and then settles the
    // formats.
    const std::string bakedUpload = Upload2D(*copy, int(baked.size()), 4, 2, 5, 3, 1, 0);
    copy->PostLoad(0);
    EXPECT_EQ(CallsNamed("UploadTexture2D"), std::vector<std::string>{bakedUpload});
    EXPECT_EQ(copy->GetState(), ProceduralTexture::kStateBaked);
    // Only the pixels are released. The recorded shape stays, so the size of the baked image is
    // still known after the load.
    EXPECT_TRUE(copy->GetBakedData().empty());
    EXPECT_EQ(copy->GetBakedParameters().width, 4);
    EXPECT_EQ(copy->GetUploadedParameters(), (TextureParameters{4, 2, 3, 5}));
    EXPECT_EQ(copy->GetUsageMode(), 4);
    EXPECT_EQ(copy->GetTextureFormat(), 32u);

    // A stored format out of range reads as 0.
    for (int32_t wild : {7, -1, 4})
    {
        std::memcpy(stored.Data() + kStoredFormatOffset, &wild, 4);
        ProceduralTexture* remapped = Produce<ProceduralTexture>();
        ReadObjectFromMemory(*remapped, stored, 0);
        EXPECT_EQ(remapped->GetFormat(), 0) << wild;
        remapped->UpdateFormat();
        EXPECT_EQ(remapped->GetTextureFormat(), 33u) << wild;
    }
}

TEST_F(ProceduralTextureTest, BakedDataShorterThanItsShapeShowsThePlaceholder)
{
    struct Case
    {
        size_t bytes;
        TextureParameters parameters;
    };
    // Each entry breaks one condition. The 64 bytes are just enough for one 4 by 4 level at 4
    // bytes a pixel, so the last two fail on the format and the negative width, not on a lack of
    // bytes.
    const Case cases[] = {
        {CalculateMipChainSize(8, 8, 5, 4) - 1, {8, 8, 4, 5}}, // one byte short of the chain
        {64, {4, 4, 9, 5}},                                    // more levels than the shape has
        {64, {4, 4, 1, 60}},                                   // no valid format
        {64, {-4, 4, 1, 5}},
    };
    for (const Case& c : cases)
    {
        ProceduralTexture* texture = Produce<ProceduralTexture>();
        texture->SetBakedData(std::vector<uint8_t>(c.bytes), c.parameters);
        // A fresh capture for each case keeps the expected count at one message per texture.
        ConsoleCapture console;
        texture->PostLoad(0);
        EXPECT_EQ(console.LinesContaining("the baked data does not match its recorded size"), 1) << c.bytes;
        EXPECT_EQ(texture->GetState(), ProceduralTexture::kStatePlaceholder);
        EXPECT_EQ(CallsNamed("UploadTexture2D").back(), Upload2D(*texture, 4, 1, 1, 5, 1, 1, 0));
    }
}

TEST_F(ProceduralTextureTest, DeviceResetUploadsKeptBakedDataOnly)
{
    ProceduralTexture* generated = Produce<ProceduralTexture>();
    generated->UploadToDevice();
    EXPECT_EQ(device.CountCalls("UploadTexture2D"), 0) << "without baked data the material regenerates";

    ProceduralTexture* baked = Produce<ProceduralTexture>();
    // 2 by 2 pixels in format 4 take exactly the 16 bytes given, so the data matches its shape and
    // is accepted.
    baked->SetBakedData(std::vector<uint8_t>(16), TextureParameters{2, 2, 1, 4});
    baked->UploadToDevice();
    EXPECT_EQ(CallsNamed("UploadTexture2D"), std::vector<std::string>{Upload2D(*baked, 16, 2, 2, 4, 1, 1, 0)});
    EXPECT_EQ(baked->GetState(), ProceduralTexture::kStateBaked);
    EXPECT_FALSE(baked->HasMipMap());
    // The dropped pixels of an object that is not from a file cannot come back.
    baked->UnloadFromDevice(false);
    // The first upload gave up the CPU copy, so this call finds nothing to send and the count
    // stays at 1.
    baked->UploadToDevice();
    EXPECT_EQ(device.CountCalls("UploadTexture2D"), 1);
}

TEST_F(ProceduralTextureTest, TakesPartInAnisotropyChangesButNotInTextureWideReloads)
{
    ProceduralTexture* texture = Produce<ProceduralTexture>();
    texture->PostLoad(0);
    device.ClearCalls();
    // The quality walk re-applies the settings of every texture, procedural ones included.
    Texture::SetAnisotropicMode(2);
    EXPECT_EQ(device.CountCalls("SetTextureParams"), 1);
    Texture::SetAnisotropicMode(1);
    // Cleared after the mode is set back, so that the reload check starts from an empty record.
    device.ClearCalls();
    // The reloads leave procedural textures to their own refresh.
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_EQ(device.CountCalls("DeleteTexture"), 0);
    Texture::SetMasterTextureLimit(0, false);
}
