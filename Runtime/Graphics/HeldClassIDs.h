#pragma once

// The IDs of the classes above graphics that graphics names and no lower library holds (see
// Runtime/Core/Objects/HeldClassIDs.h).

#include "Runtime/Scripting/HeldClassIDs.h"

inline constexpr int kHeldClassIDProceduralTexture = 186; // procedural
