/*
 * Checks how rectangles follow their anchor targets, how they report their sides and how they keep
 * their lists of children. The rectangles append entries such as "a:anchor" and "a:update" to a
 * log read through Calls(), and the tests judge order and repetition from it. Update, Start and
 * ParentHasChanged are called by hand, without running frames. Since a rectangle handles a frame
 * once, tests that need another pass overwrite m_UpdateFrame or take a step that lifts this limit.
 */
#include "Scripts/Kit/Elements/UIRectBase.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Kiru::UIAnchorPoint;
using Kiru::UIRectBase;
using kittest::Calls;
using kittest::TestRect;
using VornaEngine::Vector3;

class RectBaseTest : public kittest::KitSceneTest
{
protected:
    TestRect* Rect(const char* name, VornaEngine::GameObject* parent = nullptr)
    {
        return Attach<TestRect>(Make(name, parent));
    }
    static int Count(const std::string& call)
    {
        int n = 0;
        for (const std::string& c : Calls())
            n += c == call ? 1 : 0;
        return n;
    }
};

TEST_F(RectBaseTest, AnchorPointRoundsOffsetsAndPicksTheNearestCandidate)
{
    struct Case
    {
        float r0, r1, r2, a0, a1, a2;
        float relative;
        int32_t absolute;
    };
    const Case cases[] = {
        {0, 0.5f, 1, -3, 10, 3, 1, 3},     // -3 and 3 tie: the last wins
        {0, 0.5f, 1, 1, -1, 5, 1, 5},      // the first two tie: the last wins
        {0, 0.5f, 1, 2, 7, 9, 0, 2},       // the first is smallest
        {0, 0.5f, 1, 8, -1.4f, 9, 0.5f, -1},  // the middle is smallest, rounded
    };
    for (const Case& c : cases)
    {
        UIAnchorPoint* point = UIAnchorPoint::New();
        // Candidates compete by the size of their offsets without the sign, and the winner brings
        // its own relative value: among 8, -1.4 and 9 the middle wins, giving 0.5 and -1.
        point->SetToNearest(c.r0, c.r1, c.r2, c.a0, c.a1, c.a2);
        EXPECT_EQ(point->relative, c.relative) << c.a0 << " " << c.a1 << " " << c.a2;
        EXPECT_EQ(point->absolute, c.absolute) << c.a0 << " " << c.a1 << " " << c.a2;
    }
    UIAnchorPoint* point = UIAnchorPoint::New();
    // Halves round upwards, not away from zero: -2.5 becomes -2 and 2.5 becomes 3.
    point->Set(0.5f, -2.5f);
    EXPECT_EQ(point->absolute, -2);
    point->Set(0.5f, 2.5f);
    EXPECT_EQ(point->absolute, 3);
    EXPECT_EQ(point->relative, 0.5f);
}

TEST_F(RectBaseTest, ConstructionGivesFreeSidesWithRightAndTopAtOne)
{
    TestRect* r = Rect("r");
    EXPECT_EQ(r->leftAnchor->relative, 0.0f);
    EXPECT_EQ(r->bottomAnchor->relative, 0.0f);
    EXPECT_EQ(r->rightAnchor->relative, 1.0f);
    EXPECT_EQ(r->topAnchor->relative, 1.0f);
    EXPECT_EQ(r->updateAnchors, UIRectBase::EveryUpdate);
    EXPECT_EQ(r->m_UpdateFrame, -1);
    EXPECT_TRUE(r->m_Changed);
    EXPECT_FALSE(r->GetIsAnchored());
}

TEST_F(RectBaseTest, AnchorChainsSettleInOneUpdateAndEachRectangleRunsOncePerFrame)
{
    TestRect* a = Rect("a");
    TestRect* b = Rect("b");
    TestRect* c = Rect("c");
    b->SetAnchor(a->GetGameObject());
    a->SetAnchor(c->GetGameObject());
    Calls().clear();

    b->Update();  // brings a up to date first, which brings c's frame along (c is not anchored)
    EXPECT_EQ(Calls(), (std::vector<std::string>{"c:update", "a:anchor", "a:update", "b:anchor", "b:update"}));
    Calls().clear();
    a->Update();
    b->Update();
    c->Update();
    EXPECT_TRUE(Calls().empty()) << "handled already in this frame";
}

TEST_F(RectBaseTest, AtStartAppliesOnlyAfterAResetAndNeverThroughUpdateAnchors)
{
    TestRect* target = Rect("t");
    TestRect* r = Rect("r");
    // The mode has to be in place before SetAnchor, since it decides whether that call applies the
    // anchors at once or leaves them to Update.
    r->updateAnchors = UIRectBase::AtStart;
    r->SetAnchor(target->GetGameObject());
    EXPECT_EQ(Count("r:anchor"), 0) << "UpdateAnchors does nothing in AtStart";
    r->Update();
    EXPECT_EQ(Count("r:anchor"), 1);
    // Without a stale frame number Update would skip its work, and the unchanged count would prove
    // nothing about AtStart.
    r->m_UpdateFrame = -5;  // as if a frame had passed
    r->Update();
    EXPECT_EQ(Count("r:anchor"), 1) << "applied once only";
    r->ResetAnchors();
    // The test does not touch the frame number here, so ResetAnchors must also permit a second
    // pass within the same frame.
    r->Update();
    EXPECT_EQ(Count("r:anchor"), 2);
}

