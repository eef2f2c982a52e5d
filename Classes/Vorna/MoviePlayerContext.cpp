#include "Classes/Vorna/MoviePlayerContext.h"

#include "Platform/Host/RunLoop.h"
#include "Runtime/PlatformDependent/PlatformQueries.h"

namespace
{
MoviePlayerShell gMovieShell;
bool gMoviePlaying = false;
MoviePlayerContext* gCurrentMovieContext = nullptr;
}

void SetMoviePlayerShell(MoviePlayerShell shell)
{
    gMovieShell = std::move(shell);
}

MovieHolderView::MovieHolderView(host::View& view, bool cancel) : movieView(&view), cancelOnTouch(cancel)
{
    kind = "MovieHolderView";
    handlesTouches = true;
    if (gMovieShell.rootView != nullptr)
    {
        width = gMovieShell.rootView->width;
        height = gMovieShell.rootView->height;
    }
    view.originX = view.originY = 0.0f;
    view.width = width;
    view.height = height;
    AddSubview(view);
}

void MovieHolderView::touchesEnded()
{
    if (MoviePlayerContext* context = MoviePlayerContext::currentPlayingContext(); context != nullptr && cancelOnTouch)
        context->finish();
}

bool MoviePlayerContext::isPlaying()
{
    return gMoviePlaying;
}

MoviePlayerContext* MoviePlayerContext::currentPlayingContext()
{
    return gCurrentMovieContext;
}

MoviePlayerContext::MoviePlayerContext(const std::string& url, const float colour[4], int controlMode, int scaling,
                                       bool cancel)
    : backgroundColor{colour[0], colour[1], colour[2], colour[3]}, movieControlMode(controlMode),
      scalingMode(scaling), cancelOnTouch(cancel), alive(std::make_shared<MoviePlayerContext*>(this))
{
    gMoviePlaying = true;
    gCurrentMovieContext = this;
    if (gMovieShell.getPlayerPause)
        pauseStateFound = gMovieShell.getPlayerPause();
    if (gMovieShell.setPlayerPause)
        gMovieShell.setPlayerPause(2);
    std::weak_ptr<MoviePlayerContext*> weak = alive;
    startTimer = host::MainRunLoop().AddTimer(0.0, 0.0, [weak, url] {
        if (auto self = weak.lock())
        {
            (*self)->startTimer = 0;
            (*self)->actuallyStartTheMovie(url);
        }
    });
}

MoviePlayerContext::~MoviePlayerContext()
{
    if (startTimer != 0)
        host::MainRunLoop().CancelTimer(startTimer);
    if (movieHolderView != nullptr || gCurrentMovieContext == this)
        finish();
    alive.reset();
}

void MoviePlayerContext::actuallyStartTheMovie(const std::string& url)
{
    moviePlayer = media::MoviePlayerController::Make(url);
    if (moviePlayer == nullptr)
    {
        // The platform player gives up on a movie it cannot open; the engine must not stay paused.
        finish();
        return;
    }
    for (int i = 0; i < 4; ++i)
        moviePlayer->backgroundColor[i] = backgroundColor[i];
    moviePlayer->PrepareToPlay();
    moviePlayer->controlStyle = movieControlMode;
    moviePlayer->scalingMode = scalingMode;
    moviePlayer->ObservePlaybackDidFinish([this] { moviePlayBackDidFinish(); });
    moviePlayer->ObserveDidExitFullscreen([this] { moviePlayBackDidFinish(); });
    if (gOSVersionFlags.ios60OrLater)
        routeObserver = media::AudioSession::Shared().AddRouteChangeObserver([this] { audioRouteChanged(); });
    movieHolderView = std::make_unique<MovieHolderView>(moviePlayer->GetView(), cancelOnTouch);
    if (gMovieShell.rootView != nullptr)
        gMovieShell.rootView->AddSubview(*movieHolderView);
}

void MoviePlayerContext::finish()
{
    if (gCurrentMovieContext == this)
        gCurrentMovieContext = nullptr;
    if (moviePlayer != nullptr)
    {
        moviePlayer->Pause();
        moviePlayer->Stop();
        moviePlayer->ObservePlaybackDidFinish(nullptr);
        moviePlayer->ObserveDidExitFullscreen(nullptr);
        if (routeObserver != 0)
        {
            media::AudioSession::Shared().RemoveRouteChangeObserver(routeObserver);
            routeObserver = 0;
        }
    }
    if (movieHolderView != nullptr)
    {
        movieHolderView->RemoveFromSuperview();
        movieHolderView.reset();
    }
    if (gMovieShell.setPlayerPause)
        gMovieShell.setPlayerPause(pauseStateFound);
    gMoviePlaying = false;
}

void MoviePlayerContext::moviePlayBackDidFinish()
{
    finish();
    if (gMovieShell.setStatusBarHidden)
        gMovieShell.setStatusBarHidden(gMovieShell.statusBarHiddenInInfo && gMovieShell.statusBarHiddenInInfo());
}

void MoviePlayerContext::audioRouteChanged()
{
    if (moviePlayer != nullptr)
        moviePlayer->Play();
}

void StopCurrentMovie()
{
    if (MoviePlayerContext* context = MoviePlayerContext::currentPlayingContext())
        context->stop();
}
