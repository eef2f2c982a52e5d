/*
 * Turns a camera's visible nodes into one render object per material slot, splits them by queue
 * into opaque and transparent lists, and has the chosen rendering path draw each list.
 * DoRenderLoop fixes the order: opaque range, skybox, opaque image filters, transparent range. The
 * RenderLoop structure carries the camera data, queue range and lists between these steps, and its
 * camera values must be filled before the objects are built. The objects point into the cull
 * results' nodes, which therefore must stay in place until the loop ends. The other functions
 * serve the paths with sort orders, camera renderables, lightmap and fade state, and there is a
 * separate route that draws the scene with a replacement shader.
 */
#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Rendering/ImageFilters.h"
#include "Runtime/Camera/Rendering/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Camera/Rendering/RenderLoops/VertexLitRenderLoop.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Camera/Settings/LightmapSettings.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/ColorSpaceConversion.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TexEnv.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

int16_t ClampRenderQueue(int queue)
{
    // Clamped before the cast so that a large queue stays last: 40000 becomes 32767 instead of
    // wrapping to a negative queue that would sort first.
    return static_cast<int16_t>(
        std::clamp(queue, int(std::numeric_limits<int16_t>::min()), int(std::numeric_limits<int16_t>::max())));
}

namespace
{
bool IsFiniteScale(float invScale)
{
    // A scale of 0 gives an infinite inverse scale: all exponent bits set.
    return (std::bit_cast<uint32_t>(invScale) & 0x7f800000u) != 0x7f800000u;
}

// Only the matrix's third row is needed. Points in front of the camera have a negative z, so a
// larger value means nearer.
float CameraSpaceZ(const Matrix4x4f& worldToCamera, const Vector3f& point)
{
    return worldToCamera.Get(2, 0) * point.x + worldToCamera.Get(2, 1) * point.y + worldToCamera.Get(2, 2) * point.z +
           worldToCamera.Get(2, 3);
}

int BuiltinVectorIndex(const char* name)
{
    int index = -1;
    return GetBuiltinParamIndexByName(name, index) ? index : -1;
}

int BuiltinMatrixIndex(const char* name)
{
    int index = -1;
    return GetBuiltinMatrixParamIndexByName(name, index) ? index : -1;
}

int BuiltinTexEnvIndex(const char* name)
{
    int index = -1;
    return GetBuiltinTexEnvParamIndexByName(name, index) ? index : -1;
}

void BindBuiltinTexture(const char* name, Texture* texture)
{
    const int index = BuiltinTexEnvIndex(name);
    if (index < 0)
        return;
    // The texture's size vector is found by naming convention: "vorna_Lightmap" goes with
    // "vorna_Lightmap_TexelSize". A missing one is passed on as -1.
    const int texelSizeIndex = BuiltinVectorIndex((std::string(name) + "_TexelSize").c_str());
    Prismel::GetBuiltinTexEnv(index).SetTextureWithTexelSize(texture, nullptr, texelSizeIndex);
}
}

namespace
{
template<class T>
int ThreeWay(const T& a, const T& b)
{
    // Compared rather than subtracted, so that values far apart cannot overflow and flip the sign.
    return a < b ? -1 : (b < a ? 1 : 0);
}

int InstanceIDOf(const Object* object)
{
    // Null maps to 0, so objects without a shader or material end up in one group.
    return object != nullptr ? object->GetInstanceID() : 0;
}
}

int CompareSortingLayerOrderQueue(const RenderObjectData& a, const RenderObjectData& b)
{
    if (const int c = ThreeWay(GetSortingLayer(a.sortingKey), GetSortingLayer(b.sortingKey)); c != 0)
        return c;
    if (const int c = ThreeWay(GetSortingOrder(a.sortingKey), GetSortingOrder(b.sortingKey)); c != 0)
        return c;
    return ThreeWay(a.queue, b.queue);
}

// Copies everything the comparisons read into one flat key, so that sorting does not go back
// through the object list or the shader and material pointers.
PassSortKey MakePassSortKey(const RenderObjectData& object, const RenderPassEntry& entry, bool first)
{
    PassSortKey key;
    key.sortingLayer = GetSortingLayer(object.sortingKey);
    key.sortingOrder = GetSortingOrder(object.sortingKey);
    key.queue = object.queue;
    key.customSortingOrder = object.customSortingOrder;
    key.sortDistance = object.sortDistance;
    key.lightmapIndex = object.lightmapIndex;
    key.materialIndex = object.materialIndex;
    key.staticBatchIndex = object.staticBatchIndex;
    key.shaderID = InstanceIDOf(object.shader);
    key.materialID = InstanceIDOf(object.material);
    key.entry = entry;
    key.first = first;
    return key;
}

