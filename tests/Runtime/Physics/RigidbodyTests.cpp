/*
 * Checks bodies against results worked out by hand: paths, resting heights, wake-ups, scene
 * changes and the links between body, colliders and manager. A typical test builds game objects
 * with Make, sets state on the Rigidbody, advances the world with Steps and then reads the
 * transform, into which the world has written the actor's pose. Wiring tests skip the stepping and
 * look at the actor or shape straight after a change. The interpolation tests also depend on call
 * order: a step first, then a new frame time, then InterpolateBodies. The fixture's manager, clock
 * and report capture are shared by the helpers and the tests.
 */
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "tests/Runtime/Physics/PhysicsWorldTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
class RigidbodyTest : public PhysicsWorldTest
{
};

// A magnitude only; the minus sign is applied where it is used. It has to agree with the world's
// own gravity, which the module test below reads as (0, -9.81, 0).
constexpr float kGravity = 9.81f;

// Compares the height after every step, so an error shows at the step where it begins. The bound
// grows with t: a step of 0.02 s allows 0.098 at step 50, on top of the fixed 0.001 for rounding.
TEST_F(RigidbodyTest, FallingBodyFollowsTheAnalyticPathAndItsTransformIsWrittenBack)
{
    GameObject& ball = Make("ball", {"Rigidbody", "SphereCollider"}, Vector3f(0, 100, 0));
    auto& body = Get<Rigidbody>(ball);
    ASSERT_NE(body.GetActor(), nullptr);
    EXPECT_EQ(body.GetActor()->GetShapeCount(), 1u);
    for (int step = 1; step <= 50; ++step)
    {
        Steps(1);
        const float t = step * kStep;
        const float analytic = 100.0f - 0.5f * kGravity * t * t;
        // The solver integrates velocity first: it runs ahead of the exact path by at most g·dt·t/2.
        EXPECT_NEAR(ball.GetTransform()->GetPosition().y, analytic, 0.5f * kGravity * kStep * t + 1e-3f) << step;
    }
    // Fifty steps make one second, so the speed is g times 1. Adding g·dt per step gives the
    // velocity without the lag the position has, hence the fixed tolerance.
    EXPECT_NEAR(body.GetVelocity().y, -kGravity * 1.0f, 1e-2f);
    EXPECT_NEAR(ball.GetTransform()->GetPosition().x, 0.0f, 1e-5f);
}

TEST_F(RigidbodyTest, BodyComesToRestOnTheGround)
{
    GameObject& ground = Make("ground", {"BoxCollider"});
    Get<BoxCollider>(ground).SetSize(Vector3f(20, 1, 20));
    GameObject& box = Make("box", {"Rigidbody", "BoxCollider"}, Vector3f(0, 3, 0));
    // Three seconds: the fall of 2 units takes about 0.64 s, and the rest is time to settle.
    Steps(150);
    // The ground's top is at 0.5, the box's half height 0.5.
    EXPECT_NEAR(box.GetTransform()->GetPosition().y, 1.0f, 0.03f);
    EXPECT_NEAR(Get<Rigidbody>(box).GetVelocity().y, 0.0f, 0.05f);
}

TEST_F(RigidbodyTest, GravityOffAndFrozenAxesKeepTheBodyInPlace)
{
    GameObject& floating = Make("floating", {"Rigidbody"}, Vector3f(0, 5, 0));
    Get<Rigidbody>(floating).SetUseGravity(false);
    GameObject& frozen = Make("frozen", {"Rigidbody"}, Vector3f(0, 5, 0));
    // 4 freezes movement along y. 128 is not among the bits that are kept, so the getter gives
    // back 4 alone.
    Get<Rigidbody>(frozen).SetConstraints(4 | 128);
    EXPECT_EQ(Get<Rigidbody>(frozen).GetConstraints(), 4);
    // Only y is frozen, so this velocity still carries the body: 1 unit/s for 25 steps of 0.02 s
    // is 0.5 along x, while gravity must not move it down.
    Get<Rigidbody>(frozen).SetVelocity(Vector3f(1, 0, 0));
    Steps(25);
    EXPECT_NEAR(floating.GetTransform()->GetPosition().y, 5.0f, 1e-4f);
    EXPECT_NEAR(frozen.GetTransform()->GetPosition().y, 5.0f, 1e-4f);
    EXPECT_NEAR(frozen.GetTransform()->GetPosition().x, 0.5f, 1e-3f);
}

