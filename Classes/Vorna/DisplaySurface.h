#pragma once

#include "Runtime/Graphics/Device/GfxDeviceTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

#include <memory>

class GfxDevice;

namespace host
{
class GLContext;
}

namespace media
{
class CacheTexture;
class PixelBuffer;
class TextureCache;
}

namespace mtl
{
class CommandBuffer;
class Device;
class MetalLayer;
class Texture;
}

// One buffer of a display surface as the engine's record describes it: a GL texture or renderbuffer
// (whichever is not 0; neither for a depth record with no storage behind it), its size in pixels, its
// precision (32-bit colour, else RGB 5-6-5; 24-bit depth, else 16-bit) and sample count.
struct DisplayBufferDesc
{
    uint32_t texture = 0;
    uint32_t renderbuffer = 0;
    int width = 0;
    int height = 0;
    bool highPrecision = true;
    int samples = 1;
    bool backBuffer = true;
};

// The engine's side of the display surfaces: its render-surface records over the shell's buffers.
// Every operation takes the rendering interface code first and uses the OpenGL ES 2 device for codes
// 1 and 2, the OpenGL ES 3 device otherwise. Main thread.
class DisplaySurfaceEngine
{
public:
    virtual ~DisplaySurfaceEngine() = default;

    // A null record makes a new one; a given record is refreshed in place. Answers the record.
    virtual RenderSurfaceHandle CreateDisplayColorSurfaceForAPI(int api, RenderSurfaceHandle record,
                                                                const DisplayBufferDesc& desc) = 0;
    virtual RenderSurfaceHandle CreateDisplayDepthSurfaceForAPI(int api, RenderSurfaceHandle record,
                                                                const DisplayBufferDesc& desc) = 0;
    // Accept null.
    virtual void DestroyDisplayColorSurfaceForAPI(int api, RenderSurfaceHandle record) = 0;
    virtual void DestroyDisplayDepthSurfaceForAPI(int api, RenderSurfaceHandle record) = 0;
    // Binds the pair as the current render target, drawing into the GL framebuffer.
    virtual void SetRenderTargetsForAPI(int api, RenderSurfaceHandle color, RenderSurfaceHandle depth,
                                        uint32_t framebuffer) = 0;
    // Makes the pair the engine's back buffer.
    virtual void SetBackBufferForAPI(int api, RenderSurfaceHandle color, RenderSurfaceHandle depth) = 0;
    // Draws the target texture over the whole current back buffer (systemWidth x systemHeight).
    virtual void BlitTargetToSystemGLES(uint32_t texture, int targetWidth, int targetHeight, int systemWidth,
                                        int systemHeight) = 0;
    // A screenshot that scripts asked for is taken from the bound framebuffer at present time.
    virtual bool HasPendingScreenshot() = 0;
    virtual void CaptureScreenshot() = 0;
    // Waits for the GL work to finish, then points every camera that renders into either record back
    // at the back buffer: a display that goes away takes its surface with it.
    virtual void ResetCamerasForDisplay(RenderSurfaceHandle color, RenderSurfaceHandle depth) = 0;
    // Gives scripts the displays, by display ID, the main one first.
    virtual void RecreateDisplayList(const std::vector<uint64_t>& displayIDs) = 0;

    // The Metal device's side. A null record makes a new one; a given record is refreshed in place.
    // A colour record keeps its texture and the texture it resolves into (null for none); a depth
    // record its depth and stencil textures; a placeholder has no texture until one is attached.
    virtual RenderSurfaceHandle CreateDisplayColorSurfaceMTL(RenderSurfaceHandle record,
                                                             const std::shared_ptr<mtl::Texture>& texture,
                                                             const std::shared_ptr<mtl::Texture>& resolveTexture,
                                                             const DisplayBufferDesc& desc) = 0;
    virtual RenderSurfaceHandle CreateDisplayDepthSurfaceMTL(RenderSurfaceHandle record,
                                                             const std::shared_ptr<mtl::Texture>& depthTexture,
                                                             const std::shared_ptr<mtl::Texture>& stencilTexture,
                                                             const DisplayBufferDesc& desc) = 0;
    virtual RenderSurfaceHandle CreateDisplayPlaceholderSurfaceMTL(RenderSurfaceHandle record, bool color,
                                                                   const DisplayBufferDesc& desc) = 0;
    virtual void DestroyDisplaySurfaceMTL(RenderSurfaceHandle record) = 0;
    virtual void SetBackBufferMTL(RenderSurfaceHandle color, RenderSurfaceHandle depth) = 0;
    // Sets the back buffer, resets its load and store actions and starts the device's frame.
    virtual void BeginFrameBackBufferMTL(RenderSurfaceHandle color, RenderSurfaceHandle depth,
                                         uint32_t frameNumber) = 0;
    // Ends the current encoding and renders into the pair.
    virtual void SetRenderTargetsMTL(RenderSurfaceHandle color, RenderSurfaceHandle depth) = 0;
    virtual void BlitTargetToSystemMTL(const std::shared_ptr<mtl::Texture>& texture, int targetWidth,
                                       int targetHeight, int systemWidth, int systemHeight) = 0;
    // The device's current command buffer (null for none); Take hands it over and the device no longer
    // holds it.
    virtual std::shared_ptr<mtl::CommandBuffer> GetMetalCommandBuffer() = 0;
    virtual std::shared_ptr<mtl::CommandBuffer> TakeMetalCommandBuffer() = 0;
    // Any thread: the GPU has finished the frame.
    virtual void CompleteFrameMTL(uint32_t frameNumber) = 0;
};

