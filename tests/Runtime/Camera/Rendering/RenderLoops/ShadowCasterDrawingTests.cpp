/*
 * Checks three stages of shadow drawing on a recording device: gathering casters and drawing them
 * into a cascade, filling the built-in shader values for receivers and cascades, and sorting
 * receivers for the collector pass. The first test runs a whole chain, from camera culling through
 * shadow cull data, culling planes and visible lists to the collected casters and their draws,
 * each step feeding the next. The other two build most of their input by hand, so that the
 * expected values follow from constants in the test.
 */
#include "tests/Runtime/Camera/Rendering/RenderLoops/FrameTestSupport.h"

#include "Runtime/Camera/Rendering/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/Rendering/RenderLoops/ShadowCasterDrawing.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"

#include <gtest/gtest.h>

namespace
{
// A base pass in red and a caster pass in blue; the other shader has no caster pass.
const char* const kCasterShader = R"(Shader "Test/Caster" { SubShader {
    Pass { Tags { "LightMode"="ForwardBase" } Color (1, 0, 0, 1) }
    Pass { Tags { "LightMode"="ShadowCaster" } Color (0, 0, 1, 1) } } })";
const char* const kNoCasterShader = R"(Shader "Test/NoCaster" { SubShader {
    Pass { Tags { "LightMode"="ForwardBase" } Color (0, 1, 0, 1) } } })";

class ShadowCasterDrawingTest : public FrameTest
{
};
}

TEST_F(ShadowCasterDrawingTest, CastersWithCasterPassesAreCollectedAndDrawnInOneBatch)
{
    // The casting quads share one material so that they can be drawn together. The quads at z 20
    // and 15 are there to be left out, one because of its shader, the other because of its
    // renderer's setting.
    Material* caster = NewMaterial(NewShader(kCasterShader));
    Material* plain = NewMaterial(NewShader(kNoCasterShader));
    MakeQuadWith(caster, Vector3f(0, 0, 30));
    MakeQuadWith(plain, Vector3f(0, 0, 20));
    MakeQuadWith(caster, Vector3f(0, 0, 10));
    MeshRenderer& offCasting = MakeQuadWith(caster, Vector3f(0, 0, 15));
    offCasting.SetCastShadows(false);
    Camera& camera = MakeCamera();
    CullResults results;
    camera.Cull(results);
    ASSERT_TRUE(results.valid);
    ShadowCullData data;
    SetupShadowCullData(MakeShadowCameraView(camera), 50.0f, 0, &results.parameters, data);

    // A light shining down +z from behind the camera sees all of them.
    ShadowCasterContext context;
    context.data = &data;
    std::vector<int> visible[kCullListCount];
    Vector3f corners[8];
    // The corners come from the matrix in data, so SetupShadowCullData has to run before the
    // planes are built.
    GetFrustumCorners(data.shadowClipToWorld, corners);
    ShadowCasterPlanes planes;
    BuildShadowCasterCullingPlanes(data.shadowPlanes, corners, kShadowLightDirectional, Vector3f(0, 0, 1), 0, planes);
    // Fills the index lists that CollectShadowCasters reads next, so culling has to come first.
    CullShadowCasterLists(planes, context, results.parameters, visible);

    ShadowReceiverBounds casterBounds;
    std::vector<ShadowCasterPass> passes;
    std::vector<ShadowCasterData> casters;
    CollectShadowCasters(true, data, visible, casterBounds, passes, casters);
    ASSERT_EQ(casters.size(), 2u);  // the plain shader has no caster pass, one renderer casts none
    EXPECT_EQ(passes.size(), 2u);
    EXPECT_FALSE(casterBounds.IsEmpty());
    // The bounds run exactly from the nearest caster at 10 to the farthest at 30. The two quads
    // left out lie between them, so only the count above shows that they are missing.
    EXPECT_FLOAT_EQ(casterBounds.minimum.z, 10.0f);
    EXPECT_FLOAT_EQ(casterBounds.maximum.z, 30.0f);

    frame.Reset();
    // The return value counts casters, not draw calls: two casters here, although a single draw is
    // recorded.
    EXPECT_EQ(RenderShadowCasters(0, casters, passes, data), 2);
    // Same material and mesh: the caster pass (blue) is set once and both quads draw as one batch.
    EXPECT_EQ(frame.Draws(), std::vector<std::string>{"(0 0 1 1)@0"});
    EXPECT_EQ(frame.GetFrameStats().GetDrawStats().shadowCasters, 2);

    // A caster whose mask lacks the cascade's bit is not drawn into it.
    casters[0].cascadeMask = 2;
    // Mask 2 has only bit 1 set, so cascade 0 finds no caster while cascade 1 draws both.
    casters[1].cascadeMask = 2;
    frame.Reset();
    EXPECT_EQ(RenderShadowCasters(0, casters, passes, data), 0);
    EXPECT_TRUE(frame.Draws().empty());
    EXPECT_EQ(RenderShadowCasters(1, casters, passes, data), 2);
}

