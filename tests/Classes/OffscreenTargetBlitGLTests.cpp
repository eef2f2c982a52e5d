// The shell's copy of a lower-resolution offscreen target over the displayed buffer on the OpenGL ES
// devices and on the Metal device (all on Mesa, headless): the copy goes through the screen manager's
// blit texture and the engine's copy shader, and the displayed buffer's pixels are read back.

#include "Classes/Vorna/GlesHelper.h"
#include "Classes/Vorna/MetalHelper.h"

#include "tests/Classes/GLFrameTestSupport.h"

#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/ScreenManager.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{
using Color = std::array<int, 4>;

// A GL texture of width x height pixels, set up as the shell sets up its offscreen target (linear
// filtering, clamped), whose four quadrants have the colours given from the bottom left, rows upwards.
GLuint MakeTargetTexture(int width, int height, const std::array<Color, 4>& quadrants)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const Color& color = quadrants[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
            for (int channel : color)
                pixels.push_back(uint8_t(channel));
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

class OffscreenTargetBlitGLTest : public GLFrameTest
{
protected:
    void SetUp() override
    {
        GLFrameTest::SetUp();
        InstallBuiltinShaders({{"Internal-BlitCopy.shader", "Hidden/BlitCopy"}});
        CreateScreenManager();
    }
    // The blit texture goes with the screen manager while the device still exists.
    void TearDownScene() override
    {
        ReleaseScreenManager();
        glDeleteTextures(GLsizei(m_Textures.size()), m_Textures.data());
    }

    GfxDeviceGLES20& Device() { return dynamic_cast<GfxDeviceGLES20&>(*m_Device); }
    GLuint Target(int width, int height, const std::array<Color, 4>& quadrants)
    {
        m_Textures.push_back(MakeTargetTexture(width, height, quadrants));
        return m_Textures.back();
    }

private:
    std::vector<GLuint> m_Textures;
};

std::string DeviceName(const testing::TestParamInfo<host::GLESVersion>& info)
{
    return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
}

struct BlitCase
{
    const char* name;
    int width, height;
    std::array<Color, 4> quadrants;
};
// On a square screen of size pixels: a target of half the screen's size, a second one of another size
// and shape that takes the same blit texture over, and one of the screen's own size.
std::vector<BlitCase> BlitCases(int size)
{
    const Color red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255},
                white = {255, 255, 255, 255}, grey = {128, 128, 128, 255};
    return {
        {"half the window", size / 2, size / 2, {red, green, blue, white}},
        {"a quarter wide and an eighth high", size / 4, size / 8, {grey, grey, white, white}},
        {"the screen's size", size, size, {green, red, white, blue}},
    };
}

// The engine's frame drew into the target with the window over it, with a pixel viewport of its own.
void SetFrameWindow(const BlitCase& c)
{
    RenderManager& renderManager = GetRenderManager();
    renderManager.SetWindowRect(Rectf(0.0f, 0.0f, float(c.width), float(c.height)));
    int* viewport = renderManager.GetCurrentViewport();
    viewport[0] = 1;
    viewport[1] = 2;
    viewport[2] = c.width;
    viewport[3] = c.height;
}

// The target covers the whole square screen of size pixels (read through pixel, rows from the bottom),
// each quadrant where it belongs; the blit texture has the target's size and a texel size of
// (1 / width, texelHeight); the window and its pixel viewport are again those of the engine's frame.
template<class ReadPixel>
void ExpectTargetOverTheScreen(const BlitCase& c, int size, ReadPixel pixel, float texelHeight)
{
    const int low = 2, high = size - 3;
    EXPECT_EQ(pixel(low, low), c.quadrants[0]);
    EXPECT_EQ(pixel(high, low), c.quadrants[1]);
    EXPECT_EQ(pixel(low, high), c.quadrants[2]);
    EXPECT_EQ(pixel(high, high), c.quadrants[3]);
    LowerResBlitTexture* blit = GetScreenManager()->GetLowerResBlitTexture();
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(blit->GetDataWidth(), c.width);
    EXPECT_EQ(blit->GetDataHeight(), c.height);
    EXPECT_FLOAT_EQ(blit->GetTexelSizeX(), 1.0f / float(c.width));
    EXPECT_FLOAT_EQ(blit->GetTexelSizeY(), texelHeight);
    RenderManager& renderManager = GetRenderManager();
    const Rectf window = renderManager.GetWindowRect();
    const int* viewport = renderManager.GetCurrentViewport();
    EXPECT_EQ((std::array<float, 4>{window.x, window.y, window.width, window.height}),
              (std::array<float, 4>{0.0f, 0.0f, float(c.width), float(c.height)}));
    EXPECT_EQ((std::array<int, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
              (std::array<int, 4>{0, 0, c.width, c.height}));
}

// Each target is drawn over the whole screen through the blit texture, which names the target in the
// device's texture map.
TEST_P(OffscreenTargetBlitGLTest, TargetIsDrawnOverTheWholeScreenThroughTheBlitTexture)
{
    for (const BlitCase& c : BlitCases(kSize))
    {
        SCOPED_TRACE(c.name);
        const GLuint target = Target(c.width, c.height, c.quadrants);
        SetFrameWindow(c);
        // The screen holds yellow.
        glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        BlitTargetToSystemGLES(Device(), target, c.width, c.height, kSize, kSize);

        ExpectTargetOverTheScreen(c, kSize, [this](int x, int y) { return Pixel(x, y); }, 1.0f / float(c.height));
        const TextureID blit = GetScreenManager()->GetLowerResBlitTexture()->GetTextureID();
        EXPECT_EQ(Device().GetContextState().TextureNames().Get(blit), target);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, OffscreenTargetBlitGLTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), DeviceName);

// The engine's copy shader as the bundle builder ships it for Metal: the OpenGL ES programs' Metal
// translations.
const char* const kBlitCopyMetal = R"(Shader "Hidden/BlitCopy" {
Properties { _MainTex ("Source", 2D) = "white" {} }
SubShader { Pass { ZTest Always Cull Off ZWrite Off
Program "vp" { SubProgram "metal " { "metal_vs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  float4 _glesVertex [[attribute(0)]];
  float4 _glesMultiTexCoord0 [[attribute(1)]];
};
struct xlatMtlShaderOutput {
  float4 gl_Position [[position]];
  float2 uv;
};
struct xlatMtlShaderUniform {
  float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
  _mtl_o.uv = _mtl_i._glesMultiTexCoord0.xy;
  return _mtl_o;
}
"
Bind "vertex" Vertex
Bind "texcoord" TexCoord0
ConstBuffer "$Globals" 64
Matrix 0 [glstate_matrix_mvp]
BindCB "$Globals" 0
} }
Program "fp" { SubProgram "metal " { "metal_fs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  float2 uv;
};
struct xlatMtlShaderOutput {
  half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], texture2d<half> _MainTex [[texture(0)]], sampler _mtlsmp__MainTex [[sampler(0)]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o._glesFragData_0 = _MainTex.sample(_mtlsmp__MainTex, _mtl_i.uv);
  return _mtl_o;
}
"
SetTexture 0 [_MainTex] 2D 0
} }
} } })";

