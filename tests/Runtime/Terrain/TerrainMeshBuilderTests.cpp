/*
 * Checks the index lists of a terrain patch of 17 x 17 vertices for each of the 16 side masks. The
 * first test takes plain triangle lists from BuildPatchTriangles and proves by area, winding and
 * edges that they tile the patch. The second uses those lists as the reference for the cached
 * strips, which it unpacks with both strip readers. The last feeds the readers short hand-made
 * strips, where the expected triangles can be followed by eye.
 */
#include "Runtime/Terrain/TerrainMeshBuilder.h"
#include "Runtime/Meshes/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include "Runtime/Core/GfxKernels/Stripifier.h"
#include <map>
#include <set>
#include <vector>

namespace terrainstriptest
{
namespace
{
// Twice the area of the triangle in the grid's (x, z) plane, positive for the interior cells' winding
// ((v, v + 1, v + 18) with v = 17 x + z).
int Winding(uint32_t a, uint32_t b, uint32_t c)
{
    const int ax = int(a) / 17, az = int(a) % 17, bx = int(b) / 17, bz = int(b) % 17, cx = int(c) / 17, cz = int(c) % 17;
    // For (0, 1, 18) the corners are (0,0), (0,1) and (1,1), so this gives 1 * 1 - 0 * 1 = 1.
    return (bz - az) * (cx - ax) - (bx - ax) * (cz - az);
}

// The triangles cover every cell exactly once: their areas sum to the grid's and no directed edge is
// used twice (a twice-used edge means an overlap or a flipped triangle).
void ExpectCoversTheGridOnce(const std::vector<uint32_t>& triangles, uint32_t mask)
{
    // A failed ASSERT leaves only this helper, not the calling test, and keeps the loop from
    // reading past the end.
    ASSERT_EQ(triangles.size() % 3, 0u);
    int area = 0;
    std::set<std::pair<uint32_t, uint32_t>> edges;
    for (size_t t = 0; t < triangles.size(); t += 3)
    {
        const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        const int w = Winding(a, b, c);
        EXPECT_GT(w, 0) << "mask " << mask << " triangle " << t / 3 << " has the other winding or no area";
        area += w;
        // Edges are kept directed because two neighbours with the same winding run along their
        // shared edge in opposite directions.
        for (auto edge : {std::pair{a, b}, {b, c}, {c, a}})
            EXPECT_TRUE(edges.insert(edge).second) << "mask " << mask << " edge used twice";
    }
    // Winding returns doubled areas, so 256 cells add up to 512.
    EXPECT_EQ(area, 2 * 16 * 16) << "mask " << mask;
}

TEST(TerrainPatchTriangles, EveryMaskCoversTheCellsOnceWithOneWinding)
{
    for (uint32_t mask = 0; mask < 16; ++mask)
    {
        const std::vector<uint32_t> triangles = BuildPatchTriangles(mask);
        // A clear bit means a stitched side, and each one costs 8 triangles: mask 5 has two,
        // leaving 512 - 16 = 496.
        const int stitched = 4 - __builtin_popcount(mask);
        EXPECT_EQ(triangles.size() / 3, size_t(512 - 8 * stitched)) << mask;
        ExpectCoversTheGridOnce(triangles, mask);
        // No odd-position vertex of a stitched side is used.
        for (uint32_t index : triangles)
        {
            const int x = int(index) / 17, z = int(index) % 17;
            const bool onStitchedX = ((mask & kPatchSideX0) == 0 && x == 0) || ((mask & kPatchSideX16) == 0 && x == 16);
            const bool onStitchedZ = ((mask & kPatchSideZ0) == 0 && z == 0) || ((mask & kPatchSideZ16) == 0 && z == 16);
            if (onStitchedX)
            {
                // Position along an x side is counted by z, so z must be even here; the z sides
                // below test x.
                EXPECT_EQ(z % 2, 0) << mask;
            }
            if (onStitchedZ)
            {
                EXPECT_EQ(x % 2, 0) << mask;
            }
        }
    }
    EXPECT_EQ(BuildPatchTriangles(16 + 5), BuildPatchTriangles(5)) << "only the low four bits count";
}

// The cached strips draw exactly the mask's triangles with their winding, and are built once.
TEST(TerrainPatchTriangles, CachedStripsDrawTheMasksTriangles)
{
    for (uint32_t mask = 0; mask < 16; ++mask)
    {
        uint32_t count = 0;
        // Starts as the other topology, so the assertion below proves that the call wrote it.
        TerrainPatchTopology topology = kPatchTriangleList;
        const uint16_t* strip = GetPatchIndexList(mask, count, topology);
        ASSERT_EQ(topology, kPatchTriangleStrip) << mask;
        ASSERT_NE(strip, nullptr);
        std::vector<int32_t> fromStrip;
        AppendTrianglesFromStrip(strip, count, fromStrip);
        const uint32_t triangleCount = CountTrianglesInStrip(strip, count);
        EXPECT_EQ(fromStrip.size(), 3u * triangleCount);
        std::vector<uint16_t> converted(3u * triangleCount);
        ConvertStripToTriangles(strip, count, converted.data());
        // Both readers must agree on triangle order and starting corner, not just on the set of
        // triangles.
        EXPECT_TRUE(std::equal(converted.begin(), converted.end(), fromStrip.begin())) << mask;
        // The same triangles up to rotation of their corners.
        auto canonical = [](std::vector<uint32_t> t) {
            // A multiset keeps duplicates, so a triangle drawn twice still shows up as a
            // difference.
            std::multiset<std::array<uint32_t, 3>> set;
            for (size_t i = 0; i < t.size(); i += 3)
            {
                std::array<uint32_t, 3> tri{t[i], t[i + 1], t[i + 2]};
                // Rotating the smallest index to the front, as in (18, 0, 1) to (0, 1, 18), keeps
                // the winding; sorting would hide a flipped triangle.
                while (tri[0] != std::min({tri[0], tri[1], tri[2]}))
                    tri = {tri[1], tri[2], tri[0]};
                set.insert(tri);
            }
            return set;
        };
        EXPECT_EQ(canonical(std::vector<uint32_t>(fromStrip.begin(), fromStrip.end())), canonical(BuildPatchTriangles(mask)))
            << mask;
        uint32_t again = 0;
        // The same pointer shows that the list was reused and that bit 4 of the mask is ignored.
        EXPECT_EQ(GetPatchIndexList(mask + 16, again, topology), strip);
        EXPECT_EQ(again, count);
    }
    ReleasePatchIndexCache();
}

TEST(TerrainPatchTriangles, StripReadersSkipDegenerateTriangles)
{
    // The windows (0, 1, 1) and (1, 1, 2) repeat an index, which leaves only (1, 2, 3).
    const uint16_t strip[] = {0, 1, 1, 2, 3};
    EXPECT_EQ(CountTrianglesInStrip(strip, 5), 1u);
    uint16_t triangles[3] = {};
    ConvertStripToTriangles(strip, 5, triangles);
    EXPECT_EQ(std::vector<uint16_t>(triangles, triangles + 3), (std::vector<uint16_t>{1, 2, 3}));
    // The second window (0, 1, 2) is at an odd position, so its first two corners swap to give (1,
    // 0, 2).
    const uint16_t odd[] = {4, 0, 1, 2};
    uint16_t two[6] = {};
    ASSERT_EQ(CountTrianglesInStrip(odd, 4), 2u);
    ConvertStripToTriangles(odd, 4, two);
    EXPECT_EQ(std::vector<uint16_t>(two, two + 6), (std::vector<uint16_t>{4, 0, 1, 1, 0, 2}));
    EXPECT_EQ(CountTrianglesInStrip(strip, 2), 0u);
    // Filled beforehand so that the empty check proves the output is cleared even when the call
    // returns false.
    std::vector<uint32_t> out{9};
    EXPECT_FALSE(StripifyTriangles(nullptr, 0, out));
    EXPECT_TRUE(out.empty());
}
}  // namespace
}  // namespace terrainstriptest