TEST_F(ShadowCasterDrawingTest, ReceiverAndCascadeValues)
{
    Camera& camera = MakeCamera();
    ShadowCullData data;
    // This test culls nothing, so there are no culling parameters to pass.
    SetupShadowCullData(MakeShadowCameraView(camera), 50.0f, 0, nullptr, data);
    Light& light = AddLight(kLightPoint, Vector3f(1, 2, 3));
    light.SetRange(4.0f);
    ShadowSettings settings;
    settings.m_Strength = 0.75f;
    light.SetShadowSettings(settings);
    Matrix4x4f worldToShadow;
    worldToShadow.SetTranslate(Vector3f(7, 8, 9));

    // Looks a built-in vector up by name. An unknown name fails the test and yields a default
    // vector, so the index -1 never reaches the parameter table.
    auto vector = [this](const char* name) {
        int index = -1;
        EXPECT_TRUE(GetBuiltinParamIndexByName(name, index)) << name;
        return index >= 0 ? frame.GetBuiltinParamValues().GetVectorParam(index) : Vector4f();
    };
    auto matrix = [this](const char* name) {
        int index = -1;
        EXPECT_TRUE(GetBuiltinMatrixParamIndexByName(name, index)) << name;
        return index >= 0 ? frame.GetBuiltinParamValues().GetMatrixParam(index) : Matrix4x4f();
    };

    // Runs the same setup with and without zeroFade; of the values checked, only the z of the
    // shadow data is expected to differ.
    for (bool zeroFade : {false, true})
    {
        SetupShadowReceiverValues(data, light, 512, 256, worldToShadow, zeroFade);
        EXPECT_FLOAT_EQ(matrix("_World2Shadow").Get(0, 3), 7.0f);
        // The w component is one over the range, 1 / 4 = 0.25.
        EXPECT_FLOAT_EQ(vector("_LightPositionRange").w, 0.25f);
        EXPECT_FLOAT_EQ(vector("_LightPositionRange").y, 2.0f);
        const Vector4f shadowData = vector("_LightShadowData");
        // Stored as one minus the strength: 1 - 0.75 = 0.25.
        EXPECT_FLOAT_EQ(shadowData.x, 0.25f);
        EXPECT_FLOAT_EQ(shadowData.z, zeroFade ? 0.0f : 0.1f);
        EXPECT_FLOAT_EQ(vector("vorna_LightmapFade").w, shadowData.w);
        // The offsets are half a texel, x scaled by the map's width of 512 and y by its height of
        // 256. Unequal sizes would reveal swapped axes.
        EXPECT_FLOAT_EQ(vector("_ShadowOffsets0").x, -0.5f / 512.0f);
        EXPECT_FLOAT_EQ(vector("_ShadowOffsets3").y, 0.5f / 256.0f);
        EXPECT_FLOAT_EQ(vector("vorna_ShadowFadeCenterAndType").w, 0.0f);
    }

    Matrix4x4f matrices[4];
    for (int i = 0; i < 4; ++i)
        matrices[i].SetTranslate(Vector3f(float(i), 0, 0));
    // Five borders delimit four cascades: cascade i runs from splits[i] to splits[i + 1]. The
    // first near value is therefore 0.3 and the last far value 50.
    const float splits[5] = {0.3f, 3.0f, 10.0f, 23.0f, 50.0f};
    ShadowCascadeSphere spheres[4];
    // Each sphere gets a different centre, so a value written to the wrong cascade would show.
    for (int i = 0; i < 4; ++i)
        spheres[i] = {Vector3f(0, 0, float(i)), float(i + 1)};
    SetCascadeShaderParams(matrices, splits, spheres);
    EXPECT_FLOAT_EQ(matrix("_World2Shadow3").Get(0, 3), 3.0f);
    EXPECT_FLOAT_EQ(vector("_LightSplitsNear").x, 0.3f);
    EXPECT_FLOAT_EQ(vector("_LightSplitsFar").w, 50.0f);
    EXPECT_FLOAT_EQ(vector("vorna_ShadowSplitSpheres2").z, 2.0f);
    EXPECT_FLOAT_EQ(vector("vorna_ShadowSplitSqRadii").w, 4.0f);
}

