// Immediate-mode GUI drawing on the OpenGL ES devices (Mesa, headless), with the sample's built-in GUI
// shaders, read back pixel by pixel: a style's bordered background inside a pushed clip is cut at the
// clip's edges, and under a rotated GUI matrix nothing lands outside the clip.

#include "tests/Classes/HeadlessGLTest.h"
#include "tests/Runtime/UI/UITestSupport.h"

#include "VornaTestPaths.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "tests/support/GLTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace imguigltest
{
constexpr int kStyleFrame[3] = {220, 30, 40};
constexpr int kStyleMiddle[3] = {20, 200, 60};

class IMGUIGLTest : public HeadlessGLTest<UITest>
{
protected:
    static constexpr int kSize = 64;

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
        CreatePersistentManager();
        CreateBuiltinResourceManager();
        InitializeBuiltinResources();
        // The sample's built-in shaders, made with their rows' instance IDs as the resource file would.
        std::ifstream sampleFile(VORNA_SOURCE_DIR "/tools/databuilder/samples/sample.json");
        const nlohmann::json sample = nlohmann::json::parse(sampleFile);
        for (const nlohmann::json& builtin : sample["builtins"])
        {
            if (builtin["class"] != "Shader")
                continue;
            const std::string name = builtin["name"];
            std::string text;
            for (const nlohmann::json& line : builtin["fields"]["m_Script"])
                text += line.get<std::string>() + "\n";
            for (const BuiltinResourceManager::Resource& row : GetBuiltinResourceManager().GetResources())
                if (row.classID == Shader::kClassID && name == row.name)
                    static_cast<Shader*>(ProduceObject(Shader::kClassID, row.cachedInstanceID, kMemBaseObject,
                                                       kCreateObjectDefault))
                        ->ReplaceScript(text);
        }
        GetGUIState().Reset();
        GetGUIState().SetCurrentEvent(&m_Event);

        // An 8 x 8 texture with a 2-texel frame, point sampled.
        m_Background = Produce<Texture2D>();
        ASSERT_TRUE(m_Background->InitTexture(8, 8, 4, 0, 1));
        uint8_t* pixels = m_Background->GetImageData();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const bool frame = x < 2 || x >= 6 || y < 2 || y >= 6;
                const int* c = frame ? kStyleFrame : kStyleMiddle;
                uint8_t* p = pixels + (y * 8 + x) * 4;
                p[0] = uint8_t(c[0]);
                p[1] = uint8_t(c[1]);
                p[2] = uint8_t(c[2]);
                p[3] = 255;
            }
        m_Background->SetFilterMode(0);
        m_Background->SetWrapMode(1);
        m_Background->UpdateImageData();
        m_Style.m_Normal.m_Background = PPtr<Texture2D>(m_Background);
        m_Style.m_Border = RectOffset{2, 2, 2, 2};
    }
    void TearDown() override
    {
        ForgetGUIStyleResources();
        GetGUIState().Reset();
        DestroyBuiltinResourceManager();
        UITest::TearDown();
        DestroyPersistentManager();
        CloseGL();
    }

    // Starts a repaint frame over a blue screen with the clip (x, y, w, h) pushed.
    void BeginFrame(const Rectf& clip)
    {
        m_Device->BeginFrame();
        const float color[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        m_Device->Clear(kGfxClearAll, color, 1.0f, 0);
        m_Event = InputEvent();
        m_Event.type = InputEvent::kRepaint;
        GetGUIClipState().BeginEvent(m_Event);
        GetGUIClipState().Push(m_Event, clip, Vector2f(0, 0), Vector2f(0, 0), false);
    }
    void EndFrame()
    {
        GetGUIClipState().Pop(m_Event);
        GetGUIClipState().EndEvent(m_Event);
        m_Device->EndFrame();
    }
    // GUI space has its origin at the top left; the read-back counts rows from the bottom.
    std::array<int, 4> Pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, kSize - 1 - y, 1, 1, rgba));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    // Within 2 of the colour in every channel; a mismatch is printed.
    bool MatchesColor(int x, int y, const int* rgb, const char* what)
    {
        const std::array<int, 4> pixel = Pixel(x, y);
        for (int c = 0; c < 3; ++c)
            if (std::abs(pixel[size_t(c)] - rgb[c]) > 2)
            {
                std::fprintf(stderr, "%s at %d,%d: %d %d %d\n", what, x, y, pixel[0], pixel[1], pixel[2]);
                return false;
            }
        return true;
    }
    // The drawing runs in a process of its own (the test program started again for this test alone):
    // a second GL context in one process samples textures as black on Mesa here, whatever draws.
    template<class Body>
    void RunInOwnProcess(Body body)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                const bool ok = body();
                std::fflush(stderr);
                std::_Exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }

    InputEvent m_Event;
    Texture2D* m_Background = nullptr;
    GUIStyle m_Style;
};

