/*
 * Renders small scenes through a camera on a recording graphics device and checks which draws come
 * out, in what order and under which device state. A typical test builds a scene with the
 * fixture's helpers, calls RenderCamera and reads the frame, where a draw is a text of its colour
 * and depth and a device call is a name with arguments. Tests steer the renderer through global
 * state such as the graphics capabilities, the managers and the colour space query, so these have
 * to be put back before the next test. Other tests need no camera and hand made-up objects
 * straight to the pass filter, the sort comparisons and the shader constant set-up.
 */
#include "tests/Runtime/Camera/Rendering/RenderLoops/FrameTestSupport.h"

#include "Runtime/Camera/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Rendering/RenderLoops/LightSetup.h"
#include "Runtime/Camera/Rendering/RenderLoops/VertexLitRenderLoop.h"
#include "Runtime/Camera/Sky/Skybox.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>

namespace
{
// Colours as the shaders name them and as the draws list them.
const char* const kRed = "1, 0, 0, 1";
const char* const kGreen = "0, 1, 0, 1";
const char* const kBlue = "0, 0, 1, 1";
const char* const kYellow = "1, 1, 0, 1";
const char* const kGrey = "0.5, 0.5, 0.5, 1";

// Turns "1, 0, 0, 1" and 10 into "(1 0 0 1)@10". Only the commas are dropped; the space after each
// one stays and separates the numbers. This lets one constant serve both as shader source and as
// expected draw.
std::string Draw(const std::string& color, int z)
{
    std::string text = "(";
    for (size_t i = 0; i < color.size(); ++i)
    {
        if (color[i] == ',')
            continue;
        text += color[i];
    }
    return text + ")@" + std::to_string(z);
}

class CameraFrameTest : public FrameTest
{
protected:
    // The capabilities are global to the process. Without this a test that lowers the shader level
    // or switches on deferred lighting would change the rendering path of the tests that run after
    // it.
    void TearDown() override
    {
        gGraphicsCaps = m_SavedCaps;
        FrameTest::TearDown();
    }
    Skybox& AddSkybox(Camera& camera, Material* material)
    {
        GameObject& gameObject = *camera.GetGameObjectPtr();
        AddComponentWithScriptClass(gameObject, Skybox::kClassID);
        // The lookup asks for exactly the class that was just added, which is what makes the
        // static cast valid.
        auto& skybox = *static_cast<Skybox*>(gameObject.FindComponentOfExactClass(Skybox::kClassID));
        skybox.SetMaterial(material);
        return skybox;
    }
    void ExpectNoReports()
    {
        // Adds one failure per report, so the test output shows the text of each message and not
        // just that there were some.
        for (const auto& report : reports.Reports())
            ADD_FAILURE() << report.message;
    }

private:
    // Copied when the fixture object is constructed. Googletest constructs a new one for each
    // test, so the copy is taken before the test body can change the capabilities.
    GraphicsCaps m_SavedCaps = gGraphicsCaps;
};

// The camera at the origin looks along +z.
TEST_F(CameraFrameTest, OpaqueQueuesThenSkyThenTransparentFarToNear)
{
    Camera& camera = MakeCamera();
    AddSkybox(camera, NewMaterial(ColorShader(kGrey)));
    const std::string transparent = "Tags { \"Queue\"=\"Transparent\" }";
    // The quads are created in an order that matches neither their queues nor their depths. Green,
    // at queue 2450, is still in the opaque range but after red at 2000, so it is drawn second
    // although it is nearer. The two transparent quads go from z = 20 to z = 8.
    MakeQuadWith(NewMaterial(ColorShader(kBlue, transparent)), Vector3f(0, 0, 8));
    MakeQuadWith(NewMaterial(ColorShader(kGreen, "Tags { \"Queue\"=\"Geometry+450\" }")), Vector3f(0, 0, 5));
    MakeQuadWith(NewMaterial(ColorShader(kYellow, transparent)), Vector3f(0, 0, 20));
    MakeQuadWith(NewMaterial(ColorShader(kRed)), Vector3f(0, 0, 10));
    RenderCamera(camera);

    // The sky is drawn around the camera's position, between the two ranges.
    const std::vector<std::string> expected = {Draw(kRed, 10), Draw(kGreen, 5), Draw(kGrey, 0), Draw(kYellow, 20),
                                               Draw(kBlue, 8)};
    EXPECT_EQ(frame.Draws(), expected);
    // The opaque range clears first, once.
    const std::vector<std::string> calls = frame.GetCallTexts();
    EXPECT_EQ(frame.CountCalls("Clear"), 1);
    const auto clear = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Clear(", 0) == 0; });
    const auto firstDraw = std::find(calls.begin(), calls.end(), "VBO.Draw(1, 0, 6, 0, 0, 4)");
    EXPECT_LT(clear, firstDraw);
    ExpectNoReports();
}

// The camera's shader values take near and far from the projection in use: an explicit projection without
// skew gives the distances of its own planes, a skewed one the clip planes. The reflection matrix is the
// camera's frame with y mirrored.
TEST_F(CameraFrameTest, ProjectionParamsFollowAnExplicitProjectionAndTheReflectionMirrorsY)
{
    Camera& camera = MakeCamera(Vector3f(1, 2, 3));
    camera.SetNearClipPlane(0.5f);
    camera.SetFarClipPlane(200.0f);
    Matrix4x4f perspective, orthographic, skewed;
    perspective.SetPerspective(60.0f, 1.0f, 2.0f, 50.0f);
    orthographic.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 3.0f, 40.0f);
    // Left -1 and right 3 are not symmetric, so this matrix has a skew of (3 - 1) / (3 + 1) = 0.5.
    // Its own planes of 2 and 50 are therefore ignored and the case expects the camera's clip
    // planes, 0.5 and 200.
    skewed.SetFrustum(-1.0f, 3.0f, 1.0f, -1.0f, 2.0f, 50.0f);
    struct Case
    {
        const Matrix4x4f* projection;
        float nearPlane, farPlane;
    } cases[] = {{nullptr, 0.5f, 200.0f}, {&perspective, 2.0f, 50.0f}, {&orthographic, 3.0f, 40.0f}, {&skewed, 0.5f, 200.0f}};
    int index = -1;
    ASSERT_TRUE(GetBuiltinParamIndexByName("_ProjectionParams", index));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nearPlane);
        // The camera is reused from case to case, so a null projection has to drop any explicit
        // one and let the camera build its matrix from its clip planes again.
        if (c.projection != nullptr)
            camera.SetProjectionMatrix(*c.projection);
        else
            camera.ResetProjectionMatrix();
        float nearPlane = 0.0f, farPlane = 0.0f;
        camera.GetProjectionNearAndFar(nearPlane, farPlane);
        EXPECT_NEAR(nearPlane, c.nearPlane, 1e-3f);
        // Planes recovered from a projection matrix carry rounding. For near 2 and far 50 the
        // depth row holds about -1.0833 and -4.1667, and far is -4.1667 / (-1.0833 + 1): the small
        // divisor magnifies the error, so far gets the wider tolerance.
        EXPECT_NEAR(farPlane, c.farPlane, 1e-2f);
        RenderCamera(camera);
        // The same two distances must reach the shaders, near in y and far in z, not only the
        // camera's own query.
        const Vector4f params = frame.GetBuiltinParamValues().GetVectorParam(index);
        EXPECT_NEAR(params.y, c.nearPlane, 1e-3f);
        EXPECT_NEAR(params.z, c.farPlane, 1e-2f);
    }
    int count = 0;
    // This is a global property, so the value set by the last render of the loop can still be read
    // here. The pointer and the count are asserted before the elements are used.
    const float* reflection = Prismel::GetGlobalProperties().GetMatrixArray(FastPropertyName("_Reflection"), count);
    ASSERT_NE(reflection, nullptr);
    ASSERT_EQ(count, 16);
    // Column-major: the y axis negated, the translation the camera's position.
    EXPECT_FLOAT_EQ(reflection[0], 1.0f);
    EXPECT_FLOAT_EQ(reflection[5], -1.0f);
    EXPECT_FLOAT_EQ(reflection[10], 1.0f);
    EXPECT_FLOAT_EQ(reflection[12], 1.0f);
    EXPECT_FLOAT_EQ(reflection[13], 2.0f);
    EXPECT_FLOAT_EQ(reflection[14], 3.0f);
}