namespace
{
const char* const kCollectorShader = R"(Shader "Test/Collector" { SubShader {
    Pass { Tags { "LightMode"="ForwardBase" } Color (1, 0, 0, 1) }
    Pass { Tags { "LightMode"="ShadowCollector" } Color (1, 1, 1, 1) } } })";
const char* const kOtherCollectorShader = R"(Shader "Test/OtherCollector" { SubShader {
    Pass { Tags { "LightMode"="ForwardBase" } Color (0, 1, 0, 1) }
    Pass { Tags { "LightMode"="ShadowCollector" } Color (0.5, 0.5, 0.5, 1) } } })";
}

// The receivers in shadow range whose shader has a collector pass get keys ordered by material key, then
// depth; the others and indices outside the list are skipped.
TEST_F(ShadowCasterDrawingTest, CollectorsSortByMaterialThenDepth)
{
    Material* collector = NewMaterial(NewShader(kCollectorShader));
    Material* other = NewMaterial(NewShader(kOtherCollectorShader));
    Material* plain = NewMaterial(NewShader(kNoCasterShader));
    struct Placed
    {
        Material* material;
        float z;
    } placed[] = {{collector, 30.0f}, {plain, 5.0f}, {other, 20.0f}, {collector, 10.0f}, {other, 40.0f}};
    // Sized once up front, because each object keeps a pointer to its node and a later
    // reallocation would leave it dangling.
    std::vector<VisibleNode> nodes(std::size(placed));
    std::vector<RenderObjectData> objects(std::size(placed));
    for (size_t i = 0; i < std::size(placed); ++i)
    {
        MeshRenderer& renderer = MakeQuadWith(placed[i].material, Vector3f(0, 0, placed[i].z));
        nodes[i].renderer = &renderer;
        nodes[i].transformInfo = renderer.GetTransformInfo();
        // The nodes do not come from a culling run, so their world bounds are filled in here from
        // the quad's position.
        nodes[i].transformInfo.worldAABB = AABB(Vector3f(0, 0, placed[i].z), Vector3f(0.5f, 0.5f, 0.0f));
        objects[i].material = placed[i].material;
        objects[i].shader = placed[i].material->GetShader();
        objects[i].visibleNode = &nodes[i];
    }
    Camera& camera = MakeCamera();
    // Index 1 is the plain material without a collector pass, and 7 and -1 lie outside the five
    // objects, which leaves four keys.
    const std::vector<int> collectors = {0, 1, 2, 3, 4, 7, -1};
    std::vector<ShadowCasterKey> keys;
    ASSERT_EQ(SortShadowCollectors(objects, collectors, camera.GetWorldToClipMatrix(), keys), 4u);
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LE(keys[i - 1].key, keys[i].key);
    // Each material's two objects next to each other, the nearer first.
    std::vector<int> order;
    for (const ShadowCasterKey& key : keys)
        order.push_back(key.index);
    // The upper 32 bits of a key hold the material's collector hash. Which hash is smaller is not
    // fixed, so either material may come first, but within each the nearer object must lead: 3 (z
    // 10) before 0 (z 30), and 2 (z 20) before 4 (z 40).
    const bool collectorFirst = (keys[0].key >> 32) == uint32_t(collector->GetShadowCollectorHash());
    EXPECT_EQ(order, collectorFirst ? (std::vector<int>{3, 0, 2, 4}) : (std::vector<int>{2, 4, 3, 0}));
}
