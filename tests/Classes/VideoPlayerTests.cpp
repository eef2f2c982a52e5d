/*
 * Runs the video player against small movies written on the spot, with a clock the tests move by
 * hand, so each expected frame and time can be worked out exactly. A test writes a movie, loads
 * it, turns the run loop until the player is ready, starts playback to a texture, moves the clock
 * and then reads the texture's colour back through GL. The fixture replaces process-wide state
 * (main run loop, system version flags, texture cache environment) and puts it back afterwards.
 * Playback may only be asked for after the loop has turned, because readiness arrives there and
 * not inside loadVideo.
 */
#include "Classes/Vorna/VideoPlayer.h"

#include "Classes/Vorna/RenderingAPI.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/RunLoop.h"
#include "Platform/Media/MovieFile.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{
// Frame i of the known movies: one flat colour each, at 2 frames per second.
constexpr uint8_t kMovieColours[4][3] = {{220, 30, 30}, {30, 200, 40}, {40, 50, 210}, {200, 200, 60}};
constexpr int kMovieWidth = 32;
constexpr int kMovieHeight = 16;

// Writes the four colours as frames and returns a file URL, not a plain path, since that is what
// loadVideo is given. At 2 frames per second frame i starts at i * 0.5 s, so the movie lasts 2 s.
// A failed write is recorded but does not stop the caller.
std::string WriteKnownMovie(const TemporaryFolder& folder, const char* name, int audioTracks)
{
    std::vector<media::PixelBufferPtr> frames;
    for (const auto& c : kMovieColours)
    {
        media::PixelBufferPtr frame = media::CreatePixelBuffer(kMovieWidth, kMovieHeight);
        for (int y = 0; y < kMovieHeight; ++y)
            for (int x = 0; x < kMovieWidth; ++x)
            {
                // Four bytes per pixel; the row start is asked for on every row, so no assumption
                // is made about padding between rows.
                uint8_t* p = frame->GetRow(y) + x * 4;
                p[0] = c[2];   // stored BGRA, listed RGB
                p[1] = c[1];
                p[2] = c[0];
                p[3] = 255;
            }
        frames.push_back(frame);
    }
    const std::string path = folder.PathTo(name);
    // Audio track t holds the constant level 1000 * (t + 1).
    EXPECT_TRUE(media::WriteMovie(path, frames, 2, audioTracks, 1000).IsOk());
    return "file://" + path;
}

// Counts the callbacks instead of setting flags, so a notification sent twice shows up as 2.
struct RecordingPlayerDelegate : VideoPlayerDelegate
{
    int ready = 0;
    int finished = 0;
    void onPlayerReady() override { ++ready; }
    void onPlayerDidFinishPlayingVideo() override { ++finished; }
};

