/*
 * Runs small scenes step by step and checks which collision and trigger messages reach the
 * recorders, and which contact pairs the listener still holds. A test builds objects, attaches
 * recorders, steps the world and reads a shared log whose lines name the receiver, the message and
 * the other object. The log keeps growing, so a test of a later phase saves its size first and
 * reads on from there with LogFrom. Scripts are imitated through the OnMessage hook, which runs
 * during delivery and must be cleared before an object it captured is destroyed.
 */
#include "Runtime/Player/ObjectDestruction.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{
class Collision2DTest : public Physics2DTest
{
protected:
    static int Count(const std::vector<std::string>& log, const std::string& line)
    {
        return static_cast<int>(std::count(log.begin(), log.end(), line));
    }
    // A ball of radius 0.5 resting on the floor.
    GameObject& Ball(const char* name = "ball", float height = 0.5f)
    {
        // The circle's lowest point is at height - 0.5, so 0.55 leaves a gap of 0.05. x is always
        // 0: a second ball must be moved before the next step or the two overlap.
        return Make(name, {"Rigidbody2D", "CircleCollider2D"}, Vector3f(0, height, 0));
    }
};

TEST_F(Collision2DTest, ABallOnStaticGroundEntersOnceAndStaysEveryStepAsleepOrNot)
{
    GameObject& floor = Floor();
    GameObject& ball = Ball();
    Recorder(ball);
    Recorder(floor);
    Steps(1);
    // The game object with both body and collider gets each message once.
    EXPECT_EQ(Physics2DMessageRecorder::Log().size(), 2u);
    EXPECT_EQ(Count(Physics2DMessageRecorder::Log(), "ball OnCollisionEnter2D floor"), 1);
    EXPECT_EQ(Count(Physics2DMessageRecorder::Log(), "floor OnCollisionEnter2D ball"), 1);
    int steps = 1;
    while (Get<Rigidbody2D>(ball).GetBody()->IsAwake() && steps < 200)
    {
        Steps(1);
        ++steps;
    }
    ASSERT_FALSE(Get<Rigidbody2D>(ball).GetBody()->IsAwake());
    Steps(3);
    const std::vector<std::string>& log = Physics2DMessageRecorder::Log();
    // In all steps + 3 steps have run, and the first gave the enter instead of a stay. If the ball
    // sleeps after 40 steps, that is 40 + 3 - 1 = 42 stays.
    EXPECT_EQ(Count(log, "ball OnCollisionStay2D floor"), steps + 2);
    EXPECT_EQ(Count(log, "ball OnCollisionEnter2D floor"), 1);
    EXPECT_EQ(Count(log, "ball OnCollisionExit2D floor"), 0);
}

// Unlike a sleeping body on static ground, two sleeping bodies fall silent. Only upper has a
// recorder, so lower's contact with the floor adds no lines that would blur the count.
TEST_F(Collision2DTest, StaysBetweenTwoSleepingBodiesStopUntilOneWakes)
{
    Floor();
    GameObject& lower = Make("lower", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 0.5f, 0));
    GameObject& upper = Make("upper", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 1.5f, 0));
    Recorder(upper);
    int steps = 0;
    while ((Get<Rigidbody2D>(lower).GetBody()->IsAwake() || Get<Rigidbody2D>(upper).GetBody()->IsAwake()) &&
           steps < 300)
    {
        Steps(1);
        ++steps;
    }
    ASSERT_LT(steps, 300);
    const size_t asleep = Physics2DMessageRecorder::Log().size();
    Steps(5);
    EXPECT_EQ(Physics2DMessageRecorder::Log().size(), asleep);
    Get<Rigidbody2D>(upper).GetBody()->SetAwake(true);
    Steps(1);
    EXPECT_EQ(LogFrom(asleep), std::vector<std::string>{"upper OnCollisionStay2D lower"});
}

