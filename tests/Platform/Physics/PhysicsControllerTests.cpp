/*
 * Capsule controllers and wheel shapes are driven through the physics kit and judged by where they
 * end up and what they report. The base fixture makes a scene with a floor, and its helpers add
 * boxes and controllers and walk a controller over them. A controller moves within the call to
 * Move, without a scene step, while the cars of the derived wheel fixture advance by Simulate
 * followed by FetchResults. Hits arrive in a log object handed over at creation, and refused
 * values are counted by their status texts, so the recorder has to exist before the calls it
 * watches.
 */
#include "Platform/Physics/PhysicsKit.h"
#include "tests/support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace physics;

namespace
{
// The value serves both as the scene's step limit and as the time given to Simulate, so one pass
// of the wheel fixture's Step covers 0.02 s.
constexpr float kControllerStep = 1.0f / 50.0f;

// The whole text has to match. A message with one more word counts as zero, so the tests that use
// this also pin the wording of the statuses.
int CountOf(const StatusRecorder& statuses, const std::string& text)
{
    int count = 0;
    for (const std::string& reported : statuses.Texts())
        count += reported == text ? 1 : 0;
    return count;
}

// Both callbacks append a copy of the hit and return 0. The log grows over successive moves, so a
// test that looks at one move alone clears it first.
class HitLog : public ControllerHitReport
{
public:
    uint32_t OnShapeHit(const ControllerShapeHit& hit) override
    {
        shapes.push_back(hit);
        return 0;
    }
    uint32_t OnControllerHit(const ControllersHit& hit) override
    {
        controllers.push_back(hit);
        return 0;
    }
    std::vector<ControllerShapeHit> shapes;
    std::vector<ControllersHit> controllers;
};

// A floor whose top is y = 0, with walls, steps and ramps added per test.
class PhysicsControllerTest : public ::testing::Test
{
protected:
    // The scene belongs to the SDK object and is held here by reference. Members are initialised
    // in the order of their declaration, so sdk has to stay declared before scene.
    PhysicsControllerTest() : scene(*sdk.CreateScene())
    {
        scene.SetGravity(Vec3{0, -9.81f, 0});
        scene.SetTiming(SceneTiming{kControllerStep, 8, true});
        // The centre at -0.5 with a half height of 0.5 puts the top face at y = 0, the level from
        // which the expected heights in these tests are counted.
        floor = AddStaticBox(Vec3{0, -0.5f, 0}, Vec3{50, 0.5f, 50});
    }

    Shape* AddStaticBox(Vec3 position, Vec3 halfExtents, Quat orientation = {}, uint16_t group = 0)
    {
        ShapeDesc shape;
        shape.halfExtents = halfExtents;
        shape.group = group;
        ActorDesc desc;
        // No body is set in the description, which makes the actor static.
        desc.shapes.push_back(shape);
        desc.globalPose.position = position;
        desc.globalPose.orientation = orientation;
        Actor* actor = scene.CreateActor(desc);
        // A refused description gives null here, so a caller that dereferences the result relies
        // on its box being valid.
        return actor != nullptr ? actor->GetShape(0) : nullptr;
    }

    // A capsule of radius 0.3 and total height 2 standing on the floor at (x, z).
    Controller* AddController(float x, float z, HitLog* log = nullptr, float slopeLimit = 0.70710677f)
    {
        CapsuleControllerDesc desc;
        // Half of the total height of 2 is 1.0, and the skin is added so that the capsule starts
        // one skin above the floor instead of touching it.
        desc.position = ExtendedVec3{x, 1.0 + kSkin, z};
        desc.radius = 0.3f;
        // The height is that of the straight part between the two caps: 1.4 + 2 · 0.3 = 2 in
        // total.
        desc.height = 1.4f;
        desc.skinWidth = kSkin;
        desc.stepOffset = 0.3f;
        // The limit is the cosine of the steepest angle that can be climbed. The default 0.7071
        // stands for 45 degrees: a 20 degree ramp (0.94) passes and a 60 degree ramp (0.5) does
        // not.
        desc.slopeLimit = slopeLimit;
        desc.hitReport = log;
        return manager.CreateController(scene, desc);
    }

    // Walks by `step` per move with gravity's fall, `count` moves.
    uint32_t Walk(Controller& controller, Vec3 step, int count, uint32_t groups = 0xFFFFFFFFu)
    {
        // The result holds the flags of the last move alone, and 0 if count is 0. A test that
        // needs what happened on the way calls this with a count of 1 and joins the flags itself.
        uint32_t flags = 0;
        for (int i = 0; i < count; ++i)
            flags = controller.Move(Vec3{step.x, step.y - 0.1f, step.z}, groups, 0.0f);
        return flags;
    }

