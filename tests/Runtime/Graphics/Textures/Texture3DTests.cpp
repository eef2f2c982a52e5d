/*
 * Checks volume textures, and the sparse texture type, for size arithmetic, refused shapes,
 * uploads that depend on the device, and loading from serialized bytes. Texture3D is driven in
 * order through Init3D, a fill of its pixels, and then either Apply3D or a write to memory.
 * Refusals come in two kinds: a failed Init3D leaves the existing texture as it was, while a
 * refused load leaves the new object empty. Upload expectations read the same recorded call log as
 * the other texture tests.
 */
#include "TextureTestSupport.h"

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture3D.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Empty on purpose: TEST_F takes the suite name from the fixture class, so this groups the tests
// under their own name.
class Texture3DTest : public TextureTest
{
};

// Offsets in a serialized Texture3D with an empty name.
constexpr size_t kVolumeDepthOffset = 12, kVolumeFormatOffset = 16, kVolumeByteCountOffset = 44;
} // namespace

TEST_F(Texture3DTest, Init3DSizesAndRefusals)
{
    Texture3D* texture = Produce<Texture3D>();
    ASSERT_TRUE(texture->Init3D(16, 16, 16, kTexFormatARGB32, false));
    EXPECT_EQ(texture->GetDataSize(), 16384u);
    ASSERT_TRUE(texture->Init3D(16, 16, 16, kTexFormatARGB32, true));
    // Each level halves all three sides, so it has an eighth of the pixels: 16, 8, 4, 2 and 1
    // cubed, at 4 bytes each, add up to 18724. The second init also shows that a texture can be
    // set up again in place.
    EXPECT_EQ(texture->GetDataSize(), 16384u + 2048u + 256u + 32u + 4u);
    EXPECT_EQ(texture->GetImageData()[0], 0xCD);

    struct Case
    {
        int width, height, depth;
        uint32_t format;
        const char* message;
    };
    // Zero counts as a side that is not a power of two. 2048 is one, so that row gets past the
    // first check and fails on range instead.
    const Case cases[] = {
        {16, 16, 12, kTexFormatARGB32, "Texture3D has non-power of two size"},
        {0, 16, 16, kTexFormatARGB32, "Texture3D has non-power of two size"},
        {16, 16, 16, kTexFormatDXT1, "Invalid texture format for Texture3D"},
        {2048, 1, 1, kTexFormatARGB32, "Texture3D has out of range width / height / depth"},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        EXPECT_FALSE(texture->Init3D(c.width, c.height, c.depth, c.format, false));
        EXPECT_TRUE(console.HasReport(c.message)) << c.width << "x" << c.height << "x" << c.depth;
        EXPECT_EQ(texture->GetDataSize(), 18724u) << "a refused init keeps the texture";
    }
}

TEST_F(Texture3DTest, UploadsOnlyWhereTheDeviceHasVolumeTextures)
{
    Texture3D* texture = Produce<Texture3D>();
    ASSERT_TRUE(texture->Init3D(4, 4, 4, kTexFormatAlpha8, true));
    // Without volume support the apply must skip the upload but keep the pixels, because the same
    // texture is uploaded in full once support is switched on.
    gGraphicsCaps.has3DTexture = false;
    texture->Apply3D(true);
    EXPECT_TRUE(CallsNamed("UploadTexture3D").empty());
    EXPECT_FALSE(texture->IsUploaded());
    gGraphicsCaps.has3DTexture = true;
    texture->Apply3D(false);
    ASSERT_EQ(CallsNamed("UploadTexture3D").size(), 1u);
    // The byte count covers the whole chain of one-byte pixels: 64 for 4x4x4, 8 for 2x2x2 and 1
    // for the last level, which are the three levels in the record.
    EXPECT_EQ(CallsNamed("UploadTexture3D")[0],
              std::to_string(texture->GetTextureID()) + ", " + std::to_string(64 + 8 + 1) + ", 4, 4, 4, 1, 3, 1");
    EXPECT_TRUE(texture->IsUploaded());
    texture->UnloadFromDevice(false);
    EXPECT_EQ(CallsNamed("DeleteTexture").size(), 1u);
}

TEST_F(Texture3DTest, SerializedRoundTripAndRefusedShapes)
{
    Texture3D* texture = Produce<Texture3D>();
    ASSERT_TRUE(texture->Init3D(2, 2, 4, kTexFormatAlpha8, false));
    for (uint32_t i = 0; i < texture->GetDataSize(); ++i)
        texture->GetImageData()[i] = uint8_t(i + 1);
    DynamicArray<uint8_t> valid;
    WriteObjectToMemory(*texture, valid, 0);
    Texture3D* copy = Produce<Texture3D>();
    ReadObjectFromMemory(*copy, valid, 0);
    ASSERT_EQ(copy->GetDataSize(), 16u);
    EXPECT_EQ(copy->GetDepth(), 4);
    EXPECT_EQ(std::memcmp(copy->GetImageData(), texture->GetImageData(), 16), 0);

    struct Case
    {
        size_t offset;
        int32_t value;
    };
    // The valid object has 2 x 2 x 4 = 16 bytes. Depth 8 would need 32, a count of 8 is too small,
    // and 0x7FFFFFF0 runs past the end of the buffer.
    for (const Case& c : {Case{kVolumeDepthOffset, 8}, Case{kVolumeDepthOffset, 4096}, Case{kVolumeFormatOffset, 10},
                          Case{kVolumeByteCountOffset, 8}, Case{kVolumeByteCountOffset, 0x7FFFFFF0}})
    {
        DynamicArray<uint8_t> buffer;
        buffer.ResizeUninitialized(valid.Size());
        std::memcpy(buffer.Data(), valid.Data(), valid.Size());
        std::memcpy(buffer.Data() + c.offset, &c.value, 4);
        Texture3D* refused = Produce<Texture3D>();
        ConsoleCapture console;
        ReadObjectFromMemory(*refused, buffer, 0);
        // Exactly one line is required, so a bad object may not be reported twice on its way out.
        EXPECT_EQ(console.LinesContaining("Texture3D '' refused"), 1) << c.offset << " " << c.value;
        EXPECT_EQ(refused->GetImageData(), nullptr);
        EXPECT_EQ(refused->GetDataSize(), 0u);
    }
}

TEST_F(Texture3DTest, SparseTextureIsALoadableShape)
{
    SparseTexture* sparse = Produce<SparseTexture>();
    EXPECT_EQ(sparse->GetDimension(), 2);
    EXPECT_FALSE(sparse->HasMipMap());
    DynamicArray<uint8_t> buffer;
    WriteObjectToMemory(*sparse, buffer, 0);
    const int32_t mipCount = 3;
    // Offset 12 holds the mip count in this type, where a Texture3D keeps its depth. Changing the
    // stored bytes gives the copy 3 levels, while the source had no mips.
    std::memcpy(buffer.Data() + 12, &mipCount, 4);
    SparseTexture* copy = Produce<SparseTexture>();
    ReadObjectFromMemory(*copy, buffer, 0);
    EXPECT_TRUE(copy->HasMipMap());
    EXPECT_EQ(copy->CountMipmaps(), 3);
    EXPECT_FALSE(copy->CopyPixelsToImage(ImageReference(), 0));
}
