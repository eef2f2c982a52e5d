/*
 * Works out what the pointer is over and turns the change since the previous frame into script
 * messages. DoSendMouseEvents refreshes the camera list, empties the current slots, lets FindHits
 * fill them camera by camera, and then has SendEvents compare each slot with the stored hover and
 * press records. Those records live in static arrays that carry state from one frame to the next,
 * so the buffers must exist before anything else runs and the hover record is overwritten only
 * after its messages are sent.
 */
#include "Scripts/Engine/Input/SendMouseEvents.h"

#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Rendering/RenderTexture.h"

#include <cmath>
#include <limits>

namespace VornaEngine
{
namespace
{
// Layer 2 is never hit by the pointer.
constexpr int32_t kIgnoredLayerBit = 1 << 2;
// The clear flags that paint the whole view (sky box, solid colour): a camera with them hides what a
// camera drawn before it found, even when it finds nothing itself.
bool ClearsEarlierHits(int32_t clearFlags)
{
    // With other flags, such as 3, a miss leaves the slot as an earlier camera filled it.
    return clearFlags == 1 || clearFlags == 2;
}

MouseHitInfo NoHit()
{
    return MouseHitInfo{nullptr, nullptr};
}
}  // namespace

// Tested before messages are sent. A stored record whose object or camera was destroyed since the
// last frame counts as empty without having been cleared.
bool MouseHitInfo::IsSet() const
{
    return VornaEngine::Object::IsAlive(target) && VornaEngine::Object::IsAlive(camera);
}

bool MouseHitInfo::SameAs(const MouseHitInfo& other) const
{
    // Two empty records are the same, so a slot that stays empty is treated as unchanged and sends
    // nothing.
    return VornaEngine::Object::OpEquality(target, other.target) && VornaEngine::Object::OpEquality(camera, other.camera);
}

void MouseHitInfo::SendMessage(const char* name) const
{
    dorvan::NullCheck(target)->SendMessage(dorvan::NewStringUtf8(name), nullptr,
                                           SendMessageOptions::DontRequireReceiver);
}

dorvan::Array<MouseHitInfo>* SendMouseEvents::s_LastHit = nullptr;
dorvan::Array<MouseHitInfo>* SendMouseEvents::s_MouseDownHit = nullptr;
dorvan::Array<MouseHitInfo>* SendMouseEvents::s_CurrentHit = nullptr;
dorvan::Array<RaycastHit2D>* SendMouseEvents::s_Hits2D = nullptr;
dorvan::Array<Camera*>* SendMouseEvents::s_Cameras = nullptr;

void SendMouseEvents::MakeBuffers()
{
    // The four fixed-size arrays are made together, so the first stands for them all. The camera
    // list is left out because its length follows the camera count.
    if (s_LastHit != nullptr)
        return;
    s_LastHit = dorvan::NewArrayOf<MouseHitInfo>(kSlotCount);
    s_MouseDownHit = dorvan::NewArrayOf<MouseHitInfo>(kSlotCount);
    s_CurrentHit = dorvan::NewArrayOf<MouseHitInfo>(kSlotCount);
    s_Hits2D = dorvan::NewArrayOf<RaycastHit2D>(1);
}

void SendMouseEvents::DoSendMouseEvents(int32_t mouseUsed, int32_t skipTargetTextureCameras)
{
    MakeBuffers();
    const Vector3 mousePosition = Input::GetMousePosition();

    const int32_t cameraCount = Camera::GetAllCamerasCount();
    if (s_Cameras == nullptr || int32_t(s_Cameras->Length()) != cameraCount)
        s_Cameras = dorvan::NewArrayOf<Camera*>(size_t(cameraCount));
    const int32_t filled = Camera::GetAllCameras(s_Cameras);

    // FindHits does not write a slot on every path, so without this reset a hit from the previous
    // frame would survive when no camera finds anything.
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        (*s_CurrentHit)[slot] = NoHit();

    // In array order (screen cameras by depth, then those with a target texture): a later camera
    // overrides what an earlier one found.
    if (mouseUsed == 0)
        for (int32_t index = 0; index < filled; ++index)
            FindHits((*s_Cameras)[index], mousePosition, skipTargetTextureCameras != 0);

    // Runs even when the GUI used the mouse. The slots are then empty, so a hovered object gets
    // its leave message, and a pressed one still gets drag or release but no click.
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        SendEvents(slot, (*s_CurrentHit)[slot]);
}

void SendMouseEvents::FindHits(Camera* camera, const Vector3& mousePosition, bool skipTargetTextureCameras)
{
    if (!VornaEngine::Object::IsAlive(camera))
        return;
    if (skipTargetTextureCameras && VornaEngine::Object::IsAlive(camera->GetTargetTexture()))
        return;
    // A camera whose rectangle misses the pointer returns before its clear flags are looked at, so
    // it never hides an earlier camera's hit.
    if (!camera->GetPixelRect().Contains(Vector2(mousePosition.x, mousePosition.y)))
        return;

    // A camera with a live GUI layer overwrites slot 0 whether or not it hits, whatever its clear
    // flags. This comes before the event mask test, so a mask of 0 turns off the two collider
    // slots only.
    if (GUILayer* layer = camera->GetComponent<GUILayer>(); VornaEngine::Object::IsAlive(layer))
    {
        GUIElement* element = layer->HitTest(mousePosition);
        (*s_CurrentHit)[0] = VornaEngine::Object::IsAlive(element) ? MouseHitInfo{element->GetGameObject(), camera} : NoHit();
    }

    if (camera->GetEventMask() == 0)
        return;

    const Ray ray = camera->ScreenPointToRay(mousePosition);
    // The clip depth is divided by the ray's z to get a length along the ray: near 1, far 101 and
    // z -0.5 give 100 / -0.5 = -200, made 200 by fabs. A z close to 0 takes infinity instead of
    // the division.
    const float directionZ = ray.direction.z;
    const float distance =
        Mathf::Approximately(0.0f, directionZ)
            ? std::numeric_limits<float>::infinity()
            : std::fabs((camera->GetFarClipPlane() - camera->GetNearClipPlane()) / directionZ);
    // A layer must pass both camera masks and not be the ignored one: culling 0b0111 and events
    // 0b0110 leave 0b0110, and dropping bit 2 leaves 0b0010, layer 1 alone.
    const int32_t layerMask = camera->GetCullingMask() & camera->GetEventMask() & ~kIgnoredLayerBit;
    const bool clearsEarlierHits = ClearsEarlierHits(camera->GetClearFlags());

    RaycastHit hit{};
    if (Physics::Raycast(ray, hit, distance + 1.0f, layerMask))
    {
        Rigidbody* body = hit.GetRigidbody();
        // The body's object is preferred over the collider's, so several colliders on one body act
        // as one target and moving between them sends no leave or enter.
        GameObject* target = VornaEngine::Object::IsAlive(body) ? body->GetGameObject() : hit.GetCollider()->GetGameObject();
        (*s_CurrentHit)[1] = MouseHitInfo{target, camera};
    }
    else if (clearsEarlierHits)
    {
        (*s_CurrentHit)[1] = NoHit();
    }

    // The buffer holds one element, so a result of 1 means that element 0 was filled by this
    // query. The next camera reuses the buffer, which is why the target is taken out at once.
    if (Physics2D::GetRayIntersectionNonAlloc(ray, s_Hits2D, distance, layerMask) == 1)
    {
        const RaycastHit2D& hit2D = (*s_Hits2D)[0];
        Rigidbody2D* body = hit2D.GetRigidbody();
        GameObject* target =
            VornaEngine::Object::IsAlive(body) ? body->GetGameObject() : dorvan::NullCheck(hit2D.GetCollider())->GetGameObject();
        (*s_CurrentHit)[2] = MouseHitInfo{target, camera};
    }
    else if (clearsEarlierHits)
    {
        (*s_CurrentHit)[2] = NoHit();
    }
}

// Button messages go out before hover messages: an object that the pointer reaches and presses in
// the same frame gets press, then enter, then hover.
void SendMouseEvents::SendEvents(int32_t slot, const MouseHitInfo& hit)
{
    const bool pressedThisFrame = Input::GetMouseButtonDown(0);
    const bool held = Input::GetMouseButton(0);
    // References into the static arrays, so assigning to them below is what the next frame sees.
    MouseHitInfo& pressed = (*s_MouseDownHit)[slot];
    MouseHitInfo& last = (*s_LastHit)[slot];

    if (pressedThisFrame)
    {
        // A press over nothing stores nothing. With no press on record, moving onto an object
        // while the button is held sends it neither drag nor click.
        if (hit.IsSet())
        {
            pressed = hit;
            pressed.SendMessage(kPressMessage);
        }
    }
    else if (!held)
    {
        if (pressed.IsSet())
        {
            // The camera must match too: an object pressed through one camera and released through
            // another gets the release without a click.
            if (hit.SameAs(pressed))
                pressed.SendMessage(kClickMessage);
            pressed.SendMessage(kReleaseMessage);
            // This branch is entered on every frame with the button up, so emptying the record is
            // what keeps the release from being sent again.
            pressed = NoHit();
        }
    }
    else if (pressed.IsSet())
    {
        pressed.SendMessage(kDragMessage);
    }

    if (hit.SameAs(last))
    {
        if (hit.IsSet())
            hit.SendMessage(kHoverMessage);
    }
    else
    {
        // On a move from object A to object B, A gets leave, then B gets enter and hover. A is
        // checked first because it may have been destroyed since it was recorded.
        if (last.IsSet())
            last.SendMessage(kLeaveMessage);
        if (hit.IsSet())
        {
            hit.SendMessage(kEnterMessage);
            hit.SendMessage(kHoverMessage);
        }
    }
    last = hit;
}

DORVAN_DEFINE_VALUE_TYPE(MouseHitInfo, "VornaEngine", "SendMouseEvents.HitInfo", kEngineAssemblyName)
{
    c.Field("target", &MouseHitInfo::target);
    c.Field("camera", &MouseHitInfo::camera);
}

DORVAN_DEFINE_CLASS(SendMouseEvents, "VornaEngine", "SendMouseEvents", kEngineAssemblyName, dorvan::Object)
{
    c.StaticField("m_LastHit", &SendMouseEvents::s_LastHit, dorvan::kFieldPrivate);
    c.StaticField("m_MouseDownHit", &SendMouseEvents::s_MouseDownHit, dorvan::kFieldPrivate);
    c.StaticField("m_CurrentHit", &SendMouseEvents::s_CurrentHit, dorvan::kFieldPrivate);
    c.StaticField("m_Hits2D", &SendMouseEvents::s_Hits2D, dorvan::kFieldPrivate);
    c.StaticField("m_Cameras", &SendMouseEvents::s_Cameras, dorvan::kFieldPrivate);
    // The engine finds the method by this string, so it has to stay the same even if the C++
    // method is renamed.
    c.Method<&SendMouseEvents::DoSendMouseEvents>("DoSendMouseEvents");
}

void RegisterMouseEventClasses()
{
    dorvan::RegisterClasses({&MouseHitInfo::StaticClass, &SendMouseEvents::StaticClass});
}
}  // namespace VornaEngine
