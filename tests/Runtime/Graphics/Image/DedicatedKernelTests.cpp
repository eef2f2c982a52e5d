/*
 * Checks the dedicated blit kernels against pixel values worked out by hand and against the
 * generic blitter run on the same random images. KnownImage supplies pixels with a chosen padding
 * and alignment inside a guard-filled buffer. A Blitter is set up from the two formats and a kind,
 * and RunBlitter then moves the pixels, so the setup has to come first. The tests also compare
 * kernel pointers, since equal pixels alone would not show which code ran. Two differences from
 * the generic path are allowed for: widened alpha is replicated, and the bilinear kernels weigh
 * more coarsely.
 */
#include "ImageTestHelpers.h"

#include "Runtime/Graphics/Image/Blitter.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace
{
// L8 is left out because no dedicated convert kernel takes it as source or destination.
const int kColourFormats[] = {kKnownRGB332, kKnownRGB565, kKnownRGB888, kKnownARGB1555, kKnownARGB4444, kKnownARGB8888};
// Indexed by the known-format constants, so the order has to follow their numbering and each index
// below kKnownFormatCount needs an entry.
const char* const kNames[] = {"L8", "RGB332", "RGB565", "RGB888", "ARGB1555", "ARGB4444", "ARGB8888"};

// Pixels of a known format at a chosen offset from 4-byte alignment, rows padded.
struct KnownImage
{
    // The view points into this vector's heap block. A move keeps the block and with it the view;
    // a copy would leave the new view pointing at the old object's pixels.
    std::vector<uint8_t> storage;
    BlitImage view;

    KnownImage(int known, int width, int height, int padding, int misalignment)
    {
        const PixelFormat& format = GetKnownFormat(known);
        const int rowBytes = width * int(format.GetBytesPerPixel()) + padding;
        // The 8 spare bytes cover the largest shift of the start, 3 bytes to reach alignment plus
        // a misalignment of up to 3, and still leave 2 guard bytes behind the last row.
        storage.assign(size_t(rowBytes) * height + 8, PixelBuffer::kGuard);
        uint8_t* base = storage.data();
        // Steps up to the next 4-byte boundary and then off it by the wanted amount. The outer % 4
        // turns the step of 4 for an already aligned address into 0.
        base += (4 - reinterpret_cast<uintptr_t>(base) % 4) % 4 + misalignment;
        view.Init(width, height, rowBytes, format, base);
    }
    uint32_t Get(int x, int y) const
    {
        // Has to start at 0, because a narrow pixel fills just the low bytes of v on a
        // little-endian machine. The memcpy also copes with the odd addresses that a misalignment
        // can give.
        uint32_t v = 0;
        const uint32_t bytes = view.format.GetBytesPerPixel();
        std::memcpy(&v, view.data + y * view.rowBytes + x * bytes, bytes);
        return v;
    }
    void Set(int x, int y, uint32_t v)
    {
        // Copies the low bytes of v, so a random 32-bit value is cut to the size of the pixel.
        const uint32_t bytes = view.format.GetBytesPerPixel();
        std::memcpy(view.data + y * view.rowBytes + x * bytes, &v, bytes);
    }
};

// Converts a single pixel and checks that Setup picked the dedicated kernel for the pair. A kind
// other than plain convert is held against the scaled lookup. EXPECT is used since a gtest ASSERT
// cannot return from a function with a result.
uint32_t RunDedicated(int destination, int source, uint32_t pixel, uint32_t kind = kBlitKindConvert)
{
    KnownImage in(source, 1, 1, 0, 0), out(destination, 1, 1, 0, 0);
    in.Set(0, 0, pixel);
    Blitter blitter;
    Blitter::Setup(blitter, out.view.format, in.view.format, kind);
    EXPECT_EQ(blitter.kernel, kind == kBlitKindConvert ? GetDedicatedConvertKernel(destination, source)
                                                       : GetDedicatedScaledConvertKernel(destination, source));
    RunBlitter(blitter, out.view, in.view);
    return out.Get(0, 0);
}

// The dedicated kernels replicate a narrower source alpha where the generic ones zero-fill it:
// turns the generic result into the dedicated one.
uint32_t ReplicateWidenedAlpha(uint32_t generic, const PixelFormat& destination, const PixelFormat& source)
{
    // Repeats the source's alpha bits across the destination field, which fits exactly because the
    // widths in use, 1, 4 and 8, divide one another. From 4 to 8 bits the generic 0xA0 gives top
    // 0xA and the result 0xAA; from 1 to 4 bits 0x8 gives top 1 and the result 0xF.
    const int sourceWidth = std::popcount(source.aMask), destinationWidth = std::popcount(destination.aMask);
    // With no source alpha, or an alpha that is not widened, there are no low bits to fill and
    // both kernels should agree as they are.
    if (sourceWidth == 0 || sourceWidth >= destinationWidth)
        return generic;
    const int low = std::countr_zero(destination.aMask);
    const uint32_t top = ((generic & destination.aMask) >> low) >> (destinationWidth - sourceWidth);
    uint32_t replicated = 0;
    for (int bit = 0; bit < destinationWidth; bit += sourceWidth)
        replicated |= top << bit;
    return (generic & ~destination.aMask) | (replicated << low);
}
} // namespace

