/*
 * Drives the movie playback context through starting, pausing, ending and drawing, on a run loop
 * and clock that move when a test moves them. The fixture installs shell callbacks that write into
 * its own fields, so each test reads the engine's pause state and the status bar there. Playback
 * begins in a run loop turn after construction; it ends through the clock, a tap, leaving full
 * screen, or an explicit stop. The frame test reads drawn pixels back from a headless GL surface,
 * and the last test checks the placement arithmetic without the fixture.
 */
#include "Classes/Vorna/MoviePlayerContext.h"

#include "Platform/Host/Clock.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/RunLoop.h"
#include "Platform/Media/MovieFile.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "tests/support/TemporaryFolder.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
// Two frames at 2 per second give a movie of one second, which the clock steps in the tests rely
// on. The frames' pixels are never filled in, so use this where the picture doesn't matter.
std::string WriteShortMovie(const TemporaryFolder& folder)
{
    std::vector<media::PixelBufferPtr> frames;
    for (int i = 0; i < 2; ++i)
        frames.push_back(media::CreatePixelBuffer(16, 16));
    const std::string path = folder.PathTo("short.avi");
    EXPECT_TRUE(media::WriteMovie(path, frames, 2).IsOk());
    return "file://" + path;
}

// A root view, an engine pause state and a status bar, on a virtual-clock main run loop.
class MoviePlayerContextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        host::SetMainRunLoop(&m_Loop);
        // The version flags are a global shared with other tests, so they are kept here and put
        // back in TearDown.
        m_SavedFlags = gOSVersionFlags;
        gOSVersionFlags.ios60OrLater = true;
        m_Root.width = 320;
        m_Root.height = 480;
        MoviePlayerShell shell;
        shell.rootView = &m_Root;
        // The callbacks capture the fixture and rootView points into it, so the shell must not
        // outlive the test.
        shell.setPlayerPause = [this](int state) { m_Pause = state; };
        shell.statusBarHiddenInInfo = [this] { return m_InfoHidesStatusBar; };
        shell.setStatusBarHidden = [this](bool hidden) { m_StatusBarHidden = hidden; };
        SetMoviePlayerShell(shell);
    }
    void TearDown() override
    {
        // Replaces the shell and the main loop while the fixture they point to still exists. A
        // test's context is a local of the test body and is already destroyed by now.
        SetMoviePlayerShell({});
        host::SetMainRunLoop(nullptr);
        gOSVersionFlags = m_SavedFlags;
    }
    // Several turns let work put off to a later turn get done. Movie time is moved separately,
    // with m_Clock.Advance.
    void RunTurns(int count = 4)
    {
        for (int i = 0; i < count; ++i)
            m_Loop.RunOneTurn();
    }
    // The returned context may already have finished, as it has when the movie can't be opened.
    std::unique_ptr<MoviePlayerContext> Start(const std::string& url, bool cancelOnTouch)
    {
        const float colour[4] = {0, 0, 0, 1};
        // The 1 is the control style, read back from the player in the first test; the 2 stands
        // where the frame test passes kMovieScalingFill.
        auto context = std::make_unique<MoviePlayerContext>(url, colour, 1, 2, cancelOnTouch);
        RunTurns();
        return context;
    }

    // Must stay declared before m_Loop, which is constructed with a reference to it.
    host::VirtualClock m_Clock;
    host::RunLoop m_Loop{m_Clock};
    host::View m_Root;
    // 0 while the engine runs, 2 while a movie holds it paused.
    int m_Pause = 0;
    // Starts opposite to m_StatusBarHidden, so a changed status bar shows that the callback ran
    // with this value.
    bool m_InfoHidesStatusBar = true;
    bool m_StatusBarHidden = false;
    TemporaryFolder m_Folder;

private:
    OSVersionFlags m_SavedFlags;
};

TEST_F(MoviePlayerContextTest, PlaysPausedAndEndsByItself)
{
    std::unique_ptr<MoviePlayerContext> context = Start(WriteShortMovie(m_Folder), false);
    EXPECT_TRUE(MoviePlayerContext::isPlaying());
    EXPECT_EQ(MoviePlayerContext::currentPlayingContext(), context.get());
    EXPECT_EQ(m_Pause, 2);
    ASSERT_NE(context->GetMovieHolderView(), nullptr);
    EXPECT_EQ(context->GetMovieHolderView()->superview, &m_Root);
    EXPECT_EQ(context->GetMovieHolderView()->width, 320.0f);
    EXPECT_EQ(context->GetMoviePlayer()->controlStyle, 1);
    EXPECT_TRUE(context->GetMoviePlayer()->IsPlaying());

    // Without cancel-on-touch a tap does nothing.
    context->GetMovieHolderView()->touchesEnded();
    EXPECT_TRUE(MoviePlayerContext::isPlaying());

    // 1.5 seconds is past the movie's one second; the turns that follow let the context notice the
    // end.
    m_Clock.Advance(1.5);
    RunTurns();
    EXPECT_FALSE(MoviePlayerContext::isPlaying());
    EXPECT_EQ(MoviePlayerContext::currentPlayingContext(), nullptr);
    EXPECT_EQ(m_Pause, 0);
    EXPECT_TRUE(m_Root.subviews.empty());
    EXPECT_TRUE(m_StatusBarHidden);
}

