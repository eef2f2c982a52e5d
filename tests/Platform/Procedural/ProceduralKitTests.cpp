/*
 * Exercises the procedural kit from package bytes to finished pixels. Packages built in memory are
 * read directly, or pushed into a linker whose block a renderer opens; outputs are then requested,
 * computed and fetched, and their pixels compared with values worked out here. The fixture's
 * callbacks are static and record into static members, which is why its setup resets the records
 * before a test. Further tests check the PVRTC encoder, the limits on blend chains, stored channel
 * data and noise seeds without going through the linker.
 */
#include "Platform/Procedural/Generators.h"
#include "Platform/Procedural/LinkedBlock.h"
#include "Platform/Procedural/PVRTCEncoder.h"
#include "Platform/Procedural/Package.h"
#include "Platform/Procedural/SubstanceKit.h"
#include "tools/procedural/PackageBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace
{
using namespace procedural;
using procedural_tools::BuildPackage;
using procedural_tools::GraphBuilder;

const float kRed[4] = {1, 0, 0, 1};
const float kBlue[4] = {0, 0, 1, 1};
// Red, green and blue differ from one another and from alpha, so a mixed-up channel shows in the
// result.
const float kGrey[4] = {0.5f, 0.25f, 0.75f, 1};
const float kClear[4] = {0, 0, 0, 0};

// One graph: 8 x 4 pixels, every generator kind.
std::vector<uint8_t> SampleGraphPackage()
{
    // The size input under UID 1 holds the exponents 3 and 2, giving 2^3 x 2^2 = 8 x 4 pixels, and
    // UID 2 holds the seed 7. Output 14 blends outputs 11 and 12 by input 3, and output 15 samples
    // the image of input 4. Tests below rely on these UIDs.
    return BuildPackage({GraphBuilder("stone")
                             .StandardInputs(1, 3, 2, 2, 7)
                             .FloatInput(3, "mix", kInputFloat1, {0.25f})
                             .IntegerInput(4, "picture", kInputImage, {})
                             .Output(10, "constant", kGeneratorConstant, kGrey, kClear)
                             .Output(11, "gradient", kGeneratorGradient, kRed, kBlue)
                             .Output(12, "checker", kGeneratorChecker, kRed, kBlue, 2.0f)
                             .Output(13, "noise", kGeneratorNoise, kClear, kRed, 4.0f, 2)
                             .Output(14, "blend", kGeneratorBlend, kClear, kClear, 0.0f, 3, 11, 12)
                             .Output(15, "image", kGeneratorImage, kRed, kClear, 0.0f, 4)});
}

TEST(ProceduralPackageTest, RoundTripsAndRejectsEveryTruncation)
{
    const std::vector<uint8_t> bytes = SampleGraphPackage();
    Package package;
    ASSERT_TRUE(ReadPackage(bytes.data(), bytes.size(), package));
    ASSERT_EQ(package.graphs.size(), 1u);
    EXPECT_EQ(package.graphs[0].outputs.size(), 6u);
    std::vector<uint8_t> again;
    // Writing the package again must give the same bytes, which shows that reading dropped or
    // altered nothing the format stores.
    WritePackage(package, again);
    EXPECT_EQ(again, bytes);
    // Tries each proper prefix, including the empty one. Together with the extra byte below, this
    // pins the accepted length to exactly the package's own.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        Package partial;
        EXPECT_FALSE(ReadPackage(bytes.data(), size, partial)) << size;
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(ReadPackage(longer.data(), longer.size(), package)) << "trailing bytes";
}

TEST(ProceduralPackageTest, RejectsMalformedGraphs)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each package has one structural fault. The blend source 5 does not exist, outputs 1 and 2
    // feed each other, input 3 is a float where an image is needed, and UID 1 appears in two
    // graphs, so uniqueness holds across the package and not just within a graph.
    const Case cases[] = {
        {"unknown generator", BuildPackage({GraphBuilder("g").Output(1, "o", 99, kRed, kRed)})},
        {"blend source missing", BuildPackage({GraphBuilder("g").Output(1, "o", kGeneratorBlend, kRed, kRed, 0, 0, 1, 5)})},
        {"blend cycle", BuildPackage({GraphBuilder("g")
                                          .Output(1, "a", kGeneratorBlend, kRed, kRed, 0, 0, 2, 2)
                                          .Output(2, "b", kGeneratorBlend, kRed, kRed, 0, 0, 1, 1)})},
        {"image without image input", BuildPackage({GraphBuilder("g").FloatInput(3, "f", kInputFloat1, {0})
                                                        .Output(1, "o", kGeneratorImage, kRed, kRed, 0, 3)})},
        {"duplicate output UID", BuildPackage({GraphBuilder("a").Output(1, "o", 0, kRed, kRed),
                                               GraphBuilder("b").Output(1, "o", 0, kRed, kRed)})},
        {"unknown input type", BuildPackage({GraphBuilder("g").FloatInput(3, "f", 6, {0})})},
    };
    for (const Case& c : cases)
    {
        Package package;
        EXPECT_FALSE(ReadPackage(c.bytes.data(), c.bytes.size(), package)) << c.what;
    }
    // A count far beyond the bytes is refused before anything is reserved.
    std::vector<uint8_t> huge = SampleGraphPackage();
    // Sets the four bytes of a 32-bit count to its maximum; with equal bytes the byte order makes
    // no difference.
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
    Package package;
    EXPECT_FALSE(ReadPackage(huge.data(), huge.size(), package));
}

