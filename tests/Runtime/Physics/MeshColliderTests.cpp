/*
 * Checks how mesh colliders obtain cooked meshes, share them and let them go, and later how
 * bodies, rays and newly added components fit such meshes. Colliders at unit scale take counted
 * copies from a shared table; other scales cook a private copy that lives as long as its shape.
 * Cooked-mesh pointers are compared to tell reuse from cooking, and the SDK's mesh counts catch a
 * copy that stays behind. Building needs an enabled collider and a mesh with triangles; without a
 * mesh or triangles there is no shape and no report.
 */
#include "tests/Runtime/Physics/MeshPhysicsTestSupport.h"

#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/RaycastCollider.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/WheelCollider.h"

#include <gtest/gtest.h>

namespace
{
class MeshColliderTest : public MeshPhysicsTest
{
protected:
    static MeshCollider& Collider(GameObject& gameObject) { return Get<MeshCollider>(gameObject); }
    int UseCount(MeshCollider& collider) { return GetSharedCookedMeshes().GetUseCount(collider.GetCookedMesh()); }
    // Counts the SDK's triangle meshes, shared and private alike; convex meshes have a count of
    // their own.
    size_t SdkTriangleMeshes() { return GetPhysicsSDK()->GetTriangleMeshCount(); }
};

TEST_F(MeshColliderTest, UnscaledCollidersShareOneCookedMeshUntilTheLastGoes)
{
    Mesh& mesh = Square(1.0f);
    GameObject& a = MeshObject("a", mesh);
    GameObject& b = MeshObject("b", mesh, Vector3f(5, 0, 0));
    MeshCollider& first = Collider(a);
    MeshCollider& second = Collider(b);
    ASSERT_NE(first.GetShape(), nullptr);
    ASSERT_NE(second.GetShape(), nullptr);
    EXPECT_TRUE(first.UsesSharedMesh());
    // The same pointer, two uses and one mesh in the SDK: the second collider cooked nothing.
    EXPECT_EQ(first.GetCookedMesh().triangle, second.GetCookedMesh().triangle);
    EXPECT_EQ(UseCount(first), 2);
    EXPECT_EQ(SdkTriangleMeshes(), 1u);
    EXPECT_TRUE(first.IsLinkedToMesh());

    // Disabling gives up the shape, the link to the mesh and one use. The cooked mesh goes with
    // the last use, and its table entry with it.
    first.SetEnabled(false);
    EXPECT_EQ(first.GetShape(), nullptr);
    EXPECT_FALSE(first.IsLinkedToMesh());
    EXPECT_EQ(SdkTriangleMeshes(), 1u) << "the other collider still uses it";
    EXPECT_EQ(UseCount(second), 1);
    second.SetEnabled(false);
    EXPECT_EQ(SdkTriangleMeshes(), 0u);
    EXPECT_EQ(GetSharedCookedMeshes().GetEntryCount(), 0u);
}

// Any scale (uniform, non-uniform, mirroring) cooks a private copy that goes with the shape; a unit
// scale shares.
TEST_F(MeshColliderTest, ScaledCollidersCookTheirOwnCopyAndReleaseIt)
{
    Mesh& mesh = Square(1.0f);
    // Keeps the shared copy alive through the loop, so the SDK holds one triangle mesh at rest and
    // two while a private copy exists.
    GameObject& shared = MeshObject("shared", mesh);
    const struct
    {
        Vector3f scale;
        bool shares;
    } cases[] = {{{1, 1, 1}, true}, {{2, 2, 2}, false}, {{1, 2, 1}, false}, {{-1, 1, 1}, false}};
    for (const auto& c : cases)
    {
        GameObject& scaled = Make("scaled", {});
        // The scale is in place before the mesh is assigned, so the first cooking already uses it.
        scaled.GetTransform()->SetLocalScale(c.scale);
        std::string error;
        auto* collider = static_cast<MeshCollider*>(AddComponent(scaled, MeshCollider::kClassID, error));
        collider->SetMesh(mesh.GetInstanceID());
        ASSERT_NE(collider->GetShape(), nullptr);
        EXPECT_EQ(collider->UsesSharedMesh(), c.shares) << c.scale.x << c.scale.y;
        EXPECT_EQ(collider->GetCookedMesh().triangle == Collider(shared).GetCookedMesh().triangle, c.shares);
        EXPECT_EQ(SdkTriangleMeshes(), c.shares ? 1u : 2u);
        DestroyGameObjectHierarchy(scaled);
        EXPECT_EQ(SdkTriangleMeshes(), 1u) << "the private copy went with its shape";
        EXPECT_NE(Collider(shared).GetShape(), nullptr);
    }
}

// A scale change cooks again for the new scale; a move keeps the cooked mesh and only moves the shape.
TEST_F(MeshColliderTest, ScalingRecooksAndMovingDoesNot)
{
    Mesh& mesh = Square(1.0f);
    GameObject& floor = MeshObject("floor", mesh);
    MeshCollider& collider = Collider(floor);
    const CookedMesh unscaled = collider.GetCookedMesh();
    floor.GetTransform()->SetPosition(Vector3f(0, 2, 0));
    EXPECT_EQ(collider.GetCookedMesh().triangle, unscaled.triangle);
    EXPECT_NEAR(collider.GetBounds().GetMax().y, 2.0f, 1e-4f);
    // Scaling takes the collider off the shared copy. The square reaches 1 from its centre, so 3
    // after scaling, and the one mesh left in the SDK is the private one.
    floor.GetTransform()->SetLocalScale(Vector3f(3, 1, 3));
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.UsesSharedMesh());
    EXPECT_NEAR(collider.GetBounds().GetMax().x, 3.0f, 1e-3f);
    EXPECT_EQ(SdkTriangleMeshes(), 1u) << "the shared one went with the last unscaled shape";
}

