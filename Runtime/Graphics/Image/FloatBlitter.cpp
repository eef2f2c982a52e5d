/*
 * Converts images between integer, float and half layouts, and scales four-float images
 * bilinearly. BlitFloatImage sorts a blit by the kinds of its two formats and by whether the sizes
 * must be matched, then hands it to one of three per-pixel converters, to the bilinear scaler, or
 * to both through a temporary image. The converters share ForEachOverlapPixel for walking memory
 * and ChannelLayout for finding channels. Half values pass through tables built once and only read
 * afterwards, with a slower routine for values that the float-to-half table leaves out.
 */
#include "Runtime/Graphics/Image/FloatBlitter.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Image/Blitter.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
const char kOnlyRGBAFloat[] = "Bilinear floating-point blitter is only supported for RGBA float formats";
const char kDifferentFormats[] = "Bilinear floating-point blitter is not supported for different pixel formats";

struct HalfTables
{
    // Holds the float bits for each of the 65536 half patterns, subnormals, infinities and NaNs
    // included, so reading a half is a plain lookup with no slow path.
    uint32_t HalfToFloatTable[65536];
    uint16_t FloatToHalfBaseTable[512]; // by the float's sign and exponent; 0 sends the value to the slow path

    HalfTables() { BuildHalfTables(); }

    // Fills both tables.
    void BuildHalfTables()
    {
        for (uint32_t h = 0; h < 65536; ++h)
        {
            const uint32_t sign = (h & 0x8000) << 16;
            const uint32_t exponent = (h >> 10) & 0x1F;
            uint32_t mantissa = h & 0x3FF;
            if (exponent == 0)
            {
                if (mantissa == 0)
                {
                    HalfToFloatTable[h] = sign;
                    continue;
                }
                // Subnormal half: normalise into a float exponent below 2^-14.
                uint32_t floatExponent = 113;
                // Shifts until the leading one reaches bit 10, lowering the exponent once per
                // shift. For h = 0x0001 that takes ten shifts, so the exponent ends at 103 and the
                // result is 2^-24. The loop ends because a zero mantissa was handled above.
                while ((mantissa & 0x400) == 0)
                {
                    mantissa <<= 1;
                    --floatExponent;
                }
                HalfToFloatTable[h] = sign | (floatExponent << 23) | ((mantissa & 0x3FF) << 13);
            }
            else if (exponent == 31)
                HalfToFloatTable[h] = sign | 0x7F800000 | (mantissa << 13);
            else
                HalfToFloatTable[h] = sign | ((exponent + 112) << 23) | (mantissa << 13);
        }
        // Index bit 8 is the float's sign and the low eight bits are its exponent. Exponent 127
        // gives (127 - 112) << 10 = 0x3C00, the half for 1.0. Entries in range are at least 0x400,
        // so 0 is free to mean the slow path. Exponent 142, the largest a finite half can hold, is
        // left out because rounding there may overflow to infinity.
        for (uint32_t i = 0; i < 512; ++i)
        {
            const uint32_t exponent = i & 0xFF;
            const bool inRange = exponent >= 113 && exponent <= 141;
            FloatToHalfBaseTable[i] = inRange ? uint16_t(((exponent - 112) << 10) | ((i & 0x100) ? 0x8000 : 0)) : 0;
        }
    }
};

const HalfTables& GetHalfTables()
{
    // Being local to the function, the tables are built on first use, so a call made during
    // another file's static initialisation also finds them filled.
    static const HalfTables tables;
    return tables;
}
// Builds the tables during static initialisation so that no blit pays for them.
const HalfTables& gHalfTablesReady = GetHalfTables();

