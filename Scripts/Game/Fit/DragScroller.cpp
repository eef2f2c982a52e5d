/*
 * Turns a held pointer into scrolling: each frame Update decides whether a drag is in progress and
 * hands the answer and the pointer position to Step, which does the moving. Step carries the drag
 * from frame to frame in lastPointer, where a negative x means that no drag is under way. Start
 * has to run first, because it sets the limits and finds the object that Step moves along.
 */
#include "Scripts/Game/Fit/DragScroller.h"

#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Kit/Input/UICamera.h"

#include <cstring>

namespace FarmGame
{
using VornaEngine::Vector2;
using VornaEngine::Vector3;

namespace
{
Vector2 PointerPosition()
{
    const Vector3 mouse = VornaEngine::Input::GetMousePosition();
    return Vector2(mouse.x, mouse.y);
}
}  // namespace

void DragScroller::Ctor()
{
    ScriptBehaviour::Ctor();
    maxY = Literals::kScrollMaxY;
    idlePointer = Vector2(-1.0f, -1.0f);
}

void DragScroller::Start()
{
    maxY = Literals::kScrollMaxY;
    // A limit of 0 pins the anchor's x at 0, so the scene scrolls only vertically unless maxX is
    // raised after Start.
    maxX = 0.0f;
    idlePointer = Vector2(-1.0f, -1.0f);
    lastPointer = PointerPosition();
    currentPointer = lastPointer;
    VornaEngine::GameObject* followed =
        VornaEngine::GameObject::FindGameObjectWithTag(dorvan::NewStringUtf8(Literals::kFollowerTag));
    follower = dorvan::NullCheck(followed)->GetTransform();
}

bool DragScroller::IsReady()
{
    return VornaEngine::Object::IsAlive(follower) && VornaEngine::Object::IsAlive(GetGameObject());
}

void DragScroller::Update()
{
    VornaEngine::GameObject* hit = Kiru::UICamera::hitObject;
    // The liveness test comes before GetName because there may be no object under the pointer.
    const bool dragging = VornaEngine::Input::GetMouseButton(0) && VornaEngine::Object::IsAlive(hit) &&
                          dorvan::ToUtf8(hit->GetName()) == Literals::kDragSurfaceName;
    Step(dragging, dragging ? PointerPosition() : Vector2());
}

void DragScroller::Step(bool dragging, Vector2 pointer)
{
    if (!dragging)
    {
        // Forgetting the last position keeps the next press from jumping by the distance between
        // the two drags.
        if (lastPointer.x >= 0.0f)
            lastPointer = idlePointer;
        return;
    }
    currentPointer = pointer;
    // The first frame of a drag only records where it began.
    if (lastPointer.x < 0.0f)
    {
        lastPointer = currentPointer;
        return;
    }
    const Vector2 movement(lastPointer.x - currentPointer.x, lastPointer.y - currentPointer.y);
    delta = movement;
    // Stored before the dead-zone test, so a small movement is dropped rather than added to the
    // next one.
    lastPointer = currentPointer;
    const float zone = Literals::kScrollDeadZone;
    if (movement.x > -zone && movement.x < zone && movement.y > -zone && movement.y < zone)
        return;
    // For a pointer going down from y 200 to 190, movement.y is 10 and the anchor rises by 13.
    delta = Vector2(movement.x * Literals::kScrollFactor, movement.y * Literals::kScrollFactor);
    VornaEngine::Transform* transform = GetTransform();
    const Vector3 local = transform->GetLocalPosition();
    Vector3 moved(local.x + delta.x, local.y + delta.y, 0.0f);
    transform->SetLocalPosition(moved);
    // Each correction is stored back in moved, so the y limits below keep the corrected x.
    if (moved.x < -maxX)
        transform->SetLocalPosition(moved = Vector3(-maxX, moved.y, 0.0f));
    if (moved.x > maxX)
        transform->SetLocalPosition(moved = Vector3(maxX, moved.y, 0.0f));
    if (moved.y < -maxY)
        transform->SetLocalPosition(moved = Vector3(moved.x, -maxY, 0.0f));
    if (moved.y > maxY)
        transform->SetLocalPosition(moved = Vector3(moved.x, maxY, 0.0f));
    if (VornaEngine::Object::IsAlive(follower))
        follower->SetPosition(transform->GetPosition());
}

DORVAN_DEFINE_CLASS(DragScroller, "", "DragScroller", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&DragScroller::Ctor>();
    c.Field("delta", &DragScroller::delta);
    c.Field("maxY", &DragScroller::maxY);
    c.Field("maxX", &DragScroller::maxX);
    c.Field("follower", &DragScroller::follower);
    c.Field("lastPointer", &DragScroller::lastPointer);
    c.Field("currentPointer", &DragScroller::currentPointer);
    c.Field("idlePointer", &DragScroller::idlePointer);
    c.Method<&DragScroller::Start>("Start");
    c.Method<&DragScroller::Update>("Update");
    c.Method<&DragScroller::IsReady>("IsReady");
}
}  // namespace FarmGame