    static constexpr float kSkin = 0.08f;
    // Destruction runs in reverse order, so the manager goes while the SDK and its scene still
    // exist.
    PhysicsSDK sdk;
    Scene& scene;
    ControllerManager manager;
    Shape* floor = nullptr;
};

TEST_F(PhysicsControllerTest, StandsOnTheFloorAndReportsContactBelow)
{
    HitLog log;
    Controller* controller = AddController(0, 0, &log);
    ASSERT_NE(controller, nullptr);
    // The controller is lifted 1.92 above its resting height of 1.08. At 0.2 a move the floor is
    // met on about the tenth move, and the limit of 40 keeps a missed contact from looping for
    // ever.
    controller->SetPosition(ExtendedVec3{0, 3, 0});
    uint32_t flags = 0;
    for (int i = 0; i < 40 && (flags & kControllerCollisionDown) == 0; ++i)
        flags = controller->Move(Vec3{0, -0.2f, 0}, 0xFFFFFFFFu, 0.0f);
    // Equality, not a bit test: a fall straight down must not raise the flags for the sides or the
    // top as well.
    EXPECT_EQ(flags, uint32_t(kControllerCollisionDown));
    EXPECT_NEAR(controller->GetPosition().y, 1.0 + kSkin, 0.01);
    EXPECT_EQ(controller->GetFilteredPosition().y, controller->GetPosition().y);
    EXPECT_NEAR(controller->GetActor().GetGlobalPosition().y, 1.0f + kSkin, 0.01f) << "its actor follows";
    ASSERT_FALSE(log.shapes.empty());
    const ControllerShapeHit& hit = log.shapes.back();
    EXPECT_EQ(hit.shape, floor);
    EXPECT_EQ(hit.controller, controller);
    EXPECT_NEAR(hit.worldNormal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(hit.worldPosition.y, 0.0, 0.01);
    EXPECT_NEAR(hit.direction.y, -1.0f, 1e-5f);
    // The hit carries the length that was asked for, 0.2, although the last move was cut short by
    // the floor.
    EXPECT_NEAR(hit.length, 0.2f, 1e-5f);

    // A move upward leaves the floor without touching anything.
    log.shapes.clear();
    // The flags are 0 when a move meets nothing, even though the controller stood on the floor
    // when the move began.
    EXPECT_EQ(controller->Move(Vec3{0, 0.5f, 0}, 0xFFFFFFFFu, 0.0f), 0u);
    EXPECT_NEAR(controller->GetPosition().y, 1.5 + kSkin, 0.01);
    EXPECT_TRUE(log.shapes.empty());
}

TEST_F(PhysicsControllerTest, SlidesAlongAWall)
{
    HitLog log;
    // The box reaches from x = 1 to x = 2 and is far longer in z than the walk, so the capsule
    // cannot get round its end.
    Shape* wall = AddStaticBox(Vec3{1.5f, 1, 0}, Vec3{0.5f, 1, 20});
    Controller* controller = AddController(0, 0, &log);
    ASSERT_NE(controller, nullptr);
    uint32_t flags = 0;
    // Walk returns the flags of its last move, so twenty walks of one move are joined here. The
    // whole path asks for x = 2 and z = 2.
    for (int i = 0; i < 20; ++i)
        flags |= Walk(*controller, Vec3{0.1f, 0, 0.1f}, 1);
    EXPECT_NE(flags & kControllerCollisionSides, 0u);
    EXPECT_NE(flags & kControllerCollisionDown, 0u);
    const ExtendedVec3 p = controller->GetPosition();
    // The face is at x = 1 and the radius is 0.3, so the axis of the capsule can come no nearer
    // than x = 0.7.
    EXPECT_LT(p.x, 1.0 - 0.3 + 1e-3) << "the capsule stays out of the wall";
    EXPECT_GT(p.x, 0.5);
    EXPECT_NEAR(p.z, 2.0, 0.05) << "the move along the wall is kept whole";
    EXPECT_NEAR(p.y, 1.0 + kSkin, 0.02);
    // The floor is hit as well, so the log is searched for the wall. Its normal points out of the
    // wall towards the capsule, along -x.
    bool wallHit = false;
    for (const ControllerShapeHit& hit : log.shapes)
        wallHit = wallHit || (hit.shape == wall && hit.worldNormal.x < -0.9f);
    EXPECT_TRUE(wallHit);
}

TEST_F(PhysicsControllerTest, ClimbsStepsUpToTheStepOffset)
{
    struct Case
    {
        float height;
        bool climbs;
    };
    // The step offset of the controller is 0.3, so one height lies below it and one above.
    for (const Case c : {Case{0.2f, true}, Case{0.5f, false}})
    {
        SCOPED_TRACE(c.height);
        // The centre at half the height sets the box on the floor. Its near face is at x = 2 and
        // its far face at x = 4.
        Shape* step = AddStaticBox(Vec3{3, c.height * 0.5f, 0}, Vec3{1, c.height * 0.5f, 5});
        Controller* controller = AddController(0, 0);
        // Eighty moves of 0.05 ask for x = 4, so a walk that ends before 1.7 was stopped by the
        // face and did not merely run out of moves.
        Walk(*controller, Vec3{0.05f, 0, 0}, 80);
        const ExtendedVec3 p = controller->GetPosition();
        if (c.climbs)
        {
            EXPECT_GT(p.x, 2.5);
            // On the step of 0.2 the centre comes to 1.0 + 0.2 + 0.08 = 1.28.
            EXPECT_NEAR(p.y, 1.0 + c.height + kSkin, 0.03);
        }
        else
        {
            EXPECT_LT(p.x, 2.0 - 0.3 + 1e-3);
            EXPECT_NEAR(p.y, 1.0 + kSkin, 0.03);
        }
        // Controller and step are both removed, because the next case puts its own in the same
        // places.
        manager.ReleaseController(*controller);
        scene.ReleaseActor(step->GetActor());
    }
}

TEST_F(PhysicsControllerTest, WalksGentleSlopesAndStopsAtSteepOnes)
{
    struct Case
    {
        float degrees;
        bool climbs;
    };
    for (const Case c : {Case{20, true}, Case{60, false}})
    {
        SCOPED_TRACE(c.degrees);
        // A ramp rising along +x from x = 1.
        const float angle = c.degrees * 3.14159265f / 180.0f;
        const float length = 6.0f;
        // A turn by the angle about z is the quaternion with sin and cos of half the angle in z
        // and w.
        const Quat tilt{0, 0, std::sin(angle * 0.5f), std::cos(angle * 0.5f)};
        // The centre lies half the ramp's length up the slope from (1, 0), lowered by about the
        // half thickness so that the top face starts near floor level. At 20 degrees that is
        // roughly (3.82, 0.98).
        const Vec3 center{1 + std::cos(angle) * length * 0.5f, std::sin(angle) * length * 0.5f - 0.05f, 0};
        Shape* ramp = AddStaticBox(center, Vec3{length * 0.5f, 0.05f, 5}, tilt);
        Controller* controller = AddController(0, 0);
        Walk(*controller, Vec3{0.05f, 0, 0}, 60);
        const ExtendedVec3 p = controller->GetPosition();
        if (c.climbs)
        {
            EXPECT_GT(p.x, 2.0);
            EXPECT_GT(p.y, 1.0 + kSkin + 0.3) << "it went up the ramp";
        }
        else
        {
            // The bound is the step offset of 0.3 with 0.05 to spare: the foot of the ramp may be
            // taken as a step, but nothing beyond it may be climbed.
            EXPECT_LT(p.y, 1.0 + kSkin + 0.35) << "at most a step up the steep ramp";
            EXPECT_LT(p.x, 1.5);
        }
        manager.ReleaseController(*controller);
        scene.ReleaseActor(ramp->GetActor());
    }
}

TEST_F(PhysicsControllerTest, ControllersMeetEachOtherAndGroupsAndCollisionSwitchFilter)
{
    HitLog log;
    // The log is given to the first controller alone, so each hit in it comes from that
    // controller's own moves.
    Controller* a = AddController(0, 0, &log);
    Controller* b = AddController(1.5f, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(manager.GetControllerCount(), 2u);
    EXPECT_EQ(manager.FindController(b->GetActor()), b);
    Walk(*a, Vec3{0.1f, 0, 0}, 20);
    // The walk asks for x = 2, but the two radii of 0.3 keep the axes 0.6 apart, which leaves 1.5
    // - 0.6 = 0.9.
    EXPECT_LT(a->GetPosition().x, 1.5 - 0.6 + 1e-3) << "the other capsule blocks";
    ASSERT_FALSE(log.controllers.empty());
    EXPECT_EQ(log.controllers.front().controller, a);
    EXPECT_EQ(log.controllers.front().other, b);
    for (const ControllerShapeHit& hit : log.shapes)
        EXPECT_NE(&hit.shape->GetActor(), &b->GetActor()) << "a controller is not reported as a shape";

    // A wall of group 5 stops only moves that include group 5.
    AddStaticBox(Vec3{0, 1, -2}, Vec3{5, 1, 0.5f}, Quat{}, 5);
    // The wall spans z from -2.5 to -1.5, and x = -3 keeps this controller clear of the two that
    // met before.
    Controller* c = AddController(-3, 0);
    // The groups are a mask in which bit n admits group n. With bit 5 cleared the wall is passed,
    // while the floor of group 0 still carries the capsule.
    Walk(*c, Vec3{0, 0, -0.1f}, 20, ~(1u << 5));
    EXPECT_LT(c->GetPosition().z, -2.0);
    c->SetPosition(ExtendedVec3{-3, 1.0 + kSkin, 0});
    Walk(*c, Vec3{0, 0, -0.1f}, 20);
    // With the full mask the walk ends a radius short of the near face, at about z = -1.2.
    EXPECT_GT(c->GetPosition().z, -1.5 + 0.3 - 1e-3);
    // Collisions switched off: through the wall and the floor alike.
    c->SetCollision(false);
    // The whole displacement is applied in one move and no flag is raised. The centre drops by 1
    // from 1.08 to 0.08, into the floor.
    EXPECT_EQ(c->Move(Vec3{0, -1, -2}, 0xFFFFFFFFu, 0.0f), 0u);
    EXPECT_NEAR(c->GetPosition().y, kSkin, 0.02);
}

TEST_F(PhysicsControllerTest, RefusesInvalidValuesAndReleasesItsActor)
{
    StatusRecorder statuses;
    // The count is taken relative to what is there already, since the floor is an actor too.
    const size_t actors = scene.GetActorCount();
    CapsuleControllerDesc desc;
    // Each entry spoils one field of a default description. That description is valid as it
    // stands, which the creation after the loop confirms, so a refusal can come only from the
    // spoiled field.
    const std::vector<std::pair<const char*, void (*)(CapsuleControllerDesc&)>> broken = {
        {"no radius", [](CapsuleControllerDesc& d) { d.radius = 0; }},
        {"negative height", [](CapsuleControllerDesc& d) { d.height = -1; }},
        {"slope above 1", [](CapsuleControllerDesc& d) { d.slopeLimit = 2; }},
        {"x up", [](CapsuleControllerDesc& d) { d.upDirection = 0; }},
        {"nan position", [](CapsuleControllerDesc& d) { d.position.y = std::nan(""); }},
    };
    for (const auto& [name, breakIt] : broken)
    {
        SCOPED_TRACE(name);
        CapsuleControllerDesc copy = desc;
        breakIt(copy);
        EXPECT_EQ(manager.CreateController(scene, copy), nullptr);
    }
    // One report for each broken description, no more and no fewer.
    EXPECT_EQ(CountOf(statuses, "Controller description is not valid"), int(broken.size()));
    EXPECT_EQ(scene.GetActorCount(), actors);

    Controller* controller = manager.CreateController(scene, desc);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(scene.GetActorCount(), actors + 1);
    // The setters refuse with a status of their own, and a move with a NaN returns no flags. Each
    // of the three texts is expected once.
    controller->SetRadius(-1);
    controller->SetHeight(std::nanf(""));
    EXPECT_EQ(controller->Move(Vec3{std::nanf(""), 0, 0}, ~0u, 0), 0u);
    EXPECT_EQ(CountOf(statuses, "Controller radius is not valid"), 1);
    EXPECT_EQ(CountOf(statuses, "Controller height is not valid"), 1);
    EXPECT_EQ(CountOf(statuses, "Controller move is not valid"), 1);
    controller->SetRadius(0.7f);
    controller->SetHeight(0.2f);
    // Valid sizes reach the capsule shape of the controller's actor, so queries and contacts work
    // with the new measures.
    EXPECT_EQ(controller->GetActor().GetShape(0)->GetRadius(), 0.7f);
    EXPECT_EQ(controller->GetActor().GetShape(0)->GetHeight(), 0.2f);
    // Releasing the controller also releases the actor it made for itself, which brings the count
    // back to the starting value.
    manager.ReleaseController(*controller);
    EXPECT_EQ(scene.GetActorCount(), actors);
    EXPECT_EQ(manager.GetControllerCount(), 0u);
}

// ---------------------------------------------------------------------------------------------------

class PhysicsWheelTest : public PhysicsControllerTest
{
protected:
    // A 0.4 × 0.2 × 0.8 box of `mass` whose corners carry four wheels of radius 0.25 and travel 0.3.
    Actor* AddCar(float mass, float spring, float damper, TireFunctionDesc lateral)
    {
        ShapeDesc chassis;
        chassis.halfExtents = {0.4f, 0.1f, 0.8f};
        ActorDesc desc;
        desc.shapes.push_back(chassis);
        // The chassis is shape 0, and the loops append the wheels as shapes 1 to 4, with x
        // changing slowest: (-0.4, -0.7), (-0.4, 0.7), (0.4, -0.7), (0.4, 0.7). The tests address
        // the wheels by these indices.
        for (float x : {-0.4f, 0.4f})
        {
            for (float z : {-0.7f, 0.7f})
            {
                ShapeDesc wheel;
                wheel.type = kShapeWheel;
                wheel.radius = 0.25f;
                wheel.suspensionTravel = 0.3f;
                wheel.suspension = SpringDesc{spring, damper, 0};
                wheel.lateralTireForceFunction = lateral;
                wheel.longitudalTireForceFunction = TireFunctionDesc{1, 20000, 2, 10000, 1};
                wheel.wheelFlags = kWheelInputLateralSlipVelocity | kWheelInputLongitudalSlipVelocity;
                wheel.localPose.position = {x, 0, z};
                desc.shapes.push_back(wheel);
            }
        }
        // The description holds a pointer to the body, so the body has to live until CreateActor
        // has returned.
        BodyDesc body;
        body.mass = mass;
        desc.body = &body;
        // With the springs at full length the origin would stand at 0.25 + 0.3 = 0.55, so the car
        // starts with its wheels 0.05 clear of the floor.
        desc.globalPose.position = {0, 0.6f, 0};
        return scene.CreateActor(desc);
    }

    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            scene.Simulate(kControllerStep);
            scene.FetchResults();
        }
    }
};

TEST_F(PhysicsWheelTest, SettlesWhereTheSpringsCarryItsWeight)
{
    const float mass = 40.0f, spring = 4000.0f;
    Actor* car = AddCar(mass, spring, 400.0f, TireFunctionDesc{1, 20000, 2, 10000, 1});
    ASSERT_NE(car, nullptr);
    EXPECT_FLOAT_EQ(car->GetMass(), mass) << "wheels add no mass";
    Step(150);
    // Each spring carries a quarter of the weight.
    const float compression = mass * 9.81f / (4 * spring);
    // The compression is 40 · 9.81 / (4 · 4000) = 0.0245, so the car rests at about 0.5255.
    EXPECT_NEAR(car->GetGlobalPosition().y, 0.25f + 0.3f - compression, 0.01f);
    EXPECT_NEAR(car->GetLinearVelocity().y, 0.0f, 0.02f);
    WheelContactData contact;
    Shape* wheel = car->GetShape(1);
    EXPECT_EQ(wheel->GetContact(contact), floor);
    for (size_t i = 1; i <= 4; ++i)
    {
        WheelContactData each;
        ASSERT_EQ(car->GetShape(i)->GetContact(each), floor);
        EXPECT_NEAR(each.contactForce, mass * 9.81f / 4, 5.0f) << "each wheel carries a quarter";
    }
    EXPECT_NEAR(contact.contactPoint.y, 0.0f, 2e-3f);
    EXPECT_NEAR(contact.contactNormal.y, 1.0f, 1e-4f);
    // The contact position counts how far the suspension is still extended, about 0.2755 of its
    // 0.3.
    EXPECT_NEAR(contact.contactPosition, 0.3f - compression, 0.01f);
    // Twice the radius: the suspension travel does not enlarge the bounds.
    EXPECT_EQ(wheel->GetWorldBounds().maximum.y - wheel->GetWorldBounds().minimum.y, 0.5f) << "bounds of the wheel";

    // A released wheel is gone from the car; the floor released, the wheels left keep no contact with it.
    car->ReleaseShape(*car->GetShape(4));
    // The chassis and three wheels are left. The wheel held in the pointer above is shape 1 and
    // stays valid.
    ASSERT_EQ(car->GetShapeCount(), 4u);
    // No step follows before the contacts are read, so the release itself has to clear them.
    scene.ReleaseActor(floor->GetActor());
    for (size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(car->GetShape(i)->GetContact(contact), nullptr) << "wheel " << i;
    // The shape went with its actor, so the fixture must not keep the pointer.
    floor = nullptr;

    // Lifted clear of the floor, no wheel touches.
    car->SetGlobalPosition(Vec3{0, 5, 0});
    car->WakeUp(1);
    Step(1);
    EXPECT_EQ(wheel->GetContact(contact), nullptr);
}

TEST_F(PhysicsWheelTest, TiresResistSlidingSidewaysAndRollFreely)
{
    struct Case
    {
        const char* name;
        TireFunctionDesc lateral;
        bool grips;
    };
    // The two cases differ in the last value alone, the stiffness factor, where 0 takes the
    // sideways force away.
    const Case cases[] = {{"sideways grip", TireFunctionDesc{1, 20000, 2, 10000, 1}, true},
                          {"no sideways grip", TireFunctionDesc{1, 20000, 2, 10000, 0}, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Actor* car = AddCar(40.0f, 4000.0f, 400.0f, c.lateral);
        // One second lets the car settle on its springs, so the tires carry load when the push
        // comes.
        Step(50);
        car->SetLinearVelocity(Vec3{3, 0, 3});
        Step(25);
        const Vec3 v = car->GetLinearVelocity();
        if (c.grips)
        {
            EXPECT_NEAR(v.x, 0.0f, 0.1f) << "the sideways slide is stopped";
            EXPECT_GT(v.z, 2.5f) << "rolling forward goes on";
            // Rolling without slip turns the axle at speed over radius: 3 / 0.25 = 12 radians a
            // second.
            EXPECT_NEAR(car->GetShape(1)->GetAxleSpeed(), v.z / 0.25f, 0.5f) << "the axle turns with the rolling";
        }
        else
        {
            EXPECT_GT(v.x, 2.5f) << "without sideways grip the slide goes on";
        }
        scene.ReleaseActor(*car);
    }
}

TEST_F(PhysicsWheelTest, SettersTakeWheelValuesOnlyOnWheels)
{
    StatusRecorder statuses;
    Actor* car = AddCar(10.0f, 1000.0f, 100.0f, TireFunctionDesc{});
    Shape* wheel = car->GetShape(1);
    Shape* chassis = car->GetShape(0);
    wheel->SetRadius(0.5f);
    wheel->SetSuspensionTravel(0.2f);
    wheel->SetSuspension(SpringDesc{1, 2, 0.5f});
    wheel->SetLateralTireForceFunction(TireFunctionDesc{2, 3, 4, 5, 6});
    wheel->SetInverseWheelMass(100000.0f);
    EXPECT_EQ(wheel->GetRadius(), 0.5f);
    EXPECT_EQ(wheel->GetSuspensionTravel(), 0.2f);
    EXPECT_EQ(wheel->GetSuspension().targetValue, 0.5f);
    EXPECT_EQ(wheel->GetLateralTireForceFunction().stiffnessFactor, 6.0f);
    EXPECT_EQ(wheel->GetInverseWheelMass(), 100000.0f);
    // Valid values pass without a status, so the counts that follow stem from the refused calls.
    EXPECT_EQ(statuses.Count(), 0u);

    chassis->SetSuspensionTravel(1);
    wheel->SetSuspensionTravel(-1);
    wheel->SetInverseWheelMass(0);
    wheel->SetLongitudalTireForceFunction(TireFunctionDesc{std::nanf(""), 0, 0, 0, 0});
    // One report comes from the chassis, which is not a wheel and refuses even a valid travel, and
    // one from the negative travel on a wheel.
    EXPECT_EQ(CountOf(statuses, "Suspension travel is not valid"), 2);
    EXPECT_EQ(CountOf(statuses, "Inverse wheel mass is not valid"), 1);
    EXPECT_EQ(CountOf(statuses, "Tire force function is not valid"), 1);
    // A refused setter leaves the value that was set before.
    EXPECT_EQ(wheel->GetSuspensionTravel(), 0.2f);
    EXPECT_EQ(wheel->GetInverseWheelMass(), 100000.0f);

    ShapeDesc refused;
    refused.type = kShapeWheel;
    refused.inverseWheelMass = -1;
    EXPECT_EQ(car->CreateShape(refused), nullptr);
}
}
