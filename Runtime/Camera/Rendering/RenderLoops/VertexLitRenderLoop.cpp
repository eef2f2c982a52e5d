/*
 * Turns a range of culled objects into a sorted list of vertex-lit passes and draws them in
 * batches. Prepare picks each object's subshader, gathers its vertex lights and adds one entry per
 * accepted pass, then sorts the entries and hands everything to Render. Render walks them in order
 * and sets lightmaps, lights and material pass again only when a new run starts. Object data and
 * light lists hold one element per object, in the objects' order, and an entry finds its own
 * through objectIndex.
 */
#include "Runtime/Camera/Rendering/RenderLoops/VertexLitRenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lights/ForwardLights.h"
#include "Runtime/Camera/Rendering/RenderLoops/LightSetup.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowCasterBatcher.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Camera/Settings/LightmapSettings.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Only the first-pass bits come from the entries; the static-batch and shader keys stay off for
// both the opaque and the transparent order.
PassGroupKeys VertexLitGroupKeys(const RenderPassEntry& a, const RenderPassEntry& b)
{
    PassGroupKeys keys;
    keys.firstA = (a.data & kVertexLitFirstPass) != 0;
    keys.firstB = (b.data & kVertexLitFirstPass) != 0;
    keys.staticBatchDescending = false;
    keys.compareShader = false;
    return keys;
}
}

// Uses the forward loop's test with the last two arguments fixed. Prepare asks it twice for the
// same passes, once to count and once to add entries, so both answers must agree or the multi-pass
// bit would be wrong.
bool IsVertexLitPassAccepted(uint32_t options, uint32_t requiredOptions, int lightMode, bool lightmapped,
                             bool rgbmLightmaps)
{
    return IsForwardPassAccepted(options, requiredOptions, lightMode, lightmapped, rgbmLightmaps, true, false);
}

// This and the transparent comparison must stay strict weak orderings, as std::sort requires;
// entries that compare equal may end up in either order.
bool CompareVertexLitOpaque(const std::vector<RenderObjectData>& objects, const RenderPassEntry& a,
                            const RenderPassEntry& b)
{
    return CompareOpaquePassEntries(objects, a, b, VertexLitGroupKeys(a, b));
}

bool CompareVertexLitTransparent(const std::vector<RenderObjectData>& objects, const RenderPassEntry& a,
                                 const RenderPassEntry& b)
{
    return CompareTransparentPassEntries(objects, a, b, VertexLitGroupKeys(a, b));
}

// Decides whether two entries can share a run. A default state has no light list and so matches
// nothing, which Render relies on to open the first run and to force a new one after a renderable.
bool IsSameVertexLitPassState(const VertexLitPassState& a, const VertexLitPassState& b)
{
    if (a.rendererKind != b.rendererKind || a.transformType != b.transformType || a.material != b.material ||
        a.shader != b.shader)
        return false;
    // Each object has a list of its own, so the lists are compared by content: the same lights in
    // another order do not match.
    if (a.lights == nullptr || b.lights == nullptr || a.lightCount != b.lightCount ||
        !std::equal(a.lights->begin(), a.lights->begin() + a.lightCount, b.lights->begin()))
        return false;
    // Fades within a sixteenth join: 0.50 and 0.55 match, 0.50 and 0.57 do not. Render compares
    // with the entry that opened the run, so small steps cannot add up along it.
    return a.subShaderIndex == b.subShaderIndex && a.pass == b.pass && std::fabs(a.invScale - b.invScale) <= 1e-6f &&
           std::fabs(a.lodFade - b.lodFade) <= 0.0625f && a.lightmapIndex == b.lightmapIndex &&
           std::memcmp(a.lightmapScaleOffset, b.lightmapScaleOffset, sizeof(a.lightmapScaleOffset)) == 0 &&
           a.propertyBlockHash == b.propertyBlockHash;
}

