#pragma once

// The full-screen movie: a MoviePlayerContext plays one movie over the whole root view while the engine
// is paused, and finishes when the movie ends, the user leaves full screen, a tap ends it (with
// cancel-on-touch) or the application resigns. At most one plays at a time. Main thread only.

#include "Platform/Host/Views.h"
#include "Platform/Media/MoviePlayerController.h"

#include <functional>
#include <memory>
#include <string>

// What the movie needs of the shell; the application controller installs it.
struct MoviePlayerShell
{
    host::View* rootView = nullptr;
    std::function<void(int state)> setPlayerPause;
    std::function<int()> getPlayerPause;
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

private:
    void actuallyStartTheMovie(const std::string& url);

    std::unique_ptr<media::MoviePlayerController> moviePlayer;
    std::unique_ptr<MovieHolderView> movieHolderView;
    float backgroundColor[4];
    int movieControlMode;
    int scalingMode;
    bool cancelOnTouch;
    // The engine's pause state when the movie started, which the finish puts back.
    int pauseStateFound = 0;
    int routeObserver = 0;
    uint64_t startTimer = 0;
    std::shared_ptr<MoviePlayerContext*> alive;
};

// Draws the playing movie's frame for the player's current time over the main view, whose GL surface
// and framebuffer are current and `width` x `height` pixels: the view is cleared to the movie's background colour and
// the frame fills it. False, drawing nothing, while no movie shows a frame.
bool DrawMovieOverMainView(int width, int height);

// Stops the movie that is playing, if any (the application controller, on resign).
void StopCurrentMovie();
