#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

// The active colour space (0 gamma, 1 linear) comes from the player settings, which live above the
// core. They install their query while they exist and remove it (null) when they go.
using ActiveColorSpaceQuery = int();
extern InstallSlot<ActiveColorSpaceQuery> gActiveColorSpaceQuery;

// The player settings' active colour space, or -1 when there are no player settings.
int GetActiveColorSpace();
