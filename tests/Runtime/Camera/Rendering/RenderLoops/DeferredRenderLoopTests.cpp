// The deferred lighting loop on the recording device: its stencil classes, object order, and a frame
// without lights.

#include "tests/Runtime/Camera/Rendering/RenderLoops/FrameTestSupport.h"

#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Rendering/ImageFilters.h"
#include "Runtime/Camera/Rendering/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/ScriptMapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
TEST(DeferredLightLayersTest, LayersSomeLightLeavesOutGetStencilBitsThreeDownToZero)
{
    struct Case
    {
        uint32_t mask;
        std::vector<std::pair<int, int>> bits;  // layer, bit; every other layer -1
        int count;
    };
    const Case cases[] = {
        {0u, {}, 0},
        {1u << 5, {{5, 3}}, 1},
        {(1u << 2) | (1u << 9), {{2, 3}, {9, 2}}, 2},
        // Five layers: the fifth in layer order gets no bit and is lit by every light.
        {(1u << 2) | (1u << 5) | (1u << 9) | (1u << 12) | (1u << 20), {{2, 3}, {5, 2}, {9, 1}, {12, 0}}, 5},
        {0xffffffffu, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        LightLayerStencilBits table;
        ComputeLightLayerStencilBits(table, c.mask);
        EXPECT_EQ(table.layerMask, c.mask);
        EXPECT_EQ(table.count, c.count);
        for (int layer = 0; layer < 32; ++layer)
        {
            int expected = -1;
            for (const auto& [l, bit] : c.bits)
                if (l == layer)
                    expected = bit;
            EXPECT_EQ(table.bits[layer], expected) << "layer " << layer;
        }
    }
}

// Whether a lighting pass reaches a pixel of a stencil value: the equal test under the pass's read mask.
bool PassLights(uint8_t stencil, int lightmapMode, bool dual, int pass, uint8_t exclusion)
{
    int references[2] = {0, 0};
    const int count = GetPrePassLightPasses(lightmapMode, dual, references);
    if (pass >= count)
        return false;
    const uint8_t readMask = GetPrePassLightReadMask(lightmapMode, pass, exclusion);
    return (stencil & readMask) == ((0x80 + references[pass]) & readMask);
}

TEST(DeferredLightStencilTest, LightPassesReachTheStencilClassesTheyMayLight)
{
    // Stencil of a plain object, a lightmapped (or probe-lit) one, a plain one beyond the shadow distance,
    // and a plain one on the layer with bit 3.
    constexpr uint8_t kPlain = 0xC0, kBaked = 0x80, kFar = 0xE0, kLayer = 0xC8;
    struct Case
    {
        const char* name;
        int lightmapMode;
        bool dual;
        int passCount;
        uint8_t stencil;
        uint8_t exclusion;
        bool firstPass, secondPass;
    };
    const Case cases[] = {
        {"realtime light, plain object", 0, false, 1, kPlain, 0, true, false},
        {"realtime light, lightmapped object", 0, false, 1, kBaked, 0, true, false},
        {"realtime light, object on an excluded layer", 0, false, 1, kLayer, 0x08, false, false},
        {"realtime light, other layers excluded", 0, false, 1, kPlain, 0x08, true, false},
        // A light baked into single lightmaps needs 0x40: lightmapped objects lack it.
        {"baked light, single lightmaps, lightmapped", 1, false, 1, kBaked, 0, false, false},
        {"baked light, single lightmaps, plain", 1, false, 1, kPlain, 0, true, false},
        {"baked light, dual lightmaps, plain near", 1, true, 2, kPlain, 0, true, false},
        // The first pass does not look at the shadow-distance bit; the second one lights only lightmapped
        // objects within the shadow distance.
        {"baked light, dual lightmaps, plain far", 1, true, 2, kFar, 0, true, false},
        {"baked light, dual lightmaps, lightmapped", 1, true, 2, kBaked, 0, false, true},
        {"baked light, dual lightmaps, lightmapped far", 1, true, 2, uint8_t(kBaked | 0x20), 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int references[2] = {0, 0};
        EXPECT_EQ(GetPrePassLightPasses(c.lightmapMode, c.dual, references), c.passCount);
        EXPECT_EQ(PassLights(c.stencil, c.lightmapMode, c.dual, 0, c.exclusion), c.firstPass);
        EXPECT_EQ(PassLights(c.stencil, c.lightmapMode, c.dual, 1, c.exclusion), c.secondPass);
    }

    LightLayerStencilBits table;
    ComputeLightLayerStencilBits(table, (1u << 5) | (1u << 7));
    EXPECT_EQ(GetPrePassLayerExclusion(table, ~(1u << 5)), 0x08);
    EXPECT_EQ(GetPrePassLayerExclusion(table, ~((1u << 5) | (1u << 7) | (1u << 9))), 0x0C);
    EXPECT_EQ(GetPrePassLayerExclusion(table, 0xffffffffu), 0x00);
}

RenderObjectData PrePassObject(int16_t queue, int16_t lightmap, int32_t batch, float distance, int16_t custom,
                               int32_t sortingKey = 0)
{
    RenderObjectData object;
    object.queue = queue;
    object.lightmapIndex = lightmap;
    object.staticBatchIndex = batch;
    object.sortDistance = distance;
    object.customSortingOrder = custom;
    object.sortingKey = sortingKey;
    return object;
}

TEST(DeferredObjectOrderTest, FirstDifferenceDecidesInThePrePassKeyOrder)
{
    struct Case
    {
        const char* name;
        RenderObjectData first, second;
    };
    const Case cases[] = {
        {"sorting layer ascending", PrePassObject(3000, 0, 0, 0, 0, 1), PrePassObject(1000, 0, 0, 0, 0, 2)},
        {"sorting order ascending", PrePassObject(3000, 0, 0, 0, 0, 1 << 16), PrePassObject(1000, 0, 0, 0, 0, 2 << 16)},
        {"queue ascending", PrePassObject(1000, 5, 0, 0, 0), PrePassObject(2000, 0, 0, 0, 0)},
        {"lightmap ascending, unsigned", PrePassObject(2000, 3, 0, 0, 0), PrePassObject(2000, 255, 0, 0, 0)},
        {"static batch descending", PrePassObject(2000, 0, 7, -100, 0), PrePassObject(2000, 0, 2, 0, 0)},
        {"farther first", PrePassObject(2000, 0, 0, -1, 0), PrePassObject(2000, 0, 0, -9, 0)},
        {"larger custom order first", PrePassObject(2000, 0, 0, -1, 9), PrePassObject(2000, 0, 0, -1, 2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ComparePrePassObjects(c.first, c.second));
        EXPECT_FALSE(ComparePrePassObjects(c.second, c.first));
    }
    EXPECT_FALSE(ComparePrePassObjects(PrePassObject(2000, 0, 0, -1, 2), PrePassObject(2000, 0, 0, -1, 2)));
}

class DeferredFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        gGraphicsCaps.hasDeferredLighting = gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.npotRenderTextureSupport = 1;
        gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = true;
        gGraphicsCaps.supportsRenderTextureFormat[gGraphicsCaps.defaultRenderTextureFormat] = true;
        gGraphicsCaps.supportsRenderTextureFormat[gGraphicsCaps.defaultHDRRenderTextureFormat] = true;
        CreateRenderBufferManager();
    }
    void TearDown() override
    {
        ReleaseRenderBufferManager();
        FrameTest::TearDown();
        gGraphicsCaps = m_SavedCaps;
    }

    // The colour the first clear of the 16 x 16 surface cleared to, or "" when there was none.
    std::string SmallLightBufferClear() const
    {
        const std::vector<RecordingGfxDevice::Call>& calls = frame.GetCalls();
        std::string surface;
        for (const auto& call : calls)
            if (call.name == "CreateRenderColorSurface" && call.arguments.find(", 16, 16, ") != std::string::npos)
                surface = call.arguments.substr(call.arguments.rfind(", ") + 2);
        if (surface.empty())
            return "";
        bool active = false;
        for (const auto& call : calls)
        {
            if (call.name == "SetRenderTargets")
                active = call.arguments.find(surface) != std::string::npos;
            if (active && call.name == "Clear")
                return call.arguments;
        }
        return "";
    }

    GraphicsCaps m_SavedCaps = gGraphicsCaps;
};

// A camera that sees no light: the light buffer is a 16 x 16 texture cleared to white (no light, as the
// final passes decode it) or to black in high dynamic range, and the final pass still draws. An object
// without pre-pass passes is drawn by the forward loop after it.
TEST_F(DeferredFrameTest, NoLightsGiveASmallWhiteLightBufferOrABlackOneInHDR)
{
    Shader* prePass = NewShader(R"(Shader "Test/PrePass" { SubShader {
        Pass { Tags { "LightMode"="PrepassBase" } Color (0, 0, 1, 1) }
        Pass { Tags { "LightMode"="PrepassFinal" } Color (1, 0, 0, 1) } } })");
    MakeQuadWith(NewMaterial(prePass), Vector3f(0, 0, 10));
    MakeQuadWith(NewMaterial(ColorShader("0, 1, 0, 1")), Vector3f(0, 0, 12));
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        // A fresh pool: the small buffer is made (and its surface recorded) in each frame.
        ReleaseRenderBufferManager();
        CreateRenderBufferManager();
        Camera& camera = MakeCamera();
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetRenderingPath(kRenderingPathDeferred);
        camera.SetHDR(hdr);
        RenderCamera(camera);
        EXPECT_EQ(camera.GetUsingHDR(), hdr);
        const std::string clear = SmallLightBufferClear();
        EXPECT_EQ(clear, hdr ? "1, (0 0 0 0), 1, 0" : "1, (1 1 1 1), 1, 0");
        // Base pass (blue), final pass (red), then the leftover drawn forward (green).
        EXPECT_EQ(frame.Draws(), (std::vector<std::string>{"(0 0 1 1)@10", "(1 0 0 1)@10", "(0 1 0 1)@12"}));
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
        camera.GetGameObjectPtr()->SetActive(false);
    }
}
}

