#pragma once

// Rich-text markup: tags such as <b>, <i>, <color=red>, <size=20>, <material=1> and the self-closing
// <quad ...> become FormatChange records that the text layout applies at their positions. Markup that
// does not nest is dropped as a whole, and the text is then laid out with its tags as plain characters.

#include "Runtime/Meshes/Fonts/FormatChange.h"

#include <cstdint>
#include <vector>

// Size values are kept as written; the layout scales them and keeps the scaled size within this range
// (negative sizes give 0).
constexpr int kMaximumRichTextSize = 1000;

// Fills `changes` in text order; false and an empty list when the markup is unterminated, misnested or
// names an unknown tag that needs a partner.
bool ParseRichTextTags(const uint16_t* text, int length, std::vector<FormatChange>& changes);
// A colour value: a name of the colour table (any case) or "#" with 3, 4, 6 or 8 hexadecimal digits
// (6 keep alpha 255). Anything else, a "#" value with a non-hexadecimal digit included, is white.
// RGBA with red in the low byte.
uint32_t ParseRichTextColor(const uint16_t* value, int length);
