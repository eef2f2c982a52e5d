/*
 * Keeps one connection per attached screen and carries each one's rendering surface from creation
 * through frames to release, on either GL or Metal. The manager registers the screens present at
 * start, follows connect and disconnect notifications, and builds a secondary screen's view and
 * surface only when its extents, buffers or resolution are first asked for. Frame calls walk the
 * connections, with the main display given special treatment. The free functions at the end
 * forward to the installed manager and fall back to zero, null or nothing when there is none.
 */
#include "Classes/Vorna/DisplayManager.h"

#include "Classes/Vorna/GlesHelper.h"
#include "Classes/Vorna/RenderingAPI.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Screen/PendingPlatformEvents.h"
#include "Runtime/PlatformQueries/PlatformPlayerSettings.h"
#include "Runtime/Screen/ScreenState.h"

#include <nlohmann/json.hpp>

// Constant-initialised, so the slot can be queried at any point of start-up and simply reads as
// empty until a manager is installed.
constinit InstallSlot<DisplayManager> gDisplayManager;

namespace
{
// A notification without a screen entry yields 0, which then goes through the normal lookup. An
// entry that is not a number makes the JSON library throw.
uint32_t ScreenIDOf(const host::Notification& notification)
{
    if (notification.userInfo == nullptr || !notification.userInfo->contains("screen"))
        return 0;
    return notification.userInfo->at("screen").get<uint32_t>();
}
}

DisplayConnection::DisplayConnection(const host::Screen& screen)
    : m_Screen(screen), m_ScreenWidth(screen.width), m_ScreenHeight(screen.height)
{
}

DisplayConnection::~DisplayConnection() = default;

// The first layer stays: a later call returns early and destroys the owned layer passed to it. A
// null owner means the layer is borrowed and has to outlive this connection, as with the main
// display.
void DisplayConnection::CreateView(host::GLContext* layer, std::unique_ptr<host::GLContext> owned)
{
    if (m_Layer != nullptr)
        return;
    m_OwnedLayer = std::move(owned);
    m_Layer = layer;
    UpdateScreenSize();
}

// Repeated calls are harmless, which EnsureDisplaySurface() relies on: it passes a new layer every
// time, and that layer is dropped once a view exists.
void DisplayConnection::CreateMetalView(mtl::MetalLayerPtr layer)
{
    if (HasView())
        return;
    m_MetalLayer = std::move(layer);
    UpdateScreenSize();
}

// Only a GL layer can report its own size; with Metal the size taken from the screen at
// construction stays.
void DisplayConnection::UpdateScreenSize()
{
    if (m_Layer != nullptr)
        m_Layer->GetDefaultFramebufferSize(m_ScreenWidth, m_ScreenHeight);
}

// A connection gets its surface from the manager's single rendering interface, so in practice one
// of the two is set; null means InitRendering() has not succeeded yet.
VornaDisplaySurfaceBase* DisplayConnection::GetSurface() const
{
    if (m_Surface != nullptr)
        return m_Surface.get();
    return m_SurfaceMTL.get();
}

// Creates the surface record and ties it to layer and device, but allocates no buffers;
// RecreateSurface() must follow. Without a layer, or with a surface already there, nothing
// happens, so it can be called again.
void DisplayConnection::InitRendering(int api, const mtl::DevicePtr& device)
{
    if (api == kRenderingAPIMetal)
    {
        if (m_SurfaceMTL != nullptr || m_MetalLayer == nullptr || device == nullptr)
            return;
        m_SurfaceMTL = std::make_unique<VornaDisplaySurfaceMTL>();
        m_SurfaceMTL->layer = m_MetalLayer;
        m_SurfaceMTL->device = device;
        m_SurfaceMTL->commandQueue = device->NewCommandQueue();
        m_SurfaceMTL->api = api;
        return;
    }
    if (m_Surface != nullptr || m_Layer == nullptr || !IsGLESRenderingAPI(api))
        return;
    m_Surface = std::make_unique<VornaDisplaySurfaceGLES>();
    m_Surface->layer = m_Layer;
    m_Surface->context = m_Layer;
    m_Surface->api = api;
}