// A virtual-clock main run loop and a GL context, with the texture cache on or off.
class VideoPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        host::SetMainRunLoop(&m_Loop);
        // The global values are copied before the lines below change them; TearDown writes these
        // copies back.
        m_SavedReady = gPlatformEnvironmentReady;
        m_SavedFlags = gOSVersionFlags;
        m_SavedEnvironment = GetCVTextureCacheEnvironment();
        gOSVersionFlags.ios60OrLater = true;
        host::GLContextParams params;
        params.width = 4;
        params.height = 4;
        m_Context = host::CreateHeadlessGLContext(params, nullptr);
        ASSERT_NE(m_Context, nullptr);
        ASSERT_TRUE(m_Context->MakeCurrent());
        CVTextureCacheEnvironment environment;
        environment.renderingAPI = kRenderingAPIGLES3;
        environment.mainDisplayContext = m_Context.get();
        SetCVTextureCacheEnvironment(environment);
        gPlatformEnvironmentReady = true;
    }
    void TearDown() override
    {
        // The player goes first, while the GL context is still current and the main run loop still
        // installed. It also has to go before the members are destroyed: m_Delegate is declared
        // after m_Player and would otherwise die while the player still pointed at it.
        m_Player.reset();
        m_Context->ReleaseCurrent();
        host::SetMainRunLoop(nullptr);
        gPlatformEnvironmentReady = m_SavedReady;
        gOSVersionFlags = m_SavedFlags;
        SetCVTextureCacheEnvironment(m_SavedEnvironment);
    }

    // Turns the loop without moving the clock, so preparing an item takes no movie time.
    void RunTurns(int count = 4)
    {
        for (int i = 0; i < count; ++i)
            m_Loop.RunOneTurn();
    }
    // Moves the clock and runs the timers that came due.
    void Advance(double seconds)
    {
        // The clock moves before the loop turns; the other way round, timers due within this step
        // would wait for the next call.
        m_Clock.Advance(seconds);
        RunTurns(2);
    }

    // Leaves the player ready but not playing. Anything the player should see from the start, such
    // as gPlatformEnvironmentReady, has to be set before this call. The reference is valid until
    // the next LoadReady or TearDown.
    VideoPlayer& LoadReady(const std::string& url)
    {
        m_Player = std::make_unique<VideoPlayer>();
        m_Player->setDelegate(&m_Delegate);
        EXPECT_TRUE(m_Player->loadVideo(url));
        RunTurns();
        EXPECT_TRUE(m_Player->readyToPlay());
        return *m_Player;
    }

    // The colour of texture `name`'s middle texel, as RGB.
    std::array<int, 3> TextureColour(GLuint name, int width, int height)
    {
        // OpenGL ES cannot read a texture directly, so the texture is attached to a temporary
        // framebuffer and one pixel is read from that. Framebuffer 0 is bound on return, whatever
        // was bound before.
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        uint8_t rgba[4] = {};
        glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return {rgba[0], rgba[1], rgba[2]};
    }
    void ExpectFrameColour(intptr_t texture, int frame)
    {
        // A zero name ends only this helper; the calling test carries on with the failure
        // recorded. The tolerance of 8 below cannot confuse two frames: frames 1 and 2, for
        // example, differ by 150 in green.
        ASSERT_NE(texture, 0);
        const std::array<int, 3> colour = TextureColour(static_cast<GLuint>(texture), kMovieWidth, kMovieHeight);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(colour[c] - kMovieColours[frame][c]), 8) << "frame " << frame << " channel " << c;
    }

    host::VirtualClock m_Clock;
    // Built from m_Clock, so it has to stay declared after it.
    host::RunLoop m_Loop{m_Clock};
    std::unique_ptr<host::GLContext> m_Context;
    std::unique_ptr<VideoPlayer> m_Player;
    RecordingPlayerDelegate m_Delegate;
    TemporaryFolder m_Folder;

private:
    bool m_SavedReady = false;
    OSVersionFlags m_SavedFlags;
    CVTextureCacheEnvironment m_SavedEnvironment;
};

TEST_F(VideoPlayerTest, ReadinessAndFrameForTimeThroughTheCache)
{
    const std::string url = WriteKnownMovie(m_Folder, "movie.avi", 0);
    m_Player = std::make_unique<VideoPlayer>();
    m_Player->setDelegate(&m_Delegate);
    ASSERT_TRUE(m_Player->loadVideo(url));
    EXPECT_FALSE(m_Player->playToTexture());   // not ready yet: refused, nothing changes
    EXPECT_EQ(m_Player->GetReader(), nullptr);
    RunTurns();
    ASSERT_EQ(m_Delegate.ready, 1);
    EXPECT_EQ(m_Player->videoSize().width, kMovieWidth);
    EXPECT_NEAR(m_Player->durationSeconds(), 2.0, 0.01);
    ASSERT_TRUE(m_Player->playToTexture());
    EXPECT_TRUE(m_Player->isPlaying());

    // At 0.25 s the kept frame is the first later than the player's time: frame 1 (0.5 s).
    Advance(0.25);
    ExpectFrameColour(m_Player->curFrameTexture(), 1);
    // The same player time answers the same texture without reading.
    const int framesRead = m_Player->GetReader()->GetFramesRead();
    const intptr_t again = m_Player->curFrameTexture();
    EXPECT_EQ(m_Player->GetReader()->GetFramesRead(), framesRead);
    ExpectFrameColour(again, 1);
    // Frame 1 at 0.5 s is no longer later than the player's time, so the next one, at 1.0 s, is
    // kept.
    Advance(0.5);   // 0.75 s: frame 2
    ExpectFrameColour(m_Player->curFrameTexture(), 2);

    // The end tells the delegate once; the frames then run out.
    Advance(2.0);
    // The last step took the player from 0.75 s to 2.75 s, past the 2 s duration.
    EXPECT_EQ(m_Delegate.finished, 1);
    EXPECT_FALSE(m_Player->isPlaying());
}

