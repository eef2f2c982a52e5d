#pragma once

// The IDs of the classes above scripting that scripting names and no lower library holds (see
// Runtime/Core/Objects/HeldClassIDs.h).

#include "Runtime/Player/HeldClassIDs.h"

inline constexpr int kHeldClassIDAnimation = 111; // animation
