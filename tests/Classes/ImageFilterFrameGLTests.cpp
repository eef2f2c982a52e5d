// A camera's image filters on the OpenGL ES devices (Mesa, headless): two filters, each a blit through a
// material of its own, post-process what the camera drew, and the back buffer's pixels are read back.

#include "tests/Classes/GLFrameTestSupport.h"

#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/Rendering/ImageFilters.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "tests/support/GLTestSupport.h"
#include "VornaTestPaths.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <optional>

namespace
{
// A shader that draws its source texture through a fragment expression of `texel`.
std::string FilterShader(const std::string& name, const std::string& expression)
{
    const std::string vertex = "#ifdef VERTEX\n"
                               "ATTR highp vec4 _glesVertex;\n"
                               "ATTR highp vec4 _glesMultiTexCoord0;\n"
                               "uniform highp mat4 glstate_matrix_mvp;\n"
                               "VOUT highp vec2 uv;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; uv = _glesMultiTexCoord0.xy; }\n"
                               "#endif\n";
    auto program = [&](const std::string& attr, const std::string& vout, const std::string& fragment) {
        std::string text = vertex;
        for (auto [from, to] : {std::pair{std::string("ATTR"), attr}, std::pair{std::string("VOUT"), vout}})
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
                text.replace(at, from.size(), to);
        return text + "#ifdef FRAGMENT\n" + fragment + "#endif\n";
    };
    const std::string gles = program("attribute", "varying",
                                     "uniform sampler2D _MainTex;\nvarying highp vec2 uv;\n"
                                     "void main() { lowp vec4 texel = texture2D(_MainTex, uv); gl_FragColor = " +
                                         expression + "; }\n");
    const std::string gles3 = program("in", "out",
                                      "uniform sampler2D _MainTex;\nin highp vec2 uv;\nout lowp vec4 fragColor;\n"
                                      "void main() { lowp vec4 texel = texture(_MainTex, uv); fragColor = " +
                                          expression + "; }\n");
    return "Shader \"Test/" + name + "\" { Properties { _MainTex (\"Source\", 2D) = \"white\" {} }\n"
           "SubShader { Pass { ZTest Always Cull Off ZWrite Off\n"
           "Program \"vp\" { SubProgram \"gles \" { \"!!GLES\n" +
           gles + "\" } SubProgram \"gles3 \" { \"!!GLES3#version 300 es\n" + gles3 + "\" } } } } }";
}

Material* s_HalveRed = nullptr;
Material* s_SwapRedBlue = nullptr;

void HalveRedFilter(Object*, Object* source, Object* destination)
{
    ImageFilters::Blit(static_cast<RenderTexture*>(source), static_cast<RenderTexture*>(destination), s_HalveRed, -1,
                       false);
}

void SwapRedBlueFilter(Object*, Object* source, Object* destination)
{
    ImageFilters::Blit(static_cast<RenderTexture*>(source), static_cast<RenderTexture*>(destination), s_SwapRedBlue,
                       -1, false);
}

class ImageFilterFrameGLTest : public GLFrameTest
{
protected:
    void SetUp() override
    {
        GLFrameTest::SetUp();
        Quality().antiAliasing = 0;
        InstallBuiltinShaders({{"Internal-BlitCopy.shader", "Hidden/BlitCopy"},
                               {"Camera-DepthTexture.shader", "Hidden/Camera-DepthTexture"}});
        s_HalveRed = NewMaterial(NewShader(FilterShader("HalveRed", "texel * vec4(0.5, 1.0, 1.0, 1.0)")));
        s_SwapRedBlue = NewMaterial(NewShader(FilterShader("SwapRedBlue", "texel.bgra")));
    }
    void TearDownScene() override { s_HalveRed = s_SwapRedBlue = nullptr; }
};

std::string DeviceName(const testing::TestParamInfo<host::GLESVersion>& info)
{
    return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
}

// Halving red, then swapping red and blue, over a background of (0.8, 0.4, 0.2) and an orange quad
// (1, 0.5, 0) in the middle of the view: (0.2, 0.4, 0.4) and (0, 0.5, 0.5). The other order would give
// (0.1, 0.4, 0.8) and (0, 0.5, 1).
struct ChainCase
{
    const char* name;
    bool halveOpaque;
    bool swapOpaque;
};
constexpr ChainCase kChainCases[] = {
    {"both at the end", false, false},
    {"halving after the opaque pass", true, false},
    {"both after the opaque pass", true, true},
};

TEST_P(ImageFilterFrameGLTest, TwoFilterChainGivesTheComputedPixelsInComponentOrder)
{
    if (gGraphicsCaps.npotRenderTextureSupport < 1 || !RenderTexture::IsEnabled())
        GTEST_SKIP() << "the device has no non-power-of-two render textures";
    MakeQuadWith(NewMaterial(NewShader(FilterShader("Orange", "vec4(1.0, 0.5, 0.0, 1.0)"))), Vector3f(0, 0, 3));
    for (const ChainCase& c : kChainCases)
    {
        SCOPED_TRACE(c.name);
        Camera& camera = MakeCamera();
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.8f, 0.4f, 0.2f, 1.0f));
        GameObject& cameraObject = *camera.GetGameObjectPtr();
        // Two components after the camera stand for the behaviours; the swap is added first but comes
        // later among the components.
        AddComponentWithScriptClass(cameraObject, Light::kClassID);
        AddComponentWithScriptClass(cameraObject, MeshFilter::kClassID);
        Component* halving = cameraObject.FindComponentOfExactClass(Light::kClassID);
        Component* swapping = cameraObject.FindComponentOfExactClass(MeshFilter::kClassID);
        ImageFilter swap{swapping->GetInstanceID(), &SwapRedBlueFilter, false, c.swapOpaque};
        ImageFilter halve{halving->GetInstanceID(), &HalveRedFilter, false, c.halveOpaque};
        camera.AddImageFilter(swap);
        camera.AddImageFilter(halve);

