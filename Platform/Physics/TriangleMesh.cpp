/*
 * Counts vertices and triangles out of flat arrays that hold three numbers per vertex and three
 * indices per triangle.
 */
#include "Platform/Physics/TriangleMesh.h"

#include "Platform/Physics/PhysicsMeshes.h"

namespace physics
{
TriangleMesh::TriangleMesh() : m_Native(std::make_unique<Native>()) {}
TriangleMesh::~TriangleMesh() = default;
uint32_t TriangleMesh::GetVertexCount() const { return uint32_t(m_Native->vertices.size() / 3); }
uint32_t TriangleMesh::GetTriangleCount() const { return uint32_t(m_Native->indices.size() / 3); }
}
