/*
 * Checks a texture level's sizes and buffers, then hands it to the decoder for its format and
 * produces RGBA32 rows. The level function accepts PVRTC and ETC2 and leaves pixels outside the
 * level alone. DecompressETC accepts a wider set: it decodes DXT and ETC1 itself, letting their
 * edge blocks spill into the padding, and passes the rest to the level function. Every refusal
 * returns false.
 */
#include "Runtime/Graphics/Compression/TextureDecompression.h"

#include "Runtime/Graphics/Compression/DXTDecoder.h"
#include "Runtime/Graphics/Compression/ETC2Decoder.h"
#include "Runtime/Graphics/Compression/PVRTCDecoder.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstring>
#include <vector>

// The destination may be larger than the level, and its extra columns and rows keep their
// contents. Destination sizes are counted in pixels, the source size in bytes.
bool DecompressTextureLevel(uint32_t format, int width, int height, const uint8_t* source, size_t sourceSize,
                            int destinationRowLength, int destinationRows, uint8_t* destination)
{
    if (width <= 0 || height <= 0 || destinationRowLength < width || destinationRows < height || source == nullptr ||
        destination == nullptr)
        return false;
    switch (format)
    {
    // The PVRTC decoder checks the source size itself and writes exactly width pixels per row, so
    // these cases need neither the block count nor the temporary copy below.
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        return DecompressPVRTC(source, sourceSize, width, height, true, destination, destinationRowLength);
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return DecompressPVRTC(source, sourceSize, width, height, false, destination, destinationRowLength);
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
    case kTexFormatETC2_RGBA8:
        break;
    default:
        return false;
    }
    const size_t blocksAcross = (size_t(width) + 3) / 4, blocksDown = (size_t(height) + 3) / 4;
    const size_t blockBytes = format == kTexFormatETC2_RGBA8 ? 16 : 8;
    // Dividing the size down avoids a product that could overflow. A 5x5 level needs 2x2 blocks:
    // 32 bytes of 8-byte blocks give 32 / 8 / 2 = 2 and pass, while 31 bytes give 1 and fail.
    if (sourceSize / blockBytes / blocksAcross < blocksDown)
        return false;
    // The last branch can only be RGBA8, because the switch above has already returned for
    // everything but the three ETC2 formats.
    auto decode = [format, source, width, height](uint8_t* out, int rowLength, int rows) {
        if (format == kTexFormatETC2_RGB)
            DecompressETC2RGBToRGBA32(out, source, width, height, rowLength, rows);
        else if (format == kTexFormatETC2_RGBA1)
            DecompressETC2RGBA1ToRGBA32(out, source, width, height, rowLength, rows);
        else
            DecompressETC2RGBA8ToRGBA32(out, source, width, height, rowLength, rows);
    };
    // The block decoders write whole blocks up to their destination's size. A level of whole blocks ends
    // where its last blocks do, so it goes straight into the destination; any other level is decoded into
    // a copy of its exact size, whose rows are then placed.
    if (width % 4 == 0 && height % 4 == 0)
    {
        decode(destination, destinationRowLength, height);
        return true;
    }
    // A level 6 pixels wide in rows of 8 would have its second block overwrite columns 6 and 7.
    // Giving the decoder a buffer exactly 6 wide cuts the block there.
    std::vector<uint8_t> decoded(size_t(width) * size_t(height) * 4);
    decode(decoded.data(), width, height);
    for (int row = 0; row < height; ++row)
        std::memcpy(destination + size_t(row) * size_t(destinationRowLength) * 4, decoded.data() + size_t(row) * width * 4,
                    size_t(width) * 4);
    return true;
}

// Image form of the same operation. The row stride is converted from bytes to pixels, so it has to
// be a multiple of 4. The source size is computed from the image's dimensions and format.
bool DecompressTextureLevel(const ImageReference& source, ImageReference& destination)
{
    if (destination.GetFormat() != kTexFormatRGBA32 || destination.GetRowBytes() % 4 != 0)
        return false;
    return DecompressTextureLevel(source.GetFormat(), source.GetWidth(), source.GetHeight(), source.GetImageData(),
                                  CalculateImageSize(source.GetWidth(), source.GetHeight(), source.GetFormat()),
                                  destination.GetRowBytes() / 4, destination.GetHeight(), destination.GetImageData());
}

// Decodes into a padded destination. For DXT and ETC1, pixels of edge blocks beyond the level are
// kept as far as the padding reaches: a width of 5 padded to 8 also fills columns 5-7. The other
// formats write only the level's own pixels.
bool DecompressETC(uint32_t format, int width, int height, const uint8_t* source, size_t sourceSize, int paddedWidth,
                   int paddedHeight, uint8_t* destination)
{
    if (width <= 0 || height <= 0 || paddedWidth < width || paddedHeight < height || source == nullptr ||
        destination == nullptr)
        return false;
    const size_t blocksAcross = (size_t(width) + 3) / 4, blocksDown = (size_t(height) + 3) / 4;
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    {
        const size_t blockBytes = format == kTexFormatDXT1 ? 8 : 16;
        if (sourceSize / blockBytes / blocksAcross < blocksDown)
            return false;
        uint8_t pixels[64];
        for (size_t by = 0; by < blocksDown; ++by)
            for (size_t bx = 0; bx < blocksAcross; ++bx)
            {
                DecodeDXTBlockToRGBA32(format, source + (by * blocksAcross + bx) * blockBytes, pixels);
                // Both loops stop at the padded size, so a block that reaches past it is cut: with
                // paddedWidth 6, the second block writes columns 4 and 5 only.
                for (size_t py = 0; py < 4 && by * 4 + py < size_t(paddedHeight); ++py)
                    for (size_t px = 0; px < 4 && bx * 4 + px < size_t(paddedWidth); ++px)
                        std::memcpy(destination + 4 * ((by * 4 + py) * size_t(paddedWidth) + bx * 4 + px),
                                    pixels + 4 * (4 * py + px), 4);
            }
        return true;
    }
    case kTexFormatETC_RGB4:
        // ETC1 is the individual and differential modes of ETC2's RGB blocks.
        if (sourceSize / 8 / blocksAcross < blocksDown)
            return false;
        // No temporary copy is made here, since writing whole blocks into the padding is wanted;
        // the decoder cuts them at the padded size.
        DecompressETC2RGBToRGBA32(destination, source, width, height, paddedWidth, paddedHeight);
        return true;
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGB4:
        if (!DecompressTextureLevel(format, width, height, source, sourceSize, paddedWidth, paddedHeight, destination))
            return false;
        // The RGB forms sample as opaque whatever alpha their blocks hold.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                destination[4 * (size_t(y) * size_t(paddedWidth) + size_t(x)) + 3] = 255;
        return true;
    default:
        // Takes the ETC2 formats and the PVRTC forms with alpha, whose decoded alpha is kept; any
        // format unknown there returns false.
        return DecompressTextureLevel(format, width, height, source, sourceSize, paddedWidth, paddedHeight, destination);
    }
}
