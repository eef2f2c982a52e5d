/*
 * Tests triangle strip building and two helpers, an index radix sort and a block-based integer
 * array. A strip may list triangles in another order and from another corner than its source, so
 * the mesh tests turn both strip and list into sorted canonical triangles and compare those, which
 * still catches a lost, extra or flipped triangle. StripifyTriangles does the whole job in one
 * call; used directly, a Stripifier needs a successful BuildAdjacency before BuildStrips. The
 * random tests use fixed seeds, so a failure can be repeated.
 */
#include "Runtime/Core/GfxKernels/GrowingIntArray.h"
#include "Runtime/Core/GfxKernels/IndexRadixSort.h"
#include "Runtime/Core/GfxKernels/Stripifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>

namespace
{

typedef std::array<uint32_t, 3> Triangle;

// Rotates a triangle so that its smallest index comes first; the winding is kept.
Triangle Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    // (2, 0, 1) becomes (0, 1, 2), while the mirrored (0, 2, 1) stays as it is, so opposite
    // windings do not compare equal.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

std::vector<Triangle> TrianglesOfStrip(const std::vector<uint32_t>& strip)
{
    std::vector<Triangle> triangles;
    // Adding 2 to i, rather than taking 2 from the unsigned size, keeps strips shorter than three
    // vertices from wrapping round.
    for (size_t i = 0; i + 2 < strip.size(); ++i)
    {
        const uint32_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        // A triple with a repeated index covers no area and only joins strips; it still takes up a
        // position and so counts for the parity below.
        if (a == b || b == c || a == c)
            continue;
        // Winding alternates along a strip, so odd positions swap two corners. In 3, 2, 1, 0
        // position 0 gives (3, 2, 1) and position 1 gives (1, 2, 0), which become (1, 3, 2) and
        // (0, 1, 2).
        triangles.push_back(i & 1 ? Canonical(b, a, c) : Canonical(a, b, c));
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

std::vector<Triangle> TrianglesOfList(const std::vector<uint32_t>& indices)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        triangles.push_back(Canonical(indices[i], indices[i + 1], indices[i + 2]));
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

TEST(Stripifier, SmallMeshesGiveTheirExactStrips)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> triangles;
        std::vector<uint32_t> strip;
    };
    // In the third row, 2, 0, 1 is followed by the extra vertices 1, 3, 3, so that 3, 1, 2 starts
    // at position 6. That is even and keeps its winding; with two extra vertices it would start at
    // 5 and be flipped.
    const Case cases[] = {
        {"single triangle", {0, 1, 2}, {2, 0, 1}},
        {"two triangles with matching winding", {0, 1, 2, 2, 1, 3}, {3, 2, 1, 0}},
        {"two triangles along an edge the same way", {0, 1, 2, 1, 2, 3}, {2, 0, 1, 1, 3, 3, 3, 1, 2}},
        {"two separate triangles", {0, 1, 2, 3, 4, 5}, {2, 0, 1, 1, 5, 5, 5, 3, 4}},
        {"trailing indices are ignored", {0, 1, 2, 2, 1, 3, 7, 8}, {3, 2, 1, 0}},
        // Three triangles fanning around vertex 0: the longest try (start edge 1-2) walks forward over all
        // three, an odd length of 5, so the strip is reversed to keep the winding.
        {"fan of three", {0, 1, 2, 0, 2, 3, 0, 3, 4}, {1, 2, 0, 3, 4}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> strip = {99};
        ASSERT_TRUE(StripifyTriangles(c.triangles.data(), c.triangles.size(), strip)) << c.what;
        EXPECT_EQ(c.strip, strip) << c.what;
        EXPECT_EQ(TrianglesOfList(c.triangles), TrianglesOfStrip(strip)) << c.what;
    }
}

TEST(Stripifier, SixteenBitIndicesGiveTheSameStripAsThirtyTwoBit)
{
    // The fifth triangle, 9-7-8, touches none of the others, yet the expected strip count is 1
    // because separate runs are joined.
    const std::vector<uint32_t> indices32 = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 9, 7, 8};
    const std::vector<uint16_t> indices16(indices32.begin(), indices32.end());
    Stripifier wide, narrow;
    StripResult wideResult, narrowResult;
    ASSERT_TRUE(wide.BuildAdjacency(5, indices32.data()));
    ASSERT_TRUE(wide.BuildStrips(wideResult));
    ASSERT_TRUE(narrow.BuildAdjacency(5, indices16.data()));
    ASSERT_TRUE(narrow.BuildStrips(narrowResult));
    ASSERT_EQ(1u, wideResult.stripCount);
    ASSERT_EQ(1u, narrowResult.stripCount);
    const std::vector<uint32_t> wideStrip(wideResult.stripVertices, wideResult.stripVertices + wideResult.stripLengths[0]);
    const std::vector<uint32_t> narrowStrip(narrowResult.stripVertices,
                                            narrowResult.stripVertices + narrowResult.stripLengths[0]);
    EXPECT_EQ(wideStrip, narrowStrip);
    EXPECT_EQ(TrianglesOfList(indices32), TrianglesOfStrip(wideStrip));
}

TEST(Stripifier, UnlinkableMeshesAndMissingInputFail)
{
    // Three triangles on the edge 0-1.
    const std::vector<uint32_t> fin = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    // The third triangle on one edge makes the whole mesh fail, and the old content put in here
    // must be gone after the failure.
    std::vector<uint32_t> strip = {1, 2, 3};
    EXPECT_FALSE(StripifyTriangles(fin.data(), fin.size(), strip));
    EXPECT_TRUE(strip.empty());

    strip = {1, 2, 3};
    EXPECT_FALSE(StripifyTriangles(fin.data(), 0, strip));
    EXPECT_TRUE(strip.empty());

    Stripifier stripifier;
    StripResult result;
    EXPECT_FALSE(stripifier.BuildStrips(result));
    EXPECT_FALSE(stripifier.BuildAdjacency(3, fin.data()));
    EXPECT_FALSE(stripifier.BuildStrips(result));
}

// A grid of quads split along random diagonals, optionally closed into a torus, with random holes, some
// triangles wound the other way, and shuffled vertices, triangles and corners.
std::vector<uint32_t> RandomMesh(std::mt19937& random, int width, int height, bool torus)
{
    // A torus needs no closing column or row: with width 3, vertex(3, y) wraps to column 0, while
    // an open grid has a fourth column.
    const int columns = torus ? width : width + 1;
    const int rows = torus ? height : height + 1;
    std::vector<uint32_t> relabel(columns * rows);
    std::iota(relabel.begin(), relabel.end(), 0u);
    std::shuffle(relabel.begin(), relabel.end(), random);
    auto vertex = [&](int x, int y) { return relabel[(y % rows) * columns + (x % columns)]; };

    std::vector<Triangle> triangles;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const uint32_t v00 = vertex(x, y), v10 = vertex(x + 1, y), v01 = vertex(x, y + 1), v11 = vertex(x + 1, y + 1);
            if (random() & 1)
            {
                triangles.push_back({v00, v10, v11});
                triangles.push_back({v00, v11, v01});
            }
            else
            {
                triangles.push_back({v00, v10, v01});
                triangles.push_back({v10, v11, v01});
            }
        }
    }
    std::vector<uint32_t> indices;
    for (Triangle& triangle : triangles)
    {
        if (!torus && random() % 8 == 0)
            continue;
        // Swapping two corners flips the winding of about one triangle in ten. The test takes its
        // expected triangles from the finished indices, so the flip must survive in the strip.
        if (random() % 10 == 0)
            std::swap(triangle[1], triangle[2]);
        std::rotate(triangle.begin(), triangle.begin() + random() % 3, triangle.end());
        indices.insert(indices.end(), triangle.begin(), triangle.end());
    }
    // Shuffle whole triangles.
    const size_t count = indices.size() / 3;
    for (size_t i = count; i > 1; --i)
    {
        const size_t j = random() % i;
        std::swap_ranges(indices.begin() + (i - 1) * 3, indices.begin() + i * 3, indices.begin() + j * 3);
    }
    return indices;
}

