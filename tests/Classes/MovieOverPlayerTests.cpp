#include "Classes/Vorna/AppController.h"
#include "Classes/Vorna/MoviePlayerContext.h"
#include "Classes/Vorna/PlayerShellEngine.h"

#include "Platform/Host/DisplayLink.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Media/MovieFile.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Screen/ScreenState.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kMovieViewPixels = 32;

// The player's engine with its real rendering (GL ES 2 context off-screen, device, main display and its
// surface, present) but no game: the managed runtime, the engine's start and its pause are stood in for.
class RenderingOnlyPlayerEngine : public PlayerShellEngine
{
public:
    using PlayerShellEngine::PlayerShellEngine;

    bool ScriptingInitializeRuntime(const std::string&) override { return true; }
    bool PlayerInitEngineNoGraphics(const std::string&, const std::string&) override { return true; }
    bool PlayerInitEngineGraphics() override { return GetGLContext() != nullptr; }
    void PlayerLoadFirstLevel() override {}
    void SetPlayerPause(int state) override { pauseState = state; }
    int GetPlayerPause() override { return pauseState; }
    void PlayerSendApplicationStateMessage(bool) override {}
    void SyncPlayerPrefs() override {}
    void PlayerCleanup(bool) override {}

    int pauseState = 0;
};

using RGB = std::array<uint8_t, 3>;

// A 2 frames-per-second movie of two 16x8 frames, each with a top and a bottom half in its own colour.
std::string WriteHalvesMovie(const TemporaryFolder& folder, const RGB (&colours)[2][2])
{
    std::vector<media::PixelBufferPtr> frames;
    for (const auto& frame : colours)
    {
        media::PixelBufferPtr buffer = media::CreatePixelBuffer(16, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const RGB& c = frame[y < 4 ? 0 : 1];
                uint8_t* bgra = buffer->GetRow(y) + x * 4;
                bgra[0] = c[2], bgra[1] = c[1], bgra[2] = c[0], bgra[3] = 255;
            }
        frames.push_back(buffer);
    }
    const std::string path = folder.PathTo("halves.avi");
    EXPECT_TRUE(media::WriteMovie(path, frames, 2).IsOk());
    return "file://" + path;
}

// The application controller over the player's rendering on the headless host.
class MovieOverPlayerTest : public testing::Test
{
protected:
    host::HeadlessHost host;
    ConsoleCapture console;
    OSVersionFlags savedFlags = gOSVersionFlags;
    ScreenState savedScreen = GetScreenState();
    AppController* controllerForPresent = nullptr;
    RenderingOnlyPlayerEngine engine{host.GetClock(),
                                     [](int api) {
                                         host::GLContextParams params;
                                         params.version = api == 2 ? host::GLESVersion::kGLES2 : host::GLESVersion::kGLES3;
                                         params.width = params.height = kMovieViewPixels;
                                         return host::CreateHeadlessGLContext(params, nullptr);
                                     },
                                     {"player"},
                                     [this] { controllerForPresent->PresentFrameToDisplay(); }};
    std::unique_ptr<AppController> controller;
    TemporaryFolder folder;

    void SetUp() override
    {
        gOSVersionFlags = OSVersionFlags{};
        controller = std::make_unique<AppController>(engine, host.GetRunLoop(), [](int) {});
        controllerForPresent = controller.get();
        controller->DidFinishLaunching("/bundle");
        controller->DidBecomeActive();
        host.RunUntilIdle();
    }
    void TearDown() override
    {
        controller.reset();
        gOSVersionFlags = savedFlags;
        GetScreenState() = savedScreen;
    }

    // The displayed buffer, bottom row first.
    std::vector<uint8_t> Shown()
    {
        std::vector<uint8_t> rgba(kMovieViewPixels * kMovieViewPixels * 4);
        EXPECT_TRUE(engine.GetGLContext()->MakeCurrent());
        EXPECT_TRUE(engine.GetGLContext()->ReadPixels(0, 0, kMovieViewPixels, kMovieViewPixels, rgba.data()));
        return rgba;
    }
    static void ExpectRows(const std::vector<uint8_t>& rgba, int fromRow, int toRow, const RGB& colour)
    {
        for (int y = fromRow; y < toRow; ++y)
            for (int x = 0; x < kMovieViewPixels; x += 3)
            {
                SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(rgba[(y * kMovieViewPixels + x) * 4 + i], colour[i], 16);
            }
    }
};

// A fitted 2:1 movie on the square main view: bands of the background above and below it, its top half
// on top, its frames on their times; a tap with cancel-on-touch ends it and the engine's frames return.
TEST_F(MovieOverPlayerTest, TheMovieIsShownOverThePausedEngineUntilATapEndsIt)
{
    ASSERT_TRUE(controller->IsEngineReady());
    ASSERT_NE(engine.GetMainDisplaySurface(), nullptr);
    const RGB black{0, 0, 0};
    ExpectRows(Shown(), 0, kMovieViewPixels, black);

    const RGB colours[2][2] = {{RGB{220, 30, 30}, RGB{30, 220, 30}}, {RGB{230, 230, 230}, RGB{220, 30, 220}}};
    const float background[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const RGB blue{0, 0, 255};
    auto movie = std::make_unique<MoviePlayerContext>(WriteHalvesMovie(folder, colours), background, 0,
                                                      kMovieScalingAspectFit, true);
    host.RunFor(3.0 / host::DisplayLink::kRefreshRate);
    ASSERT_TRUE(MoviePlayerContext::isPlaying());
    ASSERT_NE(movie->GetMoviePlayer(), nullptr);
    EXPECT_EQ(engine.pauseState, 2);

    // 32x16 in the middle; read-back rows run bottom up. Rows next to the seams are left out.
    auto expectMovieFrame = [&](const RGB (&frame)[2]) {
        const std::vector<uint8_t> shown = Shown();
        ExpectRows(shown, 0, 7, blue);
        ExpectRows(shown, 9, 15, frame[1]);
        ExpectRows(shown, 17, 23, frame[0]);
        ExpectRows(shown, 25, kMovieViewPixels, blue);
    };
    expectMovieFrame(colours[0]);
    host.RunFor(0.6);
    expectMovieFrame(colours[1]);
    EXPECT_EQ(engine.pauseState, 2);

    movie->GetMovieHolderView()->touchesEnded();
    EXPECT_FALSE(MoviePlayerContext::isPlaying());
    EXPECT_EQ(engine.pauseState, 0);
    host.RunFor(3.0 / host::DisplayLink::kRefreshRate);
    ExpectRows(Shown(), 0, kMovieViewPixels, black);
}

// A resign during the movie stops it and leaves the engine paused; nothing more is drawn over the view.
TEST_F(MovieOverPlayerTest, AResignDuringTheMovieLeavesTheEnginePaused)
{
    const RGB colours[2][2] = {{RGB{220, 30, 30}, RGB{30, 220, 30}}, {RGB{230, 230, 230}, RGB{220, 30, 220}}};
    const float background[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    auto movie = std::make_unique<MoviePlayerContext>(WriteHalvesMovie(folder, colours), background, 0,
                                                      kMovieScalingFill, false);
    host.RunFor(3.0 / host::DisplayLink::kRefreshRate);
    ASSERT_TRUE(MoviePlayerContext::isPlaying());
    ExpectRows(Shown(), 1, 12, colours[0][1]);   // filled: the bottom half down to the edge

    controller->WillResignActive();
    EXPECT_FALSE(MoviePlayerContext::isPlaying());
    EXPECT_EQ(engine.pauseState, 2);
    EXPECT_FALSE(engine.PresentMovieFrame());
}
} // namespace
