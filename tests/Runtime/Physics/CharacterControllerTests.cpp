#include "Runtime/Physics/CharacterController.h"
#include "tests/Runtime/Physics/PhysicsWorldTestSupport.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Metadata.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Serialize/ObjectStateCopy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace charactercontrollertest
{
// The managed hit as the engine API declares it; this program has no engine API assembly, so the
// stand-in lives where the class lookup finds it without one.
struct ManagedHitVector
{
    DORVAN_CLASS(ManagedHitVector)
public:
    float x, y, z;
};
// Registered as a value type because the hit class below embeds three of these inline instead of
// holding references.
DORVAN_DEFINE_VALUE_TYPE(ManagedHitVector, "Test", "ManagedHitVector", "Test.Controller")
{
    c.Field("x", &ManagedHitVector::x);
    c.Field("y", &ManagedHitVector::y);
    c.Field("z", &ManagedHitVector::z);
}
// The hits test casts the recorder's raw pointers to this type, so its fields have to match what
// was registered for the class that the engine instantiates.
class ManagedControllerHit : public dorvan::Object
{
    DORVAN_CLASS(ManagedControllerHit)
public:
    dorvan::Object* m_Controller;
    dorvan::Object* m_Collider;
    ManagedHitVector m_Point;
    ManagedHitVector m_Normal;
    ManagedHitVector m_MoveDirection;
    float m_MoveLength;
    int32_t m_Push;
};
// The registered name differs from the C++ name: a lookup has to ask for ControllerColliderHit in
// VornaEngine. The field strings are likewise the names visible to the runtime, so renaming a C++
// member alone does not change them.
DORVAN_DEFINE_CLASS(ManagedControllerHit, "VornaEngine", "ControllerColliderHit", dorvan::kCoreLibraryName, dorvan::Object)
{
    c.Field("m_Controller", &ManagedControllerHit::m_Controller);
    c.Field("m_Collider", &ManagedControllerHit::m_Collider);
    c.Field("m_Point", &ManagedControllerHit::m_Point);
    c.Field("m_Normal", &ManagedControllerHit::m_Normal);
    c.Field("m_MoveDirection", &ManagedControllerHit::m_MoveDirection);
    c.Field("m_MoveLength", &ManagedControllerHit::m_MoveLength);
    c.Field("m_Push", &ManagedControllerHit::m_Push);
}

namespace
{
using RootMotion = CharacterController::RootMotionRecord;

// Gap between the resting capsule and the floor. Players start with their origin at this height:
// centre 1 above the origin minus half the height of 2 puts the capsule's bottom at 0.08. One test
// also expects the kit's skin width to equal it.
constexpr float kSkin = 0.08f;

// A floor whose top is y = 0 and a frame delta of 0.02 s.
class CharacterControllerTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        // The runtime has to be running before a managed class can be described, and the class has
        // to exist before the base fixture brings the world up, so these steps cannot be swapped.
        dorvan_start_runtime("DORVAN Root Domain");
        // Described before the engine looks the class up by name.
        ManagedControllerHit::StaticClass();
        PhysicsWorldTest::SetUp();
        // The box is 1 thick and centred at -0.5, which puts its top face at -0.5 + 0.5 = 0.
        GameObject& floor = Make("floor", {"BoxCollider"}, Vector3f(0, -0.5f, 0));
        Get<BoxCollider>(floor).SetSize(Vector3f(100, 1, 100));
        time->SkipNextDelta();
        time->AdvanceFrame();
        time->SkipNextDelta();
        time->AdvanceFrame();
        // Velocity and gravity expectations divide or multiply by this delta, for example 0.1 /
        // 0.02 = 5 units per second. A fatal failure here makes gtest skip the test body.
        ASSERT_NEAR(time->GetDeltaTime(), 0.02f, 1e-6f);
    }

    // A controller (radius 0.3, height 2) whose capsule rests on the floor, its centre 1 above the
    // game object's origin.
    CharacterController& Player(const char* name = "player", Vector3f position = Vector3f(0, kSkin, 0))
    {
        GameObject& player = Make(name, {}, position);
        std::string error;
        auto* controller = static_cast<CharacterController*>(AddComponent(player, CharacterController::kClassID, error));
        // Written straight to the field, so the Create call below is what builds a kit controller
        // with this centre. Height is not set and relies on the class default.
        controller->m_Center = PhysicsVector3(0, 1, 0);
        controller->SetRadius(0.3f);
        controller->Create(nullptr);
        return *controller;
    }

    // Origin of the transform, not the capsule's centre; with the default centre the kit's y is 1
    // higher.
    static Vector3f Position(CharacterController& controller) { return controller.GetGameObjectPtr()->GetTransform()->GetPosition(); }
    static physics::ExtendedVec3 KitPosition(CharacterController& controller) { return controller.GetController()->GetPosition(); }
};

