#pragma once

// The kit suites' bitmap font: every glyph is a solid block, so printed quads and pixels are exact.
// Character size 10; a glyph is 6 x 8 pixels drawn at offset (1, 1) with an advance of 8, in a 128 x 64
// texture of 8 x 8 cells (code 32 + k in cell k, 16 cells a row; U+3042 in the last cell). The space
// has no rectangle. 'V' after 'A' is kerned by -2.

#include "Scripts/Kit/Text/BitmapFont.h"

namespace kittest
{
constexpr int kBlockCharSize = 10;
constexpr int kBlockAdvance = 8;
constexpr int kBlockTexWidth = 128;
constexpr int kBlockTexHeight = 64;
constexpr int32_t kBlockEastern = 0x3042;

// The table's cell for a code (-1 when the font lacks it).
int BlockCell(int32_t code);
// Fills the glyph table.
void FillBlockFont(Kiru::BitmapFontData* data);
}  // namespace kittest