// Transparent objects sort far to near by the camera's transparency sort mode: 1 by distance from the
// camera, 2 by depth along the view, 0 as the projection is. The yellow quad is nearer in depth (9 < 10) but
// farther away (4.6^2 + 9^2 > 10^2).
TEST_F(CameraFrameTest, TransparencySortModeChoosesDistanceOrDepth)
{
    Camera& camera = MakeCamera();
    const std::string transparent = "Tags { \"Queue\"=\"Transparent\" }";
    MakeQuadWith(NewMaterial(ColorShader(kBlue, transparent)), Vector3f(0, 0, 10));
    // The squared distance is 4.6 * 4.6 + 9 * 9 = 102.16, against 100 for the blue quad. The two
    // sort modes thus give opposite orders, and neither result can pass for the other.
    MakeQuadWith(NewMaterial(ColorShader(kYellow, transparent)), Vector3f(4.6f, 0, 9));
    const std::vector<std::string> byDistance = {Draw(kYellow, 9), Draw(kBlue, 10)};
    const std::vector<std::string> byDepth = {Draw(kBlue, 10), Draw(kYellow, 9)};
    struct Case
    {
        bool orthographic;
        int mode;
        // A reference to one of the two lists above, which live as long as the table does.
        const std::vector<std::string>& expected;
    } cases[] = {
        {false, 0, byDistance}, {false, 1, byDistance}, {false, 2, byDepth},
        {true, 0, byDepth},     {true, 1, byDistance},  {true, 2, byDepth},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.orthographic << " " << c.mode);
        camera.SetOrthographic(c.orthographic);
        camera.SetTransparencySortMode(c.mode);
        RenderCamera(camera);
        EXPECT_EQ(frame.Draws(), c.expected);
    }
}

// Draws a marker: the colour (0.5, 0.5, 0.5, 1) at z = its queue / 100.
class MarkerRenderable : public CameraRenderable
{
public:
    explicit MarkerRenderable(int queue) : m_Queue(queue) {}
    // The frame lists a draw by the colour last set and the z of the world matrix, so a begin and
    // end without any vertices is enough to leave a recognisable entry.
    void RenderRenderable(Camera&) override
    {
        GfxDevice& device = GetGfxDevice();
        Matrix4x4f world;
        world.SetIdentity();
        // Row 2, column 3 is the z translation. The division is between integers, so queue 2400
        // gives exactly 24.
        world.Get(2, 3) = float(m_Queue / 100);
        device.SetWorldMatrix(world);
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        device.SetColor(grey);
        device.ImmediateBegin(kPrimitiveQuads);
        device.ImmediateEnd();
    }

private:
    int m_Queue;
};

TEST_F(CameraFrameTest, CameraRenderablesDrawAtTheirQueueOncePerFrame)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    MakeQuadWith(NewMaterial(ColorShader(kRed, "Tags { \"Queue\"=\"Background\" }")), Vector3f(0, 0, 10));
    MakeQuadWith(NewMaterial(ColorShader(kGreen)), Vector3f(0, 0, 11));
    MakeQuadWith(NewMaterial(ColorShader(kBlue, "Tags { \"Queue\"=\"Transparent\" }")), Vector3f(0, 0, 12));
    MarkerRenderable atGeometry(2000), lateOpaque(2400), overlay(4000);
    RenderManager& manager = GetRenderManager();
    // Registered in the order 4000, 2000, 2400, so the expected draws cannot come from the order
    // of registration.
    manager.AddCameraRenderable(overlay, 4000);
    manager.AddCameraRenderable(atGeometry, 2000);
    manager.AddCameraRenderable(lateOpaque, 2400);
    RenderCamera(camera);
    // The marker at 2000 comes before the green quad of the same queue, and the one at 2400 after
    // it but still ahead of the transparent quad at 3000. The overlay at 4000 is drawn last.
    const std::vector<std::string> expected = {Draw(kRed, 10), Draw(kGrey, 20), Draw(kGreen, 11), Draw(kGrey, 24),
                                               Draw(kBlue, 12), Draw(kGrey, 40)};
    EXPECT_EQ(frame.Draws(), expected);

    // The markers live on this function's stack while the manager refers to them, so they have to
    // be removed before the test returns. The second render then shows the three quads alone.
    manager.RemoveCameraRenderable(atGeometry);
    manager.RemoveCameraRenderable(lateOpaque);
    manager.RemoveCameraRenderable(overlay);
    RenderCamera(camera);
    EXPECT_EQ(frame.Draws().size(), 3u);
}

TEST_F(CameraFrameTest, QueuesAboveTheShortRangeAreClampedNotWrapped)
{
    // A queue is stored in 16 signed bits. Cut down without clamping, 40000 would become 40000 -
    // 65536 = -25536 and the object would be drawn first instead of last.
    EXPECT_EQ(ClampRenderQueue(40000), 32767);
    EXPECT_EQ(ClampRenderQueue(-40000), -32768);
    EXPECT_EQ(ClampRenderQueue(2500), 2500);

    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    Material* late = NewMaterial(ColorShader(kRed));
    late->SetCustomRenderQueue(40000);
    MakeQuadWith(late, Vector3f(0, 0, 10));
    MakeQuadWith(NewMaterial(ColorShader(kBlue, "Tags { \"Queue\"=\"Transparent\" }")), Vector3f(0, 0, 12));
    Material* opaqueEdge = NewMaterial(ColorShader(kGreen));
    opaqueEdge->SetCustomRenderQueue(2500);
    MakeQuadWith(opaqueEdge, Vector3f(0, 0, 30));
    RenderCamera(camera);
    // Green at 2500 passes through unchanged and comes before blue at 3000. Red is clamped to
    // 32767 and so comes last, although it is the nearest of the three.
    const std::vector<std::string> expected = {Draw(kGreen, 30), Draw(kBlue, 12), Draw(kRed, 10)};
    EXPECT_EQ(frame.Draws(), expected);
}

