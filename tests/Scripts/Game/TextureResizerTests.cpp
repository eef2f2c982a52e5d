// The threaded texture resize: the sampling rules on small tables of pixels, the slices, sources one
// pixel wide or high (read inside the source, checked by the sanitizers' bounds on exact-size
// buffers), slices on the engine's job scheduler against one thread, and engine textures resized in
// place, once every slice is done.

#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Game/Photos/TextureResizer.h"
#include "tests/Scripts/Game/GameSceneTest.h"
#include "tests/support/ManagedRaise.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using FarmGame::ResizeJob;
using FarmGame::ResizeSlice;
using FarmGame::TextureResizer;
using VornaEngine::Color;

// Red holds the column and green the row, so a sampled pixel tells where it was read from.
std::vector<Color> Grid(int32_t width, int32_t height)
{
    std::vector<Color> pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels.emplace_back(float(x), float(y), float(x * 10 + y), 1.0f);
    return pixels;
}

// Exactly sized heap buffers, so that a read past the source is caught.
std::vector<Color> Resize(const std::vector<Color>& source, int32_t w, int32_t h, int32_t nw, int32_t nh,
                          bool bilinear, int32_t processors = 1)
{
    // Raw arrays are used because a vector may hold spare capacity, and a read into that could go
    // unnoticed.
    std::unique_ptr<Color[]> in(new Color[source.size()]);
    std::copy(source.begin(), source.end(), in.get());
    std::unique_ptr<Color[]> out(new Color[size_t(nw) * nh]);
    // The job holds plain pointers to both buffers, so they have to live until ResizePixels
    // returns, which it does only when the slices are done.
    const ResizeJob job = TextureResizer::MakeJob(in.get(), w, h, out.get(), nw, nh, bilinear);
    TextureResizer::ResizePixels(job, processors);
    return std::vector<Color>(out.get(), out.get() + size_t(nw) * nh);
}

void ExpectColor(const Color& actual, const Color& expected, const std::string& where)
{
    EXPECT_FLOAT_EQ(actual.r, expected.r) << where;
    EXPECT_FLOAT_EQ(actual.g, expected.g) << where;
    EXPECT_FLOAT_EQ(actual.b, expected.b) << where;
    EXPECT_FLOAT_EQ(actual.a, expected.a) << where;
}

TEST(TextureResizer, BilinearInterpolatesFromTheCornerWithoutClamping)
{
    const std::vector<Color> source = {Color(0, 0, 0, 1), Color(1, 0, 0, 1), Color(0, 1, 0, 0), Color(1, 1, 1, 0)};
    // The step is (2 - 1) / 4 source pixels, not 2 / 4, so even the last target pixel stops at
    // 0.75 and does not reach the far corner.
    const std::vector<Color> out = Resize(source, 2, 2, 4, 4, true);
    ExpectColor(out[0], source[0], "corner");
    // Steps of 1/4 source pixel: target (1, 0) lies a quarter of the way to source (1, 0); (2, 2) half
    // way between all four.
    ExpectColor(out[1], Color(0.25f, 0, 0, 1), "(1, 0)");
    ExpectColor(out[2 * 4 + 2], Color(0.5f, 0.5f, 0.25f, 0.5f), "(2, 2)");
    // Blue is set in one corner only, so it shows both weights multiplied: 0.75 * 0.75 = 0.5625.
    // Alpha falls along y alone: 1 - 0.75 = 0.25.
    ExpectColor(out[3 * 4 + 3], Color(0.75f, 0.75f, 0.5625f, 0.25f), "(3, 3)");
    // A weight of 1.5 continues past the end colour: 3 * 1.5 = 4.5. A clamped lerp would stop at
    // 3.
    EXPECT_FLOAT_EQ(TextureResizer::LerpColor(Color(0, 0, 0, 0), Color(1, 2, 3, 4), 1.5f).b, 4.5f);
}

