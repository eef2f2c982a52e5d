#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"

#include <cstdint>
#include <vector>

class Light;
struct CullPlane;
struct ShadowCullData;
struct SceneCullingParameters;
struct VisibleNode;
namespace occlusion
{
class OcclusionBuffer;
}

// One light as one camera sees it this frame.
struct ActiveLight
{
    Light* light = nullptr;
    void* shadowedLight = nullptr;
    uint8_t shadows = 0;
    uint8_t onScreen = 0;
    int lightmapMode = 0;
    uint32_t cullingMask = 0;
    uint8_t intersectsNear = 0;
    uint8_t intersectsFar = 0;
    AABB bounds;
    Rectf screenRect;
    uint8_t hasCookie = 0;
    int renderMode = 0;
    int type = 0;
    uint8_t offScreen = 0;
    float fade = 1.0f;
};

// A camera's culled lights: the main directional light first (when any), the other directional
// lights, then on-screen spot and point lights, then off-screen (or edge-fading) spot and point lights.
struct ActiveLights
{
    enum Group
    {
        kDirectional = 0,
        kOnscreenSpot,
        kOnscreenPoint,
        kOffscreenSpot,
        kOffscreenPoint,
        kGroupCount
    };
    std::vector<ActiveLight> lights;
    bool hasMainLight = false;
    uint64_t counts[kGroupCount] = {};
};

// What light culling needs of the camera beyond the culling parameters.
struct LightCullingCamera
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f forward{0.0f, 0.0f, -1.0f};
    float nearPlane = 0.3f;
    float farPlane = 1000.0f;
    uint32_t cullingMask = 0xffffffffu;
    // The camera's shadow range; without it no spot or point light casts shadows.
    const ShadowCullData* shadows = nullptr;
    // With occlusion culling in use, the buffer that hides spot and point lights wholly behind occluders.
    const occlusion::OcclusionBuffer* occlusion = nullptr;
};

// Culls the light manager's lights against the camera into active lights.
void CullLights(const SceneCullingParameters& parameters, const LightCullingCamera& camera, ActiveLights& out);

// Appends the indices of the active lights that reach one renderer.
void FindLightsForRenderer(const ActiveLights& lights, const VisibleNode& node, int rendererType, uint32_t layerBit,
                           bool bakedLighting, bool dualLightmaps, std::vector<int>& out);
