/*
 * Expands one compressed 4x4 block into 64 bytes of RGBA by treating it as a colour half and, in
 * the two 16-byte formats, an alpha half stored in front of it. The colour pass writes all four
 * channels of each pixel, and the alpha pass then replaces only the fourth byte, so colour has to
 * run first. No state survives between calls.
 */
#include "Runtime/Graphics/Compression/DXTDecoder.h"

#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
uint32_t ReadLittleEndian(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

void Expand565(uint32_t value, uint8_t rgb[3])
{
    const uint32_t r = (value >> 11) & 31, g = (value >> 5) & 63, b = value & 31;
    // The top bits are repeated in the low ones so that the range ends exactly at 255: 31 gives
    // 248 | 7 = 255, and 16 gives 128 | 4 = 132.
    rgb[0] = uint8_t((r << 3) | (r >> 2));
    rgb[1] = uint8_t((g << 2) | (g >> 4));
    rgb[2] = uint8_t((b << 3) | (b >> 2));
}

// The colour half of every DXT block. DXT1 blocks whose first colour is not above the second have three
// colours and transparent black; DXT3 and DXT5 always use four colours.
void DecodeColorBlock(const uint8_t* block, bool allowThreeColorMode, uint8_t rgbaOut[64])
{
    const uint32_t c0 = ReadLittleEndian(block, 2), c1 = ReadLittleEndian(block + 2, 2);
    uint8_t palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    palette[0][3] = palette[1][3] = palette[2][3] = palette[3][3] = 255;
    const bool fourColors = !allowThreeColorMode || c0 > c1;
    for (int channel = 0; channel < 3; ++channel)
    {
        const int a = palette[0][channel], b = palette[1][channel];
        if (fourColors)
        {
            palette[2][channel] = uint8_t((2 * a + b) / 3);
            palette[3][channel] = uint8_t((a + 2 * b) / 3);
        }
        else
        {
            palette[2][channel] = uint8_t((a + b) / 2);
            palette[3][channel] = 0;
        }
    }
    if (!fourColors)
        palette[3][3] = 0;
    const uint32_t indices = ReadLittleEndian(block + 4, 4);
    for (int i = 0; i < 16; ++i)
    {
        const uint8_t* colour = palette[(indices >> (2 * i)) & 3];
        for (int channel = 0; channel < 4; ++channel)
            rgbaOut[4 * i + channel] = colour[channel];
    }
}

void DecodeExplicitAlpha(const uint8_t* block, uint8_t rgbaOut[64])
{
    for (int i = 0; i < 16; ++i)
    {
        // Even pixels take the low half of a byte and odd pixels the high half. Multiplying by 17
        // spreads 0-15 over 0-255.
        const uint32_t nibble = (block[i / 2] >> (4 * (i % 2))) & 15;
        rgbaOut[4 * i + 3] = uint8_t(nibble * 17);
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t rgbaOut[64])
{
    const int a0 = block[0], a1 = block[1];
    uint8_t values[8] = {uint8_t(a0), uint8_t(a1)};
    // The order of the endpoints picks the table: six blends when a0 is larger, otherwise four
    // blends plus fixed 0 and 255. For a0 = 0, a1 = 255 the first blend is 255 / 5 = 51.
    if (a0 > a1)
        for (int i = 1; i < 7; ++i)
            values[i + 1] = uint8_t(((7 - i) * a0 + i * a1) / 7);
    else
    {
        for (int i = 1; i < 5; ++i)
            values[i + 1] = uint8_t(((5 - i) * a0 + i * a1) / 5);
        values[6] = 0;
        values[7] = 255;
    }
    // The 3-bit indices cross byte borders (pixel 5 uses bits 15-17), so all six bytes are joined
    // first.
    uint64_t indices = 0;
    for (int i = 5; i >= 0; --i)
        indices = (indices << 8) | block[2 + i];
    for (int i = 0; i < 16; ++i)
        rgbaOut[4 * i + 3] = values[(indices >> (3 * i)) & 7];
}
} // namespace

void DecodeDXTBlockToRGBA32(uint32_t format, const uint8_t* block, uint8_t rgbaOut[64])
{
    switch (format)
    {
    case kTexFormatDXT1:
        DecodeColorBlock(block, true, rgbaOut);
        break;
    case kTexFormatDXT3:
        DecodeColorBlock(block + 8, false, rgbaOut);
        DecodeExplicitAlpha(block, rgbaOut);
        break;
    case kTexFormatDXT5:
        DecodeColorBlock(block + 8, false, rgbaOut);
        DecodeInterpolatedAlpha(block, rgbaOut);
        break;
    default:
        break;
    }
}