TEST_F(CharacterControllerTest, KitDimensionsAndDescription)
{
    struct Case
    {
        const char* name;
        float radius, height;
        Vector3f scale;
        float kitRadius, kitHeight;
    };
    // The kit's height covers only the straight part between the two caps: 2 - 2 * 0.3 = 1.4. With
    // radius 0.5 and height 0.6 that would be -0.4, so it is held at a tiny positive minimum, as
    // is a zero scale. For scale (1, 3, -2) the radius takes the larger absolute value of x and z,
    // 0.3 * 2 = 0.6, and the height takes y, 2 * 3 - 1.2 = 4.8.
    const Case cases[] = {
        {"defaults", 0.3f, 2.0f, Vector3f(1, 1, 1), 0.3f, 1.4f},
        {"shorter than its diameter", 0.5f, 0.6f, Vector3f(1, 1, 1), 0.5f, 0.00001f},
        {"zero scale", 0.3f, 2.0f, Vector3f(0, 0, 0), 0.00001f, 0.00001f},
        {"non-uniform scale", 0.3f, 2.0f, Vector3f(1, 3, -2), 0.6f, 4.8f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CharacterController& controller = Player();
        // No Create follows these changes, so the kit values checked below can only be right if
        // the setters push them through.
        controller.GetGameObjectPtr()->GetTransform()->SetLocalScale(c.scale);
        controller.SetRadius(c.radius);
        controller.SetHeight(c.height);
        float radius, height;
        controller.GetGlobalRadiusAndHeight(radius, height);
        EXPECT_NEAR(radius, c.kitRadius, 1e-5f);
        EXPECT_NEAR(height, c.kitHeight, 1e-5f);
        ASSERT_NE(controller.GetController(), nullptr);
        EXPECT_NEAR(controller.GetController()->GetRadius(), c.kitRadius, 1e-5f) << "pushed to the kit";
        EXPECT_NEAR(controller.GetController()->GetHeight(), c.kitHeight, 1e-5f);
        // Each round places its player at the same spot, so the previous capsule has to be gone
        // before the next one is made.
        DestroyObjectImmediate(controller.GetGameObjectPtr(), true);
    }

    struct Slope
    {
        float degrees, limit;
    };
    // The kit takes the slope limit as a cosine: 45 degrees becomes 0.7071. Past 90 degrees the
    // cosine turns negative (-0.5 at 120), and the expected limit stays at 0.
    for (const Slope s : {Slope{0, 1}, Slope{45, 0.70710677f}, Slope{90, 0}, Slope{120, 0}})
    {
        SCOPED_TRACE(s.degrees);
        CharacterController& controller = Player();
        controller.m_SlopeLimit = s.degrees;
        controller.m_StepOffset = 0.25f;
        // The two fields above were written directly, so the kit controller is rebuilt to pick
        // them up.
        controller.Create(nullptr);
        EXPECT_NEAR(controller.GetController()->GetSlopeLimit(), s.limit, 1e-6f);
        EXPECT_EQ(controller.GetController()->GetStepOffset(), 0.25f);
        EXPECT_FLOAT_EQ(controller.GetController()->GetSkinWidth(), kSkin);
        EXPECT_EQ(controller.GetController()->userData, &controller);
        EXPECT_EQ(controller.GetShape()->userData, &controller) << "raycasts name the controller";
        const AABB bounds = controller.GetBounds();
        EXPECT_NEAR(bounds.m_Extents.y, 1.0f, 1e-5f);
        EXPECT_NEAR(bounds.m_Center.y, 1.0f + kSkin, 1e-5f);
        DestroyObjectImmediate(controller.GetGameObjectPtr(), true);
    }
}

TEST_F(CharacterControllerTest, IsNeverATriggerAndFollowsItsCollidersLife)
{
    CharacterController& controller = Player();
    // The report count has to equal the call number, which shows that a repeated request is
    // reported again and not swallowed after the first.
    for (int call = 1; call <= 2; ++call)
    {
        controller.SetIsTrigger(true);
        EXPECT_EQ(reports.CountReports("A Character Controller cannot be a trigger."), call);
        EXPECT_FALSE(controller.GetIsTrigger());
    }
    controller.SetIsTrigger(false);
    EXPECT_EQ(reports.CountReports("A Character Controller cannot be a trigger."), 2);

    physics::Scene& scene = *GetPhysicsScene();
    // Baseline taken while the controller is alive, so it includes the controller's own actor.
    const size_t actors = scene.GetActorCount();
    controller.SetEnabled(false);
    EXPECT_EQ(controller.GetController(), nullptr);
    EXPECT_EQ(scene.GetActorCount(), actors - 1) << "the controller's actor went with it";
    const Vector3f before = Position(controller);
    // With no kit controller, Move returns no flags and leaves the transform exactly where it was.
    EXPECT_EQ(controller.Move(Vector3f(1, 0, 0)), 0u);
    EXPECT_EQ(Position(controller), before);
    controller.SetEnabled(true);
    ASSERT_NE(controller.GetController(), nullptr);
    EXPECT_EQ(scene.GetActorCount(), actors);
    controller.Create(nullptr);
    EXPECT_EQ(scene.GetActorCount(), actors) << "a new controller replaces the old one";
    DestroyObjectImmediate(controller.GetGameObjectPtr(), true);
    EXPECT_EQ(scene.GetActorCount(), actors - 1);
}

TEST_F(CharacterControllerTest, SlidesAlongAWallClimbsAStepAndStopsAtASteepSlope)
{
    // The wall's near face is at x = 1.5 - 0.5 = 1, so a capsule of radius 0.3 cannot bring its
    // centre past 0.7.
    GameObject& wall = Make("wall", {"BoxCollider"}, Vector3f(1.5f, 1, 0));
    Get<BoxCollider>(wall).SetSize(Vector3f(1, 2, 40));
    CharacterController& controller = Player();
    uint32_t flags = 0;
    // Unblocked, twenty steps would reach 2 on both axes. The wall stops x while z still gets its
    // full 2, which is what sliding means here. The small downward part keeps the floor contact,
    // hence flag 4 beside flag 1.
    for (int i = 0; i < 20; ++i)
        flags |= controller.Move(Vector3f(0.1f, -0.05f, 0.1f));
    EXPECT_EQ(flags, 1u | 4u) << "sides and below";
    Vector3f p = Position(controller);
    EXPECT_LT(p.x, 0.7f + 1e-3f);
    EXPECT_NEAR(p.z, 2.0f, 0.05f);
    EXPECT_NEAR(p.y, kSkin, 0.02f) << "the transform's origin sits the centre below the capsule's";
    EXPECT_NEAR(controller.GetVelocity().z, 0.1f / 0.02f, 0.3f) << "displacement over the frame's delta";
    EXPECT_EQ(controller.GetCollisionFlags(), 5u);

    // The step's top is at 0.1 + 0.1 = 0.2 and it spans x from -4 to -2. The climber's forty moves
    // cover 2 units from -1, so ending beyond -2.5 means it got onto the step.
    GameObject& step = Make("step", {"BoxCollider"}, Vector3f(-3, 0.1f, 0));
    Get<BoxCollider>(step).SetSize(Vector3f(2, 0.2f, 10));
    GameObject& ramp = Make("ramp", {"BoxCollider"}, Vector3f(0, 3, -6));
    ramp.GetTransform()->SetRotation(EulerToQuaternion(Vector3f(-1.0471976f, 0, 0)));  // 60 degrees
    Get<BoxCollider>(ramp).SetSize(Vector3f(4, 8, 0.1f));
    CharacterController& climber = Player("climber", Vector3f(-1, kSkin, 0));
    for (int i = 0; i < 40; ++i)
        climber.Move(Vector3f(-0.05f, -0.05f, 0));
    EXPECT_LT(Position(climber).x, -2.5f);
    EXPECT_NEAR(Position(climber).y, 0.2f + kSkin, 0.03f) << "up the 0.2 step";
    CharacterController& walker = Player("walker", Vector3f(0, kSkin, -1.5f));
    for (int i = 0; i < 60; ++i)
        walker.Move(Vector3f(0, -0.05f, -0.05f));
    EXPECT_LT(Position(walker).y, 0.35f + kSkin) << "not up the 60 degree slope";
}

TEST_F(CharacterControllerTest, HitsReachTheRecorderAfterTheMove)
{
    GameObject& wall = Make("wall", {"BoxCollider"}, Vector3f(1.5f, 1, 0));
    Get<BoxCollider>(wall).SetSize(Vector3f(1, 2, 4));
    CharacterController& controller = Player();

    // Nobody listens: nothing is recorded or sent.
    controller.Move(Vector3f(0.5f, -0.05f, 0));
    EXPECT_TRUE(PhysicsMessageRecorder::Log().empty());

    PhysicsMessageRecorder& recorder = Recorder(*controller.GetGameObjectPtr());
    controller.Move(Vector3f(0.5f, -0.05f, 0));
    // A reference to the shared log, not a copy, so the clear further down empties this view as
    // well.
    const auto& log = PhysicsMessageRecorder::Log();
    ASSERT_EQ(log.size(), 2u) << "the wall and the floor";
    EXPECT_EQ(log[0], "player OnControllerColliderHit");
    ASSERT_EQ(recorder.controllerHits.size(), 2u);
    // The order of the wall and floor hits is not relied on; each flag is gathered over the whole
    // loop.
    bool sawWall = false, sawFloor = false;
    for (void* managed : recorder.controllerHits)
    {
        ASSERT_NE(managed, nullptr);
        const auto& hit = *static_cast<ManagedControllerHit*>(managed);
        sawWall = sawWall || (hit.m_Normal.x < -0.9f && std::fabs(hit.m_Point.x - 1.0f) < 0.01f);
        sawFloor = sawFloor || (hit.m_Normal.y > 0.99f && std::fabs(hit.m_Point.y) < 0.01f);
        // The length is that of the requested move, about 0.5025, although the wall leaves the
        // capsule at most 0.2 of travel from x = 0.5. The direction is the same vector normalised.
        EXPECT_NEAR(hit.m_MoveLength, std::sqrt(0.5f * 0.5f + 0.05f * 0.05f), 1e-5f);
        EXPECT_NEAR(hit.m_MoveDirection.x, 0.5f / hit.m_MoveLength, 1e-5f);
        EXPECT_EQ(hit.m_Push, 0);
    }
    EXPECT_TRUE(sawWall);
    EXPECT_TRUE(sawFloor);

    // Another controller in the way sends nothing.
    PhysicsMessageRecorder::Log().clear();
    CharacterController& other = Player("other", Vector3f(0, kSkin, 1.0f));
    (void)other;
    controller.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, kSkin, -0.5f));
    for (int i = 0; i < 5; ++i)
        controller.Move(Vector3f(0, 0, 0.2f));
    for (const std::string& line : PhysicsMessageRecorder::Log())
        EXPECT_EQ(line.find("other"), std::string::npos);
    // Two radii of 0.3 keep the centres at least 0.6 apart, so z ends at 0.4 at most. Five free
    // moves of 0.2 from -0.5 would have reached 0.5.
    EXPECT_LT(KitPosition(controller).z, 1.0 - 0.6 + 1e-3) << "but it blocks";
}

