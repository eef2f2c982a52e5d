/*
 * Produces the shadow map of a light and publishes it to the shaders that receive shadows.
 * RenderLightShadowMap sets the keywords, calls RenderShadowMap and, for a directional light, may
 * swap the map for a collected screen-space texture. RenderShadowMap picks size and format, takes
 * a pooled texture and draws the casters per cascade, per cube face or once for a spot light.
 * SetupShadowReceiver comes afterwards and reads what was stored in the ShadowedLight; a null
 * shadowMap there means no shadows, and it does nothing.
 */
#include "Runtime/Camera/Rendering/RenderLoops/ShadowMapRendering.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Rendering/RenderLoops/LightSetup.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Rendering/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowCasterDrawing.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Render-texture formats of shadow maps: 32-bit colour (encoded distance), depth, depth compared in the
// sampler.
constexpr int kShadowColorFormat = 0;
constexpr int kShadowDepthFormat = 1;
constexpr int kShadowNativeFormat = 3;
// Every shadow map has a 24-bit depth buffer.
constexpr int kShadowDepthBuffer = 2;

// A built-in value on the device, any other on the global property sheet.
void SetShadowMapVector(const char* name, const Vector4f& value)
{
    int index = -1;
    if (GetBuiltinParamIndexByName(name, index))
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
    else
        Prismel::GetGlobalProperties().SetVector(FastPropertyName(name), value);
}

// Acts on the active target, so SetActive has to come first. Texels that no caster covers keep
// these values and count as lit.
void ClearShadowTarget(GfxDevice& device)
{
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    device.Clear(kGfxClearAll, white, 1.0f, 0);
}

// Only planes 0 to 3 are tested, so a box passes however it lies to the last two. A box that
// reaches into several cube faces passes for each of them.
bool ShadowBoxInSidePlanes(const CullPlane planes[6], const AABB& box)
{
    for (int i = 0; i < 4; ++i)
    {
        const CullPlane& p = planes[i];
        const float distance = p.a * box.m_Center.x + p.b * box.m_Center.y + p.c * box.m_Center.z + p.d;
        const float radius = std::abs(p.a) * box.m_Extents.x + std::abs(p.b) * box.m_Extents.y +
                             std::abs(p.c) * box.m_Extents.z;
        if (distance + radius < 0.0f)
            return false;
    }
    return true;
}

int ShadowLightKindOf(int type)
{
    return type == kLightDirectional ? 1 : (type == kLightPoint ? 2 : 0);
}
}

