#pragma once

// Gathering the shadow-caster passes of one light's culled casters and drawing them into a shadow map.

#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Camera/Lights/ShadowMaps.h"

#include <vector>

// For each culled renderer, the shadow-caster passes of its materials; a renderer with at least one pass
// becomes a caster (cascade mask 1). For a directional light the casters' boxes that reach the camera's
// volume grow casterBounds.
void CollectShadowCasters(bool directional, const ShadowCullData& data, const std::vector<int> visible[kCullListCount],
                          ShadowReceiverBounds& casterBounds, std::vector<ShadowCasterPass>& passes,
                          std::vector<ShadowCasterData>& casters);

// Draws the passes of the casters whose cascade mask has the cascade's bit, ordered by material key, mesh,
// transform kind and depth, batching equal passes. Returns the number of passes drawn.
int RenderShadowCasters(int cascadeIndex, const std::vector<ShadowCasterData>& casters,
                        const std::vector<ShadowCasterPass>& passes, const ShadowCullData& data);

class Light;
struct ShadowCascade;

// The receiving passes' values of one light's shadow map of the size given: "_World2Shadow", the point
// light's "_LightPositionRange", the shadow fade ("_LightShadowData" and "vorna_LightmapFade", the fade
// terms cleared with zeroFade; "vorna_ShadowFadeCenterAndType") and the four sampling offsets.
void SetupShadowReceiverValues(const ShadowCullData& data, const Light& light, int mapWidth, int mapHeight,
                               const Matrix4x4f& worldToShadow, bool zeroFade);

// The cascades' matrices 1-3, split distances and split spheres.
void SetCascadeShaderParams(const Matrix4x4f worldToShadow[4], const float splitDistances[5],
                            const ShadowCascadeSphere spheres[4]);
