// Canvases drawn on the OpenGL ES devices (Mesa, headless), read back pixel by pixel: overlays after the
// cameras and a camera canvas queued through its camera.

#include "tests/Classes/HeadlessGLTest.h"
#include "tests/Runtime/UI/UITestSupport.h"

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "tests/support/GLTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

namespace
{
using namespace UI;

// The default canvas shader's render state (stencil, depth test, blending and colour mask from properties)
// with the colour of vertex times _Color and no texture: these tests look at the canvas logic, and the
// built-in "white" texture that an element without a texture samples is not made by this fixture.
std::string CanvasTestShader()
{
    std::string text = UI::GetDefaultUIShaderText();
    for (const char* from : {"texture(_MainTex, uv) * tint", "texture2D(_MainTex, uv) * tint"})
    {
        const size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, std::string(from).size(), "tint");
    }
    const size_t name = text.find("UI/Default");
    text.replace(name, 10, "Test/Canvas");
    return text;
}

class CanvasGLTest : public HeadlessGLTest<UITest>
{
protected:
    static constexpr int kSize = 32;

    void RegisterMoreClasses() override
    {
        UITest::RegisterMoreClasses();
        Texture2D::AddToClassRegistry();
    }
    void SetUp() override
    {
        UITest::SetUp();
        GetScreenManager()->SetScreenSize(kSize, kSize);
        ASSERT_NO_FATAL_FAILURE(OpenGL(kSize));
    }
    void TearDown() override
    {
        UITest::TearDown();
        CloseGL();
    }

    static void ExpectNear(const std::array<int, 4>& actual, const std::array<int, 4>& expected, int tolerance = 3)
    {
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
    }
    Material* Plain() { return NewMaterial(NewShader(CanvasTestShader())); }
    Material* Tinted(float r, float g, float b)
    {
        Material* material = Plain();
        material->SetColor(FastPropertyName("_Color"), Vector4f(r, g, b, 1));
        return material;
    }
    // A frame of only the overlay step, over a solid colour.
    void DrawOverlays(float r, float g, float b)
    {
        m_Device->BeginFrame();
        const float color[4] = {r, g, b, 1.0f};
        m_Device->Clear(kGfxClearAll, color, 1.0f, 0);
        Canvas::RenderOverlayCanvases();
        m_Device->EndFrame();
    }
    CanvasRenderer& Quad(const char* name, GameObject& parent, Material* material, float x, float y, float w, float h)
    {
        return MakeQuadRenderer(name, parent, material, x, y, w, h);
    }
    // The overlay canvas covers the screen; its own space has the origin at the centre.
    Canvas& Overlay(const char* name = "overlay")
    {
        Canvas& canvas = MakeCanvas(name, kRenderModeOverlay);
        canvas.LayoutCanvas(true);
        return canvas;
    }
};

std::string DeviceName(const testing::TestParamInfo<host::GLESVersion>& info)
{
    return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
}

// Pixel (x, y) counts from the bottom left; canvas (0, 0) is pixel (16, 16).
TEST_P(CanvasGLTest, OverlayQuadsOfTwoMaterialsLandOnTheirRectangles)
{
    Canvas& canvas = Overlay();
    Quad("red", *canvas.GetGameObjectPtr(), Tinted(1, 0, 0), -14, -14, 8, 8);
    Quad("green", *canvas.GetGameObjectPtr(), Tinted(0, 1, 0), 4, 4, 8, 8);
    DrawOverlays(0, 0, 1);
    ExpectNear(Pixel(6, 6), {255, 0, 0, 255});
    ExpectNear(Pixel(24, 24), {0, 255, 0, 255});
    ExpectNear(Pixel(24, 6), {0, 0, 255, 255});
    ExpectNear(Pixel(1, 1), {0, 0, 255, 255});
    EXPECT_EQ(2, canvas.GetBatchCount());
}

TEST_P(CanvasGLTest, GroupAtHalfAlphaBlendsOverTheClearColour)
{
    Canvas& canvas = Overlay();
    AddComponentWithScriptClass(*canvas.GetGameObjectPtr(), CanvasGroup::kClassID);
    Get<CanvasGroup>(*canvas.GetGameObjectPtr()).SetAlpha(0.5f);
    Quad("white", *canvas.GetGameObjectPtr(), Plain(), -16, -16, 32, 32);
    DrawOverlays(0, 0, 1);
    // 0.5 x white + 0.5 x blue; alpha 0.5 x 0.5 + 1 x 0.5.
    ExpectNear(Pixel(16, 16), {128, 128, 255, 191});
}