TEST_F(Collision2DTest, ARebuiltColliderThatStillTouchesNeitherLeavesNorEntersAgain)
{
    GameObject& floor = Floor();
    GameObject& crate = Make("crate", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 0.5f, 0));
    Get<Rigidbody2D>(crate).SetSleepingMode(0);
    Recorder(crate);
    Steps(3);
    const size_t before = Physics2DMessageRecorder::Log().size();
    // Only the width changes. The height stays 1 with the centre at 0.5, so the bottom edge is
    // still on the floor and the rebuilt shape must carry on the existing contact: two steps, two
    // stays.
    Get<BoxCollider2D>(crate).SetSize(Vector2f(1.5f, 1));
    Steps(2);
    EXPECT_EQ(LogFrom(before),
              (std::vector<std::string>{"crate OnCollisionStay2D floor", "crate OnCollisionStay2D floor"}));
    // Shrunk away from the floor it leaves at the next dispatch.
    const size_t touching = Physics2DMessageRecorder::Log().size();
    // Half of 0.5 below a centre at 0.5 puts the bottom edge at 0.25, clear of the floor.
    Get<BoxCollider2D>(crate).SetSize(Vector2f(0.5f, 0.5f));
    Steps(1);
    EXPECT_EQ(LogFrom(touching), std::vector<std::string>{"crate OnCollisionExit2D floor"});
    EXPECT_EQ(GetCollisionListener2D().FindPair(Get<BoxCollider2D>(crate), Get<BoxCollider2D>(floor)), nullptr);
}

// The floor keeps its recorder and stays active, so an exit sent only to the floor's side would be
// caught too.
TEST_F(Collision2DTest, DisablingOrDeactivatingATouchingColliderSendsNoExit)
{
    GameObject& floor = Floor();
    GameObject& ball = Ball();
    GameObject& other = Ball("other", 0.5f);
    // Done before the first step, so the two balls never touch and the floor has a separate
    // contact with each.
    other.GetTransform()->SetPosition(Vector3f(3, 0.5f, 0));
    Recorder(ball);
    Recorder(other);
    Recorder(floor);
    Steps(2);
    const size_t before = Physics2DMessageRecorder::Log().size();
    Get<CircleCollider2D>(ball).SetEnabled(false);
    other.SetActive(false);
    Steps(2);
    for (const std::string& line : LogFrom(before))
    {
        EXPECT_EQ(line.find("Exit"), std::string::npos) << line;
        EXPECT_EQ(line.find("ball"), std::string::npos) << line;
        EXPECT_EQ(line.find("other"), std::string::npos) << line;
    }
    EXPECT_EQ(GetCollisionListener2D().GetPairCount(), 0u);
}

