// Cameras drawing meshes with materials on the OpenGL ES devices (Mesa, headless), read back pixel by pixel.

#include "tests/Classes/HeadlessGLTest.h"
#include "tests/Runtime/Camera/Rendering/RenderLoops/FrameTestSupport.h"

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "tests/support/GLTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

namespace
{
class CameraFrameGLTest : public HeadlessGLTest<FrameTest>
{
protected:
    static constexpr int kSize = 32;

    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenGL(kSize));
    }
    void TearDown() override
    {
        // Meshes, shaders and materials let go of their device resources while the device exists.
        FrameTest::TearDown();
        CloseGL();
    }

    static void ExpectNear(const std::array<int, 4>& actual, const std::array<int, 4>& expected, int tolerance = 2)
    {
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
    }
    // A quad facing the camera (normal towards -z), one unit wide, with normals.
    MeshRenderer& MakeLitQuad(Material* material, const Vector3f& position)
    {
        MeshRenderer& renderer = MakeQuadWith(material, position);
        const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
        Quad()->SetNormals(normals, 4);
        return renderer;
    }
};

std::string DeviceName(const testing::TestParamInfo<host::GLESVersion>& info)
{
    return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
}

// The camera at the origin looks along +z with a 60 degree field of view: a unit quad one unit ahead
// covers the middle of the 32 x 32 target (about 28 pixels) and leaves the corners to the clear colour.
TEST_P(CameraFrameGLTest, UnlitQuadOverTheClearColour)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    MakeQuadWith(NewMaterial(NewShader(R"(Shader "Test/Unlit" { SubShader {
        Pass { Cull Off Color (1, 0, 0, 1) } } })")),
                 Vector3f(0, 0, 1));
    RenderCamera(camera);
    ExpectNear(Pixel(kSize / 2, kSize / 2), {255, 0, 0, 255});
    ExpectNear(Pixel(0, 0), {0, 0, 255, 255});
    ExpectNear(Pixel(kSize - 1, kSize - 1), {0, 0, 255, 255});
}

// A camera given a render texture's surfaces alone measures itself by the first colour surface: 16 x 8,
// aspect 2. On the back buffer it measures itself by the window rectangle, also while the shell has handed
// the device the displayed buffer's record (as around the copy of an offscreen target at present): the
// present's window rectangle put back leaves the camera the window's aspect, not the displayed buffer's.
// Its clear covers the window rectangle only.
TEST_P(CameraFrameGLTest, ACameraMeasuresItselfByItsColourSurfaceOrOnTheBackBufferByTheWindow)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    const auto rectOf = [](const Rectf& r) { return std::array<float, 4>{r.x, r.y, r.width, r.height}; };

    auto* texture = Produce<RenderTexture>();
    texture->SetWidth(16);
    texture->SetHeight(8);
    ASSERT_TRUE(texture->Create());
    const RenderSurfaceHandle color = texture->GetColorSurface();
    camera.SetTargetBuffers(1, &color, texture->GetDepthSurface(), nullptr);
    EXPECT_EQ(rectOf(camera.GetPixelRect(false)), (std::array<float, 4>{0, 0, 16, 8}));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);
    camera.SetTargetTexture(nullptr);
    DestroySingleObject(texture);

    GetRenderManager().SetWindowRect(Rectf(4, 2, 16, 16));
    EXPECT_EQ(rectOf(camera.GetPixelRect(false)), (std::array<float, 4>{4, 2, 16, 16}));
    const float black[4] = {0, 0, 0, 1};
    m_Device->Clear(kGfxClearColor, black, 1.0f, 0);
    RenderCamera(camera);
    ExpectNear(Pixel(10, 10), {0, 0, 255, 255});
    ExpectNear(Pixel(kSize - 1, kSize - 1), {0, 0, 0, 255});
    ExpectNear(Pixel(0, 0), {0, 0, 0, 255});

    auto& device = static_cast<GfxDeviceGLES20&>(*m_Device);
    const RenderSurfaceHandle displayed = device.CreateDisplayColorSurface(nullptr, 0, 0, 8, 32, true, 1, true);
    device.RegisterFramebufferForSurfaces(displayed, nullptr, 0);
    device.SetBackBufferSurfaces(displayed, nullptr);
    GetRenderManager().SetWindowRect(Rectf(0, 0, 8, 32));
    GetRenderManager().SetWindowRect(Rectf(4, 2, 16, 16));
    EXPECT_EQ(rectOf(camera.GetPixelRect(false)), (std::array<float, 4>{4, 2, 16, 16}));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.0f);
    device.SetBackBufferSurfaces(nullptr, nullptr);
    device.DestroyDisplaySurface(displayed);
}

