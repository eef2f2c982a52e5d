// Control IDs of the GUI state: stable across passes by hint order, -1 in a used event, the global
// counter outside a pass, and tab / shift-tab focus cycling over the scripts' layout caches.

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int kKeyDown = 4;

class GUIControlIDTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.Reset();
        state.SetCurrentEvent(&event);
    }
    // One pass of a script asking for IDs with these hints (focus type 1 for odd hints, 0 for even).
    std::vector<int> Pass(GUILayoutCache& cache, const std::vector<int>& hints)
    {
        std::vector<int> ids;
        state.StartPass(&cache);
        for (int hint : hints)
            ids.push_back(state.GetControlID(hint, hint % 2 == 1 ? 1 : 0));
        state.EndPass();
        return ids;
    }
    GUIState state;
    InputEvent event;
};

TEST_F(GUIControlIDTest, IDsRepeatAcrossPassesWhenTheHintsRepeat)
{
    event.type = InputEvent::kRepaint;
    EXPECT_EQ(state.GetControlID(5, 1), 1) << "outside a pass: the global counter";
    GUILayoutCache cache;
    const std::vector<int> first = Pass(cache, {7, 8, 7});
    EXPECT_EQ(first, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(Pass(cache, {7, 8, 7}), first);
    // A control left out of a pass: the lookup skips ahead and later ones keep their IDs.
    EXPECT_EQ(Pass(cache, {7, 7}), (std::vector<int>{2, 4}));
    // A new hint gets a new ID at the end.
    EXPECT_EQ(Pass(cache, {9}), (std::vector<int>{5}));
    EXPECT_EQ(state.GetPassNesting(), 0);

    event.type = InputEvent::kUsed;
    state.StartPass(&cache);
    EXPECT_EQ(state.GetControlID(7, 1), -1) << "a used event";
    state.EndPass();
}

TEST_F(GUIControlIDTest, StartPassResetsTheColoursAndFlags)
{
    state.SetColor(ColorRGBAf(0, 0, 0, 0));
    state.SetEnabled(false);
    state.SetChanged(true);
    state.SetDepth(7);
    GUILayoutCache cache;
    cache.firstFocusable = 12;
    cache.position = 3;
    state.StartPass(&cache);
    EXPECT_EQ(state.GetColor().r, 1.0f);
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_FALSE(state.GetChanged());
    EXPECT_EQ(state.GetDepth(), 1);
    EXPECT_EQ(cache.firstFocusable, -1);
    EXPECT_EQ(cache.position, 0u);
    EXPECT_EQ(state.GetLayoutCache(), &cache);
    state.EndPass();
    EXPECT_EQ(state.GetLayoutCache(), nullptr);
}

TEST_F(GUIControlIDTest, TabAndShiftTabCycleTheFocusableControls)
{
    GUILayoutCache first, second, empty;
    event.type = InputEvent::kRepaint;
    const std::vector<int> a = Pass(first, {1, 2, 3});   // focusable: 1 and 3
    const std::vector<int> b = Pass(second, {5, 7});    // both focusable
    Pass(empty, {2});
    const std::vector<GUILayoutCache*> caches = {&first, &empty, &second};

    // A key-down pass records the focus bookkeeping.
    auto keyPass = [&] {
        event.type = kKeyDown;
        Pass(first, {1, 2, 3});
        Pass(empty, {2});
        Pass(second, {5, 7});
    };
    keyPass();
    EXPECT_EQ(GUIState::CycleKeyboardFocus(caches, true), a[0]) << "nothing focused: the first of the first script";
    EXPECT_EQ(GUIState::CycleKeyboardFocus(caches, false), b[1]) << "shift-tab: the last of the last script";

    state.SetKeyboardControl(a[0]);
    keyPass();
    EXPECT_EQ(GUIState::CycleKeyboardFocus(caches, true), a[2]);
    state.SetKeyboardControl(a[2]);
    keyPass();
    EXPECT_EQ(GUIState::CycleKeyboardFocus(caches, true), b[0]) << "on to the next script with a focusable control";
    EXPECT_EQ(GUIState::CycleKeyboardFocus(caches, false), a[0]);
    state.SetKeyboardControl(b[1]);
    keyPass();
    EXPECT_EQ(GUIState::CycleKeyboardFocus(caches, true), a[0]) << "wraps";
    EXPECT_EQ(GUIState::CycleKeyboardFocus({}, true), 0);
}
}  // namespace

namespace
{
// A pending name goes to the next control that is not of focus type 2, once; a pass end drops it.
TEST_F(GUIControlIDTest, APendingControlNameNamesTheNextControlOnce)
{
    event.type = InputEvent::kRepaint;
    GUILayoutCache cache;
    state.StartPass(&cache);
    EXPECT_EQ(state.FindNamedControl("ok"), nullptr);
    state.SetPendingControlName("ok");
    const int passive = state.GetControlID(1, 2);
    EXPECT_EQ(state.FindNamedControl("ok"), nullptr) << "focus type 2 leaves the name pending";
    const int named = state.GetControlID(2, 0);
    ASSERT_NE(state.FindNamedControl("ok"), nullptr);
    EXPECT_EQ(state.FindNamedControl("ok")->controlID, named);
    EXPECT_EQ(state.FindNamedControl("ok")->windowID, -1) << "outside windows";
    // The names' map nodes come from the GUI code's general pool (its node holds the control).
    EXPECT_TRUE(gGUINodePool.Get()->Owns(state.FindNamedControl("ok")));
    EXPECT_NE(named, passive);
    EXPECT_TRUE(state.GetPendingControlName().empty());
    state.GetControlID(3, 1);
    EXPECT_EQ(state.FindNamedControl("ok")->controlID, named) << "the name was used once";

    state.SetPendingControlName("later");
    state.EndPass();
    EXPECT_TRUE(state.GetPendingControlName().empty()) << "the pass end frees it";
    state.StartPass(&cache);
    state.GetControlID(2, 0);
    state.EndPass();
    EXPECT_EQ(state.FindNamedControl("later"), nullptr);

    // Renaming moves the name to the newer control; a used event names nothing.
    state.StartPass(&cache);
    state.GetControlID(1, 2);
    state.SetPendingControlName("ok");
    const int renamed = state.GetControlID(3, 1);
    EXPECT_EQ(state.FindNamedControl("ok")->controlID, renamed);
    event.type = InputEvent::kUsed;
    state.SetPendingControlName("used");
    EXPECT_EQ(state.GetControlID(7, 1), -1);
    EXPECT_EQ(state.FindNamedControl("used"), nullptr);
    state.EndPass();
}
}  // namespace
