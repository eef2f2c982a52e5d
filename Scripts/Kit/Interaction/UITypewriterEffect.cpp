/*
 * Reveals a label's text step by step against real time, and fills a popup list with the available
 * languages. Restart and OnEnable only raise flags; the next Update captures the label and its
 * text, then moves m_RevealedLength forward until it has caught up with the clock. Without a fade
 * each step writes the label at once; with one, steps queue as fade entries and the label is
 * rebuilt from them every frame until they are opaque. Both a natural end and Finish go through
 * RunFinished, which publishes the effect in s_Current during the callbacks.
 */
#include "Scripts/Kit/Interaction/UITypewriterEffect.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Kit/Interaction/UIPopupList.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/Text/KiruText.h"
#include "Scripts/Kit/Text/Localization.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tools/RealTime.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/KitAssembly.h"

#include <algorithm>

namespace Kiru
{
namespace
{
using TypewriterObject = VornaEngine::Object;

int32_t TypewriterLength(dorvan::String* text)
{
    return text == nullptr ? 0 : static_cast<int32_t>(dorvan::View(text).size());
}

// There is no bounds check, so callers compare the index with TypewriterLength first.
char16_t TypewriterCharAt(dorvan::String* text, int32_t index)
{
    return dorvan::View(text)[static_cast<size_t>(index)];
}
}  // namespace

UITypewriterEffect* UITypewriterEffect::s_Current = nullptr;

void UITypewriterEffect::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    charactersPerSecond = 20;
    onFinished = dorvan::New<EventDelegate::EntryList>();
    m_FullText = dorvan::NewStringUtf8("");
    m_RestartPending = true;
    m_FadeEntries = BufferList<FadeEntry*>::New();
}

void UITypewriterEffect::Restart()
{
    // Finish comes before the flags because it clears m_Running; it also runs the finished entries
    // of a run that was still going.
    Finish();
    m_RestartPending = true;
    m_Running = true;
}

// Starts over without calling Finish, so an interrupted run does not run its finished entries
// here.
void UITypewriterEffect::OnEnable()
{
    m_RestartPending = true;
    m_Running = true;
}

void UITypewriterEffect::SyncScrollView()
{
    if (TypewriterObject::IsAlive(scrollView))
        scrollView->UpdatePosition();
}

void UITypewriterEffect::RunFinished()
{
    s_Current = this;
    // The destructor clears s_Current however the scope is left, so it does not stay set after the
    // callbacks.
    struct Restore
    {
        ~Restore() { UITypewriterEffect::s_Current = nullptr; }
    } restore;
    EventDelegate::Execute(onFinished);
}

// With "Hello" and two characters revealed this gives "He", or "He[00]llo" when the full layout is
// kept, so the hidden rest still takes up its space.
dorvan::String* UITypewriterEffect::RevealedText()
{
    dorvan::String* shown = dorvan::Substring(m_FullText, 0, m_RevealedLength);
    if (keepFullLayout)
        shown = dorvan::Concat(dorvan::Concat(shown, dorvan::NewStringUtf8(kInvisibleCode)), dorvan::Substring(m_FullText, m_RevealedLength));
    return shown;
}

void UITypewriterEffect::Finish()
{
    if (!m_Running)
        return;
    // Cleared before the callbacks run, so one that calls Finish again returns at once and one
    // that calls Restart leaves the effect running.
    m_Running = false;
    // While a restart is pending, m_Label and m_FullText have not been captured for this run, so
    // the label is left as it is.
    if (!m_RestartPending)
    {
        m_RevealedLength = TypewriterLength(m_FullText);
        m_FadeEntries->Clear();
        m_Label->set_text(m_FullText);
    }
    if (keepFullLayout)
        SyncScrollView();
    RunFinished();
}

