#pragma once

// The pointer layer both concrete modules stand on: one pointer record per pointer id (mouse buttons -1,
// -2, -3; touches their finger id), the mouse buttons' states for the frame, raycasting a pointer, enter
// and exit, drag detection, and the press-and-release procedure that derives down, up, click,
// drag-prepare, drop and drag-end.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/UI/InputModules/InputModuleBase.h"

namespace VornaEngine::UI
{
enum class ButtonFrameState : int32_t
{
    Pressed = 0,
    Released = 1,
    PressedAndReleased = 2,
    Unchanged = 3,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::ButtonFrameState)

namespace VornaEngine::UI
{
class ButtonFrameData : public dorvan::Object
{
    DORVAN_CLASS(ButtonFrameData)
public:
    ButtonFrameState buttonState;
    PointerEventInfo* buttonData;

    bool PressedNow() const { return buttonState == ButtonFrameState::Pressed || buttonState == ButtonFrameState::PressedAndReleased; }
    bool ReleasedNow() const { return buttonState == ButtonFrameState::Released || buttonState == ButtonFrameState::PressedAndReleased; }
};

class ButtonSlot : public dorvan::Object
{
    DORVAN_CLASS(ButtonSlot)
public:
    PointerButton button;
    ButtonFrameData* eventData;
};

class MouseFrameState : public dorvan::Object
{
    DORVAN_CLASS(MouseFrameState)
public:
    dorvan::List<ButtonSlot*>* m_TrackedButtons;

    static MouseFrameState* New();
    bool AnyPressNow();
    bool AnyReleaseNow();
    ButtonSlot* GetButtonSlot(PointerButton button);
    void StoreButton(PointerButton button, ButtonFrameState state, PointerEventInfo* data);
};

class PointerInputModuleBase : public InputModuleBase
{
    DORVAN_CLASS(PointerInputModuleBase)
public:
    static constexpr int32_t kMouseLeftId = -1;
    static constexpr int32_t kMouseRightId = -2;
    static constexpr int32_t kMouseMiddleId = -3;

    dorvan::Dictionary<int32_t, PointerEventInfo*>* m_PointerData;
    MouseFrameState* m_MouseState;

    void Ctor();

    bool PointerDataFor(int32_t id, PointerEventInfo*& data, bool create);
    void DropPointerData(PointerEventInfo* data);
    PointerEventInfo* TouchDataFor(const Touch& touch, bool& pressed, bool& released);
    static void CopyPointerData(PointerEventInfo* from, PointerEventInfo* to);
    static ButtonFrameState MouseButtonState(int32_t button);
    virtual MouseFrameState* MouseFrame(int32_t id);
    MouseFrameState* MouseFrame() { return MouseFrame(0); }
    PointerEventInfo* LastPointerData(int32_t id);
    static bool DragShouldStart(Vector2 pressPosition, Vector2 currentPosition, float threshold, bool useThreshold);
    virtual void HandleMotion(PointerEventInfo* data);
    virtual void HandleDragging(PointerEventInfo* data);
    void ResetPointers();
    void DeselectOnNewPress(GameObject* current, EventDataBase* eventData);
    bool IsPointerOverUiObject(int32_t pointerId) override;
    dorvan::String* ToString() override;

protected:
    // The press steps shared by both modules; `touch` selects the touch module's hover step.
    void PressPointer(PointerEventInfo* data, bool touch);
    // The release steps; the mouse and touch modules differ in the last one.
    void ReleasePointer(PointerEventInfo* data, bool touch);
    // The hits of the pointer into pointerCurrentRaycast.
    void RaycastPointer(PointerEventInfo* data);
};
}  // namespace VornaEngine::UI
