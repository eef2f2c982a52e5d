#pragma once
#include "Runtime/Graphics/Image/BlitImage.h"

#include <cstdint>

// One destination row of work for a blit kernel.
struct BlitRowJob
{
    uint8_t* destination = nullptr;
    const uint8_t* source = nullptr;
    const uint8_t* nextSource = nullptr; // row below source, or source itself on the last row (bilinear)
    int32_t count = 0;                   // destination pixels to produce
    uint32_t startX = 0;                 // 16.16 source position of the first pixel (scaling kinds)
    int32_t stepX = 0;                   // 16.16 source advance per destination pixel (scaling kinds)
    uint32_t yFraction = 0;              // 16-bit fraction between source and nextSource (bilinear)
};

struct Blitter;
typedef void (*BlitKernel)(const Blitter& blitter, const BlitRowJob& job);

enum BlitKind : uint32_t
{
    kBlitKindScale = 1,
    kBlitKindConvert = 2,
    kBlitKindFilter = 4,
};

// A blit prepared once per call: either a dedicated kernel for a known pair of formats, or a generic
// kernel driven by per-channel shift pairs and masks derived from the two layouts.
struct Blitter
{
    struct ChannelShift
    {
        uint32_t left = 0, right = 0, mask = 0;
        uint32_t Apply(uint32_t pixel) const { return ((pixel >> right) << left) & mask; }
    };
    ChannelShift red, green, blue, alpha;
    ChannelShift luminance; // 8-bit luminance into a luminance-alpha destination
    uint32_t alphaFill = 0; // destination alpha bits set when the source has no alpha
    PixelFormat destinationFormat;
    PixelFormat sourceFormat;
    uint32_t kind = 0;
    BlitKernel kernel = nullptr;

    // Fills the blitter for the kind (1 Scale, 2 Convert, 3 Scale + Convert, 5 Scale + Filter).
    // Leaves kernel null for other kinds or layouts of more than 32 bits per pixel.
    static void Setup(Blitter& blitter, const PixelFormat& destination, const PixelFormat& source, uint32_t kind);
    // As Setup, but never takes a dedicated kernel: the reference against which the dedicated
    // kernels are measured and checked.
    static void SetupGeneric(Blitter& blitter, const PixelFormat& destination, const PixelFormat& source,
                             uint32_t kind);
};

// Runs a prepared blitter over the two images: the integer row driver of BlitImageWithConversion.
void RunBlitter(const Blitter& blitter, const BlitImage& destination, const BlitImage& source);

// Scaling blits step through the source in 16.16 fixed point, which holds sides up to this size;
// larger scaled blits are not performed.
const int32_t kMaxScaledBlitSide = 32767;
// The 16.16 start and step along one axis. Nearest sampling samples at the centres of equal source
// spans; filtering maps the first and last destination pixels onto the first and last source pixels
// when enlarging, and samples at pixel centres when reducing.
void ComputeBlitAxisStep(int32_t source, int32_t destination, bool filter, uint32_t& start, int32_t& step);

// The formats with dedicated kernels, in the order of the known-format list. The first list entry
// equal to a PixelFormat identifies it; FindKnownFormat gives its index, or -1.
enum KnownFormat
{
    kKnownLuminance8 = 0,
    kKnownRGB332,
    kKnownRGB565,
    kKnownRGB888,
    kKnownARGB1555,
    kKnownARGB4444,
    kKnownARGB8888,
    kKnownFormatCount
};
int FindKnownFormat(const PixelFormat& format);
const PixelFormat& GetKnownFormat(int known);
// The dedicated kernels (BlitterKernels.cpp) by known-format index; null where a pair has none.
BlitKernel GetDedicatedConvertKernel(int destinationKnown, int sourceKnown);
BlitKernel GetDedicatedScaledConvertKernel(int destinationKnown, int sourceKnown);
BlitKernel GetDedicatedBilinearKernel(int known);
