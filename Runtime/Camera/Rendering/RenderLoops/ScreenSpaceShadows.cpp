/*
 * Turns a directional light's shadow map into a screen-sized texture of shadow terms, optionally
 * softened by a full-screen blur. The collectors are first reduced to sorted keys, so that objects
 * sharing pass state lie next to each other and can be batched. They are then drawn in that order
 * into a temporary texture, which the blur may swap for a second one. Temporary buffers change
 * hands along the way: each stage gives back the one it consumed and returns the one the caller
 * must release. The only state kept between frames is the pair of blur material IDs.
 */
#include "Runtime/Camera/Rendering/RenderLoops/ScreenSpaceShadows.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/ShadowMaps.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowCasterBatcher.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowCasterDrawing.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowMapRendering.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <array>

namespace
{
// Hide flags of the blur materials: kept out of scenes and never unloaded with them.
constexpr int kScreenBlurHideFlags = 13;
constexpr int kScreenColorFormat = 0;

// The blur's eight taps, scaled per frame by the softness and the source's texel size.
constexpr float kScreenBlurOffsets[8][2] = {
    {-0.957152f, -0.387798f}, {-0.799006f, 0.953368f}, {0.940856f, 0.726248f},  {0.59923f, -0.8810998f},
    {-0.288248f, -0.8555254f}, {0.038728f, 0.890072f}, {0.9541f, -0.130284f},   {-0.455428f, 0.317178f},
};

// Instance IDs, not pointers: index 0 is the plain blur, index 1 the rotated one. An ID of 0 means
// that no material has been made yet.
int gScreenBlurMaterials[2] = {0, 0};

// The screen the camera draws to: its target texture's size, else the window's.
void ScreenSizeOf(Camera& camera, int& width, int& height)
{
    if (RenderTexture* target = camera.GetTargetTexture())
    {
        width = target->GetDataWidth();
        height = target->GetDataHeight();
        return;
    }
    // Window sizes are truncated to whole pixels and held at 1 or more, so a collapsed window of
    // 0.5 x 0 still asks for a 1 x 1 texture.
    const Rectf& window = GetRenderManager().GetWindowRect();
    width = std::max(1, int(window.width));
    height = std::max(1, int(window.height));
}
}

// Keys are built per collector and then sorted. Collectors that cannot be drawn are dropped, so
// the result may be shorter than the input, and later code may dereference the shader, material,
// node and renderer of every key without checking again.
size_t SortShadowCollectors(const std::vector<RenderObjectData>& objects, const std::vector<int>& collectors,
                            const Matrix4x4f& worldToClip, std::vector<ShadowCasterKey>& keys)
{
    keys.clear();
    for (int index : collectors)
    {
        // Indices outside the object list are skipped rather than trusted.
        if (index < 0 || size_t(index) >= objects.size())
            continue;
        const RenderObjectData& object = objects[size_t(index)];
        if (object.shader == nullptr || object.material == nullptr || object.visibleNode == nullptr ||
            object.visibleNode->renderer == nullptr || object.shader->GetShadowCollectorPass() == nullptr)
            continue;
        BaseRenderer& renderer = *object.visibleNode->renderer;
        const Vector3f& c = object.visibleNode->transformInfo.worldAABB.m_Center;
        const Matrix4x4f& m = worldToClip;
        // Only the z and w rows of the clip transform are worked out, for the centre of the world
        // bounds, since the key needs nothing but depth.
        const float z = m.Get(2, 0) * c.x + m.Get(2, 1) * c.y + m.Get(2, 2) * c.z + m.Get(2, 3);
        const float w = m.Get(3, 0) * c.x + m.Get(3, 1) * c.y + m.Get(3, 2) * c.z + m.Get(3, 3);
        // Perspective divide: z = 5 and w = 10 give 0.5. A centre with w = 0 gets depth 0 instead
        // of a division by zero.
        const float depth = w != 0.0f ? z / w : 0.0f;
        // The hash covers the material's collector state, so different materials with equal hashes
        // can end up side by side in the order.
        const uint32_t materialKey = uint32_t(object.material->GetShadowCollectorHash());
        // The stored index points into the object list, not into the collectors, so it stays valid
        // after sorting.
        keys.push_back({MakeShadowCasterKey(materialKey, renderer.GetMeshSortKey(),
                                            object.visibleNode->transformInfo.transformType, depth),
                        index});
    }
    SortShadowCasterKeys(keys.data(), keys.size());
    return keys.size();
}

