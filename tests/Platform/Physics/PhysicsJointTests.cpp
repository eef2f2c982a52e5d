/*
 * Joints between bodies, static actors and the world are made from descriptions and checked after
 * stepping a scene under gravity. A test adds boxes, derives a joint description from a box's
 * present place with ToWorld, creates the joint and runs Step, which simulates, flushes and
 * fetches in that order. Anchors are computed from the positions at that moment, so a body has to
 * be in place before its joint is described. The cases cover which descriptions are refused,
 * limits, motors, ropes, breaking, and reading a description back.
 */
#include "Platform/Physics/PhysicsKit.h"
#include "tests/support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace physics;

namespace
{
constexpr float kJointStep = 1.0f / 60.0f;

class PhysicsJointTest : public ::testing::Test
{
protected:
    PhysicsJointTest() : scene(*sdk.CreateScene())
    {
        scene.SetGravity(Vec3{0, -9.81f, 0});
        // The last value selects fixed steps. Simulate is given exactly one step's length at a
        // time, so a pass of Step advances the scene by one step.
        scene.SetTiming(SceneTiming{kJointStep, 8, false});
    }

    Actor* AddBox(Vec3 position, float mass = 1.0f)
    {
        ShapeDesc shape;
        shape.halfExtents = {0.1f, 0.1f, 0.1f};
        ActorDesc desc;
        desc.shapes.push_back(shape);
        BodyDesc body;
        body.mass = mass;
        // Without damping nothing but the joint slows a turn. The hinge test, which needs the
        // swing to die down, sets damping itself.
        body.angularDamping = 0.0f;
        // A mass of 0 leaves the body out and makes a static actor. The body is declared outside
        // the condition because the description points to it until the actor is created.
        if (mass > 0)
            desc.body = &body;
        desc.globalPose.position = position;
        return scene.CreateActor(desc);
    }

    // Frames of a joint from `actor` to the world: the actor's anchor and the same point in the world.
    template<class Desc>
    Desc ToWorld(Actor* actor, Vec3 localAnchor, Vec3 axis = {0, 0, 1})
    {
        Desc desc;
        desc.actors[0] = actor;
        desc.localAnchor[0] = localAnchor;
        const Vec3 p = actor->GetGlobalPosition();
        // The local anchor is added to the position without being rotated, so the two anchors
        // coincide only for an actor without rotation, such as AddBox makes.
        desc.localAnchor[1] = Vec3{p.x + localAnchor.x, p.y + localAnchor.y, p.z + localAnchor.z};
        // The same axis serves both frames for the same reason: with no rotation, the directions
        // of the actor and of the world agree.
        desc.localAxis[0] = desc.localAxis[1] = axis;
        desc.localNormal[0] = desc.localNormal[1] = Vec3{0, 1, 0};
        return desc;
    }

    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            scene.Simulate(kJointStep);
            scene.FlushStream();
            scene.FetchResults();
        }
    }

    // Declared before the SDK, the recorder outlives it and is already there when the scene is
    // created.
    StatusRecorder output;
    PhysicsSDK sdk;
    Scene& scene;
};

float Distance(Vec3 a, Vec3 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }

struct BreakRecorder : JointBreakReport
{
    bool OnJointBreak(float impulse, Joint& joint) override
    {
        impulses.push_back(impulse);
        joints.push_back(&joint);
        // Returning true lets the joint go: the scene then releases it, and the pointer kept here
        // may be compared but no longer used.
        return true;
    }
    std::vector<float> impulses;
    std::vector<Joint*> joints;
};
}

