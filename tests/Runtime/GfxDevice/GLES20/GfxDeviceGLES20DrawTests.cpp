// The OpenGL ES 2.0 device drawing on Mesa: clears, fixed-function and GLSL draws, blending, depth,
// render textures and read-back, compared with the expected pixels.

#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"

#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GLES/TextureIdMapGLES.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"

#include <GLES2/gl2.h>
#include <cstring>

namespace
{
testing::Environment* const gKeepGLDriverLoaded = testing::AddGlobalTestEnvironment(new KeepGLDriverLoaded);

const float kRed[4] = {1, 0, 0, 1};
const float kGreen[4] = {0, 1, 0, 1};
const float kBlue[4] = {0, 0, 1, 1};
const float kWhite[4] = {1, 1, 1, 1};

TEST_F(GLES20DeviceTest, CapabilitiesDescribeTheMesaContext)
{
    EXPECT_NE(gGraphicsCaps.rendererString, "<unknown>");
    EXPECT_EQ(gGraphicsCaps.shaderLevel, 30);
    EXPECT_EQ(gGraphicsCaps.maxLights, 4);
    EXPECT_GE(gGraphicsCaps.maxTextureUnits, 1);
    EXPECT_LE(gGraphicsCaps.maxTextureUnits, 32);
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[0]);
    EXPECT_TRUE(gGraphicsCaps.hasRenderToTexture);
    // The family is what the renderer string says, not a forced one.
    EXPECT_EQ(gGraphicsCapsGLES.isPowerVR, gGraphicsCaps.rendererString.find("PowerVR") != std::string::npos);
    EXPECT_EQ(gGraphicsCaps.supportsTextureFormat[30], HasGLExtension("GL_IMG_texture_compression_pvrtc"));
    EXPECT_GE(gGraphicsCapsGLES.maxVertexAttribs, 8);
    EXPECT_EQ(gGraphicsCapsGLES.useClientDynamicGeometry, gGLESWorkarounds.useClientDynamicGeometry);
}

TEST_F(GLES20DeviceTest, ClearFillsTheTargetWithTheColour)
{
    ClearTo(0.0f, 0.5f, 1.0f, 1.0f);
    ExpectNear(Pixel(0, 0), {0, 128, 255, 255});
    ExpectNear(Pixel(kSize - 1, kSize - 1), {0, 128, 255, 255});
}

TEST_F(GLES20DeviceTest, FixedFunctionTriangleTakesTheVertexColours)
{
    ClearTo(0, 0, 0, 1);
    Device().ImmediateBegin(kPrimitiveTriangles);
    Device().ImmediateColor(1, 0, 0, 1);
    Device().ImmediateVertex(-1, -1, 0);
    Device().ImmediateVertex(3, -1, 0);
    Device().ImmediateVertex(-1, 3, 0);
    Device().ImmediateEnd();
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
    EXPECT_EQ(Device().GetFrameStats().GetDrawStats().calls, 1);
    EXPECT_EQ(Device().GetFrameStats().GetDrawStats().triangles, 1);
}

TEST_F(GLES20DeviceTest, WorldAndProjectionMatricesPlaceTheGeometry)
{
    ClearTo(0, 0, 0, 1);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1.0f, 0.0f, 0.0f)); // the quad moves to the right half
    Device().SetWorldMatrix(world);
    DrawQuad(-1, -1, 0, 1, 0, kGreen);
    ExpectNear(Pixel(24, 16), {0, 255, 0, 255});
    ExpectNear(Pixel(8, 16), {0, 0, 0, 255});
}

TEST_F(GLES20DeviceTest, AlphaBlendingMixesWithTheTarget)
{
    ClearTo(0, 0, 1, 1);
    GfxBlendState alpha;
    alpha.srcBlend = 5;  // source alpha
    alpha.dstBlend = 10; // one minus source alpha
    alpha.srcBlendAlpha = 1;
    alpha.dstBlendAlpha = 0;
    Device().SetBlendState(Device().CreateBlendState(alpha), 0.0f);
    const float halfRed[4] = {1, 0, 0, 0.5f};
    DrawFullQuad(halfRed);
    ExpectNear(Pixel(16, 16), {128, 0, 127, 128}, 3);
}

TEST_F(GLES20DeviceTest, DepthTestKeepsTheNearerQuad)
{
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    ClearTo(0, 0, 0, 1);
    GfxDepthState less;
    less.depthFunc = kFuncLess;
    less.depthWrite = true;
    Device().SetDepthState(Device().CreateDepthState(less));
    DrawQuad(-1, -1, 1, 1, -0.5f, kRed);  // nearer
    DrawQuad(-1, -1, 1, 1, 0.5f, kGreen); // farther: rejected
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
}

