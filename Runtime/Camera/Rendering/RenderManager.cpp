/*
 * Keeps the cameras in drawing order and culls and renders them one after another. AddCamera and
 * RemoveCamera edit the two lists directly, or queue the change while m_InsideRendering is set;
 * both render walks clear that flag and then apply the queue, also when an exception leaves them.
 * The single manager is created on demand, and the window and viewport hooks read their rectangle
 * from it.
 */
#include "Runtime/Camera/Rendering/RenderManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Scripting/ScriptBehaviour.h"

#include <algorithm>
#include <memory>

// Constant-initialized, so a renderer installed by another file's static initializer is not
// overwritten later.
constinit InstallSlot<CameraRenderer> gCameraRenderer;

namespace
{
std::unique_ptr<RenderManager> s_RenderManager;
constexpr int kRenderFlags = 2;

void Erase(std::vector<int>& list, int id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

Rectf CurrentWindowRect()
{
    return s_RenderManager ? s_RenderManager->GetWindowRect() : Rectf();
}

// Rounds to whole pixels before flipping, so the flip works on the rounded edges.
Rectf CurrentBackBufferViewport()
{
    return FlipRectVertically(GetGfxDevice(), RoundRectToPixels(CurrentWindowRect()));
}
}

RenderManager& GetRenderManager()
{
    if (!s_RenderManager)
        CreateRenderManager();
    return *s_RenderManager;
}

RenderManager* GetRenderManagerPtr()
{
    return s_RenderManager.get();
}

RenderManager* GetRenderManagerForHalos()
{
    return GetRenderManagerPtr();
}

void CreateRenderManager()
{
    if (!s_RenderManager)
        s_RenderManager = std::make_unique<RenderManager>();
    gWindowRectangle.Install(&CurrentWindowRect);
    gBackBufferViewport.Install(&CurrentBackBufferViewport);
    InstallCameraHooks();
}

// The hooks go first, so none of them is still installed while the manager is destroyed.
void ReleaseRenderManager()
{
    gWindowRectangle.Install(nullptr);
    gBackBufferViewport.Install(nullptr);
    UninstallCameraHooks();
    s_RenderManager.reset();
}

// Stops at the first greater depth, so equal depths keep the order added: a new 1 in 0, 1, 1, 2
// lands just before the 2. IDs that no longer resolve are stepped over.
void RenderManager::Insert(std::vector<int>& list, Camera& camera)
{
    auto it = list.begin();
    for (; it != list.end(); ++it)
    {
        Camera* other = PPtr<Camera>::Resolve(*it);
        if (other != nullptr && other->GetDepth() > camera.GetDepth())
            break;
    }
    list.insert(it, camera.GetInstanceID());
}

void RenderManager::AddCamera(Camera& camera)
{
    const int id = camera.GetInstanceID();
    if (m_InsideRendering)
    {
        Erase(m_PendingRemovals, id);
        m_PendingAdditions.push_back(id);
        return;
    }
    Erase(m_PendingAdditions, id);
    Erase(m_PendingRemovals, id);
    // Erased from both lists because the target texture may have changed since the camera was
    // added. Adding a camera again therefore moves it to the list and place that fit it now.
    Erase(m_Onscreen, id);
    Erase(m_Offscreen, id);
    const bool offscreen = !camera.GetTargetTexture().IsNull();
    Insert(offscreen ? m_Offscreen : m_Onscreen, camera);
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const int id = camera.GetInstanceID();
    Erase(m_PendingAdditions, id);
    Erase(m_PendingRemovals, id);
    if (m_InsideRendering)
    {
        m_PendingRemovals.push_back(id);
    }
    else
    {
        Erase(m_Onscreen, id);
        Erase(m_Offscreen, id);
    }
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_Onscreen.empty() ? 0 : m_Onscreen.front();
}

// Needs m_InsideRendering to be false, or AddCamera would queue every addition again. The queues
// are swapped into locals because AddCamera edits the members during the loop. Additions whose
// camera is gone are dropped.
void RenderManager::ApplyPendingChanges()
{
    std::vector<int> removals, additions;
    removals.swap(m_PendingRemovals);
    additions.swap(m_PendingAdditions);
    for (int id : removals)
    {
        Erase(m_Onscreen, id);
        Erase(m_Offscreen, id);
    }
    for (int id : additions)
    {
        if (Camera* camera = PPtr<Camera>::Resolve(id))
            AddCamera(*camera);
    }
}

void RenderManager::CullAndRender(Camera& camera)
{
    CullResults results;
    if (!camera.GetEnabled())
        return;
    camera.Cull(results);
    // Asked again because callbacks run during the cull may have disabled the camera.
    if (!camera.GetEnabled() || !results.valid)
        return;
    if (CameraRenderer* renderer = gCameraRenderer.Get())
        renderer->Render(camera, results, kRenderFlags);
    camera.ClearIntermediateRenderers();
}

void RenderManager::RenderOffscreenCameras()
{
    m_InsideRendering = true;
    int savedViewport[4];
    std::copy(m_CurrentViewport, m_CurrentViewport + 4, savedViewport);
    try
    {
        // Adds and removals wait in the queues during the walk, so the index stays valid.
        for (size_t i = 0; i < m_Offscreen.size(); ++i)
        {
            Camera* camera = PPtr<Camera>::Resolve(m_Offscreen[i]);
            m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
            if (camera != nullptr)
                CullAndRender(*camera);
        }
    }
    catch (...)
    {
        // Cleanup is repeated here because a flag left set would make later changes wait in the
        // queue.
        std::copy(savedViewport, savedViewport + 4, m_CurrentViewport);
        m_InsideRendering = false;
        ApplyPendingChanges();
        throw;
    }
    std::copy(savedViewport, savedViewport + 4, m_CurrentViewport);
    m_InsideRendering = false;
    ApplyPendingChanges();
}

void RenderManager::RenderCameras()
{
    m_InsideRendering = true;
    try
    {
        for (size_t i = 0; i < m_Onscreen.size(); ++i)
        {
            Camera* camera = PPtr<Camera>::Resolve(m_Onscreen[i]);
            RendererScene* scene = GetRendererScenePtr();
            if (scene != nullptr)
                scene->RebindOcclusionDataIfDirty();
            m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
            if (camera != nullptr)
                CullAndRender(*camera);
            if (scene != nullptr)
                scene->ApplyPendingRemovals();
        }
    }
    catch (...)
    {
        m_InsideRendering = false;
        ApplyPendingChanges();
        throw;
    }
    m_InsideRendering = false;
    ApplyPendingChanges();
}

void RenderManager::SetWindowRect(const Rectf& rect)
{
    m_WindowRect = rect;
    // Only on-screen cameras are reset; those with a target texture do not follow the window.
    for (int id : m_Onscreen)
        if (Camera* camera = PPtr<Camera>::Resolve(id))
            camera->ResetAspect();
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    if (m_RenderObjectBehaviours.IsEmpty())
        return;
    BehaviourList pending;
    pending.AppendAll(m_RenderObjectBehaviours);
    try
    {
        while (BehaviourListNode* node = pending.Front())
        {
            // Linked back before the call, so a callback can unlink its own behaviour for good.
            // Behaviours linked during the pass join the member list, not pending, and wait for
            // the next pass.
            m_RenderObjectBehaviours.PushBack(*node);
            static_cast<ScriptBehaviour*>(node->GetOwner())->InvokeRenderObjectCallback();
        }
    }
    catch (...)
    {
        // Returns the behaviours not yet called, which would otherwise drop out of the list.
        m_RenderObjectBehaviours.AppendAll(pending);
        throw;
    }
}

void RenderManager::AddCameraRenderable(CameraRenderable& renderable, int queue)
{
    // Stores a bare pointer, so the renderable must be removed before it is destroyed.
    m_CameraRenderables.emplace(queue, &renderable);
}

void RenderManager::RemoveCameraRenderable(CameraRenderable& renderable)
{
    for (auto it = m_CameraRenderables.begin(); it != m_CameraRenderables.end();)
        it = it->second == &renderable ? m_CameraRenderables.erase(it) : std::next(it);
}
