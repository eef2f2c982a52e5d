#pragma once

// The two native immediate-mode controls. Both work on the GUI state's current event.

#include "Runtime/Core/Math/Rect.h"

struct GUIContent;
class GUIStyle;

namespace GUI
{
// Draws the content with the style on repaint only; hands the tooltip on under the mouse.
void DoLabel(const Rectf& r, const GUIContent& content, const GUIStyle& style);
// A push button: true once, when the mouse is released over it after pressing it (the event is used),
// or on space while it has the keyboard focus. A true result sets the GUI's changed flag.
bool DoButton(const Rectf& r, const GUIContent& content, const GUIStyle& style);
}  // namespace GUI
