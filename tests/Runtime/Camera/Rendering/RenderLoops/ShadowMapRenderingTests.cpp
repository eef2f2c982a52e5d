#include "tests/Runtime/Camera/Rendering/RenderLoops/FrameTestSupport.h"

#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowMapRendering.h"
#include "Runtime/Camera/Settings/LightmapSettings.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <gtest/gtest.h>

namespace
{
// Receiving base pass in red, caster pass in blue; the plain shader (green) has no caster pass.
const char* const kShadowedShader = R"(Shader "Test/Shadowed" { SubShader {
    Pass { Tags { "LightMode"="ForwardBase" } Color (1, 0, 0, 1) }
    Pass { Tags { "LightMode"="ShadowCaster" } Color (0, 0, 1, 1) } } })";
const char* const kPlainShader = R"(Shader "Test/Plain" { SubShader {
    Pass { Tags { "LightMode"="ForwardBase" } Color (0, 1, 0, 1) } } })";

// Notes, for every colour a pass sets, the shadow keyword that was on.
class KeywordDevice : public FrameTestDevice
{
public:
    void SetColor(const float color[4]) override
    {
        FrameTestDevice::SetColor(color);
        const char* keyword = g_ShaderKeywords.IsEnabled(kKeywordShadowsOff)     ? "OFF"
                              : g_ShaderKeywords.IsEnabled(kKeywordShadowsDepth) ? "DEPTH"
                              : g_ShaderKeywords.IsEnabled(kKeywordShadowsCube)  ? "CUBE"
                                                                                : "none";
        const std::string name = color[0] == 1.0f ? "red" : color[1] == 1.0f ? "green" : "blue";
        passes.push_back(name + ":" + keyword);
    }
    std::vector<std::string> passes;
};

class ShadowMapRenderingTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        CreateRenderBufferManager();
        gGraphicsCaps.shaderLevel = 30;
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.hasRenderToCubemap = true;
        gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = true;
        gGraphicsCaps.supportsRenderTextureFormat[0] = true;
        gGraphicsCaps.npotRenderTextureSupport = 2;
        gGraphicsCaps.hasScreenSpaceShadows = false;
        gGraphicsCaps.videoMemoryMB = 1024;
        QualitySettings& quality = *Produce<QualitySettings>();
        quality.ResetToDefaults();
        SetManagerInContext(kQualitySettings, &quality);
        level = &quality.m_QualitySettings[static_cast<size_t>(quality.m_CurrentQuality)];
        level->shadows = 1;
        level->shadowDistance = 50.0f;
        level->shadowProjection = 0;
        level->shadowCascades = 1;
        level->shadowResolution = 0;
    }
    void TearDown() override
    {
        for (const auto& report : reports.Reports())
            ADD_FAILURE() << report.message;
        if (RenderBufferManager* pool = GetRenderBufferManager())
            EXPECT_EQ(pool->GetTakenCount(), 0u);
        ReleaseRenderBufferManager();
        gGraphicsCaps = m_SavedCaps;
        FrameTest::TearDown();
    }

    QualitySetting* level = nullptr;
    KeywordDevice keywords;
    ScopedGfxDevice installedKeywordDevice{&keywords};

private:
    GraphicsCaps m_SavedCaps = gGraphicsCaps;
};
}

// The camera at the origin looks along +z, the directional light shines the same way: the near quad throws
// its shadow onto the far one.
TEST_F(ShadowMapRenderingTest, ShadowedBasePassesDrawWithTheMapAndTheNextPassWithShadowsOff)
{
    Camera& camera = MakeCamera();
    Light& light = AddLight(kLightDirectional, Vector3f(0, 0, 0), kLightRenderImportant);
    light.SetShadowType(1);
    Material* shadowed = NewMaterial(NewShader(kShadowedShader));
    MakeQuadWith(shadowed, Vector3f(0, 0, 10));
    MakeQuadWith(shadowed, Vector3f(0, 0, 20));
    MeshRenderer& plain = MakeQuadWith(NewMaterial(NewShader(kPlainShader)), Vector3f(0, 0, 30));
    plain.SetReceiveShadows(false);

    keywords.passes.clear();
    CullResults results;
    camera.Cull(results);
    ASSERT_TRUE(results.valid);
    camera.Render(results, 2);

    // The caster pass into the map, then the receivers with the depth map, then the plain pass with the
    // keywords off again.
    ASSERT_FALSE(keywords.passes.empty());
    EXPECT_EQ(keywords.passes.front(), "blue:DEPTH");
    int receiving = 0;
    for (const std::string& pass : keywords.passes)
    {
        if (pass.rfind("red", 0) == 0)
        {
            EXPECT_EQ(pass, "red:DEPTH");
            ++receiving;
        }
        if (pass.rfind("green", 0) == 0)
            EXPECT_EQ(pass, "green:OFF");
    }
    EXPECT_GE(receiving, 1);
    EXPECT_EQ(std::count(keywords.passes.begin(), keywords.passes.end(), "green:OFF"), 1);
    EXPECT_TRUE(g_ShaderKeywords.IsEnabled(kKeywordShadowsOff));
    // The map went back to the pool.
    EXPECT_EQ(GetRenderBufferManager()->GetFreeCount(), 1u);

    // Without shadows in the level the same frame draws no caster pass and every pass with shadows off.
    level->shadows = 0;
    keywords.passes.clear();
    CullResults plainResults;
    camera.Cull(plainResults);
    camera.Render(plainResults, 2);
    for (const std::string& pass : keywords.passes)
        EXPECT_TRUE(pass == "red:OFF" || pass == "green:OFF") << pass;
}