TEST_F(MoviePlayerContextTest, TapWithCancelOnTouchEndsAndResumes)
{
    std::unique_ptr<MoviePlayerContext> context = Start(WriteShortMovie(m_Folder), true);
    ASSERT_NE(context->GetMovieHolderView(), nullptr);
    // The tap finishes the movie within this call, with no turn in between, and the context gives
    // up its holder view, so fetch that pointer again instead of keeping it.
    context->GetMovieHolderView()->touchesEnded();
    EXPECT_FALSE(MoviePlayerContext::isPlaying());
    EXPECT_EQ(m_Pause, 0);
    EXPECT_EQ(context->GetMovieHolderView(), nullptr);
    context->finish();   // a second finish only resumes again
    EXPECT_EQ(m_Pause, 0);
}

TEST_F(MoviePlayerContextTest, LeavingFullScreenEndsLikeTheEnd)
{
    // Both values are the reverse of the defaults, so ending with false shows that the Info value
    // is applied, not a fixed "hidden".
    m_InfoHidesStatusBar = false;
    m_StatusBarHidden = true;
    std::unique_ptr<MoviePlayerContext> context = Start(WriteShortMovie(m_Folder), false);
    context->GetMoviePlayer()->UserExitsFullscreen();
    EXPECT_FALSE(MoviePlayerContext::isPlaying());
    EXPECT_FALSE(m_StatusBarHidden);
}

TEST_F(MoviePlayerContextTest, UnopenableMovieFinishesAtOnce)
{
    // The file is never written. Construction still yields a context, and the failure shows as a
    // finished movie after the turns.
    std::unique_ptr<MoviePlayerContext> context = Start("file://" + m_Folder.PathTo("missing.avi"), true);
    EXPECT_FALSE(MoviePlayerContext::isPlaying());
    EXPECT_EQ(m_Pause, 0);
    EXPECT_EQ(MoviePlayerContext::currentPlayingContext(), nullptr);
}

TEST_F(MoviePlayerContextTest, StoppingSetsTheEngineRunningWhoeverPausedIt)
{
    // A movie started while the engine was already paused still sets it running when it finishes.
    m_Pause = 2;
    std::unique_ptr<MoviePlayerContext> context = Start(WriteShortMovie(m_Folder), false);
    StopCurrentMovie();
    EXPECT_EQ(m_Pause, 0);
    EXPECT_FALSE(MoviePlayerContext::isPlaying());
    // Set by hand so that a stray resume would show as 0.
    m_Pause = 2;
    StopCurrentMovie();   // nothing playing: nothing happens
    EXPECT_EQ(m_Pause, 2);
}
}

