/*
 * Turns touches into pointer presses, motion and drags, or does the same with the left mouse
 * button when the platform reports no touch support. Tick keeps the current and previous mouse
 * positions, whose difference WantsActivation uses to notice movement. Process then picks one of
 * the two sources each time it runs, and both feed the same press handling before any motion or
 * drag. Pointer data for a real touch lives until the release has been handled.
 */
#include "Scripts/UI/InputModules/TouchInputModule.h"

#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/EventSystem.h"

#include <string>

namespace VornaEngine::UI
{
namespace
{
Vector2 MousePositionOfTouchModule()
{
    const Vector3 position = Input::GetMousePosition();
    return Vector2(position.x, position.y);
}
}  // namespace

void TouchInputModule::Ctor()
{
    PointerInputModuleBase::Ctor();
}

void TouchInputModule::Tick()
{
    // The old position is saved before the new one is read; in the other order the two would be
    // equal and WantsActivation would see no movement.
    m_LastMousePosition = m_MousePosition;
    m_MousePosition = MousePositionOfTouchModule();
}

bool TouchInputModule::IsSupportedHere()
{
    return get_activeOnDesktop() || Input::GetTouchSupported();
}

bool TouchInputModule::SimulatesTouch()
{
    return !Input::GetTouchSupported();
}

bool TouchInputModule::WantsActivation()
{
    if (!PointerInputModuleBase::WantsActivation())
        return false;
    if (SimulatesTouch())
    {
        // Either a press or any movement is enough. Going from (10, 10) to (13, 14) gives a
        // squared length of 25, and comparing with zero needs no square root.
        bool wants = Input::GetMouseButtonDown(0);
        wants |= (m_MousePosition - m_LastMousePosition).sqrMagnitude() > 0.0f;
        return wants;
    }
    const int32_t count = Input::GetTouchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t phase = Input::GetTouch(i).m_Phase;
        // One touch in these phases is enough; touches in other phases do not activate the module.
        if (phase == static_cast<int32_t>(TouchPhase::Began) || phase == static_cast<int32_t>(TouchPhase::Moved) ||
            phase == static_cast<int32_t>(TouchPhase::Stationary))
            return true;
    }
    return false;
}

void TouchInputModule::EndUse()
{
    ResetPointers();
}

void TouchInputModule::Process()
{
    if (SimulatesTouch())
        HandleSimulatedTouch();
    else
        HandleTouches();
}

void TouchInputModule::HandleSimulatedTouch()
{
    MouseFrameState* state = MouseFrame();
    ButtonFrameData* left = state->GetButtonSlot(PointerButton::Left)->eventData;
    // On the frame of the press the delta is cleared, so mouse travel from before the press is not
    // taken as movement of the touch.
    if (left->PressedNow())
        left->buttonData->delta = Vector2(0.0f, 0.0f);
    HandleTouchPress(left->buttonData, left->PressedNow(), left->ReleasedNow());
    // On the release frame the button is no longer held, so motion and dragging are skipped.
    if (Input::GetMouseButton(0))
    {
        HandleMotion(left->buttonData);
        HandleDragging(left->buttonData);
    }
}

void TouchInputModule::HandleTouches()
{
    const int32_t count = Input::GetTouchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const Touch touch = Input::GetTouch(i);
        bool pressed = false;
        bool released = false;
        PointerEventInfo* data = TouchDataFor(touch, pressed, released);
        HandleTouchPress(data, pressed, released);
        // A released touch gets no motion or drag; its data is dropped only after HandleTouchPress
        // has used it for the release.
        if (!released)
        {
            HandleMotion(data);
            HandleDragging(data);
        }
        else
            DropPointerData(data);
    }
}

void TouchInputModule::HandleTouchPress(PointerEventInfo* data, bool pressed, bool released)
{
    // Two separate tests, not an either-or: when both flags are set in one frame, the press is
    // handled before the release.
    if (pressed)
        PressPointer(data, true);
    if (released)
        ReleasePointer(data, true);
}

dorvan::String* TouchInputModule::ToString()
{
    std::string text = SimulatesTouch() ? "Input: Faked" : "Input: Touch";
    if (SimulatesTouch())
    {
        if (PointerEventInfo* data = LastPointerData(kMouseLeftId))
            text += "\n" + dorvan::ToUtf8(data->ToString());
    }
    else
        m_PointerData->ForEach([&](int32_t, PointerEventInfo* data) { text += "\n" + dorvan::ToUtf8(data->ToString()); });
    return dorvan::NewStringUtf8(text);
}

DORVAN_DEFINE_CLASS(TouchInputModule, "VornaEngine.UI", "TouchInputModule", kUIAssemblyName, PointerInputModuleBase)
{
    c.Field("m_LastMousePosition", &TouchInputModule::m_LastMousePosition, dorvan::kFieldPrivate);
    c.Field("m_MousePosition", &TouchInputModule::m_MousePosition, dorvan::kFieldPrivate);
    c.Field("activeOnDesktop", &TouchInputModule::activeOnDesktop, dorvan::kFieldPrivate)
        .Attribute<SerializeField>().FormerName("m_AllowActivationOnStandalone");
    c.Constructor<&TouchInputModule::Ctor>();
}
}  // namespace VornaEngine::UI