// Linker and renderer together, with recording callbacks.
struct KitFixture : ::testing::Test
{
    // Static because the kit calls plain function pointers that carry no fixture object. The
    // values therefore survive from one test to the next unless SetUp clears them.
    static inline std::vector<std::pair<uint32_t, uint32_t>> renamedOutputs, renamedInputs;
    static inline std::vector<unsigned> completed;
    static inline int allocations = 0, frees = 0;
    static inline std::vector<uint8_t> image;

    static void OnUID(SubstanceLinkerHandle*, unsigned kind, uint32_t oldUID, uint32_t newUID)
    {
        (kind == 0 ? renamedOutputs : renamedInputs).emplace_back(oldUID, newUID);
    }
    static void OnCompleted(SubstanceHandle*, unsigned index) { completed.push_back(index); }
    // std::aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
    // up: 10 bytes at alignment 16 become 16. The counter is compared with the frees in TearDown.
    static void* OnMalloc(size_t size, size_t alignment)
    {
        ++allocations;
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    static void OnFree(void* memory)
    {
        ++frees;
        std::free(memory);
    }
    // Supplies the pixels for an image input. The description receives a pointer into the static
    // vector, so the pixels remain valid after this callback returns.
    static void OnImage(SubstanceHandle*, unsigned, SubstanceImageDescription* description)
    {
        // A 2 x 1 image: white, then half-grey.
        image = {255, 255, 255, 255, 128, 128, 128, 255};
        description->image.pixels = image.data();
        description->image.width = 2;
        description->image.height = 1;
        description->image.pixelFormat = kSubstanceFormatRGBA8;
    }

    // Resets the shared records, then creates the linker and renderer contexts and installs the
    // callbacks. They are in place before a test opens a handle, so allocations made for its
    // outputs go through the counting pair.
    void SetUp() override
    {
        renamedOutputs.clear();
        renamedInputs.clear();
        completed.clear();
        allocations = frees = 0;
        ASSERT_EQ(substanceLinkerContextInit(&linkerContext, kSubstanceLinkerVersion, kSubstanceLinkerPlatform), 0u);
        ASSERT_EQ(substanceLinkerContextSetCallback(linkerContext, 4, reinterpret_cast<void*>(&OnUID)), 0u);
        ASSERT_EQ(substanceLinkerHandleInit(&linker, linkerContext), 0u);
        ASSERT_EQ(substanceContextInit(&context, this, kSubstanceRendererVersion, 0), 0u);
        ASSERT_EQ(substanceContextSetCallback(context, 2, reinterpret_cast<void*>(&OnCompleted)), 0u);
        ASSERT_EQ(substanceContextSetCallback(context, 5, reinterpret_cast<void*>(&OnMalloc)), 0u);
        ASSERT_EQ(substanceContextSetCallback(context, 6, reinterpret_cast<void*>(&OnFree)), 0u);
        ASSERT_EQ(substanceContextSetCallback(context, 9, reinterpret_cast<void*>(&OnImage)), 0u);
        package = SampleGraphPackage();
    }
    // The handle goes first: it returns untaken pixels through OnFree and needs its context for
    // that. The counters can be compared only after this. A test that opened no handle leaves it
    // null and skips the release.
    void TearDown() override
    {
        if (handle)
        {
            EXPECT_EQ(substanceHandleRelease(handle), 0u);
        }
        substanceLinkerHandleRelease(linker);
        substanceLinkerContextRelease(linkerContext);
        substanceContextRelease(context);
        EXPECT_EQ(allocations, frees) << "every output's pixels are freed through the callback pair";
    }

    // Links what was pushed and opens a renderer handle on the result. Formats, selections and
    // fixed inputs have to be set before this call. The block is copied into a member, so it stays
    // available for the handle's whole life and for tests that reopen parts of it.
    void LinkAndOpen()
    {
        const void* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(substanceLinkerHandleLink(linker, &data, &size), 0u);
        linked.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        ASSERT_EQ(substanceHandleInit(&handle, context, linked.data(), linked.size(), nullptr), 0u);
    }

    // Computes one output and takes its pixels.
    std::vector<uint8_t> Compute(uint32_t uid, SubstanceOutputData& data)
    {
        // Queues a single output, so exactly one completion is expected from the compute call that
        // follows. The pixels are then fetched under the same UID.
        EXPECT_EQ(substanceHandlePushOutputs(handle, 2, &uid, 1, 0), 0u);
        completed.clear();
        EXPECT_EQ(substanceHandleCompute(handle, 0), 0u);
        EXPECT_EQ(completed.size(), 1u) << "the output arrives before compute returns";
        EXPECT_EQ(substanceHandleGetOutputs(handle, 2, uid, 1, &data), 0u);
        size_t bytes = 0;
        // Adds up the mip chain. Halving stops at 1 in each direction, as a shift alone would
        // reach 0 for the shorter side: 2 x 8 continues as 1 x 4, 1 x 2 and 1 x 1.
        for (int level = 0; level < data.mipCount; ++level)
            bytes += data.pixelFormat == kSubstanceFormatRGBA8
                         ? size_t(std::max(data.width >> level, 1)) * size_t(std::max(data.height >> level, 1)) * 4
                         : GetPVRTC4Size(std::max(data.width >> level, 1), std::max(data.height >> level, 1));
        std::vector<uint8_t> pixels(static_cast<uint8_t*>(data.pixels), static_cast<uint8_t*>(data.pixels) + bytes);
        // Fetching an output passes its pixels to the caller. Freeing them through OnFree rather
        // than std::free keeps the counters balanced.
        OnFree(data.pixels);
        return pixels;
    }

    // Walks the input descriptions until the kit reports an index out of range. Inputs are set by
    // index and not by UID, so tests look the index up by name. The result ~0u means there is no
    // such input.
    unsigned InputIndex(const char* identifier)
    {
        SubstanceInputDesc desc;
        for (unsigned i = 0; substanceHandleGetInputDesc(handle, i, &desc) == 0; ++i)
            if (std::strcmp(desc.identifier, identifier) == 0)
                return i;
        return ~0u;
    }

    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    SubstanceContext* context = nullptr;
    SubstanceHandle* handle = nullptr;
    std::vector<uint8_t> package, linked;
};

// Expected values pass through the kit's own quantiser, so the comparison with rendered bytes can
// be exact.
uint8_t Q(float v)
{
    return QuantizeChannel(v);
}

TEST_F(KitFixture, GeneratorsWriteTheirFormulasExactly)
{
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    LinkAndOpen();
    const int w = 8, h = 4;
    struct Case
    {
        uint32_t uid;
        const char* name;
    };
    for (const Case& c : {Case{10, "constant"}, Case{11, "gradient"}, Case{12, "checker"}, Case{13, "noise"},
                          Case{14, "blend"}, Case{15, "image"}})
    {
        SubstanceOutputData data;
        const std::vector<uint8_t> pixels = Compute(c.uid, data);
        ASSERT_EQ(data.width, w);
        ASSERT_EQ(data.height, h);
        ASSERT_EQ(data.mipCount, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Samples at pixel centres: the first column has u = 0.5 / 8 = 0.0625, not 0.
                const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
                float expected[4];
                switch (c.uid)
                {
                case 10: std::memcpy(expected, kGrey, 16); break;
                case 11:
                case 14:
                {
                    // The blend mixes the gradient and the checker by "mix" (0.25).
                    const float t = c.uid == 11 ? 1.0f : 0.75f;
                    // Two cells per axis make each 4 pixels wide and 2 high. Column 3 gives
                    // int(0.875) = 0 and column 4 gives int(1.125) = 1, so in the top rows the
                    // colour turns blue at column 4.
                    const bool blue = ((int(u * 2) + int(v * 2)) & 1) != 0;
                    for (int k = 0; k < 4; ++k)
                    {
                        const float gradient = kRed[k] + (kBlue[k] - kRed[k]) * u;
                        const float checker = blue ? kBlue[k] : kRed[k];
                        // For the red channel of pixel (0, 0) the gradient is 0.9375 and the
                        // checker 1, so the blend gives 0.703125 + 0.25 = 0.953125.
                        expected[k] = c.uid == 11 ? gradient : gradient * t + checker * 0.25f;
                    }
                    break;
                }
                case 12: std::memcpy(expected, ((int(u * 2) + int(v * 2)) & 1) ? kBlue : kRed, 16); break;
                case 13:
                {
                    // With 4 cells over 8 pixels, cell coordinates fall a quarter or three quarters in.
                    const float fx = u * 4, fy = v * 4;
                    // The whole part picks the lattice cell and the fraction left over is the
                    // place within it. Truncation is enough because the coordinates are positive.
                    const int ix = int(fx), iy = int(fy);
                    const float tx = fx - ix, ty = fy - iy;
                    // The smooth curve 3t² - 2t³ eases between lattice points: 0.25 becomes
                    // 0.15625. Rows fall halfway into their cells, as there are 4 cells over 4
                    // pixels, and 0.5 stays 0.5.
                    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
                    // The lattice wraps after 4 cells, so the right neighbour of cell 3 is cell 0
                    // and the noise tiles. The 7 is the package's default seed.
                    auto at = [](int a, int b) { return NoiseLatticeValue(a % 4, b % 4, 7); };
                    const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
                    const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
                    const float n = top + (bottom - top) * sy;
                    for (int k = 0; k < 4; ++k)
                        expected[k] = kClear[k] + (kRed[k] - kClear[k]) * n;
                    break;
                }
                default:
                {
                    // Nearest pixel of the 2 x 1 image, times red.
                    const float grey = x < w / 2 ? 1.0f : 128 / 255.0f;
                    // Red has no green or blue to pass on, and both the image's alpha of 255 and
                    // red's alpha are 1, so only the first channel varies.
                    expected[0] = grey, expected[1] = expected[2] = 0, expected[3] = 1;
                }
                }
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(pixels[(size_t(y) * w + x) * 4 + k], Q(expected[k])) << c.name << " " << x << "," << y << " " << k;
            }
    }
}

// Input values set on the handle stay in force for later computes, so the steps of this test build
// on one another.
TEST_F(KitFixture, InputsChangeTheResultAndSizeAndSeedComeFromTheirInputs)
{
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    LinkAndOpen();
    SubstanceOutputData data;
    const std::vector<uint8_t> before = Compute(13, data);

    const int32_t seed[4] = {8, 0, 0, 0};
    ASSERT_EQ(substanceHandlePushSetInput(handle, 0, InputIndex("$randomseed"), kInputInteger1, seed, nullptr), 0u);
    // The package's seed is 7; moving it to 8 has to change the noise, which shows that the input
    // really reaches the generator.
    EXPECT_NE(Compute(13, data), before);

    // The size is given as exponents of two: 4 and 5 stand for 16 x 32 pixels.
    const int32_t size[4] = {4, 5, 0, 0};
    ASSERT_EQ(substanceHandlePushSetInput(handle, 0, InputIndex("$outputsize"), kInputInteger2, size, nullptr), 0u);
    Compute(13, data);
    EXPECT_EQ(data.width, 16);
    EXPECT_EQ(data.height, 32);

    const float mix[4] = {1.0f, 0, 0, 0};
    ASSERT_EQ(substanceHandlePushSetInput(handle, 0, InputIndex("mix"), kInputFloat1, mix, nullptr), 0u);
    // Both are computed at the new 16 x 32 size, so the buffers have equal length and can be
    // compared whole.
    const std::vector<uint8_t> blend = Compute(14, data), checker = Compute(12, data);
    EXPECT_EQ(blend, checker) << "mix 1 is source B";

    // A hint changes nothing; wrong types and indices are refused.
    const float none[4] = {0.5f, 0, 0, 0};
    // The value pointer is null, which works here because the hint flag says no value is being
    // set. The blend afterwards still uses mix 1.
    EXPECT_EQ(substanceHandlePushSetInput(handle, 0x800, InputIndex("mix"), kInputFloat1, nullptr, nullptr), 0u);
    EXPECT_EQ(Compute(14, data), checker);
    // The type passed has to match the input's declared type; the value is refused and not
    // converted.
    EXPECT_EQ(substanceHandlePushSetInput(handle, 0, InputIndex("mix"), kInputInteger1, none, nullptr), unsigned(kSubstanceTypeMismatch));
    EXPECT_EQ(substanceHandlePushSetInput(handle, 0, 99, kInputFloat1, none, nullptr), unsigned(kSubstanceIndexOutOfRange));
}

TEST_F(KitFixture, FormatsShuffleChannelsApplyLevelsAndFixInputs)
{
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    // From the constant (0.5, 0.25, 0.75, 1): red takes alpha, green the inverted blue, blue the green,
    // alpha the red.
    SubstanceOutputFormat format = {};
    // A channel entry names the source output, the source channel and the values that 0 and 1 map
    // to. The pair 1, 0 inverts: blue 0.75 becomes 1 - 0.75 = 0.25.
    format.channels[0] = {10, 3, 0.0f, 1.0f};
    format.channels[1] = {10, 2, 1.0f, 0.0f};
    format.channels[2] = {10, 1, 0.0f, 1.0f};
    format.channels[3] = {10, 0, 0.0f, 1.0f};
    format.levels = 1;
    uint32_t shuffled = 0, mipped = 0;
    // Returns a UID for the new formatted output, and several can be made before linking. The 1
    // here and the 0 in the next call select the mip levels; 0 yields the full chain checked
    // below.
    ASSERT_EQ(substanceLinkerHandleSetOutputFormat(linker, &shuffled, kSubstanceFormatRGBA8, 1, 2, &format), 0u);
    SubstanceOutputFormat plain = {};
    for (uint32_t c = 0; c < 4; ++c)
        plain.channels[c] = {11, c, 0, 0};
    ASSERT_EQ(substanceLinkerHandleSetOutputFormat(linker, &mipped, kSubstanceFormatRGBA8, 0, 2, &plain), 0u);
    EXPECT_NE(shuffled, mipped);
    // The two refused calls must not disturb mipped, because its UID is used again after linking.
    EXPECT_EQ(substanceLinkerHandleSetOutputFormat(linker, &mipped, 1, 0, 2, &plain), unsigned(kSubstanceUnsupportedFormat));
    plain.channels[3].sourceUID = 999;
    EXPECT_EQ(substanceLinkerHandleSetOutputFormat(linker, &mipped, 0, 0, 2, &plain), unsigned(kSubstanceUnknownUID));

    // Fixed as exponents before linking, so the outputs come out at 2 x 8 instead of the package's
    // 8 x 4.
    const int32_t size[4] = {1, 3, 0, 0};
    ASSERT_EQ(substanceLinkerHandleFixInputValue(linker, 1, size), 0u);
    EXPECT_EQ(substanceLinkerHandleFixInputValue(linker, 77, size), unsigned(kSubstanceUnknownUID));
    LinkAndOpen();
    EXPECT_EQ(InputIndex("$outputsize"), ~0u) << "a fixed input is no longer an input";

    SubstanceOutputData data;
    const std::vector<uint8_t> pixels = Compute(shuffled, data);
    ASSERT_EQ(data.width, 2);
    ASSERT_EQ(data.height, 8);
    // Traced from the constant (0.5, 0.25, 0.75, 1): alpha gives 1, inverted blue 0.25, green 0.25
    // and red 0.5.
    EXPECT_EQ(pixels[0], Q(1.0f));
    EXPECT_EQ(pixels[1], Q(0.25f));
    EXPECT_EQ(pixels[2], Q(0.25f));
    EXPECT_EQ(pixels[3], Q(0.5f));

    // The whole chain: 2x8, 1x4, 1x2, 1x1.
    EXPECT_EQ(Compute(mipped, data).size(), size_t(2 * 8 + 4 + 2 + 1) * 4);
    // The longer side of 8 halves three times before reaching 1, which makes four levels with 16 +
    // 4 + 2 + 1 = 23 pixels.
    EXPECT_EQ(data.mipCount, 4);
    // Only linked outputs can be asked for.
    EXPECT_EQ(substanceHandlePushOutputs(handle, 2, &shuffled, 1, 0), 0u);
    const uint32_t raw = 10;
    EXPECT_EQ(substanceHandlePushOutputs(handle, 2, &raw, 1, 0), unsigned(kSubstanceUnknownUID));
    // The shuffled output was accepted into the queue above. After the flush, compute succeeds
    // with nothing to do, so no completion is recorded.
    EXPECT_EQ(substanceHandleFlush(handle), 0u);
    completed.clear();
    EXPECT_EQ(substanceHandleCompute(handle, 0), 0u);
    EXPECT_TRUE(completed.empty()) << "flush drops queued requests";
}

TEST_F(KitFixture, SecondPushRenumbersThroughTheCallbackAndSelectionLimitsTheLink)
{
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    EXPECT_TRUE(renamedOutputs.empty());
    // Pushing the same bytes again makes each UID collide, so the six outputs and four inputs of
    // the second copy are renumbered and reported.
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    ASSERT_EQ(renamedOutputs.size(), 6u);
    ASSERT_EQ(renamedInputs.size(), 4u);
    uint32_t blendCopy = 0, gradientCopy = 0;
    // Starts with the UIDs of the first copy. Inserting fails for a value already present, so the
    // loops check the new UIDs against the originals and against one another, across inputs and
    // outputs.
    std::set<uint32_t> taken = {1, 2, 3, 4, 10, 11, 12, 13, 14, 15};
    for (auto [oldUID, newUID] : renamedInputs)
        EXPECT_TRUE(taken.insert(newUID).second) << newUID;
    for (auto [oldUID, newUID] : renamedOutputs)
    {
        EXPECT_TRUE(taken.insert(newUID).second) << "fresh: " << newUID;
        if (oldUID == 14)
            blendCopy = newUID;
        if (oldUID == 11)
            gradientCopy = newUID;
    }
    EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker, 1, 12345), unsigned(kSubstanceUnknownUID));
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker, 1, 11), 0u);
    // Drops the selection made so far, so output 11 chosen just before is not linked. The two
    // selections that follow are the block's whole content, which is why index 2 is out of range
    // below.
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker, 2, 0), 0u);
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker, 1, blendCopy), 0u);
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker, 1, gradientCopy), 0u);
    LinkAndOpen();
    SubstanceOutputDesc desc;
    ASSERT_EQ(substanceHandleGetOutputDesc(handle, 0, &desc), 0u);
    // The blend comes first although the package lists the gradient before it: outputs follow the
    // order of selection.
    EXPECT_EQ(desc.uid, blendCopy);
    EXPECT_STREQ(desc.identifier, "blend");
    ASSERT_EQ(substanceHandleGetOutputDesc(handle, 1, &desc), 0u);
    EXPECT_EQ(substanceHandleGetOutputDesc(handle, 2, &desc), unsigned(kSubstanceIndexOutOfRange));
    // The copy's blend follows its own renumbered sources and inputs.
    SubstanceOutputData data;
    const std::vector<uint8_t> copy = Compute(blendCopy, data);
    EXPECT_EQ(copy.size(), size_t(8 * 4 * 4));
    SubstanceInputDesc input;
    unsigned inputs = 0;
    // Counts until the index is refused. Selecting outputs does not trim inputs: the four of each
    // copy remain, though both linked outputs come from the second.
    while (substanceHandleGetInputDesc(handle, inputs, &input) == 0)
        ++inputs;
    EXPECT_EQ(inputs, 8u) << "both graphs' inputs";
}

