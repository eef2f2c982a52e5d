#pragma once

// A directional light's cascaded map collected into a screen-sized texture: every receiver in shadow
// range draws its material's shadow-collector pass, which writes the shadow term per pixel; a soft
// shadow is then blurred. The forward loop's receiving passes sample that texture ("SHADOWS_SCREEN").
// Collector passes write the shadow term in red and the pixel's depth (0..1 of the camera's far plane) in
// green with its fraction (x 255) in blue: the built-in blur shaders weigh their taps by that depth.

#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstddef>
#include <vector>

class Light;
class Material;
class RenderTexture;
class ShadowCasterBatcher;
struct RenderObjectData;
struct ShadowCascadeSphere;
struct ShadowMapOutput;

// The forward loop's receivers in shadow range and its batcher, which the collector passes draw with.
struct ShadowCollectorSet
{
    const std::vector<RenderObjectData>* objects = nullptr;
    const std::vector<int>* collectors = nullptr;
    ShadowCasterBatcher* batcher = nullptr;
};

// The keys of the collectors whose shader has a shadow-collector pass (material key, mesh, transform
// kind, depth through worldToClip), sorted ascending; index = the object's index. Answers the count.
size_t SortShadowCollectors(const std::vector<RenderObjectData>& objects, const std::vector<int>& collectors,
                            const Matrix4x4f& worldToClip, std::vector<ShadowCasterKey>& keys);

// Draws the collectors into a temporary screen texture (released by the caller to the pool) and releases
// the map. Null when no texture can be had; the map is released then too.
RenderTexture* CollectScreenSpaceShadows(const ShadowCollectorSet& set, const ShadowCullData& data,
                                         RenderTexture* shadowMap, const Light& light, const ShadowMapOutput& map,
                                         bool softAllowed, bool zeroFade, bool clear);

// The blurred copy of the collected texture (which goes back to the pool), or the source itself when
// no blur shader can be found.
RenderTexture* BlurScreenShadowMap(RenderTexture* source, float cameraFar, float softness, float softnessFade);

// The two blur materials of "Hidden/Shadow-ScreenBlur" and "Hidden/Shadow-ScreenBlurRotated", made on
// first use through the script mapper and kept for the process; null while the shader is missing.
Material* GetShadowBlurMaterial(bool rotated);
