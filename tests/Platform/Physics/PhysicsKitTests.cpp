/*
 * Most tests here build a small scene through a shared fixture, step it, and compare positions,
 * reports and query answers with values worked out by hand. The fixture's helpers make static,
 * dynamic and kinematic actors, and its Step simulates, flushes and fetches, after which the
 * recorded reports are read. Shape edits are tested for order and cost as well, once against a
 * fixed text trace and once with build counters. One test leaves the scene out and runs the
 * scene's broadphase beside a plain reference, feeding both the same operations and comparing
 * their full state. The last tests cover skeletons that stop fast bodies.
 */
#include "Platform/Physics/Broadphase.h"
#include "Platform/Physics/PhysicsKit.h"
#include "tests/support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace physics;

namespace
{
constexpr float kGravity = 9.81f;
// The time handed to Simulate by Step, well under the step limit of 1.0 set in the fixture, so one
// Simulate makes one step of this length.
constexpr float kStep = 0.02f;


// Callers adjust the returned description further, for example its flags, local pose or material
// index, before they make an actor from it.
ShapeDesc Box(Vec3 halfExtents, uint16_t group = 0)
{
    ShapeDesc desc;
    desc.type = kShapeBox;
    desc.halfExtents = halfExtents;
    desc.group = group;
    return desc;
}

ShapeDesc Sphere(float radius, uint16_t group = 0)
{
    ShapeDesc desc;
    desc.type = kShapeSphere;
    desc.radius = radius;
    desc.group = group;
    return desc;
}

// Owns the SDK and one scene for each test. The scene is a reference to what the SDK made, so the
// declaration order of the members matters: the recorder first, then the SDK, then the scene.
class PhysicsKitTest : public ::testing::Test
{
protected:
    PhysicsKitTest() : scene(*sdk.CreateScene())
    {
        scene.SetGravity(Vec3{0, -kGravity, 0});
        // With variable steps the time passed to Simulate is itself the step, up to 1.0. Nothing
        // is carried over between calls.
        scene.SetTiming(SceneTiming{1.0f, 8, true});
    }

    Actor* AddStatic(const ShapeDesc& shape, Vec3 position)
    {
        // Without a body the description makes a static actor.
        ActorDesc desc;
        desc.shapes.push_back(shape);
        desc.globalPose.position = position;
        return scene.CreateActor(desc);
    }

    Actor* AddDynamic(const ShapeDesc& shape, Vec3 position, uint32_t flags = 0, float mass = 1.0f)
    {
        BodyDesc body;
        body.mass = mass;
        body.flags = flags;
        ActorDesc desc;
        desc.shapes.push_back(shape);
        // The actor description points to the body on this stack frame, which is enough because
        // CreateActor runs before the function returns.
        desc.body = &body;
        desc.globalPose.position = position;
        return scene.CreateActor(desc);
    }

    // The three calls keep their order: the results are fetched after the simulation was started
    // and flushed. Tests read positions and recorded reports after this.
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            scene.Simulate(kStep);
            scene.FlushStream();
            scene.FetchResults();
        }
    }

    // A kinematic body of boxes in a row along x, box i at x = i, as a panel of buttons hangs on its body.
    Actor* AddPanel(int boxes)
    {
        BodyDesc body;
        body.flags = kBodyKinematic | kBodyDisableGravity;
        ActorDesc desc;
        desc.body = &body;
        for (int i = 0; i < boxes; ++i)
        {
            // A half size of 0.25 at a spacing of 1 leaves gaps of 0.5, so a ray at x = i can meet
            // box i and no other.
            ShapeDesc box = Box(Vec3{0.25f, 0.25f, 0.25f});
            box.localPose.position = Vec3{float(i), 0, 0};
            desc.shapes.push_back(box);
        }
        return scene.CreateActor(desc);
    }

    // The first shape a ray along z through (x, y) meets.
    Shape* HitAt(float x, float y)
    {
        RaycastHit hit;
        // The ray starts at z = -10 and is 100 long, so a panel that was moved to z = 10 is still
        // within its reach. A miss gives null.
        return scene.RaycastClosestShape(Ray{Vec3{x, y, -10}, Vec3{0, 0, 1}}, kAllShapes, hit, ~0u, 100.0f);
    }

    StatusRecorder output;
    PhysicsSDK sdk;
    Scene& scene;
};

