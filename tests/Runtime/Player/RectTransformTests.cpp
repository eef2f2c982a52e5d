/*
 * Exercises the layout of rectangles placed by anchors, pivot, anchored position and size delta.
 * The tests build small parent and child hierarchies, set a layout, bring it up to date with
 * UpdateIfDirty and compare the resulting rectangle and local position. They also run the opposite
 * way, where moving or reparenting the transform must rewrite the layout values. Messages sent to
 * a listening behaviour are collected in one static list, which a test empties before the step it
 * wants to observe. Sprite sizing and the reapplying of driven properties go through replaceable
 * function hooks that the tests fill with fakes.
 */
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Pair = RectTransform::Pair;

std::vector<std::string>& HeardRectMessages()
{
    static std::vector<std::string> heard;
    return heard;
}

// The label is a template argument because the callback's signature has no place for it: each
// label yields its own plain function to register. Entries read as label, space, object name, for
// example "removed child".
template<const char* Name>
void RecordRectMessage(Object* receiver, int, MessageData&)
{
    HeardRectMessages().push_back(std::string(Name) + " " + static_cast<Component*>(receiver)->GetName());
}
// Named constant arrays, because a string literal cannot be passed directly as a template
// argument.
constexpr char kDimensions[] = "dimensions";
constexpr char kRemoved[] = "removed";

class RectTransformTest : public PlayerTest
{
protected:
    void RegisterTestMessages() override
    {
        RegisterMessageCallback(RecordingBehaviour::kClassID, kRectTransformDimensionsChange,
                                &RecordRectMessage<kDimensions>, kMessageParameterNone);
        RegisterMessageCallback(RecordingBehaviour::kClassID, kRectTransformRemoved, &RecordRectMessage<kRemoved>,
                                kMessageParameterNone);
        // The list is static and outlives each test, so entries left by an earlier one are dropped
        // here.
        HeardRectMessages().clear();
    }
    // Returns what was heard and leaves the list empty, so calling it without using the result
    // simply discards older messages.
    static std::vector<std::string> TakeHeard() { return std::exchange(HeardRectMessages(), {}); }
    static void Listen(RectTransform& rect) { AddComponentWithScriptClass(*rect.GetGameObjectPtr(), RecordingBehaviour::kClassID); }
    RectTransform& MakeRect(const char* name, RectTransform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"RectTransform"});
        auto* rect = static_cast<RectTransform*>(gameObject->GetTransform());
        // Keeping the local values leaves the layout untouched by the parenting; keeping the world
        // position would rewrite it.
        if (parent != nullptr)
            rect->SetParent(parent, Transform::kLocalPositionStays);
        return *rect;
    }
    // An absolute tolerance of 0.001. It is wider than the smallest changes the setters accept, so
    // a test of a tiny change has to look at a value that the change magnifies.
    static bool Near(float a, float b) { return std::fabs(a - b) < 1e-3f; }
    static bool SameRect(const Rectf& rect, float x, float y, float width, float height)
    {
        return Near(rect.x, x) && Near(rect.y, y) && Near(rect.width, width) && Near(rect.height, height);
    }
    // The world corners of the rectangle (lower left and upper right), through its transform.
    static std::vector<Vector3f> WorldCorners(RectTransform& transform)
    {
        // GetRect is relative to the pivot, so the corners must pass through the transform before
        // rectangles under different parents can be compared.
        const Rectf rect = transform.GetRect();
        return {transform.TransformPoint(Vector3f(rect.x, rect.y, 0)),
                transform.TransformPoint(Vector3f(rect.GetXMax(), rect.GetYMax(), 0))};
    }
};

TEST_F(RectTransformTest, TheRectangleFollowsAnchorsSizeAndPivotInsideTheParents)
{
    RectTransform& parent = MakeRect("canvas");
    // A parent whose pivot is its lower-left corner: its rectangle is (0, 0, 200, 100).
    parent.SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {0, 0});
    parent.UpdateIfDirty();
    EXPECT_TRUE(SameRect(parent.GetRect(), 0, 0, 200, 100));

    RectTransform& stretched = MakeRect("panel", &parent);
    stretched.SetLayout({0, 0}, {1, 1}, {0, 0}, {-20, -20}, {0.5f, 0.5f});
    stretched.UpdateIfDirty();
    // The anchors span the whole parent, so the size is 200 - 20 = 180 by 100 - 20 = 80. The pivot
    // in the middle puts the lower-left corner at (-90, -40).
    EXPECT_TRUE(SameRect(stretched.GetRect(), -90, -40, 180, 80));
    // The local position is that of the pivot: halfway between the anchors, measured from the
    // parent's pivot in its lower-left corner, which gives (100, 50).
    EXPECT_TRUE(Near(stretched.GetLocalPosition().x, 100) && Near(stretched.GetLocalPosition().y, 50));

    // Defaults: centred on the parent's anchors, 100 by 100.
    RectTransform& centred = MakeRect("button", &parent);
    centred.UpdateIfDirty();
    EXPECT_TRUE(SameRect(centred.GetRect(), -50, -50, 100, 100));
    EXPECT_TRUE(Near(centred.GetLocalPosition().x, 100) && Near(centred.GetLocalPosition().y, 50));
}

