/*
 * Tests encoding images to PNG and JPEG, decoding them into textures, and the loader that picks a
 * decoder for unknown bytes. Most tests encode a texture in memory, decode the bytes into a second
 * texture of another size or format, and compare pixels, whose rows count from the bottom of the
 * picture. ReadPngHeader and WritePng call libpng directly, so headers and unusual inputs do not
 * depend on the code under test. Damaged input is made by cutting or patching valid files. The
 * last test drives the JPEG memory source by hand through libjpeg's callbacks.
 */
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"

#include "Runtime/Graphics/Image/ImageFiles.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/JpegMemorySource.h"
#include "Runtime/Graphics/Image/PixelFormat.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace
{
class ImageFilesTest : public TextureTest
{
protected:
    // Creates a texture of the given size and format for a test to fill or to decode into. EXPECT
    // is used because a gtest ASSERT cannot leave a function that returns a value.
    Texture2D* NewTexture(int width, int height, uint32_t format)
    {
        Texture2D* texture = Produce<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, 0, 1));
        return texture;
    }
};

// The header fields of a PNG file.
struct PngHeader
{
    uint32_t width = 0, height = 0;
    // The default is -1 because 0 is a real colour type, PNG_COLOR_TYPE_GRAY. A header that could
    // not be read therefore matches no expected type.
    int bitDepth = 0, colourType = -1;
};

// Read cursor handed to libpng as its io pointer. It does not own the bytes, which must outlive
// the reading, and position stays at or below their size.
struct PngMemoryReader
{
    const std::vector<uint8_t>* bytes;
    size_t position;
};

// Reads as far as the header chunks, without decoding pixels. An error in libpng jumps back to the
// setjmp, skips the block and returns the defaults: size 0 and colour type -1.
PngHeader ReadPngHeader(const std::vector<uint8_t>& bytes)
{
    PngHeader header;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngMemoryReader reader{&bytes, 0};
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t length) {
            PngMemoryReader* r = static_cast<PngMemoryReader*>(png_get_io_ptr(p));
            // Written as a subtraction so that a large length cannot overflow a sum; position does
            // not exceed the size, so the difference cannot wrap. png_error does not return, so
            // the copy below is not reached.
            if (length > r->bytes->size() - r->position)
                png_error(p, "short");
            std::memcpy(out, r->bytes->data() + r->position, length);
            r->position += length;
        });
        png_read_info(png, info);
        header.width = png_get_image_width(png, info);
        header.height = png_get_image_height(png, info);
        header.bitDepth = png_get_bit_depth(png, info);
        header.colourType = png_get_color_type(png, info);
    }
    // Reached after success and after a jump alike, so the structures are released either way.
    png_destroy_read_struct(&png, &info, nullptr);
    return header;
}

// A PNG written directly with the library: rows given top row first.
std::vector<uint8_t> WritePng(int width, int height, int bitDepth, int colourType,
                              const std::vector<std::vector<uint8_t>>& rows, double gamma = 0.0)
{
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Errors raised by any libpng call in this block come back here with a nonzero value, which
    // skips the rest.
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_set_write_fn(
            png, &bytes,
            [](png_structp p, png_bytep data, png_size_t length) {
                // libpng hands over the file in pieces of varying length, so each one is appended.
                // There is nothing to flush, hence the null last argument.
                auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                out->insert(out->end(), data, data + length);
            },
            nullptr);
        png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // A gamma of 0 stands for a file without a gAMA chunk. The value has to be set before
        // png_write_info, which writes the chunks that precede the pixels.
        if (gamma > 0.0)
            png_set_gAMA(png, info, gamma);
        png_write_info(png, info);
        // `rows` must hold `height` entries, each packed to the bit depth: four 2-bit pixels take
        // one byte.
        for (const std::vector<uint8_t>& row : rows)
            png_write_row(png, row.data());
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// An RGB24 image whose top file row (the texture's last row) is red and the rest blue-ish gradients.
void FillPattern(Texture2D& texture)
{
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    // Formats other than RGB24 are taken to have 4 bytes per pixel, so callers must not pass a
    // 2-byte or 1-byte format.
    const int bpp = texture.GetTextureFormat() == kTexFormatRGB24 ? 3 : 4;
    uint8_t* pixels = texture.GetImageData();
    // Each byte is x * 16 + y * 4 + c * 60 modulo 256; x = 1, y = 2, c = 1 gives 84. Neighbouring
    // rows, columns and channels differ, so a flipped image or swapped channels cannot compare
    // equal.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bpp; ++c)
                pixels[(y * width + x) * bpp + c] = uint8_t((x * 16 + y * 4 + c * 60) & 0xFF);
}
} // namespace