std::string IMGUIDeviceName(const testing::TestParamInfo<host::GLESVersion>& info)
{
    return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
}

constexpr int kStyleClearBlue[3] = {0, 0, 255};

TEST_P(IMGUIGLTest, ABorderedBackgroundInsideAPushedClipIsCutAtTheClip)
{
    // The clip covers GUI pixels 8..47 x 10..39; the background spans local -4..35 x 2..21, so its left
    // frame lies outside the clip and its other edges inside.
    RunInOwnProcess([&] {
        BeginFrame(Rectf(8, 10, 40, 30));
        m_Style.DrawWithStates(Rectf(-4, 2, 40, 20), GUIContent(), false, false, false, false);
        EndFrame();
        bool ok = MatchesColor(8 + 36 - 1, 10 + 10, kStyleFrame, "right frame");
        ok &= MatchesColor(8 + 36 - 2, 10 + 10, kStyleFrame, "right frame, inner column");
        ok &= MatchesColor(8 + 36 - 3, 10 + 10, kStyleMiddle, "middle next to the right frame");
        ok &= MatchesColor(8 + 10, 10 + 2, kStyleFrame, "top frame");
        ok &= MatchesColor(8 + 10, 10 + 4, kStyleMiddle, "middle below the top frame");
        ok &= MatchesColor(8 + 10, 10 + 21, kStyleFrame, "bottom frame");
        ok &= MatchesColor(8, 10 + 10, kStyleMiddle, "the clip's first column shows the middle");
        ok &= MatchesColor(7, 10 + 10, kStyleClearBlue, "left of the clip: cut");
        ok &= MatchesColor(8 + 36, 10 + 10, kStyleClearBlue, "right of the background");
        ok &= MatchesColor(8 + 10, 10 + 22, kStyleClearBlue, "below the background");
        return ok;
    });
}

TEST_P(IMGUIGLTest, UnderARotatedMatrixNothingLandsOutsideTheClip)
{
    RunInOwnProcess([&] {
        BeginFrame(Rectf(16, 16, 32, 32));
        const float angle = 0.5f, c = std::cos(angle), s = std::sin(angle);
        Matrix4x4f rotation;
        rotation.SetIdentity();
        rotation.Get(0, 0) = c;
        rotation.Get(0, 1) = -s;
        rotation.Get(1, 0) = s;
        rotation.Get(1, 1) = c;
        GetGUIClipState().SetMatrix(m_Event, rotation);
        // Far larger than the clip: everything outside the rotated clip must stay blue.
        m_Style.DrawWithStates(Rectf(-100, -100, 300, 300), GUIContent(), false, false, false, false);
        EndFrame();
        int inside = 0, outside = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // The pixel centre mapped back into unrotated GUI space.
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                const float ux = c * px + s * py, uy = -s * px + c * py;
                const bool clearlyInside = ux > 17 && ux < 47 && uy > 17 && uy < 47;
                const bool clearlyOutside = ux < 15 || ux > 49 || uy < 15 || uy > 49;
                const std::array<int, 4> pixel = Pixel(x, y);
                const bool blue = pixel[0] < 3 && pixel[1] < 3 && pixel[2] > 252;
                outside += clearlyOutside && !blue ? 1 : 0;
                inside += clearlyInside && !blue ? 1 : 0;
            }
        std::fprintf(stderr, "drawn outside the clip: %d, drawn inside: %d\n", outside, inside);
        return outside == 0 && inside > 300;
    });
}

INSTANTIATE_TEST_SUITE_P(BothOpenGLESDevices, IMGUIGLTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), IMGUIDeviceName);
}  // namespace imguigltest
