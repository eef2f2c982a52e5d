/*
 * Checks what joint components hand to the physics kit and how the joints then behave in the
 * running world. The description tests write a component's fields, call Create to load them into
 * the kit's joint, and read the description back from that live joint, so clamping, swapping and
 * unit changes are seen at their result. Components keep angles in degrees while the descriptions
 * hold radians, hence the factors of pi / 180. Create serves both a first creation and a reload,
 * and setting the anchor updates a live joint without it.
 */
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "tests/Runtime/Physics/PhysicsWorldTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
class JointTest : public PhysicsWorldTest
{
protected:
    // Desc cannot be deduced from the argument, so callers name the kit type that fits the joint.
    // Fatal assertions do not compile in a function that returns a value, so a missing kit joint
    // is recorded as a failure and a default description comes back.
    template<class Desc>
    Desc LiveDesc(Joint& joint)
    {
        Desc desc;
        EXPECT_NE(joint.GetKitJoint(), nullptr);
        if (joint.GetKitJoint() != nullptr)
            EXPECT_TRUE(joint.GetKitJoint()->SaveToDesc(desc));
        return desc;
    }
};

constexpr float kJointPi = 3.14159265f;
constexpr const char* kLimitMessage = "Joint limits for hinge joint out of bounds. Limits need to be between -360 and 360 degrees.";

TEST_F(JointTest, HingeDescriptions)
{
    struct Case
    {
        const char* name;
        // In order: min, its bounce, a value left at 0 here, then the same three for max.
        JointLimits limits;
        bool useLimits, useMotor, useSpring;
        float targetVelocity;
        int messages;
        float low, lowBounce, high, highBounce;
        // Expected sum of the parts in use: limits add 1, the motor 2 and the spring 4, so limits
        // with a spring give 5.
        uint32_t flags;
    };
    // Limits are clamped to 360 degrees either way, with one message per clamped bound, and
    // swapped if min is above max. So -400 becomes -360, or -2 pi; 30 and -30 change places
    // together with their bounces 0.1 and 0.2; 500 and 400 both become 360 and, now equal, stay
    // where they are.
    const Case cases[] = {
        {"a limit below -360 is clamped with a message", {-400, 0, 0, 45, 0, 0}, true, false, false, 0, 1, -2 * kJointPi, 0,
         45 * kJointPi / 180, 0, 1},
        {"swapped limits keep their bounces", {30, 0.1f, 0, -30, 0.2f, 0}, true, false, true, 0, 0, -30 * kJointPi / 180, 0.2f,
         30 * kJointPi / 180, 0.1f, 5},
        {"limits clamped to the same bound take the low side from min", {500, 0.1f, 0, 400, 0.2f, 0}, true, false, false, 0, 2,
         2 * kJointPi, 0.1f, 2 * kJointPi, 0.2f, 1},
        {"a motor of 180 degrees per second", {0, 0, 0, 0, 0, 0}, false, true, false, 180, 0, 0, 0, 0, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        reports.Clear();
        GameObject& door = Make("door", {"Rigidbody", "HingeJoint"}, Vector3f(0, 1, 0));
        auto& hinge = Get<HingeJoint>(door);
        hinge.m_Limits = c.limits;
        hinge.m_UseLimits = c.useLimits;
        hinge.m_UseMotor = c.useMotor;
        hinge.m_UseSpring = c.useSpring;
        hinge.m_Motor.targetVelocity = c.targetVelocity;
        // Make already left the hinge with a live joint, so the new field values reach the kit
        // when Create loads them.
        hinge.Create();
        EXPECT_EQ(reports.CountReports(kLimitMessage), c.messages);
        const auto desc = LiveDesc<physics::RevoluteJointDesc>(hinge);
        EXPECT_NEAR(desc.limit.low.value, c.low, 1e-5f);
        EXPECT_NEAR(desc.limit.high.value, c.high, 1e-5f);
        EXPECT_FLOAT_EQ(desc.limit.low.restitution, c.lowBounce);
        EXPECT_FLOAT_EQ(desc.limit.high.restitution, c.highBounce);
        EXPECT_EQ(desc.flags, c.flags);
        EXPECT_NEAR(desc.motor.velocityTarget, c.targetVelocity * kJointPi / 180, 1e-5f);
        EXPECT_EQ(desc.maxForce, 3.4028235e38f) << "an unbreakable joint reaches the kit as the largest float";
        EXPECT_EQ(desc.userData, &hinge);
        EXPECT_EQ(hinge.m_Limits.min, c.limits.min) << "the stored limits keep their values";
        DestroyObjectImmediate(&door, true);
    }
}

TEST_F(JointTest, SpringAndFixedDescriptions)
{
    GameObject& weight = Make("weight", {"Rigidbody", "SpringJoint"});
    auto& spring = Get<SpringJoint>(weight);
    spring.ResetToDefaults();
    EXPECT_EQ(spring.m_MinDistance, 0.0f);
    EXPECT_EQ(spring.m_MaxDistance, 0.5f);
    EXPECT_EQ(spring.m_Spring, 2.0f);
    EXPECT_FLOAT_EQ(spring.m_Damper, 0.2f);
    spring.m_MinDistance = 1.0f;
    spring.m_MaxDistance = 0.5f;
    spring.Create();
    const auto distance = LiveDesc<physics::DistanceJointDesc>(spring);
    // A minimum above the maximum is put in order on the way to the kit: 1 and 0.5 arrive as 0.5
    // and 1.
    EXPECT_EQ(distance.minDistance, 0.5f);
    EXPECT_EQ(distance.maxDistance, 1.0f);
    EXPECT_EQ(distance.flags, 7u);

    GameObject& glued = Make("glued", {"Rigidbody", "FixedJoint"});
    auto& fixed = Get<FixedJoint>(glued);
    fixed.Create();
    fixed.Create();  // reloads the live joint: still every motion locked
    const auto d6 = LiveDesc<physics::D6JointDesc>(fixed);
    for (physics::D6Motion motion : {d6.xMotion, d6.yMotion, d6.zMotion, d6.swing1Motion, d6.swing2Motion, d6.twistMotion})
        EXPECT_EQ(motion, physics::kD6MotionLocked);
}

TEST_F(JointTest, FramesAndConnectedAnchor)
{
    GameObject& arm = Make("arm", {"Rigidbody", "HingeJoint"}, Vector3f(2, 0, 0));
    auto& hinge = Get<HingeJoint>(arm);
    struct Case
    {
        Vector3f axis, anchor, normal;
    };
    // The zero axis gives the same normal as the x axis, and the last row repeats the second with
    // a moved anchor, which must not change the normal.
    const Case cases[] = {{Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 1, 0)},
                          {Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, -1, 0)},
                          {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 1, 0)},
                          {Vector3f(0, 0, 1), Vector3f(0, 0, 3), Vector3f(0, -1, 0)}};
    for (const Case& c : cases)
    {
        hinge.SetAnchor(c.anchor);
        hinge.SetAxis(c.axis);
        Vector3f anchor, axis, normal;
        hinge.CalculateGlobalFrame(anchor, axis, normal);
        EXPECT_NEAR(normal.x, c.normal.x, 1e-5f);
        EXPECT_NEAR(normal.y, c.normal.y, 1e-5f);
        EXPECT_NEAR(normal.z, c.normal.z, 1e-5f);
    }
    // Auto-configured without a connected body: the anchor's world position.
    hinge.SetAnchor(Vector3f(0, 1, 0));
    EXPECT_NEAR(hinge.GetConnectedAnchor().x, 2.0f, 1e-5f);
    EXPECT_NEAR(hinge.GetConnectedAnchor().y, 1.0f, 1e-5f);
}

