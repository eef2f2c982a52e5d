#pragma once

// A started 3D world with the mesh classes registered, meshes made from positions and indices, and the
// kit's cooked triangle form read back (points and triangles) to see what cooking handed over.

#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/SharedCookedMeshes.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "tests/Runtime/Physics/PhysicsWorldTestSupport.h"

#include <array>
#include <cstring>
#include <vector>

struct CookedTriangles
{
    std::vector<Vector3f> points;
    std::vector<std::array<uint32_t, 3>> triangles;
};

// The kit's cooked triangle form: magic, version, point count, triangle count, the points, the triangles.
inline CookedTriangles ReadCookedTriangles(const MemoryStream& stream)
{
    CookedTriangles cooked;
    const uint8_t* bytes = stream.GetBuffer();
    if (stream.GetLength() < 16)
        return cooked;
    uint32_t pointCount = 0, triangleCount = 0;
    std::memcpy(&pointCount, bytes + 8, 4);
    std::memcpy(&triangleCount, bytes + 12, 4);
    if (16 + uint64_t(pointCount) * 12 + uint64_t(triangleCount) * 12 > stream.GetLength())
        return cooked;
    cooked.points.resize(pointCount);
    std::memcpy(cooked.points.data(), bytes + 16, pointCount * 12);
    cooked.triangles.resize(triangleCount);
    std::memcpy(cooked.triangles.data(), bytes + 16 + pointCount * 12, triangleCount * 12);
    return cooked;
}

class MeshPhysicsTest : public PhysicsWorldTest
{
protected:
    void RegisterLaterSubsystemClasses() override
    {
        PhysicsWorldTest::RegisterLaterSubsystemClasses();
        RegisterMeshClasses();
    }

    PhysicsModule& Module() { return *static_cast<PhysicsModule*>(GetIPhysics()); }

    // A mesh of the positions with one submesh per index list (topology, indices).
    Mesh& MakeMesh(const std::vector<Vector3f>& positions,
                   std::initializer_list<std::pair<int, std::vector<uint16_t>>> submeshes)
    {
        Mesh& mesh = *Produce<Mesh>();
        mesh.SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        mesh.SetSubMeshCount(static_cast<uint32_t>(submeshes.size()), false);
        uint32_t index = 0;
        for (const auto& [topology, indices] : submeshes)
            EXPECT_TRUE(mesh.SetTriangles(indices.data(), static_cast<uint32_t>(indices.size()), index++, topology,
                                          kIndices16Bit));
        return mesh;
    }

    // A flat square of side 2·half in the y = 0 plane, facing up, as two triangles.
    Mesh& Square(float half)
    {
        return MakeMesh({{-half, 0, -half}, {-half, 0, half}, {half, 0, half}, {half, 0, -half}},
                        {{kPrimitiveTriangles, {0, 1, 2, 0, 2, 3}}});
    }

    // A closed box of the half extents (a convex hull needs volume).
    Mesh& Cube(float half)
    {
        std::vector<Vector3f> corners;
        for (int i = 0; i < 8; ++i)
            corners.emplace_back((i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half);
        return MakeMesh(corners, {{kPrimitiveTriangles,
                                   {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                    2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3}}});
    }

    CookedTriangles Cook(const Mesh& mesh, const Matrix4x4f& matrix, uint8_t scaleKind, bool* result = nullptr)
    {
        MemoryStream stream(nullptr, 0);
        const bool cooked = Module().CookMesh(mesh, false, matrix, scaleKind, stream);
        if (result != nullptr)
            *result = cooked;
        return ReadCookedTriangles(stream);
    }

    static Matrix4x4f Identity()
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        return identity;
    }

    // A game object at the position with a mesh collider on the mesh (and the other components).
    GameObject& MeshObject(const char* name, Mesh& mesh, const Vector3f& position = Vector3f(0, 0, 0),
                           std::initializer_list<const char*> others = {}, bool convex = false)
    {
        GameObject& gameObject = Make(name, others, position);
        std::string error;
        auto* collider = static_cast<MeshCollider*>(AddComponent(gameObject, MeshCollider::kClassID, error));
        EXPECT_NE(collider, nullptr) << error;
        collider->SetConvex(convex);
        collider->SetMesh(mesh.GetInstanceID());
        return gameObject;
    }
};