// The two parents differ in position, size and pivot, so keeping the world rectangle takes more
// than shifting the position. Under the 100 by 100 parent the child measures 90 by 70; with the
// same anchors and size delta it would become 390 by 30 under the 400 by 60 one.
TEST_F(RectTransformTest, ReparentingWithTheWorldPositionKeptKeepsTheRectangleInTheWorld)
{
    RectTransform& small = MakeRect("small");
    small.SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {100, 100}, {0.5f, 0.5f});
    small.UpdateIfDirty();
    RectTransform& wide = MakeRect("wide");
    wide.SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, {-300, 40}, {400, 60}, {0, 1});
    wide.UpdateIfDirty();

    RectTransform& child = MakeRect("child", &small);
    child.SetLayout({0, 0}, {1, 1}, {5, -5}, {-10, -30}, {0.5f, 0.5f});
    child.UpdateIfDirty();
    const std::vector<Vector3f> before = WorldCorners(child);
    // Taken before the reparenting, because the child's layout is recomputed afterwards.
    const Rectf rectBefore = child.GetRect();

    ASSERT_TRUE(child.SetParent(&wide, Transform::kWorldPositionStays));
    // The layout, recomputed under the new parent, still gives the same rectangle in the world.
    child.UpdateIfDirty();
    const std::vector<Vector3f> after = WorldCorners(child);
    EXPECT_TRUE(Near(child.GetRect().width, rectBefore.width) && Near(child.GetRect().height, rectBefore.height));
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(Near(before[i].x, after[i].x) && Near(before[i].y, after[i].y))
            << i << ": (" << before[i].x << ", " << before[i].y << ") became (" << after[i].x << ", " << after[i].y << ")";

    // Keeping the local values instead leaves the layout as it was: the rectangle follows the new parent.
    const Pair sizeDelta = child.GetSizeDelta();
    ASSERT_TRUE(child.SetParent(&small, Transform::kLocalPositionStays));
    EXPECT_TRUE(Near(child.GetSizeDelta().x, sizeDelta.x) && Near(child.GetSizeDelta().y, sizeDelta.y));
}

TEST_F(RectTransformTest, SettersIgnoreChangesWithinTheToleranceAndRelayoutOtherwise)
{
    RectTransform& parent = MakeRect("parent");
    parent.SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {0, 0});
    parent.UpdateIfDirty();
    RectTransform& rect = MakeRect("rect", &parent);
    rect.UpdateIfDirty();
    Listen(rect);
    TakeHeard();

    // Each setter, with a value inside the tolerance and one outside it; a change relayouts at once.
    struct Case
    {
        void (RectTransform::*set)(Pair);
        Pair same, changed;
    };
    // The cases share one rectangle and run in order without a reset. That works because each one
    // changes a different property, which still holds its default when its turn comes. The ignored
    // changes go up to 0.00009, and the smallest accepted one is 0.0002.
    const Case cases[] = {
        {&RectTransform::SetPivot, {0.50001f, 0.5f}, {0.5002f, 0.5f}},
        {&RectTransform::SetAnchorMin, {0.5f, 0.50004f}, {0.25f, 0.5f}},
        {&RectTransform::SetAnchorMax, {0.50007f, 0.5f}, {0.75f, 0.5f}},
        {&RectTransform::SetSizeDelta, {100.00009f, 100.0f}, {120.0f, 100.0f}},
        // Large values compare relatively: 1e-6 of 300000 is 0.3.
        {&RectTransform::SetAnchoredPosition, {0.00005f, 0.0f}, {3.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        const Rectf before = rect.GetRect();
        const Vector3f positionBefore = rect.GetLocalPosition();
        (rect.*c.set)(c.same);
        EXPECT_TRUE(TakeHeard().empty());
        EXPECT_TRUE(SameRect(rect.GetRect(), before.x, before.y, before.width, before.height));
        (rect.*c.set)(c.changed);
        // Some setters show only in the position and others only in the rectangle, so either
        // counts. Lowering the anchor minimum from 0.5 to 0.25, for example, widens the rectangle
        // to 0.25 x 200 + 100 = 150.
        const bool moved = !Near(rect.GetLocalPosition().x, positionBefore.x);
        const bool resized = !SameRect(rect.GetRect(), before.x, before.y, before.width, before.height);
        EXPECT_TRUE(moved || resized);
        TakeHeard();
    }
    rect.SetSizeDelta({300000.0f, 100.0f});
    TakeHeard();
    rect.SetSizeDelta({300000.25f, 100.0f});
    EXPECT_TRUE(TakeHeard().empty());
    // The step of 0.25 is below the tolerance of 0.3, and the ignored value is not stored either:
    // the old number stays exactly as it was.
    EXPECT_EQ(300000.0f, rect.GetSizeDelta().x);

    // A pivot outside the tolerance moves the rectangle around the pivot: (0.5002 - 0.5) x 100.
    rect.SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}, {0.5f, 0.5f});
    rect.UpdateIfDirty();
    TakeHeard();
    rect.SetPivot({0.5002f, 0.5f});
    EXPECT_TRUE(Near(rect.GetRect().x, -50.02f));
    // The size is still 100 by 100, but the rectangle's shift against its pivot is enough for
    // exactly one message.
    EXPECT_EQ((std::vector<std::string>{"dimensions rect"}), TakeHeard());
}

