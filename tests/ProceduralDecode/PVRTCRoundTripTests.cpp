/*
 * Checks the 4-bit PVRTC encoder by decoding its output with the engine's own decoder and
 * measuring how far each channel drifts. The first test feeds formula-made RGBA images straight
 * through RoundTrip. The second takes the long way through the Substance calls: it builds a
 * gradient package, links it with PVRTC as the output format, renders it and decodes the returned
 * mip levels one after the other. Both end in Compare, whose split between interior and edge
 * errors lets the two regions have different limits.
 */
#include "Platform/Procedural/Generators.h"
#include "Platform/Procedural/PVRTCEncoder.h"
#include "Platform/Procedural/SubstanceKit.h"
#include "Runtime/Graphics/Compression/PVRTCDecoder.h"
#include "tools/procedural/PackageBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using namespace procedural;

// Differences between a source and the engine's decoding of its encoding, channel by channel. The format
// interpolates colours between neighbouring blocks and wraps at the image's edges, so an image that does
// not tile loses most within two pixels of an edge; elsewhere smooth content stays close.
struct Errors
{
    // Stays 0 when either side is under five pixels, because no pixel is then two away from every
    // edge.
    int interior = 0; // largest, two pixels or more away from every edge
    int edge = 0; // largest anywhere
    double mean = 0;
};

// Both buffers are tightly packed RGBA, four bytes a pixel. Width and height must be above zero,
// because the mean divides by their product.
Errors Compare(const uint8_t* source, const uint8_t* decoded, int width, int height)
{
    Errors errors;
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // At width 16, channel 1 of pixel (3, 2) is byte (2 * 16 + 3) * 4 + 1 = 141.
                const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c);
                const int d = std::abs(int(source[i]) - int(decoded[i]));
                sum += d;
                errors.edge = std::max(errors.edge, d);
                if (x >= 2 && y >= 2 && x < width - 2 && y < height - 2)
                    errors.interior = std::max(errors.interior, d);
            }
    errors.mean = sum / (double(width) * double(height) * 4);
    return errors;
}

Errors RoundTrip(const std::vector<uint8_t>& rgba, int width, int height)
{
    std::vector<uint8_t> encoded(GetPVRTC4Size(width, height));
    EncodePVRTC4(rgba.data(), width, height, encoded.data());
    std::vector<uint8_t> decoded(size_t(width) * size_t(height) * 4);
    // A function that returns a value cannot use ASSERT_TRUE, so after a failed decode the
    // comparison still runs on the buffer as it stands.
    EXPECT_TRUE(DecompressPVRTC(encoded.data(), encoded.size(), width, height, false, decoded.data(), width));
    return Compare(rgba.data(), decoded.data(), width, height);
}

TEST(ProceduralPVRTCTest, SmoothImagesDecodeWithinTolerance)
{
    struct Case
    {
        const char* what;
        int width, height;
        int tolerance;
        uint8_t (*channel)(int x, int y, int c, int w, int h);
    };
    // The ramps divide by the last index, so they run from 0 to exactly 255; over 32 pixels that
    // is a step of about 8. The 4 by 4 image has no interior, so just the edge and mean limits
    // test it.
    const Case cases[] = {
        {"uniform opaque", 16, 16, 8, [](int, int, int c, int, int) { return uint8_t(c == 3 ? 255 : 60 * c + 30); }},
        {"horizontal ramp", 32, 32, 24, [](int x, int, int c, int w, int) { return uint8_t(c == 3 ? 255 : x * 255 / (w - 1)); }},
        {"vertical ramp, translucent", 16, 32, 40,
         [](int, int y, int c, int, int h) { return uint8_t(c == 3 ? 128 : y * 255 / (h - 1)); }},
        {"smaller than the block grid", 4, 4, 8, [](int, int, int c, int, int) { return uint8_t(c == 3 ? 255 : 200); }},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> rgba(size_t(c.width) * size_t(c.height) * 4);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < 4; ++k)
                    rgba[(size_t(y) * size_t(c.width) + size_t(x)) * 4 + size_t(k)] = c.channel(x, y, k, c.width, c.height);
        const Errors errors = RoundTrip(rgba, c.width, c.height);
        EXPECT_LE(errors.interior, c.tolerance) << c.what;
        EXPECT_LE(errors.edge, 64) << c.what;
        EXPECT_LE(errors.mean, 8.0) << c.what;
    }
}

