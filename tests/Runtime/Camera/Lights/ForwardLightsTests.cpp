/*
 * Checks how the lights around one object are shared out between a main light, pixel lights,
 * vertex lights and 27 ambient and probe coefficients, and how lights then reach the device. Most
 * tests add lights, set the options and call Compute, which culls the scene and hands the quad's
 * slice of the light list to ComputeForwardLights. The probe test culls for itself in every case,
 * because culling and the block calculation must both see the changed settings. The last two tests
 * skip culling and read back what the setup functions left in the recording device.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Lights/ForwardLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Rendering/RenderLoops/LightSetup.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Camera/Lights/LightProbes.h"
#include "Runtime/Camera/Settings/LightmapSettings.h"

#include <gtest/gtest.h>

namespace
{
// One quad ahead of a camera, lit by the lights a test adds; the block is computed from the camera's cull.
class ForwardLightsTest : public CameraSceneTest
{
protected:
    // Lights have to be in the scene before this call, since the cull happens here. It also makes
    // a camera and a quad, so a second call in the same test would break the expectation of a
    // single node.
    ForwardLightsBlock Compute(ForwardLightsOptions options)
    {
        Camera& camera = MakeCamera();
        MakeQuad(Vector3f(0, 0, 10));
        camera.Cull(results);
        EXPECT_EQ(results.nodes.size(), 1u);
        // The lights of node i are the indices from offsets[i] up to but not including offsets[i +
        // 1], so even one node needs two offsets. Offsets of 0 and 6 give start 0 and count 6.
        const int start = results.perObjectLightOffsets[0];
        const int count = results.perObjectLightOffsets[1] - start;
        ForwardLightsBlock block;
        ComputeForwardLights(block, results.perObjectLightIndices.data() + start, count, results.activeLights,
                             results.nodes[0], options);
        return block;
    }
    // Kept in the fixture so that the nodes and active lights outlive the returned block, and so
    // that a test can compute a second block from the same cull.
    CullResults results;
};

TEST_F(ForwardLightsTest, NoLightsLeaveOnlyTheAmbientTerm)
{
    ForwardLightsOptions options;
    options.ambient = ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f);
    const ForwardLightsBlock block = Compute(options);
    // The first three coefficients hold red, green and blue of the constant term: red is 0.2 *
    // 3.5449078, about 0.709. The loop below shows that ambient reaches none of the other 24.
    EXPECT_NEAR(block.sh[0], 0.2f * 3.5449078f, 1e-5f);
    EXPECT_NEAR(block.sh[2], 0.6f * 3.5449078f, 1e-5f);
    for (int i = 3; i < 27; ++i)
        EXPECT_EQ(block.sh[i], 0.0f);
    EXPECT_EQ(block.mainLight, nullptr);
    EXPECT_EQ(block.pixelLightCount, 0);
    EXPECT_EQ(block.vertexLightCount, 0);
    EXPECT_EQ(block.lastPixelLightFade, 1.0f);
    EXPECT_EQ(block.lastVertexLightFade, 1.0f);
}

TEST_F(ForwardLightsTest, ImportantLightsArePixelLightsWhateverTheBudget)
{
    AddLight(kLightPoint, Vector3f(0, 1, 10), kLightRenderImportant);
    AddLight(kLightPoint, Vector3f(0, -1, 10), kLightRenderImportant);
    ForwardLightsOptions options;
    // With a budget of 0, the two pixel lights can come from nothing but their importance.
    options.maxPixelLights = 0;
    const ForwardLightsBlock block = Compute(options);
    EXPECT_EQ(block.pixelLightCount, 2);
    EXPECT_EQ(block.vertexLightCount, 0);
}

TEST_F(ForwardLightsTest, BeyondFourVertexLightsTheRestGoToTheCoefficients)
{
    // The lights run from x = -2.5 to 2.5, one unit above the quad's centre. The end ones are
    // about 2.69 away and the middle pair about 1.12, which gives the lights different strengths
    // at the object.
    for (int i = 0; i < 6; ++i)
        AddLight(kLightPoint, Vector3f(float(i) - 2.5f, 1, 10));
    ForwardLightsOptions options;
    options.maxPixelLights = 0;
    const ForwardLightsBlock block = Compute(options);
    EXPECT_EQ(block.pixelLightCount, 0);
    EXPECT_EQ(block.vertexLightCount, 4);
    // The list has entries for the four vertex lights; lights folded into the coefficients get
    // none.
    EXPECT_EQ(block.lights.size(), 4u);
    EXPECT_GT(block.sh[0], 0.0f);  // the two weakest lights, over an ambient of 0
}

TEST_F(ForwardLightsTest, DirectionalLightBecomesTheMainLightAndLightmappedObjectsGetNoVertexLights)
{
    Light& sun = AddLight(kLightDirectional, Vector3f(0, 0, 0));
    for (int i = 0; i < 3; ++i)
        AddLight(kLightPoint, Vector3f(float(i) - 1.0f, 1, 10));
    ForwardLightsOptions options;
    options.maxPixelLights = 1;
    options.isLightmapped = true;
    const ForwardLightsBlock block = Compute(options);
    ASSERT_NE(block.mainLight, nullptr);
    EXPECT_EQ(block.mainLight->light, &sun);
    EXPECT_EQ(block.pixelLightCount, 1);
    EXPECT_EQ(block.vertexLightCount, 0);
    // Zero coefficients show that the point lights are dropped for a lightmapped object, not moved
    // here as surplus vertex lights are.
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(block.sh[i], 0.0f);
}

TEST_F(ForwardLightsTest, VertexLitObjectsTakeAtMostEightLights)
{
    // A grid of four columns and three rows around the quad: light 5 lands at x = -0.5, y = 0.
    for (int i = 0; i < 12; ++i)
        AddLight(kLightPoint, Vector3f(float(i % 4) - 1.5f, float(i / 4) - 1.0f, 10));
    ForwardLightsOptions options;
    options.vertexLitOnly = true;
    const ForwardLightsBlock block = Compute(options);
    EXPECT_EQ(block.vertexLightCount, 8);
    EXPECT_EQ(block.lights.size(), 8u);

    // A device with fewer fixed-function light slots takes only as many.
    const int savedSlots = gGraphicsCaps.maxLights;
    gGraphicsCaps.maxLights = 3;
    // Reuses the cull made by Compute, so the slot limit is the one thing that differs between the
    // two blocks.
    ForwardLightsBlock fewer;
    const int start = results.perObjectLightOffsets[0];
    ComputeForwardLights(fewer, results.perObjectLightIndices.data() + start, results.perObjectLightOffsets[1] - start,
                         results.activeLights, results.nodes[0], options);
    // The caps are global, so they are put back before the checks and later tests see the real
    // value.
    gGraphicsCaps.maxLights = savedSlots;
    EXPECT_EQ(fewer.vertexLightCount, 3);
    EXPECT_EQ(fewer.lights.size(), 3u);
}

// A probe set whose four probes all hold the same record: any lookup blends to that record, since the
// weights of a cell always sum to one.
LightProbes& MakeUniformProbes(LightProbes* probes, float value)
{
    LightProbeCoefficients record;
    // Each coefficient gets its own value, so a swapped or shifted index shows up. For a value of
    // 0.5 they run from 0.5 to 13.5.
    for (int i = 0; i < 27; ++i)
        record.sh[i] = value * float(i + 1);
    Tetrahedron cell;
    for (int k = 0; k < 4; ++k)
        cell.indices[k] = k, cell.neighbors[k] = -1;
    // Probe 3 is the origin and the edges from it are the unit axes, so the inverse edge matrix is
    // the identity. A point at (0, 0, 10) gets weights 0, 0, 10 and -9, which still sum to one.
    for (int row = 0; row < 3; ++row)
        cell.matrix.Get(row, row) = 1.0f;
    probes->SetData({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, std::vector<LightProbeCoefficients>(4, record),
                    {cell}, std::vector<Vector3f>(4, Vector3f(1, 1, 1)));
    return *probes;
}

TEST_F(ForwardLightsTest, ProbeLitObjectsAddTheProbeBlend)
{
    LightProbes& probes = MakeUniformProbes(Produce<LightProbes>(), 0.5f);
    // Culling reads the level's set to drop baked lights from probe-lit objects.
    auto* settings = Produce<LightmapSettings>();
    // The same set travels two ways: culling finds it through these settings, while
    // ComputeForwardLights gets it from the options.
    settings->SetLightProbesReference(PPtr<Object>(probes.GetInstanceID()));
    SetManagerInContext(kLightmapSettings, settings);
    struct Case
    {
        bool usesProbes;
        bool bakedSun;
        bool dualLightmaps;
        bool expectProbes;
        bool expectMainLight;
    } cases[] = {
        {true, false, false, true, true},
        // A baked-only sun is already in the probes: it is not the main light, unless dual lightmaps.
        {true, true, false, true, false},
        {true, true, true, true, true},
        {false, true, false, false, true},
    };
    // The scene is built once and the cases change its flags, so every case needs a new cull
    // before its block.
    Camera& camera = MakeCamera();
    MeshRenderer& quad = MakeQuad(Vector3f(0, 0, 10));
    Light& sun = AddLight(kLightDirectional, Vector3f(0, 0, 0));
    for (const Case& c : cases)
    {
        quad.SetUseLightProbes(c.usesProbes);
        sun.SetActuallyLightmapped(c.bakedSun);
        settings->SetLightmapsMode(LightmapSettings::kDualLightmaps);
        // This flag and the one in the options must agree, or culling and the light block would
        // treat the baked sun differently.
        settings->SetUseDualLightmapsInForward(c.dualLightmaps);
        CullResults cull;
        camera.Cull(cull);
        ASSERT_EQ(cull.nodes.size(), 1u);
        const int start = cull.perObjectLightOffsets[0];
        const int count = cull.perObjectLightOffsets[1] - start;
        ForwardLightsOptions options;
        options.ambient = ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f);
        options.dualLightmaps = c.dualLightmaps;
        options.lightProbes = &probes;
        ForwardLightsBlock block;
        ComputeForwardLights(block, cull.perObjectLightIndices.data() + start, count, cull.activeLights,
                             cull.nodes[0], options);
        EXPECT_EQ(block.mainLight != nullptr, c.expectMainLight) << c.usesProbes << c.bakedSun << c.dualLightmaps;
        const float ambient[3] = {0.1f, 0.2f, 0.3f};
        for (int i = 0; i < 27; ++i)
        {
            // For i = 1 with probes this is 0.2 * 3.5449078 + 0.5 * 2, about 1.709; for i = 3
            // there is no ambient part and the result is 2.
            const float base = i < 3 ? ambient[i] * 3.5449078f : 0.0f;
            EXPECT_NEAR(block.sh[i], base + (c.expectProbes ? 0.5f * float(i + 1) : 0.0f), 1e-3f) << i;
        }
        // The lookup stores the cell it ended in on the renderer, and this set has just cell 0.
        if (c.usesProbes)
            EXPECT_EQ(quad.GetLightProbeSearchHint(), 0);
    }

    // The vertex-lit path draws no probes: a probe-lit object keeps the baked-only sun in its lights.
    quad.SetUseLightProbes(true);
    sun.SetActuallyLightmapped(true);
    settings->SetUseDualLightmapsInForward(false);
    for (int path : {kRenderingPathForward, kRenderingPathVertexLit})
    {
        camera.SetRenderingPath(path);
        CullResults cull;
        camera.Cull(cull);
        ASSERT_EQ(cull.nodes.size(), 1u);
        // The offset difference is the quad's light count: the forward path drops the baked sun,
        // leaving 0, and the vertex-lit path keeps it.
        EXPECT_EQ(cull.perObjectLightOffsets[1] - cull.perObjectLightOffsets[0], path == kRenderingPathVertexLit ? 1 : 0)
            << path;
    }
    // Clears the context so that it does not keep pointing at this test's settings.
    SetManagerInContext(kLightmapSettings, nullptr);
}

// An added light's "_LightMatrix0" is the light's own matrix; a directional light without a cookie
// writes none and leaves what was there.
TEST_F(ForwardLightsTest, AddedLightsWriteTheirLightMatrixExceptADirectionalLightWithoutCookie)
{
    int index = -1;
    ASSERT_TRUE(GetBuiltinMatrixParamIndexByName("_LightMatrix0", index));
    // A scale of 7 matches no matrix expected here, so finding it afterwards means nothing was
    // written.
    Matrix4x4f marker;
    marker.SetScale(Vector3f(7.0f, 7.0f, 7.0f));
    struct Case
    {
        int type;
        bool written;
    };
    for (const Case& c : {Case{kLightDirectional, false}, Case{kLightPoint, true}, Case{kLightSpot, true}})
    {
        Light& light = AddLight(c.type, Vector3f(0, 0, 5));
        light.SetRange(4.0f);
        // Set again for every light, or a matrix written by the previous case would hide a missing
        // write.
        device.GetBuiltinParamValues().SetMatrixParam(index, marker);
        ActiveLight active;
        active.light = &light;
        SetupForwardAddLight(active, 1.0f, device);
        const Matrix4x4f& written = device.GetBuiltinParamValues().GetMatrixParam(index);
        // Both sides are booleans: the marker must survive exactly when the case expects no write.
        EXPECT_EQ(written.Get(0, 0) == 7.0f, !c.written) << c.type;
        if (c.type == kLightPoint)
            EXPECT_FLOAT_EQ(written.Get(0, 0), 0.25f) << "1 / range";
    }
}

// Vertex lights go to the device slot of their place in the list, through the light's own record; an
// entry without a light leaves its slot out rather than moving the later lights down.
TEST_F(ForwardLightsTest, VertexLightsTakeTheSlotOfTheirPlace)
{
    Light& first = AddLight(kLightPoint, Vector3f(0, 0, 5));
    Light& second = AddLight(kLightDirectional, Vector3f(0, 0, 5));
    ActiveLight a, none, b;
    a.light = &first;
    a.fade = 0.5f;
    b.light = &second;
    const ActiveLight* lights[] = {&a, &none, &b};
    // Discards calls recorded earlier, leaving those of SetupVertexLights to be examined.
    device.ClearCalls();
    SetupVertexLights(3, lights, device);
    std::vector<std::string> slots;
    for (const RecordingGfxDevice::Call& call : device.GetCalls())
        if (call.name == "SetLight")
            slots.push_back(call.arguments);
    // Each string is the slot followed by the light type. Slot 1 belongs to the empty entry and is
    // skipped, so the directional light stays in slot 2.
    EXPECT_EQ(slots, (std::vector<std::string>{"0, " + std::to_string(kLightPoint),
                                               "2, " + std::to_string(kLightDirectional)}));
    // The argument is the length of the list, 3, not the 2 lights that were set; starting at 2
    // would hit the slot the directional light uses.
    EXPECT_EQ(device.LastArguments("DisableLights"), "3");
}
}
