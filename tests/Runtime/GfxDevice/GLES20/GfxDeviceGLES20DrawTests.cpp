// The OpenGL ES 2.0 device drawing on Mesa: clears, fixed-function and GLSL draws, blending, depth,
// render textures and read-back, compared with the expected pixels.

#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"
#include "tests/Runtime/GfxDevice/GLES20/ScopedGLESCaps.h"

#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Platform/Base/InstallSlot.h"
#include "Runtime/GfxDevice/GLES/TextureIdMapGLES.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"

#include <GLES2/gl2.h>
#include <GLES3/gl3.h>
#include <cstring>

namespace
{
// Each TEST_P below runs twice, once per GLESVersion value, and GLESDeviceName supplies the
// instance names. The TEST_F tests on GLES20DeviceTest run once, for the OpenGL ES 2.0 device
// only. A pixel expectation in a TEST_P therefore has to hold on both devices unless the test asks
// GetParam() which one it has.
INSTANTIATE_TEST_SUITE_P(BothDevices, GLESDevicePixelTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), GLESDeviceName);

const float kRed[4] = {1, 0, 0, 1};
const float kGreen[4] = {0, 1, 0, 1};
const float kBlue[4] = {0, 0, 1, 1};

// The expected values come partly from constants and partly from asking the context itself through
// HasGLExtension, so the test follows what the driver offers instead of one fixed driver version.
TEST_F(GLES20DeviceTest, CapabilitiesDescribeTheMesaContext)
{
    EXPECT_NE(gGraphicsCaps.rendererString, "<unknown>");
    EXPECT_EQ(gGraphicsCaps.shaderLevel, 30);
    EXPECT_EQ(gGraphicsCaps.maxLights, 4);
    // The unit count depends on the driver, so only a range is checked: at least one unit, at most
    // 32.
    EXPECT_GE(gGraphicsCaps.maxTextureUnits, 1);
    EXPECT_LE(gGraphicsCaps.maxTextureUnits, 32);
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[0]);
    EXPECT_TRUE(gGraphicsCaps.hasRenderToTexture);
    // The family is what the renderer string says, not a forced one.
    EXPECT_EQ(gGraphicsCapsGLES.isPowerVR, gGraphicsCaps.rendererString.find("PowerVR") != std::string::npos);
    // Equality checks both directions: the format must be reported when the extension is present
    // and must not be when it is absent.
    EXPECT_EQ(gGraphicsCaps.supportsTextureFormat[30], HasGLExtension("GL_IMG_texture_compression_pvrtc"));
    EXPECT_GE(gGraphicsCapsGLES.maxVertexAttribs, 8);
    EXPECT_EQ(gGraphicsCapsGLES.useClientDynamicGeometry, gGLESWorkarounds.useClientDynamicGeometry);
    // Deferred lighting needs sampled depth and a packed depth-stencil; Mesa's ES 2.0 context has both.
    EXPECT_EQ(gGraphicsCaps.hasDeferredLighting,
              HasGLExtension("GL_OES_packed_depth_stencil") &&
                  (HasGLExtension("GL_OES_depth_texture") || HasGLExtension("GL_GOOGLE_depth_texture")));
    // The comparison above would also pass with both sides false. This line pins the result to
    // true for the context the tests run on.
    EXPECT_TRUE(gGraphicsCaps.hasDeferredLighting);
}

// Two opposite corners are read so that a clear limited to part of the target would show. The
// green value 0.5 becomes 0.5 * 255 = 127.5, expected as 128.
TEST_P(GLESDevicePixelTest, ClearFillsTheTargetWithTheColour)
{
    ClearTo(0.0f, 0.5f, 1.0f, 1.0f);
    ExpectNear(Pixel(0, 0), {0, 128, 255, 255});
    ExpectNear(Pixel(kSize - 1, kSize - 1), {0, 128, 255, 255});
}

// The corners (-1,-1), (3,-1) and (-1,3) make one triangle whose long edge, x + y = 2, passes
// through (1,1). It therefore covers the whole -1..1 square, and one primitive is enough to fill
// the target.
TEST_P(GLESDevicePixelTest, FixedFunctionTriangleTakesTheVertexColours)
{
    ClearTo(0, 0, 0, 1);
    Device().ImmediateBegin(kPrimitiveTriangles);
    // The colour is set once, before the first vertex, and has to hold for all three vertices that
    // follow.
    Device().ImmediateColor(1, 0, 0, 1);
    Device().ImmediateVertex(-1, -1, 0);
    Device().ImmediateVertex(3, -1, 0);
    Device().ImmediateVertex(-1, 3, 0);
    Device().ImmediateEnd();
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
    // Exactly one call and one triangle: the clear before the draw must not be counted as a draw.
    EXPECT_EQ(Device().GetFrameStats().GetDrawStats().calls, 1);
    EXPECT_EQ(Device().GetFrameStats().GetDrawStats().triangles, 1);
}

// The quad spans x -1..0. The world matrix adds 1, so it lands on 0..1, the right half, and the
// left half keeps the black clear colour. If the matrix were ignored the two pixel checks would
// swap.
TEST_P(GLESDevicePixelTest, WorldAndProjectionMatricesPlaceTheGeometry)
{
    ClearTo(0, 0, 0, 1);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1.0f, 0.0f, 0.0f)); // the quad moves to the right half
    Device().SetWorldMatrix(world);
    DrawQuad(-1, -1, 0, 1, 0, kGreen);
    ExpectNear(Pixel(24, 16), {0, 255, 0, 255});
    ExpectNear(Pixel(8, 16), {0, 0, 0, 255});
}

// With source alpha 0.5 the red is 1 * 0.5, about 128, and the blue left from the target is 1 * (1
// - 0.5), about 127. The tolerance of 3 leaves room for rounding in the blend.
TEST_P(GLESDevicePixelTest, AlphaBlendingMixesWithTheTarget)
{
    ClearTo(0, 0, 1, 1);
    GfxBlendState alpha;
    alpha.srcBlend = 5;  // source alpha
    alpha.dstBlend = 10; // one minus source alpha
    // Alpha has its own factors, so the result keeps the source's 0.5, read back as 128. With the
    // colour factors it would be 0.5 * 0.5 + 1 * 0.5 = 0.75, about 191, and the check would fail.
    alpha.srcBlendAlpha = 1;
    alpha.dstBlendAlpha = 0;
    Device().SetBlendState(Device().CreateBlendState(alpha), 0.0f);
    const float halfRed[4] = {1, 0, 0, 0.5f};
    DrawFullQuad(halfRed);
    ExpectNear(Pixel(16, 16), {128, 0, 127, 128}, 3);
}

// The nearer quad is drawn first on purpose. Without a working depth test the later green quad
// would simply cover it, so a red pixel proves the rejection.
TEST_P(GLESDevicePixelTest, DepthTestKeepsTheNearerQuad)
{
    // Null colour and depth handles select the back buffer, together with its own depth.
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    ClearTo(0, 0, 0, 1);
    GfxDepthState less;
    less.depthFunc = kFuncLess;
    // The red quad has to leave its depth behind. Without the write, the green quad would be
    // compared with the cleared depth and would pass.
    less.depthWrite = true;
    Device().SetDepthState(Device().CreateDepthState(less));
    DrawQuad(-1, -1, 1, 1, -0.5f, kRed);  // nearer
    DrawQuad(-1, -1, 1, 1, 0.5f, kGreen); // farther: rejected
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
}