// The values the base table does not cover: tiny, huge, infinite and NaN.
uint16_t FloatToHalfSlow(uint32_t f)
{
    const uint32_t sign = (f >> 16) & 0x8000;
    const int floatExponent = int((f >> 23) & 0xFF);
    uint32_t mantissa = f & 0x7FFFFF;
    int e = floatExponent - 112;
    if (e <= 0)
    {
        // Below 2^-25 the value is under half of the smallest subnormal and becomes 0, with its
        // sign dropped.
        if (e < -10)
            return 0;
        // Adds the implicit leading one and shifts the value into subnormal position, keeping 13
        // extra bits for rounding. For 2^-25 the exponent is 102, the shift is 11 and m is 0x1000;
        // rounding makes it 0x3000, and the result is 1. A carry out of the mantissa lands on
        // 0x400, which is correctly the smallest normal half.
        uint32_t m = (mantissa | 0x800000) >> (113 - floatExponent);
        if (m & 0x1000)
            m += 0x2000;
        return uint16_t(sign | (m >> 13));
    }
    if (floatExponent == 255)
        return uint16_t(sign | 0x7C00 | (mantissa >> 13));
    // Bit 12 is the highest bit that the half drops, so adding 0x2000 when it is set rounds ties
    // away from zero. For 65520 (0x477FF000) the mantissa overflows, e goes from 30 to 31, and the
    // result is infinity.
    if (f & 0x1000)
    {
        mantissa += 0x2000;
        if (mantissa & 0x800000)
        {
            mantissa = 0;
            ++e;
        }
    }
    if (e >= 31)
    {
        // Raise the processor's overflow flag as a native conversion would.
        volatile float big = 1e30f;
        // The volatile operand keeps the compiler from folding the product away, so the
        // multiplication really runs.
        big = big * big;
        return uint16_t(sign | 0x7C00);
    }
    return uint16_t(sign | (uint32_t(e) << 10) | (mantissa >> 13));
}

