#pragma once

// Reveals a label's text one visible character at a time on the kit's real time, with pauses after
// sentence ends and line breaks and an optional fade-in of each step, then runs its finished entries.
// Also the language chooser over a popup list. Main thread only.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace Kiru
{
class UILabel;
class UIScrollView;
class UIPopupList;

// One revealed step of a typewriter effect still fading in.
class UITypewriterFadeEntry : public dorvan::Object
{
    DORVAN_CLASS(UITypewriterFadeEntry)
public:
    int32_t index;
    dorvan::String* text;
    float alpha;
};

class UITypewriterEffect : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UITypewriterEffect)
public:
    using FadeEntry = UITypewriterFadeEntry;

    // Printed before the unrevealed rest when the full layout is kept: fully transparent.
    static constexpr const char* kInvisibleCode = "[00]";

    int32_t charactersPerSecond;
    float fadeDuration;
    float punctuationDelay;
    float lineBreakDelay;
    UIScrollView* scrollView;
    bool keepFullLayout;
    EventDelegate::EntryList* onFinished;
    UILabel* m_Label;
    dorvan::String* m_FullText;
    int32_t m_RevealedLength;
    float m_NextStepTime;
    bool m_RestartPending;
    bool m_Running;
    BufferList<FadeEntry*>* m_FadeEntries;

    static UITypewriterEffect* s_Current;

    void Ctor();
    bool GetIsActive() { return m_Running; }
    void Restart();
    void Finish();
    void OnEnable();
    void Update();

private:
    void SyncScrollView();
    void RunFinished();
    dorvan::String* RevealedText();
};

// Turns the popup list on its object into a chooser of the localization's languages.
class UILanguageSelection : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UILanguageSelection)
public:
    UIPopupList* m_List;

    void Start();
    void OnListChanged();
};
}  // namespace Kiru