// Drawn later in a higher queue, a half-transparent quad blends over the opaque one.
TEST_P(CameraFrameGLTest, TransparentQuadBlendsOverTheOpaqueOne)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    MakeQuadWith(NewMaterial(NewShader(R"(Shader "Test/Glass" { SubShader { Tags { "Queue"="Transparent" }
        Pass { Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha Color (0, 1, 0, 0.5) } } })")),
                 Vector3f(0, 0, 1));
    MakeQuadWith(NewMaterial(NewShader(R"(Shader "Test/Unlit" { SubShader {
        Pass { Cull Off Color (1, 0, 0, 1) } } })")),
                 Vector3f(0, 0, 2));
    RenderCamera(camera);
    // Alpha blends alike: 0.5 x 0.5 + 1 x 0.5.
    ExpectNear(Pixel(kSize / 2, kSize / 2), {128, 128, 0, 191}, 3);
}

// A fixed-function lit pass under one directional light shining straight at the quad: the colour is
// the diffuse colour times (ambient + N.L x light colour).
TEST_P(CameraFrameGLTest, VertexLitQuadUnderADirectionalLight)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    Light& light = AddLight(kLightDirectional, Vector3f(0, 0, 0), kLightRenderImportant);
    light.SetIntensity(0.5f);
    MakeLitQuad(NewMaterial(NewShader(R"(Shader "Test/Lit" { SubShader {
        Pass { Tags { "LightMode"="Vertex" } Cull Off Lighting On
               Material { Diffuse (1, 0.5, 0, 1) Ambient (0, 0, 0, 0) } } } })")),
                Vector3f(0, 0, 1));
    const float noAmbient[4] = {0, 0, 0, 0};
    m_Device->SetAmbient(noAmbient);
    RenderCamera(camera);
    ExpectNear(Pixel(kSize / 2, kSize / 2), {128, 64, 0, 255}, 3);
}

// The quad in _Color, one GLSL text for both devices (each takes the sub-program marked for it).
const char* const kTintedProgram = R"(
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main() { gl_FragColor = _Color; }
#endif
)";
std::string TintedShader()
{
    return std::string(R"(Shader "Test/Tinted" {
    Properties { _Color ("Color", Color) = (0, 1, 0, 1) }
    SubShader { Pass { Cull Off Program "vp" {
        SubProgram "gles " { "!!GLES)") + kTintedProgram + R"(" }
        SubProgram "gles3 " { "!!GLES3)" + kTintedProgram + R"(" } } } } })";
}

// Two quads share one material; the property block of one overrides _Color for its draws only, and the
// other's draws never see the block's value, whatever order the loop draws them in.
TEST_P(CameraFrameGLTest, APropertyBlockRecoloursItsOwnRendererOnly)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    Material* shared = NewMaterial(NewShader(TintedShader()));
    // Two units ahead a unit quad covers about 14 pixels: these two leave a gap in the middle.
    MeshRenderer& left = MakeQuadWith(shared, Vector3f(-0.6f, 0, 2));
    MeshRenderer& right = MakeQuadWith(shared, Vector3f(0.6f, 0, 2));
    const int leftX = 8, rightX = kSize - 8, y = kSize / 2;

    RenderCamera(camera);
    ExpectNear(Pixel(leftX, y), {0, 255, 0, 255});
    ExpectNear(Pixel(rightX, y), {0, 255, 0, 255});
    ExpectNear(Pixel(kSize / 2, y), {0, 0, 255, 255});

    const float red[4] = {1, 0, 0, 1};
    for (MeshRenderer* tinted : {&left, &right})
    {
        MeshRenderer* other = tinted == &left ? &right : &left;
        tinted->GetOrCreatePropertyBlock().AddPropertyVector(FastPropertyName("_Color"), red);
        tinted->UpdatePropertyBlockHash();
        other->ClearPropertyBlock();
        RenderCamera(camera);
        const int tintedX = tinted == &left ? leftX : rightX;
        const int otherX = tinted == &left ? rightX : leftX;
        ExpectNear(Pixel(tintedX, y), {255, 0, 0, 255});
        ExpectNear(Pixel(otherX, y), {0, 255, 0, 255});
    }
    EXPECT_EQ(shared->GetColor(FastPropertyName("_Color")), Vector4f(0, 1, 0, 1)) << "the material is untouched";
    right.ClearPropertyBlock();
    RenderCamera(camera);
    ExpectNear(Pixel(leftX, y), {0, 255, 0, 255});
    ExpectNear(Pixel(rightX, y), {0, 255, 0, 255});
}

INSTANTIATE_TEST_SUITE_P(BothDevices, CameraFrameGLTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), DeviceName);
}
