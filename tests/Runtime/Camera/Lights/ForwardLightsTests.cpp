#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Lights/ForwardLights.h"
#include "Runtime/Camera/Lights/Light.h"

#include <gtest/gtest.h>

namespace
{
// One quad ahead of a camera, lit by the lights a test adds; the block is computed from the camera's cull.
class ForwardLightsTest : public CameraSceneTest
{
protected:
    ForwardLightsBlock Compute(ForwardLightsOptions options)
    {
        Camera& camera = MakeCamera();
        MakeQuad(Vector3f(0, 0, 10));
        camera.Cull(results);
        EXPECT_EQ(results.nodes.size(), 1u);
        const int start = results.perObjectLightOffsets[0];
        const int count = results.perObjectLightOffsets[1] - start;
        ForwardLightsBlock block;
        ComputeForwardLights(block, results.perObjectLightIndices.data() + start, count, results.activeLights,
                             results.nodes[0], options);
        return block;
    }
    CullResults results;
};

TEST_F(ForwardLightsTest, NoLightsLeaveOnlyTheAmbientTerm)
{
    ForwardLightsOptions options;
    options.ambient = ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f);
    const ForwardLightsBlock block = Compute(options);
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
    options.maxPixelLights = 0;
    const ForwardLightsBlock block = Compute(options);
    EXPECT_EQ(block.pixelLightCount, 2);
    EXPECT_EQ(block.vertexLightCount, 0);
}

TEST_F(ForwardLightsTest, BeyondFourVertexLightsTheRestGoToTheCoefficients)
{
    for (int i = 0; i < 6; ++i)
        AddLight(kLightPoint, Vector3f(float(i) - 2.5f, 1, 10));
    ForwardLightsOptions options;
    options.maxPixelLights = 0;
    const ForwardLightsBlock block = Compute(options);
    EXPECT_EQ(block.pixelLightCount, 0);
    EXPECT_EQ(block.vertexLightCount, 4);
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
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(block.sh[i], 0.0f);
}

TEST_F(ForwardLightsTest, VertexLitObjectsTakeAtMostEightLights)
{
    for (int i = 0; i < 12; ++i)
        AddLight(kLightPoint, Vector3f(float(i % 4) - 1.5f, float(i / 4) - 1.0f, 10));
    ForwardLightsOptions options;
    options.vertexLitOnly = true;
    const ForwardLightsBlock block = Compute(options);
    EXPECT_EQ(block.vertexLightCount, 8);
    EXPECT_EQ(block.lights.size(), 8u);
}
}