// The lighting pass's light matrix: a spot light maps a point in front of it (w < 0) to its cookie's
// coordinates xy / w, a directional light tiles its cookie over the cookie size, a point light keeps the
// world-to-light matrix.
TEST_F(DeferredFrameTest, LightMatricesOfTheLightingPass)
{
    struct Case
    {
        int type;
        Vector3f point;
        float u, v, w;
    };
    const Case cases[] = {
        {kLightSpot, Vector3f(1, 0, 2), 0.75f, 0.5f, -2.0f},
        {kLightSpot, Vector3f(0, -2, 4), 0.5f, 0.25f, -4.0f},
        {kLightSpot, Vector3f(0, 0, -2), 0.5f, 0.5f, 2.0f},  // behind the light: w > 0
        {kLightDirectional, Vector3f(5, -5, 3), 1.0f, 0.0f, 1.0f},
        {kLightPoint, Vector3f(5, -5, 3), 5.0f, -5.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        Light& light = AddLight(c.type, Vector3f(0, 0, 0));
        light.SetSpotAngle(90.0f);
        light.SetRange(10.0f);
        const Matrix4x4f m = PrePassLightMatrix(light);
        float out[4];
        for (int row = 0; row < 4; ++row)
            out[row] = m.Get(row, 0) * c.point.x + m.Get(row, 1) * c.point.y + m.Get(row, 2) * c.point.z + m.Get(row, 3);
        EXPECT_NEAR(out[3], c.w, 1e-4f) << c.type;
        EXPECT_NEAR(out[0] / out[3], c.u, 1e-4f) << c.type;
        EXPECT_NEAR(out[1] / out[3], c.v, 1e-4f) << c.type;
    }
}

// On the deferred path the cull marks the renderers that need the forward pass and builds per-object
// light lists only for them; the forward path lists every renderer's lights.
TEST_F(DeferredFrameTest, OnlyRenderersDrawnForwardGetLightListsOnTheDeferredPath)
{
    Shader* prePass = NewShader(R"(Shader "Test/PrePass" { SubShader {
        Pass { Tags { "LightMode"="PrepassBase" } Color (0, 0, 1, 1) }
        Pass { Tags { "LightMode"="PrepassFinal" } Color (1, 0, 0, 1) } } })");
    MeshRenderer& lit = MakeQuadWith(NewMaterial(prePass), Vector3f(0, 0, 10));
    MeshRenderer& forward = MakeQuadWith(NewMaterial(ColorShader("0, 1, 0, 1")), Vector3f(1, 0, 10));
    Light& lamp = AddLight(kLightPoint, Vector3f(0.5f, 0, 9));
    lamp.SetRange(10.0f);
    Camera& camera = MakeCamera();
    struct Case
    {
        int path;
        size_t litLights, forwardLights;
    };
    for (const Case& c : {Case{kRenderingPathForward, 1, 1}, Case{kRenderingPathDeferred, 0, 1}})
    {
        camera.SetRenderingPath(c.path);
        CullResults results;
        camera.Cull(results);
        ASSERT_TRUE(results.valid);
        EXPECT_EQ(results.renderingPath, c.path);
        EXPECT_EQ(results.deferredNeedsForward, c.path == kRenderingPathDeferred);
        const auto lightsOf = [&](BaseRenderer& renderer) {
            for (size_t i = 0; i < results.nodes.size(); ++i)
                if (results.nodes[i].renderer == &renderer)
                    return size_t(results.perObjectLightOffsets[i + 1] - results.perObjectLightOffsets[i]);
            ADD_FAILURE() << "not visible";
            return size_t(0);
        };
        EXPECT_EQ(lightsOf(lit), c.litLights) << c.path;
        EXPECT_EQ(lightsOf(forward), c.forwardLights) << c.path;
    }
    EXPECT_FALSE(lit.GetNeedsForward());
    EXPECT_TRUE(forward.GetNeedsForward());
}