TEST(DedicatedKernelTest, WorkedValues)
{
    struct Case
    {
        int destination, source;
        uint32_t in, out;
    };
    // Widened colours are zero-filled: RGB332 0xFF has red 111, which becomes 11100 in RGB565,
    // green 111000 and blue 11000, together 0xE718. Narrowed channels are cut, not rounded:
    // 0x80FF8040 keeps the top four bits of each byte and gives 0x8F84. A source without alpha
    // comes out opaque, as in RGB565 0x0000 to ARGB4444 0xF000.
    const Case cases[] = {
        {kKnownRGB565, kKnownRGB332, 0xFF, 0xE718},
        {kKnownRGB888, kKnownRGB565, 0xFFFF, 0xF8FCF8},
        {kKnownARGB1555, kKnownRGB565, 0xFFFF, 0xFFFF},
        {kKnownRGB565, kKnownARGB1555, 0x7FFF, 0xFFDF},
        {kKnownARGB8888, kKnownARGB1555, 0xFC00, 0xFFF80000},
        {kKnownARGB8888, kKnownARGB1555, 0x7C00, 0x00F80000},
        {kKnownARGB4444, kKnownARGB1555, 0x8000, 0xF000},
        {kKnownARGB8888, kKnownARGB4444, 0xF123, 0xFF102030},
        {kKnownARGB8888, kKnownARGB4444, 0xA000, 0xAA000000},
        {kKnownARGB8888, kKnownRGB888, 0x123456, 0xFF123456},
        {kKnownARGB4444, kKnownARGB8888, 0x80FF8040, 0x8F84},
        {kKnownARGB1555, kKnownARGB8888, 0x80FF8040, 0xFE08},
        {kKnownARGB1555, kKnownARGB4444, 0x7FFF, 0x7BDE},
        {kKnownRGB332, kKnownARGB8888, 0xFFFFFFFF, 0xFF},
        {kKnownARGB4444, kKnownRGB565, 0x0000, 0xF000},
    };
    // A 1x1 image scaled to 1x1 has one source pixel to pick, so the scaled kernel has to give the
    // same value as the plain one.
    for (const Case& c : cases)
        for (uint32_t kind : {uint32_t(kBlitKindConvert), uint32_t(kBlitKindConvert | kBlitKindScale)})
            EXPECT_EQ(RunDedicated(c.destination, c.source, c.in, kind), c.out)
                << kNames[c.source] << " to " << kNames[c.destination] << " kind " << kind;
}

TEST(DedicatedKernelTest, EveryColourPairHasConvertKernels)
{
    for (int d = 0; d < kKnownFormatCount; ++d)
        for (int s = 0; s < kKnownFormatCount; ++s)
        {
            // A pair of equal formats needs no conversion and has no kernel here, so the lookups
            // must return null for it, as they must for L8 on either side.
            const bool expected = d != s && d != kKnownLuminance8 && s != kKnownLuminance8;
            EXPECT_EQ(GetDedicatedConvertKernel(d, s) != nullptr, expected) << kNames[s] << " to " << kNames[d];
            EXPECT_EQ(GetDedicatedScaledConvertKernel(d, s) != nullptr, expected) << kNames[s] << " to " << kNames[d];
        }
    EXPECT_EQ(GetDedicatedBilinearKernel(kKnownLuminance8), nullptr);
    EXPECT_EQ(GetDedicatedBilinearKernel(kKnownRGB332), nullptr);
}

