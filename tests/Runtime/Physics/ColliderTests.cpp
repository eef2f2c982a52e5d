/*
 * Exercises colliders inside a live physics world: each test builds objects with components,
 * changes a setting, transform or body, and then reads the result back from the low-level shape
 * and its actor. The fixture supplies the shared state, namely the scene, the physics manager and
 * the collected error reports. Many setters and the enable switch can replace or release a shape,
 * so tests ask the collider for its shape again after a change instead of holding a pointer.
 * Counters on the scene, the actor and the SDK are read before and after an action, to tell a
 * shape moved in place from one that was rebuilt.
 */
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/Runtime/Physics/PhysicsWorldTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Adds nothing to the base fixture; it gives these tests their own suite name and serves as the
// base of ButtonPanelTest.
class ColliderTest : public PhysicsWorldTest
{
};

// Compares the physics kit's vector type with the engine's, component by component. The checks are
// non-fatal, so a mismatch reports each wrong axis and the test goes on; the failure location is
// in this helper, not in the calling test.
void ExpectNear(const physics::Vec3& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(ColliderTest, PrimitiveDimensionsFollowTheLossyWorldScale)
{
    struct Case
    {
        const char* name;
        Vector3f scale;
        // Entries left out of an initializer become zero, so the sphere rows need to give only the
        // radius.
        float size[3];  // box: size; sphere: radius; capsule: radius, height, direction
        Vector3f expected;  // box: half extents; sphere: (radius, -, -); capsule: (radius, height, -)
    };
    // Box half extents are size times absolute scale, halved: 4 * 0.5 / 2 = 1 for the negative y
    // scale. A sphere takes its largest axis, 0.5 * 3 = 1.5. A capsule shape stores the cylinder
    // without its caps: 3 - 2 * 0.5 = 2. With length 1 and radius 0.5 nothing is left, so the
    // floor of 1e-5 applies, as it does for a zero sphere radius. In the last row the radius grows
    // to 0.5 * 4 = 2 and the height is 6 - 2 * 2 = 2.
    const Case cases[] = {
        {"BoxCollider", Vector3f(1, -0.5f, 3), {2, 4, 6}, Vector3f(1, 1, 9)},
        {"BoxCollider", Vector3f(1, 1, 1), {0, 1, 1}, Vector3f(0, 0.5f, 0.5f)},
        {"SphereCollider", Vector3f(1, 3, -2), {0.5f}, Vector3f(1.5f, 0, 0)},
        {"SphereCollider", Vector3f(1, 1, 1), {0.0f}, Vector3f(1e-5f, 0, 0)},
        {"CapsuleCollider", Vector3f(1, 1, 1), {0.5f, 1, 1}, Vector3f(0.5f, 1e-5f, 0)},
        {"CapsuleCollider", Vector3f(1, 1, 1), {0.5f, 3, 1}, Vector3f(0.5f, 2, 0)},
        {"CapsuleCollider", Vector3f(4, 1, 1), {0.5f, 6, 0}, Vector3f(2, 2, 0)},
    };
    for (const Case& c : cases)
    {
        GameObject& object = Make("shape", {});
        object.GetTransform()->SetLocalScale(c.scale);
        std::string error;
        // The component is created from its class name, so one loop can serve three collider
        // types; the casts below then find out which one it is.
        Component* added = AddComponent(object, StringToClassID(c.name), error);
        ASSERT_NE(added, nullptr) << c.name;
        if (auto* box = dynamic_cast<BoxCollider*>(added))
        {
            box->SetSize(Vector3f(c.size[0], c.size[1], c.size[2]));
            ExpectNear(box->GetShape()->GetDimensions(), c.expected);
        }
        else if (auto* sphere = dynamic_cast<SphereCollider*>(added))
        {
            sphere->SetRadius(c.size[0]);
            // The tolerance must be well below the 1e-5 floor. With the helper's default of 1e-4 a
            // radius of exactly zero would pass as well.
            EXPECT_NEAR(sphere->GetShape()->GetRadius(), c.expected.x, 1e-6f) << c.scale.y;
        }
        else if (auto* capsule = dynamic_cast<CapsuleCollider*>(added))
        {
            capsule->SetDirectionInternal(static_cast<int>(c.size[2]));
            capsule->SetRadius(c.size[0]);
            capsule->SetHeight(c.size[1]);
            EXPECT_NEAR(capsule->GetShape()->GetRadius(), c.expected.x, 1e-6f);
            EXPECT_NEAR(capsule->GetShape()->GetHeight(), c.expected.y, 1e-6f);
        }
    }

    // Wider caps shorten the cylinder between them: the capsule keeps its full length.
    GameObject& pill = Make("pill", {"CapsuleCollider"});
    auto& capsule = Get<CapsuleCollider>(pill);
    capsule.SetHeight(3);
    // Only the radius is set here, yet the stored cylinder height must change too: 3 - 2 * 1 = 1.
    // A radius change that left the height alone would make the whole capsule longer.
    capsule.SetRadius(1);
    EXPECT_NEAR(capsule.GetShape()->GetRadius(), 1.0f, 1e-6f);
    EXPECT_NEAR(capsule.GetShape()->GetHeight(), 1.0f, 1e-6f);
}

TEST_F(ColliderTest, StaticColliderHasItsOwnActorAtItsWorldPoseAndFollowsItsTransform)
{
    GameObject& object = Make("wall", {"BoxCollider"}, Vector3f(1, 2, 3));
    auto& box = Get<BoxCollider>(object);
    ASSERT_NE(box.GetShape(), nullptr);
    // The shape points back to its collider, while the static actor carries no user data because
    // no Rigidbody owns it.
    EXPECT_EQ(box.GetShape()->userData, &box);
    EXPECT_EQ(box.GetShape()->GetActor().userData, nullptr);
    EXPECT_FALSE(box.GetShape()->GetActor().IsDynamic());
    EXPECT_EQ(box.GetRigidbody(), nullptr);
    ExpectNear(box.GetShape()->GetGlobalPose().position, Vector3f(1, 2, 3));

    // The center is an offset in the object's space, so the shape sits at (1, 2, 3) + (0, 1, 0).
    // The object's own transform does not move.
    box.SetCenter(Vector3f(0, 1, 0));
    ExpectNear(box.GetShape()->GetGlobalPose().position, Vector3f(1, 3, 3));
    object.GetTransform()->SetPosition(Vector3f(5, 0, 0));
    ExpectNear(box.GetShape()->GetGlobalPose().position, Vector3f(5, 1, 0));
    // Scaling by 2 changes both measures and pose: the half extents become 1, and the center
    // offset of 1 becomes 2, which lifts the shape from y = 1 to y = 2.
    object.GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    ExpectNear(box.GetShape()->GetDimensions(), Vector3f(1, 1, 1));
    // The center is scaled with the object.
    ExpectNear(box.GetShape()->GetGlobalPose().position, Vector3f(5, 2, 0));

    const AABB bounds = box.GetBounds();
    EXPECT_NEAR(bounds.m_Center.y, 2.0f, 1e-3f);
    EXPECT_NEAR(bounds.m_Extents.x, 1.0f, 1e-2f);
}

TEST_F(ColliderTest, EnablingDisablingAndDeactivationMakeAndReleaseTheShape)
{
    GameObject& object = Make("box", {"BoxCollider"});
    auto& box = Get<BoxCollider>(object);
    physics::Scene& scene = *GetPhysicsScene();
    // Taken while the box is enabled, so the count includes its static actor. Disabling must bring
    // it down by exactly one, and the last check must find it back at this value.
    const size_t actors = scene.GetActorCount();
    box.SetEnabled(false);
    EXPECT_EQ(box.GetShape(), nullptr);
    EXPECT_EQ(scene.GetActorCount(), actors - 1);
    // Bounds may be asked for without a shape; the answer then has zero extents.
    const AABB bounds = box.GetBounds();
    EXPECT_EQ(bounds.m_Extents, Vector3f(0, 0, 0));
    box.SetEnabled(true);
    EXPECT_NE(box.GetShape(), nullptr);
    // Deactivating the object releases the shape just as disabling the component does, and
    // reactivating builds it again without another SetEnabled call.
    object.SetActive(false);
    EXPECT_EQ(box.GetShape(), nullptr);
    object.SetActive(true);
    EXPECT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(scene.GetActorCount(), actors);
}

TEST_F(ColliderTest, TriggerAndRaycastFlagsFollowTheSettings)
{
    GameObject& object = Make("zone", {"SphereCollider"});
    auto& sphere = Get<SphereCollider>(object);
    sphere.SetIsTrigger(true);
    // The mask keeps the three low bits, which are set together for a trigger, and bit 0x40, which
    // shows up only for a trigger while the manager's raycasts-hit-triggers setting is off. Other
    // flag bits are ignored.
    EXPECT_EQ(sphere.GetShape()->GetFlags() & 0x47u, 0x7u);
    sphere.SetIsTrigger(false);
    EXPECT_EQ(sphere.GetShape()->GetFlags() & 0x47u, 0u);

    // Only raycasts-hit-triggers differs from the defaults here.
    DynamicArray<uint8_t> written(kMemTempAlloc);
    // The setting is changed by writing the manager to memory, patching one byte and reading it
    // back.
    WriteObjectToMemory(*manager, written, 0);
    std::vector<uint8_t> bytes(written.begin(), written.end());
    // The offset is counted from the end of the data: 4 + 32 * 4 = 132 bytes follow the flag's
    // four-byte slot, so the flag starts 136 bytes before the end. A change to the fields
    // serialized after it shifts this position; the assertion on the old value 1 guards against
    // patching some other byte.
    const size_t flagAt = bytes.size() - (4 + 32 * 4) - 4;
    ASSERT_EQ(bytes[flagAt], 1);
    bytes[flagAt] = 0;
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(bytes.data(), bytes.data() + bytes.size());
    ReadObjectFromMemory(*manager, buffer, 0);
    ASSERT_FALSE(manager->GetRaycastsHitTriggers());
    sphere.SetIsTrigger(true);
    EXPECT_EQ(sphere.GetShape()->GetFlags() & 0x47u, 0x47u);
    // A rebuilt shape starts with fresh flags, so both the trigger bits and 0x40 have to be
    // derived again from the collider and the manager.
    sphere.Recreate();
    EXPECT_EQ(sphere.GetShape()->GetFlags() & 0x47u, 0x47u);
    sphere.SetIsTrigger(false);
    EXPECT_EQ(sphere.GetShape()->GetFlags() & 0x47u, 0u);
}

TEST_F(ColliderTest, ShapeGroupIsTheLayerAndStaticActorGroupFollowsTheCollisionMessages)
{
    GameObject& object = Make("box", {"BoxCollider"});
    auto& box = Get<BoxCollider>(object);
    object.SetLayer(5);
    EXPECT_EQ(box.GetShape()->GetGroup(), 5);
    EXPECT_EQ(box.GetShape()->GetActor().GetGroup(), 0);
    // The actor's group changes from 0 to 2 once the object has this recorder, while the second
    // object's recorder, made with 2, gives group 1. The shape's group is separate and comes from
    // the layer.
    Recorder(object, 1);
    EXPECT_EQ(box.GetShape()->GetActor().GetGroup(), 2);

    GameObject& other = Make("other", {"BoxCollider"});
    Recorder(other, 2);
    EXPECT_EQ(Get<BoxCollider>(other).GetShape()->GetActor().GetGroup(), 1);
}

TEST_F(ColliderTest, MaterialIndexOfTheReferencedMaterialOrTheDefault)
{
    GameObject& object = Make("box", {"BoxCollider"});
    auto& box = Get<BoxCollider>(object);
    auto* material = Produce<PhysicMaterial>();
    material->PostLoad(0);
    // Index 0 is the default material and index 2 the one wheels start on, so a higher index
    // cannot be mistaken for either in the checks below.
    ASSERT_GT(material->GetMaterialIndex(), 2);
    box.SetMaterial(material);
    EXPECT_EQ(box.GetShape()->GetMaterial(), material->GetMaterialIndex());
    EXPECT_EQ(box.GetMaterialReference(), material->GetInstanceID());
    box.SetMaterial(nullptr);
    EXPECT_EQ(box.GetShape()->GetMaterial(), 0);

    // A material that went keeps its place in the collider's data; the shape takes the default.
    box.SetMaterial(material);
    // The id is saved first because the material can no longer be asked for it after the
    // destruction.
    const int reference = material->GetInstanceID();
    DestroyObjectImmediate(material);
    // Loading resolves the stored reference again. The material is gone, so the shape falls back
    // to index 0, and this must happen without a report.
    box.PostLoad(0);
    EXPECT_EQ(box.GetMaterialReference(), reference);
    EXPECT_EQ(box.GetShape()->GetMaterial(), 0);
    EXPECT_EQ(reports.Reports().size(), 0u);

    // A material not applied yet holds index -1: a live shape takes its low 16 bits, and a new shape with
    // them fails the kit's check until the material is applied.
    auto* unapplied = Produce<PhysicMaterial>();
    ASSERT_EQ(unapplied->GetMaterialIndex(), -1);
    box.SetMaterial(unapplied);
    EXPECT_EQ(box.GetMaterialIndex(), -1);
    EXPECT_EQ(box.GetShape()->GetMaterial(), 0xFFFF);
    // Setting the material on a live shape does not go through the creation check, so the collider
    // is switched off and on to force a new shape to be built with the bad index.
    box.SetEnabled(false);
    box.SetEnabled(true);
    EXPECT_EQ(box.GetShape(), nullptr);
    EXPECT_TRUE(reports.HasReport("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it."));
    unapplied->PostLoad(0);
    // Applying the material gives it a valid index but does not bring the missing shape back; the
    // collider has to be enabled anew to try again.
    box.SetEnabled(false);
    box.SetEnabled(true);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetShape()->GetMaterial(), unapplied->GetMaterialIndex());
}

