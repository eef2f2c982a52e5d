// Grids, tables and wrap content: cell positions and pivots, row and column sizes from the widgets in
// each cell, the ordinal and stable orders, deferred layout, the tweens' table step, and the wrap
// content's recycling at half its span within its index limits (against a stand-in scroll view).

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIGrid.h"
#include "Scripts/Kit/Interaction/UIScrollViewLink.h"
#include "Scripts/Kit/Interaction/UITable.h"
#include "Scripts/Kit/Interaction/UIWrapContent.h"
#include "Scripts/Kit/Tween/SpringPosition.h"
#include "Scripts/Kit/Tween/TweenSize.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kittest
{
// Stands for the kit's scroll view: the members the layout containers reach by name.
class StandInScrollView : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(StandInScrollView)
public:
    int32_t movement;
    bool restrictWithinPanel;
    int32_t barUpdates;
    void UpdateScrollbars(bool) { ++barUpdates; }
};

DORVAN_DEFINE_CLASS(StandInScrollView, "KitTest", "UIScrollView", "KitTest", VornaEngine::ScriptBehaviour)
{
    c.Field("movement", &StandInScrollView::movement);
    c.Field("restrictWithinPanel", &StandInScrollView::restrictWithinPanel);
    c.Field("barUpdates", &StandInScrollView::barUpdates);
    c.Method<&StandInScrollView::UpdateScrollbars>("UpdateScrollbars");
}
}  // namespace kittest

