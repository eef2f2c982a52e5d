/*
 * Gives the text tests a font whose measures can be worked out by hand, and a way to run a layout
 * in one call. The font is assembled from character records with no font file or rendering. The
 * layout's results are gathered in a plain struct, so they can be examined after the layout and
 * its text are gone.
 */
#pragma once

// Fonts and layouts for the text tests: a bitmap font whose every printable ASCII character is a 10 x 10
// pixel box advancing 10 (a space 5), and layouts over UTF-8 text.

#include "Runtime/Meshes/Text/TextLayout.h"
#include "tests/Runtime/Meshes/Fonts/FontTestSupport.h"

#include <string>
#include <vector>

class TextTest : public FontTest
{
protected:
    // Font size 10, line spacing 12, ascent 8.
    Font* NewBoxFont()
    {
        Font* font = Produce<Font>();
        font->ResetToDefaults();
        // With a start offset of 0, the index of a record is the character code itself.
        font->SetAsciiStartOffset(0);
        font->SetFontSize(10);
        font->SetLineSpacing(12.0f);
        font->SetAscent(8.0f);
        std::vector<CharacterInfo> rects;
        for (uint32_t c = 32; c < 127; ++c)
        {
            CharacterInfo info;
            info.index = c;
            info.width = c == ' ' ? 5.0f : 10.0f;
            // Each character has its own column, 1/128 wide, so a texture coordinate tells which
            // character it belongs to: 'A' is 65 and starts at 65 / 128.
            info.uv = Rectf(float(c) / 128.0f, 0.0f, 1.0f / 128.0f, 1.0f);
            // The height is negative: the box runs from 0 to -10. A space has the same box and
            // differs only in its advance.
            info.vert = Rectf(0.0f, 0.0f, 10.0f, -10.0f);
            rects.push_back(info);
        }
        font->SetCharacterRects(rects);
        // Has to follow SetCharacterRects, so that the tables are built from the new records.
        font->RebuildCharacterTables();
        return font;
    }

    // The layout writes the vertices straight into this struct; the rest is copied from it after
    // the run.
    struct Laid
    {
        bool prepared = false;
        bool fits = false;
        std::vector<UIVertex> vertices;
        std::vector<Vector2f> cursor;
        std::vector<TextLineInfo> lines;
        std::vector<uint16_t> indices[kMaximumTextMaterials];
        int materials = 0;
        Rectf rect;
        float lineHeight = 0.0f;
        int visited = 0;
    };

    static Laid Lay(Font& font, const char* text, const TextLayoutSettings& settings)
    {
        Laid out;
        UTF16String units(text);
        TextLayout layout(units, font, settings, out.vertices);
        // Run follows even if Prepare returns false; both answers are kept, so a test can check
        // either.
        out.prepared = layout.Prepare();
        out.fits = layout.Run();
        out.cursor = layout.GetCursorPositions();
        out.lines = layout.GetLines();
        for (int m = 0; m < kMaximumTextMaterials; ++m)
            out.indices[m] = layout.GetIndices(m);
        out.materials = layout.GetMaterialCount();
        out.rect = layout.GetTextRect();
        out.lineHeight = layout.GetCurrentLineHeight();
        out.visited = layout.GetVisitedCount();
        return out;
    }
};
