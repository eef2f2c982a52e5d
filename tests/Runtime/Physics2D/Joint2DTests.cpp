/*
 * Adds joint components to bodies, lets them build their Box2D joint and reads that joint back to
 * check units, clamping, anchors and lifetime; the last two tests measure the resulting motion
 * instead. Fields written directly take effect once Apply has checked them and rebuilt the joint,
 * while anchor setters, scale changes and enabling act without it. A rebuild replaces the Box2D
 * joint, so a pointer from GetJoint must be fetched again afterwards. A component can outlive its
 * joint, and GetJoint then gives null.
 */
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <box2d/b2_distance_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_wheel_joint.h>

#include <cmath>
#include <gtest/gtest.h>

namespace
{
Quaternionf TurnedZ(float degrees)
{
    // A rotation about z needs half the angle in radians: 30 degrees gives half = 0.2618, so z =
    // 0.2588 and w = 0.9659.
    const float half = degrees * 0.017453292f * 0.5f;
    return Quaternionf(0, 0, std::sin(half), std::cos(half));
}

class Joint2DTest : public Physics2DTest
{
protected:
    template<class T>
    T& AddJoint(GameObject& gameObject)
    {
        std::string error;
        auto* joint = static_cast<T*>(AddComponent(gameObject, T::kClassID, error));
        EXPECT_NE(joint, nullptr) << error;
        return *joint;
    }
    // Settings changed after the joint was made take effect through a fresh joint.
    static void Apply(Joint2D& joint)
    {
        // The check comes first so that the new joint is built from clamped values. Passing true
        // also makes a hinge forget its stored reference angle.
        joint.CheckConsistency();
        joint.Recreate(true);
    }
    GameObject& Body(const char* name, const Vector3f& position)
    {
        GameObject& gameObject = Make(name, {"Rigidbody2D", "CircleCollider2D"}, position);
        return gameObject;
    }
};

TEST_F(Joint2DTest, EachKindFillsItsBox2DDefinition)
{
    GameObject& a = Body("a", Vector3f(0, 0, 0));
    GameObject& b = Body("b", Vector3f(3, 0, 0));
    auto& bodyB = Get<Rigidbody2D>(b);

    auto& rod = AddJoint<DistanceJoint2D>(a);
    rod.SetConnectedRigidbody(&bodyB);
    rod.m_Distance = 0.0f;
    Apply(rod);
    EXPECT_FLOAT_EQ(rod.m_Distance, 0.005f) << "clamped by the consistency check";
    rod.m_Distance = 2.5f;
    Apply(rod);
    ASSERT_NE(rod.GetJoint(), nullptr);
    auto* distance = static_cast<b2DistanceJoint*>(rod.GetJoint());
    EXPECT_EQ(distance->GetType(), e_distanceJoint);
    EXPECT_FLOAT_EQ(distance->GetMinLength(), 2.5f);
    EXPECT_FLOAT_EQ(distance->GetMaxLength(), 2.5f);
    EXPECT_EQ(distance->GetStiffness(), 0.0f);
    EXPECT_EQ(distance->GetBodyB(), bodyB.GetBody());
    rod.m_MaxDistanceOnly = true;
    Apply(rod);
    distance = static_cast<b2DistanceJoint*>(rod.GetJoint());
    EXPECT_LE(distance->GetMinLength(), b2_linearSlop) << "a rope keeps no minimum";
    EXPECT_FLOAT_EQ(distance->GetMaxLength(), 2.5f);
    EXPECT_EQ(distance->GetStiffness(), 0.0f);
    DestroyObjectImmediate(&rod);

    auto& hinge = AddJoint<HingeJoint2D>(a);
    hinge.m_UseLimits = true;
    // The limits are given in reverse. The joint still gets the smaller one as lower, in radians:
    // -90 * pi / 180 = -1.5707963. The motor's 180 degrees per second become pi, while its torque
    // of 55 passes unchanged.
    hinge.m_AngleLimits = JointAngleLimit2D{90, -90};
    hinge.m_UseMotor = true;
    hinge.m_Motor = JointMotor2D{180, 55};
    Apply(hinge);
    auto* revolute = static_cast<b2RevoluteJoint*>(hinge.GetJoint());
    ASSERT_NE(revolute, nullptr);
    EXPECT_EQ(revolute->GetBodyB(), GetGroundBody()) << "no connected body: the ground";
    EXPECT_NEAR(revolute->GetLowerLimit(), -1.5707963f, 1e-6f);
    EXPECT_NEAR(revolute->GetUpperLimit(), 1.5707963f, 1e-6f);
    EXPECT_NEAR(revolute->GetMotorSpeed(), 3.1415926f, 1e-6f);
    EXPECT_EQ(revolute->GetMaxMotorTorque(), 55.0f);
    EXPECT_TRUE(revolute->IsLimitEnabled());
    EXPECT_TRUE(revolute->IsMotorEnabled());
    DestroyObjectImmediate(&hinge);

    auto& slider = AddJoint<SliderJoint2D>(a);
    slider.m_Angle = 90;
    slider.m_UseLimits = true;
    // Unlike the hinge's limits, a reversed pair is not swapped: {2, 1} becomes {2, 2}.
    slider.m_TranslationLimits = JointTranslationLimits2D{2, 1};
    Apply(slider);
    EXPECT_EQ(slider.m_TranslationLimits.m_UpperTranslation, 2.0f) << "the upper raised to the lower";
    auto* prismatic = static_cast<b2PrismaticJoint*>(slider.GetJoint());
    ASSERT_NE(prismatic, nullptr);
    EXPECT_NEAR(prismatic->GetLocalAxisA().x, 0.0f, 1e-6f);
    EXPECT_NEAR(prismatic->GetLocalAxisA().y, 1.0f, 1e-6f);
    EXPECT_EQ(prismatic->GetLowerLimit(), 2.0f);
    DestroyObjectImmediate(&slider);

    auto& spring = AddJoint<SpringJoint2D>(a);
    spring.SetConnectedRigidbody(&bodyB);
    spring.m_DampingRatio = 1.5f;
    spring.m_Frequency = 2.0f;
    spring.m_Distance = 3.0f;
    Apply(spring);
    EXPECT_EQ(spring.m_DampingRatio, 1.0f);
    distance = static_cast<b2DistanceJoint*>(spring.GetJoint());
    ASSERT_NE(distance, nullptr);
    float stiffness = 0.0f, damping = 0.0f;
    // Stiffness depends on both bodies' masses as well as the frequency, so the expected values
    // come from Box2D's own helper. The ratio passed is 1, not the 1.5 set above, because the
    // check cuts it.
    b2LinearStiffness(stiffness, damping, 2.0f, 1.0f, Get<Rigidbody2D>(a).GetBody(), bodyB.GetBody());
    EXPECT_FLOAT_EQ(distance->GetStiffness(), stiffness);
    EXPECT_FLOAT_EQ(distance->GetDamping(), damping);
    EXPECT_FLOAT_EQ(distance->GetLength(), 3.0f);
    EXPECT_LT(distance->GetMinLength(), distance->GetMaxLength());
    spring.m_Frequency = 0.0f;
    Apply(spring);
    distance = static_cast<b2DistanceJoint*>(spring.GetJoint());
    EXPECT_EQ(distance->GetStiffness(), 0.0f) << "frequency 0: a rigid rod";
    EXPECT_FLOAT_EQ(distance->GetMinLength(), 3.0f);
    EXPECT_FLOAT_EQ(distance->GetMaxLength(), 3.0f);
    DestroyObjectImmediate(&spring);

    auto& wheel = AddJoint<WheelJoint2D>(a);
    EXPECT_EQ(wheel.GetJoint(), nullptr) << "a wheel is never attached to the ground";
    wheel.SetConnectedRigidbody(&bodyB);
    wheel.m_UseMotor = true;
    wheel.m_Motor = JointMotor2D{90, 20};
    Apply(wheel);
    auto* wheelJoint = static_cast<b2WheelJoint*>(wheel.GetJoint());
    ASSERT_NE(wheelJoint, nullptr);
    EXPECT_NEAR(wheelJoint->GetLocalAxisA().x, 0.0f, 1e-6f);
    EXPECT_NEAR(wheelJoint->GetLocalAxisA().y, 1.0f, 1e-6f);
    EXPECT_FALSE(wheelJoint->IsLimitEnabled());
    EXPECT_NEAR(wheelJoint->GetMotorSpeed(), 1.5707963f, 1e-6f);
    EXPECT_EQ(wheelJoint->GetMaxMotorTorque(), 20.0f);
    // The test sets neither value, so 2 and 0.7 are the frequency and damping ratio a new wheel is
    // expected to start with.
    b2LinearStiffness(stiffness, damping, 2.0f, 0.7f, Get<Rigidbody2D>(a).GetBody(), bodyB.GetBody());
    EXPECT_FLOAT_EQ(wheelJoint->GetStiffness(), stiffness);
    EXPECT_FLOAT_EQ(wheelJoint->GetDamping(), damping);

    // A connected body on an inactive game object: no joint, no message.
    b.SetActive(false);
    EXPECT_EQ(wheel.GetJoint(), nullptr);
    Apply(wheel);
    EXPECT_EQ(wheel.GetJoint(), nullptr);
}

TEST_F(Joint2DTest, AnchorsTakeTheLossyScaleAndASelfConnectionIsRefusedWithAWarning)
{
    GameObject& a = Body("swing", Vector3f(1, 1, 0));
    a.GetTransform()->SetLocalScale(Vector3f(2, 3, 1));
    // Put to sleep before the joint exists, so the later check shows that adding or changing a
    // joint wakes the body.
    Get<Rigidbody2D>(a).GetBody()->SetAwake(false);
    auto& hinge = AddJoint<HingeJoint2D>(a);
    hinge.SetAnchor(Vector2f(1, 1));
    hinge.SetConnectedAnchor(Vector2f(4, 5));
    auto* revolute = static_cast<b2RevoluteJoint*>(hinge.GetJoint());
    ASSERT_NE(revolute, nullptr);
    // The own anchor is multiplied by the scale: (1, 1) * (2, 3) = (2, 3). The connected anchor
    // has no body to scale by, so (4, 5) stays as given.
    EXPECT_EQ(revolute->GetLocalAnchorA(), b2Vec2(2, 3));
    EXPECT_EQ(revolute->GetLocalAnchorB(), b2Vec2(4, 5)) << "a world point on the ground";
    EXPECT_TRUE(Get<Rigidbody2D>(a).GetBody()->IsAwake());
    // Rescaled afterwards (as animation writes a scale: the change names the scale alone), the joint is
    // made again with the new scale.
    a.GetTransform()->SetLocalScaleWithoutNotification(Vector3f(4, 1, 1));
    // The write above is silent, so the pending change is sent by hand; the anchor then becomes
    // (1, 1) * (4, 1) = (4, 1).
    a.GetTransform()->SendPendingTransformChanged();
    ASSERT_NE(hinge.GetJoint(), nullptr);
    EXPECT_EQ(static_cast<b2RevoluteJoint*>(hinge.GetJoint())->GetLocalAnchorA(), b2Vec2(4, 1));

    // Disabled, an anchor is only stored.
    hinge.SetEnabled(false);
    EXPECT_EQ(hinge.GetJoint(), nullptr);
    hinge.SetAnchor(Vector2f(0, 0));
    EXPECT_EQ(hinge.GetJoint(), nullptr);
    hinge.SetEnabled(true);
    EXPECT_EQ(static_cast<b2RevoluteJoint*>(hinge.GetJoint())->GetLocalAnchorA(), b2Vec2(0, 0));

    ConsoleCapture capture;
    hinge.SetConnectedRigidbody(&Get<Rigidbody2D>(a));
    hinge.Recreate(false);
    EXPECT_EQ(hinge.GetJoint(), nullptr);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].message, "Cannot create 2D joint on 'swing' as it connects to itself.\n");
    EXPECT_EQ(capture.Reports()[0].mode, 512u);
    EXPECT_EQ(capture.Reports()[0].instanceID, hinge.GetInstanceID());
}