TEST_F(RigidbodyTest, OnlyGravitySwitchedOnOrAReleasedAxisWakesASleepingBody)
{
    GameObject& ground = Make("ground", {"BoxCollider"});
    Get<BoxCollider>(ground).SetSize(Vector3f(20, 1, 20));
    // Created exactly at its resting height, the ground's top at 0.5 plus half its own size, so
    // that no fall disturbs the sleep checks.
    GameObject& box = Make("box", {"Rigidbody", "BoxCollider"}, Vector3f(0, 1, 0));
    auto& body = Get<Rigidbody>(box);
    struct Case
    {
        const char* change;
        void (*apply)(Rigidbody&);
        bool wakes;
    };
    // The cases share one body and depend on their order. Gravity can be switched on only because
    // the case before switched it off. The constraints go from 2 to 2 | 16 to 16, so the last case
    // sets a nonzero mask and yet releases the axis of bit 2, which is what wakes the body.
    const Case cases[] = {
        {"gravity off", [](Rigidbody& b) { b.SetUseGravity(false); }, false},
        {"gravity on", [](Rigidbody& b) { b.SetUseGravity(true); }, true},
        {"an axis frozen", [](Rigidbody& b) { b.SetConstraints(2); }, false},
        {"another axis frozen", [](Rigidbody& b) { b.SetConstraints(2 | 16); }, false},
        {"an axis released", [](Rigidbody& b) { b.SetConstraints(16); }, true},
    };
    for (const Case& c : cases)
    {
        // Needed for each case, since a case that wakes the body leaves it awake for the next.
        body.Sleep();
        ASSERT_TRUE(body.IsSleeping()) << c.change;
        c.apply(body);
        EXPECT_EQ(!body.IsSleeping(), c.wakes) << c.change;
        // The second check makes sure that the state outlasts a step: a sleeper is not woken late,
        // and a woken body does not drop off again at once.
        Steps(1);
        EXPECT_EQ(!body.IsSleeping(), c.wakes) << c.change << ", a step later";
    }
}

TEST_F(RigidbodyTest, KinematicBodyFollowsItsTransformAndPushesWhatLiesInItsWay)
{
    GameObject& pusher = Make("pusher", {"Rigidbody", "BoxCollider"}, Vector3f(0, 0, 0));
    auto& kinematic = Get<Rigidbody>(pusher);
    kinematic.SetIsKinematic(true);
    kinematic.SetUseGravity(false);
    GameObject& crate = Make("crate", {"Rigidbody", "BoxCollider"}, Vector3f(1.2f, 0, 0));
    Get<Rigidbody>(crate).SetUseGravity(false);
    // The pusher advances 0.05 per step. The facing sides start at 0.5 and 0.7, so contact comes
    // after about four steps and the crate is pushed for the rest of the way to x = 2.
    for (int step = 1; step <= 40; ++step)
    {
        pusher.GetTransform()->SetPosition(Vector3f(step * 0.05f, 0, 0));
        Steps(1);
        // The world never writes the kinematic body's pose over its transform.
        EXPECT_FLOAT_EQ(pusher.GetTransform()->GetPosition().x, step * 0.05f);
    }
    EXPECT_NEAR(kinematic.GetActor()->GetGlobalPosition().x, 2.0f, 1e-4f);
    // The crate was pushed along ahead of the pusher (the solver lets faces sink in a little while pushing).
    EXPECT_GT(crate.GetTransform()->GetPosition().x, 2.0f + 0.7f);
}

