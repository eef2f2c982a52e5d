#pragma once

#include "Platform/Host/Touches.h"

#include <memory>
#include <span>

// What the main view asks of the application controller when its surface or its orientation changes.
class VornaViewDelegate
{
public:
    virtual ~VornaViewDelegate() = default;
    // The content orientation changes: the render delegate hears of it.
    virtual void OrientationChanged(int orientation) = 0;
    // The drawing surface must be made anew (recreateGLESSurface).
    virtual void RecreateMainSurface() = 0;
    // After a rotation: one frame at the new orientation, presented, when the engine runs.
    virtual void RenderFrameAfterRotation() = 0;
};

// A view whose drawing goes through a rendering interface: its layer class is chosen once the launch
// has chosen the interface. Main thread.
class VornaRenderingView : public host::View
{
public:
    // OpenGL ES 2 and 3 (codes 2, 3) give "CAEAGLLayer", Metal (4) "CAMetalLayer"; any other code no
    // layer class. A later call replaces the choice.
    static void InitializeForAPI(int renderingAPI);
    // The chosen layer class; null before InitializeForAPI.
    static const char* LayerClass();

    // The layer class the view was made with.
    const char* GetLayerClass() const { return m_LayerClass; }

protected:
    VornaRenderingView() : m_LayerClass(LayerClass()) {}

private:
    const char* m_LayerClass;
};

// The main view: the surface the engine draws on and the view that takes the user's touches. Its size
// and content orientation feed the screen state; its touch callbacks feed the touch table (TouchInput).
// Main thread.
class VornaView : public VornaRenderingView
{
public:
    static constexpr const char* kViewWillRotate = "kVornaViewWillRotate";
    static constexpr const char* kViewDidRotate = "kVornaViewDidRotate";

    // initWithFrame:scaleFactor: (points; pixels per point).
    VornaView(float width, float height, float scale);
    // The main screen's bounds at its scale.
    static std::unique_ptr<VornaView> InitFromMainScreen();

    void SetDelegate(VornaViewDelegate* delegate) { m_Delegate = delegate; }
    VornaViewDelegate* GetDelegate() const { return m_Delegate; }

    // The surface is `width` x `height` points: the screen state gets the pixel size (points times the
    // content scale, truncated) and the content orientation.
    void OnUpdateSurfaceSize(float width, float height);
    // A changed size marks the surface for recreation.
    void LayoutSubviews();
    void WillRotateTo(int orientation);
    void DidRotate();
    int ContentOrientation() const { return m_CurrentOrientation; }
    bool NeedsRecreate() const { return m_RecreateView; }
    // recreateGLESSurface: the delegate makes the surface anew; the mark is cleared in every case.
    void RecreateGLESSurface();

    // The touch callback, whatever the phases: the touches of the callback and every touch of its event
    // go to the touch table, measured in this view.
    void HandleTouches(std::span<const host::Touch* const> touches, std::span<const host::Touch* const> all);

private:
    float m_SurfaceWidth = 0.0f;
    float m_SurfaceHeight = 0.0f;
    int m_CurrentOrientation = 1;
    bool m_RecreateView = false;
    VornaViewDelegate* m_Delegate = nullptr;
};
