// A directional light's shadow drawn on the OpenGL ES devices (Mesa, headless): a quad throws its shadow
// onto a plane behind it, and the pixels are read back.

#include "tests/Runtime/Camera/RenderLoops/FrameTestSupport.h"

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Camera/Lights/ShadowMaps.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Transform.h"
#include "tests/support/GLTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>

namespace
{
// The caster pass only writes depth. The receiving base pass lights its albedo (_Color) with ambient 0.25
// and a light of 0.75; with "SHADOWS_DEPTH" the light is cut where the map holds a nearer caster.
const char* const kCasterProgram = R"(
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(1.0); }
#endif
)";
const char* const kLitProgram = R"(
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main() { gl_FragColor = vec4(_Color.rgb * 1.0, 1.0); }
#endif
)";
const char* const kShadowedProgram = R"(
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    shadowCoord = _World2Shadow * (_Object2World * _glesVertex);
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
uniform highp sampler2D _ShadowMapTexture;
varying highp vec4 shadowCoord;
void main()
{
    highp float nearest = texture2D(_ShadowMapTexture, shadowCoord.xy).r;
    lowp float lit = nearest < shadowCoord.z - 0.01 ? 0.0 : 1.0;
    gl_FragColor = vec4(_Color.rgb * (0.25 + 0.75 * lit), 1.0);
}
#endif
)";

// The same receiving program comparing in the sampler, for devices with native shadow maps.
const char* const kNativeShadowedProgram = R"(
#extension GL_EXT_shadow_samplers : require
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    shadowCoord = _World2Shadow * (_Object2World * _glesVertex);
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
uniform highp sampler2DShadow _ShadowMapTexture;
varying highp vec4 shadowCoord;
void main()
{
    lowp float lit = shadow2DEXT(_ShadowMapTexture, vec3(shadowCoord.xy, shadowCoord.z - 0.01));
    gl_FragColor = vec4(_Color.rgb * (0.25 + 0.75 * lit), 1.0);
}
#endif
)";

// The 3.0 device compares in the sampler with the language of its own version.
const char* const kNativeShadowedProgram3 = R"(#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Shadow;
out highp vec4 shadowCoord;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    shadowCoord = _World2Shadow * (_Object2World * _glesVertex);
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
uniform highp sampler2DShadow _ShadowMapTexture;
in highp vec4 shadowCoord;
out lowp vec4 fragColor;
void main()
{
    lowp float lit = texture(_ShadowMapTexture, vec3(shadowCoord.xy, shadowCoord.z - 0.01));
    fragColor = vec4(_Color.rgb * (0.25 + 0.75 * lit), 1.0);
}
#endif
)";

std::string SubPrograms(const char* keywords, const char* program, const char* program3 = nullptr)
{
    return std::string("SubProgram \"gles \" { Keywords { ") + keywords + " } \"!!GLES" + program +
           "\" }\n SubProgram \"gles3 \" { Keywords { " + keywords + " } \"!!GLES3" +
           (program3 != nullptr ? program3 : program) + "\" }\n";
}

std::string ShadowedShader()
{
    // The lit program's colour is the receiving one's outside any shadow: albedo x (0.25 + 0.75).
    return std::string(R"(Shader "Test/Shadowed" {
    Properties { _Color ("Color", Color) = (0.8, 0.4, 0.2, 1) }
    SubShader {
    Pass { Tags { "LightMode"="ForwardBase" } Cull Off Program "vp" {
        )") + SubPrograms("\"SHADOWS_OFF\"", kLitProgram) + SubPrograms("\"SHADOWS_DEPTH\"", kShadowedProgram) +
           SubPrograms("\"SHADOWS_DEPTH\" \"SHADOWS_NATIVE\"", kNativeShadowedProgram, kNativeShadowedProgram3) +
           R"( } }
    Pass { Tags { "LightMode"="ShadowCaster" } Cull Off Program "vp" {
        SubProgram "gles " { "!!GLES)" + kCasterProgram + R"(" }
        SubProgram "gles3 " { "!!GLES3)" + kCasterProgram + R"(" } } } } })";
}

class ShadowFrameGLTest : public FrameTest, public testing::WithParamInterface<host::GLESVersion>
{
protected:
    static constexpr int kSize = 32;