namespace
{
size_t s_TakenInFinalFilter = 0;
void NoteTakenTextures(Object*, Object*, Object*)
{
    s_TakenInFinalFilter = GetRenderBufferManager()->GetTakenCount();
}
}

// The render loop's textures (here the deferred light buffer) stay taken until the camera's render
// ends, so a final image filter asking the pool is not handed one of them.
TEST_F(DeferredFrameTest, TheLoopsTexturesAreTakenUntilTheCameraHasFinished)
{
    MakeQuadWith(NewMaterial(ColorShader("0, 1, 0, 1")), Vector3f(0, 0, 12));
    std::vector<size_t> taken;
    for (const int path : {kRenderingPathForward, kRenderingPathDeferred})
    {
        Camera& camera = MakeCamera();
        camera.SetRenderingPath(path);
        ImageFilter filter;
        filter.behaviourID = camera.GetInstanceID();
        filter.callback = &NoteTakenTextures;
        camera.AddImageFilter(filter);
        s_TakenInFinalFilter = 0;
        RenderCamera(camera);
        taken.push_back(s_TakenInFinalFilter);
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u) << path;
        camera.GetGameObjectPtr()->SetActive(false);
    }
    ASSERT_GT(taken[0], 0u) << "the filter ran with its source taken";
    EXPECT_GT(taken[1], taken[0]) << "the deferred loop's textures are still out during the final filter";
}

