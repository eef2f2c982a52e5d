// Scroll views dragged through the event camera: a vertical list in a clipping panel follows the pointer,
// coasts, is held inside its bounds or springs back into them, and its scroll bar and the view move each other.

#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/Tween/SpringPanel.h"
#include "Scripts/Kit/Tween/SpringPosition.h"
#include "tests/Scripts/Kit/ScrollSceneTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace kitscroll
{
using Kiru::UIPanel;
using Kiru::UIScrollView;
using VornaEngine::GameObject;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

int g_Stopped = 0;
void CountStopped()
{
    ++g_Stopped;
}

class ScrollViewTest : public kittest::ScrollSceneTest
{
protected:
    void SetUp() override
    {
        ScrollSceneTest::SetUp();
        g_Stopped = 0;
    }
    // A 60 x 60 clip window at the origin over `count` items 50 x 20 stacked downwards from the window's top
    // (item i centred at y = 20 - 20 i), each handing its input to the scroll view.
    UIScrollView* VerticalList(int count)
    {
        view = Make("view", root);
        panel = Attach<UIPanel>(view);
        panel->SetClipping(UIPanel::Soft);
        panel->SetClipSoftness(Vector2(0, 0));
        panel->SetBaseClipRegion(Vector4(0, 0, 60, 60));
        UIScrollView* sv = Attach<UIScrollView>(view);
        sv->movement = UIScrollView::Vertical;
        sv->onStoppedMoving = UIScrollView::OnDragNotification::Bind<&CountStopped>();
        for (int i = 0; i < count; ++i)
        {
            Kiru::UIElement* item = Widget("item", view, 0, 20.0f - 20.0f * i, 50, 20);
            Attach<Kiru::UIDragScrollView>(item->GetGameObject());
        }
        RunFrame();
        return sv;
    }
    float ContentY() { return view->GetTransform()->GetLocalPosition().y; }
    float ClipY() { return panel->GetClipOffset().y; }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Mouse(80, 80, false);
    }

    GameObject* view = nullptr;
    UIPanel* panel = nullptr;
};

TEST_F(ScrollViewTest, AListFollowsThePointerThenCoastsAndComesToRestInsideItsBounds)
{
    UIScrollView* sv = VerticalList(6);
    // The drag starts once the pointer has moved more than 4 pixels, measured from there: the first 10 pixels
    // move nothing, the next 20 move the content 20 units, and the clip window moves the other way.
    PressAndDrag(0, 0, 0, 30, 3);
    EXPECT_TRUE(sv->GetIsDragging());
    EXPECT_FLOAT_EQ(ContentY(), 20.0f);
    EXPECT_FLOAT_EQ(ClipY(), -20.0f);
    EXPECT_GT(sv->GetCurrentMomentum().y, 0.0f);
    EXPECT_EQ(sv->GetCurrentMomentum().x, 0.0f) << "a vertical view gathers no sideways momentum";

    Mouse(0, 30, false);
    const float released = ContentY();
    Frames(3);
    const float coasting = ContentY();
    EXPECT_GT(coasting, released + 1.0f) << "the content keeps moving after the release";
    Frames(150);
    EXPECT_EQ(g_Stopped, 1) << "once at rest";
    EXPECT_GT(ContentY(), coasting);
    EXPECT_LE(ContentY(), 60.0f) << "never past the last item";
    // Steps of a thousandth of a unit or less do not move the clip window, so it may lag by a little.
    EXPECT_NEAR(ContentY(), -ClipY(), 0.05) << "the window stays where it is";
}

TEST_F(ScrollViewTest, PulledPastItsTopTheListFollowsAtHalfSpeedAndSpringsBack)
{
    VerticalList(6);
    // 10 pixels start the drag; the next 10 move the list fully (it was exactly in bounds), the last 20 at half speed.
    PressAndDrag(0, 0, 0, -40, 4);
    EXPECT_FLOAT_EQ(ContentY(), -20.0f);
    Mouse(0, -40, false);
    Kiru::SpringPanel* spring = view->GetComponent<Kiru::SpringPanel>();
    ASSERT_NE(spring, nullptr) << "the release springs the list back";
    Frames(200);
    EXPECT_FALSE(spring->GetEnabled());
    // The spring snaps within 0.1 units; what momentum is left after it moves less than that.
    EXPECT_NEAR(ContentY(), 0.0f, 0.05);
    EXPECT_NEAR(ClipY(), 0.0f, 0.05);
    EXPECT_EQ(g_Stopped, 1);
}

