/*
 * Draws one range of a camera's objects with forward lighting. Prepare gives each object a
 * subshader, a light block and, where shadows are in effect, a place among the shadow receivers,
 * then turns the passes it accepts into small entries and sorts them. Render takes that state,
 * draws the shadow maps first, sets the camera up again and walks the sorted entries. Entries with
 * equal pass state go to a shared batcher, while additive passes draw directly, once per pixel
 * light. Entries refer to objects and light blocks by index, so those arrays must not change
 * between the two steps.
 */
#include "Runtime/Camera/Rendering/RenderLoops/ForwardRenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lights/ForwardLights.h"
#include "Runtime/Camera/Lights/LightProbes.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Camera/Rendering/RenderLoops/LightSetup.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Rendering/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowCasterBatcher.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Camera/Settings/LightmapSettings.h"
#include "Runtime/Camera/Settings/RenderSettings.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/ColorSpaceConversion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Answers 0 when there are no quality settings or no levels in them. A negative count is raised to
// 0 before the cast, since -1 would turn into 4294967295 as an unsigned number.
uint32_t QualityPixelLightCount()
{
    const QualitySettings* quality = GetQualitySettings();
    if (quality == nullptr || quality->m_QualitySettings.empty())
        return 0;
    return uint32_t(std::max(0, quality->GetCurrent().pixelLightCount));
}
}

// Prepare asks this twice for a pass with the same arguments, first to count and then to emit
// entries, so the answer must depend on the arguments alone.
bool IsForwardPassAccepted(uint32_t options, uint32_t requiredOptions, int lightMode, bool lightmapped,
                           bool rgbmLightmaps, bool vertexLitSubShader, bool hasPixelLights)
{
    // Each required bit has to be among the options: required 0b101 against options 0b001 leaves
    // 0b100, and the pass is refused.
    if ((requiredOptions & ~options) != 0)
        return false;
    // For a given object just one of the three vertex modes fits, picked by whether it is
    // lightmapped and how the lightmap is encoded. Passes with the "always" mode come on top of
    // it.
    if (vertexLitSubShader)
    {
        switch (lightMode)
        {
        case Prismel::kLightModeAlways:
            return true;
        case Prismel::kLightModeVertex:
            return !lightmapped;
        case Prismel::kLightModeVertexLM:
            return lightmapped && !rgbmLightmaps;
        case Prismel::kLightModeVertexLMRGBM:
            return lightmapped && rgbmLightmaps;
        default:
            return false;
        }
    }
    // An additive pass is drawn once per pixel light, so without one it would draw nothing.
    // Refusing it here also keeps it out of the pass count that marks an object as multi-pass.
    if (lightMode == Prismel::kLightModeForwardAdd)
        return hasPixelLights;
    return lightMode == Prismel::kLightModeAlways || lightMode == Prismel::kLightModeForwardBase;
}

namespace
{
// Unpacks the first-pass flag of both entries into the keys that the shared comparison functions
// take beside the entries.
PassGroupKeys ForwardGroupKeys(const RenderPassEntry& a, const RenderPassEntry& b)
{
    PassGroupKeys keys;
    keys.firstA = (a.data & RenderPassEntry::kFirstPass) != 0;
    keys.firstB = (b.data & RenderPassEntry::kFirstPass) != 0;
    return keys;
}
}

bool CompareForwardOpaque(const std::vector<RenderObjectData>& objects, const RenderPassEntry& a,
                          const RenderPassEntry& b)
{
    return CompareOpaquePassEntries(objects, a, b, ForwardGroupKeys(a, b));
}

bool CompareForwardTransparent(const std::vector<RenderObjectData>& objects, const RenderPassEntry& a,
                               const RenderPassEntry& b)
{
    return CompareTransparentPassEntries(objects, a, b, ForwardGroupKeys(a, b));
}

