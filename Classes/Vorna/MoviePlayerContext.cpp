/*
 * Plays one full-screen movie over the shell's root view and draws its frames with GL ES 2. Making
 * a context marks a movie as playing and pauses the player through the shell at once, but the
 * movie itself is opened later, from a zero-delay run loop timer. A stop, a tap, the player's
 * notifications, a failed open and the destructor lead to finish, which takes the view down and
 * undoes the pause. DrawMovieOverMainView looks up the current context at each draw and passes its
 * frame to a MovieFrameDrawer, which keeps the program and texture between draws.
 */
#include "Classes/Vorna/MoviePlayerContext.h"

#include "Platform/Host/RunLoop.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <vector>

namespace
{
MoviePlayerShell gMovieShell;
// Set by the constructor and cleared by finish, so it is already true while the movie waits to be
// opened.
bool gMoviePlaying = false;
// Not owned. finish clears it only when it still points at the finishing context.
MoviePlayerContext* gCurrentMovieContext = nullptr;
}

void SetMoviePlayerShell(MoviePlayerShell shell)
{
    gMovieShell = std::move(shell);
}

// Takes the root view's size and stretches the movie's view over all of it. Without a root view
// the holder keeps its default size.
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
    // finish destroys the current context's holder view, normally this very object, so no member
    // may be used after the call.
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
    if (gMovieShell.setPlayerPause)
        gMovieShell.setPlayerPause(2);
    // The timer's callback holds only a weak reference, so one that runs after the context is gone
    // does nothing. The url is copied because the caller's string may not live that long.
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
    // After an earlier finish both tests are false, so destroying an old, finished context does
    // not end the pause of a newer movie.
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
    // Both notifications end the movie the same way. The callbacks hold a bare this, which is why
    // finish detaches them.
    moviePlayer->ObservePlaybackDidFinish([this] { moviePlayBackDidFinish(); });
    moviePlayer->ObserveDidExitFullscreen([this] { moviePlayBackDidFinish(); });
    // The shared session keeps a callback that holds this, so finish must remove it by its number;
    // 0 means that none is registered.
    if (gOSVersionFlags.ios60OrLater)
        routeObserver = media::AudioSession::Shared().AddRouteChangeObserver([this] { audioRouteChanged(); });
    // The holder refers to the player's view, so the player must outlive it. The order of the two
    // members sees to that, as the holder is destroyed first.
    movieHolderView = std::make_unique<MovieHolderView>(moviePlayer->GetView(), cancelOnTouch);
    if (gMovieShell.rootView != nullptr)
        gMovieShell.rootView->AddSubview(*movieHolderView);
}

// Copes with a context that has no player or holder yet. It can run inside the player's own
// notification; the player is stopped here but kept until the context is destroyed.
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
    // Matches the setPlayerPause(2) of the constructor. It also runs when the movie failed to
    // open.
    if (gMovieShell.setPlayerPause)
        gMovieShell.setPlayerPause(0);
    gMoviePlaying = false;
}

// Only this path puts the status bar back as the property list has it; a tap or a stop leaves it
// alone. Without statusBarHiddenInInfo the bar is shown.
void MoviePlayerContext::moviePlayBackDidFinish()
{
    finish();
    if (gMovieShell.setStatusBarHidden)
        gMovieShell.setStatusBarHidden(gMovieShell.statusBarHiddenInInfo && gMovieShell.statusBarHiddenInInfo());
}

// A change of route, such as pulling out the headphones, can pause playback, so the movie is told
// to play again.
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

MovieFrameRect PlaceMovieFrame(int scalingMode, int frameWidth, int frameHeight, int viewWidth, int viewHeight,
                               float pixelsPerPoint)
{
    MovieFrameRect rect;
    // An empty size gives an all-zero rectangle and keeps the divisions below from dividing by
    // zero.
    if (frameWidth <= 0 || frameHeight <= 0 || viewWidth <= 0 || viewHeight <= 0)
        return rect;
    const float fw = static_cast<float>(frameWidth), fh = static_cast<float>(frameHeight);
    const float vw = static_cast<float>(viewWidth), vh = static_cast<float>(viewHeight);
    switch (scalingMode)
    {
    case kMovieScalingNone:
        rect.width = fw * pixelsPerPoint;
        rect.height = fh * pixelsPerPoint;
        break;
    case kMovieScalingAspectFill:
    {
        // The larger ratio covers the view. A 1280 x 720 frame in a 1024 x 768 view has ratios 0.8
        // and 1.067, so it becomes about 1365 x 768.
        const float scale = std::max(vw / fw, vh / fh);
        rect.width = fw * scale;
        rect.height = fh * scale;
        break;
    }
    case kMovieScalingFill:
        rect.width = vw;
        rect.height = vh;
        break;
    default:
    {
        // The smaller ratio keeps the whole frame visible: the same frame is scaled by 0.8 to 1024
        // x 576.
        const float scale = std::min(vw / fw, vh / fh);
        rect.width = fw * scale;
        rect.height = fh * scale;
        break;
    }
    }
    // Centres the frame. The offset is negative when the frame is larger than the view: (1024 -
    // 1365) / 2 is about -171, while the fitted frame gets y = 96.
    rect.x = (vw - rect.width) * 0.5f;
    rect.y = (vh - rect.height) * 0.5f;
    return rect;
}

