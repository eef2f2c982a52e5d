#pragma once

#include "Classes/Vorna/DisplaySurface.h"
#include "Platform/Metal/Metal.h"

#include <atomic>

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

// The Metal build and release steps of surface recreation.
class MetalSurfaceSteps final : public DisplaySurfaceSteps
{
public:
    explicit MetalSurfaceSteps(DisplaySurfaceEngine& engine) : m_Engine(engine) {}

    // A surface has layer buffers while it holds a drawable texture.
    bool HasLayerBuffers(const VornaDisplaySurfaceBase& surface) override;
    // Configures the layer.
    void BuildLayerBuffers(VornaDisplaySurfaceBase& surface) override;
    void BuildOffscreenBuffers(VornaDisplaySurfaceBase& surface) override;
    void BuildDepthBuffer(VornaDisplaySurfaceBase& surface) override;
    void BuildEngineSurfaces(VornaDisplaySurfaceBase& surface) override;
    void ReleaseLayerBuffers(VornaDisplaySurfaceBase& surface) override;
    void ReleaseOffscreenBuffers(VornaDisplaySurfaceBase& surface) override;
    void ReleaseDepthBuffer(VornaDisplaySurfaceBase& surface) override;
    void ReleaseEngineSurfaces(VornaDisplaySurfaceBase& surface) override;

private:
    DisplaySurfaceEngine& m_Engine;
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
