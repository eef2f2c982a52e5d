#pragma once

#include "Classes/Vorna/DisplaySurface.h"
#include "Classes/Vorna/MetalHelper.h"
#include "Platform/Host/NotificationCenter.h"
#include "Platform/Host/Screens.h"
#include "Runtime/Core/Utilities/InstallSlot.h"

#include <functional>
#include <map>
#include <memory>

class RenderPluginDelegate;

// One screen's display: the layer that shows it (the view) and its display surface. Main thread.
class DisplayConnection
{
public:
    explicit DisplayConnection(const host::Screen& screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    const host::Screen& GetScreen() const { return m_Screen; }
    // The layer; `owned` when the connection made it, else it belongs to whoever gave it and must outlive
    // the connection. Does nothing when there is one already.
    void CreateView(host::GLContext* layer, std::unique_ptr<host::GLContext> owned);
    // The Metal form: the view's layer hands out the drawables, of the screen's size.
    void CreateMetalView(mtl::MetalLayerPtr layer);
    bool HasView() const { return m_Layer != nullptr || m_MetalLayer != nullptr; }
    host::GLContext* GetLayer() const { return m_Layer; }

    // The screen's size in pixels, as the layer has it.
    void UpdateScreenSize();
    int GetScreenWidth() const { return m_ScreenWidth; }
    int GetScreenHeight() const { return m_ScreenHeight; }

    // Makes the surface record for the interface when there is none: an OpenGL ES surface on the
    // layer's context, or a Metal surface on the Metal layer with a command queue of the device.
    void InitRendering(int api, const mtl::DevicePtr& device = nullptr);
    void RecreateSurface(const RenderingSurfaceParams& params, DisplaySurfaceEngine& engine);
    // Applied after the display's next present.
    void RequestRenderingResolution(int width, int height);
    void Present(DisplaySurfaceEngine& engine, RenderPluginDelegate* delegate);
    // Releases the surface's buffers and records and frees it.
    void ReleaseSurface(DisplaySurfaceEngine& engine);

    VornaDisplaySurfaceBase* GetSurface() const;
    VornaDisplaySurfaceGLES* GetSurfaceGLES() const { return m_Surface.get(); }
    VornaDisplaySurfaceMTL* GetSurfaceMTL() const { return m_SurfaceMTL.get(); }

private:
    host::Screen m_Screen;
    std::unique_ptr<host::GLContext> m_OwnedLayer;
    host::GLContext* m_Layer = nullptr;
    int m_ScreenWidth = 0;
    int m_ScreenHeight = 0;
    bool m_NeedRecreateSurface = false;
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    std::unique_ptr<VornaDisplaySurfaceGLES> m_Surface;
    mtl::MetalLayerPtr m_MetalLayer;
    std::unique_ptr<VornaDisplaySurfaceMTL> m_SurfaceMTL;
};

// The displays of the device's screens: one connection per screen, made when the screen is there at
// start or connects later, gone when it disconnects. Surfaces of screens other than the main one are
// made when the engine first asks for them. Main thread.
class DisplayManager
{
public:
    // Makes the layer of an external screen; null when it cannot.
    using LayerFactory = std::function<std::unique_ptr<host::GLContext>(const host::Screen&)>;

    DisplayManager(host::ScreenList& screens, DisplaySurfaceEngine& engine, int renderingAPI,
                   host::GLContext* mainLayer, LayerFactory makeLayer);
    // On Metal: every display's layer is a Metal layer of the device; the main display's is `mainLayer`
    // when given (one a host window shows), else a layer of its own.
    DisplayManager(host::ScreenList& screens, DisplaySurfaceEngine& engine, mtl::DevicePtr device,
                   mtl::MetalLayerPtr mainLayer = nullptr);
    ~DisplayManager();
    DisplayManager(const DisplayManager&) = delete;
    DisplayManager& operator=(const DisplayManager&) = delete;

    DisplayConnection& GetMainDisplay() const { return *m_MainDisplay; }
    size_t GetDisplayCount() const { return m_Connections.size(); }
    // Null for an ID that has no connection.
    DisplayConnection* GetDisplay(uint32_t displayID) const;

    // Gives scripts the screens that have a connection, in the screen list's order, and raises the
    // displays-updated event for the next frame.
    void UpdateDisplayListInVorna();

    // Frame hooks: the main display's engine pair becomes the back buffer before the engine's frame (on
    // Metal the device's frame starts).
    void PrepareFrameRendering();
    // At the start of the Metal device's frame: every display with a surface takes its drawable.
    void StartFrameRendering();
    // Presents every display that has a surface.
    void Present(RenderPluginDelegate* delegate);
    // After the engine's frame, whether or not it presented: on Metal every display lets its drawable go
    // and the frame's command buffer is committed.
    void TeardownRendering();

    // The engine's requests for a display, made when it first asks. Unknown IDs answer 0, null and
    // nothing.
    void EnsureDisplaySurface(DisplayConnection& connection);
    void GetSurfaceExtents(uint32_t displayID, int* width, int* height);
    void GetSurfaceBuffers(uint32_t displayID, RenderSurfaceHandle* color, RenderSurfaceHandle* depth);
    void SetRenderingResolution(uint32_t displayID, int width, int height);

private:
    void Subscribe();
    void RegisterScreen(const host::Screen& screen);
    void ScreenDidConnect(uint32_t displayID);
    void ScreenDidDisconnect(uint32_t displayID);

    host::ScreenList& m_Screens;
    DisplaySurfaceEngine& m_Engine;
    int m_RenderingAPI;
    LayerFactory m_MakeLayer;
    mtl::DevicePtr m_MetalDevice;   // on Metal
    // By screen ID, which orders them as the screens were attached.
    std::map<uint32_t, std::unique_ptr<DisplayConnection>> m_Connections;
    DisplayConnection* m_MainDisplay = nullptr;
    host::NotificationCenter::ObserverID m_ConnectObserver = 0;
    host::NotificationCenter::ObserverID m_DisconnectObserver = 0;
};

// The process's display manager, installed by the application controller once rendering starts; the
// engine's display functions below answer 0 and null while there is none.
extern constinit InstallSlot<DisplayManager> gDisplayManager;

// The main display's screen size in pixels (0 by 0 without a display manager); the device information's
// provider of the main screen size while the display manager is installed.
void GetMainDisplayScreenSize(int* width, int* height);
// Prints "Requesting Resolution: %ux%u\n" and asks the screen manager for that render size of the
// main display, full screen at refresh rate -1 (a non-positive extent clears the screen state's request).
void RequestRenderingResolution(int width, int height);

// The installed display manager's StartFrameRendering; what the Metal device's frame begin runs.
void StartFrameRendering();
size_t GetDisplayCount();
bool IsDisplayAvailable(uint32_t displayID);
void DisplayGetSurfaceExtents(uint32_t displayID, int* width, int* height);
void GetDisplaySurfaceBuffers(uint32_t displayID, RenderSurfaceHandle* color, RenderSurfaceHandle* depth);
void SetDisplayRenderingResolution(uint32_t displayID, int width, int height);
