#pragma once

// A cooked cloth mesh of the physics kit: the welded particles and 16-bit triangles a cloth is made
// from, read from the kit's own cooked form.

#include "Platform/Physics/PhysicsTypes.h"

#include <memory>
#include <vector>

namespace physics
{
enum ClothMeshFlag : uint32_t
{
    kClothMesh16BitIndices = 2,
    // Cooked so that cloths made from it may tear.
    kClothMeshTearable = 0x100,
};

// A cloth mesh to cook: points (stride 12) and three 16-bit indices per triangle (stride 6). Only 16-bit
// indices exist: the kClothMesh16BitIndices flag must be set.
struct ClothMeshDesc
{
    uint32_t pointCount = 0;
    const Vec3* points = nullptr;
    uint32_t triangleCount = 0;
    const uint16_t* triangles = nullptr;
    uint32_t flags = kClothMesh16BitIndices;
};

// Writes the kit's cooked form to the stream; kInvalidArgument, with nothing written, for a description
// without a valid mesh (no points or triangles, more than 65535 points, an index past the points, a
// point that is not finite, a flag outside ClothMeshFlag or without 16-bit indices).
platform::Status CookClothMesh(const ClothMeshDesc& desc, Stream& stream);

class ClothMesh
{
public:
    uint32_t GetPointCount() const { return uint32_t(m_Points.size()); }
    uint32_t GetTriangleCount() const { return uint32_t(m_Triangles.size() / 3); }
    uint32_t GetFlags() const { return m_Flags; }
    const std::vector<Vec3>& GetPoints() const { return m_Points; }
    const std::vector<uint16_t>& GetTriangles() const { return m_Triangles; }
    // The cloths made from the mesh.
    int GetReferenceCount() const { return m_References; }

private:
    friend class PhysicsSDK;
    friend struct std::default_delete<ClothMesh>;
    ClothMesh() = default;
    ~ClothMesh() = default;

    std::vector<Vec3> m_Points;
    std::vector<uint16_t> m_Triangles;
    uint32_t m_Flags = 0;
    int m_References = 0;
};
}