TEST_F(ColliderTest, ColliderOnAChildHangsOnTheNearestActiveBodyWithARelativePose)
{
    GameObject& root = Make("root", {"Rigidbody"}, Vector3f(0, 10, 0));
    GameObject& middle = Make("middle", {"Rigidbody"}, Vector3f(0, 10, 0));
    GameObject& child = Make("child", {}, Vector3f(1, 10, 0));
    // World positions are kept while parenting, so child stays at (1, 10, 0) and lies one unit
    // along x from both bodies.
    middle.GetTransform()->SetParent(root.GetTransform(), Transform::kWorldPositionStays);
    child.GetTransform()->SetParent(middle.GetTransform(), Transform::kWorldPositionStays);
    std::string error;
    // The collider is added after the hierarchy is complete, so its first shape is already built
    // against middle, the nearer of the two bodies, with the local pose (1, 10, 0) - (0, 10, 0) =
    // (1, 0, 0).
    auto* box = static_cast<BoxCollider*>(AddComponent(child, BoxCollider::kClassID, error));
    ASSERT_NE(box->GetShape(), nullptr);
    EXPECT_EQ(box->GetRigidbody(), &Get<Rigidbody>(middle));
    ExpectNear(box->GetShape()->GetLocalPose().position, Vector3f(1, 0, 0));

    // An inactive body is skipped; without any the collider gets a static actor.
    middle.SetActive(false);
    child.GetTransform()->SetParent(root.GetTransform(), Transform::kWorldPositionStays);
    // Middle is no longer above child at this point, so turning it back on must not take the
    // collider away from root.
    middle.SetActive(true);
    EXPECT_EQ(box->GetRigidbody(), &Get<Rigidbody>(root));
    child.GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays);
    EXPECT_EQ(box->GetRigidbody(), nullptr);
    ASSERT_NE(box->GetShape(), nullptr);
    ExpectNear(box->GetShape()->GetGlobalPose().position, Vector3f(1, 10, 0));
}