TEST_F(ImageFilesTest, PngRoundTripKeepsEveryPixelAndTheRowOrder)
{
    // The sides differ, so a mix-up of width and height would show as well.
    Texture2D* source = NewTexture(7, 5, kTexFormatRGBA32);
    FillPattern(*source);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(source->EncodeToPNG(bytes));
    const PngHeader header = ReadPngHeader(bytes);
    EXPECT_EQ(header.width, 7u);
    EXPECT_EQ(header.height, 5u);
    EXPECT_EQ(header.colourType, PNG_COLOR_TYPE_RGB_ALPHA);

    // Starts with the wrong size and format on purpose: the loader has to set up the texture anew
    // from the file.
    Texture2D* decoded = NewTexture(2, 2, kTexFormatRGB24);
    ASSERT_TRUE(LoadPNGIntoTexture(*decoded, bytes.data(), bytes.size()));
    ASSERT_EQ(decoded->GetTextureFormat(), uint32_t(kTexFormatARGB32));
    ASSERT_EQ(decoded->GetDataWidth(), 7);
    ASSERT_EQ(decoded->GetDataHeight(), 5);
    // RGBA32 source pixel (r, g, b, a) comes back as ARGB32 (a, r, g, b) at the same texture row.
    for (int i = 0; i < 7 * 5; ++i)
    {
        const uint8_t* s = source->GetImageData() + i * 4;
        const uint8_t* d = decoded->GetImageData() + i * 4;
        ASSERT_EQ(d[0], s[3]) << i;
        ASSERT_EQ(d[1], s[0]) << i;
        ASSERT_EQ(d[2], s[1]) << i;
        ASSERT_EQ(d[3], s[2]) << i;
    }
}

TEST_F(ImageFilesTest, PngColourTypeFollowsTheSourceFormat)
{
    struct Case
    {
        uint32_t format;
        int colourType;
    };
    // A format without alpha is written as RGB and one with alpha as RGBA. Alpha8 counts as the
    // latter, since plain RGB would lose its one channel.
    const Case cases[] = {
        {kTexFormatRGB24, PNG_COLOR_TYPE_RGB},   {kTexFormatRGB565, PNG_COLOR_TYPE_RGB},
        {kTexFormatBGR24, PNG_COLOR_TYPE_RGB},   {kTexFormatARGB32, PNG_COLOR_TYPE_RGB_ALPHA},
        {kTexFormatAlpha8, PNG_COLOR_TYPE_RGB_ALPHA},
    };
    for (const Case& c : cases)
    {
        // Sized for the widest case, 4 bytes per pixel; narrower formats use the front part
        // through their own row length.
        std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodeImageToPNG(ImageReference(c.format, 4, 4, 4 * GetBytesPerPixel(c.format), pixels.data()), bytes))
            << c.format;
        EXPECT_EQ(ReadPngHeader(bytes).colourType, c.colourType) << c.format;
    }
}