TEST_F(PhysicsKitTest, FreeFallFollowsTheAnalyticPathAndGravityCanBeSwitchedOff)
{
    Actor* falling = AddDynamic(Sphere(0.5f), Vec3{0, 100, 0});
    Actor* floating = AddDynamic(Sphere(0.5f), Vec3{5, 100, 0}, kBodyDisableGravity);
    ASSERT_NE(falling, nullptr);
    ASSERT_NE(floating, nullptr);
    const int steps = 50;
    Step(steps);
    // Fifty steps of 0.02 s make t = 1.
    const float t = steps * kStep;
    // Stepping integrates velocity first, so the body leads the exact parabola by g·dt·t/2.
    const float lead = kGravity * kStep * t * 0.5f;
    // The fall is 4.905 on the exact parabola, and the lead is 9.81 · 0.02 · 1 / 2 = 0.0981, so
    // the ball is expected at about 94.997.
    EXPECT_NEAR(falling->GetGlobalPosition().y, 100.0f - 0.5f * kGravity * t * t - lead, 1e-3f);
    EXPECT_NEAR(falling->GetLinearVelocity().y, -kGravity * t, 1e-3f);
    EXPECT_NEAR(falling->GetGlobalPosition().x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(floating->GetGlobalPosition().y, 100.0f);
}

// Time given to an empty scene with fixed steps is carried over as with bodies in it: a body added
// afterwards is stepped once the carried time and its own make a whole step.
TEST_F(PhysicsKitTest, AnEmptySceneCarriesItsTimeOverToTheBodiesAddedLater)
{
    scene.SetTiming(SceneTiming{kStep, 8, false});
    // Of 0.03 one whole step of 0.02 is used and 0.01 is carried, although the scene has no bodies
    // yet.
    scene.Simulate(0.03f);
    Actor* falling = AddDynamic(Sphere(0.5f), Vec3{0, 100, 0});
    ASSERT_NE(falling, nullptr);
    scene.Simulate(0.005f);
    // The carried 0.01 and the new 0.005 make 0.015, less than a step, so the ball has not moved.
    EXPECT_FLOAT_EQ(falling->GetLinearVelocity().y, 0.0f);
    scene.Simulate(0.01f);
    // The further 0.01 brings the sum to 0.025 and completes one step, which gives the ball a
    // speed of 9.81 · 0.02 = 0.196.
    EXPECT_NEAR(falling->GetLinearVelocity().y, -kGravity * kStep, 1e-4f);
    // Variable steps: each simulate is the body's own, however long the scene stood empty before.
    scene.SetTiming(SceneTiming{1.0f, 8, true});
    Actor* second = AddDynamic(Sphere(0.5f), Vec3{5, 100, 0});
    scene.Simulate(kStep);
    // One variable step of 0.02 again, with nothing added from the time carried under the fixed
    // timing.
    EXPECT_NEAR(second->GetLinearVelocity().y, -kGravity * kStep, 1e-4f);
}

TEST_F(PhysicsKitTest, BoxComesToRestOnTheGroundAndFallsAsleep)
{
    AddStatic(Box(Vec3{10, 0.5f, 10}), Vec3{0, -0.5f, 0});
    Actor* box = AddDynamic(Box(Vec3{0.5f, 0.5f, 0.5f}), Vec3{0, 2, 0});
    // The drop of 1.5 takes about 0.55 s, so after two seconds the box has met the ground and come
    // to rest.
    Step(100);
    EXPECT_NEAR(box->GetGlobalPosition().y, 0.5f, 0.02f);
    EXPECT_NEAR(box->GetLinearVelocity().y, 0.0f, 0.05f);
    // Sleep needs the body to stay quiet for a while, hence four more seconds before it is asked
    // for.
    Step(200);
    EXPECT_TRUE(box->IsSleeping());
    box->WakeUp(0.4f);
    EXPECT_FALSE(box->IsSleeping());
}

TEST_F(PhysicsKitTest, OnlyImpactsFasterThanTheBounceThresholdBounce)
{
    MaterialDesc bouncy;
    bouncy.restitution = 1.0f;
    // Index 0 is the default material, which shapes use when their description names no other, so
    // the change covers both the ground and the balls.
    scene.GetMaterialFromIndex(0)->LoadFromDesc(bouncy);
    AddStatic(Box(Vec3{10, 0.5f, 10}), Vec3{0, -0.5f, 0});
    // Dropped from 0.2 above the ground, the ball meets it at about 2 units a second.
    const struct
    {
        float threshold;
        bool bounces;
    } cases[] = {{2.5f, false}, {1.0f, true}};
    for (const auto& c : cases)
    {
        // The parameter is given as a negative number, hence the minus sign. The impact speed is
        // sqrt(2 · 9.81 · 0.2) = 1.98, which lies between the two thresholds of 1.0 and 2.5.
        ASSERT_TRUE(sdk.SetParameter(kParameterBounceThreshold, -c.threshold).IsOk());
        // The pointer difference is the index of the case. It puts the balls at x = 0 and x = 3,
        // so the second does not land on the first.
        Actor* ball = AddDynamic(Sphere(0.5f), Vec3{float(&c - cases) * 3.0f, 0.7f, 0});
        float fastestUp = 0.0f;
        // The fastest rise is kept over single steps, because gravity slows a rebound at once and
        // a look at the end could miss it.
        for (int step = 0; step < 25; ++step)
        {
            Step(1);
            fastestUp = std::max(fastestUp, ball->GetLinearVelocity().y);
        }
        EXPECT_EQ(fastestUp > 1.0f, c.bounces) << c.threshold << ": " << fastestUp;
    }
}

TEST_F(PhysicsKitTest, GroupCollisionFlagsDecideWhetherShapesMeet)
{
    AddStatic(Box(Vec3{10, 0.5f, 10}, 3), Vec3{0, -0.5f, 0});
    Actor* blocked = AddDynamic(Sphere(0.5f, 1), Vec3{0, 1, 0});
    Actor* passing = AddDynamic(Sphere(0.5f, 2), Vec3{3, 1, 0});
    // Set as (3, 2) and read back as (2, 3): the flag belongs to the pair, whichever group is
    // named first.
    scene.SetGroupCollisionFlag(3, 2, false);
    EXPECT_FALSE(scene.GetGroupCollisionFlag(2, 3));
    EXPECT_TRUE(scene.GetGroupCollisionFlag(1, 3));
    Step(50);
    EXPECT_NEAR(blocked->GetGlobalPosition().y, 0.5f, 0.02f);
    // One second of free fall from y = 1 ends near -4, so the ball has gone through the ground.
    EXPECT_LT(passing->GetGlobalPosition().y, -1.0f);
}

TEST_F(PhysicsKitTest, KinematicActorReachesItsTargetInOneStepAndPushesBodies)
{
    Actor* pusher = AddDynamic(Box(Vec3{0.5f, 0.5f, 0.5f}), Vec3{0, 0, 0}, kBodyKinematic | kBodyDisableGravity);
    Actor* pushed = AddDynamic(Sphere(0.5f), Vec3{1.5f, 0, 0}, kBodyDisableGravity);
    Pose target;
    target.position = Vec3{0.2f, 0, 0};
    // The call only sets the target. The next step carries the actor there, which is why each move
    // below is followed by one step.
    pusher->MoveGlobalPose(target);
    Step(1);
    EXPECT_NEAR(pusher->GetGlobalPosition().x, 0.2f, 1e-5f);
    // The target advances by 0.2 a step and ends at 20 · 0.2 = 4.0.
    for (int i = 2; i <= 20; ++i)
    {
        pusher->MoveGlobalPosition(Vec3{0.2f * i, 0, 0});
        Step(1);
    }
    EXPECT_NEAR(pusher->GetGlobalPosition().x, 4.0f, 1e-4f);
    // Gravity does not move a kinematic actor.
    EXPECT_NEAR(pusher->GetGlobalPosition().y, 0.0f, 1e-6f);
    // Box and ball are each 0.5 from centre to side, so a ball pushed ahead is near x = 5, and 4.5
    // allows for some overlap.
    EXPECT_GT(pushed->GetGlobalPosition().x, 4.5f);

    // A dynamic actor cannot be moved, only teleported.
    pushed->MoveGlobalPose(target);
    // The refused move gives one status, and it is the first in the recorder, so the twenty moves
    // of the kinematic actor gave none.
    ASSERT_EQ(output.Count(), 1u);
    EXPECT_EQ(output.Reports()[0].first, platform::StatusCode::kInvalidOperation);
}

TEST_F(PhysicsKitTest, RaycastsFindShapesByDistanceGroupAndFlags)
{
    Actor* near = AddStatic(Box(Vec3{0.5f, 0.5f, 0.5f}, 0), Vec3{5, 0, 0});
    Actor* far = AddStatic(Sphere(1.0f, 4), Vec3{10, 0, 0});
    ShapeDesc hidden = Box(Vec3{0.5f, 0.5f, 0.5f}, 0);
    // The shape stands at x = 2, in front of the others on the x axis. Any ray that reported it
    // would fail the first rows of the table.
    hidden.flags = kShapeTrigger | kShapeDisableRaycasting;
    AddStatic(hidden, Vec3{2, 0, 0});
    Actor* body = AddDynamic(Sphere(0.5f, 0), Vec3{0, 5, 0}, kBodyDisableGravity);
    Shape* nearShape = near->GetShape(0);
    Shape* farShape = far->GetShape(0);
    Shape* bodyShape = body->GetShape(0);

    struct Case
    {
        Vec3 origin, direction;
        ShapesType types;
        uint32_t mask;
        float maximumDistance;
        Shape* expected;
        float distance;
        Vec3 normal;
    };
    // The distances run to the surface: the box at 5 begins at 4.5 and the sphere at 10 with
    // radius 1 begins at 9. The mask 1 << 4 admits group 4 alone and so looks past the box. A
    // reach of 4.0 falls short of 4.5. The ball above the origin is found among all shapes but not
    // among the static ones.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, kAllShapes, ~0u, 100.0f, nearShape, 4.5f, {-1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, kAllShapes, 1u << 4, 100.0f, farShape, 9.0f, {-1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, kAllShapes, ~0u, 4.0f, nullptr, 0, {}},
        {{20, 0, 0}, {-1, 0, 0}, kAllShapes, ~0u, 100.0f, farShape, 9.0f, {1, 0, 0}},
        {{0, 0, 0}, {0, 1, 0}, kAllShapes, ~0u, 100.0f, bodyShape, 4.5f, {0, -1, 0}},
        {{0, 0, 0}, {0, 1, 0}, kStaticShapes, ~0u, 100.0f, nullptr, 0, {}},
        {{5, 10, 0}, {0, -1, 0}, kStaticShapes, ~0u, 100.0f, nearShape, 9.5f, {0, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, kAllShapes, ~0u, 100.0f, nullptr, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ray (" << c.origin.x << "," << c.origin.y << ") dir (" << c.direction.x
                                        << "," << c.direction.y << "," << c.direction.z << ") mask " << c.mask);
        RaycastHit hit;
        Shape* found = scene.RaycastClosestShape(Ray{c.origin, c.direction}, c.types, hit, c.mask, c.maximumDistance);
        EXPECT_EQ(found, c.expected);
        // The hit is examined only when something was found, so on a miss its contents do not
        // matter.
        if (found == nullptr)
            continue;
        EXPECT_EQ(hit.shape, found);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-3f);
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-3f);
        EXPECT_NEAR(hit.point.x, c.origin.x + c.direction.x * c.distance, 1e-3f);
        EXPECT_NEAR(hit.point.y, c.origin.y + c.direction.y * c.distance, 1e-3f);
    }
}

TEST_F(PhysicsKitTest, RaycastAllShapesReportsNearestFirstUntilTheReceiverStops)
{
    Shape* first = AddStatic(Box(Vec3{0.5f, 0.5f, 0.5f}), Vec3{3, 0, 0})->GetShape(0);
    Shape* second = AddStatic(Sphere(0.5f), Vec3{6, 0, 0})->GetShape(0);
    Shape* third = AddStatic(Box(Vec3{0.5f, 0.5f, 0.5f}), Vec3{9, 0, 0})->GetShape(0);

    struct Recorder : RaycastReport
    {
        bool OnHit(const RaycastHit& hit) override
        {
            hits.push_back(hit);
            // The hit is stored first and counted after that. With stopAfter = 2 the second hit
            // returns false and ends the query.
            return static_cast<int>(hits.size()) < stopAfter;
        }
        int stopAfter = 100;
        std::vector<RaycastHit> hits;
    } all, two;
    EXPECT_EQ(scene.RaycastAllShapes(Ray{{0, 0, 0}, {1, 0, 0}}, all, kAllShapes, ~0u, 100.0f), 3);
    ASSERT_EQ(all.hits.size(), 3u);
    EXPECT_EQ(all.hits[0].shape, first);
    EXPECT_EQ(all.hits[1].shape, second);
    EXPECT_EQ(all.hits[2].shape, third);
    // The sphere at 6 with radius 0.5 is met at 5.5.
    EXPECT_NEAR(all.hits[1].distance, 5.5f, 1e-3f);
    two.stopAfter = 2;
    // The hit at which the receiver stopped is part of the returned count.
    EXPECT_EQ(scene.RaycastAllShapes(Ray{{0, 0, 0}, {1, 0, 0}}, two, kAllShapes, ~0u, 100.0f), 2);
}

TEST_F(PhysicsKitTest, OverlapAABBFindsTheShapesOfTheAskedKindUpToTheCapacity)
{
    Shape* ground = AddStatic(Box(Vec3{1, 1, 1}), Vec3{0, 0, 0})->GetShape(0);
    Shape* ball = AddDynamic(Sphere(0.5f), Vec3{2, 0, 0}, kBodyDisableGravity)->GetShape(0);
    AddStatic(Box(Vec3{1, 1, 1}), Vec3{10, 0, 0});
    Shape* found[4] = {};
    // The ground reaches to x = 1 and the ball begins at x = 1.5, so a box from 0.5 to 1.6
    // overlaps both, the ball by 0.1. The third shape at x = 10 lies outside.
    const Bounds box{Vec3{0.5f, -0.5f, -0.5f}, Vec3{1.6f, 0.5f, 0.5f}};
    ASSERT_EQ(scene.OverlapAABBShapes(box, kAllShapes, 4, found), 2);
    EXPECT_EQ(found[0], ground);
    EXPECT_EQ(found[1], ball);
    EXPECT_EQ(scene.OverlapAABBShapes(box, kDynamicShapes, 4, found), 1);
    EXPECT_EQ(found[0], ball);
    // With room for one shape the answer is 1: the return value counts what was written, not what
    // overlaps.
    EXPECT_EQ(scene.OverlapAABBShapes(box, kAllShapes, 1, found), 1);
}