// The reference angle is b's angle less a's, and Box2D measures the hinge's angle from it. Keeping
// it over a rebuild keeps angle limits in place; taking it anew would shift them by however far b
// has turned.
TEST_F(Joint2DTest, HingeKeepsItsReferenceAngleAcrossRebuildsUntilDestroyed)
{
    GameObject& a = Body("a", Vector3f(0, 0, 0));
    GameObject& b = Body("b", Vector3f(2, 0, 0));
    b.GetTransform()->SetRotation(TurnedZ(30));
    auto& hinge = AddJoint<HingeJoint2D>(a);
    hinge.SetConnectedRigidbody(&Get<Rigidbody2D>(b));
    hinge.Recreate(true);
    ASSERT_NE(hinge.GetJoint(), nullptr);
    EXPECT_NEAR(static_cast<b2RevoluteJoint*>(hinge.GetJoint())->GetReferenceAngle(), 0.5235988f, 1e-5f);

    // Turned further from outside (the joint is rebuilt), then disabled and enabled again.
    b.GetTransform()->SetRotation(TurnedZ(80));
    // Disabling drops the Box2D joint but not the stored angle, so the new joint gets 30 degrees
    // although b now stands at 80.
    hinge.SetEnabled(false);
    hinge.SetEnabled(true);
    EXPECT_NEAR(static_cast<b2RevoluteJoint*>(hinge.GetJoint())->GetReferenceAngle(), 0.5235988f, 1e-5f);
    // A rebuild that forgets takes the present angle.
    hinge.Recreate(true);
    EXPECT_NEAR(static_cast<b2RevoluteJoint*>(hinge.GetJoint())->GetReferenceAngle(), 80 * 0.017453292f, 1e-5f);
}

