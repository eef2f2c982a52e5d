#pragma once

// The IDs of the classes above the shaders that the shaders name and no lower library holds (see
// Runtime/Core/Objects/HeldClassIDs.h).

#include "Runtime/Graphics/HeldClassIDs.h"

inline constexpr int kHeldClassIDProceduralMaterial = 185; // procedural