// Returns null when there is nothing to draw or no texture can be had, and out may then be partly
// filled. A returned texture comes from the temporary pool and is not released here; failures
// after it was obtained give it back.
RenderTexture* RenderShadowMap(const ShadowCullData& data, const ActiveLight& active, const ShadowReceiverBounds& receivers,
                               bool excludeLightmapped, ShadowMapOutput& out)
{
    out = ShadowMapOutput();
    if (active.light == nullptr || receivers.IsEmpty())
        return nullptr;
    const Light& light = *active.light;
    const GraphicsCaps& caps = gGraphicsCaps;
    QualitySetting level;
    if (const QualitySettings* quality = GetQualitySettings())
        level = quality->GetCurrent();
    const int type = light.GetType();
    const bool directional = type == kLightDirectional;
    const bool point = type == kLightPoint;
    if (point && !caps.hasRenderToCubemap)
        return nullptr;
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;

    // Splits: cascades only for a perspective camera's directional light on a collecting device.
    const bool orthographic = data.camera != nullptr && data.camera->GetOrthographic();
    float ratios[5] = {0.0f, 1.0f, 1.1f, 1.21f, 1.331f};
    if (directional && !orthographic)
    {
        out.cascadeCount = caps.hasScreenSpaceShadows ? std::clamp(level.shadowCascades, 1, 4) : 1;
        // The atlas below is laid out for one, two or four cells, so a setting of three becomes
        // two.
        if (out.cascadeCount == 3)
            out.cascadeCount = 2;
    }
    CalculateCascadeSplits(out.cascadeCount, data.cameraNear, data.shadowFar, out.splitDistances, ratios);
    for (int i = 0; i < 4; ++i)
    {
        out.spheres[i].centre = Vector3f(0.0f, 0.0f, 0.0f);
        // Unused cascades keep this radius: no squared distance is below minus infinity, so a
        // containment test against the sphere fails for any point.
        out.spheres[i].radiusSquared = -std::numeric_limits<float>::infinity();
        for (int k = 0; k < 16; ++k)
            out.worldToShadow[i].m_Data[k] = 0.0f;
    }

    ShadowMapSizeInput sizeInput;
    sizeInput.lightType = type;
    sizeInput.cascadeCount = out.cascadeCount;
    sizeInput.resolution = std::clamp(light.GetShadowResolution(), 0, 3);
    sizeInput.pixelWidth = data.pixelWidth;
    sizeInput.pixelHeight = data.pixelHeight;
    sizeInput.screenRectWidth = active.screenRect.width;
    sizeInput.screenRectHeight = active.screenRect.height;
    int width = 0, height = 0;
    CalculateShadowMapSize(caps, sizeInput, width, height);

    // The format is settled before the memory fit, which takes it as input. Spot lights can fall
    // back from native to plain depth, and point lights use the colour format whatever the device
    // offers.
    int format = caps.hasNativeShadowMap ? kShadowNativeFormat : kShadowDepthFormat;
    if (type == kLightSpot && caps.noNativeSpotShadows)
        format = kShadowDepthFormat;
    if (point)
        format = kShadowColorFormat;
    // The device's texture memory: what its back end put into the allocation record for the textures it
    // uploaded (render textures keep their own statistic, which the budget leaves out).
    const int currentKB = int(GetRegisteredAllocationSiteBytes() / 1024);
    if (!FitShadowMapToMemory(float(caps.videoMemoryMB), currentKB, format, kShadowDepthBuffer, point, width, height))
        return nullptr;

    RenderTexture* texture =
        pool->GetTempBuffer(width, height, kShadowDepthBuffer, format, point ? RenderBufferManager::kCube : 0u,
                            RenderBufferManager::kReadWriteLinear, 1);
    if (texture == nullptr)
        return nullptr;
    // Both outcomes are written, as a pooled texture may carry the mode of an earlier use. Where
    // the native format and filtering are available, a light of shadow type 1 is filtered only on
    // devices with screen-space shadows, a higher type on others too.
    const bool filtered = format == kShadowNativeFormat && !caps.noShadowMapFiltering &&
                          (caps.hasScreenSpaceShadows || light.GetShadowType() > 1);
    texture->GetSettings().m_FilterMode = filtered ? 1 : 0;
    if (!texture->IsCreated() && !texture->Create())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }
    texture->ApplySettings();

    std::vector<int> visible[kCullListCount];
    CullShadowCasters(light, data, excludeLightmapped, visible);
    ShadowReceiverBounds casterBounds;
    std::vector<ShadowCasterPass> passes;
    std::vector<ShadowCasterData> casters;
    CollectShadowCasters(directional, data, visible, casterBounds, passes, casters);
    if (casters.empty())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }
    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    // There is no early return from here to the end; a new one would have to restore the wireframe
    // flag as well as release the texture.
    device.SetWireframe(false);
    // Only directional casters that reach the camera's volume grow these bounds. They are empty
    // for other lights, and also when no directional caster reaches that volume; the receivers'
    // box then stands in.
    if (casterBounds.IsEmpty())
        casterBounds = receivers;

    const Matrix4x4f& worldToLight = light.GetWorldToLightMatrix();
    // For a pure rotation the rows of the world-to-light matrix are the light's axes in world
    // space, so no inverse is needed.
    const Vector3f right(worldToLight.Get(0, 0), worldToLight.Get(0, 1), worldToLight.Get(0, 2));
    const Vector3f up(worldToLight.Get(1, 0), worldToLight.Get(1, 1), worldToLight.Get(1, 2));
    const Vector3f forward(worldToLight.Get(2, 0), worldToLight.Get(2, 1), worldToLight.Get(2, 2));
    const float bias = light.GetShadowSettings().m_Bias;

    if (directional)
    {
        RenderTexture::SetActive(texture, 0, 0);
        ClearShadowTarget(device);
        // One cascade fills the map, two lie side by side and four form a 2 by 2 grid. A 2048 by
        // 1024 map with two cascades has cells of 1024 by 1024.
        const int columns = out.cascadeCount == 4 || out.cascadeCount == 2 ? 2 : 1;
        const int rows = out.cascadeCount == 4 ? 2 : 1;
        const int cellWidth = width / columns;
        const int cellHeight = height / rows;

        DirectionalShadowInput input;
        input.data = &data;
        input.shadowProjection = level.shadowProjection;
        input.cascadeCount = out.cascadeCount;
        std::copy(ratios, ratios + 5, input.splitRatios);
        input.lightRotation.SetAxesAndPosition(Vector3f(0.0f, 0.0f, 0.0f), right, up, forward);
        const Vector3f centre = (casterBounds.minimum + casterBounds.maximum) * 0.5f;
        input.casterBounds = AABB(centre, (casterBounds.maximum - casterBounds.minimum) * 0.5f);
        input.receivers = receivers;
        input.cellWidth = cellWidth;
        input.cellHeight = cellHeight;
        if (data.camera != nullptr)
            input.cameraProjection = data.camera->GetProjectionMatrix();
        ShadowCascade cascades[4];
        CalculateDirectionalCascades(input, cascades);
        for (int i = 0; i < out.cascadeCount; ++i)
        {
            out.spheres[i].centre = cascades[i].sphereCentre;
            out.spheres[i].radiusSquared = cascades[i].sphereRadiusSquared;
        }
        // Takes the spheres copied just above, so it must follow that loop. Until here the casters
        // carry mask 1 from CollectShadowCasters, with which cascades 1 to 3 would draw nothing.
        AssignCastersToCascades(casters, out.spheres, out.splitDistances, out.cascadeCount, level.shadowProjection,
                                input.lightRotation, forward, data);

        for (int i = 0; i < out.cascadeCount; ++i)
        {
            const ShadowCascade& cascade = cascades[i];
            // The cell keeps its cleared texels, and the output matrix keeps the zeros set
            // earlier.
            if (cascade.empty)
                continue;
            const int column = i % columns;
            const int row = i / columns;
            device.SetProjectionMatrix(cascade.projection);
            device.SetViewMatrix(cascade.view);
            // Read back after the set, so the scale comes from the matrix the device reports, not
            // from cascade.projection. In a parallel projection this element is the depth change
            // per unit of distance: a bias of 0.05 and a scale of -0.02 give 0.001.
            const float depthScale = device.GetProjectionMatrix().Get(2, 2);
            SetShadowMapVector("vorna_LightShadowBias", Vector4f(-bias * depthScale, 1.0f, 0.0f, 0.0f));
            SetShadowMapVector("_ShadowProjectionParams", Vector4f(0.0f, cascade.sliceNear, cascade.sliceFar, 0.0f));
            // Applied after the cascade's own matrix to squeeze the range 0 to 1 into its cell.
            // For cascade 1 of 2, x is scaled by 0.5 and moved by 0.5, giving 0.5 to 1, while y is
            // unchanged.
            Matrix4x4f cell;
            cell.SetIdentity();
            cell.Get(0, 0) = 1.0f / float(columns);
            cell.Get(1, 1) = 1.0f / float(rows);
            cell.Get(0, 3) = float(column) / float(columns);
            cell.Get(1, 3) = float(row) / float(rows);
            MultiplyMatrices4x4(cell, cascade.worldToShadow, out.worldToShadow[i]);
            // A single cascade keeps a texel of border so that clamped lookups outside it stay lit.
            const int inset = out.cascadeCount == 1 ? 1 : 0;
            device.SetViewport(column * cellWidth + inset, row * cellHeight + inset, cellWidth - 2 * inset,
                               cellHeight - 2 * inset);
            // RenderShadowCasters computes its sorting depth with shadowWorldToClip, so it gets a
            // copy that holds this cascade's matrix.
            ShadowCullData cascadeData = data;
            MultiplyMatrices4x4(cascade.projection, cascade.view, cascadeData.shadowWorldToClip);
            RenderShadowCasters(i, casters, passes, cascadeData);
        }
    }
    else if (point)
    {
        const Vector3f& position = light.GetWorldPosition();
        const float range = light.GetRange();
        SetShadowMapVector("_LightPositionRange",
                           Vector4f(position.x, position.y, position.z, range > 0.0f ? 1.0f / range : 0.0f));
        SetShadowMapVector("vorna_LightShadowBias", Vector4f(bias, 0.0f, 0.0f, 0.0f));
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(texture, 0, face);
            ClearShadowTarget(device);
            Matrix4x4f view, projection, clip;
            float nearPlane = 0.0f, farPlane = 0.0f;
            CalculatePointShadowFace(face, position, range, view, projection, nearPlane, farPlane);
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
            SetShadowMapVector("_ShadowProjectionParams", Vector4f(0.0f, nearPlane, farPlane, 0.0f));
            MultiplyMatrices4x4(projection, view, clip);
            CullPlane planes[6];
            ExtractClipPlanes(clip, planes);
            // The masks are worked out afresh for each face. Each face is drawn as cascade 0, so
            // of the four bits in 15 only bit 0 matters here.
            for (ShadowCasterData& caster : casters)
                caster.cascadeMask = ShadowBoxInSidePlanes(planes, caster.worldBounds) ? 15u : 0u;
            ShadowCullData faceData = data;
            faceData.shadowWorldToClip = clip;
            RenderShadowCasters(0, casters, passes, faceData);
        }
        // No single matrix covers six faces. Receivers are given the light's position and inverse
        // range by SetupShadowReceiverValues instead.
        out.worldToShadow[0].SetIdentity();
    }
    else
    {
        RenderTexture::SetActive(texture, 0, 0);
        ClearShadowTarget(device);
        Matrix4x4f view, projection;
        const float range = light.GetRange();
        CalculateSpotShadowCamera(worldToLight, light.GetCotanHalfSpotAngle(), range, view, projection,
                                  out.worldToShadow[0]);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        SetShadowMapVector("vorna_LightShadowBias", Vector4f(bias, 0.0f, 0.0f, 0.0f));
        SetShadowMapVector("_ShadowProjectionParams", Vector4f(0.0f, 0.04f * range, range, 0.0f));
        ShadowCullData spotData = data;
        MultiplyMatrices4x4(projection, view, spotData.shadowWorldToClip);
        // The casters still have mask 1 from CollectShadowCasters, so drawing cascade 0 takes in
        // all of them.
        RenderShadowCasters(0, casters, passes, spotData);
    }
    // The active target, viewport and matrices stay as the last draw left them, so the caller has
    // to set its own before drawing on.
    device.SetWireframe(wireframe);
    return texture;
}

