#pragma once

// Scrolls the farm scene: while the pointer is held over the drag surface (the kit event camera's hit
// object), the scroll anchor moves against the pointer, 1.3 units per pixel, ignoring movements of less
// than 2 pixels on both axes, kept within -maxX..maxX and -maxY..maxY of its parent's origin; the
// follower (the object with the follower tag, normally the scene camera) then takes the anchor's world
// position. The stepped move towards a target, which nothing advances, is not built.

#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class DragScroller : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(DragScroller)
public:
    VornaEngine::Vector2 delta;
    float maxY;
    float maxX;
    VornaEngine::Transform* follower;
    VornaEngine::Vector2 lastPointer;
    VornaEngine::Vector2 currentPointer;
    VornaEngine::Vector2 idlePointer;

    void Ctor();
    void Start();
    void Update();
    bool IsReady();

    // One frame of the drag with the pointer held over the surface (dragging) or not.
    void Step(bool dragging, VornaEngine::Vector2 pointer);
};
}  // namespace FarmGame