TEST_F(KitFixture, BudgetResultsAndBadArgumentsAreReported)
{
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    LinkAndOpen();
    SubstanceResourceRecord record = {};
    record.budget = 16; // far below 8 x 4 x 4 bytes
    ASSERT_EQ(substanceHandlePushOptions(handle, 0, &record, nullptr, 0), 0u);
    const uint32_t uid = 10;
    ASSERT_EQ(substanceHandlePushOutputs(handle, 2, &uid, 1, 0), 0u);
    EXPECT_EQ(substanceHandleCompute(handle, 0), unsigned(kSubstanceOutOfMemory));
    // Static, so the lambda can write to it without a capture; a lambda that captures could not
    // become the function pointer passed below.
    static uint64_t asked = 0;
    auto raise = [](SubstanceHandle*, uint64_t* budget, uint64_t needed) {
        asked = needed;
        *budget = needed;
    };
    ASSERT_EQ(substanceContextSetCallback(context, 3, reinterpret_cast<void*>(+raise)), 0u);
    // Requested again after the failed compute. This time the callback raises the budget to what
    // is needed, 8 x 4 pixels of 4 bytes = 128.
    ASSERT_EQ(substanceHandlePushOutputs(handle, 2, &uid, 1, 0), 0u);
    EXPECT_EQ(substanceHandleCompute(handle, 0), 0u);
    EXPECT_EQ(asked, 128u);
    // An output left untaken is freed with the handle (checked in TearDown).
    SubstanceOutputData data;
    // Output 11 is linked but was not requested, so there is nothing to fetch. That is a different
    // answer from the one for an unknown UID.
    EXPECT_EQ(substanceHandleGetOutputs(handle, 2, 11, 1, &data), unsigned(kSubstanceNotAvailable));

    SubstanceLinkerContext* other = nullptr;
    EXPECT_EQ(substanceLinkerContextInit(&other, 0x10002, 19), unsigned(kSubstanceVersionMismatch));
    EXPECT_EQ(other, nullptr);
    SubstanceContext* renderer = nullptr;
    EXPECT_EQ(substanceContextInit(&renderer, nullptr, 0x10001, 0), unsigned(kSubstanceVersionMismatch));
    const std::vector<uint8_t> bad = {'V', 'L', 'N', 'K', 1, 0, 0, 0, 9, 0, 0, 0};
    SubstanceHandle* broken = nullptr;
    EXPECT_EQ(substanceHandleInit(&broken, context, bad.data(), bad.size(), nullptr), unsigned(kSubstanceInvalidData));
    // A failed open leaves the pointer null, so there is nothing to release.
    EXPECT_EQ(broken, nullptr);
    // Steps through shorter lengths of a good block, 0, 7, 14 and so on. The step is a sample of
    // the cuts and does not cover each length.
    for (size_t size = 0; size < linked.size(); size += 7)
        EXPECT_EQ(substanceHandleInit(&broken, context, linked.data(), size, nullptr), unsigned(kSubstanceInvalidData)) << size;
    std::vector<uint8_t> garbage = package;
    // One changed byte at the start is enough for the linker to refuse a package it accepted
    // earlier.
    garbage[0] = 'X';
    EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, garbage.data(), garbage.size()), unsigned(kSubstanceInvalidData));
}

