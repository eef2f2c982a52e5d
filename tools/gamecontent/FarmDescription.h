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
};

// contentFolder holds the files MakeContent wrote; the description names them by absolute path.
nlohmann::json MakeFarmDescription(const std::string& contentFolder);
}  // namespace gamecontent