TEST_F(RectTransformTest, MovingTheTransformFromOutsideMovesTheAnchoredPosition)
{
    RectTransform& parent = MakeRect("parent");
    parent.SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {0, 0});
    parent.UpdateIfDirty();
    RectTransform& rect = MakeRect("rect", &parent);
    rect.SetLayout({0, 0}, {1, 1}, {2, 3}, {-20, -20}, {0.5f, 0.5f});
    rect.UpdateIfDirty();
    const Rectf before = rect.GetRect();

    const Vector3f local = rect.GetLocalPosition();
    rect.SetLocalPosition(Vector3f(local.x + 5, local.y, local.z));
    // The move of 5 is added to the anchored x, 2 + 5 = 7, while the size delta stays as it is.
    // The rectangle is relative to the pivot, so it does not change.
    EXPECT_TRUE(Near(rect.GetAnchoredPosition().x, 7) && Near(rect.GetAnchoredPosition().y, 3));
    EXPECT_TRUE(SameRect(rect.GetRect(), before.x, before.y, before.width, before.height));
    EXPECT_TRUE(Near(rect.GetLocalPosition().x, local.x + 5));

    // A world move reaches the same handler.
    const Vector3f world = rect.GetPosition();
    rect.SetPosition(Vector3f(world.x, world.y - 4, world.z));
    EXPECT_TRUE(Near(rect.GetAnchoredPosition().x, 7) && Near(rect.GetAnchoredPosition().y, -1));

    // Moving the parent moves no anchored position of its children.
    parent.SetLocalPosition(Vector3f(40, 40, 0));
    EXPECT_TRUE(Near(rect.GetAnchoredPosition().x, 7) && Near(rect.GetAnchoredPosition().y, -1));

    // With the recapture flag, the pivot is put back first: the move is forgotten once.
    rect.SetRecapturePosition(true);
    rect.SetLocalPosition(Vector3f(rect.GetLocalPosition().x + 9, rect.GetLocalPosition().y, 0));
    EXPECT_TRUE(Near(rect.GetAnchoredPosition().x, 7));
    rect.SetLocalPosition(Vector3f(rect.GetLocalPosition().x + 1, rect.GetLocalPosition().y, 0));
    // The result 8 also shows that the local position had been put back: had the forgotten 9
    // stayed in it, this move would have given 17.
    EXPECT_TRUE(Near(rect.GetAnchoredPosition().x, 8));
}

// The hook is a plain function without captures, so each case hands its values to the fake through
// these globals.
Vector2f gSpriteSize, gSpriteMin;
bool gHasRenderer, gHasSprite;
// The return value tells whether there is a renderer, and hasSprite whether that renderer has a
// sprite. The two are separate because a renderer without a sprite gives a size of 1 by 1, while
// no renderer leaves the default 100 by 100.
bool FakeSpriteSize(GameObject&, bool& hasSprite, Vector2f& size, Vector2f& boundsMin)
{
    hasSprite = gHasSprite;
    size = gSpriteSize;
    boundsMin = gSpriteMin;
    return gHasRenderer;
}