TEST(PVRTCEncoderTest, SizesFollowTheBlockGrid)
{
    struct Case
    {
        int width, height;
        size_t bytes;
    };
    // A block covers 4 x 4 pixels in 8 bytes, with at least two blocks per side. So 1 x 1 and 8 x
    // 8 both take 2 x 2 blocks = 32 bytes, 16 x 8 takes 4 x 2 = 64, and 512 x 512 takes 128 x 128
    // x 8 = 131072.
    for (const Case& c : {Case{1, 1, 32}, Case{8, 8, 32}, Case{16, 8, 64}, Case{8, 32, 128}, Case{512, 512, 131072}})
        EXPECT_EQ(GetPVRTC4Size(c.width, c.height), c.bytes) << c.width << "x" << c.height;
}

TEST(PVRTCEncoderTest, AUniformOpaqueImageGetsItsColourInEveryBlock)
{
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = 255, rgba[i + 1] = 0, rgba[i + 2] = 255, rgba[i + 3] = 255;
    std::vector<uint8_t> encoded(GetPVRTC4Size(16, 16));
    EncodePVRTC4(rgba.data(), 16, 16, encoded.data());
    for (size_t block = 0; block < encoded.size(); block += 8)
    {
        // The second half of the 8-byte block is the colour word, assembled from its bytes in
        // little-endian order so the test does not depend on the host.
        const uint32_t colour = uint32_t(encoded[block + 4]) | uint32_t(encoded[block + 5]) << 8 |
                                uint32_t(encoded[block + 6]) << 16 | uint32_t(encoded[block + 7]) << 24;
        // Bit 15 marks an opaque colour. A holds 5 bits of red from bit 10 and 4 bits of blue from
        // bit 1, giving 0xFC1E; B has 5 bits of blue from bit 0, giving 0xFC1F. Green is 0 in
        // both.
        EXPECT_EQ(colour & 0xFFFF, 0x8000u | 31u << 10 | 15u << 1) << "opaque A: red 31, blue 15 of 4 bits";
        EXPECT_EQ(colour >> 16, 0x8000u | 31u << 10 | 31u) << "opaque B";
    }
}
} // namespace

