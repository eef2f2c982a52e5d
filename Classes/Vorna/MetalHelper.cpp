/*
 * Gives a display surface its Metal textures and engine records, and carries each frame from the
 * layer's drawable to the screen. The functions in kMTLSurfaceStepFunctions rebuild the surface;
 * the frame functions then take a drawable, bind it, draw any offscreen target over it, schedule
 * its presentation and commit. The path follows from which textures exist. With targetColorTexture
 * the engine renders offscreen and a separate system pair stands for the drawable; without it the
 * engine's own colour record is put on the drawable, directly or as the resolve target of
 * targetAAColorTexture.
 */
#include "Classes/Vorna/MetalHelper.h"

#include "Classes/Vorna/CVTextureCache.h"

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Core/Utilities/LogAssert.h"

// Starts at 0, so the first prepared frame is number 1.
std::atomic<uint32_t> gMetalFrameCounter{0};

namespace
{
// The cast is unchecked: every surface passed to these steps must really be a
// VornaDisplaySurfaceMTL.
VornaDisplaySurfaceMTL& MTL(VornaDisplaySurfaceBase& surface)
{
    return static_cast<VornaDisplaySurfaceMTL&>(surface);
}

// Size records handed to the engine: always back-buffer surfaces.
DisplayBufferDesc SystemDesc(const VornaDisplaySurfaceBase& surface)
{
    DisplayBufferDesc desc;
    desc.width = static_cast<int>(surface.systemWidth);
    desc.height = static_cast<int>(surface.systemHeight);
    desc.samples = 1;
    return desc;
}

// Size and sample count of what the engine renders into; unlike SystemDesc it carries the
// surface's msaaSamples.
DisplayBufferDesc TargetDesc(const VornaDisplaySurfaceBase& surface)
{
    DisplayBufferDesc desc;
    desc.width = static_cast<int>(surface.targetWidth);
    desc.height = static_cast<int>(surface.targetHeight);
    desc.samples = surface.msaaSamples;
    return desc;
}

bool Multisampled(const VornaDisplaySurfaceBase& surface)
{
    return surface.msaaSamples > 1;
}

// Makes a texture of the target size without mipmaps. Returns null when the surface has no device,
// so callers store null and later steps treat the texture as absent.
mtl::TexturePtr NewTexture(VornaDisplaySurfaceMTL& surface, mtl::PixelFormat format, bool multisample,
                           const char* label)
{
    mtl::TextureDescriptor descriptor =
        mtl::TextureDescriptor::Texture2D(format, surface.targetWidth, surface.targetHeight, false);
    if (multisample)
    {
        // Metal needs both the multisample type and the count; the type alone would leave the
        // descriptor at one sample.
        descriptor.textureType = mtl::kTextureType2DMultisample;
        descriptor.sampleCount = static_cast<uint32_t>(surface.msaaSamples);
    }
    mtl::TexturePtr texture = surface.device != nullptr ? surface.device->NewTexture(descriptor) : nullptr;
    if (texture != nullptr && label != nullptr)
        texture->SetLabel(label);
    return texture;
}

// The engine pair where both exist, else the system pair.
void RenderPair(const VornaDisplaySurfaceBase& surface, RenderSurfaceHandle* color, RenderSurfaceHandle* depth)
{
    // Both must exist before either is used, so that colour and depth come from the same pair and
    // agree in size and sample count.
    const bool engine = surface.engineColorBuffer != nullptr && surface.engineDepthBuffer != nullptr;
    *color = engine ? surface.engineColorBuffer : surface.systemColorBuffer;
    *depth = engine ? surface.engineDepthBuffer : surface.systemDepthBuffer;
}
} // namespace

bool HasLayerBuffersMTL(const VornaDisplaySurfaceBase& surface)
{
    return static_cast<const VornaDisplaySurfaceMTL&>(surface).systemColorTexture != nullptr;
}

