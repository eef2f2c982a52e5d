/*
 * Creates and destroys the mesh's Native and counts its points, where its type is complete.
 */
#include "Platform/Physics/ConvexMesh.h"

#include "Platform/Physics/PhysicsMeshes.h"

namespace physics
{
ConvexMesh::ConvexMesh() : m_Native(std::make_unique<Native>()) {}
ConvexMesh::~ConvexMesh() = default;
uint32_t ConvexMesh::GetVertexCount() const { return uint32_t(m_Native->points.size()); }
}
