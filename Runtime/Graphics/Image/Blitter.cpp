/*
 * Prepares and runs integer pixel blits of up to 32 bits per pixel. SetupBlitter turns a pair of
 * formats and a kind into a kernel pointer plus the shifts, masks and fill that the generic
 * kernels read. RunBlitter then walks the destination rows, fills one BlitRowJob and calls that
 * kernel once per row. Setup must therefore come before the run, and a null kernel is how an
 * unsupported request reaches RunBlitter, which then draws nothing. Scaled work steps through the
 * source in 16.16 fixed point, with the whole pixel in the high half and the fraction in the low
 * half.
 */
#include "Runtime/Graphics/Image/Blitter.h"

#include "Runtime/Graphics/Image/PixelAccess.h"

#include <algorithm>

namespace
{
// Moves whole pixels without looking at their channels, so it only needs source and destination
// pixels of the same size. Position 0x2C000, for example, picks source pixel 2, since the fraction
// is dropped.
template <int Bytes>
void NearestCopyKernel(const Blitter&, const BlitRowJob& job)
{
    uint32_t x = job.startX;
    uint8_t* out = job.destination;
    for (int32_t i = 0; i < job.count; ++i, x += job.stepX, out += Bytes)
        std::memcpy(out, job.source + (x >> 16) * Bytes, Bytes);
}

// The template flags are settled at compile time, so the pixel loop carries no test for scaling or
// luminance. For a luminance destination, red, green and blue must have been prepared as shifts
// into plain 8-bit values; otherwise they must lead straight to the destination's channel
// positions.
template <int SourceBytes, int DestinationBytes, bool Scaled, bool LuminanceDestination>
void GenericConvertKernel(const Blitter& blitter, const BlitRowJob& job)
{
    const Blitter::ChannelShift red = blitter.red, green = blitter.green, blue = blitter.blue;
    const Blitter::ChannelShift alpha = blitter.alpha, luminance = blitter.luminance;
    const uint32_t fill = blitter.alphaFill;
    const LuminanceEntry* table = GetLuminanceTable();
    uint32_t x = job.startX;
    uint8_t* out = job.destination;
    for (int32_t i = 0; i < job.count; ++i, out += DestinationBytes)
    {
        // Unscaled rows map pixel i to pixel i; startX and stepX are not used for them.
        uint32_t index = static_cast<uint32_t>(i);
        if constexpr (Scaled)
        {
            index = x >> 16;
            x += job.stepX;
        }
        const uint32_t p = ReadPixel<SourceBytes>(job.source + index * SourceBytes);
        uint32_t result;
        if constexpr (LuminanceDestination)
        {
            // Each Apply result is a table index and must stay within 0 to 255, which the 0xFF
            // target mask in PrepareGenericConvert ensures. The three weights add up to at most
            // 254, so the sum still fits the 8-bit input that the luminance shift expects.
            const uint32_t l = table[red.Apply(p)].r + table[green.Apply(p)].g + table[blue.Apply(p)].b;
            result = luminance.Apply(l) | alpha.Apply(p) | fill;
        }
        else
            result = fill | red.Apply(p) | green.Apply(p) | blue.Apply(p) | alpha.Apply(p);
        WritePixel<DestinationBytes>(out, result);
    }
}

// Channels are brought top-aligned to 8 bits through (right, left), interpolated with 16-bit weights
// and returned through the reverse pair; mask keeps the channel bits that survive the round trip.
inline uint32_t To8(const Blitter::ChannelShift& c, uint32_t p)
{
    // Red of a 16-bit 565 pixel has its top bit at 15, so right is 8 and left is 0: 0xF800 becomes
    // 0xF8. Bits of a lower neighbouring channel can land in the low bits here; the mask in From8
    // cuts those positions off again.
    return ((p >> c.right) << c.left) & 0xFF;
}
inline uint32_t From8(const Blitter::ChannelShift& c, uint32_t v)
{
    return ((v >> c.left) << c.right) & c.mask;
}

template <int Bytes>
void GenericBilinearKernel(const Blitter& blitter, const BlitRowJob& job)
{
    const Blitter::ChannelShift* channels[4] = {&blitter.red, &blitter.green, &blitter.blue, &blitter.alpha};
    const uint32_t wy = job.yFraction;
    uint32_t x = job.startX;
    uint8_t* out = job.destination;
    for (int32_t i = 0; i < job.count; ++i, x += job.stepX, out += Bytes)
    {
        const uint32_t left = x >> 16;
        const uint32_t wx = x & 0xFFFF;
        // The right neighbour only carries weight when wx is non-zero, and then it lies in the row.
        const uint32_t right = left + (wx != 0);
        const uint32_t tl = ReadPixel<Bytes>(job.source + left * Bytes);
        const uint32_t tr = ReadPixel<Bytes>(job.source + right * Bytes);
        const uint32_t bl = ReadPixel<Bytes>(job.nextSource + left * Bytes);
        const uint32_t br = ReadPixel<Bytes>(job.nextSource + right * Bytes);
        uint32_t result = 0;
        for (const Blitter::ChannelShift* c : channels)
        {
            if (c->mask == 0)
                continue;
            // The two weights add up to 65536, so the sum is at most 255 * 65536 and fits 32 bits.
            // The shift truncates: halfway between 0 and 255 (wx = 0x8000) gives 127.
            const uint32_t top = (To8(*c, tl) * (65536 - wx) + To8(*c, tr) * wx) >> 16;
            const uint32_t bottom = (To8(*c, bl) * (65536 - wx) + To8(*c, br) * wx) >> 16;
            result |= From8(*c, (top * (65536 - wy) + bottom * wy) >> 16);
        }
        WritePixel<Bytes>(out, result);
    }
}

// The table is indexed by bytes per pixel minus one, source first. Both sizes must be 1 to 4,
// which SetupBlitter checks before it gets here.
template <bool Scaled, bool Luminance>
BlitKernel GenericConvertKernelFor(int sourceBytes, int destinationBytes)
{
    static const BlitKernel kTable[4][4] = {
        {GenericConvertKernel<1, 1, Scaled, Luminance>, GenericConvertKernel<1, 2, Scaled, Luminance>,
         GenericConvertKernel<1, 3, Scaled, Luminance>, GenericConvertKernel<1, 4, Scaled, Luminance>},
        {GenericConvertKernel<2, 1, Scaled, Luminance>, GenericConvertKernel<2, 2, Scaled, Luminance>,
         GenericConvertKernel<2, 3, Scaled, Luminance>, GenericConvertKernel<2, 4, Scaled, Luminance>},
        {GenericConvertKernel<3, 1, Scaled, Luminance>, GenericConvertKernel<3, 2, Scaled, Luminance>,
         GenericConvertKernel<3, 3, Scaled, Luminance>, GenericConvertKernel<3, 4, Scaled, Luminance>},
        {GenericConvertKernel<4, 1, Scaled, Luminance>, GenericConvertKernel<4, 2, Scaled, Luminance>,
         GenericConvertKernel<4, 3, Scaled, Luminance>, GenericConvertKernel<4, 4, Scaled, Luminance>},
    };
    return kTable[sourceBytes - 1][destinationBytes - 1];
}

// Moves the channel word s (top bit ts) top-aligned onto d (top bit td).
Blitter::ChannelShift MakeChannelShift(uint32_t s, int ts, uint32_t d, int td)
{
    Blitter::ChannelShift c;
    // A channel missing on either side keeps a zero mask, so Apply yields 0 and adds nothing to
    // the result.
    if (s == 0 || d == 0)
        return c;
    // Aligning top bits keeps the most significant part of a channel. Green 0x07E0 (top bit 10)
    // into 0xFF00 (top bit 15) gives left 5 and mask 0xFC00, so a full 6-bit green becomes 0xFC:
    // the new low bits stay zero. Red 0xFF0000 into 0xF800 gives right 8 and loses its low three
    // bits.
    const int shift = td - ts;
    c.left = shift > 0 ? shift : 0;
    c.right = shift < 0 ? -shift : 0;
    c.mask = d & ((s >> c.right) << c.left);
    return c;
}

void PrepareGenericConvert(Blitter& b, const PixelFormat& d, const PixelFormat& s)
{
    // A luminance-alpha source feeds its luminance to all three colour inputs.
    const bool sourceLuminance = s.IsLuminanceAlpha();
    const uint32_t inputs[3] = {sourceLuminance ? s.bMask : s.rMask, sourceLuminance ? s.bMask : s.gMask, s.bMask};
    // Each top bit must belong to the mask at the same position in inputs, as the shifts are
    // computed from the pair.
    const int inputTops[3] = {s.topBits[sourceLuminance ? PixelFormat::kB : PixelFormat::kR],
                              s.topBits[sourceLuminance ? PixelFormat::kB : PixelFormat::kG],
                              s.topBits[PixelFormat::kB]};
    Blitter::ChannelShift* colour[3] = {&b.red, &b.green, &b.blue};
    // Luminance takes two stages: the colour inputs are first brought to 8 bits for the table
    // lookup, then the sum is shifted into the destination's luminance bits, which sit in the blue
    // mask.
    if (d.IsLuminanceAlpha())
    {
        for (int c = 0; c < 3; ++c)
            *colour[c] = MakeChannelShift(inputs[c], inputTops[c], 0xFF, 7);
        b.luminance = MakeChannelShift(0xFF, 7, d.bMask, d.topBits[PixelFormat::kB]);
    }
    else
    {
        const uint32_t outputs[3] = {d.rMask, d.gMask, d.bMask};
        const int outputTops[3] = {d.topBits[PixelFormat::kR], d.topBits[PixelFormat::kG], d.topBits[PixelFormat::kB]};
        for (int c = 0; c < 3; ++c)
            *colour[c] = MakeChannelShift(inputs[c], inputTops[c], outputs[c], outputTops[c]);
    }
    b.alpha = MakeChannelShift(s.aMask, s.topBits[PixelFormat::kA], d.aMask, d.topBits[PixelFormat::kA]);
    // A source without alpha counts as opaque, so all destination alpha bits are set. If the
    // destination has no alpha either, its mask is zero and nothing is filled.
    b.alphaFill = s.aMask == 0 ? d.aMask : 0;
}

// For the generic bilinear kernel: (right, left) brings a channel top-aligned into 8 bits, mask is
// what survives the way there and back.
Blitter::ChannelShift MakeBilinearChannel(uint32_t word, int top)
{
    Blitter::ChannelShift c;
    if (word == 0)
        return c;
    c.right = top > 7 ? top - 7 : 0;
    c.left = top < 7 ? 7 - top : 0;
    // From8 reads c.mask, so the full channel word goes in first and is then narrowed to what
    // returns from 8 bits. A 10-bit channel 0x3FF00000 gets right 22 and ends with mask
    // 0x3FC00000, losing its two lowest bits; a 5-bit 0x1F survives whole.
    c.mask = word;
    c.mask = From8(c, To8(c, word));
    return c;
}

void PrepareGenericBilinear(Blitter& b, const PixelFormat& f)
{
    b.red = MakeBilinearChannel(f.rMask, f.topBits[PixelFormat::kR]);
    b.green = MakeBilinearChannel(f.gMask, f.topBits[PixelFormat::kG]);
    b.blue = MakeBilinearChannel(f.bMask, f.topBits[PixelFormat::kB]);
    b.alpha = MakeBilinearChannel(f.aMask, f.topBits[PixelFormat::kA]);
}

void SetupBlitter(Blitter& b, const PixelFormat& destination, const PixelFormat& source, uint32_t kind,
                  bool allowDedicated)
{
    // Clearing everything first means that any path which finds no kernel leaves it null, and no
    // shifts from an earlier setup linger.
    b = Blitter();
    const uint32_t sourceBytes = source.GetBytesPerPixel();
    const uint32_t destinationBytes = destination.GetBytesPerPixel();
    if (source.GetBitsPerPixel() > 32 || destination.GetBitsPerPixel() > 32 || sourceBytes == 0 ||
        destinationBytes == 0)
        return;
    b.kind = kind;
    b.destinationFormat = destination;
    b.sourceFormat = source;
    // An index of -1 stands for a format without a dedicated kernel; forcing it for both sides is
    // all that SetupGeneric needs to reach the generic paths.
    const int destinationKnown = allowDedicated ? FindKnownFormat(destination) : -1;
    const int sourceKnown = allowDedicated ? FindKnownFormat(source) : -1;

    switch (kind)
    {
    case kBlitKindScale:
    {
        static const BlitKernel kCopies[4] = {NearestCopyKernel<1>, NearestCopyKernel<2>, NearestCopyKernel<3>,
                                              NearestCopyKernel<4>};
        // Only the pixel sizes are compared, not the layouts. A caller whose channels differ must
        // ask for the convert kind as well.
        if (destinationBytes == sourceBytes)
            b.kernel = kCopies[sourceBytes - 1];
        break;
    }
    case kBlitKindConvert:
    case kBlitKindConvert | kBlitKindScale:
    {
        const bool scaled = (kind & kBlitKindScale) != 0;
        if (destinationKnown >= 0 && sourceKnown >= 0)
        {
            b.kernel = scaled ? GetDedicatedScaledConvertKernel(destinationKnown, sourceKnown)
                              : GetDedicatedConvertKernel(destinationKnown, sourceKnown);
            // The dedicated tables hold null for identical formats and for luminance-8 on either
            // side. Those pairs go on to the generic kernel, which needs the shifts prepared
            // below.
            if (b.kernel)
                break;
        }
        PrepareGenericConvert(b, destination, source);
        const bool luminance = destination.IsLuminanceAlpha();
        if (scaled)
            b.kernel = luminance ? GenericConvertKernelFor<true, true>(sourceBytes, destinationBytes)
                                 : GenericConvertKernelFor<true, false>(sourceBytes, destinationBytes);
        else
            b.kernel = luminance ? GenericConvertKernelFor<false, true>(sourceBytes, destinationBytes)
                                 : GenericConvertKernelFor<false, false>(sourceBytes, destinationBytes);
        break;
    }
    case kBlitKindScale | kBlitKindFilter:
    {
        // Filtering reads and writes with one set of shifts, so the two formats must be equal;
        // otherwise the kernel stays null.
        if (!(destination == source))
            break;
        if (sourceKnown >= 0)
        {
            b.kernel = GetDedicatedBilinearKernel(sourceKnown);
            if (b.kernel)
                break;
        }
        static const BlitKernel kBilinear[4] = {GenericBilinearKernel<1>, GenericBilinearKernel<2>,
                                                GenericBilinearKernel<3>, GenericBilinearKernel<4>};
        PrepareGenericBilinear(b, source);
        b.kernel = kBilinear[sourceBytes - 1];
        break;
    }
    default:
        break;
    }
}

} // namespace