// Keeps the event mask of each notification in order, and a copy of the last pair so that it can
// be read after the step.
struct Collisioner : ContactReport
{
    void OnContactNotify(ContactPair& pair, uint32_t events) override
    {
        events_.push_back(events);
        lastPair = pair;
    }
    std::vector<uint32_t> events_;
    ContactPair lastPair;
};

// Stores the addresses of the shapes, not copies, so a recorded call may be compared after a shape
// was released but must not be followed.
struct TriggerRecorder : TriggerReport
{
    void OnTrigger(Shape& trigger, Shape& other, TriggerStatus status) override
    {
        calls.push_back({&trigger, &other, status});
    }
    struct Call
    {
        Shape* trigger;
        Shape* other;
        TriggerStatus status;
    };
    std::vector<Call> calls;
};

TEST_F(PhysicsKitTest, ContactReportsFollowThePairFlagsOfTheActorGroups)
{
    Collisioner recorder;
    scene.SetContactReport(&recorder);
    // Reports are asked for by actor group. The ground stays in group 0 and the ball is put into
    // group 1 below, so the flags of the pair (0, 1) govern their contact.
    scene.SetActorGroupPairFlags(0, 1, kContactStartTouch | kContactEndTouch);
    Actor* ground = AddStatic(Box(Vec3{10, 0.5f, 10}), Vec3{0, -0.5f, 0});
    Actor* ball = AddDynamic(Sphere(0.5f), Vec3{0, 0.6f, 0});
    ball->SetGroup(1);
    Step(30);
    // The ball rests on the ground for many of the thirty steps, but continued touching was not
    // asked for, so the first touch is the sole event.
    ASSERT_EQ(recorder.events_.size(), 1u);
    EXPECT_EQ(recorder.events_[0], kContactStartTouch);
    const Actor* a = recorder.lastPair.actors[0];
    const Actor* b = recorder.lastPair.actors[1];
    EXPECT_TRUE((a == ground && b == ball) || (a == ball && b == ground));
    ASSERT_FALSE(recorder.lastPair.points.empty());
    EXPECT_NEAR(recorder.lastPair.points[0].point.y, 0.0f, 0.02f);
    EXPECT_GT(recorder.lastPair.normalImpulse, 0.0f);

    scene.SetActorGroupPairFlags(0, 1, kContactStartTouch | kContactTouch | kContactEndTouch);
    Step(2);
    // One event from before and one for each of the two steps, now that continued touching is
    // reported.
    EXPECT_EQ(recorder.events_.size(), 3u);
    EXPECT_EQ(recorder.events_.back(), kContactTouch);
    ball->SetGlobalPosition(Vec3{0, 5, 0});
    // The end of the contact shows in the step after the teleport, not in the call that moves the
    // ball.
    Step(1);
    EXPECT_EQ(recorder.events_.back(), kContactEndTouch);
}

TEST_F(PhysicsKitTest, TriggersReportEnterStayAndLeaveWithoutStoppingBodies)
{
    TriggerRecorder recorder;
    scene.SetTriggerReport(&recorder);
    ShapeDesc zone = Box(Vec3{1, 1, 1});
    zone.flags = kShapeTrigger;
    Shape* trigger = AddStatic(zone, Vec3{0, 0, 0})->GetShape(0);
    Actor* ball = AddDynamic(Sphere(0.25f), Vec3{0, 1.5f, 0});
    // In 1.2 s of free fall the ball drops about 7 m, right through the zone that ends at y = -1.
    Step(60);
    EXPECT_LT(ball->GetGlobalPosition().y, -1.5f);
    ASSERT_GE(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls.front().trigger, trigger);
    EXPECT_EQ(recorder.calls.front().other, ball->GetShape(0));
    EXPECT_EQ(recorder.calls.front().status, kTriggerEnter);
    // The condition i + 1 < size leaves out the last call, which has to be the leave, as the first
    // has to be the enter. On an empty list it would be false at once.
    for (size_t i = 1; i + 1 < recorder.calls.size(); ++i)
        EXPECT_EQ(recorder.calls[i].status, kTriggerStay);
    EXPECT_EQ(recorder.calls.back().status, kTriggerLeave);

    // A kinematic body meets a static trigger too.
    recorder.calls.clear();
    Actor* mover = AddDynamic(Sphere(0.25f), Vec3{5, 0, 0}, kBodyKinematic);
    // The body reaches the zone within one step, so the single call expected is its entry.
    mover->MoveGlobalPosition(Vec3{0.5f, 0, 0});
    Step(1);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].other, mover->GetShape(0));
    // Releasing the body drops the pair without a report naming it.
    scene.ReleaseActor(*mover);
    Step(1);
    // The count stays at 1: not even a leave is sent for the released shape, whose address a
    // receiver could no longer use.
    EXPECT_EQ(recorder.calls.size(), 1u);
}

// Colliders made one after another along a line, as a column of widgets is: the broadphase rebuilds
// parts of its tree as it grows, and every collider is still found where it is, by rays and by the
// pairs of a step, also after some leave.
TEST_F(PhysicsKitTest, CollidersMadeInOrderAlongALineAreAllFoundByRaysAndSteps)
{
    constexpr int kCount = 300;
    ShapeDesc zone = Box(Vec3{0.5f, 0.5f, 0.5f});
    zone.flags = kShapeTrigger;
    std::vector<Actor*> column;
    // The boxes are 1 high and 2 apart, so a ray along the middle of row i meets no neighbour. The
    // column runs from y = 0 down to -598.
    for (int i = 0; i < kCount; ++i)
        column.push_back(AddStatic(zone, Vec3{0, -2.0f * static_cast<float>(i), 0}));
    std::vector<Actor*> balls;
    for (int i = 0; i < kCount; ++i)
        balls.push_back(AddDynamic(Sphere(0.25f), Vec3{20, -2.0f * static_cast<float>(i), 0}, kBodyDisableGravity));
    // Rows 0, 7, 14 and so on lose their trigger, and the null marks them for the checks below.
    for (int i = 0; i < kCount; i += 7)
    {
        scene.ReleaseActor(*column[i]);
        column[i] = nullptr;
    }
    // The actors left keep the order they were made in.
    std::vector<Actor*> left;
    for (Actor* actor : column)
        if (actor != nullptr)
            left.push_back(actor);
    left.insert(left.end(), balls.begin(), balls.end());
    // The balls are bodies, so the static shapes are just the triggers that are left.
    EXPECT_EQ(scene.GetStaticShapeCount(), left.size() - balls.size());
    ASSERT_EQ(scene.GetActorCount(), left.size());
    for (size_t i = 0; i < left.size(); ++i)
        EXPECT_EQ(scene.GetActor(i), left[i]) << "actor " << i;

    for (int i = 0; i < kCount; ++i)
    {
        const float y = -2.0f * static_cast<float>(i);
        RaycastHit hit;
        Shape* found = scene.RaycastClosestShape(Ray{Vec3{-10, y, 0}, Vec3{1, 0, 0}}, kAllShapes, hit, ~0u, 100.0f);
        // Triggers are found by rays unless their raycasting is switched off. From the left the
        // ray meets the row's trigger first, and where that was released it goes on to the ball at
        // x = 20.
        EXPECT_EQ(found, column[i] != nullptr ? column[i]->GetShape(0) : balls[i]->GetShape(0)) << "row " << i;
        // From the right the ball is nearest in each row, whether or not its trigger is still
        // there.
        found = scene.RaycastClosestShape(Ray{Vec3{40, y, 0}, Vec3{-1, 0, 0}}, kAllShapes, hit, ~0u, 100.0f);
        EXPECT_EQ(found, balls[i]->GetShape(0)) << "row " << i;
    }

    // A trigger over the whole column of balls, made last, meets each ball once in the next step.
    TriggerRecorder recorder;
    scene.SetTriggerReport(&recorder);
    // The half height equals the count, so the zone centred at -300 spans y from 0 to -600 and
    // takes in the balls from 0 to -598.
    ShapeDesc wall = Box(Vec3{1, static_cast<float>(kCount), 1});
    wall.flags = kShapeTrigger;
    Shape* trigger = AddStatic(wall, Vec3{20, -static_cast<float>(kCount), 0})->GetShape(0);
    // A ball moved into a row's trigger meets that trigger.
    Actor* mover = AddDynamic(Sphere(0.25f), Vec3{5, 0, 0}, kBodyKinematic);
    // Row 150 still has its trigger, because 150 is not a multiple of 7.
    mover->MoveGlobalPosition(Vec3{0, -2.0f * 150, 0});
    Step(1);
    // Entries are counted and not just marked, so a pair reported twice would show as 2.
    std::vector<int> entered(kCount, 0);
    Shape* moverMet = nullptr;
    for (const TriggerRecorder::Call& call : recorder.calls)
    {
        // Nothing was stepped before with these triggers reporting, so a single step can give
        // entries alone.
        ASSERT_EQ(call.status, kTriggerEnter);
        if (call.other == mover->GetShape(0))
        {
            moverMet = call.trigger;
            continue;
        }
        EXPECT_EQ(call.trigger, trigger);
        for (int i = 0; i < kCount; ++i)
            entered[i] += call.other == balls[i]->GetShape(0) ? 1 : 0;
    }
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(entered[i], 1) << "ball " << i;
    EXPECT_EQ(moverMet, column[150]->GetShape(0));
}

