// The client's render targets: surface proxies handed out at once, the active targets it mirrors and
// the usage marks of the frame statistics.

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/Utilities/LogAssert.h"

#include <algorithm>

// ---- Render targets

RenderSurfaceHandle GfxDeviceClient::CreateRenderColorSurface(TextureID texture, int width, int height,
                                                              const RenderSurfaceDesc& desc)
{
    // The proxy is the handle the caller gets, and it exists before the real surface does. On the
    // ring path the command carries its address so that the real surface can be stored in it
    // later; size and texture can be read from it right away.
    auto* proxy = new ClientRenderSurface;
    proxy->texture = texture, proxy->width = width, proxy->height = height, proxy->isColor = true;
    proxy->format = desc.format;
    if (!UsesRing())
        proxy->real = m_Real->CreateRenderColorSurface(texture, width, height, desc);
    else
        WriteToRing<kGfxCmdCreateRenderColorSurface>(GfxCmdCreateSurface{proxy, texture, width, height, desc});
    return ToSurfaceHandle(proxy);
}

RenderSurfaceHandle GfxDeviceClient::CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                              const RenderSurfaceDesc& desc)
{
    // Unlike the colour version, this leaves isColor and the format at their defaults.
    // DiscardContents uses isColor to choose the matching back buffer.
    auto* proxy = new ClientRenderSurface;
    proxy->texture = texture, proxy->width = width, proxy->height = height;
    if (!UsesRing())
        proxy->real = m_Real->CreateRenderDepthSurface(texture, width, height, desc);
    else
        WriteToRing<kGfxCmdCreateRenderDepthSurface>(GfxCmdCreateSurface{proxy, texture, width, height, desc});
    return ToSurfaceHandle(proxy);
}

void GfxDeviceClient::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    ClientRenderSurface* proxy = ToClientSurface(surface);
    // The caller's handle is cleared first, so it ends up null even when nothing is destroyed.
    // Null surfaces and back buffer proxies stop at the test below.
    surface = nullptr;
    if (proxy == nullptr || proxy->isBackBuffer)
        return;
    // The proxy is taken out of the active targets before it goes away; otherwise later marks and
    // target changes would reach through a dangling pointer.
    for (ClientRenderSurface*& active : m_ActiveColor)
        active = active == proxy ? nullptr : active;
    if (m_ActiveDepth == proxy)
        m_ActiveDepth = nullptr;
    if (UsesRing())
    {
        // Not published here: the next published record carries it.
        RingScope ring(*this);
        // The proxy is not deleted on this path, because commands still queued may refer to it. It
        // belongs to the command from here on and must not be used on this thread again.
        WriteRecord<kGfxCmdDestroyRenderSurface>(proxy);
        return;
    }
    // The real surface is released first, since its handle is stored in the proxy that is deleted
    // next.
    if (proxy->real != nullptr)
        m_Real->DestroyRenderSurface(proxy->real);
    delete proxy;
}

bool GfxDeviceClient::GetRenderSurfaceSize(RenderSurfaceHandle surface, int& width, int& height) const
{
    const ClientRenderSurface* proxy = ToClientSurface(surface);
    // For a null handle or a back buffer the result is false and width and height keep their old
    // values, so the caller has to check the result.
    if (proxy == nullptr || proxy->isBackBuffer)
        return false;
    width = proxy->width;
    height = proxy->height;
    return true;
}

RenderSurfaceHandle GfxDeviceClient::RealSurface(const ClientRenderSurface* proxy, bool color) const
{
    // A missing proxy, or one without a real surface, stands for the back buffer. The flag decides
    // between its colour and depth surface, as a null proxy cannot tell which is meant.
    if (proxy != nullptr && proxy->real != nullptr)
        return proxy->real;
    return color ? m_Real->GetBackBufferColorSurface() : m_Real->GetBackBufferDepthSurface();
}

