/*
 * Keeps a bounded list of text entries and shows the part of their wrapped lines that fits a
 * label. Add, or a label size change seen by Update, leads to Rewrap, which cuts the entries into
 * lines and counts them; ShowVisibleLines then joins the lines in view. The scroll position runs
 * from 0 at the oldest lines to 1 at the newest, and changes go through the scroll bar's callback
 * when there is a bar. Nothing is wrapped or shown until the label has a font.
 */
#include "Scripts/Kit/UI/UITextLog.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Kiru
{
namespace
{
bool TextLogAlive(VornaEngine::Object* object)
{
    return VornaEngine::Object::IsAlive(object);
}

// The wrapped text cut at every line feed; the pieces keep no feed.
dorvan::Array<dorvan::String*>* TextLogSplitLines(dorvan::String* text)
{
    std::vector<dorvan::String*> pieces;
    const int32_t n = text != nullptr ? text->Length() : 0;
    const char16_t* chars = text != nullptr ? text->Chars() : nullptr;
    int32_t start = 0;
    // Runs one step past the end to collect the piece after the last feed, testing i == n before
    // reading chars[i]. Null or empty text therefore gives one empty line, not none.
    for (int32_t i = 0; i <= n; ++i)
        if (i == n || chars[i] == u'\n')
        {
            pieces.push_back(dorvan::NewString(std::u16string_view(chars + start, static_cast<size_t>(i - start))));
            start = i + 1;
        }
    dorvan::Array<dorvan::String*>* lines = dorvan::NewArrayOf<dorvan::String*>(static_cast<int32_t>(pieces.size()));
    std::copy(pieces.begin(), pieces.end(), lines->Data());
    return lines;
}
}  // namespace

void UITextLog::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    logStyle = FromTop;
    maxEntries = 50;
    entries = BufferList<Entry*>::New();
}

bool UITextLog::GetIsReady()
{
    return TextLogAlive(label) && label->GetHasFont();
}

float UITextLog::GetLineHeight()
{
    if (!TextLogAlive(label))
        return 20.0f;
    return static_cast<float>(label->get_fontSize() + label->m_SpacingY);
}

// Needs a live label, so callers check GetIsReady first. A font size of 20 with spacing 4 makes
// lines of 24, and a label 110 high then has room for 4.
int32_t UITextLog::GetRoom()
{
    // A line height of 0 or less (a negative line spacing) fits no line rather than endless ones.
    const float lineHeight = GetLineHeight();
    if (!(lineHeight > 0.0f))
        return 0;
    return static_cast<int32_t>(std::floor(static_cast<float>(label->GetHeight()) / lineHeight));
}

int32_t UITextLog::GetHiddenLines()
{
    if (!GetIsReady())
        return 0;
    return std::max(0, m_TotalLines - GetRoom());
}

void UITextLog::SetScrollPosition(float value)
{
    const float v = std::clamp(value, 0.0f, 1.0f);
    if (!GetIsReady() || v == m_ScrollPosition)
        return;
    if (TextLogAlive(scrollBar))
    {
        // The bar's change callback stores the position and shows the lines.
        scrollBar->SetValue(v);
        return;
    }
    m_ScrollPosition = v;
    ShowVisibleLines();
}

void UITextLog::Add(dorvan::String* text)
{
    // Fewer than one entry would leave no room for the one being added: the log keeps at least one.
    const int32_t limit = std::max(1, maxEntries);
    Entry* entry = nullptr;
    if (entries->count < limit)
        entry = dorvan::New<Entry>();
    else
    {
        // A full log reuses its oldest entry object. With the limit lowered to 3 and 5 entries
        // held, one is taken and two are dropped, leaving 2 before the new one is added.
        entry = (*entries)[0];
        entries->RemoveAt(0);
        // A lowered limit drops the surplus oldest entries as well.
        while (entries->count >= limit)
            entries->RemoveAt(0);
    }
    entry->text = text;
    entries->Add(entry);
    Rewrap();
}

void UITextLog::Clear()
{
    entries->Clear();
    ShowVisibleLines();
}

// Scrolls by line height times amount, counted in lines. With 40 hidden lines, a line height of 20
// and an amount of 0.1, the position falls by 0.05, which is 2 lines back.
void UITextLog::OnScrolled(float amount)
{
    const int32_t hidden = GetHiddenLines();
    if (hidden != 0)
        SetScrollPosition(m_ScrollPosition - GetLineHeight() * amount / static_cast<float>(hidden));
}

// One line height of drag moves one line: 48 at a line height of 24 is 2 lines, or 0.05 of 40
// hidden ones.
void UITextLog::OnDragMove(VornaEngine::Vector2 delta)
{
    const int32_t hidden = GetHiddenLines();
    if (hidden != 0 && GetLineHeight() > 0.0f)
        SetScrollPosition(m_ScrollPosition + (delta.y / GetLineHeight()) / static_cast<float>(hidden));
}

void UITextLog::OnScrollBarChanged()
{
    // Without a current bar the stored position stays and the lines are only shown again.
    if (UIProgress::current != nullptr)
        m_ScrollPosition = UIProgress::current->GetValue();
    ShowVisibleLines();
}

