// The game's screens as the network client drives them: a popup text, the connection-lost panel, the
// rate, timestamp and result-value packages and the slot package's texts reach the game's objects; without their
// screen in the scene the handler's failure is logged and nothing else happens.

#include "Scripts/Game/FarmScreens.h"
#include "Scripts/Game/Screens/ConnectionLostPanel.h"
#include "Scripts/Game/Screens/ItemListPanel.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "tests/Scripts/Game/GameSceneTest.h"

#include <chrono>

namespace
{
using namespace FarmGame;
namespace Literals = FarmGame::Literals;

class FarmScreensTest : public gametest::GameSceneTest
{
protected:
    void TearDown() override
    {
        MessagePopup::Instance = nullptr;
        ConnectionLostPanel::Instance = nullptr;
        ItemListPanel::Instance = nullptr;
        ConfirmState::Instance = nullptr;
        GameSceneTest::TearDown();
    }
    FarmScreens screens;
};

TEST_F(FarmScreensTest, PackagesReachTheGamesObjects)
{
    auto* root = Make(Literals::kUiRootName);
    auto* window = Make(Literals::kPopupWindowPath, root);
    auto* label = Attach<Kiru::UILabel>(Make(Literals::kPopupLabelPath, window));
    window->SetActive(false);
    auto* lost = Make(Literals::kConnectionLostPath, root);
    Make(Literals::kConnectionLostQuitButton, lost);
    lost->SetActive(false);
    AddTo<MessagePopup>(Make("Popup Holder"));
    AddTo<ConnectionLostPanel>(Make("Lost"));
    auto* confirm = AddTo<ConfirmState>(Make("Confirm State"));
    RunFrame();

    screens.MessagePopupShowText("Harvested.");
    EXPECT_TRUE(window->GetActiveSelf());
    EXPECT_EQ(dorvan::ToUtf8(label->get_text()), "Harvested.");
    screens.ReconnectPanelShow();
    EXPECT_TRUE(lost->GetActiveSelf());

    screens.GameDataSetRate(1.5);
    EXPECT_FLOAT_EQ(GameData::GetRate(), 1.5f);
    EXPECT_EQ(Logged(std::string(Literals::kRateLogPrefix) + "1.5"), 1);

    // The day count goes to the item list panel.
    ItemListPanel::Instance = dorvan::New<ItemListPanel>();
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    screens.GameDataFormatTimestamp(std::to_string(now.count() + 60 * 3600));
    EXPECT_EQ(ItemListPanel::Instance->dayCount, 2);
    screens.GameDataFormatTimestamp("not a number");
    EXPECT_EQ(ItemListPanel::Instance->dayCount, 2);
    EXPECT_EQ(Reports().LinesContaining("FormatException"), 1) << Reports().Text();

    // The status holder's value is what the action panel's result message shows.
    screens.StatusHolderSetValue(2.5);
    EXPECT_FLOAT_EQ(confirm->resultValue, 2.5f);

    GameData::StaticCtor();
    // The client keys the slot texts by slot number minus 1 already.
    screens.SlotFieldPlaceItems({{0, "wheat"}, {19, "corn"}});
    dorvan::String* text = nullptr;
    ASSERT_TRUE(GameData::slotTexts->TryGetValue(0, text));
    EXPECT_EQ(dorvan::ToUtf8(text), "wheat");
    ASSERT_TRUE(GameData::slotTexts->TryGetValue(19, text));
    EXPECT_EQ(dorvan::ToUtf8(text), "corn");
}

TEST_F(FarmScreensTest, WithoutTheScreensTheFailureIsLogged)
{
    screens.MessagePopupShowText("lost");
    screens.ReconnectPanelShow();
    screens.StatusHolderSetValue(1.0);
    EXPECT_EQ(Reports().LinesContaining("NullReferenceException"), 3) << Reports().Text();
}
}  // namespace