// A lightmapped caster already has its shadow in the lightmaps: the main light's map leaves it out unless
// dual lightmaps are used in forward rendering, dual lightmaps alone are not enough.
TEST_F(ShadowMapRenderingTest, LightmappedCastersJoinTheMainMapOnlyWithDualLightmapsInForward)
{
    auto* lightmaps = Produce<LightmapSettings>();
    SetManagerInContext(kLightmapSettings, lightmaps);
    lightmaps->SetLightmapsMode(LightmapSettings::kDualLightmaps);
    Camera& camera = MakeCamera();
    Light& light = AddLight(kLightDirectional, Vector3f(0, 0, 0), kLightRenderImportant);
    light.SetShadowType(1);
    // Shaders of their own, so that the two casters are not batched under one caster pass.
    MakeQuadWith(NewMaterial(NewShader(kShadowedShader)), Vector3f(0, 0, 10)).SetLightmapIndex(0);
    MakeQuadWith(NewMaterial(NewShader(kShadowedShader)), Vector3f(0, 0, 20));
    for (bool inForward : {false, true})
    {
        lightmaps->SetUseDualLightmapsInForward(inForward);
        keywords.passes.clear();
        CullResults results;
        camera.Cull(results);
        ASSERT_TRUE(results.valid);
        camera.Render(results, 2);
        EXPECT_EQ(std::count(keywords.passes.begin(), keywords.passes.end(), "blue:DEPTH"), inForward ? 2 : 1)
            << inForward;
    }
    SetManagerInContext(kLightmapSettings, nullptr);
}

// The cases in which a light gets no map, and the map a point and a spot light get.
TEST_F(ShadowMapRenderingTest, MapsOfPointAndSpotLightsAndTheCasesWithout)
{
    Camera& camera = MakeCamera();
    Material* shadowed = NewMaterial(NewShader(kShadowedShader));
    MakeQuadWith(shadowed, Vector3f(0, 0, 10));
    MakeQuadWith(shadowed, Vector3f(0, 0, 20));
    CullResults results;
    camera.Cull(results);
    ASSERT_TRUE(results.valid);
    const ShadowCullData& data = *results.shadowCullData;
    ShadowReceiverBounds receivers;
    receivers.Grow(AABB(Vector3f(0, 0, 20), Vector3f(0.5f, 0.5f, 0.01f)));

    struct Case
    {
        const char* what;
        int type;
        bool cubeTargets;
        bool emptyReceivers;
        bool expectMap;
        int dimension;
    } cases[] = {
        {"point light", kLightPoint, true, false, true, kTexDimCube},
        {"point light without cube render textures", kLightPoint, false, false, false, 0},
        {"spot light", kLightSpot, true, false, true, kTexDim2D},
        {"directional light", kLightDirectional, true, false, true, kTexDim2D},
        {"empty receiver bounds", kLightDirectional, true, true, false, 0},
    };
    for (const Case& c : cases)
    {
        Light& light = AddLight(c.type, c.type == kLightDirectional ? Vector3f(0, 0, 0) : Vector3f(0, 0, 5));
        light.SetShadowType(1);
        light.SetRange(30.0f);
        light.SetSpotAngle(60.0f);
        light.Precalc();
        ActiveLight active;
        active.light = &light;
        active.type = c.type;
        active.screenRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        gGraphicsCaps.hasRenderToCubemap = c.cubeTargets;
        ShadowMapOutput output;
        keywords.passes.clear();
        RenderTexture* map = RenderShadowMap(data, active, c.emptyReceivers ? ShadowReceiverBounds() : receivers,
                                             true, output);
        EXPECT_EQ(map != nullptr, c.expectMap) << c.what;
        if (map == nullptr)
        {
            EXPECT_TRUE(keywords.passes.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(map->GetDimension(), c.dimension) << c.what;
        // Both quads cast; a cube map draws them into the faces that see them.
        EXPECT_FALSE(keywords.passes.empty()) << c.what;
        GetRenderBufferManager()->ReleaseTempBuffer(map);
    }
}
