/*
 * Raises the click event for a left click or a submit while the button is active and interactable.
 * A submit also shows the pressed look and starts a SubmitFade coroutine, which counts unscaled
 * frame time and then shows the button's current state. Both input paths go through Press, which
 * makes the checks.
 */
#include "Scripts/UI/Widgets/Button.h"

#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Records/Attributes.h"

namespace VornaEngine::UI
{
ButtonClickEvent* ButtonClickEvent::New()
{
    auto* event = dorvan::New<ButtonClickEvent>();
    event->Ctor();
    return event;
}

SubmitFade* SubmitFade::New(Button* button)
{
    auto* fade = dorvan::New<SubmitFade>();
    fade->m_Button = button;
    return fade;
}

bool SubmitFade::MoveNext()
{
    if (m_State == 0)
    {
        // Read at the first step, so a later change of the colours leaves a running fade as it is.
        m_FadeTime = m_Button->m_Colors.m_FadeDuration;
        m_Elapsed = 0.0f;
        m_State = 1;
    }
    if (m_State != 1)
        return false;
    // Tested before the frame's time is added: a fade of 0.25 s with frames of 0.125 s yields
    // twice, and the third call finds 0.25 and finishes.
    if (m_Elapsed < m_FadeTime)
    {
        m_Elapsed += Time::GetUnscaledDeltaTime();
        m_Current = nullptr;
        return true;
    }
    m_Button->ShowState(m_Button->m_CurrentState, false);
    m_State = -1;
    return false;
}

void SubmitFade::Reset()
{
    dorvan::Raise<dorvan::NotSupportedException>("A submit fade cannot be reset.");
}

void Button::Ctor()
{
    clickEvent = ButtonClickEvent::New();
    Selectable::Ctor();
}

void Button::Press()
{
    if (!IsActive() || !CanInteract())
        return;
    clickEvent->Invoke();
}

void Button::HandlePointerClick(PointerEventInfo* eventData)
{
    if (eventData->button != PointerButton::Left)
        return;
    Press();
}

void Button::HandleSubmit(EventDataBase*)
{
    Press();
    // Checked again because a click listener run by Press may have deactivated the button or made
    // it non-interactable; then no pressed look is started.
    if (!IsActive() || !CanInteract())
        return;
    ShowState(VisualState::Pressed, false);
    StartCoroutine(SubmitFade::New(this));
}

DORVAN_DEFINE_CLASS(ButtonClickEvent, "VornaEngine.UI", "Button.ClickEvent", kUIAssemblyName, SerializedEvent)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Constructor<&ButtonClickEvent::Ctor>();
}

DORVAN_DEFINE_CLASS(SubmitFade, "VornaEngine.UI", "SubmitFade", kUIAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSealed);
    c.Implements<dorvan::IEnumerator>();
    c.Field("m_FadeTime", &SubmitFade::m_FadeTime, dorvan::kFieldPrivate);
    c.Field("m_Elapsed", &SubmitFade::m_Elapsed, dorvan::kFieldPrivate);
    c.Field("m_State", &SubmitFade::m_State, dorvan::kFieldPrivate);
    c.Field("m_Current", &SubmitFade::m_Current, dorvan::kFieldPrivate);
    c.Field("m_Button", &SubmitFade::m_Button, dorvan::kFieldPrivate);
    c.Method<&SubmitFade::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&SubmitFade::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&SubmitFade::Reset>("Reset", dorvan::kMethodVirtual);
    c.Method<&SubmitFade::Dispose>("Dispose", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(Button, "VornaEngine.UI", "Button", kUIAssemblyName, Selectable)
{
    c.Implements<IPointerClickReceiver>();
    c.Implements<ISubmitReceiver>();
    c.Field("clickEvent", &Button::clickEvent, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("onClick");
    c.Constructor<&Button::Ctor>();
    c.Method<&Button::HandlePointerClick>("HandlePointerClick", dorvan::kMethodVirtual);
    c.Method<&Button::HandleSubmit>("HandleSubmit", dorvan::kMethodVirtual);
    c.Method<&Button::Press>("Press");
}
}  // namespace VornaEngine::UI
