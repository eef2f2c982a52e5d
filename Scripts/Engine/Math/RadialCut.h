#pragma once

#include "Scripts/Engine/Math/Vector.h"

#include <cstdint>

namespace VornaEngine
{
// The radial fill of both UI libraries: cuts a quad (corners bottom-left, top-left, top-right,
// bottom-right, with its texture coordinates alongside) to the part a hand sweeping fill × a quarter
// turn about the corner uncovers; invert sweeps from the other side. False when nothing is left.
bool CutQuadRadially(Vector2* positions, Vector2* uvs, float fill, bool invert, int32_t corner);
}  // namespace VornaEngine
