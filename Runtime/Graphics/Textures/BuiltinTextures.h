#pragma once

#include "Runtime/Graphics/Device/GfxDeviceTypes.h"

#include <cstdint>

class Texture2D;
class Texture3D;
class Cubemap;

// The small textures the engine makes procedurally once the device exists: the default textures that
// materials and shaders name ("white", "bump" ...), the light attenuation and falloff ramps, the default
// texture of each dimension and the LOD dither mask. All hidden; never destroyed before shutdown.
struct BuiltinTextures
{
    Texture2D* bump = nullptr;
    Texture2D* white = nullptr;
    Texture2D* black = nullptr;
    Texture2D* randomRotation = nullptr;
    Texture2D* red = nullptr;
    Texture2D* gray = nullptr;
    Texture2D* ramp = nullptr;
    Texture2D* falloff = nullptr;
    Texture2D* lightAttenuation = nullptr;
    Texture2D* grey2D = nullptr;
    Texture3D* grey3D = nullptr;          // null without volume texture support
    Cubemap* greyCube = nullptr;
    Texture3D* ditherMask = nullptr;      // null without volume texture support
};

// Makes the textures once per process (later calls do nothing) and fills the default texture of each
// dimension. The shaders' start-up binds them to the default texture environments.
void CreateBuiltinTextures();
// The textures made by CreateBuiltinTextures, resolved from their instance IDs (null before, or once
// destroyed).
BuiltinTextures GetBuiltinTextures();
// Forgets the textures (they are destroyed with the other objects at shutdown) so that a later
// CreateBuiltinTextures makes them again.
void ForgetBuiltinTextures();

Texture2D* GetWhiteTexture();
Texture2D* GetBuiltinTexture4x4B();
// The black texture's pixel memory.
const uint8_t* GetBuiltinTexture4x4BData();
Texture2D* GetLightAttenuationTexture();
Texture2D* GetBuiltinTexture64();
// The default texture of a dimension code (0-5): none for 0 and 1, grey 2D for 2 and 5, grey 3D for 3,
// grey cube for 4; 0 outside the table.
TextureID GetBuiltinTextureByIndex(int dimension);

// The engine's point-light falloff for a squared normalised distance: 1 / (1 + 25 d), faded linearly to 0
// between d = 0.64 and 1.
float ComputeLightAttenuation(float squaredDistance);
