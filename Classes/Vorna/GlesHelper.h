#pragma once

#include "Classes/Vorna/DisplaySurface.h"

#include <functional>
#include <memory>

class GfxDeviceGLES20;
class RenderPluginDelegate;

// The OpenGL ES side of the display surfaces. Main thread. Every step that issues GL calls runs with the
// surface's own context current and restores the context that was current before.

// After every GL call: prints "OpenGLES error 0x%04X in %s:%i\n" when the GL reports an error, and goes on.
void CheckGLESError(const char* sourceFile, int line);
#define GLES_CHK(call)                          \
    do                                          \
    {                                           \
        call;                                   \
        CheckGLESError(__FILE__, __LINE__);     \
    } while (0)

// Makes a context current for a scope and puts back the one that was current before (none included).
// Made from a surface, it does this with the surface's context, and nothing for a Metal surface.
class EAGLContextSetCurrentGuard
{
public:
    explicit EAGLContextSetCurrentGuard(host::GLContext* context);
    explicit EAGLContextSetCurrentGuard(const VornaDisplaySurfaceBase& surface);
    ~EAGLContextSetCurrentGuard();
    EAGLContextSetCurrentGuard(const EAGLContextSetCurrentGuard&) = delete;
    EAGLContextSetCurrentGuard& operator=(const EAGLContextSetCurrentGuard&) = delete;

private:
    host::GLContext* m_Previous = nullptr;
    host::GLContext* m_Set = nullptr;
};

// A new context for a display. With a context given: one of that context's API (contexts of this host
// share no objects, so the new one shares nothing). With none: OpenGL ES 3 (on systems from 7.0 on) and
// then OpenGL ES 2, each only when the player settings allow it; the first that the host makes, or null.
// A display's context is its layer here: width x height is the size of the buffer it shows.
std::unique_ptr<host::GLContext> CreateSharedEAGLContext(host::GLContext* shareContext, int width, int height);
// Makes the context current on the calling thread.
void SetCurrentEAGLContext(host::GLContext* context);

// Sets the capability flags once graphics have started (`api` 2 or 3): on OpenGL ES 3 all of them; on
// OpenGL ES 2 by the extensions GL_EXT_discard_framebuffer, GL_APPLE_framebuffer_multisample and
// GL_OES_packed_depth_stencil.
void InitRenderingGLES(int api, const std::function<bool(const char* extension)>& hasGLExtension);

// The OpenGL ES build and release steps of surface recreation, on a surface of that interface. Each
// build step releases what it builds first; the release steps set the names they delete back to 0.
bool HasLayerBuffersGLES(const VornaDisplaySurfaceBase& surface);   // a system framebuffer exists
void BuildLayerBuffersGLES(VornaDisplaySurfaceBase& surface);
void BuildOffscreenBuffersGLES(VornaDisplaySurfaceBase& surface);
void BuildDepthBufferGLES(VornaDisplaySurfaceBase& surface);
// In the context that is current: the engine's records over the buffers the engine renders into and,
// with an offscreen or multisample framebuffer, over the displayed buffer.
void BuildEngineSurfacesGLES(VornaDisplaySurfaceBase& surface, DisplaySurfaceEngine& engine);
void ReleaseLayerBuffersGLES(VornaDisplaySurfaceBase& surface);
void ReleaseOffscreenBuffersGLES(VornaDisplaySurfaceBase& surface);
void ReleaseDepthBufferGLES(VornaDisplaySurfaceBase& surface);
void ReleaseEngineSurfacesGLES(VornaDisplaySurfaceBase& surface, DisplaySurfaceEngine& engine);
extern const SurfaceStepFunctions kGLESSurfaceStepFunctions;

// Surface recreation's steps in their OpenGL ES variants.
class GlesSurfaceSteps final : public SurfaceStepsOf
{
public:
    explicit GlesSurfaceSteps(DisplaySurfaceEngine& engine) : SurfaceStepsOf(kGLESSurfaceStepFunctions, engine) {}
};

// Per frame, on the main display: its engine pair becomes the engine's back buffer.
void PrepareFrameGLES(VornaDisplaySurfaceGLES& mainSurface, DisplaySurfaceEngine& engine);
// The display manager's per-display frame start and end and its frame end: an OpenGL ES display's
// buffers stay bound from one frame to the next, so there is nothing to acquire or give back.
void AcquireFrameGLES(VornaDisplaySurfaceGLES& surface);
void ReleaseFrameGLES(VornaDisplaySurfaceGLES& surface);
void EndFrameGLES();

// Between the end of the engine's frame and the present: multisample resolve, a pending screenshot,
// the delegate's frame-resolved event (when there is a delegate), the offscreen target drawn over the
// displayed buffer, and the discard of what need not be stored. Contexts share no objects on this
// host, so the blit too runs in the surface's own context.
void PreparePresentGLES(VornaDisplaySurfaceGLES& surface, DisplaySurfaceEngine& engine, RenderPluginDelegate* delegate);
// Draws the offscreen target (the GL texture of targetWidth x targetHeight pixels) over the whole displayed
// buffer, which is the device's back buffer, with the engine's texture blit: the screen manager's
// lower-resolution blit texture takes the target's size and names the target in the device's texture
// map, the screen is cleared to (0, 0, 0, 0) first, and the render manager's window covers the displayed
// buffer while the blit draws.
void BlitTargetToSystemGLES(GfxDeviceGLES20& device, uint32_t texture, int targetWidth, int targetHeight,
                            int systemWidth, int systemHeight);
// Shows the displayed buffer: copies it into the layer and presents the layer.
void PresentSurfaceGLES(VornaDisplaySurfaceGLES& surface);
