/*
 * Checks how kit widgets are moved, resized, anchored, measured and given colliders, by building
 * small scenes and comparing the resulting geometry with numbers worked out by hand. A shared
 * fixture creates the widgets and reaches the native colliders behind the managed ones. Pivots and
 * drag handles are passed as plain integers that count row by row from the top left: 0 is
 * top-left, 4 the centre, 6 bottom-left. The table-driven tests build a new widget for each case,
 * so one case's position or size never feeds the next. Where anchors matter, a second anchor pass
 * shows whether the stored offsets really describe the new rectangle.
 */
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

namespace
{
using Kiru::KiruMathUtil;
using Kiru::KiruTools;
using Kiru::Pivot;
using Kiru::UIElement;
using VornaEngine::Bounds;
using VornaEngine::Quaternion;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

// Compares with a tolerance because a rotation of 90 degrees leaves small float residues where the
// expected component is 0. The text names the failing table case.
void AdjustExpectNear(const Vector3& actual, const Vector3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

// Adds both physics managers to the kit scene, since the collider test attaches 3D and 2D boxes to
// widgets. They go in after the base SetUp.
class WidgetAdjustTest : public kittest::KitSceneTest
{
protected:
    void SetUp() override
    {
        KitSceneTest::SetUp();
        Install<PhysicsManager>(kPhysicsManager);
        Install<Physics2DSettings>(kPhysics2DSettings);
    }
    UIElement* Widget(const char* name, int32_t width, int32_t height, int32_t pivot = 4,
                      VornaEngine::GameObject* parent = nullptr)
    {
        UIElement* w = Attach<UIElement>(Make(name, parent));
        // The pivot is written before the size, so SetDimensions already works with the requested
        // one.
        w->m_Pivot = static_cast<Kiru::Pivot>(pivot);
        w->SetDimensions(width, height);
        return w;
    }
    // Gives the native object behind a managed component. It is a reference to the live object and
    // not a snapshot, so a test can hold it, change the widget and read the new values through it.
    template<class Native, class Managed>
    Native& NativeOf(Managed* managed)
    {
        return ScriptingObjectToObjectOrThrow<Native>(static_cast<DorvanObject*>(managed));
    }
};

TEST_F(WidgetAdjustTest, MoveWidgetMovesByWholeUnitsAndShiftsLiveAnchors)
{
    struct Case
    {
        Vector2 by;
        Vector3 moved;
    };
    // Each axis is rounded to the nearest whole unit with halves going up: 0.5 gives 1 but -0.5
    // gives 0, and -1.5 gives -1. The start position (5, 5, 3) shows that the move is added to it
    // and that z is kept.
    const Case cases[] = {{{0.5f, -0.5f}, {1, 0, 0}}, {{1.5f, -1.5f}, {2, -1, 0}}, {{-2.4f, 0.49f}, {-2, 0, 0}}};
    for (const Case& c : cases)
    {
        UIElement* w = Widget("w", 10, 10);
        w->GetTransform()->SetLocalPosition(Vector3(5, 5, 3));
        KiruMathUtil::MoveWidget(w, c.by.x, c.by.y);
        EXPECT_EQ(w->GetTransform()->GetLocalPosition(), Vector3(5, 5, 3) + c.moved) << c.by.x;
    }

    // Anchored: the offsets follow, so the next anchor pass keeps the moved widget where it is.
    UIElement* target = Widget("target", 200, 100);
    UIElement* w = Widget("anchored", 10, 10);
    // The offsets go in as left, bottom, right, top. Against the 200 wide target they leave 200 -
    // 10 - 10 = 180. A move by (7, -3) adds 7 to left and right and -3 to bottom and top, so the
    // size cannot change.
    w->SetAnchor(target->GetGameObject(), 10, 10, -10, -10);
    KiruMathUtil::MoveWidget(w, 7, -3);
    EXPECT_EQ(w->leftAnchor->absolute, 17);
    EXPECT_EQ(w->rightAnchor->absolute, -3);
    EXPECT_EQ(w->bottomAnchor->absolute, 7);
    EXPECT_EQ(w->topAnchor->absolute, -13);
    EXPECT_EQ(w->GetTransform()->GetLocalPosition(), Vector3(7, -3, 0));
    EXPECT_EQ(w->GetWidth(), 180);
}

TEST_F(WidgetAdjustTest, AdjustWidgetMovesEdgesInTheWidgetsFrame)
{
    struct Case
    {
        const char* what;
        int32_t pivot;
        int32_t width;
        float rotation;  // degrees about z
        Vector4 edges;   // left, bottom, right, top
        int32_t maxWidth;
        int32_t finalWidth, finalHeight;
        Vector3 moved;
    };
    // Edge moves are in the widget's own axes, while the expected move is in the parent's: turned
    // 90 degrees, a shift of 2 along x appears as (0, 2, 0). The position changes only as far as
    // the pivot point does, so with a left pivot a right-edge move leaves it at 0. Limits stop the
    // dragged edge and leave the opposite one in place: width 10 with left 20 stops at the minimum
    // 2, so the left edge travels 8. With both sides moved by -3 and 4, the centre goes (-3 + 4) /
    // 2 = 0.5.
    const Case cases[] = {
        {"centre, right 5 becomes 4", 4, 100, 0, {0, 0, 5, 0}, 100000, 104, 100, {2, 0, 0}},
        {"centre, right 5 turned 90", 4, 100, 90, {0, 0, 5, 0}, 100000, 104, 100, {0, 2, 0}},
        {"left pivot, left 20 past the minimum", 3, 10, 0, {20, 0, 0, 0}, 100000, 2, 100, {8, 0, 0}},
        {"left pivot, right 10", 3, 100, 0, {0, 0, 10, 0}, 100000, 110, 100, {0, 0, 0}},
        {"right pivot, right 10 turned 90", 5, 100, 90, {0, 0, 10, 0}, 100000, 110, 100, {0, 10, 0}},
        {"right pivot, right 50 past the maximum", 5, 100, 0, {0, 0, 50, 0}, 120, 120, 100, {20, 0, 0}},
        {"top-left pivot, left -3 top 4", 0, 100, 0, {-3, 0, 0, 4}, 100000, 103, 104, {-3, 4, 0}},
        {"bottom pivot, both sides out 3, top 2.5", 7, 100, 0, {-3, 0, 3, 2.5f}, 100000, 106, 103, {0, 0, 0}},
        {"centre, both sides, odd sum kept", 4, 100, 0, {-3, -1, 4, 1}, 100000, 106, 102, {0.5f, 0, 0}},
    };
    for (const Case& c : cases)
    {
        UIElement* w = Widget("w", c.width, 100, c.pivot);
        w->GetTransform()->SetLocalRotation(Quaternion::Euler(0, 0, c.rotation));
        w->GetTransform()->SetLocalPosition(Vector3(0, 0, 0));
        KiruMathUtil::AdjustWidget(w, c.edges.x, c.edges.y, c.edges.z, c.edges.w, 2, 2, c.maxWidth, 100000);
        EXPECT_EQ(w->GetWidth(), c.finalWidth) << c.what;
        EXPECT_EQ(w->GetHeight(), c.finalHeight) << c.what;
        AdjustExpectNear(w->GetTransform()->GetLocalPosition(), c.moved, c.what);
    }
}

TEST_F(WidgetAdjustTest, AdjustWidgetRederivesTheAnchors)
{
    UIElement* target = Widget("target", 200, 100);
    UIElement* w = Widget("w", 10, 10, 3);
    w->SetAnchor(target->GetGameObject(), 10, 10, -10, -10);
    ASSERT_EQ(w->GetWidth(), 180);
    // The width becomes 180 - 5 + 20 = 195. Each offset takes its own edge's move: left 10 + 5 =
    // 15, right -10 + 20 = 10.
    KiruMathUtil::AdjustWidget(w, 5, 0, 20, 0);
    EXPECT_EQ(w->GetWidth(), 195);
    EXPECT_EQ(w->leftAnchor->absolute, 15);
    EXPECT_EQ(w->rightAnchor->absolute, 10);
    const Vector3 placed = w->GetTransform()->GetLocalPosition();
    // If the offsets were stale, this pass would pull the widget back to its old 180 wide
    // rectangle.
    w->ResetAndUpdateAnchors();
    EXPECT_EQ(w->GetWidth(), 195) << "the anchors keep the new rectangle";
    EXPECT_EQ(w->GetTransform()->GetLocalPosition(), placed);
}

TEST_F(WidgetAdjustTest, ResizeWidgetDragsTheNamedHandle)
{
    struct Case
    {
        int32_t handle;
        Vector2 drag;
        int32_t width, height;
    };
    // Bottom-left pivot, 100 x 100; the widget turned 90 degrees, so a drag along the parent's y is one
    // along the widget's x, and one along the parent's x is one along the widget's -y.
    const Case cases[] = {
        {0, {0, 10}, 90, 100},   // top-left: the left edge in by 10
        {1, {0, 10}, 100, 100},  // top: the drag has no y in the widget's frame
        {5, {0, 10}, 110, 100},  // the right edge out by 10
        {7, {10, 0}, 100, 110},  // the bottom edge out by 10
        {4, {0, 10}, 120, 100},  // centre: symmetric, both sides out by 10
        {9, {0, 10}, 100, 100},  // no such handle
    };
    for (const Case& c : cases)
    {
        UIElement* w = Widget("w", 100, 100, 6);
        w->GetTransform()->SetLocalRotation(Quaternion::Euler(0, 0, 90));
        KiruMathUtil::ResizeWidget(w, static_cast<Pivot>(c.handle), c.drag.x, c.drag.y);
        EXPECT_EQ(w->GetWidth(), c.width) << c.handle;
        EXPECT_EQ(w->GetHeight(), c.height) << c.handle;
    }
}

TEST_F(WidgetAdjustTest, WidthAndHeightSettersOfAnchoredWidgetsMoveAnEdge)
{
    struct Case
    {
        const char* what;
        int32_t pivot;
        bool left, right;  // live horizontal targets
        int32_t width;
        int32_t expected;
        float centerMove;  // of the rectangle's middle
    };
    // With a centre pivot and both sides anchored, the change is rounded down to an even number
    // and split between the edges: 3 becomes 2, while -3 becomes -4, giving 96. With one live
    // target, the edge without a target is the one that moves.
    const Case cases[] = {
        {"centre, 101: even difference 0", 4, true, true, 101, 100, 0},
        {"centre, 103: both edges by 1", 4, true, true, 103, 102, 0},
        {"centre, 97: both edges in by 2", 4, true, true, 97, 96, 0},
        {"left column: the right edge", 3, true, true, 110, 110, 5},
        {"right column: the left edge", 5, true, true, 110, 110, -5},
        {"only the left target: the right edge", 4, true, false, 110, 110, 5},
        {"only the right target: the left edge", 4, false, true, 110, 110, -5},
    };
    for (const Case& c : cases)
    {
        UIElement* target = Widget("target", 100, 100);
        UIElement* w = Widget("w", 100, 100, c.pivot);
        // Puts the pivot so that the rectangle covers -50 to 50 for the left, right and centre
        // columns alike. It then coincides with the target, and the first anchor pass leaves the
        // width at 100.
        w->GetTransform()->SetLocalPosition(
            Vector3(c.pivot == 3 ? -50.0f : c.pivot == 5 ? 50.0f : 0.0f, 0.0f, 0.0f));
        if (c.left)
            w->leftAnchor->Set(target->GetTransform(), 0, 0);
        if (c.right)
            w->rightAnchor->Set(target->GetTransform(), 1, 0);
        // Settles the anchors before the centre is recorded, so the measured move comes from
        // SetWidth alone.
        w->ResetAndUpdateAnchors();
        ASSERT_EQ(w->GetWidth(), 100) << c.what;
        const float before = w->GetWorldCenter().x;
        w->SetWidth(c.width);
        EXPECT_EQ(w->GetWidth(), c.expected) << c.what;
        EXPECT_FLOAT_EQ(w->GetWorldCenter().x - before, c.centerMove) << c.what;
        // The anchors hold the new rectangle.
        w->ResetAndUpdateAnchors();
        EXPECT_EQ(w->GetWidth(), c.expected) << c.what;
    }

    UIElement* target = Widget("vertical target", 100, 100);
    UIElement* w = Widget("v", 100, 100, 1);  // top row: the bottom edge moves
    // A top pivot at y 50 makes the widget span -50 to 50, the same as its target. Height 120 with
    // the top held puts the bottom at -70, which is 20 below the target's edge.
    w->GetTransform()->SetLocalPosition(Vector3(0, 50, 0));
    w->SetAnchor(target->GetGameObject(), 0, 0, 0, 0);
    w->SetHeight(120);
    EXPECT_EQ(w->GetHeight(), 120);
    EXPECT_EQ(w->GetWorldCorners()->Data()[1].y, 50.0f) << "the top stays";
    EXPECT_EQ(w->bottomAnchor->absolute, -20);
}

TEST_F(WidgetAdjustTest, WidgetBoundsFoldEnabledWidgetsUnderATransform)
{
    UIElement* root = Widget("root", 20, 20);
    UIElement* a = Widget("a", 10, 10, 4, root->GetGameObject());
    a->GetTransform()->SetLocalPosition(Vector3(100, 0, 0));
    UIElement* hidden = Widget("hidden", 10, 10, 4, root->GetGameObject());
    hidden->GetTransform()->SetLocalPosition(Vector3(-300, 0, 0));
    // Both excluded widgets lie far outside the others, so counting either by mistake would show:
    // this one would pull the minimum x to 695 in world space, and the disabled one would raise
    // the maximum y to 505.
    hidden->GetGameObject()->SetActive(false);
    UIElement* off = Widget("off", 10, 10, 4, root->GetGameObject());
    off->GetTransform()->SetLocalPosition(Vector3(0, 500, 0));
    off->SetEnabled(false);
    root->GetTransform()->SetPosition(Vector3(1000, 0, 0));

    Bounds world = KiruMathUtil::CalculateAbsoluteWidgetBounds(root->GetTransform());
    // The root covers 990 to 1010 and the child at 1100 covers 1095 to 1105, so the box runs from
    // 990 to 1105.
    EXPECT_EQ(world.min(), Vector3(990, -10, 0));
    EXPECT_EQ(world.max(), Vector3(1105, 10, 0));

    Bounds relative = KiruMathUtil::CalculateRelativeWidgetBounds(root->GetTransform());
    EXPECT_EQ(relative.min(), Vector3(-10, -10, 0));
    EXPECT_EQ(relative.max(), Vector3(105, 10, 0));
    relative = KiruMathUtil::CalculateRelativeWidgetBounds(root->GetTransform(), true);
    EXPECT_EQ(relative.min(), Vector3(-305, -10, 0)) << "the inactive child counts when asked";

    // Relative to another transform, turned and scaled.
    VornaEngine::GameObject* frame = Make("frame");
    frame->GetTransform()->SetPosition(Vector3(1000, 0, 0));
    frame->GetTransform()->SetLocalScale(Vector3(2, 2, 1));
    // The child's world span of 1095 to 1105 is 95 to 105 from the frame's origin, and the frame's
    // scale of 2 halves that to 47.5 and 52.5.
    relative = KiruMathUtil::CalculateRelativeWidgetBounds(frame->GetTransform(), a->GetTransform());
    EXPECT_EQ(relative.min(), Vector3(47.5f, -2.5f, 0));
    EXPECT_EQ(relative.max(), Vector3(52.5f, 2.5f, 0));

    // A plain transform with no widget: its position, size 0; missing ones: the zero box.
    VornaEngine::GameObject* empty = Make("empty");
    empty->GetTransform()->SetPosition(Vector3(3, 4, 5));
    world = KiruMathUtil::CalculateAbsoluteWidgetBounds(empty->GetTransform());
    EXPECT_EQ(world.center, Vector3(3, 4, 5));
    EXPECT_EQ(world.size(), Vector3(0, 0, 0));
    // Relative to itself the transform sits at the origin, so its world position must not appear
    // here.
    EXPECT_EQ(KiruMathUtil::CalculateRelativeWidgetBounds(empty->GetTransform()).center, Vector3(0, 0, 0));
    EXPECT_EQ(KiruMathUtil::CalculateAbsoluteWidgetBounds(nullptr).size(), Vector3(0, 0, 0));
    EXPECT_EQ(KiruMathUtil::CalculateRelativeWidgetBounds(nullptr, root->GetTransform()).size(), Vector3(0, 0, 0));

    // The widget's own bounds and centre.
    a->GetTransform()->SetLocalScale(Vector3(2, 1, 1));
    // Without a transform the bounds are in the widget's own frame and ignore its scale. Relative
    // to the root, the x scale of 2 doubles the half width to 10, so the left edge is 100 - 10 =
    // 90.
    EXPECT_EQ(a->CalculateBounds().min(), Vector3(-5, -5, 0));
    EXPECT_EQ(a->CalculateBounds(root->GetTransform()).min(), Vector3(90, -5, 0));
    EXPECT_EQ(a->GetWorldCenter(), Vector3(1100, 0, 0));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    EXPECT_EQ(a->GetRelativeSize(), Vector2(1, 1));
#pragma GCC diagnostic pop
}

TEST_F(WidgetAdjustTest, CollidersFitTheWidget)
{
    UIElement* w = Widget("w", 100, 60, 6);
    // Only the left half is drawn. With a bottom-left pivot that is 0 to 50 by 0 to 60, hence the
    // centre (25, 30).
    w->SetDrawRegion(Vector4(0, 0, 0.5f, 1));
    KiruTools::AddWidgetCollider(w->GetGameObject());
    auto* box = w->GetGameObject()->GetComponent<VornaEngine::BoxCollider>();
    ASSERT_TRUE(VornaEngine::Object::IsAlive(box));
    EXPECT_TRUE(w->autoResizeCollider);
    EXPECT_TRUE(w->GetHasBoxCollider());
    ::BoxCollider& native = NativeOf<::BoxCollider>(box);
    EXPECT_TRUE(native.GetIsTrigger());
    EXPECT_EQ(native.GetCenter(), Vector3f(25, 30, 0)) << "the drawn part";
    EXPECT_EQ(native.GetSize(), Vector3f(50, 60, 0));

    // Sizes follow while the widget resizes itself.
    w->SetDimensions(200, 80);
    EXPECT_EQ(native.GetSize(), Vector3f(100, 80, 0));
    w->SetDrawRegion(Vector4(0, 0, 1, 1));
    EXPECT_EQ(native.GetSize(), Vector3f(200, 80, 0));
    // The size stays and only the box's centre changes, because the collider is placed relative to
    // the pivot.
    w->SetRawPivot(Kiru::Pivot::Center);
    EXPECT_EQ(native.GetCenter(), Vector3f(0, 0, 0));

    // A 2D box covers the whole widget, whatever the draw region.
    UIElement* flat = Widget("flat", 100, 60, 6);
    flat->SetDrawRegion(Vector4(0, 0, 0.5f, 1));
    // The 2D box is there before AddWidgetCollider runs, so the call must fit that one and not add
    // a 3D box beside it.
    auto* box2D = flat->GetGameObject()->AddComponent<VornaEngine::BoxCollider2D>();
    EXPECT_TRUE(flat->GetHasBoxCollider());
    KiruTools::AddWidgetCollider(flat->GetGameObject());
    EXPECT_FALSE(VornaEngine::Object::IsAlive(flat->GetGameObject()->GetComponent<VornaEngine::BoxCollider>()));
    ::BoxCollider2D& native2D = NativeOf<::BoxCollider2D>(box2D);
    EXPECT_EQ(native2D.GetCenter(), Vector2f(50, 30));
    EXPECT_EQ(native2D.GetSize(), Vector2f(100, 60));

    // Without a widget the box holds the widgets under the object.
    VornaEngine::GameObject* group = Make("group");
    UIElement* child = Widget("child", 40, 20, 4, group);
    child->GetTransform()->SetLocalPosition(Vector3(30, 0, 0));
    KiruTools::AddWidgetCollider(group);
    ::BoxCollider& groupBox = NativeOf<::BoxCollider>(group->GetComponent<VornaEngine::BoxCollider>());
    EXPECT_EQ(groupBox.GetCenter(), Vector3f(30, 0, 0));
    EXPECT_EQ(groupBox.GetSize(), Vector3f(40, 20, 0));

    // An old widget sized by its scale refits its box as it upgrades; a missing object does nothing.
    UIElement* old = Widget("old", 100, 100);
    auto* oldBox = old->GetGameObject()->AddComponent<VornaEngine::BoxCollider>();
    old->GetTransform()->SetLocalScale(Vector3(300, 40, 1));
    // Start is called directly, so the upgrade happens here without running a frame. The box must
    // take the scale's 300 by 40, not the 100 by 100 set earlier.
    old->Start();
    EXPECT_EQ(NativeOf<::BoxCollider>(oldBox).GetSize(), Vector3f(300, 40, 0));
    KiruTools::AddWidgetCollider(nullptr);
    // The cast picks the overload, which a bare nullptr might leave ambiguous. Passing here means
    // only that the call returns.
    KiruTools::UpdateWidgetCollider(static_cast<VornaEngine::BoxCollider*>(nullptr));
}
}  // namespace
