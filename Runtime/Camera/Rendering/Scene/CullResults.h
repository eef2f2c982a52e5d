#pragma once

#include "Platform/Occlusion/OcclusionRuntime.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Renderers/BaseRenderer.h"

#include <cstdint>
#include <memory>
#include <vector>

class IntermediateRendererList;
struct SceneNode;
struct ShadowCullData;

// A plane n . p + d = 0 with a unit normal n pointing into the kept half-space.
struct CullPlane
{
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};

// The six normalized planes left, right, bottom, top, near, far of a world-to-clip matrix.
void ExtractClipPlanes(const Matrix4x4f& worldToClip, CullPlane planes[6]);

// What culling hands to the render loops for one visible renderer.
struct VisibleNode
{
    TransformInfo transformInfo;
    BaseRenderer* renderer = nullptr;
    // The cull leaves it 0.
    float lodFade = 0.0f;
};

enum CullListIndex
{
    kStaticRenderers = 0,
    kDynamicRenderers,
    kSceneIntermediates,
    kCameraIntermediates,
    kTerrainRenderers,
    kCullListCount
};

// What the camera hands to its cull: its view values, planes and renderer lists; the culling steps read
// the camera only through it.
struct SceneCullingParameters
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    float fieldOfView = 0.0f;
    float orthographicSize = 0.0f;
    // The camera's clip distances, which the light culling reads.
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float pixelHeight = 0.0f;
    CullPlane planes[6];
    int planeCount = 6;
    // Per layer the far plane moved to the layer's distance; layerUsesFar marks layers whose distance
    // plane is the far plane itself, which the six planes test already.
    CullPlane layerFarPlanes[32];
    bool layerUsesFar[32] = {};
    bool orthographic = false;
    uint32_t cullingMask = 0;
    Matrix4x4f worldToClip;
    // The renderer lists: node and bounds arrays with their counts.
    const SceneNode* nodes[kCullListCount] = {};
    const AABB* bounds[kCullListCount] = {};
    int counts[kCullListCount] = {};
    // The camera's own intermediate renderers, gathered into their list when the lists are filled (the
    // terrains queue their patches on it in between).
    const IntermediateRendererList* cameraIntermediates = nullptr;
    // The camera allows occlusion culling (the query is used only when the scene has occlusion data).
    bool useOcclusionCulling = false;
    // The levels each LOD group draws for this camera, by manager index (the culling result's own
    // array); a node with a LOD mask is kept only when it shares a bit with its group's entry.
    const uint8_t* lodMasks = nullptr;
    int lodMaskCount = 0;
};

// One camera's culling result for one frame.
struct CullResults
{
    std::vector<int> visible[kCullListCount];
    // The terrain module's extra culling input (its vegetation renderers) for this camera.
    std::vector<SceneNode> terrainNodes;
    std::vector<AABB> terrainBounds;
    std::vector<VisibleNode> nodes;
    ActiveLights activeLights;
    // Node i's lights are perObjectLightIndices[perObjectLightOffsets[i] .. perObjectLightOffsets[i + 1]).
    std::vector<int> perObjectLightIndices;
    std::vector<int> perObjectLightOffsets;
    SceneCullingParameters parameters;
    // Per LOD group (by manager index): the levels drawn and the cross-fade factor.
    std::vector<uint8_t> lodMasks;
    std::vector<float> lodFades;
    // The camera's shadow range, made while it culls; the active lights that cast shadows this frame
    // (indices into activeLights.lights, each light's shadowedLight pointing at its entry here).
    std::shared_ptr<ShadowCullData> shadowCullData;
    std::vector<int> shadowedLights;
    // Left by the occlusion query of the static renderers; the other lists' boxes are tested against it.
    occlusion::OcclusionBuffer occlusionBuffer;
    bool occlusionCullingUsed = false;
    // The camera's effective rendering path; on the forward path whether dual lightmaps are off; on the
    // deferred path whether any renderer of the lists needs the forward pass (its renderers are marked).
    int renderingPath = 0;
    bool forwardWithoutDualLightmaps = false;
    bool deferredNeedsForward = false;
    bool shadowCullingAsked = false;
    bool valid = false;
};

// The steps of a camera's cull after the camera filled the parameters (CalculateCullingParameters, which
// Camera::CullScene runs first): the renderer lists, flags and LOD masks; the cull of the lists into the
// visible nodes, which PrepareCulledScene gives their lights (active lights, per-object light lists,
// shadowed lights) before the became-visible and will-render callbacks run.
void PrepareCullingParameters(SceneCullingParameters& parameters, int renderingPath, CullResults& results);
void CullSceneCore(SceneCullingParameters& parameters, CullResults& results);
void PrepareCulledScene(const SceneCullingParameters& parameters, CullResults& results);
// Each list's entries inside all the camera's planes, then filtered.
void FrustumCullRenderers(const SceneCullingParameters& parameters, CullResults& results);
// The static list from the occlusion query, the other lists' boxes against its occlusion buffer, each
// filtered; false, when the query refuses, with the lists to be culled by the frustum instead.
bool OcclusionCullRenderers(const SceneCullingParameters& parameters, const occlusion::Query& query,
                            CullResults& results);
// Keeps the list's indices whose entries pass IsRendererVisible.
void FilterVisibleRenderers(const SceneCullingParameters& parameters, int list, std::vector<int>& indices);
// The filter every entry passes after the plane test: a renderer, not pending removal, its layer in the
// mask, its LOD mask (when any) shared with its group's mask, and inside its layer's distance plane.
bool IsRendererVisible(const SceneCullingParameters& parameters, const SceneNode& node, const AABB& bounds);
// The occlusion cull of a directional light's shadow casters: fills each list's visible indices with the
// entries inside the planes that the query sees from the light (not wholly in an occluder's shadow) and
// that pass the renderer filter. False, with nothing filled, when the query refuses.
bool OcclusionCullShadowCasters(const SceneCullingParameters& parameters, const occlusion::Query& query,
                                const CullPlane* planes, int planeCount, const Vector3f& lightDirection,
                                std::vector<int> visible[kCullListCount]);
