#pragma once

// The game's screens as the network client calls them: what exists of the game so far answers; the rest
// keeps the neutral behaviour until its screen is built. Every call runs on the main thread; a missing
// screen in the scene is reported and the frame goes on.

#include "Scripts/Network/Client/GameScreens.h"

namespace FarmGame
{
class FarmScreens : public GameNet::GameScreens
{
public:
    void ReconnectPanelShow() override;
    void MessagePopupShowText(const std::string& text) override;
    void GameDataSetRate(double rate) override;
    void GameDataFormatTimestamp(const std::string& seconds) override;
    void SlotFieldPlaceItems(const std::map<int32_t, std::string>& slots) override;
    // The record reply opens the photo screen.
    void PhotoPanelFillFromReply(GameNet::MessageNode* reply) override;
};
}  // namespace FarmGame
