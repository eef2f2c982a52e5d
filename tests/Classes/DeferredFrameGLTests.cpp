// The deferred lighting path on the OpenGL ES devices (Mesa, headless): one lit scene drawn by a deferred
// and by a forward camera, the back buffer read back and compared with each other and with the lighting
// computed by hand.

#include "tests/Classes/GLFrameTestSupport.h"

#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/Lights/LightProbes.h"
#include "Runtime/Camera/Rendering/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/Settings/LightmapSettings.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Camera/Lights/ShadowMaps.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/ShadowTestShader.h"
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
// Lit by the pre-pass (normals out of the base pass, albedo x the light buffer in the final pass) and by
// the forward passes (main light in the base pass, one additive pass per further light). Both work out
// albedo x (sum of (light colour x 2 x N.L x attenuation) + the constant term of the spherical harmonics),
// the attenuation from the light's ramp texture.
const char* const kLitPrograms[4][2] = {
    // ForwardBase
    {R"(#ifdef VERTEX
ATTR highp vec4 _glesVertex;
ATTR highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
VOUT highp vec3 normal;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; normal = mat3(_Object2World) * _glesNormal; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 vorna_SHAr;
uniform highp vec4 vorna_SHAg;
uniform highp vec4 vorna_SHAb;
VIN highp vec3 normal;
void main()
{
    highp vec3 ambient = vec3(vorna_SHAr.w, vorna_SHAg.w, vorna_SHAb.w);
    OUTCOLOR = vec4(_Color.rgb * (_LightColor0.rgb * 2.0 * max(0.0, dot(normalize(normal), _WorldSpaceLightPos0.xyz)) + ambient), 1.0);
}
#endif
)", "\"LightMode\"=\"ForwardBase\""},
    // ForwardAdd: a point light through its matrix and ramp.
    {R"(#ifdef VERTEX
ATTR highp vec4 _glesVertex;
ATTR highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
VOUT highp vec3 normal;
VOUT highp vec3 world;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; normal = mat3(_Object2World) * _glesNormal; world = (_Object2World * _glesVertex).xyz; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform lowp sampler2D _LightTexture0;
VIN highp vec3 normal;
VIN highp vec3 world;
void main()
{
    highp vec3 lc = (_LightMatrix0 * vec4(world, 1.0)).xyz;
    highp float d = dot(lc, lc);
    highp float atten = TEX(_LightTexture0, vec2(d, d)).a;
    highp vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - world);
    OUTCOLOR = vec4(_Color.rgb * _LightColor0.rgb * 2.0 * max(0.0, dot(normalize(normal), toLight)) * atten, 1.0);
}
#endif
)", "\"LightMode\"=\"ForwardAdd\" } Blend One One ZWrite Off Tags {"},
    // PrepassBase: the world normal.
    {R"(#ifdef VERTEX
ATTR highp vec4 _glesVertex;
ATTR highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
VOUT highp vec3 normal;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; normal = mat3(_Object2World) * _glesNormal; }
#endif
#ifdef FRAGMENT
VIN highp vec3 normal;
void main() { OUTCOLOR = vec4(normalize(normal) * 0.5 + 0.5, 1.0); }
#endif
)", "\"LightMode\"=\"PrepassBase\""},
    // PrepassFinal: albedo x the light the buffer holds (exp2-encoded in low dynamic range).
    {R"(#ifdef VERTEX
ATTR highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
VOUT highp vec4 screenPos;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; screenPos = gl_Position; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
uniform highp sampler2D _LightBuffer;
uniform highp vec4 vorna_SHAr;
uniform highp vec4 vorna_SHAg;
uniform highp vec4 vorna_SHAb;
VIN highp vec4 screenPos;
void main()
{
    highp vec3 light = -log2(TEX(_LightBuffer, screenPos.xy / screenPos.w * 0.5 + 0.5).rgb);
    light += vec3(vorna_SHAr.w, vorna_SHAg.w, vorna_SHAb.w);
    OUTCOLOR = vec4(_Color.rgb * light, 1.0);
}
#endif
)", "\"LightMode\"=\"PrepassFinal\""},
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string ProgramForBothDevices(const std::string& program)
{
    std::string gles = ReplaceAll(ReplaceAll(ReplaceAll(ReplaceAll(ReplaceAll(program, "ATTR", "attribute"), "VOUT", "varying"),
                                               "VIN", "varying"), "OUTCOLOR", "gl_FragColor"), "TEX(", "texture2D(");
    std::string gles3 = ReplaceAll(ReplaceAll(ReplaceAll(ReplaceAll(ReplaceAll(program, "ATTR", "in"), "VOUT", "out"), "VIN", "in"),
                                        "OUTCOLOR", "fragColor"), "TEX(", "texture(");
    gles3 = ReplaceAll(gles3, "#ifdef FRAGMENT\n", "#ifdef FRAGMENT\nout lowp vec4 fragColor;\n");
    return "Program \"vp\" { SubProgram \"gles \" { \"!!GLES\n" + gles +
           "\" } SubProgram \"gles3 \" { \"!!GLES3#version 300 es\n" + gles3 + "\" } }";
}

