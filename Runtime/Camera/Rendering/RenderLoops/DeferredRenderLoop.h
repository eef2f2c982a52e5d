#pragma once

// The deferred lighting loop (light pre-pass) of a camera's opaque objects. Every object whose shader
// has a pre-pass subshader is drawn three times: its base passes write normals into an 8-bit buffer and
// mark the stencil, every visible light then adds its term into a light buffer, limited to its volume
// and to the stencil classes it may light, and the final passes draw the objects again with that
// buffer. Objects without a pre-pass subshader come back as leftovers for the forward loop.
//
// Stencil byte of a pre-pass pixel: 0x80 always; 0x40 when the object is neither lightmapped nor lit by
// probes; 0x20 when it lies beyond the shadow distance; 0x10 marks light volumes while a light draws;
// 0x08..0x01 the light-layer bits of up to four layers that some light leaves out.

#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"

#include <cstdint>
#include <vector>

class Light;
class RenderTexture;
struct ActiveLight;
struct ActiveLights;

// The stencil bit of each layer that some light does not light (-1: none), from bit 3 down to bit 0
// in layer order; a fifth such layer gets none and is lit by every light.
struct LightLayerStencilBits
{
    uint32_t layerMask = 0;
    int bits[32];
    int count = 0;
};
void ComputeLightLayerStencilBits(LightLayerStencilBits& out, uint32_t layerMask);
// The layers that some light of the light manager leaves out: the complement of the AND of the lights'
// non-zero culling masks.
uint32_t GetLightExcludedLayers();

// True when a goes before b: sorting layer, sorting order and queue ascending, lightmap ascending,
// static batch index descending, material instance ID, farther first, then larger custom order first.
bool ComparePrePassObjects(const RenderObjectData& a, const RenderObjectData& b);

struct PrePassResult
{
    // The objects without a pre-pass subshader, for the forward loop.
    std::vector<RenderObjectData> leftovers;
    RenderTexture* depthTexture = nullptr;
    // Made only for a camera whose depth texture mode asks for it.
    RenderTexture* depthNormalsTexture = nullptr;
    // The main light's shadow term collected into screen space.
    RenderTexture* mainShadowTexture = nullptr;
    // The depth texture is a texture of its own, not the camera target's depth.
    bool separateDepthTexture = false;
    // The light buffer the final passes read (a temporary texture of the loop).
    RenderTexture* lightBuffer = nullptr;
};

// Sorts the objects and draws them; the textures made join loop.temporaryTextures.
void RenderPrePass(RenderLoop& loop, std::vector<RenderObjectData>& objects, PrePassResult& result,
                   const ActiveLights& lights, bool linear);

// "_LightMatrix0" of the lighting pass, from the light's world-to-light matrix W: W for a point light;
// for a directional light the cookie's tiling, T(0.5, 0.5, 0) S(1/cookie size, 1/cookie size, 0) W,
// with or without a cookie; for a spot light T(0.5, 0.5, 0) S(-0.5, -0.5, 1) P W with P the perspective
// of the spot's cotangent from 0 to the range (w is minus the distance along the spot, so a point in
// front has w < 0 and its cookie coordinates are xy / w).
Matrix4x4f PrePassLightMatrix(const Light& light);

// The light volume's stencil state pieces, as the lighting passes set them (exposed for tests):
// g = the light's lightmap mode, dual = dual lightmaps. Fills the pass references (0x00 / 0x40) and
// answers their count.
int GetPrePassLightPasses(int lightmapMode, bool dualLightmaps, int references[2]);
// The read mask of lighting pass i (before the volume bit).
uint8_t GetPrePassLightReadMask(int lightmapMode, int pass, uint8_t layerExclusion);
// The layers outside the light's culling mask that have a light-layer bit, as stencil bits.
uint8_t GetPrePassLayerExclusion(const LightLayerStencilBits& table, uint32_t cullingMask);
// Draws the light's volume (a built-in mesh, or a quad over its screen rectangle) with the current pass.
void DrawLightVolume(RenderLoop& loop, const ActiveLight& light, bool asQuad);