namespace
{
using namespace procedural;

// A chain of blends, each mixing the previous output with itself, doubles the work at every step.
std::vector<uint8_t> BlendChain(int length)
{
    const float colour[4] = {1, 1, 1, 1};
    procedural_tools::GraphBuilder graph("chain");
    graph.Output(1, "base", kGeneratorConstant, colour, colour);
    // Step i adds output i + 2 with output i + 1 as both sources. A chain of n blends thus
    // evaluates 2^(n+1) - 1 nodes for its last output: 63 for n = 5 and 127 for n = 6, with the
    // accepted limit between them.
    for (int i = 0; i < length; ++i)
        graph.Output(uint32_t(i + 2), "blend", kGeneratorBlend, colour, colour, 0.5f, 0, uint32_t(i + 1), uint32_t(i + 1));
    return procedural_tools::BuildPackage({graph});
}

TEST(ProceduralPackageTest, BoundsTheWorkOfBlendChains)
{
    Package package;
    std::vector<uint8_t> bytes = BlendChain(5); // 63 nodes at the end of the chain
    EXPECT_TRUE(ReadPackage(bytes.data(), bytes.size(), package));
    bytes = BlendChain(6); // 127
    EXPECT_FALSE(ReadPackage(bytes.data(), bytes.size(), package));
    // A long chain is refused without deep recursion.
    bytes = BlendChain(20000);
    // The node count would be 2^20001 - 1, which fits no built-in integer, so the check has to
    // stop at its limit and not count to the end.
    EXPECT_FALSE(ReadPackage(bytes.data(), bytes.size(), package));

    // Two outputs of one graph under one UID could hide a cycle from the order check.
    const float c[4] = {1, 1, 1, 1};
    // Outputs x and y form a cycle through UIDs 1 and 2, but the constant z also claims UID 2. A
    // lookup that found z would see a harmless end there and miss the cycle.
    bytes = procedural_tools::BuildPackage({procedural_tools::GraphBuilder("g")
                                                .Output(1, "x", kGeneratorBlend, c, c, 0, 0, 2, 2)
                                                .Output(2, "y", kGeneratorBlend, c, c, 0, 0, 1, 1)
                                                .Output(2, "z", kGeneratorConstant, c, c)});
    EXPECT_FALSE(ReadPackage(bytes.data(), bytes.size(), package));
}
} // namespace