namespace
{
int CompareKeyLayerOrderQueue(const PassSortKey& a, const PassSortKey& b)
{
    if (const int c = ThreeWay(a.sortingLayer, b.sortingLayer); c != 0)
        return c;
    if (const int c = ThreeWay(a.sortingOrder, b.sortingOrder); c != 0)
        return c;
    return ThreeWay(a.queue, b.queue);
}

int CompareKeyGroups(const PassSortKey& a, const PassSortKey& b, const PassGroupKeys& keys)
{
    // Groups draws that share state. Entries flagged as first come ahead of the others before
    // anything else is weighed, so no later key can mix the two kinds.
    if (a.first != b.first)
        return a.first ? -1 : 1;
    if (const int c = ThreeWay(a.lightmapIndex, b.lightmapIndex); c != 0)
        return c;
    if (const int c = ThreeWay(a.staticBatchIndex, b.staticBatchIndex); c != 0)
        return keys.staticBatchDescending ? -c : c;
    // The static batch indices are equal at this point, so testing one is enough. Inside a batch
    // the slot number is left out: comparing it would separate draws that use the same material
    // from different slots. Outside a batch (index 0) it counts.
    if (a.staticBatchIndex == 0)
    {
        if (const int c = ThreeWay(a.materialIndex, b.materialIndex); c != 0)
            return c;
    }
    // With the shader compared first, materials of one shader stay together; without it only the
    // material's ID decides.
    if (keys.compareShader)
    {
        if (const int c = ThreeWay(a.shaderID, b.shaderID); c != 0)
            return c;
    }
    return ThreeWay(a.materialID, b.materialID);
}

// The keys of two entries under the group keys' first-pass flags.
std::pair<PassSortKey, PassSortKey> MakeKeyPair(const std::vector<RenderObjectData>& objects, const RenderPassEntry& a,
                                                const RenderPassEntry& b, const PassGroupKeys& keys)
{
    // The entries' object indices must be valid for this list; they are not checked.
    return {MakePassSortKey(objects[a.objectIndex], a, keys.firstA),
            MakePassSortKey(objects[b.objectIndex], b, keys.firstB)};
}
}

int ComparePassGroupKeys(const RenderObjectData& a, const RenderObjectData& b, const PassGroupKeys& keys)
{
    // The empty entries do no harm, because the group comparison reads neither the pass nor the
    // object index.
    return CompareKeyGroups(MakePassSortKey(a, {}, keys.firstA), MakePassSortKey(b, {}, keys.firstB), keys);
}

// Order for opaque draws: shared state comes before distance, because the depth test makes the
// image independent of draw order and fewer state changes are worth more.
bool IsOpaquePassKeyBefore(const PassSortKey& x, const PassSortKey& y, const PassGroupKeys& keys)
{
    if (const int c = CompareKeyLayerOrderQueue(x, y); c != 0)
        return c < 0;
    if (const int c = CompareKeyGroups(x, y, keys); c != 0)
        return c < 0;
    // Within a group, all draws of a lower pass come before those of a higher one, whatever their
    // distance.
    if (x.entry.GetPass() != y.entry.GetPass())
        return x.entry.GetPass() < y.entry.GetPass();
    // Larger means nearer, so this goes front to back: an object 2 units away (-4) is drawn before
    // one 10 units away (-100), which lets the depth test reject hidden pixels.
    if (x.sortDistance != y.sortDistance)
        return x.sortDistance > y.sortDistance;
    if (x.customSortingOrder != y.customSortingOrder)
        return x.customSortingOrder > y.customSortingOrder;
    return x.entry.objectIndex < y.entry.objectIndex;
}