// A "greater" test at a reference of at most 0.01 is left out on the OpenGL ES 2.0 device (a workaround
// the tile-based GPUs want); the OpenGL ES 3.0 device applies it.
TEST_P(GLESDevicePixelTest, AlphaTestDiscardsFragmentsInTheFixedFunctionProgram)
{
    const bool gles3 = GetParam() == host::GLESVersion::kGLES3;
    // Traced through "greater": 0.25 > 0.5 fails and the fragment is dropped; 0.75 > 0.5 passes. 0
    // > 0.005 fails too, so OpenGL ES 3.0 drops it, while the OpenGL ES 2.0 device leaves that
    // test out and draws the quad with alpha 0.
    const struct
    {
        float reference, alpha;
        bool drawn;
    } cases[] = {
        {0.5f, 0.25f, false},
        {0.5f, 0.75f, true},
        {0.005f, 0.0f, !gles3},
    };
    for (const auto& c : cases)
    {
        // Each case starts from opaque black, so a dropped fragment reads back as {0, 0, 0, 255}
        // and cannot be confused with the white of the case before.
        ClearTo(0, 0, 0, 1);
        GfxBlendState test;
        test.alphaTest = kFuncGreater;
        Device().SetBlendState(Device().CreateBlendState(test), c.reference);
        const float color[4] = {1, 1, 1, c.alpha};
        DrawFullQuad(color);
        // Rounds to the nearest byte: 0.75 * 255 + 0.5 = 191.75, cut to 191.
        const int alpha = int(c.alpha * 255.0f + 0.5f);
        ExpectNear(Pixel(16, 16), c.drawn ? std::array<int, 4>{255, 255, 255, alpha} : std::array<int, 4>{0, 0, 0, 255});
    }
}

// One source string holds both stages, split by the VERTEX and FRAGMENT sections. The declaration
// of _Tint stands before them and so belongs to both. The test goes from compiling, through the
// parameters found in the program, to a draw that can only get its colour from the packed uniform
// value.
TEST_P(GLESDevicePixelTest, GlslProgramDrawsWithItsUniformValues)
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
    // The constructor compiles the source and fills the output, so support and parameters can be
    // checked straight away.
    GlslGpuProgramGLES program(source, output);
    ASSERT_TRUE(program.IsSupported());
    ASSERT_TRUE(output.parameters);
    GpuProgramParameters& params = *output.parameters;
    params.MakeReady();
    // Only _Tint counts as a value parameter. The matrix glstate_matrix_mvp is a built-in, found
    // under matrices[0] instead; a uniform that is not in the program would have location -1.
    ASSERT_EQ(params.GetValueParams().size(), 1u);
    EXPECT_GE(params.GetBuiltinParams().matrices[0].location, 0);

    const float tint[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    // The buffer takes its size from the parameters, not from the tint. The copy puts 16 bytes at
    // offset 0, which is right only because _Tint is the single value.
    std::vector<uint8_t> values(size_t(params.GetValueSize()));
    std::memcpy(values.data(), tint, sizeof(tint));
    // The arrays have one slot per shader type and must agree slot by slot: program, parameters
    // and packed values. The one GLSL program carries both stages, so it fills a single slot and
    // the rest stay null.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &program};
    GpuProgramParameters* parameters[kShaderTypeCount] = {nullptr, &params};
    const uint8_t* packed[kShaderTypeCount] = {nullptr, values.data()};
    Device().SetShadersThreadable(nullptr, programs, parameters, packed);
    ClearTo(0, 0, 0, 1);
    // The quad's colour is white, yet cyan is expected: the fragment stage ignores the vertex
    // colour and writes _Tint, so the pixel shows that the uniform arrived.
    DrawFullQuad(kWhite);
    ExpectNear(Pixel(16, 16), {0, 255, 255, 255});
    // While a GLSL program is set, the draw must not have gone through a generated fixed-function
    // program.
    EXPECT_EQ(Device().GetLastFixedFunctionProgram(), nullptr);
    Device().SetShadersThreadable(nullptr, programs, parameters, packed);

    // The program, its parameters and the values live in this test. Empty stages are set before
    // they are destroyed, so the device does not go on using them.
    GpuProgram* none[kShaderTypeCount] = {};
    GpuProgramParameters* noParams[kShaderTypeCount] = {};
    const uint8_t* noValues[kShaderTypeCount] = {};
    Device().SetShadersThreadable(nullptr, none, noParams, noValues);
}

// Only the vertex section is wrong, as it uses an undeclared name; the fragment section is valid.
// One failing stage must be enough to make the whole program unsupported.
TEST_F(GLES20DeviceTest, GlslProgramThatDoesNotCompileIsUnsupportedAndReported)
{
    // The capture has to exist before the program does, because the error is reported while the
    // constructor compiles.
    ConsoleCapture console;
    GpuProgramOutput output;
    GlslGpuProgramGLES program("#ifdef VERTEX\nvoid main() { gl_Position = undefinedThing; }\n#endif\n"
                               "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
                               output);
    EXPECT_FALSE(program.IsSupported());
    EXPECT_GT(console.LinesContaining("GLSL error"), 0);
}

// Making a render texture binds it to set its storage up; a draw made afterwards with the stages set
// before must still sample the texture those stages bound.
TEST_P(GLESDevicePixelTest, MakingARenderTextureKeepsTheBoundTexture)
{
    const TextureID red = GfxDevice::CreateTextureID();
    // 16 texels of 4 bytes give the 64 bytes of a 4x4 red texture.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i)
        pixels.insert(pixels.end(), {255, 0, 0, 255});
    Device().UploadTexture2D(red, kTexDim2D, pixels.data(), int(pixels.size()), 4, 4, 4, 1, 1, 0, 0, 0);
    Device().SetTextureParams(red, kTexDim2D, 0, 1, 1, false, 0);
    UseTextureStage(red, kReplaceTexture, kReplaceTexture);

    struct Case
    {
        const char* name;
        bool depth;
        TextureDimension dimension;
    };
    // The three cases cover a colour 2D, a colour cube and a depth surface, since setting up the
    // storage of any of them could disturb the texture binding.
    for (const Case& c : {Case{"colour 2D", false, kTexDim2D}, Case{"colour cube", false, kTexDimCube},
                          Case{"depth 2D", true, kTexDim2D}})
    {
        SCOPED_TRACE(c.name);
        const TextureID texture = GfxDevice::CreateTextureID();
        RenderSurfaceDesc desc;
        desc.dimension = c.dimension;
        if (c.depth)
            desc.format = 2;
        RenderSurfaceHandle surface = c.depth ? Device().CreateRenderDepthSurface(texture, 8, 8, desc)
                                              : Device().CreateRenderColorSurface(texture, 8, 8, desc);
        ASSERT_NE(surface, nullptr);
        // The target is cleared blue and the quad is white, so red can come only from the texture
        // set before the surface was made. Setting the stage again before this draw would hide the
        // very error the test looks for.
        ClearTo(0, 0, 1, 1);
        DrawFullQuad(kWhite);
        ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
        Device().DestroyRenderSurface(surface);
        Device().DeleteTexture(texture);
        // The stages are set again: destroying a surface may drop the device's state cache.
        UseTextureStage(red, kReplaceTexture, kReplaceTexture);
    }
    Device().DeleteTexture(red);
}