// True when an object can join the batch of the last set pass without setting the pass again. A
// state without a light block matches nothing, itself included.
bool IsSameForwardPassState(const ForwardPassState& a, const ForwardPassState& b)
{
    if (a.rendererKind != b.rendererKind || a.transformType != b.transformType || a.material != b.material ||
        a.shader != b.shader)
        return false;
    if (a.lightBlock == nullptr || b.lightBlock == nullptr)
        return false;
    // Compared by content, not by address: each object owns a block, so the pointers of two
    // objects differ even when the same lights reach both.
    const ForwardLightsBlock& x = *a.lightBlock;
    const ForwardLightsBlock& y = *b.lightBlock;
    // The order of the lights counts as well, so the same lights listed in another order make a
    // new state. That costs a batch but not correctness.
    if (x.mainLight != y.mainLight || x.pixelLightCount != y.pixelLightCount ||
        x.vertexLightCount != y.vertexLightCount || x.lights != y.lights ||
        std::memcmp(x.sh, y.sh, sizeof(x.sh)) != 0 ||
        std::fabs(x.lastPixelLightFade - y.lastPixelLightFade) > 1e-6f ||
        std::fabs(x.lastVertexLightFade - y.lastVertexLightFade) > 1e-6f)
        return false;
    // The level-of-detail fade may differ by up to 0.0625. The comparison is against the state
    // that was last set, which stays put while objects match, so the error can't add up: after
    // 0.50 a fade of 0.55 still joins, but a following 0.60 is 0.10 away and sets the pass again.
    return a.subShaderIndex == b.subShaderIndex && a.lightMode == b.lightMode && a.pass == b.pass &&
           std::fabs(a.invScale - b.invScale) <= 1e-6f && std::fabs(a.lodFade - b.lodFade) <= 0.0625f &&
           a.receivesMainShadow == b.receivesMainShadow && a.lightmapIndex == b.lightmapIndex &&
           std::memcmp(a.lightmapScaleOffset, b.lightmapScaleOffset, sizeof(a.lightmapScaleOffset)) == 0 &&
           a.propertyBlockHash == b.propertyBlockHash;
}

// Called once per object before any shadow map is drawn. It grows the bounds each shadowed light's
// map has to cover, so an object left out here may fall outside the map it would read.
void GatherForwardShadowReceiver(ForwardShadowReceivers& out, int objectIndex, const VisibleNode& node,
                                 const ForwardLightsBlock& block, const ForwardShadowGatherOptions& options)
{
    if (options.shadowData == nullptr || !IsShadowReceiverInRange(*options.shadowData, node.transformInfo.worldAABB))
        return;
    // Added before the receive-shadows test: an object in range that receives no shadows is still
    // handed to the main light's map as a collector.
    out.collectors.push_back(objectIndex);
    if (node.renderer == nullptr || !node.renderer->GetReceiveShadows())
        return;
    const AABB& box = node.transformInfo.worldAABB;
    const ActiveLight* candidate = block.mainLight;
    if (candidate != nullptr && candidate->light != nullptr && candidate->light->GetShadowType() != 0)
    {
        // The first object with a shadowed main light settles which light gets the range's main
        // map. Objects with another main light don't grow its bounds, and Render leaves the main
        // shadow out of their base pass.
        if (out.mainShadowLight == nullptr)
            out.mainShadowLight = candidate;
        if (candidate == out.mainShadowLight)
            out.mainReceivers.Grow(box);
    }
    // Additional lights are applied by additive passes, so for an object without such passes a map
    // would be drawn for nothing.
    if (!options.additionalShadows || !options.additiveShadows)
        return;
    // Only the leading pixelLightCount lights are looked at. The vertex lights stored after them
    // get no map.
    for (int k = 0; k < block.pixelLightCount && size_t(k) < block.lights.size(); ++k)
    {
        const ActiveLight* light = block.lights[size_t(k)];
        if (light == nullptr || light->light == nullptr || light->light->GetShadowType() == 0 ||
            !AreShadowsAllowedForLight(light->type))
            continue;
        auto existing = std::find_if(out.lights.begin(), out.lights.end(),
                                     [light](const ShadowedLight& s) { return s.light == light; });
        if (existing != out.lights.end())
        {
            // One entry per light, whose box grows with each receiver. The iterator has to be used
            // before the emplace_back below, which may move the entries.
            existing->receivers.Grow(box);
            continue;
        }
        if (light->type != kLightDirectional)
        {
            // The camera looks down negative z in view space, so the negated z is the distance in
            // front of it. With a shadow distance of 40 and a light range of 10, a light at depth
            // 55 is dropped (45 > 40) and one at 48 is kept (38). A light behind the camera has a
            // negative depth and stays.
            const float depth = -options.worldToCamera.MultiplyPoint3(light->light->GetWorldPosition()).z;
            if (depth - light->light->GetRange() > options.shadowDistance)
                continue;
        }
        ShadowedLight& added = out.lights.emplace_back();
        added.light = light;
        added.receivers.Grow(box);
    }
}