// What the steps report and where the bodies end up after shape edits in every order: repeated edits
// of one actor, edits that change nothing, edits of several actors in turn, actors made and released
// between them and a query among them. The trace was taken from a scene that put every edited actor
// back into the world at once; the solver's order, the pairs' order and the sides of each pair show in
// the contacts reported and in where the stack comes to rest.
TEST_F(PhysicsKitTest, ShapeEditsInAnyOrderLeaveTheStepsAsEachEditInTurnWould)
{
    std::vector<Actor*> actors;
    // Actors are written as their place in the list, since addresses differ from run to run. An
    // address not in the list gives the list's size, which would stand out in the trace.
    const auto index = [&actors](const void* actor) {
        return std::find(actors.begin(), actors.end(), actor) - actors.begin();
    };
    std::vector<std::string> lines;
    struct Contacts : ContactReport
    {
        std::function<void(ContactPair&, uint32_t)> seen;
        void OnContactNotify(ContactPair& pair, uint32_t events) override { seen(pair, events); }
    } contacts;
    struct Triggers : TriggerReport
    {
        std::function<void(Shape&, Shape&, TriggerStatus)> seen;
        void OnTrigger(Shape& trigger, Shape& other, TriggerStatus status) override { seen(trigger, other, status); }
    } triggers;
    int step = 0;
    char line[160];
    contacts.seen = [&](ContactPair& pair, uint32_t events) {
        // A contact line holds the step, the event mask, the indices of both actors in the order
        // the pair has them, the number of points and the rounded vertical part of the first
        // normal. With no points the normal is written as 0.
        std::snprintf(line, sizeof line, "s%d c%u %td-%td n%zu y%+.0f", step, events, index(pair.actors[0]),
                      index(pair.actors[1]), pair.points.size(), pair.points.empty() ? 0.0f : pair.points[0].normal.y);
        lines.emplace_back(line);
    };
    triggers.seen = [&](Shape& trigger, Shape& other, TriggerStatus status) {
        std::snprintf(line, sizeof line, "s%d t%d %td-%td", step, int(status), index(&trigger.GetActor()),
                      index(&other.GetActor()));
        lines.emplace_back(line);
    };
    scene.SetContactReport(&contacts);
    scene.SetTriggerReport(&triggers);
    scene.SetActorGroupPairFlags(0, 0, kContactStartTouch | kContactTouch | kContactEndTouch);
    // The lines of one step are sorted among themselves, so the trace does not depend on the order
    // of callbacks within a step, while the steps stay in sequence. The step number rises with the
    // loop and goes on over later calls.
    const auto steps = [&](int count) {
        for (int i = 0; i < count; ++i, ++step)
        {
            const size_t first = lines.size();
            Step(1);
            std::sort(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
        }
    };

    // The places in the list are what the trace shows: 0 is the ground, 1 to 3 the stack, 4 the
    // ball, 5 the panel and 6 the trigger zone. Entries are never removed, so these numbers stay
    // fixed.
    actors.push_back(AddStatic(Box(Vec3{10, 0.5f, 10}), Vec3{0, -0.5f, 0}));
    for (int i = 0; i < 3; ++i)
        actors.push_back(AddDynamic(Box(Vec3{0.5f, 0.5f, 0.5f}), Vec3{0.1f * float(i), 0.52f + 1.04f * float(i), 0}));
    actors.push_back(AddDynamic(Sphere(0.5f), Vec3{3, 0.6f, 0}));
    actors.push_back(AddPanel(3));
    actors.back()->SetGlobalPosition(Vec3{-4, 0.3f, 0});
    ShapeDesc zone = Box(Vec3{1, 1, 1});
    zone.flags = kShapeTrigger;
    actors.push_back(AddStatic(zone, Vec3{0, 1, 0}));
    // Steps 0 to 2 run before any edit, as a common start.
    steps(3);

    Shape* middle = actors[2]->GetShape(0);
    Shape* top = actors[3]->GetShape(0);
    // The edits alternate between two neighbours of the stack, and several set a value to what it
    // already is or undo one another. After them both shapes are solid boxes of the same size as
    // before.
    middle->SetFlag(kShapeDisableRaycasting, false);
    middle->SetGroup(0);
    middle->SetDimensions(Vec3{0.5f, 0.5f, 0.5f});
    top->SetFlag(kShapeDisableRaycasting, true);
    middle->SetFlag(kShapeDisableRaycasting, true);
    top->SetFlag(kShapeDisableRaycasting, false);
    Actor* panel = actors[5];
    ShapeDesc extra = Box(Vec3{0.25f, 0.25f, 0.25f});
    extra.localPose.position = Vec3{3, 0, 0};
    // The panel stands at x = -4, so the new box is centred at -1 and overlaps the zone that
    // begins there. Its entry is the line for 6-5 in step 3.
    panel->CreateShape(extra);
    panel->GetShape(0)->SetDimensions(Vec3{0.3f, 0.3f, 0.3f});
    panel->ReleaseShape(*panel->GetShape(1));
    // A new actor, number 7, made in the middle of the edits. It stands at z = 2, beyond the
    // ball's reach, so it gives no line of its own.
    actors.push_back(AddStatic(Box(Vec3{0.5f, 0.5f, 0.5f}), Vec3{3, 0.5f, 2}));
    actors.back()->GetShape(0)->SetGroup(0);
    actors.back()->GetShape(0)->SetFlag(kShapeTrigger, false);
    actors[0]->GetShape(0)->SetFlag(kShapeDisableRaycasting, true);
    actors[0]->GetShape(0)->SetFlag(kShapeDisableRaycasting, false);
    // Steps 3 to 7.
    steps(5);

    Shape* ball = actors[4]->GetShape(0);
    ball->SetRadius(0.5f);
    ball->SetRadius(0.45f);
    RaycastHit hit;
    // The query comes between two edits of the ball, while its radius is 0.45. Straight above the
    // stack it has to find the top box, number 3.
    Shape* seen = scene.RaycastClosestShape(Ray{Vec3{0, 10, 0}, Vec3{0, -1, 0}}, kAllShapes, hit, ~0u, 100.0f);
    std::snprintf(line, sizeof line, "ray %td", seen != nullptr ? index(&seen->GetActor()) : -1);
    lines.emplace_back(line);
    ball->SetRadius(0.5f);
    scene.ReleaseActor(*actors[6]);
    // The slot is set to null rather than erased, which keeps the other numbers and stops the
    // address of the released actor from being matched.
    actors[6] = nullptr;
    top->SetGroup(3);
    top->SetGroup(0);
    actors[0]->GetShape(0)->SetDimensions(Vec3{10, 0.5f, 10});
    // Steps 8 to 17. The zone was released, so no trigger lines appear from here on, not even for
    // leaving.
    steps(10);
    // The four free bodies, numbers 1 to 4, with five decimals. Even a slight change in the order
    // in which the solver works can show in them.
    for (size_t i = 1; i < 5; ++i)
    {
        const Vec3 at = actors[i]->GetGlobalPosition();
        std::snprintf(line, sizeof line, "p%zu %.5f %.5f %.5f", i, at.x, at.y, at.z);
        lines.emplace_back(line);
    }

    // As an example, "s3 c2 0-1 n4 y-1" is step 3, a contact with event mask 2 between the ground
    // and the lowest box, four points, normal pointing down. A first touch shows as c2 and lasting
    // contact as c8; in the trigger lines t1 is entering and t2 is staying.
    const char* const kTrace =
        "s0 t1 6-1\ns0 t1 6-2\n"
        "s1 t2 6-1\ns1 t2 6-2\n"
        "s2 t2 6-1\ns2 t2 6-2\n"
        "s3 c2 0-1 n4 y-1\ns3 t1 6-5\ns3 t2 6-1\ns3 t2 6-2\n"
        "s4 c8 0-1 n4 y-1\ns4 t2 6-1\ns4 t2 6-2\ns4 t2 6-5\n"
        "s5 c8 0-1 n4 y-1\ns5 t2 6-1\ns5 t2 6-2\ns5 t2 6-5\n"
        "s6 c2 2-1 n4 y+1\ns6 c8 0-1 n4 y-1\ns6 t2 6-1\ns6 t2 6-2\ns6 t2 6-5\n"
        "s7 c2 0-4 n1 y-1\ns7 c8 0-1 n4 y-1\ns7 c8 2-1 n4 y+1\ns7 t1 6-3\ns7 t2 6-1\ns7 t2 6-2\ns7 t2 6-5\n"
        "ray 3\n"
        "s8 c2 3-2 n4 y+1\ns8 c8 0-1 n4 y-1\ns8 c8 0-4 n1 y-1\ns8 c8 2-1 n4 y+1\n"
        "s9 c8 0-1 n4 y-1\ns9 c8 0-4 n1 y-1\ns9 c8 2-1 n4 y+1\ns9 c8 3-2 n4 y+1\n"
        "s10 c8 0-1 n4 y-1\ns10 c8 0-4 n1 y-1\ns10 c8 2-1 n4 y+1\ns10 c8 3-2 n4 y+1\n"
        "s11 c8 0-1 n4 y-1\ns11 c8 0-4 n1 y-1\ns11 c8 2-1 n4 y+1\ns11 c8 3-2 n4 y+1\n"
        "s12 c8 0-1 n4 y-1\ns12 c8 0-4 n1 y-1\ns12 c8 2-1 n4 y+1\ns12 c8 3-2 n4 y+1\n"
        "s13 c8 0-1 n4 y-1\ns13 c8 0-4 n1 y-1\ns13 c8 2-1 n4 y+1\ns13 c8 3-2 n4 y+1\n"
        "s14 c8 0-1 n4 y-1\ns14 c8 0-4 n1 y-1\ns14 c8 2-1 n4 y+1\ns14 c8 3-2 n4 y+1\n"
        "s15 c8 0-1 n4 y-1\ns15 c8 0-4 n1 y-1\ns15 c8 2-1 n4 y+1\ns15 c8 3-2 n4 y+1\n"
        "s16 c8 0-1 n4 y-1\ns16 c8 0-4 n1 y-1\ns16 c8 2-1 n4 y+1\ns16 c8 3-2 n4 y+1\n"
        "s17 c8 0-1 n4 y-1\ns17 c8 0-4 n1 y-1\ns17 c8 2-1 n4 y+1\ns17 c8 3-2 n4 y+1\n"
        "p1 -0.00024 0.49975 0.00003\np2 0.10013 1.49827 -0.00002\np3 0.20011 2.49537 -0.00001\n"
        "p4 3.00000 0.49915 0.00000\n";
    std::string trace;
    for (const std::string& each : lines)
        trace += each + "\n";
    EXPECT_EQ(trace, kTrace);
}

// The scene's broadphase against the tree broadphase that inserts each proxy at once and rebuilds
// after each insert: the same proxies made, removed, remade in place (an actor's edits), moved and asked
// for in the same order give the same trees, the same pairs in the same order, the same stage lists and
// the same answers.
TEST(PhysicsBroadphase, ProxiesRemadeInPlaceLeaveTheTreeAndPairsAsInsertingEachAtOnce)
{
    // The reference: it rebuilds straight after each insert into the first set, without putting
    // any work off. The broadphase under test has to end in the same state.
    struct Eager : btDbvtBroadphase
    {
        btBroadphaseProxy* createProxy(const btVector3& low, const btVector3& high, int type, void* user, int group, int mask,
                                       btDispatcher* dispatcher) override
        {
            auto* proxy = static_cast<btDbvtProxy*>(btDbvtBroadphase::createProxy(low, high, type, user, group, mask, dispatcher));
            BalancedBroadphase::Rebalance(m_sets[0], proxy->leaf);
            return proxy;
        }
    };
    // Keeps the ids in the order the query visits them, so that comparing two of these compares
    // the order as well. Returning true lets the query go on.
    struct Found : btBroadphaseRayCallback
    {
        bool process(const btBroadphaseProxy* proxy) override
        {
            uids.push_back(proxy->m_uniqueId);
            return true;
        }
        std::vector<int> uids;
    };
    // Writes a tree as text that shows its shape and the order of children, not just the leaves. A
    // root with leaves 3 and 5 becomes "(3 5 )", and an empty tree gives an empty text.
    const auto tree = [](const btDbvtNode* node) {
        std::string text;
        const std::function<void(const btDbvtNode*)> walk = [&](const btDbvtNode* each) {
            if (each == nullptr)
                return;
            if (each->isleaf())
            {
                text += std::to_string(static_cast<btDbvtProxy*>(each->data)->m_uniqueId) + " ";
                return;
            }
            text += "(";
            walk(each->childs[0]);
            walk(each->childs[1]);
            text += ")";
        };
        walk(node);
        return text;
    };
    // Puts whatever could differ into one text: both trees, the pairs in their stored order with
    // their sides, the linked list of each stage, and the counters the broadphase keeps. Comparing
    // two of these texts thus compares the internal state and not just the answers.
    const auto state = [&tree](btDbvtBroadphase& broadphase) {
        std::string text = tree(broadphase.m_sets[0].m_root) + "|" + tree(broadphase.m_sets[1].m_root) + "|";
        const btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i)
            text += std::to_string(pairs[i].m_pProxy0->m_uniqueId) + "-" + std::to_string(pairs[i].m_pProxy1->m_uniqueId) + " ";
        for (const btDbvtProxy* stage : broadphase.m_stageRoots)
        {
            text += "|";
            for (const btDbvtProxy* each = stage; each != nullptr; each = each->links[1])
                text += std::to_string(each->m_uniqueId) + " ";
        }
        return text + "|" + std::to_string(broadphase.m_newpairs) + " " + std::to_string(broadphase.m_gid) + " " +
               std::to_string(broadphase.m_needcleanup) + " " + std::to_string(broadphase.m_sets[0].m_leaves) + " " +
               std::to_string(broadphase.m_sets[1].m_leaves);
    };

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    Eager eager;
    BalancedBroadphase balanced;
    btBroadphaseInterface* const broadphases[2] = {&eager, &balanced};
    std::vector<btBroadphaseProxy*> proxies[2];
    // The seed is fixed and the C++ standard defines this generator's sequence, so the run is the
    // same each time. An added or removed draw shifts what follows, including the fingerprint
    // checked below.
    std::mt19937 random(168);
    const auto box = [&random](float x, float y) {
        // One draw gives a half size between 0.3 and 1.0 in steps of 0.1.
        const float half = 0.3f + 0.1f * static_cast<float>(random() % 8);
        return std::pair{btVector3(x - half, y - half, -half), btVector3(x + half, y + half, half)};
    };
    // Both broadphases get the same call before anything else happens, so a place in one list
    // always names the same proxy as that place in the other.
    const auto make = [&](std::pair<btVector3, btVector3> bounds) {
        for (int b = 0; b < 2; ++b)
            proxies[b].push_back(broadphases[b]->createProxy(bounds.first, bounds.second, 0, nullptr, 1, -1, &dispatcher));
    };
    const auto release = [&](size_t index) {
        for (int b = 0; b < 2; ++b)
        {
            broadphases[b]->destroyProxy(proxies[b][index], &dispatcher);
            // Erasing shifts the later entries down in both lists alike, which keeps them matched.
            proxies[b].erase(proxies[b].begin() + static_cast<std::ptrdiff_t>(index));
        }
    };
    // An actor's edit: its object leaves the world and comes back, with the same box or a new one.
    const auto remake = [&](size_t index, std::pair<btVector3, btVector3> bounds) {
        // The remade proxy goes to the end of the lists. The index given in is no longer its
        // place, so callers that edit it again use the last entry.
        release(index);
        make(bounds);
    };
    const auto move = [&](size_t index, std::pair<btVector3, btVector3> bounds) {
        for (int b = 0; b < 2; ++b)
            broadphases[b]->setAabb(proxies[b][index], bounds.first, bounds.second, &dispatcher);
    };
    int checks = 0;
    const auto ask = [&](int kind) {
        Found found[2];
        // The query box is drawn once, before the loop, so both broadphases are asked the same.
        // The draws are made for kind 0 too, where they are not used.
        const btVector3 low(static_cast<float>(random() % 12) - 2.0f, static_cast<float>(random() % 12) - 2.0f, -1.0f);
        const btVector3 high = low + btVector3(3, 3, 2);
        for (int b = 0; b < 2; ++b)
        {
            // Kind 0 is a step's pair search, kind 1 a box query, and any other kind a ray from
            // one corner of the box to the other.
            if (kind == 0)
                broadphases[b]->calculateOverlappingPairs(&dispatcher);
            else if (kind == 1)
                broadphases[b]->aabbTest(low, high, found[b]);
            else
            {
                const btVector3 direction = (high - low).normalized();
                for (int axis = 0; axis < 3; ++axis)
                {
                    // The ray test works from these prepared fields: the inverse direction, with a
                    // large number where a component is 0 to avoid the division, the signs derived
                    // from it, and below them the length of the ray.
                    found[b].m_rayDirectionInverse[axis] = direction[axis] == 0 ? BT_LARGE_FLOAT : 1 / direction[axis];
                    found[b].m_signs[axis] = found[b].m_rayDirectionInverse[axis] < 0;
                }
                found[b].m_lambda_max = direction.dot(high - low);
                broadphases[b]->rayTest(low, high, found[b]);
            }
        }
        EXPECT_EQ(found[0].uids, found[1].uids) << "query " << checks;
        // The state is compared after queries as well, because work put off until a query must
        // leave the same tree as work done at once.
        EXPECT_EQ(state(eager), state(balanced)) << "check " << checks;
        ++checks;
    };

    // A column made one by one, each remade a few times in place before the next: the tree grows along
    // a line and is rebuilt, again and again.
    for (int i = 0; i < 90; ++i)
    {
        const auto bounds = box(0.0f, 2.5f * static_cast<float>(i));
        make(bounds);
        // Between one and four edits, each on the last entry, which is where a remade proxy lands.
        // The third edit, if there is one, brings a box of a newly drawn size; the rest use the
        // first box again.
        for (int edit = 0; edit < 1 + i % 4; ++edit)
            remake(proxies[0].size() - 1, edit == 2 ? box(0.0f, 2.5f * static_cast<float>(i)) : bounds);
        // A proxy made past the end and removed before anything else: its insert alone would have
        // rebuilt the end of the column.
        if (i % 3 == 2)
        {
            // The passing proxy sits where the next one in the column will be made, so the tree
            // has to forget it without a trace.
            make(box(0.0f, 2.5f * static_cast<float>(i + 1)));
            release(proxies[0].size() - 1);
        }
        // Queries only: a step would move the proxies to the set of those at rest.
        ask(1 + i % 2);
    }
    // The rebuilds give the trees they always gave (a fingerprint of the trees, pairs and lists).
    uint64_t fingerprint = 14695981039346656037ull;
    // Each character is XORed in and the result multiplied, as 64-bit FNV-1a does. The cast keeps
    // a negative char from spreading its sign bits over the whole number.
    for (const char c : state(balanced))
        fingerprint = (fingerprint ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // The comparison with the reference cannot see a change that affects both sides alike. This
    // fixed value can, and it has to be taken anew if the draws or the text format above change.
    EXPECT_EQ(fingerprint, 1299266337410054275ull);
    // Edits of proxies here and there, moves, removals and queries mixed.
    for (int round = 0; round < 400; ++round)
    {
        // The index and both coordinates are drawn in each round, even for the branches that
        // ignore them.
        const size_t index = random() % proxies[0].size();
        const float x = static_cast<float>(random() % 10);
        const float y = static_cast<float>(random() % 10);
        switch (random() % 6)
        {
        // Two of the six outcomes are edits, so remaking in place is the most frequent operation
        // in the mix.
        case 0:
        case 1:
        {
            const auto bounds = box(x, y);
            remake(index, bounds);
            // The bound is drawn again on each pass of the loop, so the number of further edits is
            // not one even choice out of three.
            for (int edit = 0; edit < static_cast<int>(random() % 3); ++edit)
                remake(proxies[0].size() - 1, bounds);
            break;
        }
        case 2:
            make(box(x, y));
            break;
        case 3:
            // Nothing is removed at ten proxies or fewer, which keeps the modulo in the index draw
            // away from zero.
            if (proxies[0].size() > 10)
                release(index);
            break;
        case 4:
            move(index, box(x, y));
            break;
        default:
            // Kind 0 is now included. It moves proxies between the two sets, so later edits meet
            // proxies in either of them.
            ask(static_cast<int>(random() % 3));
            break;
        }
    }
    // A proxy made and removed before anything else, then the same box again after another proxy was
    // moved onto it or removed.
    for (int round = 0; round < 90; ++round)
    {
        const auto bounds = box(static_cast<float>(random() % 6), static_cast<float>(random() % 6));
        make(bounds);
        release(proxies[0].size() - 1);
        // Drawn after the temporary proxy has gone, so the index names one of those that remain.
        const size_t other = random() % proxies[0].size();
        // Even rounds move another proxy onto the very box that was just given up, and odd rounds
        // remove one. Either changes the tree between two inserts of the same box, so a result
        // remembered from the first insert would be out of date for the second.
        if (round % 2 == 0)
            move(other, bounds);
        else
            release(other);
        make(bounds);
        release(proxies[0].size() - 1);
        // Most rounds go without a query, so that several of these changes pile up before the
        // states are compared.
        if (round % 10 == 9)
            ask(round % 3);
    }
    ask(0);
    // Shows that the comparison had something to compare: two broadphases that found no pairs
    // would agree as well.
    EXPECT_GT(balanced.getOverlappingPairCache()->getNumOverlappingPairs(), 20);
    while (!proxies[0].empty())
        release(proxies[0].size() - 1);
    // A last look at both when they are empty, where leftover pairs or counters would show.
    ask(0);
}

TEST_F(PhysicsKitTest, MassComesFromTheShapesAndTheirCentre)
{
    BodyDesc body;
    ActorDesc desc;
    desc.body = &body;
    desc.density = 2.0f;
    ShapeDesc left = Box(Vec3{0.5f, 0.5f, 0.5f});
    left.localPose.position = Vec3{-1, 0, 0};
    ShapeDesc right = left;
    right.localPose.position = Vec3{3, 0, 0};
    desc.shapes = {left, right};
    Actor* actor = scene.CreateActor(desc);
    ASSERT_NE(actor, nullptr);
    // Two unit cubes at density 2 weigh 2 each, 4 together.
    EXPECT_FLOAT_EQ(actor->GetMass(), 4.0f);
    // Equal masses at x = -1 and x = 3 balance at x = 1.
    EXPECT_NEAR(actor->GetCenterOfMassLocalPosition().x, 1.0f, 1e-6f);
    // Two unit cubes of mass 2, each 2 m from the centre: 2·(2·1/6 + 2·4) about y.
    EXPECT_NEAR(actor->GetMassSpaceInertiaTensor().y, 2.0f * (2.0f / 6.0f + 8.0f), 1e-4f);
    // The global position is that of the actor's own frame, which stays at the origin although the
    // centre of mass lies at x = 1.
    EXPECT_NEAR(actor->GetGlobalPosition().x, 0.0f, 1e-6f);
    // With a density of 0 the total mass is given directly, and the actor takes it as it is.
    actor->UpdateMassFromShapes(0.0f, 10.0f);
    EXPECT_FLOAT_EQ(actor->GetMass(), 10.0f);
}

TEST_F(PhysicsKitTest, ShapesMoveInPlaceOnTheirActorAndQueriesAndStepsSeeThemThere)
{
    Actor* panel = AddPanel(20);
    ASSERT_NE(panel, nullptr);
    // Both counters are read before the edits, so the checks below measure the cost of the edits
    // alone.
    const size_t builds = scene.GetShapeBuildCount();
    const size_t massUpdates = panel->GetMassUpdateCount();

    // Moving shapes makes no native shape; a ray finds each at once where it went, nowhere where it was,
    // also beyond the box the actor had before.
    Shape* last = panel->GetShape(19);
    last->SetLocalPose(Pose{Vec3{19, 5, 0}, Quat{}});
    panel->GetShape(0)->SetLocalPose(Pose{Vec3{0, -5, 0}, Quat{}});
    EXPECT_EQ(HitAt(19, 5), last);
    EXPECT_EQ(HitAt(19, 0), nullptr);
    EXPECT_EQ(HitAt(0, -5), panel->GetShape(0));
    EXPECT_EQ(HitAt(7, 0), panel->GetShape(7));
    EXPECT_EQ(scene.GetShapeBuildCount(), builds);
    // Moving shapes within the kinematic panel does not recompute its mass either.
    EXPECT_EQ(panel->GetMassUpdateCount(), massUpdates);

    // A teleport of the actor carries the moved shapes along; a body in the way of a moved shape is
    // pushed by the kinematic move.
    panel->SetGlobalPosition(Vec3{0, 0, 10});
    EXPECT_EQ(HitAt(19, 5), last);
    last->SetLocalPose(Pose{Vec3{19, 0, 0}, Quat{}});
    panel->SetGlobalPosition(Vec3{0, 0, 0});
    // The ball starts with its near side at z = 0.45, clear of the box whose front is at 0.25, so
    // the contact comes about through the movement.
    Actor* ball = AddDynamic(Sphere(0.25f), Vec3{19, 0, 0.7f}, kBodyDisableGravity);
    for (int i = 1; i <= 10; ++i)
    {
        panel->MoveGlobalPosition(Vec3{0, 0, 0.1f * float(i)});
        Step(1);
    }
    // The box ends with its front at z = 1.25, which puts a pushed ball near 1.5. An untouched one
    // would still be at 0.7.
    EXPECT_GT(ball->GetGlobalPosition().z, 1.2f);
    EXPECT_EQ(scene.GetShapeBuildCount(), builds + 1) << "only the ball's shape";

    // New measures make that shape's native shape alone.
    last->SetDimensions(Vec3{1, 1, 1});
    // One build for the ball and one for the resized shape. The other nineteen shapes of the panel
    // are left alone.
    EXPECT_EQ(scene.GetShapeBuildCount(), builds + 2);
    // At y = 0.9 the ray passes over a box of half height 0.25 and meets one of half height 1, so
    // the new size is in effect.
    EXPECT_EQ(HitAt(19, 0.9f), last);

    // An actor released while its moved shapes wait for the next query leaves nothing for it.
    panel->GetShape(3)->SetLocalPose(Pose{Vec3{3, 2, 0}, Quat{}});
    scene.ReleaseActor(*panel);
    EXPECT_EQ(HitAt(3, 2), nullptr);
    Step(1);
}

TEST_F(PhysicsKitTest, ShapesReleasedFromAnActorLeaveTheOthersInTheirOrder)
{
    Actor* panel = AddPanel(12);
    ASSERT_NE(panel, nullptr);
    // The pointers are kept in the order of creation, so that shapes can be named by their first
    // place after others have gone.
    std::vector<Shape*> made;
    for (size_t i = 0; i < panel->GetShapeCount(); ++i)
        made.push_back(panel->GetShape(i));
    // The x positions of the shapes in their order. The shapes stand at different x, so the list
    // tells the order apart even after they are made anew.
    auto placesOf = [&](const Actor& actor) {
        std::vector<float> places;
        for (size_t i = 0; i < actor.GetShapeCount(); ++i)
            places.push_back(actor.GetShape(i)->GetLocalPose().position.x);
        return places;
    };

    // The first, two in the middle and the last go; two are added, one moves and one grows, all before
    // the actor's shapes are asked for again.
    for (int gone : {0, 5, 6, 11})
        panel->ReleaseShape(*made[gone]);
    ShapeDesc added = Box(Vec3{0.25f, 0.25f, 0.25f});
    added.localPose.position = Vec3{20, 0, 0};
    Shape* first = panel->CreateShape(added);
    added.localPose.position = Vec3{21, 0, 0};
    Shape* second = panel->CreateShape(added);
    made[8]->SetLocalPose(Pose{Vec3{8, 3, 0}, Quat{}});
    made[3]->SetDimensions(Vec3{0.25f, 1, 0.25f});
    // The shapes that stay close up without changing places, and the new ones follow in the order
    // they were made. Moving or resizing a shape does not change its place.
    const std::vector<Shape*> expected = {made[1], made[2], made[3], made[4], made[7], made[8], made[9], made[10], first, second};
    ASSERT_EQ(panel->GetShapeCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(panel->GetShape(i), expected[i]) << "shape " << i;
    for (int gone : {0, 5, 6, 11})
        EXPECT_EQ(HitAt(float(gone), 0), nullptr) << "released box " << gone;
    // Boxes 3 and 8 are missing here because they were edited; they are looked for at their new
    // extents below.
    for (int kept : {1, 2, 4, 7, 9, 10})
        EXPECT_EQ(HitAt(float(kept), 0), made[kept]) << "box " << kept;
    EXPECT_EQ(HitAt(8, 3), made[8]);
    EXPECT_EQ(HitAt(8, 0), nullptr);
    // The ray at 0.9 would miss the first half height of 0.25 and meets the new one of 1.
    EXPECT_EQ(HitAt(3, 0.9f), made[3]);
    EXPECT_EQ(HitAt(20, 0), first);
    EXPECT_EQ(HitAt(21, 0), second);

    // Each shape in turn released and made anew at the end, as colliders are moved onto a new body:
    // the shapes come back in the order they had, and each is found where it is.
    const std::vector<float> places = placesOf(*panel);
    for (size_t i = 0; i < places.size(); ++i)
    {
        // Releasing the first shape moves the next one to the front, so place 0 is the right one
        // in each round. After ten rounds the list has turned round once.
        Shape* shape = panel->GetShape(0);
        // Size and pose are copied out before the release, since the shape cannot be asked
        // afterwards.
        ShapeDesc again = Box(shape->GetDimensions());
        again.localPose = shape->GetLocalPose();
        panel->ReleaseShape(*shape);
        ASSERT_NE(panel->CreateShape(again), nullptr);
    }
    EXPECT_EQ(placesOf(*panel), places);
    for (size_t i = 0; i < panel->GetShapeCount(); ++i)
    {
        const Pose pose = panel->GetShape(i)->GetLocalPose();
        EXPECT_EQ(HitAt(pose.position.x, pose.position.y), panel->GetShape(i)) << "shape " << i;
    }
}

TEST_F(PhysicsKitTest, ABodyLeftWithOnlyTriggersPassesThroughBodies)
{
    // A kinematic body with a box and a trigger zone sweeps along x through a ball before each.
    BodyDesc body;
    body.flags = kBodyKinematic | kBodyDisableGravity;
    ActorDesc desc;
    desc.body = &body;
    desc.shapes.push_back(Box(Vec3{0.5f, 0.5f, 0.5f}));
    ShapeDesc zone = Box(Vec3{0.5f, 0.5f, 0.5f});
    zone.flags = kShapeTrigger;
    zone.localPose.position = Vec3{0, 0, 3};
    desc.shapes.push_back(zone);
    Actor* sweeper = scene.CreateActor(desc);
    ASSERT_NE(sweeper, nullptr);
    // Sweeps the body from x = 0 to x = 4 past a fresh ball at x = 2 and returns where the ball
    // ends. The z chooses what meets it: 0 is the row of the box and 3 that of the zone. A pushed
    // ball ends beyond 3, an untouched one stays at 2.
    auto sweep = [&](float z) {
        Actor* ball = AddDynamic(Sphere(0.25f), Vec3{2, 0, z}, kBodyDisableGravity);
        // A teleport brings the body back to the start, as the earlier sweep left it at x = 4.
        sweeper->SetGlobalPosition(Vec3{0, 0, 0});
        for (int i = 1; i <= 10; ++i)
        {
            sweeper->MoveGlobalPosition(Vec3{0.4f * float(i), 0, 0});
            Step(1);
        }
        const float x = ball->GetGlobalPosition().x;
        // The ball is removed so that the next sweep of the same row finds it free.
        scene.ReleaseActor(*ball);
        return x;
    };
    EXPECT_GT(sweep(0), 3.0f) << "the box pushes";
    // With the box released only the trigger is left: nothing is pushed. The trigger made a solid box
    // pushes, and made a trigger again does not.
    sweeper->ReleaseShape(*sweeper->GetShape(0));
    EXPECT_NEAR(sweep(3), 2.0f, 1e-4f);
    // With the box released the zone has become shape 0, so this turns the zone into a solid box.
    sweeper->GetShape(0)->SetFlag(kShapeTrigger, false);
    EXPECT_GT(sweep(3), 3.0f);
    sweeper->GetShape(0)->SetFlag(kShapeTrigger, true);
    EXPECT_NEAR(sweep(3), 2.0f, 1e-4f);
}

TEST_F(PhysicsKitTest, InvalidDescriptionsAreReportedAndRefused)
{
    ShapeDesc negative = Box(Vec3{-1, 1, 1});
    EXPECT_EQ(AddStatic(negative, Vec3{}), nullptr);
    // Groups are selected by bits of a 32-bit mask, so 31 is the last one and 32 is refused.
    EXPECT_EQ(AddStatic(Sphere(0.5f, 32), Vec3{}), nullptr);
    EXPECT_EQ(AddStatic(Sphere(0.5f), Vec3{NAN, 0, 0}), nullptr);
    // A refused description leaves no actor behind, not even an empty one.
    EXPECT_EQ(scene.GetActorCount(), 0u);
    Actor* actor = AddStatic(Sphere(0.5f), Vec3{});
    EXPECT_EQ(actor->CreateShape(Sphere(-1.0f)), nullptr);
    EXPECT_EQ(actor->GetShapeCount(), 1u);
    // Dimensions belong to boxes, so setting them on a sphere is refused with a status like a bad
    // value.
    actor->GetShape(0)->SetDimensions(Vec3{1, 1, 1});
    EXPECT_EQ(sdk.SetParameter(kParameterCount, 1.0f), platform::StatusCode::kInvalidArgument);
    // Three refused actors, one refused shape, the dimensions on a sphere and the parameter past
    // the last one make six.
    EXPECT_EQ(output.Count(), 6u);
    for (const auto& error : output.Reports())
        EXPECT_EQ(error.first, platform::StatusCode::kInvalidArgument);
    RaycastHit hit;
    // A direction of length zero is no ray and finds nothing, although the sphere lies ahead of
    // the origin.
    EXPECT_EQ(scene.RaycastClosestShape(Ray{{0, 0, -5}, {0, 0, 0}}, kAllShapes, hit, ~0u, 10.0f), nullptr);
}

TEST(PhysicsKit, MaterialsKeepTheirIndexAndTheDefaultStays)
{
    PhysicsSDK sdk;
    Scene* scene = sdk.CreateScene();
    ASSERT_NE(scene->GetMaterialFromIndex(0), nullptr);
    MaterialDesc slippery;
    slippery.dynamicFriction = 0.0f;
    slippery.flags = 16;
    Material* first = scene->CreateMaterial(slippery);
    Material* second = scene->CreateMaterial(slippery);
    EXPECT_EQ(first->GetMaterialIndex(), 1);
    EXPECT_EQ(second->GetMaterialIndex(), 2);
    scene->ReleaseMaterial(*first);
    EXPECT_EQ(scene->GetMaterialFromIndex(1), nullptr);
    // The index freed by the release is given out again, while the second material keeps index 2.
    // Shapes name their materials by index, so indices in use must not shift.
    EXPECT_EQ(scene->CreateMaterial(MaterialDesc{})->GetMaterialIndex(), 1);
    // The release of material 0 has no effect, so shapes that name no material always have one.
    scene->ReleaseMaterial(*scene->GetMaterialFromIndex(0));
    EXPECT_NE(scene->GetMaterialFromIndex(0), nullptr);
    MaterialDesc saved;
    second->SaveToDesc(saved);
    EXPECT_EQ(saved.flags, 16u);
    EXPECT_EQ(sdk.GetSceneCount(), 1u);
    sdk.ReleaseScene(*scene);
    EXPECT_EQ(sdk.GetSceneCount(), 0u);
}

TEST_F(PhysicsKitTest, FrictionOfTheMaterialsDecidesWhetherABoxSlides)
{
    MaterialDesc ice;
    // Only the way of combining is set. The minimum wins over the rubber's own mode when the two
    // meet.
    ice.frictionCombineMode = kCombineMin;
    MaterialDesc rubber;
    rubber.dynamicFriction = rubber.staticFriction = 1.0f;
    const uint16_t iceIndex = scene.CreateMaterial(ice)->GetMaterialIndex();
    const uint16_t rubberIndex = scene.CreateMaterial(rubber)->GetMaterialIndex();
    // The ground is rubber for both boxes, which leaves the box's own material as the only
    // difference between them.
    ShapeDesc ground = Box(Vec3{50, 0.5f, 50});
    ground.materialIndex = rubberIndex;
    AddStatic(ground, Vec3{0, -0.5f, 0});
    ShapeDesc icy = Box(Vec3{0.5f, 0.5f, 0.5f});
    icy.materialIndex = iceIndex;
    ShapeDesc grippy = icy;
    grippy.materialIndex = rubberIndex;
    Actor* sliding = AddDynamic(icy, Vec3{0, 0.5f, 0});
    Actor* stopping = AddDynamic(grippy, Vec3{0, 0.5f, 5});
    sliding->SetLinearVelocity(Vec3{2, 0, 0});
    stopping->SetLinearVelocity(Vec3{2, 0, 0});
    // In one second a box without friction covers 2 m. With friction 1 it stops after 2² / (2 ·
    // 9.81), about 0.2 m, so 0.6 separates the two clearly.
    Step(50);
    // Average combine: 0.5 against the rubber; ice meets rubber with no friction under the minimum.
    EXPECT_LT(stopping->GetGlobalPosition().x, 0.6f);
    EXPECT_GT(sliding->GetGlobalPosition().x, 0.6f);
}
}

namespace
{
// An octahedron of the given half size about the shape's origin.
SimpleTriangleMesh Octahedron(float a, std::vector<Vec3>& points, std::vector<uint32_t>& triangles)
{
    // Point 0 is the lower tip, point 5 the upper one, and points 1 to 4 form the ring between
    // them. The first four triangles meet in the lower tip and the last four in the upper, eight
    // in all.
    points = {{0, -a, 0}, {-a, 0, 0}, {0, 0, -a}, {a, 0, 0}, {0, 0, a}, {0, a, 0}};
    triangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 5, 2, 1, 5, 3, 2, 5, 4, 3, 5, 1, 4};
    SimpleTriangleMesh mesh;
    mesh.numVertices = uint32_t(points.size());
    mesh.numTriangles = uint32_t(triangles.size() / 3);
    mesh.pointStrideBytes = sizeof(Vec3);
    mesh.triangleStrideBytes = 3 * sizeof(uint32_t);
    // The mesh only points into the caller's vectors, so these must stay alive and unchanged until
    // a skeleton has been made from it.
    mesh.points = points.data();
    mesh.triangles = triangles.data();
    return mesh;
}
}