// Rebuilds the buffers inside the existing surface object, so pointers to that object stay valid.
// The screen size is refreshed first because a GL layer may have changed size since the last
// build.
void DisplayConnection::RecreateSurface(const RenderingSurfaceParams& params, DisplaySurfaceEngine& engine)
{
    UpdateScreenSize();
    if (m_SurfaceMTL != nullptr)
    {
        MetalSurfaceSteps steps(engine);
        RecreateDisplaySurface(*m_SurfaceMTL, params, static_cast<uint32_t>(m_ScreenWidth),
                               static_cast<uint32_t>(m_ScreenHeight), steps);
        return;
    }
    if (m_Surface == nullptr)
        return;
    // The engine's records of a display belong to its context, also for the steps that run in the
    // current one.
    const EAGLContextSetCurrentGuard guard(*m_Surface);
    GlesSurfaceSteps steps(engine);
    RecreateDisplaySurface(*m_Surface, params, static_cast<uint32_t>(m_ScreenWidth),
                           static_cast<uint32_t>(m_ScreenHeight), steps);
}

// Only notes the wish; Present() carries it out. Several requests within one frame collapse into
// the last one.
void DisplayConnection::RequestRenderingResolution(int width, int height)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_NeedRecreateSurface = true;
}

// A requested resolution takes effect after the present of the frame rendered at the old one.
void DisplayConnection::Present(DisplaySurfaceEngine& engine, RenderPluginDelegate* delegate)
{
    if (m_SurfaceMTL != nullptr)
    {
        PreparePresentMTL(*m_SurfaceMTL, engine, delegate);
        PresentSurfaceMTL(*m_SurfaceMTL, engine);
    }
    else if (m_Surface != nullptr)
    {
        PreparePresentGLES(*m_Surface, engine, delegate);
        PresentSurfaceGLES(*m_Surface);
    }
    const VornaDisplaySurfaceBase* surface = GetSurface();
    // Without a surface the flag stays set, so a request made early waits until there is one to
    // rebuild.
    if (surface == nullptr || !m_NeedRecreateSurface)
        return;
    // Everything except the size is copied from the current surface, so a resolution change keeps
    // its sample count, colour and depth format and texture cache use.
    RenderingSurfaceParams params;
    params.msaaSampleCount = surface->msaaSamples;
    params.renderWidth = m_RequestedWidth;
    params.renderHeight = m_RequestedHeight;
    params.use32BitColor = surface->use32BitColor != 0;
    params.use24BitDepth = surface->use24BitDepth != 0;
    params.useCVTextureCache = surface->cvTextureCache != nullptr;
    RecreateSurface(params, engine);
    m_NeedRecreateSurface = false;
    // Read back after the rebuild, so the request fields hold the size the surface really got
    // rather than the one asked for.
    m_RequestedWidth = static_cast<int>(surface->targetWidth);
    m_RequestedHeight = static_cast<int>(surface->targetHeight);
}

// Releases the engine's records and the buffers before dropping the surface object. The layer
// stays, so InitRendering() could build a new surface on it. Does nothing when there is no
// surface.
void DisplayConnection::ReleaseSurface(DisplaySurfaceEngine& engine)
{
    if (m_SurfaceMTL != nullptr)
    {
        MetalSurfaceSteps steps(engine);
        ReleaseDisplaySurface(*m_SurfaceMTL, steps);
        ReleaseFrameMTL(*m_SurfaceMTL);
        m_SurfaceMTL.reset();
        return;
    }
    if (m_Surface == nullptr)
        return;
    const EAGLContextSetCurrentGuard guard(*m_Surface);
    GlesSurfaceSteps steps(engine);
    ReleaseDisplaySurface(*m_Surface, steps);
    m_Surface.reset();
}

// Subscribe() has to run first, since it sets m_MainDisplay. The main layer is passed without an
// owner, so the caller must keep it alive as long as the manager. The factory makes layers for the
// other screens.
DisplayManager::DisplayManager(host::ScreenList& screens, DisplaySurfaceEngine& engine, int renderingAPI,
                               host::GLContext* mainLayer, LayerFactory makeLayer)
    : m_Screens(screens), m_Engine(engine), m_RenderingAPI(renderingAPI), m_MakeLayer(std::move(makeLayer))
{
    Subscribe();
    m_MainDisplay->CreateView(mainLayer, nullptr);
}