// The rule pixel by pixel, to the bit: upper and lower lerps along x, then one along y, each a
// LerpColor; shrinking and enlarging by steps that are no whole numbers, on channels of unlike values.
TEST(TextureResizer, BilinearMatchesTheRuleToTheBit)
{
    struct Case
    {
        int32_t w, h, nw, nh;
    };
    for (const Case c : {Case{37, 23, 16, 11}, Case{9, 7, 31, 17}, Case{300, 200, 102, 68}})
    {
        std::vector<Color> source;
        // A fixed seed gives the same pixels on each run, and the unsigned arithmetic wraps by
        // definition.
        uint32_t seed = 7u;
        for (int32_t i = 0; i < c.w * c.h; ++i)
        {
            float channel[4];
            for (float& value : channel)
            {
                seed = seed * 1664525u + 1013904223u;
                // The upper 24 bits divided by 2^20 give 0 up to 16, so channels run from -4 to
                // just under 12. Values outside 0 to 1 would expose a clamp.
                value = float(seed >> 8) / float(1 << 20) - 4.0f;
            }
            source.emplace_back(channel[0], channel[1], channel[2], channel[3]);
        }
        const std::vector<Color> out = Resize(source, c.w, c.h, c.nw, c.nh, true);
        // The ratio is written as a reciprocal of a quotient on purpose: (w - 1) / nw is equal in
        // exact arithmetic but can round differently in the last bit, and the comparison below is
        // by bits.
        const float ratioX = 1.0f / (float(c.nw) / float(c.w - 1));
        const float ratioY = 1.0f / (float(c.nh) / float(c.h - 1));
        for (int32_t y = 0; y < c.nh; ++y)
            for (int32_t x = 0; x < c.nw; ++x)
            {
                const int32_t yFloor = int32_t(float(y) * ratioY), xFloor = int32_t(float(x) * ratioX);
                const float ty = float(y) * ratioY - float(yFloor), tx = float(x) * ratioX - float(xFloor);
                const Color* row1 = &source[size_t(yFloor) * c.w];
                // The second row and column are held at the last one, since a neighbour at floor +
                // 1 may lie outside the source.
                const Color* row2 = &source[size_t(std::min(yFloor + 1, c.h - 1)) * c.w];
                const int32_t x2 = std::min(xFloor + 1, c.w - 1);
                const Color upper = TextureResizer::LerpColor(row1[xFloor], row1[x2], tx);
                const Color lower = TextureResizer::LerpColor(row2[xFloor], row2[x2], tx);
                const Color expected = TextureResizer::LerpColor(upper, lower, ty);
                ASSERT_EQ(std::memcmp(&out[size_t(y) * c.nw + x], &expected, sizeof(Color)), 0)
                    << c.w << "x" << c.h << " to " << c.nw << "x" << c.nh << ", pixel (" << x << ", " << y << ")";
            }
    }
}