TEST_F(ImageFilesTest, BgrImagesAreWrittenWithTrueColours)
{
    // One BGR24 pixel: blue 10, green 20, red 30.
    uint8_t bgr[3] = {10, 20, 30};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(kTexFormatBGR24, 1, 1, 3, bgr), bytes));
    Texture2D* decoded = NewTexture(1, 1, kTexFormatARGB32);
    ASSERT_TRUE(LoadPNGIntoTexture(*decoded, bytes.data(), bytes.size()));
    // Decoded pixels are A, R, G, B. Had the encoder copied the bytes unswapped, red would read 10
    // here and blue 30. The source has no alpha, so it comes back as 255.
    const uint8_t* argb = decoded->GetImageData();
    EXPECT_EQ(argb[0], 255);
    EXPECT_EQ(argb[1], 30);
    EXPECT_EQ(argb[2], 20);
    EXPECT_EQ(argb[3], 10);
}

TEST_F(ImageFilesTest, JpegRoundTripIsCloseAndKeepsTheRowOrder)
{
    Texture2D* source = NewTexture(16, 16, kTexFormatRGB24);
    // Bottom half red, top half green: a row swap would be plain.
    uint8_t* pixels = source->GetImageData();
    // Row 0 is the bottom of the picture. Red and green differ by 200 between the halves, far more
    // than the tolerance of 24 below, so a vertical flip cannot pass.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint8_t* p = pixels + (y * 16 + x) * 3;
            p[0] = y < 8 ? 220 : 20;
            p[1] = y < 8 ? 20 : 220;
            p[2] = 40;
        }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(source->EncodeToJPG(bytes, 95));
    // Has to stop the test when it fails, since the next two lines index the first bytes. 0xFF
    // 0xD8 is the marker that opens a JPEG file.
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);

    Texture2D* decoded = NewTexture(16, 16, kTexFormatRGB24);
    ASSERT_TRUE(LoadJPEGIntoTexture(*decoded, bytes.data(), bytes.size()));
    ASSERT_EQ(decoded->GetDataWidth(), 16);
    // Away from the edge between the halves, which chroma subsampling blurs.
    for (int y : {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15})
        for (int i = y * 16 * 3; i < (y + 1) * 16 * 3; ++i)
            ASSERT_NEAR(decoded->GetImageData()[i], pixels[i], 24) << i;
}

TEST_F(ImageFilesTest, GreyTwoBitPngExpandsToOpaqueArgb)
{
    // Four pixels with the 2-bit values 0, 1, 2, 3 in one byte.
    const std::vector<uint8_t> bytes = WritePng(4, 1, 2, PNG_COLOR_TYPE_GRAY, {{0x1B}});
    Texture2D* texture = NewTexture(1, 1, kTexFormatRGB24);
    ASSERT_TRUE(LoadPNGIntoTexture(*texture, bytes.data(), bytes.size()));
    // Two bits reach 3, so a value is scaled by 255 / 3 = 85. The byte 0x1B is 00 01 10 11 in
    // binary, leftmost pixel first.
    const uint8_t expected[4] = {0, 85, 170, 255};
    for (int x = 0; x < 4; ++x)
    {
        // The decoded texture has 4 bytes per pixel although it was created as RGB24: alpha first,
        // then the grey value in all three colours.
        const uint8_t* p = texture->GetImageData() + x * 4;
        EXPECT_EQ(p[0], 255) << x;
        EXPECT_EQ(p[1], expected[x]) << x;
        EXPECT_EQ(p[2], expected[x]) << x;
        EXPECT_EQ(p[3], expected[x]) << x;
    }
}

TEST_F(ImageFilesTest, GammaChunkCorrectsAndItsAbsenceDoesNot)
{
    const std::vector<uint8_t> plain = WritePng(1, 1, 8, PNG_COLOR_TYPE_RGB, {{128, 128, 128}});
    // The pixel is the same in both files, so the gamma chunk alone can account for a different
    // result.
    const std::vector<uint8_t> withGamma = WritePng(1, 1, 8, PNG_COLOR_TYPE_RGB, {{128, 128, 128}}, 1.0);
    Texture2D* texture = NewTexture(1, 1, kTexFormatARGB32);
    ASSERT_TRUE(LoadPNGIntoTexture(*texture, plain.data(), plain.size()));
    EXPECT_EQ(texture->GetImageData()[1], 128);
    ASSERT_TRUE(LoadPNGIntoTexture(*texture, withGamma.data(), withGamma.size()));
    // The exact value is left open, as it depends on the display gamma that the decoder assumes;
    // the check asks just that the chunk has an effect.
    EXPECT_NE(texture->GetImageData()[1], 128);
}

