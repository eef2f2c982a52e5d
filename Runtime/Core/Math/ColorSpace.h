#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

inline constexpr int kGammaColorSpace = 0;
inline constexpr int kLinearColorSpace = 1;

// The active colour space (kGammaColorSpace or kLinearColorSpace) comes from the player settings,
// which live above the core. They install their query while they exist and remove it (null) when they go.
using ActiveColorSpaceQuery = int();
extern InstallSlot<ActiveColorSpaceQuery> gActiveColorSpaceQuery;

// The player settings' active colour space, or -1 when there are no player settings.
int GetActiveColorSpace();