void RenderLightShadowMap(RenderLoop& loop, ShadowedLight& shadowed, const ShadowCullData& data, bool softAllowed,
                          bool dualLightmaps, const ShadowCollectorSet* collectors, bool clear)
{
    // Reset first, so that an early return cannot leave the map of a previous call behind.
    shadowed.shadowMap = nullptr;
    shadowed.screenSpace = false;
    if (shadowed.light == nullptr || shadowed.light->light == nullptr)
        return;
    const Light& light = *shadowed.light->light;
    QualitySetting level;
    if (const QualitySettings* quality = GetQualitySettings())
        level = quality->GetCurrent();
    // Set before the casters are drawn, so that their passes run with this light's keywords. The
    // false stands where SetupShadowReceiver passes screenSpace.
    SetShadowKeywords(gGraphicsCaps, level.shadowProjection, ShadowLightKindOf(light.GetType()), light.GetShadowType(),
                      false, softAllowed);
    GetGfxDevice().SetViewMatrix(loop.worldToCamera);
    ShadowMapOutput output;
    shadowed.shadowMap = RenderShadowMap(data, *shadowed.light, shadowed.receivers, !dualLightmaps, output);
    shadowed.worldToShadow = output.worldToShadow[0];
    shadowed.cascades = output;
    if (gGraphicsCaps.hasScreenSpaceShadows && shadowed.shadowMap != nullptr && light.GetType() == kLightDirectional &&
        collectors != nullptr)
    {
        // The collector passes read the cascades with the keywords of the map itself.
        SetShadowKeywords(gGraphicsCaps, level.shadowProjection, 1, light.GetShadowType(), false, softAllowed);
        // The collected texture takes the place of the cascade map. If none comes back, the light
        // ends up without a map and screenSpace stays false.
        shadowed.shadowMap = CollectScreenSpaceShadows(*collectors, data, shadowed.shadowMap, light, output,
                                                       softAllowed, dualLightmaps, clear);
        shadowed.screenSpace = shadowed.shadowMap != nullptr;
    }
    // Without this, the keywords of this light would stay on for whatever is drawn next.
    SetNoShadowKeywords();
}