void ConfigureLayerMTL(VornaDisplaySurfaceBase& base)
{
    VornaDisplaySurfaceMTL& surface = MTL(base);
    // The old drawable's texture no longer fits the new configuration; HasLayerBuffersMTL answers
    // false until AcquireFrameMTL stores the next one.
    surface.systemColorTexture = nullptr;
    surface.colorFormat = mtl::kPixelFormatBGRA8Unorm;
    if (surface.layer == nullptr)
        return;
    mtl::MetalLayer& layer = *surface.layer;
    layer.presentsWithTransaction = false;
    layer.drawsAsynchronously = true;
    layer.opaque = true;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::copy(black, black + 4, layer.backgroundColor);
    layer.device = surface.device;
    layer.pixelFormat = mtl::kPixelFormatBGRA8Unorm;
    // Lets the drawable's texture serve as more than a render attachment, for instance to be read
    // back.
    layer.framebufferOnly = false;
    // The drawable has the displayed size, not the render size; PreparePresentMTL bridges the
    // difference with its blit.
    layer.drawableWidth = surface.systemWidth;
    layer.drawableHeight = surface.systemHeight;
}

void BuildOffscreenBuffersMTL(VornaDisplaySurfaceBase& base)
{
    // Starts from null textures. If the sizes now match, targetColorTexture has to stay null,
    // because later steps choose the direct path by that alone.
    ReleaseOffscreenBuffersMTL(base);
    VornaDisplaySurfaceMTL& surface = MTL(base);
    // With a target of 1024x768 on a system size of 2048x1536 an offscreen colour texture is made;
    // with 2048x1536 for both and no texture cache the engine renders straight to the drawable.
    const bool otherSize = surface.targetWidth != surface.systemWidth || surface.targetHeight != surface.systemHeight;
    if (otherSize || surface.useCVTextureCache)
    {
        // Tried for either reason, not just when the cache is requested; an ordinary texture takes
        // over when it returns false.
        if (MakeCVTargetTexture(surface))
        {
            surface.targetColorTexture = GetMetalTextureFromCVTextureCache(surface.cvTextureCacheTexture);
            if (surface.targetColorTexture != nullptr)
                surface.targetColorTexture->SetLabel("targetColorRT");
        }
        else
        {
            surface.targetColorTexture = NewTexture(surface, mtl::kPixelFormatBGRA8Unorm, false, "targetColorRT");
        }
    }
    // Comes in addition to the single-sample colour, which is its resolve target. Where that is
    // null, AcquireFrameMTL supplies the drawable's texture instead.
    if (Multisampled(surface))
        surface.targetAAColorTexture = NewTexture(surface, mtl::kPixelFormatBGRA8Unorm, true, "targetAAColorRT");
}

void BuildDepthBufferMTL(VornaDisplaySurfaceBase& base)
{
    ReleaseDepthBufferMTL(base);
    VornaDisplaySurfaceMTL& surface = MTL(base);
    // Size and sample count follow the colour target, since Metal requires the attachments of one
    // render pass to have equal sample counts.
    surface.depthTexture = NewTexture(surface, mtl::kPixelFormatDepth32Float, Multisampled(surface), nullptr);
    surface.stencilTexture = NewTexture(surface, mtl::kPixelFormatStencil8, Multisampled(surface), nullptr);
}

void BuildEngineSurfacesMTL(VornaDisplaySurfaceBase& base, DisplaySurfaceEngine& engine)
{
    VornaDisplaySurfaceMTL& surface = MTL(base);
    // Multisample colour comes first because it is what gets rendered to whenever it exists. With
    // neither texture there is nothing to wrap before a drawable arrives, so a placeholder holds
    // the place until AcquireFrameMTL.
    if (surface.targetAAColorTexture != nullptr)
        surface.engineColorBuffer = engine.CreateDisplayColorSurfaceMTL(
            surface.engineColorBuffer, surface.targetAAColorTexture, surface.targetColorTexture, TargetDesc(surface));
    else if (surface.targetColorTexture != nullptr)
        surface.engineColorBuffer = engine.CreateDisplayColorSurfaceMTL(
            surface.engineColorBuffer, surface.targetColorTexture, nullptr, TargetDesc(surface));
    else
        surface.engineColorBuffer =
            engine.CreateDisplayPlaceholderSurfaceMTL(surface.engineColorBuffer, true, SystemDesc(surface));
    surface.engineDepthBuffer = engine.CreateDisplayDepthSurfaceMTL(surface.engineDepthBuffer, surface.depthTexture,
                                                                      surface.stencilTexture, TargetDesc(surface));
    // An offscreen target needs a second pair for the displayed buffer. Its colour is a
    // placeholder until AcquireFrameMTL puts the drawable's texture in; its depth remains one.
    if (surface.targetColorTexture != nullptr)
    {
        surface.systemColorBuffer =
            engine.CreateDisplayPlaceholderSurfaceMTL(surface.systemColorBuffer, true, SystemDesc(surface));
        surface.systemDepthBuffer =
            engine.CreateDisplayPlaceholderSurfaceMTL(surface.systemDepthBuffer, false, SystemDesc(surface));
        // Keeps the pair just made from being destroyed by the loop below.
        return;
    }
    // Records of a displayed buffer that the engine no longer renders apart from.
    for (RenderSurfaceHandle* record : {&surface.systemColorBuffer, &surface.systemDepthBuffer})
    {
        if (*record != nullptr)
            engine.DestroyDisplaySurfaceMTL(*record);
        *record = nullptr;
    }
}

