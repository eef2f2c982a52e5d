/*
 * Declares an input module on top of the shared pointer base, with its axis names, button names,
 * repeat rate and mobile switch held as plain stored settings. The accessors read and write those
 * fields directly, so a setter neither validates a value nor notifies anyone. The overrides take
 * the module through a tick, activation, use and processing, while the helpers divide the work
 * between the current selection and the mouse.
 */
#pragma once

// The mouse (three buttons, movement, scroll) and keyboard or gamepad navigation through named input
// axes and buttons: move, submit, cancel.

#include "Scripts/UI/InputModules/PointerInputModuleBase.h"

namespace VornaEngine::UI
{
class StandaloneInputModule : public PointerInputModuleBase
{
    DORVAN_CLASS(StandaloneInputModule)
public:
    float m_NextAction;  // unscaled time before which a held axis does not repeat a move
    Vector2 m_LastMousePosition;
    Vector2 m_MousePosition;
    dorvan::String* horizontalAxisName;
    dorvan::String* verticalAxisName;
    dorvan::String* submitButtonName;
    dorvan::String* cancelButtonName;
    float movesPerSecond;
    bool activeOnMobile;

    void Ctor();

    dorvan::String* get_horizontalAxisName() const { return horizontalAxisName; }
    // Stores the pointer as given, without checking that such an axis exists; the other name
    // setters do the same.
    void set_horizontalAxisName(dorvan::String* value) { horizontalAxisName = value; }
    dorvan::String* get_verticalAxisName() const { return verticalAxisName; }
    void set_verticalAxisName(dorvan::String* value) { verticalAxisName = value; }
    dorvan::String* get_submitButtonName() const { return submitButtonName; }
    void set_submitButtonName(dorvan::String* value) { submitButtonName = value; }
    dorvan::String* get_cancelButtonName() const { return cancelButtonName; }
    void set_cancelButtonName(dorvan::String* value) { cancelButtonName = value; }
    float get_movesPerSecond() const { return movesPerSecond; }
    void set_movesPerSecond(float value) { movesPerSecond = value; }
    // Read through StoredBool, although the setter writes the field directly.
    bool get_activeOnMobile() const { return StoredBool(activeOnMobile); }
    void set_activeOnMobile(bool value) { activeOnMobile = value; }
    enum class [[deprecated("Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.")]]
    InputMode : int32_t
    {
        Mouse = 0,
        Buttons = 1,
    };
    // Returns Mouse whatever input is arriving, so it cannot tell a caller which device is in use.
    [[deprecated("Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.")]]
    InputMode inputMode() const { return InputMode::Mouse; }

    void Tick() override;
    bool IsSupportedHere() override;
    bool WantsActivation() override;
    void BeginUse() override;
    void EndUse() override;
    void Process() override;

    bool TickSelection();
    bool SendMoveToSelection();
    bool SendSubmitToSelection();
    bool MoveAllowedNow(float now);
    Vector2 RawMove();
    void HandleMouse(int32_t id = 0);
    // Static, so it has the two flags and the event data to go by, not a module's fields.
    static bool MouseWanted(bool pressed, bool released, PointerEventInfo* data);
    void HandleMouseButton(ButtonFrameData* data);
};
}  // namespace VornaEngine::UI