TEST_F(VideoPlayerTest, AlternatingTexturesWithoutTheCache)
{
    // Has to come before the load, since SetUp leaves the flag on; TearDown restores it.
    gPlatformEnvironmentReady = false;
    VideoPlayer& player = LoadReady(WriteKnownMovie(m_Folder, "plain.avi", 0));
    ASSERT_TRUE(player.playToTexture());
    Advance(0.25);
    const intptr_t first = player.curFrameTexture();
    // The colour is checked before the clock moves on, because this texture is handed out again
    // two frames later.
    ExpectFrameColour(first, 1);
    Advance(0.5);
    const intptr_t second = player.curFrameTexture();
    ExpectFrameColour(second, 2);
    EXPECT_NE(first, second);
    // 1.25 s: the third frame goes back to the first name, which shows that two textures take
    // turns.
    Advance(0.5);
    EXPECT_EQ(player.curFrameTexture(), first);
}

TEST_F(VideoPlayerTest, SeekRoundsToWholeSecondsAndVolumeReachesTheSink)
{
    VideoPlayer& player = LoadReady(WriteKnownMovie(m_Folder, "sound.avi", 2));
    ASSERT_TRUE(player.playToTexture());
    player.pause();
    // Halves round up: 1.5 gives 2 while 1.2 gives 1. 2.7 rounds to 3, beyond the end, and is held
    // at the duration of 2. The player is paused, so the time read back is the one sought.
    for (auto [request, expected] : {std::pair{2.7f, 2.0}, {0.4f, 0.0}, {1.5f, 2.0}, {1.2f, 1.0}})
    {
        player.seekTo(request);
        EXPECT_DOUBLE_EQ(player.GetPlayer()->GetCurrentTime(), std::min(expected, 2.0)) << request;
    }
    EXPECT_TRUE(player.setAudioVolume(0.25f));
    // One entry for each audio track; the movie was written with two.
    const std::map<int, float> volumes = player.GetPlayer()->GetSinkTrackVolumes();
    ASSERT_EQ(volumes.size(), 2u);
    for (const auto& [track, volume] : volumes)
        EXPECT_FLOAT_EQ(volume, 0.25f) << track;
    // The sink mixes both tracks at that volume for the movie's two seconds, silence after.
    const std::vector<float> mixed = player.GetPlayer()->MixSinkAudio((16000 - 4.5) / 8000.0, 8, 8000);
    // Two seconds at 8000 samples per second are 16000 samples, and mixing starts 4.5 samples
    // before that end. Samples 0 to 4 fall at 15995.5 to 15999.5 and are audible, sample 5 at
    // 16000.5 is silent. The tracks hold 1000 and 2000, together 3000, so a quarter of that over
    // 32768 is about 0.0229.
    for (int n = 0; n < 8; ++n)
        EXPECT_NEAR(mixed[n], n < 5 ? 0.25f * 3000.0f / 32768.0f : 0.0f, 1e-6f) << n;
    EXPECT_TRUE(player.setAudioVolume(1.0f));
    EXPECT_NEAR(player.GetPlayer()->MixSinkAudio(0.0, 1, 8000)[0], 3000.0f / 32768.0f, 1e-6f);
}

