/*
 * Drives the UI from keyboard or gamepad axes and buttons together with the mouse. Tick records
 * mouse positions so that WantsActivation can notice movement, BeginUse settles the selection, and
 * EndUse resets the pointers. Process first updates the selected object, then tries a move and
 * after it submit or cancel, stopping at the first step that reports its event as used, and
 * finally handles the mouse in any case. The navigation steps share the base class's event
 * objects, so each reads used() before the next step resets them.
 */
#include "Scripts/UI/InputModules/StandaloneInputModule.h"

#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/EventSystem.h"

namespace VornaEngine::UI
{
namespace
{
Vector2 MousePositionOfStandalone()
{
    const Vector3 position = Input::GetMousePosition();
    return Vector2(position.x, position.y);
}
}  // namespace

void StandaloneInputModule::Ctor()
{
    PointerInputModuleBase::Ctor();
    // The input manager's own axis names.
    horizontalAxisName = dorvan::NewStringUtf8("Horizontal");
    verticalAxisName = dorvan::NewStringUtf8("Vertical");
    submitButtonName = dorvan::NewStringUtf8("Submit");
    cancelButtonName = dorvan::NewStringUtf8("Cancel");
    movesPerSecond = 10.0f;
}

// Shifts the current position into the last one before reading anew. WantsActivation compares the
// two, so it sees the movement between the latest two ticks.
void StandaloneInputModule::Tick()
{
    m_LastMousePosition = m_MousePosition;
    m_MousePosition = MousePositionOfStandalone();
}

bool StandaloneInputModule::IsSupportedHere()
{
    return get_activeOnMobile() || Input::GetMousePresent();
}

// Any one sign of use is enough: submit, cancel, a non-zero axis, mouse movement or a left press.
// The right and middle buttons do not count on their own.
bool StandaloneInputModule::WantsActivation()
{
    if (!PointerInputModuleBase::WantsActivation())
        return false;
    bool wants = Input::GetButtonDown(submitButtonName);
    wants |= Input::GetButtonDown(cancelButtonName);
    wants |= !Mathf::Approximately(Input::GetAxisRaw(horizontalAxisName), 0.0f);
    wants |= !Mathf::Approximately(Input::GetAxisRaw(verticalAxisName), 0.0f);
    wants |= (m_MousePosition - m_LastMousePosition).sqrMagnitude() > 0.0f;
    wants |= Input::GetMouseButtonDown(0);
    return wants;
}

void StandaloneInputModule::BeginUse()
{
    PointerInputModuleBase::BeginUse();
    // Both positions start out equal, so movement from before activation leaves no difference
    // between them.
    m_MousePosition = MousePositionOfStandalone();
    m_LastMousePosition = m_MousePosition;
    GameObject* toSelect = eventSystem()->get_selection();
    // A live selection is kept; the initial selection stands in only when there is none or its
    // object is gone.
    if (!Object::IsAlive(toSelect))
        toSelect = eventSystem()->get_initialSelection();
    eventSystem()->SelectObject(toSelect, SharedBaseData());
}

void StandaloneInputModule::EndUse()
{
    ResetPointers();
}

void StandaloneInputModule::Process()
{
    // Runs even when navigation events are off, since the selected object may need its update
    // regardless. If it uses the event, move and submit are skipped for this frame.
    bool used = TickSelection();
    if (eventSystem()->get_navigationEventsOn())
    {
        if (!used)
            used = SendMoveToSelection();
        if (!used)
            SendSubmitToSelection();
    }
    HandleMouse();
}

bool StandaloneInputModule::TickSelection()
{
    GameObject* selected = eventSystem()->get_selection();
    if (selected == nullptr)
        return false;
    EventDataBase* data = SharedBaseData();
    EventDispatch::Execute(selected, data, &EventDispatch::updateSelectedCall);
    return data->used();
}

// Sends at most one move per call and repeats a held direction at a limited rate. The event goes
// to the selected object, and the result tells Process whether to go on to submit.
bool StandaloneInputModule::SendMoveToSelection()
{
    const float now = Time::GetUnscaledTime();
    if (!MoveAllowedNow(now))
        return false;
    const Vector2 move = RawMove();
    AxisEventInfo* data = AxisDataFor(move.x, move.y, 0.6f);
    // This tests the raw amount, not the direction. An axis at 0.3 lies inside the 0.6 dead zone,
    // so moveDir is None, yet the event is still sent with moveAmount 0.3.
    if (!Mathf::Approximately(data->moveAmount.x, 0.0f) || !Mathf::Approximately(data->moveAmount.y, 0.0f))
        EventDispatch::Execute(eventSystem()->get_selection(), data, &EventDispatch::moveCall);
    // With 10 moves per second the wait is 0.1 s: after a move at 5.0 s, a held axis is let
    // through again once the clock passes 5.1 s.
    m_NextAction = now + 1.0f / movesPerSecond;
    return data->used();
}

// A fresh press of either axis passes at once; the timer holds back only input that was already
// down.
bool StandaloneInputModule::MoveAllowedNow(float now)
{
    return Input::GetButtonDown(horizontalAxisName) || Input::GetButtonDown(verticalAxisName) || now > m_NextAction;
}

Vector2 StandaloneInputModule::RawMove()
{
    Vector2 move(Input::GetAxisRaw(horizontalAxisName), Input::GetAxisRaw(verticalAxisName));
    // On the frame of a press the axis may not have reached its full value. Snapping by sign turns
    // 0.2 into 1, which clears the dead zone at once; an axis reading exactly 0 stays 0.
    if (Input::GetButtonDown(horizontalAxisName))
    {
        if (move.x < 0.0f)
            move.x = -1.0f;
        if (move.x > 0.0f)
            move.x = 1.0f;
    }
    if (Input::GetButtonDown(verticalAxisName))
    {
        if (move.y < 0.0f)
            move.y = -1.0f;
        if (move.y > 0.0f)
            move.y = 1.0f;
    }
    return move;
}

// Submit and cancel are tested separately, so both can go out in one frame, carried by the same
// event object. A use by either one shows in the result.
bool StandaloneInputModule::SendSubmitToSelection()
{
    GameObject* selected = eventSystem()->get_selection();
    if (selected == nullptr)
        return false;
    EventDataBase* data = SharedBaseData();
    if (Input::GetButtonDown(submitButtonName))
        EventDispatch::Execute(selected, data, &EventDispatch::submitCall);
    if (Input::GetButtonDown(cancelButtonName))
        EventDispatch::Execute(selected, data, &EventDispatch::cancelCall);
    return data->used();
}

bool StandaloneInputModule::MouseWanted(bool pressed, bool released, PointerEventInfo* data)
{
    return pressed || released || data->IsMoving() || data->HasScroll();
}

void StandaloneInputModule::HandleMouse(int32_t id)
{
    // Refreshes the records before the check below, so positions and deltas stay current on frames
    // where nothing is sent.
    MouseFrameState* state = MouseFrame(id);
    const bool pressed = state->AnyPressNow();
    const bool released = state->AnyReleaseNow();
    ButtonFrameData* left = state->GetButtonSlot(PointerButton::Left)->eventData;
    // On an idle frame hover is not updated either: an object that slides under a resting pointer
    // gets its enter event only once the mouse moves, scrolls or has a button change.
    if (!MouseWanted(pressed, released, left->buttonData))
        return;
    HandleMouseButton(left);
    // Only the left record drives hover. The right and middle records are copies of the same
    // pointer, and moving them too would send enter and exit again for each button.
    HandleMotion(left->buttonData);
    HandleDragging(left->buttonData);
    ButtonFrameData* right = state->GetButtonSlot(PointerButton::Right)->eventData;
    HandleMouseButton(right);
    HandleDragging(right->buttonData);
    ButtonFrameData* middle = state->GetButtonSlot(PointerButton::Middle)->eventData;
    HandleMouseButton(middle);
    HandleDragging(middle->buttonData);
    PointerEventInfo* leftData = left->buttonData;
    // Scroll was read into the left record, so it is sent once, from there, starting at the
    // nearest scroll receiver found from the object under the pointer.
    if (!Mathf::Approximately(leftData->scrollDelta.sqrMagnitude(), 0.0f))
    {
        GameObject* scrollTarget = EventDispatch::FindReceiverObject<IScrollReceiver>(leftData->pointerCurrentRaycast.gameObject);
        EventDispatch::ExecuteUpHierarchy(scrollTarget, leftData, &EventDispatch::scrollCall);
    }
}

// Press comes before release, so a button that did both in one frame gets a complete press and
// click. The second argument selects the mouse variant of the hover steps.
void StandaloneInputModule::HandleMouseButton(ButtonFrameData* data)
{
    if (data->PressedNow())
        PressPointer(data->buttonData, false);
    if (data->ReleasedNow())
        ReleasePointer(data->buttonData, false);
}

DORVAN_DEFINE_CLASS(StandaloneInputModule, "VornaEngine.UI", "StandaloneInputModule", kUIAssemblyName, PointerInputModuleBase)
{
    c.Field("m_NextAction", &StandaloneInputModule::m_NextAction, dorvan::kFieldPrivate);
    c.Field("m_LastMousePosition", &StandaloneInputModule::m_LastMousePosition, dorvan::kFieldPrivate);
    c.Field("m_MousePosition", &StandaloneInputModule::m_MousePosition, dorvan::kFieldPrivate);
    // The quoted names are independent of the C++ identifiers, so renaming a member does not
    // change them. FormerName registers a further name for the same field.
    c.Field("horizontalAxisName", &StandaloneInputModule::horizontalAxisName, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("m_HorizontalAxis");
    c.Field("verticalAxisName", &StandaloneInputModule::verticalAxisName, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("m_VerticalAxis");
    c.Field("submitButtonName", &StandaloneInputModule::submitButtonName, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("m_SubmitButton");
    c.Field("cancelButtonName", &StandaloneInputModule::cancelButtonName, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("m_CancelButton");
    c.Field("movesPerSecond", &StandaloneInputModule::movesPerSecond, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("m_InputActionsPerSecond");
    c.Field("activeOnMobile", &StandaloneInputModule::activeOnMobile, dorvan::kFieldPrivate)
        .Attribute<SerializeField>().FormerName("m_AllowActivationOnMobileDevice");
    c.Constructor<&StandaloneInputModule::Ctor>();
}
}  // namespace VornaEngine::UI