std::string LitShader()
{
    std::string text = "Shader \"Test/PrePassLit\" { Properties { _Color (\"Albedo\", Color) = (1,1,1,1) }\n"
                       "SubShader { Tags { \"RenderType\"=\"Opaque\" }\n";
    for (const auto& [program, tags] : kLitPrograms)
    {
        std::string programs = ProgramForBothDevices(program);
        // In high dynamic range the light buffer holds the light as it is.
        if (program == kLitPrograms[3][0])
        {
            const std::string hdr = ProgramForBothDevices(
                ReplaceAll(program, "-log2(TEX(_LightBuffer, screenPos.xy / screenPos.w * 0.5 + 0.5).rgb)",
                           "TEX(_LightBuffer, screenPos.xy / screenPos.w * 0.5 + 0.5).rgb"));
            const std::string keyword = "{ Keywords { \"HDR_LIGHT_PREPASS_ON\" } \"!!GLES";
            programs = programs.substr(0, programs.size() - 1) +
                       ReplaceAll(hdr.substr(hdr.find('{') + 1), "{ \"!!GLES", keyword);
        }
        text += std::string("Pass { Cull Off Tags { ") + tags + " }\n" + programs + " }\n";
    }
    text += std::string("Pass { Tags { \"LightMode\"=\"ShadowCaster\" } Cull Off Program \"vp\" {\n") +
            "SubProgram \"gles \" { \"!!GLES" + shadow_test::kCasterProgram + "\" }\n" +
            "SubProgram \"gles3 \" { \"!!GLES3" + shadow_test::kCasterProgram + "\" } } }\n";
    return text + "} FallBack Off }";
}

std::string FlatShader()
{
    return "Shader \"Test/ForwardOnly\" { SubShader { Pass { Cull Off Tags { \"LightMode\"=\"ForwardBase\" }\n" +
           ProgramForBothDevices("#ifdef VERTEX\nATTR highp vec4 _glesVertex;\nuniform highp mat4 glstate_matrix_mvp;\n"
                       "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n#endif\n"
                       "#ifdef FRAGMENT\nvoid main() { OUTCOLOR = vec4(0.0, 0.6, 0.3, 1.0); }\n#endif\n") +
           " } } FallBack Off }";
}

class DeferredFrameGLTest : public GLFrameTest
{
protected:
    // The built-in textures (the lights' attenuation ramp) are 2D textures.
    void RegisterMoreClasses() override { Texture2D::AddToClassRegistry(); }

    void SetUp() override
    {
        GLFrameTest::SetUp();
        QualitySetting& level = Quality();
        level.antiAliasing = 0;
        level.pixelLightCount = 4;
        level.shadows = 0;
        InstallBuiltins();
        // The attenuation ramp, made on this device.
        ForgetBuiltinTextures();
        CreateBuiltinTextures();
        ASSERT_NE(GetLightAttenuationTexture(), nullptr);
    }
    void TearDownScene() override
    {
        ForgetBuiltinTextures();
        DestroyBuiltinResourceManager();
    }
    void AfterSceneTornDown() override { DestroyPersistentManager(); }