// A missing main layer is replaced by a new one, so the main display always has a Metal view after
// construction.
DisplayManager::DisplayManager(host::ScreenList& screens, DisplaySurfaceEngine& engine, mtl::DevicePtr device,
                               mtl::MetalLayerPtr mainLayer)
    : m_Screens(screens), m_Engine(engine), m_RenderingAPI(kRenderingAPIMetal), m_MetalDevice(std::move(device))
{
    Subscribe();
    m_MainDisplay->CreateMetalView(mainLayer != nullptr ? std::move(mainLayer) : std::make_shared<mtl::MetalLayer>());
}

// Screens already attached are registered directly, without the displays-updated event that a
// later connection raises. The main screen must be in the list, because at() throws otherwise.
void DisplayManager::Subscribe()
{
    host::NotificationCenter& center = host::DefaultNotificationCenter();
    m_ConnectObserver = center.AddObserver(host::kScreenDidConnectNotification, [this](const host::Notification& n) {
        ScreenDidConnect(ScreenIDOf(n));
    });
    m_DisconnectObserver = center.AddObserver(
        host::kScreenDidDisconnectNotification, [this](const host::Notification& n) { ScreenDidDisconnect(ScreenIDOf(n)); });
    for (const host::Screen& screen : m_Screens.GetScreens())
        RegisterScreen(screen);
    // A plain pointer into the map's heap-held connection. It survives other screens coming and
    // going, and ScreenDidDisconnect() refuses to erase this entry.
    m_MainDisplay = m_Connections.at(m_Screens.GetMainScreen().id).get();
}

// The observers capture this, so they are removed before anything is torn down. Surfaces are
// released through the engine reference, which means the engine must outlive the manager.
DisplayManager::~DisplayManager()
{
    host::DefaultNotificationCenter().RemoveObserver(m_ConnectObserver);
    host::DefaultNotificationCenter().RemoveObserver(m_DisconnectObserver);
    for (auto& [id, connection] : m_Connections)
        connection->ReleaseSurface(m_Engine);
}

// Overwrites an entry with the same ID without releasing its surface through the engine, so
// ScreenDidConnect() rules out known IDs first.
void DisplayManager::RegisterScreen(const host::Screen& screen)
{
    m_Connections[screen.id] = std::make_unique<DisplayConnection>(screen);
}

DisplayConnection* DisplayManager::GetDisplay(uint32_t displayID) const
{
    auto it = m_Connections.find(displayID);
    return it != m_Connections.end() ? it->second.get() : nullptr;
}

// IDs follow the order of the screen list, but a screen without a connection is left out. A
// display just erased on disconnect is therefore not reported even if the list still contains it.
void DisplayManager::UpdateDisplayListInVorna()
{
    RaiseDisplaysUpdatedEvent();
    std::vector<uint64_t> displayIDs;
    for (const host::Screen& screen : m_Screens.GetScreens())
        if (GetDisplay(screen.id) != nullptr)
            displayIDs.push_back(screen.id);
    m_Engine.RecreateDisplayList(displayIDs);
}

// With GL, the frame is acquired for every display that has a surface, and then the engine is
// prepared on the main one. With Metal, only the main display is prepared here; drawables are
// acquired in StartFrameRendering(). Nothing happens while the main display has no surface.
void DisplayManager::PrepareFrameRendering()
{
    if (VornaDisplaySurfaceGLES* surface = m_MainDisplay->GetSurfaceGLES())
    {
        for (auto& [id, connection] : m_Connections)
            if (VornaDisplaySurfaceGLES* display = connection->GetSurfaceGLES())
                AcquireFrameGLES(*display);
        PrepareFrameGLES(*surface, m_Engine);
    }
    if (VornaDisplaySurfaceMTL* main = m_MainDisplay->GetSurfaceMTL())
        PrepareFrameMTL(*main, m_Engine);
}

void DisplayManager::StartFrameRendering()
{
    for (auto& [id, connection] : m_Connections)
        if (VornaDisplaySurfaceMTL* surface = connection->GetSurfaceMTL())
            AcquireFrameMTL(*surface, m_Engine);
}

// Each connection also applies its pending resolution here, so surfaces may be rebuilt during this
// loop.
void DisplayManager::Present(RenderPluginDelegate* delegate)
{
    for (auto& [id, connection] : m_Connections)
        connection->Present(m_Engine, delegate);
}