TEST_F(ImageFilesTest, BrokenAndHostileFilesAreRefused)
{
    Texture2D* source = NewTexture(8, 8, kTexFormatRGB24);
    FillPattern(*source);
    std::vector<uint8_t> png, jpeg;
    ASSERT_TRUE(source->EncodeToPNG(png));
    ASSERT_TRUE(source->EncodeToJPG(jpeg, 75));

    // A header claiming 20000 x 20000 pixels, with a valid checksum.
    std::vector<uint8_t> huge = png;
    // 20000 is 0x4E20, stored with the high byte first. Width is at offset 16 and height at 20,
    // after the 8-byte signature and the length and type of the header chunk.
    const uint8_t side[4] = {0x00, 0x00, 0x4E, 0x20};
    std::memcpy(&huge[16], side, 4);
    std::memcpy(&huge[20], side, 4);
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is
    // stored behind them at 29. Without the new value the file could be refused for its checksum,
    // and the size would not be tested.
    const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), &huge[12], 17));
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    std::memcpy(&huge[29], crcBytes, 4);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // A cut at 20 bytes ends the file between width and height. Dropping the last 20 takes the
    // 12-byte end chunk and 8 bytes before it, so the header still reads well and the failure
    // comes later.
    const Case cases[] = {
        {"empty", {}},
        {"seven bytes of signature", std::vector<uint8_t>(png.begin(), png.begin() + 7)},
        {"signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"png cut in the header", std::vector<uint8_t>(png.begin(), png.begin() + 20)},
        {"png cut in the data", std::vector<uint8_t>(png.begin(), png.end() - 20)},
        {"png too large", huge},
        {"jpeg start marker only", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 2)},
        {"jpeg cut in the header", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 30)},
        {"text", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = NewTexture(4, 4, kTexFormatRGB24);
        // Takes up the messages that the failing decoders may print, for as long as this pass of
        // the loop lasts.
        ConsoleCapture console;
        // Both decoders get each input, so each also sees files of the other kind. The empty case
        // may pass a null pointer with size 0, which has to be refused like the rest.
        EXPECT_FALSE(LoadPNGIntoTexture(*texture, c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_FALSE(LoadJPEGIntoTexture(*texture, c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_FALSE(texture->LoadImageFromMemory(c.bytes.data(), c.bytes.size(), false, false)) << c.name;
        // The loader falls back to the question mark.
        ASSERT_EQ(texture->GetDataWidth(), 8) << c.name;
        // Size and format are asserted first because the comparison below reads as many bytes as
        // the 8x8 RGB24 error image has.
        ASSERT_EQ(texture->GetTextureFormat(), uint32_t(kTexFormatRGB24)) << c.name;
        EXPECT_EQ(std::memcmp(texture->GetImageData(), kUndecodableImageRGB24, sizeof(kUndecodableImageRGB24)), 0)
            << c.name;
    }
}

// The loader sends data to the decoder its signature names: a PNG, whole or broken, never reaches the
// JPEG decoder; data of neither kind is reported by neither decoder nor the loader, and leaves the
// error image, uploaded.
TEST_F(ImageFilesTest, LoadImageFromMemoryPicksTheDecoderBySignature)
{
    Texture2D* source = NewTexture(8, 8, kTexFormatRGB24);
    FillPattern(*source);
    std::vector<uint8_t> png, jpeg;
    ASSERT_TRUE(source->EncodeToPNG(png));
    ASSERT_TRUE(source->EncodeToJPG(jpeg, 75));
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool decodes;
    };
    const Case cases[] = {
        {"png", png, true},
        {"png cut in the data", std::vector<uint8_t>(png.begin(), png.end() - 20), false},
        {"jpeg", jpeg, true},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, false},
        {"empty", {}, false},
        {"png signature cut short", std::vector<uint8_t>(png.begin(), png.begin() + 7), false},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = NewTexture(4, 4, kTexFormatRGB24);
        ConsoleCapture console;
        // Forgets what creating the textures may have sent to the device, so the upload found
        // below belongs to this load.
        device.ClearCalls();
        EXPECT_EQ(texture->LoadImageFromMemory(c.bytes.data(), c.bytes.size(), false, false), c.decodes) << c.name;
        // This is how libjpeg's message begins when data does not open with the JPEG marker, so
        // its presence would mean that other data had reached that decoder.
        EXPECT_EQ(console.LinesContaining("Not a JPEG file"), 0) << c.name << console.Text();
        // Expected for failures too: the error image has to reach the device just like a decoded
        // one.
        EXPECT_FALSE(CallsNamed("UploadTexture2D").empty()) << c.name;
        if (c.decodes)
            continue;
        // Applies to the cut PNG as well, although that one does get as far as a decoder.
        EXPECT_TRUE(console.Reports().empty()) << c.name << console.Text();
        ASSERT_EQ(texture->GetDataWidth(), 8) << c.name;
        EXPECT_EQ(std::memcmp(texture->GetImageData(), kUndecodableImageRGB24, sizeof(kUndecodableImageRGB24)), 0)
            << c.name;
    }
}

TEST_F(ImageFilesTest, TruncatedJpegScanDecodesTheRowsItHas)
{
    Texture2D* source = NewTexture(64, 64, kTexFormatRGB24);
    FillPattern(*source);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(source->EncodeToJPG(jpeg, 90));
    // Two thirds of the file keeps the header and part of the scan. The cut to 30 bytes in the
    // refusal test ends inside the header and fails, while a missing tail of pixel data is
    // accepted.
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() * 2 / 3));
    Texture2D* texture = NewTexture(4, 4, kTexFormatRGB24);
    ConsoleCapture console;
    EXPECT_TRUE(LoadJPEGIntoTexture(*texture, cut.data(), cut.size()));
    // Checks that the texture takes the full size from the header; the contents of the missing
    // rows are left open.
    EXPECT_EQ(texture->GetDataWidth(), 64);
}

