// A directional light's shadow drawn on the OpenGL ES devices (Mesa, headless): a quad throws its shadow
// onto a plane behind it, and the pixels are read back.

#include "tests/Classes/GLFrameTestSupport.h"

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Camera/Lights/ShadowMaps.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Transform.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/ShadowTestShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "VornaTestPaths.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>

namespace
{
using shadow_test::ShadowedShader;

class ShadowFrameGLTest : public GLFrameTest
{
protected:
    void SetUp() override
    {
        GLFrameTest::SetUp();
        level = &Quality();
        level->shadows = 1;
        level->shadowDistance = 50.0f;
        level->shadowProjection = 0;
        level->shadowCascades = 1;
        level->shadowResolution = 3;
    }

    QualitySetting* level = nullptr;
};

std::string DeviceName(const testing::TestParamInfo<host::GLESVersion>& info)
{
    return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
}

// The camera at the origin looks along +z. A unit quad at z = 3 and a plane at z = 6; the light shines
// along (0.5, 0, 1), so the quad's shadow on the plane is the square x in [1, 2], y in [-0.5, 0.5]. At
// z = 6 the 32-pixel view is 6.93 units wide: the shadow covers pixel columns 21-25 of rows 14-18.
struct ShadowPoint
{
    int x, y;
    bool shadowed;
};
constexpr ShadowPoint kShadowPoints[] = {
    {22, 16, true}, {24, 15, true}, {23, 17, true},
    {28, 16, false}, {4, 16, false}, {23, 25, false}, {23, 6, false}, {30, 30, false},
};
// Albedo (0.8, 0.4, 0.2) x ambient 0.25.
constexpr std::array<int, 4> kAmbientOnly = {51, 26, 13, 255};

class QuadShadowScene : public ShadowFrameGLTest
{
protected:
    Camera& Build()
    {
        Camera& camera = MakeCamera();
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        light = &AddLight(kLightDirectional, Vector3f(0, 0, 0), kLightRenderImportant);
        light->SetShadowType(1);
        const float half = 0.5f * std::atan(0.5f);
        light->GetGameObjectPtr()->GetTransform()->SetRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
        Material* material = NewMaterial(NewShader(ShadowedShader()));
        MakeQuadWith(material, Vector3f(0, 0, 3));
        MeshRenderer& plane = MakeQuadWith(material, Vector3f(0, 0, 6));
        plane.GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(10, 10, 10));  // uniform: no scaled mesh copy
        Renderer::UpdateAllSceneBounds();
        return camera;
    }

    // Pixels inside the outline are albedo x ambient, those outside are the frame drawn with shadows off.
    void ExpectShadowMatchesProjection(Camera& camera)
    {
        RenderCamera(camera);
        std::vector<std::array<int, 4>> withShadows;
        for (const ShadowPoint& p : kShadowPoints)
            withShadows.push_back(Pixel(p.x, p.y));
        const int shadows = level->shadows;
        level->shadows = 0;
        RenderCamera(camera);
        for (size_t i = 0; i < std::size(kShadowPoints); ++i)
        {
            const ShadowPoint& p = kShadowPoints[i];
            const std::array<int, 4> expected = p.shadowed ? kAmbientOnly : Pixel(p.x, p.y);
            for (size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(withShadows[i][c], expected[c], 2) << "pixel " << p.x << ", " << p.y;
        }
        level->shadows = shadows;
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
    }

    Light* light = nullptr;
};

TEST_P(QuadShadowScene, QuadShadowOnAPlaneMatchesItsProjectionAlongTheLight)
{
    if (!AreShadowsSupported(gGraphicsCaps))
        GTEST_SKIP() << "the device renders no depth textures";
    ASSERT_FALSE(gGraphicsCaps.hasScreenSpaceShadows);
    ExpectShadowMatchesProjection(Build());
}

// Each device runs in the same process after the other, with the shader system cleaned up between them.
INSTANTIATE_TEST_SUITE_P(Devices, QuadShadowScene,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), DeviceName);

// The same scene on devices made with the test hook on: the directional light's map is collected into a
// screen texture by the receivers' collector passes, and the receivers read their pixel there.
class ScreenSpaceShadowScene : public QuadShadowScene
{
protected:
    void SetUp() override
    {
        SetScreenSpaceShadowsTestHook(true);
        QuadShadowScene::SetUp();
    }
    void TearDown() override
    {
        QuadShadowScene::TearDown();
        SetScreenSpaceShadowsTestHook(false);
    }

    // The blur shaders of the built-in resource file.
    void InstallBlurShaders()
    {
        InstallBuiltinShaders({{"Shadow-ScreenBlur.shader", "Hidden/Shadow-ScreenBlur"},
                               {"Shadow-ScreenBlurRotated.shader", "Hidden/Shadow-ScreenBlurRotated"}});
    }
};

TEST_P(ScreenSpaceShadowScene, CollectedShadowGivesThePixelsOfTheMapItself)
{
    if (!AreShadowsSupported(gGraphicsCaps))
        GTEST_SKIP() << "the device renders no depth textures";
    ASSERT_TRUE(gGraphicsCaps.hasScreenSpaceShadows);
    ExpectShadowMatchesProjection(Build());
}

// A soft shadow is blurred across its outline: the inside stays albedo x ambient a tap radius away from
// the outline, the plane's pixels at the shadow's right edge mix lit and shadowed, far from it nothing
// changes, and the caster quad in front (column 20, next to the shadow's left edge) keeps its light: taps
// at another depth do not count.
TEST_P(ScreenSpaceShadowScene, SoftShadowIsBlurredAcrossItsOutlineOnly)
{
    if (!AreShadowsSupported(gGraphicsCaps))
        GTEST_SKIP() << "the device renders no depth textures";
    InstallBlurShaders();
    Camera& camera = Build();
    light->SetShadowType(2);
    // Taps reach 1.5 x 0.8 texels on a 32-pixel screen: the shadow's middle column keeps all of them inside.
    ShadowSettings settings = light->GetShadowSettings();
    settings.m_Softness = 1.5f;
    light->SetShadowSettings(settings);
    level->shadows = 2;
    RenderCamera(camera);
    const std::array<int, 4> middle = Pixel(22, 16), edge = Pixel(25, 16), quad = Pixel(20, 16), far = Pixel(4, 16);
    level->shadows = 0;
    RenderCamera(camera);
    for (size_t c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(middle[c], kAmbientOnly[c], 2) << c;
        EXPECT_NEAR(far[c], Pixel(4, 16)[c], 2) << c;
        EXPECT_NEAR(quad[c], Pixel(20, 16)[c], 2) << c;
    }
    // Red shows the mix best: 51 in the shadow, 204 lit.
    EXPECT_GT(edge[0], kAmbientOnly[0] + 20);
    EXPECT_LT(edge[0], Pixel(25, 16)[0] - 20);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Devices, ScreenSpaceShadowScene,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), DeviceName);
}
