// A mesh read from its stored bytes, as it is read from a bundle: raw or compressed geometry, checked,
// laid out after loading, its triangles, bounds and skin forms taken, and written back raw and at every
// compression level. Malformed input must end in error reports and a mesh that is safe to use, never a
// fault.

#include "Runtime/Meshes/Mesh.h"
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
    Mesh mesh(kMemBaseObject);
    fuzz::ReadObject(mesh, data, size);
    mesh.PostLoad(3);

    std::vector<int32_t> triangles;
    mesh.GetAllTriangles(triangles);
    mesh.GetPrimitiveCount();
    mesh.RecalculateBounds();
    mesh.GetMaxBoneIndex();
    mesh.GetCachedBonesBounds();
    for (int bones : {1, 2, 4})
        mesh.GetSkinInfluence(bones);
    for (uint8_t level : {0, 1, 2, 3})
    {
        mesh.SetMeshCompression(level);
        DynamicArray<uint8_t> written;
        fuzz::WriteObject(mesh, written);
    }
    return 0;
}
