/*
 * Keeps a display surface's record in step with the requested parameters and rebuilds just the
 * buffers a change touches, whichever rendering interface is behind it. RecreateDisplaySurface has
 * UpdateSurfaceParams compare the old record with the request, store the new values and answer a
 * set of flags, then runs the flagged steps, which find the new sizes already in the record. The
 * video texture cache functions fill and clear the three shared pointers of an offscreen target.
 * The final blit borrows the render manager's window and puts it back when it has drawn.
 */
#include "Classes/Vorna/DisplaySurface.h"

#include "Classes/Vorna/CVTextureCache.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Rendering/ImageFilters.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"

// While msaaSupported is false, UpdateSurfaceParams stores 0 samples whatever count is requested.
DisplaySurfaceCapabilities gDisplaySurfaceCapabilities;

namespace
{
// The requested extent where one is asked for (above 0), else the system extent.
uint32_t TargetExtent(int32_t requested, uint32_t system)
{
    // The test for a positive value comes before the cast, so -1 turns into the system extent and
    // not a huge unsigned number.
    return requested > 0 ? static_cast<uint32_t>(requested) : system;
}

// The window rectangle and the pixel viewport derived from it.
void SetWindowAndViewport(RenderManager& renderManager, const Rectf& window)
{
    renderManager.SetWindowRect(window);
    const Rectf pixels = RoundRectToPixels(window);
    // The viewport is written in place through the returned pointer, in the order x, y, width,
    // height.
    int* viewport = renderManager.GetCurrentViewport();
    viewport[0] = int(pixels.x);
    viewport[1] = int(pixels.y);
    viewport[2] = int(pixels.width);
    viewport[3] = int(pixels.height);
}
}

SurfaceRebuild UpdateSurfaceParams(VornaDisplaySurfaceBase& surface, const RenderingSurfaceParams& params,
                                   uint32_t screenWidth, uint32_t screenHeight, bool hasLayerBuffers)
{
    const bool msaaSupported = gDisplaySurfaceCapabilities.msaaSupported;
    const bool systemSizeChanged = surface.systemWidth != screenWidth || surface.systemHeight != screenHeight;
    const bool msaaChanged = msaaSupported && surface.msaaSamples != params.msaaSampleCount;
    // Measured against the old system size still in the record. With a 1024 wide system and
    // target, a request of -1 resolves to 1024 and is no change, while 512 is one. A new screen
    // size is caught by systemSizeChanged instead.
    const bool renderSizeChanged =
        TargetExtent(params.renderWidth, surface.systemWidth) != surface.targetWidth ||
        TargetExtent(params.renderHeight, surface.systemHeight) != surface.targetHeight;
    const bool cvTextureCacheChanged = (surface.useCVTextureCache != 0) != params.useCVTextureCache;
    const bool depthChanged = (surface.use24BitDepth != 0) != params.use24BitDepth;

    // Storing starts only after every comparison above, since each of them needs the old values.
    surface.use32BitColor = params.use32BitColor;
    surface.use24BitDepth = params.use24BitDepth;
    surface.useCVTextureCache = params.useCVTextureCache;
    surface.systemWidth = screenWidth;
    surface.systemHeight = screenHeight;
    surface.targetWidth = TargetExtent(params.renderWidth, screenWidth);
    surface.targetHeight = TargetExtent(params.renderHeight, screenHeight);
    surface.msaaSamples = msaaSupported ? params.msaaSampleCount : 0;

    // For example, a 1024x768 screen turning to 768x1024 sets all four flags, while a new render
    // width of 512 on an unchanged screen leaves existing layer buffers alone and sets the other
    // three.
    SurfaceRebuild rebuild;
    rebuild.layerBuffers = systemSizeChanged || !hasLayerBuffers;
    rebuild.offscreenBuffers = msaaChanged || cvTextureCacheChanged || systemSizeChanged || renderSizeChanged;
    rebuild.depthBuffer = msaaChanged || depthChanged || systemSizeChanged || renderSizeChanged;
    rebuild.engineSurfaces = rebuild.layerBuffers || msaaChanged || cvTextureCacheChanged || systemSizeChanged ||
                             renderSizeChanged;
    return rebuild;
}