    // The test quads are wound away from the camera: their passes draw both faces.
    // The pre-pass shaders of the built-in resource file as the sample bundle's description holds them, and
    // the light volumes: closed boxes around the unit sphere and around the spot's pyramid stand in for them.
    void InstallBuiltins()
    {
        InstallBuiltinShaders({{"Internal-BlitCopy.shader", "Hidden/BlitCopy"},
                               {"Internal-PrePassLighting.shader", "Hidden/Internal-PrePassLighting"},
                               {"Internal-PrePassCollectShadows.shader", "Hidden/Internal-PrePassCollectShadows"},
                               {"Internal-CombineDepthNormals.shader", "Hidden/Internal-CombineDepthNormals"},
                               {"Camera-DepthTexture.shader", "Hidden/Camera-DepthTexture"}});
        CreatePersistentManager();
        CreateBuiltinResourceManager();
        InitializeBuiltinResources();
        for (const BuiltinResourceManager::Resource& row : GetBuiltinResourceManager().GetResources())
        {
            const std::string name = row.name;
            const bool pyramid = name == "pyramid.fbx";
            if (row.classID != Mesh::kClassID || (name != "icosphere.fbx" && name != "icosahedron.fbx" && !pyramid))
                continue;
            auto* mesh = static_cast<Mesh*>(
                ProduceObject(Mesh::kClassID, row.cachedInstanceID, kMemBaseObject, kCreateObjectDefault));
            // The spot's box runs from its apex (z = 0) to its base (z = 1).
            const float back = pyramid ? 0.0f : -1.0f;
            const Vector3f corners[8] = {{-1, -1, back}, {1, -1, back}, {1, 1, back}, {-1, 1, back},
                                         {-1, -1, 1},    {1, -1, 1},    {1, 1, 1},    {-1, 1, 1}};
            mesh->SetVertices(corners, 8);
            mesh->SetNormals(corners, 8);
            // Clockwise seen from outside, as the engine's meshes are wound.
            const uint16_t faces[36] = {0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                        3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
            mesh->SetTriangles(faces, 36, 0, kPrimitiveTriangles, kIndices16Bit);
        }
    }

    // A unit quad facing the camera (normal -z), lit by the lit shader with the albedo.
    MeshRenderer& LitQuad(const Vector3f& position, float scale, const ColorRGBAf& albedo, uint32_t layer = 0)
    {
        if (m_LitShader == nullptr)
        {
            m_LitShader = NewShader(LitShader());
            const Vector3f towardsCamera[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
            Quad()->SetNormals(towardsCamera, 4);
        }
        Material* material = NewMaterial(m_LitShader);
        material->SetColor(FastPropertyName("_Color"), Vector4f(albedo.r, albedo.g, albedo.b, albedo.a));
        MeshRenderer& renderer = MakeQuadWith(material, position, layer);
        renderer.GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(scale, scale, scale));
        return renderer;
    }

    Shader* m_LitShader = nullptr;
};

std::string DeferredDeviceName(const testing::TestParamInfo<host::GLESVersion>& info)
{
    return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
}

// The world point a pixel centre of the 32-pixel view (60 degrees, camera at the origin looking along
// +z) shows on the plane z = depth.
Vector3f PixelOnPlane(int x, int y, float depth)
{
    const float t = std::tan(30.0f * 3.14159265f / 180.0f) * depth;
    return Vector3f(((x + 0.5f) / 16.0f - 1.0f) * t, ((y + 0.5f) / 16.0f - 1.0f) * t, depth);
}

// The light a quad facing the camera gets from the point light (colour x intensity x 2, the ramp of
// 1 / (1 + 25 d) faded out from d = 0.64).
float PointTerm(const Vector3f& point, const Vector3f& light, float range)
{
    const Vector3f delta = light - point;
    const float distance2 = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
    const float d = distance2 / (range * range);
    float atten = d >= 1.0f ? 0.0f : 1.0f / (1.0f + 25.0f * d);
    if (d > 0.64f)
        atten *= 1.0f - (d - 0.64f) / 0.36f;
    const float nDotL = std::max(0.0f, -delta.z / std::sqrt(distance2));
    return atten * nDotL;
}

// A plane at z = 6 and a quad on layer 5 at z = 5, both albedo (0.8, 0.4, 0.2); a quad with a forward-only
// shader (a leftover of the deferred loop); a grey quad lit by light probes; a directional light along +z of colour 0.25 (adds 0.5); a point
// light at (1, 0, 4), range 4, colour (0.5, 0.25, 0.125) x 2, which leaves layer 5 out (drawn as a volume);
// a point light of colour (0, 0.5, 1) at (-1.5, -1.5, 1.5), range 8, around the camera (drawn as a volume
// from inside). Drawn by a deferred and by a forward camera.
TEST_P(DeferredFrameGLTest, LitSceneAgreesWithForwardAndWithComputedLighting)
{
    ASSERT_TRUE(gGraphicsCaps.hasDeferredLighting);
    const ColorRGBAf albedo(0.8f, 0.4f, 0.2f, 1.0f);
    LitQuad(Vector3f(0, 0, 6), 10.0f, albedo);
    LitQuad(Vector3f(1, 1, 5), 1.0f, albedo, 5);
    MakeQuadWith(NewMaterial(NewShader(FlatShader())), Vector3f(-1.5f, -1, 5));
    // Lit by probes too: a set of four equal records whose constant terms are (0.8, 0.4, 1.6).
    const ColorRGBAf grey(0.5f, 0.5f, 0.5f, 1.0f);
    LitQuad(Vector3f(-1.2f, 1.2f, 5), 1.0f, grey).SetUseLightProbes(true);
    LightProbeCoefficients record;
    record.sh[0] = 0.8f;
    record.sh[1] = 0.4f;
    record.sh[2] = 1.6f;
    Tetrahedron cell;
    for (int k = 0; k < 4; ++k)
        cell.indices[k] = k, cell.neighbors[k] = -1;
    for (int row = 0; row < 3; ++row)
        cell.matrix.Get(row, row) = 1.0f;
    LightProbes& probeSet = *Produce<LightProbes>();
    probeSet.SetData({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, std::vector<LightProbeCoefficients>(4, record), {cell},
                   std::vector<Vector3f>(4, Vector3f(1, 1, 1)));
    auto* lightmaps = Produce<LightmapSettings>();
    lightmaps->SetLightProbesReference(PPtr<Object>(probeSet.GetInstanceID()));
    lightmaps->SetLightmapsMode(LightmapSettings::kSingleLightmaps);
    SetManagerInContext(kLightmapSettings, lightmaps);
    // The constant term as the shaders evaluate it: coefficient / (2 sqrt(pi)).
    const float probeTerm[3] = {0.8f * 0.2820948f, 0.4f * 0.2820948f, 1.6f * 0.2820948f};
    Light& sun = AddLight(kLightDirectional, Vector3f(0, 0, 0), kLightRenderImportant);
    sun.SetColor(ColorRGBAf(0.25f, 0.25f, 0.25f, 1.0f));
    const Vector3f lamp(1, 0, 4), around(-1.5f, -1.5f, 1.5f);
    Light& point = AddLight(kLightPoint, lamp, kLightRenderImportant);
    point.SetColor(ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f));
    point.SetIntensity(2.0f);
    point.SetRange(4.0f);
    point.SetCullingMask(~(1u << 5));
    Light& enclosing = AddLight(kLightPoint, around, kLightRenderImportant);
    enclosing.SetColor(ColorRGBAf(0.0f, 0.5f, 1.0f, 1.0f));
    enclosing.SetRange(8.0f);
    Renderer::UpdateAllSceneBounds();

    // Light = 2 x colour x intensity x N.L x attenuation per light, times the albedo.
    auto lit = [&](const Vector3f& at, bool lampReaches) {
        const float a = lampReaches ? PointTerm(at, lamp, 4.0f) : 0.0f;
        const float b = PointTerm(at, around, 8.0f);
        return std::array<float, 3>{0.8f * (0.5f + 2.0f * a), 0.4f * (0.5f + 1.0f * a + 1.0f * b),
                                    0.2f * (0.5f + 0.5f * a + 2.0f * b)};
    };
    struct Probe
    {
        int x, y;
        std::array<float, 3> expected;
    };
    const Vector3f onProbeLit = PixelOnPlane(9, 22, 5);
    const float a = PointTerm(onProbeLit, lamp, 4.0f), b = PointTerm(onProbeLit, around, 8.0f);
    const std::array<float, 3> probeLit = {0.5f * (0.5f + 2.0f * a + probeTerm[0]),
                                           0.5f * (0.5f + 1.0f * a + 1.0f * b + probeTerm[1]),
                                           0.5f * (0.5f + 0.5f * a + 2.0f * b + probeTerm[2])};
    const Probe probes[] = {
        {9, 22, probeLit},
        {2, 2, lit(PixelOnPlane(2, 2, 6), true)},
        {20, 16, lit(PixelOnPlane(20, 16, 6), true)},
        {22, 22, lit(PixelOnPlane(22, 22, 5), false)},
        {7, 10, {0.0f, 0.6f, 0.3f}},
    };
    ASSERT_GT(PointTerm(PixelOnPlane(20, 16, 6), lamp, 4.0f), 0.1f);
    ASSERT_GT(PointTerm(PixelOnPlane(2, 2, 6), around, 8.0f), 0.05f);

    // High dynamic range draws into half-float buffers where the device renders into them (ES 3.0 on
    // Mesa) and into the ordinary 8-bit ones otherwise (ES 2.0 on Mesa): the lights here stay below 1,
    // so both give the same pixels as low dynamic range.
    EXPECT_EQ(m_Device->GetDefaultHDRRTFormat(), gGraphicsCaps.supportsRenderTextureFormat[2] ? 2 : 0);
    for (bool hdr : {false, true})
    {
    SCOPED_TRACE(hdr ? "high dynamic range" : "low dynamic range");
    std::vector<std::array<int, 4>> seen[2];
    const int paths[2] = {kRenderingPathDeferred, kRenderingPathForward};
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(paths[k] == kRenderingPathDeferred ? "deferred" : "forward");
        Camera& camera = MakeCamera();
        camera.SetHDR(hdr);
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera.SetRenderingPath(paths[k]);
        ASSERT_EQ(camera.GetRenderingPath(), paths[k]);
        m_Device->BeginFrame();
        RenderCamera(camera);
        m_Device->EndFrame();
        // The camera's picture is in the back buffer, not only in its intermediate.
        EXPECT_EQ(RenderTexture::GetActiveRenderTexture(), nullptr);
        for (const Probe& probe : probes)
        {
            const std::array<int, 4> pixel = Pixel(probe.x, probe.y);
            seen[k].push_back(pixel);
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(pixel[c], probe.expected[c] * 255.0f, 4.0f)
                    << "pixel " << probe.x << ", " << probe.y << " channel " << c;
        }
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
        camera.GetGameObjectPtr()->SetActive(false);
    }
    // Deferred and forward agree within 3 of 255 at every probe.
    for (size_t i = 0; i < std::size(probes); ++i)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(seen[0][i][c], seen[1][i][c], 3) << "probe " << i << " channel " << c;
    }
    SetManagerInContext(kLightmapSettings, nullptr);
}