// Order for transparent draws: blending depends on what is already in the target, so distance is
// decided before state grouping, the reverse of the opaque order.
bool IsTransparentPassKeyBefore(const PassSortKey& x, const PassSortKey& y, const PassGroupKeys& keys)
{
    if (const int c = CompareKeyLayerOrderQueue(x, y); c != 0)
        return c < 0;
    // Back to front: -100 (10 units away) is drawn before -4 (2 units away). The custom order
    // below is reversed against the opaque one in the same way.
    if (x.sortDistance != y.sortDistance)
        return x.sortDistance < y.sortDistance;
    if (x.customSortingOrder != y.customSortingOrder)
        return x.customSortingOrder < y.customSortingOrder;
    if (const int c = CompareKeyGroups(x, y, keys); c != 0)
        return c < 0;
    if (x.entry.GetPass() == y.entry.GetPass())
        return x.entry.objectIndex < y.entry.objectIndex;
    return x.entry.GetPass() < y.entry.GetPass();
}

bool CompareOpaquePassEntries(const std::vector<RenderObjectData>& objects, const RenderPassEntry& a,
                              const RenderPassEntry& b, const PassGroupKeys& keys)
{
    // Both keys are built anew for each comparison. SortPassEntries builds each key once, which
    // suits sorting a whole list better.
    const auto [x, y] = MakeKeyPair(objects, a, b, keys);
    return IsOpaquePassKeyBefore(x, y, keys);
}

bool CompareTransparentPassEntries(const std::vector<RenderObjectData>& objects, const RenderPassEntry& a,
                                   const RenderPassEntry& b, const PassGroupKeys& keys)
{
    const auto [x, y] = MakeKeyPair(objects, a, b, keys);
    return IsTransparentPassKeyBefore(x, y, keys);
}

void SortPassEntries(std::vector<RenderPassEntry>& passes, const std::vector<RenderObjectData>& objects, bool opaque,
                     uint32_t firstPassBit, const PassGroupKeys& keys)
{
    std::vector<PassSortKey> sorted;
    sorted.reserve(passes.size());
    // The first-pass flag comes from each entry's own data bit here; firstA and firstB of the
    // group keys play no part in this sort.
    for (const RenderPassEntry& entry : passes)
        sorted.push_back(MakePassSortKey(objects[entry.objectIndex], entry, (entry.data & firstPassBit) != 0));
    // The order is total (the object index decides last): entries already in it, as a scene that does
    // not move often leaves them, need no sort.
    const auto sortInOrder = [&sorted, &passes](auto before) {
        if (std::is_sorted(sorted.begin(), sorted.end(), before))
            return;
        std::sort(sorted.begin(), sorted.end(), before);
        // The keys were sorted, not the caller's list, so the entries are copied back in their new
        // order. When the early return is taken, the list is already right.
        for (size_t i = 0; i < sorted.size(); ++i)
            passes[i] = sorted[i].entry;
    };
    if (opaque)
        sortInOrder([&keys](const PassSortKey& a, const PassSortKey& b) { return IsOpaquePassKeyBefore(a, b, keys); });
    else
        sortInOrder(
            [&keys](const PassSortKey& a, const PassSortKey& b) { return IsTransparentPassKeyBefore(a, b, keys); });
}

// The camera, cull results and queue range are copied once, so the loop's queueStart and queueEnd
// must be set for the range before a cursor is made.
CameraRenderableCursor::CameraRenderableCursor(const RenderLoop& loop)
    : m_Camera(loop.camera), m_CullResults(loop.cullResults), m_QueueStart(loop.queueStart), m_QueueEnd(loop.queueEnd)
{
    // A copy: a renderable may leave the manager while it draws.
    if (RenderManager* manager = GetRenderManagerPtr())
        m_Entries.assign(manager->GetCameraRenderables().begin(), manager->GetCameraRenderables().end());
}

bool CameraRenderableCursor::DrawWhile(int limit, bool inclusive)
{
    bool drew = false;
    // Stops at the first entry past the limit, which relies on the entries being in ascending
    // queue order. m_Next only moves forward, so one cursor draws a renderable at most once, and
    // limits should not decrease from call to call.
    while (m_Next < m_Entries.size() && (inclusive ? m_Entries[m_Next].first <= limit : m_Entries[m_Next].first < limit))
    {
        const auto& [queue, renderable] = m_Entries[m_Next++];
        // Entries below the range are passed over but still consumed; they belong to an earlier
        // range.
        if (queue < m_QueueStart || m_Camera == nullptr)
            continue;
        RenderManager* manager = GetRenderManagerPtr();
        // The cull results are lent to the manager just for this one call and withdrawn after it,
        // so that nothing reads them later, when they may be gone.
        if (manager != nullptr)
            manager->SetRenderableCullResults(m_CullResults);
        renderable->RenderRenderable(*m_Camera);
        // Fetched again instead of reusing the pointer, as the renderable's code may have changed
        // what exists.
        if ((manager = GetRenderManagerPtr()) != nullptr)
            manager->SetRenderableCullResults(nullptr);
        drew = true;
    }
    return drew;
}

