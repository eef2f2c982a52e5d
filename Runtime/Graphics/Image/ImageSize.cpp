/*
 * Computes how many bytes images and mip chains take in each texture format. CalculateImageSize
 * picks the rule: whole blocks for block formats, minimum sides for PVRTC, and width x height x
 * bytes per pixel for plain formats. The mip functions add up its results level by level.
 */
#include "Runtime/Graphics/Image/ImageSize.h"

#include "Runtime/Graphics/Image/PixelFormat.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <algorithm>
#include <bit>

int CalculateMipMapCount(int width, int height, int depth)
{
    const int largest = std::max({width, height, depth});
    // Zero has no highest set bit, and a negative side would become a huge unsigned number, so
    // both count as one level.
    if (largest < 1)
        return 1;
    // For 1000 there are 22 leading zeros, so the result is 1 + (31 - 22) = 10.
    return 1 + (31 - std::countl_zero(uint32_t(largest)));
}

int GetBlockBytesOfFormat(uint32_t format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB4:
    case kTexFormatETC_RGB4:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
        return 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8:
    case kTexFormatEAC_RG:
    case kTexFormatEAC_RG_SIGNED:
    case kTexFormatETC2_RGBA8:
        return 16;
    // Zero also tells the callers that the format has no 4x4 blocks listed here; PVRTC and ASTC
    // land here and are sized separately.
    default:
        return 0;
    }
}

int GetBlockSizeOfFormat(uint32_t format)
{
    if (format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2)
        return 16;
    if (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4)
        return 8;
    return GetBlockBytesOfFormat(format) != 0 ? 4 : 1;
}

namespace
{
size_t BlocksOf(int width, int height, int blockSide)
{
    // Negative sides become 0 before the unsigned conversion, and the division rounds up: 10 x 5
    // with side 4 gives 3 * 2 = 6 blocks.
    const size_t across = (size_t(std::max(width, 0)) + blockSide - 1) / blockSide;
    const size_t down = (size_t(std::max(height, 0)) + blockSide - 1) / blockSide;
    return across * down;
}

// Takes only ASTC formats, as the table index is unchecked. The six sizes of each family must have
// consecutive values in table order.
int AstcBlockSide(uint32_t format)
{
    static const int kSides[6] = {4, 5, 6, 8, 10, 12};
    const uint32_t first = format <= kTexFormatASTC_RGB_12x12 ? kTexFormatASTC_RGB_4x4 : kTexFormatASTC_RGBA_4x4;
    return kSides[format - first];
}
} // namespace

size_t CalculateImageSize(int width, int height, uint32_t format)
{
    if (const int blockBytes = GetBlockBytesOfFormat(format))
        return BlocksOf(width, height, 4) * blockBytes;
    switch (format)
    {
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        // The product is in bits and rounded up to bytes. A 4 x 4 level counts as 16 x 8, which is
        // 256 bits or 32 bytes.
        return (size_t(std::max(height, 8)) * size_t(std::max(width, 16)) * 2 + 7) / 8;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return (size_t(std::max(height, 8)) * size_t(std::max(width, 8)) * 4 + 7) / 8;
    case 38:
    case 39:
    case 40:
        return 0;
    default:
        break;
    }
    // An ASTC block takes 16 bytes whatever its side: 100 x 100 in 6x6 blocks is 17 * 17 * 16 =
    // 4624 bytes.
    if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12)
        return BlocksOf(width, height, AstcBlockSide(format)) * 16;
    return size_t(std::max(height, 0)) * size_t(std::max(width, 0)) * GetBytesPerPixel(format);
}

size_t CalculateImageSizeForUpload(int width, int height, uint32_t format)
{
    if (format == kTexFormatRGB24 || format == kTexFormatBGR24)
        format = kTexFormatARGB32;
    return CalculateImageSize(width, height, format);
}

size_t CalculateMipChainSize(int width, int height, uint32_t format, int levelCount)
{
    if (width <= 0 || height <= 0 || levelCount <= 0)
        return 0;
    size_t total = 0;
    for (int level = 0; level < levelCount; ++level)
    {
        // Shifting a 32-bit int by 32 or more is undefined, and 31 already brings any side to 0,
        // which is then raised to 1.
        const int shift = std::min(level, 31);
        // A 4 x 4 image at 4 bytes per pixel adds 64 + 16 + 4 = 84 over three levels, but DXT1
        // adds 8 each time, since small levels still fill a block.
        total += CalculateImageSize(std::max(width >> shift, 1), std::max(height >> shift, 1), format);
    }
    return total;
}

size_t CalculateFullMipChainSize(int width, int height, uint32_t format)
{
    return CalculateMipChainSize(width, height, format, CalculateMipMapCount(width, height, 1));
}
