// Terrain data read from its stored bytes, as a bundle holds it, then its after-load step (which checks
// the heightmap's sizes), patch recomputation, height, normal and vertex queries of every patch of the
// coarsest level and one of the finest, the physics samples, and the data written back. Malformed input
// must end in error reports and an emptied heightmap, never a read outside the arrays.

#include "Runtime/Terrain/TerrainData.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TerrainData terrain(kMemBaseObject);
    fuzz::ReadObject(terrain, data, size);
    terrain.PostLoad(1);
    Heightmap& heightmap = terrain.GetHeightmap();
    for (float u : {-0.5f, 0.0f, 0.3f, 1.0f, 7.0f})
    {
        heightmap.GetInterpolatedHeight(u, 1.0f - u);
        heightmap.GetInterpolatedNormal(u, u);
    }
    if (heightmap.HasSamples())
    {
        std::vector<int> recomputed;
        heightmap.RecomputeInvalidPatches(recomputed);
        std::vector<TerrainPatchVertex> vertices(289);
        heightmap.ComputePatchVertices(0, 0, heightmap.GetLevels(), nullptr, vertices.data());
        const int last = heightmap.GetPatchCountPerSide(0) - 1;
        heightmap.ComputePatchVertices(last, last, 0, nullptr, vertices.data());
        heightmap.GetPatchBounds(last, last, 0);
        heightmap.BuildPhysicsSamples();
    }
    DynamicArray<uint8_t> written;
    fuzz::WriteObject(terrain, written);
    return 0;
}