// Every dedicated conversion gives what the generic blitter gives for the same images (apart from the
// replicated alpha), over random pixels, odd widths, row padding and row alignments.
TEST(DedicatedKernelTest, MatchesTheGenericBlitterOnRandomImages)
{
    // The fixed seed makes a failing round come back with the same images on the next run.
    std::mt19937 random(20261216);
    for (int destination : kColourFormats)
        for (int source : kColourFormats)
        {
            // Equal formats have no dedicated convert kernel, so the check below that the two
            // kernels differ could not be relied on.
            if (destination == source)
                continue;
            for (uint32_t kind : {uint32_t(kBlitKindConvert), uint32_t(kBlitKindConvert | kBlitKindScale)})
                for (int round = 0; round < 6; ++round)
                {
                    SCOPED_TRACE(testing::Message() << kNames[source] << " to " << kNames[destination] << " kind "
                                                    << kind << " round " << round);
                    // Widths beyond 64 reach the blocked paths of the kernels.
                    const int width = 1 + 2 * int(random() % 100), height = 1 + int(random() % 4);
                    // A plain convert needs equal sizes on both sides; a scaled one draws its own
                    // output size, so it covers shrinking and growing in both directions.
                    const bool scaled = (kind & kBlitKindScale) != 0;
                    const int outWidth = scaled ? 1 + int(random() % 200) : width;
                    const int outHeight = scaled ? 1 + int(random() % 7) : height;
                    // Kept in a variable because the even rounds reuse it for the destination.
                    const int inMisalignment = int(random() % 4);
                    KnownImage in(source, width, height, int(random() % 4), inMisalignment);
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                            in.Set(x, y, uint32_t(random()));
                    // The same alignment on both sides in half the rounds, so the paired path runs.
                    const int outMisalignment = round % 2 ? int(random() % 4) : inMisalignment;
                    KnownImage dedicated(destination, outWidth, outHeight, int(random() % 4), outMisalignment);
                    // The reference is packed and aligned: its layout must not influence the
                    // pixels, which are compared by position and not by address.
                    KnownImage generic(destination, outWidth, outHeight, 0, 0);

                    Blitter fast, reference;
                    Blitter::Setup(fast, dedicated.view.format, in.view.format, kind);
                    Blitter::SetupGeneric(reference, generic.view.format, in.view.format, kind);
                    // Without this the test would pass trivially if Setup fell back to the generic
                    // kernel, as both images would then come from the same code.
                    ASSERT_NE(fast.kernel, reference.kernel);
                    RunBlitter(fast, dedicated.view, in.view);
                    RunBlitter(reference, generic.view, in.view);
                    for (int y = 0; y < outHeight; ++y)
                        for (int x = 0; x < outWidth; ++x)
                            ASSERT_EQ(dedicated.Get(x, y),
                                      ReplicateWidenedAlpha(generic.Get(x, y), generic.view.format, in.view.format))
                                << "pixel " << x << ", " << y;
                    // Row padding is never written.
                    const size_t rowPixels = outWidth * dedicated.view.format.GetBytesPerPixel();
                    // rowPixels counts bytes despite its name. The bytes from there to rowBytes
                    // must still hold the guard on each row, the last one included.
                    for (int y = 0; y < outHeight; ++y)
                        for (size_t b = rowPixels; b < size_t(dedicated.view.rowBytes); ++b)
                            ASSERT_EQ(dedicated.view.data[y * dedicated.view.rowBytes + b], PixelBuffer::kGuard);
                }
        }
}