// A panel of twenty buttons on one body, one collider each, one metre apart along x.
struct ButtonPanel
{
    GameObject* panel = nullptr;
    std::vector<GameObject*> buttons;
    Rigidbody* body = nullptr;
};

class ButtonPanelTest : public ColliderTest
{
protected:
    // Gravity is off so that a dynamic panel stays where the test puts it during the steps. The
    // buttons are made in world space and then parented with their positions kept, so button i
    // ends at local x = i. A side of 0.5 at a spacing of 1 leaves gaps between neighbours, and a
    // ray aimed at one button cannot hit the next.
    ButtonPanel MakePanel(bool kinematic)
    {
        ButtonPanel p;
        p.panel = &Make("panel", {"Rigidbody"});
        p.body = &Get<Rigidbody>(*p.panel);
        p.body->SetUseGravity(false);
        p.body->SetIsKinematic(kinematic);
        for (int i = 0; i < 20; ++i)
        {
            GameObject& button = Make("button", {"BoxCollider"}, Vector3f(float(i), 0, 0));
            button.GetTransform()->SetParent(p.panel->GetTransform(), Transform::kWorldPositionStays);
            Get<BoxCollider>(button).SetSize(Vector3f(0.5f, 0.5f, 0.5f));
            p.buttons.push_back(&button);
        }
        return p;
    }
    // Casts along +z from z = -10 over a length of 100 with every layer bit set, and returns null
    // on a miss. The panels lie at z = 0, so x and y alone choose the button.
    Collider* HitAt(float x, float y)
    {
        RaycastHit hit;
        return manager->RaycastClosest(Ray{Vector3f(x, y, -10), Vector3f(0, 0, 1)}, hit, 0xFFFFFFFFu, 100.0f) ? hit.collider
                                                                                                                : nullptr;
    }
};