TEST_F(RectTransformTest, ASpriteOnTheGameObjectSizesTheRectangle)
{
    ScopedInstall<RectTransformSpriteSizeFunction> install(gRectTransformSpriteSize, &FakeSpriteSize);
    struct Case
    {
        bool renderer, sprite;
        Vector2f size, min;
        Pair sizeDelta, pivot;
    };
    // The expected pivot is the sprite's origin as a fraction of its size, -min / size: 0.5 / 2 =
    // 0.25 across and 0 / 1 = 0 up. With a width of 0 that fraction does not exist, so the pivot
    // stays at 0.5.
    const Case cases[] = {
        {false, false, {}, {}, {100, 100}, {0.5f, 0.5f}},
        {true, false, {}, {}, {1, 1}, {0.5f, 0.5f}},
        // A 64 x 32 pixel sprite at 32 pixels per unit, its origin a quarter in from the left, at the bottom.
        {true, true, {2, 1}, {-0.5f, 0}, {2, 1}, {0.25f, 0}},
        // A zero-sized sprite keeps the pivot.
        {true, true, {0, 1}, {-0.5f, 0}, {0, 1}, {0.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        gHasRenderer = c.renderer;
        gHasSprite = c.sprite;
        gSpriteSize = c.size;
        gSpriteMin = c.min;
        // A new rectangle for each case: the last one expects an untouched pivot and would
        // otherwise find the 0.25 left by the case before it.
        RectTransform& rect = MakeRect("sprite");
        rect.ResetFromContext();
        EXPECT_TRUE(Near(rect.GetSizeDelta().x, c.sizeDelta.x) && Near(rect.GetSizeDelta().y, c.sizeDelta.y));
        EXPECT_TRUE(Near(rect.GetPivot().x, c.pivot.x) && Near(rect.GetPivot().y, c.pivot.y));
    }
}

int gReapplied;
void CountReapply(RectTransform&)
{
    ++gReapplied;
}

TEST_F(RectTransformTest, LoadingAndDeactivationReapplyDrivenPropertiesAndDestructionTellsTheHierarchy)
{
    // The counter is global, so it starts from zero here whatever ran before.
    gReapplied = 0;
    RectTransform& parent = MakeRect("parent");
    RectTransform& child = MakeRect("child", &parent);
    Listen(parent);
    Listen(child);
    // No scripting: nothing is called.
    parent.PostLoad(0);
    EXPECT_EQ(0, gReapplied);

    ScopedInstall<RectTransformReapplyFunction> install(gRectTransformReapplyDrivenProperties, &CountReapply);
    parent.SetRecapturePosition(true);
    parent.PostLoad(0);
    EXPECT_EQ(1, gReapplied);
    // After load the recapture flag is gone: a move is taken as it is.
    parent.SetLocalPosition(Vector3f(3, 0, 0));
    // Had the flag survived the load, this first move would have been put back and the anchored x
    // would not be 3.
    EXPECT_TRUE(Near(parent.GetAnchoredPosition().x, 3));

    // Drops whatever the load and the move sent, so the lists below hold only what deactivation
    // causes.
    TakeHeard();
    parent.Deactivate(0);
    EXPECT_EQ(2, gReapplied);
    // Both deactivations reapply the driven properties, but with 0 nobody is told of a removal.
    EXPECT_TRUE(TakeHeard().empty());
    parent.Deactivate(2);
    EXPECT_EQ(3, gReapplied);
    // The parent hears the message before its child, though only the parent was deactivated. The
    // count rose by one, so the child's driven properties were not reapplied.
    EXPECT_EQ((std::vector<std::string>{"removed parent", "removed child"}), TakeHeard());
}

TEST_F(RectTransformTest, AlwaysWantsTheChangeMessageAndKnowsItsFormerFieldName)
{
    RectTransform& rect = MakeRect("rect");
    EXPECT_EQ(1, rect.GetSendsChangeMessage());
    rect.SetCallbackMask(0);
    // Clearing the callback mask does not turn the change message off: the answer stays 1 with no
    // callbacks requested.
    EXPECT_EQ(1, rect.GetSendsChangeMessage());
    const std::vector<const char*> former = GetFormerFieldNames("RectTransform", "m_AnchoredPosition");
    // An assertion that ends the test, since the next line reads the first element and an empty
    // list has none.
    ASSERT_EQ(1u, former.size());
    EXPECT_STREQ("m_Position", former[0]);
}
}  // namespace