// A connected body whose game object is inactive gets no actor slot: the joint binds to the world, and
// that slot's frame is in world space, so the joint holds the own body where it is. Once the body is
// active again, the next creation joints it with its frame in its own space.
TEST_F(JointTest, AnInactiveConnectedBodyLeavesTheWorldWithAWorldFrame)
{
    GameObject& other = Make("other", {"Rigidbody"}, Vector3f(10, 5, 0));
    // A quarter turn about z: the body's x axis points along world y and its y axis along world
    // -x.
    other.GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0, 0, 1.5707964f)));
    other.SetActive(false);
    GameObject& own = Make("own", {"Rigidbody", "HingeJoint"}, Vector3f(1, 5, 0));
    auto& hinge = Get<HingeJoint>(own);
    hinge.SetAnchor(Vector3f(-1, 0, 0));
    hinge.SetAxis(Vector3f(0, 0, 1));
    hinge.SetConnectedBody(&Get<Rigidbody>(other));
    hinge.Create();
    auto desc = LiveDesc<physics::RevoluteJointDesc>(hinge);
    EXPECT_EQ(desc.actors[1], nullptr);
    EXPECT_NEAR(desc.localAnchor[1].x, 0.0f, 1e-5f) << "the anchor's world position";
    EXPECT_NEAR(desc.localAnchor[1].y, 5.0f, 1e-5f);
    EXPECT_NEAR(desc.localAxis[1].z, 1.0f, 1e-5f) << "the world axis";
    hinge.SetAnchor(Vector3f(-0.5f, 0, 0));
    // No Create here: setting the anchor has already refreshed the live joint, now at 1 - 0.5 =
    // 0.5.
    desc = LiveDesc<physics::RevoluteJointDesc>(hinge);
    EXPECT_NEAR(desc.localAnchor[1].x, 0.5f, 1e-5f) << "a frame update keeps the world slot in world space";
    EXPECT_NEAR(desc.localAnchor[1].y, 5.0f, 1e-5f);
    // The connected anchor is still kept in the body's own space.
    EXPECT_NEAR(hinge.GetConnectedAnchor().x, 0.0f, 1e-4f);
    // From (10, 5, 0) the anchor at (0.5, 5, 0) lies 9.5 along world -x, which is the turned
    // body's own +y.
    EXPECT_NEAR(hinge.GetConnectedAnchor().y, 9.5f, 1e-4f);
    Steps(20);
    const Vector3f swung = own.GetTransform()->GetPosition() - Vector3f(0.5f, 5, 0);
    EXPECT_NEAR(Magnitude(swung), 0.5f, 0.05f) << "it swings about the hinge where it stands, not pulled away";

    // Back to the starting pose, so that the anchor is at (0.5, 5, 0) again and slot 1 should now
    // show the same 9.5 as the connected anchor did.
    own.GetTransform()->SetPositionAndRotation(Vector3f(1, 5, 0), Quaternionf(0, 0, 0, 1));
    other.SetActive(true);
    hinge.Create();
    desc = LiveDesc<physics::RevoluteJointDesc>(hinge);
    EXPECT_EQ(desc.actors[1], Get<Rigidbody>(other).GetActor());
    EXPECT_NEAR(desc.localAnchor[1].x, 0.0f, 1e-4f) << "in the body's rotated frame";
    EXPECT_NEAR(desc.localAnchor[1].y, 9.5f, 1e-4f);
}

