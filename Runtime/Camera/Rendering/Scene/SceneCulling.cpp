/*
 * Finds what a camera draws, and the lights and shadow casters that go with it.
 * PrepareCullingParameters comes first and points the parameters at the node and bounds arrays of
 * each list. CullSceneCore then culls by occlusion query or by frustum, filters by layer, LOD and
 * layer distance, and gathers the survivors in results.nodes. After that it has the lights
 * prepared and runs the will-render callbacks. Indices are local to their list, so a list number
 * and an index together name a renderer. The arrays are borrowed, not copied, and must not be
 * reallocated while the parameters are in use.
 */
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Camera/LOD/LODGroupManager.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightProbes.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Camera/Lights/ShadowMaps.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Camera/Rendering/Scene/IntermediateRenderer.h"
#include "Runtime/Camera/Settings/LightmapSettings.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"

#include "Platform/Occlusion/OcclusionRuntime.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>

namespace
{
// Plane normals point inwards, and a box passes if some part of it touches the inner side. The
// radius is the box's reach along the normal. For the plane x >= 0 and a centre at x = -1, an
// extent of 2 gives -1 + 2 = 1 and passes, while 0.5 gives -0.5 and fails.
inline bool IntersectsPlane(const CullPlane& p, const AABB& box)
{
    const float distance = p.a * box.m_Center.x + p.b * box.m_Center.y + p.c * box.m_Center.z + p.d;
    const float radius = std::abs(p.a) * box.m_Extents.x + std::abs(p.b) * box.m_Extents.y +
                         std::abs(p.c) * box.m_Extents.z;
    return distance + radius >= 0.0f;
}

CullPlane Normalized(float a, float b, float c, float d)
{
    const float length = std::sqrt(a * a + b * b + c * c);
    // A zero normal gives an all-zero plane, which finite boxes pass, instead of a division by
    // zero.
    const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
    return CullPlane{a * inverse, b * inverse, c * inverse, d * inverse};
}
}

// A point is inside the clip volume when -w <= x <= w, and likewise for y and z. Row 3 plus a row
// gives the lower plane of that axis, row 3 minus it the upper. The planes come out in pairs for
// x, y and z, so number 5 is the far plane, which PrepareCulledScene relies on.
void ExtractClipPlanes(const Matrix4x4f& m, CullPlane planes[6])
{
    for (int axis = 0; axis < 3; ++axis)
    {
        const float a = m.Get(3, 0), b = m.Get(3, 1), c = m.Get(3, 2), d = m.Get(3, 3);
        const float ra = m.Get(axis, 0), rb = m.Get(axis, 1), rc = m.Get(axis, 2), rd = m.Get(axis, 3);
        planes[axis * 2] = Normalized(a + ra, b + rb, c + rc, d + rd);
        planes[axis * 2 + 1] = Normalized(a - ra, b - rb, c - rc, d - rd);
    }
}

// The tests that both the frustum and the occlusion path need after their box tests. Nodes without
// a renderer occur as placeholders for occlusion objects.
bool IsRendererVisible(const SceneCullingParameters& parameters, const SceneNode& node, const AABB& bounds)
{
    if (node.renderer == nullptr || node.pendingRemoval)
        return false;
    if ((parameters.cullingMask & (1u << (node.layer & 31))) == 0)
        return false;
    // A mask of 0 means the node is in no LOD group. Otherwise it shares a bit with the mask its
    // group has for this camera or it is hidden: node mask 2 against group mask 1 fails.
    if (node.lodMask != 0)
    {
        // A group index beyond the table counts as mask 0 and hides the node.
        const uint8_t groupMask = static_cast<int64_t>(node.lodGroupIndex) < parameters.lodMaskCount
                                      ? parameters.lodMasks[node.lodGroupIndex]
                                      : 0;
        if ((groupMask & node.lodMask) == 0)
            return false;
    }
    const uint32_t layer = node.layer & 31;
    // A layer that uses the camera's far plane needs no test of its own.
    return parameters.layerUsesFar[layer] || IntersectsPlane(parameters.layerFarPlanes[layer], bounds);
}