// Renders into an 8x8 texture, then samples that texture while drawing to the back buffer. The two
// halves get different colours, so the check covers the orientation in x as well as the content.
TEST_P(GLESDevicePixelTest, RenderTextureIsSampledInASecondPass)
{
    const TextureID colorTexture = GfxDevice::CreateTextureID();
    RenderSurfaceDesc colorDesc;
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(colorTexture, 8, 8, colorDesc);
    ASSERT_NE(color, nullptr);
    RenderSurfaceDesc depthDesc;
    depthDesc.format = 2;
    // Texture id 0 is passed because nothing samples this depth surface; only the colour surface
    // needs a texture of its own.
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(0, 8, 8, depthDesc);
    ASSERT_NE(depth, nullptr);

    // First pass: the render texture is cleared red, then its left half drawn green.
    Device().SetRenderTargets(1, &color, depth, 0, -1);
    // The viewport does not follow the target here, so the test sets it for each pass: 8x8 for the
    // texture, kSize for the back buffer.
    Device().SetViewport(0, 0, 8, 8);
    // The quad of the first pass has to show its plain vertex colour, so no texture stage may be
    // active.
    DisableTextures();
    ClearTo(1, 0, 0, 1);
    DrawQuad(-1, -1, 0, 1, 0, kGreen);
    EXPECT_EQ(Device().GetActiveRenderColorSurface(0), color);

    // Second pass: the back buffer shows the texture through a replace combiner.
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().SetViewport(0, 0, kSize, kSize);
    ClearTo(0, 0, 0, 1);
    Device().SetTextureParams(colorTexture, kTexDim2D, 0, 1, 1, false, 0);
    // The replace combiner takes colour and alpha from the texture alone, so the white of the quad
    // does not reach the pixel.
    UseTextureStage(colorTexture, kReplaceTexture, kReplaceTexture);
    DrawFullQuad(kWhite);
    ExpectNear(Pixel(4, 16), {0, 255, 0, 255});
    ExpectNear(Pixel(28, 16), {255, 0, 0, 255});

    // Both surfaces are destroyed while the back buffer is the target. Destroying an active target
    // takes another path, with a warning and a switch of target.
    Device().DestroyRenderSurface(color);
    Device().DestroyRenderSurface(depth);
    // DestroyRenderSurface takes the handle by reference and clears it, so the caller is not left
    // with a stale pointer.
    EXPECT_EQ(color, nullptr);
}
} // namespace

namespace
{
const float kFogBlue[4] = {0, 0, 1, 1};

GfxFogParams FullFog()
{
    // Linear fog that ends at depth 0: every fragment at z 0 takes the fog colour.
    GfxFogParams fog;
    fog.mode = kFogLinear;
    std::copy(kFogBlue, kFogBlue + 4, fog.color);
    // The linear factor is (end - z) / (end - start). With -1 and 0 it is (0 - 0) / 1 = 0 at z 0,
    // which leaves nothing of the fragment's own colour.
    fog.start = -1.0f;
    fog.end = 0.0f;
    return fog;
}

// Three draws in order: fixed-function with fog, GLSL with fog, and the same GLSL program with fog
// off. The first two must be pure fog blue although the sources are red and green. The last must
// be green, showing that the fog belongs to the variant and not to the program as a whole.
TEST_P(GLESDevicePixelTest, FogReachesFixedFunctionAndGlslPrograms)
{
    Device().EnableFog(FullFog());
    ClearTo(0, 0, 0, 1);
    DrawFullQuad(kRed);
    ExpectNear(Pixel(16, 16), {0, 0, 255, 255});

    const char* source = "#ifdef VERTEX\n"
                         "attribute highp vec4 _glesVertex;\n"
                         "uniform highp mat4 glstate_matrix_mvp;\n"
                         "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                         "#endif\n"
                         "#ifdef FRAGMENT\n"
                         "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n"
                         "#endif\n";
    GpuProgramOutput output;
    GlslGpuProgramGLES program(source, output);
    ASSERT_TRUE(program.IsSupported());
    // The fog variant is a GL program of its own, and uniform locations are valid for one GL
    // program only. It therefore needs parameters separate from the ones in output.
    GpuProgramParameters fogParams;
    // The call builds the linear-fog variant, fills fogParams and returns the fog mode it
    // achieved. The draw below makes sense only if that is the mode asked for.
    ASSERT_EQ(program.GetFogProgram(kFogLinear, fogParams, output.channels.get()), kFogLinear);
    // GL uses 0 for "no program", so a non-zero name shows that the variant was really linked.
    EXPECT_NE(program.GetGLProgram(kFogLinear), 0u);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &program};
    GpuProgramParameters* parameters[kShaderTypeCount] = {nullptr, &fogParams};
    // The source has no value parameters, only the built-in matrix, so there are no packed values
    // to pass.
    const uint8_t* values[kShaderTypeCount] = {};
    Device().SetShadersThreadable(nullptr, programs, parameters, values);
    ClearTo(0, 0, 0, 1);
    DrawFullQuad(kWhite);
    ExpectNear(Pixel(16, 16), {0, 0, 255, 255});

    Device().DisableFog();
    // With fog off the plain variant is drawn, so its own parameters replace fogParams in the same
    // slot. The stages are then set again for the change to take effect.
    parameters[kShaderVertex] = output.parameters.get();
    Device().SetShadersThreadable(nullptr, programs, parameters, values);
    ClearTo(0, 0, 0, 1);
    DrawFullQuad(kWhite);
    ExpectNear(Pixel(16, 16), {0, 255, 0, 255});
    // As program, fogParams and output are about to go out of scope, the device gets empty stages
    // first.
    GpuProgram* none[kShaderTypeCount] = {};
    GpuProgramParameters* noParams[kShaderTypeCount] = {};
    Device().SetShadersThreadable(nullptr, none, noParams, values);
}