TEST_F(CharacterControllerTest, AHandlerThatDisablesTheColliderEndsTheMove)
{
    GameObject& wall = Make("wall", {"BoxCollider"}, Vector3f(1.5f, 1, 0));
    Get<BoxCollider>(wall).SetSize(Vector3f(1, 2, 4));
    CharacterController& controller = Player();
    PhysicsMessageRecorder& recorder = Recorder(*controller.GetGameObjectPtr());
    // The recorder disables the collider from inside the first hit message, which destroys the kit
    // controller while Move is still delivering hits.
    recorder.disableOnControllerHit = &controller;
    const Vector3f before = Position(controller);
    // The returned flags come from the kit's finished move (1 for sides plus 4 for below), while
    // the stored flags read further down are 0 because the controller is gone.
    EXPECT_EQ(controller.Move(Vector3f(0.8f, -0.05f, 0)), 5u) << "the kit's flags come back";
    EXPECT_EQ(PhysicsMessageRecorder::Log().size(), 1u) << "the floor's hit is dropped";
    EXPECT_EQ(controller.GetController(), nullptr);
    EXPECT_EQ(Position(controller), before) << "the transform keeps its place";
    EXPECT_EQ(controller.GetCollisionFlags(), 0u);
}

TEST_F(CharacterControllerTest, TransformMovesTeleportButItsOwnMoveDoesNot)
{
    CharacterController& controller = Player();
    // A sideways offset of 0.5 makes the world centre swing when the object turns; with a centred
    // capsule the rotation check would prove nothing.
    controller.m_Center = PhysicsVector3(0.5f, 1, 0);
    controller.Create(nullptr);
    Transform& transform = *controller.GetGameObjectPtr()->GetTransform();

    // Rotating alone leaves the capsule where it is, though its centre is off the origin.
    const physics::ExtendedVec3 start = KitPosition(controller);
    transform.SetRotation(EulerToQuaternion(Vector3f(0, 1.5707964f, 0)));
    EXPECT_EQ(KitPosition(controller).x, start.x);
    EXPECT_EQ(KitPosition(controller).z, start.z);

    // Root motion in the air: the vertical speed grows; the own move does not reset it.
    transform.SetPosition(Vector3f(0, 5, 0));
    EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f);
    // The rotation comes after the move: the record keeps the current one so that the centre stays put.
    RootMotion motion{Vector3f(0.1f, 0, 0), transform.GetRotation(), 1.0f, false};
    MessageData data;
    // The message carries a pointer to the record, so later changes to motion are seen through the
    // same data, and the handler reports back by setting consumed.
    data.SetPointer(kMessageParameterRootMotion, &motion);
    controller.GetGameObjectPtr()->SendMessage(kAnimatorMoveBuiltin, data);
    EXPECT_TRUE(motion.consumed);
    EXPECT_NEAR(controller.GetVerticalSpeed(), -9.81f * 0.02f, 1e-4f) << "not zeroed by its own transform write";
    const Vector3f center = controller.GetWorldCenterPosition();
    EXPECT_NEAR(center.y, float(KitPosition(controller).y), 1e-4f);
    EXPECT_NEAR(center.x, float(KitPosition(controller).x), 1e-4f) << "the centre lands on the kit's position";
    // Speed is updated before it is applied: -9.81 * 0.02 = -0.1962, then times 0.02 gives a drop
    // of about 0.0039 from the centre height of 5 + 1.
    EXPECT_NEAR(KitPosition(controller).y, 6.0 - 9.81 * 0.02 * 0.02, 1e-4);
    const Quaternionf rotation = transform.GetRotation();
    EXPECT_NEAR(rotation.y, motion.rotation.y, 1e-6f);

    // Gravity weight 0: the animation's vertical motion; the speed grows on.
    motion = RootMotion{Vector3f(0, 0.2f, 0), motion.rotation, 0.0f, false};
    const double y0 = KitPosition(controller).y;
    controller.GetGameObjectPtr()->SendMessage(kAnimatorMoveBuiltin, data);
    EXPECT_NEAR(KitPosition(controller).y - y0, 0.2, 1e-4);
    EXPECT_NEAR(controller.GetVerticalSpeed(), -2 * 9.81f * 0.02f, 1e-4f);

    // Landing with a falling speed zeroes it; a disabled collider ignores root motion.
    motion.gravityWeight = 1.0f;
    // The frame delta stays fixed, so each message adds another 0.1962 of falling speed. The drop
    // of about 5 units takes roughly fifty messages; the cap turns a missed landing into a failure
    // instead of an endless loop.
    for (int i = 0; i < 200 && controller.GetVerticalSpeed() != 0.0f; ++i)
    {
        // Clears the 0.2 lift left over from the previous record, so gravity alone moves the
        // capsule.
        motion.deltaPosition = Vector3f(0, 0, 0);
        controller.GetGameObjectPtr()->SendMessage(kAnimatorMoveBuiltin, data);
    }
    EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f);
    EXPECT_EQ(controller.GetCollisionFlags() & 4u, 4u);
    EXPECT_NEAR(Position(controller).y, kSkin, 0.02f);
    controller.SetEnabled(false);
    // Earlier messages left this set, so it is cleared to show that the disabled controller does
    // not touch the record.
    motion.consumed = false;
    controller.GetGameObjectPtr()->SendMessage(kAnimatorMoveBuiltin, data);
    EXPECT_FALSE(motion.consumed);
}

TEST_F(CharacterControllerTest, StoredFieldsRoundTripWithoutTheColliderFields)
{
    CharacterController& controller = Player();
    controller.m_Height = 3;
    controller.m_SlopeLimit = 30;
    controller.m_MinMoveDistance = 0.01f;
    DynamicArray<uint8_t> written;
    WriteObjectToMemory(controller, written, 0);
    CharacterController& copy = Player("copy");
    // The source is enabled and the copy is not. Had the flag been part of the written data,
    // reading it would have switched the copy on.
    copy.SetEnabled(false);
    ReadObjectFromMemory(copy, written, 0);
    EXPECT_EQ(copy.m_Height, 3.0f);
    EXPECT_EQ(copy.m_SlopeLimit, 30.0f);
    EXPECT_EQ(copy.m_MinMoveDistance, 0.01f);
    EXPECT_EQ(copy.m_Center.y, 1.0f);
    EXPECT_FALSE(copy.GetEnabled()) << "the collider's enabled flag is not stored";
}
}
}  // namespace charactercontrollertest
