/*
 * Checks when a mesh's collision data is cooked, turned into physics shapes, reused and dropped.
 * The usage flags pick what PostLoadThreaded cooks into streams on a loader thread, and the load
 * mode given to PostLoad decides whether those streams become shapes or stay streams. A
 * MeshCollider added afterwards takes a ready shape unless a geometry edit has marked the
 * collision data dirty. The tests follow this by counting the SDK's meshes and the shared entries,
 * both of which must be back at zero once collider and mesh are gone.
 */
#include "tests/Runtime/Physics/MeshPhysicsTestSupport.h"

#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class MeshCollisionCookingTest : public MeshPhysicsTest
{
protected:
    size_t SdkTriangleMeshes() { return GetPhysicsSDK()->GetTriangleMeshCount(); }
    size_t SdkConvexMeshes() { return GetPhysicsSDK()->GetConvexMeshCount(); }

    // The loading thread's step of a mesh, on a thread of its own as the preload thread runs it.
    static void CookOnAnotherThread(Mesh& mesh)
    {
        std::thread loader([&mesh] { mesh.PostLoadThreaded(); });
        // The join makes the cooking finish before the caller looks at the streams, so the tests
        // run on another thread without racing it.
        loader.join();
    }
};
}

TEST_F(MeshCollisionCookingTest, UsageFlagsCookWhileLoadingForTheFirstCollider)
{
    struct Case
    {
        int flags;
        size_t triangles, convexes;
    };
    // Bit 2 asks for a convex shape and bit 4 for a triangle shape, so 6 gives one of each and 0
    // cooks nothing during the load.
    const Case cases[] = {{0, 0, 0}, {2, 0, 1}, {4, 1, 0}, {6, 1, 1}};
    for (const Case& c : cases)
    {
        Mesh& mesh = Cube(1.0f);
        mesh.SetMeshUsageFlags(c.flags);
        CookOnAnotherThread(mesh);
        EXPECT_EQ(mesh.GetCollisionData().triangleStream != nullptr, c.triangles == 1) << c.flags;
        EXPECT_EQ(mesh.GetCollisionData().convexStream != nullptr, c.convexes == 1) << c.flags;
        EXPECT_EQ(SdkTriangleMeshes() + SdkConvexMeshes(), 0u) << "cooking alone makes no shape";
        // This load mode integrates: the streams are consumed, and each becomes one SDK mesh with
        // one shared entry.
        mesh.PostLoad(kDidLoadThreaded);
        EXPECT_EQ(mesh.GetCollisionData().triangleStream, nullptr);
        EXPECT_EQ(mesh.GetCollisionData().convexStream, nullptr);
        EXPECT_EQ(SdkTriangleMeshes(), c.triangles) << c.flags;
        EXPECT_EQ(SdkConvexMeshes(), c.convexes) << c.flags;
        EXPECT_EQ(GetSharedCookedMeshes().GetEntryCount(), c.triangles + c.convexes) << c.flags;

        // The first unscaled collider takes the shape made during the load instead of cooking again.
        GameObject& user = MeshObject("user", mesh);
        MeshCollider& collider = Get<MeshCollider>(user);
        ASSERT_NE(collider.GetShape(), nullptr);
        EXPECT_TRUE(collider.UsesSharedMesh());
        // The count is 1 for every flag value, for two reasons. With 4 or 6 the collider takes the
        // triangle mesh that already exists; with 0 or 2 there is none, so it cooks its own.
        EXPECT_EQ(SdkTriangleMeshes(), 1u) << c.flags;
        EXPECT_EQ(GetSharedCookedMeshes().GetUseCount(collider.GetCookedMesh()), 1) << c.flags;

        // When the mesh goes, the shapes no collider took go with it.
        DestroyGameObjectHierarchy(user);
        // The collider is destroyed before the mesh it uses. With flags 2 and 6 the convex shape
        // was never taken, so only the end of the mesh can release it.
        DestroySingleObject(&mesh);
        EXPECT_EQ(SdkTriangleMeshes() + SdkConvexMeshes(), 0u) << c.flags;
        EXPECT_EQ(GetSharedCookedMeshes().GetEntryCount(), 0u) << c.flags;
    }
}