// The first two constants serve the exponential modes and the last two the linear one. For density
// 1 the expected values equal 1 / sqrt(ln 2) = 1.2011224 and 1 / ln 2 = 1.442695.
TEST_F(GLES20DeviceTest, FogConstantsOfEachMode)
{
    float constants[4];
    ComputeFogParamsGLES(2, 0, 0, 1.0f, constants);
    EXPECT_FLOAT_EQ(constants[0], 1.2011224f);
    EXPECT_FLOAT_EQ(constants[1], 1.442695f);
    EXPECT_EQ(constants[2], 0.0f);
    // Start and end are both 5, so end - start is 0. Both linear constants must come out as 0, not
    // as infinity or NaN.
    ComputeFogParamsGLES(1, 5.0f, 5.0f, 0.0f, constants); // empty range: no division
    EXPECT_EQ(constants[2], 0.0f);
    EXPECT_EQ(constants[3], 0.0f);
    // For the range 0..4 the constants are -1 / 4 = -0.25 and 4 / 4 = 1. The factor z * -0.25 + 1
    // is then 1 at z 0 and falls to 0 at z 4.
    ComputeFogParamsGLES(1, 0.0f, 4.0f, 0.0f, constants);
    EXPECT_FLOAT_EQ(constants[2], -0.25f);
    EXPECT_FLOAT_EQ(constants[3], 1.0f);
}

// Only the diffuse colour of the material is not black, so whatever is lit must come from the
// light. The normal (0,0,1) faces straight against the light's travel (0,0,-1), which gives the
// full diffuse term: red, with no green.
TEST_P(GLESDevicePixelTest, DirectionalLightShadesTheMaterial)
{
    const float black[4] = {0, 0, 0, 1};
    const float redDiffuse[4] = {1, 0, 0, 1};
    Device().SetMaterial(black, redDiffuse, black, black, 0.0f);
    Device().SetAmbient(black);
    Device().SetFixedFunctionLighting(true, false, 0);
    GfxVertexLight light;
    light.type = GfxVertexLight::kDirectional;
    light.position = Vector3f(0, 0, -1); // the direction the light travels: onto the quad
    light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1.0f;
    Device().SetLight(0, light);
    // The argument is the first light to switch off: 1 keeps light 0, and 0 further down switches
    // off all of them.
    Device().DisableLights(1);
    ClearTo(0, 0, 0, 1);
    // The normal is set before the quad is drawn and has to hold for its vertices. Without it the
    // angle to the light would be undefined for this test.
    Device().ImmediateNormal(0, 0, 1);
    DrawFullQuad(kWhite);
    const std::array<int, 4> lit = Pixel(16, 16);
    // A threshold is used instead of 255, so small losses of precision in the lighting do not fail
    // the test.
    EXPECT_GT(lit[0], 200);
    EXPECT_EQ(lit[1], 0);

    Device().DisableLights(0); // no lights: emission and ambient only, both black
    ClearTo(0, 0, 0, 1);
    // The quad is white but must come out black: with lighting on, the vertex colour may not stand
    // in for the lit result.
    DrawFullQuad(kWhite);
    ExpectNear(Pixel(16, 16), {0, 0, 0, 255});
}

TEST_P(GLESDevicePixelTest, DepthOnlyTargetClearsDepthButNotColour)
{
    // Both surfaces below use format 1, so a context that does not support it skips the test
    // instead of failing it.
    if (!gGraphicsCaps.supportsRenderTextureFormat[1])
        GTEST_SKIP() << "no depth textures";
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceDesc desc;
    desc.format = 1;
    RenderSurfaceHandle depthOnlyColor = Device().CreateRenderColorSurface(texture, 8, 8, desc);
    ASSERT_NE(depthOnlyColor, nullptr);
    RenderSurfaceDesc depthDesc;
    depthDesc.format = 1;
    // The depth surface is made on the same texture id as the colour surface: the pair has a
    // single depth texture behind it and no colour storage.
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(texture, 8, 8, depthDesc);
    ASSERT_NE(depth, nullptr);
    Device().SetRenderTargets(1, &depthOnlyColor, depth, 0, -1);
    ClearTo(1, 0, 0, 1); // colour is dropped: no GL error from a missing colour buffer
    // glGetError returns a recorded error, so this covers the making and binding of the surfaces
    // as well as the clear.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The back buffer becomes the target first, so neither surface is active when it is destroyed.
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().DestroyRenderSurface(depthOnlyColor);
    Device().DestroyRenderSurface(depth);
}

TEST_P(GLESDevicePixelTest, DestroyingTheActiveTargetFallsBackToTheBackBuffer)
{
    ConsoleCapture console;
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(texture, 8, 8, RenderSurfaceDesc());
    ASSERT_NE(color, nullptr);
    // The destroy call clears color, so its old value is kept for the comparison below. It is only
    // compared as a pointer and must not be used as a surface afterwards.
    RenderSurfaceHandle kept = color;
    Device().SetRenderTargets(1, &color, nullptr, 0, -1);
    ClearTo(0, 1, 0, 1);
    Device().DestroyRenderSurface(color);
    EXPECT_TRUE(console.HasReport("RenderTexture warning: Destroying active render texture. Switching to main context."));
    EXPECT_NE(Device().GetActiveRenderColorSurface(0), kept);
    // The viewport is set to the back buffer's size. Pixel (16, 16) lies outside the destroyed 8x8
    // target, so reading blue there shows that drawing really moved to the back buffer.
    Device().SetViewport(0, 0, kSize, kSize);
    ClearTo(0, 0, 1, 1);
    ExpectNear(Pixel(16, 16), {0, 0, 255, 255});
}

TEST_P(GLESDevicePixelTest, CubeRenderTextureFacesAreRenderable)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceDesc desc;
    desc.dimension = kTexDimCube;
    RenderSurfaceHandle cube = Device().CreateRenderColorSurface(texture, 8, 8, desc);
    ASSERT_NE(cube, nullptr);
    // Cube faces run from 0 to 5. The test takes both ends of that range and also -1 and 7, which
    // lie outside it and must still give a complete framebuffer that can be drawn to.
    for (int face : {-1, 0, 5, 7})
    {
        Device().SetRenderTargets(1, &cube, nullptr, 0, face);
        ClearTo(1, 1, 0, 1);
        // The buffer starts at zero, so a capture that writes nothing fails the check for 255.
        uint8_t rgba[4] = {};
        Device().CaptureScreenshot(0, 0, 1, 1, rgba);
        EXPECT_EQ(rgba[0], 255) << face;
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << face;
    }
    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().DestroyRenderSurface(cube);
}

// Runs the path the player takes: install, create through the slot, then compile through the
// factory. A second device exists beside the fixture's one for most of the test.
TEST_F(GLES20DeviceTest, FactoryMakesTheDeviceThroughTheCreationSlot)
{
    // Both slots are emptied for this test, so the device and the program below can come only from
    // what InstallGfxDeviceGLES20 puts there.
    ScopedInstall<GfxDeviceFactory> noFactory(gGfxDeviceGLES20Factory, nullptr);
    ScopedInstall<GpuProgramBackEnds> noBackEnds(gGpuProgramBackEnds, nullptr);
    InstallGfxDeviceGLES20();
    std::unique_ptr<GfxDevice> second(CreateGfxDevice(kGfxRendererOpenGLES20));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetRenderer(), kGfxRendererOpenGLES20);
    GpuProgramOutput output;
    std::unique_ptr<GpuProgram> program(
        CreateGpuProgram("!!GLES\n#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n"
                         "#endif\n#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
                         kGfxRendererOpenGLES20, output));
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetKind(), GpuProgram::kKindGLSL);
    EXPECT_TRUE(program->IsSupported());
    second.reset();
    // Making the second device may have changed which device is current, so the fixture's own is
    // set again once the second is gone. The program is destroyed after this point, at the end of
    // the scope.
    SetGfxDevice(m_Device.get());
}

