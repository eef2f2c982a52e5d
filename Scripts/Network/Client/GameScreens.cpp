#include "Scripts/Network/Client/GameScreens.h"

namespace GameNet
{
namespace
{
GameScreens gNoScreens;
}

constinit InstallSlot<GameScreens> gGameScreens(&gNoScreens);
}  // namespace GameNet