Material* GetShadowBlurMaterial(bool rotated)
{
    // A reference, so that the ID written below lands in the global slot of this variant.
    int& id = gScreenBlurMaterials[rotated ? 1 : 0];
    // Resolving the ID on each call means a material that no longer exists is simply made again,
    // where a cached pointer would dangle.
    if (Material* material = PPtr<Material>::Resolve(id))
        return material;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr
                         ? mapper->FindShader(rotated ? "Hidden/Shadow-ScreenBlurRotated" : "Hidden/Shadow-ScreenBlur")
                         : nullptr;
    // The slot is left as it was, so the next call looks for the shader again.
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kScreenBlurHideFlags);
    id = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Whichever texture comes back is the one the caller now owns: on success the source has gone back
// to the pool, and on each early return it is handed back unblurred and still usable.
RenderTexture* BlurScreenShadowMap(RenderTexture* source, float cameraFar, float softness, float softnessFade)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (source == nullptr || pool == nullptr)
        return source;
    Material* material = nullptr;
    Material* rotated = GetShadowBlurMaterial(true);
    // The rotated blur is preferred, with the plain one as fallback when its shader is missing or
    // unsupported. The rotated variant runs with a smaller radius: a softness of 5 becomes 4.
    if (rotated != nullptr && rotated->GetShader() != nullptr && rotated->GetShader()->IsSupported())
    {
        material = rotated;
        softness *= 0.8f;
    }
    else
        material = GetShadowBlurMaterial(false);
    if (material == nullptr)
        return source;

    // Guards the divisions below: a far distance of 0 or less counts as 1. With far = 1000 and a
    // fade of 1 the parameters become 0.0002 and 0.004, so both shrink as the depth range grows.
    const float far = cameraFar > 0.0f ? cameraFar : 1.0f;
    Prismel::GetGlobalProperties().SetVector(FastPropertyName("vorna_ShadowBlurParams"),
                                             Vector4f(0.2f / far, 4.0f / far * softnessFade, 0.0f, 0.0f));
    source->GetSettings().m_FilterMode = 0;
    source->ApplySettings();
    RenderTexture* blurred = pool->GetTempBuffer(source->GetDataWidth(), source->GetDataHeight(), 0,
                                                 kScreenColorFormat, 0, RenderBufferManager::kReadWriteLinear, 1);
    // This check comes before any device state is changed, so giving up here leaves nothing to
    // restore but the pool.
    if (blurred == nullptr || (!blurred->IsCreated() && !blurred->Create()))
    {
        pool->ReleaseTempBuffer(blurred);
        return source;
    }
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(blurred, 0, 0);
    // The full-screen quad has to be filled even when the scene is drawn as wireframe; the saved
    // mode is put back after the draw.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);

    const int* viewport = GetRenderManager().GetCurrentViewport();
    // The scale follows the camera's current viewport rather than the texture, which may be larger
    // than the viewport.
    const float scale = CalculateShadowBlurScale(softness, viewport[2], viewport[3]);
    {
        DeviceMatrixScope matrices(device);
        const float clearColor[4] = {1.0f, 0.0f, 1.0f, 0.0f};
        device.Clear(kGfxClearColor, clearColor, 1.0f, 0);
        SetupFullscreenOrtho(device, -1.0f, 100.0f);
        // Tap offsets are in texture coordinates, so they are scaled by one texel per axis. At a
        // width of 1920 and a scale of 1, the first tap moves by -0.957152 / 1920, about -0.0005,
        // in x.
        const float texelX = 1.0f / float(std::max(1, source->GetDataWidth()));
        const float texelY = 1.0f / float(std::max(1, source->GetDataHeight()));
        static const char* const kOffsetNames[8] = {"_BlurOffsets0", "_BlurOffsets1", "_BlurOffsets2",
                                                    "_BlurOffsets3", "_BlurOffsets4", "_BlurOffsets5",
                                                    "_BlurOffsets6", "_BlurOffsets7"};
        for (int i = 0; i < 8; ++i)
            material->SetColor(FastPropertyName(kOffsetNames[i]),
                               Vector4f(scale * texelX * kScreenBlurOffsets[i][0],
                                        scale * texelY * kScreenBlurOffsets[i][1], 0.0f, 0.0f));
        // Offsets and texture must be on the material before SetPass, which applies its values to
        // the device.
        material->SetTexture(FastPropertyName("_MainTex"), source);
        Shader* shader = material->GetShader();
        material->SetPass(0, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
        // One quad whose texture coordinates equal its corner positions, 0 to 1 on both axes, so
        // the source is copied over one to one.
        device.ImmediateBegin(kPrimitiveQuads);
        device.ImmediateTexCoordAll(0.0f, 0.0f, 0.0f);
        device.ImmediateVertex(0.0f, 0.0f, 0.0f);
        device.ImmediateTexCoordAll(1.0f, 0.0f, 0.0f);
        device.ImmediateVertex(1.0f, 0.0f, 0.0f);
        device.ImmediateTexCoordAll(1.0f, 1.0f, 0.0f);
        device.ImmediateVertex(1.0f, 1.0f, 0.0f);
        device.ImmediateTexCoordAll(0.0f, 1.0f, 0.0f);
        device.ImmediateVertex(0.0f, 1.0f, 0.0f);
        device.ImmediateEnd();
    }
    // Released only now, because the draw above still sampled it.
    pool->ReleaseTempBuffer(source);
    device.SetWireframe(wireframe);
    return blurred;
}

