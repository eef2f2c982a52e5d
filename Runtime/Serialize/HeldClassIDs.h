#pragma once

// The IDs of the classes above serialization that serialization names and no lower library holds (see
// Runtime/Core/Objects/HeldClassIDs.h).

#include "Runtime/Core/Objects/HeldClassIDs.h"

inline constexpr int kHeldClassIDRigidbody = 54; // physics
inline constexpr int kHeldClassIDAnimator = 95; // animation
inline constexpr int kHeldClassIDTerrainData = 156; // terrain
inline constexpr int kHeldClassIDCanvas = 223; // ui