namespace
{
// A point light around the camera: drawn as a volume seen from inside (front faces culled, depth test
// greater) while its sphere stays within the far plane, as a quad over its screen rectangle once it
// crosses the far plane too.
class DeferredLightVolumeTest : public DeferredFrameTest
{
protected:
    void SetUp() override
    {
        DeferredFrameTest::SetUp();
        m_Mapper = Produce<ScriptMapper>();
        SetManagerInContext(kScriptMapper, m_Mapper);
        m_Mapper->AddShader(NewShader(R"(Shader "Hidden/Internal-PrePassLighting" {
            SubShader { Pass { Color (1, 1, 1, 1) } } })"),
                            "Hidden/Internal-PrePassLighting");
        CreatePersistentManager();
        CreateBuiltinResourceManager();
        InitializeBuiltinResources();
        for (const BuiltinResourceManager::Resource& row : GetBuiltinResourceManager().GetResources())
        {
            const std::string name = row.name;
            if (row.classID != Mesh::kClassID || (name != "icosphere.fbx" && name != "icosahedron.fbx"))
                continue;
            auto* mesh = static_cast<Mesh*>(
                ProduceObject(Mesh::kClassID, row.cachedInstanceID, kMemBaseObject, kCreateObjectDefault));
            const Vector3f corners[4] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, {0, 0, 1}};
            mesh->SetVertices(corners, 4);
            const uint16_t faces[12] = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
            mesh->SetTriangles(faces, 12, 0, kPrimitiveTriangles, kIndices16Bit);
        }
    }
    void TearDown() override
    {
        SetManagerInContext(kScriptMapper, nullptr);
        DestroySingleObject(m_Mapper);
        DestroyBuiltinResourceManager();
        DeferredFrameTest::TearDown();
        DestroyPersistentManager();
    }

    ScriptMapper* m_Mapper = nullptr;
};