// A directional light along (0.5, 0, 1) with hard shadows: a quad at z = 3 throws its shadow onto the plane
// at z = 6, the square x in [1, 2], y in [-0.5, 0.5] (pixel columns 21-25 of rows 14-18). The deferred
// camera collects the shadow into screen space; shadowed pixels get no light (nothing else lights
// them), the others albedo x 2 x 0.25 x N.L, the same as with shadows off.
TEST_P(DeferredFrameGLTest, ShadowedDirectionalLightMatchesItsProjection)
{
    if (!AreShadowsSupported(gGraphicsCaps))
        GTEST_SKIP() << "the device renders no depth textures";
    QualitySettings& quality = *GetQualitySettings();
    QualitySetting& level = quality.m_QualitySettings[static_cast<size_t>(quality.m_CurrentQuality)];
    level.shadows = 1;
    level.shadowDistance = 50.0f;
    level.shadowProjection = 0;
    level.shadowCascades = 1;
    level.shadowResolution = 3;
    const ColorRGBAf albedo(0.8f, 0.4f, 0.2f, 1.0f);
    LitQuad(Vector3f(0, 0, 3), 1.0f, albedo);
    LitQuad(Vector3f(0, 0, 6), 10.0f, albedo);
    Light& sun = AddLight(kLightDirectional, Vector3f(0, 0, 0), kLightRenderImportant);
    sun.SetColor(ColorRGBAf(0.25f, 0.25f, 0.25f, 1.0f));
    sun.SetShadowType(1);
    const float half = 0.5f * std::atan(0.5f);
    sun.GetGameObjectPtr()->GetTransform()->SetRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
    Renderer::UpdateAllSceneBounds();
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetRenderingPath(kRenderingPathDeferred);

    const float lit = 0.5f / std::sqrt(1.25f);
    struct Point
    {
        int x, y;
        bool shadowed;
    };
    const Point points[] = {{22, 16, true}, {24, 15, true}, {23, 17, true}, {28, 16, false},
                            {4, 16, false}, {23, 25, false}, {23, 6, false}};
    for (int shadows : {1, 0})
    {
        SCOPED_TRACE(shadows != 0 ? "shadows on" : "shadows off");
        level.shadows = shadows;
        m_Device->BeginFrame();
        RenderCamera(camera);
        m_Device->EndFrame();
        for (const Point& p : points)
        {
            const float light = p.shadowed && shadows != 0 ? 0.0f : lit;
            const std::array<int, 4> pixel = Pixel(p.x, p.y);
            EXPECT_NEAR(pixel[0], 255.0f * 0.8f * light, 3.0f) << "pixel " << p.x << ", " << p.y;
            EXPECT_NEAR(pixel[1], 255.0f * 0.4f * light, 3.0f) << "pixel " << p.x << ", " << p.y;
            EXPECT_NEAR(pixel[2], 255.0f * 0.2f * light, 3.0f) << "pixel " << p.x << ", " << p.y;
        }
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
    }
}