TEST_F(CameraFrameTest, ClearFlagsChooseWhatIsCleared)
{
    Camera& camera = MakeCamera();
    MakeQuadWith(NewMaterial(ColorShader(kRed)), Vector3f(0, 0, 10));
    struct Case
    {
        uint32_t flags;
        int clears;
        std::string mask;
    } cases[] = {{1, 1, "7"}, {2, 1, "7"}, {3, 1, "6"}, {4, 0, ""}, {7, 1, "7"}};
    for (const Case& c : cases)
    {
        camera.SetClearFlags(c.flags);
        RenderCamera(camera);
        EXPECT_EQ(frame.CountCalls("Clear"), c.clears) << "flags " << c.flags;
        if (c.clears > 0)
        {
            // The mask is a single digit and the remaining arguments follow it, so one character
            // is enough. The check is skipped when no Clear is expected, since there would be no
            // arguments to read.
            EXPECT_EQ(frame.LastArguments("Clear").substr(0, 1), c.mask) << "flags " << c.flags;
        }
    }
}

// Installed as the colour space query, this makes the rendering code take its linear branch.
int LinearSpace()
{
    return 1;
}

TEST_F(CameraFrameTest, LinearColourSpaceClearsWithTheDecodedBackground)
{
    ScopedInstall<ActiveColorSpaceQuery> linear(gActiveColorSpaceQuery, &LinearSpace);
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    RenderCamera(camera);
    // The sRGB curve turns 0.5 into ((0.5 + 0.055) / 1.055) ^ 2.4 = 0.214041. Alpha is not a
    // colour value and stays at 0.5.
    EXPECT_EQ(frame.LastArguments("Clear"), "7, (0.214041 0.214041 0.214041 0.5), 1, 0");
}

// In linear colour space the opaque pass, the sky and the transparent pass into the back buffer each draw
// between sRGB writes on and off; in gamma space every switch is off.
TEST_F(CameraFrameTest, OpaqueSkyAndTransparentPassesDrawBetweenTheirSRGBSwitches)
{
    Camera& camera = MakeCamera();
    AddSkybox(camera, NewMaterial(ColorShader(kGrey)));
    MakeQuadWith(NewMaterial(ColorShader(kRed)), Vector3f(0, 0, 10));
    for (const bool linear : {false, true})
    {
        SCOPED_TRACE(linear);
        // An optional, so that the hook is installed in the linear round only and is released at
        // the end of that round.
        std::optional<ScopedInstall<ActiveColorSpaceQuery>> space;
        if (linear)
            space.emplace(gActiveColorSpaceQuery, &LinearSpace);
        frame.Reset();
        RenderCamera(camera);
        std::vector<std::string> switches;
        // Both lists hold positions in the same call list, so comparing two numbers tells which
        // call came first.
        std::vector<size_t> switchAt, drawAt;
        const std::vector<RecordingGfxDevice::Call>& calls = frame.GetCalls();
        for (size_t i = 0; i < calls.size(); ++i)
        {
            if (calls[i].name == "SetRenderFlag")
            {
                switches.push_back(calls[i].arguments);
                switchAt.push_back(i);
            }
            if (FrameTestDevice::IsDraw(calls[i].name))
                drawAt.push_back(i);
        }
        // In gamma space the switches are still made, but the one that opens a pass says false as
        // well. The number of calls is therefore the same in both rounds.
        const std::string on = linear ? "true" : "false";
        // The third pair belongs to the transparent pass, which runs even though the scene has
        // nothing transparent. That is why there are six switches but only two draws, and why the
        // order checks below stop at the second pair.
        ASSERT_EQ(switches, (std::vector<std::string>{on, "false", on, "false", on, "false"}))
            << "opaque pass, sky, transparent pass";
        ASSERT_EQ(frame.Draws(), (std::vector<std::string>{Draw(kRed, 10), Draw(kGrey, 0)}));
        EXPECT_LT(switchAt[0], drawAt[0]);
        EXPECT_LT(drawAt[0], switchAt[1]);
        EXPECT_LT(switchAt[2], drawAt[1]);
        EXPECT_LT(drawAt[1], switchAt[3]);
    }
}

TEST_F(CameraFrameTest, InvalidCameraOrResultsDrawNothing)
{
    Camera& camera = MakeCamera();
    MakeQuadWith(NewMaterial(ColorShader(kRed)), Vector3f(0, 0, 10));
    // A viewport of zero width leaves nothing to render into, which is enough to make the camera
    // refuse.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
    // A camera that cannot render does not cull either: its results stay invalid.
    frame.Reset();
    CullResults results;
    camera.Cull(results);
    EXPECT_FALSE(results.valid);
    camera.Render(results, 2);
    EXPECT_TRUE(frame.Draws().empty());
    EXPECT_EQ(frame.CountCalls("Clear"), 0);

    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    frame.Reset();
    // The camera is usable again, but these results were never filled by Cull. Render has to
    // return before it touches the device, so the whole call list is checked and not just the
    // draws.
    CullResults notCulled;
    camera.Render(notCulled, 2);
    EXPECT_TRUE(frame.GetCalls().empty());
}

// A base pass and an additive pass per pixel light; important lights are pixel lights whatever the
// quality level's budget.
const char* const kForwardShader = R"(Shader "Test/Forward" { SubShader {
    Pass { Tags { "LightMode"="ForwardBase" } Color (1, 0, 0, 1) }
    Pass { Tags { "LightMode"="ForwardAdd" } Blend One One Color (0, 1, 0, 1) } } })";

TEST_F(CameraFrameTest, ForwardDrawsABasePassAndOneScissoredAdditivePassPerPixelLight)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    // The directional light is taken by the base pass. Each of the two point lights costs one
    // additive pass, which gives one red and two green draws of the same quad.
    AddLight(kLightDirectional, Vector3f(0, 0, 0), kLightRenderImportant);
    AddLight(kLightPoint, Vector3f(1, 0, 9), kLightRenderImportant);
    AddLight(kLightPoint, Vector3f(-1, 0, 9), kLightRenderImportant);
    MakeQuadWith(NewMaterial(NewShader(kForwardShader)), Vector3f(0, 0, 10));
    RenderCamera(camera);

    const std::vector<std::string> expected = {Draw(kRed, 10), Draw(kGreen, 10), Draw(kGreen, 10)};
    EXPECT_EQ(frame.Draws(), expected);
    // Each additive pass of a point light is scissored to the light's rectangle, then the scissor goes
    // back to what it was (off).
    const std::vector<RecordingGfxDevice::Call> calls = frame.GetCalls();
    // Replays the calls in order while tracking whether the scissor is on, and counts the draws
    // made under it. Of the three draws only the two additive ones may count; the base pass has to
    // cover the whole quad.
    int scissoredDraws = 0;
    bool scissorOn = false;
    for (const auto& call : calls)
    {
        if (call.name == "SetScissorRect")
            scissorOn = true;
        if (call.name == "DisableScissor")
            scissorOn = false;
        if (FrameTestDevice::IsDraw(call.name) && scissorOn)
            ++scissoredDraws;
    }
    EXPECT_EQ(scissoredDraws, 2);
    EXPECT_FALSE(frame.IsScissorEnabled());
    // The base pass set the main (directional) light's keyword; the additive passes the point one.
    EXPECT_TRUE(g_ShaderKeywords.IsEnabled(kKeywordPoint));
    EXPECT_FALSE(g_ShaderKeywords.IsEnabled(kKeywordDirectional));
    EXPECT_TRUE(g_ShaderKeywords.IsEnabled(kKeywordShadowsOff));
    ExpectNoReports();
}