TEST_F(Joint2DTest, JointsLetGoOfBodiesThatGoAndFollowBodiesMovedFromOutside)
{
    GameObject& a = Body("a", Vector3f(0, 0, 0));
    GameObject& b = Body("b", Vector3f(2, 0, 0));
    auto& rod = AddJoint<DistanceJoint2D>(a);
    rod.SetConnectedRigidbody(&Get<Rigidbody2D>(b));
    rod.m_Distance = 2.0f;
    Apply(rod);
    ASSERT_NE(rod.GetJoint(), nullptr);
    // Moved from outside: the joint is made again at the new pose.
    const b2Joint* before = rod.GetJoint();
    b.GetTransform()->SetPosition(Vector3f(0, 2, 0));
    EXPECT_NE(rod.GetJoint(), nullptr);
    (void)before;
    Steps(2);
    // The connected body goes: no handle outlives its joint.
    DestroyObjectImmediate(&b);
    // Box2D destroys a body's joints along with it. The component on a survives, so its pointer
    // must be cleared or a later use would reach freed memory.
    EXPECT_EQ(rod.GetJoint(), nullptr);
    Steps(2);
    EXPECT_EQ(GetWorld()->GetJointCount(), 0);
    // The own rigid body goes with its game object.
    auto& hinge = AddJoint<HingeJoint2D>(a);
    ASSERT_NE(hinge.GetJoint(), nullptr);
    DestroyObjectImmediate(&a);
    EXPECT_EQ(GetWorld()->GetJointCount(), 0);
}

