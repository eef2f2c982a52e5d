#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Player/BehaviourManager.h"

#include <map>
#include <vector>

class Camera;
struct CullResults;

// Draws a culled camera; filled by the render loops. Without it cameras cull only.
class CameraRenderer
{
public:
    virtual ~CameraRenderer() = default;
    virtual void Render(Camera& camera, CullResults& results, int flags) = 0;
};
extern InstallSlot<CameraRenderer> gCameraRenderer;

// An object the render loops draw at its render-queue position among a camera's objects (projectors,
// the halo manager).
class CameraRenderable
{
public:
    virtual ~CameraRenderable() = default;
    virtual void RenderRenderable(Camera& camera) = 0;
};

// The ordered camera lists: cameras with a target texture draw first, then the on-screen cameras, each
// list ascending by depth (equal depths in the order added). Entries are instance IDs, resolved at each
// visit; changes requested while a list is walked wait until the walk ends.
class RenderManager
{
public:
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void RenderOffscreenCameras();
    void RenderCameras();

    void SetWindowRect(const Rectf& rect);
    const Rectf& GetWindowRect() const { return m_WindowRect; }
    int GetCurrentCameraID() const { return m_CurrentCamera; }
    void SetCurrentCameraID(int id) { m_CurrentCamera = id; }
    const int* GetCurrentViewport() const { return m_CurrentViewport; }
    int* GetCurrentViewport() { return m_CurrentViewport; }

    const std::vector<int>& GetOnscreenCameras() const { return m_Onscreen; }
    const std::vector<int>& GetOffscreenCameras() const { return m_Offscreen; }
    bool IsInsideCameraRendering() const { return m_InsideRendering; }

    // Script behaviours with a render-object callback link themselves here.
    BehaviourList& GetRenderObjectList() { return m_RenderObjectBehaviours; }
    // Calls each linked behaviour once; behaviours unlinked during the pass are not called.
    void InvokeOnRenderObjectCallbacks();

    // Renderables by render queue; equal queues keep the order added. Removal takes every entry of the
    // renderable.
    using CameraRenderables = std::multimap<int, CameraRenderable*>;
    void AddCameraRenderable(CameraRenderable& renderable, int queue);
    void RemoveCameraRenderable(CameraRenderable& renderable);
    const CameraRenderables& GetCameraRenderables() const { return m_CameraRenderables; }
    // While a render loop draws a camera renderable: the camera's culling result, for renderables that
    // re-draw the visible renderers (projectors); null otherwise.
    const CullResults* GetRenderableCullResults() const { return m_RenderableCullResults; }
    void SetRenderableCullResults(const CullResults* results) { m_RenderableCullResults = results; }

private:
    void Insert(std::vector<int>& list, Camera& camera);
    void ApplyPendingChanges();
    void CullAndRender(Camera& camera);

    int m_CurrentCamera = 0;
    std::vector<int> m_Onscreen;
    std::vector<int> m_Offscreen;
    std::vector<int> m_PendingAdditions;
    std::vector<int> m_PendingRemovals;
    bool m_InsideRendering = false;
    Rectf m_WindowRect{0.0f, 0.0f, 128.0f, 128.0f};
    int m_CurrentViewport[4] = {0, 0, 128, 128};
    BehaviourList m_RenderObjectBehaviours;
    CameraRenderables m_CameraRenderables;
    const CullResults* m_RenderableCullResults = nullptr;
};

RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();
// The same instance for the halo code; null before it exists.
RenderManager* GetRenderManagerForHalos();
void CreateRenderManager();
void ReleaseRenderManager();