TEST_P(CanvasGLTest, NestedCanvasThatOverridesSortingDrawsOnTop)
{
    Canvas& root = Overlay();
    Canvas& nested = MakeCanvas("nested", kRenderModeWorld, root.GetGameObjectPtr());
    nested.SetOverrideSorting(true);
    nested.SetSortingOrder(1);
    nested.CheckConsistency();
    // Earlier in the hierarchy than the red quad, drawn later by its own sorting.
    Quad("green", *nested.GetGameObjectPtr(), Tinted(0, 1, 0), -8, -8, 16, 16);
    Quad("red", *root.GetGameObjectPtr(), Tinted(1, 0, 0), -16, -16, 32, 32);
    ASSERT_TRUE(GetCanvasManager().IsListed(&nested));
    DrawOverlays(0, 0, 1);
    ExpectNear(Pixel(16, 16), {0, 255, 0, 255});
    ExpectNear(Pixel(2, 2), {255, 0, 0, 255});

    // Without the override it is drawn in its parent's order: under the red quad.
    nested.SetOverrideSorting(false);
    nested.CheckConsistency();
    DrawOverlays(0, 0, 1);
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
}

TEST_P(CanvasGLTest, MaskCutsItsChildToItsRectangle)
{
    Canvas& canvas = Overlay();
    CanvasRenderer& mask = Quad("mask", *canvas.GetGameObjectPtr(), Tinted(0, 0, 0), -8, -8, 16, 16);
    mask.SetIsMask(true);
    // The child reads the mask's bit, as the managed masking sets up a masked element's material.
    Material* masked = Tinted(1, 0, 0);
    masked->SetFloat(FastPropertyName("_Stencil"), 1.0f);
    masked->SetFloat(FastPropertyName("_StencilComp"), 3.0f);
    masked->SetFloat(FastPropertyName("_StencilReadMask"), 1.0f);
    Quad("child", *mask.GetGameObjectPtr(), masked, -16, -16, 32, 32);
    DrawOverlays(0, 0, 1);
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
    ExpectNear(Pixel(10, 10), {255, 0, 0, 255});
    ExpectNear(Pixel(4, 4), {0, 0, 255, 255});
    ExpectNear(Pixel(28, 16), {0, 0, 255, 255});
}

TEST_P(CanvasGLTest, CameraCanvasIsQueuedThroughItsCamera)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    Canvas& canvas = MakeCanvas("camera canvas", kRenderModeCamera);
    canvas.SetCamera(&camera);
    canvas.SetPlaneDistance(10.0f);
    canvas.LayoutCanvas(true);
    Quad("red", *canvas.GetGameObjectPtr(), Tinted(1, 0, 0), -8, -8, 16, 16);
    CanvasQueueCameraCanvasesHook();
    RenderCamera(camera);
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
    ExpectNear(Pixel(2, 2), {0, 0, 255, 255});
}

// The default canvas material samples the texture that the batch's property block names.
TEST_P(CanvasGLTest, DefaultMaterialSamplesTheElementsTexture)
{
    Canvas& canvas = Overlay();
    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    for (int i = 0; i < 16; ++i)
    {
        uint8_t* pixel = texture->GetImageData() + i * 4;
        pixel[0] = 255;
        pixel[1] = 128;
        pixel[2] = 0;
        pixel[3] = 255;
    }
    texture->UpdateImageData();
    Material* material = UIMaterial();
    CanvasRenderer& renderer = Quad("textured", *canvas.GetGameObjectPtr(), material, -8, -8, 16, 16);
    renderer.SetMaterial(material, texture);
    DrawOverlays(0, 0, 1);
    ExpectNear(Pixel(16, 16), {255, 128, 0, 255});
    ExpectNear(Pixel(2, 2), {0, 0, 255, 255});
}

INSTANTIATE_TEST_SUITE_P(BothDevices, CanvasGLTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), DeviceName);
}  // namespace