TEST_F(RigidbodyTest, InactiveBodyWaitsInTheInactiveSceneWithItsVelocity)
{
    GameObject& ball = Make("ball", {"Rigidbody", "SphereCollider"}, Vector3f(0, 10, 0));
    auto& body = Get<Rigidbody>(ball);
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(3, 0, 0));
    ball.SetActive(false);
    ASSERT_NE(body.GetActor(), nullptr);
    EXPECT_EQ(&body.GetActor()->GetScene(), GetInactivePhysicsScene());
    // The body keeps its actor while inactive, but the collider gives up its shape and gets one
    // again on activation.
    EXPECT_EQ(Get<SphereCollider>(ball).GetShape(), nullptr);
    Steps(10);
    EXPECT_NEAR(ball.GetTransform()->GetPosition().x, 0.0f, 1e-5f);
    ball.SetActive(true);
    EXPECT_EQ(&body.GetActor()->GetScene(), GetPhysicsScene());
    EXPECT_NEAR(body.GetVelocity().x, 3.0f, 1e-4f);
    EXPECT_EQ(Get<SphereCollider>(ball).GetRigidbody(), &body);
    Steps(10);
    // Ten steps at the kept speed of 3 make 3 * 0.2 = 0.6; the ten steps spent inactive add
    // nothing.
    EXPECT_NEAR(ball.GetTransform()->GetPosition().x, 0.6f, 1e-3f);
}

TEST_F(RigidbodyTest, MassComesFromSolidCollidersOnly)
{
    GameObject& object = Make("object", {"Rigidbody", "SphereCollider"});
    auto& body = Get<Rigidbody>(object);
    Get<SphereCollider>(object).SetIsTrigger(true);
    body.SetMass(3.0f);
    EXPECT_FLOAT_EQ(body.GetActor()->GetMass(), 3.0f);
    // With only a trigger there is no solid volume to compute from, so the inertia is the unit one
    // while the mass is still the 3 that was set. Making the collider solid must recompute the
    // inertia and leave the mass alone.
    const physics::Vec3 inertia = body.GetActor()->GetMassSpaceInertiaTensor();
    EXPECT_FLOAT_EQ(inertia.x, 1.0f);
    EXPECT_FLOAT_EQ(inertia.z, 1.0f);
    Get<SphereCollider>(object).SetIsTrigger(false);
    EXPECT_FLOAT_EQ(body.GetActor()->GetMass(), 3.0f);
    EXPECT_NE(body.GetActor()->GetMassSpaceInertiaTensor().x, 1.0f);
}

TEST_F(RigidbodyTest, BodyAddedAtRunTimeTakesTheShapesOfTheCollidersBelowIt)
{
    GameObject& parent = Make("parent", {}, Vector3f(0, 4, 0));
    GameObject& child = Make("child", {"BoxCollider"}, Vector3f(0, 5, 0));
    child.GetTransform()->SetParent(parent.GetTransform(), Transform::kWorldPositionStays);
    auto& box = Get<BoxCollider>(child);
    EXPECT_EQ(box.GetRigidbody(), nullptr);
    std::string error;
    auto* body = static_cast<Rigidbody*>(AddComponent(parent, Rigidbody::kClassID, error));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(box.GetRigidbody(), body);
    // The shape's pose is relative to the new body: world height 5 minus the parent's 4.
    EXPECT_NEAR(box.GetShape()->GetLocalPose().position.y, 1.0f, 1e-5f);

    // Destroying the body hands the shape back to a static actor of the collider's own.
    DestroyObjectImmediate(body);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetRigidbody(), nullptr);
}