// Wraps the whole log anew and recounts it. ShowVisibleLines comes last because it relies on the
// lines and the total made here.
void UITextLog::Rewrap()
{
    if (!GetIsReady())
        return;
    m_TotalLines = 0;
    for (int32_t i = 0; i < entries->count; ++i)
    {
        Entry* entry = (*entries)[i];
        dorvan::String* wrapped = nullptr;
        // Wrapped to the label's width with room for any number of lines.
        label->WrapToFit(entry->text, wrapped, 1000000);
        entry->lines = TextLogSplitLines(wrapped);
        m_TotalLines += static_cast<int32_t>(entry->lines->Length());
    }
    // The bar's size is the visible share: 50 lines with 40 hidden give 0.2. For a bar that is no
    // UIScroller the cast gives null and no size is set.
    if (UIScroller* scroller = dorvan::As<UIScroller>(scrollBar); TextLogAlive(scroller))
        scroller->SetBarSize(m_TotalLines == 0 ? 1.0f
                                               : 1.0f - static_cast<float>(GetHiddenLines()) / static_cast<float>(m_TotalLines));
    ShowVisibleLines();
}

void UITextLog::ShowVisibleLines()
{
    if (!GetIsReady())
        return;
    // The entry count is tested as well because Clear empties the list without recounting
    // m_TotalLines.
    if (m_TotalLines == 0 || entries->count == 0)
    {
        label->set_text(dorvan::NewString(u""));
        return;
    }
    int32_t room = GetRoom();
    // Turns the position into whole lines to pass over: at 0.5 with 50 lines and room for 10, 20
    // are skipped and the next 10 shown.
    int32_t skip = std::max(0, KiruMathUtil::RoundEvenToInt(m_ScrollPosition * static_cast<float>(std::max(0, m_TotalLines - room))));
    std::u16string shown;
    bool first = true;
    for (int32_t i = 0; i < entries->count && room > 0; ++i)
    {
        dorvan::Array<dorvan::String*>* lines = (*entries)[i]->lines;
        if (lines == nullptr)
            continue;
        for (size_t j = 0; j < lines->Length() && room > 0; ++j)
        {
            if (skip > 0)
            {
                --skip;
                continue;
            }
            // A flag rather than a check for empty text, because the first line in view may itself
            // be empty.
            if (!first)
                shown += kLineSeparator;
            first = false;
            dorvan::String* line = lines->Data()[j];
            if (line != nullptr)
                shown.append(line->Chars(), static_cast<size_t>(line->Length()));
            --room;
        }
    }
    label->set_text(dorvan::NewString(shown));
}

void UITextLog::Start()
{
    if (!TextLogAlive(label))
        label = GetGameObject()->GetComponentInChildren<UILabel>();
    if (TextLogAlive(scrollBar))
        EventDelegate::Add(scrollBar->onChange, EventDelegate::Callback::Bind<&UITextLog::OnScrollBarChanged>(this));
    if (!TextLogAlive(label))
        return;
    label->set_overflowMethod(UILabel::Overflow::TrimContent);
    if (logStyle == FromBottom)
    {
        label->SetPivot(Pivot::BottomLeft);
        // The position is a share of the hidden lines, so at 1 the view stays on the newest ones
        // as the log grows.
        m_ScrollPosition = 1.0f;
    }
    else
    {
        label->SetPivot(Pivot::TopLeft);
        m_ScrollPosition = 0.0f;
    }
}

void UITextLog::Update()
{
    if (!GetIsReady())
        return;
    // Width affects the wrapping and height the room. The size is remembered only once the label
    // is ready, so entries added earlier can get their first wrapping here.
    if (label->GetWidth() != m_SeenWidth || label->GetHeight() != m_SeenHeight)
    {
        m_SeenWidth = label->GetWidth();
        m_SeenHeight = label->GetHeight();
        Rewrap();
    }
}

DORVAN_DEFINE_CLASS(UITextLogEntry, "UITextLog", "Entry", kKitAssemblyName, dorvan::Object)
{
    c.Field("text", &UITextLogEntry::text);
    c.Field("lines", &UITextLogEntry::lines);
}

DORVAN_DEFINE_CLASS(UITextLog, "", "UITextLog", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("label", &UITextLog::label);
    c.Field("scrollBar", &UITextLog::scrollBar);
    c.Field("logStyle", &UITextLog::logStyle);
    c.Field("maxEntries", &UITextLog::maxEntries);
    // The entries and the view state are not serialized, so the log's content is not stored with
    // the component.
    c.Field("entries", &UITextLog::entries, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("scrollPosition", &UITextLog::m_ScrollPosition, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("totalLines", &UITextLog::m_TotalLines, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("seenWidth", &UITextLog::m_SeenWidth, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("seenHeight", &UITextLog::m_SeenHeight, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UITextLog::Ctor>();
    c.Method<&UITextLog::GetIsReady>("get_isReady");
    c.Method<&UITextLog::GetScrollPosition>("get_scrollPosition");
    c.Method<&UITextLog::SetScrollPosition>("set_scrollPosition");
    c.Method<&UITextLog::GetLineHeight>("get_lineHeight");
    c.Method<&UITextLog::GetHiddenLines>("get_hiddenLines");
    c.Method<&UITextLog::Add>("Add");
    c.Method<&UITextLog::Clear>("Clear");
    // The event camera's wheel and drag notifications.
    c.Method<&UITextLog::OnScrolled>("OnScrolled", dorvan::kMethodPrivate);
    c.Method<&UITextLog::OnDragMove>("OnDragMove", dorvan::kMethodPrivate);
    c.Method<&UITextLog::OnScrollBarChanged>("OnScrollBarChanged", dorvan::kMethodPrivate);
    c.Method<&UITextLog::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UITextLog::Update>("Update", dorvan::kMethodPrivate);
}
}  // namespace Kiru

// Start treats a value other than FromBottom as FromTop.
DORVAN_DEFINE_ENUM(Kiru::UITextLog::LogStyle, "UITextLog", "LogStyle", Kiru::kKitAssemblyName)
{
    c.Constant("FromTop", 0, dorvan::kFieldPublic);
    c.Constant("FromBottom", 1, dorvan::kFieldPublic);
}
