// Centring a scroll view on a child: the nearest one (or the one the motion heads for), the earliest on a tie,
// one item per swipe when paging, on click, and the cases where nothing can be centred.

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Interaction/UICenterScrollViewOnChild.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/Tween/SpringPanel.h"
#include "tests/Scripts/Kit/ScrollSceneTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitcenter
{
using Kiru::UICenterScrollViewOnChild;
using Kiru::UIPanel;
using Kiru::UIScrollView;
using VornaEngine::GameObject;
using VornaEngine::Transform;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

std::vector<std::string>& Centred()
{
    static std::vector<std::string> centred;
    return centred;
}

void RecordCentred(GameObject* go)
{
    Centred().push_back(go == nullptr ? "none" : dorvan::ToUtf8(go->GetName()));
}

class CenterTest : public kittest::ScrollSceneTest
{
protected:
    void SetUp() override
    {
        ScrollSceneTest::SetUp();
        Centred().clear();
    }
    void TearDown() override
    {
        ScrollSceneTest::TearDown();
    }
    // A 60 x 60 window over a row of four 80 x 40 items 100 apart, the first at the window's centre.
    UICenterScrollViewOnChild* Row(UIScrollView::Movement movement = UIScrollView::Horizontal)
    {
        view = Make("view", root);
        panel = Attach<UIPanel>(view);
        panel->SetClipping(UIPanel::Soft);
        panel->SetClipSoftness(Vector2(0, 0));
        panel->SetBaseClipRegion(Vector4(0, 0, 60, 60));
        sv = Attach<UIScrollView>(view);
        sv->movement = movement;
        grid = Make("grid", view);
        for (int i = 0; i < 4; ++i)
        {
            Kiru::UIElement* item = Widget(("item" + std::to_string(i)).c_str(), grid, 100.0f * i, 0, 80, 40);
            Attach<Kiru::UIDragScrollView>(item->GetGameObject());
        }
        UICenterScrollViewOnChild* center = Attach<UICenterScrollViewOnChild>(grid);
        center->onCenter = UICenterScrollViewOnChild::OnCenterCallback::Bind<&RecordCentred>();
        RunFrame();
        return center;
    }
    Transform* Item(int i) { return grid->GetTransform()->Find(dorvan::NewStringUtf8(("item" + std::to_string(i)).c_str())); }
    float ItemX(int i) { return Item(i)->GetPosition().x; }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Mouse(200, 200, false);
    }
    // A horizontal swipe from the window's centre in steps of 8 units (the first step only starts the drag), held
    // still before the release so that no momentum leads the pick away from the nearest item.
    void Swipe(int steps, float direction)
    {
        const float end = 8.0f * steps * direction;
        PressAndDrag(0, 0, end, 0, steps);
        for (int i = 0; i < 30; ++i)
            Mouse(end, 0, true);
        Mouse(end, 0, false);
    }

    GameObject* view = nullptr;
    GameObject* grid = nullptr;
    UIPanel* panel = nullptr;
    UIScrollView* sv = nullptr;
};

TEST_F(CenterTest, TheNearestChildIsCentredAndTheEarliestWinsATie)
{
    UICenterScrollViewOnChild* center = Row();
    EXPECT_EQ(Centred(), (std::vector<std::string>{"item0"})) << "the start centres";
    EXPECT_EQ(sv->centerOnChild, center);
    struct Case
    {
        float shift;
        const char* expected;
    };
    // Shifted left by 70, item1 sits at 30 and item0 at -70; by 50 the two are equally far.
    const Case cases[] = {{-70, "item1"}, {-50, "item0"}, {-240, "item2"}};
    for (const Case& c : cases)
    {
        Centred().clear();
        sv->MoveRelative(Vector3(c.shift, 0, 0) - view->GetTransform()->GetLocalPosition());
        center->Recenter();
        Frames(150);
        EXPECT_EQ(Centred(), (std::vector<std::string>{c.expected})) << c.shift;
        EXPECT_EQ(dorvan::ToUtf8(center->GetCenteredObject()->GetName()), c.expected);
        const int index = c.expected[4] - '0';
        EXPECT_NEAR(ItemX(index), 0.0f, 0.1f) << "springs until the child is at the centre";
        EXPECT_NEAR(view->GetTransform()->GetLocalPosition().x, -panel->GetClipOffset().x, 0.05);
    }
}

TEST_F(CenterTest, MomentumLeadsThePickAndAVerticalViewIsNeverMovedSideways)
{
    UICenterScrollViewOnChild* center = Row();
    Frames(50);
    sv->MoveRelative(Vector3(-30, 0, 0));
    // item0 at -30 is nearest at rest; moving left, the content heads for item1 at 70: the picking point leads
    // by 1% of 17 x 35 x 6.64 (a second of dampened travel), about 40 units.
    sv->SetCurrentMomentum(Vector3(-17, 0, 0));
    Centred().clear();
    center->Recenter();
    EXPECT_EQ(Centred(), (std::vector<std::string>{"item1"}));
    sv->SetCurrentMomentum(Vector3(0, 0, 0));
    center->Recenter();
    EXPECT_EQ(Centred(), (std::vector<std::string>{"item1", "item0"}));

    Kiru::KiruTools::DestroyImmediate(view);
    RunFrame();
    center = Row(UIScrollView::Vertical);
    center->CenterOn(grid->GetTransform()->GetChild(2));
    Kiru::SpringPanel* spring = view->GetComponent<Kiru::SpringPanel>();
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->target.x, 0.0f) << "offset x dropped for a vertical view";
}