TEST_F(RigidbodyTest, ScriptsWantingCollisionMessagesChooseTheActorGroup)
{
    // Bit 1 outranks bit 2: a mask of 3 lands in group 2 just as a mask of 1 does. The script is
    // added after the body, so the actor's group has to follow a later change.
    const struct
    {
        uint32_t mask;
        uint16_t group;
    } cases[] = {{0, 0}, {2, 1}, {1, 2}, {3, 2}};
    for (const auto& c : cases)
    {
        GameObject& object = Make("body", {"Rigidbody"});
        Recorder(object, c.mask);
        EXPECT_EQ(Get<Rigidbody>(object).GetActor()->GetGroup(), c.group) << c.mask;
    }
}

TEST_F(RigidbodyTest, DeepBodiesAreOrderedInTheLastListWithAReport)
{
    GameObject* parent = &Make("level0", {});
    // Builds a single chain of 70 objects, which puts the last one 69 levels below the root,
    // deeper than the manager's lists reach.
    for (int depth = 1; depth < 70; ++depth)
    {
        GameObject& next = Make("level", {});
        next.GetTransform()->SetParent(parent->GetTransform(), Transform::kLocalPositionStays);
        parent = &next;
    }
    std::string error;
    auto* body = static_cast<Rigidbody*>(AddComponent(*parent, Rigidbody::kClassID, error));
    // The depth is clamped to the last list, so the body is still ordered, though no longer apart
    // from other bodies as deep or deeper.
    EXPECT_EQ(body->m_Depth, PhysicsManager::kDepthListCount - 1);
    EXPECT_TRUE(reports.HasReport("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"));
}

TEST_F(RigidbodyTest, InterpolatedBodyMovesBetweenStepsAndATeleportIsNotUndone)
{
    GameObject& ball = Make("ball", {"Rigidbody"}, Vector3f(0, 0, 0));
    auto& body = Get<Rigidbody>(ball);
    body.SetUseGravity(false);
    body.SetInterpolation(1);
    body.SetVelocity(Vector3f(1, 0, 0));
    time->SetFrameTime(0.0);
    Steps(1);
    // Half a step after the step: halfway between the poses before and after it.
    time->SetFrameTime(0.01);
    manager->InterpolateBodies();
    EXPECT_NEAR(ball.GetTransform()->GetPosition().x, 0.5f * kStep, 1e-4f);
    // Puts the stepped pose back, 0.02 instead of the displayed 0.01, so that the next step does
    // not start from a pose made only for display.
    manager->RestoreBodyPoses();
    EXPECT_NEAR(ball.GetTransform()->GetPosition().x, kStep, 1e-5f);

    // A position set from outside must win: the poses remembered from the last step are now stale,
    // and blending them would pull the body back towards 0.
    ball.GetTransform()->SetPosition(Vector3f(7, 0, 0));
    manager->InterpolateBodies();
    EXPECT_FLOAT_EQ(ball.GetTransform()->GetPosition().x, 7.0f);

    // Reset to the defaults, the body stops interpolating: the world moves it no more between steps.
    body.ResetToDefaults();
    EXPECT_EQ(body.m_InterpolationNode, nullptr);
    Steps(1);
    const float stepped = ball.GetTransform()->GetPosition().x;
    // Moves the clock on by half a step, so that a body still registered for interpolation would
    // visibly change its place.
    time->SetFrameTime(time->GetCurrentTime() + 0.01);
    manager->InterpolateBodies();
    EXPECT_FLOAT_EQ(ball.GetTransform()->GetPosition().x, stepped);
}
}

#include "Runtime/Physics/PhysicsModule.h"