bool CameraRenderableCursor::DrawUpTo(int queue)
{
    // Inclusive, so renderables of the given queue itself are drawn too.
    return DrawWhile(queue, true);
}

bool CameraRenderableCursor::DrawRest()
{
    // Exclusive: a renderable exactly at queueEnd belongs to the next range, and would be drawn
    // twice if both took it.
    return DrawWhile(m_QueueEnd, false);
}

void GetObjectLightIndices(const CullResults* results, const VisibleNode& node, const int*& indices, int& count)
{
    // Cleared first, so that each early return leaves the caller an empty list.
    indices = nullptr;
    count = 0;
    if (results == nullptr || results->nodes.empty())
        return;
    // The index comes from the node's address, so the node must be an element of results->nodes
    // itself; a copy would give a meaningless index.
    const size_t nodeIndex = size_t(&node - results->nodes.data());
    if (nodeIndex + 1 >= results->perObjectLightOffsets.size())
        return;
    // The offsets hold one more value than there are nodes, and a node's lights run from its
    // offset to the next: with offsets 0, 2, 5, node 1 has three lights starting at index 2.
    const int start = results->perObjectLightOffsets[nodeIndex];
    count = results->perObjectLightOffsets[nodeIndex + 1] - start;
    indices = results->perObjectLightIndices.data() + start;
}