    void SetUp() override
    {
        FrameTest::SetUp();
        host::GLContextParams params;
        params.version = GetParam();
        params.width = kSize;
        params.height = kSize;
        platform::Status error;
        m_Context = host::CreateHeadlessGLContext(params, &error);
        ASSERT_TRUE(m_Context) << error.Text();
        m_Device.reset(GetParam() == host::GLESVersion::kGLES3 ? CreateGfxDeviceGLES30() : CreateGfxDeviceGLES20());
        ASSERT_TRUE(m_Device);
        m_InstallDevice.emplace(m_Device.get());
        GetRenderManager().SetWindowRect(Rectf(0, 0, float(kSize), float(kSize)));
        CreateRenderBufferManager();
        QualitySettings& quality = *Produce<QualitySettings>();
        quality.ResetToDefaults();
        SetManagerInContext(kQualitySettings, &quality);
        level = &quality.m_QualitySettings[static_cast<size_t>(quality.m_CurrentQuality)];
        level->shadows = 1;
        level->shadowDistance = 50.0f;
        level->shadowProjection = 0;
        level->shadowCascades = 1;
        level->shadowResolution = 3;
    }
    void TearDown() override
    {
        ReleaseRenderBufferManager();
        FrameTest::TearDown();
        m_Device.reset();
        m_InstallDevice.reset();
        m_Context.reset();
        gGraphicsCaps = m_SavedCaps;
    }

    std::array<int, 4> Pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, y, 1, 1, rgba));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    QualitySetting* level = nullptr;
    std::unique_ptr<host::GLContext> m_Context;
    std::unique_ptr<GfxDevice> m_Device;
    std::optional<ScopedGfxDevice> m_InstallDevice;
    GraphicsCaps m_SavedCaps = gGraphicsCaps;
};

std::string DeviceName(const testing::TestParamInfo<host::GLESVersion>& info)
{
    return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
}

// The camera at the origin looks along +z. A unit quad at z = 3 and a plane at z = 6; the light shines
// along (0.5, 0, 1), so the quad's shadow on the plane is the square x in [1, 2], y in [-0.5, 0.5]. At
// z = 6 the 32-pixel view is 6.93 units wide: the shadow covers pixel columns 21-25 of rows 14-18.
TEST_P(ShadowFrameGLTest, QuadShadowOnAPlaneMatchesItsProjectionAlongTheLight)
{
    if (!AreShadowsSupported(gGraphicsCaps))
        GTEST_SKIP() << "the device renders no depth textures";
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    Light& light = AddLight(kLightDirectional, Vector3f(0, 0, 0), kLightRenderImportant);
    light.SetShadowType(1);
    const float half = 0.5f * std::atan(0.5f);
    light.GetGameObjectPtr()->GetTransform()->SetRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
    Material* material = NewMaterial(NewShader(ShadowedShader()));
    MakeQuadWith(material, Vector3f(0, 0, 3));
    MeshRenderer& plane = MakeQuadWith(material, Vector3f(0, 0, 6));
    plane.GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(10, 10, 10));  // uniform: no scaled mesh copy
    Renderer::UpdateAllSceneBounds();

    struct Point
    {
        int x, y;
        bool shadowed;
    } points[] = {
        {22, 16, true}, {24, 15, true}, {23, 17, true},
        {28, 16, false}, {4, 16, false}, {23, 25, false}, {23, 6, false}, {30, 30, false},
    };
    RenderCamera(camera);
    std::vector<std::array<int, 4>> withShadows;
    for (const Point& p : points)
        withShadows.push_back(Pixel(p.x, p.y));
    level->shadows = 0;
    RenderCamera(camera);
    // Albedo (0.8, 0.4, 0.2) x ambient 0.25 in the shadow; elsewhere the frame drawn without shadows.
    const std::array<int, 4> ambientOnly = {51, 26, 13, 255};
    for (size_t i = 0; i < std::size(points); ++i)
    {
        const std::array<int, 4> expected = points[i].shadowed ? ambientOnly : Pixel(points[i].x, points[i].y);
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(withShadows[i][c], expected[c], 2) << "pixel " << points[i].x << ", " << points[i].y;
    }
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
}

// Each device runs in the same process after the other, with the shader system cleaned up between them.
INSTANTIATE_TEST_SUITE_P(Devices, ShadowFrameGLTest, testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), DeviceName);
}
