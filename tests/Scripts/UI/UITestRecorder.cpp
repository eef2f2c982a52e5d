/*
 * Keeps one list of heard events and one hook for the whole process, both as function-local
 * statics. A handler call appends its entry, may use the event data, runs the hook and may raise,
 * in that order.
 */
#include "tests/Scripts/UI/UITestRecorder.h"

#include "Platform/Dorvan/Exceptions.h"

namespace uitest
{
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// Joins the entries with single spaces, as in "PointerDown A PointerUp A", and empties the list,
// so the next call returns only what was heard since. An empty list gives an empty string.
std::string TakeHeard()
{
    std::string text;
    for (const std::string& entry : Heard())
        text += (text.empty() ? "" : " ") + entry;
    Heard().clear();
    return text;
}

std::function<void(Recorder*, int, UI::EventDataBase*)>& Recorder::Hook()
{
    static std::function<void(Recorder*, int, UI::EventDataBase*)> hook;
    return hook;
}

void Recorder::Heard(int kind, const char* name, UI::EventDataBase* data)
{
    uitest::Heard().push_back(std::string(name) + " " + dorvan::ToUtf8(GetGameObject()->GetName()));
    // Kinds start at 0, so the stored value is one higher: 3 matches PointerDown, which is kind 2,
    // and 0 matches nothing.
    if (kind + 1 == m_UseKindPlusOne && data != nullptr)
        data->Use();
    if (Hook())
        Hook()(this, kind, data);
    // Raised last, so the entry is kept and the hook has run.
    if (kind + 1 == m_ThrowKindPlusOne)
        dorvan::Raise<dorvan::InvalidOperationException>("recorder throws");
}

DORVAN_DEFINE_CLASS(Recorder, "UiTest", "Recorder", "UiTest", VornaEngine::ScriptBehaviour)
{
    c.Field("m_UseKindPlusOne", &Recorder::m_UseKindPlusOne);
    c.Field("m_ThrowKindPlusOne", &Recorder::m_ThrowKindPlusOne);
    c.Implements<UI::IPointerEnterReceiver>();
    c.Implements<UI::IPointerExitReceiver>();
    c.Implements<UI::IPointerDownReceiver>();
    c.Implements<UI::IPointerUpReceiver>();
    c.Implements<UI::IPointerClickReceiver>();
    c.Implements<UI::IDragPrepareReceiver>();
    c.Implements<UI::IDragBeginReceiver>();
    c.Implements<UI::IDragReceiver>();
    c.Implements<UI::IDragEndReceiver>();
    c.Implements<UI::IDropReceiver>();
    c.Implements<UI::IScrollReceiver>();
    c.Implements<UI::IUpdateSelectedReceiver>();
    c.Implements<UI::ISelectReceiver>();
    c.Implements<UI::IDeselectReceiver>();
    c.Implements<UI::IMoveReceiver>();
    c.Implements<UI::ISubmitReceiver>();
    c.Implements<UI::ICancelReceiver>();
}
}  // namespace uitest