// Runs two-pixel groups with equal and with different alignments of source and destination. A
// shift of 2 is one 16-bit pixel, so it moves the first pixel off the 4-byte boundary.
TEST(DedicatedKernelTest, PairedSixteenBitPathMatchesSinglePixels)
{
    // Each pair holds two different pixels, and the second pair mirrors the first, so swapped
    // halves or a bit carried into the neighbouring pixel would show.
    const uint32_t pixels[] = {0x8000, 0x0000, 0x0000, 0x8000};
    for (int sourceShift : {0, 2})
        for (int destinationShift : {0, 2})
        {
            KnownImage in(kKnownARGB1555, 4, 1, 0, sourceShift), out(kKnownARGB4444, 4, 1, 0, destinationShift);
            for (int x = 0; x < 4; ++x)
                in.Set(x, 0, pixels[x]);
            Blitter blitter;
            Blitter::Setup(blitter, out.view.format, in.view.format, kBlitKindConvert);
            RunBlitter(blitter, out.view, in.view);
            EXPECT_EQ(out.Get(0, 0), 0xF000u);
            EXPECT_EQ(out.Get(1, 0), 0x0000u);
            EXPECT_EQ(out.Get(2, 0), 0x0000u);
            EXPECT_EQ(out.Get(3, 0), 0xF000u);
            // Four pixels of 2 bytes end at offset 8, so this is the first byte that a write past
            // the row would hit.
            EXPECT_EQ(out.view.data[8], PixelBuffer::kGuard);
        }
}

namespace
{
// Scales `in` with the dedicated filter kernel. `in` must have the format `known` as well, as it
// does in all the calls here. Returning the image by value is fine because a moved vector keeps
// its heap block, so the view stays valid.
KnownImage Bilinear(int known, const KnownImage& in, int width, int height)
{
    KnownImage out(known, width, height, 0, 0);
    Blitter blitter;
    Blitter::Setup(blitter, out.view.format, in.view.format, kBlitKindScale | kBlitKindFilter);
    EXPECT_EQ(blitter.kernel, GetDedicatedBilinearKernel(known));
    RunBlitter(blitter, out.view, in.view);
    return out;
}
} // namespace

TEST(DedicatedBilinearTest, UpscaleStopsJustShortOfTheLastPixel)
{
    KnownImage in(kKnownARGB8888, 2, 2, 0, 0);
    in.Set(0, 0, 0);
    in.Set(1, 0, 0);
    in.Set(0, 1, 0);
    in.Set(1, 1, 0x0000FF00);
    // Going from 2 to 4 pixels, the step is a third of a source pixel and is cut to fixed point,
    // so three steps end slightly short of the last pixel. That is why the corner below reads 0xFD
    // and not 0xFF.
    const KnownImage out = Bilinear(kKnownARGB8888, in, 4, 4);
    EXPECT_EQ(out.Get(0, 0), 0u);
    EXPECT_EQ(out.Get(3, 3), 0x0000FD00u);

    KnownImage row(kKnownARGB8888, 4, 1, 0, 0);
    // Alpha is the same in all four pixels and has to survive the blend unchanged, while blue
    // rises by 0x40 per pixel.
    for (int x = 0; x < 4; ++x)
        row.Set(x, 0, 0xFF000000u | uint32_t(x * 0x40));
    const KnownImage wide = Bilinear(kKnownARGB8888, row, 8, 1);
    // The step is 3/7 of a pixel and results are cut. Pixel 1 is 3/7 of 0x40 = 27.4, so 0x1B;
    // pixel 3 lies at 9/7, which is 0x40 + 18.3, so 0x52; the last falls just below 0xC0 and gives
    // 0xBF.
    const uint32_t blues[] = {0, 0x1B, 0x36, 0x52, 0x6D, 0x89, 0xA4, 0xBF};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(wide.Get(x, 0), 0xFF000000u | blues[x]) << x;
}