namespace
{
using namespace procedural;

// A block's channel records count only for formatted outputs; an unformatted one with a wild channel
// index renders as its graph output.
TEST(ProceduralLinkedBlockTest, UnformattedOutputsIgnoreStoredChannels)
{
    Package package;
    const std::vector<uint8_t> bytes = SampleGraphPackage();
    ASSERT_TRUE(ReadPackage(bytes.data(), bytes.size(), package));
    LinkedBlock block;
    block.graphs = package.graphs;
    LinkedOutput output;
    output.uid = 10;
    // Channel indices run from 0 to 3, so 10496 is far outside. The entry is not used while
    // formatted is unset, and rendering must give the plain constant.
    output.format.channels[0] = {10, 10496, 0, 1};
    output.format.levels = 1;
    block.outputs.push_back(output);
    std::vector<uint8_t> linked;
    WriteLinkedBlock(block, linked);

    SubstanceContext* context = nullptr;
    SubstanceHandle* handle = nullptr;
    ASSERT_EQ(substanceContextInit(&context, nullptr, kSubstanceRendererVersion, 0), 0u);
    ASSERT_EQ(substanceHandleInit(&handle, context, linked.data(), linked.size(), nullptr), 0u);
    ASSERT_EQ(substanceHandlePushOutputs(handle, 2, &output.uid, 1, 0), 0u);
    ASSERT_EQ(substanceHandleCompute(handle, 0), 0u);
    SubstanceOutputData data;
    ASSERT_EQ(substanceHandleGetOutputs(handle, 2, 10, 1, &data), 0u);
    const uint8_t* p = static_cast<const uint8_t*>(data.pixels);
    EXPECT_EQ(p[0], QuantizeChannel(0.5f));
    EXPECT_EQ(p[3], 255);
    // This context has no memory callbacks installed, so the pixels are freed with std::free and
    // not through the fixture's counting pair.
    std::free(data.pixels);

    // A formatted output naming a channel past 3 is refused.
    block.outputs[0].formatted = true;
    // Emptied so that the second block starts at byte 0, with nothing of the first one in front of
    // it.
    linked.clear();
    WriteLinkedBlock(block, linked);
    SubstanceHandle* refused = nullptr;
    EXPECT_EQ(substanceHandleInit(&refused, context, linked.data(), linked.size(), nullptr), unsigned(kSubstanceInvalidData));
    // The handle was opened on this context, so it is released before the context is.
    substanceHandleRelease(handle);
    substanceContextRelease(context);
}
} // namespace

