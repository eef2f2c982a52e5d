#pragma once

// The vertex-lit render loop: one queue range drawn with each object's vertex-lit subshader, lit by at
// most eight per-vertex lights; no additive passes, no spherical harmonics, no shadows.

#include "Runtime/Camera/Rendering/RenderLoops/ForwardRenderLoop.h"

#include <cstdint>
#include <vector>

// Bits of the vertex-lit pass word (RenderPassEntry::data): pass index in bits 0-7.
constexpr uint32_t kVertexLitFirstPass = 1u << 16;
constexpr uint32_t kVertexLitMultiPass = 1u << 17;

bool IsVertexLitPassAccepted(uint32_t options, uint32_t requiredOptions, int lightMode, bool lightmapped,
                             bool rgbmLightmaps);
bool CompareVertexLitOpaque(const std::vector<RenderObjectData>& objects, const RenderPassEntry& a,
                            const RenderPassEntry& b);
bool CompareVertexLitTransparent(const std::vector<RenderObjectData>& objects, const RenderPassEntry& a,
                                 const RenderPassEntry& b);

struct VertexLitPassState
{
    int rendererKind = -1;
    int transformType = 0;
    float invScale = 0.0f;
    float lodFade = 0.0f;
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    int subShaderIndex = -1;
    int pass = -1;
    const std::vector<const ActiveLight*>* lights = nullptr;
    int lightCount = 0;
    int lightmapIndex = -1;
    float lightmapScaleOffset[4] = {};
    uint32_t propertyBlockHash = 0;
};
bool IsSameVertexLitPassState(const VertexLitPassState& a, const VertexLitPassState& b);

class VertexLitRenderLoop
{
public:
    static void Prepare(RenderLoop& loop, const std::vector<RenderObjectData>& objects, bool opaque,
                        const ActiveLights& lights, bool linear, bool clear);

private:
    // Draws the sorted passes of a prepared range with their objects' data and vertex-light lists.
    static void Render(RenderLoop& loop, const std::vector<RenderObjectData>& objects,
                       const std::vector<ForwardObjectData>& objectData,
                       const std::vector<ForwardLightsBlock>& lightLists, const std::vector<RenderPassEntry>& passes,
                       bool sRGBWrite, bool clear);
};