TEST_F(PhysicsKitTest, FastBodiesStopAtWallsOnlyWithCCDSkeletons)
{
    // A ball at 200 m/s moves 4 m a step: the 0.1 m wall lies between two of its poses.
    std::vector<Vec3> points;
    std::vector<uint32_t> triangles;
    CCDSkeleton* skeleton = sdk.CreateCCDSkeleton(Octahedron(0.1f, points, triangles));
    ASSERT_NE(skeleton, nullptr);
    struct Case
    {
        const char* name;
        bool skeleton;
        uint32_t flags;
        bool dynamicWall;
        bool stops;
    };
    // The first two rows show that the skeleton is what stops the ball at a static wall. The other
    // three show that a wall that is a body needs both the skeleton and the flag on the ball.
    const Case cases[] = {
        {"no skeleton, static wall", false, 0, false, false},
        {"skeleton, static wall", true, 0, false, true},
        {"skeleton, body wall", true, 0, true, false},
        {"skeleton and dynamic-dynamic flag, body wall", true, kShapeDynamicDynamicCCD, true, true},
        {"no skeleton, dynamic-dynamic flag, body wall", false, kShapeDynamicDynamicCCD, true, false},
    };
    float z = 0;
    for (const Case& c : cases)
    {
        // Each case has its own lane 10 further along z, so the walls and balls left by earlier
        // cases are out of the way.
        z += 10;
        const ShapeDesc wall = Box(Vec3{0.05f, 2, 2});
        // At 1000 kg against the ball's 1 kg, the body wall hardly moves when it is hit.
        Actor* wallActor = c.dynamicWall ? AddDynamic(wall, Vec3{0, 0, z}, kBodyDisableGravity, 1000.0f)
                                         : AddStatic(wall, Vec3{0, 0, z});
        ASSERT_NE(wallActor, nullptr) << c.name;
        ShapeDesc ball = Sphere(0.2f);
        ball.flags = c.flags;
        ball.ccdSkeleton = c.skeleton ? skeleton : nullptr;
        Actor* actor = AddDynamic(ball, Vec3{-2, 0, z}, kBodyDisableGravity);
        ASSERT_NE(actor, nullptr) << c.name;
        // The ball starts at x = -2, so its first step alone would take it to x = 2, beyond the
        // wall at 0. Three steps without a stop end at x = 10.
        actor->SetLinearVelocity(Vec3{200, 0, 0});
        Step(3);
        if (c.stops)
        {
            // Stopped where the skeleton touched, then pushed out by the contact.
            EXPECT_LT(actor->GetGlobalPosition().x, 0.0f) << c.name;
            EXPECT_LE(actor->GetLinearVelocity().x, 1.0f) << c.name;
        }
        else
            EXPECT_GT(actor->GetGlobalPosition().x, 5.0f) << c.name;
    }
    // Three of the five cases give their ball the skeleton. The balls are still in the scene, so
    // each holds one reference.
    EXPECT_EQ(skeleton->GetReferenceCount(), 3);
}