TEST_F(CameraFrameTest, WithoutAnAdditivePassExtraLightsBecomeVertexLights)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    AddLight(kLightPoint, Vector3f(1, 0, 9), kLightRenderImportant);
    // The shader has no ForwardAdd pass, so the point light cannot become a draw of its own even
    // though it is marked important. It has to reach the base pass through the vertex light
    // constants instead.
    MakeQuadWith(NewMaterial(NewShader(R"(Shader "Test/Base" { SubShader {
        Pass { Tags { "LightMode"="ForwardBase" } Color (1, 0, 0, 1) } } })")),
                 Vector3f(0, 0, 10));
    RenderCamera(camera);
    EXPECT_EQ(frame.Draws(), std::vector<std::string>{Draw(kRed, 10)});
    EXPECT_TRUE(g_ShaderKeywords.IsEnabled(kKeywordVertexLightOn));
    int index = -1;
    ASSERT_TRUE(GetBuiltinParamIndexByName("vorna_4LightPosX0", index));
    // The first component belongs to the first vertex light, and the value is the x of its
    // position (1, 0, 9).
    EXPECT_FLOAT_EQ(frame.GetBuiltinParamValues().GetVectorParam(index).x, 1.0f);
}

// Both paths' passes in one subshader: the forward camera takes the base pass, a vertex-lit camera the
// vertex pass and hands the lights to the device's light slots.
const char* const kBothPathsShader = R"(Shader "Test/Both" { SubShader {
    Pass { Tags { "LightMode"="Vertex" } Color (0, 0, 1, 1) }
    Pass { Tags { "LightMode"="ForwardBase" } Color (1, 0, 0, 1) } } })";

TEST_F(CameraFrameTest, RenderingPathChoosesTheLightModes)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    AddLight(kLightPoint, Vector3f(1, 0, 9), kLightRenderImportant);
    MakeQuadWith(NewMaterial(NewShader(kBothPathsShader)), Vector3f(0, 0, 10));
    RenderCamera(camera);
    EXPECT_EQ(camera.GetRenderingPath(), kRenderingPathForward);
    EXPECT_EQ(frame.Draws(), std::vector<std::string>{Draw(kRed, 10)});

    // A device below shader level 20 renders vertex lit.
    gGraphicsCaps.shaderLevel = 10;
    RenderCamera(camera);
    EXPECT_EQ(camera.GetRenderingPath(), kRenderingPathVertexLit);
    EXPECT_EQ(frame.Draws(), std::vector<std::string>{Draw(kBlue, 10)});
    EXPECT_EQ(frame.CountCalls("SetLight"), 1);
    // The argument equals the number of lights just handed over, one here.
    EXPECT_EQ(frame.LastArguments("DisableLights"), "1");
}

// Deferred lighting is taken only on a device that reports it, by a perspective camera, with render
// textures; a device below shader level 20 then turns forward into vertex lit.
TEST_F(CameraFrameTest, DeferredPathNeedsTheDevicePerspectiveAndRenderTextures)
{
    struct Case
    {
        bool deferredDevice;
        bool orthographic;
        bool renderTextures;
        int shaderLevel;
        int expected;
    };
    // The first row meets every condition. The next three each take away one of them: the device
    // support, the perspective camera, the render textures. The last has no deferred support and a
    // shader level of 10, so the fallback goes on from forward to vertex lit.
    const Case cases[] = {
        {true, false, true, 30, kRenderingPathDeferred}, {false, false, true, 30, kRenderingPathForward},
        {true, true, true, 30, kRenderingPathForward},   {true, false, false, 30, kRenderingPathForward},
        {false, false, true, 10, kRenderingPathVertexLit},
    };
    Camera& camera = MakeCamera();
    // Asked for once, before the loop. The cases change only the device and the projection, yet
    // the path that is reported differs.
    camera.SetRenderingPath(kRenderingPathDeferred);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.deferredDevice << c.orthographic << c.renderTextures << c.shaderLevel);
        gGraphicsCaps.hasDeferredLighting = c.deferredDevice;
        gGraphicsCaps.hasRenderToTexture = c.renderTextures;
        gGraphicsCaps.shaderLevel = c.shaderLevel;
        camera.SetOrthographic(c.orthographic);
        EXPECT_EQ(camera.GetRenderingPath(), c.expected);
    }
    // Forward and vertex lit stay as asked on a deferred device.
    gGraphicsCaps.hasDeferredLighting = true;
    gGraphicsCaps.shaderLevel = 30;
    camera.SetOrthographic(false);
    camera.SetRenderingPath(kRenderingPathVertexLit);
    EXPECT_EQ(camera.GetRenderingPath(), kRenderingPathVertexLit);
    camera.SetRenderingPath(kRenderingPathForward);
    EXPECT_EQ(camera.GetRenderingPath(), kRenderingPathForward);
}

// Loading an HDR camera warns when it will render without HDR buffers: anti-aliasing on the forward path,
// or no HDR render-texture format; a camera without HDR says nothing.
TEST_F(CameraFrameTest, LoadingAnHDRCameraWarnsWhenHDRCannotBeUsed)
{
    QualitySettings& quality = *Produce<QualitySettings>();
    quality.ResetToDefaults();
    SetManagerInContext(kQualitySettings, &quality);
    // A reference to the level in use, so that what each case writes to it is what the camera
    // reads when it is loaded.
    QualitySetting& level = quality.m_QualitySettings[static_cast<size_t>(quality.m_CurrentQuality)];
    const std::string multisample = "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. "
                                    "This camera will render without HDR buffers. Disable Antialiasing in the Quality "
                                    "settings if you want to use HDR.";
    const std::string format =
        "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.";
    struct Case
    {
        bool hdr;
        int antiAliasing;
        int path;
        bool formatSupported;
        std::vector<std::string> warnings;
    };
    // Anti-aliasing matters on the forward path only, so the vertex-lit row stays silent with 4
    // samples. When both problems are present both warnings come, the multisample one first.
    // Without HDR neither is given, whatever the device supports.
    const Case cases[] = {
        {true, 4, kRenderingPathForward, true, {multisample}},
        {true, 4, kRenderingPathVertexLit, true, {}},
        {true, 0, kRenderingPathForward, false, {format}},
        {true, 2, kRenderingPathForward, false, {multisample, format}},
        {false, 4, kRenderingPathForward, false, {}},
    };
    Camera& camera = MakeCamera();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hdr << " " << c.antiAliasing << " " << c.path);
        level.antiAliasing = c.antiAliasing;
        camera.SetRenderingPath(c.path);
        camera.SetHDR(c.hdr);
        gGraphicsCaps.supportsRenderTextureFormat[gGraphicsCaps.defaultHDRRenderTextureFormat] = c.formatSupported;
        // Declared inside the loop, where it hides the fixture's capture of the same name, so a
        // case sees its own warnings and none from the cases before it.
        ConsoleCapture reports;
        camera.PostLoad(0);
        std::vector<std::string> warnings;
        for (const ConsoleCapture::Report& report : reports.Reports())
        {
            EXPECT_EQ(report.mode, uint32_t(kLogModeWarning));
            // The warning carries the camera's instance ID, which ties the message to the camera
            // it is about.
            EXPECT_EQ(report.instanceID, camera.GetInstanceID());
            warnings.push_back(report.message);
        }
        EXPECT_EQ(warnings, c.warnings);
    }
    // The manager slot outlives the test, so it is emptied for the tests that follow.
    SetManagerInContext(kQualitySettings, nullptr);
}