// With unit boxes a spans -0.5 to 0.5, b 0 to 1 and the wall -1 to 0, so a overlaps both. Without
// a dynamic body no pair may form until a becomes a trigger.
TEST_F(Collision2DTest, KinematicAndStaticCollidersMeetOnlyThroughTriggers)
{
    GameObject& a = Make("a", {"Rigidbody2D", "BoxCollider2D"});
    GameObject& b = Make("b", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.5f, 0, 0));
    GameObject& wall = Make("wall", {"BoxCollider2D"}, Vector3f(-0.5f, 0, 0));
    Get<Rigidbody2D>(a).SetIsKinematic(true);
    Get<Rigidbody2D>(b).SetIsKinematic(true);
    Recorder(a);
    Recorder(b);
    Recorder(wall);
    Steps(2);
    EXPECT_TRUE(Physics2DMessageRecorder::Log().empty());
    EXPECT_EQ(GetCollisionListener2D().GetPairCount(), 0u);

    // As a trigger, a meets the other kinematic body and the static wall: enter, then a stay each step.
    Get<BoxCollider2D>(a).SetIsTrigger(true);
    Steps(2);
    std::vector<std::string> log = Physics2DMessageRecorder::Log();
    for (const char* line : {"a OnTriggerEnter2D b", "b OnTriggerEnter2D a", "a OnTriggerEnter2D wall",
                             "wall OnTriggerEnter2D a", "a OnTriggerStay2D b", "wall OnTriggerStay2D a"})
        EXPECT_EQ(Count(log, line), 1) << line;
    // Two contacts, two receivers for each, one enter and one stay: 2 * 2 * 2 = 8. The list above
    // names six of them; the total covers the other two stays.
    EXPECT_EQ(log.size(), 8u);

    // Moved away from the wall by its transform, it leaves the wall and still touches b.
    size_t mark = Physics2DMessageRecorder::Log().size();
    // a now spans 0.5 to 1.5: off the wall, which ends at 0, and still over b.
    a.GetTransform()->SetPosition(Vector3f(1, 0, 0));
    Steps(1);
    log = LogFrom(mark);
    EXPECT_EQ(Count(log, "a OnTriggerExit2D wall"), 1);
    EXPECT_EQ(Count(log, "wall OnTriggerExit2D a"), 1);
    EXPECT_EQ(Count(log, "a OnTriggerStay2D b"), 1);
    EXPECT_EQ(log.size(), 4u);

    // A layer that ignores b's ends the contact as Box2D's refiltering would.
    mark = Physics2DMessageRecorder::Log().size();
    b.SetLayer(5);
    settings->SetIgnoreLayerCollision(0, 5, true);
    Steps(1);
    log = LogFrom(mark);
    EXPECT_EQ(Count(log, "a OnTriggerExit2D b"), 1);
    EXPECT_EQ(Count(log, "b OnTriggerExit2D a"), 1);
    EXPECT_EQ(log.size(), 2u);
    // Lifting the rule and stepping once brings the contact back before the next mark, so b is
    // touching again when it is disabled.
    settings->SetIgnoreLayerCollision(0, 5, false);
    Steps(1);

    // Disabled or destroyed while touching: no exit, and nothing is left of the contact.
    mark = Physics2DMessageRecorder::Log().size();
    Get<BoxCollider2D>(b).SetEnabled(false);
    Steps(1);
    DestroyObjectImmediate(&a);
    Steps(2);
    for (const std::string& line : LogFrom(mark))
        EXPECT_EQ(line.find("Exit"), std::string::npos) << line;
    EXPECT_EQ(GetCollisionListener2D().GetPairCount(), 0u);
}

// The sensor has no body of its own and belongs to player's, so the contact is told to both
// objects on that side. The coin gets a single message, naming the object that holds the collider.
TEST_F(Collision2DTest, AChildTriggerUnderABodyTellsTheBodyAndItselfOnce)
{
    GameObject& player = Make("player", {"Rigidbody2D"}, Vector3f(0, 0, 0));
    Get<Rigidbody2D>(player).SetGravityScale(0);
    GameObject& sensor = Make("sensor", {"CircleCollider2D"}, Vector3f(1, 0, 0));
    sensor.GetTransform()->SetParent(player.GetTransform(), Transform::kWorldPositionStays);
    Get<CircleCollider2D>(sensor).SetIsTrigger(true);
    GameObject& coin = Make("coin", {"BoxCollider2D"}, Vector3f(1.5f, 0, 0));
    Recorder(player);
    Recorder(sensor);
    Recorder(coin);
    Steps(1);
    const std::vector<std::string>& log = Physics2DMessageRecorder::Log();
    EXPECT_EQ(Count(log, "player OnTriggerEnter2D coin"), 1);
    EXPECT_EQ(Count(log, "sensor OnTriggerEnter2D coin"), 1);
    EXPECT_EQ(Count(log, "coin OnTriggerEnter2D sensor"), 1);
    EXPECT_EQ(log.size(), 3u);
    // The trigger does not push: the body stays where it was.
    EXPECT_NEAR(player.GetTransform()->GetPosition().x, 0.0f, 1e-6f);
    const size_t entered = log.size();
    player.GetTransform()->SetPosition(Vector3f(-5, 0, 0));
    Steps(1);
    EXPECT_EQ(Count(LogFrom(entered), "sensor OnTriggerExit2D coin"), 1);
    EXPECT_EQ(Count(LogFrom(entered), "player OnTriggerExit2D coin"), 1);
}

