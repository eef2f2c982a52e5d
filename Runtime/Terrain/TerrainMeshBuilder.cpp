/*
 * Builds the index data that draws one terrain patch for a given mask of whole and stitched sides.
 * BuildPatchTriangles joins fixed side fans and corner pieces with a regular grid of inner cells.
 * GetPatchIndexList turns that list into a strip, keeps the result in a cache indexed by mask, and
 * falls back to the plain list when no strip can be made. The two strip functions at the end work
 * without the cache and recover separate triangles from a strip.
 */
#include "Runtime/Terrain/TerrainMeshBuilder.h"

#include "Runtime/Core/GfxKernels/Stripifier.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

#include <array>

namespace
{
struct PatchCell
{
    int x, z;
};
using PatchTriangle = std::array<PatchCell, 3>;

// Fan 0 of each stitched side; fan k adds 2k along the side (z for the x sides, x for the z sides).
const PatchTriangle kSideFans[4][3] = {
    {{{{1, 2}, {0, 2}, {1, 3}}}, {{{0, 2}, {0, 4}, {1, 3}}}, {{{0, 4}, {1, 4}, {1, 3}}}},          // x = 0
    {{{{15, 2}, {15, 3}, {16, 2}}}, {{{16, 2}, {15, 3}, {16, 4}}}, {{{16, 4}, {15, 3}, {15, 4}}}},  // x = 16
    {{{{2, 16}, {3, 15}, {2, 15}}}, {{{3, 15}, {2, 16}, {4, 16}}}, {{{4, 16}, {4, 15}, {3, 15}}}},  // z = 16
    {{{{2, 0}, {2, 1}, {3, 1}}}, {{{3, 1}, {4, 0}, {2, 0}}}, {{{4, 0}, {3, 1}, {4, 1}}}},          // z = 0
};
// In the order of the rows of kSideFans, since one side number indexes both. The two x sides come
// first because BuildPatchTriangles takes side < 2 to mean a side running along z.
const uint32_t kSideBits[4] = {kPatchSideX0, kPatchSideX16, kPatchSideZ16, kPatchSideZ0};

// The corners (0,16), (16,16), (0,0), (16,0): their x and z side bits and their triangles with both
// sides stitched (four), only the z side (three) and only the x side (three).
struct PatchCorner
{
    uint32_t xSide, zSide;
    PatchTriangle both[4];
    PatchTriangle onlyZ[3];
    PatchTriangle onlyX[3];
};
// The fans span only 2 to 14 along a side, so each piece fills the border cells left at one
// corner. With both sides stitched, three cells become four triangles instead of six; with one
// side stitched, two cells become three instead of four.
const PatchCorner kCorners[4] = {
    {kPatchSideX0, kPatchSideZ16,
     {{{{0, 14}, {1, 15}, {1, 14}}}, {{{1, 15}, {2, 16}, {2, 15}}}, {{{0, 16}, {1, 15}, {0, 14}}}, {{{2, 16}, {1, 15}, {0, 16}}}},
     {{{{0, 16}, {1, 15}, {0, 15}}}, {{{1, 15}, {2, 16}, {2, 15}}}, {{{2, 16}, {1, 15}, {0, 16}}}},
     {{{{1, 15}, {1, 14}, {0, 14}}}, {{{0, 16}, {1, 15}, {0, 14}}}, {{{1, 15}, {0, 16}, {1, 16}}}}},
    {kPatchSideX16, kPatchSideZ16,
     {{{{15, 15}, {16, 14}, {15, 14}}}, {{{14, 16}, {15, 15}, {14, 15}}}, {{{15, 15}, {16, 16}, {16, 14}}}, {{{15, 15}, {14, 16}, {16, 16}}}},
     {{{{15, 15}, {16, 16}, {16, 15}}}, {{{14, 16}, {15, 15}, {14, 15}}}, {{{15, 15}, {14, 16}, {16, 16}}}},
     {{{{15, 14}, {15, 15}, {16, 14}}}, {{{15, 15}, {16, 16}, {16, 14}}}, {{{16, 16}, {15, 15}, {15, 16}}}}},
    {kPatchSideX0, kPatchSideZ0,
     {{{{1, 1}, {0, 2}, {1, 2}}}, {{{2, 0}, {1, 1}, {2, 1}}}, {{{1, 1}, {0, 0}, {0, 2}}}, {{{1, 1}, {2, 0}, {0, 0}}}},
     {{{{1, 1}, {0, 0}, {0, 1}}}, {{{2, 0}, {1, 1}, {2, 1}}}, {{{1, 1}, {2, 0}, {0, 0}}}},
     {{{{1, 2}, {1, 1}, {0, 2}}}, {{{1, 1}, {0, 0}, {0, 2}}}, {{{0, 0}, {1, 1}, {1, 0}}}}},
    {kPatchSideX16, kPatchSideZ0,
     {{{{16, 2}, {15, 1}, {15, 2}}}, {{{15, 1}, {14, 0}, {14, 1}}}, {{{16, 0}, {15, 1}, {16, 2}}}, {{{14, 0}, {15, 1}, {16, 0}}}},
     {{{{16, 0}, {15, 1}, {16, 1}}}, {{{15, 1}, {14, 0}, {14, 1}}}, {{{14, 0}, {15, 1}, {16, 0}}}},
     {{{{15, 1}, {15, 2}, {16, 2}}}, {{{16, 0}, {15, 1}, {16, 2}}}, {{{15, 1}, {16, 0}, {15, 0}}}}},
};

uint32_t PatchVertex(int x, int z)
{
    return static_cast<uint32_t>(kPatchVerticesPerSide * x + z);
}

void AppendPatchTriangle(std::vector<uint32_t>& out, const PatchTriangle& t, int dx = 0, int dz = 0)
{
    for (const PatchCell& c : t)
        out.push_back(PatchVertex(c.x + dx, c.z + dz));
}

struct PatchIndexEntry
{
    std::vector<uint16_t> indices;
    TerrainPatchTopology topology = kPatchTriangleStrip;
    bool built = false;
};
PatchIndexEntry* gPatchIndexCache = nullptr;  // 16 entries while the cache exists

struct RegisterPatchIndexCache
{
    RegisterPatchIndexCache() { RegisterStartupAndShutdownCallbacks(this, nullptr, &ReleasePatchIndexCache, 0); }
} gRegisterPatchIndexCache;

bool IsDegenerateStripTriangle(uint16_t a, uint16_t b, uint16_t c)
{
    return a == b || b == c || a == c;
}
}  // namespace