// A deferred camera on a device without native depth textures first draws the objects whose shaders
// have a "RenderType" the depth shader knows into a pool texture, published as "_CameraDepthTexture"
// and returned to the pool when the camera's render ends. With native depth textures, or on the
// forward path, there is no such pass.
TEST_F(CameraFrameTest, DepthPassOnlyForADeferredCameraWithoutNativeDepthTextures)
{
    gGraphicsCaps.hasDeferredLighting = gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.npotRenderTextureSupport = 1;
    gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    gGraphicsCaps.supportsRenderTextureFormat[gGraphicsCaps.defaultRenderTextureFormat] = true;
    CreateRenderBufferManager();
    // This shader takes the place of the depth shader and paints yellow, which makes the depth
    // pass visible as a draw of its own in the list.
    Shader* depth = NewShader(R"(Shader "Hidden/Camera-DepthTexture" {
        SubShader { Tags { "RenderType"="Opaque" } Pass { Color (1, 1, 0, 1) } } })");
    ScriptMapper* mapper = Produce<ScriptMapper>();
    SetManagerInContext(kScriptMapper, mapper);
    // The depth shader is found by name through the mapper, so it has to be registered before the
    // first render.
    mapper->AddShader(depth, "Hidden/Camera-DepthTexture");

    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    // Only this quad has a "RenderType" that the depth shader knows. The green one has none and
    // must not show up in the depth pass.
    MakeQuadWith(NewMaterial(ColorShader(kRed, "Tags { \"RenderType\"=\"Opaque\" }")), Vector3f(0, 0, 10));
    MakeQuadWith(NewMaterial(ColorShader(kGreen)), Vector3f(0, 0, 11));
    const FastPropertyName property("_CameraDepthTexture");
    Prismel::GetGlobalProperties().SetTexture(property, nullptr);

    struct Case
    {
        int path;
        bool nativeDepth;
        bool depthPass;
    };
    // The deferred camera is tried without and then with native depth textures, and only the first
    // needs the extra pass. The forward camera does without it even when there are no native depth
    // textures.
    const Case cases[] = {{kRenderingPathDeferred, false, true},
                          {kRenderingPathDeferred, true, false},
                          {kRenderingPathForward, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.path << " " << c.nativeDepth);
        camera.SetRenderingPath(c.path);
        gGraphicsCaps.hasNativeDepthTexture = c.nativeDepth;
        RenderCamera(camera);
        std::vector<std::string> expected = {Draw(kGreen, 11), Draw(kRed, 10)};
        if (c.depthPass)
            expected.insert(expected.begin(), Draw(kYellow, 10));
        EXPECT_EQ(frame.Draws(), expected);
        // The lighting pre-pass of a deferred camera publishes its depth texture in either case.
        const auto* published = Prismel::GetGlobalProperties().GetTexEnv(property);
        EXPECT_EQ(published != nullptr && published->texEnv != nullptr && published->texEnv->GetTextureID() != 0,
                  c.depthPass || c.path == kRenderingPathDeferred);
        // The property is global and would still hold a texture when the next case looks at it.
        // The forward case, which expects none, would then fail.
        Prismel::GetGlobalProperties().SetTexture(property, nullptr);
        EXPECT_EQ(camera.GetDepthTexture(), nullptr);
        // A count of zero shows that each texture taken during the render was given back,
        // including the ones of the lighting passes.
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
    }
    ExpectNoReports();
    // The slot is emptied before the mapper is destroyed, so that it does not point at a dead
    // object in between.
    SetManagerInContext(kScriptMapper, nullptr);
    DestroySingleObject(mapper);
    ReleaseRenderBufferManager();
}

// A named grab is copied once per camera: each camera copies its own image again, and what the grab took
// is back in the pool when the camera has rendered.
TEST_F(CameraFrameTest, GrabTexturesReturnToThePoolWhenTheCameraHasRendered)
{
    gGraphicsCaps.hasRenderToTexture = gGraphicsCaps.hasGrabPass = true;
    gGraphicsCaps.npotRenderTextureSupport = 1;
    gGraphicsCaps.supportsRenderTextureFormat[gGraphicsCaps.defaultRenderTextureFormat] = true;
    CreateRenderBufferManager();
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    MakeQuadWith(NewMaterial(NewShader("Shader \"Test/Grab\" { SubShader { GrabPass { \"_Seen\" } "
                                       "Pass { Color (" + std::string(kRed) + ") } } }")),
                 Vector3f(0, 0, 10));
    for (int render = 1; render <= 2; ++render)
    {
        SCOPED_TRACE(render);
        // The counter is a running total over all cameras and tests, so only the difference across
        // one render says anything.
        const int grabsBefore = RenderTexture::GetGrabCount();
        RenderCamera(camera);
        EXPECT_EQ(frame.Draws(), std::vector<std::string>{Draw(kRed, 10)});
        EXPECT_EQ(RenderTexture::GetGrabCount(), grabsBefore + 1);
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
        // Still one after the second render: the second grab took the texture that the first had
        // given back instead of adding another to the pool.
        EXPECT_EQ(GetRenderBufferManager()->GetFreeCount(), 1u);
    }
    ExpectNoReports();
    ReleaseRenderBufferManager();
}

TEST_F(CameraFrameTest, ForwardCameraDrawsAVertexOnlyShaderWithItsVertexPass)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    AddLight(kLightPoint, Vector3f(1, 0, 9), kLightRenderImportant);
    // The quad has no lightmap, so of the two passes only the plain Vertex one fits and the red
    // VertexLM one must not be drawn. That pass is lit through the device's light slots, which is
    // why a forward camera makes a SetLight call here.
    MakeQuadWith(NewMaterial(NewShader(R"(Shader "Test/VertexOnly" { SubShader {
        Pass { Tags { "LightMode"="Vertex" } Color (0, 0, 1, 1) }
        Pass { Tags { "LightMode"="VertexLM" } Color (1, 0, 0, 1) } } })")),
                 Vector3f(0, 0, 10));
    RenderCamera(camera);
    EXPECT_EQ(frame.Draws(), std::vector<std::string>{Draw(kBlue, 10)});
    EXPECT_EQ(frame.CountCalls("SetLight"), 1);
}

TEST_F(CameraFrameTest, EqualStatesShareOnePassSetUpAndOneBatch)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    Material* material = NewMaterial(ColorShader(kRed));
    MakeQuadWith(material, Vector3f(0, 0, 10));
    MakeQuadWith(material, Vector3f(0, 1, 12));
    RenderCamera(camera);
    // The colour is part of the pass set-up. One call for two renderers means that the pass was
    // applied once and then reused.
    EXPECT_EQ(frame.CountCalls("SetColor"), 1);
    // Both quads in one draw from the dynamic buffer, not one draw of the mesh's buffer each.
    EXPECT_EQ(frame.Draws().size(), 1u);
    EXPECT_EQ(frame.CountCalls("VBO.Draw"), 0);

    // Generated texture coordinates from positions cannot be batched: each renderer draws at once.
    frame.texGenFromPositions = true;
    RenderCamera(camera);
    // The set-up is still shared when the draws cannot be merged: two draws, but one colour call.
    EXPECT_EQ(frame.CountCalls("SetColor"), 1);
    // Nearer first once every key above depth is equal.
    const std::vector<std::string> expected = {Draw(kRed, 10), Draw(kRed, 12)};
    EXPECT_EQ(frame.Draws(), expected);
}