// The working state of one call.
struct ForwardRenderLoop::State
{
    // Both references belong to the caller of Prepare, so a state must not outlive that call.
    RenderLoop& loop;
    const std::vector<RenderObjectData>& objects;
    // One element per object, at the same index as in objects, including objects that draw
    // nothing.
    std::vector<ForwardObjectData> objectData;
    // Render keeps pointers into this array while it compares states, so it must not grow once the
    // passes are being drawn.
    std::vector<ForwardLightsBlock> lightBlocks;
    std::vector<RenderPassEntry> passes;
    // Shared by the main light's shadow map, through the collector set, and by the passes after
    // it.
    ShadowCasterBatcher batcher;
    ForwardShadowReceivers shadows;
    // The camera's shadow range when shadows are in effect for the range.
    const ShadowCullData* shadowData = nullptr;
    bool dualLightmaps = false;
    bool softShadows = false;
    // The main light's collected screen texture handed in by the caller (not released here).
    RenderTexture* screenShadow = nullptr;
    // Whether the passes write sRGB-encoded colours (linear colour space into the back buffer or an sRGB
    // target).
    bool sRGBWrite = false;
};

namespace
{

// A light that is listed but has no map gives null, just like one that isn't listed, and the
// caller then draws its additive pass without shadows.
const ShadowedLight* FindShadowedLight(const std::vector<ShadowedLight>& lights, const ActiveLight* light)
{
    for (const ShadowedLight& shadowed : lights)
        if (shadowed.light == light)
            return shadowed.shadowMap != nullptr ? &shadowed : nullptr;
    return nullptr;
}

}

