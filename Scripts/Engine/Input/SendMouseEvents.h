#pragma once

// Mouse messages to scripts. Each frame the engine calls DoSendMouseEvents (by name) after the GUI took
// its input; it finds what lies under the pointer in three independent slots (an element of a camera's
// GUI layer, a 3D collider, a 2D collider), compares each with what was there and what was pressed
// before, and sends the game objects concerned these messages (no argument, no receiver required):
//   kPressMessage    the button went down over the object (it becomes the pressed object)
//   kClickMessage    the button went up over the object it went down on (before the release)
//   kReleaseMessage  the button went up after going down on the object, wherever the pointer is
//   kDragMessage     the button is held after going down on the object
//   kEnterMessage    the pointer came over the object
//   kHoverMessage    the pointer is over the object, every frame
//   kLeaveMessage    the pointer left the object
// Main thread only.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Rendering/Camera.h"

namespace VornaEngine
{
class GameObject;

// What one slot found: the object under the pointer and the camera that found it.
struct MouseHitInfo
{
    DORVAN_CLASS(MouseHitInfo)
public:
    GameObject* target;
    Camera* camera;

    // Both the object and the camera are live engine objects.
    bool IsSet() const;
    // Equal objects and equal cameras, by engine-object equality (a destroyed object equals null).
    bool SameAs(const MouseHitInfo& other) const;
    void SendMessage(const char* name) const;
};

class SendMouseEvents : public dorvan::Object
{
    DORVAN_CLASS(SendMouseEvents)
public:
    static constexpr int32_t kSlotCount = 3;
    static constexpr const char* kPressMessage = "OnMousePress";
    static constexpr const char* kClickMessage = "OnMouseClick";
    static constexpr const char* kReleaseMessage = "OnMouseRelease";
    static constexpr const char* kDragMessage = "OnMouseDrag";
    static constexpr const char* kEnterMessage = "OnMouseEnter";
    static constexpr const char* kHoverMessage = "OnMouseHover";
    static constexpr const char* kLeaveMessage = "OnMouseLeave";

    // mouseUsed: the GUI used the mouse this frame, so nothing is hit; skipTargetTextureCameras: cameras
    // that render into a texture find nothing.
    static void DoSendMouseEvents(int32_t mouseUsed, int32_t skipTargetTextureCameras);

    // The slots' records of the previous frame, of the object the button went down on, and of this
    // frame; the one-element 2D result buffer; the camera list, replaced when the camera count changes.
    static dorvan::Array<MouseHitInfo>* s_LastHit;
    static dorvan::Array<MouseHitInfo>* s_MouseDownHit;
    static dorvan::Array<MouseHitInfo>* s_CurrentHit;
    static dorvan::Array<RaycastHit2D>* s_Hits2D;
    static dorvan::Array<Camera*>* s_Cameras;

private:
    static void MakeBuffers();
    static void FindHits(Camera* camera, const Vector3& mousePosition, bool skipTargetTextureCameras);
    static void SendEvents(int32_t slot, const MouseHitInfo& hit);
};

void RegisterMouseEventClasses();
}  // namespace VornaEngine