void UITypewriterEffect::Update()
{
    if (!m_Running)
        return;
    if (m_RestartPending)
    {
        m_RevealedLength = 0;
        // Zero means that no step has been taken yet; the first step then counts its delay from
        // the current time.
        m_NextStepTime = 0.0f;
        m_RestartPending = false;
        m_Label = GetComponent<UILabel>();
        m_FullText = dorvan::NullCheck(m_Label)->get_wrappedText();
        // A null text becomes an empty one, which has no steps to take and so finishes in this
        // same Update.
        if (m_FullText == nullptr)
            m_FullText = dorvan::NewStringUtf8("");
        m_FadeEntries->Clear();
        if (keepFullLayout)
            SyncScrollView();
    }
    const int32_t length = TypewriterLength(m_FullText);
    const float now = RealTime::GetTime();
    // One frame can take several steps. With a delay of 0.05, a next step at 10.00 and the clock
    // at 10.12, the steps due at 10.00, 10.05 and 10.10 all run and 10.15 waits.
    while (m_RevealedLength < length && m_NextStepTime <= now)
    {
        const int32_t start = m_RevealedLength;
        // Keeps the division below away from zero and negative rates; the corrected rate stays in
        // the field.
        charactersPerSecond = std::max(1, charactersPerSecond);
        // Formatting codes in front of a character are passed over here, so they are revealed
        // together with it in one step.
        while (KiruText::ParseSymbol(m_FullText, m_RevealedLength))
        {
        }
        ++m_RevealedLength;
        // When codes end the text there is no character left after them, and the increment would
        // go past the end.
        if (m_RevealedLength > length)
            m_RevealedLength = length;
        float delay = 1.0f / static_cast<float>(charactersPerSecond);
        const char16_t c = start < length ? TypewriterCharAt(m_FullText, start) : u' ';
        if (c == u'\n')
        {
            delay += lineBreakDelay;
        }
        else if (c == u'.' || c == u'!' || c == u'?')
        {
            // Only a mark at the end of the text or before a space or control character pauses:
            // the dot in "3.5" does not, and of "..." only the last one can.
            if (start + 1 == length || TypewriterCharAt(m_FullText, start + 1) <= u' ')
                delay += punctuationDelay;
        }
        // Counting from the planned time rather than from now keeps the average rate even when
        // frames are late.
        m_NextStepTime = (m_NextStepTime != 0.0f ? m_NextStepTime : now) + delay;
        // Testing for zero here also means that no entry is queued for the division by
        // fadeDuration below.
        if (fadeDuration != 0.0f)
        {
            auto* entry = dorvan::New<FadeEntry>();
            entry->index = start;
            entry->text = dorvan::Substring(m_FullText, start, m_RevealedLength - start);
            entry->alpha = 0.0f;
            m_FadeEntries->Add(entry);
        }
        else
        {
            m_Label->set_text(RevealedText());
            if (!keepFullLayout)
                SyncScrollView();
        }
    }

    if (m_FadeEntries->count != 0)
    {
        // The index stays put after a removal, because the next entry has moved into that slot.
        // With a fadeDuration of 0.5 and frames of 0.1, each frame adds 0.2 to the alpha.
        for (int32_t i = 0; i < m_FadeEntries->count;)
        {
            FadeEntry* entry = (*m_FadeEntries)[i];
            entry->alpha += RealTime::GetDeltaTime() / fadeDuration;
            if (entry->alpha < 1.0f)
                ++i;
            else
                m_FadeEntries->RemoveAt(i);
        }
        if (m_FadeEntries->count == 0)
        {
            m_Label->set_text(RevealedText());
        }
        else
        {
            // Entries are queued in text order and each begins where the previous one ended, so
            // everything before the first is already opaque and the rest follows without gaps.
            dorvan::String* text = dorvan::Substring(m_FullText, 0, (*m_FadeEntries)[0]->index);
            for (int32_t i = 0; i < m_FadeEntries->count; ++i)
            {
                FadeEntry* entry = (*m_FadeEntries)[i];
                text = dorvan::Concat(text, dorvan::NewStringUtf8("["));
                text = dorvan::Concat(text, KiruText::EncodeAlpha(entry->alpha));
                text = dorvan::Concat(text, dorvan::NewStringUtf8("]"));
                text = dorvan::Concat(text, entry->text);
            }
            if (keepFullLayout)
                text = dorvan::Concat(dorvan::Concat(text, dorvan::NewStringUtf8(kInvisibleCode)),
                                      dorvan::Substring(m_FullText, m_RevealedLength));
            m_Label->set_text(text);
        }
        // Finishing waits for a later Update, once no entry is left, so the last character is
        // fully shown before the callbacks run.
        return;
    }
    if (m_RevealedLength == length)
    {
        RunFinished();
        m_Running = false;
    }
}