TEST_F(GLES20DeviceTest, AlphaTestDiscardsFragmentsInTheFixedFunctionProgram)
{
    ClearTo(0, 0, 0, 1);
    GfxBlendState test;
    test.alphaTest = kFuncGreater;
    Device().SetBlendState(Device().CreateBlendState(test), 0.5f);
    const float faint[4] = {1, 1, 1, 0.25f};
    DrawFullQuad(faint);
    ExpectNear(Pixel(16, 16), {0, 0, 0, 255});
    const float strong[4] = {1, 1, 1, 0.75f};
    DrawFullQuad(strong);
    ExpectNear(Pixel(16, 16), {255, 255, 255, 191});
}

TEST_F(GLES20DeviceTest, GlslProgramDrawsWithItsUniformValues)
{
    const char* source = "uniform lowp vec4 _Tint;\n"
                         "#ifdef VERTEX\n"
                         "attribute highp vec4 _glesVertex;\n"
                         "uniform highp mat4 glstate_matrix_mvp;\n"
                         "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                         "#endif\n"
                         "#ifdef FRAGMENT\n"
                         "void main() { gl_FragColor = _Tint; }\n"
                         "#endif\n";
    GpuProgramOutput output;
    GlslGpuProgramGLES program(source, output);
    ASSERT_TRUE(program.IsSupported());
    ASSERT_TRUE(output.parameters);
    GpuProgramParameters& params = *output.parameters;
    params.MakeReady();
    ASSERT_EQ(params.GetValueParams().size(), 1u);
    EXPECT_GE(params.GetBuiltinParams().matrices[0].location, 0);

    const float tint[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    std::vector<uint8_t> values(size_t(params.GetValueSize()));
    std::memcpy(values.data(), tint, sizeof(tint));
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &program};
    GpuProgramParameters* parameters[kShaderTypeCount] = {nullptr, &params};
    const uint8_t* packed[kShaderTypeCount] = {nullptr, values.data()};
    Device().SetShadersThreadable(nullptr, programs, parameters, packed);
    ClearTo(0, 0, 0, 1);
    DrawFullQuad(kWhite);
    ExpectNear(Pixel(16, 16), {0, 255, 255, 255});
    EXPECT_EQ(Device().GetLastFixedFunctionProgram(), nullptr);
    Device().SetShadersThreadable(nullptr, programs, parameters, packed);

    GpuProgram* none[kShaderTypeCount] = {};
    GpuProgramParameters* noParams[kShaderTypeCount] = {};
    const uint8_t* noValues[kShaderTypeCount] = {};
    Device().SetShadersThreadable(nullptr, none, noParams, noValues);
}

TEST_F(GLES20DeviceTest, GlslProgramThatDoesNotCompileIsUnsupportedAndReported)
{
    ConsoleCapture console;
    GpuProgramOutput output;
    GlslGpuProgramGLES program("#ifdef VERTEX\nvoid main() { gl_Position = undefinedThing; }\n#endif\n"
                               "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
                               output);
    EXPECT_FALSE(program.IsSupported());
    EXPECT_GT(console.LinesContaining("GLSL error"), 0);
}

TEST_F(GLES20DeviceTest, RenderTextureIsSampledInASecondPass)
{
    const TextureID colorTexture = GfxDevice::CreateTextureID();
    RenderSurfaceDesc colorDesc;
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(colorTexture, 8, 8, colorDesc);
    ASSERT_NE(color, nullptr);
    RenderSurfaceDesc depthDesc;
    depthDesc.format = 2;
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(0, 8, 8, depthDesc);
    ASSERT_NE(depth, nullptr);

    // First pass: the render texture is cleared red, then its left half drawn green.
    Device().SetRenderTargets(1, &color, depth, 0, -1);
    Device().SetViewport(0, 0, 8, 8);
    DisableTextures();
    ClearTo(1, 0, 0, 1);
    DrawQuad(-1, -1, 0, 1, 0, kGreen);
    EXPECT_EQ(Device().GetActiveRenderColorSurface(0), color);

    // Second pass: the back buffer shows the texture through a replace combiner.
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().SetViewport(0, 0, kSize, kSize);
    ClearTo(0, 0, 0, 1);
    Device().SetTextureParams(colorTexture, kTexDim2D, 0, 1, 1, false, 0);
    UseTextureStage(colorTexture, kReplaceTexture, kReplaceTexture);
    DrawFullQuad(kWhite);
    ExpectNear(Pixel(4, 16), {0, 255, 0, 255});
    ExpectNear(Pixel(28, 16), {255, 0, 0, 255});

    Device().DestroyRenderSurface(color);
    Device().DestroyRenderSurface(depth);
    EXPECT_EQ(color, nullptr);
}
} // namespace
