/*
 * Fills a glyph table by arithmetic on the character code alone, with one code-to-cell mapping
 * behind every position.
 */
#include "tests/Scripts/Kit/BlockFont.h"

namespace kittest
{
int BlockCell(int32_t code)
{
    if (code == kBlockEastern)
        return 95;
    if (code >= 32 && code < 127)
        return code - 32;
    return -1;
}

void FillBlockFont(Kiru::BitmapFontData* data)
{
    data->Clear();
    data->charSize = kBlockCharSize;
    data->texWidth = kBlockTexWidth;
    data->texHeight = kBlockTexHeight;
    auto add = [&](int32_t code) {
        const int cell = BlockCell(code);
        Kiru::BitmapGlyph* g = data->GetGlyph(code, true);
        // Code 'A' (65) is cell 33: column 1, row 2, so x = 8 and y = 16.
        g->x = (cell % 16) * 8;
        g->y = (cell / 16) * 8;
        g->advance = kBlockAdvance;
        if (code != ' ')
        {
            g->width = 6;
            g->height = 8;
            g->offsetX = 1;
            g->offsetY = 1;
        }
    };
    for (int32_t code = 32; code < 127; ++code)
        add(code);
    add(kBlockEastern);
    // Must follow the loop, which creates the 'V' entry.
    data->GetGlyph('V')->SetKerning('A', -2);
}
}  // namespace kittest
