#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <cstdint>

class BaseRenderer;
class Renderer;
struct AABB;

// What the component renderers need of the renderer scene, the culling registry that the camera
// subsystem owns and installs into gRendererScene at start-up. Nodes are addressed by handle (their
// index); the scene tells a renderer its new handle when it moves a node (Renderer::SetSceneHandle).
class RendererSceneAccess
{
public:
    virtual ~RendererSceneAccess() = default;

    // Records the renderer with its layer and current world bounds; the new node's handle, or -1 while
    // the scene is locked.
    virtual int AddRenderer(Renderer& renderer) = 0;
    // Reports "Invalid SceneHandle" for a handle out of range; deferred while the scene is locked. The
    // removed node's renderer; null on an invalid handle.
    virtual BaseRenderer* RemoveRenderer(int handle) = 0;
    // Refreshes a node: its world bounds (clearing its bounds-pending mark), layer, will-render flag and
    // LOD group index and mask.
    virtual void UpdateNode(int handle, const AABB& worldBounds, int layer, bool willRender, int lodGroupIndex,
                            uint32_t lodMask) = 0;
    // Appends the handle to the pending-bounds list unless its node is marked already, and marks it.
    virtual void MarkBoundsPending(int handle) = 0;
    virtual void SetNodeLayer(int handle, int layer) = 0;
    virtual void SetNodeWillRender(int handle, bool willRender) = 0;
};

// Empty while no scene is installed: renderers then stay out of the scene.
extern InstallSlot<RendererSceneAccess> gRendererScene;
