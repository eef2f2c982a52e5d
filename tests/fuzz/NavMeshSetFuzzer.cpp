// A baked navigation mesh set (asset bytes) loaded into a fresh mesh: the framing of every entry, the
// tile grid set up from the header, each tile's data validated, attached and linked to its neighbours;
// then the first tile reloaded from the same bytes, which detaches it and links it again. Malformed
// input must end in a failure status, never a fault.

#include "Runtime/Navigation/Core/NavMesh.h"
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
    // A copy of exactly the input's size, so that a read past its end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    dtNavMesh* mesh = dtCreateNavMesh();
    if (NavStatusSucceeded(mesh->loadMeshSet(bytes.data(), bytes.size())) && mesh->slotCount() > 0)
        static_cast<void>(mesh->reloadTileFromSet(bytes.data(), bytes.size(), 0));  // either answer will do
    dtDestroyNavMesh(mesh);
    return 0;
}