float BitsToFloat(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// Channel access in R, G, B, A order.
struct ChannelLayout
{
    uint32_t words[4];
    int positions[4]; // element index (float, half) or byte offset (integer); -1 when absent

    explicit ChannelLayout(const PixelFormat& f)
        : words{f.rMask, f.gMask, f.bMask, f.aMask}
    {
        const int tops[4] = {f.topBits[PixelFormat::kR], f.topBits[PixelFormat::kG], f.topBits[PixelFormat::kB],
                             f.topBits[PixelFormat::kA]};
        // Integer layouts give a bit position, which the division turns into a byte offset, for
        // example 23 / 8 = 2. This matches memory order on a little-endian processor. Float and
        // half layouts already give an element index, so it is kept as it is.
        for (int c = 0; c < 4; ++c)
            positions[c] = words[c] == 0 ? -1 : (f.IsInteger() ? tops[c] / 8 : tops[c]);
    }
};
enum { kR = 0, kG = 1, kB = 2, kA = 3 };

float ReadElement(const uint8_t* pixel, int element, bool half)
{
    if (half)
    {
        uint16_t h;
        // Copying the bytes avoids any alignment or aliasing demand on the pixel pointer.
        std::memcpy(&h, pixel + element * 2, 2);
        return BitsToFloat(GetHalfTables().HalfToFloatTable[h]);
    }
    float v;
    std::memcpy(&v, pixel + element * 4, 4);
    return v;
}

void WriteElement(uint8_t* pixel, int element, bool half, float v)
{
    if (half)
    {
        const uint16_t h = FloatToHalf(v);
        std::memcpy(pixel + element * 2, &h, 2);
    }
    else
        std::memcpy(pixel + element * 4, &v, 4);
}

// Source channels of a float or half pixel in R, G, B, A order, 1.0 for absent ones; a
// luminance-alpha source gives its luminance to R, G and B.
void ReadFloatPixel(const ChannelLayout& layout, bool luminanceAlpha, bool half, const uint8_t* pixel, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = layout.positions[c] < 0 ? 1.0f : ReadElement(pixel, layout.positions[c], half);
    // Luminance is kept in the blue slot, so that slot is read and spread over the other two.
    if (luminanceAlpha)
        out[kR] = out[kG] = out[kB] = out[kB];
}

bool IsByteChannelFormat(const PixelFormat& f)
{
    // In these formats the converters can address each channel as one whole byte. Other integer
    // formats have to pass through ArgbWordFormat first, which is itself in this list.
    static const PixelFormat kByteChannel[5] = {
        GetFormatMaskDescription(kTexFormatBGRA32), GetFormatMaskDescription(kTexFormatARGB32),
        GetFormatMaskDescription(kTexFormatBGR24), GetFormatMaskDescription(kTexFormatRGB24),
        MakeLuminance8PixelFormat()};
    return std::find(std::begin(kByteChannel), std::end(kByteChannel), f) != std::end(kByteChannel);
}

const PixelFormat& ArgbWordFormat()
{
    static const PixelFormat format = GetFormatMaskDescription(kTexFormatBGRA32);
    return format;
}

// Calls convert(source pixel, destination pixel) for every pixel of the overlapping top-left region.
template <typename Convert>
void ForEachOverlapPixel(const BlitImage& destination, const BlitImage& source, Convert convert)
{
    const uint32_t inBytes = source.format.GetBytesPerPixel(), outBytes = destination.format.GetBytesPerPixel();
    const int32_t width = std::min(destination.width, source.width), height = std::min(destination.height, source.height);
    for (int32_t y = 0; y < height; ++y)
    {
        // Rows are found through rowBytes, so padding at the end of a row is skipped. The 64-bit
        // product keeps large images from overflowing the offset.
        const uint8_t* s = source.data + int64_t(y) * source.rowBytes;
        uint8_t* d = destination.data + int64_t(y) * destination.rowBytes;
        for (int32_t x = 0; x < width; ++x, s += inBytes, d += outBytes)
            convert(s, d);
    }
}

void ConvertIntegerToFloat(const BlitImage& destination, const BlitImage& source)
{
    // Formats with channels that are not whole bytes are first unpacked into a 32-bit temporary.
    // The recursion goes one level deep, because the temporary's format passes this test. If the
    // temporary cannot be created, the destination stays untouched.
    if (!IsByteChannelFormat(source.format))
    {
        TempBlitImage bytes(source.width, source.height, ArgbWordFormat());
        BlitImageWithConversion(bytes, source, kBlitClip);
        if (!bytes.IsEmpty())
            ConvertIntegerToFloat(destination, bytes);
        return;
    }
    const ChannelLayout in(source.format), out(destination.format);
    const bool half = destination.format.IsHalf();
    const bool luminance = destination.format.IsLuminanceAlpha();
    ForEachOverlapPixel(destination, source, [&](const uint8_t* s, uint8_t* d) {
        uint32_t bytes[4];
        // An absent channel reads as 255, so it arrives as 1.0 and a source without alpha becomes
        // opaque.
        for (int c = 0; c < 4; ++c)
            bytes[c] = in.positions[c] < 0 ? 255 : s[in.positions[c]];
        if (luminance)
        {
            // The weights add up to 1, so white stays at 1.0 and a grey pixel keeps its level. The
            // result goes to the blue position, where ReadFloatPixel looks for it.
            const float l = (float(bytes[kR]) / 255.0f) * 0.299f +
                            ((float(bytes[kG]) / 255.0f) * 0.587f + (float(bytes[kB]) / 255.0f) * 0.114f);
            if (out.positions[kB] >= 0)
                WriteElement(d, out.positions[kB], half, l);
            if (out.positions[kA] >= 0)
                WriteElement(d, out.positions[kA], half, float(bytes[kA]) / 255.0f);
            return;
        }
        for (int c = 0; c < 4; ++c)
            if (out.positions[c] >= 0)
                WriteElement(d, out.positions[c], half, float(bytes[c]) * 0.003921568859f);
    });
}

void ConvertFloatToInteger(const BlitImage& destination, const BlitImage& source)
{
    // The mirror of the integer source case: quantise to 32-bit first, then let the integer
    // blitter pack the result. The nested call takes the direct path below.
    if (!IsByteChannelFormat(destination.format))
    {
        // The intermediate covers only the overlap, so destination pixels outside it keep their values.
        TempBlitImage bytes(std::min(destination.width, source.width), std::min(destination.height, source.height),
                            ArgbWordFormat());
        if (bytes.IsEmpty())
            return;
        ConvertFloatToInteger(bytes, source);
        BlitImageWithConversion(destination, bytes, kBlitClip);
        return;
    }
    const ChannelLayout in(source.format), out(destination.format);
    const bool half = source.format.IsHalf();
    const bool luminance = source.format.IsLuminanceAlpha();
    ForEachOverlapPixel(destination, source, [&](const uint8_t* s, uint8_t* d) {
        for (int c = 0; c < 4; ++c)
        {
            if (out.positions[c] < 0)
                continue;
            // A luminance-alpha source gives its luminance to R, G and B.
            const int from = luminance && c != kA ? kB : c;
            d[out.positions[c]] = in.positions[from] < 0 ? 255 : FloatToByte(ReadElement(s, in.positions[from], half));
        }
    });
}

void ConvertFloatToFloat(const BlitImage& destination, const BlitImage& source)
{
    const ChannelLayout in(source.format), out(destination.format);
    const bool inHalf = source.format.IsHalf(), outHalf = destination.format.IsHalf();
    const bool inLuminance = source.format.IsLuminanceAlpha(), outLuminance = destination.format.IsLuminanceAlpha();
    ForEachOverlapPixel(destination, source, [&](const uint8_t* s, uint8_t* d) {
        float v[4];
        ReadFloatPixel(in, inLuminance, inHalf, s, v);
        // All three colours are read before the blue slot is overwritten with the luminance. When
        // both sides are luminance-alpha the slot already holds the right value, and weighting it
        // again is skipped.
        if (outLuminance && !inLuminance)
            v[kB] = v[kR] * 0.299f + (v[kG] * 0.587f + v[kB] * 0.114f);
        for (int c = 0; c < 4; ++c)
            if (out.positions[c] >= 0)
                WriteElement(d, out.positions[c], outHalf, v[c]);
    });
}

// Bilinear scaling needs two equal 128-bit (four float) layouts; anything else is refused.
bool CheckBilinearFloatFormats(const PixelFormat& destination, const PixelFormat& source)
{
    if (!(destination == source))
    {
        ReportError(kDifferentFormats, __LINE__);
        return false;
    }
    if ((destination.flags & 0xFFF8) != 128)
    {
        ReportError(kOnlyRGBAFloat, __LINE__);
        return false;
    }
    return true;
}

bool BilinearBlitFloat(const BlitImage& destination, const BlitImage& source)
{
    if (!CheckBilinearFloatFormats(destination.format, source.format))
        return false;
    // The scaler steps through the source in 16.16 fixed point, which leaves 16 bits for the whole
    // pixel index.
    if (std::max({source.width, source.height, destination.width, destination.height}) > kMaxScaledBlitSide)
        return false;
    uint32_t startX, y;
    int32_t stepX, stepY;
    ComputeBlitAxisStep(source.width, destination.width, true, startX, stepX);
    ComputeBlitAxisStep(source.height, destination.height, true, y, stepY);
    const float kFraction = 1.0f / 65536.0f;
    for (int32_t row = 0; row < destination.height; ++row, y += stepY)
    {
        const int32_t sourceRow = int32_t(y >> 16);
        // On the last source row there is no row below, so both pointers name the same row and the
        // vertical weight has no effect.
        const int32_t lowerRow = std::min(sourceRow + 1, source.height - 1);
        const float* upper = reinterpret_cast<const float*>(source.data + int64_t(sourceRow) * source.rowBytes);
        const float* lower = reinterpret_cast<const float*>(source.data + int64_t(lowerRow) * source.rowBytes);
        float* out = reinterpret_cast<float*>(destination.data + int64_t(row) * destination.rowBytes);
        const float t = float(y & 0xFFFF) * kFraction;
        uint32_t x = startX;
        for (int32_t i = 0; i < destination.width; ++i, x += stepX, out += 4)
        {
            const uint32_t left = x >> 16;
            // The right neighbour carries weight only when v > 0, and then lies within the row.
            const uint32_t right = left + ((x & 0xFFFF) != 0);
            // The low 16 bits are the distance past the left pixel. With x = 0x18000, left is 1,
            // right is 2 and v is 0.5, an even mix of the two.
            const float v = float(x & 0xFFFF) * kFraction;
            for (int c = 0; c < 4; ++c)
            {
                const float top = upper[left * 4 + c] * (1.0f - v) + upper[right * 4 + c] * v;
                const float bottom = lower[left * 4 + c] * (1.0f - v) + lower[right * 4 + c] * v;
                out[c] = (1.0f - t) * top + t * bottom;
            }
        }
    }
    return true;
}
} // namespace

