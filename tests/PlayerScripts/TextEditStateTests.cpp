// The text edit state over the engine's GUI styles and clipboard: copying and pasting through the
// player's own copy buffer, the selection edits, and the scroll that keeps the cursor visible, measured
// with a static font whose printable ASCII characters are 10 x 10 boxes advancing 10 pixels, lines 12
// pixels apart.

#include "Runtime/Core/Utilities/Clipboard.h"
#include "Runtime/IMGUI/GUIContentBindings.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/IMGUI/IMGUIInternalCalls.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/IMGUI/TextEditState.h"
#include "tests/PlayerScripts/UISceneObjects.h"
#include "tests/support/ScriptingSceneTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace texteditstate
{
namespace VE = VornaEngine;

// Lets the tests write their texts as UTF-8 literals, escaped bytes included, and hand them over
// as managed strings.
dorvan::String* Str(const char* text)
{
    return dorvan::NewStringUtf8(text);
}

class TextEditStateTest : public UISceneTest<ScriptingSceneTest>
{
protected:
    void RegisterFixtureClasses() override { Font::AddToClassRegistry(); }
    // The base sets up the scene first, since the font and its wrapper are made in it. The box
    // font becomes the default font because the styles here are given none of their own, and the
    // clipboard is emptied so that a text left by an earlier test cannot reach the paste test.
    void SetUp() override
    {
        ScriptingSceneTest::SetUp();
        m_Font = NewBoxFont();
        VE::GUIStyle::SetDefaultFont(
            dorvan::Cast<VE::Font>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(m_Font))));
        SetClipboardText("");
    }
    // Default font and clipboard are shared beyond the fixture. The font is taken back before the
    // base tears the scene down, so that the style code does not keep a wrapper whose font
    // belonged to this test.
    void TearDown() override
    {
        VE::GUIStyle::SetDefaultFont(nullptr);
        SetClipboardText("");
        ScriptingSceneTest::TearDown();
    }

    // Builds a state with the text and writes both indices straight into the fields after it.
    // Nothing is clamped here, so a test can hand in indices beyond the text, such as 10 in the
    // five characters of "Wheat". Ctor has to run first, because content is used right after it.
    static VE::TextEditState* Editing(const char* text, int32_t cursor, int32_t anchor)
    {
        VE::TextEditState* state = dorvan::New<VE::TextEditState>();
        state->Ctor();
        state->content->SetText(Str(text));
        state->cursorIndex = cursor;
        state->selectionAnchor = anchor;
        return state;
    }
    static std::string TextOf(VE::TextEditState* state) { return dorvan::ToUtf8(state->content->GetText()); }

    Font* m_Font = nullptr;
};

TEST_F(TextEditStateTest, CopyWritesThePlayersCopyBufferOnlyWithASelection)
{
    // A marker text: a refused copy that wrote an empty string would show as well as one that
    // wrote the selection.
    SetClipboardText("kept");
    Editing("Wheat", 2, 2)->Copy();
    EXPECT_EQ(GetClipboardText(), "kept") << "nothing selected";
    // The selection from 1 to 4 would copy "hea", so the flag alone accounts for the unchanged
    // buffer.
    VE::TextEditState* secret = Editing("Wheat", 1, 4);
    secret->copyForbidden = true;
    secret->Copy();
    EXPECT_EQ(GetClipboardText(), "kept") << "copying forbidden";
    Editing("Wheat", 4, 1)->Copy();
    EXPECT_EQ(GetClipboardText(), "hea") << "from the smaller index, either way round";

    // What the UI code's clipboard write does: a new state with the text, focused, copied.
    VE::TextEditState* single = Editing("Barley", 0, 0);
    // Both indices start at 0, which would copy nothing. Focusing a single-line field selects its
    // whole text, and that is what the copy then writes.
    single->OnFocus();
    EXPECT_TRUE(single->hasFocus);
    single->Copy();
    EXPECT_EQ(GetClipboardText(), "Barley");
    // Starts with a real selection from 3 to 5, so the zeros afterwards come from OnFocus.
    VE::TextEditState* multi = Editing("Oats\nRye", 3, 5);
    multi->multiline = true;
    multi->OnFocus();
    EXPECT_EQ(multi->cursorIndex, 0);
    EXPECT_EQ(multi->selectionAnchor, 0);
    multi->Copy();
    EXPECT_EQ(GetClipboardText(), "Barley") << "a focused multi-line field selects nothing";
}

TEST_F(TextEditStateTest, PasteReplacesTheSelectionWithTheCopyBuffer)
{
    VE::TextEditState* state = Editing("Wheat", 1, 3);
    EXPECT_FALSE(state->Paste()) << "an empty buffer";
    EXPECT_EQ(TextOf(state), "Wheat");
    EXPECT_EQ(state->cursorIndex, 1);
    EXPECT_EQ(state->selectionAnchor, 3);

    // The refused paste left the selection from 1 to 3 in place, and this one replaces its "he":
    // "W" + "XY" + "at", with both indices behind the inserted text at 1 + 2 = 3.
    SetClipboardText("XY");
    EXPECT_TRUE(state->Paste());
    EXPECT_EQ(TextOf(state), "WXYat");
    EXPECT_EQ(state->cursorIndex, 3);
    EXPECT_EQ(state->selectionAnchor, 3);
    EXPECT_TRUE(state->textHeightChanged);

    // What the UI code's clipboard read does: a paste into a new state, then its text.
    SetClipboardText("Hay \xC3\xA9t\xC3\xA9");
    // No text or index is set, so the paste has to work on what Ctor leaves. The accented letters
    // take two bytes each in UTF-8 and check the conversion in both directions.
    VE::TextEditState* reader = dorvan::New<VE::TextEditState>();
    reader->Ctor();
    EXPECT_TRUE(reader->Paste());
    EXPECT_EQ(TextOf(reader), "Hay \xC3\xA9t\xC3\xA9");
}