TEST_F(JointTest, HingeSwingsAndFixedJointHolds)
{
    GameObject& door = Make("door", {"Rigidbody", "BoxCollider", "HingeJoint"}, Vector3f(1, 5, 0));
    auto& hinge = Get<HingeJoint>(door);
    // Puts the hinge at (1 - 1, 5, 0) while the door's centre stays a metre to its side. Gravity
    // turns the door about z until the -30 degree limit stops it, near (0.87, 4.5, 0).
    hinge.SetAnchor(Vector3f(-1, 0, 0));
    hinge.SetAxis(Vector3f(0, 0, 1));
    hinge.m_UseLimits = true;
    hinge.m_Limits.min = -30;
    hinge.m_Limits.max = 30;
    hinge.Create();
    GameObject& block = Make("block", {"Rigidbody", "BoxCollider", "FixedJoint"}, Vector3f(10, 5, 0));
    Get<FixedJoint>(block).Create();
    Steps(150);
    const Vector3f position = door.GetTransform()->GetPosition();
    // The door hangs at its lower limit, one metre from the hinge at (0, 5, 0).
    EXPECT_NEAR(std::sqrt(position.x * position.x + (position.y - 5) * (position.y - 5)), 1.0f, 0.03f);
    EXPECT_NEAR(std::atan2(position.y - 5, position.x), -30 * kJointPi / 180, 0.08f);
    // No body is connected, so the fixed joint ties the block to the world and it does not fall.
    EXPECT_NEAR(block.GetTransform()->GetPosition().y, 5.0f, 0.02f);
}

TEST_F(JointTest, BreakSendsTheMessageAndRemovesTheComponent)
{
    GameObject& hook = Make("hook", {"Rigidbody", "BoxCollider", "FixedJoint"}, Vector3f(0, 5, 0));
    Recorder(hook);
    // Under gravity near 9.81 a mass of 10 loads the joint with about 98, far above the break
    // force of 20.
    Get<Rigidbody>(hook).SetMass(10.0f);
    auto& fixed = Get<FixedJoint>(hook);
    fixed.SetBreakForce(20.0f);
    fixed.Create();
    // Breaking destroys the component and leaves the reference fixed dangling, so the id is taken
    // first and used for the lookup after the steps.
    const int id = fixed.GetInstanceID();
    ASSERT_EQ(GetPhysicsScene()->GetJointCount(), 1u);
    Steps(5);
    EXPECT_EQ(PPtr<Joint>(id).operator Joint*(), nullptr) << "the broken joint's component is gone";
    EXPECT_EQ(GetPhysicsScene()->GetJointCount(), 0u);
    const auto& log = PhysicsMessageRecorder::Log();
    ASSERT_EQ(std::count(log.begin(), log.end(), std::string("hook OnJointBreak impulse")), 1);
    EXPECT_LT(hook.GetTransform()->GetPosition().y, 5.0f);

    // A strong joint holds.
    GameObject& anchor = Make("anchor", {"Rigidbody", "BoxCollider", "FixedJoint"}, Vector3f(3, 5, 0));
    Get<FixedJoint>(anchor).SetBreakForce(1000.0f);
    Get<FixedJoint>(anchor).Create();
    Steps(20);
    EXPECT_NE(Get<FixedJoint>(anchor).GetKitJoint(), nullptr);
}