// The entries must keep the order of KnownFormat, because the index found here also selects the
// layouts and kernels in BlitterKernels.cpp. known must lie between 0 and kKnownFormatCount - 1.
const PixelFormat& GetKnownFormat(int known)
{
    static const PixelFormat kKnown[kKnownFormatCount] = {
        MakeLuminance8PixelFormat(),
        PixelFormat(8, 0xE0, 0x1C, 0x03, 0, PixelFormat::kIntegerPacked),
        PixelFormat(16, 0xF800, 0x07E0, 0x001F, 0, PixelFormat::kIntegerPacked),
        PixelFormat(24, 0xFF0000, 0x00FF00, 0x0000FF, 0, PixelFormat::kIntegerPacked),
        PixelFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000, PixelFormat::kIntegerPacked),
        PixelFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000, PixelFormat::kIntegerPacked),
        PixelFormat(32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000, PixelFormat::kIntegerPacked),
    };
    return kKnown[known];
}

int FindKnownFormat(const PixelFormat& format)
{
    for (int i = 0; i < kKnownFormatCount; ++i)
        if (GetKnownFormat(i) == format)
            return i;
    return -1;
}

void Blitter::Setup(Blitter& blitter, const PixelFormat& destination, const PixelFormat& source, uint32_t kind)
{
    SetupBlitter(blitter, destination, source, kind, true);
}