TEST_F(DeferredLightVolumeTest, EnclosingPointLightIsAVolumeFromInsideOrAQuadPastTheFarPlane)
{
    Shader* prePass = NewShader(R"(Shader "Test/PrePass" { SubShader {
        Pass { Tags { "LightMode"="PrepassBase" } Color (0, 0, 1, 1) }
        Pass { Tags { "LightMode"="PrepassFinal" } Color (1, 0, 0, 1) } } })");
    MakeQuadWith(NewMaterial(prePass), Vector3f(0, 0, 10));
    Light& light = AddLight(kLightPoint, Vector3f(0, 0, 1), kLightRenderImportant);
    struct Case
    {
        const char* name;
        float range;
        float far;
        bool quad;
    };
    const Case cases[] = {{"inside, within the far plane", 20.0f, 1000.0f, false},
                          {"inside, past the far plane", 20.0f, 15.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        light.SetRange(c.range);
        Camera& camera = MakeCamera();
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetRenderingPath(kRenderingPathDeferred);
        camera.SetFarClipPlane(c.far);
        RenderCamera(camera);
        // The white lighting pass draws once: through the immediate quad or the volume mesh.
        const std::vector<std::string> draws = frame.Draws();
        const long white = std::count_if(draws.begin(), draws.end(),
                                         [](const std::string& d) { return d.rfind("(1 1 1 1)", 0) == 0; });
        EXPECT_EQ(white, 1) << testing::PrintToString(draws);
        EXPECT_EQ(frame.CountCalls("ImmediateEnd"), c.quad ? 1 : 0);
        // Front faces culled and depth test greater only for the volume seen from inside.
        EXPECT_EQ(frame.CountCalls("CreateRasterState") > 0 &&
                      std::any_of(frame.GetCalls().begin(), frame.GetCalls().end(),
                                  [](const RecordingGfxDevice::Call& call) {
                                      return call.name == "CreateRasterState" && call.arguments.rfind("1,", 0) == 0;
                                  }),
                  !c.quad);
        EXPECT_EQ(std::any_of(frame.GetCalls().begin(), frame.GetCalls().end(),
                              [](const RecordingGfxDevice::Call& call) {
                                  return call.name == "CreateDepthState" && call.arguments == "5, false";
                              }),
                  !c.quad);
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
        camera.GetGameObjectPtr()->SetActive(false);
    }
}
}

namespace
{
// With a shadowed directional main light, the leftover objects that receive shadows and have a forward
// subshader draw their depth through the camera depth shader before the lighting, so that the collected
// shadow covers them too; the others do not. A camera that asks for its depth texture gets every
// leftover's depth, with or without shadows.
TEST_F(DeferredFrameTest, ShadowReceivingLeftoversDrawTheirDepthBeforeTheLighting)
{
    // Native depth textures: the camera draws no depth pass of its own.
    gGraphicsCaps.hasNativeDepthTexture = true;
    ScriptMapper* mapper = Produce<ScriptMapper>();
    SetManagerInContext(kScriptMapper, mapper);
    mapper->AddShader(NewShader(R"(Shader "Hidden/Camera-DepthTexture" {
        SubShader { Tags { "RenderType"="Opaque" } Pass { Color (1, 1, 0, 1) } } })"),
                      "Hidden/Camera-DepthTexture");
    MakeQuadWith(NewMaterial(ColorShader("0, 1, 0, 1", "Tags { \"RenderType\"=\"Opaque\" }")), Vector3f(0, 0, 10));
    MeshRenderer& unshadowed =
        MakeQuadWith(NewMaterial(ColorShader("0, 0, 1, 1", "Tags { \"RenderType\"=\"Opaque\" }")), Vector3f(0, 0, 12));
    unshadowed.SetReceiveShadows(false);
    Light& sun = AddLight(kLightDirectional, Vector3f(0, 0, 0), kLightRenderImportant);
    struct Case
    {
        int shadowType;
        int depthTextureMode;
        std::vector<std::string> depthDraws;
    };
    const Case cases[] = {{1, 0, {"(1 1 0 1)@10"}},
                          {0, 0, {}},
                          {0, Camera::kDepthTextureModeDepth, {"(1 1 0 1)@10", "(1 1 0 1)@12"}},
                          {1, Camera::kDepthTextureModeDepth, {"(1 1 0 1)@10", "(1 1 0 1)@12"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "shadows " << c.shadowType << ", depth texture mode " << c.depthTextureMode);
        sun.SetShadowType(c.shadowType);
        Camera& camera = MakeCamera();
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetRenderingPath(kRenderingPathDeferred);
        camera.SetDepthTextureMode(c.depthTextureMode);
        RenderCamera(camera);
        std::vector<std::string> expected = c.depthDraws;
        expected.insert(expected.end(), {"(0 0 1 1)@12", "(0 1 0 1)@10"});
        EXPECT_EQ(frame.Draws(), expected);
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
        camera.GetGameObjectPtr()->SetActive(false);
    }
    SetManagerInContext(kScriptMapper, nullptr);
    DestroySingleObject(mapper);
}
}