TEST(DedicatedBilinearTest, ExactPositionsAndEqualNeighboursReproduceTheSource)
{
    std::mt19937 random(7);
    // RGB332 is missing because it has no dedicated bilinear kernel.
    for (int known : {kKnownRGB565, kKnownRGB888, kKnownARGB1555, kKnownARGB4444, kKnownARGB8888})
    {
        SCOPED_TRACE(kNames[known]);
        // Downscaling 2:1 vertically along a uniform column pair is an exact position in x.
        KnownImage in(known, 3, 2, 0, 0);
        for (int x = 0; x < 3; ++x)
        {
            const uint32_t v = uint32_t(random());
            in.Set(x, 0, v);
            in.Set(x, 1, v);
        }
        // The width stays 3, so each output column falls on a source column. The height grows from
        // 2 to 5, but both source rows are equal, so any vertical weight must return the same
        // pixel.
        const KnownImage out = Bilinear(known, in, 3, 5);
        const uint32_t mask = known == kKnownRGB888 ? 0xFFFFFF : known == kKnownARGB8888 ? 0xFFFFFFFF : 0xFFFF;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(out.Get(x, y), in.Get(x, 0) & mask) << x << ", " << y;
    }
}

// A one-bit alpha cannot hold a blend, so the kernel takes it from one sample while the colours
// are still filtered.
TEST(DedicatedBilinearTest, ARGB1555AlphaComesFromTheTopLeftSample)
{
    KnownImage in(kKnownARGB1555, 2, 2, 0, 0);
    in.Set(0, 0, 0x7FFF); // transparent white
    in.Set(1, 0, 0xFFFF);
    in.Set(0, 1, 0xFFFF);
    in.Set(1, 1, 0xFFFF);
    // From 2 to 3 pixels the step is exactly one half. The middle output pixel lies between all
    // four samples: white blends to white, and the clear alpha bit of the top left one is kept
    // although the other three have it set.
    const KnownImage out = Bilinear(kKnownARGB1555, in, 3, 3);
    EXPECT_EQ(out.Get(1, 1), 0x7FFFu);
    EXPECT_EQ(out.Get(2, 2) & 0x8000, 0x8000u); // exactly on the last source pixel
}

TEST(DedicatedBilinearTest, CloseToTheGenericFilterOnRandomImages)
{
    std::mt19937 random(99);
    for (int known : {kKnownRGB565, kKnownRGB888, kKnownARGB1555, kKnownARGB4444, kKnownARGB8888})
        for (int round = 0; round < 4; ++round)
        {
            SCOPED_TRACE(testing::Message() << kNames[known] << " round " << round);
            // The small ranges make sides of one pixel frequent, where there is no neighbour to
            // blend with.
            const int width = 1 + int(random() % 9), height = 1 + int(random() % 5);
            const int outWidth = 1 + int(random() % 17), outHeight = 1 + int(random() % 9);
            KnownImage in(known, width, height, 0, 0);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    in.Set(x, y, uint32_t(random()));
            const KnownImage fast = Bilinear(known, in, outWidth, outHeight);
            KnownImage reference(known, outWidth, outHeight, 0, 0);
            Blitter generic;
            Blitter::SetupGeneric(generic, reference.view.format, in.view.format, kBlitKindScale | kBlitKindFilter);
            RunBlitter(generic, reference.view, in.view);
            const PixelFormat& f = in.view.format;
            // The dedicated kernels weigh with fewer bits: each channel stays within two steps of
            // its own precision.
            for (int y = 0; y < outHeight; ++y)
                for (int x = 0; x < outWidth; ++x)
                    for (uint32_t word : {f.rMask, f.gMask, f.bMask, known == kKnownARGB1555 ? 0u : f.aMask})
                    {
                        // Formats without alpha have a zero mask, and ARGB1555 passes 0 on purpose
                        // because its alpha is not filtered. countr_zero(0) would be 32, a shift
                        // that is undefined for a 32-bit value.
                        if (word == 0)
                            continue;
                        const int low = std::countr_zero(word);
                        // Shifting down before the cast keeps an alpha in the top byte positive as
                        // an int, and makes the limit count in steps of the channel: 20 against 22
                        // passes in a 5-bit channel just as in an 8-bit one.
                        const int a = int((fast.Get(x, y) & word) >> low), b = int((reference.Get(x, y) & word) >> low);
                        EXPECT_LE(std::abs(a - b), 2) << x << ", " << y << " word " << std::hex << word;
                    }
        }
}