void FilterVisibleRenderers(const SceneCullingParameters& parameters, int list, std::vector<int>& indices)
{
    const SceneNode* nodes = parameters.nodes[list];
    const AABB* bounds = parameters.bounds[list];
    // Keeps the order of the remaining indices.
    indices.erase(std::remove_if(indices.begin(), indices.end(),
                                 [&](int i) { return !IsRendererVisible(parameters, nodes[i], bounds[i]); }),
                  indices.end());
}

// Refills the visible list of each renderer list from scratch, so it can follow an occlusion cull
// that stopped halfway.
void FrustumCullRenderers(const SceneCullingParameters& parameters, CullResults& results)
{
    const CullPlane* planes = parameters.planes;
    const int planeCount = parameters.planeCount;
    for (int list = 0; list < kCullListCount; ++list)
    {
        std::vector<int>& visible = results.visible[list];
        visible.clear();
        visible.reserve(static_cast<size_t>(parameters.counts[list]));
        const AABB* bounds = parameters.bounds[list];
        for (int i = 0; i < parameters.counts[list]; ++i)
        {
            bool inside = true;
            // Stops at the first plane that has the box wholly outside.
            for (int p = 0; p < planeCount && inside; ++p)
                inside = IntersectsPlane(planes[p], bounds[i]);
            if (inside)
                visible.push_back(i);
        }
        FilterVisibleRenderers(parameters, list, visible);
    }
}

// Returns false when the query refuses, and the caller then has to cull by frustum instead. It
// reads six planes regardless of planeCount.
bool OcclusionCullRenderers(const SceneCullingParameters& parameters, const occlusion::Query& query,
                            CullResults& results)
{
    occlusion::Plane planes[6];
    for (int p = 0; p < 6; ++p)
        planes[p] = occlusion::Plane{parameters.planes[p].a, parameters.planes[p].b, parameters.planes[p].c,
                                     parameters.planes[p].d};
    // The bounds array goes to the query as plain floats, six to a box, so padding in AABB would
    // shift the boxes after the first.
    static_assert(sizeof(AABB) == 6 * sizeof(float));
    const float eye[3] = {parameters.position.x, parameters.position.y, parameters.position.z};
    std::vector<int>& objects = results.visible[kStaticRenderers];
    objects.clear();
    if (query.QueryVisibility(planes, 6, eye, reinterpret_cast<const float*>(parameters.bounds[kStaticRenderers]),
                              parameters.counts[kStaticRenderers], objects, &results.occlusionBuffer) != 0)
        return false;
    FilterVisibleRenderers(parameters, kStaticRenderers, objects);
    // The other lists' boxes are tested against what the query left.
    for (int list = kStaticRenderers + 1; list < kCullListCount; ++list)
    {
        std::vector<int>& visible = results.visible[list];
        visible.clear();
        const AABB* bounds = parameters.bounds[list];
        for (int i = 0; i < parameters.counts[list]; ++i)
            if (results.occlusionBuffer.IsBoxVisible(&bounds[i].m_Center.x))
                visible.push_back(i);
        FilterVisibleRenderers(parameters, list, visible);
    }
    return true;
}

// On failure it returns false and leaves the visible lists untouched; on success it replaces them.
bool OcclusionCullShadowCasters(const SceneCullingParameters& parameters, const occlusion::Query& query,
                                const CullPlane* planes, int planeCount, const Vector3f& lightDirection,
                                std::vector<int> visible[kCullListCount])
{
    // The boxes of all lists go to the query together and come back to their lists by offset.
    std::vector<float> boxes;
    // Start of each list in the joined array: counts of 3, 2 and 0 give offsets 0, 3, 5 and 5.
    int offsets[kCullListCount + 1] = {};
    for (int list = 0; list < kCullListCount; ++list)
    {
        offsets[list + 1] = offsets[list] + parameters.counts[list];
        for (int i = 0; i < parameters.counts[list]; ++i)
        {
            const AABB& box = parameters.bounds[list][i];
            boxes.insert(boxes.end(), {box.m_Center.x, box.m_Center.y, box.m_Center.z, box.m_Extents.x,
                                       box.m_Extents.y, box.m_Extents.z});
        }
    }
    std::vector<occlusion::Plane> kitPlanes;
    for (int p = 0; p < planeCount; ++p)
        kitPlanes.push_back(occlusion::Plane{planes[p].a, planes[p].b, planes[p].c, planes[p].d});
    const float direction[3] = {lightDirection.x, lightDirection.y, lightDirection.z};
    std::vector<int> seen;
    if (query.QueryShadowCasters(kitPlanes.data(), planeCount, direction, boxes.data(), offsets[kCullListCount],
                                 seen) != 0)
        return false;
    for (int list = 0; list < kCullListCount; ++list)
        visible[list].clear();
    // The list number only moves forward, so the query's indices must come in rising order. With
    // the offsets above, index 4 is entry 1 of list 1. The while loop also steps over empty lists.
    int list = 0;
    for (int index : seen)
    {
        while (index >= offsets[list + 1])
            ++list;
        const int entry = index - offsets[list];
        if (IsRendererVisible(parameters, parameters.nodes[list][entry], parameters.bounds[list][entry]))
            visible[list].push_back(entry);
    }
    return true;
}