namespace
{
// Compile errors are not reported here; they surface as a failed link in Prepare.
GLuint CompileMovieShader(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The frame's rectangle in clip space (left, bottom, right, top); rows are uploaded top first, so the
// quad's bottom samples the texture's last row. BGRA is swizzled here.
const char kMovieVertexShader[] = "attribute vec2 p; uniform vec4 rect; varying vec2 uv;\n"
                                  "void main() { uv = vec2(p.x, 1.0 - p.y);\n"
                                  "  gl_Position = vec4(mix(rect.xy, rect.zw, p), 0.0, 1.0); }\n";
const char kMovieFragmentShader[] = "precision mediump float; varying vec2 uv; uniform sampler2D t;\n"
                                    "void main() { gl_FragColor = texture2D(t, uv).bgra; }\n";
}

void MovieFrameDrawer::Release()
{
    if (m_Program != 0)
        glDeleteProgram(m_Program);
    if (m_Texture != 0)
    {
        const GLuint texture = m_Texture;
        glDeleteTextures(1, &texture);
    }
    m_Context = nullptr;
    m_Program = m_Texture = 0;
    m_TextureWidth = m_TextureHeight = 0;
    // Forgetting the frame makes the next draw upload it again, even if it has not changed,
    // because the new texture starts out empty.
    m_Uploaded.reset();
}

// The objects of the current context; those of another context are forgotten (they are that context's
// to delete).
bool MovieFrameDrawer::Prepare()
{
    host::GLContext* current = host::GLContext::GetCurrent();
    if (m_Program != 0 && m_Context == current)
        return true;
    // The old names mean nothing in this context, so they are dropped without a delete call. The
    // zero size makes Upload allocate storage for the new texture.
    m_Program = m_Texture = 0;
    m_TextureWidth = m_TextureHeight = 0;
    m_Uploaded.reset();
    m_Context = current;

    const GLuint vertex = CompileMovieShader(GL_VERTEX_SHADER, kMovieVertexShader);
    const GLuint fragment = CompileMovieShader(GL_FRAGMENT_SHADER, kMovieFragmentShader);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Must come before the link to take effect; the draw feeds its corners to attribute 0.
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    // The program keeps attached shaders alive, so they go away together with it.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // m_Program stays 0 here, so the next draw tries the whole build again.
    if (!linked)
    {
        glDeleteProgram(program);
        return false;
    }
    m_Program = program;
    m_RectLocation = glGetUniformLocation(program, "rect");
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "t"), 0);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    m_Texture = texture;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The texture has no mipmaps, and the default minifying filter would need them. GL ES 2 also
    // requires edge clamping for sizes that are not powers of two, as movie frames often are.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

// Rows padded past the frame's width are packed first; GL ES 2 has no row length to skip them.
void MovieFrameDrawer::Upload(const media::PixelBufferPtr& frame)
{
    // Expects the drawer's texture to be bound already. Pixels take 4 bytes each, so a 638 pixel
    // row has 2552 bytes; if the buffer's rows are 2560 bytes apart, they are copied together
    // first.
    const int w = static_cast<int>(frame->GetWidth()), h = static_cast<int>(frame->GetHeight());
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    const uint8_t* pixels = frame->GetRow(0);
    if (frame->GetBytesPerRow() != rowBytes)
    {
        m_Rows.resize(rowBytes * static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
            std::copy_n(frame->GetRow(y), rowBytes, m_Rows.begin() + static_cast<ptrdiff_t>(rowBytes) * y);
        pixels = m_Rows.data();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // With an unchanged size the existing storage is refilled; otherwise it is allocated anew.
    if (w == m_TextureWidth && h == m_TextureHeight)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    m_TextureWidth = w;
    m_TextureHeight = h;
    m_Uploaded = frame;
    ++m_Uploads;
}

bool DrawMovieOverMainView(MovieFrameDrawer& drawer, int width, int height)
{
    MoviePlayerContext* context = MoviePlayerContext::currentPlayingContext();
    if (context == nullptr || context->GetMoviePlayer() == nullptr || width <= 0 || height <= 0)
        return false;
    const media::PixelBufferPtr frame = context->GetMoviePlayer()->CopyFrameForCurrentTime();
    // Prepare comes last so that GL objects are made only once there is a frame to draw.
    if (frame == nullptr || frame->GetWidth() <= 0 || frame->GetHeight() <= 0 || !drawer.Prepare())
        return false;

    // Prepare binds the texture only when it makes it, so it is bound here for both the upload and
    // the draw.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, drawer.m_Texture);
    if (frame != drawer.m_Uploaded)
        drawer.Upload(frame);

    const float* colour = context->GetBackgroundColor();
    glViewport(0, 0, width, height);
    // The scissor test and colour mask would also limit the clear; the other states could hide or
    // blend the quad. None of them is restored afterwards, so later drawing must set what it
    // needs.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClear(GL_COLOR_BUFFER_BIT);

    // Natural sizes are in the root view's points.
    float pixelsPerPoint = 1.0f;
    // A 640 pixel surface over a 320 point root view gives 2 pixels per point.
    if (gMovieShell.rootView != nullptr && gMovieShell.rootView->width > 0.0f)
        pixelsPerPoint = static_cast<float>(width) / gMovieShell.rootView->width;
    const MovieFrameRect rect = PlaceMovieFrame(context->GetScalingMode(), static_cast<int>(frame->GetWidth()),
                                                static_cast<int>(frame->GetHeight()), width, height, pixelsPerPoint);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    static const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    glUseProgram(drawer.m_Program);
    // Maps view pixels to clip space, 0 to -1 and the full width to 1. The covering frame above
    // runs from about -1.33 to 1.33, and GL cuts off what lies outside.
    glUniform4f(drawer.m_RectLocation, rect.x / w * 2.0f - 1.0f, rect.y / h * 2.0f - 1.0f,
                (rect.x + rect.width) / w * 2.0f - 1.0f, (rect.y + rect.height) / h * 2.0f - 1.0f);
    // With a buffer bound, GL would take the corners' address as an offset into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glUseProgram(0);
    return true;
}
