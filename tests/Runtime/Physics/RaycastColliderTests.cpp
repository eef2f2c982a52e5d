/*
 * Checks two components in a started physics world: the ray collider, whose shape is a very thin
 * swept capsule hanging below its object, and the constant force, which pushes the body beside it.
 * Shape tests read the kit shape or actor directly after a change. Force tests first update the
 * fixed behaviour manager, which applies the force, and then step the physics, which turns it into
 * velocity; the order matters.
 */
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/RaycastCollider.h"
#include "Runtime/Player/BehaviourManager.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "tests/Runtime/Physics/PhysicsWorldTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class RaycastColliderTest : public PhysicsWorldTest
{
};

TEST_F(RaycastColliderTest, SegmentRunsDownFromTheCenterOverTheScaledLength)
{
    // The middle is minus half of length times scaleY and the height is the whole product: 2 and 3
    // give -3 and 6. A zero length or scale still leaves a height of 1e-5, which the 1e-6
    // tolerance tells apart from zero.
    const struct
    {
        float length;
        float scaleY;
        float middle;
        float height;
    } cases[] = {{2, 1, -1, 2}, {2, 3, -3, 6}, {0, 1, 0, 1e-5f}, {2, 0, 0, 1e-5f}};
    for (const auto& c : cases)
    {
        GameObject& object = Make("ray", {"RaycastCollider"}, Vector3f(0, 0, 0));
        object.GetTransform()->SetLocalScale(Vector3f(1, c.scaleY, 1));
        auto& ray = Get<RaycastCollider>(object);
        ray.SetLength(c.length);
        ASSERT_NE(ray.GetShape(), nullptr);
        EXPECT_NEAR(ray.GetShape()->GetGlobalPose().position.y, c.middle, 1e-5f) << c.length << " " << c.scaleY;
        EXPECT_NEAR(ray.GetShape()->GetHeight(), c.height, 1e-6f);
        EXPECT_FLOAT_EQ(ray.GetShape()->GetRadius(), 1e-5f);
        EXPECT_EQ(ray.GetShape()->GetCapsuleFlags(), physics::kCapsuleSweptShape);
    }
    GameObject& pill = Make("pill", {"CapsuleCollider"});
    EXPECT_EQ(Get<CapsuleCollider>(pill).GetShape()->GetCapsuleFlags(), 0u) << "a capsule collider is solid";
}

TEST_F(RaycastColliderTest, AddsNoMassAndStaysOnItsBodyWhenReparented)
{
    GameObject& car = Make("car", {"Rigidbody", "BoxCollider"});
    auto& body = Get<Rigidbody>(car);
    body.SetMass(5.0f);
    // Taken before the ray is added. The probe sits half a unit off the centre, so a ray with mass
    // of its own would show up in the inertia.
    const physics::Vec3 inertia = body.GetActor()->GetMassSpaceInertiaTensor();
    GameObject& probe = Make("probe", {}, Vector3f(0, -0.5f, 0));
    probe.GetTransform()->SetParent(car.GetTransform(), Transform::kWorldPositionStays);
    std::string error;
    auto* ray = static_cast<RaycastCollider*>(AddComponent(probe, RaycastCollider::kClassID, error));
    ASSERT_EQ(ray->GetRigidbody(), &body);
    EXPECT_FLOAT_EQ(body.GetActor()->GetMass(), 5.0f);
    EXPECT_NEAR(body.GetActor()->GetMassSpaceInertiaTensor().x, inertia.x, 1e-4f);

    GameObject& other = Make("other", {"Rigidbody"});
    // The new parent has a Rigidbody too, so a collider that looked up its body again on
    // reparenting would fail here.
    probe.GetTransform()->SetParent(other.GetTransform(), Transform::kWorldPositionStays);
    EXPECT_EQ(ray->GetRigidbody(), &body);

    // A trigger takes the wider radius at its next creation only.
    ray->SetIsTrigger(true);
    EXPECT_FLOAT_EQ(ray->GetShape()->GetRadius(), 1e-5f);
    ray->Recreate();
    EXPECT_FLOAT_EQ(ray->GetShape()->GetRadius(), 0.05f);
}

class ConstantForceTest : public PhysicsWorldTest
{
};

TEST_F(ConstantForceTest, WorldAndRelativeForcesOnARotatedBody)
{
    GameObject& object = Make("rocket", {"Rigidbody"});
    // A quarter turn about z takes the object's own +y to the world's -x, which separates a world
    // force from a relative one.
    object.GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0, 0, 1.5707964f)));
    auto& body = Get<Rigidbody>(object);
    body.SetUseGravity(false);
    std::string error;
    auto* force = static_cast<ConstantForce*>(AddComponent(object, ConstantForce::kClassID, error));
    ASSERT_NE(force, nullptr) << error;
    force->SetForce(Vector3f(0, 10, 0));
    GetFixedBehaviourManager().Update();
    Steps(1);
    // 10 N on 1 kg for one step.
    EXPECT_NEAR(body.GetVelocity().y, 10.0f * kStep, 1e-4f);
    EXPECT_NEAR(body.GetVelocity().x, 0.0f, 1e-5f);

    // Back to rest with the world force cleared, so the next velocity, -0.2 along x, comes from
    // the relative force alone.
    body.SetVelocity(Vector3f(0, 0, 0));
    force->SetForce(Vector3f(0, 0, 0));
    force->SetRelativeForce(Vector3f(0, 10, 0));
    GetFixedBehaviourManager().Update();
    Steps(1);
    EXPECT_NEAR(body.GetVelocity().x, -10.0f * kStep, 1e-4f);
    EXPECT_NEAR(body.GetVelocity().y, 0.0f, 1e-4f);
}

TEST_F(ConstantForceTest, KinematicBodiesGetNothingAndAMissingBodyIsReportedWhileEnabled)
{
    GameObject& object = Make("lift", {"Rigidbody"});
    auto& body = Get<Rigidbody>(object);
    body.SetIsKinematic(true);
    std::string error;
    auto* force = static_cast<ConstantForce*>(AddComponent(object, ConstantForce::kClassID, error));
    force->SetForce(Vector3f(0, 100, 0));
    GetFixedBehaviourManager().Update();
    Steps(1);
    EXPECT_FLOAT_EQ(body.GetVelocity().y, 0.0f);

    // The force component outlives the body, and the body reference must not be used from here on.
    // Each update while enabled reports once, hence 2; the update after disabling adds nothing.
    DestroyObjectImmediate(&body, true);
    GetFixedBehaviourManager().Update();
    GetFixedBehaviourManager().Update();
    const char* kMissing = "ConstantForce requires a Rigidbody component, but non is present.";
    EXPECT_EQ(reports.CountReports(kMissing), 2);
    force->SetEnabled(false);
    GetFixedBehaviourManager().Update();
    EXPECT_EQ(reports.CountReports(kMissing), 2);
}
}
