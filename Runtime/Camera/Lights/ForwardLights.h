#pragma once

#include "Runtime/Core/Math/Color.h"

#include <cstdint>
#include <vector>

struct ActiveLight;
struct ActiveLights;
class LightProbes;
struct VisibleNode;

// How the lights that reach one object are applied by the forward loop: a main directional light,
// pixel lights in additive passes, up to four vertex lights, and the rest with the ambient colour in
// nine RGB spherical-harmonics coefficients.
struct ForwardLightsBlock
{
    // Coefficient k's red, green, blue at 3k, 3k + 1, 3k + 2.
    float sh[27] = {};
    const ActiveLight* mainLight = nullptr;
    int pixelLightCount = 0;
    int vertexLightCount = 0;
    float lastPixelLightFade = 1.0f;
    float lastVertexLightFade = 1.0f;
    // The pixel lights, then the vertex lights.
    std::vector<const ActiveLight*> lights;
};

struct LightScore
{
    uint32_t index;
    float score;
};

// Scores the lights for an object centre and sorts them, most important first.
void SortLightsByImportance(std::vector<LightScore>& out, const int* lightIndices, int count,
                            const ActiveLights& activeLights, const VisibleNode& node);

struct ForwardLightsOptions
{
    bool isLightmapped = false;
    bool dualLightmaps = false;
    bool vertexLitOnly = false;
    int maxPixelLights = 4;
    bool noAdditivePasses = false;
    ColorRGBAf ambient;
    uint32_t layerBit = 1;
    // The level's probe set; objects whose renderer takes probes add its blend at their anchor.
    const LightProbes* lightProbes = nullptr;
};

void ComputeForwardLights(ForwardLightsBlock& out, const int* lightIndices, int count,
                          const ActiveLights& activeLights, const VisibleNode& node, const ForwardLightsOptions& options);
// The vertex-lit list of an object: up to eight of its lights by importance, all as vertex lights (the
// forward lights' vertex-lit-only form); the renderer's layer decides for the lights that exclude it.
void ComputeVertexLitLights(ForwardLightsBlock& out, const int* lightIndices, int count,
                            const ActiveLights& activeLights, const VisibleNode& node);