// Each button's collider hears of the panel's move and updates the body's mass; its shape stays.
TEST_F(ButtonPanelTest, ScrollingAPanelMovesItsCollidersWithoutRemakingShapesOrChangingTheMass)
{
    for (bool kinematic : {true, false})
    {
        SCOPED_TRACE(kinematic ? "kinematic" : "dynamic");
        ButtonPanel p = MakePanel(kinematic);
        physics::Actor* actor = p.body->GetActor();
        ASSERT_NE(actor, nullptr);
        // Building the panel already causes shape builds and mass updates, so the baselines are
        // taken after it is finished.
        const size_t builds = GetPhysicsScene()->GetShapeBuildCount();
        const size_t massUpdates = actor->GetMassUpdateCount();
        const physics::Vec3 inertia = actor->GetMassSpaceInertiaTensor();
        for (int frame = 1; frame <= 10; ++frame)
        {
            p.panel->GetTransform()->SetPosition(Vector3f(0.0f, 0.37f * float(frame), 0.0f));
            Steps(1);
        }
        EXPECT_EQ(GetPhysicsScene()->GetShapeBuildCount(), builds);
        // Each of the 20 colliders updates the mass once per panel move, so ten moves add 200. The
        // inertia must still match, since the buttons keep their places relative to the body.
        EXPECT_EQ(actor->GetMassUpdateCount(), massUpdates + 10 * p.buttons.size());
        EXPECT_FLOAT_EQ(actor->GetMassSpaceInertiaTensor().x, inertia.x);
        ExpectNear(Get<BoxCollider>(*p.buttons[7]).GetShape()->GetLocalPose().position, Vector3f(7, 0, 0), 1e-6f);
        // After ten frames the panel is at y = 10 * 0.37 = 3.7. The ray must find button 7 there
        // and nothing at its old height, which shows that scene queries follow the move.
        EXPECT_EQ(HitAt(7, 3.7f), &Get<BoxCollider>(*p.buttons[7]));
        EXPECT_EQ(HitAt(7, 0), nullptr);
        // The panel goes before the next round builds another one at the same place; leftovers
        // would disturb the ray checks.
        DestroyObjectImmediate(p.panel, true);
    }
}

