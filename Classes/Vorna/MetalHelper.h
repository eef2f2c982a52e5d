#pragma once

#include "Classes/Vorna/DisplaySurface.h"
#include "Platform/Metal/Metal.h"

#include <atomic>

class GfxDeviceMetal;
class RenderPluginDelegate;

// The Metal form of a display surface. Colour is always BGRA 8-bit and depth 32-bit float with a
// separate 8-bit stencil, whatever the precision flags say. Storing a new object releases the old one.
struct VornaDisplaySurfaceMTL : VornaDisplaySurfaceBase
{
    mtl::MetalLayerPtr layer;
    mtl::DevicePtr device;
    mtl::CommandQueuePtr commandQueue;
    mtl::DrawablePtr drawable;               // of the current frame
    mtl::TexturePtr systemColorTexture;      // the current drawable's texture
    mtl::TexturePtr targetColorTexture;      // offscreen colour, "targetColorRT"
    mtl::TexturePtr targetAAColorTexture;    // multisample colour, "targetAAColorRT"
    mtl::TexturePtr depthTexture;
    mtl::TexturePtr stencilTexture;
    uint32_t colorFormat = 0;
    uint32_t depthFormat = 0;   // not used on Metal
};

// The Metal build and release steps of surface recreation, on a surface of that interface. The layer
// step configures the layer; the drawable's texture comes with each frame.
// A surface has layer buffers while it holds a drawable texture.
bool HasLayerBuffersMTL(const VornaDisplaySurfaceBase& surface);
void ConfigureLayerMTL(VornaDisplaySurfaceBase& surface);
void BuildOffscreenBuffersMTL(VornaDisplaySurfaceBase& surface);
void BuildDepthBufferMTL(VornaDisplaySurfaceBase& surface);
void BuildEngineSurfacesMTL(VornaDisplaySurfaceBase& surface, DisplaySurfaceEngine& engine);
void ReleaseLayerBuffersMTL(VornaDisplaySurfaceBase& surface);
void ReleaseOffscreenBuffersMTL(VornaDisplaySurfaceBase& surface);
void ReleaseDepthBufferMTL(VornaDisplaySurfaceBase& surface);
void ReleaseEngineSurfacesMTL(VornaDisplaySurfaceBase& surface, DisplaySurfaceEngine& engine);
extern const SurfaceStepFunctions kMTLSurfaceStepFunctions;

// Surface recreation's steps in their Metal variants.
class MetalSurfaceSteps final : public SurfaceStepsOf
{
public:
    explicit MetalSurfaceSteps(DisplaySurfaceEngine& engine) : SurfaceStepsOf(kMTLSurfaceStepFunctions, engine) {}
};

// The frame number of the last PrepareFrameMTL: process-wide, incremented once per frame.
extern std::atomic<uint32_t> gMetalFrameCounter;

// Per display with a surface, at the start of the device's frame: takes the layer's next drawable and
// binds the records on it; a layer without a drawable leaves the display out of this frame.
void AcquireFrameMTL(VornaDisplaySurfaceMTL& surface, DisplaySurfaceEngine& engine);
// Per display, at the end of the shell's frame: lets the drawable go.
void ReleaseFrameMTL(VornaDisplaySurfaceMTL& surface);
// Once per frame before the engine's frame: a new frame number, and the device's frame starts on the
// main display's pair.
void PrepareFrameMTL(VornaDisplaySurfaceMTL& mainSurface, DisplaySurfaceEngine& engine);
// Once per frame after it: commits the device's command buffer, which reports the frame complete.
void EndFrameMTL(DisplaySurfaceEngine& engine);
// At present time: a pending screenshot, the offscreen target drawn over the drawable, and the
// delegate's frame-resolved event.
void PreparePresentMTL(VornaDisplaySurfaceMTL& surface, DisplaySurfaceEngine& engine, RenderPluginDelegate* delegate);
// Schedules the drawable's presentation on the device's command buffer.
void PresentSurfaceMTL(VornaDisplaySurfaceMTL& surface, DisplaySurfaceEngine& engine);
// Draws the offscreen target (the Metal texture of targetWidth x targetHeight pixels, rows from the top)
// over the whole displayed buffer, which is the device's back buffer, with the engine's texture blit: the
// screen manager's lower-resolution blit texture takes the target's size, with a negative texel height so
// that the blit draws the target's first row at the top, and names the target on the device once the
// current encoding has ended; the screen is cleared to (0, 0, 0, 0) first, and the render manager's
// window covers the displayed buffer while the blit draws. The blit's encoding is ended after it.
void BlitTargetToSystemMTL(GfxDeviceMetal& device, const mtl::TexturePtr& texture, int targetWidth, int targetHeight,
                           int systemWidth, int systemHeight);