TEST(Stripifier, RandomMeshesKeepEveryTriangleWithItsWinding)
{
    std::mt19937 random(20261216);
    for (int round = 0; round < 60; ++round)
    {
        const int width = 1 + random() % 24;
        const int height = 1 + random() % 24;
        // A torus only two cells wide would use the edge between its two columns from both sides,
        // putting four triangles on it, and three already make a mesh fail.
        const bool torus = round % 3 == 0 && width >= 3 && height >= 3;
        const std::vector<uint32_t> indices = RandomMesh(random, width, height, torus);
        // Holes can remove every triangle of a small grid, and StripifyTriangles returns false for
        // zero indices.
        if (indices.empty())
            continue;
        std::vector<uint32_t> strip;
        ASSERT_TRUE(StripifyTriangles(indices.data(), indices.size(), strip)) << "round " << round;
        EXPECT_EQ(TrianglesOfList(indices), TrianglesOfStrip(strip)) << "round " << round;
        // A strip of k triangles takes at most k + 3 vertices and joining adds at most three more, so
        // the result never exceeds six vertices per triangle.
        EXPECT_LE(strip.size(), indices.size() / 3 * 6) << "round " << round;
    }
}

TEST(IndexRadixSort, ChainedSortsOrderByTheLastKeyFirst)
{
    const std::vector<uint32_t> primary = {2, 1, 2, 1, 0, 2};
    const std::vector<uint32_t> secondary = {5, 9, 5, 3, 7, 1};
    IndexRadixSort sorter;
    // The less important key goes first. The second call has the same count, so it starts from the
    // order 5, 3, 0, 2, 4, 1 left here and keeps it among equal primary keys.
    sorter.Sort(secondary.data(), 6);
    const uint32_t* ranks = sorter.Sort(primary.data(), 6);
    // (0,7) (1,3) (1,9) (2,1) (2,5)@0 (2,5)@2: equal pairs keep their input order.
    EXPECT_EQ((std::vector<uint32_t>{4, 3, 1, 5, 0, 2}), std::vector<uint32_t>(ranks, ranks + 6));
}