TEST_F(CenterTest, NothingToCentreOnMovesNothing)
{
    UICenterScrollViewOnChild* center = Row();
    Frames(100);
    const Vector3 before = view->GetTransform()->GetLocalPosition();
    for (int i = 0; i < 4; ++i)
        grid->GetTransform()->GetChild(i)->GetGameObject()->SetActive(false);
    Centred().clear();
    center->Recenter();
    EXPECT_EQ(Centred(), (std::vector<std::string>{"none"}));
    EXPECT_EQ(center->GetCenteredObject(), nullptr);
    Frames(10);
    EXPECT_EQ(view->GetTransform()->GetLocalPosition().x, before.x);

    // Without a scroll view above it the component warns and turns itself off.
    GameObject* lone = Make("lone", root);
    Make("child", lone);
    UICenterScrollViewOnChild* orphan = Attach<UICenterScrollViewOnChild>(lone);
    RunFrame();
    EXPECT_FALSE(orphan->GetEnabled());
    EXPECT_EQ(CountContaining("CenterScrollViewOnChild requires a ScrollView in its parents"), 1);
}

TEST_F(CenterTest, PagingMovesOneItemPerSwipeAlongTheSortedOrder)
{
    UICenterScrollViewOnChild* center = Row();
    center->nextPageThreshold = 50.0f;
    // The items' grid sorts them by name, whatever their order among the children (the last comes first here); its
    // cells keep them 100 apart in one row.
    grid->GetTransform()->GetChild(3)->SetAsFirstSibling();
    Kiru::UIGrid* layout = Attach<Kiru::UIGrid>(grid);
    layout->sorting = Kiru::UIGrid::Sorting::Alphabetic;
    layout->cellWidth = 100.0f;
    layout->cellHeight = 40.0f;
    RunFrame();
    center->CenterOn(Item(1));
    Frames(150);
    ASSERT_NEAR(ItemX(1), 0.0f, 0.1f);
    struct Case
    {
        int steps;
        float direction;
        const char* expected;
    };
    // 7 steps of 8 units: a swipe of 56, above the threshold, though the content moved only 48 and item1 is
    // still the nearest. 5 steps (40) stay on the nearest.
    const Case cases[] = {{7, 1, "item0"}, {7, 1, "item0"}, {7, -1, "item1"}, {7, -1, "item2"},
                          {5, -1, "item2"}, {7, -1, "item3"}, {7, -1, "item3"}};
    for (const Case& c : cases)
    {
        Centred().clear();
        Swipe(c.steps, c.direction);
        Frames(150);
        ASSERT_FALSE(Centred().empty());
        EXPECT_EQ(Centred().back(), c.expected) << c.steps << " steps " << c.direction;
        const int index = c.expected[4] - '0';
        EXPECT_NEAR(ItemX(index), 0.0f, 0.1f);
    }

    // With a grid that does not sort a long swipe warns and keeps the nearest.
    layout->sorting = Kiru::UIGrid::Sorting::None;
    Centred().clear();
    Swipe(7, 1);
    Frames(150);
    EXPECT_EQ(Centred().back(), "item3");
    EXPECT_EQ(CountContaining("sorted grid"), 1);
}

TEST_F(CenterTest, AClickCentresTheItemThroughTheCentringComponentOrTheScrollView)
{
    UICenterScrollViewOnChild* center = Row();
    GameObject* item2 = grid->GetTransform()->GetChild(2)->GetGameObject();
    Kiru::UICenterScrollViewOnClick* click = Attach<Kiru::UICenterScrollViewOnClick>(item2);
    RunFrame();
    Centred().clear();
    click->OnClick();
    Frames(150);
    EXPECT_EQ(Centred(), (std::vector<std::string>{"item2"}));
    EXPECT_NEAR(ItemX(2), 0.0f, 0.1f);
    center->SetEnabled(false);
    click->OnClick();
    EXPECT_EQ(Centred(), (std::vector<std::string>{"item2"})) << "a disabled centring component does nothing";

    // Without a centring component the scroll view's panel springs the item to the panel's origin.
    Kiru::KiruTools::DestroyImmediate(center);
    RunFrame();
    GameObject* item3 = grid->GetTransform()->GetChild(3)->GetGameObject();
    Attach<Kiru::UICenterScrollViewOnClick>(item3)->OnClick();
    Frames(150);
    EXPECT_NEAR(ItemX(3), 0.0f, 0.1f);

    // Under a clipping panel without a scroll view nothing moves.
    GameObject* bare = Make("bare", root);
    UIPanel* barePanel = Attach<UIPanel>(bare);
    barePanel->SetClipping(UIPanel::Soft);
    GameObject* loose = Make("loose", bare);
    loose->GetTransform()->SetLocalPosition(Vector3(40, 0, 0));
    Attach<Kiru::UICenterScrollViewOnClick>(loose)->OnClick();
    Frames(20);
    EXPECT_EQ(bare->GetComponent<Kiru::SpringPanel>(), nullptr);
    EXPECT_EQ(bare->GetTransform()->GetLocalPosition().x, 0.0f);
}
}  // namespace kitcenter