TEST_F(ImageFilesTest, LoadImageFromMemoryUploadsAndCanDropTheCpuCopy)
{
    Texture2D* source = NewTexture(4, 4, kTexFormatRGB24);
    FillPattern(*source);
    std::vector<uint8_t> png;
    ASSERT_TRUE(source->EncodeToPNG(png));
    Texture2D* texture = NewTexture(2, 2, kTexFormatRGB24);
    device.ClearCalls();
    // Both flags are true here, where the other tests pass false. The texture is no longer
    // readable afterwards, so the test looks at its format and the upload and not at its pixels.
    EXPECT_TRUE(texture->LoadImageFromMemory(png.data(), png.size(), true, true));
    EXPECT_EQ(texture->GetTextureFormat(), uint32_t(kTexFormatARGB32));
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_FALSE(CallsNamed("UploadTexture2D").empty());
}

TEST_F(ImageFilesTest, SaveImageAsPngWritesTheEncodedBytes)
{
    TemporaryFolder folder;
    uint8_t pixels[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string path = folder.Path() + "/shot.png";
    ASSERT_TRUE(SaveImageAsPNG(ImageReference(kTexFormatRGBA32, 2, 2, 8, pixels), path));
    // Binary mode matters, since text mode may translate line ends on some platforms and the
    // comparison is byte for byte.
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> expected;
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(kTexFormatRGBA32, 2, 2, 8, pixels), expected));
    EXPECT_EQ(bytes, expected);
    // An image reference without pixels cannot be encoded, so saving it has to report failure.
    EXPECT_FALSE(SaveImageAsPNG(ImageReference(), folder.Path() + "/empty.png"));
}