// With all sides stitched (mask 0) the grid loop gives 14 x 14 x 2 = 392 triangles, the fans 4 x
// 18 and the corners 4 x 4, 480 in all. With mask 15 only the grid loop adds triangles: 512, or
// 1536 indices.
std::vector<uint32_t> BuildPatchTriangles(uint32_t mask)
{
    mask &= 0xF;
    std::vector<uint32_t> triangles;
    triangles.reserve(1734);
    for (int side = 0; side < 4; ++side)
    {
        if ((mask & kSideBits[side]) != 0)
            continue;
        const bool alongZ = side < 2;
        for (int k = 0; k < 6; ++k)
            for (const PatchTriangle& t : kSideFans[side])
                AppendPatchTriangle(triangles, t, alongZ ? 0 : 2 * k, alongZ ? 2 * k : 0);
    }
    for (const PatchCorner& corner : kCorners)
    {
        const bool xStitched = (mask & corner.xSide) == 0;
        const bool zStitched = (mask & corner.zSide) == 0;
        if (xStitched && zStitched)
            for (const PatchTriangle& t : corner.both)
                AppendPatchTriangle(triangles, t);
        else if (zStitched)
            for (const PatchTriangle& t : corner.onlyZ)
                AppendPatchTriangle(triangles, t);
        else if (xStitched)
            for (const PatchTriangle& t : corner.onlyX)
                AppendPatchTriangle(triangles, t);
    }
    // A stitched side gives up its outermost row of cells to the fans and corners. For mask 14
    // only x = 0 is stitched, so x runs from 1 to 15 and z from 0 to 15.
    const int x0 = (mask & kPatchSideX0) == 0 ? 1 : 0;
    const int x1 = (mask & kPatchSideX16) == 0 ? 15 : 16;
    const int z0 = (mask & kPatchSideZ0) == 0 ? 1 : 0;
    const int z1 = (mask & kPatchSideZ16) == 0 ? 15 : 16;
    for (int z = z0; z < z1; ++z)
        for (int x = x0; x < x1; ++x)
        {
            // v + 1 is one step in z and v + 17 one step in x, so both triangles share the
            // diagonal from v to v + 18.
            const uint32_t v = PatchVertex(x, z);
            triangles.insert(triangles.end(), {v, v + 1, v + 18, v, v + 18, v + 17});
        }
    return triangles;
}

