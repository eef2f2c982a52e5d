// Changes asked for while the 2D world is inside its step, where Box2D calls the contact listener and
// refuses (aborts on) any change to its bodies, fixtures and joints: destruction waits for the step's
// end, anything else is refused with an error report.

#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// A native contact listener in front of the engine's: it hands every call on, and when the first touch
// begins it runs the test's action there, inside the step.
class SteppingContactListener : public b2ContactListener
{
public:
    std::function<void()> onFirstTouch;
    bool ranInsideStep = false;

    void BeginContact(b2Contact* contact) override
    {
        GetCollisionListener2D().BeginContact(contact);
        if (!onFirstTouch)
            return;
        const std::function<void()> action = std::move(onFirstTouch);
        onFirstTouch = nullptr;
        ranInsideStep = GetWorld()->IsLocked();
        action();
    }
    void EndContact(b2Contact* contact) override { GetCollisionListener2D().EndContact(contact); }
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override
    {
        GetCollisionListener2D().PreSolve(contact, oldManifold);
    }
};

class Physics2DSteppingTest : public Physics2DTest
{
protected:
    void SetUp() override
    {
        Physics2DTest::SetUp();
        GetWorld()->SetContactListener(&listener);
    }
    void TearDown() override
    {
        if (b2World* world = GetWorld())
            world->SetContactListener(&GetCollisionListener2D());
        Physics2DTest::TearDown();
    }

    // A ball that falls onto the floor, and a swing hinged to the ground that nothing touches.
    void MakeScene()
    {
        scene.push_back(Floor().GetInstanceID());
        ball = &Make("ball", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(0, 0.6f, 0));
        swing = &Make("swing", {"Rigidbody2D"}, Vector3f(5, 5, 0));
        Get<Rigidbody2D>(*swing).SetGravityScale(0.0f);
        std::string error;
        hinge = static_cast<HingeJoint2D*>(AddComponent(*swing, HingeJoint2D::kClassID, error));
        ASSERT_NE(hinge, nullptr) << error;
        ASSERT_NE(hinge->GetJoint(), nullptr);
        scene.push_back(ball->GetInstanceID());
        scene.push_back(swing->GetInstanceID());
    }
    void DestroyScene()
    {
        for (int instanceID : scene)
            DestroyObjectImmediate(FindObjectInRegistry(instanceID));
        scene.clear();
    }

    // Steps until the first touch has run the action (and one step more).
    void StepThroughFirstTouch()
    {
        for (int i = 0; i < 100 && listener.onFirstTouch; ++i)
            Steps(1);
        ASSERT_FALSE(listener.onFirstTouch) << "the ball never touched the floor";
        EXPECT_TRUE(listener.ranInsideStep);
        Steps(1);
    }

    int FixturesOn(b2Body* body) const
    {
        int count = 0;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            ++count;
        return count;
    }

    SteppingContactListener listener;
    std::vector<int> scene;
    GameObject* ball = nullptr;
    GameObject* swing = nullptr;
    HingeJoint2D* hinge = nullptr;
};

TEST_F(Physics2DSteppingTest, ObjectsDestroyedInsideTheStepGoWhenTheStepHasReturned)
{
    struct Case
    {
        const char* name;
        std::function<void()> destroy;
        int bodies;  // in the world after the step, the ground body included
        int joints;
        int ballFixtures;
    };
    const Case cases[] = {
        {"the joint", [this] { DestroyObjectImmediate(hinge); }, 3, 0, 1},
        {"the ball's collider",
         [this] { DestroyObjectImmediate(&Get<CircleCollider2D>(*ball)); }, 3, 1, 0},
        {"the ball", [this] { DestroyObjectImmediate(ball); }, 2, 1, -1},
        {"the swing with its joint", [this] { DestroyObjectImmediate(swing); }, 2, 0, 1},
        {"the ball deactivated", [this] { ball->SetActive(false); }, 2, 1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DestroyScene();
        MakeScene();
        reports.Clear();
        listener.onFirstTouch = c.destroy;
        StepThroughFirstTouch();
        EXPECT_EQ(GetWorld()->GetBodyCount(), c.bodies);
        EXPECT_EQ(GetWorld()->GetJointCount(), c.joints);
        if (c.ballFixtures >= 0)
        {
            ASSERT_NE(Get<Rigidbody2D>(*ball).GetBody(), nullptr);
            EXPECT_EQ(FixturesOn(Get<Rigidbody2D>(*ball).GetBody()), c.ballFixtures);
        }
        EXPECT_TRUE(reports.Reports().empty()) << reports.Text();
        Steps(10);
    }
}

TEST_F(Physics2DSteppingTest, WhatWouldMakeOrChangeBox2DObjectsInsideTheStepIsAReportedError)
{
    MakeScene();
    GameObject& late = Make("late", {}, Vector3f(-5, 5, 0));
    listener.onFirstTouch = [this, &late] {
        std::string error;
        AddComponent(late, Rigidbody2D::kClassID, error);
        AddComponent(late, BoxCollider2D::kClassID, error);
        Get<Rigidbody2D>(*ball).SetIsKinematic(true);
        hinge->Recreate(false);
    };
    StepThroughFirstTouch();
    EXPECT_EQ(Get<Rigidbody2D>(late).GetBody(), nullptr);
    EXPECT_EQ(Get<BoxCollider2D>(late).GetAttachedRigidbody(), nullptr);
    EXPECT_EQ(Get<Rigidbody2D>(*ball).GetBody()->GetType(), b2_dynamicBody);
    EXPECT_TRUE(Get<Rigidbody2D>(*ball).GetIsKinematic()) << "the field keeps what was asked";
    EXPECT_EQ(hinge->GetJoint(), nullptr);
    EXPECT_EQ(GetWorld()->GetJointCount(), 0);
    for (const char* refused : {"create a 2D body", "create the shapes of a 2D collider",
                                "change the body type of a 2D body", "create a 2D joint"})
        EXPECT_NE(reports.Text().find(std::string("Cannot ") + refused + " while the 2D physics world is stepping"),
                  std::string::npos)
            << refused << "\n" << reports.Text();

    // After the step the same calls go through.
    hinge->Recreate(false);
    EXPECT_NE(hinge->GetJoint(), nullptr);
    Get<Rigidbody2D>(late).CreateBody();
    EXPECT_NE(Get<Rigidbody2D>(late).GetBody(), nullptr);
}
}  // namespace