TEST_F(RectBaseTest, WhenEnabledReappliesAfterEachEnable)
{
    TestRect* target = Rect("t");
    TestRect* r = Rect("r");
    r->updateAnchors = UIRectBase::WhenEnabled;
    r->SetAnchor(target->GetGameObject());
    Calls().clear();
    r->Update();
    r->m_UpdateFrame = -5;
    r->Update();
    EXPECT_EQ(Count("r:anchor"), 1);
    r->SetEnabled(false);
    // Enabling again drops the cached state and allows another pass in the same frame, which the
    // Update below relies on.
    r->SetEnabled(true);
    EXPECT_FALSE(r->m_AnchorsCached);
    r->Update();
    EXPECT_EQ(Count("r:anchor"), 2);
}

TEST_F(RectBaseTest, DestroyedTargetFreesTheSide)
{
    TestRect* target = Rect("t");
    TestRect* r = Rect("r");
    r->SetAnchor(target->GetGameObject());
    EXPECT_TRUE(r->GetIsFullyAnchored());
    VornaEngine::Object::DestroyImmediate(target->GetGameObject());
    EXPECT_FALSE(r->GetIsAnchored());
    Calls().clear();
    r->Update();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"r:update"}));
}

TEST_F(RectBaseTest, SidesWithoutACameraAreThePositionInASharedBuffer)
{
    TestRect* r = Rect("r");
    VornaEngine::GameObject* frame = Make("frame");
    frame->GetTransform()->SetPosition(Vector3(10, 0, 0));
    r->GetTransform()->SetPosition(Vector3(3, 4, 5));
    // With no camera there is no area to measure, so all four sides collapse to the rectangle's
    // position, given relative to the frame: x is 3 - 10 = -7.
    dorvan::Array<Vector3>* sides = r->GetSides(frame->GetTransform());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(sides->Data()[i].x, -7.0f);
        EXPECT_EQ(sides->Data()[i].y, 4.0f);
    }
    TestRect* other = Rect("o");
    other->GetTransform()->SetPosition(Vector3(1, 1, 1));
    EXPECT_EQ(other->GetSides(nullptr), sides);
    EXPECT_EQ(sides->Data()[0].x, 1.0f) << "the next call overwrites the shared array";
    EXPECT_EQ(r->GetCameraRayDistance(), 0.0f);
}

TEST_F(RectBaseTest, HorizontalAndVerticalOffsetsLandTheSideOnAPosition)
{
    VornaEngine::GameObject* plain = Make("plain");
    plain->GetTransform()->SetPosition(Vector3(20, 30, 0));
    UIAnchorPoint* point = UIAnchorPoint::New();
    point->target = plain->GetTransform();
    // The target has no rectangle, so the offset is measured from its position: 25.4 - 20 = 5.4
    // rounds to 5, and below 27.6 - 30 = -2.4 rounds to -2.
    point->SetHorizontal(nullptr, 25.4f);
    EXPECT_EQ(point->absolute, 5);
    point->SetVertical(nullptr, 27.6f);
    EXPECT_EQ(point->absolute, -2);
}

TEST_F(RectBaseTest, ChildrenFollowStartDisableAndReparenting)
{
    TestRect* p1 = Rect("p1");
    TestRect* p2 = Rect("p2");
    // An object without a rectangle sits in between, so the search for a parent has to pass over
    // it.
    VornaEngine::GameObject* middle = Make("middle", p1->GetGameObject());
    TestRect* child = Rect("child", middle);
    p1->Start();
    p2->Start();
    EXPECT_EQ(p1->m_Children->count, 0) << "not started yet";
    child->Start();
    ASSERT_EQ(p1->m_Children->count, 1);
    EXPECT_EQ((*p1->m_Children)[0], child);
    EXPECT_EQ(child->GetParent(), p1);

    // New rectangles start out changed, so the flags are cleared to make the check after
    // Invalidate meaningful.
    p1->m_Changed = false;
    child->m_Changed = false;
    p1->Invalidate(true);
    EXPECT_TRUE(child->m_Changed);

    child->m_RootFound = true;
    // The child stays under the same object, and it is that object which moves, so
    // ParentHasChanged has to search up the chain again and switch lists.
    middle->GetTransform()->SetParent(p2->GetTransform());
    child->ParentHasChanged();
    EXPECT_EQ(p1->m_Children->count, 0);
    ASSERT_EQ(p2->m_Children->count, 1);
    EXPECT_FALSE(child->m_RootFound);
    EXPECT_EQ(child->GetParent(), p2);

    child->SetEnabled(false);
    EXPECT_EQ(p2->m_Children->count, 0);
    child->SetEnabled(true);
    EXPECT_EQ(p2->m_Children->count, 1) << "a started rectangle rejoins on enable";
}
}  // namespace