TEST_F(MeshColliderTest, DeletingTheMeshReleasesTheShape)
{
    Mesh& mesh = Square(1.0f);
    GameObject& floor = MeshObject("floor", mesh);
    MeshCollider& collider = Collider(floor);
    ASSERT_NE(collider.GetShape(), nullptr);
    // The mesh goes while a collider still uses it; the shape, the link and the cooked copy must
    // be gone when the call returns.
    DestroySingleObject(&mesh);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.IsLinkedToMesh());
    EXPECT_EQ(SdkTriangleMeshes(), 0u);
    // A later creation finds no mesh and stays without a shape, silently.
    floor.GetTransform()->SetPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetBuiltMeshID(), 0);
    EXPECT_TRUE(reports.Reports().empty());
}

// A changed mesh is not handed out from the old cooked data: the present shape keeps it, a new collider
// cooks the changed mesh.
TEST_F(MeshColliderTest, AChangedMeshIsCookedAgainForNewUsers)
{
    Mesh& mesh = Square(1.0f);
    GameObject& a = MeshObject("a", mesh);
    const CookedMesh before = Collider(a).GetCookedMesh();
    // Still four vertices, so the square's triangles remain valid; its reach grows from 1 to 4.
    const Vector3f bigger[] = {{-4, 0, -4}, {-4, 0, 4}, {4, 0, 4}, {4, 0, -4}};
    mesh.SetVertices(bigger, 4);
    EXPECT_EQ(Collider(a).GetCookedMesh().triangle, before.triangle);
    GameObject& b = MeshObject("b", mesh);
    ASSERT_NE(Collider(b).GetShape(), nullptr);
    EXPECT_NE(Collider(b).GetCookedMesh().triangle, before.triangle);
    EXPECT_NEAR(Collider(b).GetBounds().GetMax().x, 4.0f, 1e-3f);
    // Off and on rebuilds the shape: a gives back the old copy, whose last user it was, and joins
    // b on the new one, leaving one mesh.
    Collider(a).SetEnabled(false);
    Collider(a).SetEnabled(true);
    EXPECT_EQ(Collider(a).GetCookedMesh().triangle, Collider(b).GetCookedMesh().triangle);
    EXPECT_EQ(SdkTriangleMeshes(), 1u);
}

