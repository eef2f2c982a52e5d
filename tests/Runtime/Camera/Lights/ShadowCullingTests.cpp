#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Lights/ForwardLights.h"
#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Camera/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Lights/ShadowMaps.h"
#include "Runtime/Camera/Rendering/RenderLoops/LightSetup.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A camera at the origin looking down +z: 60 degrees, aspect 4:3, near 0.3, far 100.
ShadowCameraView MakeShadowTestView(float fieldOfView = 60.0f, float farPlane = 100.0f)
{
    ShadowCameraView view;
    view.nearPlane = 0.3f;
    view.farPlane = farPlane;
    view.fieldOfView = fieldOfView;
    view.pixelWidth = 1024.0f;
    view.pixelHeight = 768.0f;
    // Camera space looks down -z; the camera's +z axis (its forward) is world +z, so camera space mirrors z.
    view.cameraToWorld.SetScale(Vector3f(1, 1, -1));
    view.worldToCamera.SetScale(Vector3f(1, 1, -1));
    view.nearFarProjection.SetPerspective(fieldOfView, 4.0f / 3.0f, view.nearPlane, view.farPlane);
    MultiplyMatrices4x4(view.nearFarProjection, view.worldToCamera, view.worldToClip);
    return view;
}

ShadowCullData MakeShadowTestData(int projection, float shadowDistance = 50.0f, const ShadowCameraView& view = MakeShadowTestView())
{
    ShadowCullData data;
    SetupShadowCullData(view, shadowDistance, projection, nullptr, data);
    return data;
}

GraphicsCaps MakeShadowTestCaps(int videoMemoryMB)
{
    GraphicsCaps caps;
    caps.videoMemoryMB = videoMemoryMB;
    caps.maxTextureSize = 8192;
    caps.maxRenderBufferSize = 8192;
    caps.maxCubeMapSize = 4096;
    return caps;
}
}

TEST(ShadowMapTest, SizesByLightKindResolutionAndMemory)
{
    struct Case
    {
        int lightType, cascades, resolution, memoryMB;
        float rectWidth;
        int width, height;
    } cases[] = {
        {1, 1, 3, 1024, 0.0f, 4096, 4096},  // up2(1024 x 3.8) = 4096
        {1, 1, 0, 1024, 0.0f, 512, 512},
        {1, 2, 3, 1024, 0.0f, 4096, 2048},  // two cascades side by side: half as high
        {1, 4, 3, 1024, 0.0f, 4096, 4096},
        {1, 1, 3, 256, 0.0f, 2048, 2048},   // small memory caps the directional map at 2048
        {1, 1, -1, 1024, 0.0f, 256, 256},  // a raw -1 shifts by 4: 4096 >> 4
        {0, 1, 3, 1024, 0.5f, 1024, 1024},  // spot: up2(2 x 512) = 1024
        {0, 1, 3, 1024, 0.001f, 16, 16},    // tiny rectangles get the smallest map
        {0, 1, 3, 256, 1.0f, 1024, 1024},   // 2048 capped by small memory
        {2, 1, 3, 1024, 1.0f, 1024, 1024},  // point: up2(1024), at most 1024
        {2, 1, 3, 256, 1.0f, 512, 512},
        {2, 1, 1, 1024, 1.0f, 256, 256},
        {3, 1, 3, 1024, 1.0f, 128, 128},    // other kinds
    };
    for (const Case& c : cases)
    {
        const GraphicsCaps caps = MakeShadowTestCaps(c.memoryMB);
        ShadowMapSizeInput input;
        input.lightType = c.lightType;
        input.cascadeCount = c.cascades;
        input.resolution = c.resolution;
        input.pixelWidth = 1024.0f;
        input.pixelHeight = 768.0f;
        input.screenRectWidth = c.rectWidth;
        input.screenRectHeight = c.rectWidth;
        int width = 0, height = 0;
        CalculateShadowMapSize(caps, input, width, height);
        EXPECT_EQ(width, c.width) << c.lightType << " " << c.resolution << " " << c.memoryMB;
        EXPECT_EQ(height, c.height) << c.lightType << " " << c.resolution << " " << c.memoryMB;
    }
    // The device's render-texture limit caps the map too.
    GraphicsCaps small = MakeShadowTestCaps(1024);
    small.maxRenderBufferSize = 1024;
    ShadowMapSizeInput input;
    input.resolution = 3;
    input.pixelWidth = 1024.0f;
    input.pixelHeight = 768.0f;
    int width = 0, height = 0;
    CalculateShadowMapSize(small, input, width, height);
    EXPECT_EQ(width, 1024);
}

TEST(ShadowMapTest, MemoryFitHalvesUntilTheMapFits)
{
    struct Case
    {
        float memoryMB;
        int usedKB, size;
        bool cube, fits;
        int expected;
    } cases[] = {
        // A 32-bit colour map with its 32-bit depth buffer: 8 bytes a texel, a cube 6 x 4 + 4.
        {1024.0f, 0, 4096, false, true, 4096},        // 128 MB of 307 MB
        {100.0f, 0, 4096, false, true, 1024},         // 128 MB, then 32 MB >= 30 MB: halved twice to 8 MB
        {1024.0f, 1048000, 4096, false, true, 128},   // almost everything used
        {1.0f, 1024, 64, false, false, 0},            // nothing left: ends below 5
        {64.0f, 0, 1024, true, true, 512},            // a 28 MB cube in a 19.2 MB budget halves once
    };
    for (const Case& c : cases)
    {
        int width = c.size, height = c.size;
        EXPECT_EQ(FitShadowMapToMemory(c.memoryMB, c.usedKB, 0, 2, c.cube, width, height), c.fits) << c.memoryMB;
        if (c.fits)
        {
            EXPECT_EQ(width, c.expected) << c.memoryMB << " " << c.usedKB;
        }
    }
}