uint16_t FloatBitsToHalf(uint32_t f)
{
    // Masking off the sign sends both zeros to +0 here, before the table lookup.
    if ((f & 0x7FFFFFFF) == 0)
        return 0;
    const uint16_t base = GetHalfTables().FloatToHalfBaseTable[f >> 23];
    // Adding the rounded mantissa, rather than combining bits, lets a carry move into the
    // exponent. For 0x3FFFF000, just under 2, the base is 0x3C00 and the mantissa rounds to 0x400,
    // giving 0x4000, exactly 2.0.
    if (base != 0)
        return uint16_t(base + (((f & 0x7FFFFF) + 0x1000) >> 13));
    return FloatToHalfSlow(f);
}

uint16_t FloatToHalf(float value)
{
    return FloatBitsToHalf(std::bit_cast<uint32_t>(value));
}

float HalfToFloat(uint16_t half)
{
    return BitsToFloat(GetHalfTables().HalfToFloatTable[half]);
}

void BlitFloatImage(const BlitImage& destination, const BlitImage& source, BlitMode mode)
{
    if (destination.IsEmpty() || source.IsEmpty())
        return;
    // In clip mode a size difference does not cause scaling; the converters then cover just the
    // overlapping region.
    const bool resized =
        (destination.width != source.width || destination.height != source.height) && mode != kBlitClip;
    const bool sourceInteger = source.format.IsInteger();
    const bool destinationInteger = destination.format.IsInteger();
    // Only integer, float and half layouts, and at least one of the latter two.
    auto isFloating = [](const PixelFormat& f) { return f.IsFloat() || f.IsHalf(); };
    if ((sourceInteger && destinationInteger) || (!sourceInteger && !isFloating(source.format)) ||
        (!destinationInteger && !isFloating(destination.format)))
        return;

    if (sourceInteger && !destinationInteger)
    {
        if (!resized)
            ConvertIntegerToFloat(destination, source);
        else if (CheckBilinearFloatFormats(destination.format, destination.format))
        {
            // Converts at the source size first, because the scaler works on floats and needs
            // equal formats. Passing one format twice to the check above leaves only its
            // four-float condition to test.
            TempBlitImage converted(source.width, source.height, destination.format);
            if (converted.IsEmpty())
                return;
            ConvertIntegerToFloat(converted, source);
            BilinearBlitFloat(destination, converted);
        }
    }
    else if (!sourceInteger && destinationInteger)
    {
        if (!resized)
            ConvertFloatToInteger(destination, source);
        else if (CheckBilinearFloatFormats(source.format, source.format))
        {
            // Scales before quantising, so interpolation uses full float precision and rounding to
            // bytes happens once, at the end. The destination is written only if scaling
            // succeeded.
            TempBlitImage scaled(destination.width, destination.height, source.format);
            if (!scaled.IsEmpty() && BilinearBlitFloat(scaled, source))
                ConvertFloatToInteger(destination, scaled);
        }
    }
    else if (resized)
        BilinearBlitFloat(destination, source);
    else
        ConvertFloatToFloat(destination, source);
}