void ReleaseLayerBuffersMTL(VornaDisplaySurfaceBase& base)
{
    MTL(base).systemColorTexture = nullptr;
}

void ReleaseOffscreenBuffersMTL(VornaDisplaySurfaceBase& base)
{
    VornaDisplaySurfaceMTL& surface = MTL(base);
    // The texture references go before the texture-cache side is released.
    surface.targetColorTexture = nullptr;
    surface.targetAAColorTexture = nullptr;
    ReleaseCVTargetTexture(surface);
}

void ReleaseDepthBufferMTL(VornaDisplaySurfaceBase& base)
{
    VornaDisplaySurfaceMTL& surface = MTL(base);
    surface.depthTexture = nullptr;
    surface.stencilTexture = nullptr;
}

void ReleaseEngineSurfacesMTL(VornaDisplaySurfaceBase& surface, DisplaySurfaceEngine& engine)
{
    // Null records are skipped and destroyed ones set to null, so a second call does nothing.
    for (RenderSurfaceHandle* record : {&surface.engineColorBuffer, &surface.systemColorBuffer,
                                        &surface.engineDepthBuffer, &surface.systemDepthBuffer})
    {
        if (*record != nullptr)
            engine.DestroyDisplaySurfaceMTL(*record);
        *record = nullptr;
    }
}

// Filled by position: several entries share one signature, so two swapped lines would still
// compile and run the wrong step.
const SurfaceStepFunctions kMTLSurfaceStepFunctions = {
    &HasLayerBuffersMTL,
    &ConfigureLayerMTL,
    &BuildOffscreenBuffersMTL,
    &BuildDepthBufferMTL,
    &BuildEngineSurfacesMTL,
    &ReleaseLayerBuffersMTL,
    &ReleaseOffscreenBuffersMTL,
    &ReleaseDepthBufferMTL,
    &ReleaseEngineSurfacesMTL,
};

void AcquireFrameMTL(VornaDisplaySurfaceMTL& surface, DisplaySurfaceEngine& engine)
{
    // Let go before asking for the next one: a layer has only a few drawables, and NextDrawable
    // can wait while all are in use.
    surface.drawable = nullptr;
    surface.drawable = surface.layer != nullptr ? surface.layer->NextDrawable() : nullptr;
    // The records and the back buffer stay as they were, and PresentSurfaceMTL will find no
    // drawable and do nothing.
    if (surface.drawable == nullptr)
        return;
    surface.systemColorTexture = surface.drawable->GetTexture();
    // The drawable differs from frame to frame, so the record that refers to it is renewed here
    // each time. With an offscreen target that is the system record, and the engine pair stays
    // untouched.
    if (surface.targetColorTexture != nullptr)
    {
        surface.systemColorBuffer = engine.CreateDisplayColorSurfaceMTL(surface.systemColorBuffer,
                                                                        surface.systemColorTexture, nullptr,
                                                                        SystemDesc(surface));
    }
    else if (surface.targetAAColorTexture != nullptr)
    {
        // The engine renders into the multisample texture and the drawable receives the resolved
        // image, so no blit is needed later.
        surface.engineColorBuffer = engine.CreateDisplayColorSurfaceMTL(
            surface.engineColorBuffer, surface.targetAAColorTexture, surface.systemColorTexture, TargetDesc(surface));
    }
    else
    {
        surface.engineColorBuffer = engine.CreateDisplayColorSurfaceMTL(surface.engineColorBuffer,
                                                                        surface.systemColorTexture, nullptr,
                                                                        TargetDesc(surface));
    }
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    RenderPair(surface, &color, &depth);
    engine.SetBackBufferMTL(color, depth);
}