TEST_F(TextEditStateTest, SelectionEditsClampTheirIndices)
{
    struct Case
    {
        int32_t cursor;
        int32_t anchor;
        bool removed;
        const char* text;
        int32_t index;
    };
    // Indices are clamped to the text length of 5 before the selection is judged. With 10 and 2
    // the range is 2 to 5, which removes "eat"; with 9 and 7 both become 5, so nothing is removed,
    // yet the indices still end at 5.
    const Case cases[] = {
        {1, 3, true, "Wat", 1},   {3, 1, true, "Wat", 1},   {2, 2, false, "Wheat", 2},
        {10, 2, true, "Wh", 2},   {2, 10, true, "Wh", 2},   {9, 7, false, "Wheat", 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.cursor) + " " + std::to_string(c.anchor));
        VE::TextEditState* state = Editing("Wheat", c.cursor, c.anchor);
        // Set beforehand so that the edit can be seen to clear it, and a call that removes nothing
        // to leave it.
        state->columnRemembered = true;
        state->altCursorIndex = 3;
        EXPECT_EQ(state->RemoveSelection(), c.removed);
        EXPECT_EQ(TextOf(state), c.text);
        EXPECT_EQ(state->cursorIndex, c.index);
        EXPECT_EQ(state->selectionAnchor, c.index);
        EXPECT_EQ(state->columnRemembered, !c.removed) << "the cursor memory goes with an edit";
    }

    VE::TextEditState* state = Editing("Wheat", 0, 0);
    // The cursor goes to the start and the anchor to the end, so the insertion below replaces all
    // five characters and leaves the cursor behind the three new ones.
    state->SelectWholeText();
    EXPECT_EQ(state->cursorIndex, 0);
    EXPECT_EQ(state->selectionAnchor, 5);
    EXPECT_EQ(state->altCursorIndex, -1);
    state->InsertReplacingSelection(Str("Rye"));
    EXPECT_EQ(TextOf(state), "Rye");
    EXPECT_EQ(state->cursorIndex, 3);
}

TEST_F(TextEditStateTest, TheScrollKeepsTheCursorInsideThePaddedField)
{
    // The padding leaves 100 - 4 - 4 = 92 pixels of width. The cursor's x counts the left padding,
    // 4 + 20 * 10 = 204, and the scroll that puts it at the right edge is 204 - 92 = 112.
    VE::GUIStyle* style = VE::GUIStyle::New();
    VE::RectOffset* padding = style->GetPadding();
    padding->SetLeft(4);
    padding->SetRight(4);
    padding->SetTop(2);
    padding->SetBottom(2);

    // A single line of 20 characters (200 pixels) in a field 100 wide.
    VE::TextEditState* state = Editing("AAAAAAAAAAAAAAAAAAAA", 20, 20);
    state->style = style;
    state->position = VE::Rect(0.0f, 0.0f, 100.0f, 16.0f);
    state->KeepCursorVisible();
    EXPECT_EQ(state->cursorPixelPosition.x, 204.0f);
    EXPECT_EQ(state->scrollOffset.x, 112.0f) << "the cursor at the view's right edge";
    state->cursorIndex = 0;
    state->KeepCursorVisible();
    EXPECT_EQ(state->scrollOffset.x, 0.0f) << "back to the start";
    state->cursorIndex = 14;
    // Index 14 is at 4 + 140 = 144, inside the view from 60 to 60 + 92 = 152. Index 15 is at 154,
    // two pixels beyond it, hence 62 below.
    state->scrollOffset.x = 60.0f;
    state->KeepCursorVisible();
    EXPECT_EQ(state->scrollOffset.x, 60.0f) << "a visible cursor moves nothing";
    state->cursorIndex = 15;
    state->KeepCursorVisible();
    EXPECT_EQ(state->scrollOffset.x, 62.0f) << "one character right of the view: scrolled by what it lacks";
    state->content->SetText(Str("AAAA"));
    state->cursorIndex = 4;
    state->KeepCursorVisible();
    EXPECT_EQ(state->scrollOffset.x, 0.0f) << "a text narrower than the field never scrolls";

    // Ten lines (124 pixels with the padding) in a field 40 high: 36 inside the padding.
    VE::TextEditState* lines = Editing("A\nA\nA\nA\nA\nA\nA\nA\nA\nA", 19, 19);
    lines->multiline = true;
    lines->style = style;
    lines->position = VE::Rect(0.0f, 0.0f, 100.0f, 40.0f);
    lines->KeepCursorVisible();
    EXPECT_EQ(lines->cursorPixelPosition.y, 110.0f);
    // The last line's bottom at the view's bottom: 110 + line height (12 with this font) - 36 - 2.
    const float lineHeight = style->GetLineHeight();
    EXPECT_EQ(lines->scrollOffset.y, 72.0f + lineHeight) << "the last line at the view's bottom";
    lines->cursorIndex = 0;
    lines->KeepCursorVisible();
    EXPECT_EQ(lines->scrollOffset.y, 0.0f);
    // The furthest useful scroll is 124 - 40 = 84, so 100 would show empty space below the last
    // line.
    lines->scrollOffset.y = 100.0f;
    lines->cursorIndex = 19;
    lines->KeepCursorVisible();
    EXPECT_EQ(lines->scrollOffset.y, 84.0f) << "scrolled past the end: back so that the end meets the bottom";
}
}  // namespace texteditstate