TEST_F(Collision2DTest, EachSideSeesTheOtherPartyWithTheNormalTurnedTowardsItself)
{
    GameObject& floor = Floor();
    GameObject& ball = Ball("ball", 0.55f);
    Get<Rigidbody2D>(ball).GetBody()->SetLinearVelocity(b2Vec2(0, -3));
    auto& ballSide = Recorder(ball);
    auto& floorSide = Recorder(floor);
    Steps(1);
    ASSERT_FALSE(ballSide.seen.empty());
    ASSERT_FALSE(floorSide.seen.empty());
    const Physics2DMessageRecorder::Seen& seenByBall = ballSide.seen[0];
    const Physics2DMessageRecorder::Seen& seenByFloor = floorSide.seen[0];
    EXPECT_EQ(seenByBall.message, "OnCollisionEnter2D");
    // In a view, collider and rigidbody belong to the other party and otherCollider to the
    // receiver. The floor has no rigid body, hence the null below.
    EXPECT_EQ(seenByBall.view.collider, &Get<BoxCollider2D>(floor));
    EXPECT_EQ(seenByBall.view.otherCollider, &Get<CircleCollider2D>(ball));
    EXPECT_EQ(seenByBall.view.rigidbody, nullptr);
    EXPECT_NEAR(seenByBall.normal[1], 1.0f, 1e-5f) << "from the floor towards the ball";
    EXPECT_EQ(seenByFloor.view.collider, &Get<CircleCollider2D>(ball));
    EXPECT_EQ(seenByFloor.view.rigidbody, &Get<Rigidbody2D>(ball));
    EXPECT_NEAR(seenByFloor.normal[1], -1.0f, 1e-5f);
    // The receiver's velocity less the other's at the contact.
    EXPECT_LT(seenByBall.view.relativeVelocity[1], -2.0f);
    EXPECT_FLOAT_EQ(seenByFloor.view.relativeVelocity[1], -seenByBall.view.relativeVelocity[1]);
}

// One enter has two receivers. With stops false both are told although the first disabled the
// collider: 2 lines. With stops true the second is skipped: 1 line.
TEST_F(Collision2DTest, AChangeByAScriptStopsTheRestOfAReportOnlyWhenTheSettingsSaySo)
{
    for (bool stops : {false, true})
    {
        settings->SetChangeStopsCallbacks(stops);
        GameObject& floor = Floor(stops ? "floorB" : "floorA");
        GameObject& ball = Ball(stops ? "ballB" : "ballA");
        Recorder(ball);
        Recorder(floor);
        const size_t before = Physics2DMessageRecorder::Log().size();
        // The first receiver's script disables the ball's collider.
        Physics2DMessageRecorder::OnMessage() = [&ball](Physics2DMessageRecorder&, const std::string&) {
            Get<CircleCollider2D>(ball).SetEnabled(false);
        };
        Steps(1);
        // The hook holds a reference to this pass's ball and is reached through the recorder
        // class, not the test, so it must be cleared before the ball is destroyed.
        Physics2DMessageRecorder::OnMessage() = nullptr;
        const std::vector<std::string> seen = LogFrom(before);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.size(), stops ? 1u : 2u) << "stops " << stops;
        DestroyObjectImmediate(&ball);
        DestroyObjectImmediate(&floor);
    }
}

TEST_F(Collision2DTest, RemovingABodyErasesItsPairsWithoutExitAndTheQueueSurvivesScripts)
{
    GameObject& floor = Floor();
    GameObject& ball = Ball();
    Recorder(ball);
    Recorder(floor);
    Steps(1);
    ASSERT_EQ(GetCollisionListener2D().GetPairCount(), 1u);
    // A script that deactivates the ball while the stay report is being delivered.
    Physics2DMessageRecorder::OnMessage() = [&ball](Physics2DMessageRecorder&, const std::string&) {
        ball.SetActive(false);
    };
    const size_t before = Physics2DMessageRecorder::Log().size();
    // This step's stay has two receivers. The first one deactivates the ball, which ends the pair
    // while its report is still being delivered, so delivery must not depend on the pair still
    // existing.
    Steps(1);
    Physics2DMessageRecorder::OnMessage() = nullptr;
    EXPECT_EQ(LogFrom(before).size(), 2u) << "the remaining receiver still gets the queued report";
    EXPECT_EQ(GetCollisionListener2D().GetPairCount(), 0u);
    Steps(1);
    EXPECT_EQ(LogFrom(before).size(), 2u);
}
}
