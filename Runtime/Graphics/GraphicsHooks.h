#pragma once
#include "Runtime/Core/Utilities/InstallSlot.h"

// The level-of-detail settings of a quality level, for the LOD group manager of the cameras, which
// installs this while it exists.
using LODGroupSettings = void(float lodBias, int maximumLODLevel);
extern InstallSlot<LODGroupSettings> gLODGroupSettings;

// Installs the graphics layer's halves of what lower layers call: the quality settings' target
// (texture anisotropy and master texture limit, LOD settings, the screen's resolution request), the
// device-reset re-creation of textures and render textures, the sprites' refresh after texture-wide
// reloads, and the player settings' question whether the device does sRGB (gGraphicsCaps.hasSRGBReadWrite). Runs with the texture classes' registration.
void InstallGraphicsHooks();