// The device decides the path, since only the Metal constructor sets it. Per-display frame
// resources are released first, and the frame is then ended once for all of them.
void DisplayManager::TeardownRendering()
{
    if (m_MetalDevice == nullptr)
    {
        for (auto& [id, connection] : m_Connections)
            if (VornaDisplaySurfaceGLES* surface = connection->GetSurfaceGLES())
                ReleaseFrameGLES(*surface);
        EndFrameGLES();
        return;
    }
    for (auto& [id, connection] : m_Connections)
        if (VornaDisplaySurfaceMTL* surface = connection->GetSurfaceMTL())
            ReleaseFrameMTL(*surface);
    EndFrameMTL(m_Engine);
}

// Gives a connection its view, surface and buffers on first use and returns early once they exist,
// so callers can invoke it before every query. Colour and depth formats come from the player
// settings.
void DisplayManager::EnsureDisplaySurface(DisplayConnection& connection)
{
    if (m_MetalDevice != nullptr)
    {
        connection.CreateMetalView(std::make_shared<mtl::MetalLayer>());
        const VornaDisplaySurfaceMTL* surface = connection.GetSurfaceMTL();
        // InitRendering() fills in the layer, so a surface that has one has already been through
        // the set-up below.
        if (surface != nullptr && surface->layer != nullptr)
            return;
        connection.InitRendering(m_RenderingAPI, m_MetalDevice);
        RenderingSurfaceParams params;
        params.use32BitColor = GetUse32BitDisplayBuffer();
        params.use24BitDepth = GetUse24BitDepthBuffer();
        connection.RecreateSurface(params, m_Engine);
        // The engine's back buffer goes back to the main display, on a drawable of its own.
        if (VornaDisplaySurfaceMTL* main = m_MainDisplay->GetSurfaceMTL())
            AcquireFrameMTL(*main, m_Engine);
        return;
    }
    // Without a factory, or when it returns no layer, the connection stays without a view. The
    // steps below then do nothing and the queries report zero or null.
    if (!connection.HasView() && m_MakeLayer)
    {
        std::unique_ptr<host::GLContext> layer = m_MakeLayer(connection.GetScreen());
        // The raw pointer is taken before the owner is moved into the call, since layer is empty
        // afterwards.
        host::GLContext* view = layer.get();
        connection.CreateView(view, std::move(layer));
    }
    const VornaDisplaySurfaceGLES* surface = connection.GetSurfaceGLES();
    // A non-zero framebuffer name shows that the buffers were already built, so neither the
    // surface nor the current context is touched.
    if (surface != nullptr && surface->systemFramebuffer != 0)
        return;
    connection.InitRendering(m_RenderingAPI);
    RenderingSurfaceParams params;
    params.use32BitColor = GetUse32BitDisplayBuffer();
    params.use24BitDepth = GetUse24BitDepthBuffer();
    connection.RecreateSurface(params, m_Engine);
    // The engine goes on rendering into the main display.
    SetCurrentEAGLContext(m_MainDisplay->GetLayer());
}

// Not a pure query: the first call for a known display builds its surface. It reports the system
// size, not the target size that Present() reads back. Both pointers must be valid, and an unknown
// ID leaves 0x0.
void DisplayManager::GetSurfaceExtents(uint32_t displayID, int* width, int* height)
{
    *width = 0;
    *height = 0;
    DisplayConnection* connection = GetDisplay(displayID);
    if (connection == nullptr)
        return;
    EnsureDisplaySurface(*connection);
    if (const VornaDisplaySurfaceBase* surface = connection->GetSurface())
    {
        *width = static_cast<int>(surface->systemWidth);
        *height = static_cast<int>(surface->systemHeight);
    }
}

// Builds the surface on demand as well. Either output may be null if the caller wants just one
// buffer, and an unknown display gives null handles.
void DisplayManager::GetSurfaceBuffers(uint32_t displayID, RenderSurfaceHandle* color, RenderSurfaceHandle* depth)
{
    DisplayConnection* connection = GetDisplay(displayID);
    if (connection != nullptr)
        EnsureDisplaySurface(*connection);
    const VornaDisplaySurfaceBase* surface = connection != nullptr ? connection->GetSurface() : nullptr;
    if (color != nullptr)
        *color = surface != nullptr ? surface->engineColorBuffer : nullptr;
    if (depth != nullptr)
        *depth = surface != nullptr ? surface->engineDepthBuffer : nullptr;
}