TEST_F(JointTest, JointWithoutRigidbodyMakesNoKitJoint)
{
    GameObject& body = Make("body", {"Rigidbody", "HingeJoint"});
    auto& hinge = Get<HingeJoint>(body);
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    // The hinge component outlives the body here. Create must then leave it without a kit joint,
    // and the one it had must be gone from the scene too.
    DestroyObjectImmediate(&Get<Rigidbody>(body), true);
    hinge.Create();
    EXPECT_EQ(hinge.GetKitJoint(), nullptr);
    EXPECT_EQ(GetPhysicsScene()->GetJointCount(), 0u);
}

TEST_F(JointTest, CharacterJointResetClampsAndDescription)
{
    GameObject& limb = Make("limb", {"Rigidbody", "CharacterJoint"});
    auto& joint = Get<CharacterJoint>(limb);
    joint.ResetToDefaults();
    EXPECT_EQ(joint.m_LowTwistLimit.limit, -20.0f);
    EXPECT_EQ(joint.m_HighTwistLimit.limit, 70.0f);
    EXPECT_EQ(joint.m_Swing1Limit.limit, 40.0f);
    EXPECT_EQ(joint.m_Swing2Limit.limit, 0.0f);
    EXPECT_EQ(joint.m_DriveSpring, 50.0f);
    EXPECT_EQ(joint.m_DriveDamper, 5.0f);
    EXPECT_EQ(joint.m_DriveMaximumForce, 20.0f);
    EXPECT_EQ(joint.m_RotationDriveType, 0);

    joint.m_Swing1Limit.limit = 200.0f;
    joint.m_LowTwistLimit.limit = -250.0f;
    joint.CheckConsistency();
    EXPECT_EQ(joint.m_Swing1Limit.limit, 180.0f);
    EXPECT_EQ(joint.m_LowTwistLimit.limit, -180.0f);

    // Low is above high, and the whole limits change places, not just the angles: -10 arrives as
    // the low value with bounce 0.3, and 30 as the high one with spring 1.
    joint.m_LowTwistLimit = SoftJointLimit{30.0f, 0.1f, 1.0f, 2.0f};
    joint.m_HighTwistLimit = SoftJointLimit{-10.0f, 0.3f, 3.0f, 4.0f};
    joint.Create();
    const auto desc = LiveDesc<physics::D6JointDesc>(joint);
    EXPECT_NEAR(desc.twistLimitLow.value, -10 * kJointPi / 180, 1e-5f);
    EXPECT_FLOAT_EQ(desc.twistLimitLow.restitution, 0.3f);
    EXPECT_NEAR(desc.twistLimitHigh.value, 30 * kJointPi / 180, 1e-5f);
    EXPECT_FLOAT_EQ(desc.twistLimitHigh.spring, 1.0f);
    EXPECT_EQ(desc.xMotion, physics::kD6MotionLocked);
    EXPECT_EQ(desc.swing1Motion, physics::kD6MotionLimited);
    EXPECT_EQ(desc.flags, physics::kD6SlerpDrive);
    // An unrotated object with the default axes: identity frame and drive orientation.
    const Quaternionf frame = joint.GetFrameRotation();
    // A quaternion and its negative are the same rotation, so the size of w is compared; 1 means
    // no turn at all.
    EXPECT_NEAR(std::fabs(frame.w), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(desc.driveOrientation.w), 1.0f, 1e-5f);

    // The frame's matrix has the world axes as its columns, so it is the object's own rotation: with the
    // default axes the joint frame adds none, however the object is turned.
    GameObject& turned = Make("turned", {"Rigidbody", "CharacterJoint"});
    turned.GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0.3f, 1.1f, 0.4f)));
    auto& turnedJoint = Get<CharacterJoint>(turned);
    // Make built the joint before the object was turned. Cleanup drops it so that Create works out
    // the frame anew from the turned pose.
    turnedJoint.Cleanup();
    turnedJoint.Create();
    ASSERT_NE(turnedJoint.GetKitJoint(), nullptr);
    EXPECT_NEAR(std::fabs(turnedJoint.GetFrameRotation().w), 1.0f, 1e-5f);
}

