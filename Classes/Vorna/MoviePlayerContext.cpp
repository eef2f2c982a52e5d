#include "Classes/Vorna/MoviePlayerContext.h"

#include "Platform/Host/RunLoop.h"
#include "Runtime/PlatformDependent/PlatformQueries.h"

#include <GLES2/gl2.h>

#include <vector>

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

namespace
{
GLuint CompileMovieShader(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}
}

bool DrawMovieOverMainView(int width, int height)
{
    MoviePlayerContext* context = MoviePlayerContext::currentPlayingContext();
    if (context == nullptr || context->GetMoviePlayer() == nullptr || width <= 0 || height <= 0)
        return false;
    media::PixelBufferPtr frame = context->GetMoviePlayer()->CopyFrameForCurrentTime();
    if (frame == nullptr)
        return false;

    // The frame's rows packed tightly, bottom row first, as GL wants them; BGRA swizzled in the shader.
    const int w = frame->GetWidth(), h = frame->GetHeight();
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* from = frame->GetRow(h - 1 - y);
        std::copy(from, from + static_cast<size_t>(w) * 4, rows.begin() + static_cast<ptrdiff_t>(y) * w * 4);
    }

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());

    const GLuint vertex = CompileMovieShader(GL_VERTEX_SHADER, "attribute vec2 p; varying vec2 uv;\n"
                                                               "void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }\n");
    const GLuint fragment = CompileMovieShader(GL_FRAGMENT_SHADER, "precision mediump float; varying vec2 uv; uniform sampler2D t;\n"
                                                                   "void main() { gl_FragColor = texture2D(t, uv).bgra; }\n");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);

    const float* colour = context->GetBackgroundColor();
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    if (linked)
    {
        static const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "t"), 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
        glEnableVertexAttribArray(0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(0);
        glUseProgram(0);
    }
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glDeleteTextures(1, &texture);
    return linked != 0;
}