TEST(ShadowMapTest, CascadeSplitRatios)
{
    struct Case
    {
        int count;
        float ratios[5];
    } cases[] = {
        {1, {0.0f, 1.0f, 1.1f, 1.21f, 1.331f}},
        {2, {0.0f, 1.0f / 3.0f, 1.0f, 1.1f, 1.21f}},
        {4, {0.0f, 0.0666667f, 0.2f, 0.4666667f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        float distances[5], ratios[5];
        CalculateCascadeSplits(c.count, 1.0f, 31.0f, distances, ratios);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(ratios[i], c.ratios[i], 1e-5f) << c.count << " " << i;
        for (int i = 0; i <= c.count; ++i)
            EXPECT_NEAR(distances[i], 1.0f + 30.0f * c.ratios[i], 1e-4f);
        for (int i = c.count + 1; i < 5; ++i)
            EXPECT_NEAR(distances[i], distances[i - 1] * 1.1f, 1e-4f);
    }
}

TEST(ShadowMapTest, StableFitRangeAndSnapGuardDegenerateInput)
{
    // The close fit covers the whole range; a far corner at the origin (its w was tiny) keeps it too.
    EXPECT_FLOAT_EQ(CalculateShadowRangeFraction(0, Vector3f(1, 1, 100), 100.0f, 0.2f), 1.0f);
    EXPECT_FLOAT_EQ(CalculateShadowRangeFraction(1, Vector3f(0, 0, 0), 100.0f, 0.2f), 1.0f);
    // d = 1 (the far corner at the far distance): f = (k + sqrt(k^2 + (1-k)^2 - k^2)) = k + 1 - k = 1.
    EXPECT_NEAR(CalculateShadowRangeFraction(1, Vector3f(0, 0, 100), 100.0f, 0.2f), 1.0f, 1e-6f);
    const float f = CalculateShadowRangeFraction(1, Vector3f(60, 45, 100), 100.0f, 0.2f);
    EXPECT_TRUE(std::isfinite(f));
    EXPECT_LT(f, 1.0f);

    Vector3f odd(10.35f, 5.75f, 2.0f);
    EXPECT_TRUE(SnapCascadeCentre(odd, Vector3f(1, 0, 0), Vector3f(0, 1, 0), 10.0f, 10.0f, 10, 10));
    EXPECT_NEAR(odd.x, 10.0f, 1e-4f);
    EXPECT_NEAR(odd.y, 5.0f, 1e-4f);
    Vector3f flat(1, 2, 3);
    EXPECT_FALSE(SnapCascadeCentre(flat, Vector3f(1, 0, 0), Vector3f(0, 1, 0), 0.0f, 10.0f, 1024, 1024));
    EXPECT_FALSE(SnapCascadeCentre(flat, Vector3f(1, 0, 0), Vector3f(0, 1, 0), 10.0f, 0.0f, 1024, 1024));
    EXPECT_FALSE(std::isnan(flat.x));
}

TEST(ShadowMapTest, ReceiverBoundsStartEmpty)
{
    ShadowReceiverBounds bounds;
    EXPECT_TRUE(bounds.IsEmpty());
    bounds.Widen(0.01f);
    EXPECT_TRUE(bounds.IsEmpty());
    bounds.Grow(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    EXPECT_FALSE(bounds.IsEmpty());
    bounds.Widen(0.5f);
    EXPECT_FLOAT_EQ(bounds.minimum.x, -0.5f);
    EXPECT_FLOAT_EQ(bounds.maximum.z, 4.5f);
    ShadowReceiverBounds noMaximum;
    noMaximum.minimum = Vector3f(0, 0, 0);
    EXPECT_TRUE(noMaximum.IsEmpty());
}

TEST(ShadowMapTest, KeywordsAndCapabilities)
{
    GraphicsCaps caps = MakeShadowTestCaps(1024);
    caps.hasNativeShadowMap = true;
    struct Case
    {
        int projection, lightType, shadowType;
        bool screen, soft, noNativeSpot;
        bool depth, screenKey, cube, softKey, spheres, native;
    } cases[] = {
        {1, 1, 1, false, true, false, true, false, false, false, true, true},
        {0, 1, 2, false, true, false, true, false, false, true, false, true},
        {0, 1, 2, false, false, false, true, false, false, false, false, true},
        {1, 2, 1, false, false, false, false, false, true, false, false, false},
        {1, 0, 1, false, false, true, true, false, false, false, false, false},
        {1, 0, 1, false, false, false, true, false, false, false, false, true},
        {1, 1, 1, true, false, false, false, true, false, false, true, false},  // collected in screen space
    };
    for (const Case& c : cases)
    {
        caps.noNativeSpotShadows = c.noNativeSpot;
        SetShadowKeywords(caps, c.projection, c.lightType, c.shadowType, c.screen, c.soft);
        EXPECT_FALSE(g_ShaderKeywords.IsEnabled(kKeywordShadowsOff));
        EXPECT_EQ(g_ShaderKeywords.IsEnabled(kKeywordShadowsDepth), c.depth);
        EXPECT_EQ(g_ShaderKeywords.IsEnabled(kKeywordShadowsScreen), c.screenKey);
        EXPECT_EQ(g_ShaderKeywords.IsEnabled(kKeywordShadowsCube), c.cube);
        EXPECT_EQ(g_ShaderKeywords.IsEnabled(kKeywordShadowsSoft), c.softKey);
        EXPECT_EQ(g_ShaderKeywords.IsEnabled(kKeywordShadowsSplitSpheres), c.spheres);
        EXPECT_EQ(g_ShaderKeywords.IsEnabled(kKeywordShadowsNative), c.native);
    }
    SetNoShadowKeywords();
    EXPECT_TRUE(g_ShaderKeywords.IsEnabled(kKeywordShadowsOff));
    EXPECT_FALSE(g_ShaderKeywords.IsEnabled(kKeywordShadowsDepth));

    caps.shaderLevel = 30;
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    caps.supportsRenderTextureFormat[1] = true;
    caps.npotRenderTextureSupport = 1;
    EXPECT_TRUE(AreShadowsSupported(caps));
    caps.hasRenderToCubemap = false;
    EXPECT_FALSE(AreShadowsSupported(caps));

    QualitySetting quality;
    quality.shadows = 2;
    quality.shadowDistance = 10.0f;
    caps.noSoftShadows = false;
    EXPECT_TRUE(AreSoftShadowsEnabled(caps, quality));
    caps.noSoftShadows = true;
    EXPECT_FALSE(AreSoftShadowsEnabled(caps, quality));
    caps.noSoftShadows = false;
    quality.shadows = 1;
    EXPECT_FALSE(AreSoftShadowsEnabled(caps, quality));
}

TEST(ShadowCullingTest, ShadowRangeSphereAndFade)
{
    struct Case
    {
        float fieldOfView, factor;
    } cases[] = {{60.0f, 0.4f * (1.0f - 60.0f / 180.0f)}, {0.0f, 0.4f}, {200.0f, 0.0f}, {-20.0f, 0.4f}};
    for (const Case& c : cases)
        EXPECT_NEAR(GetShadowSphereOffsetFactor(c.fieldOfView), c.factor, 1e-6f) << c.fieldOfView;

    const ShadowCullData stable = MakeShadowTestData(1, 50.0f);
    ASSERT_TRUE(stable.useSphere);
    const float k = GetShadowSphereOffsetFactor(60.0f);
    EXPECT_NEAR(stable.viewDirection.z, 1.0f, 1e-6f);
    EXPECT_NEAR(stable.sphereCentre.z, k * 50.0f, 1e-4f);
    EXPECT_NEAR(stable.sphereRadius, (1.0f - k) * 50.0f, 1e-4f);
    EXPECT_FLOAT_EQ(stable.shadowFar, 50.0f);
    EXPECT_FLOAT_EQ(MakeShadowTestData(1, 500.0f).shadowFar, 100.0f);  // cut at the camera's far plane

    const ShadowCullData close = MakeShadowTestData(0, 50.0f);
    EXPECT_FALSE(close.useSphere);
    EXPECT_FLOAT_EQ(close.sphereRadius, 1e15f);
    // Without the sphere receivers are tested against the shadow range plane only.
    EXPECT_TRUE(IsShadowReceiverInRange(close, AABB(Vector3f(0, 0, 49), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_TRUE(IsShadowReceiverInRange(close, AABB(Vector3f(300, 0, 10), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_FALSE(IsShadowReceiverInRange(close, AABB(Vector3f(0, 0, 52), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_TRUE(IsShadowReceiverInRange(stable, AABB(Vector3f(0, 0, 40), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_FALSE(IsShadowReceiverInRange(stable, AABB(Vector3f(300, 0, 10), Vector3f(0.5f, 0.5f, 0.5f))));

    float lightData[4], fade[4];
    CalculateLightShadowFade(close, 0.75f, lightData, fade);
    EXPECT_FLOAT_EQ(lightData[0], 0.25f);
    EXPECT_FLOAT_EQ(lightData[1], 2.0f);
    EXPECT_FLOAT_EQ(lightData[2], 1.0f / 10.0f);
    EXPECT_FLOAT_EQ(lightData[3], -40.0f / 10.0f);
    EXPECT_FLOAT_EQ(fade[3], 0.0f);
    CalculateLightShadowFade(stable, 1.0f, lightData, fade);
    EXPECT_FLOAT_EQ(fade[3], 1.0f);
    EXPECT_NEAR(fade[2], k * 50.0f, 1e-4f);
}

TEST(ShadowCullingTest, ObliqueCameraIsRebuiltFromItsNearAndFar)
{
    ShadowCameraView view = MakeShadowTestView();
    const ShadowCullData regular = MakeShadowTestData(0, 50.0f, view);
    EXPECT_TRUE(CompareApproximately(regular.shadowWorldToClip, view.worldToClip, 1e-6f));

    // An oblique near plane: the clip matrix's third row tilted, so the far corners leave the eye rays.
    ShadowCameraView oblique = view;
    Matrix4x4f projection = view.nearFarProjection;
    projection.Get(2, 0) += 0.5f;
    projection.Get(2, 1) += 0.3f;
    MultiplyMatrices4x4(projection, view.worldToCamera, oblique.worldToClip);
    const ShadowCullData rebuilt = MakeShadowTestData(0, 50.0f, oblique);
    EXPECT_TRUE(CompareApproximately(rebuilt.shadowWorldToClip, view.worldToClip, 1e-5f));
    EXPECT_FALSE(CompareApproximately(rebuilt.shadowWorldToClip, oblique.worldToClip, 1e-3f));
}

class ShadowCasterTest : public CameraSceneTest
{
};

// The content's build switches: render textures, shadows, soft shadows (which need shadows too) and
// shadows of lights other than directional ones; without build settings everything the device allows.
TEST_F(ShadowCasterTest, TheBuildSwitchesTurnRenderTexturesAndShadowsOff)
{
    const GraphicsCaps savedCaps = gGraphicsCaps;
    gGraphicsCaps.shaderLevel = 30;
    gGraphicsCaps.hasRenderToTexture = gGraphicsCaps.hasRenderToCubemap = true;
    gGraphicsCaps.supportsRenderTextureFormat[1] = true;
    gGraphicsCaps.npotRenderTextureSupport = 1;
    gGraphicsCaps.noSoftShadows = false;
    QualitySetting quality;
    quality.shadows = 2;
    quality.shadowDistance = 10.0f;
    struct Case
    {
        bool renderTexture, shadows, softShadows, localShadows;
        bool renderTextureOn, shadowsOn, softOn, directionalOn, spotOn;
    } cases[] = {
        {true, true, true, true, true, true, true, true, true},
        {false, true, true, true, false, true, true, true, true},
        {true, false, true, true, true, false, false, false, false},
        {true, true, false, true, true, true, false, true, true},
        {true, true, true, false, true, true, true, true, false},
    };
    EXPECT_TRUE(RenderTexture::IsEnabled() && AreShadowsSupported(gGraphicsCaps) &&
                AreShadowsAllowedForLight(kLightSpot))
        << "no build settings";
    BuildSettings* build = Produce<BuildSettings>();
    SetManagerInContext(kBuildSettings, build);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.renderTexture << c.shadows << c.softShadows << c.localShadows);
        build->hasRenderTexture = c.renderTexture;
        build->hasShadows = c.shadows;
        build->hasSoftShadows = c.softShadows;
        build->hasLocalLightShadows = c.localShadows;
        EXPECT_EQ(c.renderTextureOn, RenderTexture::IsEnabled());
        EXPECT_EQ(c.shadowsOn, AreShadowsSupported(gGraphicsCaps));
        EXPECT_EQ(c.softOn, AreSoftShadowsEnabled(gGraphicsCaps, quality));
        EXPECT_EQ(c.directionalOn, AreShadowsAllowedForLight(kLightDirectional));
        EXPECT_EQ(c.spotOn, AreShadowsAllowedForLight(kLightSpot));
    }
    SetManagerInContext(kBuildSettings, nullptr);
    DestroySingleObject(build);
    gGraphicsCaps = savedCaps;
}

TEST_F(ShadowCasterTest, CasterTestsLightmapsLayersAndDistances)
{
    MeshRenderer& renderer = MakeQuad(Vector3f(0, 0, 10), 3);
    SceneNode node;
    node.renderer = &renderer;
    node.layer = 3;
    ShadowCameraView view = MakeShadowTestView();
    view.layerCullDistances[3] = 50.0f;
    view.sphericalLayerCulling = true;
    ShadowCullData data;
    SetupShadowCullData(view, 100.0f, 0, nullptr, data);
    ShadowCasterContext context;
    context.data = &data;
    context.excludeLightmapped = true;

    struct Case
    {
        int lightmapIndex;
        bool castShadows, exclude;
        uint32_t mask;
        Vector3f centre;
        bool caster;
    } cases[] = {
        {255, true, true, ~0u, Vector3f(0, 0, 10), true},
        {254, true, true, ~0u, Vector3f(0, 0, 10), false},  // 254 is lightmapped here: only 255 is not
        {254, true, false, ~0u, Vector3f(0, 0, 10), true},
        {0, true, true, ~0u, Vector3f(0, 0, 10), false},
        {255, false, true, ~0u, Vector3f(0, 0, 10), false},
        {255, true, true, ~(1u << 3), Vector3f(0, 0, 10), false},
        {255, true, true, ~0u, Vector3f(0, 0, 60), false},  // spherical layer distance 50
        {255, true, true, ~0u, Vector3f(30, 0, 40), true},  // 50 away: on the sphere
    };
    for (const Case& c : cases)
    {
        renderer.SetLightmapIndex(uint8_t(c.lightmapIndex));
        renderer.SetCastShadows(c.castShadows);
        context.excludeLightmapped = c.exclude;
        context.cullingMask = c.mask;
        EXPECT_EQ(IsShadowCaster(context, node, AABB(c.centre, Vector3f(0.5f, 0.5f, 0.5f))), c.caster)
            << c.lightmapIndex << " " << c.centre.z;
    }
    // Planar layer culling refuses a box wholly beyond the plane at the layer's distance.
    renderer.SetLightmapIndex(255);
    renderer.SetCastShadows(true);
    context.cullingMask = ~0u;
    data.sphericalLayerCulling = false;
    EXPECT_TRUE(IsShadowCaster(context, node, AABB(Vector3f(30, 0, 40), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_TRUE(IsShadowCaster(context, node, AABB(Vector3f(0, 0, 50.4f), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_FALSE(IsShadowCaster(context, node, AABB(Vector3f(0, 0, 51), Vector3f(0.5f, 0.5f, 0.5f))));
}

TEST(ShadowCullingTest, CasterPlanesBoundTheRegionTowardTheLight)
{
    const ShadowCullData data = MakeShadowTestData(0, 50.0f);
    Vector3f corners[8];
    GetFrustumCorners(data.shadowClipToWorld, corners);
    // A light shining straight down (-y): casters above the view throw shadows into it, those below do not.
    ShadowCasterPlanes planes;
    BuildShadowCasterCullingPlanes(data.shadowPlanes, corners, kShadowLightDirectional, Vector3f(0, -1, 0), 0, planes);
    ASSERT_GT(planes.count, 0);
    ASSERT_LE(planes.count, 10);
    auto inside = [&planes](const Vector3f& centre) {
        for (int i = 0; i < planes.count; ++i)
        {
            const CullPlane& p = planes.planes[i];
            if (p.a * centre.x + p.b * centre.y + p.c * centre.z + p.d < -0.5f)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(inside(Vector3f(0, 0, 20)));     // in view
    EXPECT_TRUE(inside(Vector3f(0, 200, 20)));   // far above the view, toward the light
    EXPECT_FALSE(inside(Vector3f(0, -200, 20))); // below it
    EXPECT_FALSE(inside(Vector3f(200, 0, 20)));  // off to the side
    EXPECT_FALSE(inside(Vector3f(0, 0, -20)));   // behind the camera

    // A point light inside the frustum faces every plane: the six planes and nothing more.
    BuildShadowCasterCullingPlanes(data.shadowPlanes, corners, kShadowLightPoint, Vector3f(0, 0, 10), 0, planes);
    EXPECT_EQ(planes.count, 6);
    // Excluded planes are left out.
    BuildShadowCasterCullingPlanes(data.shadowPlanes, corners, kShadowLightPoint, Vector3f(0, 0, 10), 1u << 5, planes);
    EXPECT_EQ(planes.count, 5);
    // A point light above the view adds silhouette planes through the edges it sees.
    BuildShadowCasterCullingPlanes(data.shadowPlanes, corners, kShadowLightPoint, Vector3f(0, 100, 20), 0, planes);
    EXPECT_GT(planes.count, 1);
}

TEST(ShadowCullingTest, CastersOutsideACascadeSphereAreSkipped)
{
    const ShadowCullData data = MakeShadowTestData(1, 50.0f);
    float distances[5], ratios[5];
    CalculateCascadeSplits(4, data.cameraNear, data.shadowFar, distances, ratios);
    // Light shining down -y: its right is x, its up is z (the forward is -y).
    Matrix4x4f rotation;
    rotation.SetBasis(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    ShadowCascadeSphere spheres[4];
    for (int c = 0; c < 4; ++c)
    {
        const float middle = 0.5f * (distances[c] + distances[c + 1]);
        const float radius = 0.5f * (distances[c + 1] - distances[c]);
        spheres[c].centre = Vector3f(0, 0, middle);
        spheres[c].radiusSquared = radius * radius;
    }
    std::vector<ShadowCasterData> casters(3);
    casters[0].worldBounds = AABB(Vector3f(0, 10, 1.5f), Vector3f(0.2f, 0.2f, 0.2f));   // near: cascade 0
    casters[1].worldBounds = AABB(Vector3f(0, 10, 40.0f), Vector3f(0.2f, 0.2f, 0.2f));  // far: cascade 3
    casters[2].worldBounds = AABB(Vector3f(300, 10, 20.0f), Vector3f(0.2f, 0.2f, 0.2f)); // far aside: none
    AssignCastersToCascades(casters, spheres, distances, 4, 1, rotation, Vector3f(0, -1, 0), data);
    EXPECT_EQ(casters[0].cascadeMask, 1u);
    EXPECT_EQ(casters[1].cascadeMask, 8u);
    EXPECT_EQ(casters[2].cascadeMask, 0u);

    // One cascade with the close fit keeps every caster's mask as it is.
    std::vector<ShadowCasterData> single(1);
    single[0].cascadeMask = 1;
    single[0].worldBounds = casters[2].worldBounds;
    AssignCastersToCascades(single, spheres, distances, 1, 0, rotation, Vector3f(0, -1, 0), data);
    EXPECT_EQ(single[0].cascadeMask, 1u);
}

TEST_F(ShadowCasterTest, LightResolutionIsClampedOnLoad)
{
    GameObject& gameObject = MakeGameObject({}, Vector3f(0, 0, 0));
    AddComponentWithScriptClass(gameObject, Light::kClassID);
    auto& light = *static_cast<Light*>(gameObject.FindComponentOfExactClass(Light::kClassID));
    struct Case
    {
        int stored, expected;
    } cases[] = {{7, 3}, {-5, -1}, {-1, -1}, {2, 2}, {std::numeric_limits<int>::min(), -1}};
    for (const Case& c : cases)
    {
        ShadowSettings settings;
        settings.m_Resolution = c.stored;
        light.SetShadowSettings(settings);
        light.CheckConsistency();
        EXPECT_EQ(light.GetShadowSettings().m_Resolution, c.expected) << c.stored;
        // -1 stands for the quality level's resolution.
        EXPECT_EQ(light.GetShadowResolution(), c.expected == -1 ? QualitySetting().shadowResolution : c.expected)
            << c.stored;
    }
}

TEST(ShadowCullingTest, CasterKeysOrderByMaterialThenMeshThenDepth)
{
    struct Case
    {
        uint32_t material, mesh;
        int transformType;
        float depth;
        uint64_t key;
    } cases[] = {
        {0, 0, 0, 0.0f, 0},
        {0, 0, 0, 1.0f, 16383},
        {0, 0, 0, 7.0f, 16383},  // beyond the far plane: the largest depth
        {0, 0, 0, -2.0f, 0},     // behind: clamped to 0
        {0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0},
        {0, 0, 5, 0.0f, 1u << 14},  // only the low two bits of the transform type
        {0, 3, 0, 0.0f, 3u << 16},
        {2, 0, 0, 0.0f, uint64_t(2) << 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeShadowCasterKey(c.material, c.mesh, c.transformType, c.depth), c.key) << c.depth;
    ShadowCasterKey keys[3] = {{MakeShadowCasterKey(1, 0, 0, 0.1f), 0},
                               {MakeShadowCasterKey(0, 9, 0, 0.9f), 1},
                               {MakeShadowCasterKey(0, 9, 0, 0.2f), 2}};
    SortShadowCasterKeys(keys, 3);
    EXPECT_EQ(keys[0].index, 2);
    EXPECT_EQ(keys[1].index, 1);
    EXPECT_EQ(keys[2].index, 0);
}

TEST_F(ShadowCasterTest, CullsCastersForDirectionalAndPointLights)
{
    // Camera at the origin looking down +z; renderers in view, above it, below it and beside a point light.
    MeshRenderer& inView = MakeQuad(Vector3f(0, 0, 10));
    MeshRenderer& above = MakeQuad(Vector3f(0, 40, 10));
    MeshRenderer& below = MakeQuad(Vector3f(0, -40, 10));
    MeshRenderer& noShadows = MakeQuad(Vector3f(1, 0, 10));
    noShadows.SetCastShadows(false);
    // A thin strip 10 long running beside the spot cone below (half angle 15 degrees from (0, 0, 5) along
    // +z), along its -x side (direction (-sin 15, 0, cos 15)) and half a unit outside it.
    MeshRenderer& strip = MakeQuad(Vector3f(-2.358f, 0, 11.871f));
    Transform* stripTransform = strip.GetGameObjectPtr()->GetTransform();
    stripTransform->SetLocalScale(Vector3f(10.0f, 0.05f, 1.0f));
    stripTransform->SetRotation(EulerToQuaternion(Vector3f(0, -1.8325957f, 0)));
    Renderer::UpdateAllSceneBounds();
    Camera& camera = MakeCamera();
    CullResults results;
    camera.Cull(results);
    ShadowCullData data;
    SetupShadowCullData(MakeShadowCameraView(camera), 50.0f, 0, &results.parameters, data);

    auto casters = [&](const Light& light) { return ShadowCasters(light, data); };
    auto has = [](const std::vector<BaseRenderer*>& list, BaseRenderer& renderer) {
        return std::find(list.begin(), list.end(), &renderer) != list.end();
    };

    // Shining straight down: casters above the view and in it, none below it.
    Light& sun = AddLight(kLightDirectional, Vector3f(0, 100, 0));
    sun.GetGameObjectPtr()->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(1.5707964f, 0, 0)));
    ASSERT_LT(sun.GetWorldDirection().y, -0.99f);
    const std::vector<BaseRenderer*> sunCasters = casters(sun);
    EXPECT_TRUE(has(sunCasters, inView));
    EXPECT_TRUE(has(sunCasters, above));
    EXPECT_FALSE(has(sunCasters, below));
    EXPECT_FALSE(has(sunCasters, noShadows));

    // A point light of range 5 at (0, 0, 12) reaches only the renderer in view.
    Light& lamp = AddLight(kLightPoint, Vector3f(0, 0, 12));
    lamp.SetRange(5.0f);
    const std::vector<BaseRenderer*> lampCasters = casters(lamp);
    EXPECT_TRUE(has(lampCasters, inView));
    EXPECT_FALSE(has(lampCasters, above));
    EXPECT_FALSE(has(lampCasters, below));

    // A spot light at (0, 0, 5) shining along +z: the strip's world box reaches into the cone, but the
    // strip itself stays outside it.
    Light& spot = AddLight(kLightSpot, Vector3f(0, 0, 5));
    spot.SetSpotAngle(30.0f);
    spot.SetRange(20.0f);
    const std::vector<BaseRenderer*> spotCasters = casters(spot);
    EXPECT_TRUE(has(spotCasters, inView));
    EXPECT_FALSE(has(spotCasters, strip));
    EXPECT_FALSE(has(spotCasters, above));
}

TEST_F(ShadowCasterTest, ForwardRangeGathersReceiversAndShadowedLights)
{
    const ShadowCameraView view = MakeShadowTestView();
    const ShadowCullData data = MakeShadowTestData(0, 50.0f, view);
    ForwardShadowGatherOptions options;
    options.shadowData = &data;
    options.additionalShadows = true;
    options.additiveShadows = true;
    options.worldToCamera = view.worldToCamera;
    options.shadowDistance = 50.0f;

    auto active = [this](int type, const Vector3f& position, int shadowType) {
        Light& light = AddLight(type, position);
        light.SetRange(5.0f);
        light.SetShadowType(shadowType);
        ActiveLight record;
        record.light = &light;
        record.type = type;
        return record;
    };
    const ActiveLight sun = active(kLightDirectional, Vector3f(0, 10, 0), 1);
    const ActiveLight otherSun = active(kLightDirectional, Vector3f(0, 10, 0), 2);
    const ActiveLight unshadowedSun = active(kLightDirectional, Vector3f(0, 10, 0), 0);
    const ActiveLight lamp = active(kLightPoint, Vector3f(0, 0, 20), 1);
    const ActiveLight farLamp = active(kLightPoint, Vector3f(0, 0, 100), 1);

    struct Case
    {
        float z;
        bool receives;
        const ActiveLight* main;
        std::vector<const ActiveLight*> pixelLights;
    } cases[] = {
        {10.0f, true, &unshadowedSun, {}},      // no candidate: the main shadow light is still open
        {10.0f, true, &sun, {&lamp}},           // the first candidate becomes the main shadow light
        {80.0f, true, &sun, {&lamp}},           // out of shadow range: neither collector nor receiver
        {20.0f, false, &sun, {&lamp}},          // a collector that does not receive
        {30.0f, true, &otherSun, {&lamp, &farLamp}},  // lit by another main light: not a main receiver
    };
    ForwardShadowReceivers out;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        MeshRenderer& renderer = MakeQuad(Vector3f(0, 0, c.z));
        renderer.SetReceiveShadows(c.receives);
        VisibleNode node;
        node.renderer = &renderer;
        node.transformInfo.worldAABB = AABB(Vector3f(0, 0, c.z), Vector3f(1, 1, 1));
        ForwardLightsBlock block;
        block.mainLight = c.main;
        block.lights = c.pixelLights;
        block.pixelLightCount = int(c.pixelLights.size());
        GatherForwardShadowReceiver(out, int(i), node, block, options);
    }
    EXPECT_EQ(out.collectors, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(out.mainShadowLight, &sun);
    EXPECT_FLOAT_EQ(out.mainReceivers.minimum.z, 9.0f);
    EXPECT_FLOAT_EQ(out.mainReceivers.maximum.z, 11.0f);
    ASSERT_EQ(out.lights.size(), 1u);  // the far lamp's volume lies beyond the shadow distance
    EXPECT_EQ(out.lights[0].light, &lamp);
    EXPECT_FLOAT_EQ(out.lights[0].receivers.minimum.z, 9.0f);
    EXPECT_FLOAT_EQ(out.lights[0].receivers.maximum.z, 31.0f);

    // Without shadow culling data nothing is gathered.
    ForwardShadowReceivers none;
    options.shadowData = nullptr;
    VisibleNode node;
    node.renderer = &MakeQuad(Vector3f(0, 0, 10));
    node.transformInfo.worldAABB = AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1));
    ForwardLightsBlock block;
    block.mainLight = &sun;
    GatherForwardShadowReceiver(none, 0, node, block, options);
    EXPECT_TRUE(none.collectors.empty());
    EXPECT_EQ(none.mainShadowLight, nullptr);
}

TEST(ShadowMapTest, BlurScaleFollowsTheViewportArea)
{
    struct Case
    {
        int width, height;
        float scale;
    } cases[] = {{1280, 960, 2.0f}, {320, 240, 1.0f}, {640, 480, 1.0f}, {800, 600, 1.5625f}, {0, 0, 1.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CalculateShadowBlurScale(3.0f, c.width, c.height), 3.0f * c.scale) << c.width;
}

namespace
{
DirectionalShadowInput MakeShadowTestCascadeInput(const ShadowCullData& data, int projection, int count)
{
    DirectionalShadowInput input;
    input.data = &data;
    input.shadowProjection = projection;
    input.cascadeCount = count;
    float distances[5];
    CalculateCascadeSplits(count, data.cameraNear, data.shadowFar, distances, input.splitRatios);
    // Shining down -y: right x, up z.
    input.lightRotation.SetAxesAndPosition(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    input.casterBounds = AABB(Vector3f(0, 5, 20), Vector3f(30, 5, 30));
    input.receivers.Grow(AABB(Vector3f(0, 0, 25), Vector3f(30, 1, 25)));
    input.cellWidth = 1024;
    input.cellHeight = 1024;
    input.cameraProjection = MakeShadowTestView().nearFarProjection;
    return input;
}
}

TEST(ShadowMapTest, StableCascadesAreSquareAroundTheirSpheres)
{
    const ShadowCullData data = MakeShadowTestData(1, 50.0f);
    const DirectionalShadowInput input = MakeShadowTestCascadeInput(data, 1, 4);
    ShadowCascade cascades[4];
    CalculateDirectionalCascades(input, cascades);
    float previousNear = -1.0f;
    for (int i = 0; i < 4; ++i)
    {
        const ShadowCascade& c = cascades[i];
        ASSERT_FALSE(c.empty) << i;
        EXPECT_GT(c.sliceNear, previousNear);
        previousNear = c.sliceNear;
        EXPECT_FLOAT_EQ(c.width, c.height);
        EXPECT_NEAR(c.sphereRadiusSquared, 0.25f * c.width * c.width, 1e-3f * c.sphereRadiusSquared);
        // The sphere's centre lands in the middle of the cascade, within a texel of the snap.
        const Vector3f& s = c.sphereCentre;
        const Matrix4x4f& m = c.worldToShadow;
        const float x = m.Get(0, 0) * s.x + m.Get(0, 1) * s.y + m.Get(0, 2) * s.z + m.Get(0, 3);
        const float y = m.Get(1, 0) * s.x + m.Get(1, 1) * s.y + m.Get(1, 2) * s.z + m.Get(1, 3);
        EXPECT_NEAR(x, 0.5f, 2.0f / 1024.0f) << i;
        EXPECT_NEAR(y, 0.5f, 2.0f / 1024.0f) << i;
        EXPECT_TRUE(std::isfinite(m.Get(2, 3)));
    }
}

TEST(ShadowMapTest, CloseFitCascadesFollowTheReceivers)
{
    const ShadowCullData data = MakeShadowTestData(0, 50.0f);
    DirectionalShadowInput input = MakeShadowTestCascadeInput(data, 0, 2);
    // Receivers only near the camera: the far cascade has nothing to receive.
    input.receivers = ShadowReceiverBounds();
    input.receivers.Grow(AABB(Vector3f(0, 0, 1), Vector3f(5, 1, 1)));
    ShadowCascade cascades[4];
    CalculateDirectionalCascades(input, cascades);
    EXPECT_FALSE(cascades[0].empty);
    EXPECT_TRUE(cascades[1].empty);
    EXPECT_FLOAT_EQ(cascades[0].sphereRadiusSquared, 1e18f);

    // The cascade covers the slice clipped by the receivers, measured along the light's right (x) and up (z):
    // the frustum is |x| <= 0.7698 z wide (60 degrees, 4:3), so a wide receiver slab ending at z = 1 leaves a
    // width of 2 x 0.7698, not the slice box's. The first cascade's slice runs from 0.3 to 16.87.
    const float halfWidthPerDepth = std::tan(30.0f * 3.14159265f / 180.0f) * 4.0f / 3.0f;
    struct Case
    {
        AABB receivers;
        float width, height, centreZ;
    } cases[] = {
        {AABB(Vector3f(0, 0, 1), Vector3f(5, 1, 1)), 4.0f * halfWidthPerDepth, 1.7f, 1.15f},
        {AABB(Vector3f(0, 0, 0.5f), Vector3f(100, 0.5f, 0.5f)), 2.0f * halfWidthPerDepth, 0.7f, 0.65f},
        // Receivers wholly inside the slice: no face of the slice meets them, their own corners count.
        {AABB(Vector3f(0, 0, 8.5f), Vector3f(1, 0.5f, 0.5f)), 2.0f, 1.0f, 8.5f},
        // Only the slice's right half: the width starts at the receivers' left side.
        {AABB(Vector3f(50, 0, 5), Vector3f(50, 100, 5)), 10.0f * halfWidthPerDepth, 9.7f, 5.15f},
    };
    for (const Case& c : cases)
    {
        input.receivers = ShadowReceiverBounds();
        input.receivers.Grow(c.receivers);
        CalculateDirectionalCascades(input, cascades);
        ASSERT_FALSE(cascades[0].empty) << c.width;
        EXPECT_NEAR(cascades[0].width, c.width, 1e-3f);
        EXPECT_NEAR(cascades[0].height, c.height, 1e-3f);
        // The middle of what receives lands in the middle of the map (within the texel snap).
        const Vector3f middle(c.receivers.m_Center.x > 0.0f ? 0.5f * c.width : 0.0f, 0.0f, c.centreZ);
        const Matrix4x4f& m = cascades[0].worldToShadow;
        EXPECT_NEAR(m.Get(0, 0) * middle.x + m.Get(0, 1) * middle.y + m.Get(0, 2) * middle.z + m.Get(0, 3), 0.5f,
                    2.0f / 1024.0f);
        EXPECT_NEAR(m.Get(1, 0) * middle.x + m.Get(1, 1) * middle.y + m.Get(1, 2) * middle.z + m.Get(1, 3), 0.5f,
                    2.0f / 1024.0f);
    }

    // A receiver box without width makes the cascade empty, not undefined.
    input.receivers = ShadowReceiverBounds();
    input.receivers.minimum = input.receivers.maximum = Vector3f(0, 0, 5);
    CalculateDirectionalCascades(input, cascades);
    EXPECT_TRUE(cascades[0].empty);
    EXPECT_FALSE(std::isnan(cascades[0].worldToShadow.Get(0, 0)));

    // A shadow range that ends at the near plane leaves every cascade empty.
    const ShadowCullData none = MakeShadowTestData(0, 0.3f);
    const DirectionalShadowInput flat = MakeShadowTestCascadeInput(none, 0, 1);
    CalculateDirectionalCascades(flat, cascades);
    EXPECT_TRUE(cascades[0].empty);
}

TEST(ShadowMapTest, PointFacesLookAlongTheirAxesAndSpotMapsItsCone)
{
    const Vector3f light(1, 2, 3);
    const Vector3f axes[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                              Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    for (int face = 0; face < 6; ++face)
    {
        Matrix4x4f view, projection;
        float nearPlane = 0.0f, farPlane = 0.0f;
        CalculatePointShadowFace(face, light, 10.0f, view, projection, nearPlane, farPlane);
        const Vector3f seen = view.MultiplyPoint3(light + axes[face] * 5.0f);
        EXPECT_NEAR(seen.x, 0.0f, 1e-5f) << face;
        EXPECT_NEAR(seen.y, 0.0f, 1e-5f) << face;
        EXPECT_NEAR(seen.z, -5.0f, 1e-5f) << face;
        EXPECT_FLOAT_EQ(nearPlane, 0.01f);
        EXPECT_FLOAT_EQ(farPlane, 10.1f);
    }
    float nearPlane = 0.0f, farPlane = 0.0f;
    Matrix4x4f view, projection;
    CalculatePointShadowFace(0, light, 0.5f, view, projection, nearPlane, farPlane);
    EXPECT_FLOAT_EQ(nearPlane, 0.005f);

    // A spot at the origin looking down +z (world-to-light identity, scaled by 2): the axis point lands in
    // the middle of the map, in depth between 0 and 1.
    Matrix4x4f worldToLight;
    worldToLight.SetScale(Vector3f(2, 2, 2));
    Matrix4x4f spotView, spotProjection, worldToShadow;
    CalculateSpotShadowCamera(worldToLight, 1.0f, 10.0f, spotView, spotProjection, worldToShadow);
    const Vector3f p(0, 0, 5);
    const Matrix4x4f& m = worldToShadow;
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    const Vector3f s = m.MultiplyPoint3(p) / w;
    EXPECT_NEAR(s.x, 0.5f, 1e-5f);
    EXPECT_NEAR(s.y, 0.5f, 1e-5f);
    EXPECT_GT(s.z, 0.0f);
    EXPECT_LT(s.z, 1.0f);
    // The cone's edge (45 degrees for cotangent 1) lands on the map's border.
    const Vector3f edge(5, 0, 5);
    const float we = m.Get(3, 0) * edge.x + m.Get(3, 1) * edge.y + m.Get(3, 2) * edge.z + m.Get(3, 3);
    EXPECT_NEAR((m.MultiplyPoint3(edge) / we).x, 1.0f, 1e-5f);
}