// How a display surface is to be (re)built. A render extent of 0 or less means the system extent.
struct RenderingSurfaceParams
{
    int32_t msaaSampleCount = 0;
    int32_t renderWidth = -1;
    int32_t renderHeight = -1;
    bool use32BitColor = true;
    bool use24BitDepth = true;
    bool useCVTextureCache = false;
};

// The part of a display surface common to both rendering interfaces. The engine renders into its
// engine pair; the screen shows the system (layer) buffer. Sizes are pixels.
struct VornaDisplaySurfaceBase
{
    RenderSurfaceHandle engineColorBuffer = nullptr;
    RenderSurfaceHandle engineDepthBuffer = nullptr;
    // The displayed buffer's records; null unless an offscreen or multisample framebuffer exists.
    RenderSurfaceHandle systemColorBuffer = nullptr;
    RenderSurfaceHandle systemDepthBuffer = nullptr;
    // The video texture cache behind an offscreen target asked for through it, the cache's texture and
    // the pixel buffer it was made from; null otherwise.
    std::shared_ptr<media::TextureCache> cvTextureCache;
    std::shared_ptr<media::CacheTexture> cvTextureCacheTexture;
    std::shared_ptr<media::PixelBuffer> cvPixelBuffer;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    uint32_t systemWidth = 0;
    uint32_t systemHeight = 0;
    int32_t msaaSamples = 0;   // 0 or 1: no multisampling
    // The offscreen target is made through a video texture cache (a plain texture when none can be made).
    int32_t useCVTextureCache = 0;
    int32_t use32BitColor = 0;
    int32_t use24BitDepth = 0;
    int32_t screenshotEnabled = 0;
    int32_t api = 0;
};

// The OpenGL ES form. The layer is what shows the display: a host context's default framebuffer. The
// system colour renderbuffer has the layer's own storage where the layer can lend it, else storage of its
// own that the present copies into the layer. GL names are 0 while absent; every release step sets the
// names it deletes back to 0.
struct VornaDisplaySurfaceGLES : VornaDisplaySurfaceBase
{
    host::GLContext* layer = nullptr;
    host::GLContext* context = nullptr;   // the context the surface's GL objects live in
    uint32_t systemFramebuffer = 0;
    uint32_t systemColorRenderbuffer = 0;
    bool systemColorIsLayer = false;      // the renderbuffer's storage is the layer's presented image
    uint32_t targetFramebuffer = 0;
    uint32_t targetColorTexture = 0;
    uint32_t msaaFramebuffer = 0;
    uint32_t msaaColorRenderbuffer = 0;
    uint32_t depthRenderbuffer = 0;
    uint32_t colorFormat = 0;
    uint32_t depthFormat = 0;
};

// Process-wide, set once after graphics start by the interface's set-up.
struct DisplaySurfaceCapabilities
{
    bool discardSupported = false;
    bool msaaSupported = false;
    bool packedDepthStencilSupported = false;
};
extern DisplaySurfaceCapabilities gDisplaySurfaceCapabilities;

// The four build steps of a surface and their releases, in the variant of one interface.
class DisplaySurfaceSteps
{
public:
    virtual ~DisplaySurfaceSteps() = default;
    virtual bool HasLayerBuffers(const VornaDisplaySurfaceBase& surface) = 0;
    virtual void BuildLayerBuffers(VornaDisplaySurfaceBase& surface) = 0;
    virtual void BuildOffscreenBuffers(VornaDisplaySurfaceBase& surface) = 0;
    virtual void BuildDepthBuffer(VornaDisplaySurfaceBase& surface) = 0;
    virtual void BuildEngineSurfaces(VornaDisplaySurfaceBase& surface) = 0;
    virtual void ReleaseLayerBuffers(VornaDisplaySurfaceBase& surface) = 0;
    virtual void ReleaseOffscreenBuffers(VornaDisplaySurfaceBase& surface) = 0;
    virtual void ReleaseDepthBuffer(VornaDisplaySurfaceBase& surface) = 0;
    virtual void ReleaseEngineSurfaces(VornaDisplaySurfaceBase& surface) = 0;
};

// One interface's build and release steps as functions, and the steps of recreation over them.
struct SurfaceStepFunctions
{
    bool (*hasLayerBuffers)(const VornaDisplaySurfaceBase& surface);
    void (*buildLayerBuffers)(VornaDisplaySurfaceBase& surface);
    void (*buildOffscreenBuffers)(VornaDisplaySurfaceBase& surface);
    void (*buildDepthBuffer)(VornaDisplaySurfaceBase& surface);
    void (*buildEngineSurfaces)(VornaDisplaySurfaceBase& surface, DisplaySurfaceEngine& engine);
    void (*releaseLayerBuffers)(VornaDisplaySurfaceBase& surface);
    void (*releaseOffscreenBuffers)(VornaDisplaySurfaceBase& surface);
    void (*releaseDepthBuffer)(VornaDisplaySurfaceBase& surface);
    void (*releaseEngineSurfaces)(VornaDisplaySurfaceBase& surface, DisplaySurfaceEngine& engine);
};