namespace
{
using Kiru::UIGrid;
using Kiru::UITable;
using Kiru::UIWrapContent;
using kittest::StandInScrollView;
using VornaEngine::GameObject;
using VornaEngine::Transform;
using VornaEngine::Vector2;
using VornaEngine::Vector3;

void LayoutExpectNear(Vector3 actual, Vector3 expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

int& LayoutRepositions()
{
    static int count = 0;
    return count;
}

void LayoutCountReposition()
{
    ++LayoutRepositions();
}

// Descending names, the opposite of the default.
int32_t LayoutReverseNames(Transform* a, Transform* b)
{
    return -dorvan::CompareOrdinal(a->GetName(), b->GetName());
}

// A comparison that contradicts itself from one call to the next.
int32_t LayoutFickleOrder(Transform*, Transform*)
{
    static int32_t calls = 0;
    return (++calls % 3) - 1;
}

std::vector<std::pair<std::string, int>>& WrapInitialized()
{
    static std::vector<std::pair<std::string, int>> calls;
    return calls;
}

void LayoutRecordItem(GameObject* item, int32_t, int32_t realIndex)
{
    WrapInitialized().emplace_back(dorvan::ToUtf8(item->GetName()), realIndex);
}

class LayoutContainerTest : public kittest::KitSceneTest
{
protected:
    void RegisterManagedClasses() override
    {
        KitSceneTest::RegisterManagedClasses();
        dorvan::RegisterClasses({&StandInScrollView::StaticClass});
    }
    void SetUp() override
    {
        KitSceneTest::SetUp();
        CreateScreenManager();
        GetScreenManager()->SetScreenSize(800, 600);
        Install<PhysicsManager>(kPhysicsManager);
        Install<Physics2DSettings>(kPhysics2DSettings);
        Kiru::UIPanel::s_PanelList = nullptr;
        Kiru::UIScrollViewLink::s_ScrollViewClass = StandInScrollView::StaticClass();
        LayoutRepositions() = 0;
        WrapInitialized().clear();
    }
    void TearDown() override
    {
        Kiru::UIScrollViewLink::s_ScrollViewClass = nullptr;
        Kiru::UICamera::ResetShared();
        ReleaseScreenManager();
        KitSceneTest::TearDown();
    }

    std::vector<Transform*> Children(GameObject* parent, int count, const char* prefix = "c")
    {
        std::vector<Transform*> made;
        for (int i = 0; i < count; ++i)
            made.push_back(Make((prefix + std::to_string(i)).c_str(), parent)->GetTransform());
        return made;
    }
    // A widget of the size under the object, its top-left corner at (x, y) of the object's space.
    Kiru::UIElement* Box(GameObject* parent, float x, float y, int32_t width, int32_t height)
    {
        Kiru::UIElement* w = Attach<Kiru::UIElement>(Make("box", parent));
        w->m_Pivot = Kiru::Pivot::TopLeft;
        w->SetDimensions(width, height);
        w->GetTransform()->SetLocalPosition(Vector3(x, y, 0));
        return w;
    }
    static std::vector<Vector3> Positions(const std::vector<Transform*>& items)
    {
        std::vector<Vector3> out;
        for (Transform* t : items)
            out.push_back(t->GetLocalPosition());
        return out;
    }
    static std::vector<std::string> Names(dorvan::List<Transform*>* list)
    {
        std::vector<std::string> out;
        for (Transform* t : *list)
            out.push_back(dorvan::ToUtf8(t->GetName()));
        return out;
    }
};

TEST_F(LayoutContainerTest, GridCellsFollowArrangementLineLengthAndPivot)
{
    struct Case
    {
        const char* what;
        UIGrid::Arrangement arrangement;
        int32_t maxPerLine;
        int32_t pivot;
        float cellWidth, cellHeight;
        std::vector<Vector3> expected;
    };
    const Case cases[] = {
        {"three per line", UIGrid::Arrangement::Horizontal, 3, 0, 200, 200,
         {{0, 0, 0}, {200, 0, 0}, {400, 0, 0}, {0, -200, 0}, {200, -200, 0}}},
        {"one endless line", UIGrid::Arrangement::Horizontal, 0, 0, 200, 200,
         {{0, 0, 0}, {200, 0, 0}, {400, 0, 0}, {600, 0, 0}, {800, 0, 0}}},
        {"centred on the top edge", UIGrid::Arrangement::Horizontal, 0, 1, 200, 200,
         {{-200, 0, 0}, {0, 0, 0}, {200, 0, 0}}},
        {"two per column", UIGrid::Arrangement::Vertical, 2, 0, 200, 200,
         {{0, 0, 0}, {0, -200, 0}, {200, 0, 0}, {200, -200, 0}}},
        {"bottom-right, cells 100 x 50", UIGrid::Arrangement::Horizontal, 2, 8, 100, 50,
         {{-100, 50, 0}, {0, 50, 0}, {-100, 0, 0}, {0, 0, 0}}},
        {"centre, vertical lines", UIGrid::Arrangement::Vertical, 2, 4, 100, 50,
         {{-50, 25, 0}, {-50, -25, 0}, {50, 25, 0}}},
    };
    for (const Case& c : cases)
    {
        UIGrid* grid = Attach<UIGrid>(Make("grid"));
        grid->arrangement = c.arrangement;
        grid->maxPerLine = c.maxPerLine;
        grid->pivot = c.pivot;
        grid->cellWidth = c.cellWidth;
        grid->cellHeight = c.cellHeight;
        std::vector<Transform*> items = Children(grid->GetGameObject(), static_cast<int>(c.expected.size()));
        items.back()->SetLocalPosition(Vector3(7, 7, 5));  // z is kept
        grid->Reposition();
        std::vector<Vector3> expected = c.expected;
        expected.back().z = 5;
        const std::vector<Vector3> actual = Positions(items);
        for (size_t i = 0; i < actual.size(); ++i)
            LayoutExpectNear(actual[i], expected[i], std::string(c.what) + " #" + std::to_string(i));
    }
}

TEST_F(LayoutContainerTest, ChildListsSortByCultureAwareNamesAndPositionsKeepingTiesInChildOrder)
{
    UIGrid* grid = Attach<UIGrid>(Make("grid"));
    GameObject* g = grid->GetGameObject();
    const char* names[] = {"b", "a", "B", "a", "10", "9"};
    for (int i = 0; i < 6; ++i)
        Make(names[i], g)->GetTransform()->SetLocalPosition(Vector3(i == 3 ? 1.0f : 0.0f, 0, static_cast<float>(i)));

    struct Case
    {
        UIGrid::Sorting sorting;
        std::vector<std::string> names;
        std::vector<float> zs;  // which of the two "a" children comes first shows the order kept
    };
    const Case cases[] = {
        {UIGrid::Sorting::None, {"b", "a", "B", "a", "10", "9"}, {0, 1, 2, 3, 4, 5}},
        // By name, culture-aware: a letter before its capital, both before the next letter (ordinal
        // order would put "B" before "a").
        {UIGrid::Sorting::Alphabetic, {"10", "9", "a", "a", "b", "B"}, {4, 5, 1, 3, 0, 2}},
        {UIGrid::Sorting::Custom, {"b", "a", "B", "a", "10", "9"}, {0, 1, 2, 3, 4, 5}},
        {static_cast<UIGrid::Sorting>(17), {"b", "a", "B", "a", "10", "9"}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        grid->sorting = c.sorting;
        dorvan::List<Transform*>* list = grid->GetChildList();
        EXPECT_EQ(Names(list), c.names) << static_cast<int>(c.sorting);
        for (int i = 0; i < list->Count(); ++i)
            EXPECT_EQ(list->Get(i)->GetLocalPosition().z, c.zs[static_cast<size_t>(i)]) << static_cast<int>(c.sorting);
    }

    // By x the one moved child goes last, the others keep their order; by y (higher first) likewise.
    grid->sorting = UIGrid::Sorting::Horizontal;
    EXPECT_EQ(Names(grid->GetChildList()), (std::vector<std::string>{"b", "a", "B", "10", "9", "a"}));
    grid->GetChild(5)->SetLocalPosition(Vector3(1, 9, 3));
    grid->sorting = UIGrid::Sorting::Vertical;
    EXPECT_EQ(Names(grid->GetChildList()), (std::vector<std::string>{"a", "b", "a", "B", "10", "9"}));

    // A custom order; the table's own fallback sorts by name where the grid's keeps child order.
    grid->sorting = UIGrid::Sorting::Custom;
    grid->onCustomSort = UIGrid::CustomSort::Bind<&LayoutReverseNames>();
    EXPECT_EQ(Names(grid->GetChildList()), (std::vector<std::string>{"b", "a", "a", "B", "9", "10"}));
    // One that contradicts itself still gives every child exactly once.
    grid->onCustomSort = UIGrid::CustomSort::Bind<&LayoutFickleOrder>();
    for (int round = 0; round < 5; ++round)
    {
        std::vector<std::string> names = Names(grid->GetChildList());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"10", "9", "B", "a", "a", "b"}));
    }
    UITable* table = Attach<UITable>(Make("table"));
    for (const char* name : {"y", "x", "z"})
        Make(name, table->GetGameObject());
    table->sorting = UIGrid::Sorting::Custom;
    EXPECT_EQ(Names(table->GetChildList()), (std::vector<std::string>{"x", "y", "z"}));