TEST_F(PhysicsKitTest, BodiesWithCCDSkeletonsRestAndSlideOnTheGroundAsOthersDo)
{
    // Skeletons lie inside their shapes: on the ground they touch nothing, so the contacts alone act.
    std::vector<Vec3> points;
    std::vector<uint32_t> triangles;
    // At 0.25 the skeleton is half as large as the box's half size of 0.5, so it stays 0.25 above
    // the ground while the box rests.
    CCDSkeleton* skeleton = sdk.CreateCCDSkeleton(Octahedron(0.25f, points, triangles));
    ASSERT_NE(skeleton, nullptr);
    AddStatic(Box(Vec3{50, 0.5f, 50}), Vec3{0, -0.5f, 0});
    // The two boxes start at the same height and ten units apart, so they run through the same
    // motion without meeting.
    Actor* plain = AddDynamic(Box(Vec3{0.5f, 0.5f, 0.5f}), Vec3{-5, 2, 0});
    ShapeDesc withSkeleton = Box(Vec3{0.5f, 0.5f, 0.5f});
    withSkeleton.ccdSkeleton = skeleton;
    withSkeleton.flags = kShapeDynamicDynamicCCD;
    Actor* continuous = AddDynamic(withSkeleton, Vec3{5, 2, 0});
    // In 1.2 s both boxes drop the 1.5 to the ground and settle before they are pushed.
    Step(60);
    for (Actor* actor : {plain, continuous})
        actor->SetLinearVelocity(Vec3{0, 0, 3});
    Step(10);
    EXPECT_NEAR(continuous->GetGlobalPosition().y, plain->GetGlobalPosition().y, 1e-3f);
    EXPECT_NEAR(continuous->GetGlobalPosition().z, plain->GetGlobalPosition().z, 1e-3f);
    // Guards against both boxes having stuck, which the comparison alone would accept.
    EXPECT_GT(continuous->GetGlobalPosition().z, 0.1f);
    EXPECT_NEAR(continuous->GetGlobalPosition().y, 0.5f, 0.02f);
}

