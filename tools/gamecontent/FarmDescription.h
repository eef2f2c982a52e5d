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
    static constexpr float kBarY = 285.0f;  // the menu bar's middle; name and balance above, buttons below
    static constexpr float kButtonsY = kBarY - 18.0f;
    static constexpr int kButtonWidth = 56;
    static constexpr int kButtonHeight = 26;
    // The buttons in the order state, ranking, transfer, detail, feedback, records, settings.
    static constexpr float ButtonX(int index) { return -180.0f + 60.0f * float(index); }
    static constexpr int kBackWidth = 430;
    static constexpr int kBackHeight = 80;
    static constexpr const char* kBackSprite = "popup";

    // The screens' windows.
    static constexpr float kScreenY = 20.0f;
    static constexpr int kScreenWidth = 400;
    static constexpr int kScreenHeight = 440;
    // The daily chart: seven bars standing on one line, each filled from its bottom by its bar size.
    static constexpr const char* kChartFillSprite = "entry";
    static constexpr int kDayBarWidth = 30;
    static constexpr int kDayBarHeight = 200;
    static constexpr float kDayBarsY = kScreenY - 10.0f;  // the bars' middle
    static constexpr float DayBarX(int index) { return -150.0f + 50.0f * float(index); }

    // Each screen the hub opens marks its window with a colour at its own place along the window's top
    // edge, in the order of the hub's buttons (state, ranking, transfer, detail, feedback, records,
    // settings), then the user information (the avatar's).
    static constexpr int kMarkCount = 8;
    static constexpr const char* kMarkSprites[kMarkCount] = {"wheat-1", "carrot-1", "corn-1", "wheat-2",
                                                             "carrot-2", "corn-2",  "carrot-3", "corn-3"};
    static constexpr int kMarkWidth = 30;
    static constexpr int kMarkHeight = 12;
    static constexpr float kMarkY = kScreenY + kScreenHeight / 2.0f - 8.0f;
    static constexpr float MarkX(int index) { return -175.0f + 50.0f * float(index); }
};

// contentFolder holds the files MakeContent wrote; the description names them by absolute path.
nlohmann::json MakeFarmDescription(const std::string& contentFolder);
}  // namespace gamecontent