namespace
{
struct WarningCounter
{
    // Must stay the first member: libjpeg hands back a pointer to this part, and the callbacks
    // cast it to the whole struct.
    jpeg_error_mgr pub;
    int warnings = 0;
    jmp_buf jump;
};

// libjpeg passes -1 for a warning about damaged data and 0 or more for trace messages, which are
// not counted.
void CountWarning(j_common_ptr info, int level)
{
    if (level < 0)
        ++reinterpret_cast<WarningCounter*>(info->err)->warnings;
}

// libjpeg requires that error_exit does not return, so it jumps out. `jump` has to be filled by
// setjmp in a function that is still running at that point.
void JumpOnError(j_common_ptr info)
{
    longjmp(reinterpret_cast<WarningCounter*>(info->err)->jump, 1);
}
} // namespace

TEST(JpegMemorySourceTest, RefillsWithEndMarkersAndSkipsAcrossThem)
{
    jpeg_decompress_struct decompressor;
    WarningCounter errors;
    // The error manager has to be in place before jpeg_create_decompress, which can already report
    // errors. jpeg_std_error fills in all the callbacks, so the two replacements must come after
    // it.
    decompressor.err = jpeg_std_error(&errors.pub);
    errors.pub.emit_message = &CountWarning;
    errors.pub.error_exit = &JumpOnError;
    jpeg_create_decompress(&decompressor);

    const uint8_t data[3] = {1, 2, 3};
    SetupJpegMemorySource(&decompressor, data, 3);
    // Remembered to show below that a second setup on the same decompressor keeps this record and
    // does not allocate another.
    jpeg_source_mgr* first = decompressor.src;
    EXPECT_EQ(decompressor.src->bytes_in_buffer, 3u);
    // Skipping 5 with 3 left: one refill, then the 2 marker bytes are skipped too.
    (*decompressor.src->skip_input_data)(&decompressor, 5);
    EXPECT_EQ(errors.warnings, 1);
    // 5 - 3 = 2 bytes remain to be skipped after the refill, and the refill supplies exactly the
    // two bytes of an end marker, so the buffer is empty again. Skipping 0 must then cause no
    // further refill or warning.
    EXPECT_EQ(decompressor.src->bytes_in_buffer, 0u);
    (*decompressor.src->skip_input_data)(&decompressor, 0);
    EXPECT_EQ(errors.warnings, 1);

    SetupJpegMemorySource(&decompressor, data, 0);
    EXPECT_EQ(decompressor.src, first) << "the record is reused";
    // The source never asks the decoder to wait: a refill reports success and hands out an end
    // marker, 0xFF 0xD9, with one more warning.
    ASSERT_TRUE((*decompressor.src->fill_input_buffer)(&decompressor));
    EXPECT_EQ(errors.warnings, 2);
    ASSERT_EQ(decompressor.src->bytes_in_buffer, 2u);
    EXPECT_EQ(decompressor.src->next_input_byte[0], 0xFF);
    EXPECT_EQ(decompressor.src->next_input_byte[1], 0xD9);

    // An empty buffer: the decoder meets the end marker first and fails through the error manager.
    SetupJpegMemorySource(&decompressor, data, 0);
    // Not changed between setjmp and the jump, so its value is still defined afterwards.
    bool failed = false;
    // Armed just before the one call that is expected to fail. The error callback lands here with
    // 1 and takes the else branch.
    if (setjmp(errors.jump) == 0)
        jpeg_read_header(&decompressor, TRUE);
    else
        failed = true;
    EXPECT_TRUE(failed);
    // The jump ends in this same function, so the decompressor is released on both paths.
    jpeg_destroy_decompress(&decompressor);
}