TEST_F(JointTest, ConfigurableJointWithStoredMotionOutOfRange)
{
    // Motions come from the file as plain integers: values outside locked/limited/free reach the kit
    // unchanged and are refused there. A live joint keeps its last description; a new one is not made
    // and the refusal is reported; the world goes on stepping.
    for (int motion : {3, -1, 1 << 24})
    {
        SCOPED_TRACE(motion);
        reports.Clear();
        GameObject& own = Make("own", {"Rigidbody", "ConfigurableJoint"}, Vector3f(0, 3, 0));
        auto& joint = Get<ConfigurableJoint>(own);
        // Cut down to a byte, 1 << 24 would be 0, the locked motion; being refused shows that the
        // value is not narrowed so.
        joint.m_AngularZMotion = motion;
        joint.Create();
        EXPECT_EQ(LiveDesc<physics::D6JointDesc>(joint).swing2Motion, physics::kD6MotionFree);
        joint.Cleanup();
        joint.Create();
        EXPECT_EQ(joint.GetKitJoint(), nullptr);
        EXPECT_EQ(GetPhysicsScene()->GetJointCount(), 0u);
        // Counted since the Clear above, so the refused reload of the live joint added no such
        // report.
        EXPECT_EQ(reports.CountReports("Joint description is not valid"), 1);
        Steps(2);
        DestroyObjectImmediate(&own, true);
    }
}

TEST_F(JointTest, ConfigurableJointMappingAndBodySwap)
{
    GameObject& other = Make("other", {"Rigidbody"}, Vector3f(0, 3, 0));
    GameObject& own = Make("own", {"Rigidbody", "ConfigurableJoint"}, Vector3f(1, 3, 0));
    auto& joint = Get<ConfigurableJoint>(own);
    joint.ResetToDefaults();
    // Mode 1 asks for the slerp drive and sets its flag; with mode 0 further down the flags are 0.
    joint.m_RotationDriveMode = 1;
    joint.m_ProjectionAngle = 180.0f;
    joint.m_XMotion = 0;
    joint.m_AngularYMotion = 1;
    joint.m_AngularYLimit.limit = 90.0f;
    // Low and high are crossed here and come out ordered, with -45 degrees as the low twist limit.
    joint.m_LowAngularXLimit.limit = 45.0f;
    joint.m_HighAngularXLimit.limit = -45.0f;
    joint.m_SlerpDrive.mode = 1;
    joint.m_SlerpDrive.positionSpring = 10.0f;
    // World x is 1 - 0.5 = 0.5; the other body stands unrotated at x 0, so its anchor is 0.5 as
    // well.
    joint.SetAnchor(Vector3f(-0.5f, 0, 0));
    joint.SetConnectedBody(&Get<Rigidbody>(other));
    joint.m_SwapBodies = true;
    joint.Create();
    const auto desc = LiveDesc<physics::D6JointDesc>(joint);
    EXPECT_EQ(desc.flags, physics::kD6SlerpDrive);
    EXPECT_NEAR(desc.projectionAngle, kJointPi, 1e-5f);
    EXPECT_EQ(desc.xMotion, physics::kD6MotionLocked);
    EXPECT_EQ(desc.yMotion, physics::kD6MotionFree);
    // The angular y motion and limit land on the kit's first swing, the angular x limits on its
    // twist.
    EXPECT_EQ(desc.swing1Motion, physics::kD6MotionLimited);
    EXPECT_NEAR(desc.swing1Limit.value, kJointPi / 2, 1e-5f);
    EXPECT_NEAR(desc.twistLimitLow.value, -kJointPi / 4, 1e-5f);
    EXPECT_EQ(desc.slerpDrive.spring, 10.0f);
    // Swapped: slot 0 holds the connected body with its frame, slot 1 the own body with its anchor.
    EXPECT_EQ(desc.actors[0], Get<Rigidbody>(other).GetActor());
    EXPECT_EQ(desc.actors[1], Get<Rigidbody>(own).GetActor());
    EXPECT_NEAR(desc.localAnchor[1].x, -0.5f, 1e-5f);
    EXPECT_NEAR(desc.localAnchor[0].x, 0.5f, 1e-5f);
    joint.m_RotationDriveMode = 0;
    joint.Create();
    EXPECT_EQ(LiveDesc<physics::D6JointDesc>(joint).flags, 0u);
    Steps(10);
}
}
