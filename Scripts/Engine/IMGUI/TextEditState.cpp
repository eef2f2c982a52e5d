/*
 * Edits a field's text by replacing the content's whole string and moving two indices, cursorIndex
 * and selectionAnchor, to match. Paste goes through InsertReplacingSelection, which first runs
 * RemoveSelection, then joins the new text in and ends with KeepCursorVisible to bring the scroll
 * up to date. The scroll is worked out from style and position, so both must describe the field
 * before an insertion. Remembered vertical-movement state is dropped on each edit, because it
 * belongs to the old cursor place.
 */
#include "Scripts/Engine/IMGUI/TextEditState.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/IMGUI/GUI.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

#include <algorithm>
#include <cstdlib>

namespace VornaEngine
{
void TextEditState::Ctor()
{
    content = GUIContent::New();
    style = GUIStyle::GetNone();
    scrollOffset = Vector2(0.0f, 0.0f);
    // -1 stands for none because 0 is a real cursor index.
    altCursorIndex = -1;
}

// Content and its text both pass a null check here, so callers use the result without a test of
// their own.
dorvan::String* TextEditState::Text()
{
    return dorvan::NullCheck(dorvan::NullCheck(content)->GetText());
}

void TextEditState::ResetCursorMemory()
{
    columnRemembered = false;
    altCursorIndex = -1;
}

void TextEditState::OnFocus()
{
    if (multiline)
    {
        // Equal indices mean that nothing is selected.
        cursorIndex = 0;
        selectionAnchor = 0;
    }
    else
    {
        SelectWholeText();
    }
    hasFocus = true;
}

// The cursor goes to the start and the anchor to the end, so "abc" gives 0 and 3. Code that reads
// a selection must therefore accept the cursor on either side of the anchor.
void TextEditState::SelectWholeText()
{
    cursorIndex = 0;
    selectionAnchor = Text()->Length();
    ResetCursorMemory();
}

// With "hello", cursor 4 and anchor 1, from is 1 and to is 4: "h" and "o" are joined to "ho" and
// both indices become 1. Only the upper end is clamped, so the indices must not be negative.
bool TextEditState::RemoveSelection()
{
    dorvan::String* text = Text();
    const int32_t length = text->Length();
    cursorIndex = std::min(cursorIndex, length);
    selectionAnchor = std::min(selectionAnchor, length);
    // Compared after the clamp: indices 9 and 7 in a five-character text both become 5 and count
    // as no selection.
    if (cursorIndex == selectionAnchor)
        return false;
    const int32_t from = std::min(cursorIndex, selectionAnchor);
    const int32_t to = std::max(cursorIndex, selectionAnchor);
    content->SetText(dorvan::Concat(dorvan::Substring(text, 0, from), dorvan::Substring(text, to)));
    cursorIndex = from;
    selectionAnchor = from;
    ResetCursorMemory();
    return true;
}

// With "ell" selected in "hello", inserting "XY" gives "hXYo" and leaves both indices at 3. A null
// text counts as zero characters, so the cursor stays where the removal left it.
void TextEditState::InsertReplacingSelection(dorvan::String* replace)
{
    // Needed even without a selection, as it also clamps the cursor that Substring splits at. Text
    // must be read after it, since a removal puts a new string into the content.
    RemoveSelection();
    dorvan::String* text = Text();
    const int32_t inserted = replace != nullptr ? replace->Length() : 0;
    content->SetText(dorvan::Concat(dorvan::Concat(dorvan::Substring(text, 0, cursorIndex), replace),
                                    dorvan::Substring(text, cursorIndex)));
    cursorIndex += inserted;
    selectionAnchor = cursorIndex;
    ResetCursorMemory();
    // Measures the new content at the new cursor, so it has to follow both changes.
    KeepCursorVisible();
    textHeightChanged = true;
}

void TextEditState::KeepCursorVisible()
{
    GUIStyle* drawn = dorvan::NullCheck(style);
    // The rectangle starts at 0,0, which makes the result relative to the field's corner, not to
    // the screen.
    cursorPixelPosition =
        drawn->GetCursorPixelPosition(Rect(0.0f, 0.0f, position.width, position.height), content, cursorIndex);
    RectOffset* padding = drawn->GetPadding();
    const Rect view = padding->Remove(position);
    // The height is measured at the field's width, so wrapped lines count.
    const Vector2 contentSize(drawn->CalcSize(content).x, drawn->CalcHeight(content, position.width));
    const float left = float(padding->GetLeft());
    const float top = float(padding->GetTop());
    const float bottom = float(padding->GetBottom());
    const Vector2 cursor = cursorPixelPosition;

    if (contentSize.x < position.width)
    {
        scrollOffset.x = 0.0f;
    }
    else
    {
        // With scroll 0, view width 100 and cursor 120, 121 exceeds 100 and the scroll becomes 20.
        // The added 1 keeps a pixel for the cursor itself.
        if (cursor.x + 1.0f > scrollOffset.x + view.width)
            scrollOffset.x = cursor.x - view.width;
        if (cursor.x < scrollOffset.x + left)
            scrollOffset.x = cursor.x - left;
    }

    if (contentSize.y < view.height)
    {
        scrollOffset.y = 0.0f;
    }
    else
    {
        const float lineHeight = drawn->GetLineHeight();
        // With cursor 90, line height 15, view height 80, top 3 and scroll 0, 105 exceeds 83, so
        // the scroll becomes 90 - 80 - 3 + 15 = 22.
        if (cursor.y + lineHeight > scrollOffset.y + view.height + top)
            scrollOffset.y = cursor.y - view.height - top + lineHeight;
        // Tested second, so the top of the line wins when one line is taller than the view.
        if (cursor.y < scrollOffset.y + top)
            scrollOffset.y = cursor.y - top;
        // Scrolled past the end of the text: back so that its end meets the field's bottom.
        if (scrollOffset.y > 0.0f && view.height > contentSize.y - scrollOffset.y)
            scrollOffset.y = contentSize.y - view.height - top - bottom;
    }
    // The steps above can go below zero: content height 82, view height 80 and padding 3 + 3 give
    // -4.
    if (scrollOffset.y < 0.0f)
        scrollOffset.y = 0.0f;
}

void TextEditState::Copy()
{
    if (selectionAnchor == cursorIndex || copyForbidden)
        return;
    // The indices are used as they stand, without RemoveSelection's clamp, so they must lie within
    // the text. Cursor 4 and anchor 1 in "hello" copy three characters from 1, "ell".
    const int32_t from = std::min(cursorIndex, selectionAnchor);
    const int32_t count = std::abs(cursorIndex - selectionAnchor);
    GUIUtility::SetSystemCopyBuffer(dorvan::Substring(Text(), from, count));
}

bool TextEditState::Paste()
{
    dorvan::String* copied = GUIUtility::GetSystemCopyBuffer();
    if (dorvan::IsNullOrEmpty(copied))
        return false;
    // The text is not filtered here: multiline is not looked at, so line breaks go in as they
    // come.
    InsertReplacingSelection(copied);
    return true;
}

// The strings are the names the runtime knows the members by; the private helper Text is not among
// them.
DORVAN_DEFINE_CLASS(TextEditState, "VornaEngine", "TextEditState", kEngineAssemblyName, dorvan::Object)
{
    c.Field("cursorIndex", &TextEditState::cursorIndex);
    c.Field("selectionAnchor", &TextEditState::selectionAnchor);
    c.Field("content", &TextEditState::content);
    c.Field("style", &TextEditState::style);
    c.Field("position", &TextEditState::position);
    c.Field("multiline", &TextEditState::multiline);
    c.Field("columnRemembered", &TextEditState::columnRemembered);
    c.Field("copyForbidden", &TextEditState::copyForbidden);
    c.Field("hasFocus", &TextEditState::hasFocus, dorvan::kFieldPrivate);
    c.Field("scrollOffset", &TextEditState::scrollOffset);
    c.Field("textHeightChanged", &TextEditState::textHeightChanged, dorvan::kFieldPrivate);
    c.Field("cursorPixelPosition", &TextEditState::cursorPixelPosition);
    c.Field("altCursorIndex", &TextEditState::altCursorIndex, dorvan::kFieldPrivate);
    c.Constructor<&TextEditState::Ctor>();
    c.Method<&TextEditState::ResetCursorMemory>("ResetCursorMemory");
    c.Method<&TextEditState::OnFocus>("OnFocus");
    c.Method<&TextEditState::SelectWholeText>("SelectWholeText");
    c.Method<&TextEditState::RemoveSelection>("RemoveSelection");
    c.Method<&TextEditState::InsertReplacingSelection>("InsertReplacingSelection");
    c.Method<&TextEditState::KeepCursorVisible>("KeepCursorVisible");
    c.Method<&TextEditState::Copy>("Copy");
    c.Method<&TextEditState::Paste>("Paste");
}

void RegisterTextEditClasses()
{
    dorvan::RegisterClasses({&TextEditState::StaticClass});
}
}  // namespace VornaEngine