void BuildRenderObjects(RenderLoop& loop, const std::vector<VisibleNode>& nodes)
{
    // Mostly one material slot a renderer: room for that in either list, so that they grow at most rarely.
    loop.opaqueObjects.reserve(loop.opaqueObjects.size() + nodes.size());
    loop.transparentObjects.reserve(loop.transparentObjects.size() + nodes.size());
    // Renderers next to each other mostly share their material: the last reference's material, shader
    // and queue are kept, so that it is resolved once for the run (nothing is destroyed meanwhile).
    int lastMaterialID = 0;
    // Needed beside the ID because an empty reference has the ID 0, the starting value, and would
    // otherwise count as already resolved.
    bool haveLast = false;
    Material* lastMaterial = nullptr;
    Shader* lastShader = nullptr;
    int lastQueue = 0;
    for (const VisibleNode& node : nodes)
    {
        if (!IsFiniteScale(node.transformInfo.invScale) || node.renderer == nullptr)
            continue;
        BaseRenderer& renderer = *node.renderer;
        const Vector3f& centre = node.transformInfo.worldAABB.m_Center;
        const float z = CameraSpaceZ(loop.worldToCamera, centre);
        const Vector3f offset = centre - loop.cameraPosition;
        // Both forms grow towards the camera. Perspective takes the negated squared distance, so
        // 10 units away is -100, which sorts like the distance without a square root. Orthographic
        // takes the camera-space z, since there depth alone matters, not the sideways offset.
        const float base = loop.sortOrthographic ? z : -(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
        const int materialCount = renderer.GetMaterialCount();
        for (int slot = 0; slot < materialCount; ++slot)
        {
            const PPtr<Material> reference = renderer.GetMaterial(slot);
            if (!haveLast || reference.GetInstanceID() != lastMaterialID)
            {
                lastMaterial = reference;
                // A slot without a material is still drawn, with the empty default, so the pointer
                // is not tested again below.
                if (lastMaterial == nullptr)
                    lastMaterial = Material::GetEmptyDefault();
                lastShader = lastMaterial->GetShader();
                lastQueue = ClampRenderQueue(lastMaterial->GetActualRenderQueue(lastShader));
                // The reference's own ID is kept even when the default material stood in, so a run
                // of empty slots is also resolved just once.
                lastMaterialID = reference.GetInstanceID();
                haveLast = true;
            }
            RenderObjectData object;
            object.material = lastMaterial;
            object.shader = lastShader;
            object.queue = lastQueue;
            object.subsetIndex = static_cast<int16_t>(renderer.GetSubsetIndex(slot));
            object.subShaderIndex = -1;
            object.materialIndex = static_cast<int16_t>(slot);
            object.lightmapIndex = renderer.GetLightmapIndex();
            object.customSortingOrder = static_cast<int16_t>(renderer.GetCustomSortingOrder());
            object.staticBatchIndex = renderer.GetStaticBatchIndex();
            // A positive fudge makes the object count as farther away: -100 with a fudge of 5
            // becomes -105, earlier in the transparent order and later in the opaque one. In
            // perspective it acts on squared units.
            object.sortDistance = base - renderer.GetSortingFudge();
            // The plain depth along the view axis, positive in front of the camera and untouched
            // by the fudge or the sort mode.
            object.viewDepth = -z;
            // Points into the caller's node list, which must not grow or be freed while the
            // objects are in use.
            object.visibleNode = &node;
            object.sortingKey = renderer.GetSortingKey();
            (object.queue <= kLastOpaqueQueue ? loop.opaqueObjects : loop.transparentObjects).push_back(object);
        }
    }
}

void DoImageFilters(Camera& camera, RenderTexture* target, bool opaquePass)
{
    ImageFilters& filters = camera.GetImageFilters();
    const bool needsIntermediate = camera.NeedsIntermediateTexture();
    const bool direct = camera.RendersDirectlyToBackBuffer(needsIntermediate);
    // When the camera draws straight to the back buffer there is no texture for the filters to
    // read, so its content is grabbed first. With no filters the copy is saved.
    if (!filters.IsEmpty() && direct)
        filters.GrabBackBufferForFilters(camera, opaquePass, needsIntermediate);
    filters.Run(target, needsIntermediate, opaquePass, direct, camera.GetUsingHDR());
    // What follows only redirects later drawing. After the final filters nothing more is drawn
    // through here, and a camera on the back buffer keeps it.
    if (!opaquePass || direct)
        return;
    // Decides where the transparent range is drawn: the first filter texture when there are no
    // opaque filters, or when there are neither final filters nor another need for an
    // intermediate; otherwise the second.
    const bool drawOnInFirst =
        filters.GetOpaqueFilters().empty() || (filters.GetFinalFilters().empty() && !needsIntermediate);
    // Without filter textures (none were needed, or the pool had none) the camera keeps its target.
    if (RenderTexture* next = drawOnInFirst ? filters.GetFirstTexture() : filters.GetSecondTexture())
        camera.SetCurrentTargetTexture(next);
}

void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results)
{
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    loop.cullResults = &results;
    loop.worldToCamera = camera.GetWorldToCameraMatrix();
    loop.cameraPosition = camera.GetPosition();
    loop.targetRect = camera.GetCameraTargetRect(false);
    // Transparency sort mode: 1 perspective distance, 2 orthographic depth, 0 by the camera's projection.
    const int sortMode = camera.GetTransparencySortMode();
    // Mode 2 forces depth order and mode 1 forces distance order, even on a camera of the other
    // projection; any remaining mode follows the projection.
    loop.sortOrthographic = sortMode == 2 || (sortMode != 1 && camera.GetOrthographic());
    loop.opaqueObjects.clear();
    loop.transparentObjects.clear();
    const bool wireframe = device.GetWireframe();

    BuildRenderObjects(loop, results.nodes);

    const bool linear = IsLinearColorSpace();
    // The queue range has to be in place before a path prepares its list, because the cursor for
    // camera renderables copies it.
    loop.queueStart = 0;
    loop.queueEnd = kTransparentQueueStart;
    if (renderingPath == kRenderingPathDeferred)
    {
        PrePassResult prePass;
        RenderPrePass(loop, loop.opaqueObjects, prePass, results.activeLights, linear);
        // Objects the pre-pass left over are drawn forward on top of its result, hence clear is
        // false here while the other two paths pass true. The main light's shadow term it has
        // collected is handed on so that it is not drawn again.
        if (!prePass.leftovers.empty())
            ForwardRenderLoop::Prepare(loop, prePass.leftovers, true, true, results.activeLights, linear, false,
                                       prePass.mainShadowTexture);
    }
    else if (renderingPath == kRenderingPathVertexLit)
        VertexLitRenderLoop::Prepare(loop, loop.opaqueObjects, true, results.activeLights, linear, true);
    else
        ForwardRenderLoop::Prepare(loop, loop.opaqueObjects, true, false, results.activeLights, linear, true);

    device.SetRenderFlag(linear);
    camera.RenderSkybox();
    device.SetRenderFlag(false);
    // Runs after the skybox and before the transparent range, so these filters see the sky but no
    // transparent objects. It may also switch the camera's target, which the range below then
    // draws into.
    DoImageFilters(camera, camera.GetTargetTexture(), true);

    loop.queueStart = kTransparentQueueStart;
    loop.queueEnd = kQueueRangeEnd;
    // Only two cases are needed: the deferred path also draws its transparent objects forward.
    // Nothing is cleared, since the opaque image must remain underneath.
    if (renderingPath == kRenderingPathVertexLit)
        VertexLitRenderLoop::Prepare(loop, loop.transparentObjects, false, results.activeLights, linear, false);
    else
        ForwardRenderLoop::Prepare(loop, loop.transparentObjects, false, false, results.activeLights, linear, false);

    // The results belong to the caller, so the pointer and the objects referring to their nodes
    // are dropped before returning.
    loop.cullResults = nullptr;
    loop.opaqueObjects.clear();
    loop.transparentObjects.clear();
    device.SetWireframe(wireframe);
}