TEST_F(ScrollViewTest, WithoutTheSpringTheListIsHeldAtItsEdgesAndAFittingListIsNotDraggedWhenAsked)
{
    struct Case
    {
        const char* name;
        int count;
        UIScrollView::DragEffect effect;
        bool disableIfFits;
        float draggedTo;
        float restsAt;
    };
    const Case cases[] = {
        {"momentum", 6, UIScrollView::Momentum, false, 0, 0},
        {"none", 6, UIScrollView::None, false, 0, 0},
        // Inside the window a short list moves freely; pulled out of it, it springs back just inside.
        {"a short list may be pulled and springs back", 2, UIScrollView::MomentumAndSpring, false, -30, -20},
        {"a short list that may not move", 2, UIScrollView::MomentumAndSpring, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIScrollView* sv = VerticalList(c.count);
        sv->dragEffect = c.effect;
        sv->disableDragIfFits = c.disableIfFits;
        PressAndDrag(0, 0, 0, -40, 4);
        EXPECT_FLOAT_EQ(ContentY(), c.draggedTo);
        Mouse(0, -40, false);
        Frames(200);
        EXPECT_NEAR(ContentY(), c.restsAt, 0.05);
        Kiru::KiruTools::DestroyImmediate(view);
        RunFrame();
    }
}

TEST_F(ScrollViewTest, TheScrollBarAndTheViewMoveEachOther)
{
    UIScrollView* sv = VerticalList(6);
    GameObject* barObject = Make("bar", root);
    Kiru::UIScroller* bar = Attach<Kiru::UIScroller>(barObject);
    bar->SetForegroundWidget(Widget("thumb", barObject, 50, 0, 10, 60));
    bar->SetFillDirection(Kiru::UIProgress::TopToBottom);
    sv->SetEnabled(false);
    sv->verticalScrollBar = bar;
    sv->SetEnabled(true);
    sv->UpdateScrollbars(true);
    RunFrame();
    EXPECT_FLOAT_EQ(bar->GetValue(), 0.0f) << "the top of the content";
    EXPECT_FLOAT_EQ(bar->GetBarSize(), 0.5f) << "half the content is seen";

    // The view moves the bar: 20 of the 60 hidden units.
    PressAndDrag(0, 0, 0, 30, 3);
    EXPECT_NEAR(bar->GetValue(), 1.0f / 3.0f, 1e-5);
    EXPECT_FLOAT_EQ(bar->GetBarSize(), 0.5f);
    Mouse(0, 30, false);
    Frames(150);

    // The bar moves the view: its end shows the last item at the window's bottom.
    bar->SetValue(1.0f);
    EXPECT_NEAR(ContentY(), 60.0f, 0.05);
    EXPECT_FLOAT_EQ(ClipY(), -60.0f);
    const Vector4 region = bar->GetForegroundWidget()->GetDrawRegion();
    EXPECT_FLOAT_EQ(region.y, 0.0f) << "a top-to-bottom bar drawn at its bottom half";
    EXPECT_FLOAT_EQ(region.w, 0.5f);

    // Back to the top-left pivot.
    sv->ResetPosition();
    EXPECT_NEAR(ContentY(), 0.0f, 0.05);
    EXPECT_FLOAT_EQ(ClipY(), 0.0f);
    EXPECT_FLOAT_EQ(bar->GetValue(), 0.0f);

    // A content that fits leaves a bar just short of full: the second normalisation divides by the content again.
    Kiru::KiruTools::DestroyImmediate(view->GetTransform()->GetChild(5)->GetGameObject());
    Kiru::KiruTools::DestroyImmediate(view->GetTransform()->GetChild(4)->GetGameObject());
    Kiru::KiruTools::DestroyImmediate(view->GetTransform()->GetChild(3)->GetGameObject());
    Kiru::KiruTools::DestroyImmediate(view->GetTransform()->GetChild(2)->GetGameObject());
    sv->UpdateScrollbars(true);
    EXPECT_FLOAT_EQ(bar->GetBarSize(), 1.0f - 0.5f / 40.0f);
}

TEST_F(ScrollViewTest, TheWheelGathersScrollThatAReversalDropsAndMovesTheList)
{
    UIScrollView* sv = VerticalList(6);
    sv->Scroll(-1.0f);
    sv->Scroll(-1.0f);
    EXPECT_FLOAT_EQ(sv->m_Scroll, -0.5f);
    sv->Scroll(1.0f);
    EXPECT_FLOAT_EQ(sv->m_Scroll, 0.25f) << "the opposite turn starts again";
    sv->Scroll(-2.0f);
    Frames(100);
    EXPECT_GT(ContentY(), 0.1f) << "a turn towards the user moves the list up";
    EXPECT_NEAR(sv->m_Scroll, 0.0f, 1e-6);

    const float before = ContentY();
    sv->scrollWheelFactor = 0.0f;
    sv->Scroll(-3.0f);
    Frames(20);
    EXPECT_FLOAT_EQ(ContentY(), before) << "a factor of 0 turns the wheel off";
}

TEST_F(ScrollViewTest, SpringsKeepTheBarsInStep)
{
    UIScrollView* sv = VerticalList(6);
    GameObject* barObject = Make("bar", root);
    Kiru::UIScroller* bar = Attach<Kiru::UIScroller>(barObject);
    bar->SetForegroundWidget(Widget("thumb", barObject, 50, 0, 10, 60));
    bar->SetFillDirection(Kiru::UIProgress::TopToBottom);
    sv->SetEnabled(false);
    sv->verticalScrollBar = bar;
    sv->SetEnabled(true);
    sv->UpdateScrollbars(true);
    RunFrame();

    // A spring panel moves the view and the bar follows every step.
    Kiru::SpringPanel::Begin(view, Vector3(0, 60, 0), 8.0f);
    Frames(2);
    const float midway = bar->GetValue();
    EXPECT_GT(midway, 0.0f);
    EXPECT_LT(midway, 1.0f);
    Frames(200);
    EXPECT_FLOAT_EQ(bar->GetValue(), 1.0f);

    // A spring position asked to update the scroll view above it does so while it moves its own object.
    GameObject* mover = view->GetTransform()->GetChild(0)->GetGameObject();
    Kiru::SpringPosition* sp = Attach<Kiru::SpringPosition>(mover);
    sp->updateScrollView = true;
    sp->target = Vector3(0, 80, 0);
    Frames(200);
    EXPECT_FLOAT_EQ(bar->GetBarSize(), 1.0f / 3.0f)
        << "the item moved up stretches the content to 180 units, 120 of them above the window";
    EXPECT_FLOAT_EQ(bar->GetValue(), 1.0f);
}

TEST_F(ScrollViewTest, ThePanelReReadsTheBarsWhenItsClipRegionChanges)
{
    UIScrollView* sv = VerticalList(6);
    GameObject* barObject = Make("bar", root);
    Kiru::UIScroller* bar = Attach<Kiru::UIScroller>(barObject);
    bar->SetForegroundWidget(Widget("thumb", barObject, 50, 0, 10, 60));
    bar->SetFillDirection(Kiru::UIProgress::TopToBottom);
    sv->SetEnabled(false);
    sv->verticalScrollBar = bar;
    sv->SetEnabled(true);
    RunFrame();
    EXPECT_NEAR(ContentY(), 60.0f, 0.05) << "a new bar starts at 1 and tells the view at its start";
    bar->SetValue(1.0f);
    ASSERT_NEAR(ContentY(), 60.0f, 0.05);
    // A taller window over the same bar value still shows the end of the list.
    panel->SetBaseClipRegion(Vector4(0, -10, 60, 80));
    EXPECT_FLOAT_EQ(bar->GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(bar->GetBarSize(), 80.0f / 120.0f);
    const Vector4 clip = panel->GetFinalClipRegion();
    EXPECT_FLOAT_EQ(clip.y - clip.w * 0.5f, -90.0f) << "the window's bottom at the last item's bottom";
}
}  // namespace kitscroll