// Every move of a button on its panel updates the body's mass at once, kinematic or not.
TEST_F(ButtonPanelTest, ButtonsMovingOnTheirPanelUpdateTheMassAtEachMove)
{
    for (bool kinematic : {true, false})
    {
        SCOPED_TRACE(kinematic ? "kinematic" : "dynamic");
        ButtonPanel p = MakePanel(kinematic);
        physics::Actor* actor = p.body->GetActor();
        const size_t builds = GetPhysicsScene()->GetShapeBuildCount();
        const size_t massUpdates = actor->GetMassUpdateCount();
        for (int frame = 1; frame <= 5; ++frame)
        {
            // Every button rises a little on the panel: its shape moves at once, in place.
            for (size_t i = 0; i < p.buttons.size(); ++i)
                p.buttons[i]->GetTransform()->SetLocalPosition(Vector3f(float(i), 0.1f * float(frame) * float(i), 0));
            // Button 10 rises by 0.1 * 10 = 1 per frame, so in frame 3 it is found at y = 3. The
            // ray is cast before the step, which proves that the move reaches the scene without
            // waiting for the simulation.
            EXPECT_EQ(HitAt(10, 0.1f * float(frame) * 10), &Get<BoxCollider>(*p.buttons[10]));
            EXPECT_EQ(actor->GetMassUpdateCount(), massUpdates + size_t(frame) * p.buttons.size()) << frame;
            Steps(1);
        }
        EXPECT_EQ(GetPhysicsScene()->GetShapeBuildCount(), builds);
        // Both rounds compare the mass values on a body that is not kinematic.
        if (kinematic)
            p.body->SetIsKinematic(false);
        const physics::Vec3 inertia = actor->GetMassSpaceInertiaTensor();
        const physics::Vec3 centre = actor->GetCenterOfMassLocalPosition();
        // A full recomputation must give the same numbers as before, which shows that the updates
        // made during the moves had left the mass current.
        p.body->UpdateMassFromColliders();
        EXPECT_FLOAT_EQ(actor->GetMassSpaceInertiaTensor().x, inertia.x);
        EXPECT_FLOAT_EQ(actor->GetMassSpaceInertiaTensor().z, inertia.z);
        EXPECT_FLOAT_EQ(actor->GetCenterOfMassLocalPosition().y, centre.y);
        // In the last frame button i is at 0.1 * 5 * i, and the mean of 0 to 19 is 9.5, so the
        // centre is at 0.5 * 9.5 = 4.75.
        EXPECT_NEAR(centre.y, 4.75f, 1e-3f) << "the mean height of the buttons";
        DestroyObjectImmediate(p.panel, true);
    }
}

