// Dragging through the event camera with scripted touches: an object following the finger with momentum,
// a widget resized by its handle, a camera dragged through a pad, and items dragged between containers.

#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Interaction/UIDragAndDrop.h"
#include "Scripts/Kit/Interaction/UIDragObject.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/Tween/SpringPosition.h"
#include "tests/Scripts/Kit/EventCameraScene.h"

#include <gtest/gtest.h>

namespace kittest
{
namespace
{
using Kiru::UIDragAndDropContainer;
using Kiru::UIDragAndDropItem;
using Kiru::UIDragAndDropRoot;
using Kiru::UIDragObject;
using Kiru::UIDraggableCamera;
using Kiru::UIDragCamera;
using Kiru::UIDragResizeWidget;
using VornaEngine::TouchPhase;

class DragTest : public EventCameraTest
{
protected:
    void SetUp() override
    {
        EventCameraTest::SetUp();
        // Copies of an object carry its scripts through their script assets.
        for (dorvan::Class* klass : {UIElement::StaticClass(), UIDragAndDropItem::StaticClass(), UIDragObject::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        UIDragAndDropRoot::root = nullptr;
    }
    void TearDown() override
    {
        UIDragAndDropRoot::root = nullptr;
        EventCameraTest::TearDown();
    }
    // A widget centred at the screen point, with a collider when asked.
    UIElement* Widget(const char* name, GameObject* parent, float x, float y, int32_t depth, int32_t size, bool collider = true)
    {
        GameObject* object = Make(name, parent);
        UIElement* widget = Attach<UIElement>(object);
        widget->SetDimensions(size, size);
        widget->SetDepth(depth);
        object->GetTransform()->SetPosition(Vector3(x - 64.0f, y - 64.0f, 0));
        if (collider)
            Kiru::KiruTools::AddWidgetCollider(object);
        return widget;
    }
    // A touch of finger 0 along the points: pressed at the first, moved through the others, released at the last.
    void Stroke(std::initializer_list<Vector2> points)
    {
        const Vector2* p = points.begin();
        Touch(0, p->x, p->y, TouchPhase::Began);
        Frame();
        for (++p; p != points.end(); ++p)
        {
            Touch(0, p->x, p->y, TouchPhase::Moved);
            Frame();
        }
        const Vector2 last = *(points.end() - 1);
        Touch(0, last.x, last.y, TouchPhase::Ended);
        Frame();
    }
    static float X(GameObject* o) { return o->GetTransform()->GetPosition().x + 64.0f; }
    static float Y(GameObject* o) { return o->GetTransform()->GetPosition().y + 64.0f; }
    static std::string ParentName(GameObject* o)
    {
        VornaEngine::Transform* parent = o->GetTransform()->GetParent();
        return parent == nullptr ? "-" : dorvan::ToUtf8(parent->GetGameObject()->GetName());
    }
};

TEST_F(DragTest, ADraggedObjectFollowsTheFingerAfterItsFirstStepAndKeepsItsMomentum)
{
    struct Case
    {
        UIDragObject::DragEffect effect;
        Vector3 movement;
        bool coasts;
    };
    const Case cases[] = {
        {UIDragObject::None, Vector3(1, 1, 0), false},
        {UIDragObject::Momentum, Vector3(1, 1, 0), true},
        {UIDragObject::None, Vector3(1, 0, 0), false},
    };
    for (const Case& c : cases)
    {
        GameObject* box = Widget("box", root, 40, 64, 1, 40)->GetGameObject();
        UIDragObject* drag = Attach<UIDragObject>(box);
        drag->target = box->GetTransform();
        drag->dragEffect = c.effect;
        drag->SetDragMovement(c.movement);
        Frame();
        // The drag starts past 40 px; its first step only sets where the finger is on the plane.
        Touch(0, 40, 64, TouchPhase::Began);
        Frame();
        Touch(0, 85, 64, TouchPhase::Moved);
        Frame();
        Touch(0, 95, 70, TouchPhase::Moved);
        Frame();
        const float expectedY = c.movement.y != 0.0f ? 70.0f : 64.0f;
        EXPECT_NEAR(X(box), 50.0f, 0.01f) << c.effect;
        EXPECT_NEAR(Y(box), expectedY, 0.01f) << c.effect;
        Touch(0, 95, 70, TouchPhase::Ended);
        Frame();
        for (int i = 0; i < 20; ++i)
            Frame();
        if (c.coasts)
            EXPECT_GT(X(box), 52.0f) << "momentum carries it on after the release";
        else
            EXPECT_NEAR(X(box), 50.0f, 0.01f) << "no momentum";
        Kiru::KiruTools::DestroyImmediate(box);
        Frame();
    }
}

TEST_F(DragTest, TheWheelPushesADragObjectAlongItsScrollMomentum)
{
    GameObject* box = Widget("box", root, 64, 64, 1, 40)->GetGameObject();
    UIDragObject* drag = Attach<UIDragObject>(box);
    drag->target = box->GetTransform();
    // An older single wheel factor becomes the scroll momentum along the movement scale.
    drag->m_LegacyScrollWheelFactor = 10.0f;
    drag->OnEnable();
    EXPECT_EQ(drag->scrollMomentum, Vector3(10, 10, 0));
    EXPECT_EQ(drag->m_LegacyScrollWheelFactor, 0.0f);
    EXPECT_EQ(drag->contentRect, box->GetComponent<UIElement>()) << "the target's widget bounds it";
    drag->scrollMomentum = Vector3(0, 10, 0);
    Frame();
    drag->OnScroll(1.0f);
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_GT(Y(box), 64.5f) << "the wheel pushes it along its scroll momentum";
    EXPECT_NEAR(X(box), 64.0f, 0.01f);
}

TEST_F(DragTest, ADraggedObjectRestrictedToItsPanelSpringsBackInside)
{
    GameObject* clipHolder = Make("clip", root);
    Kiru::UIPanel* clip = Attach<Kiru::UIPanel>(clipHolder);
    clip->SetClipping(Kiru::UIPanel::Soft);
    clip->SetBaseClipRegion(VornaEngine::Vector4(0, 0, 100, 100));
    GameObject* box = Widget("box", clipHolder, 64, 64, 1, 40)->GetGameObject();
    UIDragObject* drag = Attach<UIDragObject>(box);
    drag->target = box->GetTransform();
    drag->restrictWithinPanel = true;
    Frame();
    Stroke({{64, 64}, {110, 64}, {120, 64}});
    EXPECT_EQ(drag->boundsPanel, clip) << "found from the target's parent at the press";
    for (int i = 0; i < 100; ++i)
        Frame();
    // The panel shows x from -50 to 50 around the centre: the 40 px box ends with its right edge inside.
    EXPECT_LE(X(box) - 64.0f + 20.0f, 50.5f);
    EXPECT_GT(X(box), 64.0f) << "it still moved right";
    EXPECT_FALSE(box->GetComponent<Kiru::SpringPosition>() != nullptr && box->GetComponent<Kiru::SpringPosition>()->GetEnabled())
        << "the spring has settled";
}

TEST_F(DragTest, AResizeHandleResizesFromTheDragStartWithinTheLimits)
{
    UIElement* box = Widget("box", root, 64, 64, 1, 120, false);
    // The handle covers the box's bottom-right corner and more, so the finger stays on it.
    GameObject* grip = Widget("grip", root, 124, 4, 5, 120)->GetGameObject();
    UIDragResizeWidget* resize = Attach<UIDragResizeWidget>(grip);
    resize->target = box;
    Frame();
    // The drag begins at 45 px; the box grows by what follows: 30 right and 20 down.
    Stroke({{110, 20}, {155, 20}, {185, 0}});
    EXPECT_EQ(box->GetWidth(), 150);
    EXPECT_EQ(box->GetHeight(), 140);

    // However far it is dragged, the box keeps its minimum size; a new drag starts from the size reached.
    Stroke({{110, 20}, {65, 20}, {0, 60}});
    EXPECT_EQ(box->GetWidth(), 100);
    EXPECT_EQ(box->GetHeight(), 100);
    resize->maxWidth = 130;
    Stroke({{110, 20}, {155, 20}, {255, 20}});
    EXPECT_EQ(box->GetWidth(), 130);

    // By the top-left handle: moving left and up grows the box the other way.
    resize->pivot = static_cast<int32_t>(Kiru::Pivot::TopLeft);
    resize->maxWidth = 100000;
    Stroke({{110, 20}, {155, 20}, {135, 40}});
    EXPECT_EQ(box->GetWidth(), 150) << "20 units left";
    EXPECT_EQ(box->GetHeight(), 120) << "20 units up";
}

TEST_F(DragTest, ADragCameraPadMovesItsDraggableCameraAgainstTheFinger)
{
    // Content wider than the view, so that the view may move over it.
    Widget("content", root, 64, 64, 0, 300, false);
    GameObject* pad = Widget("pad", root, 64, 64, 1, 120)->GetGameObject();
    GameObject* view = Make("view");
    VornaEngine::Camera* viewCamera = view->AddComponent<VornaEngine::Camera>();
    viewCamera->SetOrthographic(true);
    viewCamera->SetOrthographicSize(64.0f);
    viewCamera->SetEnabled(false);
    UIDraggableCamera* draggable = Attach<UIDraggableCamera>(view);
    draggable->boundsRoot = root->GetTransform();
    draggable->dragEffect = UIDragObject::None;
    Attach<UIDragCamera>(pad)->draggableCamera = draggable;
    Frame();

    // The first drag step after the press is left out.
    Touch(0, 20, 64, TouchPhase::Began);
    Frame();
    Touch(0, 65, 64, TouchPhase::Moved);
    Frame();
    Touch(0, 75, 64, TouchPhase::Moved);
    Frame();
    EXPECT_NEAR(view->GetTransform()->GetLocalPosition().x, -10.0f, 0.01f);
    Touch(0, 75, 64, TouchPhase::Ended);
    Frame();
    for (int i = 0; i < 30; ++i)
        Frame();
    const float coasted = view->GetTransform()->GetLocalPosition().x;
    EXPECT_LT(coasted, -11.0f) << "momentum carries the view on";
    Frame();
    EXPECT_NEAR(view->GetTransform()->GetLocalPosition().x, coasted, 0.01f) << "and dies away";

    // The wheel: with no factor nothing; reversing the wheel starts over.
    draggable->Scroll(1.0f);
    EXPECT_EQ(draggable->m_Scroll, 0.0f);
    draggable->scrollWheelFactor = 2.0f;
    draggable->Scroll(1.0f);
    draggable->Scroll(1.0f);
    EXPECT_FLOAT_EQ(draggable->m_Scroll, 4.0f);
    draggable->Scroll(-1.0f);
    EXPECT_FLOAT_EQ(draggable->m_Scroll, -2.0f);
}

TEST_F(DragTest, ADraggableCameraIsHeldOverItsRootsWidgets)
{
    // The widgets span x -60 to 60; the view is 128 wide, so it may move only 4 units either way.
    Widget("content", root, 64, 64, 0, 100, false);
    GameObject* pad = Widget("pad", root, 64, 64, 1, 120)->GetGameObject();
    GameObject* view = Make("view");
    VornaEngine::Camera* viewCamera = view->AddComponent<VornaEngine::Camera>();
    viewCamera->SetOrthographic(true);
    viewCamera->SetOrthographicSize(64.0f);
    viewCamera->SetEnabled(false);
    UIDraggableCamera* draggable = Attach<UIDraggableCamera>(view);
    draggable->boundsRoot = root->GetTransform();
    Attach<UIDragCamera>(pad);
    pad->GetComponent<UIDragCamera>()->draggableCamera = draggable;
    Frame();
    struct Case
    {
        UIDragObject::DragEffect effect;
        float heldAt;
    };
    for (const Case& c : {Case{UIDragObject::None, -4.0f}, Case{UIDragObject::MomentumAndSpring, -4.0f}})
    {
        draggable->dragEffect = c.effect;
        view->GetTransform()->SetLocalPosition(Vector3());
        Stroke({{20, 64}, {65, 64}, {85, 64}});
        for (int i = 0; i < 100; ++i)
            Frame();
        // At once without a spring, else sprung back after the release.
        EXPECT_NEAR(view->GetTransform()->GetLocalPosition().x, c.heldAt, 0.05f) << c.effect;
    }
}

TEST_F(DragTest, ADraggableCameraWithoutABoundsRootReportsItselfAndStops)
{
    GameObject* view = Make("view");
    view->AddComponent<VornaEngine::Camera>()->SetEnabled(false);
    UIDraggableCamera* draggable = Attach<UIDraggableCamera>(view);
    Frame();
    EXPECT_FALSE(draggable->GetEnabled());
    EXPECT_EQ(CountContaining("view needs a bounds root"), 1);
}

class DragAndDropTest : public DragTest
{
protected:
    void SetUp() override
    {
        DragTest::SetUp();
        GameObject* travel = Make("travel", root);
        Attach<UIDragAndDropRoot>(travel);
        left = Widget("left", root, 32, 64, 0, 60)->GetGameObject();
        Attach<UIDragAndDropContainer>(left);
        right = Widget("right", root, 96, 64, 0, 60)->GetGameObject();
        Attach<UIDragAndDropContainer>(right);
        item = Widget("item", left, 32, 64, 5, 20)->GetGameObject();
        drag = Attach<UIDragAndDropItem>(item);
        Frame();
    }
    GameObject* left = nullptr;
    GameObject* right = nullptr;
    GameObject* item = nullptr;
    UIDragAndDropItem* drag = nullptr;
};

TEST_F(DragAndDropTest, AnItemTravelsUnderTheDragRootAndLandsInTheContainerUnderTheFinger)
{
    ASSERT_NE(UIDragAndDropRoot::root, nullptr);
    Touch(0, 32, 64, TouchPhase::Began);
    Frame();
    Touch(0, 80, 64, TouchPhase::Moved);
    Frame();
    EXPECT_EQ(ParentName(item), "travel");
    EXPECT_FALSE(item->GetComponent<VornaEngine::Collider>()->GetEnabled()) << "no target while it travels";
    Touch(0, 96, 60, TouchPhase::Moved);
    Frame();
    EXPECT_NEAR(X(item), 96.0f, 0.01f) << "the item follows the finger from where it was picked up";
    // Another touch neither moves nor ends the drag.
    UICamera::currentSourceId = 7;
    drag->OnDrag(Vector2(30, 0));
    drag->OnDragEnd();
    UICamera::currentSourceId = -1;
    EXPECT_NEAR(X(item), 96.0f, 0.01f);
    EXPECT_TRUE(drag->m_Dragging);
    Touch(0, 96, 60, TouchPhase::Ended);
    Frame();
    EXPECT_EQ(ParentName(item), "right");
    EXPECT_TRUE(item->GetComponent<VornaEngine::Collider>()->GetEnabled());
    EXPECT_EQ(drag->m_TouchId, UIDragAndDropItem::kNoTouch);

    // Dropped where no container is, it goes back home.
    Stroke({{48, 60}, {48, 110}, {48, 120}});
    EXPECT_EQ(ParentName(item), "right");
}

TEST_F(DragAndDropTest, AContainerPutsDroppedItemsUnderItsReparentTarget)
{
    GameObject* slots = Make("slots", right);
    right->GetComponent<UIDragAndDropContainer>()->reparentTarget = slots->GetTransform();
    Stroke({{32, 64}, {80, 64}, {96, 50}});
    EXPECT_EQ(ParentName(item), "slots");
    EXPECT_EQ(item->GetTransform()->GetLocalPosition().z, 0.0f);
    EXPECT_EQ(drag->m_HomeParent, slots->GetTransform()) << "the new home";
}

TEST_F(DragAndDropTest, AnItemDroppedOntoAGridMovesIntoItsNextCellAndTheGridItLeftClosesTheGap)
{
    // An item on a list's drag scroll view and a neighbour, in a grid of 20-unit cells on the left; on the right a
    // grid already holding one.
    Kiru::KiruTools::DestroyImmediate(item);
    GameObject* home = Make("home", left);
    Kiru::UIGrid* homeGrid = Attach<Kiru::UIGrid>(home);
    homeGrid->cellWidth = homeGrid->cellHeight = 20.0f;
    item = Widget("item", home, 32, 64, 5, 20)->GetGameObject();
    Kiru::UIDragScrollView* dragScroll = Attach<Kiru::UIDragScrollView>(item);
    drag = Attach<UIDragAndDropItem>(item);
    GameObject* neighbour = Widget("neighbour", home, 52, 64, 5, 20)->GetGameObject();
    GameObject* slots = Make("slots", right);
    Kiru::UIGrid* slotGrid = Attach<Kiru::UIGrid>(slots);
    slotGrid->cellWidth = slotGrid->cellHeight = 20.0f;
    Make("first", slots);
    right->GetComponent<UIDragAndDropContainer>()->reparentTarget = slots->GetTransform();
    Frame();
    Frame();
    ASSERT_EQ(neighbour->GetTransform()->GetLocalPosition(), Vector3(20, 0, 0));

    // Picked up: the drag no longer reaches a scroll view, and the neighbour moves into the freed cell.
    Touch(0, 32, 64, TouchPhase::Began);
    Frame();
    Touch(0, 80, 64, TouchPhase::Moved);
    Frame();
    ASSERT_TRUE(drag->m_Dragging);
    EXPECT_FALSE(dragScroll->GetEnabled()) << "the carrying drag does not scroll";
    Touch(0, 96, 60, TouchPhase::Moved);
    Frame();
    EXPECT_EQ(neighbour->GetTransform()->GetLocalPosition(), Vector3(0, 0, 0));
    EXPECT_FALSE(dragScroll->GetEnabled());

    // Dropped on the right: into the grid's next cell, and its drag scroll view is back after the frame.
    Touch(0, 96, 60, TouchPhase::Ended);
    Frame();
    EXPECT_EQ(ParentName(item), "slots");
    EXPECT_TRUE(dragScroll->GetEnabled()) << "switched on again at the end of the drop's frame";
    Frame();
    EXPECT_EQ(item->GetTransform()->GetLocalPosition(), Vector3(20, 0, 0));
    EXPECT_NEAR(X(item), 96.0f + 20.0f, 0.01f);
}

TEST_F(DragAndDropTest, RestrictionsDecideWhenADragPicksTheItemUp)
{
    struct Case
    {
        UIDragAndDropItem::Restriction restriction;
        Vector2 to;
        bool picked;
    };
    const Case cases[] = {
        {UIDragAndDropItem::Horizontal, {32, 110}, false},
        {UIDragAndDropItem::Horizontal, {62, 94}, true},  // equal components start it
        {UIDragAndDropItem::Vertical, {80, 64}, false},
        {UIDragAndDropItem::Vertical, {2, 94}, true},
        {UIDragAndDropItem::PressAndHold, {80, 64}, false},
    };
    for (const Case& c : cases)
    {
        drag->restriction = c.restriction;
        Touch(0, 32, 64, TouchPhase::Began);
        Frame();
        Touch(0, c.to.x, c.to.y, TouchPhase::Moved);
        Frame();
        EXPECT_EQ(drag->m_Dragging, c.picked) << c.restriction << " to " << c.to.x << "," << c.to.y;
        Touch(0, c.to.x, c.to.y, TouchPhase::Ended);
        Frame();
        item->GetTransform()->SetParent(left->GetTransform(), false);
        item->GetTransform()->SetPosition(Vector3(32 - 64.0f, 0, 0));
        Frame();
    }
}

TEST_F(DragAndDropTest, PressAndHoldPicksTheItemUpAfterTheDelayWithoutMoving)
{
    drag->restriction = UIDragAndDropItem::PressAndHold;
    // Released before the delay: never picked up.
    Touch(0, 32, 64, TouchPhase::Began);
    Frame();
    for (int i = 0; i < 40; ++i)
    {
        Touch(0, 32, 64, TouchPhase::Stationary);
        Frame();
    }
    Touch(0, 32, 64, TouchPhase::Ended);
    Frame();
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_FALSE(drag->m_Dragging);

    Touch(0, 32, 64, TouchPhase::Began);
    Frame();
    for (int i = 0; i < 49; ++i)
    {
        Touch(0, 32, 64, TouchPhase::Stationary);
        Frame();
    }
    EXPECT_FALSE(drag->m_Dragging) << "0.98 s";
    Touch(0, 32, 64, TouchPhase::Stationary);
    Frame();
    Touch(0, 32, 64, TouchPhase::Stationary);
    Frame();
    EXPECT_TRUE(drag->m_Dragging) << "past 1 s, unmoved";
    EXPECT_EQ(ParentName(item), "travel");

    // The pick-up happened outside the camera's dispatch; the holding touch still carries and drops it.
    const float before = item->GetTransform()->GetPosition().x;
    Touch(0, 60, 64, TouchPhase::Moved);
    Frame();
    Touch(0, 90, 64, TouchPhase::Moved);
    Frame();
    EXPECT_GT(item->GetTransform()->GetPosition().x, before) << "the holding touch moves it";
    Touch(0, 90, 64, TouchPhase::Ended);
    Frame();
    EXPECT_FALSE(drag->m_Dragging) << "the holding touch's release drops it";
    EXPECT_NE(ParentName(item), "travel");
}

TEST_F(DragAndDropTest, ACloneFollowsTheFingerAndGoesOnReleaseWhileTheItemStays)
{
    drag->cloneOnDrag = true;
    const Vector3 home = item->GetTransform()->GetPosition();
    Touch(0, 32, 64, TouchPhase::Began);
    Frame();
    Touch(0, 80, 64, TouchPhase::Moved);
    Frame();
    Touch(0, 90, 64, TouchPhase::Moved);
    Frame();
    VornaEngine::Transform* travel = UIDragAndDropRoot::root;
    ASSERT_EQ(travel->GetChildCount(), 1) << "the copy travels";
    GameObject* copy = travel->GetChild(0)->GetGameObject();
    EXPECT_NEAR(X(copy), 90.0f, 0.01f) << "the copy follows the finger";
    EXPECT_EQ(ParentName(item), "left");
    EXPECT_EQ(item->GetTransform()->GetPosition().x, home.x) << "the item itself never moves";
    Touch(0, 90, 64, TouchPhase::Ended);
    Frame();
    Frame();
    EXPECT_EQ(travel->GetChildCount(), 0) << "the copy is gone";
    EXPECT_EQ(ParentName(item), "left");
    EXPECT_FALSE(drag->m_Dragging);
}

TEST_F(DragAndDropTest, WithoutADragRootTheItemStaysUnderItsParentWhileDragged)
{
    UIDragAndDropRoot::root->GetGameObject()->SetActive(false);
    ASSERT_EQ(UIDragAndDropRoot::root, nullptr);
    Touch(0, 32, 64, TouchPhase::Began);
    Frame();
    Touch(0, 80, 64, TouchPhase::Moved);
    Frame();
    EXPECT_TRUE(drag->m_Dragging);
    EXPECT_EQ(ParentName(item), "left");
    EXPECT_EQ(item->GetTransform()->GetLocalPosition().z, 0.0f);
    Touch(0, 80, 64, TouchPhase::Ended);
    Frame();
}
}  // namespace
}  // namespace kittest