// ---- language selection ----

void UILanguageSelection::Start()
{
    m_List = GetComponent<UIPopupList>();
    dorvan::NullCheck(m_List);
    // Without a language array the list keeps the items it already has.
    if (dorvan::Array<dorvan::String*>* languages = Localization::GetLanguages())
    {
        m_List->items->Clear();
        for (size_t i = 0; i < languages->Length(); ++i)
            m_List->items->Add((*languages)[i]);
        // The value is set before the callback is added below, so this first selection does not
        // come back through that callback.
        m_List->SetValue(Localization::GetLanguage());
    }
    EventDelegate::Add(m_List->onChange, EventDelegate::Callback::Bind<&UILanguageSelection::OnListChanged>(this));
}

// Takes the value from UIPopupList::s_Current rather than m_List, so it needs that to be set when
// it is called.
void UILanguageSelection::OnListChanged()
{
    Localization::SetLanguage(dorvan::NullCheck(UIPopupList::s_Current)->GetValue());
}

DORVAN_DEFINE_CLASS(UITypewriterFadeEntry, "UITypewriterEffect", "FadeEntry", kKitAssemblyName, dorvan::Object)
{
    c.Field("index", &UITypewriterFadeEntry::index);
    c.Field("text", &UITypewriterFadeEntry::text);
    c.Field("alpha", &UITypewriterFadeEntry::alpha);
}

DORVAN_DEFINE_CLASS(UITypewriterEffect, "", "UITypewriterEffect", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("charactersPerSecond", &UITypewriterEffect::charactersPerSecond);
    c.Field("fadeDuration", &UITypewriterEffect::fadeDuration);
    c.Field("punctuationDelay", &UITypewriterEffect::punctuationDelay);
    c.Field("lineBreakDelay", &UITypewriterEffect::lineBreakDelay);
    c.Field("scrollView", &UITypewriterEffect::scrollView);
    c.Field("keepFullLayout", &UITypewriterEffect::keepFullLayout);
    c.Field("onFinished", &UITypewriterEffect::onFinished);
    // The fields from here to fadeEntries are run state, left out of serialization because the
    // constructor, OnEnable and the first Update set them up again.
    c.Field("label", &UITypewriterEffect::m_Label, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("fullText", &UITypewriterEffect::m_FullText, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("revealedLength", &UITypewriterEffect::m_RevealedLength, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("nextStepTime", &UITypewriterEffect::m_NextStepTime, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("restartPending", &UITypewriterEffect::m_RestartPending, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("running", &UITypewriterEffect::m_Running, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("fadeEntries", &UITypewriterEffect::m_FadeEntries, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("current", &UITypewriterEffect::s_Current);
    c.Constructor<&UITypewriterEffect::Ctor>();
    c.Method<&UITypewriterEffect::GetIsActive>("get_isActive");
    c.Method<&UITypewriterEffect::Restart>("Restart");
    c.Method<&UITypewriterEffect::Finish>("Finish");
    c.Method<&UITypewriterEffect::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UITypewriterEffect::Update>("Update", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(UILanguageSelection, "", "UILanguageSelection", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("list", &UILanguageSelection::m_List, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Method<&UILanguageSelection::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UILanguageSelection::OnListChanged>("OnListChanged");
}
}  // namespace Kiru
