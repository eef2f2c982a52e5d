#pragma once

// Drawing one light's shadow map for a camera and choosing the keywords its receivers draw with.

#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Camera/Lights/ShadowMaps.h"

class RenderTexture;
struct ActiveLight;
struct ShadowCollectorSet;
struct RenderLoop;
struct ShadowedLight;

// What a drawn map gives its receivers beyond the texture.
struct ShadowMapOutput
{
    Matrix4x4f worldToShadow[4];
    float splitDistances[5] = {};
    ShadowCascadeSphere spheres[4];
    int cascadeCount = 1;
};

// The light's casters drawn into a temporary texture of the pool (release it there), or null: empty
// receiver bounds, a point light on a device without cube render textures, a map that does not fit in
// video memory or cannot be made, or no caster.
RenderTexture* RenderShadowMap(const ShadowCullData& data, const ActiveLight& light,
                               const ShadowReceiverBounds& receivers, bool excludeLightmapped, ShadowMapOutput& out);

// Draws the map of a shadowed light into light.shadowMap (and its first matrix into light.worldToShadow),
// then turns the shadow keywords off again. On a device that collects directional shadows in screen space
// (and given the loop's collectors) a directional light's map is replaced by the collected screen texture
// and light.screenSpace is set; clear tells whether the camera clears its target.
void RenderLightShadowMap(RenderLoop& loop, ShadowedLight& light, const ShadowCullData& data, bool softAllowed,
                          bool dualLightmaps, const ShadowCollectorSet* collectors = nullptr, bool clear = false);

// The receiver values of a light's map and the keywords its receiving passes draw with.
void SetupShadowReceiver(const ShadowCullData& data, const ShadowedLight& light, bool softAllowed, bool zeroFade);