void SetupShadowReceiver(const ShadowCullData& data, const ShadowedLight& shadowed, bool softAllowed, bool zeroFade)
{
    if (shadowed.shadowMap == nullptr || shadowed.light == nullptr || shadowed.light->light == nullptr)
        return;
    const Light& light = *shadowed.light->light;
    // The size is that of the texture in use, so after a screen-space collection the sampling
    // offsets fit the collected texture, not the cascade map.
    SetupShadowReceiverValues(data, light, shadowed.shadowMap->GetDataWidth(), shadowed.shadowMap->GetDataHeight(),
                              shadowed.worldToShadow, zeroFade);
    // Runs for point and spot lights too; their matrices 1 to 3 are then zero and their sphere
    // radii minus infinity.
    SetCascadeShaderParams(shadowed.cascades.worldToShadow, shadowed.cascades.splitDistances,
                           shadowed.cascades.spheres);
    // Interned on every call: a name kept in a static keeps the id of a table that a shader-system
    // clean-up has since dropped, and the receivers would then read the map under a new id.
    const FastPropertyName shadowMapTexture("_ShadowMapTexture");
    Prismel::GetGlobalProperties().SetTexture(shadowMapTexture, shadowed.shadowMap);
    QualitySetting level;
    if (const QualitySettings* quality = GetQualitySettings())
        level = quality->GetCurrent();
    // RenderLightShadowMap ended by clearing the keywords, so the receiving passes need them set
    // again, now with the light's actual screenSpace value.
    SetShadowKeywords(gGraphicsCaps, level.shadowProjection, ShadowLightKindOf(light.GetType()), light.GetShadowType(),
                      shadowed.screenSpace, softAllowed);
}