void Blitter::SetupGeneric(Blitter& blitter, const PixelFormat& destination, const PixelFormat& source,
                           uint32_t kind)
{
    SetupBlitter(blitter, destination, source, kind, false);
}

// destination must be positive, as it is a divisor; RunBlitter turns empty images away before
// calling.
void ComputeBlitAxisStep(int32_t source, int32_t destination, bool filter, uint32_t& start, int32_t& step)
{
    const int64_t sourceFixed = int64_t(source) << 16;
    if (!filter)
    {
        // Starting half a step in centres each sample in its span. Going from 4 to 8 pixels gives
        // step 0x8000 and start 0x4000, and the last position, 0x3C000, still falls in pixel 3.
        step = int32_t(sourceFixed / destination);
        start = uint32_t(step) >> 1;
    }
    else if (destination < source)
    {
        // Filtering measures from pixel centres, hence the half pixel (0x8000) taken off. Going
        // from 8 to 4 gives step 0x20000 and start 0x8000, so the first result blends pixels 0 and
        // 1 equally and the last blends 6 and 7.
        step = int32_t(sourceFixed / destination);
        start = (uint32_t(step) >> 1) - 0x8000;
    }
    else
    {
        // There is one interval fewer than there are pixels: 3 to 5 gives step 0x8000 and
        // positions 0, 0.5, 1, 1.5 and 2. Division rounds down, so the last position never passes
        // the last source pixel, which GenericBilinearKernel relies on when it reads a right
        // neighbour. The max guards against dividing by zero for a single destination pixel.
        step = int32_t((sourceFixed - 0x10000) / std::max(destination - 1, 1));
        start = 0;
    }
}
void RunBlitter(const Blitter& blitter, const BlitImage& destination, const BlitImage& source)
{
    if (blitter.kernel == nullptr || destination.IsEmpty() || source.IsEmpty())
        return;
    BlitRowJob job;
    if (!(blitter.kind & kBlitKindScale))
    {
        job.count = std::min(source.width, destination.width);
        const int32_t rows = std::min(source.height, destination.height);
        for (int32_t y = 0; y < rows; ++y)
        {
            // The row offset is computed in 64 bits, since row times rowBytes can exceed 32 bits
            // in a large image.
            job.destination = destination.data + int64_t(y) * destination.rowBytes;
            job.source = source.data + int64_t(y) * source.rowBytes;
            job.nextSource = job.source;
            blitter.kernel(blitter, job);
        }
        return;
    }

    if (std::max({source.width, source.height, destination.width, destination.height}) > kMaxScaledBlitSide)
        return;
    const bool filter = (blitter.kind & kBlitKindFilter) != 0;
    uint32_t y;
    int32_t stepY;
    // The horizontal start and step are the same for every row, so they are set once; kernels take
    // the job as const and advance their own copy of startX.
    ComputeBlitAxisStep(source.width, destination.width, filter, job.startX, job.stepX);
    ComputeBlitAxisStep(source.height, destination.height, filter, y, stepY);
    job.count = destination.width;
    for (int32_t row = 0; row < destination.height; ++row, y += stepY)
    {
        const int32_t sourceRow = int32_t(y >> 16);
        // The last source row has none below it, so it is paired with itself and the bilinear
        // kernels never read past the image.
        const int32_t nextRow = std::min(sourceRow + 1, source.height - 1);
        job.destination = destination.data + int64_t(row) * destination.rowBytes;
        job.source = source.data + int64_t(sourceRow) * source.rowBytes;
        job.nextSource = source.data + int64_t(nextRow) * source.rowBytes;
        job.yFraction = y & 0xFFFF;
        blitter.kernel(blitter, job);
    }
}
