#pragma once

// The farm bundle's description for the bundle builder, from the game's table of literals and the
// content written beside it: the start-up scene (loader, configuration loader, persistent network
// manager) and the game scene's frame (interface root, kit camera with screen fit, scroller, popup,
// sound manager, root references, connection-lost panel, entry screen), the configuration text as a
// resource, and the tags the game uses.

#include <nlohmann/json.hpp>

#include <string>

namespace gamecontent
{
// Where the game scene places the hub and the state charts, in reference pixels from the screen's
// centre (y up): what the player's tests touch and read back.
struct HubLayout
{
    static constexpr float kBarY = 232.0f;  // the menu bar's middle; name and balance above, buttons below
    static constexpr float kTopY = kBarY + 18.0f;  // the avatar's, the name's and the balance's row
    static constexpr float kButtonsY = kBarY - 17.0f;
    static constexpr int kButtonWidth = 46;
    static constexpr int kButtonHeight = 26;
    // The buttons in the order state, ranking, transfer, detail, feedback, records, settings.
    static constexpr float ButtonX(int index) { return -150.0f + 50.0f * float(index); }
    static constexpr float kAvatarX = -158.0f;
    static constexpr int kBackWidth = 354;
    static constexpr int kBackHeight = 72;
    static constexpr const char* kBackSprite = "popup";

    // The screens' windows: the page below the hub.
    static constexpr float kScreenY = -40.0f;
    static constexpr int kScreenWidth = 350;
    static constexpr int kScreenHeight = 440;
    // The daily chart: seven bars standing on one line, each filled from its bottom by its bar size.
    static constexpr const char* kChartFillSprite = "entry";
    static constexpr int kDayBarWidth = 30;
    static constexpr int kDayBarHeight = 200;
    static constexpr float kDayBarsY = kScreenY - 10.0f;  // the bars' middle
    static constexpr float DayBarX(int index) { return -150.0f + 50.0f * float(index); }
};

// Where the login window's parts stand in the window's frame (reference pixels from its centre, y up):
// the account and password inputs' rows, and the four buttons in the order of the game's login buttons
// (login, register, quick login, help). The register button moves to the game's moved place (below the
// others) when the quick login is off. The inputs stand high: while one is edited, the keyboard and its
// editing bar cover the lower part of a small phone's screen (on a landscape iphone4 all below about 100
// reference pixels above the centre), and the other must stay within reach.
struct LoginLayout
{
    static constexpr float kInputX = 50.0f;
    static constexpr int kInputWidth = 196;
    static constexpr float kAccountY = 197.5f;
    static constexpr float kPasswordY = 159.5f;
    static constexpr float ButtonX(int index) { return index % 2 == 0 ? -65.0f : 65.0f; }
    // Login and help share the upper row, so that the two stay together when the register button moves.
    static constexpr float ButtonY(int index) { return index == 0 || index == 3 ? 105.0f : 60.0f; }
};

// The field's screens, in reference pixels from the screen's centre (y up).
struct FieldLayout
{
    // The windows that take the whole screen below the hub: the seed panel, the confirmation, the
    // connection lost, and the hub's screens.
    static constexpr float kPageY = -40.0f;
    static constexpr int kPageWidth = 350;
    static constexpr int kPageHeight = 440;
    // The seed buttons: kinds 1-4 on the upper row, 5-7 on the lower; each a picture of the ripe kind
    // with its name and price below it.
    static constexpr int kSeedWidth = 80;
    static constexpr int kSeedHeight = 110;
    static constexpr float SeedX(int kind) { return kind <= 4 ? -126.0f + 84.0f * float(kind - 1) : -84.0f + 84.0f * float(kind - 5); }
    static constexpr float SeedY(int kind) { return kind <= 4 ? 60.0f : -70.0f; }
    // The seed panel's close button, below the seeds near the page's bottom.
    static constexpr float kSeedCloseY = -230.0f;
    // The level information window (it stands at its slot), its action and close buttons side by side
    // in its frame. It covers its slot and the neighbours of its row whole, and no slot of the rows above
    // and below.
    static constexpr int kInfoWidth = 150;
    static constexpr int kInfoHeight = 114;
    static constexpr int kInfoButtonWidth = 68;
    static constexpr float kInfoActionX = -36.0f;
    static constexpr float kInfoCloseX = 36.0f;
    static constexpr float kInfoActionY = -40.0f;
    // The confirmation's buttons.
    static constexpr float kConfirmX = -70.0f;
    static constexpr float kCancelX = 70.0f;
    static constexpr float kConfirmY = -60.0f;
    // The bar below the field: the festival button, the two mode buttons and the start button.
    static constexpr float kBarY = -235.0f;
};

// Controls the scene adds for components the game's code places nowhere itself, by their paths below the
// interface root.
// The festival's prize in its days window: its picture (a file of the content, loaded by the prize's name
// from the item pictures' resource folder) and the icon's middle in the window.
struct FestivalPrize
{
    static constexpr const char* kPictureFile = "festival-prize.png";
    static constexpr int kPictureSize = 64;
    static constexpr float kY = -25.0f;
};

struct SceneControls
{
    // The store's button that claims the daily gift (the fixed request), below its rows.
    static constexpr const char* kClaimButtonPath = "Detail/Window/Daily Gift";
    static constexpr const char* kClaimCaption = "Daily gift";
    // The setup screen's button that tells when the news comes (the notice), by its name under the
    // screen's root.
    static constexpr const char* kNoticeButtonName = "News";
    static constexpr const char* kNoticeCaption = "About the news";
    // The message trigger's object under the interface root, and the setup screen's two tip buttons that
    // run it (by their names under the screen's root).
    static constexpr const char* kMessageTriggerName = "Message Trigger";
    static constexpr const char* kPlantingTipButtonName = "Planting Tip";
    static constexpr const char* kPlantingTipCaption = "How to plant";
    static constexpr const char* kHarvestTipButtonName = "Harvest Tip";
    static constexpr const char* kHarvestTipCaption = "How to harvest";
};

// contentFolder holds the files MakeContent wrote; the description names them by absolute path.
nlohmann::json MakeFarmDescription(const std::string& contentFolder);
}  // namespace gamecontent