void VertexLitRenderLoop::Prepare(RenderLoop& loop, const std::vector<RenderObjectData>& objects, bool opaque,
                                  const ActiveLights& lights, bool linear, bool clear)
{
    std::vector<ForwardObjectData> objectData;
    std::vector<ForwardLightsBlock> lightLists;
    std::vector<RenderPassEntry> passes;
    objectData.reserve(objects.size());
    lightLists.reserve(objects.size());
    passes.reserve(objects.size());
    const uint32_t options = GetQualityOptions();
    const bool rgbmLightmaps = false;
    const LightmapSettings* lightmaps = GetLightmapSettings();
    const CullResults* results = loop.cullResults;

    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectData& object = objects[i];
        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        // A usable lightmap, not only an index below 254 as in the forward loop.
        const bool lightmapped = lightmaps != nullptr && lightmaps->IsLightmapIndexUsable(renderer.GetLightmapIndex());
        const Prismel::ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedForm() : nullptr;
        int subShader = object.subShaderIndex;
        if (subShader == -1 && parsed != nullptr)
            subShader = parsed->GetSubShaderIndexForRenderPath(lightmapped ? Prismel::kRenderPathVertexLightmaps
                                                                           : Prismel::kRenderPathVertex);
        // The range check covers an index still at -1 as well as one past the shader's subshaders;
        // both leave sub null.
        const Prismel::SubShader* sub = parsed != nullptr && subShader >= 0 &&
                                                size_t(subShader) < parsed->GetSubShaders().size()
                                            ? parsed->GetSubShaders()[size_t(subShader)]
                                            : nullptr;
        // Both arrays get their element before the null check below, so they stay in step with
        // objects even when an object draws nothing.
        ForwardObjectData data;
        data.invScale = node.transformInfo.invScale;
        data.lodFade = node.lodFade;
        data.lightBlock = uint32_t(lightLists.size());
        data.subShaderIndex = sub != nullptr ? subShader : -1;
        ForwardLightsBlock& list = lightLists.emplace_back();
        objectData.push_back(data);
        if (sub == nullptr)
            continue;
        const int* indices = nullptr;
        int count = 0;
        GetObjectLightIndices(results, node, indices, count);
        ComputeVertexLitLights(list, indices, count, lights, node);

        const size_t passCount = sub->GetPassCount();
        int accepted = 0;
        // Only one or several matters, so counting stops at two. It must finish before the first
        // entry is made, since that entry carries the multi-pass bit too.
        for (size_t j = 0; j < passCount && accepted < 2; ++j)
        {
            // The low 16 bits are the required options and the high 16 the light mode: 0x00030001
            // splits into options 1 and mode 3.
            const uint32_t word = sub->GetPass(j)->GetLightModeWord();
            if (IsVertexLitPassAccepted(options, word & 0xffffu, int(word >> 16), lightmapped, rgbmLightmaps))
                ++accepted;
        }
        bool first = true;
        for (size_t j = 0; j < passCount; ++j)
        {
            const uint32_t word = sub->GetPass(j)->GetLightModeWord();
            if (!IsVertexLitPassAccepted(options, word & 0xffffu, int(word >> 16), lightmapped, rgbmLightmaps))
                continue;
            RenderPassEntry entry;
            entry.objectIndex = uint32_t(i);
            // The flags sit above the pass index: if passes 0 and 1 are both accepted, their
            // entries are 0x30000 and 0x20001.
            entry.data = uint32_t(j & RenderPassEntry::kPassMask);
            if (first)
                entry.data |= kVertexLitFirstPass;
            if (accepted >= 2)
                entry.data |= kVertexLitMultiPass;
            first = false;
            passes.push_back(entry);
        }
    }
    std::sort(passes.begin(), passes.end(), [&](const RenderPassEntry& a, const RenderPassEntry& b) {
        return opaque ? CompareVertexLitOpaque(objects, a, b) : CompareVertexLitTransparent(objects, a, b);
    });

    // Called even with no passes, so the clear and the camera renderables still happen.
    Render(loop, objects, objectData, lightLists, passes, linear && WritesSRGBForCamera(*loop.camera), clear);
}

