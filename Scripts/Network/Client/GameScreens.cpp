/*
 * Keeps one atomic pointer to the installed screens; while it is null, Screens answers a static
 * object with the neutral defaults.
 */
#include "Scripts/Network/Client/GameScreens.h"

#include <atomic>

namespace GameNet
{
namespace
{
GameScreens gNoScreens;
std::atomic<GameScreens*> gInstalled{nullptr};
}  // namespace

GameScreens& Screens()
{
    GameScreens* installed = gInstalled.load();
    return installed ? *installed : gNoScreens;
}

GameScreens* InstallGameScreens(GameScreens* screens)
{
    return gInstalled.exchange(screens);
}
}  // namespace GameNet