TEST_F(PhysicsKitTest, CCDSkeletonsAreCheckedAndReleasedOnlyWhenNoShapeUsesThem)
{
    std::vector<Vec3> points;
    std::vector<uint32_t> triangles;
    const SimpleTriangleMesh good = Octahedron(0.5f, points, triangles);
    struct Case
    {
        const char* name;
        SimpleTriangleMesh mesh;
    };
    // Each case begins as a copy of the good mesh and has one thing spoiled, so each refusal has
    // one cause. The copies share the good mesh's arrays.
    std::vector<Case> cases(6, Case{"", good});
    cases[0].name = "no triangles";
    cases[0].mesh.numTriangles = 0;
    cases[1].name = "short point stride";
    // Three floats take 12 bytes, so with a stride of 8 neighbouring points would overlap. The
    // same holds for the three indices of a triangle.
    cases[1].mesh.pointStrideBytes = 8;
    cases[2].name = "short triangle stride";
    cases[2].mesh.triangleStrideBytes = 8;
    cases[3].name = "a flag";
    cases[3].mesh.flags = 2;
    cases[4].name = "an index past the points";
    // With five vertices the valid indices are 0 to 4, but the upper triangles use 5.
    cases[4].mesh.numVertices = 5;
    std::vector<Vec3> notFinite = points;
    notFinite[2].y = NAN;
    cases[5].name = "a point that is not finite";
    // The spoiled points are a separate vector, so the other cases and the good mesh keep their
    // finite values.
    cases[5].mesh.points = notFinite.data();
    for (const Case& c : cases)
        EXPECT_EQ(sdk.CreateCCDSkeleton(c.mesh), nullptr) << c.name;
    // One status for each refused mesh.
    EXPECT_EQ(output.Count(), cases.size());
    EXPECT_EQ(sdk.GetCCDSkeletonCount(), 0u);

    CCDSkeleton* first = sdk.CreateCCDSkeleton(good);
    CCDSkeleton* second = sdk.CreateCCDSkeleton(good);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetVertices().size(), 6u);
    // The triangles are read back as the flat list of indices that went in, in the same order.
    EXPECT_EQ(first->GetTriangles(), triangles);
    ShapeDesc ball = Sphere(1.0f);
    ball.ccdSkeleton = first;
    Actor* actor = AddDynamic(ball, Vec3{});
    Shape* shape = actor->GetShape(0);
    EXPECT_EQ(shape->GetCCDSkeleton(), first);
    // Release is refused while a shape refers to the skeleton, which would otherwise be left with
    // a dangling pointer.
    EXPECT_EQ(sdk.ReleaseCCDSkeleton(*first), platform::StatusCode::kInvalidOperation);
    // Replacing the skeleton moves the reference: the first falls to 0 and may go, and the second
    // rises to 1 and is held.
    shape->SetCCDSkeleton(second);
    EXPECT_EQ(first->GetReferenceCount(), 0);
    EXPECT_EQ(second->GetReferenceCount(), 1);
    EXPECT_TRUE(sdk.ReleaseCCDSkeleton(*first).IsOk());
    EXPECT_EQ(sdk.ReleaseCCDSkeleton(*second), platform::StatusCode::kInvalidOperation);
    // Releasing the shape gives its reference back, after which the second skeleton can be
    // released too.
    actor->ReleaseShape(*shape);
    EXPECT_EQ(second->GetReferenceCount(), 0);
    EXPECT_TRUE(sdk.ReleaseCCDSkeleton(*second).IsOk());
    EXPECT_EQ(sdk.GetCCDSkeletonCount(), 0u);
}
