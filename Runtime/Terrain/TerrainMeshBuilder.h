#pragma once

// The index lists of a terrain patch: one 17 x 17 vertex grid (vertex 17 x + z) drawn as 16 x 16 cells,
// with each side either at full resolution or stitched to a neighbour one level coarser (only every
// second vertex of that side used), for the 16 combinations of stitched sides. Each list is turned into
// one triangle strip on first use and kept for the process.

#include <cstdint>
#include <vector>

// Bits of a neighbour mask: a set bit draws that side at full resolution, a clear bit stitches it.
enum TerrainPatchSide : uint32_t
{
    kPatchSideX0 = 1,   // x = 0
    kPatchSideX16 = 2,  // x = 16
    kPatchSideZ16 = 4,  // z = 16
    kPatchSideZ0 = 8    // z = 0
};

constexpr int kPatchVerticesPerSide = 17;
constexpr int kPatchVertexCount = kPatchVerticesPerSide * kPatchVerticesPerSide;

// The triangles (three 32-bit indices each) of the patch for the mask's low four bits, all with one
// winding, covering every cell once: 512 - 8 x (stitched sides) triangles.
std::vector<uint32_t> BuildPatchTriangles(uint32_t mask);

// How a cached list is drawn.
enum TerrainPatchTopology
{
    kPatchTriangleStrip = 1,
    kPatchTriangleList = 0  // only when the strip conversion failed (reported once per mask)
};

// The cached 16-bit indices for the mask's low four bits, built on first request; the pointer stays
// valid until the cache is released at shutdown.
const uint16_t* GetPatchIndexList(uint32_t mask, uint32_t& count, TerrainPatchTopology& topology);
// Frees the cached lists (the engine's shutdown; later requests build them again).
void ReleasePatchIndexCache();

// The non-degenerate triangles of a strip of 16-bit indices: counted, or written as a 16-bit triangle
// list into a buffer of three indices per counted triangle. An odd strip position swaps the first two
// corners.
uint32_t CountTrianglesInStrip(const uint16_t* strip, uint32_t count);
void ConvertStripToTriangles(const uint16_t* strip, uint32_t count, uint16_t* triangles);