    // Inactive children are left out on request; the index helpers use the same list.
    grid->sorting = UIGrid::Sorting::None;
    grid->hideInactive = true;
    Transform* second = grid->GetChild(1);
    second->GetGameObject()->SetActive(false);
    EXPECT_EQ(grid->GetChildList()->Count(), 5);
    EXPECT_EQ(grid->GetIndex(second), -1);
    EXPECT_EQ(grid->GetChild(5), nullptr);
    EXPECT_EQ(grid->GetChild(-1), nullptr);
}

TEST_F(LayoutContainerTest, GridLayoutIsDeferredToTheNextFrameAndReportsEveryPass)
{
    UIGrid* grid = Attach<UIGrid>(Make("grid"));
    grid->onReposition = UIGrid::OnReposition::Bind<&LayoutCountReposition>();
    RunFrame();  // Start: one layout, then the grid rests
    EXPECT_FALSE(grid->GetEnabled());
    EXPECT_EQ(LayoutRepositions(), 1) << "an empty grid still reports";

    std::vector<Transform*> items = Children(grid->GetGameObject(), 2);
    items[0]->SetLocalPosition(Vector3(50, 50, 0));
    grid->SetRepositionNow(false);
    EXPECT_FALSE(grid->GetEnabled());
    grid->SetRepositionNow(true);
    grid->SetRepositionNow(true);
    EXPECT_TRUE(grid->GetEnabled());
    EXPECT_EQ(items[0]->GetLocalPosition(), Vector3(50, 50, 0)) << "nothing moves before the frame";
    RunFrame();
    EXPECT_EQ(LayoutRepositions(), 2) << "two requests, one pass";
    EXPECT_EQ(items[0]->GetLocalPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(items[1]->GetLocalPosition(), Vector3(200, 0, 0));
    EXPECT_FALSE(grid->GetEnabled());

    // Adding lays out at once; removing lays out the rest and leaves the child where it was.
    Transform* extra = Make("extra")->GetTransform();
    grid->AddChild(extra);
    EXPECT_EQ(extra->GetParent(), grid->GetTransform());
    EXPECT_EQ(extra->GetLocalPosition(), Vector3(400, 0, 0));
    EXPECT_TRUE(grid->RemoveChild(items[0]));
    EXPECT_EQ(items[1]->GetLocalPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(extra->GetLocalPosition(), Vector3(200, 0, 0));
    EXPECT_FALSE(grid->RemoveChild(Make("stranger")->GetTransform()));
    grid->AddChild(nullptr);

    // Older data asks for alphabetic order through its flag.
    grid->sorted = true;
    grid->Reposition();
    EXPECT_FALSE(grid->sorted);
    EXPECT_EQ(grid->sorting, UIGrid::Sorting::Alphabetic);
}

TEST_F(LayoutContainerTest, SmoothGridsSpringOnlyCellsThatAreAwayAndNeverInStart)
{
    UIGrid* grid = Attach<UIGrid>(Make("grid"));
    grid->animateSmoothly = true;
    std::vector<Transform*> items = Children(grid->GetGameObject(), 2);
    items[1]->SetLocalPosition(Vector3(-30, 0, 0));
    RunFrame();
    EXPECT_EQ(items[1]->GetLocalPosition(), Vector3(200, 0, 0)) << "Start places at once";
    EXPECT_EQ(items[1]->GetGameObject()->GetComponent<Kiru::SpringPosition>(), nullptr);
    EXPECT_TRUE(grid->animateSmoothly);

    items[0]->SetLocalPosition(Vector3(0.005f, 0, 0));
    items[1]->SetLocalPosition(Vector3(500, 0, 0));
    grid->Reposition();
    EXPECT_EQ(items[0]->GetLocalPosition(), Vector3(0, 0, 0)) << "within 0.01: placed";
    EXPECT_EQ(items[0]->GetGameObject()->GetComponent<Kiru::SpringPosition>(), nullptr);
    Kiru::SpringPosition* spring = items[1]->GetGameObject()->GetComponent<Kiru::SpringPosition>();
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->target, Vector3(200, 0, 0));
    EXPECT_TRUE(spring->ignoreTimeScale);
    EXPECT_EQ(items[1]->GetLocalPosition(), Vector3(500, 0, 0)) << "the spring moves it later";

    // A pivot shifts the spring's target, not the position the spring starts from.
    grid->pivot = 1;
    items[1]->SetLocalPosition(Vector3(600, 0, 0));
    grid->Reposition();
    EXPECT_EQ(spring->target, Vector3(100, 0, 0));
    EXPECT_EQ(items[0]->GetLocalPosition(), Vector3(-100, 0, 0));
}

TEST_F(LayoutContainerTest, TableRowsAndColumnsFollowTheWidgetsInEachCell)
{
    struct Case
    {
        const char* what;
        UITable::Direction direction;
        int32_t columns;
        int32_t pivot;
        std::vector<Vector3> expected;
    };
    // Cells: a 20 x 10 box, a 40 x 30 box, a 20 x 10 box, each hanging from its child's origin;
    // padding (4, 3).
    const Case cases[] = {
        {"down, two columns", UITable::Direction::Down, 2, 0, {{4, -13, 0}, {32, -3, 0}, {4, -39, 0}}},
        {"up, two columns", UITable::Direction::Up, 2, 0, {{4, 23, 0}, {32, 33, 0}, {4, 49, 0}}},
        {"one row", UITable::Direction::Down, 0, 0, {{4, -13, 0}, {32, -3, 0}, {80, -13, 0}}},
        // Rows at -3, -19 and -55; the boxes then span x 4..44 and y -65..-3: the centre pivot shifts
        // by (20, -31).
        {"centred, one column", UITable::Direction::Down, 1, 4, {{-16, 28, 0}, {-16, 12, 0}, {-16, -24, 0}}},
    };
    for (const Case& c : cases)
    {
        UITable* table = Attach<UITable>(Make("table"));
        table->direction = c.direction;
        table->columns = c.columns;
        table->pivot = c.pivot;
        table->padding = Vector2(4, 3);
        std::vector<Transform*> cells = Children(table->GetGameObject(), 3);
        Box(cells[0]->GetGameObject(), 0, 0, 20, 10);
        Box(cells[1]->GetGameObject(), 0, 0, 40, 30);
        Box(cells[2]->GetGameObject(), 0, 0, 20, 10);
        table->Reposition();
        const std::vector<Vector3> actual = Positions(cells);
        for (size_t i = 0; i < actual.size(); ++i)
            LayoutExpectNear(actual[i], c.expected[i], std::string(c.what) + " #" + std::to_string(i));
    }
}

TEST_F(LayoutContainerTest, TableColumnsStartAtTheOriginAndScaledCellsCountTheirScale)
{
    UITable* table = Attach<UITable>(Make("table"));
    table->columns = 1;
    table->padding = Vector2(5, 0);
    std::vector<Transform*> cells = Children(table->GetGameObject(), 2);
    Box(cells[0]->GetGameObject(), 10, 0, 20, 10);  // spans x 10..30 of its cell
    cells[1]->SetLocalScale(Vector3(2, 2, 1));
    Box(cells[1]->GetGameObject(), 0, 0, 10, 10);  // 20 x 20 once scaled
    table->Reposition();
    EXPECT_EQ(cells[0]->GetLocalPosition(), Vector3(5, 0, 0)) << "the 10-unit gap before the widgets stays";
    EXPECT_EQ(cells[1]->GetLocalPosition(), Vector3(5, -10, 0)) << "the second row starts 10 lower";

    // Hidden children are left out; an empty table skips the layout but still reports.
    table->onReposition = UIGrid::OnReposition::Bind<&LayoutCountReposition>();
    cells[0]->GetGameObject()->SetActive(false);
    table->Reposition();
    EXPECT_EQ(cells[1]->GetLocalPosition(), Vector3(5, 0, 0));
    cells[1]->GetGameObject()->SetActive(false);
    table->Reposition();
    EXPECT_EQ(LayoutRepositions(), 2);
}

TEST_F(LayoutContainerTest, SizeTweensAskTheirTableForOneLayoutInTheNextFrame)
{
    UITable* table = Attach<UITable>(Make("table"));
    table->columns = 1;
    std::vector<Transform*> cells = Children(table->GetGameObject(), 2);
    Kiru::UIElement* box = Box(cells[0]->GetGameObject(), 0, 0, 20, 10);
    Box(cells[1]->GetGameObject(), 0, 0, 20, 10);
    RunFrame();
    EXPECT_FALSE(table->GetEnabled()) << "Start lays out once and rests";
    EXPECT_EQ(cells[1]->GetLocalPosition(), Vector3(0, -10, 0));

    auto* tween = Attach<Kiru::TweenHeight>(box->GetGameObject());
    tween->SetEnabled(false);
    tween->updateTable = true;
    tween->from = 10;
    tween->to = 30;
    tween->OnUpdate(1.0f, true);
    EXPECT_EQ(box->GetHeight(), 30);
    EXPECT_TRUE(table->GetEnabled());
    EXPECT_EQ(cells[1]->GetLocalPosition(), Vector3(0, -10, 0)) << "the table waits for its frame";
    RunFrame();
    EXPECT_EQ(cells[1]->GetLocalPosition(), Vector3(0, -30, 0));
    EXPECT_FALSE(table->GetEnabled());

    // A tween with no table above it stops asking.
    auto* loose = Attach<Kiru::TweenScale>(Make("loose"));
    loose->updateTable = true;
    loose->OnUpdate(0.5f, false);
    EXPECT_FALSE(loose->updateTable);
}

class WrapContentTest : public LayoutContainerTest
{
protected:
    // A clipping panel of the size at the origin with a scroll view of the movement, and a wrap
    // content of `count` items of 100 under it.
    UIWrapContent* Build(int32_t movement, int count, float clipWidth, float clipHeight)
    {
        GameObject* panelObject = Make("panel");
        panel = Attach<Kiru::UIPanel>(panelObject);
        panel->SetClipping(Kiru::UIPanel::Soft);
        panel->SetBaseClipRegion(VornaEngine::Vector4(0, 0, clipWidth, clipHeight));
        scroll = Attach<StandInScrollView>(panelObject);
        scroll->movement = movement;
        UIWrapContent* wrap = Attach<UIWrapContent>(Make("wrap", panelObject));
        wrap->onInitializeItem = UIWrapContent::OnInitializeItem::Bind<&LayoutRecordItem>();
        items = Children(wrap->GetGameObject(), count, "item");
        return wrap;
    }
    std::vector<float> Along(bool horizontal)
    {
        std::vector<float> out;
        for (Transform* t : items)
            out.push_back(horizontal ? t->GetLocalPosition().x : t->GetLocalPosition().y);
        return out;
    }
    Kiru::UIPanel* panel = nullptr;
    StandInScrollView* scroll = nullptr;
    std::vector<Transform*> items;
};

TEST_F(WrapContentTest, ItemsRecycleOnceTheyAreMoreThanHalfTheSpanFromTheCentre)
{
    UIWrapContent* wrap = Build(0, 5, 300, 100);
    wrap->Start();
    // Laid out from 0 by 100; the last two are more than 250 right of the centre and wrap left.
    EXPECT_EQ(Along(true), (std::vector<float>{0, 100, 200, -200, -100}));
    EXPECT_EQ(dorvan::ToUtf8(items[3]->GetName()), "-2");
    EXPECT_EQ(WrapInitialized().size(), 5u) << "every item is filled in the first pass";
    EXPECT_FALSE(scroll->restrictWithinPanel);

    // The clip move reaches the wrap content through the panel's callback.
    WrapInitialized().clear();
    panel->SetClipOffset(Vector2(250, 0));
    EXPECT_EQ(Along(true), (std::vector<float>{0, 100, 200, 300, 400})) << "exactly 250 away stays; 450 away wraps";
    panel->SetClipOffset(Vector2(260, 0));
    EXPECT_EQ(Along(true), (std::vector<float>{500, 100, 200, 300, 400}));
    ASSERT_EQ(WrapInitialized().size(), 3u) << "only the items that moved are filled again";
    EXPECT_EQ(WrapInitialized().back(), (std::pair<std::string, int>{"item0", 5})) << "filled before its renaming";
    EXPECT_EQ(dorvan::ToUtf8(items[0]->GetName()), "5");
    panel->SetClipOffset(Vector2(-260, 0));
    EXPECT_EQ(Along(true), (std::vector<float>{0, -400, -300, -200, -100})) << "one span per step";
}

TEST_F(WrapContentTest, IndexLimitsHoldItemsBackAndRestrictTheScrollView)
{
    UIWrapContent* wrap = Build(0, 5, 300, 100);
    wrap->minIndex = 0;
    wrap->maxIndex = 9;
    wrap->Start();
    EXPECT_EQ(Along(true), (std::vector<float>{0, 100, 200, 300, 400})) << "index -2 and -1 are refused";
    EXPECT_TRUE(scroll->restrictWithinPanel);
    panel->SetClipOffset(Vector2(260, 0));
    EXPECT_EQ(Along(true), (std::vector<float>{500, 100, 200, 300, 400}));
    EXPECT_FALSE(scroll->restrictWithinPanel);
    panel->SetClipOffset(Vector2(800, 0));
    EXPECT_EQ(Along(true), (std::vector<float>{500, 600, 700, 800, 900})) << "index 10 is refused";
    EXPECT_TRUE(scroll->restrictWithinPanel);
    std::vector<std::string> names;
    for (Transform* t : items)
        names.push_back(dorvan::ToUtf8(t->GetName()));
    EXPECT_EQ(names, (std::vector<std::string>{"5", "6", "7", "8", "9"}));

    // Items of no size wrap to no index that exists: nothing is refused past the limits, nothing crashes.
    wrap->itemSize = 0;
    panel->SetClipOffset(Vector2(900, 0));
    EXPECT_TRUE(scroll->restrictWithinPanel);

    // Validation keeps the upper limit at least the lower one.
    wrap->maxIndex = -3;
    wrap->OnValidate();
    EXPECT_EQ(wrap->maxIndex, 0);
}

TEST_F(WrapContentTest, VerticalListsCountDownwardsAndCullHiddenItemsUnlessHeld)
{
    UIWrapContent* wrap = Build(1, 7, 100, 300);
    wrap->Start();
    // Extents 350: items below -350 wrap upwards; lo and hi are 250 from the centre.
    EXPECT_EQ(Along(false), (std::vector<float>{0, -100, -200, -300, 300, 200, 100}));
    const bool expectedActive[] = {true, true, true, false, false, true, true};
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->GetGameObject()->GetActiveSelf(), expectedActive[i]) << i;

    // Scrolling down by 100: the item at 300 wraps to -400 (real index -4) and the one at -300 shows.
    Kiru::UICamera::s_Controller = Kiru::UICameraInputSource::New();
    Kiru::UICamera::s_Controller->pressTarget = items[6]->GetGameObject();
    items[6]->GetGameObject()->SetActive(false);
    WrapInitialized().clear();
    panel->SetClipOffset(Vector2(0, -100));
    EXPECT_EQ(Along(false), (std::vector<float>{0, -100, -200, -300, -400, 200, 100}));
    EXPECT_EQ(dorvan::ToUtf8(items[4]->GetName()), "-4");
    ASSERT_EQ(WrapInitialized().size(), 1u);
    EXPECT_EQ(WrapInitialized()[0].second, -4);
    EXPECT_TRUE(items[3]->GetGameObject()->GetActiveSelf());
    EXPECT_FALSE(items[6]->GetGameObject()->GetActiveSelf()) << "a held item keeps its state";

    // Sorting by name puts "-4" first, then the remaining "item…" names, and lays them out again.
    wrap->SortAlphabetically();
    EXPECT_EQ(items[4]->GetLocalPosition(), Vector3(0, 0, 0));
}

