/*
 * Tests particles that start on a mesh, from the caching of its geometry to where a burst lands
 * and how fast it leaves. The fixture builds a five-vertex mesh, hands it to a system's shape
 * module and activates the owner; the tests then read the module's caches or run a single update.
 * The mesh has to be set before activation, because awakening fills the caches. Some tests go on
 * to change or destroy the mesh and expect the shape to follow at once.
 */
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "tests/Runtime/Particles/ParticleSystemTestSupport.h"

#include <cmath>

namespace
{
class ParticleMeshShapeTest : public ParticleSystemTest
{
protected:
    void AddTestClasses() override
    {
        ParticleSystem::AddToClassRegistry();
        RegisterMeshClasses();
    }

    // Two triangles in the z = 0 plane, of areas 0.5 and 2, with normals (0, 0, 1) (unless left out) and
    // red vertices.
    Mesh* NewMesh(int topology = kPrimitiveTriangles, bool withNormals = true)
    {
        Mesh* mesh = Produce<Mesh>();
        const Vector3f positions[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(2, 0, 0),
                                       Vector3f(2, 2, 0)};
        const Vector3f normals[5] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1),
                                     Vector3f(0, 0, 1)};
        const uint32_t colors[5] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
        mesh->SetVertices(positions, 5);
        if (withNormals)
            mesh->SetNormals(normals, 5);
        mesh->SetColors32(colors, 5);
        // The first triangle has two legs of 1, so area 0.5; the second, (1, 0), (2, 0), (2, 2),
        // has base 1 and height 2, so area 1. The smaller one comes first, so a cache sorted by
        // falling area must swap them.
        const uint16_t indices[6] = {0, 1, 2, 1, 3, 4};
        mesh->SetTriangles(indices, 6, 0, topology, kIndices16Bit);
        return mesh;
    }

    // An awoken system emitting from the mesh.
    ParticleSystem& MakeMeshSystem(Mesh* mesh)
    {
        GameObject* owner = nullptr;
        ParticleSystem& system = MakeSystem(&owner);
        system.shapeModule.type = kShapeMesh;
        // Only the reference is set here; the shape's own mesh pointer and caches are filled when
        // the owner is activated below.
        system.shapeModule.m_Mesh = PPtr<Mesh>(mesh);
        owner->SetActive(true);
        return system;
    }

    // One frame of the system with a burst of count particles at the start speed, placed by mode.
    static void EmitBurst(ParticleSystem& system, int mode, uint16_t count, float speed)
    {
        system.shapeModule.placementMode = mode;
        system.emissionModule.m_BurstCount = 1;
        system.emissionModule.burstCounts[0] = count;
        system.initialModule.startSpeed.scalar = speed;
        // 0.02 s fits in one simulation step, so the burst is born at its end with age 0 and the
        // tests see the particles just as they started.
        system.Update(system.GetParticles(), false, false, 0, 0.02f);
    }
};
}

TEST_F(ParticleMeshShapeTest, AwakeBuildsTheCacheWithTheLargestTrianglesFirst)
{
    Mesh* mesh = NewMesh();
    ParticleSystem& system = MakeMeshSystem(mesh);

    const ShapeModule& shape = system.shapeModule;
    EXPECT_EQ(shape.mesh, mesh);
    ASSERT_EQ(shape.vertexCache.Size(), 5u);
    EXPECT_EQ(shape.vertexCache[4].position, Vector3f(2, 2, 0));
    EXPECT_EQ(shape.vertexCache[4].normal, Vector3f(0, 0, 1));
    EXPECT_EQ(shape.vertexCache[0].color.r, 255);
    EXPECT_EQ(shape.vertexCache[0].color.g, 0);
    ASSERT_EQ(shape.triangleCache.Size(), 2u);
    EXPECT_FLOAT_EQ(shape.triangleCache[0].area, 1.0f);
    EXPECT_FLOAT_EQ(shape.triangleCache[1].area, 0.5f);
    EXPECT_FLOAT_EQ(shape.totalArea, 1.5f);

    // New particles start on the mesh.
    EmitBurst(system, kMeshPlacementTriangle, 50, 0.0f);
    ASSERT_EQ(system.GetParticleCount(), 50u);
    for (size_t i = 0; i < 50; ++i)
    {
        // Both triangles lie in z = 0 with x from 0 to 2, and a start speed of 0 keeps the
        // particles there; the 1e-5 allows for float rounding.
        const Vector3f& p = system.GetParticles().position[i];
        EXPECT_NEAR(p.z, 0.0f, 1e-5f);
        EXPECT_GE(p.x, -1e-5f);
        EXPECT_LE(p.x, 2.0f + 1e-5f);
    }
}

