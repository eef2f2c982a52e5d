#include "Runtime/Graphics/Sprites/SpriteOutlineGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// RGBA pixels from a picture: '#' opaque, anything else transparent; first string is row 0.
std::vector<uint8_t> Mask(const std::vector<std::string>& rows)
{
    std::vector<uint8_t> pixels;
    for (const std::string& row : rows)
        for (char c : row)
        {
            const uint8_t alpha = c == '#' ? 255 : 0;
            pixels.insert(pixels.end(), {255, 255, 255, alpha});
        }
    return pixels;
}

std::vector<uint8_t> Filled(int width, int height, auto inside)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {255, 255, 255, uint8_t(inside(x, y) ? 255 : 0)});
    return pixels;
}

double TriangleArea(const std::vector<Vector2f>& v, const std::vector<uint32_t>& indices)
{
    double area = 0.0;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        const Vector2f &a = v[indices[i]], &b = v[indices[i + 1]], &c = v[indices[i + 2]];
        area += std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x)) / 2;
    }
    return area;
}
} // namespace

TEST(SpriteOutlineGeneratorTest, OpaqueSquareBecomesTwoTrianglesOverItsCorners)
{
    const std::vector<uint8_t> pixels = Filled(32, 32, [](int, int) { return true; });
    SpriteOutlineGenerator generator;
    generator.Generate(pixels.data(), 32, 32, 0, true, 1, 1, -1.0f, 1.0f);
    ASSERT_EQ(generator.GetPathCount(), 1u);
    EXPECT_EQ(generator.GetRawPath(0).kind, '+');
    std::vector<Vector2f> path = generator.GetPath(0);
    ASSERT_EQ(path.size(), 4u);
    for (const Vector2f& p : path)
    {
        EXPECT_TRUE(p.x == 0.0f || p.x == 32.0f) << p.x;
        EXPECT_TRUE(p.y == 0.0f || p.y == 32.0f) << p.y;
    }
    std::vector<Vector2f> vertices;
    std::vector<uint32_t> indices;
    generator.Triangulate(vertices, indices);
    EXPECT_EQ(vertices.size(), 4u);
    EXPECT_EQ(indices.size(), 6u);
    EXPECT_DOUBLE_EQ(TriangleArea(vertices, indices), 32.0 * 32.0);
    Rectf bounds;
    ASSERT_TRUE(generator.GetBounds(bounds));
    EXPECT_EQ(bounds.x, 0.0f);
    EXPECT_EQ(bounds.y, 0.0f);
    EXPECT_EQ(bounds.width, 32.0f);
    EXPECT_EQ(bounds.height, 32.0f);
}

TEST(SpriteOutlineGeneratorTest, NoSolidPixelGivesNoPathAndLeavesOutputsAlone)
{
    const std::vector<uint8_t> clear = Filled(8, 8, [](int, int) { return false; });
    // A single pixel without growth traces an area of 1, below the smallest contour kept.
    const std::vector<uint8_t> speck = Mask({"....", ".#..", "....", "...."});
    struct Case
    {
        const std::vector<uint8_t>* pixels;
        int width;
        int extrude;
    };
    for (const Case& c : {Case{&clear, 8, 1}, Case{&speck, 4, 0}})
    {
        SpriteOutlineGenerator generator;
        generator.Generate(c.pixels->data(), c.width, c.width, 0, true, c.extrude, 1, -1.0f, 1.0f);
        EXPECT_EQ(generator.GetPathCount(), 0u);
        Rectf bounds(1, 2, 3, 4);
        EXPECT_FALSE(generator.GetBounds(bounds));
        std::vector<Vector2f> vertices{Vector2f(9, 9)};
        std::vector<uint32_t> indices{7};
        generator.Triangulate(vertices, indices);
        EXPECT_EQ(vertices.size(), 1u);
        EXPECT_EQ(indices.size(), 1u);
    }
}

TEST(SpriteOutlineGeneratorTest, AlphaToleranceDecidesWhatIsSolid)
{
    std::vector<uint8_t> pixels = Filled(16, 16, [](int, int) { return true; });
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 200;
    SpriteOutlineGenerator opaque, transparent;
    opaque.Generate(pixels.data(), 16, 16, 199, true, 1, 1, -1.0f, 1.0f);
    transparent.Generate(pixels.data(), 16, 16, 200, true, 1, 1, -1.0f, 1.0f);
    EXPECT_EQ(opaque.GetPathCount(), 1u);
    EXPECT_EQ(transparent.GetPathCount(), 0u);
}

TEST(SpriteOutlineGeneratorTest, SinglePixelGrowsIntoADiamond)
{
    const std::vector<uint8_t> pixels = Mask({".....", ".....", "..#..", ".....", "....."});
    SpriteOutlineGenerator generator;
    // No offset and no simplification. The trace steps diagonally across the four concave corners of the
    // cross of five pixels, so it encloses 5 + 4 * 0.5 square units.
    generator.Generate(pixels.data(), 5, 5, 0, true, 1, 0, 0.0f, 0.0f);
    ASSERT_EQ(generator.GetPathCount(), 1u);
    EXPECT_FLOAT_EQ(generator.GetRawPath(0).area, 7.0f);
    Rectf bounds;
    ASSERT_TRUE(generator.GetBounds(bounds));
    EXPECT_EQ(bounds.x, 1.0f);
    EXPECT_EQ(bounds.y, 1.0f);
    EXPECT_EQ(bounds.width, 3.0f);
    EXPECT_EQ(bounds.height, 3.0f);
}

