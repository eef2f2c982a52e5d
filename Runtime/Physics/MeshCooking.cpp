/*
 * Turns a mesh into the plain triangle list that collision cooking works on. Triangles from the
 * submeshes are gathered into one 32-bit list, narrowed to 16 bits and then welded together with
 * the positions. The outputs are cleared at the start, but a later failure can leave them partly
 * filled, so they count only when the result is true.
 */
#include "Runtime/Physics/MeshCooking.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexWelding.h"
#include "Runtime/Meshes/Mesh.h"

bool ExtractCollisionData(const Mesh& mesh, std::vector<Vector3f>& vertices, std::vector<uint16_t>& indices)
{
    std::vector<uint16_t> remap;
    return ExtractCollisionData(mesh, vertices, indices, remap);
}

bool ExtractCollisionData(const Mesh& mesh, std::vector<Vector3f>& vertices, std::vector<uint16_t>& indices,
                          std::vector<uint16_t>& remapOut)
{
    remapOut.clear();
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
        // firstByte is a byte offset and an index takes two bytes: firstByte 600 with 300 indices
        // covers indices 300 to 599 and needs a total of at least 600. The 64-bit sum cannot wrap.
        if (submesh.indexCount != 0 &&
            (first == nullptr || uint64_t(submesh.firstByte / 2) + submesh.indexCount > totalIndices))
        {
            ReportError("Failed getting triangles. Submesh index is out of bounds.", __LINE__, mesh.GetInstanceID());
            return false;
        }
        // Indices that do not complete a triangle are dropped: of 11, the first 11 - 11 % 3 = 9
        // are taken.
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
        // An index past the points is refused by the welder below.
        indices.push_back(static_cast<uint16_t>(index));
    }
    // The welder works in place on views of the two vectors; it only ever shrinks them.
    DynamicArray<Vector3f> weldedVertices;
    weldedVertices.AssignExternal(vertices.data(), vertices.data() + vertices.size());
    DynamicArray<uint16_t> weldedIndices;
    weldedIndices.AssignExternal(indices.data(), indices.data() + indices.size());
    DynamicArray<uint16_t> remap(kMemTempAlloc);
    WeldVerticesWithoutSkin(weldedVertices, weldedIndices, remap);
    // An empty remap for vertices that exist means the welder refused them (and said why).
    if (remap.Size() != vertices.size())
        return false;
    // Shrinking the view does not shrink the vector behind it, so the vector is cut here. With
    // four vertices of which two coincide, remap has 4 entries and 3 vertices stay.
    vertices.resize(weldedVertices.Size());
    remapOut.assign(remap.begin(), remap.end());
    return true;
}
