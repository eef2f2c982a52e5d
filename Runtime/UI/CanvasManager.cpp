/*
 * Owns the list of canvases and, per canvas, the set of renderers waiting to be synchronised, and
 * drives both from the player loop. Creating the manager installs the frame hooks; most of them
 * walk the list through ForEachListed, filtered by render mode, and leave the work to the canvas.
 * Renderers are marked dirty at any time and handled together when SyncDirtyRenderers runs for
 * their canvas. Both containers hold plain pointers, so canvases and renderers must be taken out
 * before they are destroyed.
 */
#include "Runtime/UI/CanvasManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>
#include <memory>

namespace UI
{
namespace
{
// Null until the first creation and again after DestroyCanvasManager; GetCanvasManagerPtr reports
// that null, while GetCanvasManager creates the manager instead.
std::unique_ptr<CanvasManager> gCanvasManager;

void SetGUIZTestMode(float mode)
{
    const FastPropertyName kGUIZTestMode("vorna_GUIZTestMode");
    Prismel::GetGlobalProperties().SetFloat(kGUIZTestMode, mode);
}

// Every listed canvas whose effective mode is mode, by index (an update may change the list).
template<class Function>
void ForEachListed(int mode, Function&& function)
{
    CanvasManager* manager = GetCanvasManagerPtr();
    if (manager == nullptr)
        return;
    // The size and the element are read anew at each step, because function may add or remove
    // canvases and an iterator would not survive that.
    for (size_t i = 0; i < manager->GetCanvases().size(); ++i)
    {
        Canvas* canvas = manager->GetCanvases()[i];
        // A negative mode accepts every canvas.
        if (mode < 0 || canvas->GetEffectiveRenderMode() == mode)
            function(*canvas);
    }
}
}  // namespace

CanvasManager* GetCanvasManagerPtr()
{
    return gCanvasManager.get();
}

CanvasManager& GetCanvasManager()
{
    if (gCanvasManager == nullptr)
        CreateCanvasManager();
    return *gCanvasManager;
}

void CreateCanvasManager()
{
    // Makes a repeated call harmless: the existing manager keeps its list and the hooks stay as
    // they are.
    if (gCanvasManager != nullptr)
        return;
    gCanvasManager = std::make_unique<CanvasManager>();
    gPlayerLoopHooks.CanvasFrameUpdate.Install(&CanvasLayoutHook);
    gPlayerLoopHooks.CanvasFitCameraCanvases.Install(&CanvasPlaceCameraCanvasesHook);
    gPlayerLoopHooks.CanvasSendWillRender.Install(&CanvasWillRenderHook);
    gPlayerLoopHooks.CanvasBatchWorldCanvases.Install(&CanvasQueueWorldCanvasesHook);
    gPlayerLoopHooks.CanvasBatchCameraCanvases.Install(&CanvasQueueCameraCanvasesHook);
    gPlayerLoopHooks.CanvasRenderOverlays.Install(&CanvasRenderOverlaysHook);
}

void DestroyCanvasManager()
{
    // The hooks are taken out before the manager is freed, so the player loop has no way into the
    // canvas code once the list is gone.
    gPlayerLoopHooks.CanvasFrameUpdate.Install(nullptr);
    gPlayerLoopHooks.CanvasFitCameraCanvases.Install(nullptr);
    gPlayerLoopHooks.CanvasSendWillRender.Install(nullptr);
    gPlayerLoopHooks.CanvasBatchWorldCanvases.Install(nullptr);
    gPlayerLoopHooks.CanvasBatchCameraCanvases.Install(nullptr);
    gPlayerLoopHooks.CanvasRenderOverlays.Install(nullptr);
    gCanvasManager.reset();
}

bool CanvasManager::IsListed(const Canvas* canvas) const
{
    return std::find(m_Canvases.begin(), m_Canvases.end(), canvas) != m_Canvases.end();
}

void CanvasManager::AddCanvas(Canvas* canvas)
{
    if (canvas->GetEffectiveRenderMode() == kRenderModeOverlay)
    {
        // Inserts before the first canvas with a greater order, so equal orders keep their order
        // of arrival: adding 5 to 0, 5, 10 puts it between the old 5 and the 10.
        auto at = std::find_if(m_Canvases.begin(), m_Canvases.end(),
                               [&](Canvas* listed) { return listed->GetSortingOrder() > canvas->GetSortingOrder(); });
        m_Canvases.insert(at, canvas);
    }
    else
        m_Canvases.push_back(canvas);
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    auto at = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    if (at != m_Canvases.end())
        m_Canvases.erase(at);
    // Done even when the canvas was not listed, since the map is keyed by its address and would
    // otherwise keep an entry for a canvas that may be gone.
    m_DirtyRenderers.erase(canvas);
}

void CanvasManager::SortCanvases()
{
    // Canvases of different modes compare as neither before nor after, which is no strict weak order
    // across modes: an introsort may then run past the list's ends. Sorting each run of one mode on its
    // own gives what an insertion sort gives with that comparison at any length: no canvas passes one of
    // another mode, and equal canvases keep their listed order.
    const auto before = [](Canvas* a, Canvas* b) {
        // Looking at the mode of a alone is enough, because both canvases come from the same run.
        const int mode = a->GetEffectiveRenderMode();
        // Camera canvases go from the greatest plane distance to the smallest, overlays from the
        // lowest sorting order up; for other modes nothing compares as before, so the stable sort
        // leaves them in place.
        if (mode == kRenderModeCamera)
            return a->GetPlaneDistance() > b->GetPlaneDistance();
        if (mode == kRenderModeOverlay)
            return a->GetSortingOrder() < b->GetSortingOrder();
        return false;
    };
    for (auto run = m_Canvases.begin(); run != m_Canvases.end();)
    {
        const int mode = (*run)->GetEffectiveRenderMode();
        // The canvas at run matches its own mode, so runEnd lies at least one past it and the
        // outer loop always advances. Overlays 3 and 1, a camera canvas, then overlay 0 become 1,
        // 3, camera, 0.
        const auto runEnd = std::find_if(run, m_Canvases.end(),
                                         [&](Canvas* canvas) { return canvas->GetEffectiveRenderMode() != mode; });
        std::stable_sort(run, runEnd, before);
        run = runEnd;
    }
}

// The position in the list; a canvas that is not listed gets the list's size, one past the last
// valid index.
int CanvasManager::GetRenderOrder(const Canvas* canvas) const
{
    auto at = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    return static_cast<int>(at - m_Canvases.begin());
}

void CanvasManager::MarkDirty(Canvas* canvas, CanvasRenderer* renderer)
{
    // The first mark creates the canvas's set, and marking the same renderer again changes
    // nothing. A null canvas is ignored.
    if (canvas != nullptr)
        m_DirtyRenderers[canvas].insert(renderer);
}

void CanvasManager::RemoveDirty(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    // Uses find rather than the index operator, so that removing does not create an empty set for
    // an unknown canvas.
    auto at = m_DirtyRenderers.find(canvas);
    if (at != m_DirtyRenderers.end())
        at->second.erase(renderer);
}

// Searches the sets of all canvases, so the caller need not know under which canvas the renderer
// was marked.
void CanvasManager::ForgetRenderer(CanvasRenderer* renderer)
{
    for (auto& entry : m_DirtyRenderers)
        entry.second.erase(renderer);
}

void CanvasManager::SyncDirtyRenderers(Canvas* canvas)
{
    auto at = m_DirtyRenderers.find(canvas);
    if (at == m_DirtyRenderers.end())
        return;
    // Taken out first: a renderer's synchronisation must not see the set it is iterated from.
    std::set<CanvasRenderer*> dirty;
    // The swap leaves an empty set under the same key; a renderer marked during the loop lands
    // there and waits for the next call.
    dirty.swap(at->second);
    for (CanvasRenderer* renderer : dirty)
        renderer->Synchronise();
}

void CanvasLayoutHook()
{
    ForEachListed(-1, [](Canvas& canvas) { canvas.LayoutCanvas(false); });
}

void CanvasPlaceCameraCanvasesHook()
{
    ForEachListed(kRenderModeCamera, [](Canvas& canvas) {
        // Only root canvases are placed; nested ones are skipped.
        if (!canvas.IsRootCanvas())
            return;
        const int flags = canvas.PlaceInFrontOfCamera();
        // Zero flags mean there is no change to announce, which spares the transform message.
        if (flags != 0)
        {
            if (RectTransform* rect = canvas.GetRectTransform())
                rect->SendTransformChanged(flags);
        }
    });
}

void CanvasWillRenderHook()
{
    // Without a scripting manager there is no managed code to call, so the hook does nothing.
    if (GetScriptingManager() == nullptr)
        return;
    ScriptingInvocation invocation("VornaEngine.dll", "VornaEngine", "Canvas", "SendWillRenderCanvases");
    if (!invocation.method.IsNull())
        invocation.InvokeNoExceptionOut();
}

void CanvasQueueWorldCanvasesHook()
{
    SetGUIZTestMode(4.0f);
    // One counter serves all canvases of this pass and starts from 0 at each call of the hook.
    uint16_t counter = 0;
    ForEachListed(kRenderModeWorld, [&](Canvas& canvas) { canvas.QueueForCameras(nullptr, counter); });
}

void CanvasQueueCameraCanvasesHook()
{
    SetGUIZTestMode(4.0f);
    uint16_t counter = 0;
    // Unlike the world pass, which hands over a null camera, each canvas is queued with its own
    // root camera.
    ForEachListed(kRenderModeCamera, [&](Canvas& canvas) { canvas.QueueForCameras(canvas.GetRootCamera(), counter); });
}

void CanvasRenderOverlaysHook()
{
    Canvas::RenderOverlayCanvases();
}
}  // namespace UI
