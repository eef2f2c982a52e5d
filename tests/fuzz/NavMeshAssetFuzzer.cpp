// A navigation mesh asset read from its stored bytes (mesh set and terrain list) and loaded: the runtime
// mesh, query and height query built from whatever the bytes hold, then the height asked under the first
// vertex of every polygon and the nearest polygon searched around it. Malformed input must end in an
// asset without runtime objects (and a report), never a fault.

#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NavMesh asset(kMemBaseObject);
    fuzz::ReadObject(asset, data, size);
    asset.PostLoad(0);
    const dtNavMesh* mesh = asset.GetInternalNavMesh();
    const dtNavMeshQuery* query = asset.GetInternalNavMeshQuery();
    if (mesh == nullptr || query == nullptr)
        return 0;
    const HeightMeshQuery* heights = asset.GetHeightMeshQuery();
    dtQueryFilter filter;
    int visited = 0;
    for (int slot = 0; slot < mesh->slotCount() && visited < 256; ++slot)
    {
        const dtMeshTile* tile = mesh->tileBySlot(slot);
        if (tile->header == nullptr)
            continue;
        for (int i = 0; i < tile->header->polygonCount && visited < 256; ++i, ++visited)
        {
            const dtPolygon& polygon = tile->polygons[i];
            if (polygon.type() != DT_POLYTYPE_GROUND || polygon.vertexCount == 0)
                continue;
            const Vector3f point = tile->vertices[polygon.vertices[0]];
            float height = 0.0f;
            if (heights != nullptr)
                static_cast<void>(heights->getHeight(tile, &polygon, point, &height));
            dtPolyHandle nearest = 0;
            Vector3f nearestPoint;
            static_cast<void>(query->findNearestPoly(point, Vector3f(1, 1, 1), filter, &nearest, &nearestPoint));
        }
    }
    return 0;
}
