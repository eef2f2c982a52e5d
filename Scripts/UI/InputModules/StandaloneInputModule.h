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
    dorvan::String* m_HorizontalAxis;
    dorvan::String* m_VerticalAxis;
    dorvan::String* m_SubmitButton;
    dorvan::String* m_CancelButton;
    float m_InputActionsPerSecond;
    bool m_AllowActivationOnMobileDevice;

    void Ctor();

    dorvan::String* horizontalAxisName() const { return m_HorizontalAxis; }
    void SetHorizontalAxisName(dorvan::String* value) { m_HorizontalAxis = value; }
    dorvan::String* verticalAxisName() const { return m_VerticalAxis; }
    void SetVerticalAxisName(dorvan::String* value) { m_VerticalAxis = value; }
    dorvan::String* submitButtonName() const { return m_SubmitButton; }
    void SetSubmitButtonName(dorvan::String* value) { m_SubmitButton = value; }
    dorvan::String* cancelButtonName() const { return m_CancelButton; }
    void SetCancelButtonName(dorvan::String* value) { m_CancelButton = value; }
    float movesPerSecond() const { return m_InputActionsPerSecond; }
    void SetMovesPerSecond(float value) { m_InputActionsPerSecond = value; }
    bool activeOnMobile() const { return StoredBool(m_AllowActivationOnMobileDevice); }
    void SetActiveOnMobile(bool value) { m_AllowActivationOnMobileDevice = value; }
    [[deprecated("Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.")]]
    int32_t inputMode() const { return 0; }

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
    static bool MouseWanted(bool pressed, bool released, PointerEventInfo* data);
    void HandleMouseButton(ButtonFrameData* data);
};
}  // namespace VornaEngine::UI