TEST_F(ColliderTest, CollisionDetectionModeGivesSkeletonsAndTheDynamicDynamicFlag)
{
    physics::PhysicsSDK& sdk = *GetPhysicsSDK();
    struct Case
    {
        const char* collider;
        int mode;
        bool skeleton;
        bool dynamicFlag;
    };
    // Mode 1 gives a skeleton only, and mode 2 adds the flag 0x2000. The raycast collider never
    // gets a skeleton, but still takes the flag in mode 2.
    const Case cases[] = {
        {"BoxCollider", 0, false, false},     {"BoxCollider", 1, true, false},     {"BoxCollider", 2, true, true},
        {"SphereCollider", 1, true, false},   {"CapsuleCollider", 2, true, true},  {"RaycastCollider", 1, false, false},
        {"RaycastCollider", 2, false, true},
    };
    for (const Case& c : cases)
    {
        GameObject& object = Make("body", {"Rigidbody", c.collider});
        auto& body = Get<Rigidbody>(object);
        // The lookup goes through the base class because the concrete collider type differs from
        // case to case.
        auto& collider = *static_cast<Collider*>(object.FindComponentDerivedFrom(Collider::kClassID));
        // The count is compared as a difference, because the objects of earlier cases are still in
        // the scene.
        const size_t skeletons = sdk.GetCCDSkeletonCount();
        body.SetCollisionDetectionMode(c.mode);
        ASSERT_NE(collider.GetShape(), nullptr) << c.collider << c.mode;
        EXPECT_EQ(collider.GetShape()->GetCCDSkeleton() != nullptr, c.skeleton) << c.collider << c.mode;
        EXPECT_EQ((collider.GetShape()->GetFlags() & 0x2000u) != 0, c.dynamicFlag) << c.collider << c.mode;
        EXPECT_EQ(sdk.GetCCDSkeletonCount(), skeletons + (c.skeleton ? 1 : 0)) << c.collider << c.mode;
        // Back to discrete: the re-created shape has neither, and the skeleton went back to the kit.
        body.SetCollisionDetectionMode(0);
        EXPECT_EQ(collider.GetShape()->GetCCDSkeleton(), nullptr);
        EXPECT_EQ(collider.GetShape()->GetFlags() & 0x2000u, 0u);
        EXPECT_EQ(sdk.GetCCDSkeletonCount(), skeletons) << c.collider << c.mode;
    }
    EXPECT_EQ(reports.Reports().size(), 0u);
}