// Runs of renderers sharing a material, broken by another material of another queue: each renderer is
// drawn with its own material's shader in its own queue.
TEST_F(CameraFrameTest, NeighboursSharingAMaterialDoNotLendItToTheNextRenderer)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    Material* red = NewMaterial(ColorShader(kRed));
    Material* blue = NewMaterial(ColorShader(kBlue, "Tags { \"Queue\"=\"Transparent\" }"));
    // Red and blue are mixed in the order of creation: red, red, blue, red, blue, blue. The result
    // must be the reds near to far, 10, 12, 14, and then the blues far to near, 20, 16, 8.
    MakeQuadWith(red, Vector3f(0, 0, 10));
    MakeQuadWith(red, Vector3f(0, 0, 12));
    MakeQuadWith(blue, Vector3f(0, 0, 8));
    MakeQuadWith(red, Vector3f(0, 0, 14));
    MakeQuadWith(blue, Vector3f(0, 0, 20));
    MakeQuadWith(blue, Vector3f(0, 0, 16));
    // Each renderer draws on its own (generated texture coordinates are not batched).
    frame.texGenFromPositions = true;
    RenderCamera(camera);
    const std::vector<std::string> expected = {Draw(kRed, 10),  Draw(kRed, 12),  Draw(kRed, 14),
                                               Draw(kBlue, 20), Draw(kBlue, 16), Draw(kBlue, 8)};
    EXPECT_EQ(frame.Draws(), expected);
    ExpectNoReports();
}

TEST_F(CameraFrameTest, SkyboxComesFromTheEnabledComponentAndOnlyForSkyboxClears)
{
    Camera& camera = MakeCamera();
    Skybox& skybox = AddSkybox(camera, NewMaterial(ColorShader(kGrey)));
    // With no quads in the scene the sky is the only thing that can be drawn. It shows up at z = 0
    // because it is centred on the camera, which stands at the origin.
    RenderCamera(camera);
    EXPECT_EQ(frame.Draws(), std::vector<std::string>{Draw(kGrey, 0)});

    // The component is still enabled here, so it is the clear flags alone that switch the sky off.
    camera.SetClearFlags(Camera::kClearSolidColor);
    RenderCamera(camera);
    EXPECT_TRUE(frame.Draws().empty());

    // Without render settings a disabled component leaves the camera without sky.
    camera.SetClearFlags(Camera::kClearSkybox);
    skybox.SetEnabled(false);
    EXPECT_EQ(camera.GetSkyboxMaterial(), nullptr);
    RenderCamera(camera);
    EXPECT_TRUE(frame.Draws().empty());
}

TEST_F(CameraFrameTest, SixPassSkyDrawsOneFacePerPassJustInsideTheFarPlane)
{
    Camera& camera = MakeCamera();
    std::string passes;
    const char* const colors[6] = {"1, 0, 0, 1", "0, 1, 0, 1", "0, 0, 1, 1", "1, 1, 0, 1", "0, 1, 1, 1", "1, 0, 1, 1"};
    // Each pass has a colour of its own, so the list of draws shows the order of the passes, and a
    // pass that is skipped or drawn twice would stand out.
    for (const char* color : colors)
        passes += std::string("Pass { Color (") + color + ") } ";
    AddSkybox(camera, NewMaterial(NewShader("Shader \"Test/Sky6\" { SubShader { " + passes + "} }")));
    RenderCamera(camera);
    std::vector<std::string> expected;
    for (const char* color : colors)
        expected.push_back(Draw(color, 0));
    EXPECT_EQ(frame.Draws(), expected);
    EXPECT_EQ(frame.CountCalls("DynamicVBO.DrawChunk"), 6);

    // The sky's projection: near 0.01 x 0.3, depth row just short of the far plane.
    const auto sky = std::find_if(frame.projections.begin(), frame.projections.end(),
                                  [](const Matrix4x4f& m) { return m.Get(3, 2) == -1.0f && m.Get(2, 2) > -1.0f && m.Get(2, 2) < -0.99f; });
    ASSERT_NE(sky, frame.projections.end());
    // Compared bit by bit, because EXPECT_FLOAT_EQ would also accept the neighbouring floats.
    EXPECT_EQ(std::bit_cast<uint32_t>(sky->Get(2, 2)), 0xBF7FFFEFu);
    // The factor 0.003 is the sky's near distance, 0.01 times the camera's 0.3.
    EXPECT_FLOAT_EQ(sky->Get(2, 3), std::bit_cast<float>(0xBFFFFFF8u) * 0.003f);
    // The camera's own projection is back afterwards.
    EXPECT_EQ(frame.projections.back().Get(2, 2), camera.GetProjectionMatrix().Get(2, 2));

    // An explicit off-centre projection shapes the sky too: its frustum edges, at the sky's near distance.
    Matrix4x4f offCentre;
    offCentre.SetFrustum(-1.0f, 3.0f, 1.0f, -1.0f, 0.3f, 1000.0f);
    camera.SetProjectionMatrix(offCentre);
    RenderCamera(camera);
    const auto explicitSky = std::find_if(frame.projections.begin(), frame.projections.end(),
                                          [](const Matrix4x4f& m) { return m.Get(2, 2) == std::bit_cast<float>(0xBF7FFFEFu); });
    ASSERT_NE(explicitSky, frame.projections.end());
    EXPECT_NEAR(explicitSky->Get(0, 0), offCentre.Get(0, 0), 1e-4f);
    // The skew is (right + left) / (right - left) = (3 - 1) / (3 + 1) = 0.5. The sky's near plane
    // and edges shrink by the same factor, so this ratio and the two scales stay the same as in
    // the camera's matrix.
    EXPECT_NEAR(explicitSky->Get(0, 2), 0.5f, 1e-4f);
    EXPECT_NEAR(explicitSky->Get(1, 1), offCentre.Get(1, 1), 1e-4f);
}

TEST_F(CameraFrameTest, ReplacementShaderDrawsOnlyTaggedMaterialsWithTheMatchingSubShader)
{
    Camera& camera = MakeCamera();
    MakeQuadWith(NewMaterial(ColorShader(kRed, "Tags { \"RenderType\"=\"Opaque\" }")), Vector3f(0, 0, 10));
    MakeQuadWith(NewMaterial(ColorShader(kBlue)), Vector3f(0, 0, 12));
    MakeQuadWith(NewMaterial(ColorShader(kYellow, "Tags { \"RenderType\"=\"Fancy\" }")), Vector3f(0, 0, 14));
    // The subshader is chosen by the tag's value and not by its position: the red quad says Opaque
    // and gets the second one, green. The blue quad has no tag and "Fancy" matches neither, so
    // both are left out instead of being drawn with their own shaders.
    Shader* replacement = NewShader(R"(Shader "Test/Replace" {
        SubShader { Tags { "RenderType"="Transparent" } Pass { Color (1, 1, 0, 1) } }
        SubShader { Tags { "RenderType"="Opaque" } Pass { Color (0, 1, 0, 1) } } })");
    CullResults results;
    camera.Cull(results);
    // All three quads pass culling, so the two that are absent from the draws were left out by the
    // replacement.
    ASSERT_EQ(results.nodes.size(), 3u);
    frame.Reset();
    // The replacement is called directly and not from the camera's render, so the test names the
    // current camera itself.
    GetRenderManager().SetCurrentCameraID(camera.GetInstanceID());
    RenderSceneShaderReplacement(results.nodes, replacement, "RenderType");
    EXPECT_EQ(frame.Draws(), std::vector<std::string>{Draw(kGreen, 10)});
}