template<GfxCommand Id>
void GfxDeviceClient::WriteRenderTargets(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                         int mipLevel, int cubeFace, uint32_t flags)
{
    // The count is limited to the size of the arrays below, so -1 becomes 0. Slots past the count
    // stay null and thereby unbind whatever was active there.
    colorCount = std::max(0, std::min(colorCount, kMaxColorTargets));
    ClientRenderSurface* next[kMaxColorTargets] = {};
    for (int i = 0; i < colorCount; ++i)
        next[i] = ToClientSurface(colors[i]);
    // This must run before the active targets are replaced, because it compares the old ones,
    // still held in the members, with the new ones.
    MarkLeftRenderTargets(colorCount, next, ToClientSurface(depth));
    for (int i = 0; i < kMaxColorTargets; ++i)
        m_ActiveColor[i] = next[i];
    m_ActiveDepth = ToClientSurface(depth);
    // The size check covers the first colour target and the depth target, and is skipped if either
    // is absent or a back buffer. A mismatch is reported, but the targets are set all the same.
    const ClientRenderSurface* first = m_ActiveColor[0];
    if (first != nullptr && !first->isBackBuffer && m_ActiveDepth != nullptr && !m_ActiveDepth->isBackBuffer &&
        (m_ActiveDepth->width != first->width || m_ActiveDepth->height != first->height))
        ReportError("Dimensions of color surface does not match dimensions of depth surface", __LINE__);

    if (!m_Serialize)
    {
        RenderSurfaceHandle real[kMaxColorTargets] = {};
        // Slots below the count that hold no surface are turned into the back buffer, while those
        // past it stay null.
        for (int i = 0; i < colorCount; ++i)
            real[i] = RealSurface(m_ActiveColor[i], true);
        RenderSurfaceHandle realDepth = RealSurface(m_ActiveDepth, false);
        // The choice is made at compile time. The plain form has no parameter for the flags, and
        // SetRenderTargets passes 0 for them.
        if constexpr (Id == kGfxCmdSetRenderTargets)
            m_Real->SetRenderTargets(colorCount, real, realDepth, mipLevel, cubeFace);
        else
            m_Real->SetRenderTargetsWithFlags(colorCount, real, realDepth, mipLevel, cubeFace, flags);
        return;
    }
    // The record holds proxies instead of real surfaces, which may not have been created yet. Zero
    // initialisation leaves the slots past the count null.
    GfxCmdRenderTargets targets{};
    for (int i = 0; i < colorCount; ++i)
        targets.colors[i] = m_ActiveColor[i];
    targets.depth = m_ActiveDepth;
    targets.count = colorCount;
    targets.mipLevel = mipLevel;
    targets.face = cubeFace;
    targets.flags = flags;
    WriteRecord<Id>(targets);
    Submit();
}

void GfxDeviceClient::MarkLeftRenderTargets(int colorCount, ClientRenderSurface* const* colors,
                                            const ClientRenderSurface* depth)
{
    if (!MarksSurfaces())
        return;
    for (int i = 0; i < kMaxColorTargets; ++i)
    {
        ClientRenderSurface* previous = m_ActiveColor[i];
        if (previous == nullptr || previous->usageMark == kSurfaceUnused)
            continue;
        // Targets are compared slot by slot. A colour target counts as left if its slot becomes
        // empty or gets another texture, so a second proxy for the same texture does not count as
        // a change. With a new count of 1, whatever was used in slot 1 is marked as left.
        const ClientRenderSurface* replacement = i < colorCount ? colors[i] : nullptr;
        if (replacement == nullptr || replacement->texture != previous->texture)
            previous->usageMark = kSurfaceLeftAfterUse;
    }
    // Depth is compared by proxy and not by texture. As with colour, a surface that was never used
    // keeps its unused mark.
    if (m_ActiveDepth != nullptr && m_ActiveDepth != depth && m_ActiveDepth->usageMark != kSurfaceUnused)
        m_ActiveDepth->usageMark = kSurfaceLeftAfterUse;
}

void GfxDeviceClient::ResetActiveSurfaceMarks()
{
    for (ClientRenderSurface* proxy : m_ActiveColor)
        if (proxy != nullptr)
            proxy->usageMark = kSurfaceUnused;
    if (m_ActiveDepth != nullptr)
        m_ActiveDepth->usageMark = kSurfaceUnused;
}

