// Dedicated kernels of the known colour formats. Every channel moves with shifts and masks fixed at
// compile time; the results equal the generic kernels' except where a narrower source alpha widens
// into a destination alpha, which these kernels replicate instead of zero-filling.
#include "Runtime/Graphics/Image/Blitter.h"
#include "Runtime/Graphics/Image/PixelAccess.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace
{
struct Layout
{
    int bytes;
    uint32_t r, g, b, a;
};

// In KnownFormat order; entry 0 (luminance-8) has no dedicated kernels.
constexpr Layout kLayouts[kKnownFormatCount] = {
    {1, 0, 0, 0xFF, 0},
    {1, 0xE0, 0x1C, 0x03, 0},
    {2, 0xF800, 0x07E0, 0x001F, 0},
    {3, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {2, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {2, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {4, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
};

constexpr int Top(uint32_t w) { return 31 - std::countl_zero(w); }
constexpr int Low(uint32_t w) { return std::countr_zero(w); }
constexpr int Width(uint32_t w) { return Top(w) - Low(w) + 1; }

// Lanes is 1 for one pixel per word, 0x10001 for two 16-bit pixels per 32-bit word; the masks repeat
// in both halves so that bits shifted across the middle are dropped. Word is uint32_t or Quad.
template <uint32_t S, uint32_t D, uint32_t Lanes, class Word>
inline Word MoveChannel(Word p)
{
    if constexpr (S == 0 || D == 0)
        return Word{};
    else
    {
        constexpr int shift = Top(D) - Top(S);
        if constexpr (shift >= 0)
            return (p << shift) & ((D & (S << shift)) * Lanes);
        else
            return (p >> -shift) & ((D & (S >> -shift)) * Lanes);
    }
}

constexpr uint32_t ReplicationFactor(int sourceWidth, int destinationWidth)
{
    uint32_t factor = 0;
    for (int bit = 0; bit < destinationWidth; bit += sourceWidth)
        factor |= 1u << bit;
    return factor;
}

template <uint32_t S, uint32_t D, uint32_t Lanes, class Word>
inline Word MoveAlpha(Word p)
{
    if constexpr (D == 0)
        return Word{};
    else if constexpr (S == 0)
        return Word{} | (D * Lanes); // opaque
    else if constexpr (Width(S) >= Width(D))
        return MoveChannel<S, D, Lanes>(p); // top bits
    else
    {
        // Replicated: 1 bit to 0x0 or 0xF, 4 bits 0xA to 0xAA.
        constexpr uint32_t valueMask = ((1u << Width(S)) - 1) * Lanes;
        const Word value = (p >> Low(S)) & valueMask;
        return (value * ReplicationFactor(Width(S), Width(D))) << Low(D);
    }
}

template <Layout S, Layout D, uint32_t Lanes = 1, class Word>
inline Word ConvertPixel(Word p)
{
    return MoveChannel<S.r, D.r, Lanes>(p) | MoveChannel<S.g, D.g, Lanes>(p) | MoveChannel<S.b, D.b, Lanes>(p) |
           MoveAlpha<S.a, D.a, Lanes>(p);
}

// Pixels move through fixed-size blocks of words so that the conversion between a load and a store
// has a constant trip count over local arrays, which the compiler turns into vector code.
const int kBlockPixels = 16;

// Four pixels in one vector register (a compiler extension), for conversions of words that were
// not loaded as a block.
typedef uint32_t Quad __attribute__((vector_size(16)));

// 3-byte pixels move four at a time through three little-endian words, so a block touches exactly
// its own bytes.
inline void UnpackRGB888(const uint32_t packed[3], uint32_t pixels[4])
{
    pixels[0] = packed[0] & 0xFFFFFF;
    pixels[1] = ((packed[0] >> 24) | (packed[1] << 8)) & 0xFFFFFF;
    pixels[2] = ((packed[1] >> 16) | (packed[2] << 16)) & 0xFFFFFF;
    pixels[3] = packed[2] >> 8;
}

// The words come from ConvertPixel, so nothing is set above their low three bytes.
template <int Count>
inline void StoreRGB888Words(uint8_t* destination, const uint32_t* words)
{
    static_assert(Count % 4 == 0);
    uint32_t packed[Count * 3 / 4];
    for (int i = 0; i < Count / 4; ++i)
    {
        const uint32_t p0 = words[i * 4], p1 = words[i * 4 + 1], p2 = words[i * 4 + 2], p3 = words[i * 4 + 3];
        packed[i * 3] = p0 | (p1 << 24);
        packed[i * 3 + 1] = (p1 >> 8) | (p2 << 16);
        packed[i * 3 + 2] = (p2 >> 16) | (p3 << 8);
    }
    std::memcpy(destination, packed, sizeof(packed));
}

template <int Bytes, int Count>
inline void LoadWords(const uint8_t* source, uint32_t* words)
{
    static_assert(Bytes != 3, "3-byte pixels are unpacked by ConvertBlock");
    using Word = std::conditional_t<Bytes == 1, uint8_t, std::conditional_t<Bytes == 2, uint16_t, uint32_t>>;
    Word packed[Count];
    std::memcpy(packed, source, sizeof(packed));
    for (int i = 0; i < Count; ++i)
        words[i] = packed[i];
}

template <int Bytes, int Count>
inline void StoreWords(uint8_t* destination, const uint32_t* words)
{
    if constexpr (Bytes == 3)
        StoreRGB888Words<Count>(destination, words);
    else
    {
        using Word = std::conditional_t<Bytes == 1, uint8_t, std::conditional_t<Bytes == 2, uint16_t, uint32_t>>;
        Word packed[Count];
        for (int i = 0; i < Count; ++i)
            packed[i] = Word(words[i]);
        std::memcpy(destination, packed, sizeof(packed));
    }
}

template <Layout S, Layout D, uint32_t Lanes, int Count>
inline void ConvertWords(uint32_t* words)
{
    for (int i = 0; i < Count; ++i)
        words[i] = ConvertPixel<S, D, Lanes>(words[i]);
}

// Converts Count source pixels into words of the destination layout. 3-byte pixels are unpacked and
// converted in one scalar pass: a vector pass over freshly stored scalar words would stall on store
// forwarding.
template <Layout S, Layout D, int Count>
inline void ConvertBlock(const uint8_t* source, uint32_t* words)
{
    if constexpr (S.bytes == 3)
    {
        static_assert(Count % 4 == 0);
        uint32_t packed[Count * 3 / 4];
        std::memcpy(packed, source, sizeof(packed));
        for (int i = 0; i < Count / 4; ++i)
        {
            uint32_t pixels[4];
            UnpackRGB888(packed + i * 3, pixels);
            for (int j = 0; j < 4; ++j)
                words[i * 4 + j] = ConvertPixel<S, D>(pixels[j]);
        }
    }
    else
    {
        LoadWords<S.bytes, Count>(source, words);
        ConvertWords<S, D, 1, Count>(words);
    }
}

template <Layout S, Layout D>
void ConvertKernel(const Blitter&, const BlitRowJob& job)
{
    const uint8_t* source = job.source;
    uint8_t* destination = job.destination;
    int32_t n = job.count;
    uint32_t words[kBlockPixels];
    if constexpr (S.bytes == 2 && D.bytes == 2)
    {
        // Two pixels per 32-bit word when both rows share their alignment.
        const uintptr_t s = reinterpret_cast<uintptr_t>(source);
        const uintptr_t d = reinterpret_cast<uintptr_t>(destination);
        if (((s ^ d) & 3) == 0 && (s & 1) == 0)
        {
            if ((s & 2) != 0 && n > 0)
            {
                WritePixel<2>(destination, ConvertPixel<S, D>(ReadPixel<2>(source)));
                source += 2, destination += 2, --n;
            }
            for (; n >= 2 * kBlockPixels; n -= 2 * kBlockPixels, source += 4 * kBlockPixels, destination += 4 * kBlockPixels)
            {
                LoadWords<4, kBlockPixels>(source, words);
                ConvertWords<S, D, 0x10001, kBlockPixels>(words);
                StoreWords<4, kBlockPixels>(destination, words);
            }
            for (; n >= 2; n -= 2, source += 4, destination += 4)
                WritePixel<4>(destination, ConvertPixel<S, D, 0x10001>(ReadPixel<4>(source)));
        }
    }
    for (; n >= kBlockPixels; n -= kBlockPixels, source += S.bytes * kBlockPixels, destination += D.bytes * kBlockPixels)
    {
        ConvertBlock<S, D, kBlockPixels>(source, words);
        StoreWords<D.bytes, kBlockPixels>(destination, words);
    }
    for (; n > 0; --n, source += S.bytes, destination += D.bytes)
        WritePixel<D.bytes>(destination, ConvertPixel<S, D>(ReadPixel<S.bytes>(source)));
}

// Nearest-sample conversion: each block gathers its sampled source pixels four at a time into
// vector registers and converts them there. Built in registers, the words never reach memory as
// single stores that a later vector load would have to wait on. A 3-byte pixel past the first of the
// row is read as the top three bytes of the 4-byte word that ends with it, which stays inside the row.
template <Layout S, Layout D>
void ScaledConvertKernel(const Blitter&, const BlitRowJob& job)
{
    const uint8_t* source = job.source;
    const uint32_t step = uint32_t(job.stepX);
    uint32_t x = job.startX;
    uint8_t* destination = job.destination;
    int32_t n = job.count;
    if constexpr (S.bytes == 3)
        for (; n > 0 && x < 0x10000; --n, x += step, destination += D.bytes)
            WritePixel<D.bytes>(destination, ConvertPixel<S, D>(ReadPixel<3>(source)));
    auto sample = [source](uint32_t at) -> uint32_t {
        if constexpr (S.bytes == 3)
            return ReadPixel<4>(source + (at >> 16) * 3 - 1) >> 8;
        else
            return ReadPixel<S.bytes>(source + (at >> 16) * S.bytes);
    };
    uint32_t words[kBlockPixels];
    for (; n >= kBlockPixels; n -= kBlockPixels, destination += D.bytes * kBlockPixels)
    {
#pragma GCC unroll 4
        for (int i = 0; i < kBlockPixels; i += 4, x += 4 * step)
        {
            const Quad samples = {sample(x), sample(x + step), sample(x + 2 * step), sample(x + 3 * step)};
            const Quad quad = ConvertPixel<S, D>(samples);
            if constexpr (D.bytes == 3)
            {
                // Whole words, whose fourth byte the next pixel overwrites; the last pixel of the
                // block writes only its own bytes.
                uint8_t* out = destination + i * 3;
                WritePixel<4>(out, quad[0]);
                WritePixel<4>(out + 3, quad[1]);
                WritePixel<4>(out + 6, quad[2]);
                if (i + 4 < kBlockPixels)
                    WritePixel<4>(out + 9, quad[3]);
                else
                    WritePixel<3>(out + 9, quad[3]);
            }
            else if constexpr (D.bytes == 4)
                std::memcpy(destination + i * 4, &quad, sizeof(quad));
            else
                std::memcpy(words + i, &quad, sizeof(quad));
        }
        if constexpr (D.bytes < 3)
            StoreWords<D.bytes, kBlockPixels>(destination, words);
    }
    for (; n > 0; --n, x += step, destination += D.bytes)
        WritePixel<D.bytes>(destination, ConvertPixel<S, D>(ReadPixel<S.bytes>(source + (x >> 16) * S.bytes)));
}

// Bilinear kernels: channels are spread into lanes of one word with room for the weighted sums, so
// that one multiply serves several channels. Weights keep the top WeightBits bits of the fractions.
struct Lerp565
{
    static constexpr int kWeightBits = 5;
    static uint32_t Spread(uint32_t p) { return (p | (p << 16)) & 0x07E0F81F; }
    static uint32_t Pack(uint32_t v, uint32_t) { return (v | (v >> 16)) & 0xFFFF; }
    static uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) { return ((a * (32 - w) + b * w) >> 5) & 0x07E0F81F; }
};

struct Lerp1555
{
    static constexpr int kWeightBits = 5;
    static uint32_t Spread(uint32_t p) { return (p | (p << 16)) & 0x03E07C1F; }
    // Alpha is never blended: it comes from the top-left sample.
    static uint32_t Pack(uint32_t v, uint32_t topLeft) { return ((v | (v >> 16)) & 0x7FFF) | (topLeft & 0x8000); }
    static uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) { return ((a * (32 - w) + b * w) >> 5) & 0x03E07C1F; }
};

struct Lerp4444
{
    static constexpr int kWeightBits = 4;
    static uint32_t Spread(uint32_t p) { return (p & 0x0F0F) | ((p & 0xF0F0) << 12); }
    static uint32_t Pack(uint32_t v, uint32_t) { return (v & 0x0F0F) | ((v >> 12) & 0xF0F0); }
    static uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) { return ((a * (16 - w) + b * w) >> 4) & 0x0F0F0F0F; }
};

// A pixel and its right neighbour; without weight on the right only the pixel itself is read, so the
// last pixel of a row never reads past it. Two 3-byte pixels come from one 4-byte and one 2-byte load.
template <int Bytes>
inline void ReadNeighbours(const uint8_t* p, bool hasRight, uint32_t& left, uint32_t& right)
{
    if constexpr (Bytes == 3)
    {
        if (hasRight)
        {
            const uint32_t low = ReadPixel<4>(p), high = ReadPixel<2>(p + 4);
            left = low & 0xFFFFFF;
            right = (low >> 24) | (high << 8);
        }
        else
            left = right = ReadPixel<3>(p);
    }
    else
    {
        left = ReadPixel<Bytes>(p);
        right = ReadPixel<Bytes>(p + (hasRight ? Bytes : 0));
    }
}

// 8-bit channels in four 16-bit lanes of one 64-bit word, B, R, G, A from the bottom, so that every
// weighting takes one multiply per sample for all four channels.
inline uint64_t Spread8888(uint32_t p)
{
    return (p & 0x00FF00FFu) | (uint64_t(p & 0xFF00FF00u) << 24);
}

inline uint64_t Lerp8888(uint64_t a, uint64_t b, uint32_t w)
{
    return ((a * (256 - w) + b * w) >> 8) & 0x00FF00FF00FF00FFull;
}

template <int Bytes>
void Bilinear8888Kernel(const Blitter&, const BlitRowJob& job)
{
    // Locals, since the byte stores could otherwise alias the job and force a reload every pixel.
    const uint8_t* const top = job.source;
    const uint8_t* const bottom = job.nextSource;
    const uint32_t step = uint32_t(job.stepX);
    const int32_t count = job.count;
    const uint32_t wy = job.yFraction >> 8;
    uint32_t x = job.startX;
    uint8_t* out = job.destination;
    for (int32_t i = 0; i < count; ++i, x += step, out += Bytes)
    {
        const uint32_t left = x >> 16;
        const bool hasRight = (x & 0xFFFF) != 0;
        const uint32_t wx = (x & 0xFFFF) >> 8;
        uint32_t tl, tr, bl, br;
        ReadNeighbours<Bytes>(top + left * Bytes, hasRight, tl, tr);
        ReadNeighbours<Bytes>(bottom + left * Bytes, hasRight, bl, br);
        const uint64_t v = Lerp8888(Lerp8888(Spread8888(tl), Spread8888(tr), wx),
                                    Lerp8888(Spread8888(bl), Spread8888(br), wx), wy);
        WritePixel<Bytes>(out, uint32_t(v) | uint32_t(v >> 24));
    }
}

template <class L>
void Bilinear16Kernel(const Blitter&, const BlitRowJob& job)
{
    const int drop = 16 - L::kWeightBits;
    const uint8_t* const topRow = job.source; // locals, as in Bilinear8888Kernel
    const uint8_t* const bottomRow = job.nextSource;
    const uint32_t step = uint32_t(job.stepX);
    const int32_t count = job.count;
    const uint32_t wy = job.yFraction >> drop;
    uint32_t x = job.startX;
    uint8_t* out = job.destination;
    for (int32_t i = 0; i < count; ++i, x += step, out += 2)
    {
        const uint32_t left = x >> 16;
        const uint32_t right = left + ((x & 0xFFFF) != 0);
        const uint32_t wx = (x & 0xFFFF) >> drop;
        const uint32_t tl = ReadPixel<2>(topRow + left * 2);
        const uint32_t top = L::Lerp(L::Spread(tl), L::Spread(ReadPixel<2>(topRow + right * 2)), wx);
        const uint32_t bottom = L::Lerp(L::Spread(ReadPixel<2>(bottomRow + left * 2)),
                                        L::Spread(ReadPixel<2>(bottomRow + right * 2)), wx);
        WritePixel<2>(out, L::Pack(L::Lerp(top, bottom, wy), tl));
    }
}

template <int D, int S>
constexpr BlitKernel ConvertKernelFor(bool scaled)
{
    if constexpr (D == kKnownLuminance8 || S == kKnownLuminance8 || D == S)
        return nullptr;
    else
        return scaled ? ScaledConvertKernel<kLayouts[S], kLayouts[D]> : ConvertKernel<kLayouts[S], kLayouts[D]>;
}

template <size_t... I>
constexpr auto MakeConvertTable(bool scaled, std::index_sequence<I...>)
{
    return std::array<BlitKernel, sizeof...(I)>{
        ConvertKernelFor<int(I / kKnownFormatCount), int(I % kKnownFormatCount)>(scaled)...};
}

constexpr auto kConvertKernels = MakeConvertTable(false, std::make_index_sequence<kKnownFormatCount * kKnownFormatCount>());
constexpr auto kScaledConvertKernels =
    MakeConvertTable(true, std::make_index_sequence<kKnownFormatCount * kKnownFormatCount>());
} // namespace

BlitKernel GetDedicatedConvertKernel(int destinationKnown, int sourceKnown)
{
    return kConvertKernels[destinationKnown * kKnownFormatCount + sourceKnown];
}

BlitKernel GetDedicatedScaledConvertKernel(int destinationKnown, int sourceKnown)
{
    return kScaledConvertKernels[destinationKnown * kKnownFormatCount + sourceKnown];
}

BlitKernel GetDedicatedBilinearKernel(int known)
{
    switch (known)
    {
    case kKnownRGB565: return Bilinear16Kernel<Lerp565>;
    case kKnownRGB888: return Bilinear8888Kernel<3>;
    case kKnownARGB1555: return Bilinear16Kernel<Lerp1555>;
    case kKnownARGB4444: return Bilinear16Kernel<Lerp4444>;
    case kKnownARGB8888: return Bilinear8888Kernel<4>;
    default: return nullptr; // luminance-8 and RGB332 take the generic kernel
    }
}