// A spot light at (1, 0, 0) along +z with hard shadows: the quad at z = 3 throws its shadow onto the plane
// at z = 6 around x in [-2, 0], y in [-1, 1]; left of the quad's own image (pixel columns 7-10 of rows
// 12-19) the plane is dark with shadows on and lit with them off, while pixels outside the shadow are
// the same either way.
TEST_P(DeferredFrameGLTest, ShadowedSpotLightDarkensWhatTheQuadHides)
{
    if (!AreShadowsSupported(gGraphicsCaps))
        GTEST_SKIP() << "the device renders no depth textures";
    QualitySettings& quality = *GetQualitySettings();
    QualitySetting& level = quality.m_QualitySettings[static_cast<size_t>(quality.m_CurrentQuality)];
    level.shadowDistance = 50.0f;
    level.shadowProjection = 0;
    level.shadowCascades = 1;
    level.shadowResolution = 3;
    const ColorRGBAf albedo(0.8f, 0.4f, 0.2f, 1.0f);
    LitQuad(Vector3f(0, 0, 3), 1.0f, albedo);
    LitQuad(Vector3f(0, 0, 6), 10.0f, albedo);
    Light& spot = AddLight(kLightSpot, Vector3f(1, 0, 0), kLightRenderImportant);
    spot.SetSpotAngle(100.0f);
    spot.SetRange(20.0f);
    spot.SetShadowType(1);
    Renderer::UpdateAllSceneBounds();
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetRenderingPath(kRenderingPathDeferred);

    struct Point
    {
        int x, y;
        bool shadowed;
    };
    const Point points[] = {{8, 16, true}, {9, 14, true}, {8, 18, true}, {26, 16, false}, {16, 26, false},
                            {16, 5, false}};
    std::vector<std::array<int, 4>> seen[2];
    for (int shadows : {1, 0})
    {
        SCOPED_TRACE(shadows != 0 ? "shadows on" : "shadows off");
        level.shadows = shadows;
        m_Device->BeginFrame();
        RenderCamera(camera);
        m_Device->EndFrame();
        for (const Point& p : points)
            seen[shadows].push_back(Pixel(p.x, p.y));
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
    }
    for (size_t i = 0; i < std::size(points); ++i)
    {
        const Point& p = points[i];
        SCOPED_TRACE(testing::Message() << "pixel " << p.x << ", " << p.y);
        EXPECT_GT(seen[0][i][0], 20);
        if (p.shadowed)
            EXPECT_LE(seen[1][i][0], 2);
        else
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(seen[1][i][c], seen[0][i][c], 2);
    }
}