TEST(SpriteOutlineGeneratorTest, RingHasAHoleUnlessItIsSmallAndDetailIsAutomatic)
{
    // A ring with a 12 x 12 pixel hole, whose traced contour (over the 11 x 11 clear vertices) encloses
    // 100 square units: below a quarter of a 24 x 24 block, not below a quarter of a 20 x 20 block.
    struct Case
    {
        int side;
        size_t automaticPaths;
    };
    for (const Case& c : {Case{20, 2}, Case{24, 1}})
    {
        const int from = (c.side - 12) / 2, to = from + 12;
        const std::vector<uint8_t> pixels =
            Filled(c.side, c.side, [&](int x, int y) { return !(x >= from && x < to && y >= from && y < to); });
        SpriteOutlineGenerator automatic, fixed, noHoles;
        automatic.Generate(pixels.data(), c.side, c.side, 0, true, 0, 1, -1.0f, 1.0f);
        fixed.Generate(pixels.data(), c.side, c.side, 0, true, 0, 1, 0.5f, 1.0f);
        noHoles.Generate(pixels.data(), c.side, c.side, 0, false, 0, 1, 0.5f, 1.0f);
        EXPECT_EQ(automatic.GetPathCount(), c.automaticPaths) << c.side;
        EXPECT_EQ(noHoles.GetPathCount(), 1u) << c.side;
        ASSERT_EQ(fixed.GetPathCount(), 2u) << c.side;
        EXPECT_EQ(fixed.GetRawPath(0).kind, '+');
        EXPECT_EQ(fixed.GetRawPath(1).kind, '-');
        EXPECT_FLOAT_EQ(fixed.GetRawPath(1).area, 100.0f);

        // The triangles cover the block except the hole, whose outline the offset pulls in by one unit
        // on each side (10 x 10 contour -> 8 x 8).
        std::vector<Vector2f> vertices;
        std::vector<uint32_t> indices;
        fixed.Triangulate(vertices, indices);
        EXPECT_DOUBLE_EQ(TriangleArea(vertices, indices), double(c.side * c.side - 8 * 8)) << c.side;
        for (uint32_t index : indices)
            ASSERT_LT(index, vertices.size());
    }
}

TEST(SpriteOutlineGeneratorTest, DetailSetsHowManyPointsRemain)
{
    // A disc traces into many straight runs.
    const auto disc = [](int x, int y) { return (x - 24) * (x - 24) + (y - 24) * (y - 24) <= 20 * 20; };
    const std::vector<uint8_t> pixels = Filled(48, 48, disc);
    SpriteOutlineGenerator full;
    full.Generate(pixels.data(), 48, 48, 0, true, 0, 0, 0.0f, 1.0f);
    ASSERT_EQ(full.GetPathCount(), 1u);
    const size_t built = full.GetRawPath(0).builtPoints.size();
    ASSERT_GE(built, 8u);

    // Amount 0 (detail 1): one removal is always attempted.
    SpriteOutlineGenerator keepAll;
    keepAll.Generate(pixels.data(), 48, 48, 0, true, 0, 1, 0.0f, 1.0f);
    EXPECT_EQ(keepAll.GetRawPath(0).points.size(), built - 1);

    // Amount 1 (detail 0): simplified as far as it goes, then clipped to the bounds, which cuts the
    // corners of the coarse shape off again.
    SpriteOutlineGenerator coarse;
    coarse.Generate(pixels.data(), 48, 48, 0, true, 0, 1, 1.0f, 1.0f);
    const std::vector<Vector2f> path = coarse.GetPath(0);
    EXPECT_LE(path.size(), 12u);
    EXPECT_LT(path.size(), built / 2);
    EXPECT_GE(path.size(), 3u);
    const OutlinePath& raw = coarse.GetRawPath(0);
    for (const OutlinePoint& p : raw.points)
    {
        EXPECT_GE(p.x, std::floor(raw.minX));
        EXPECT_LE(p.x, std::ceil(raw.maxX));
        EXPECT_GE(p.y, std::floor(raw.minY));
        EXPECT_LE(p.y, std::ceil(raw.maxY));
    }
    // The simplified outline still covers the disc: simplification never cuts into the solid region.
    std::vector<Vector2f> vertices;
    std::vector<uint32_t> indices;
    coarse.Triangulate(vertices, indices);
    EXPECT_GE(TriangleArea(vertices, indices), 3.14159 * 20 * 20 * 0.97);
}

TEST(SpriteOutlineGeneratorTest, SeparateShapesGiveSeparatePaths)
{
    const std::vector<uint8_t> pixels = Mask({
        "###.....",
        "###.....",
        "###.....",
        "........",
        ".....###",
        ".....###",
        ".....###",
        "........",
    });
    SpriteOutlineGenerator generator;
    generator.Generate(pixels.data(), 8, 8, 0, true, 0, 1, 0.0f, 0.0f);
    ASSERT_EQ(generator.GetPathCount(), 2u);
    Rectf bounds;
    ASSERT_TRUE(generator.GetBounds(bounds));
    EXPECT_EQ(bounds.x, 0.0f);
    EXPECT_EQ(bounds.y, 0.0f);
    EXPECT_EQ(bounds.width, 8.0f);
    EXPECT_EQ(bounds.height, 7.0f);
}