// Expects the entries sorted. The scissor is saved first and put back at the end, and the shadow
// maps are released only after the last batch that may read them has been flushed.
void ForwardRenderLoop::Render(State& state, bool noBatching, bool clear)
{
    RenderLoop& loop = state.loop;
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    SetNoShadowKeywords();
    // Remembered before the shadow maps, which set scissor rectangles of their own.
    const bool scissorOn = device.IsScissorEnabled();
    int scissorRect[4] = {};
    device.GetScissorRect(scissorRect);

    // The range's shadow maps, drawn before any of its passes; they change the target, so the camera's is
    // set up again after them.
    ShadowCullData shadowData;
    ShadowedLight mainShadow;
    // Becomes true as soon as any light of the range wants shadows, even if the caller's screen
    // texture serves it. It decides whether the camera is set up again and whether shadowData may
    // be read for receivers.
    bool shadowMapsAsked = false;
    if (state.shadowData != nullptr)
    {
        shadowData = *state.shadowData;
        if (state.shadows.mainShadowLight != nullptr)
        {
            mainShadow.light = state.shadows.mainShadowLight;
            mainShadow.receivers = state.shadows.mainReceivers;
            // A small margin, so that a flat receiver doesn't leave a box of zero thickness.
            mainShadow.receivers.Widen(0.01f);
            // The collected screen texture stands in for a directional main light only. A main
            // light of another type gets a map of its own even when a texture was handed in.
            if (state.screenShadow != nullptr && mainShadow.light->type == kLightDirectional)
            {
                mainShadow.shadowMap = state.screenShadow;
                mainShadow.screenSpace = true;
            }
            else
            {
                const ShadowCollectorSet collectors{&state.objects, &state.shadows.collectors, &state.batcher};
                RenderLightShadowMap(loop, mainShadow, shadowData, state.softShadows, state.dualLightmaps,
                                     &collectors, clear);
            }
            shadowMapsAsked = true;
        }
        for (ShadowedLight& shadowed : state.shadows.lights)
        {
            shadowed.receivers.Widen(0.01f);
            RenderLightShadowMap(loop, shadowed, shadowData, state.softShadows, false);
            shadowMapsAsked = true;
        }
        if (shadowMapsAsked)
        {
            camera.SetupRender(2);
            SetNoShadowKeywords();
        }
    }

    const int* viewport = GetRenderManager().GetCurrentViewport();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    Matrix4x4f identity;
    identity.SetIdentity();

    device.SetViewMatrix(loop.worldToCamera);
    device.SetRenderFlag(state.sRGBWrite);
    // Clears only now that the camera's target is bound again, and after the sRGB flag is set, so
    // the clear runs under the same flag as the passes.
    if (clear)
        camera.Clear(false);
    // Starts as a blank state, so the first entry sets its pass.
    ForwardPassState last;
    const int lodFadeKeyword = LODFadeKeyword();
    CameraRenderableCursor renderables(loop);
    int currentQueue = loop.queueStart;
    // The vertex channels of the last set pass, reused by the entries that share its state. If
    // setting the pass gave null, those entries are skipped with it.
    const ChannelAssignments* channels = nullptr;
    // Every object's draw gets the ambient light; its value is taken once for the range and again after
    // anything else has drawn.
    float ambient[4];
    bool hasAmbient = GetDeviceAmbientLight(ambient);
    for (const RenderPassEntry& entry : state.passes)
    {
        const RenderObjectData& object = state.objects[entry.objectIndex];
        const ForwardObjectData& data = state.objectData[entry.objectIndex];
        const ForwardLightsBlock& block = state.lightBlocks[data.lightBlock];
        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        if (object.queue > currentQueue)
        {
            // Objects batched so far belong to an earlier queue and have to reach the device
            // before the camera's renderables do. Going from queue 2000 to 2450, the batch is
            // flushed and then the renderables up to 2450 are drawn.
            state.batcher.Flush();
            // A renderable sets passes of its own: the next object sets its pass again.
            if (renderables.DrawUpTo(object.queue))
            {
                last = ForwardPassState();
                hasAmbient = GetDeviceAmbientLight(ambient);
            }
            currentQueue = object.queue;
        }
        const bool staticBatched = renderer.GetStaticBatchIndex() != 0;
        ForwardPassState next;
        next.rendererKind = renderer.GetRendererType();
        next.transformType = node.transformInfo.transformType;
        next.invScale = data.invScale;
        next.lodFade = data.lodFade;
        next.material = object.material;
        next.shader = object.shader;
        next.subShaderIndex = data.subShaderIndex;
        next.lightMode = entry.GetLightMode();
        next.pass = entry.GetPass();
        next.lightBlock = &block;
        next.lightmapIndex = object.lightmapIndex;
        // Statically batched objects get unit scale and no offset whatever their own tiling says,
        // so their tilings can't split a batch in the state comparison.
        const Vector4f scaleOffset =
            staticBatched ? Vector4f(1.0f, 1.0f, 0.0f, 0.0f) : renderer.GetLightmapTilingOffset();
        next.lightmapScaleOffset[0] = scaleOffset.x;
        next.lightmapScaleOffset[1] = scaleOffset.y;
        next.lightmapScaleOffset[2] = scaleOffset.z;
        next.lightmapScaleOffset[3] = scaleOffset.w;
        next.propertyBlockHash = renderer.GetCustomPropertiesHash();
        // shadowMapsAsked has to come first: without shadows shadowData is left at its defaults
        // and must not be tested against.
        next.receivesMainShadow = shadowMapsAsked && renderer.GetReceiveShadows() &&
                                  IsShadowReceiverInRange(shadowData, node.transformInfo.worldAABB);

        const bool additive = next.lightMode == Prismel::kLightModeForwardAdd;
        bool setPass = false;
        // An additive entry ends the batch because it draws on its own below. Storing its state in
        // last also makes the next entry of another light mode set its pass again.
        if (additive || !IsSameForwardPassState(next, last))
        {
            state.batcher.Flush();
            last = next;
            setPass = true;
        }
        else if (!staticBatched && (noBatching || (entry.data & RenderPassEntry::kMultiPass) != 0 ||
                                    (mainShadow.shadowMap != nullptr && renderer.GetCastShadows())))
        {
            state.batcher.Flush();
        }

        if (hasAmbient)
            device.SetAmbient(ambient);
        SetupLODFade(device, data.lodFade, data.invScale, lodFadeKeyword);

        Material& material = *object.material;
        Shader* shader = object.shader;
        if (additive)
        {
            // One full draw per pixel light: an object reached by three lights is drawn three
            // times, and only the third uses the fade of the last light, the others 1.
            for (int k = 0; k < block.pixelLightCount; ++k)
            {
                const ActiveLight& light = *block.lights[size_t(k)];
                SetupForwardAddLight(light, k == block.pixelLightCount - 1 ? block.lastPixelLightFade : 1.0f, device);
                const bool scissored = light.type != kLightDirectional;
                // Limits the draw to the light's rectangle on screen. The saved scissor is put
                // back after each light, or the next draw would be clipped to this one's
                // rectangle.
                if (scissored)
                    SetClipRectScissor(light.screenRect, viewport, false, device);
                // Despite its name the flag says nothing about the main light: it holds that the
                // renderer receives shadows, is in shadow range and that some map was asked for,
                // so it serves additional lights too.
                const bool shadowed = next.receivesMainShadow && light.light != nullptr && light.light->GetShadowType() != 0;
                if (shadowed)
                    if (const ShadowedLight* map = FindShadowedLight(state.shadows.lights, &light))
                        SetupShadowReceiver(shadowData, *map, state.softShadows, false);
                // Set after the light and shadow state of this light. When the pass can't be set
                // only the draw is skipped; the keywords and the scissor are still restored below.
                if (const ChannelAssignments* passChannels =
                        material.SetPassWithShader(next.pass, shader, data.subShaderIndex))
                {
                    SetupObjectMatrix(node.transformInfo.worldMatrix, node.transformInfo.transformType);
                    renderer.Render(object.subsetIndex, *passChannels);
                }
                if (shadowed)
                    SetNoShadowKeywords();
                if (scissored)
                    SetScissorOrDisable(scissorOn, scissorRect, device);
            }
            // channels keeps the value of an earlier pass here, which does no harm because the
            // next non-additive entry sets its own.
            continue;
        }
        if (setPass)
        {
            switch (next.lightMode)
            {
            case Prismel::kLightModeVertex:
            case Prismel::kLightModeVertexLM:
            case Prismel::kLightModeVertexLMRGBM:
                // The objects' own matrices go to the batcher with each renderer, so the shared
                // state is set up under an identity matrix.
                device.SetWorldMatrix(identity);
                SetupLightmapsForObject(lightmaps, object.lightmapIndex, scaleOffset, true);
                // Pixel lights are stored first and vertex lights after them: with 2 pixel and 3
                // vertex lights this passes elements 2 to 4.
                SetupVertexLights(block.vertexLightCount, block.lights.data() + block.pixelLightCount, device);
                break;
            case Prismel::kLightModeForwardBase:
                device.SetWorldMatrix(identity);
                SetupForwardBaseLights(block, device);
                SetupLightmapsForObject(lightmaps, object.lightmapIndex, scaleOffset, false);
                // The map was drawn for one light, so an object whose main light is another one
                // must not read it.
                if (next.receivesMainShadow && mainShadow.shadowMap != nullptr && block.mainLight == mainShadow.light)
                    SetupShadowReceiver(shadowData, mainShadow, state.softShadows, false);
                break;
            default:
            {
                // An unlit pass still has to clear what the previous object left: its lights and
                // its spherical harmonics would otherwise carry over.
                device.DisableLights(0);
                const float noLight[27] = {};
                SetSHConstants(noLight, device);
                SetupLightmapsForObject(lightmaps, object.lightmapIndex, scaleOffset, false);
                break;
            }
            }
            channels = material.SetPassWithShader(next.pass, shader, data.subShaderIndex);
        }
        if (channels != nullptr)
            state.batcher.AddRenderer(renderer, object.subsetIndex, channels, node.transformInfo.worldMatrix,
                                      node.transformInfo.transformType);
        // Keeps the receiver keywords of this base pass from carrying over into the pass chosen
        // for the next object.
        if (next.lightMode == Prismel::kLightModeForwardBase)
            SetNoShadowKeywords();
    }
    // The last batch may still read the shadow maps, so it has to be drawn before they go back to
    // the pool.
    state.batcher.Flush();
    SetNoShadowKeywords();
    if (RenderBufferManager* pool = GetRenderBufferManager())
    {
        // The two are equal when the caller's texture was used, which stays the caller's to
        // release, or when neither exists.
        if (mainShadow.shadowMap != state.screenShadow)
            pool->ReleaseTempBuffer(mainShadow.shadowMap);
        for (ShadowedLight& shadowed : state.shadows.lights)
        {
            pool->ReleaseTempBuffer(shadowed.shadowMap);
            // Keeps a released map from being found again through the list.
            shadowed.shadowMap = nullptr;
        }
    }
    SetScissorOrDisable(scissorOn, scissorRect, device);
    // Draws the renderables whose queue lies past the last object, or all of them when there were
    // no entries. They come before the sRGB flag is turned off, so they write colours as the
    // passes did.
    renderables.DrawRest();
    device.SetRenderFlag(false);
    // The renderables may have set a view of their own, so the loop's is put back for whatever
    // draws next.
    device.SetViewMatrix(loop.worldToCamera);
}

