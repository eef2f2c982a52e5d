/*
 * Translates texture format numbers into pixel layouts and pixel sizes. Layouts made from channel
 * words and the luminance-alpha ones both derive their channel widths and top bits through
 * AnalyseChannel. The layout table and the size table are separate switches, so an entry in one
 * has to agree with the other; kTexFormatAlphaLum16 has a size but no layout.
 */
#include "Runtime/Graphics/Image/PixelFormat.h"

#include "Runtime/Graphics/Image/TextureFormat.h"

#include <bit>

// flags carries the bit count in its low 16 bits beside the kind bits, so 32 bits per pixel read
// back as 32 >> 3 = 4 bytes.
PixelFormat::PixelFormat(uint32_t bitsPerPixel, uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t kind)
    : flags(bitsPerPixel | kind | kFromChannelWords), rMask(r), gMask(g), bMask(b), aMask(a)
{
    AnalyseChannel(kR, r);
    AnalyseChannel(kG, g);
    AnalyseChannel(kB, b);
    AnalyseChannel(kA, a);
}

void PixelFormat::AnalyseChannel(Channel channel, uint32_t word)
{
    // An empty word must leave here: both zero counts would be 32, giving a top bit of -1.
    if (word == 0)
    {
        widths[channel] = 0;
        topBits[channel] = kEmptyTopBit;
        return;
    }
    // For the word 0x07E0 the top bit is 10 and the lowest 5, a width of 6. Gaps between set bits
    // would count too.
    const int top = 31 - std::countl_zero(word);
    const int low = std::countr_zero(word);
    widths[channel] = static_cast<uint8_t>(top - low + 1);
    topBits[channel] = static_cast<uint8_t>(top);
}

// Alpha8 and luminance-8 are luminance-alpha layouts not built from channel words: only their B and
// A words are analysed, R and G keep zero widths and top bits.
static PixelFormat MakeLuminanceAlpha8(uint32_t luminanceWord, uint32_t alphaWord)
{
    // kFromChannelWords stays unset, and since equality compares flags, no layout made here equals
    // one from the constructor that takes channel words.
    PixelFormat format;
    format.flags = PixelFormat::kIntegerPacked | PixelFormat::kLuminanceAlpha | 8;
    format.bMask = luminanceWord;
    format.aMask = alphaWord;
    format.AnalyseChannel(PixelFormat::kB, luminanceWord);
    format.AnalyseChannel(PixelFormat::kA, alphaWord);
    return format;
}

PixelFormat MakeLuminance8PixelFormat()
{
    return MakeLuminanceAlpha8(0xFF, 0);
}

PixelFormat MakeAlpha8PixelFormat()
{
    return MakeLuminanceAlpha8(0, 0xFF);
}

PixelFormat GetFormatMaskDescription(uint32_t textureFormat)
{
    const uint32_t kInt = PixelFormat::kIntegerPacked;
    switch (textureFormat)
    {
    case kTexFormatAlpha8: return MakeAlpha8PixelFormat();
    case kTexFormatARGB4444: return PixelFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000, kInt);
    case kTexFormatRGB24: return PixelFormat(24, 0x0000FF, 0x00FF00, 0xFF0000, 0, kInt);
    case kTexFormatRGBA32: return PixelFormat(32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, kInt);
    // The lowest mask byte is the first in memory, so ARGB32 stores A, R, G, B with 0x000000FF as
    // its alpha mask.
    case kTexFormatARGB32: return PixelFormat(32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF, kInt);
    // Float and half words name pixel elements: ARGBFloat stores A, R, G, B; RGBAHalf R, G, B, A.
    case kTexFormatARGBFloat: return PixelFormat(128, 1u << 1, 1u << 2, 1u << 3, 1u << 0, PixelFormat::kFloatChannels);
    case kTexFormatRGB565: return PixelFormat(16, 0xF800, 0x07E0, 0x001F, 0, kInt);
    case kTexFormatBGR24: return PixelFormat(24, 0xFF0000, 0x00FF00, 0x0000FF, 0, kInt);
    case kTexFormatRGBA4444: return PixelFormat(16, 0xF000, 0x0F00, 0x00F0, 0x000F, kInt);
    case kTexFormatBGRA32: return PixelFormat(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, kInt);
    case kTexFormatRGBAHalf: return PixelFormat(64, 1u << 0, 1u << 1, 1u << 2, 1u << 3, PixelFormat::kHalfChannels);
    default: return PixelFormat();
    }
}

uint32_t GetBytesPerPixel(uint32_t textureFormat)
{
    switch (textureFormat)
    {
    case kTexFormatAlpha8: return 1;
    case kTexFormatARGB4444:
    case kTexFormatRGB565:
    case kTexFormatAlphaLum16:
    case kTexFormatRGBA4444: return 2;
    case kTexFormatRGB24:
    case kTexFormatBGR24: return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGRA32: return 4;
    case kTexFormatRGBAHalf: return 8;
    case kTexFormatARGBFloat: return 16;
    default: return 0;
    }
}