TEST_F(PhysicsJointTest, DescriptionsThatCannotMakeAJoint)
{
    Actor* body = AddBox({0, 0, 0});
    Actor* other = AddBox({1, 0, 0});
    Actor* ground = AddBox({0, -1, 0}, 0.0f);
    struct Case
    {
        const char* name;
        Actor* a;
        Actor* b;
        float anchorX;
        bool valid;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A joint needs two different ends, at least one of them a body that can move, and finite
    // frames. A missing actor stands for the world, on either side.
    const Case cases[] = {
        {"a body to the world", body, nullptr, 0, true},
        {"the world to a body", nullptr, body, 0, true},
        {"two bodies", body, other, 0, true},
        {"a body to a static actor", body, ground, 0, true},
        {"nothing to nothing", nullptr, nullptr, 0, false},
        {"a body to itself", body, body, 0, false},
        {"a static actor to the world", ground, nullptr, 0, false},
        {"a frame that is not finite", body, nullptr, nan, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        output.Clear();
        RevoluteJointDesc desc;
        desc.actors[0] = c.a;
        desc.actors[1] = c.b;
        desc.localAnchor[0].x = c.anchorX;
        Joint* joint = scene.CreateJoint(desc);
        EXPECT_EQ(joint != nullptr, c.valid);
        // A refused description gives exactly one status and a valid one gives none.
        EXPECT_EQ(output.Count(), c.valid ? 0u : 1u);
        if (joint != nullptr)
        {
            EXPECT_EQ(joint->GetState(), kJointSimulating);
            EXPECT_EQ(scene.GetJointCount(), 1u);
            // The joint goes before the next case, so the counts of 1 and 0 hold in each round.
            scene.ReleaseJoint(*joint);
        }
        EXPECT_EQ(scene.GetJointCount(), 0u);
    }
    RevoluteJointDesc inverted;
    inverted.actors[0] = body;
    inverted.limit.low.value = 1.0f;
    EXPECT_EQ(scene.CreateJoint(inverted), nullptr) << "a low limit above the high one";

    // Releasing an actor leaves its joints unbound, naming it no more, until they are released.
    Joint* attached = scene.CreateJoint(ToWorld<D6JointDesc>(other, {0, 0, 0}));
    ASSERT_NE(attached, nullptr);
    scene.ReleaseActor(*other);
    EXPECT_EQ(scene.GetJointCount(), 1u);
    EXPECT_EQ(attached->GetState(), kJointUnbound);
    D6JointDesc left;
    // Reading the description still works on an unbound joint and gives null in place of the
    // released actor.
    ASSERT_TRUE(attached->SaveToDesc(left));
    EXPECT_EQ(left.actors[0], nullptr);
    // Steps with an unbound joint in the scene must pass over it, since one of its ends is gone.
    Step(2);
    scene.ReleaseJoint(*attached);
    EXPECT_EQ(scene.GetJointCount(), 0u);
}

TEST_F(PhysicsJointTest, HingeSwingsWithinItsLimits)
{
    // A box one metre to the side of a pivot turns about z under gravity.
    struct Case
    {
        const char* name;
        bool limited;
        float settledAngle;
    };
    const Case cases[] = {{"free, it hangs straight down", false, -1.5707964f}, {"limited to ±0.5 rad, it stops at -0.5", true, -0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Actor* box = AddBox({1, 0, 0});
        // Damping takes the energy out of the swing, so that the box is at rest after the 600
        // steps, which are ten seconds.
        box->SetAngularDamping(0.5f);
        box->SetLinearDamping(0.5f);
        // The anchor one metre to the left of the box puts the pivot at the world's origin, from
        // which the distance is measured below.
        RevoluteJointDesc desc = ToWorld<RevoluteJointDesc>(box, {-1, 0, 0});
        if (c.limited)
        {
            desc.flags = kRevoluteLimitEnabled;
            desc.limit.low.value = -0.5f;
            desc.limit.high.value = 0.5f;
        }
        Joint* joint = scene.CreateJoint(desc);
        ASSERT_NE(joint, nullptr);
        float lowest = 0.0f;
        for (int i = 0; i < 600; ++i)
        {
            Step(1);
            const Quat q = box->GetGlobalOrientation();
            // For a turn about z alone the angle is twice atan2(z, w). Hanging straight down, z =
            // -0.707 and w = 0.707 give 2 · (-π/4) = -π/2.
            const float angle = 2.0f * std::atan2(q.z, q.w);
            lowest = std::min(lowest, angle);
            // The pivot holds: the box's centre stays one metre from it.
            ASSERT_NEAR(Distance(box->GetGlobalPosition(), Vec3{}), 1.0f, 0.02f);
        }
        const Quat q = box->GetGlobalOrientation();
        EXPECT_NEAR(2.0f * std::atan2(q.z, q.w), c.settledAngle, 0.05f);
        if (c.limited)
        {
            EXPECT_GT(lowest, -0.5f - 0.2f) << "the stop may give briefly as the swing hits it";
        }
        // The joint is not released here. As the test above shows, it stays behind unbound when
        // its actor goes and does not act on the next case's box.
        scene.ReleaseActor(*box);
    }
}

TEST_F(PhysicsJointTest, MotorDrivesTheHinge)
{
    // Without gravity the motor's torque is the only thing that turns the box.
    scene.SetGravity(Vec3{});
    Actor* wheel = AddBox({0, 0, 0});
    RevoluteJointDesc desc = ToWorld<RevoluteJointDesc>(wheel, {0, 0, 0});
    desc.flags = kRevoluteMotorEnabled;
    desc.motor.velocityTarget = 3.14159265f;
    desc.motor.maxForce = 100.0f;
    ASSERT_NE(scene.CreateJoint(desc), nullptr);
    // Half a second is enough for the motor, with its limit of 100, to bring the 1 kg box to its
    // target speed.
    Step(30);
    EXPECT_NEAR(wheel->GetAngularVelocity().z, 3.14159265f, 0.05f);
    // The anchor is the centre of the box, so it must spin in place.
    EXPECT_NEAR(Distance(wheel->GetGlobalPosition(), Vec3{}), 0.0f, 1e-3f);
}

TEST_F(PhysicsJointTest, LockedSixDegreeJointHoldsAndDistanceJointCatches)
{
    Actor* held = AddBox({0, 2, 0});
    D6JointDesc locked = ToWorld<D6JointDesc>(held, {0, 0, 0});
    locked.xMotion = locked.yMotion = locked.zMotion = kD6MotionLocked;
    locked.swing1Motion = locked.swing2Motion = locked.twistMotion = kD6MotionLocked;
    ASSERT_NE(scene.CreateJoint(locked), nullptr);

    Actor* hanging = AddBox({3, 2, 0});
    // Both anchors start at the same point, (3, 2, 0), so the rope begins slack with a length of
    // 0. With a maximum of 1 the box drops to y = 1.
    DistanceJointDesc rope = ToWorld<DistanceJointDesc>(hanging, {0, 0, 0});
    rope.maxDistance = 1.0f;
    rope.flags = kDistanceMaxEnabled;
    ASSERT_NE(scene.CreateJoint(rope), nullptr);
    // Two seconds leave time to settle, as a free fall of one metre takes about 0.45 s.
    Step(120);
    EXPECT_NEAR(Distance(held->GetGlobalPosition(), Vec3{0, 2, 0}), 0.0f, 0.01f);
    EXPECT_NEAR(hanging->GetGlobalPosition().y, 1.0f, 0.05f) << "it falls until the rope is taut";
}

TEST_F(PhysicsJointTest, JointsBreakAboveTheirForceOrTorque)
{
    BreakRecorder recorder;
    scene.SetJointBreakReport(&recorder);
    struct Case
    {
        const char* name;
        Vec3 offset;  // from the pivot to the 10 kg box
        float maxForce, maxTorque;
        bool breaks;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The box weighs 10 · 9.81 = 98.1 N. An offset of one metre turns that weight into 98.1 N·m
    // about the pivot. An infinite limit switches the other criterion off, so each case tests one
    // of them.
    const Case cases[] = {
        {"weight 98 N over a 50 N limit", {0, 0, 0}, 50.0f, inf, true},
        {"weight 98 N under a 500 N limit", {0, 0, 0}, 500.0f, inf, false},
        {"98 N·m of torque over a 20 N·m limit", {1, 0, 0}, inf, 20.0f, true},
        {"unbreakable", {1, 0, 0}, inf, inf, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The recorder is shared by the cases, so what the last one left must go before joints are
        // counted again.
        recorder.impulses.clear();
        recorder.joints.clear();
        Actor* box = AddBox(c.offset, 10.0f);
        // The anchor undoes the offset, so the pivot is the world's origin in each case and the
        // lever arm is the offset itself.
        D6JointDesc desc = ToWorld<D6JointDesc>(box, {-c.offset.x, 0, 0});
        desc.xMotion = desc.yMotion = desc.zMotion = kD6MotionLocked;
        desc.swing1Motion = desc.swing2Motion = desc.twistMotion = kD6MotionLocked;
        desc.maxForce = c.maxForce;
        desc.maxTorque = c.maxTorque;
        int marker = 7;
        desc.userData = &marker;
        Joint* joint = scene.CreateJoint(desc);
        ASSERT_NE(joint, nullptr);
        Step(30);
        ASSERT_EQ(recorder.joints.size(), c.breaks ? 1u : 0u);
        if (c.breaks)
        {
            EXPECT_EQ(recorder.joints[0], joint);
            EXPECT_GT(recorder.impulses[0], 0.0f);
            EXPECT_EQ(scene.GetJointCount(), 0u) << "the scene releases a joint its receiver lets go";
            // Half a second of free fall is about 1.2 m, so -0.5 leaves room for the steps before
            // the break.
            EXPECT_LT(box->GetGlobalPosition().y, -0.5f) << "the box falls";
        }
        else
        {
            EXPECT_EQ(joint->GetState(), kJointSimulating);
            // The user pointer travels from the description to the joint unchanged.
            EXPECT_EQ(joint->userData, &marker);
            scene.ReleaseJoint(*joint);
        }
        scene.ReleaseActor(*box);
    }
}

TEST_F(PhysicsJointTest, DescriptionsReadBackAndReload)
{
    Actor* box = AddBox({0, 0, 0});
    Actor* other = AddBox({1, 0, 0});
    RevoluteJointDesc desc = ToWorld<RevoluteJointDesc>(box, {0, 0, 0});
    desc.flags = kRevoluteSpringEnabled;
    desc.spring.spring = 3.0f;
    desc.jointFlags = kJointCollisionEnabled;
    Joint* joint = scene.CreateJoint(desc);
    ASSERT_NE(joint, nullptr);
    RevoluteJointDesc back;
    ASSERT_TRUE(joint->SaveToDesc(back));
    // The flag is compared with its number, 4, so a change of the constant's value would show
    // here.
    EXPECT_EQ(back.flags, 4u);
    EXPECT_EQ(back.spring.spring, 3.0f);
    EXPECT_EQ(back.jointFlags, kJointCollisionEnabled);
    EXPECT_EQ(back.actors[0], box);
    // Reading and loading both need a description of the joint's own kind. A distance description
    // is refused by a hinge, and the hinge stays usable.
    DistanceJointDesc wrongKind;
    EXPECT_FALSE(joint->SaveToDesc(wrongKind));
    EXPECT_FALSE(joint->LoadFromDesc(wrongKind));

    back.flags = kRevoluteLimitEnabled | kRevoluteSpringEnabled;
    EXPECT_TRUE(joint->LoadFromDesc(back));
    RevoluteJointDesc again;
    joint->SaveToDesc(again);
    // The limit's 1 and the spring's 4 together.
    EXPECT_EQ(again.flags, 5u);
    back.actors[1] = other;
    EXPECT_FALSE(joint->LoadFromDesc(back)) << "a joint cannot change its actors";
    // After the refused loads the joint still has to work with its first actors.
    Step(5);
    EXPECT_EQ(joint->GetState(), kJointSimulating);
}