namespace
{
TEST_F(RigidbodyTest, ModuleSetsAndReadsBodyStateForOtherSubsystems)
{
    // The cast reaches methods that are called on the module itself; it relies on GetIPhysics
    // returning a PhysicsModule.
    auto* module = static_cast<PhysicsModule*>(GetIPhysics());
    ASSERT_NE(module, nullptr);
    GameObject& ball = Make("ball", {"Rigidbody", "CapsuleCollider"});
    auto& body = Get<Rigidbody>(ball);
    RigidbodyState state{Vector3f(1, 2, 3), Quaternionf::Identity(), Vector3f(4, 0, 0), Vector3f(0, 1, 0)};
    module->SetRigidbodyState(body, state);
    // No step lies between setting and reading: the state has to be visible at once.
    RigidbodyState read{};
    module->GetRigidbodyState(body, read);
    EXPECT_EQ(read.position, Vector3f(1, 2, 3));
    EXPECT_EQ(read.velocity, Vector3f(4, 0, 0));
    EXPECT_EQ(read.angularVelocity, Vector3f(0, 1, 0));
    // The spin of (0, 1, 0) adds nothing here; the linear velocity comes back alone.
    EXPECT_EQ(module->GetRigidbodyPointVelocity(body), Vector3f(4, 0, 0));
    // Only a body on the game object itself gives it a velocity, not one on a parent.
    Vector3f velocity;
    EXPECT_TRUE(GetIPhysics()->GetOwnRigidbodyVelocity(ball, velocity));
    EXPECT_EQ(velocity, Vector3f(4, 0, 0));
    GameObject& child = Make("child", {});
    child.GetTransform()->SetParent(ball.GetTransform(), Transform::kWorldPositionStays);
    EXPECT_FALSE(GetIPhysics()->GetOwnRigidbodyVelocity(child, velocity));
    EXPECT_EQ(module->GetGravity(), Vector3f(0, -9.81f, 0));
    module->SetColliderExtent(Get<CapsuleCollider>(ball), 3.0f);
    EXPECT_FLOAT_EQ(Get<CapsuleCollider>(ball).GetShape()->GetHeight(), 2.0f);
}
}

namespace
{
TEST_F(RigidbodyTest, BodiesAndTheManagerLetGoOfEachOtherInEitherOrder)
{
    GameObject& first = Make("first", {"Rigidbody"});
    GameObject& second = Make("second", {"Rigidbody"});
    auto& a = Get<Rigidbody>(first);
    auto& b = Get<Rigidbody>(second);
    // Both nonzero modes register a body for interpolation, so each body is linked to the manager
    // twice, by depth and by interpolation.
    a.SetInterpolation(1);
    b.SetInterpolation(2);
    ASSERT_EQ(a.m_DepthOwner, manager);
    ASSERT_EQ(b.m_InterpolationOwner, manager);
    // A body that goes first leaves the manager's lists.
    DestroyObjectImmediate(&a, true);
    // The context must stop naming the manager before it is destroyed, and the fixture's own
    // pointer is cleared afterwards because it would dangle.
    SetManagerInContext(kPhysicsManager, nullptr);
    DestroySingleObject(manager);
    manager = nullptr;
    EXPECT_EQ(b.m_DepthOwner, nullptr);
    EXPECT_EQ(b.m_InterpolationOwner, nullptr);
    EXPECT_EQ(b.m_InterpolationNode, nullptr);
    // With its owner pointers null, the body has no list to leave and must not reach for the
    // destroyed manager.
    DestroyObjectImmediate(&b, true);
}
}

namespace
{
TEST_F(RigidbodyTest, ExtrapolatedBodyRunsAheadByItsVelocity)
{
    GameObject& ball = Make("ball", {"Rigidbody"});
    auto& body = Get<Rigidbody>(ball);
    body.SetUseGravity(false);
    body.SetInterpolation(2);
    body.SetVelocity(Vector3f(0, 0, 2));
    time->SetFrameTime(0.0);
    Steps(1);
    time->SetFrameTime(0.01);
    manager->InterpolateBodies();
    // 0.04 from the step plus 0.02 for the 0.01 s since. Interpolation would show 0.02 here, so
    // the two modes cannot be confused.
    EXPECT_NEAR(ball.GetTransform()->GetPosition().z, 2.0f * kStep + 2.0f * 0.01f, 1e-4f);
}
}