namespace
{
// A renderer with a material whose shader has no deferred pass (or no built form) is drawn forward too.
bool HasMaterialWithoutDeferredPass(const BaseRenderer& renderer)
{
    // Null materials are skipped, so a renderer that has no others does not need the forward pass.
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
    {
        const Material* material = renderer.GetMaterial(i);
        if (material == nullptr)
            continue;
        const Shader* shader = material->GetShader();
        const Prismel::ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
        if (parsed == nullptr || parsed->GetSubShaderIndexForRenderPath(Prismel::kRenderPathDeferred) < 0)
            return true;
    }
    return false;
}

// Marks the renderers of the lists that need the forward pass; whether any does.
bool MarkRenderersNeedingForward(const SceneCullingParameters& parameters)
{
    // Runs before culling and so covers each queued renderer, not just the visible ones.
    bool any = false;
    for (int list = 0; list < kCullListCount; ++list)
        for (int i = 0; i < parameters.counts[list]; ++i)
            if (BaseRenderer* renderer = parameters.nodes[list][i].renderer)
            {
                const bool needsForward = HasMaterialWithoutDeferredPass(*renderer);
                renderer->SetNeedsForward(needsForward);
                // No early exit once one is found: each renderer needs its flag written, because
                // PrepareCulledScene reads it per node.
                any |= needsForward;
            }
    return any;
}

// Each visible node takes its renderer's transform info, which the renderer recomputes first when its
// transform or bounds changed.
void CopyTransformInfo(CullResults& results)
{
    for (VisibleNode& node : results.nodes)
        node.transformInfo = node.renderer->GetTransformInfo();
}

}

// Fills in the borrowed arrays and the per-camera results that culling reads. Without a scene, the
// entries for the scene's three lists keep what the caller put there.
void PrepareCullingParameters(SceneCullingParameters& parameters, int renderingPath, CullResults& results)
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr)
    {
        parameters.nodes[kStaticRenderers] = scene->GetNodes();
        parameters.bounds[kStaticRenderers] = scene->GetBounds();
        parameters.counts[kStaticRenderers] = scene->GetStaticNodeCount();
        parameters.nodes[kDynamicRenderers] = scene->GetDynamicNodes();
        parameters.bounds[kDynamicRenderers] = scene->GetDynamicBounds();
        parameters.counts[kDynamicRenderers] = scene->GetDynamicNodeCount();
        IntermediateRendererList& sceneList = scene->GetIntermediateRenderers();
        parameters.nodes[kSceneIntermediates] = sceneList.GetNodes();
        parameters.bounds[kSceneIntermediates] = sceneList.GetBounds();
        parameters.counts[kSceneIntermediates] = sceneList.GetCount();
    }
    // The results own the terrain nodes, so those of the previous cull must go first.
    results.terrainNodes.clear();
    results.terrainBounds.clear();
    if (ITerrainManager* terrains = GetITerrainManager())
        terrains->AddTerrainShadowCasters(results.terrainNodes, results.terrainBounds);
    // Taken after the terrains were added, because growing the vectors may move their storage.
    parameters.nodes[kTerrainRenderers] = results.terrainNodes.data();
    parameters.bounds[kTerrainRenderers] = results.terrainBounds.data();
    parameters.counts[kTerrainRenderers] = static_cast<int>(results.terrainNodes.size());
    if (const IntermediateRendererList* cameraList = parameters.cameraIntermediates)
    {
        parameters.nodes[kCameraIntermediates] = cameraList->GetNodes();
        parameters.bounds[kCameraIntermediates] = cameraList->GetBounds();
        parameters.counts[kCameraIntermediates] = cameraList->GetCount();
    }
    else
    {
        // Cleared explicitly, so that parameters used before for another camera do not keep its
        // list.
        parameters.nodes[kCameraIntermediates] = nullptr;
        parameters.bounds[kCameraIntermediates] = nullptr;
        parameters.counts[kCameraIntermediates] = 0;
    }

    const occlusion::Query* query = scene != nullptr ? scene->GetOcclusionQuery() : nullptr;
    results.occlusionCullingUsed = parameters.useOcclusionCulling && query != nullptr;
    results.renderingPath = renderingPath;
    results.shadowCullingAsked = true;
    results.forwardWithoutDualLightmaps = renderingPath == kRenderingPathForward && !HasDualLightmaps();
    // The marking walks the lists, so the short circuit limits it to the deferred path. On other
    // paths the renderers' flags are not updated.
    results.deferredNeedsForward = renderingPath == kRenderingPathDeferred && MarkRenderersNeedingForward(parameters);

    results.lodMasks.clear();
    results.lodFades.clear();
    if (LODGroupManager* lodGroups = GetLODGroupManagerPtr())
    {
        CameraLODParameters lod;
        lod.position = parameters.position;
        lod.fieldOfView = parameters.fieldOfView;
        lod.orthographic = parameters.orthographic;
        lod.orthographicSize = parameters.orthographicSize;
        lodGroups->CalculateLODMasks(lod, results.lodMasks, results.lodFades);
    }
    // Also read after the vector is filled. Without a LOD manager the count is 0, and
    // IsRendererVisible then hides the nodes that carry a LOD mask.
    parameters.lodMasks = results.lodMasks.data();
    parameters.lodMaskCount = static_cast<int>(results.lodMasks.size());
}