namespace
{
using namespace procedural;

// A float seed out of the integers' range (or NaN) seeds the noise with 0.
TEST(ProceduralGeneratorTest, FloatSeedsOutOfRangeActAsZero)
{
    // Blending from black to white makes the red, green and blue channels equal to the noise value
    // itself, so a different seed shows directly in the colour.
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    PackageGraph graph;
    PackageInput seed;
    seed.uid = 1;
    seed.identifier = "$randomseed";
    seed.type = kInputFloat1;
    graph.inputs.push_back(seed);
    PackageOutput noise;
    noise.uid = 2;
    noise.generator = kGeneratorNoise;
    std::memcpy(noise.colourA, black, 16);
    std::memcpy(noise.colourB, white, 16);
    noise.parameters[0] = 4;
    noise.inputUID = 1;
    graph.outputs.push_back(noise);
    // Makes an input callback that answers with the given float, whatever it is asked for. Values
    // travel as raw 32-bit words, so the float's bits are copied and not converted. The seed is
    // captured by value, as the callback outlives this call.
    auto valueOf = [](float seedValue) {
        return [seedValue](uint32_t, uint32_t value[4]) {
            std::memcpy(&value[0], &seedValue, 4);
            return true;
        };
    };
    float expected[4], colour[4];
    EvaluationInputs inputs;
    inputs.value = valueOf(0.0f);
    EvaluateOutput(graph, noise, 0.3f, 0.6f, inputs, expected);
    // 2147483648 is 2^31, one more than the largest int32_t. Converting such a float, or a NaN, to
    // an integer is undefined in C++, so the seed has to be checked before the cast.
    for (float wild : {1e20f, -1e20f, std::nanf(""), 2147483648.0f})
    {
        inputs.value = valueOf(wild);
        EvaluateOutput(graph, noise, 0.3f, 0.6f, inputs, colour);
        EXPECT_EQ(std::memcmp(colour, expected, 16), 0) << wild;
    }
    // 3.7 has to give the same noise as 3.0, so the fraction is cut off; rounding would seed with
    // 4.
    inputs.value = valueOf(3.7f);
    EvaluateOutput(graph, noise, 0.3f, 0.6f, inputs, colour);
    float three[4];
    inputs.value = valueOf(3.0f);
    EvaluateOutput(graph, noise, 0.3f, 0.6f, inputs, three);
    EXPECT_EQ(std::memcmp(colour, three, 16), 0) << "the whole part seeds";
}
} // namespace