bool SurfaceMatchesParams(const VornaDisplaySurfaceBase& surface, const RenderingSurfaceParams& params,
                          uint32_t screenWidth, uint32_t screenHeight)
{
    // The sample count is compared only where multisampling is supported: elsewhere the record
    // holds 0, so a request for 4 would never match.
    return (surface.use32BitColor != 0) == params.use32BitColor && (surface.use24BitDepth != 0) == params.use24BitDepth &&
           surface.systemWidth == screenWidth && surface.systemHeight == screenHeight &&
           surface.targetWidth == TargetExtent(params.renderWidth, screenWidth) &&
           surface.targetHeight == TargetExtent(params.renderHeight, screenHeight) &&
           (!gDisplaySurfaceCapabilities.msaaSupported || surface.msaaSamples == params.msaaSampleCount);
}

bool MakeCVTargetTexture(VornaDisplaySurfaceBase& surface)
{
    if (surface.useCVTextureCache)
        surface.cvTextureCache = NewCVTextureCache();
    if (surface.cvTextureCache == nullptr)
        return false;
    surface.cvTextureCacheTexture = NewCVTargetTexture(surface.cvTextureCache, static_cast<int>(surface.targetWidth),
                                                       static_cast<int>(surface.targetHeight), surface.cvPixelBuffer);
    return true;
}

void ReleaseCVTargetTexture(VornaDisplaySurfaceBase& surface)
{
    // Released in the reverse of the order they were made, the cache last.
    surface.cvTextureCacheTexture = nullptr;
    surface.cvPixelBuffer = nullptr;
    surface.cvTextureCache = nullptr;
}

void RecreateDisplaySurface(VornaDisplaySurfaceBase& surface, const RenderingSurfaceParams& params,
                            uint32_t screenWidth, uint32_t screenHeight, DisplaySurfaceSteps& steps)
{
    const SurfaceRebuild rebuild =
        UpdateSurfaceParams(surface, params, screenWidth, screenHeight, steps.HasLayerBuffers(surface));
    if (rebuild.layerBuffers)
        steps.BuildLayerBuffers(surface);
    if (rebuild.offscreenBuffers)
        steps.BuildOffscreenBuffers(surface);
    if (rebuild.depthBuffer)
        steps.BuildDepthBuffer(surface);
    if (rebuild.engineSurfaces)
        steps.BuildEngineSurfaces(surface);
}

void ReleaseDisplaySurface(VornaDisplaySurfaceBase& surface, DisplaySurfaceSteps& steps)
{
    steps.ReleaseLayerBuffers(surface);
    steps.ReleaseOffscreenBuffers(surface);
    steps.ReleaseDepthBuffer(surface);
    steps.ReleaseEngineSurfaces(surface);
}

void BlitTargetThroughLowerResTexture(GfxDevice& device, int targetWidth, int targetHeight, int systemWidth,
                                      int systemHeight, bool rowsFromTop,
                                      const std::function<void(TextureID)>& nameTarget)
{
    ScreenManager* screen = GetScreenManager();
    LowerResBlitTexture* blit = screen != nullptr ? screen->GetLowerResBlitTexture() : nullptr;
    if (blit == nullptr)
        return;
    RenderManager& renderManager = GetRenderManager();
    // Saving the window is enough, because the viewport is derived from it again at the end.
    const Rectf savedWindow = renderManager.GetWindowRect();
    SetWindowAndViewport(renderManager, Rectf(0.0f, 0.0f, float(systemWidth), float(systemHeight)));

    blit->SetSize(targetWidth, targetHeight, rowsFromTop);
    nameTarget(blit->GetTextureID());

    const float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(kGfxClearColor, clearColor, 0.0f, 0);
    GfxDepthState noDepth;
    noDepth.depthFunc = kFuncDisabled;
    noDepth.depthWrite = false;
    device.SetDepthState(device.CreateDepthState(noDepth));
    BlitTexture(blit, nullptr);

    SetWindowAndViewport(renderManager, savedWindow);
}