void ReleaseFrameMTL(VornaDisplaySurfaceMTL& surface)
{
    // With both references gone the layer can reuse the drawable, and HasLayerBuffersMTL is false
    // between frames.
    surface.systemColorTexture = nullptr;
    surface.drawable = nullptr;
}

void PrepareFrameMTL(VornaDisplaySurfaceMTL& mainSurface, DisplaySurfaceEngine& engine)
{
    // fetch_add returns the old value, so a counter of 0 gives frame number 1.
    const uint32_t frameNumber = gMetalFrameCounter.fetch_add(1) + 1;
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    RenderPair(mainSurface, &color, &depth);
    engine.BeginFrameBackBufferMTL(color, depth, frameNumber);
}

void EndFrameMTL(DisplaySurfaceEngine& engine)
{
    mtl::CommandBufferPtr commandBuffer = engine.TakeMetalCommandBuffer();
    // Without a command buffer nothing is committed and CompleteFrameMTL is not called for this
    // frame.
    if (commandBuffer == nullptr)
        return;
    const uint32_t frameNumber = gMetalFrameCounter.load();
    // The handler must be added before Commit. It runs after the GPU has finished, when the
    // counter may have moved on, hence the copied number; the engine is captured by reference and
    // must outlive the command buffer.
    commandBuffer->AddCompletedHandler([&engine, frameNumber] { engine.CompleteFrameMTL(frameNumber); });
    commandBuffer->Commit();
}

void PreparePresentMTL(VornaDisplaySurfaceMTL& surface, DisplaySurfaceEngine& engine, RenderPluginDelegate* delegate)
{
    // Captured from the engine pair, before the blit below switches the render targets to the
    // displayed buffer, so an offscreen surface gives a picture of the target's size.
    if (surface.screenshotEnabled && engine.HasPendingScreenshot())
    {
        RenderSurfaceHandle color = nullptr;
        RenderSurfaceHandle depth = nullptr;
        RenderPair(surface, &color, &depth);
        engine.SetRenderTargetsMTL(color, depth);
        engine.CaptureScreenshot();
    }
    // Without an offscreen target the image is already bound for the drawable, and only the
    // delegate call remains.
    if (surface.targetColorTexture != nullptr)
    {
        // A missing record is reported and the blit skipped, but the delegate is still told.
        if (surface.systemColorBuffer == nullptr || surface.systemDepthBuffer == nullptr)
        {
            ReportAssert("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0", __LINE__);
        }
        else
        {
            // Back buffer and render targets both move to the system pair first; otherwise the
            // blit would draw into the target it reads from.
            engine.SetBackBufferMTL(surface.systemColorBuffer, surface.systemDepthBuffer);
            engine.SetRenderTargetsMTL(surface.systemColorBuffer, surface.systemDepthBuffer);
            engine.BlitTargetToSystemMTL(surface.targetColorTexture, static_cast<int>(surface.targetWidth),
                                         static_cast<int>(surface.targetHeight), static_cast<int>(surface.systemWidth),
                                         static_cast<int>(surface.systemHeight));
        }
    }
    if (delegate != nullptr)
        delegate->OnFrameResolved();
}

void BlitTargetToSystemMTL(GfxDeviceMetal& device, const mtl::TexturePtr& texture, int targetWidth, int targetHeight,
                           int systemWidth, int systemHeight)
{
    BlitTargetThroughLowerResTexture(device, targetWidth, targetHeight, systemWidth, systemHeight, true,
                                     [&](TextureID blit) {
                                         device.EndMetalBlitAndGenerateMips();
                                         device.RegisterNativeTextureMetal(blit, texture);
                                     });
    device.EndMetalBlitAndGenerateMips();
}

void PresentSurfaceMTL(VornaDisplaySurfaceMTL& surface, DisplaySurfaceEngine& engine)
{
    if (surface.drawable == nullptr)
        return;
    // Has to happen before EndFrameMTL commits, since Metal takes a presentation request only on
    // an uncommitted command buffer.
    if (mtl::CommandBufferPtr commandBuffer = engine.GetMetalCommandBuffer())
        commandBuffer->PresentDrawable(surface.drawable);
}
