/*
 * Turns mouse and touch state into pointer records and drives the press, drag, hover and release
 * events from them. Records live in m_PointerData under their pointer id and last from frame to
 * frame, which makes deltas, click series and drags possible. A caller first refreshes a record
 * through MouseFrame or TouchDataFor, which also raycasts it, then hands it to the press, motion,
 * drag and release steps. PressPointer sets the targets that HandleDragging and ReleasePointer
 * read later, and ReleasePointer clears them. ResetPointers ends hovering, drops the records and
 * clears the selection.
 */
#include "Scripts/UI/InputModules/PointerInputModuleBase.h"

#include "Scripts/Engine/Application/Time.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/EventSystem.h"

#include <cmath>
#include <limits>
#include <string>

namespace VornaEngine::UI
{
namespace
{
// Presses on the same receiver closer together than this count as one series of clicks.
constexpr float kClickSeriesSeconds = 0.3f;

Vector2 MousePositionOfFrame()
{
    const Vector3 position = Input::GetMousePosition();
    return Vector2(position.x, position.y);
}
}  // namespace

MouseFrameState* MouseFrameState::New()
{
    auto* state = dorvan::New<MouseFrameState>();
    state->m_TrackedButtons = dorvan::List<ButtonSlot*>::New();
    return state;
}

bool MouseFrameState::AnyPressNow()
{
    for (int32_t i = 0; i < m_TrackedButtons->Count(); ++i)
        if ((*m_TrackedButtons)[i]->eventData->PressedNow())
            return true;
    return false;
}

bool MouseFrameState::AnyReleaseNow()
{
    for (int32_t i = 0; i < m_TrackedButtons->Count(); ++i)
        if ((*m_TrackedButtons)[i]->eventData->ReleasedNow())
            return true;
    return false;
}

// Finds the slot by linear search and adds one when the button is new, so the result is not null.
// A new slot gets its eventData here, but buttonData is filled in only by StoreButton.
ButtonSlot* MouseFrameState::GetButtonSlot(PointerButton button)
{
    for (int32_t i = 0; i < m_TrackedButtons->Count(); ++i)
        if ((*m_TrackedButtons)[i]->button == button)
            return (*m_TrackedButtons)[i];
    auto* slot = dorvan::New<ButtonSlot>();
    slot->button = button;
    slot->eventData = dorvan::New<ButtonFrameData>();
    m_TrackedButtons->Add(slot);
    return slot;
}

void MouseFrameState::StoreButton(PointerButton button, ButtonFrameState state, PointerEventInfo* data)
{
    ButtonSlot* slot = GetButtonSlot(button);
    slot->eventData->buttonState = state;
    slot->eventData->buttonData = data;
}

void PointerInputModuleBase::Ctor()
{
    InputModuleBase::Ctor();
    m_PointerData = dorvan::Dictionary<int32_t, PointerEventInfo*>::New();
    m_MouseState = MouseFrameState::New();
}

// Returns true only when a record was created by this call. False covers both an existing record
// and a missing one that was not to be created, so a caller passing create as false has to test
// data for null.
bool PointerInputModuleBase::PointerDataFor(int32_t id, PointerEventInfo*& data, bool create)
{
    data = nullptr;
    if (!m_PointerData->TryGetValue(id, data) && create)
    {
        data = PointerEventInfo::New(eventSystem());
        data->pointerId = id;
        m_PointerData->Add(id, data);
        return true;
    }
    return false;
}

PointerEventInfo* PointerInputModuleBase::LastPointerData(int32_t id)
{
    PointerEventInfo* data = nullptr;
    PointerDataFor(id, data, false);
    return data;
}

void PointerInputModuleBase::DropPointerData(PointerEventInfo* data)
{
    m_PointerData->Remove(data->pointerId);
}

// The hit list is a scratch buffer shared through the base class. FirstValidHit returns its hit by
// value, so the list can be emptied straight afterwards and does not hold on to hit objects
// between raycasts.
void PointerInputModuleBase::RaycastPointer(PointerEventInfo* data)
{
    eventSystem()->CollectHits(data, m_RaycastResultCache);
    data->pointerCurrentRaycast = FirstValidHit(m_RaycastResultCache);
    m_RaycastResultCache->Clear();
}

PointerEventInfo* PointerInputModuleBase::TouchDataFor(const Touch& touch, bool& pressed, bool& released)
{
    PointerEventInfo* data = nullptr;
    const bool created = PointerDataFor(touch.m_FingerId, data, true);
    data->Reset();
    // A finger id without a record counts as pressed whatever its phase, so a touch first seen in
    // a later phase still goes through the press steps.
    pressed = created || touch.m_Phase == static_cast<int32_t>(TouchPhase::Began);
    released = touch.m_Phase == static_cast<int32_t>(TouchPhase::Ended) || touch.m_Phase == static_cast<int32_t>(TouchPhase::Canceled);
    if (created)
        data->position = touch.m_Position;
    // The record still holds the previous position here, so the delta must be taken before the
    // position is overwritten. A finger going from (100, 50) to (104, 50) gives (4, 0); a press
    // gives zero, since an older position belongs to an earlier contact.
    data->delta = pressed ? Vector2(0.0f, 0.0f) : touch.m_Position - data->position;
    data->position = touch.m_Position;
    data->button = PointerButton::Left;
    RaycastPointer(data);
    return data;
}

// Carries over only what the buttons of one mouse share: place, movement, scroll, hit and hover.
// Press, click and drag state stays with each record, so one button's drag does not disturb
// another's.
void PointerInputModuleBase::CopyPointerData(PointerEventInfo* from, PointerEventInfo* to)
{
    to->position = from->position;
    to->delta = from->delta;
    to->scrollDelta = from->scrollDelta;
    to->pointerCurrentRaycast = from->pointerCurrentRaycast;
    to->hoverTarget = from->hoverTarget;
}

ButtonFrameState PointerInputModuleBase::MouseButtonState(int32_t button)
{
    const bool down = Input::GetMouseButtonDown(button);
    const bool up = Input::GetMouseButtonUp(button);
    // The combined case must be tested first. A click that begins and ends within one frame would
    // otherwise be reported as a press alone, and its release would be lost.
    if (down && up)
        return ButtonFrameState::PressedAndReleased;
    if (down)
        return ButtonFrameState::Pressed;
    if (up)
        return ButtonFrameState::Released;
    return ButtonFrameState::Unchanged;
}

// Brings the left record up to date, raycasts once, and copies the outcome to the right and middle
// records. The returned object is m_MouseState itself, overwritten on each call, so it describes
// the latest call only.
MouseFrameState* PointerInputModuleBase::MouseFrame(int32_t)
{
    PointerEventInfo* left = nullptr;
    const bool created = PointerDataFor(kMouseLeftId, left, true);
    left->Reset();
    const Vector2 mouse = MousePositionOfFrame();
    // A new record has no earlier position to compare with. Seeding it with the current one makes
    // the first delta zero instead of a jump from the record's initial position.
    if (created)
        left->position = mouse;
    left->delta = mouse - left->position;
    left->position = mouse;
    const Vector3 scroll = Input::GetMouseScrollDelta();
    left->scrollDelta = Vector2(scroll.x, scroll.y);
    left->button = PointerButton::Left;
    RaycastPointer(left);

    PointerEventInfo* right = nullptr;
    PointerDataFor(kMouseRightId, right, true);
    CopyPointerData(left, right);
    right->button = PointerButton::Right;
    PointerEventInfo* middle = nullptr;
    PointerDataFor(kMouseMiddleId, middle, true);
    CopyPointerData(left, middle);
    middle->button = PointerButton::Middle;

    // The numbers are the input system's button indices: 0 left, 1 right, 2 middle. They are
    // separate from the negative ids that key the records.
    m_MouseState->StoreButton(PointerButton::Left, MouseButtonState(0), left);
    m_MouseState->StoreButton(PointerButton::Right, MouseButtonState(1), right);
    m_MouseState->StoreButton(PointerButton::Middle, MouseButtonState(2), middle);
    return m_MouseState;
}

// Squared distance against squared threshold, with the limit included: a threshold of 10 and a
// move of (6, 8) give 100 against 100, and the drag starts.
bool PointerInputModuleBase::DragShouldStart(Vector2 pressPosition, Vector2 currentPosition, float threshold, bool useThreshold)
{
    if (!useThreshold)
        return true;
    return (pressPosition - currentPosition).sqrMagnitude() >= threshold * threshold;
}

void PointerInputModuleBase::HandleMotion(PointerEventInfo* data)
{
    UpdateHoverChain(data, data->pointerCurrentRaycast.gameObject);
}

// Begins a drag once the pointer has gone far enough from pressPoint, then sends a drag event on
// each call with movement. The call that begins the drag goes on to send the first drag event as
// well.
void PointerInputModuleBase::HandleDragging(PointerEventInfo* data)
{
    if (!data->IsMoving())
        return;
    if (VornaEngine::Object::IsAlive(data->dragTarget) && !data->dragging &&
        DragShouldStart(data->pressPoint, data->position, static_cast<float>(eventSystem()->get_dragThresholdPixels()),
                        data->dragThresholdOn))
    {
        EventDispatch::Execute(data->dragTarget, data, &EventDispatch::dragBeginCall);
        data->dragging = true;
    }
    if (data->dragging && VornaEngine::Object::IsAlive(data->dragTarget))
    {
        // The drag has taken over from a different pressed object. That object gets its pointer-up
        // now, and clearing the press target and clickEligible keeps ReleasePointer from sending
        // it a click later. When one object is both, its press stays alive during the drag.
        if (!VornaEngine::Object::OpEquality(data->get_pressTarget(), data->dragTarget))
        {
            EventDispatch::Execute(data->get_pressTarget(), data, &EventDispatch::pointerUpCall);
            data->clickEligible = false;
            data->set_pressTarget(nullptr);
            data->rawPressTarget = nullptr;
        }
        EventDispatch::Execute(data->dragTarget, data, &EventDispatch::dragCall);
    }
}

// Clears the selection unless the press lands on the selected object or on something that resolves
// to it. It does not select the new object; that is left to whoever receives the press.
void PointerInputModuleBase::DeselectOnNewPress(GameObject* current, EventDataBase* eventData)
{
    GameObject* selectable = EventDispatch::FindReceiverObject<ISelectReceiver>(current);
    if (!VornaEngine::Object::OpEquality(selectable, eventSystem()->get_selection()))
        eventSystem()->SelectObject(nullptr, eventData);
}

bool PointerInputModuleBase::IsPointerOverUiObject(int32_t pointerId)
{
    PointerEventInfo* data = LastPointerData(pointerId);
    return data != nullptr && VornaEngine::Object::IsAlive(data->hoverTarget);
}

// Hover is ended for each record before the records go, because hoverTarget is the only note of
// who is still owed an exit event.
void PointerInputModuleBase::ResetPointers()
{
    EventDataBase* baseData = SharedBaseData();
    dorvan::List<PointerEventInfo*>* records = dorvan::List<PointerEventInfo*>::New();
    // UpdateHoverChain runs receivers' code, so the records are copied to a list first and the
    // dictionary is not being walked while that code runs.
    m_PointerData->ForEach([&](int32_t, PointerEventInfo* data) { records->Add(data); });
    for (int32_t i = 0; i < records->Count(); ++i)
        UpdateHoverChain((*records)[i], nullptr);
    m_PointerData->Clear();
    eventSystem()->SelectObject(nullptr, baseData);
}

// Starts a press: resets the click and drag state, notifies the receivers, and notes the targets
// for the later steps. It relies on pointerCurrentRaycast and position being current for this
// frame.
void PointerInputModuleBase::PressPointer(PointerEventInfo* data, bool touch)
{
    GameObject* hit = data->pointerCurrentRaycast.gameObject;
    data->clickEligible = true;
    data->delta = Vector2(0.0f, 0.0f);
    data->dragging = false;
    // Set before events go out, so a receiver that switches the threshold off during this press
    // keeps its choice when HandleDragging reads it.
    data->dragThresholdOn = true;
    data->pressPoint = data->position;
    data->pointerPressRaycast = data->pointerCurrentRaycast;
    // Comes before pointer-down, so that a receiver selecting itself in response to the press is
    // not deselected again.
    DeselectOnNewPress(hit, data);
    if (touch && !VornaEngine::Object::OpEquality(data->hoverTarget, hit))
    {
        UpdateHoverChain(data, hit);
        data->hoverTarget = hit;
    }
    GameObject* pressed = EventDispatch::ExecuteUpHierarchy(hit, data, &EventDispatch::pointerDownCall);
    // An object may handle clicks without handling pointer-down. Taking the click receiver as the
    // press target lets ReleasePointer match it and send the click.
    if (pressed == nullptr)
        pressed = EventDispatch::FindReceiverObject<IPointerClickReceiver>(hit);
    const float now = Time::GetUnscaledTime();
    if (VornaEngine::Object::OpEquality(pressed, data->previousPressTarget))
    {
        // Both times are floats: an interval of exactly 0.3 s on the clock can come out a rounding step
        // short of it, which must not count as a quicker press.
        const float rounding = 2.0f * (std::nextafter(now, std::numeric_limits<float>::infinity()) - now);
        // Presses at 10.0 s and 10.2 s on the same object are 0.2 s apart, so a count of 1 becomes
        // 2; a press at 10.6 s starts again at 1. Near 1000 s neighbouring floats lie about
        // 0.00006 apart, so the limit there drops to about 0.29988.
        data->clickCount = now - data->lastClickTime < kClickSeriesSeconds - rounding ? data->clickCount + 1 : 1;
        data->lastClickTime = now;
    }
    else
        data->clickCount = 1;
    data->set_pressTarget(pressed);
    data->rawPressTarget = hit;
    data->lastClickTime = now;
    data->dragTarget = EventDispatch::FindReceiverObject<IDragReceiver>(hit);
    // Drag-prepare goes out at the press itself, before any movement; drag-begin waits for the
    // threshold in HandleDragging.
    if (VornaEngine::Object::IsAlive(data->dragTarget))
        EventDispatch::Execute(data->dragTarget, data, &EventDispatch::dragPrepareCall);
}

// Ends a press in a fixed order: pointer-up, then click or drop, then drag-end. The targets are
// cleared only after the events that need them.
void PointerInputModuleBase::ReleasePointer(PointerEventInfo* data, bool touch)
{
    GameObject* hit = data->pointerCurrentRaycast.gameObject;
    EventDispatch::Execute(data->get_pressTarget(), data, &EventDispatch::pointerUpCall);
    GameObject* clickReceiver = EventDispatch::FindReceiverObject<IPointerClickReceiver>(hit);
    // A click needs the release to resolve to the same object as the press. Pressing one button
    // and letting go over another therefore sends no click.
    if (VornaEngine::Object::OpEquality(data->get_pressTarget(), clickReceiver) && data->clickEligible)
        EventDispatch::Execute(data->get_pressTarget(), data, &EventDispatch::pointerClickCall);
    else if (VornaEngine::Object::IsAlive(data->dragTarget))
        EventDispatch::ExecuteUpHierarchy(hit, data, &EventDispatch::dropCall);
    data->clickEligible = false;
    data->set_pressTarget(nullptr);
    data->rawPressTarget = nullptr;
    // Tests dragging as well, so drag-end is sent only to a target that was given drag-begin.
    if (VornaEngine::Object::IsAlive(data->dragTarget) && data->dragging)
        EventDispatch::Execute(data->dragTarget, data, &EventDispatch::dragEndCall);
    data->dragging = false;
    data->dragTarget = nullptr;
    if (!touch)
    {
        // Objects that ignored the pointer during the press receive enter now.
        if (!VornaEngine::Object::OpEquality(hit, data->hoverTarget))
        {
            // Going through null leaves no common root, so the exit events run up the whole old
            // chain and the enter events up the whole new one. A single call with hit would skip
            // the ancestors both share.
            UpdateHoverChain(data, nullptr);
            UpdateHoverChain(data, hit);
        }
    }
    else
    {
        // A lifted finger hovers over nothing, so the record is left without a hover target
        // instead of moving on to the object under the release.
        EventDispatch::ExecuteUpHierarchy(data->hoverTarget, data, &EventDispatch::pointerExitCall);
        data->hoverTarget = nullptr;
    }
}

dorvan::String* PointerInputModuleBase::ToString()
{
    std::string text = "<b>Pointer Input Module of type: </b>" + GetClass()->FullName() + "\n";
    m_PointerData->ForEach([&](int32_t id, PointerEventInfo* data) {
        if (data == nullptr)
            return;
        text += "<B>Pointer:</b> " + std::to_string(id) + "\n" + dorvan::ToUtf8(data->ToString()) + "\n";
    });
    return dorvan::NewStringUtf8(text);
}

DORVAN_DEFINE_CLASS(ButtonFrameData, "VornaEngine.UI", "ButtonFrameData", kUIAssemblyName, dorvan::Object)
{
    c.Field("buttonState", &ButtonFrameData::buttonState);
    c.Field("buttonData", &ButtonFrameData::buttonData);
}

DORVAN_DEFINE_CLASS(ButtonSlot, "VornaEngine.UI", "ButtonSlot", kUIAssemblyName, dorvan::Object)
{
    c.Field("button", &ButtonSlot::button, dorvan::kFieldPrivate);
    c.Field("eventData", &ButtonSlot::eventData, dorvan::kFieldPrivate);
}

DORVAN_DEFINE_CLASS(MouseFrameState, "VornaEngine.UI", "MouseFrameState", kUIAssemblyName, dorvan::Object)
{
    c.Field("m_TrackedButtons", &MouseFrameState::m_TrackedButtons, dorvan::kFieldPrivate);
}

DORVAN_DEFINE_CLASS(PointerInputModuleBase, "VornaEngine.UI", "PointerInputModuleBase", kUIAssemblyName, InputModuleBase)
{
    c.Flags(dorvan::kTypeAbstract);
    c.Field("m_PointerData", &PointerInputModuleBase::m_PointerData, dorvan::kFieldFamily);
    c.Field("m_MouseState", &PointerInputModuleBase::m_MouseState, dorvan::kFieldPrivate);
}
}  // namespace VornaEngine::UI

// The numbers repeat the values of the C++ enum, so a change to one has to be made in the other.
DORVAN_DEFINE_ENUM(VornaEngine::UI::ButtonFrameState, "VornaEngine.UI", "ButtonFrameState", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("Pressed", 0, dorvan::kFieldPublic);
    c.Constant("Released", 1, dorvan::kFieldPublic);
    c.Constant("PressedAndReleased", 2, dorvan::kFieldPublic);
    c.Constant("Unchanged", 3, dorvan::kFieldPublic);
}
