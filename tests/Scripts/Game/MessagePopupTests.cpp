// The message popup on the player's frame: each text shows at once and starts a hide one second of
// game time later (none is stopped, so the earliest pending hide hides a later text), the trigger's
// fixed texts, and the row removal.

#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/NoticeButton.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "tests/Scripts/Game/GameSceneTest.h"
#include "tests/support/ManagedRaise.h"

namespace
{
using FarmGame::MessagePopup;
using FarmGame::MessageTrigger;
namespace Literals = FarmGame::Literals;

// Builds the window and label under the root before the popup joins, because the popup looks them
// up in the scene. Frames of 0.2 s then drive its hides, and the tests read the result through the
// window's active flag and the label's text.
class MessagePopupTest : public gametest::GameSceneTest
{
protected:
    void SetUp() override
    {
        GameSceneTest::SetUp();
        root = Make(Literals::kUiRootName);
        window = Make(Literals::kPopupWindowPath, root);
        label = Attach<Kiru::UILabel>(Make(Literals::kPopupLabelPath, window));
        window->SetActive(false);
        popup = AddTo<MessagePopup>(Make("Popup Holder"));
        RunFrame(0.2);
    }
    void TearDown() override
    {
        // The static instances outlive a test, so they are cleared before the scene they point
        // into goes away.
        MessagePopup::Instance = nullptr;
        MessageTrigger::Instance = nullptr;
        GameSceneTest::TearDown();
    }

    // A hidden window gives a marker instead of the label's text, so a shown but empty text ("")
    // stays distinct from no window at all.
    std::string Shown() { return window->GetActiveSelf() ? dorvan::ToUtf8(label->get_text()) : "<hidden>"; }

    VornaEngine::GameObject* root = nullptr;
    VornaEngine::GameObject* window = nullptr;
    Kiru::UILabel* label = nullptr;
    MessagePopup* popup = nullptr;
};

TEST_F(MessagePopupTest, TheEarliestPendingHideHidesALaterText)
{
    EXPECT_EQ(MessagePopup::Instance, popup);
    EXPECT_EQ(popup->remainingCount, Literals::kPopupRemainingCount);
    popup->ShowText(dorvan::NewStringUtf8("A"));
    EXPECT_EQ(Shown(), "A");
    RunFrames(2, 0.2);
    popup->ShowText(dorvan::NewStringUtf8("B"));  // 0.4 s after "A"
    EXPECT_EQ(Shown(), "B");
    RunFrames(2, 0.2);
    EXPECT_EQ(Shown(), "B") << "0.8 s after A";
    RunFrames(2, 0.2);
    EXPECT_EQ(Shown(), "<hidden>") << "1.2 s after A: the hide of A hides B, 0.8 s after B";
    // Activating the window by hand schedules no hide of its own, so only the hide still pending
    // from B, due 1.4 s after A, can close it again.
    window->SetActive(true);
    RunFrames(2, 0.2);
    EXPECT_EQ(Shown(), "<hidden>") << "1.6 s after A, 1.2 s after B: the hide of B runs as well";
}

TEST_F(MessagePopupTest, TheSameOrAnEmptyTextShowsTheWindowAgain)
{
    popup->ShowText(dorvan::NewStringUtf8("Seeds"));
    // Six frames of 0.2 s make 1.2 s, just past the one-second hide.
    RunFrames(6, 0.2);
    EXPECT_EQ(Shown(), "<hidden>");
    popup->ShowText(dorvan::NewStringUtf8("Seeds"));
    EXPECT_EQ(Shown(), "Seeds");
    // Null and "" both give an empty label in a visible window.
    popup->ShowText(nullptr);
    EXPECT_EQ(Shown(), "");
    popup->ShowText(dorvan::NewStringUtf8(""));
    EXPECT_EQ(Shown(), "");
    RunFrames(6, 0.2);
    EXPECT_EQ(Shown(), "<hidden>");
}

TEST_F(MessagePopupTest, RemovingEntriesDestroysTheRowAndCountsBelowZero)
{
    auto* list = Make("List");
    // The count ends at -1 after 81 removals, so it starts at 80 and nothing stops it at zero.
    // Each source sits two levels below the list, and its grandparent, the row, is what goes.
    for (int i = 0; i < 81; ++i)
    {
        auto* row = Make("Row", list);
        auto* buttons = Make("Buttons", row);
        popup->RemoveEntry(Make("Remove", buttons));
    }
    RunFrame();
    EXPECT_EQ(popup->remainingCount, -1);
    EXPECT_EQ(list->GetTransform()->GetChildCount(), 0);
    // A source without a grandparent changes nothing.
    auto* lone = Make("Lone");
    // The raise comes before the count is lowered, so a failed removal leaves it at -1.
    EXPECT_FALSE(RaisedManagedMessage([&] { popup->RemoveEntry(lone); }).empty());
    EXPECT_EQ(popup->remainingCount, -1);
}

TEST_F(MessagePopupTest, TheTriggerShowsItsTextsAndLeavesItsTargetInactive)
{
    auto* mark = Make(Literals::kTriggerTargetPath, root);
    auto* trigger = AddTo<MessageTrigger>(Make("Trigger"));
    RunFrame();
    EXPECT_EQ(MessageTrigger::Instance, trigger);
    trigger->ShowFirstMessage();
    EXPECT_EQ(Shown(), Literals::kFirstMessageText);
    EXPECT_FALSE(mark->GetActiveSelf());
    trigger->ShowSecondMessage();
    EXPECT_EQ(Shown(), Literals::kSecondMessageText);
    EXPECT_FALSE(mark->GetActiveSelf());
}

TEST_F(MessagePopupTest, TheNoticeButtonShowsTheNotice)
{
    auto* notice = AddTo<FarmGame::NoticeButton>(Make("Notice"));
    notice->ShowNotice();
    EXPECT_EQ(Shown(), Literals::kNoticeText);
}

TEST(MessagePopupLookup, AMissingWindowLeavesTheRootUnset)
{
    // A popup that never found its window raises on every text.
    auto* popup = dorvan::New<MessagePopup>();
    // Only the constructor runs, with no scene object or frame behind it, so no lookup has given
    // the popup a window.
    popup->Ctor();
    EXPECT_FALSE(RaisedManagedMessage([&] { popup->ShowText(dorvan::NewStringUtf8("x")); }).empty());
}
}  // namespace