void ReleaseRenderLoopTextures(std::vector<RenderTexture*>& textures)
{
    if (RenderBufferManager* pool = GetRenderBufferManager())
        for (RenderTexture* texture : textures)
            pool->ReleaseTempBuffer(texture);
    // Emptied even without a pool, so that a second call cannot release the same textures again.
    textures.clear();
}

namespace
{
struct ReplacementEntry
{
    // Larger means nearer, whichever overload of RenderSceneShaderReplacement filled it.
    float distance = 0.0f;
    int subShader = 0;
    Material* material = nullptr;
    const VisibleNode* node = nullptr;
    int subsetIndex = 0;
    int32_t sortingKey = 0;
    int customSortingOrder = 0;
};

bool ReplacementRenderOrder(const ReplacementEntry& a, const ReplacementEntry& b)
{
    if (GetSortingLayer(a.sortingKey) != GetSortingLayer(b.sortingKey))
        return GetSortingLayer(a.sortingKey) < GetSortingLayer(b.sortingKey);
    if (GetSortingOrder(a.sortingKey) != GetSortingOrder(b.sortingKey))
        return GetSortingOrder(a.sortingKey) < GetSortingOrder(b.sortingKey);
    // Entries of one subshader are kept together ahead of distance, then run front to back.
    if (a.subShader != b.subShader)
        return a.subShader < b.subShader;
    if (a.distance != b.distance)
        return a.distance > b.distance;
    // Entries equal in all five keys have no fixed order among themselves, as std::sort is not
    // stable.
    return a.customSortingOrder > b.customSortingOrder;
}

// Appends the entry of one material slot when the replacement shader has a subshader for the value of
// the tag in the material's shader.
void AddReplacementEntry(std::vector<ReplacementEntry>& entries, Shader& replacement, int32_t tag, float distance,
                         Material* material, const VisibleNode& node, int subsetIndex, int customSortingOrder)
{
    if (material == nullptr)
        return;
    const Shader* shader = material->GetShader();
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return;
    const int32_t value = shader->GetParsedForm()->GetTag(tag, false);
    // A material whose shader lacks the tag, or has a value the replacement shader does not offer,
    // is left out of the drawing altogether; there is no fallback.
    if (value < 0)
        return;
    const int subShader = replacement.FindSubShaderWithTagValue(tag, value);
    if (subShader < 0)
        return;
    ReplacementEntry entry;
    entry.distance = distance;
    entry.subShader = subShader;
    entry.material = material;
    entry.node = &node;
    entry.subsetIndex = subsetIndex;
    // Both callers have already skipped nodes without a renderer, which this relies on.
    entry.sortingKey = node.renderer->GetSortingKey();
    entry.customSortingOrder = customSortingOrder;
    entries.push_back(entry);
}

void DrawReplacementEntries(std::vector<ReplacementEntry>& entries, Shader& replacement)
{
    std::sort(entries.begin(), entries.end(), ReplacementRenderOrder);
    GfxDevice& device = GetGfxDevice();
    // Without a current camera the device keeps the view matrix it has.
    if (Camera* current = PPtr<Camera>::Resolve(GetRenderManager().GetCurrentCameraID()))
        device.SetViewMatrix(current->GetWorldToCameraMatrix());
    Prismel::ParsedShader* parsed = replacement.GetParsedForm();
    if (parsed == nullptr)
        return;
    for (const ReplacementEntry& entry : entries)
    {
        device.SetInverseScale(1.0f);
        const int passCount = int(parsed->GetSubShaders()[size_t(entry.subShader)]->GetPassCount());
        for (int pass = 0; pass < passCount; ++pass)
        {
            // The pass comes from the replacement shader, the property values from the object's
            // own material. A null result means the pass is not to be drawn, and only that pass is
            // skipped.
            const ChannelAssignments* channels = entry.material->SetPassWithShader(pass, &replacement, entry.subShader);
            if (channels == nullptr)
                continue;
            SetupObjectMatrix(entry.node->transformInfo.worldMatrix, entry.node->transformInfo.transformType);
            entry.node->renderer->Render(entry.subsetIndex, *channels);
        }
    }
}
}

