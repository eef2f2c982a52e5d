#include "Runtime/Meshes/MeshDrawing.h"

#include "Runtime/Graphics/VBO.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>

void DrawVBOSubset(VBO& buffer, const Mesh& mesh, const ChannelAssignments& channels, int submesh)
{
    const std::vector<SubMesh>& submeshes = mesh.GetSubMeshes();
    if (submeshes.empty())
        return;
    const SubMesh& range = submeshes[std::clamp(submesh, 0, int(submeshes.size()) - 1)];
    buffer.DrawVBO(channels, range.firstByte, range.indexCount, range.topology, range.firstVertex, range.vertexCount);
}