// Plain string functions, so no device is needed. The section runs from just after "#ifdef VERTEX"
// to just before its own "#endif", which is why the result starts with a newline. The nested "#if
// A" must be counted, or the section would end at the inner "#endif" and lose v2.
TEST(GlslSections, SectionsAreSplitAtTheirMatchingEndif)
{
    std::string rest;
    const std::string text = "common\n#ifdef VERTEX\nv1\n#if A\nnested\n#endif\nv2\n#endif\nafter\n";
    EXPECT_EQ(ExtractShaderSection("VERTEX", text, &rest), "\nv1\n#if A\nnested\n#endif\nv2\n");
    // The rest is the text with the section, its opening line and its closing line removed, so
    // "common" and "after" become neighbours.
    EXPECT_EQ(rest, "common\nafter\n");
    std::string untouched = "keep";
    // If the section does not exist, the result is empty and the rest string is left as it was,
    // not overwritten with the input.
    EXPECT_EQ(ExtractShaderSection("FRAGMENT", text, &untouched), "");
    EXPECT_EQ(untouched, "keep");
    // A section that never ends counts as not found. A null pointer is allowed when the caller
    // does not want the rest.
    EXPECT_EQ(ExtractShaderSection("VERTEX", "#ifdef VERTEX\nno end\n", nullptr), "");
    // The precision statement has to come after the #version and #extension lines: GLSL ES wants
    // #version first and #extension before any ordinary statement.
    EXPECT_EQ(InsertFragmentPrecision("#version 100\n#extension GL_OES_standard_derivatives : enable\nvoid main(){}", false),
              "#version 100\n#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\nvoid main(){}");
}
} // namespace

