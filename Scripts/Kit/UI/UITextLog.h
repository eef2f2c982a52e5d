#pragma once

// A scrolling list of text entries (a log or chat history) shown in one label: at most maxEntries entries,
// each wrapped to the label's width; the label shows the lines that fit its height from the scroll position on.
// The event camera's wheel and drag notifications and an optional scroll bar move the position. Inert without a
// label that has a font. Main thread only.

#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace Kiru
{
class UILabel;
class UIProgress;

class UITextLogEntry : public dorvan::Object
{
    DORVAN_CLASS(UITextLogEntry)
public:
    dorvan::String* text;
    dorvan::Array<dorvan::String*>* lines;
};

class UITextLog : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UITextLog)
public:
    using Entry = UITextLogEntry;
    enum LogStyle : int32_t
    {
        FromTop = 0,
        FromBottom = 1,
    };

    // The label starts a new line after each shown line but the last.
    static constexpr const char16_t* kLineSeparator = u"\n";

    UILabel* label;
    UIProgress* scrollBar;
    LogStyle logStyle;
    int32_t maxEntries;
    BufferList<Entry*>* entries;
    float m_ScrollPosition;
    int32_t m_TotalLines;
    int32_t m_SeenWidth;
    int32_t m_SeenHeight;

    void Ctor();

    bool GetIsReady();
    float GetScrollPosition() { return m_ScrollPosition; }
    void SetScrollPosition(float value);
    float GetLineHeight();
    int32_t GetHiddenLines();
    void Add(dorvan::String* text);
    void Clear();
    void OnScrolled(float amount);
    void OnDragMove(VornaEngine::Vector2 delta);
    void OnScrollBarChanged();
    void Start();
    void Update();

protected:
    // The number of whole lines the label's height holds.
    int32_t GetRoom();
    void Rewrap();
    void ShowVisibleLines();
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UITextLog::LogStyle)