// A forward-only opaque shader the camera depth shader knows ("RenderType"), and a transparent one that
// shows the camera's depth-normals texture at each pixel: the view normal's x and y, and in blue the
// linear depth the texture packs into its last two channels.
std::string ForwardOpaqueShader()
{
    return "Shader \"Test/ForwardOpaque\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } Pass { Cull Off Tags { \"LightMode\"=\"ForwardBase\" }\n" +
           ProgramForBothDevices("#ifdef VERTEX\nATTR highp vec4 _glesVertex;\nuniform highp mat4 glstate_matrix_mvp;\n"
                                 "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n#endif\n"
                                 "#ifdef FRAGMENT\nvoid main() { OUTCOLOR = vec4(0.0, 0.6, 0.3, 1.0); }\n#endif\n") +
           " } } FallBack Off }";
}

// The vertex half of the final pre-pass program: the clip position handed on as the screen position.
std::string ScreenPositionVertexProgram()
{
    const std::string program = kLitPrograms[3][0];
    return program.substr(0, program.find("#ifdef FRAGMENT"));
}

std::string DepthNormalsViewShader()
{
    return "Shader \"Test/ShowDepthNormals\" { SubShader { Tags { \"Queue\"=\"Transparent\" } Pass { Cull Off ZWrite Off\n" +
           ProgramForBothDevices(ScreenPositionVertexProgram() + R"(#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthNormalsTexture;
VIN highp vec4 screenPos;
void main()
{
    highp vec4 dn = TEX(_CameraDepthNormalsTexture, screenPos.xy / screenPos.w * 0.5 + 0.5);
    OUTCOLOR = vec4(dn.xy, min(1.0, dn.z + dn.w / 255.0), 1.0);
}
#endif
)") + " } } FallBack Off }";
}