namespace
{
// Copies the current target into a texture, clears the target, and draws the copy back mirrored.
// Because the blue half must change sides, pixels left over from the first draw cannot pass for a
// good copy.
TEST_P(GLESDevicePixelTest, GrabCopiesTheTargetIntoARenderTexture)
{
    ClearTo(0, 0, 0, 1);
    DrawQuad(-1, -1, 0, 1, 0, kBlue); // left half blue
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle grab = Device().CreateRenderColorSurface(texture, kSize, kSize, RenderSurfaceDesc());
    ASSERT_NE(grab, nullptr);
    Device().GrabIntoRenderTexture(grab, nullptr, 0, 0, kSize, kSize);

    // Drawn back mirrored through the texture matrix: the blue half appears on the right.
    ClearTo(0, 0, 0, 1);
    Device().SetTextureParams(texture, kTexDim2D, 0, 1, 1, false, 0);
    UseTextureStage(texture, kReplaceTexture, kReplaceTexture);
    Matrix4x4f mirror;
    mirror.SetIdentity();
    // The matrix is stored by columns, so element 0 scales u and element 12 is added to it: u
    // becomes 1 - u. A pixel at u 0.9 reads the copy at 0.1, inside the blue half.
    mirror.m_Data[0] = -1.0f;
    mirror.m_Data[12] = 1.0f;
    Device().SetTextureTransform(0, kTexDim2D, 0, false, mirror.m_Data);
    DrawFullQuad(kWhite);
    ExpectNear(Pixel(28, 16), {0, 0, 255, 255});
    ExpectNear(Pixel(4, 16), {0, 0, 0, 255});
    Device().DestroyRenderSurface(grab);
}

// The APPLE multisample extension over the context's own multisampled renderbuffers and blit, which do
// what its two entry points do.
int gAppleResolves = 0;
// The resolve entry point takes no arguments, so the test has to store the side length of the
// square target here before any resolve happens.
int gAppleResolveSize = 0;
void AppleStorageMultisample(unsigned target, int samples, unsigned format, int width, int height)
{
    glRenderbufferStorageMultisample(target, samples, format, width, height);
}
// Counts the call and copies from the framebuffer bound for reading to the one bound for drawing.
// The device must have bound both beforehand, as it must for the real extension.
void AppleResolve()
{
    ++gAppleResolves;
    // Source and destination rectangles are the same because OpenGL ES 3.0 allows a blit from a
    // multisampled buffer only without scaling or offset.
    glBlitFramebuffer(0, 0, gAppleResolveSize, gAppleResolveSize, 0, 0, gAppleResolveSize, gAppleResolveSize,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// Draws into a multisampled target and takes its content out in four ways: an explicit resolve, a
// grab of the whole, a grab of a part, and a readback. gAppleResolves is compared after each step,
// so a path that resolves twice, or not at all, is found where it happens.
TEST_F(GLES20DeviceTest, MultisampledTargetsResolveIntoTexturesForResolvesAndGrabs)
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // The comparison covers the 11 characters of "OpenGL ES 3", so any 3.x version passes. The
    // null check comes first because glGetString may return null.
    if (version == nullptr || std::strncmp(version, "OpenGL ES 3", 11) != 0)
        GTEST_SKIP() << "the stand-in for the APPLE extension needs OpenGL ES 3 entry points";
    ScopedGLESCaps caps;
    // The function table is global, so it is copied here and put back by the last line of the
    // test.
    const GLExtensionFunctionsGLES savedFunctions = gGLESFunctions;
    // The flags and pointers are set together so that the APPLE route is the only one left: the
    // other two multisample entry points are null and their capability is off.
    gGraphicsCapsGLES.hasAppleMultisample = gGraphicsCapsGLES.hasMultisample = true;
    gGraphicsCapsGLES.hasMultisampledRenderToTexture = false;
    gGraphicsCapsGLES.maxSamples = 4;
    gGLESFunctions.renderbufferStorageMultisample = nullptr;
    gGLESFunctions.framebufferTexture2DMultisample = nullptr;
    gGLESFunctions.renderbufferStorageMultisampleApple = &AppleStorageMultisample;
    gGLESFunctions.resolveMultisampleFramebufferApple = &AppleResolve;
    // The counter is a global and would otherwise keep the count of an earlier run.
    gAppleResolves = 0;
    gAppleResolveSize = kSize;

    RenderSurfaceDesc multisampled;
    multisampled.samples = 4;
    RenderSurfaceHandle source = Device().CreateRenderColorSurface(0, kSize, kSize, multisampled);
    ASSERT_NE(source, nullptr);
    GLint samples = 0;
    // The query works on the renderbuffer bound at this moment, so it relies on the creation just
    // above having left its own bound. A driver may round the sample count, hence the check for
    // more than 1 and not for 4.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    EXPECT_GT(samples, 1);
    // The multisampled surface becomes the active target, which the grabs and the readback below
    // take as their source.
    Device().SetRenderTargets(1, &source, nullptr, 0, -1);
    ClearTo(0, 0, 0, 1);
    DrawQuad(-1, -1, 0, 1, 0, kBlue); // left half blue

    const TextureID resolvedTexture = GfxDevice::CreateTextureID(), grabTexture = GfxDevice::CreateTextureID(),
                    partTexture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle resolved = Device().CreateRenderColorSurface(resolvedTexture, kSize, kSize, RenderSurfaceDesc());
    RenderSurfaceHandle grab = Device().CreateRenderColorSurface(grabTexture, kSize, kSize, RenderSurfaceDesc());
    RenderSurfaceHandle part = Device().CreateRenderColorSurface(partTexture, kSize, kSize, RenderSurfaceDesc());
    Device().ResolveColorSurface(source, resolved);
    EXPECT_EQ(gAppleResolves, 1);
    // The whole target is resolved straight into the grab; a part goes through a resolved copy, which
    // is gone afterwards.
    Device().GrabIntoRenderTexture(grab, nullptr, 0, 0, kSize, kSize);
    EXPECT_EQ(gAppleResolves, 2);
    // The number of texture names is noted before the partial grab, so a temporary texture that is
    // not released shows up as a higher count afterwards.
    const size_t texturesBefore = Device().GetContextState().TextureNames().GetCount();
    // Only the left half is copied, so the right half of partTexture has no defined content.
    Device().GrabIntoRenderTexture(part, nullptr, 0, 0, kSize / 2, kSize);
    EXPECT_EQ(gAppleResolves, 3);
    EXPECT_EQ(Device().GetContextState().TextureNames().GetCount(), texturesBefore);
    // A readback reads a resolved copy, not the multisampled buffer.
    std::vector<uint8_t> read(size_t(kSize) * kSize * 4, 7);
    // The image works directly on the memory of read, with kSize * 4 bytes per row, so the result
    // is checked there. The fill value 7 differs from the 0 and 255 expected, which exposes bytes
    // that were not written.
    ImageReference image(kTexFormatRGBA32, kSize, kSize, kSize * 4, read.data());
    ASSERT_TRUE(Device().ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
    EXPECT_EQ(gAppleResolves, 4);
    EXPECT_EQ(Device().GetContextState().TextureNames().GetCount(), texturesBefore);
    // The offset is that of pixel (4, 16): 16 full rows plus 4 pixels, times 4 bytes. It lies in
    // the blue left half.
    ExpectNear({read[4 * (16 * kSize + 4)], read[4 * (16 * kSize + 4) + 1], read[4 * (16 * kSize + 4) + 2],
                read[4 * (16 * kSize + 4) + 3]},
               {0, 0, 255, 255});
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Here the array is given but its handle is null. That has to mean the back buffer, just like
    // passing no array.
    RenderSurfaceHandle backBuffer = nullptr;
    Device().SetRenderTargets(1, &backBuffer, nullptr, 0, -1);
    for (const TextureID texture : {resolvedTexture, grabTexture, partTexture})
    {
        ClearTo(0, 0, 0, 1);
        Device().SetTextureParams(texture, kTexDim2D, 0, 1, 1, false, 0);
        UseTextureStage(texture, kReplaceTexture, kReplaceTexture);
        DrawFullQuad(kWhite);
        ExpectNear(Pixel(4, 16), {0, 0, 255, 255});
        // The right half is black in the two full copies. The partial one is left out, as its
        // right half was not grabbed.
        if (texture != partTexture)
            ExpectNear(Pixel(28, 16), {0, 0, 0, 255});
        // No stage may still point at these textures when their surfaces are destroyed below.
        DisableTextures();
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The loop variable is a copy, so only the copy is cleared by the destroy call. The four names
    // above keep their old values and must not be used after this.
    for (RenderSurfaceHandle surface : {source, resolved, grab, part})
        Device().DestroyRenderSurface(surface);
    gGLESFunctions = savedFunctions;
}

// Object-space texture-coordinate generation reads the position: the coordinate input of the unit is fed
// from the position channel, whatever texture coordinates the mesh has.
TEST_P(GLESDevicePixelTest, GeneratedTextureCoordinatesComeFromThePosition)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    // Two texels, red on the left and blue on the right, so the colour tells which end of u was
    // sampled.
    const uint8_t redThenBlue[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    Device().UploadTexture2D(texture, kTexDim2D, redThenBlue, 8, 2, 1, 4, 1, 1, 0, 0, 0);
    Device().SetTextureParams(texture, kTexDim2D, 0, 1, 1, false, 0);
    UseTextureStage(texture, kReplaceTexture, kReplaceTexture);
    Matrix4x4f toUnit; // object x in -1..1 becomes u in 0..1
    toUnit.SetIdentity();
    // u = 0.5 * x + 0.5: x -1 gives 0, x 0 gives 0.5 and x 1 gives 1. Elements 12 and 13 hold the
    // offsets for u and v.
    toUnit.m_Data[0] = toUnit.m_Data[5] = 0.5f;
    toUnit.m_Data[12] = toUnit.m_Data[13] = 0.5f;
    Device().SetTextureTransform(0, kTexDim2D, 2, false, toUnit.m_Data);

    struct Vertex
    {
        float x, y, z, u, v;
    };
    // All four vertices have u 0.9, which would make the whole quad blue. A red left side is
    // possible only if the coordinate comes from the position.
    const Vertex quad[4] = {{-1, -1, 0, 0.9f, 0.5f}, {-1, 1, 0, 0.9f, 0.5f}, {1, 1, 0, 0.9f, 0.5f}, {1, -1, 0, 0.9f, 0.5f}};
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    VertexBufferData data;
    data.channels[kChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    // The texture coordinate starts after x, y and z, 3 * 4 = 12 bytes into the vertex. The stride
    // below is 5 * 4 = 20 bytes.
    data.channels[kChannelTexCoord0] = ChannelInfo{0, 12, kChannelFormatFloat, 2};
    // The mask names the channels this stream carries, and it has to agree with the channel
    // entries above.
    data.streams[0].channelMask = (1u << kChannelVertex) | (1u << kChannelTexCoord0);
    data.streams[0].stride = sizeof(Vertex);
    data.data = reinterpret_cast<const uint8_t*>(quad);
    data.dataSize = sizeof(quad);
    data.vertexCount = 4;
    VBO* buffer = Device().CreateVBO();
    buffer->SetVertexData(data);
    IndexBufferData indices;
    indices.indices = triangles;
    indices.count = 6;
    buffer->SetIndexData(indices);
    ChannelAssignments channels;
    channels.Bind(kChannelVertex, kVertexCompVertex);
    // The mesh's own coordinate is bound to the unit as usual. Generation has to replace this
    // binding while drawing.
    channels.Bind(kChannelTexCoord0, kVertexCompTexCoord0);

    ClearTo(0, 0, 0, 1);
    buffer->Draw(channels, 0, 6, kPrimitiveTriangles, 0, 4);
    ExpectNear(Pixel(4, 16), {255, 0, 0, 255});
    ExpectNear(Pixel(28, 16), {0, 0, 255, 255});
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Device().DeleteVBO(buffer);
}

// Follows one buffer through losing its data and getting it back, first by a direct reset and then
// through HandleInvalidState with different platform answers. A buffer counts as lost until
// SetVertexData is called again.
TEST_F(GLES20DeviceTest, LostContextMakesBuffersAskForTheirData)
{
    VBO* buffer = Device().CreateVBO();
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    VertexBufferData data;
    data.channels[kChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    data.streams[0].channelMask = 1;
    data.streams[0].stride = 12;
    data.data = reinterpret_cast<const uint8_t*>(positions);
    data.dataSize = sizeof(positions);
    data.vertexCount = 3;
    buffer->SetVertexData(data);
    EXPECT_FALSE(buffer->HasLostVertexBuffer());
    Device().ResetDynamicResources();
    EXPECT_TRUE(buffer->HasLostVertexBuffer());
    buffer->SetVertexData(data);
    EXPECT_FALSE(buffer->HasLostVertexBuffer());
    // Without the platform's answer, and with a platform that reports no reset, the buffers keep their
    // data; a reported reset loses it; a surface the platform cannot restore leaves the frame invalid.
    EXPECT_TRUE(Device().HandleInvalidState());
    EXPECT_FALSE(buffer->HasLostVertexBuffer());
    {
        // The lambda writes false to the flag and returns the negation of that, true: the check
        // succeeded and there was no reset. The inner scopes keep each answer from reaching the
        // next step.
        const ScopedInstall<PlatformCheckGfxDeviceResetFunction> kept(
            gPlatformCheckGfxDeviceResetGLES, [](bool* reset) { return !(*reset = false); });
        EXPECT_TRUE(Device().HandleInvalidState());
        EXPECT_FALSE(buffer->HasLostVertexBuffer());
    }
    {
        // The assignment is also the return value, so the check succeeds and reports a reset.
        const ScopedInstall<PlatformCheckGfxDeviceResetFunction> lost(
            gPlatformCheckGfxDeviceResetGLES, [](bool* reset) { return *reset = true; });
        EXPECT_TRUE(Device().HandleInvalidState());
        EXPECT_TRUE(buffer->HasLostVertexBuffer());
    }
    {
        // Returning false means the platform could not answer, and the flag stays unwritten. Only
        // the result of HandleInvalidState is checked, because the buffer is already lost from the
        // step before.
        const ScopedInstall<PlatformCheckGfxDeviceResetFunction> failing(gPlatformCheckGfxDeviceResetGLES,
                                                                          [](bool*) { return false; });
        EXPECT_FALSE(Device().HandleInvalidState());
    }
    Device().DeleteVBO(buffer);
}
} // namespace

namespace
{
// The clear at the start of a frame is put off until the back buffer is first used. Red is drawn
// before the frame so that black can come only from that clear. Green drawn inside the frame must
// survive the second read.
TEST_P(GLESDevicePixelTest, FrameStartClearsTheBackBufferOnFirstUse)
{
    ClearTo(1, 0, 0, 1);
    EXPECT_FALSE(Device().IsInsideFrame());
    Device().BeginFrame();
    EXPECT_TRUE(Device().IsInsideFrame());
    ExpectNear(Pixel(16, 16), {0, 0, 0, 255}); // the read binds the target, which clears it first
    ClearTo(0, 1, 0, 1);
    ExpectNear(Pixel(16, 16), {0, 255, 0, 255}); // and only once
    Device().EndFrame();
    EXPECT_FALSE(Device().IsInsideFrame());
}
} // namespace

namespace
{
// A framebuffer the shell would own: an 8x8 colour texture and a depth renderbuffer.
struct ShellFramebuffer
{
    GLuint framebuffer = 0, texture = 0, depth = 0;
    ShellFramebuffer()
    {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 8, 8);
        // The device keeps its own idea of which framebuffer is bound, so the earlier binding is
        // put back once the attachments are made. The texture and renderbuffer bindings are left
        // changed.
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    }
    ~ShellFramebuffer()
    {
        // The destructor runs at the end of a test, after the device's records of these objects
        // have been destroyed. It needs the same context to be current.
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &depth);
        glDeleteTextures(1, &texture);
    }
    // Reads through GL and not through the device, so the result shows what is really in the
    // shell's framebuffer, whichever target the device has active. The previous binding is
    // restored afterwards.
    std::array<int, 4> Pixel(int x, int y) const
    {
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
};

// Follows the ownership of framebuffers: registered ones belong to the shell and are only
// forgotten, while those the cache makes for new pairs of surfaces are deleted along with a
// surface they use.
TEST_P(GLESDevicePixelTest, DisplaySurfacesRenderIntoTheShellsFramebuffers)
{
    ShellFramebuffer display;
    RenderSurfaceHandle color = Device().CreateDisplayColorSurface(nullptr, display.texture, 0, 8, 8, true, 1, true);
    RenderSurfaceHandle depth = Device().CreateDisplayDepthSurface(nullptr, 0, display.depth, 8, 8, false, 1, true);
    // Registration ties this pair of surfaces to the shell's framebuffer. It comes before
    // InitBackBuffer so that the first draw already finds it.
    Device().RegisterFramebufferForSurfaces(color, depth, display.framebuffer);
    Device().InitBackBuffer(color, depth);
    Device().SetViewport(0, 0, 8, 8);
    DrawFullQuad(kGreen);
    ExpectNear(display.Pixel(4, 4), {0, 255, 0, 255});
    EXPECT_EQ(Device().GetBackBufferWidth(), 8);

    // An offscreen display target that is not the back buffer, drawn into through its own framebuffer.
    ShellFramebuffer offscreen;
    const size_t cachedBefore = Device().GetCachedFramebufferCount();
    RenderSurfaceHandle target = Device().CreateDisplayColorSurface(nullptr, offscreen.texture, 0, 8, 8, true, 1, false);
    Device().RegisterFramebufferForSurfaces(target, nullptr, offscreen.framebuffer);
    // Exactly one more entry: registering must not also create a framebuffer of the cache's own.
    EXPECT_EQ(Device().GetCachedFramebufferCount(), cachedBefore + 1);
    Device().SetRenderTargets(1, &target, nullptr, 0, -1);
    ClearTo(0, 0, 1, 1);
    ExpectNear(offscreen.Pixel(4, 4), {0, 0, 255, 255});
    // The first display must keep its green, which shows that the clear went to the offscreen
    // target alone.
    ExpectNear(display.Pixel(4, 4), {0, 255, 0, 255});
    // A pair the shell never registered gets a framebuffer of the cache's own.
    Device().SetRenderTargets(1, &target, depth, 0, -1);
    ClearTo(1, 0, 0, 1);
    GLint made = 0;
    // The binding is asked for after the clear, since by then the device must have bound the
    // framebuffer for the new pair.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &made);
    ASSERT_NE(GLuint(made), offscreen.framebuffer);
    ASSERT_NE(GLuint(made), display.framebuffer);
    ExpectNear(offscreen.Pixel(4, 4), {255, 0, 0, 255});

    // The target is replaced first, so the record destroyed next is not the active one.
    Device().SetRenderTargets(1, &color, depth, 0, -1);
    Device().DestroyDisplaySurface(target);
    // The destroyed record leaves the cache (a later record at its address must not find the old
    // framebuffers); the cache's own framebuffer goes with it, the shell's stays (checked below).
    EXPECT_EQ(Device().GetCachedFramebufferCount(), cachedBefore);
    // GL answers false for a deleted name, so this shows that the cache really deleted its
    // framebuffer and did not just drop the entry.
    EXPECT_FALSE(glIsFramebuffer(GLuint(made)));
    Device().DestroyDisplaySurface(color);
    Device().DestroyDisplaySurface(depth);
    // The shell's objects are still there.
    EXPECT_TRUE(glIsFramebuffer(offscreen.framebuffer));
    EXPECT_TRUE(glIsTexture(display.texture));
}

// The framebuffer is registered for a colour and depth pair, but the target is then set with
// colour alone. The lookup has to find the shell's framebuffer all the same, and not make another
// one over its texture.
TEST_P(GLESDevicePixelTest, ColourWithoutDepthRendersIntoTheShellsRegisteredFramebuffer)
{
    ShellFramebuffer offscreen;
    RenderSurfaceHandle color = Device().CreateDisplayColorSurface(nullptr, offscreen.texture, 0, 8, 8, true, 1, false);
    RenderSurfaceHandle depth = Device().CreateDisplayDepthSurface(nullptr, 0, offscreen.depth, 8, 8, false, 1, false);
    Device().RegisterFramebufferForSurfaces(color, depth, offscreen.framebuffer);
    const size_t cachedBefore = Device().GetCachedFramebufferCount();

    Device().SetRenderTargets(1, &color, nullptr, 0, -1);
    Device().SetViewport(0, 0, 8, 8);
    ClearTo(1, 0, 1, 1);
    GLint bound = 0;
    // The clear has already run, so this is the framebuffer that received it.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), offscreen.framebuffer) << "a framebuffer of the cache's own over the shell's texture";
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    ExpectNear(offscreen.Pixel(3, 3), {255, 0, 255, 255});

    Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
    Device().DestroyDisplaySurface(color);
    Device().DestroyDisplaySurface(depth);
    // The starting count already included the registered pair, so the number may fall below it but
    // must not rise.
    EXPECT_LE(Device().GetCachedFramebufferCount(), cachedBefore);
    EXPECT_TRUE(glIsFramebuffer(offscreen.framebuffer));
}

// The view turns: the shell makes its buffers anew in the device's context, binding its own target texture
// on the active unit and then none, and refreshes the device's records in place. A texture the device
// had bound before must be bound again for the next draw, not skipped as still bound.
TEST_P(GLESDevicePixelTest, ATextureDrawnBeforeTheDisplayBuffersAreMadeAnewIsBoundAgain)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    std::vector<uint8_t> green;
    for (int i = 0; i < 16; ++i)
        green.insert(green.end(), {0, 255, 0, 255});
    Device().UploadTexture2D(texture, kTexDim2D, green.data(), int(green.size()), 4, 4, 4, 1, 1, 0, 0, 0);
    Device().SetTextureParams(texture, kTexDim2D, 0, 1, 1, false, 0);

    ShellFramebuffer portrait;
    RenderSurfaceHandle color = Device().CreateDisplayColorSurface(nullptr, portrait.texture, 0, 8, 8, true, 1, true);
    RenderSurfaceHandle depth = Device().CreateDisplayDepthSurface(nullptr, 0, portrait.depth, 8, 8, false, 1, true);
    Device().RegisterFramebufferForSurfaces(color, depth, portrait.framebuffer);
    Device().InitBackBuffer(color, depth);
    Device().SetViewport(0, 0, 8, 8);
    UseTextureStage(texture, kReplaceTexture, kReplaceTexture);
    // Red is the clear colour, so green can come only from the sampled texture.
    ClearTo(1, 0, 0, 1);
    DrawFullQuad(kWhite);
    {
        SCOPED_TRACE("before the buffers are made anew");
        ExpectNear(portrait.Pixel(4, 4), {0, 255, 0, 255});
    }

    // The constructor binds the new target texture on the active unit, and the next line then
    // binds none. From here on GL no longer has the texture bound that the device last set.
    ShellFramebuffer landscape;
    glBindTexture(GL_TEXTURE_2D, 0);
    // Passing the existing record refreshes it with the new GL objects instead of making another
    // one.
    color = Device().CreateDisplayColorSurface(color, landscape.texture, 0, 8, 8, true, 1, true);
    depth = Device().CreateDisplayDepthSurface(depth, 0, landscape.depth, 8, 8, false, 1, true);
    Device().RegisterFramebufferForSurfaces(color, depth, landscape.framebuffer);
    Device().SetBackBufferSurfaces(color, depth);
    glBindFramebuffer(GL_FRAMEBUFFER, landscape.framebuffer); // as the shell does after handing them over
    Device().SetViewport(0, 0, 8, 8);
    // Same texture, same stage as before. If the device still took it as bound and skipped the
    // call, the draw would sample no texture and the green would not appear.
    UseTextureStage(texture, kReplaceTexture, kReplaceTexture);
    ClearTo(1, 0, 0, 1);
    DrawFullQuad(kWhite);
    ExpectNear(landscape.Pixel(4, 4), {0, 255, 0, 255});

    // The records go first; the shell's GL objects are deleted afterwards by the destructors at
    // the end of the scope.
    Device().DestroyDisplaySurface(color);
    Device().DestroyDisplaySurface(depth);
    Device().DeleteTexture(texture);
}
} // namespace

// The default render-texture format is the active colour target's while the device renders into that
// format, else 0; the back buffer answers the default framebuffer's.
TEST_P(GLESDevicePixelTest, DefaultRenderTextureFormatFollowsTheActiveTarget)
{
    // A null handle and the back buffer's own colour surface must give the same answer, which
    // serves as the reference for the loop.
    const int backBuffer = Device().GetRenderSurfaceFormatGLES(nullptr);
    EXPECT_EQ(Device().GetRenderSurfaceFormatGLES(Device().GetBackBufferColorSurface()), backBuffer);
    for (const int format : {0, 2, 4})
    {
        SCOPED_TRACE(format);
        if (!gGraphicsCaps.supportsRenderTextureFormat[format])
            continue;  // no target of it can be made
        const TextureID texture = GfxDevice::CreateTextureID();
        RenderSurfaceDesc desc;
        desc.format = format;
        RenderSurfaceHandle color = Device().CreateRenderColorSurface(texture, 8, 8, desc);
        ASSERT_NE(color, nullptr);
        EXPECT_EQ(Device().GetRenderSurfaceFormatGLES(color), format);
        Device().SetRenderTargets(1, &color, nullptr, 0, -1);
        // While a render texture is active, its own format is the default for new ones.
        EXPECT_EQ(Device().GetDefaultRTFormat(), format);
        Device().SetRenderTargets(1, nullptr, nullptr, 0, -1);
        // The default framebuffer may have a format that no render texture can be made in. The
        // default is then 0, so that it can still be used to create one.
        EXPECT_EQ(Device().GetDefaultRTFormat(), gGraphicsCaps.supportsRenderTextureFormat[backBuffer] ? backBuffer : 0);
        Device().DestroyRenderSurface(color);
        Device().DeleteTexture(texture);
    }
}