TEST_F(ColliderTest, SkeletonsSitInsideTheShapeAndFollowItsMeasures)
{
    physics::PhysicsSDK& sdk = *GetPhysicsSDK();
    // Fetches the skeleton anew on each call, since a changed measure replaces it. A missing
    // skeleton yields NaN, which fails any near comparison instead of dereferencing null.
    const auto vertex = [](Collider& collider, size_t index) {
        const physics::CCDSkeleton* skeleton = collider.GetShape()->GetCCDSkeleton();
        return skeleton != nullptr ? skeleton->GetVertices().at(index) : physics::Vec3{NAN, NAN, NAN};
    };
    GameObject& crate = Make("crate", {"Rigidbody", "BoxCollider"});
    Get<Rigidbody>(crate).SetCollisionDetectionMode(1);
    auto& box = Get<BoxCollider>(crate);
    box.SetSize(Vector3f(2, 4, 6));
    ASSERT_EQ(box.GetShape()->GetCCDSkeleton()->GetTriangles().size(), 36u);
    // Skeleton corners lie at half the half extents: size (2, 4, 6) has half extents (1, 2, 3),
    // which gives (0.5, 1, 1.5) with signs by corner. Doubling the x scale later moves x from 0.5
    // to 1. The 36 indices are a box's 12 triangles.
    ExpectNear(vertex(box, 0), Vector3f(0.5f, -1, -1.5f));
    ExpectNear(vertex(box, 3), Vector3f(0.5f, 1, 1.5f));
    ExpectNear(vertex(box, 6), Vector3f(-0.5f, 1, -1.5f));
    crate.GetTransform()->SetLocalScale(Vector3f(2, 1, 1));
    ExpectNear(vertex(box, 7), Vector3f(-1, 1, 1.5f));

    GameObject& ball = Make("ball", {"Rigidbody", "SphereCollider"});
    Get<Rigidbody>(ball).SetCollisionDetectionMode(1);
    auto& sphere = Get<SphereCollider>(ball);
    ASSERT_EQ(sphere.GetShape()->GetCCDSkeleton()->GetTriangles().size(), 24u);
    // The sphere's skeleton uses half the radius as well, 0.25 here and 1 once the radius is 2.
    ExpectNear(vertex(sphere, 0), Vector3f(0, -0.25f, 0));
    sphere.SetRadius(2);
    ExpectNear(vertex(sphere, 4), Vector3f(0, 0, 1));

    GameObject& pill = Make("pill", {"Rigidbody", "CapsuleCollider"});
    Get<Rigidbody>(pill).SetCollisionDetectionMode(2);
    auto& capsule = Get<CapsuleCollider>(pill);
    capsule.SetHeight(3);
    ASSERT_EQ(capsule.GetShape()->GetCCDSkeleton()->GetTriangles().size(), 48u);
    // With height 3 and radius 0.5 the cylinder's half height is 1, and half the radius on top of
    // it puts the tip at 1.25. With radius 1 the half height shrinks to 0.5, so the tip is at 0.5
    // + 0.5 = 1.
    ExpectNear(vertex(capsule, 0), Vector3f(0, -1.25f, 0));
    ExpectNear(vertex(capsule, 7), Vector3f(0.25f, 1, 0));
    capsule.SetRadius(1);
    ExpectNear(vertex(capsule, 9), Vector3f(0, 1, 0));

    // One skeleton per shape however often it was replaced; none once the shapes are gone.
    EXPECT_EQ(sdk.GetCCDSkeletonCount(), 3u);
    // The casts give the braced list a single element type; with three different pointer types the
    // loop would not compile.
    for (Collider* collider : {static_cast<Collider*>(&box), static_cast<Collider*>(&sphere), static_cast<Collider*>(&capsule)})
        collider->SetEnabled(false);
    EXPECT_EQ(sdk.GetCCDSkeletonCount(), 0u);
}

