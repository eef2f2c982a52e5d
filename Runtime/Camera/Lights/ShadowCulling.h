#pragma once

// What the shadow code knows about one camera's shadow range, and the choice of the casters of one light.

#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstdint>
#include <vector>

class Camera;
class Light;
class Material;
class Shader;
struct SceneNode;

// The camera values the shadow range is made from; MakeShadowCameraView reads them off a camera.
struct ShadowCameraView
{
    Camera* camera = nullptr;
    Matrix4x4f worldToClip;
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    // The camera's projection recomputed from its own near and far distances (oblique frusta are rebuilt
    // from it).
    Matrix4x4f nearFarProjection;
    Vector3f position{0.0f, 0.0f, 0.0f};
    float nearPlane = 0.3f;
    float farPlane = 1000.0f;
    float fieldOfView = 60.0f;
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    float layerCullDistances[32] = {};
    bool sphericalLayerCulling = false;
    uint32_t cullingMask = 0xffffffffu;
};

ShadowCameraView MakeShadowCameraView(Camera& camera);

struct ShadowCullData
{
    Camera* camera = nullptr;
    Matrix4x4f shadowClipToWorld;
    Matrix4x4f shadowWorldToClip;
    Matrix4x4f cameraWorldToClip;
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToCamera;
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    Vector3f viewDirection{0.0f, 0.0f, 0.0f};
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    float fieldOfView = 60.0f;
    float layerCullDistances[32] = {};
    bool sphericalLayerCulling = false;
    uint32_t cameraCullingMask = 0xffffffffu;
    // The shadow range plane's distance term less the shadow far distance.
    float farOffset = 0.0f;
    CullPlane cameraPlanes[6];
    CullPlane shadowPlanes[6];
    Vector3f sphereCentre{0.0f, 0.0f, 0.0f};
    float sphereRadius = 1e15f;
    float sphereRadiusSquared = 1e30f;
    bool useSphere = false;
    float shadowFar = 0.0f;
    float cameraNear = 0.0f;
    float cameraFar = 0.0f;
    float shadowFarRatio = 0.0f;
    const SceneCullingParameters* sceneLists = nullptr;
    // The scene's occlusion query when the camera's cull used it; directional casters are culled by it.
    const occlusion::Query* occlusionQuery = nullptr;
    Shader* replacementShader = nullptr;
    int replacementTag = 0;
    bool replacementTagGiven = false;
};

// shadowProjection: 0 close fit, 1 stable fit with the shadow sphere.
void SetupShadowCullData(const ShadowCameraView& view, float shadowDistance, int shadowProjection,
                         const SceneCullingParameters* sceneLists, ShadowCullData& out);

// 0.4 x clamp(1 - field of view / 180, 0, 1).
float GetShadowSphereOffsetFactor(float fieldOfView);
// False (radius 1e15) with the close fit; else the sphere that holds the shadow range.
bool CalculateShadowSphere(const ShadowCullData& data, int shadowProjection, Vector3f& centre, float& radius);

bool IsShadowReceiverInRange(const ShadowCullData& data, const AABB& box);

struct ShadowCasterContext
{
    const ShadowCullData* data = nullptr;
    bool excludeLightmapped = false;
    uint32_t cullingMask = 0xffffffffu;  // the light's mask AND the camera's
};
bool IsShadowCaster(const ShadowCasterContext& context, const SceneNode& node, const AABB& bounds);

// Light shadow data (1 - strength, camera far / shadow far, fade scale, fade offset) and the fade centre
// with its type (1 with the shadow sphere).
void CalculateLightShadowFade(const ShadowCullData& data, float strength, float lightShadowData[4],
                              float fadeCentreAndType[4]);

// The frustum's eight corners: near corners 0-3 and far corners 4-7, in the order left-bottom,
// right-bottom, right-top, left-top.
void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8]);

enum ShadowLightKind
{
    kShadowLightSpot = 0,
    kShadowLightDirectional = 1,
    kShadowLightPoint = 2,
};

struct ShadowCasterPlanes
{
    CullPlane planes[10];
    int count = 0;
};

// The planes that bound the region whose objects can throw shadows into the frustum (planes 0-3 sides,
// 4 near, 5 far) for a light of the kind with the direction (directional) or position (others); corners
// are the frustum's eight corners. Bit i of excluded leaves camera plane i out.
void BuildShadowCasterCullingPlanes(const CullPlane frustum[6], const Vector3f corners[8], int lightKind,
                                    const Vector3f& lightDirectionOrPosition, uint32_t excluded,
                                    ShadowCasterPlanes& out);

struct ShadowCasterData
{
    const SceneNode* node = nullptr;
    AABB worldBounds;
    int passBegin = 0;
    int passEnd = 0;
    uint32_t cascadeMask = 1;
};

struct ShadowCasterPass
{
    int subsetIndex = 0;
    int subshaderIndex = 0;
    Shader* shader = nullptr;
    Material* material = nullptr;
};

// The cascades' split spheres as the stable fit stores them.
struct ShadowCascadeSphere
{
    Vector3f centre{0.0f, 0.0f, 0.0f};
    float radiusSquared = 0.0f;
};

// Clears a caster's bit of every cascade it cannot reach: outside the cascade sphere in the light's x-y
// plane (stable fit), or outside the cascade slice's caster planes (more than one cascade).
void AssignCastersToCascades(std::vector<ShadowCasterData>& casters, const ShadowCascadeSphere spheres[4],
                             const float splitDistances[5], int cascadeCount, int shadowProjection,
                             const Matrix4x4f& lightRotation, const Vector3f& lightForward,
                             const ShadowCullData& data);

// The planes bounding the region from which the light's casters can throw shadows into the shadow range.
void CalculateShadowCasterPlanesForLight(const Light& light, const ShadowCullData& data, ShadowCasterPlanes& planes);

// Culls the five renderer lists against the light's caster planes (a directional light's through the
// occlusion query when the camera's cull used one) and keeps the renderers that may cast.
void CullShadowCasters(const Light& light, const ShadowCullData& data, bool excludeLightmapped,
                       std::vector<int> visible[kCullListCount]);

// The plane cull with the camera's renderer filter (layers, LOD levels, layer distances) and the caster
// test over the five renderer lists: what a directional light keeps without occlusion data.
void CullShadowCasterLists(const ShadowCasterPlanes& planes, const ShadowCasterContext& context,
                           const SceneCullingParameters& lists, std::vector<int> visible[kCullListCount]);

// One caster pass to draw into a shadow map: ordered by material key, then mesh, transform kind and depth.
struct ShadowCasterKey
{
    uint64_t key = 0;
    int index = 0;
};
// Material key in the high word; mesh sort key << 16 | (transform type & 3) << 14 | depth in 14 bits, the
// depth (z / w through the shadow world-to-clip) clamped to 0..1.
uint64_t MakeShadowCasterKey(uint32_t materialKey, uint32_t meshSortKey, int transformType, float depth);
void SortShadowCasterKeys(ShadowCasterKey* keys, size_t count);