TEST_F(MeshCollisionCookingTest, StreamsWaitForAnIntegratingLoadAndStaleShapesAreNotHandedOut)
{
    // A load mode without integration keeps the streams; the mesh going frees them.
    Mesh& kept = Square(1.0f);
    kept.SetMeshUsageFlags(4);
    CookOnAnotherThread(kept);
    kept.PostLoad(kDidLoadFromDisk);
    EXPECT_NE(kept.GetCollisionData().triangleStream, nullptr);
    EXPECT_EQ(SdkTriangleMeshes(), 0u);
    DestroySingleObject(&kept);

    // A mesh changed after its shapes were made: a new collider cooks the changed mesh.
    Mesh& mesh = Square(1.0f);
    mesh.SetMeshUsageFlags(4);
    CookOnAnotherThread(mesh);
    mesh.PostLoad(kDidLoadThreaded);
    ASSERT_EQ(SdkTriangleMeshes(), 1u);
    const Vector3f bigger[] = {{-4, 0, -4}, {-4, 0, 4}, {4, 0, 4}, {4, 0, -4}};
    mesh.SetVertices(bigger, 4);
    EXPECT_TRUE(mesh.GetCollisionData().dirty);
    GameObject& user = MeshObject("user", mesh);
    // Two meshes exist now: the one made during the load, which the mesh still holds, and the one
    // the collider cooked from the new positions.
    EXPECT_EQ(SdkTriangleMeshes(), 2u);
    // The old square reached x = 1 and the new one reaches x = 4, so the bounds show which shape
    // the collider got.
    EXPECT_NEAR(Get<MeshCollider>(user).GetBounds().GetMax().x, 4.0f, 1e-3f);
    DestroyGameObjectHierarchy(user);
    DestroySingleObject(&mesh);
    EXPECT_EQ(SdkTriangleMeshes(), 0u);
    EXPECT_EQ(GetSharedCookedMeshes().GetEntryCount(), 0u);
}

TEST_F(MeshCollisionCookingTest, OnlyPositionOrIndexEditsMakeTheCookedDataStale)
{
    struct Case
    {
        const char* edit;
        void (*apply)(Mesh&);
        bool stale;
    };
    const Case cases[] = {
        {"colours", [](Mesh& m) { const uint32_t white[] = {~0u, ~0u, ~0u, ~0u}; m.SetColors32(white, 4); }, false},
        {"normals", [](Mesh& m) { const Vector3f up[] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}; m.SetNormals(up, 4); }, false},
        {"positions", [](Mesh& m) { const Vector3f p[] = {{-4, 0, -4}, {-4, 0, 4}, {4, 0, 4}, {4, 0, -4}}; m.SetVertices(p, 4); }, true},
        {"indices", [](Mesh& m) { const int32_t t[] = {0, 1, 2}; m.SetTrianglesFromScript(t, 3, 0, 0); }, true},
    };
    for (const Case& c : cases)
    {
        // Streams cooked but no shapes made yet (the load did not integrate), and shapes already made.
        for (const int awakeMode : {int(kDidLoadFromDisk), int(kDidLoadThreaded)})
        {
            // Each combination gets a fresh mesh, because a dirty flag left by one edit would hide
            // the result of the next.
            Mesh& mesh = Square(1.0f);
            mesh.SetMeshUsageFlags(4);
            CookOnAnotherThread(mesh);
            mesh.PostLoad(awakeMode);
            // The mesh must start out not dirty, or the check after the edit could pass without
            // the edit having done anything.
            ASSERT_FALSE(mesh.GetCollisionData().dirty);
            c.apply(mesh);
            EXPECT_EQ(mesh.GetCollisionData().dirty, c.stale) << c.edit << " after load mode " << awakeMode;
            // Only this mode has made a shape by now, so only here does the SDK count tell reuse
            // (1) from cooking again (2).
            if (awakeMode == kDidLoadThreaded)
            {
                GameObject& user = MeshObject("user", mesh);
                EXPECT_EQ(SdkTriangleMeshes(), c.stale ? 2u : 1u) << c.edit << ": a stale shape is cooked again";
                DestroyGameObjectHierarchy(user);
            }
            DestroySingleObject(&mesh);
        }
    }
    EXPECT_EQ(SdkTriangleMeshes(), 0u);
    EXPECT_EQ(GetSharedCookedMeshes().GetEntryCount(), 0u);
}
