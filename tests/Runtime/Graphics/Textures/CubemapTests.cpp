/*
 * Checks how cube maps are set up, uploaded and serialized, using a recording device and captured
 * console messages. Faces must be square with power-of-two sides, and there are six of them
 * whatever count the caller passes. The serialization tests write an object to memory and read it
 * into a fresh cube map, once with matching data and once with data of another shape.
 */
#include "TextureTestSupport.h"

#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class CubemapTest : public TextureTest
{
};
} // namespace

TEST_F(CubemapTest, InitTextureNeedsSquarePowerOfTwoFacesAndMakesSix)
{
    Cubemap* cube = Produce<Cubemap>();
    ConsoleCapture console;
    // Each bad size breaks one rule only: 48x48 is square but no power of two, 64x32 has powers of
    // two but is not square.
    EXPECT_FALSE(cube->InitTexture(48, 48, kTexFormatRGBA32, 0, 6));
    EXPECT_TRUE(console.HasReport("Texture has non-power of two size"));
    EXPECT_FALSE(cube->InitTexture(64, 32, kTexFormatRGBA32, 0, 6));
    EXPECT_TRUE(console.HasReport("Cubemap faces must be square"));
    // One image is asked for here, and six are made all the same.
    ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, 1, 1));
    EXPECT_EQ(cube->GetImageCount(), 6);
    // The image size covers one face with its mip levels: 16x16 down to 1x1 is 341 texels, or 1364
    // bytes at four bytes each.
    EXPECT_EQ(cube->GetImageSize(), int(CalculateFullMipChainSize(16, 16, kTexFormatRGBA32)));
    EXPECT_EQ(cube->GetDimension(), 4);
}

TEST_F(CubemapTest, UploadSendsSixFacesAndClamps)
{
    Cubemap* cube = Produce<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, 1, 6));
    EXPECT_EQ(cube->GetSettings().m_WrapMode, 0);
    // Calls recorded during set-up are dropped, so that just the upload is counted below.
    device.ClearCalls();
    cube->UploadTexture(false);
    const int face = int(CalculateFullMipChainSize(16, 16, kTexFormatRGBA32));
    const std::vector<std::string> uploads = CallsNamed("UploadTextureCube");
    ASSERT_EQ(uploads.size(), 1u);
    // All faces go in a single call: 6 * 1364 = 8184 bytes in total, 1364 per face. The 5 agrees
    // with the levels 16, 8, 4, 2 and 1.
    EXPECT_EQ(uploads[0], std::to_string(cube->GetTextureID()) + ", " + std::to_string(6 * face) + ", " +
                              std::to_string(face) + ", 16, 4, 5, 1, 0");
    // The upload itself changes the wrap mode from 0 to 1; the setting is not only adjusted on the
    // device.
    EXPECT_EQ(cube->GetSettings().m_WrapMode, 1);
    EXPECT_TRUE(cube->IsUploaded());
}

TEST_F(CubemapTest, RebuildMipMapRefusesCompressedFaces)
{
    Cubemap* cube = Produce<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatDXT1, 1, 6));
    ConsoleCapture console;
    cube->RebuildMipMap();
    EXPECT_TRUE(console.HasReport("Rebuilding mipmaps of compressed textures is not supported"));
}

TEST_F(CubemapTest, SerializedRoundTripKeepsFacesAndSourceTextures)
{
    Cubemap* cube = Produce<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatAlpha8, 0, 6));
    // The bytes run from 0 to 95 without repeating, so a lost or swapped face shows up in the
    // comparison.
    for (int i = 0; i < 6 * 16; ++i)
        cube->GetImageData()[i] = uint8_t(i);
    DynamicArray<uint8_t> buffer;
    WriteObjectToMemory(*cube, buffer, 0);
    Cubemap* copy = Produce<Cubemap>();
    ReadObjectFromMemory(*copy, buffer, 0);
    EXPECT_EQ(copy->GetImageCount(), 6);
    // There is an entry for each face even though no source texture was ever assigned.
    EXPECT_EQ(copy->GetSourceTextures().size(), 6u);
    ASSERT_NE(copy->GetImageData(), nullptr);
    EXPECT_EQ(std::memcmp(copy->GetImageData(), cube->GetImageData(), 6 * 16), 0);
}

TEST_F(CubemapTest, SerializedCubemapsNeedSixSquareFaces)
{
    // A 2D texture's data read as a cube map: one face cannot become six.
    Texture2D* flat = Produce<Texture2D>();
    ASSERT_TRUE(flat->InitTexture(4, 4, kTexFormatAlpha8, 0, 1));
    DynamicArray<uint8_t> buffer;
    WriteObjectToMemory(*flat, buffer, 0);
    // The cube map reader expects a list of source textures after the texture data, which a 2D
    // texture does not write. An empty list is appended so that the shape is what gets refused.
    const uint32_t noSources = 0;
    const size_t end = buffer.Size();
    buffer.ResizeUninitialized(end + 4);
    std::memcpy(buffer.Data() + end, &noSources, 4);
    Cubemap* cube = Produce<Cubemap>();
    ConsoleCapture console;
    ReadObjectFromMemory(*cube, buffer, 0);
    EXPECT_TRUE(console.HasReport("Texture '' refused: 4x4, format 1, 1 images of dimension 2 is not a texture shape"))
        << console.Text();
    // A refused read leaves the cube map without pixels instead of with a single face.
    EXPECT_EQ(cube->GetImageData(), nullptr);
}