void RenderSceneShaderReplacement(const std::vector<VisibleNode>& nodes, Shader* shader, const std::string& tag)
{
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return;
    const int32_t tagID = GetShaderTagID(tag.c_str());
    Camera* camera = PPtr<Camera>::Resolve(GetRenderManager().GetCurrentCameraID());
    Matrix4x4f worldToCamera;
    // Stays the identity without a current camera; the distance is then simply the world z.
    worldToCamera.SetIdentity();
    if (camera != nullptr)
        worldToCamera = camera->GetWorldToCameraMatrix();
    std::vector<ReplacementEntry> entries;
    for (const VisibleNode& node : nodes)
    {
        if (node.renderer == nullptr)
            continue;
        // Always the camera-space depth, without the sorting fudge or the perspective distance
        // that the prepared objects of the other overload carry.
        const float distance = CameraSpaceZ(worldToCamera, node.transformInfo.worldAABB.m_Center);
        const int materialCount = node.renderer->GetMaterialCount();
        for (int slot = 0; slot < materialCount; ++slot)
            AddReplacementEntry(entries, *shader, tagID, distance, node.renderer->GetMaterial(slot), node,
                                node.renderer->GetSubsetIndex(slot), node.renderer->GetCustomSortingOrder());
    }
    DrawReplacementEntries(entries, *shader);
}

void RenderSceneShaderReplacement(const std::vector<RenderObjectData>& objects, Shader* shader, const std::string& tag)
{
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return;
    const int32_t tagID = GetShaderTagID(tag.c_str());
    std::vector<ReplacementEntry> entries;
    for (const RenderObjectData& object : objects)
    {
        if (object.visibleNode == nullptr || object.visibleNode->renderer == nullptr)
            continue;
        // These objects already had empty slots replaced by the default material, so such slots
        // can still match a tag here, whereas the overload for nodes drops them.
        AddReplacementEntry(entries, *shader, tagID, object.sortDistance, object.material, *object.visibleNode,
                            object.subsetIndex, object.customSortingOrder);
    }
    DrawReplacementEntries(entries, *shader);
}