        // The player renders its cameras inside the device's frame.
        m_Device->BeginFrame();
        RenderCamera(camera);
        m_Device->EndFrame();
        const std::array<int, 4> background = Pixel(3, 3), middle = Pixel(16, 16);
        const std::array<int, 4> expectedBackground = {51, 102, 102, 255}, expectedMiddle = {0, 128, 128, 255};
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(background[i], expectedBackground[i], 2) << i;
            EXPECT_NEAR(middle[i], expectedMiddle[i], 2) << i;
        }
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
        EXPECT_EQ(camera.GetCurrentTargetTexture(), nullptr);
    }
}

// Both Mesa devices offer deferred lighting. A deferred camera draws through its intermediate texture,
// which reaches the back buffer when the camera's render ends; the pixels are those a forward camera
// draws: the background (0.8, 0.4, 0.2) and the orange quad (1, 0.5, 0).
TEST_P(ImageFilterFrameGLTest, DeferredCameraDrawsThroughItsIntermediateAsForwardDoes)
{
    ASSERT_TRUE(gGraphicsCaps.hasDeferredLighting);
    MakeQuadWith(NewMaterial(NewShader(FilterShader("Orange", "vec4(1.0, 0.5, 0.0, 1.0)"))), Vector3f(0, 0, 3));
    for (int path : {int(kRenderingPathDeferred), int(kRenderingPathForward)})
    {
        SCOPED_TRACE(path);
        Camera& camera = MakeCamera();
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.8f, 0.4f, 0.2f, 1.0f));
        camera.SetRenderingPath(path);
        EXPECT_EQ(camera.GetRenderingPath(), path);
        EXPECT_EQ(camera.NeedsIntermediateTexture(), path == kRenderingPathDeferred);
        m_Device->BeginFrame();
        RenderCamera(camera);
        m_Device->EndFrame();
        const std::array<int, 4> background = Pixel(3, 3), middle = Pixel(16, 16);
        const std::array<int, 4> expectedBackground = {204, 102, 51, 255}, expectedMiddle = {255, 128, 0, 255};
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(background[i], expectedBackground[i], 2) << i;
            EXPECT_NEAR(middle[i], expectedMiddle[i], 2) << i;
        }
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
        EXPECT_EQ(camera.GetCurrentTargetTexture(), nullptr);
    }
}

// A source whose texel height is negative lies upside down: a blit reads it bottom-up. The source is red
// in its top half and blue in its bottom half; copied to the back buffer it keeps that order, and once
// marked flipped the halves swap. Marking it as drawn through a render target again restores the order.
TEST_P(ImageFilterFrameGLTest, BlitReadsAFlippedSourceUpsideDown)
{
    if (!RenderTexture::IsEnabled())
        GTEST_SKIP() << "the device has no render textures";
    ASSERT_TRUE(gGraphicsCaps.needsRenderTextureFlip);
    Material* split = NewMaterial(NewShader(FilterShader("Split", "uv.y > 0.5 ? vec4(1.0, 0.0, 0.0, 1.0) : "
                                                                   "vec4(0.0, 0.0, 1.0, 1.0)")));
    RenderTexture* source = GetRenderBufferManager()->GetTempBuffer(kSize, kSize, 0, kRTFormatDefault, 0,
                                                                    RenderBufferManager::kReadWriteLinear, 1);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->Create());
    const std::array<int, 4> red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
    struct Case
    {
        const char* name;
        bool flipped;
    };
    for (const Case& c : {Case{"upright", true}, Case{"flipped", false}, Case{"upright again", true}})
    {
        SCOPED_TRACE(c.name);
        m_Device->BeginFrame();
        ImageFilters::Blit(nullptr, source, split, -1, true);
        source->SetupFlip(c.flipped);
        EXPECT_EQ(source->GetTexelSizeY() < 0.0f, !c.flipped);
        BlitTexture(source, nullptr);
        m_Device->EndFrame();
        EXPECT_EQ(Pixel(16, 4), c.flipped ? blue : red);
        EXPECT_EQ(Pixel(16, kSize - 4), c.flipped ? red : blue);
    }
    GetRenderBufferManager()->ReleaseTempBuffer(source);
}

// Each device runs in the same process after the other, with the shader system cleaned up between them.
INSTANTIATE_TEST_SUITE_P(Devices, ImageFilterFrameGLTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), DeviceName);
}
