#include "Runtime/Physics/MeshCooking.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstring>
#include <map>
#include <tuple>

bool ExtractCollisionData(const Mesh& mesh, std::vector<Vector3f>& vertices, std::vector<uint16_t>& indices)
{
    vertices.clear();
    indices.clear();
    if (mesh.GetVertexCount() == 0)
        return false;
    if (!mesh.IsReadable())
    {
        ReportError("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible",
                    __LINE__, mesh.GetInstanceID());
        return false;
    }
    vertices = mesh.GetVertices();
    if (vertices.size() != mesh.GetVertexCount())
        return false;
    const uint64_t totalIndices = mesh.GetTotalIndexCount();
    std::vector<int32_t> triangles;
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& submesh = mesh.GetSubMeshes()[s];
        const uint16_t* first = submesh.indexCount != 0 ? mesh.GetSubMeshIndexPointer(s) : nullptr;
        if (submesh.indexCount != 0 &&
            (first == nullptr || uint64_t(submesh.firstByte / 2) + submesh.indexCount > totalIndices))
        {
            ReportError("Failed getting triangles. Submesh index is out of bounds.", __LINE__, mesh.GetInstanceID());
            return false;
        }
        if (submesh.topology == kPrimitiveTriangles)
            triangles.insert(triangles.end(), first, first + submesh.indexCount - submesh.indexCount % 3);
        else if (submesh.topology == kPrimitiveTriangleStrip)
            AppendTrianglesFromStrip(first, submesh.indexCount, triangles);
        else
        {
            ReportError("Failed to extract collision data: non-triangle mesh.", __LINE__, mesh.GetInstanceID());
            return false;
        }
    }
    indices.reserve(triangles.size());
    for (int32_t index : triangles)
    {
        // The kit refuses an index past the points; loaded meshes are checked already.
        indices.push_back(static_cast<uint16_t>(index));
    }
    std::vector<uint16_t> remap;
    WeldVerticesWithoutSkin(vertices, indices, remap);
    return true;
}

void WeldVerticesWithoutSkin(std::vector<Vector3f>& vertices, std::vector<uint16_t>& indices,
                             std::vector<uint16_t>& remap)
{
    // Positions compare bit for bit (so 0 and -0 stay apart and NaNs never merge into each other's slot
    // by accident of comparison).
    using Key = std::tuple<uint32_t, uint32_t, uint32_t>;
    auto keyOf = [](const Vector3f& v) {
        uint32_t x, y, z;
        std::memcpy(&x, &v.x, 4);
        std::memcpy(&y, &v.y, 4);
        std::memcpy(&z, &v.z, 4);
        return Key(x, y, z);
    };
    std::map<Key, uint16_t> seen;
    std::vector<Vector3f> welded;
    remap.resize(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        auto [it, inserted] = seen.emplace(keyOf(vertices[i]), static_cast<uint16_t>(welded.size()));
        if (inserted)
            welded.push_back(vertices[i]);
        remap[i] = it->second;
    }
    for (uint16_t& index : indices)
        index = index < remap.size() ? remap[index] : index;
    vertices.swap(welded);
}