namespace
{
// Over the main view's GL surface (Mesa, headless) the movie's frame for the player's time is drawn
// the right way up; a 2 frames-per-second movie, top and bottom halves in different colours.
TEST_F(MoviePlayerContextTest, FramesAreDrawnOverTheMainViewOnTheirTimes)
{
    host::GLContextParams params;
    params.width = params.height = 8;
    platform::Status error;
    // Creation also leaves the context current: the draws below follow without a MakeCurrent.
    std::unique_ptr<host::GLContext> gl = host::CreateHeadlessGLContext(params, &error);
    ASSERT_TRUE(gl) << error.Text();

    using RGB = std::array<uint8_t, 3>;
    // Indexed by frame, then by half, with 0 the top half.
    const RGB colours[2][2] = {{RGB{220, 30, 30}, RGB{30, 220, 30}}, {RGB{30, 30, 220}, RGB{230, 230, 230}}};
    std::vector<media::PixelBufferPtr> frames;
    for (const auto& frame : colours)
    {
        media::PixelBufferPtr buffer = media::CreatePixelBuffer(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const RGB& c = frame[y < 8 ? 0 : 1];   // row 0 is the top
                // Four bytes a pixel, blue first: the colour 220, 30, 30 is stored as 30, 30, 220,
                // 255. Asking for each row's address avoids assuming how far apart rows lie.
                uint8_t* bgra = buffer->GetRow(y) + x * 4;
                bgra[0] = c[2], bgra[1] = c[1], bgra[2] = c[0], bgra[3] = 255;
            }
        frames.push_back(buffer);
    }
    const std::string path = m_Folder.PathTo("halves.avi");
    ASSERT_TRUE(media::WriteMovie(path, frames, 2).IsOk());

    MovieFrameDrawer drawer;
    EXPECT_FALSE(DrawMovieOverMainView(drawer, 8, 8));   // no movie yet
    const float background[4] = {0, 0, 0, 1};
    auto context = std::make_unique<MoviePlayerContext>("file://" + path, background, 0, kMovieScalingFill, false);
    EXPECT_FALSE(DrawMovieOverMainView(drawer, 8, 8));   // the player starts on the next turn
    RunTurns();
    ASSERT_TRUE(context->GetMoviePlayer() != nullptr && context->GetMoviePlayer()->IsPlaying());

    // Compares the whole 8x8 surface with one frame's two colours. The tolerance of 16 allows for
    // colours that don't come back exactly from the movie file.
    auto expectFrame = [](const RGB (&frame)[2]) {
        std::vector<uint8_t> rgba(8 * 8 * 4);
        glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int py = 0; py < 8; ++py)
            for (int px = 0; px < 8; ++px)
            {
                // Read-back rows run bottom up; stay off the seam between the halves.
                if (py == 3 || py == 4)
                    continue;
                // Rows 5 to 7 are the upper part of the screen and take the top colour, rows 0 to
                // 2 the bottom one; a picture drawn upside down would fail here.
                const RGB& c = frame[py >= 4 ? 0 : 1];
                SCOPED_TRACE(testing::Message() << "pixel " << px << "," << py);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(rgba[(py * 8 + px) * 4 + i], c[i], 16);
            }
    };
    ASSERT_TRUE(DrawMovieOverMainView(drawer, 8, 8));
    expectFrame(colours[0]);
    // A frame that stays on screen is uploaded once.
    ASSERT_TRUE(DrawMovieOverMainView(drawer, 8, 8));
    expectFrame(colours[0]);
    EXPECT_EQ(drawer.GetUploadCount(), 1);
    // At 2 frames per second the second frame is due from 0.5 to 1.0 seconds, so 0.6 lands on it
    // before the movie ends.
    m_Clock.Advance(0.6);
    ASSERT_TRUE(DrawMovieOverMainView(drawer, 8, 8));
    expectFrame(colours[1]);
    EXPECT_EQ(drawer.GetUploadCount(), 2);
    EXPECT_EQ(m_Pause, 2);   // the engine stays paused underneath

    // A second context gets objects of its own, and the first context's still draw after it.
    {
        std::unique_ptr<host::GLContext> other = host::CreateHeadlessGLContext(params, &error);
        ASSERT_TRUE(other) << error.Text();
        ASSERT_TRUE(DrawMovieOverMainView(drawer, 8, 8));
        expectFrame(colours[1]);
        // GL objects can be deleted only with their context current, so this comes before `other`
        // is destroyed at the closing brace.
        drawer.Release();
    }
    // The other context was current until it was destroyed, so the first must be made current
    // again before any GL call.
    ASSERT_TRUE(gl->MakeCurrent());
    ASSERT_TRUE(DrawMovieOverMainView(drawer, 8, 8));
    expectFrame(colours[1]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    context->finish();
    EXPECT_FALSE(DrawMovieOverMainView(drawer, 8, 8));
    drawer.Release();
}
} // namespace

namespace
{
// Where each scaling mode puts a 16x8 frame in a 40x40-pixel view of 20x20 points.
TEST(PlaceMovieFrame, EachScalingModeCentresTheFrame)
{
    struct Case
    {
        int mode;
        MovieFrameRect expected;
    };
    // Rectangles are in pixels. Fitting uses the smaller of 40/16 and 40/8, 2.5, giving 40x20 and
    // a y of (40 - 20) / 2 = 10. Filling by aspect uses the larger, 5, giving 80x40 and an x of
    // (40 - 80) / 2 = -20, so the sides hang over the view.
    const Case cases[] = {
        {kMovieScalingNone, {4.0f, 12.0f, 32.0f, 16.0f}},      // natural size in points: 32x16 pixels
        {kMovieScalingAspectFit, {0.0f, 10.0f, 40.0f, 20.0f}},
        {kMovieScalingAspectFill, {-20.0f, 0.0f, 80.0f, 40.0f}},
        {kMovieScalingFill, {0.0f, 0.0f, 40.0f, 40.0f}},
        {7, {0.0f, 10.0f, 40.0f, 20.0f}},                     // unknown: fitted, the platform's default
    };
    for (const Case& c : cases)
    {
        const MovieFrameRect rect = PlaceMovieFrame(c.mode, 16, 8, 40, 40, 2.0f);
        SCOPED_TRACE(c.mode);
        EXPECT_FLOAT_EQ(rect.x, c.expected.x);
        EXPECT_FLOAT_EQ(rect.y, c.expected.y);
        EXPECT_FLOAT_EQ(rect.width, c.expected.width);
        EXPECT_FLOAT_EQ(rect.height, c.expected.height);
    }
    // A frame without width gives an empty rectangle, even in the mode that would otherwise
    // stretch it to 40 pixels.
    const MovieFrameRect empty = PlaceMovieFrame(kMovieScalingFill, 0, 8, 40, 40, 1.0f);
    EXPECT_EQ(empty.width, 0.0f);
}
} // namespace