TEST(ForwardPassAcceptance, LightModesBySubShaderKindAndLightmaps)
{
    using namespace Prismel;
    // ForwardAdd needs pixel lights. A Vertex pass is taken only from a vertex-lit subshader and
    // for an object without a lightmap, VertexLM only for one with a lightmap, while a ForwardBase
    // pass in a vertex-lit subshader is refused. In the last row the pass requires an option that
    // is not switched on.
    struct Case
    {
        int lightMode;
        bool lightmapped;
        bool vertexLit;
        bool pixelLights;
        uint32_t required;
        bool accepted;
    } cases[] = {
        {kLightModeAlways, false, false, false, 0, true},
        {kLightModeForwardBase, false, false, false, 0, true},
        {kLightModeForwardAdd, false, false, false, 0, false},
        {kLightModeForwardAdd, false, false, true, 0, true},
        {kLightModeVertex, false, false, false, 0, false},
        {kLightModeVertex, false, true, false, 0, true},
        {kLightModeVertex, true, true, false, 0, false},
        {kLightModeVertexLM, true, true, false, 0, true},
        {kLightModeVertexLM, false, true, false, 0, false},
        {kLightModeVertexLMRGBM, true, true, false, 0, false},
        {kLightModeForwardBase, false, true, false, 0, false},
        {kLightModeShadowCaster, false, false, false, 0, false},
        {kLightModeForwardBase, false, false, false, Pass::kSoftVegetation, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsForwardPassAccepted(0, c.required, c.lightMode, c.lightmapped, false, c.vertexLit, c.pixelLights),
                  c.accepted)
            << GetLightModeName(c.lightMode) << " lightmapped " << c.lightmapped << " vertex-lit " << c.vertexLit;
    // The same required option as in the last row, now switched on in the first argument as well,
    // and the pass is accepted.
    EXPECT_TRUE(IsForwardPassAccepted(Pass::kSoftVegetation, Pass::kSoftVegetation, kLightModeForwardBase, false,
                                      false, false, false));
}
}

namespace
{
// Renders its camera again from inside the camera's own render.
class ReentrantRenderable : public CameraRenderable
{
public:
    // The results are marked valid by hand. Otherwise the inner render would return early for want
    // of valid results and never get as far as the check for a camera that is already rendering.
    void RenderRenderable(Camera& camera) override
    {
        CullResults results;
        results.valid = true;
        camera.Render(results, 2);
    }
};

TEST_F(CameraFrameTest, RenderingACameraFromInsideItsOwnRenderIsRefused)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(Camera::kClearSolidColor);
    ReentrantRenderable reentrant;
    // The queue puts this call inside the opaque range, in the middle of the camera's own render.
    GetRenderManager().AddCameraRenderable(reentrant, 2000);
    RenderCamera(camera);
    GetRenderManager().RemoveCameraRenderable(reentrant);
    EXPECT_EQ(reports.Reports().size(), 1u);
    EXPECT_TRUE(reports.HasReport("Attempting to render from a camera that is currently rendering. Create a copy "
                                  "of the camera (Camear.CopyFrom) if you wish to do this."));
    // One Clear means that the inner render was turned away before it touched the device. The
    // outer one still finishes, and the camera does not stay marked as rendering.
    EXPECT_EQ(frame.CountCalls("Clear"), 1);
    EXPECT_FALSE(camera.IsRendering());
}

// The keys that a case does not mention stay at zero and so tie. Distances are passed as negative
// numbers: -1 is nearer than -9.
RenderObjectData LoopObject(int16_t queue, float distance, int16_t lightmap = 0, int32_t staticBatch = 0,
                        int32_t sortingKey = 0, int16_t customOrder = 0)
{
    RenderObjectData object;
    object.queue = queue;
    object.sortDistance = distance;
    object.lightmapIndex = lightmap;
    object.staticBatchIndex = staticBatch;
    object.sortingKey = sortingKey;
    object.customSortingOrder = customOrder;
    return object;
}

// The object index points into the list of objects handed to the comparison. The data holds the
// first-pass bit together with a small number in the low bits.
RenderPassEntry Entry(uint32_t object, uint32_t data)
{
    RenderPassEntry entry;
    entry.objectIndex = object;
    entry.data = data;
    return entry;
}

// Each case: two objects and their entries; whether the first goes before the second in the opaque and
// in the transparent order. Sort distance: larger is nearer.
TEST(ForwardPassOrder, OpaqueNearToFarTransparentFarToNearAfterTheHigherKeys)
{
    // The sorting key is signed, with the layer or order in its upper 16 bits: 0xffff shifted up
    // is -65536 and sorts before 0. In rows where the farther object still comes first in the
    // opaque order, a higher key has outweighed depth. In the last row depth ties, and the
    // transparent order puts custom order 1 before 5.
    constexpr uint32_t first = RenderPassEntry::kFirstPass;
    struct Case
    {
        const char* what;
        RenderObjectData a, b;
        uint32_t dataA, dataB;
        bool opaque, transparent;
    } cases[] = {
        {"nearer", LoopObject(2000, -1), LoopObject(2000, -4), first, first, true, false},
        {"lower queue beats depth", LoopObject(2000, -9), LoopObject(2001, -1), first, first, true, true},
        {"sorting layer beats queue", LoopObject(3000, -1, 0, 0, 1), LoopObject(2000, -1, 0, 0, 2), first, first, true, true},
        {"negative sorting order first", LoopObject(2000, -1, 0, 0, int32_t(uint32_t(0xffff) << 16)),
         LoopObject(2000, -1, 0, 0, 0), first, first, true, true},
        // Opaque: these keys come before depth; transparent: depth (a is farther) comes first.
        {"first passes before later passes", LoopObject(2000, -9), LoopObject(2000, -1), first, 0, true, true},
        {"lower lightmap first", LoopObject(2000, -9, 1), LoopObject(2000, -1, 2), first, first, true, true},
        {"higher static batch first", LoopObject(2000, -9, 0, 5), LoopObject(2000, -1, 0, 3), first, first, true, true},
        {"first pass at equal depth", LoopObject(3000, -1), LoopObject(3000, -1), first, 0, true, true},
        {"custom order after depth", LoopObject(2000, -1, 0, 0, 0, 5), LoopObject(2000, -1, 0, 0, 0, 1), first, first, true,
         false},
    };
    for (const Case& c : cases)
    {
        const std::vector<RenderObjectData> objects = {c.a, c.b};
        const RenderPassEntry a = Entry(0, c.dataA), b = Entry(1, c.dataB);
        EXPECT_EQ(CompareForwardOpaque(objects, a, b), c.opaque) << c.what;
        // Swapping the two entries must turn the answer round. If both directions said true,
        // std::sort would have undefined behaviour with this comparison.
        EXPECT_EQ(CompareForwardOpaque(objects, b, a), !c.opaque) << c.what;
        EXPECT_EQ(CompareForwardTransparent(objects, a, b), c.transparent) << c.what;
        EXPECT_EQ(CompareForwardTransparent(objects, b, a), !c.transparent) << c.what;
    }
    // Equal keys fall back to the object index, so the order is total.
    const std::vector<RenderObjectData> same = {LoopObject(2000, -1), LoopObject(2000, -1)};
    EXPECT_TRUE(CompareForwardOpaque(same, Entry(0, first), Entry(1, first)));
    // The lower index goes first in either direction, so entries with equal keys end up in the
    // same order from run to run.
    EXPECT_FALSE(CompareForwardOpaque(same, Entry(1, first), Entry(0, first)));
}