TEST(TextureResizer, PointTakesEveryOtherPixel)
{
    const std::vector<Color> source = Grid(4, 4);
    const std::vector<Color> out = Resize(source, 4, 4, 2, 2, false);
    // The step without interpolation is the full 4 / 2 = 2 pixels, so columns and rows 0 and 2 are
    // taken, as {x, y} pairs.
    const int picked[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    for (int i = 0; i < 4; ++i)
        ExpectColor(out[i], source[picked[i][1] * 4 + picked[i][0]], "target " + std::to_string(i));
}

TEST(TextureResizer, SlicesByProcessorsWithTheRemainderLast)
{
    // 682 rows over 4 processors are 170 each with 2 left over, so the last slice has 172. There
    // are never more slices than rows (3 rows on 8 processors make 3), and a processor count of 0
    // still gives one slice. End rows are exclusive.
    const struct
    {
        int32_t height, processors;
        std::vector<std::pair<int32_t, int32_t>> slices;
    } cases[] = {
        {682, 4, {{0, 170}, {170, 340}, {340, 510}, {510, 682}}},
        {1, 8, {{0, 1}}},
        {682, 1, {{0, 682}}},
        {3, 8, {{0, 1}, {1, 2}, {2, 3}}},
        {10, 0, {{0, 10}}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::pair<int32_t, int32_t>> slices;
        for (const ResizeSlice& s : TextureResizer::Slices(c.height, c.processors))
            slices.emplace_back(s.startRow, s.endRow);
        EXPECT_EQ(slices, c.slices) << c.height << " rows, " << c.processors << " processors";
    }
}

TEST(TextureResizer, OnePixelSourcesStayInside)
{
    const struct
    {
        // With a side of 1 the bilinear span w - 1 is 0, so the target coordinates must all fall
        // on the one source column or row. The list also has shrinking to a single pixel and a
        // side that keeps its size.
        int32_t w, h, nw, nh;
    } cases[] = {{1, 1, 5, 3}, {1, 4, 3, 7}, {4, 1, 9, 2}, {3, 3, 1, 1}, {5, 2, 5, 1}};
    for (const auto& c : cases)
    {
        const std::vector<Color> source = Grid(c.w, c.h);
        for (bool bilinear : {true, false})
        {
            const std::vector<Color> out = Resize(source, c.w, c.h, c.nw, c.nh, bilinear, 4);
            ExpectColor(out[0], source[0], "first pixel");
            // Red is the column number in the grid, so the last target column must read 0; another
            // value would come from beyond the only column.
            if (c.w == 1)
                for (int32_t y = 0; y < c.nh; ++y)
                    EXPECT_FLOAT_EQ(out[size_t(y) * c.nw + c.nw - 1].r, 0.0f) << "a one-pixel-wide source";
        }
    }
}

TEST(TextureResizer, SlicesOnTheJobSchedulerMatchOneThread)
{
    // A scheduler that already exists belongs to someone else, so the test destroys only one it
    // made itself.
    const bool own = GetJobScheduler() == nullptr;
    if (own)
        CreateJobScheduler();
    const std::vector<Color> source = Grid(300, 200);
    for (bool bilinear : {true, false})
    {
        const std::vector<Color> single = Resize(source, 300, 200, 102, 68, bilinear, 1);
        // 68 rows over 4 processors make slices of 17 rows. A slice has to compute its source rows
        // from the absolute target row, or the result would differ from the single pass at the
        // slice borders.
        const std::vector<Color> sliced = Resize(source, 300, 200, 102, 68, bilinear, 4);
        ASSERT_EQ(single.size(), sliced.size());
        for (size_t i = 0; i < single.size(); ++i)
            ASSERT_EQ(std::memcmp(&single[i], &sliced[i], sizeof(Color)), 0) << "pixel " << i;
    }
    if (own)
        DestroyJobScheduler();
}

class TextureResizerTest : public gametest::GameSceneTest
{
protected:
    void RegisterFixtureClasses() override
    {
        KitSceneTest::RegisterFixtureClasses();
        RegisterShaderClasses();
    }
    VornaEngine::Texture2D* Texture(int32_t width, int32_t height)
    {
        auto* texture = dorvan::New<VornaEngine::Texture2D>();
        texture->Ctor(width, height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                texture->SetPixel(x, y, Color(x / float(width), y / float(height), 0.5f, 1.0f));
        texture->Apply();
        return texture;
    }
    // Runs every slice, the last one last, and keeps the slices it was given.
    static std::vector<ResizeSlice>& RunSlices()
    {
        // The runner is a plain function pointer and carries no state, so the slices it saw are
        // kept in a static that the test reads afterwards.
        static std::vector<ResizeSlice> slices;
        return slices;
    }
    static void RecordingRunner(const ResizeJob& job, const std::vector<ResizeSlice>& slices)
    {
        RunSlices() = slices;
        for (const ResizeSlice& slice : slices)
            TextureResizer::FillRows(job, slice);
    }
};

TEST_F(TextureResizerTest, ResizesTheTextureInPlaceAndKeepsItReadable)
{
    VornaEngine::Texture2D* texture = Texture(30, 20);
    TextureResizer::ResizeBilinear(texture, 12, 8);
    EXPECT_EQ(texture->get_width(), 12);
    EXPECT_EQ(texture->get_height(), 8);
    dorvan::Array<Color>* pixels = texture->GetPixels();
    // 12 * 8 pixels, so the buffer read back has the new size and not the old 30 * 20.
    ASSERT_EQ(pixels->Length(), 96u);
    // Stored as 8-bit channels: compare within one step.
    EXPECT_NEAR(pixels->Data()[0].r, 0.0f, 1.0f / 255);
    // The last column samples at 11 * 29/12 = 26.58 source pixels, and red is the column divided
    // by 30. Two steps are allowed because the values are rounded to 8 bits in the source and
    // again in the result.
    EXPECT_NEAR(pixels->Data()[95].r, 29.0f / 30.0f * 11.0f / 12.0f, 2.0f / 255);
    TextureResizer::ResizePoint(texture, 3, 1);
    EXPECT_EQ(texture->get_width(), 3);
    EXPECT_EQ(texture->get_height(), 1);
}

TEST_F(TextureResizerTest, TheResizeReturnsWithEverySliceDoneAndRefusesNoSizeOfItsOwn)
{
    VornaEngine::Texture2D* texture = Texture(8, 6);
    // The runner is shared by all resizes, so the former one is kept and put back before the
    // checks on refused sizes.
    const FarmGame::ResizeSliceRunner previous = TextureResizer::SetSliceRunner(&RecordingRunner);
    // Null pixel pointers do no harm here: with a target height of 0 there is no row to read or
    // write.
    TextureResizer::ResizePixels(TextureResizer::MakeJob(nullptr, 8, 6, nullptr, 16, 0, true), 4);
    EXPECT_EQ(RunSlices().size(), 1u) << "no rows: one empty slice on the calling thread";
    TextureResizer::ResizeBilinear(texture, 16, 12);
    TextureResizer::SetSliceRunner(previous);
    EXPECT_EQ(texture->get_width(), 16);
    EXPECT_EQ(texture->get_height(), 12);
    // The last pixel samples column 15 * 7/16 = 6.56 of 8, about 0.82. Had the resize returned
    // before the last slice was done, this pixel would not hold that value.
    EXPECT_NEAR(texture->GetPixels()->Data()[16 * 12 - 1].r, 15 * 7.0f / 16 / 8, 2.0f / 255) << "the last slice's rows";

    // No refusal of its own: a negative entry count is past any array's range, and the texture
    // refuses a negative side, keeping its size; a side of 0 is the texture's to take.
    EXPECT_EQ(RaisedManagedException([&] { TextureResizer::ResizePoint(texture, -4, 4); }).first, "OverflowException");
    EXPECT_EQ(texture->get_width(), 16);
    // Two negative sides multiply to a valid count of 6, so the array is made and the refusal is
    // left to the texture. What it raises is not checked, only that the size stays.
    RaisedManagedException([&] { TextureResizer::ResizeBilinear(texture, -3, -2); });
    EXPECT_EQ(texture->get_width(), 16);
    EXPECT_EQ(texture->get_height(), 12);
    EXPECT_EQ(RaisedManagedException([&] { TextureResizer::ResizePoint(nullptr, 4, 4); }).first,
              "NullReferenceException");
    // An empty name means that nothing was raised: 0 * 4 is an empty array, and the texture takes
    // the size 0x4.
    EXPECT_EQ(RaisedManagedException([&] { TextureResizer::ResizePoint(texture, 0, 4); }).first, "");
    EXPECT_EQ(texture->get_width(), 0);
    EXPECT_EQ(texture->get_height(), 4);
}
}  // namespace