class SurfaceStepsOf : public DisplaySurfaceSteps
{
public:
    SurfaceStepsOf(const SurfaceStepFunctions& functions, DisplaySurfaceEngine& engine)
        : m_Functions(functions), m_Engine(engine)
    {
    }

    bool HasLayerBuffers(const VornaDisplaySurfaceBase& surface) override { return m_Functions.hasLayerBuffers(surface); }
    void BuildLayerBuffers(VornaDisplaySurfaceBase& surface) override { m_Functions.buildLayerBuffers(surface); }
    void BuildOffscreenBuffers(VornaDisplaySurfaceBase& surface) override { m_Functions.buildOffscreenBuffers(surface); }
    void BuildDepthBuffer(VornaDisplaySurfaceBase& surface) override { m_Functions.buildDepthBuffer(surface); }
    void BuildEngineSurfaces(VornaDisplaySurfaceBase& surface) override
    {
        m_Functions.buildEngineSurfaces(surface, m_Engine);
    }
    void ReleaseLayerBuffers(VornaDisplaySurfaceBase& surface) override { m_Functions.releaseLayerBuffers(surface); }
    void ReleaseOffscreenBuffers(VornaDisplaySurfaceBase& surface) override
    {
        m_Functions.releaseOffscreenBuffers(surface);
    }
    void ReleaseDepthBuffer(VornaDisplaySurfaceBase& surface) override { m_Functions.releaseDepthBuffer(surface); }
    void ReleaseEngineSurfaces(VornaDisplaySurfaceBase& surface) override
    {
        m_Functions.releaseEngineSurfaces(surface, m_Engine);
    }

private:
    const SurfaceStepFunctions& m_Functions;
    DisplaySurfaceEngine& m_Engine;
};

// Which build steps a recreation runs.
struct SurfaceRebuild
{
    bool layerBuffers = false;
    bool offscreenBuffers = false;
    bool depthBuffer = false;
    bool engineSurfaces = false;

    bool operator==(const SurfaceRebuild&) const = default;
};

// Stores the new parameters and the screen size in the record and answers what must be rebuilt for
// them: layer buffers when the screen size changed or there are none yet; offscreen buffers when the
// samples, the video-cache use, the screen or the render size changed; the depth buffer when the
// samples, the depth precision, the screen or the render size changed; the engine surfaces when the
// layer buffers are rebuilt or the samples, the video-cache use, the screen or the render size changed
// (a new depth precision alone leaves them as they are).
SurfaceRebuild UpdateSurfaceParams(VornaDisplaySurfaceBase& surface, const RenderingSurfaceParams& params,
                                   uint32_t screenWidth, uint32_t screenHeight, bool hasLayerBuffers);

// Whether the surface already is what the parameters ask for on a screen of that size in pixels: the same
// colour and depth precision, system size and target size, and, where multisampling is supported, the
// same sample count.
bool SurfaceMatchesParams(const VornaDisplaySurfaceBase& surface, const RenderingSurfaceParams& params,
                          uint32_t screenWidth, uint32_t screenHeight);

// The offscreen target's video texture cache, pixel buffer and cache texture, made when the surface asks
// for the cache at its target size; false (and no cache) when none can be made.
bool MakeCVTargetTexture(VornaDisplaySurfaceBase& surface);
// Lets the three go.
void ReleaseCVTargetTexture(VornaDisplaySurfaceBase& surface);

// Recreates what UpdateSurfaceParams asks for, in the order layer, offscreen, depth, engine surfaces.
void RecreateDisplaySurface(VornaDisplaySurfaceBase& surface, const RenderingSurfaceParams& params,
                            uint32_t screenWidth, uint32_t screenHeight, DisplaySurfaceSteps& steps);
// Releases everything, in the order layer buffers, offscreen buffers, depth buffer, engine surfaces.
void ReleaseDisplaySurface(VornaDisplaySurfaceBase& surface, DisplaySurfaceSteps& steps);

// The offscreen target (targetWidth x targetHeight) drawn over the whole displayed buffer (systemWidth x
// systemHeight), which is the device's back buffer, with the engine's texture blit, for either interface:
// the render manager's window and its pixel viewport cover the displayed buffer while the blit draws and
// are put back after it; the screen manager's lower-resolution blit texture takes the target's size and
// texel size (negative in height for a target whose rows run from the top), and nameTarget makes the
// blit texture's ID name the target on the device; the buffer is cleared to (0, 0, 0, 0) first and drawn
// without depth test or writes. Nothing without a screen manager.
void BlitTargetThroughLowerResTexture(GfxDevice& device, int targetWidth, int targetHeight, int systemWidth,
                                      int systemHeight, bool rowsFromTop,
                                      const std::function<void(TextureID)>& nameTarget);