TEST(VertexLitPassOrder, StaticBatchesAscendAndTheShaderIsNotCompared)
{
    // The first object is farther away but has the lower static batch, 3 against 5. Vertex lit
    // draws the lower batch first and forward the higher one, so the same pair gives opposite
    // answers, and neither of them looks at depth.
    const std::vector<RenderObjectData> objects = {LoopObject(2000, -9, 0, 3), LoopObject(2000, -1, 0, 5)};
    EXPECT_TRUE(CompareVertexLitOpaque(objects, Entry(0, kVertexLitFirstPass), Entry(1, kVertexLitFirstPass)));
    EXPECT_FALSE(CompareForwardOpaque(objects, Entry(0, RenderPassEntry::kFirstPass), Entry(1, RenderPassEntry::kFirstPass)));
    // No batches here, so depth decides: the transparent order starts with the farther object and
    // the opaque order with the nearer one.
    const std::vector<RenderObjectData> depth = {LoopObject(3000, -9), LoopObject(3000, -1)};
    EXPECT_TRUE(CompareVertexLitTransparent(depth, Entry(0, kVertexLitFirstPass), Entry(1, kVertexLitFirstPass)));
    EXPECT_FALSE(CompareVertexLitOpaque(depth, Entry(0, kVertexLitFirstPass), Entry(1, kVertexLitFirstPass)));
}

// The sort over the loop's entries gives the order the pair comparisons give, for objects that tie on
// some keys and differ on others (queue, layer, depth, custom order, lightmap, static batch, material
// slot) and objects with a first and a later pass.
TEST(ForwardPassOrder, SortedEntriesFollowThePairOrder)
{
    std::vector<RenderObjectData> objects;
    for (int i = 0; i < 48; ++i)
    {
        // Each key repeats with its own period, so ties and differences mix. Object 28, for
        // example, gets queue 3000, depth -3, lightmap 0, static batch 4, sorting key 1 << 16 and
        // custom order 1.
        RenderObjectData object = LoopObject(int16_t(i % 3 == 0 ? 2000 : 3000), float(-(i % 5)), int16_t(i % 2),
                                             i % 7 == 0 ? 4 : 0, int32_t(uint32_t(i % 4 == 0 ? 1 : 0) << 16), int16_t(i % 3));
        object.materialIndex = int16_t(i % 2);
        objects.push_back(object);
    }
    std::vector<RenderPassEntry> entries;
    for (uint32_t i = 0; i < objects.size(); ++i)
    {
        entries.push_back(Entry(i, RenderPassEntry::kFirstPass | (i % 2)));
        // Every third object gets a later pass as well, without the first-pass bit. That makes 48
        // + 16 = 64 entries, in which 16 objects appear twice.
        if (i % 3 == 1)
            entries.push_back(Entry(i, 2));
    }
    for (const bool opaque : {true, false})
    {
        std::vector<RenderPassEntry> expected = entries;
        // The comparisons settle each tie, so there is exactly one correct order and the lists can
        // be compared place by place.
        std::sort(expected.begin(), expected.end(), [&](const RenderPassEntry& a, const RenderPassEntry& b) {
            return opaque ? CompareForwardOpaque(objects, a, b) : CompareForwardTransparent(objects, a, b);
        });
        // From the reverse order, from the objects' order and from the sorted order itself.
        std::vector<RenderPassEntry> reversed = entries;
        std::reverse(reversed.begin(), reversed.end());
        // Each list is taken by value, because the sort works in place and the expected one is
        // still needed for the checks.
        for (std::vector<RenderPassEntry> sorted : {reversed, entries, expected})
        {
            SortPassEntries(sorted, objects, opaque, RenderPassEntry::kFirstPass, PassGroupKeys());
            ASSERT_EQ(sorted.size(), expected.size());
            for (size_t i = 0; i < sorted.size(); ++i)
            {
                EXPECT_EQ(sorted[i].objectIndex, expected[i].objectIndex) << (opaque ? "opaque " : "transparent ") << i;
                // The object index alone is not enough: an object with two passes has two entries
                // with the same index, and only the data shows whether they have been swapped.
                EXPECT_EQ(sorted[i].data, expected[i].data) << (opaque ? "opaque " : "transparent ") << i;
            }
        }
    }
}

TEST_F(CameraFrameTest, LodFadeKeywordIsOffOnlyForFullyShown)
{
    const int keyword = ShaderKeywordMap::Create("ENABLE_LOD_FADE");
    // The fade ends up in z and the last argument in w. With 0.999 the keyword is off and with
    // exactly 1 it is on, so the values on either side of the switch are both covered.
    SetupLODFade(frame, 0.999f, 2.0f);
    EXPECT_FALSE(g_ShaderKeywords.IsEnabled(keyword));
    EXPECT_EQ(frame.GetInverseScale().w, 2.0f);
    EXPECT_EQ(frame.GetInverseScale().z, 0.999f);
    SetupLODFade(frame, 1.0f, 1.0f);
    EXPECT_TRUE(g_ShaderKeywords.IsEnabled(keyword));
    EXPECT_EQ(frame.GetInverseScale().z, 1.0f);
    EXPECT_EQ(frame.GetInverseScale().x, 0.0f);
    EXPECT_FLOAT_EQ(LightAttenuationScale(5.0f), 1.0f);
}

TEST_F(CameraFrameTest, HarmonicsConstantsOfAConstantTerm)
{
    // Nine coefficients with three colour channels each, the channels side by side: coefficient c
    // of channel k is at c * 3 + k. Green of coefficient 6 is therefore element 19.
    float sh[27] = {};
    sh[0] = 1.0f;  // red of coefficient 0
    sh[6 * 3 + 1] = 1.0f;  // green of coefficient 6
    SetSHConstants(sh, frame);
    int red = -1, green = -1, greenB = -1;
    ASSERT_TRUE(GetBuiltinParamIndexByName("vorna_SHAr", red));
    ASSERT_TRUE(GetBuiltinParamIndexByName("vorna_SHAg", green));
    ASSERT_TRUE(GetBuiltinParamIndexByName("vorna_SHBg", greenB));
    const BuiltinShaderParamValues& values = frame.GetBuiltinParamValues();
    // The constant term is scaled by 1 / (2 * sqrt(pi)) = 0.2820948.
    EXPECT_NEAR(values.GetVectorParam(red).w, 0.2820948f, 1e-6f);
    // Coefficient 6 stands for 3 * z * z - 1, scaled by 0.0788479. It is split over two constants:
    // the -1 joins the constant part in w here, and the z * z part, 3 * 0.0788479 = 0.2365437,
    // goes to the quadratic constant below.
    EXPECT_NEAR(values.GetVectorParam(green).w, -0.0788479f, 1e-6f);
    EXPECT_NEAR(values.GetVectorParam(greenB).z, 3.0f * 0.0788479f, 1e-6f);
}
}
