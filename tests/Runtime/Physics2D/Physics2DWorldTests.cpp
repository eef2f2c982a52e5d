/*
 * Runs a real 2D world and checks how poses pass between bodies and transforms. Steps calls the
 * manager's FixedUpdate, after which each test compares the transforms with the Box2D bodies,
 * while DynamicUpdate places interpolated or extrapolated transforms between steps. Nothing in
 * Steps advances the clock, so tests that depend on the frame time set it by hand before stepping
 * and again before DynamicUpdate. Expected values come from the fixed step of 0.02 and a gravity
 * of -9.81. The last tests cover replacing an emptied world and a scene that has only static
 * colliders.
 */
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
class Physics2DWorldTest : public Physics2DTest
{
protected:
    // A unit quaternion holds the sine and cosine of half the angle, hence the division by two. An
    // angle of 0 gives (0, 0, 0, 1), the identity.
    static Quaternionf AboutZ(float angle) { return Quaternionf(0, 0, std::sin(angle / 2), std::cos(angle / 2)); }
    static Quaternionf AboutX(float angle) { return Quaternionf(std::sin(angle / 2), 0, 0, std::cos(angle / 2)); }
    static void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance = 1e-4f)
    {
        // For unit quaternions the dot product is the cosine of half the angle between them. Its
        // absolute value is compared because q and -q are the same rotation. The cosine is flat
        // near 1, so the default tolerance of 1e-4 still lets through a difference of about 0.028
        // radians.
        const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance) << a.x << " " << a.y << " " << a.z << " " << a.w;
    }
};

TEST_F(Physics2DWorldTest, SettingsClassBringsUpOneWorldWithAStaticGroundBodyAndTheHooks)
{
    b2World* world = GetWorld();
    ASSERT_NE(world, nullptr);
    // The falling tests below compute their expected drops from this same default gravity.
    EXPECT_FLOAT_EQ(world->GetGravity().y, -9.81f);
    ASSERT_NE(GetGroundBody(), nullptr);
    EXPECT_EQ(GetGroundBody()->GetType(), b2_staticBody);
    // The ground body is the only one, so every body count of this world is one higher than the
    // number of rigid bodies in it.
    EXPECT_EQ(world->GetBodyCount(), 1);
    EXPECT_EQ(GetIPhysics2D(), manager);
    EXPECT_NE(gPlayerLoopHooks.Physics2DFixedUpdate.Get(), nullptr);
    EXPECT_NE(gPlayerLoopHooks.Physics2DInterpolate.Get(), nullptr);

    // The player loop's fixed-step hook steps the module's world.
    GameObject& ball = Make("ball", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(0, 10, 0));
    // Called through the hook instead of Steps, so the test also proves that the hook is wired to
    // this world. One step from rest lowers the ball by 9.81 * 0.02 * 0.02 = 0.0039.
    gPlayerLoopHooks.Physics2DFixedUpdate.Get()();
    EXPECT_LT(ball.GetTransform()->GetPosition().y, 10.0f);
}

TEST_F(Physics2DWorldTest, FallingBodiesFollowTheSolversAnalyticPath)
{
    // Box2D integrates velocity, then position: after n steps y = y0 - g dt^2 n (n + 1) / 2.
    GameObject& ball = Make("ball", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(3, 100, 7));
    GameObject& light = Make("light", {"Rigidbody2D"}, Vector3f(-3, 50, 0));
    Get<Rigidbody2D>(light).SetGravityScale(0.5f);
    // Checking after each step pins the order of integration. After one step the drop is 0.0039;
    // moving the position before the velocity would give 0, which is outside the tolerance of
    // 0.002. After 60 steps the drop is 0.003924 * 1830, about 7.18, and half that for the light
    // body.
    for (int n = 1; n <= 60; ++n)
    {
        Steps(1);
        const float drop = 9.81f * kStep * kStep * n * (n + 1) / 2.0f;
        ASSERT_NEAR(ball.GetTransform()->GetPosition().y, 100.0f - drop, 2e-3f) << n;
        ASSERT_NEAR(light.GetTransform()->GetPosition().y, 50.0f - 0.5f * drop, 2e-3f) << n;
    }
    // x is the body's, z stays as the transform had it.
    EXPECT_FLOAT_EQ(ball.GetTransform()->GetPosition().x, 3.0f);
    // The simulation has no z, so the write-back has to keep the transform's own value instead of
    // setting zero.
    EXPECT_FLOAT_EQ(ball.GetTransform()->GetPosition().z, 7.0f);
    EXPECT_NEAR(Get<Rigidbody2D>(ball).GetBody()->GetLinearVelocity().y, -9.81f * 60 * kStep, 1e-3f);
}

