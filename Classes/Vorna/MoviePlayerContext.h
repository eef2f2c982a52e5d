#pragma once

// The full-screen movie: a MoviePlayerContext plays one movie over the whole root view while the engine
// is paused, and finishes when the movie ends, the user leaves full screen, a tap ends it (with
// cancel-on-touch) or the application resigns. At most one plays at a time. Main thread only.

#include "Platform/Host/GLContext.h"
#include "Platform/Host/Views.h"
#include "Platform/Media/MoviePlayerController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the movie needs of the shell; the application controller installs it.
struct MoviePlayerShell
{
    host::View* rootView = nullptr;
    std::function<void(int state)> setPlayerPause;
    // The information property list's "UIStatusBarHidden" as a boolean, and the status bar's setter.
    std::function<bool()> statusBarHiddenInInfo;
    std::function<void(bool hidden)> setStatusBarHidden;
};
void SetMoviePlayerShell(MoviePlayerShell shell);

class MovieHolderView : public host::View
{
public:
    MovieHolderView(host::View& movieView, bool cancelOnTouch);
    // A tap ends the current movie when cancel-on-touch is set; the touches go no further either way.
    void touchesEnded();

    host::View* movieView;
    bool cancelOnTouch;
};

class MoviePlayerContext
{
public:
    static bool isPlaying();
    static MoviePlayerContext* currentPlayingContext();

    MoviePlayerContext(const std::string& url, const float backgroundColor[4], int movieControlMode,
                       int scalingMode, bool cancelOnTouch);
    ~MoviePlayerContext();
    MoviePlayerContext(const MoviePlayerContext&) = delete;
    MoviePlayerContext& operator=(const MoviePlayerContext&) = delete;

    void stop() { finish(); }
    void finish();
    void moviePlayBackDidFinish();
    void audioRouteChanged();

    media::MoviePlayerController* GetMoviePlayer() const { return moviePlayer.get(); }
    MovieHolderView* GetMovieHolderView() const { return movieHolderView.get(); }
    const float* GetBackgroundColor() const { return backgroundColor; }
    int GetScalingMode() const { return scalingMode; }

private:
    void actuallyStartTheMovie(const std::string& url);

    std::unique_ptr<media::MoviePlayerController> moviePlayer;
    std::unique_ptr<MovieHolderView> movieHolderView;
    float backgroundColor[4];
    int movieControlMode;
    int scalingMode;
    bool cancelOnTouch;
    int routeObserver = 0;
    uint64_t startTimer = 0;
    std::shared_ptr<MoviePlayerContext*> alive;
};

// How the movie's frame is fitted to the view, numbered as the platform player numbers them: at its
// natural size in points, whole and uncut, covering the view (cut at two sides), or stretched to it.
// Any other value fits it whole, the platform player's default.
enum MovieScalingMode
{
    kMovieScalingNone = 0,
    kMovieScalingAspectFit = 1,
    kMovieScalingAspectFill = 2,
    kMovieScalingFill = 3,
};

// Where a `frameWidth` x `frameHeight` frame lands in a `viewWidth` x `viewHeight` view (pixels, `pixelsPerPoint`
// for the natural size), centred: the rectangle's corner and size in view pixels.
struct MovieFrameRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
MovieFrameRect PlaceMovieFrame(int scalingMode, int frameWidth, int frameHeight, int viewWidth, int viewHeight,
                               float pixelsPerPoint);

// The GL objects that draw movie frames: the program, and the texture that the frames go into (a frame
// is uploaded once, when it changes). They are made in the context current at the first draw and kept
// for the next draws in it; a draw in another context makes new ones. Release deletes them and runs with
// that context current; the destructor leaves GL alone, for the context may be gone with its objects.
class MovieFrameDrawer
{
public:
    MovieFrameDrawer() = default;
    MovieFrameDrawer(const MovieFrameDrawer&) = delete;
    MovieFrameDrawer& operator=(const MovieFrameDrawer&) = delete;

    void Release();
    // The frames uploaded so far (a test's count).
    int GetUploadCount() const { return m_Uploads; }

private:
    friend bool DrawMovieOverMainView(MovieFrameDrawer& drawer, int width, int height);
    bool Prepare();
    void Upload(const media::PixelBufferPtr& frame);

    host::GLContext* m_Context = nullptr;
    uint32_t m_Program = 0;
    uint32_t m_Texture = 0;
    int m_TextureWidth = 0;
    int m_TextureHeight = 0;
    int m_RectLocation = -1;
    media::PixelBufferPtr m_Uploaded;
    std::vector<uint8_t> m_Rows;
    int m_Uploads = 0;
};

// Draws the playing movie's frame for the player's current time over the main view, whose GL surface
// and framebuffer are current and `width` x `height` pixels: the view is cleared to the movie's background
// colour and the frame placed by the movie's scaling mode. False, drawing nothing, while no movie shows
// a frame.
bool DrawMovieOverMainView(MovieFrameDrawer& drawer, int width, int height);

// Stops the movie that is playing, if any (the application controller, on resign).
void StopCurrentMovie();