// A gradient output rendered as 4-bit PVRTC with its mip chain: every level decodes close to the
// gradient's formula.
TEST(ProceduralPVRTCTest, RenderedOutputsDecodeCloseToTheirFormula)
{
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    const std::vector<uint8_t> package = procedural_tools::BuildPackage(
        {procedural_tools::GraphBuilder("g").StandardInputs(1, 5, 5, 2, 0).Output(10, "ramp", kGeneratorGradient, black, white)});
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    ASSERT_EQ(substanceLinkerContextInit(&linkerContext, kSubstanceLinkerVersion, kSubstanceLinkerPlatform), 0u);
    ASSERT_EQ(substanceLinkerHandleInit(&linker, linkerContext), 0u);
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    SubstanceOutputFormat format = {};
    // Each result channel refers to output 10, the ramp, and to its own channel index.
    for (uint32_t c = 0; c < 4; ++c)
        format.channels[c] = {10, c, 0, 1};
    // Filled in by the linker; the renderer is then asked for this id rather than for output 10.
    uint32_t uid = 0;
    ASSERT_EQ(substanceLinkerHandleSetOutputFormat(linker, &uid, kSubstanceFormatPVRTC4, 0, 2, &format), 0u);
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(substanceLinkerHandleLink(linker, &data, &size), 0u);
    // With its own copy of the linked bytes, the renderer does not depend on how long the linker
    // keeps its buffer.
    const std::vector<uint8_t> linked(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    SubstanceContext* context = nullptr;
    SubstanceHandle* handle = nullptr;
    ASSERT_EQ(substanceContextInit(&context, nullptr, kSubstanceRendererVersion, 0), 0u);
    ASSERT_EQ(substanceHandleInit(&handle, context, linked.data(), linked.size(), nullptr), 0u);
    ASSERT_EQ(substanceHandlePushOutputs(handle, 2, &uid, 1, 0), 0u);
    ASSERT_EQ(substanceHandleCompute(handle, 0), 0u);
    SubstanceOutputData output;
    ASSERT_EQ(substanceHandleGetOutputs(handle, 2, uid, 1, &output), 0u);
    EXPECT_EQ(output.pixelFormat, kSubstanceFormatPVRTC4);
    ASSERT_EQ(output.mipCount, 6);
    const uint8_t* level = static_cast<const uint8_t*>(output.pixels);
    for (int l = 0; l < output.mipCount; ++l)
    {
        const int w = std::max(32 >> l, 1), h = w;
        std::vector<uint8_t> decoded(size_t(w) * size_t(h) * 4), expected(decoded.size());
        ASSERT_TRUE(DecompressPVRTC(level, GetPVRTC4Size(w, h), w, h, false, decoded.data(), w));
        // The expected value is taken at the pixel's centre and depends on x alone: the first of
        // 32 pixels holds 0.5 / 32, and the single pixel of the last level 0.5.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    expected[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] =
                        c == 3 ? 255 : QuantizeChannel((float(x) + 0.5f) / float(w));
        const Errors errors = Compare(expected.data(), decoded.data(), w, h);
        // The ramp spans all 256 values whatever the level's width, so the smaller levels hold steeper steps.
        EXPECT_LE(errors.interior, 48) << "level " << l;
        EXPECT_LE(errors.edge, 64) << "level " << l;
        EXPECT_LE(errors.mean, 16.0) << "level " << l;
        // The levels lie back to back, so the encoded size of this one leads to the next.
        level += GetPVRTC4Size(w, h);
    }
    std::free(output.pixels);
    substanceHandleRelease(handle);
    substanceContextRelease(context);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
}
} // namespace