const uint16_t* GetPatchIndexList(uint32_t mask, uint32_t& count, TerrainPatchTopology& topology)
{
    mask &= 0xF;
    if (gPatchIndexCache == nullptr)
        gPatchIndexCache = new PatchIndexEntry[16];
    PatchIndexEntry& entry = gPatchIndexCache[mask];
    // A built entry is not filled again, which keeps its pointer valid while other masks are
    // requested.
    if (!entry.built)
    {
        const std::vector<uint32_t> triangles = BuildPatchTriangles(mask);
        std::vector<uint32_t> strip;
        const std::vector<uint32_t>* source = &strip;
        entry.topology = kPatchTriangleStrip;
        if (!StripifyTriangles(triangles.data(), triangles.size(), strip))
        {
            // Kept as 0 indices for good, the patch would never be drawn: draw its triangles instead.
            const std::string message = FormatToString(
                "The terrain patch strip for neighbour mask %u could not be built; its triangle list is drawn instead.",
                mask);
            ReportError(message.c_str(), __LINE__);
            source = &triangles;
            entry.topology = kPatchTriangleList;
        }
        // Vertex numbers end at 17 x 16 + 16 = 288, so narrowing them to 16 bits loses nothing.
        entry.indices.assign(source->begin(), source->end());
        entry.built = true;
    }
    count = static_cast<uint32_t>(entry.indices.size());
    topology = entry.topology;
    return entry.indices.data();
}

void ReleasePatchIndexCache()
{
    // delete[] accepts null, so a release before any request does nothing; the reset lets a later
    // request make a new cache.
    delete[] gPatchIndexCache;
    gPatchIndexCache = nullptr;
}

uint32_t CountTrianglesInStrip(const uint16_t* strip, uint32_t count)
{
    uint32_t triangles = 0;
    // Written as i + 2 < count because count - 2 would wrap round for 0 or 1 indices. The strip 0
    // 1 2 2 3 counts one triangle, as 1 2 2 and 2 2 3 are degenerate.
    for (uint32_t i = 0; i + 2 < count; ++i)
        if (!IsDegenerateStripTriangle(strip[i], strip[i + 1], strip[i + 2]))
            ++triangles;
    return triangles;
}

void ConvertStripToTriangles(const uint16_t* strip, uint32_t count, uint16_t* triangles)
{
    for (uint32_t i = 0; i + 2 < count; ++i)
    {
        if (IsDegenerateStripTriangle(strip[i], strip[i + 1], strip[i + 2]))
            continue;
        // The parity is that of the strip position, not of the triangles written, so skipped
        // triples still count towards it. The strip 0 1 2 3 gives 0 1 2 and then 2 1 3.
        const bool odd = (i & 1) != 0;
        *triangles++ = odd ? strip[i + 1] : strip[i];
        *triangles++ = odd ? strip[i] : strip[i + 1];
        *triangles++ = strip[i + 2];
    }
}