TEST_F(ColliderTest, AFastBodyWithContinuousDetectionStopsAtAThinWall)
{
    for (int mode : {0, 1})
    {
        // The two rounds run 10 apart along z. Each wall reaches only 2 to either side, so the
        // objects left from the first round cannot interfere with the second.
        const float z = 10.0f * static_cast<float>(mode);
        GameObject& wall = Make("wall", {"BoxCollider"}, Vector3f(0, 0, z));
        Get<BoxCollider>(wall).SetSize(Vector3f(0.1f, 4, 4));
        GameObject& ball = Make("ball", {"Rigidbody", "SphereCollider"}, Vector3f(-2, 0, z));
        Get<SphereCollider>(ball).SetRadius(0.2f);
        auto& body = Get<Rigidbody>(ball);
        body.SetUseGravity(false);
        body.SetCollisionDetectionMode(mode);
        // The ball touches the wall only while its centre is within 0.05 + 0.2 = 0.25 of x = 0, a
        // stretch that a fast discrete body jumps over between two steps. To get from -2 past 5 it
        // must cover more than 7 units in three steps, so at speed 200 a step has to be longer
        // than about 0.012 seconds.
        body.SetVelocity(Vector3f(200, 0, 0));
        Steps(3);
        if (mode == 0)
            EXPECT_GT(ball.GetTransform()->GetPosition().x, 5.0f) << "a discrete body passes the wall";
        else
            EXPECT_LT(ball.GetTransform()->GetPosition().x, 0.0f) << "a continuous body stops at it";
    }
}

TEST_F(ColliderTest, IllegalMeasuresOrPoseAreReportedAndLeaveNoShape)
{
    GameObject& object = Make("box", {});
    std::string error;
    auto* box = static_cast<BoxCollider*>(AddComponent(object, BoxCollider::kClassID, error));
    // Disabling first lets the NaN enter the stored size while no shape exists; enabling then has
    // to build one from it and runs into the creation check.
    box->SetEnabled(false);
    box->SetSize(Vector3f(NAN, 1, 1));
    box->SetEnabled(true);
    EXPECT_EQ(box->GetShape(), nullptr);
    EXPECT_TRUE(reports.HasReport("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it."));

    GameObject& body = Make("body", {"Rigidbody"});
    GameObject& child = Make("child", {}, Vector3f(NAN, 0, 0));
    // Keeping the local position carries the NaN over unchanged into the pose relative to the
    // body. This failure concerns the pose and not the measures, so it has a report of its own.
    child.GetTransform()->SetParent(body.GetTransform(), Transform::kLocalPositionStays);
    auto* sphere = static_cast<SphereCollider*>(AddComponent(child, SphereCollider::kClassID, error));
    EXPECT_EQ(sphere->GetShape(), nullptr);
    EXPECT_TRUE(reports.HasReport("Invalid parameter because it was infinity or nan."));
}
}

namespace
{
TEST_F(PhysicsWorldTest, MaterialOnAClassWithoutMaterialSupportIsReportedAndAppliedAnyway)
{
    GameObject& object = Make("wheel", {"Rigidbody", "WheelCollider"});
    auto& wheel = Get<WheelCollider>(object);
    ASSERT_NE(wheel.GetShape(), nullptr);
    EXPECT_EQ(wheel.GetShape()->GetMaterial(), 2) << "a wheel starts on the scene's wheel material";
    auto* material = Produce<PhysicMaterial>();
    material->PostLoad(0);
    ASSERT_GT(material->GetMaterialIndex(), 0);
    wheel.SetMaterial(material);
    // The report does not stop the assignment: both the stored reference and the live shape change
    // to the new material.
    EXPECT_TRUE(reports.HasReport("Setting the Material property is not supported for Colliders of type WheelCollider."));
    EXPECT_EQ(wheel.GetMaterialReference(), material->GetInstanceID());
    // The shape holds only the low 16 bits of the index, hence the mask.
    EXPECT_EQ(wheel.GetShape()->GetMaterial(), material->GetMaterialIndex() & 0xFFFF);
}
}