TEST(IndexRadixSort, SignedKeysPutNegativesFirst)
{
    const std::vector<int32_t> values = {3, -1, 0x7fffffff, -0x7fffffff - 1, 256, -256, 0};
    // The conversion keeps the bit pattern, so -1 becomes 0xFFFFFFFF: last when read as unsigned,
    // but before 0 with the signed flag.
    const std::vector<uint32_t> keys(values.begin(), values.end());
    IndexRadixSort signedSorter, unsignedSorter;
    const uint32_t* ranks = signedSorter.Sort(keys.data(), 7, true);
    EXPECT_EQ((std::vector<uint32_t>{3, 5, 1, 6, 0, 4, 2}), std::vector<uint32_t>(ranks, ranks + 7));
    ranks = unsignedSorter.Sort(keys.data(), 7);
    EXPECT_EQ((std::vector<uint32_t>{6, 0, 4, 2, 3, 5, 1}), std::vector<uint32_t>(ranks, ranks + 7));
}

TEST(IndexRadixSort, MatchesAStableSortOnRandomKeys)
{
    std::mt19937 random(7);
    IndexRadixSort sorter;
    for (uint32_t count : {1u, 2u, 100u, 3000u, 50u})
    {
        std::vector<uint32_t> keys(count);
        for (uint32_t& key : keys)
            key = random() >> (random() % 32);  // keys of every width, many sharing high bytes
        std::vector<uint32_t> expected(count);
        std::iota(expected.begin(), expected.end(), 0u);
        // Sorts positions, not keys, because the ranks returned are input positions in key order;
        // stability settles equal keys.
        std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        // Each count differs from the last, so every sort starts from the identity.
        const uint32_t* ranks = sorter.Sort(keys.data(), count);
        EXPECT_EQ(expected, std::vector<uint32_t>(ranks, ranks + count)) << count << " keys";
    }
}

TEST(GrowingIntArray, ReadsOutAcrossBlocks)
{
    GrowingIntArray array;
    const uint32_t count = 1024 + 2048 + 4096 + 3;  // three full blocks and part of a fourth
    for (uint32_t i = 0; i < count; ++i)
        array.Add(i * 7);
    ASSERT_EQ(count, array.Size());
    std::vector<uint32_t> values(count);
    array.CopyTo(values.data());
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(i * 7, values[i]) << i;
    // Clear must also reset the write position: the next value is read back at index 0, where the
    // earlier copy left 0.
    array.Clear();
    EXPECT_EQ(0u, array.Size());
    array.Add(5);
    array.CopyTo(values.data());
    EXPECT_EQ(5u, values[0]);
}

} // namespace
