// Replays of the render-target commands. Records name the client's surface proxies; the real surface
// behind each was stored into it when its creation was replayed.

#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/Graphics/Device/GfxDevice.h"

namespace
{
// The real surface a proxy stands for; a proxy without one (or none at all, where a target is
// required) stands for the real device's back buffer of its kind.
RenderSurfaceHandle RealTargetOfProxy(GfxDevice& device, ClientRenderSurface* surface, bool color)
{
    if (surface != nullptr && surface->real != nullptr)
        return surface->real;
    // The back buffer is asked for at each replay and not stored in the proxy, so the result
    // follows whatever the device reports at that moment.
    return color ? device.GetBackBufferColorSurface() : device.GetBackBufferDepthSurface();
}

// Unlike RealTargetOfProxy this does not fall back to the back buffer: a missing proxy, or one
// without a real surface, gives null, and the device call receives it.
RenderSurfaceHandle RealSurfaceOrNull(ClientRenderSurface* proxy) { return proxy != nullptr ? proxy->real : nullptr; }
} // namespace

void GfxDeviceWorker::ReplayCreateRenderColorSurface(CommandStreamBuffer&, GfxCmdCreateSurface create)
{
    // The proxy travels untyped in the record, so it has to point to a ClientRenderSurface.
    // Commands that use the surface must come later in the stream, since this assignment is what
    // gives them a real one.
    static_cast<ClientRenderSurface*>(create.proxy)->real =
        m_Device->CreateRenderColorSurface(create.texture, create.width, create.height, create.desc);
}

void GfxDeviceWorker::ReplayCreateRenderDepthSurface(CommandStreamBuffer&, GfxCmdCreateSurface create)
{
    static_cast<ClientRenderSurface*>(create.proxy)->real =
        m_Device->CreateRenderDepthSurface(create.texture, create.width, create.height, create.desc);
}

// Ends the life of both the real surface and the client's proxy, so no later record may name the
// proxy.
void GfxDeviceWorker::ReplayDestroyRenderSurface(CommandStreamBuffer&, ClientRenderSurface* proxy)
{
    RenderSurfaceHandle real = proxy->real;
    // A proxy may have no surface of its own, as when it stands for a back buffer; the device is
    // then not asked to destroy anything, but the proxy is still freed.
    if (real != nullptr)
        m_Device->DestroyRenderSurface(real);
    delete proxy;
}

void GfxDeviceWorker::ReplayDiscardContents(CommandStreamBuffer&, ClientRenderSurface* proxy)
{
    // The proxy must not be null here, because its isColor picks the colour or depth back buffer
    // when it has no real surface.
    RenderSurfaceHandle real = RealTargetOfProxy(*m_Device, proxy, proxy->isColor);
    m_Device->DiscardContents(real);
}

// Shared by both render target commands: turns proxies into real surfaces and then makes the
// device call with or without the flags.
void GfxDeviceWorker::SetRealRenderTargets(const GfxCmdRenderTargets& targets, bool withFlags)
{
    RenderSurfaceHandle colors[GfxDevice::kMaxColorTargets] = {};
    // The second bound keeps writes inside the array. With a count of 2, a first proxy that has a
    // real surface and a null second one, colors[0] is that surface, colors[1] the back buffer's
    // colour surface, and the remaining entries stay null.
    for (int i = 0; i < targets.count && i < GfxDevice::kMaxColorTargets; ++i)
        colors[i] = RealTargetOfProxy(*m_Device, static_cast<ClientRenderSurface*>(targets.colors[i]), true);
    // Depth is resolved even when the record names none, in which case the back buffer's depth
    // surface is bound.
    RenderSurfaceHandle depth = RealTargetOfProxy(*m_Device, static_cast<ClientRenderSurface*>(targets.depth), false);
    if (withFlags)
        m_Device->SetRenderTargetsWithFlags(targets.count, colors, depth, targets.mipLevel, targets.face,
                                            targets.flags);
    else
        m_Device->SetRenderTargets(targets.count, colors, depth, targets.mipLevel, targets.face);
}

void GfxDeviceWorker::ReplaySetRenderTargets(CommandStreamBuffer&, GfxCmdRenderTargets targets)
{
    SetRealRenderTargets(targets, false);
}

void GfxDeviceWorker::ReplaySetRenderTargetsWithFlags(CommandStreamBuffer&, GfxCmdRenderTargets targets)
{
    SetRealRenderTargets(targets, true);
}

void GfxDeviceWorker::ReplayResolveColorSurface(CommandStreamBuffer&, ClientRenderSurface* source,
                                                ClientRenderSurface* destination)
{
    // Source and destination are passed as real surfaces or null, with no back buffer put in their
    // place.
    m_Device->ResolveColorSurface(RealSurfaceOrNull(source), RealSurfaceOrNull(destination));
}

void GfxDeviceWorker::ReplayResolveDepthIntoTexture(CommandStreamBuffer&, ClientRenderSurface* color,
                                                    ClientRenderSurface* depth)
{
    m_Device->ResolveDepthIntoTexture(RealSurfaceOrNull(color), RealSurfaceOrNull(depth));
}

void GfxDeviceWorker::ReplaySetSurfaceFlags(CommandStreamBuffer&, ClientRenderSurface* surface, uint32_t flags,
                                            uint32_t mask)
{
    m_Device->SetSurfaceFlags(RealSurfaceOrNull(surface), flags, mask);
}

void GfxDeviceWorker::ReplayGrabIntoRenderTexture(CommandStreamBuffer&, ClientRenderSurface* color,
                                                  ClientRenderSurface* depth, GfxCmdRect rect)
{
    // Either surface may be null, and that reaches the device as null. The rectangle was stored by
    // value, so it is the one given when the command was recorded.
    m_Device->GrabIntoRenderTexture(RealSurfaceOrNull(color), RealSurfaceOrNull(depth), rect.x, rect.y, rect.width,
                                    rect.height);
}
