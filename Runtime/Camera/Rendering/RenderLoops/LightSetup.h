#pragma once

// The built-in shader values the forward and vertex-lit loops set per pass: the base pass's main,
// vertex and spherical-harmonics lights, one additive pass's light, the fixed-function vertex-light
// slots, the additive passes' scissor and the shadow keywords when no shadow is drawn.

#include "Runtime/Core/Math/Rect.h"

struct ActiveLight;
struct ForwardLightsBlock;
class GfxDevice;

// The 27 coefficients (coefficient k's red, green, blue at 3k..3k+2) as "vorna_SHAr" ... "vorna_SHC".
void SetSHConstants(const float sh[27], GfxDevice& device);
void SetupForwardBaseLights(const ForwardLightsBlock& block, GfxDevice& device);
void SetupForwardAddLight(const ActiveLight& light, float fade, GfxDevice& device);
// Lights 0 .. min(count, 8) - 1 into the device's vertex-light slots; the slots above are turned off.
void SetupVertexLights(int count, const ActiveLight* const* lights, GfxDevice& device);
// The scissor of an additive pass: rect in viewport fractions scaled to the viewport (x, y, w, h).
void SetClipRectScissor(const Rectf& rect, const int viewport[4], bool relative, GfxDevice& device);
void SetScissorOrDisable(bool enabled, const int rect[4], GfxDevice& device);
// "SHADOWS_OFF" on, the other shadow keywords off.
void SetNoShadowKeywords();
// The render settings' ambient colour (linear in linear colour space) times 0.5 as the device's
// fixed-function ambient; nothing without render settings.
void ApplyAmbientLight(GfxDevice& device);
// The value ApplyAmbientLight gives the device; false (and nothing written) without render settings.
bool GetDeviceAmbientLight(float ambient[4]);