// A deferred camera (far plane 20) that asks for the depth-normals texture: a lit plane at z = 6 on the
// right half of the view faces the camera (view normal (0, 0, 1), linear depth 0.3), the left half shows
// nothing (the cleared (0.5, 0.5, 1, 1)), and a forward-only quad at z = 5 (depth 0.25) has its depth in
// the texture only when the camera asks for its depth texture too (no light casts shadows here).
TEST_P(DeferredFrameGLTest, DepthNormalsTextureHoldsViewNormalsAndLinearDepth)
{
    if (!gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth])
        GTEST_SKIP() << "the device renders no depth textures";
    LitQuad(Vector3f(2, 0, 6), 4.0f, ColorRGBAf(0.8f, 0.4f, 0.2f, 1.0f));
    MeshRenderer& leftover = MakeQuadWith(NewMaterial(NewShader(ForwardOpaqueShader())), Vector3f(-1.5f, 0, 5));
    // Turned to face the camera: the depth shader draws front faces only.
    leftover.GetGameObjectPtr()->GetTransform()->SetRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    MeshRenderer& view = MakeQuadWith(NewMaterial(NewShader(DepthNormalsViewShader())), Vector3f(0, 0, 1));
    view.GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(4, 4, 4));
    Renderer::UpdateAllSceneBounds();
    Camera& camera = MakeCamera();
    camera.SetFarClipPlane(20.0f);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetRenderingPath(kRenderingPathDeferred);

    struct Case
    {
        int mode;
        float leftoverDepth;
    };
    const Case cases[] = {{Camera::kDepthTextureModeDepthNormals, 1.0f},
                          {Camera::kDepthTextureModeDepthNormals | Camera::kDepthTextureModeDepth, 0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "depth texture mode " << c.mode);
        camera.SetDepthTextureMode(c.mode);
        m_Device->BeginFrame();
        RenderCamera(camera);
        m_Device->EndFrame();
        const std::array<int, 4> plane = Pixel(24, 16), empty = Pixel(4, 28), left = Pixel(8, 16);
        EXPECT_NEAR(plane[0], 127.5f, 2.0f);
        EXPECT_NEAR(plane[1], 127.5f, 2.0f);
        EXPECT_NEAR(plane[2], 0.3f * 255.0f, 2.0f);
        EXPECT_NEAR(empty[0], 127.5f, 1.0f);
        EXPECT_NEAR(empty[1], 127.5f, 1.0f);
        EXPECT_EQ(empty[2], 255);
        EXPECT_NEAR(left[2], c.leftoverDepth * 255.0f, 2.0f);
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
    }
}

// Each device runs in the same process after the other, with the shader system cleaned up between them.
INSTANTIATE_TEST_SUITE_P(Devices, DeferredFrameGLTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), DeferredDeviceName);
}