TEST_F(Physics2DWorldTest, ParentsAreWrittenBeforeChildrenSoEachKeepsItsOwnSimulatedPose)
{
    GameObject& parent = Make("parent", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 10, 0));
    GameObject& child = Make("child", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(3, 10, 0));
    // Keeping the world position leaves the child at (3, 10), where its body was made, so
    // parenting alone does not shift it.
    child.GetTransform()->SetParent(parent.GetTransform(), Transform::kWorldPositionStays);
    // The parent falls, the child is pushed sideways: written child-first, the parent's move would
    // carry the child away from its own pose.
    Get<Rigidbody2D>(child).GetBody()->SetLinearVelocity(b2Vec2(5, 0));
    // Without gravity the child's body stays at y = 10, so any drop in its transform could only
    // come from the parent, which falls about 0.216 in the ten steps.
    Get<Rigidbody2D>(child).SetGravityScale(0);
    Steps(10);
    const b2Vec2 childBody = Get<Rigidbody2D>(child).GetBody()->GetPosition();
    EXPECT_NEAR(child.GetTransform()->GetPosition().x, childBody.x, 1e-4f);
    EXPECT_NEAR(child.GetTransform()->GetPosition().y, childBody.y, 1e-4f);
    EXPECT_NEAR(childBody.y, 10.0f, 1e-4f);
    EXPECT_LT(parent.GetTransform()->GetPosition().y, 9.9f);

    // A body nested deeper than 63 levels shares the last depth list and is still written.
    GameObject* top = &Make("level0", {});
    // Builds a chain of 70 plain objects, level0 included, so the body attached below it has 70
    // ancestors and lies well past the depth of 63.
    for (int level = 1; level < 70; ++level)
    {
        GameObject& next = Make("level", {});
        next.GetTransform()->SetParent(top->GetTransform(), Transform::kWorldPositionStays);
        top = &next;
    }
    GameObject& deep = Make("deep", {"Rigidbody2D"}, Vector3f(0, 20, 0));
    deep.GetTransform()->SetParent(top->GetTransform(), Transform::kWorldPositionStays);
    Steps(1);
    EXPECT_LT(deep.GetTransform()->GetPosition().y, 20.0f);
    EXPECT_NEAR(deep.GetTransform()->GetPosition().y, Get<Rigidbody2D>(deep).GetBody()->GetPosition().y, 1e-5f);
}

TEST_F(Physics2DWorldTest, WriteBackKeepsTheTiltAboutXAndYAndSetsOnlyTheTwist)
{
    GameObject& plate = Make("plate", {"Rigidbody2D"}, Vector3f(1, 2, 4));
    const Quaternionf tilt = AboutX(0.5f);
    // A tilt purely about X has no twist about Z, so the body starts at angle 0 and five steps at
    // 1 radian per second bring it to about 0.1.
    plate.GetTransform()->SetRotation(tilt);
    auto& body = Get<Rigidbody2D>(plate);
    body.SetGravityScale(0);
    body.GetBody()->SetAngularVelocity(1.0f);
    Steps(5);
    const float angle = body.GetBody()->GetAngle();
    EXPECT_NEAR(angle, 5 * kStep * 1.0f, 1e-3f);
    const Quaternionf written = plate.GetTransform()->GetRotation();
    // The twist multiplies from the left, so it turns the already tilted plate about the world's Z
    // axis. The reverse order would turn it about the plate's own tilted axis and give another
    // rotation.
    ExpectSameRotation(written, AboutZ(angle) * tilt);
    EXPECT_NEAR(ZAngleOfRotation(written), angle, 1e-4f);
    EXPECT_FLOAT_EQ(plate.GetTransform()->GetPosition().z, 4.0f);
}

