#pragma once

#include <map>
#include <set>
#include <vector>

namespace UI
{
class Canvas;
class CanvasRenderer;

// The top-level canvases in drawing order (every active root canvas and every active nested canvas that
// overrides sorting) and, per canvas, the renderers to synchronise before the canvas is next updated.
class CanvasManager
{
public:
    void AddCanvas(Canvas* canvas);
    void RemoveCanvas(Canvas* canvas);
    void SortCanvases();
    // The canvas's index in the list; the list length when it is not listed.
    int GetRenderOrder(const Canvas* canvas) const;
    void MarkDirty(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirty(Canvas* canvas, CanvasRenderer* renderer);
    void SyncDirtyRenderers(Canvas* canvas);
    // Out of every dirty set (a renderer going away).
    void ForgetRenderer(CanvasRenderer* renderer);
    const std::vector<Canvas*>& GetCanvases() const { return m_Canvases; }
    bool IsListed(const Canvas* canvas) const;

private:
    std::vector<Canvas*> m_Canvases;
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
};

// Null outside the canvas class's lifetime (it is made by the class's initialisation).
CanvasManager* GetCanvasManagerPtr();
CanvasManager& GetCanvasManager();
void CreateCanvasManager();
void DestroyCanvasManager();

// The six frame hooks of the player loop.
void CanvasLayoutHook();
void CanvasPlaceCameraCanvasesHook();
void CanvasWillRenderHook();
void CanvasQueueWorldCanvasesHook();
void CanvasQueueCameraCanvasesHook();
void CanvasRenderOverlaysHook();
}  // namespace UI