// The entry point for one range: it collects everything per object in a single walk, sorts the
// entries and draws them before returning.
void ForwardRenderLoop::Prepare(RenderLoop& loop, const std::vector<RenderObjectData>& objects, bool opaque,
                                bool noBatching, const ActiveLights& lights, bool linear, bool clear,
                                RenderTexture* screenShadow)
{
    // The values are given by position, so a member added to State or moved within it shifts them.
    State state{loop, objects, {}, {}, {}, {}, {}, nullptr, false, false, screenShadow};
    state.sRGBWrite = linear && WritesSRGBForCamera(*loop.camera);
    state.objectData.reserve(objects.size());
    state.lightBlocks.reserve(objects.size());
    state.passes.reserve(objects.size());
    state.batcher.Reserve(objects.size());

    const uint32_t options = GetQualityOptions();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    // The mode from the lightmap settings, used for choosing lights. The main shadow map goes by
    // HasDualLightmaps() instead, so the two flags may differ.
    const bool dualLightmaps =
        lightmaps != nullptr && lightmaps->GetLightmapsMode() == LightmapSettings::kDualLightmaps;
    const int pixelLightCount = int(QualityPixelLightCount());
    ColorRGBAf ambient(0.0f, 0.0f, 0.0f, 0.0f);
    if (const RenderSettings* settings = GetRenderSettings())
        ambient = settings->GetAmbientLight();
    if (linear)
        ambient = ColorRGBAf(GammaToLinearSpace(ambient.r), GammaToLinearSpace(ambient.g),
                             GammaToLinearSpace(ambient.b), ambient.a);
    // Neither back end of this system reports RGBM vertex lightmaps.
    const bool rgbmLightmaps = false;
    const CullResults* results = loop.cullResults;

    // Shadows of this range: the receivers' bounds and the collectors are gathered below; the maps are
    // drawn from them before the passes.
    const QualitySettings* quality = GetQualitySettings();
    QualitySetting level;
    if (quality != nullptr)
        level = quality->GetCurrent();
    // Transparent ranges get no shadows here. The null tests on the cull results also guard the
    // dereferences below.
    const bool shadowsInEffect = opaque && AreShadowsSupported(gGraphicsCaps) && level.shadows != 0 &&
                                 level.shadowDistance > 0.0f && results != nullptr &&
                                 results->shadowCullData != nullptr;
    ForwardShadowGatherOptions shadowOptions;
    shadowOptions.shadowData = shadowsInEffect ? results->shadowCullData.get() : nullptr;
    shadowOptions.additionalShadows = shadowsInEffect;
    shadowOptions.worldToCamera = loop.worldToCamera;
    shadowOptions.shadowDistance = level.shadowDistance;
    if (shadowsInEffect)
    {
        state.shadows.collectors.reserve(objects.size());
        state.shadowData = results->shadowCullData.get();
        // Lightmapped casters stay in the main light's map only while dual lightmaps are used in forward.
        state.dualLightmaps = HasDualLightmaps();
        state.softShadows = AreSoftShadowsEnabled(gGraphicsCaps, level);
    }

    const LightProbes* probes = GetLightProbes();
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectData& object = objects[i];
        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        const bool lightmapped = renderer.IsLightmapped();
        const Prismel::ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedForm() : nullptr;
        int subShader = -1;
        bool vertexLit = false;
        bool noAdditive = false;
        // A subshader already chosen for the object wins. Otherwise a forward one is looked for,
        // then a vertex-lit one that matches whether the object is lightmapped; only that fallback
        // sets vertexLit, which later switches the accepted light modes.
        if (object.subShaderIndex != -1)
            subShader = object.subShaderIndex;
        else if (parsed != nullptr)
        {
            subShader = parsed->GetSubShaderIndexForRenderPath(Prismel::kRenderPathForward);
            if (subShader < 0)
            {
                subShader = parsed->GetSubShaderIndexForRenderPath(lightmapped ? Prismel::kRenderPathVertexLightmaps
                                                                               : Prismel::kRenderPathVertex);
                vertexLit = subShader >= 0;
            }
        }
        // An index outside the shader's list gives null, and the object then draws nothing.
        const Prismel::SubShader* sub = parsed != nullptr && subShader >= 0 &&
                                                size_t(subShader) < parsed->GetSubShaders().size()
                                            ? parsed->GetSubShaders()[size_t(subShader)]
                                            : nullptr;
        if (sub != nullptr && !vertexLit)
            noAdditive = !sub->HasForwardAddPass();

        ForwardObjectData data;
        data.invScale = node.transformInfo.invScale;
        data.lodFade = node.lodFade;
        // Taken before the block is added, so it is the index of the block created just below.
        data.lightBlock = uint32_t(state.lightBlocks.size());
        data.subShaderIndex = sub != nullptr ? subShader : -1;

        ForwardLightsBlock& block = state.lightBlocks.emplace_back();
        const int* indices = nullptr;
        int count = 0;
        GetObjectLightIndices(results, node, indices, count);
        ForwardLightsOptions lightOptions;
        lightOptions.isLightmapped = lightmapped;
        lightOptions.dualLightmaps = dualLightmaps;
        lightOptions.vertexLitOnly = vertexLit;
        lightOptions.maxPixelLights = pixelLightCount;
        lightOptions.noAdditivePasses = noAdditive;
        lightOptions.ambient = ambient;
        lightOptions.lightProbes = probes;
        // Only a light decides by the renderer's layer: without any, its game object is not asked.
        if (!lights.lights.empty())
            lightOptions.layerBit = 1u << (renderer.GetLayer() & 31);
        ComputeForwardLights(block, indices, count, lights, node, lightOptions);
        if (shadowsInEffect)
        {
            // Maps for additional lights are of use only to an object with an additive pass to
            // read them.
            shadowOptions.additiveShadows = sub != nullptr && !vertexLit && !noAdditive;
            GatherForwardShadowReceiver(state.shadows, int(i), node, block, shadowOptions);
        }
        // Pushed even for an object without a subshader: skipping it would shift the data of the
        // objects after it, as Render looks it up by object index.
        state.objectData.push_back(data);
        if (sub == nullptr)
            continue;

        const bool hasPixelLights = block.pixelLightCount > 0;
        const size_t passCount = sub->GetPassCount();
        int accepted = 0;
        // Stops at two, since only "one" or "several" matters to the multi-pass flag.
        for (size_t j = 0; j < passCount && accepted < 2; ++j)
        {
            // The upper 16 bits hold the light mode and the lower 16 the required options:
            // 0x00040001 means mode 4 with option bit 0x1.
            const uint32_t word = sub->GetPass(j)->GetLightModeWord();
            if (IsForwardPassAccepted(options, word & 0xffffu, int(word >> 16), lightmapped, rgbmLightmaps, vertexLit,
                                      hasPixelLights))
                ++accepted;
        }
        bool first = true;
        for (size_t j = 0; j < passCount; ++j)
        {
            const uint32_t word = sub->GetPass(j)->GetLightModeWord();
            const int lightMode = int(word >> 16);
            if (!IsForwardPassAccepted(options, word & 0xffffu, lightMode, lightmapped, rgbmLightmaps, vertexLit,
                                       hasPixelLights))
                continue;
            RenderPassEntry entry;
            entry.objectIndex = uint32_t(i);
            // The pass index must fit into kPassMask, because Render reads it back from these bits
            // to set the pass.
            entry.data = uint32_t(j & RenderPassEntry::kPassMask) | (uint32_t(lightMode) << RenderPassEntry::kLightModeShift);
            // Marks the first accepted pass, which need not be pass 0: if pass 0 is refused and
            // passes 1 and 2 are taken, pass 1 gets this flag and both get the multi-pass flag.
            if (first)
                entry.data |= RenderPassEntry::kFirstPass;
            if (accepted >= 2)
                entry.data |= RenderPassEntry::kMultiPass;
            first = false;
            state.passes.push_back(entry);
        }
    }
    // Sorting moves only the small entries; the objects, their data and their light blocks stay in
    // place, so the stored indices remain valid.
    SortPassEntries(state.passes, objects, opaque, RenderPassEntry::kFirstPass, PassGroupKeys());
    Render(state, noBatching, clear);
}