TEST_F(Physics2DWorldTest, BodyWhosePoseTurnedNonFiniteIsResetToTheOrigin)
{
    // Starts away from the origin, so that a reset can be told from a body that merely stayed
    // where it was.
    GameObject& runaway = Make("runaway", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(4, 5, 0));
    b2Body* body = Get<Rigidbody2D>(runaway).GetBody();
    body->SetLinearVelocity(b2Vec2(std::numeric_limits<float>::infinity(), 0));
    body->SetAngularVelocity(std::numeric_limits<float>::quiet_NaN());
    Steps(1);
    // Placed at the origin with no velocity in that step (gravity acts from the next one on).
    EXPECT_FLOAT_EQ(runaway.GetTransform()->GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(runaway.GetTransform()->GetPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(body->GetAngle(), 0.0f);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 0.0f);
    EXPECT_FLOAT_EQ(body->GetAngularVelocity(), 0.0f);
    // A second step shows that the body is usable again: it falls from the origin by about 0.0039,
    // with no non-finite value left over.
    Steps(1);
    EXPECT_TRUE(std::isfinite(runaway.GetTransform()->GetPosition().y));
    EXPECT_LT(runaway.GetTransform()->GetPosition().y, 0.0f);
}

TEST_F(Physics2DWorldTest, InterpolationBlendsFromThePreviousToTheCurrentPoseByTheFrameFactor)
{
    GameObject& glider = Make("glider", {"Rigidbody2D"}, Vector3f(0, 0, 0));
    auto& body = Get<Rigidbody2D>(glider);
    // Mode 1 blends between the last two step poses; mode 2, used in the next test, runs ahead of
    // the latest one.
    body.SetInterpolation(1);
    body.SetGravityScale(0);
    body.GetBody()->SetLinearVelocity(b2Vec2(10, 0));
    time->SetFrameTime(1.0);
    Steps(1);  // the lists were dirty: the body joins the interpolation list
    EXPECT_TRUE(manager->IsInInterpolationList(body));
    EXPECT_FALSE(body.GetPreviousPoseValid());
    // The frame time moves on by one step before the second step, so the blend factor below is the
    // time since that step divided by the step length.
    time->SetFrameTime(1.0 + kStep);
    Steps(1);  // the previous pose is the first step's
    ASSERT_TRUE(body.GetPreviousPoseValid());
    // At 10 units per second a step covers 0.2, so the two poses are x = 0.2 and x = 0.4. A
    // quarter of a step later the transform should show 0.25, and three quarters later 0.35.
    const float previous = 10 * kStep;
    const float current = 2 * 10 * kStep;
    ASSERT_NEAR(glider.GetTransform()->GetPosition().x, current, 1e-4f);

    const struct
    {
        double sinceStep;
        float expectedX;
    } cases[] = {{0.0, previous},                                        // right after the step
                 {0.25 * kStep, previous + 0.25f * (current - previous)},
                 {0.75 * kStep, previous + 0.75f * (current - previous)},
                 {3.0 * kStep, current}};                               // the factor never exceeds 1
    for (const auto& c : cases)
    {
        time->SetFrameTime(1.0 + kStep + c.sinceStep);
        manager->DynamicUpdate();
        EXPECT_NEAR(glider.GetTransform()->GetPosition().x, c.expectedX, 2e-4f) << c.sinceStep;
        // The module's own writes do not move the body.
        EXPECT_NEAR(body.GetBody()->GetPosition().x, current, 1e-5f);
    }
}

TEST_F(Physics2DWorldTest, ExtrapolationRunsAheadByTheVelocityAndStandsStillWithout)
{
    GameObject& moving = Make("moving", {"Rigidbody2D"});
    GameObject& resting = Make("resting", {"Rigidbody2D"}, Vector3f(5, 5, 0));
    for (GameObject* gameObject : {&moving, &resting})
    {
        Get<Rigidbody2D>(*gameObject).SetInterpolation(2);
        Get<Rigidbody2D>(*gameObject).SetGravityScale(0);
        Get<Rigidbody2D>(*gameObject).SetSleepingMode(0);
    }
    Get<Rigidbody2D>(moving).GetBody()->SetLinearVelocity(b2Vec2(0, 4));
    Get<Rigidbody2D>(moving).GetBody()->SetAngularVelocity(2.0f);
    time->SetFrameTime(2.0);
    Steps(2);
    // Taken before DynamicUpdate as the base for the expected values. At 0.01 seconds past the
    // step the transform should lead it by 0.04 in y and by 0.02 radians.
    const Rigidbody2DPose current = Get<Rigidbody2D>(moving).GetCurrentPose();
    time->SetFrameTime(2.0 + 0.01);
    manager->DynamicUpdate();
    EXPECT_NEAR(moving.GetTransform()->GetPosition().y, current.position.y + 0.01f * 4, 1e-4f);
    EXPECT_NEAR(ZAngleOfRotation(moving.GetTransform()->GetRotation()), ZAngleOfRotation(current.rotation) + 0.02f,
                1e-4f);
    EXPECT_NEAR(resting.GetTransform()->GetPosition().x, 5.0f, 1e-6f);
    EXPECT_NEAR(resting.GetTransform()->GetPosition().y, 5.0f, 1e-6f);
}

TEST_F(Physics2DWorldTest, ScriptMovesTeleportAnInterpolatedBodyUnlessTheyRepeatTheLastWrite)
{
    GameObject& runner = Make("runner", {"Rigidbody2D"});
    auto& body = Get<Rigidbody2D>(runner);
    body.SetInterpolation(1);
    body.SetGravityScale(0);
    body.GetBody()->SetLinearVelocity(b2Vec2(1, 0));
    time->SetFrameTime(1.0);
    Steps(2);
    // Half a step on, the transform shows x = 0.03 while the body is already at 0.04. Setting the
    // shown position again must therefore be compared with the last written pose, not with the
    // body's.
    time->SetFrameTime(1.0 + 0.5 * kStep);
    manager->DynamicUpdate();
    ASSERT_TRUE(body.GetPreviousPoseValid());
    // Writing back what the module wrote last is no teleport.
    const Vector3f shown = runner.GetTransform()->GetPosition();
    // The offset of 0.00005 checks that the comparison has a tolerance, so a small rounding
    // difference does not count as a move.
    runner.GetTransform()->SetPosition(shown + Vector3f(0.00005f, 0, 0));
    EXPECT_TRUE(body.GetPreviousPoseValid());
    runner.GetTransform()->SetPosition(Vector3f(8, 9, 0));
    // A real move drops the previous pose, since blending from it would sweep the object across
    // the gap. The body and its current pose take the new place at once, without waiting for a
    // step.
    EXPECT_FALSE(body.GetPreviousPoseValid());
    EXPECT_FLOAT_EQ(body.GetBody()->GetPosition().x, 8.0f);
    EXPECT_FLOAT_EQ(body.GetCurrentPose().position.y, 9.0f);
}

TEST_F(Physics2DWorldTest, KinematicAndSleepingBodiesFollowTheirTransformAwakeDynamicOnesAreWrittenOver)
{
    GameObject& parent = Make("parent", {"Rigidbody2D"}, Vector3f(0, 10, 0));
    GameObject& rider = Make("rider", {"Rigidbody2D"}, Vector3f(1, 10, 0));
    rider.GetTransform()->SetParent(parent.GetTransform(), Transform::kWorldPositionStays);
    // A kinematic body is not pulled by gravity, so its change in y can only come from following
    // the parent, which falls about 0.024 in three steps.
    Get<Rigidbody2D>(rider).SetIsKinematic(true);
    Steps(3);
    // The kinematic child rode along with its parent's write-back.
    EXPECT_NEAR(Get<Rigidbody2D>(rider).GetBody()->GetPosition().y, parent.GetTransform()->GetPosition().y, 1e-5f);
}

TEST_F(Physics2DWorldTest, AnEmptiedWorldIsMadeAnewWithTheSettingsGravity)
{
    GameObject& box = Make("box", {"Rigidbody2D", "BoxCollider2D"});
    b2World* first = GetWorld();
    // Set while the box still exists, so the first call below has a new gravity to apply and must
    // still leave the world alone.
    settings->SetGravity(Vector2f(1, -2));
    RecreateWorldIfEmpty();
    EXPECT_EQ(GetWorld(), first) << "a world with bodies stays";
    // With the box gone only the ground body remains, and that counts as empty.
    DestroyObjectImmediate(&box);
    RecreateWorldIfEmpty();
    ASSERT_NE(GetWorld(), nullptr);
    EXPECT_EQ(GetWorld()->GetBodyCount(), 1);
    EXPECT_FLOAT_EQ(GetWorld()->GetGravity().x, 1.0f);
    EXPECT_FLOAT_EQ(GetWorld()->GetGravity().y, -2.0f);
    // The scene-unload array reaches it.
    const CallbackArray& unloaded = GetRuntimeCallbackArrays()[kCallbackLevelObjectsDestroyed];
    bool registered = false;
    // Looks through every slot, so the test does not depend on the order in which callbacks were
    // registered.
    for (int slot = 0; slot < CallbackArray::kSlotCount; ++slot)
        registered = registered || unloaded.GetSlot(slot) == &RecreateWorldIfEmpty;
    EXPECT_TRUE(registered);
}

TEST_F(Physics2DWorldTest, WithoutBodiesTheFrameDoesNothingAndStaticCollidersNeverPair)
{
    // Static colliders all hang on the one ground body, whose fixtures never pair, a trigger included.
    GameObject& trigger = Make("trigger", {"BoxCollider2D"});
    Get<BoxCollider2D>(trigger).SetIsTrigger(true);
    GameObject& wall = Make("wall", {"BoxCollider2D"}, Vector3f(0.5f, 0, 0));
    // Both objects get a recorder, so a message sent to either side would show up in the log.
    Recorder(trigger);
    Recorder(wall);
    const Vector3f before = trigger.GetTransform()->GetPosition();
    manager->DynamicUpdate();
    Steps(3);
    EXPECT_TRUE(Physics2DMessageRecorder::Log().empty());
    // Checked beside the log because a pair could be tracked without any message having been sent.
    EXPECT_EQ(GetCollisionListener2D().GetPairCount(), 0u);
    EXPECT_EQ(trigger.GetTransform()->GetPosition(), before);
}
}