bool SetupLightmapsForObject(const LightmapSettings* settings, int lightmapIndex, const Vector4f& scaleOffset,
                             bool setMatrix)
{
    Texture2D* lightmap = nullptr;
    const LightmapData* data = nullptr;
    // A negative index or one past the end counts as not lightmapped, the same as an entry without
    // a texture, so callers can pass the renderer's index unchecked.
    if (settings != nullptr && lightmapIndex >= 0 && lightmapIndex < int(settings->GetLightmaps().size()))
    {
        data = &settings->GetLightmaps()[size_t(lightmapIndex)];
        lightmap = data->m_Lightmap;
    }
    if (lightmap == nullptr)
    {
        // Each keyword has an opposite, and both are set in either case so that exactly one of
        // each pair is on after the call.
        g_ShaderKeywords.Enable(kKeywordLightmapOff);
        g_ShaderKeywords.Enable(kKeywordDirLightmapOff);
        g_ShaderKeywords.Disable(kKeywordLightmapOn);
        g_ShaderKeywords.Disable(kKeywordDirLightmapOn);
        return false;
    }
    g_ShaderKeywords.Enable(kKeywordLightmapOn);
    g_ShaderKeywords.Disable(kKeywordLightmapOff);
    // The settings cannot be null here: a lightmap was only found through them.
    const bool directional = settings->GetLightmapsMode() == LightmapSettings::kDirectionalLightmaps;
    g_ShaderKeywords.Enable(directional ? kKeywordDirLightmapOn : kKeywordDirLightmapOff);
    g_ShaderKeywords.Disable(directional ? kKeywordDirLightmapOff : kKeywordDirLightmapOn);
    Texture2D* indirect = data->m_IndirectLightmap;
    Texture2D* third = data->m_ThirdLightmap;
    BindBuiltinTexture("vorna_Lightmap", lightmap);
    // Missing textures are replaced by a built-in one, as otherwise the slot would keep the
    // texture of the object drawn before.
    BindBuiltinTexture("vorna_LightmapInd", indirect != nullptr ? indirect : GetBuiltinTexture4x4B());
    BindBuiltinTexture("vorna_LightmapThird", third != nullptr ? third : GetBuiltinTexture4x4B());
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    if (const int st = BuiltinVectorIndex("vorna_LightmapST"); st >= 0)
        values.SetVectorParam(st, scaleOffset);
    if (setMatrix)
    {
        if (const int index = BuiltinMatrixIndex("vorna_LightmapMatrix"); index >= 0)
        {
            Matrix4x4f matrix;
            matrix.SetIdentity();
            // The same transform as the vector above in matrix form, scale on the diagonal and
            // offset in the last column: with scale 0.25 and offset 0.5, a coordinate of 0.5 maps
            // to 0.625.
            matrix.Get(0, 0) = scaleOffset.x;
            matrix.Get(1, 1) = scaleOffset.y;
            matrix.Get(0, 3) = scaleOffset.z;
            matrix.Get(1, 3) = scaleOffset.w;
            values.SetMatrixParam(index, matrix);
        }
    }
    return true;
}

int LODFadeKeyword()
{
    return ShaderKeywordMap::Create("ENABLE_LOD_FADE");
}

void SetupLODFade(GfxDevice& device, float fade, float invScale)
{
    // Looks the keyword up by name on each call; a loop over many objects can get it once from
    // LODFadeKeyword and use the other overload.
    SetupLODFade(device, fade, invScale, LODFadeKeyword());
}

void SetupLODFade(GfxDevice& device, float fade, float invScale, int keyword)
{
    device.SetInverseScale(invScale);
    device.SetLODFade(fade);
    // An exact comparison: only this very value turns fading off, and 0 or 1 turn it on, so it
    // must reach here without any arithmetic.
    if (fade == 0.999f)
        g_ShaderKeywords.Disable(keyword);
    else
        g_ShaderKeywords.Enable(keyword);
}

bool IsSoftVegetationEnabled()
{
    const QualitySettings* quality = GetQualitySettings();
    // The list is tested before GetCurrent, which needs an entry to return. Without settings the
    // answer is no.
    return quality != nullptr && !quality->m_QualitySettings.empty() && quality->GetCurrent().softVegetation;
}

uint32_t GetQualityOptions()
{
    return IsSoftVegetationEnabled() ? Prismel::Pass::kSoftVegetation : 0u;
}

bool PassRequiredOptionsSatisfied(int pass, Material& material)
{
    const Shader* shader = material.GetShader();
    if (shader == nullptr || shader->GetParsedForm() == nullptr || shader->GetParsedForm()->GetSubShaders().empty())
        return true;
    const Prismel::SubShader& subShader = shader->GetParsedForm()->GetActiveSubShader();
    if (pass < 0 || size_t(pass) >= subShader.GetPassCount())
        return true;
    // The option bits are the low 16 of the word; the rest is masked off so that it cannot count
    // as a requirement.
    const uint32_t required = subShader.GetPass(size_t(pass))->GetLightModeWord() & 0xffffu;
    // Leaves the bits that are required but not offered: required 3 with only 1 available leaves
    // 2, so the pass is refused. A pass that requires nothing is accepted at any quality.
    return (required & ~GetQualityOptions()) == 0;
}

float LightAttenuationScale(float range)
{
    // A range of 5 gives 1 and a range of 10 gives 0.25. The range must not be zero, which is not
    // checked here.
    return 25.0f / (range * range);
}

bool WritesSRGBForCamera(const Camera& camera)
{
    const RenderTexture* target = camera.GetTargetTexture();
    // A camera without a target texture draws to the back buffer, which is treated as sRGB.
    return target == nullptr || target->GetSRGB();
}