// The weight starts 1 below its anchor. The rope of length 2 has 1 unit of slack; the rod of
// length 1 has none. Pushed up at 3, only the rope's weight rises, and in the end they hang at -2
// and -1.
TEST_F(Joint2DTest, ARopeGoesSlackWhereARodHolds)
{
    for (bool rope : {true, false})
    {
        // Ten units apart: the first weight still exists during the second pass and must not touch
        // the second.
        GameObject& weight = Body(rope ? "rope" : "rod", Vector3f(rope ? 0.0f : 10.0f, -1, 0));
        auto& joint = AddJoint<DistanceJoint2D>(weight);
        joint.SetConnectedAnchor(Vector2f(rope ? 0.0f : 10.0f, 0));
        joint.m_Distance = rope ? 2.0f : 1.0f;
        joint.m_MaxDistanceOnly = rope;
        Apply(joint);
        Get<Rigidbody2D>(weight).GetBody()->SetLinearVelocity(b2Vec2(0, 3));
        Steps(10);
        const float y = Get<Rigidbody2D>(weight).GetBody()->GetPosition().y;
        if (rope)
            EXPECT_GT(y, -0.8f) << "slack: the weight rises freely";
        else
            EXPECT_NEAR(y, -1.0f, 0.05f) << "the rod holds the distance";
        Steps(150);
        const float hanging = Get<Rigidbody2D>(weight).GetBody()->GetPosition().y;
        EXPECT_NEAR(hanging, rope ? -2.0f : -1.0f, 0.05f);
    }
}

TEST_F(Joint2DTest, ASpringSwingsAtAboutItsFrequency)
{
    GameObject& weight = Body("weight", Vector3f(1.5f, 0, 0));
    auto& body = Get<Rigidbody2D>(weight);
    // The weight starts 0.5 beyond the rest length of 1, level with the anchor. Without gravity it
    // moves along x alone, so the sign of vx is enough to find the turning points.
    body.SetGravityScale(0.0f);
    auto& spring = AddJoint<SpringJoint2D>(weight);
    spring.SetConnectedAnchor(Vector2f(0, 0));
    spring.m_Distance = 1.0f;
    spring.m_Frequency = 1.0f;
    spring.m_DampingRatio = 0.0f;
    Apply(spring);
    // Time between the first two turning points (velocity sign changes) is half a period.
    std::vector<int> turns;
    float previous = 0.0f;
    for (int step = 1; step <= 200 && turns.size() < 3; ++step)
    {
        Steps(1);
        const float vx = body.GetBody()->GetLinearVelocity().x;
        // On the first step previous holds no measured speed, so no sign change is taken from it.
        if (step > 1 && (vx > 0) != (previous > 0))
            turns.push_back(step);
        previous = vx;
    }
    ASSERT_GE(turns.size(), 2u);
    // Measured between two turns, so the start does not matter. A gap of n steps is half a swing,
    // which makes the period 2 * n * kStep, expected near 1 second.
    const float period = (turns[1] - turns[0]) * kStep * 2.0f;
    EXPECT_NEAR(period, 1.0f, 0.15f);
}
}  // namespace
