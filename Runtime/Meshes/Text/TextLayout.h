#pragma once

// One layout of a text into glyph quads: built with its inputs, prepared, run once and dropped. Every
// character n owns vertices 4n .. 4n+3 of the output (an empty quad for blanks, tabs, line feeds and
// markup), and the indices of its two triangles go to the index list of its material.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Meshes/Fonts/FormatChange.h"
#include "Runtime/Meshes/Text/UTF16String.h"

#include <cstdint>
#include <vector>

class Font;

// The 60-byte vertex of canvas geometry; the layout writes position, colour and uv0.
struct UIVertex
{
    Vector3f position;
    Vector3f normal{0.0f, 0.0f, -1.0f};
    ColorRGBA32 color{255, 255, 255, 255};
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent{1.0f, 0.0f, 0.0f, -1.0f};
};
static_assert(sizeof(UIVertex) == 60, "UIVertex is exchanged with managed code as 60 bytes");

// The formatting in force at a character.
struct TextFormat
{
    int32_t style = 0;        // bit 0 bold, bit 1 italic
    uint32_t color = 0xFFFFFFFFu;
    int32_t size = 0;         // pixels; 0 = the layout's own size
    int32_t material = 0;
    // An inline image's rectangle in texture coordinates: x, y, width, height.
    float quad[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};
static_assert(sizeof(TextFormat) == 8 * 4, "eight 32-bit fields");

struct TextLineInfo
{
    int32_t startCharacter;
    float height;
};

// At most this many characters are laid out: 4 vertices each and 4 more must stay below 65536.
constexpr int kMaximumTextLayoutCharacters = 16382;
constexpr int kMaximumTextMaterials = 8;

struct TextLayoutSettings
{
    uint32_t color = 0xFFFFFFFFu;
    int fontSize = 0;             // 0: the font's own size
    Vector2f extents{0.0f, 3.4028235e38f};   // wrap width (0 or less: no wrapping), maximum height
    bool richText = false;
    int fontStyle = 0;
    float scaleFactor = 1.0f;     // multiplies size tags
    float lineSpacing = 1.0f;
    float sizeRatio = 1.0f;       // multiplies the base size
    int alignment = 0;            // 0 left, 1 centre, 2 right
    int tabSize = 4;              // space widths between tab stops
    bool pixelCorrect = false;
    bool generateOutOfBounds = false;
};

class TextLayout
{
public:
    // The vertex output is the caller's; it is resized to 4 vertices per character plus 4.
    TextLayout(const UTF16String& text, Font& font, const TextLayoutSettings& settings,
               std::vector<UIVertex>& vertices);

    // Parses markup, renders the needed glyphs and sizes the outputs; false when not even one line fits.
    bool Prepare();
    // False when the text did not fit in the maximum height.
    bool Run();
    Rectf GetTextRect() const;

    const std::vector<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    int GetMaterialCount() const { return m_MaterialCount; }
    int GetCharacterCount() const { return m_CharacterCount; }
    // Entries 0 .. character count; those past the last visited index keep the pen where the run stopped.
    const std::vector<Vector2f>& GetCursorPositions() const { return m_Cursor; }
    const std::vector<float>& GetCharacterWidths() const { return m_Width; }
    const std::vector<TextLineInfo>& GetLines() const { return m_Lines; }
    // The indices the run visited: 0 .. this - 1.
    int GetVisitedCount() const { return m_Visited; }
    float GetCurrentLineHeight() const { return m_LineHeight; }
    const std::vector<FormatChange>& GetFormatChanges() const { return m_Changes; }

private:
    float Round(float value) const;
    float FontLineHeight(int size) const;
    float BaselineShift(float lineHeight) const;
    void EmptyQuad(int n);
    void MoveCharacters(int first, int end, float dx, float dy);
    void AlignLine(int first, int end, float width);
    bool ApplyFormatChanges(int& n);
    bool VisibleCharacter(int n, uint16_t c);
    void Blank(int n);
    bool Tab(int n);
    bool LineFeed(int n);
    void AddQuadIndices(int n, int material);
    bool RunCharacters();
    void FormatChanged();

    // Glyph metrics of the characters below 128 in the current format, looked up once per format (the
    // advance and vertex rectangle rounded when pixel correct; the blank's advance as the font gives it).
    struct GlyphMemo
    {
        Rectf vert, uv;
        float advance;
        bool flipped;
        uint32_t generation;
    };

    UTF16String m_Text;
    Font& m_Font;
    TextLayoutSettings m_Settings;
    std::vector<UIVertex>& m_Vertices;

    int m_CharacterCount = 0;
    int m_PixelSize = 0;
    std::vector<FormatChange> m_Changes;
    size_t m_NextChange = 0;
    std::vector<uint16_t> m_Indices[kMaximumTextMaterials];
    size_t m_IndexCount[kMaximumTextMaterials] = {};   // written so far; the arrays are cut to it after the run
    int m_MaterialCount = 1;
    std::vector<TextFormat> m_Formats;

    std::vector<Vector2f> m_Cursor;
    std::vector<float> m_Width;
    std::vector<float> m_CharLineHeight;
    std::vector<TextLineInfo> m_Lines;

    float m_PenX = 0.0f, m_PenY = 0.0f, m_PenZ = 0.0f;
    float m_LineHeight = 0.0f;
    float m_DefaultLineHeight = 0.0f;
    float m_LineWidth = 0.0f;
    float m_MaxLineWidth = 0.0f;
    int m_LineStart = 0;
    int m_WordStart = 0;
    int m_SpaceRunStart = 0;
    float m_SpaceRunStartX = 0.0f;
    float m_XAfterSpaceRun = 0.0f;
    float m_SpaceRunWidth = 0.0f;
    int m_SpaceCount = 0;
    float m_WordWidth = 0.0f;
    int m_Previous = -1;
    float m_TabWidth = 1.0f;
    bool m_Fits = true;
    int m_Visited = 0;
    float m_FormatLineHeight = 0.0f;   // the line height of the format on top of the stack
    uint32_t m_Generation = 1;         // changes with the format; memo entries of another are stale
    GlyphMemo m_Memo[128];
};