TEST_F(MeshColliderTest, NoMeshOrNoTrianglesMeansNoShapeAndNoReport)
{
    GameObject& none = Make("none", {"MeshCollider"});
    EXPECT_EQ(Collider(none).GetShape(), nullptr);
    // Vertices without triangles give nothing to cook. The collider still notes which mesh it was
    // built for, unlike after a mesh's deletion, where the built id is 0.
    Mesh& points = *Produce<Mesh>();
    const Vector3f corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    points.SetVertices(corners, 3);
    GameObject& empty = MeshObject("empty", points);
    EXPECT_EQ(Collider(empty).GetShape(), nullptr);
    EXPECT_EQ(Collider(empty).GetBuiltMeshID(), points.GetInstanceID());
    EXPECT_EQ(Collider(empty).GetRigidbody(), nullptr);
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(MeshColliderTest, ResetPicksTheMeshFiltersMeshOnlyWhenItHasNone)
{
    Mesh& mesh = Square(1.0f);
    Mesh& other = Square(2.0f);
    GameObject& filtered = Make("filtered", {"MeshFilter"});
    Get<MeshFilter>(filtered).SetSharedMesh(PPtr<Mesh>(&mesh));
    std::string error;
    auto* collider = static_cast<MeshCollider*>(AddComponent(filtered, MeshCollider::kClassID, error));
    // Both flags are set first, so that the reset visibly turns them off.
    collider->SetConvex(true);
    collider->SetSmoothSphereCollisions(true);
    collider->ResetToDefaults();
    EXPECT_EQ(collider->GetMeshReference(), mesh.GetInstanceID());
    EXPECT_NE(collider->GetShape(), nullptr);
    EXPECT_FALSE(collider->GetConvex());
    EXPECT_FALSE(collider->GetSmoothSphereCollisions());

    // Differs from the filter's mesh, so a reset that copied the filter regardless would be
    // noticed.
    collider->SetMesh(other.GetInstanceID());
    collider->ResetToDefaults();
    EXPECT_EQ(collider->GetMeshReference(), other.GetInstanceID()) << "a named mesh is kept";
}

// The serialized convex and smooth-sphere flags re-create the shape as the other kind on load.
TEST_F(MeshColliderTest, LoadingChangedFlagsRecreatesTheShape)
{
    Mesh& cube = Cube(0.5f);
    GameObject& box = MeshObject("box", cube);
    MeshCollider& collider = Collider(box);
    ASSERT_NE(collider.GetCookedMesh().triangle, nullptr);
    // The setter is followed by a PostLoad called by hand, as after a load, and the shape is then
    // built for the new flag.
    collider.SetConvex(true);
    collider.PostLoad(0);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_NE(collider.GetCookedMesh().convex, nullptr);
    EXPECT_EQ(collider.GetShape()->GetMeshFlags(), 0u);
    collider.SetSmoothSphereCollisions(true);
    collider.PostLoad(0);
    EXPECT_EQ(collider.GetShape()->GetMeshFlags(), uint32_t(physics::kMeshSmoothSphereCollisions));
    // Each rebuild released what came before: no triangle mesh is left and there is one convex
    // mesh, not two.
    EXPECT_EQ(GetPhysicsSDK()->GetConvexMeshCount(), 1u);
    EXPECT_EQ(SdkTriangleMeshes(), 0u);
}

TEST_F(MeshColliderTest, BodyFallingOntoAMeshComesToRestOnIt)
{
    Mesh& mesh = Square(10.0f);
    MeshObject("floor", mesh);
    GameObject& ball = Make("ball", {"Rigidbody", "SphereCollider"}, Vector3f(0, 3, 0));
    Steps(150);
    // The sphere's radius is 0.5 and the floor lies at y = 0.
    EXPECT_NEAR(ball.GetTransform()->GetPosition().y, 0.5f, 0.03f);
    // A speed near zero tells resting from merely passing through 0.5 at the moment of the check.
    EXPECT_NEAR(Get<Rigidbody>(ball).GetVelocity().y, 0.0f, 0.05f);
}

TEST_F(MeshColliderTest, ConvexColliderMovesWithItsBody)
{
    Mesh& mesh = Square(10.0f);
    MeshObject("floor", mesh);
    Mesh& cube = Cube(0.5f);
    GameObject& box = MeshObject("box", cube, Vector3f(0, 3, 0), {"Rigidbody"}, true);
    ASSERT_NE(Collider(box).GetRigidbody(), nullptr);
    EXPECT_EQ(Collider(box).GetShape()->GetConvexMesh(), Collider(box).GetCookedMesh().convex);
    Steps(150);
    // The cube reaches 0.5 from its centre, so it rests with its centre at that height.
    EXPECT_NEAR(box.GetTransform()->GetPosition().y, 0.5f, 0.05f);
}

// Re-attaching a shape to its body keeps the cooked mesh it has: a private copy is not cooked again.
TEST_F(MeshColliderTest, ReattachingKeepsThePrivateCookedMesh)
{
    Mesh& cube = Cube(0.5f);
    GameObject& box = MeshObject("box", cube, Vector3f(0, 3, 0), {"Rigidbody"}, true);
    // A scale of 2 forces a private copy, which the shared table could not hand back if it were
    // let go.
    box.GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    MeshCollider& collider = Collider(box);
    const CookedMesh cooked = collider.GetCookedMesh();
    ASSERT_NE(cooked.convex, nullptr);
    ASSERT_FALSE(collider.UsesSharedMesh());
    // Changing the detection mode attaches the shape to its body again. The same convex pointer
    // and a count of 1 show that nothing was cooked on the way.
    Get<Rigidbody>(box).SetCollisionDetectionMode(1);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetCookedMesh().convex, cooked.convex);
    EXPECT_NE(collider.GetRigidbody(), nullptr);
    EXPECT_EQ(GetPhysicsSDK()->GetConvexMeshCount(), 1u);
    EXPECT_TRUE(collider.IsLinkedToMesh());
}