TEST_F(WrapContentTest, WithoutAPanelOrAScrollViewItFailsWithTheNullReferenceError)
{
    // No panel above: finding the scroll view fails, and so does every wrap step.
    UIWrapContent* alone = Attach<UIWrapContent>(Make("alone"));
    std::vector<Transform*> free = Children(alone->GetGameObject(), 3);
    free[2]->SetLocalPosition(Vector3(900, 0, 0));
    EXPECT_THROW(alone->Start(), dorvan::ManagedThrow);
    EXPECT_THROW(alone->WrapContent(), dorvan::ManagedThrow);
    EXPECT_EQ(free[2]->GetLocalPosition(), Vector3(900, 0, 0));

    // A panel without a scroll view: the items are wrapped against the panel, then setting the scroll
    // view's restriction fails; the panel's clip moves do not reach the wrap content.
    GameObject* panelObject = Make("bare panel");
    auto* bare = Attach<Kiru::UIPanel>(panelObject);
    bare->SetClipping(Kiru::UIPanel::Soft);
    UIWrapContent* wrap = Attach<UIWrapContent>(Make("wrap", panelObject));
    Make("a", wrap->GetGameObject())->GetTransform()->SetLocalPosition(Vector3(700, 0, 0));
    EXPECT_THROW(wrap->Start(), dorvan::ManagedThrow);
    bare->SetClipOffset(Vector2(300, 0));
    EXPECT_THROW(wrap->WrapContent(), dorvan::ManagedThrow);
    EXPECT_EQ(wrap->GetTransform()->GetChild(0)->GetLocalPosition(), Vector3(700, 0, 0)) << "no item was listed";
}

TEST_F(LayoutContainerTest, KeepWithinPanelPullsTheGridBackAndUpdatesTheScrollBars)
{
    GameObject* panelObject = Make("panel");
    auto* panel = Attach<Kiru::UIPanel>(panelObject);
    panel->SetClipping(Kiru::UIPanel::Soft);
    panel->SetBaseClipRegion(VornaEngine::Vector4(0, 0, 400, 400));
    auto* scroll = Attach<StandInScrollView>(panelObject);
    UIGrid* grid = Attach<UIGrid>(Make("grid", panelObject));
    grid->keepWithinPanel = true;
    grid->cellWidth = 100;
    Box(Make("cell", grid->GetGameObject()), 0, 0, 50, 50);
    grid->GetTransform()->SetLocalPosition(Vector3(500, 0, 0));
    grid->Reposition();
    EXPECT_LT(grid->GetTransform()->GetLocalPosition().x, 200.0f);
    EXPECT_EQ(scroll->barUpdates, 1);
}
}  // namespace
