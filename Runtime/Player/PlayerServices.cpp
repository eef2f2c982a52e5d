#include "Runtime/Player/PlayerServices.h"

namespace
{
PlayerServices gNeutralServices;
}

constinit InstallSlot<PlayerServices> gPlayerServices(&gNeutralServices);