TEST_F(MeshColliderTest, RaysHitTheMeshTriangles)
{
    Mesh& mesh = Square(1.0f);
    GameObject& floor = MeshObject("floor", mesh, Vector3f(0, 1, 0));
    // The floor now reaches 2 from its centre: 1.5 hits because of the scale, 2.5 misses.
    floor.GetTransform()->SetLocalScale(Vector3f(2, 1, 2));
    const struct
    {
        Vector3f origin;
        bool hits;
    } cases[] = {{{0, 5, 0}, true}, {{1.5f, 5, -1.5f}, true}, {{2.5f, 5, 0}, false}};
    for (const auto& c : cases)
    {
        RaycastHit hit;
        const bool found = manager->RaycastClosest(Ray{c.origin, Vector3f(0, -1, 0)}, hit, 0xFFFFFFFFu, 100.0f);
        EXPECT_EQ(found, c.hits) << c.origin.x;
        if (!found)
            continue;
        EXPECT_EQ(hit.collider, &Collider(floor));
        EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
        EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(hit.normal.y), 1.0f, 1e-4f);
    }
    // Off both diagonals of the square, the ray stays clear of an edge that triangles may share;
    // one floor gives one hit.
    EXPECT_EQ(manager->RaycastAll(Ray{Vector3f(0.5f, 5, -0.3f), Vector3f(0, -1, 0)}, 0xFFFFFFFFu, 100.0f).size(), 1u);
}
}

