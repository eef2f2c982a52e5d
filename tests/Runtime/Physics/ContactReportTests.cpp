/*
 * Runs small scenes through the physics world and compares the enter, stay and exit lines written
 * by recorders on the objects with the lines expected. Objects are built, recorders attached and
 * the world stepped; the messages then come back as text in one shared log, in order of delivery.
 * Where text is not enough, the collision views stored by a recorder are read instead. The last
 * test leaves messages aside and follows the main scene through level unloads.
 */
#include "tests/Runtime/Physics/PhysicsWorldTestSupport.h"
#include "Runtime/Player/Loading/LevelLoading.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{
class ContactReportTest : public PhysicsWorldTest
{
protected:
    // The log with consecutive repeats of a line folded into one.
    static std::vector<std::string> Folded()
    {
        std::vector<std::string> folded;
        for (const std::string& line : PhysicsMessageRecorder::Log())
        {
            if (folded.empty() || folded.back() != line)
                folded.push_back(line);
        }
        return folded;
    }
    // The owner's lines, consecutive repeats folded.
    static std::vector<std::string> LinesOf(const std::string& owner)
    {
        std::vector<std::string> lines;
        for (const std::string& line : PhysicsMessageRecorder::Log())
        {
            // The space after the name keeps an owner such as ball from matching a longer name
            // that starts with it, and rfind at position 0 looks at the start of the line alone.
            // Comparing with the last kept line, not the last logged one, folds a run of stays
            // even when another owner's lines fall between.
            if (line.rfind(owner + " ", 0) == 0 && (lines.empty() || lines.back() != line))
                lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(ContactReportTest, BodyFallingThroughATriggerZoneEntersStaysAndExits)
{
    GameObject& zone = Make("zone", {"BoxCollider"}, Vector3f(0, 5, 0));
    Get<BoxCollider>(zone).SetIsTrigger(true);
    Recorder(zone);
    // With a unit box at 5 and a radius of 0.5 the ball starts a full metre above the zone, so the
    // enter comes from falling into it, not from the starting pose.
    GameObject& ball = Make("ball", {"Rigidbody", "SphereCollider"}, Vector3f(0, 7, 0));
    Recorder(ball);
    Steps(100);
    EXPECT_LT(ball.GetTransform()->GetPosition().y, 0.0f);
    const std::vector<std::string> expectedZone{"zone OnTriggerEnter ball", "zone OnTriggerStay ball",
                                                "zone OnTriggerExit ball"};
    const std::vector<std::string> expectedBall{"ball OnTriggerEnter zone", "ball OnTriggerStay zone",
                                                "ball OnTriggerExit zone"};
    EXPECT_EQ(LinesOf("zone"), expectedZone);
    EXPECT_EQ(LinesOf("ball"), expectedBall);
}

TEST_F(ContactReportTest, TriggerMessagesReachTheBodiesOfChildColliders)
{
    GameObject& zone = Make("zone", {"BoxCollider"}, Vector3f(0, 5, 0));
    Get<BoxCollider>(zone).SetIsTrigger(true);
    Recorder(zone);
    GameObject& body = Make("body", {"Rigidbody"}, Vector3f(0, 7, 0));
    GameObject& child = Make("child", {"SphereCollider"}, Vector3f(0, 7, 0));
    child.GetTransform()->SetParent(body.GetTransform(), Transform::kWorldPositionStays);
    Recorder(body);
    Recorder(child);
    Steps(40);
    const std::vector<std::string> lines = Folded();
    ASSERT_GE(lines.size(), 2u);
    // The zone is told about the collider's object, the child, whereas the other side's message
    // goes to the object with the Rigidbody. The child has a recorder too, so its silence means
    // that nothing was sent to it.
    EXPECT_EQ(lines[0], "zone OnTriggerEnter child");
    EXPECT_EQ(lines[1], "body OnTriggerEnter zone");
    EXPECT_TRUE(LinesOf("child").empty());

    // A trigger on a child of a body touched by a plain collider: the body hears it too.
    PhysicsMessageRecorder::Log().clear();
    GameObject& carrier = Make("carrier", {"Rigidbody"}, Vector3f(20, 7, 0));
    // Without gravity the carrier stays at 7 beside the post, whose box spans 6.7 to 7.7, so the
    // touch exists in the single step taken.
    Get<Rigidbody>(carrier).SetUseGravity(false);
    GameObject& sensor = Make("sensor", {"SphereCollider"}, Vector3f(20, 7, 0));
    sensor.GetTransform()->SetParent(carrier.GetTransform(), Transform::kWorldPositionStays);
    Get<SphereCollider>(sensor).SetIsTrigger(true);
    Recorder(carrier);
    Recorder(sensor);
    GameObject& post = Make("post", {"BoxCollider"}, Vector3f(20, 7.2f, 0));
    (void)post;
    Steps(1);
    const std::vector<std::string> touched = Folded();
    EXPECT_NE(std::find(touched.begin(), touched.end(), "sensor OnTriggerEnter post"), touched.end());
    EXPECT_NE(std::find(touched.begin(), touched.end(), "carrier OnTriggerEnter post"), touched.end());
}

TEST_F(ContactReportTest, EnterAndExitOnlyForScriptsWithoutStay)
{
    GameObject& ground = Make("ground", {"BoxCollider"});
    Get<BoxCollider>(ground).SetSize(Vector3f(20, 1, 20));
    Recorder(ground);
    GameObject& box = Make("box", {"Rigidbody", "BoxCollider"}, Vector3f(0, 2, 0));
    Recorder(box, 2);
    Steps(60);
    // The whole log is compared, so a stay line from either object while the box rests would fail
    // this, as would the ground hearing first.
    const std::vector<std::string> landed{"box OnCollisionEnter ground", "ground OnCollisionEnter box"};
    EXPECT_EQ(Folded(), landed);
    // Lifted off the ground.
    Get<Rigidbody>(box).SetUseGravity(false);
    box.GetTransform()->SetPosition(Vector3f(0, 5, 0));
    Steps(2);
    const std::vector<std::string> left{"box OnCollisionEnter ground", "ground OnCollisionEnter box",
                                        "box OnCollisionExit ground", "ground OnCollisionExit box"};
    EXPECT_EQ(Folded(), left);
}

TEST_F(ContactReportTest, StayIsReportedEveryStepWhileTouching)
{
    GameObject& ground = Make("ground", {"BoxCollider"});
    Get<BoxCollider>(ground).SetSize(Vector3f(20, 1, 20));
    // Ground top and box bottom both lie at 0.5, so the touch begins in the first of the ten
    // steps: one enter, then 10 - 1 = 9 stays.
    GameObject& box = Make("box", {"Rigidbody", "BoxCollider"}, Vector3f(0, 1.0f, 0));
    Recorder(box, 1);
    Steps(10);
    const std::vector<std::string>& log = PhysicsMessageRecorder::Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "box OnCollisionEnter ground");
    // Every step after the one in which the touch began.
    EXPECT_EQ(std::count(log.begin(), log.end(), "box OnCollisionStay ground"), 9);
    EXPECT_EQ(std::count(log.begin(), log.end(), "box OnCollisionExit ground"), 0);
}

TEST_F(ContactReportTest, EachSideSeesTheOtherSideAndReversedNormals)
{
    GameObject& ground = Make("ground", {"BoxCollider"});
    Get<BoxCollider>(ground).SetSize(Vector3f(20, 1, 20));
    auto& groundRecorder = Recorder(ground);
    GameObject& box = Make("box", {"Rigidbody", "BoxCollider"}, Vector3f(0, 1, 0));
    auto& boxRecorder = Recorder(box, 1);
    // The ground stands still, so its view is the box's velocity minus zero, about +3, and the
    // box's view is zero minus that, about -3. Friction may slow the box, hence the loose bound of
    // 1.
    Get<Rigidbody>(box).SetVelocity(Vector3f(3, 0, 0));
    Steps(3);
    ASSERT_FALSE(boxRecorder.collisions.empty());
    ASSERT_FALSE(groundRecorder.collisions.empty());
    const CollisionView& boxView = boxRecorder.collisions.front();
    const CollisionView& groundView = groundRecorder.collisions.front();
    // The ground has no Rigidbody, so the box sees a null body but still gets the collider.
    EXPECT_EQ(boxView.otherBody, nullptr);
    EXPECT_EQ(boxView.otherCollider, &Get<BoxCollider>(ground));
    EXPECT_EQ(groundView.otherBody, &Get<Rigidbody>(box));
    // Each side: the other's velocity minus its own.
    EXPECT_GT(groundView.relativeVelocity.x, 1.0f);
    EXPECT_FLOAT_EQ(boxView.relativeVelocity.x, -groundView.relativeVelocity.x);
    ASSERT_FALSE(boxView.points.empty());
    ASSERT_EQ(boxView.points.size(), groundView.points.size());
    EXPECT_FLOAT_EQ(boxView.points[0].normal.y, -groundView.points[0].normal.y);
    EXPECT_EQ(boxView.points[0].thisCollider, &Get<BoxCollider>(box));
    EXPECT_EQ(boxView.points[0].otherCollider, &Get<BoxCollider>(ground));
}

TEST_F(ContactReportTest, LayerMatrixLetsLayersPassThroughEachOther)
{
    GameObject& ground = Make("ground", {"BoxCollider"});
    Get<BoxCollider>(ground).SetSize(Vector3f(20, 1, 20));
    ground.SetLayer(9);
    Recorder(ground, 2);
    GameObject& ghost = Make("ghost", {"Rigidbody", "BoxCollider"}, Vector3f(0, 2, 0));
    ghost.SetLayer(8);
    Recorder(ghost, 2);
    GameObject& solid = Make("solid", {"Rigidbody", "BoxCollider"}, Vector3f(5, 2, 0));
    solid.SetLayer(10);

    // Row 8 clears bit 9: layers 8 and 9 do not collide, whatever row 9 says.
    std::vector<uint32_t>& matrix = const_cast<std::vector<uint32_t>&>(manager->GetLayerCollisionMatrix());
    // The table is edited in place through the cast, past any setter, so it has to be applied by
    // hand before the steps. Clearing bit 9 takes 0x200 out of row 8 and leaves its other layers
    // as they were.
    matrix[8] &= ~(1u << 9);
    manager->ApplyLayerCollisionMatrix();
    Steps(60);
    EXPECT_LT(ghost.GetTransform()->GetPosition().y, -1.0f);
    // Layer 10 still collides with layer 9: the solid box rests at 0.5 + 0.5 = 1, which shows that
    // the ground itself works.
    EXPECT_NEAR(solid.GetTransform()->GetPosition().y, 1.0f, 0.03f);
    for (const std::string& line : PhysicsMessageRecorder::Log())
        EXPECT_EQ(line.find("ghost"), std::string::npos) << line;
    // The solid's landing was reported, so the missing ghost lines are not due to a silent
    // recorder.
    EXPECT_FALSE(LinesOf("ground").empty());
}
}

namespace
{
TEST_F(ContactReportTest, PausedStepFindsTouchesWithoutMovingAndDeliversAtOnce)
{
    GameObject& zone = Make("zone", {"BoxCollider"});
    Get<BoxCollider>(zone).SetIsTrigger(true);
    Recorder(zone);
    GameObject& ball = Make("ball", {"Rigidbody", "SphereCollider"}, Vector3f(0, 0.2f, 0));
    // The ball at 0.2 already overlaps the zone. One paused step reports that touch and leaves
    // both the transform and the kit's actor at 0.2, where gravity in a normal step would have
    // pulled them down.
    manager->PausedStep();
    EXPECT_EQ(LinesOf("zone"), std::vector<std::string>{"zone OnTriggerEnter ball"});
    EXPECT_FLOAT_EQ(ball.GetTransform()->GetPosition().y, 0.2f);
    EXPECT_FLOAT_EQ(Get<Rigidbody>(ball).GetActor()->GetGlobalPosition().y, 0.2f);
}
}

namespace
{
class PhysicsLevelUnloadTest : public PhysicsWorldTest
{
};

// Unloading a level destroys its objects; the world then replaces its main scene when nothing is left
// in it. A group flag that the manager's matrix does not hold marks the old scene.
TEST_F(PhysicsLevelUnloadTest, UnloadingALevelReplacesTheMainSceneOnlyWhenNothingIsLeftInIt)
{
    Make("wall", {"BoxCollider"});
    Make("ball", {"Rigidbody", "SphereCollider"}, Vector3f(0, 3, 0));
    // Changed on the scene alone: while it reads false the old scene is still in use, and a scene
    // set up from the manager's matrix reads true.
    GetPhysicsScene()->SetGroupCollisionFlag(7, 8, false);
    // An actor that belongs to no level object keeps the scene.
    physics::ActorDesc desc;
    desc.shapes.resize(1);
    physics::Actor* outsider = GetPhysicsScene()->CreateActor(desc);
    ASSERT_NE(outsider, nullptr);
    UnloadCurrentLevel();
    EXPECT_EQ(GetPhysicsScene()->GetActorCount(), 1u);
    EXPECT_FALSE(GetPhysicsScene()->GetGroupCollisionFlag(7, 8));

    // No level object owns this actor, so unloading will not release it and the test must. The
    // crate then gives the next unload something to remove, after which the scene is empty.
    GetPhysicsScene()->ReleaseActor(*outsider);
    Make("crate", {"BoxCollider"});
    UnloadCurrentLevel();
    EXPECT_TRUE(GetPhysicsScene()->GetGroupCollisionFlag(7, 8)) << "the emptied scene was replaced";
    EXPECT_EQ(GetPhysicsSDK()->GetSceneCount(), 2u);
    // The new scene is the world's: colliders made afterwards live in it.
    GameObject& floor = Make("floor", {"BoxCollider"});
    EXPECT_EQ(GetPhysicsScene()->GetActorCount(), 1u);
    EXPECT_TRUE(Get<BoxCollider>(floor).GetShape() != nullptr);
}
}