TEST_F(ParticleMeshShapeTest, MeshChangesRebuildTheCacheAndDestructionDropsTheMesh)
{
    Mesh* mesh = NewMesh();
    ParticleSystem& system = MakeMeshSystem(mesh);
    ASSERT_EQ(system.shapeModule.triangleCache.Size(), 2u);

    const Vector3f bigger[5] = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 4, 0), Vector3f(2, 0, 0),
                                Vector3f(2, 2, 0)};
    mesh->SetVertices(bigger, 5);
    // No update runs after SetVertices, so the change of the mesh must itself rebuild the cache.
    // The indices stay the same: (0, 0), (4, 0), (0, 4) gives 8, and (4, 0), (2, 0), (2, 2) gives
    // 2, counted as positive although it now winds the other way.
    EXPECT_FLOAT_EQ(system.shapeModule.totalArea, 8.0f + 2.0f);

    // The shape must let go of the mesh while it is being destroyed, or the update below would
    // read a dead object.
    DestroySingleObject(mesh);
    EXPECT_EQ(system.shapeModule.mesh, nullptr);
    // Nothing is emitted from a missing mesh.
    system.emissionModule.m_BurstCount = 1;
    system.Update(system.GetParticles(), false, false, 0, 0.02f);
    for (size_t i = 0; i < system.GetParticleCount(); ++i)
        EXPECT_EQ(system.GetParticles().position[i], Vector3f(0, 0, 0));
}

// Without a normal channel every cached normal is zero, so particles placed on vertices, edges or
// triangles leave with no speed along a normal (not radially, as the vertex position would send them).
TEST_F(ParticleMeshShapeTest, AMeshWithoutNormalsGivesZeroNormalsAndNoSpeed)
{
    Mesh* mesh = NewMesh(kPrimitiveTriangles, false);
    for (int mode : {kMeshPlacementVertex, kMeshPlacementEdge, kMeshPlacementTriangle})
    {
        SCOPED_TRACE(mode);
        ParticleSystem& system = MakeMeshSystem(mesh);
        const ShapeModule& shape = system.shapeModule;
        ASSERT_EQ(shape.vertexCache.Size(), 5u);
        for (size_t i = 0; i < shape.vertexCache.Size(); ++i)
            EXPECT_EQ(shape.vertexCache[i].normal, Vector3f(0, 0, 0)) << "vertex " << i;
        // The speed is not zero, so a velocity of zero can only come from the direction: 3 times a
        // zero normal.
        EmitBurst(system, mode, 20, 3.0f);
        ASSERT_EQ(system.GetParticleCount(), 20u);
        for (size_t i = 0; i < 20; ++i)
            EXPECT_EQ(system.GetParticles().velocity[i], Vector3f(0, 0, 0)) << "particle " << i;
    }
}

TEST_F(ParticleMeshShapeTest, SubmeshesOfOtherTopologiesDropTheMesh)
{
    Mesh* mesh = NewMesh(kPrimitiveLines);
    ParticleSystem& system = MakeMeshSystem(mesh);
    // The reference was set as in the other tests, so the null pointer shows that the shape turned
    // the line mesh down while awakening.
    EXPECT_EQ(system.shapeModule.mesh, nullptr);
    EXPECT_TRUE(system.shapeModule.triangleCache.Empty());
}

TEST_F(ParticleMeshShapeTest, TheAnalyticBoundsCoverTheMeshScaledByTheEmitter)
{
    Mesh* mesh = NewMesh();
    ParticleSystem& system = MakeMeshSystem(mesh);
    ShapeBounds box{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    // The call grows the box it is given. The mesh reaches from (0, 0, 0) to (2, 2, 0), and the
    // scale of 2 takes the far corner to (4, 4, 0).
    system.shapeModule.GetBoundsContribution(box, Vector3f(2, 2, 2), 0.0f, 0.0f);
    EXPECT_EQ(box.min, Vector3f(0, 0, 0));
    EXPECT_EQ(box.max, Vector3f(4, 4, 0));

    // Without its mesh the shape adds nothing.
    DestroySingleObject(mesh);
    ShapeBounds empty{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    system.shapeModule.GetBoundsContribution(empty, Vector3f(2, 2, 2), 0.0f, 0.0f);
    EXPECT_EQ(empty.max, Vector3f(0, 0, 0));
}