// The order matters: cull, gather the nodes, prepare the lights, mark visibility, run callbacks,
// and copy the transforms last.
void CullSceneCore(SceneCullingParameters& parameters, CullResults& results)
{
    RendererScene* scene = GetRendererScenePtr();
    const occlusion::Query* query = scene != nullptr ? scene->GetOcclusionQuery() : nullptr;
    // A query that refuses turns occlusion culling off for this camera.
    if (results.occlusionCullingUsed && !OcclusionCullRenderers(parameters, *query, results))
        results.occlusionCullingUsed = false;
    // Not an else branch, because a refused query has just cleared the flag and must end up here
    // as well.
    if (!results.occlusionCullingUsed)
        FrustumCullRenderers(parameters, results);

    std::vector<BaseRenderer*> willRender;
    // Starts from the present size because nodes are appended, not replaced.
    size_t visibleCount = results.nodes.size();
    for (int list = 0; list < kCullListCount; ++list)
        visibleCount += results.visible[list].size();
    results.nodes.reserve(visibleCount);
    for (int list = 0; list < kCullListCount; ++list)
    {
        for (int index : results.visible[list])
        {
            const SceneNode& node = parameters.nodes[list][index];
            VisibleNode visibleNode;
            visibleNode.renderer = node.renderer;
            results.nodes.push_back(visibleNode);
            // Only the scene's component renderers carry the flag.
            if (node.willRender && list <= kDynamicRenderers)
                willRender.push_back(node.renderer);
        }
    }
    // A camera's cull always prepares its lights: the lights and the per-object light lists are those of
    // the scene before the callbacks below run.
    PrepareCulledScene(parameters, results);
    if (scene != nullptr)
    {
        // Renderers hear that they became visible before the will-render messages go out.
        scene->MarkVisible(results.visible[kStaticRenderers], results.visible[kDynamicRenderers]);
        // The messages run game code. Under the lock a renderer removed there is only flagged, and
        // a new one is refused, so the borrowed node arrays stay put.
        scene->SetLocked(true);
        for (BaseRenderer* renderer : willRender)
        {
            // The cast holds because willRender was filled from the static and dynamic lists
            // alone; per-frame renderers are of another class.
            auto* component = static_cast<Renderer*>(renderer);
            if (GameObject* owner = component->GetGameObjectPtr())
            {
                MessageData message;
                owner->SendMessage(kOnWillRenderObject, message);
            }
        }
        scene->SetLocked(false);
    }
    // The nodes take what the callbacks left: a renderer they moved is drawn where it now is.
    CopyTransformInfo(results);
}

