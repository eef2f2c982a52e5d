#pragma once

// The font of the text layout tests: size 10, line spacing 12 and ascent 8, every printable ASCII
// character a 10 x 10 box that advances 10, each over a column of its own of the texture.

#include "Runtime/Meshes/Fonts/Font.h"

#include <cstdint>
#include <vector>

inline void SetUpBoxFont(Font& font)
{
    font.ResetToDefaults();
    font.SetFontSize(10);
    font.SetLineSpacing(12.0f);
    font.SetAscent(8.0f);
    std::vector<CharacterInfo> rects;
    for (uint32_t c = 32; c < 127; ++c)
    {
        CharacterInfo info;
        info.index = c;
        info.width = 10.0f;
        info.uv = Rectf(float(c) / 128.0f, 0.0f, 1.0f / 128.0f, 1.0f);
        info.vert = Rectf(0.0f, 0.0f, 10.0f, -10.0f);
        rects.push_back(info);
    }
    font.SetCharacterRects(rects);
    font.RebuildCharacterTables();
}
