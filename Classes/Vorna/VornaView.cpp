/*
 * Ties the main view's size and orientation to the screen state, the delegate and the rotation
 * notifications. A turn goes through WillRotateTo, LayoutSubviews and DidRotate in that order: the
 * first stores the orientation that the layout reports with the pixel size, and the layout marks a
 * changed surface, which the last has made again.
 */
#include "Classes/Vorna/VornaView.h"

#include "Classes/Vorna/RenderingAPI.h"
#include "Classes/Vorna/TouchInput.h"
#include "Platform/Host/NotificationCenter.h"
#include "Platform/Host/Screens.h"
#include "Runtime/Screen/ScreenState.h"

namespace
{
// Null until InitializeForAPI runs, and again after an API it has no layer for.
const char* gRenderingLayerClass = nullptr;
}

void VornaRenderingView::InitializeForAPI(int renderingAPI)
{
    switch (renderingAPI)
    {
        case kRenderingAPIGLES2:
        case kRenderingAPIGLES3: gRenderingLayerClass = "CAEAGLLayer"; break;
        case kRenderingAPIMetal: gRenderingLayerClass = "CAMetalLayer"; break;
        default: gRenderingLayerClass = nullptr; break;
    }
}

const char* VornaRenderingView::LayerClass()
{
    return gRenderingLayerClass;
}

VornaView::VornaView(float width, float height, float scale)
{
    kind = "VornaView";
    handlesTouches = true;
    this->width = width;
    this->height = height;
    contentScaleFactor = scale;
    OnUpdateSurfaceSize(width, height);
}

std::unique_ptr<VornaView> VornaView::InitFromMainScreen()
{
    const host::Screen screen = host::Screens().GetMainScreen();
    const float scale = screen.scale > 0.0f ? screen.scale : 1.0f;
    // Screen pixels become points: 750 by 1334 at scale 2 gives 375 by 667.
    return std::make_unique<VornaView>(static_cast<float>(screen.width) / scale,
                                       static_cast<float>(screen.height) / scale, scale);
}

void VornaView::OnUpdateSurfaceSize(float width, float height)
{
    m_SurfaceWidth = width;
    m_SurfaceHeight = height;
    // The cast drops the fraction: 100.5 points at scale 1.5 are 150.75, reported as 150 pixels.
    const unsigned pixelWidth = static_cast<unsigned>(width * contentScaleFactor);
    const unsigned pixelHeight = static_cast<unsigned>(height * contentScaleFactor);
    GetScreenState().UpdateSurfaceSize(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight),
                                       m_CurrentOrientation);
}

void VornaView::LayoutSubviews()
{
    // Compared before OnUpdateSurfaceSize overwrites the stored size; the mark then stays until
    // RecreateGLESSurface clears it.
    if (m_SurfaceWidth != width || m_SurfaceHeight != height)
        m_RecreateView = true;
    OnUpdateSurfaceSize(width, height);
}

void VornaView::WillRotateTo(int orientation)
{
    m_CurrentOrientation = orientation;
    if (m_Delegate != nullptr)
        m_Delegate->OrientationChanged(orientation);
    host::DefaultNotificationCenter().Post(kViewWillRotate);
}

void VornaView::DidRotate()
{
    if (m_RecreateView)
    {
        // The surface and a fresh frame come before the notification, so its observers run after
        // both.
        RecreateGLESSurface();
        if (m_Delegate != nullptr)
            m_Delegate->RenderFrameAfterRotation();
    }
    host::DefaultNotificationCenter().Post(kViewDidRotate);
}

void VornaView::RecreateGLESSurface()
{
    if (m_Delegate != nullptr)
        m_Delegate->RecreateMainSurface();
    // Cleared even without a delegate, so one set later is not asked for this change.
    m_RecreateView = false;
}

void VornaView::HandleTouches(std::span<const host::Touch* const> touches, std::span<const host::Touch* const> all)
{
    GetTouchInput().ProcessTouches(touches, all, *this);
}