// The map is consumed on every path, including the failing ones, so the caller must not use or
// release it afterwards. A null result means there is no screen texture to sample.
RenderTexture* CollectScreenSpaceShadows(const ShadowCollectorSet& set, const ShadowCullData& data,
                                         RenderTexture* shadowMap, const Light& light, const ShadowMapOutput& map,
                                         bool softAllowed, bool zeroFade, bool clear)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (shadowMap == nullptr || pool == nullptr || data.camera == nullptr || set.objects == nullptr ||
        set.collectors == nullptr)
    {
        if (pool != nullptr)
            pool->ReleaseTempBuffer(shadowMap);
        return nullptr;
    }
    Camera& camera = *data.camera;
    GfxDevice& device = GetGfxDevice();

    std::vector<ShadowCasterKey> keys;
    keys.reserve(set.collectors->size());
    SortShadowCollectors(*set.objects, *set.collectors, camera.GetWorldToClipMatrix(), keys);

    // Sharing the camera target's depth buffer spares drawing depth again; a multisampled target cannot
    // lend it.
    RenderTexture* target = camera.GetTargetTexture();
    // The target must also exist on the device, hence the attempt to create it, before its depth
    // surface can be bound.
    const bool shareDepth = target != nullptr && target->GetDepthFormat() != 0 && target->GetAntiAliasing() <= 1 &&
                            (target->IsCreated() || target->Create());
    int width = 0, height = 0;
    ScreenSizeOf(camera, width, height);
    // With shared depth the texture is requested without a depth buffer of its own.
    RenderTexture* screen = pool->GetTempBuffer(width, height, shareDepth ? 0 : 2, kScreenColorFormat, 0,
                                                RenderBufferManager::kReadWriteLinear, 1);
    if (screen == nullptr || (!screen->IsCreated() && !screen->Create()))
    {
        pool->ReleaseTempBuffer(screen);
        pool->ReleaseTempBuffer(shadowMap);
        return nullptr;
    }
    if (shareDepth)
    {
        RenderSurfaceHandle color = screen->GetColorSurface();
        // Colour goes to the new texture while depth testing runs against the camera target's
        // surface.
        RenderTexture::SetActiveMultiple(1, &color, target->GetDepthSurface(), &screen, 0, 0, 0);
    }
    else
        RenderTexture::SetActive(screen, 0, 0);
    const int* viewport = GetRenderManager().GetCurrentViewport();
    device.SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // Pixels that no collector covers keep this value: a shadow term of 1 and a depth at the far
    // plane.
    const float white[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    // Shared depth that already holds the camera's scene must survive, so only colour is cleared
    // then. The texture's own depth buffer, or a shared one the caller wants reset, is cleared
    // too.
    device.Clear(shareDepth && !clear ? kGfxClearColor : kGfxClearAll, white, 1.0f, 0);

    camera.SetupRender(0);
    SetupShadowReceiverValues(data, light, shadowMap->GetDataWidth(), shadowMap->GetDataHeight(),
                              map.worldToShadow[0], zeroFade);
    SetCascadeShaderParams(map.worldToShadow, map.splitDistances, map.spheres);
    Prismel::GetGlobalProperties().SetTexture(FastPropertyName("_ShadowMapTexture"), shadowMap);
    light.SetLightColorAndTexture(1.0f);
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    device.SetInverseScale(1.0f);

    ShadowCasterBatcher ownBatcher;
    // Without a batcher from the caller a local one serves for this call.
    ShadowCasterBatcher& batcher = set.batcher != nullptr ? *set.batcher : ownBatcher;
    batcher.Flush();
    // An explicit subshader index wins; a negative one leaves the choice to the shader.
    auto subShaderOf = [](const RenderObjectData& object) {
        return object.subShaderIndex >= 0 ? int(object.subShaderIndex) : object.shader->GetActiveSubShaderIndex();
    };
    const ChannelAssignments* channels = nullptr;
    uint64_t lastKey = 0;
    uint32_t lastHash = 0;
    // Sets the pass for the first key up front, so that the loop only has to react to changes.
    if (!keys.empty())
    {
        const RenderObjectData& firstObject = (*set.objects)[size_t(keys[0].index)];
        channels = firstObject.material->SetShadowCollectorPassWithShader(firstObject.shader, subShaderOf(firstObject));
        // Dropping the low 14 bits leaves the part of the key that decides whether the pass must
        // be set again; objects differing only in those bits can share a batch.
        lastKey = keys[0].key >> 14;
    }
    for (const ShadowCasterKey& key : keys)
    {
        const RenderObjectData& object = (*set.objects)[size_t(key.index)];
        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        renderer.ApplyCustomProperties();
        const uint32_t hash = renderer.GetCustomPropertiesHash();
        // With shared depth, every object takes this branch. Otherwise only a change of hash does:
        // for hashes 0, 0, 7, 7, 0 under one key, the third and fifth objects are drawn alone and
        // the others go to the batcher.
        if (shareDepth || hash != lastHash)
        {
            // Drawn alone: its own property block (or the shared depth) keeps it out of a batch.
            batcher.Flush();
            channels = object.material->SetShadowCollectorPassWithShader(object.shader, subShaderOf(object));
            lastKey = key.key >> 14;
            lastHash = hash;
            // Null channels mean the pass could not be set, so the object is left out.
            if (channels != nullptr)
            {
                SetupObjectMatrix(node.transformInfo.worldMatrix, node.transformInfo.transformType);
                renderer.Render(object.subsetIndex, *channels);
            }
            continue;
        }
        if ((key.key >> 14) != lastKey)
        {
            // Queued objects belong to the previous pass, so they must be drawn before the next
            // one is set.
            batcher.Flush();
            channels = object.material->SetShadowCollectorPassWithShader(object.shader, subShaderOf(object));
            lastKey = key.key >> 14;
        }
        if (channels != nullptr)
            batcher.AddRenderer(renderer, object.subsetIndex, channels, node.transformInfo.worldMatrix,
                                node.transformInfo.transformType);
    }
    // The last batch still samples the shadow map, so it has to be drawn before the map returns to
    // the pool.
    batcher.Flush();
    pool->ReleaseTempBuffer(shadowMap);

    const ShadowSettings& settings = light.GetShadowSettings();
    // Ownership of the screen texture passes to the blur, which returns either its own result or
    // this same texture.
    if (settings.m_Type == 2 && softAllowed)
        return BlurScreenShadowMap(screen, camera.GetFar(), settings.m_Softness, settings.m_SoftnessFade);
    return screen;
}