void GfxDeviceClient::ResetSurfaceMark(RenderSurfaceHandle surface)
{
    // A null handle is ignored, and the surface need not be active.
    if (ClientRenderSurface* proxy = ToClientSurface(surface))
        proxy->usageMark = kSurfaceUnused;
}

void GfxDeviceClient::ClearBackBufferMarks()
{
    m_BackBufferColorProxy.usageMark = kSurfaceUnused;
    m_BackBufferDepthProxy.usageMark = kSurfaceUnused;
}

void GfxDeviceClient::BeforeDrawCall()
{
    // A draw marks the bound targets as drawn into, replacing an earlier cleared mark.
    if (!MarksSurfaces())
        return;
    for (ClientRenderSurface* proxy : m_ActiveColor)
        if (proxy != nullptr)
            proxy->usageMark = kSurfaceDrawnInto;
    if (m_ActiveDepth != nullptr)
        m_ActiveDepth->usageMark = kSurfaceDrawnInto;
}

void GfxDeviceClient::SetRenderTargets(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                       int mipLevel, int cubeFace)
{
    WriteRenderTargets<kGfxCmdSetRenderTargets>(colorCount, colors, depth, mipLevel, cubeFace, 0);
}

void GfxDeviceClient::SetRenderTargetsWithFlags(int colorCount, const RenderSurfaceHandle* colors,
                                                RenderSurfaceHandle depth, int mipLevel, int cubeFace, uint32_t flags)
{
    WriteRenderTargets<kGfxCmdSetRenderTargetsWithFlags>(colorCount, colors, depth, mipLevel, cubeFace, flags);
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!m_Serialize)
    {
        // A null handle is passed on as null here; there is no fallback to the back buffer as in
        // RealSurface.
        m_Real->ResolveColorSurface(source ? ToClientSurface(source)->real : nullptr,
                                    destination ? ToClientSurface(destination)->real : nullptr);
        return;
    }
    WriteRecord<kGfxCmdResolveColorSurface>(ToClientSurface(source), ToClientSurface(destination));
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& surface)
{
    ClientRenderSurface* proxy = ToClientSurface(surface);
    if (proxy == nullptr)
        return;
    // Discarded contents no longer count as used, so leaving this target later will not mark it as
    // left after use.
    proxy->usageMark = kSurfaceUnused;
    if (!m_Serialize)
    {
        // The real device takes the handle by reference, so it gets a local copy and cannot change
        // the one stored in the proxy.
        RenderSurfaceHandle real = RealSurface(proxy, proxy->isColor);
        m_Real->DiscardContents(real);
        return;
    }
    WriteRecord<kGfxCmdDiscardContents>(proxy);
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (!m_Serialize)
    {
        m_Real->ResolveDepthIntoTexture(color ? ToClientSurface(color)->real : nullptr,
                                        depth ? ToClientSurface(depth)->real : nullptr);
        return;
    }
    WriteRecord<kGfxCmdResolveDepthIntoTexture>(ToClientSurface(color), ToClientSurface(depth));
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    // Returns the proxy handle from the mirror, not the real surface, and does not wait for queued
    // commands. An index out of range gives null, as an empty slot does.
    return index >= 0 && index < kMaxColorTargets ? ToSurfaceHandle(m_ActiveColor[index]) : nullptr;
}

void GfxDeviceClient::SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t mask)
{
    if (!m_Serialize)
    {
        m_Real->SetSurfaceFlags(surface ? ToClientSurface(surface)->real : nullptr, flags, mask);
        return;
    }
    WriteRecord<kGfxCmdSetSurfaceFlags>(ToClientSurface(surface), flags, mask);
}


void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y,
                                            int width, int height)
{
    if (!m_Serialize)
    {
        // Both surfaces are unwrapped on the direct path, with null kept as null. The stream
        // version sends the proxies, so their real surfaces are looked up when the command runs.
        m_Real->GrabIntoRenderTexture(color ? ToClientSurface(color)->real : nullptr,
                                      depth ? ToClientSurface(depth)->real : nullptr, x, y, width, height);
        return;
    }
    WriteRecord<kGfxCmdGrabIntoRenderTexture>(ToClientSurface(color), ToClientSurface(depth),
                                              GfxCmdRect{x, y, width, height});
    Submit();
}