// Colliders, the character controller and joints added to an object fit what it shows: here a mesh
// filter's mesh from (-1, 0, -0.5) to (1, 4, 0.5), centre (0, 2, 0) and extents (1, 2, 0.5); an object
// showing nothing gets the defaults.
TEST_F(MeshColliderTest, AddedCollidersControllerAndJointsFitTheObjectsMesh)
{
    // Two opposite corners and one more point are enough, because the bounds depend on the extreme
    // coordinates alone.
    Mesh& mesh = MakeMesh({{-1, 0, -0.5f}, {1, 4, 0.5f}, {1, 0, 0.5f}}, {{kPrimitiveTriangles, {0, 1, 2}}});
    const Vector3f centre(0, 2, 0);
    for (const bool shows : {true, false})
    {
        SCOPED_TRACE(shows ? "with a mesh" : "without");
        GameObject& object = Make(shows ? "shown" : "plain", {"MeshFilter", "Rigidbody"});
        if (shows)
            Get<MeshFilter>(object).SetSharedMesh(PPtr<Mesh>(&mesh));
        std::string error;
        // Adds by class name, since the sizes are fitted when a component is added; a failure is
        // reported with the name and the reason.
        auto add = [&](const char* name) {
            Component* added = AddComponent(object, StringToClassID(name), error);
            EXPECT_NE(added, nullptr) << name << ": " << error;
            return added;
        };
        auto& box = *static_cast<BoxCollider*>(add("BoxCollider"));
        // Twice the extents, so (1, 2, 0.5) gives (2, 4, 1).
        EXPECT_EQ(box.GetSize(), shows ? Vector3f(2, 4, 1) : Vector3f(1, 1, 1));
        EXPECT_EQ(box.GetCenter(), shows ? centre : Vector3f(0, 0, 0));
        auto& sphere = *static_cast<SphereCollider*>(add("SphereCollider"));
        // Matches the largest extent, 2, not the box's half diagonal.
        EXPECT_FLOAT_EQ(sphere.GetRadius(), shows ? 2.0f : 0.5f);
        auto& capsule = *static_cast<CapsuleCollider*>(add("CapsuleCollider"));
        // Matches the wider of the two horizontal extents, 1 and 0.5; the height is 2 * 2 = 4.
        EXPECT_FLOAT_EQ(capsule.GetRadius(), shows ? 1.0f : 0.5f);
        EXPECT_FLOAT_EQ(capsule.GetHeight(), shows ? 4.0f : 1.0f);
        EXPECT_EQ(capsule.GetCenter(), shows ? centre : Vector3f(0, 0, 0));
        auto& ray = *static_cast<RaycastCollider*>(add("RaycastCollider"));
        EXPECT_FLOAT_EQ(ray.GetLength(), shows ? 2.0f : 1.0f) << "half the box's height";
        auto& wheel = *static_cast<WheelCollider*>(add("WheelCollider"));
        EXPECT_FLOAT_EQ(wheel.GetRadius(), shows ? 2.0f : 1.0f);
        // A tenth of the wheel's radius in both rows.
        EXPECT_FLOAT_EQ(wheel.GetSuspensionDistance(), shows ? 0.2f : 0.1f);
        EXPECT_EQ(wheel.GetCenter(), shows ? centre : Vector3f(0, 0, 0));
        auto& joint = *static_cast<Joint*>(add("HingeJoint"));
        EXPECT_EQ(joint.GetAnchor(), shows ? Vector3f(0, 4, 0) : Vector3f(0, 0, 0)) << "the top of the box";
        // The controller gets an object of its own, with neither the body nor the colliders added
        // above.
        GameObject& walker = Make(shows ? "walker" : "plain walker", {"MeshFilter"});
        if (shows)
            Get<MeshFilter>(walker).SetSharedMesh(PPtr<Mesh>(&mesh));
        auto* controller = static_cast<CharacterController*>(AddComponent(walker, CharacterController::kClassID, error));
        ASSERT_NE(controller, nullptr) << error;
        EXPECT_FLOAT_EQ(controller->GetRadius(), shows ? 1.0f : 0.5f);
        EXPECT_FLOAT_EQ(controller->GetHeight(), shows ? 8.0f : 2.0f) << "twice the box's top";
    }
}
