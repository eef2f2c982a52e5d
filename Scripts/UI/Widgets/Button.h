#pragma once

// The push button: a selectable that raises its click event on a left click or a submit, and after a
// submit shows its pressed look for the colour fade's length of unscaled time.

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Scripts/Engine/Events/SerializedEvent.h"
#include "Scripts/UI/Widgets/Selectable.h"

namespace VornaEngine::UI
{
class ButtonClickEvent : public SerializedEvent
{
    DORVAN_CLASS(ButtonClickEvent)
public:
    static ButtonClickEvent* New();
};

class Button;

// One submit's pressed look: waits until the fade duration of unscaled frame time has passed, then shows
// the state the flags give at that moment.
class SubmitFade : public dorvan::Object
{
    DORVAN_CLASS(SubmitFade)
public:
    float m_FadeTime;
    float m_Elapsed;
    int32_t m_State;  // 0 before the first step, 1 waiting, -1 finished or disposed
    dorvan::Object* m_Current;
    Button* m_Button;

    static SubmitFade* New(Button* button);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Current; }
    [[noreturn]] void Reset();
    void Dispose() { m_State = -1; }
};

class Button : public Selectable, public IPointerClickReceiver, public ISubmitReceiver
{
    DORVAN_CLASS(Button)
public:
    using ClickEvent = ButtonClickEvent;
    ButtonClickEvent* clickEvent;

    void Ctor();

    ButtonClickEvent* get_onClick() const { return clickEvent; }
    void set_onClick(ButtonClickEvent* value) { clickEvent = value; }
    void Press();

    void HandlePointerClick(PointerEventInfo* eventData) override;
    void HandleSubmit(EventDataBase* eventData) override;
};
}  // namespace VornaEngine::UI