// The Metal device over a back buffer of the window's size, with the copy shader mapped by its name.
class OffscreenTargetBlitMetalTest : public FrameTest
{
protected:
    static constexpr int kSize = 32;

    void SetUp() override
    {
        FrameTest::SetUp();
        if (!mtl::Device::GpuAvailable())
            GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
        m_Device = std::make_unique<GfxDeviceMetal>(std::make_shared<mtl::Device>(), kSize, kSize);
        InitMetalCaps(gGraphicsCaps);
        m_InstallDevice.emplace(m_Device.get());
        GetRenderManager().SetWindowRect(Rectf(0, 0, float(kSize), float(kSize)));
        m_Mapper = Produce<ScriptMapper>();
        SetManagerInContext(kScriptMapper, m_Mapper);
        Shader* copy = NewShader(kBlitCopyMetal);
        ASSERT_TRUE(copy->IsSupported()) << reports.Text();
        m_Mapper->AddShader(copy, "Hidden/BlitCopy");
        CreateScreenManager();
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        if (m_Mapper != nullptr)
        {
            SetManagerInContext(kScriptMapper, nullptr);
            DestroySingleObject(m_Mapper);
        }
        FrameTest::TearDown();
        m_InstallDevice.reset();
        m_Device.reset();
        gGraphicsCaps = m_SavedCaps;
    }

    // A BGRA target of width x height pixels, its rows from the top as Metal's textures have them, whose
    // four quadrants have the colours given from the bottom left, rows upwards.
    mtl::TexturePtr Target(int width, int height, const std::array<Color, 4>& quadrants)
    {
        std::vector<uint8_t> pixels;
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x)
            {
                const int y = height - 1 - row;
                const Color& color = quadrants[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
                for (int channel : {color[2], color[1], color[0], color[3]})
                    pixels.push_back(uint8_t(channel));
            }
        mtl::TexturePtr texture = m_Device->GetMetalDevice()->NewTexture(
            mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatBGRA8Unorm, uint32_t(width), uint32_t(height), false));
        EXPECT_TRUE(texture->ReplaceRegion(0, 0, 0, 0, uint32_t(width), uint32_t(height), pixels.data(),
                                           size_t(width) * 4));
        return texture;
    }
    // The pixel (x, y) of the back buffer, rows from the bottom.
    Color Pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, y, 1, 1, rgba));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    std::unique_ptr<GfxDeviceMetal> m_Device;
    std::optional<ScopedGfxDevice> m_InstallDevice;
    ScriptMapper* m_Mapper = nullptr;
    GraphicsCaps m_SavedCaps = gGraphicsCaps;
};

// Metal's target rows run from the top: the blit texture's texel height is negative, so that the blit
// draws the target's first row at the top of the screen. The blit texture's ID names the target on the
// device, and the blit's pass has ended (a draw after it opens a pass of its own, keeping what the blit
// drew).
TEST_F(OffscreenTargetBlitMetalTest, TargetIsDrawnOverTheWholeScreenThroughTheBlitTexture)
{
    for (const BlitCase& c : BlitCases(kSize))
    {
        SCOPED_TRACE(c.name);
        const mtl::TexturePtr target = Target(c.width, c.height, c.quadrants);
        SetFrameWindow(c);
        // The engine's frame left the back buffer yellow.
        m_Device->BeginFrame();
        const float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
        m_Device->Clear(kGfxClearAll, yellow, 1.0f, 0);
        m_Device->EndFrame();

        BlitTargetToSystemMTL(*m_Device, target, c.width, c.height, kSize, kSize);

        EXPECT_NE(m_Device->GetRenderPasses().GetState(), RenderPassesMetal::kEncoding);
        ExpectTargetOverTheScreen(c, kSize, [this](int x, int y) { return Pixel(x, y); }, -1.0f / float(c.height));
        LowerResBlitTexture* blit = GetScreenManager()->GetLowerResBlitTexture();
        EXPECT_EQ(reinterpret_cast<mtl::Texture*>(m_Device->GetNativeTexturePointer(blit->GetTextureID())),
                  target.get());
        EXPECT_EQ(m_Device->GetSkippedDrawCount(), 0);
    }
}
}