TEST_F(VideoPlayerTest, RouteChangeRestartsAPausedTexturePlayer)
{
    VideoPlayer& player = LoadReady(WriteKnownMovie(m_Folder, "route.avi", 0));
    ASSERT_TRUE(player.playToTexture());
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    media::AudioSession::Shared().PostRouteChange();
    EXPECT_TRUE(VideoPlayerAudioRouteChanged());
    // Called for its side effect: asking for a frame is what restarts playback after the route
    // change, so the returned texture is ignored.
    player.curFrameTexture();
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(VideoPlayerTest, RemoteURLPlaysToAViewButNotToATexture)
{
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture("http://example.invalid/movie.avi"));
    VideoPlayer& player = LoadReady("http://example.invalid/movie.avi");
    VideoPlayerView view;
    EXPECT_TRUE(player.playToView(&view));
    EXPECT_EQ(view.player(), player.GetPlayer());
    ConsoleCapture console;
    // The result is true even though no reader can be made for this URL. The failure shows only in
    // the printed line and in the texture 0 below.
    EXPECT_TRUE(player.playToTexture());
    EXPECT_TRUE(console.Contains("[prepareReader]Error: non-file url. no video to texture."));
    Advance(0.5);
    EXPECT_EQ(player.curFrameTexture(), 0);
}

TEST_F(VideoPlayerTest, AReaderThatCannotBeMadeReportsAndTheOutputIsNotAdded)
{
    const std::string url = WriteKnownMovie(m_Folder, "gone.avi", 0);
    VideoPlayer& player = LoadReady(url);
    // Removed only after the player is ready, so that loading succeeds and the failure falls in
    // playToTexture, where the reader is made.
    std::filesystem::remove(m_Folder.PathTo("gone.avi"));
    ConsoleCapture console;
    EXPECT_TRUE(player.playToTexture());
    const std::string printed = console.Text();
    // Finds the first line with this prefix. The canAddOutput line has the same prefix, so the two
    // positions would be equal if no other error had been printed before it; the strict comparison
    // below rules that out.
    const size_t creation = printed.find("[prepareReader]Error: ");
    const size_t output = printed.find("[prepareReader]Error: canAddOutput returned false\n");
    ASSERT_NE(creation, std::string::npos) << printed;
    ASSERT_NE(output, std::string::npos) << printed;
    EXPECT_LT(creation, output);
    EXPECT_TRUE(console.Reports().empty());
    EXPECT_EQ(player.curFrameTexture(), 0);
}

TEST_F(VideoPlayerTest, SecondMovieReplacesTheItemAndBadFilesReport)
{
    VideoPlayer& player = LoadReady(WriteKnownMovie(m_Folder, "one.avi", 0));
    // Kept to show that a second load swaps the item inside the same player and does not create a
    // new one.
    const media::PlayerPtr first = player.GetPlayer();
    ASSERT_TRUE(player.loadVideo(WriteKnownMovie(m_Folder, "two.avi", 0)));
    // The player stays ready while the new item is prepared.
    EXPECT_TRUE(player.readyToPlay());
    RunTurns();
    EXPECT_EQ(player.GetPlayer(), first);
    EXPECT_EQ(player.GetPlayer()->GetCurrentItem(), player.GetPlayerItem());
    EXPECT_NE(player.GetPlayerItem()->GetAsset()->GetURL().find("two.avi"), std::string::npos);

    m_Folder.WriteFile("junk.avi", "RIFF not a movie");
    VideoPlayer broken;
    ConsoleCapture console;
    // Loading accepts the file, as its content is looked at only when the loop turns; the error is
    // printed then, and no item is left behind.
    ASSERT_TRUE(broken.loadVideo("file://" + m_Folder.PathTo("junk.avi")));
    RunTurns();
    EXPECT_TRUE(console.Contains("[prepareAsset]Error: "));
    // A printed line, not an error report.
    EXPECT_TRUE(console.Reports().empty());
    EXPECT_FALSE(broken.readyToPlay());
    EXPECT_EQ(broken.GetPlayerItem(), nullptr);
    EXPECT_FALSE(broken.loadVideo(""));
}
}
