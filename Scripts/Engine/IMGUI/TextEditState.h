#pragma once

// The editing state of one text field of the immediate-mode GUI: the content being edited, the cursor
// and the selection, the style and rectangle it is drawn in, and the scroll that keeps the cursor in
// view. The clipboard reads and writes of the UI code go through it: a text put into a new state,
// focused and copied writes the clipboard; a paste into a new state reads it.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Math/Vector.h"

namespace VornaEngine
{
class GUIContent;
class GUIStyle;

class TextEditState : public dorvan::Object
{
    DORVAN_CLASS(TextEditState)
public:
    // Character indices into the content's text; equal when nothing is selected.
    int32_t cursorIndex;
    int32_t selectionAnchor;
    GUIContent* content;
    GUIStyle* style;
    Rect position;
    bool multiline;
    // A remembered horizontal cursor position is valid.
    bool columnRemembered;
    // Set for fields whose text must not leave them (passwords): copying does nothing.
    bool copyForbidden;
    bool hasFocus;
    Vector2 scrollOffset;
    bool textHeightChanged;
    // From the style, in the field's own pixels.
    Vector2 cursorPixelPosition;
    // The cursor index remembered for vertical movement; -1 for none.
    int32_t altCursorIndex;

    // An empty content drawn with the empty style.
    void Ctor();

    void ResetCursorMemory();
    // A multi-line field puts the cursor at the start; a single-line one selects all of its text.
    void OnFocus();
    void SelectWholeText();
    // Cursor and selection end are clamped to the text first; false when nothing was selected.
    bool RemoveSelection();
    void InsertReplacingSelection(dorvan::String* text);
    // Moves the scroll so that the cursor stays inside the field's padded rectangle.
    void KeepCursorVisible();
    // The selected text becomes the clipboard's; nothing without a selection or when copying is forbidden.
    void Copy();
    // The clipboard's text replaces the selection; false (and nothing changes) when the clipboard is empty.
    bool Paste();

private:
    dorvan::String* Text();
};

void RegisterTextEditClasses();
}  // namespace VornaEngine
