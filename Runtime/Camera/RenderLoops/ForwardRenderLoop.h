#pragma once

// The forward render loop: one queue range of a camera drawn with each object's forward subshader (a
// base pass with the main light, vertex and ambient lights, one additive pass per extra pixel light),
// or its vertex-lit subshader when it has no forward one.

#include <cstdint>
#include <vector>

struct ActiveLight;
struct ActiveLights;
struct ForwardLightsBlock;
struct RenderPassEntry;
struct RenderLoop;
struct RenderObjectData;
class Material;
class Shader;

// Per render object: what was copied from its node and the subshader it draws with.
struct ForwardObjectData
{
    float invScale = 1.0f;
    float lodFade = 0.0f;
    // Index of the object's light block.
    uint32_t lightBlock = 0;
    int32_t subShaderIndex = -1;
};

bool IsForwardPassAccepted(uint32_t options, uint32_t requiredOptions, int lightMode, bool lightmapped,
                           bool rgbmLightmaps, bool vertexLitSubShader, bool hasPixelLights);
// True when a goes before b.
bool CompareForwardOpaque(const std::vector<RenderObjectData>& objects, const RenderPassEntry& a,
                          const RenderPassEntry& b);
bool CompareForwardTransparent(const std::vector<RenderObjectData>& objects, const RenderPassEntry& a,
                               const RenderPassEntry& b);

// What was last set on the device; an equal state draws without setting the pass again.
struct ForwardPassState
{
    int rendererKind = -1;
    int transformType = 0;
    float invScale = 0.0f;
    float lodFade = 0.0f;
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    int subShaderIndex = -1;
    int lightMode = -1;
    int pass = -1;
    const ForwardLightsBlock* lightBlock = nullptr;
    bool receivesMainShadow = false;
    int lightmapIndex = -1;
    float lightmapScaleOffset[4] = {};
    uint32_t propertyBlockHash = 0;
};
bool IsSameForwardPassState(const ForwardPassState& a, const ForwardPassState& b);

class ForwardRenderLoop
{
public:
    // Prepares and draws one range of objects. Shadows are not drawn: no back end of this system makes
    // shadow maps yet, so every pass draws with the shadow keywords off.
    static void Prepare(RenderLoop& loop, const std::vector<RenderObjectData>& objects, bool opaque, bool noBatching,
                        const ActiveLights& lights, bool linear, bool clear);
};
