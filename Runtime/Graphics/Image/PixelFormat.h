#pragma once
#include <cstdint>

// The blitter's description of a pixel layout: every channel is a bit mask ("channel word") within
// the pixel read as a little-endian integer. For float and half layouts a channel word is a single
// bit 1 << i naming the pixel element (4 or 2 bytes) that holds the channel.
struct PixelFormat
{
    enum Flags : uint32_t
    {
        kBitsPerPixelMask = 0xFFFF,
        kLuminanceAlpha = 1u << 27, // B word is luminance, A word alpha; R and G are 0
        kFromChannelWords = 1u << 28,
        kFloatChannels = 1u << 29,
        kHalfChannels = 1u << 30,
        kIntegerPacked = 1u << 31,
    };
    // Index of a channel in widths and topBits (the in-memory order of a 32-bit ARGB word).
    enum Channel { kB = 0, kG = 1, kR = 2, kA = 3 };
    static constexpr uint8_t kEmptyTopBit = 255;

    uint32_t flags = 0;
    uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
    uint8_t widths[4] = {0, 0, 0, 0};  // B, G, R, A: bits from lowest to highest set bit, 0 if empty
    uint8_t topBits[4] = {0, 0, 0, 0}; // B, G, R, A: highest set bit; 255 if empty, 0 if never analysed

    PixelFormat() = default;
    // Builds a layout from its channel words; kind is one of kIntegerPacked, kFloatChannels,
    // kHalfChannels. Sets kFromChannelWords and analyses all four words.
    PixelFormat(uint32_t bitsPerPixel, uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t kind);

    // Fills widths[channel] and topBits[channel] from word.
    void AnalyseChannel(Channel channel, uint32_t word);

    uint32_t GetBytesPerPixel() const { return (flags >> 3) & 0x1FFF; }
    uint32_t GetBitsPerPixel() const { return flags & kBitsPerPixelMask; }
    bool IsInteger() const { return (flags & kIntegerPacked) != 0; }
    bool IsFloat() const { return (flags & kFloatChannels) != 0; }
    bool IsHalf() const { return (flags & kHalfChannels) != 0; }
    bool IsLuminanceAlpha() const { return (flags & kLuminanceAlpha) != 0; }
    bool HasChannelWords() const { return (flags & kFromChannelWords) != 0; }

    // Flags and the four channel words; widths and top bits are derived and not compared.
    bool operator==(const PixelFormat& other) const
    {
        return flags == other.flags && rMask == other.rMask && gMask == other.gMask && bMask == other.bMask &&
               aMask == other.aMask;
    }
};

// Layouts the blitter knows beyond the texture formats.
PixelFormat MakeLuminance8PixelFormat();
PixelFormat MakeAlpha8PixelFormat();

// The layout of a texture format; an all-zero PixelFormat for formats without one.
PixelFormat GetFormatMaskDescription(uint32_t textureFormat);
// Bytes per pixel of a texture format; 0 for block-compressed and unknown formats.
uint32_t GetBytesPerPixel(uint32_t textureFormat);
