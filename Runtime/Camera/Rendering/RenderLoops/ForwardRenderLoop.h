#pragma once

// The forward render loop: one queue range of a camera drawn with each object's forward subshader (a
// base pass with the main light, vertex and ambient lights, one additive pass per extra pixel light),
// or its vertex-lit subshader when it has no forward one.

#include "Runtime/Camera/Lights/ShadowMaps.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowMapRendering.h"
#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstdint>
#include <vector>

struct ActiveLight;
struct ActiveLights;
struct ForwardLightsBlock;
struct ShadowCullData;
struct VisibleNode;
struct RenderPassEntry;
struct RenderLoop;
struct RenderObjectData;
class Material;
class RenderTexture;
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

// An additional light whose shadows the range needs, with the bounds of its receivers.
struct ShadowedLight
{
    const ActiveLight* light = nullptr;
    ShadowReceiverBounds receivers;
    // The light's map (a temporary texture of the pool) once drawn, and what its receivers read.
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow;
    ShadowMapOutput cascades;
    // shadowMap is the screen texture of the collected shadow term.
    bool screenSpace = false;
};

// What one range's receivers ask of shadows: the main shadow light and its receivers' bounds, the other
// shadowed lights, and the objects in shadow range (the collectors of screen-space shadows).
struct ForwardShadowReceivers
{
    const ActiveLight* mainShadowLight = nullptr;
    ShadowReceiverBounds mainReceivers;
    std::vector<ShadowedLight> lights;
    std::vector<int> collectors;
};

struct ForwardShadowGatherOptions
{
    const ShadowCullData* shadowData = nullptr;
    bool additionalShadows = false;
    // The object's subshader's additive passes take shadows.
    bool additiveShadows = false;
    Matrix4x4f worldToCamera;
    float shadowDistance = 0.0f;
};

// Records one object of the range as a receiver (when in shadow range) of its main light and of its
// shadowed pixel lights.
void GatherForwardShadowReceiver(ForwardShadowReceivers& out, int objectIndex, const VisibleNode& node,
                                 const ForwardLightsBlock& block, const ForwardShadowGatherOptions& options);

class ForwardRenderLoop
{
public:
    // Prepares and draws one range of objects: an opaque range draws its shadow maps first and its
    // receiving passes with the shadow keywords of their light, every other pass with them off.
    // screenShadow: the main light's shadow term already collected in screen space (by the deferred
    // loop, which owns it); the range then draws no map of its own for that light.
    static void Prepare(RenderLoop& loop, const std::vector<RenderObjectData>& objects, bool opaque, bool noBatching,
                        const ActiveLights& lights, bool linear, bool clear, RenderTexture* screenShadow = nullptr);

private:
    struct State;
    // Draws a prepared range: its shadow maps (the main light's from the screen texture when one was
    // given), then its passes in order, batching unless told not to.
    static void Render(State& state, bool noBatching, bool clear);
};