void VertexLitRenderLoop::Render(RenderLoop& loop, const std::vector<RenderObjectData>& objects,
                                 const std::vector<ForwardObjectData>& objectData,
                                 const std::vector<ForwardLightsBlock>& lightLists,
                                 const std::vector<RenderPassEntry>& passes, bool sRGBWrite, bool clear)
{
    const LightmapSettings* lightmaps = GetLightmapSettings();
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f view = device.GetViewMatrix();
    device.SetRenderFlag(sRGBWrite);
    if (clear)
        loop.camera->Clear(false);
    Matrix4x4f identity;
    identity.SetIdentity();
    ShadowCasterBatcher batcher;
    VertexLitPassState last;
    const ChannelAssignments* channels = nullptr;
    CameraRenderableCursor renderables(loop);
    int currentQueue = loop.queueStart;
    for (const RenderPassEntry& entry : passes)
    {
        const RenderObjectData& object = objects[entry.objectIndex];
        const ForwardObjectData& data = objectData[entry.objectIndex];
        const ForwardLightsBlock& list = lightLists[data.lightBlock];
        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        // The batcher is emptied first so that objects of lower queues are drawn before the
        // renderables that precede this object.
        if (object.queue > currentQueue)
        {
            batcher.Flush();
            // A renderable sets passes of its own: the next object starts a new run.
            if (renderables.DrawUpTo(object.queue))
                last = VertexLitPassState();
            currentQueue = object.queue;
        }
        const bool staticBatched = renderer.GetStaticBatchIndex() != 0;
        // Static-batched renderers share one identity transform, so their own lightmap tilings do
        // not split a run.
        const Vector4f scaleOffset =
            staticBatched ? Vector4f(1.0f, 1.0f, 0.0f, 0.0f) : renderer.GetLightmapTilingOffset();
        VertexLitPassState next;
        next.rendererKind = renderer.GetRendererType();
        next.transformType = node.transformInfo.transformType;
        next.invScale = data.invScale;
        next.lodFade = data.lodFade;
        next.material = object.material;
        next.shader = object.shader;
        next.subShaderIndex = data.subShaderIndex;
        next.pass = entry.GetPass();
        next.lights = &list.lights;
        next.lightCount = list.vertexLightCount;
        next.lightmapIndex = object.lightmapIndex;
        next.lightmapScaleOffset[0] = scaleOffset.x;
        next.lightmapScaleOffset[1] = scaleOffset.y;
        next.lightmapScaleOffset[2] = scaleOffset.z;
        next.lightmapScaleOffset[3] = scaleOffset.w;
        next.propertyBlockHash = renderer.GetCustomPropertiesHash();
        bool newRun = false;
        // An object with several passes that is not static-batched opens a run for each entry,
        // even if the state matches. The flush must precede the new state, because the batcher may
        // still hold renderers of the old run.
        if ((!staticBatched && (entry.data & kVertexLitMultiPass) != 0) || !IsSameVertexLitPassState(next, last))
        {
            batcher.Flush();
            last = next;
            newRun = true;
        }
        device.SetWorldMatrix(identity);
        ApplyAmbientLight(device);
        SetupLODFade(device, data.lodFade, data.invScale);
        if (newRun)
        {
            SetupLightmapsForObject(lightmaps, object.lightmapIndex, scaleOffset, true);
            SetupVertexLights(list.vertexLightCount, list.lights.data(), device);
            channels = object.material->SetPassWithShader(next.pass, object.shader, data.subShaderIndex);
        }
        // The channels last for the whole run: if setting the pass gave null, the entries that
        // join the run are skipped too.
        if (channels != nullptr)
            batcher.AddRenderer(renderer, object.subsetIndex, channels, node.transformInfo.worldMatrix,
                                node.transformInfo.transformType);
    }
    batcher.Flush();
    // The flag and the view matrix are put back before the remaining renderables draw.
    device.SetRenderFlag(false);
    device.SetViewMatrix(view);
    renderables.DrawRest();
}