void DisplayManager::SetRenderingResolution(uint32_t displayID, int width, int height)
{
    DisplayConnection* connection = GetDisplay(displayID);
    if (connection == nullptr)
        return;
    EnsureDisplaySurface(*connection);
    // A secondary display keeps the request itself until its next present; the main display's
    // request goes to the screen manager instead.
    if (connection != m_MainDisplay)
    {
        connection->RequestRenderingResolution(width, height);
        return;
    }
    RequestRenderingResolution(width, height);
}

// An ID missing from the screen list or already connected is ignored, so repeated notifications
// raise no extra event. The new connection has no view yet; EnsureDisplaySurface() adds it on
// first use.
void DisplayManager::ScreenDidConnect(uint32_t displayID)
{
    host::Screen screen;
    if (!m_Screens.FindScreen(displayID, &screen) || GetDisplay(displayID) != nullptr)
        return;
    RegisterScreen(screen);
    UpdateDisplayListInVorna();
}

// Cameras that render into the display are pointed back at the back buffer before its surface goes.
void DisplayManager::ScreenDidDisconnect(uint32_t displayID)
{
    DisplayConnection* connection = GetDisplay(displayID);
    // The main display is never removed, because m_MainDisplay and the frame functions depend on
    // it.
    if (connection == nullptr || connection == m_MainDisplay)
        return;
    if (const VornaDisplaySurfaceBase* surface = connection->GetSurface())
        m_Engine.ResetCamerasForDisplay(surface->engineColorBuffer, surface->engineDepthBuffer);
    // The release must precede the erase, as the connection's destructor does not go through the
    // engine. The list is rebuilt last, so it no longer contains this display.
    connection->ReleaseSurface(m_Engine);
    m_Connections.erase(displayID);
    UpdateDisplayListInVorna();
}

// Gives the screen size held by the main connection, or 0x0 while no manager is installed.
void GetMainDisplayScreenSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (const DisplayManager* manager = gDisplayManager.Get())
    {
        *width = manager->GetMainDisplay().GetScreenWidth();
        *height = manager->GetMainDisplay().GetScreenHeight();
    }
}

// Hands the size to the screen manager rather than changing a surface directly. Without a screen
// manager only the console line is produced.
void RequestRenderingResolution(int width, int height)
{
    PrintConsole("Requesting Resolution: %ux%u\n", static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (ScreenManager* screen = GetScreenManager())
        screen->SetResolutionRequest(width, height, 1, -1);
}

void StartFrameRendering()
{
    if (DisplayManager* manager = gDisplayManager.Get())
        manager->StartFrameRendering();
}

size_t GetDisplayCount()
{
    const DisplayManager* manager = gDisplayManager.Get();
    return manager != nullptr ? manager->GetDisplayCount() : 0;
}

bool IsDisplayAvailable(uint32_t displayID)
{
    const DisplayManager* manager = gDisplayManager.Get();
    return manager != nullptr && manager->GetDisplay(displayID) != nullptr;
}

void DisplayGetSurfaceExtents(uint32_t displayID, int* width, int* height)
{
    if (DisplayManager* manager = gDisplayManager.Get())
        return manager->GetSurfaceExtents(displayID, width, height);
    *width = 0;
    *height = 0;
}

// Clears the outputs itself when there is no manager, so a caller never reads stale handles; as in
// the manager's version, either pointer may be null.
void GetDisplaySurfaceBuffers(uint32_t displayID, RenderSurfaceHandle* color, RenderSurfaceHandle* depth)
{
    if (DisplayManager* manager = gDisplayManager.Get())
        return manager->GetSurfaceBuffers(displayID, color, depth);
    if (color != nullptr)
        *color = nullptr;
    if (depth != nullptr)
        *depth = nullptr;
}

void SetDisplayRenderingResolution(uint32_t displayID, int width, int height)
{
    if (DisplayManager* manager = gDisplayManager.Get())
        manager->SetRenderingResolution(displayID, width, height);
}