// Collects the active lights, the light list of each visible node and the lights that cast
// shadows. It expects results.nodes to be complete.
void PrepareCulledScene(const SceneCullingParameters& parameters, CullResults& results)
{
    LightCullingCamera lightCamera;
    lightCamera.position = parameters.position;
    // The far plane's normal points back at the camera, so its negative is the view direction: a
    // normal of (0, 0, -1) gives (0, 0, 1).
    lightCamera.forward = -Vector3f(parameters.planes[5].a, parameters.planes[5].b, parameters.planes[5].c);
    lightCamera.nearPlane = parameters.nearPlane;
    lightCamera.farPlane = parameters.farPlane;
    lightCamera.cullingMask = parameters.cullingMask;
    lightCamera.shadows = results.shadowCullData.get();
    // The buffer is used only if the occlusion cull succeeded; otherwise its content does not
    // belong to this cull.
    if (results.occlusionCullingUsed && results.occlusionBuffer.IsReady())
        lightCamera.occlusion = &results.occlusionBuffer;
    CullLights(parameters, lightCamera, results.activeLights);

    // The light search takes the nodes, so they need their transforms now. CullSceneCore copies
    // them again after the callbacks.
    CopyTransformInfo(results);

    const int renderingPath = results.renderingPath;
    const bool dualLightmaps = HasDualLightmaps();
    // One offset per node plus a closing one. The lights of node i lie from offset i up to offset
    // i + 1: nodes with two, no and one light give 0, 2, 2 and 3.
    results.perObjectLightOffsets.reserve(results.nodes.size() + 1);
    if (results.activeLights.lights.empty())
    {
        // Every node's list is empty: the renderers need not be asked.
        results.perObjectLightOffsets.resize(results.perObjectLightOffsets.size() + results.nodes.size(),
                                             static_cast<int>(results.perObjectLightIndices.size()));
    }
    else
    {
        const LightProbes* probes = GetLightProbes();
        // The vertex-lit path draws no probe lighting: its probe-lit renderers take their lights as usual.
        const bool probesLight = !dualLightmaps && renderingPath != kRenderingPathVertexLit;
        for (const VisibleNode& node : results.nodes)
        {
            // Pushed before the deferred path can skip the node, so a skipped node still has an
            // entry and its list is empty.
            results.perObjectLightOffsets.push_back(static_cast<int>(results.perObjectLightIndices.size()));
            // The deferred path lights its renderers itself; only those drawn forward get a list.
            if (renderingPath == kRenderingPathDeferred && !node.renderer->GetNeedsForward())
                continue;
            const uint32_t layerBit = 1u << (static_cast<uint32_t>(node.renderer->GetLayer()) & 31);
            // Probes hold the baked lights, as lightmaps do, unless the lightmaps are dual.
            const bool bakedLighting =
                node.renderer->IsLightmapped() ||
                (probesLight && GetProbeLitRenderer(node.renderer, probes) != nullptr);
            FindLightsForRenderer(results.activeLights, node, node.renderer->GetRendererType(), layerBit,
                                  bakedLighting, dualLightmaps, results.perObjectLightIndices);
        }
    }
    // The closing offset, which ends the last node's list.
    results.perObjectLightOffsets.push_back(static_cast<int>(results.perObjectLightIndices.size()));

    results.shadowedLights.clear();
    const QualitySettings* quality = GetQualitySettings();
    // With shadows off in the quality settings, or no settings at all, the list of shadowed lights
    // stays empty.
    if (quality != nullptr && quality->GetCurrent().shadows != 0)
    {
        // Needed for correctness, not just speed: each shadowed light keeps a pointer into this
        // vector, and a reallocation in the loop would leave the earlier pointers dangling.
        // Nothing may grow the vector past this size while those pointers are in use.
        results.shadowedLights.reserve(results.activeLights.lights.size());
        for (size_t i = 0; i < results.activeLights.lights.size(); ++i)
        {
            ActiveLight& light = results.activeLights.lights[i];
            if (light.shadows && light.light->GetShadowType() != 0 && AreShadowsAllowedForLight(light.type))
            {
                // Stores the light's index in activeLights.lights, so that array must keep its
                // order afterwards.
                results.shadowedLights.push_back(static_cast<int>(i));
                light.shadowedLight = &results.shadowedLights.back();
            }
        }
    }
}
