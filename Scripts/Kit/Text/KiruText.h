#pragma once

// The kit's text engine: one process-wide set of settings that a caller fills in, then Update, then the
// measuring, wrapping, printing and position operations, which all read the same settings. Glyphs come
// from a kit bitmap font (UIFont) or from an engine dynamic font. Texts may carry markup: colour and
// alpha codes, "[-]" to pop a colour, style tags, sub- and superscript and links.
//
// Coordinates: x to the right from a line's start, y upwards, the first line's top at 0 and every further
// line lineHeight lower. A printed character is a quad appended bottom-left, top-left, top-right,
// bottom-right. Main thread only; one layout runs to completion before the next starts.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace dorvan
{
class StringBuilder;
}

namespace Kiru
{
class UIFont;
class BitmapSymbol;
struct KiruTextFonts;

class KiruGlyphInfo : public dorvan::Object
{
    DORVAN_CLASS(KiruGlyphInfo)
public:
    VornaEngine::Vector2 pos0;
    VornaEngine::Vector2 pos1;
    VornaEngine::Vector2 tex0;
    VornaEngine::Vector2 tex1;
    float advance;
    int32_t channel;
    bool rotatedUVs;
};

class KiruText : public dorvan::Object
{
    DORVAN_CLASS(KiruText)
public:
    using Vector2 = VornaEngine::Vector2;
    using Vector3 = VornaEngine::Vector3;
    using Color = VornaEngine::Color;
    using Color32 = VornaEngine::Color32;
    using GlyphInfo = KiruGlyphInfo;

    enum class Alignment : int32_t
    {
        Automatic = 0,
        Left = 1,
        Center = 2,
        Right = 3,
        Justified = 4,
    };

    // The link tags; the label searches for the same texts.
    static constexpr const char16_t* kLinkOpen = u"[url=";
    static constexpr const char16_t* kLinkClose = u"[/url]";
    // Stands in for an empty text when wrapping and placing characters: one line, one glyph.
    static constexpr const char16_t* kPlaceholder = u" ";

    // Settings.
    static UIFont* bitmapFont;
    static VornaEngine::Font* dynamicFont;
    static GlyphInfo* glyph;
    static int32_t fontSize;
    static float fontScale;
    static float pixelDensity;
    static VornaEngine::FontStyle fontStyle;
    static Alignment alignment;
    static Color tint;
    static int32_t rectWidth;
    static int32_t rectHeight;
    static int32_t regionWidth;
    static int32_t regionHeight;
    static int32_t maxLines;
    static bool gradient;
    static Color gradientBottom;
    static Color gradientTop;
    static bool encoding;
    static float spacingX;
    static float spacingY;
    static bool premultiply;
    static int32_t symbolStyle;

    // Derived by Update.
    static int32_t printSize;
    static float printSpacingX;
    static float lineHeight;
    static float baseline;
    static bool useSymbols;

    // Puts every setting back to its default and drops the working state (for a fresh layout in tests
    // and tools; callers otherwise set every setting they rely on).
    static void ResetSettings();

    static void Update() { Update(true); }
    static void Update(bool request);
    static void RequestCharacters(dorvan::String* text);
    static BitmapSymbol* FindSymbol(dorvan::String* text, int32_t index, int32_t textLength);
    static float GetGlyphWidth(int32_t ch, int32_t prev);
    static GlyphInfo* GetGlyph(int32_t ch, int32_t prev);

    static float ParseAlpha(dorvan::String* text, int32_t index);
    static Color ParseColor(dorvan::String* text, int32_t offset) { return ParseColor24(text, offset); }
    static Color ParseColor24(dorvan::String* text, int32_t offset);
    static Color ParseColor32(dorvan::String* text, int32_t offset);
    static dorvan::String* EncodeColor(Color c) { return EncodeColor24(c); }
    static dorvan::String* EncodeAlpha(float a);
    static dorvan::String* EncodeColor24(Color c);
    static dorvan::String* EncodeColor32(Color c);
    static bool IsHexDigit(char16_t ch);
    static bool ParseSymbol(dorvan::String* text, int32_t& index);
    static bool ParseSymbol(dorvan::String* text, int32_t& index, BufferList<Color>* colors, bool premultiply,
                            int32_t& scriptMode, bool& bold, bool& italic, bool& underline, bool& strike,
                            bool& ignoreTint);
    static dorvan::String* StripSymbols(dorvan::String* text);

    // Wrapping and printing.
    static bool IsSpaceCharacter(int32_t ch) { return ch == ' ' || ch == 0x2009 || ch == 0x200A || ch == 0x200B; }
    static void EndLine(dorvan::StringBuilder*& s);
    static void ReplaceTrailingSpace(dorvan::StringBuilder*& s);
    static Vector2 CalculatePrintedSize(dorvan::String* text);
    static int32_t CalculateOffsetToFit(dorvan::String* text);
    static dorvan::String* GetEndOfLineThatFits(dorvan::String* text);
    static bool WrapText(dorvan::String* text, dorvan::String*& finalText) { return WrapText(text, finalText, false); }
    static bool WrapText(dorvan::String* text, dorvan::String*& finalText, bool keepCharCount);
    static void AlignLine(BufferList<Vector3>* positions, int32_t first, float printedWidth);
    static void Print(dorvan::String* text, BufferList<Vector3>* positions, BufferList<Vector2>* uvs,
                      BufferList<Color32>* colors);

    // Character positions, caret and selection.
    static void PrintApproximateCharacterPositions(dorvan::String* text, BufferList<Vector3>* positions,
                                                   BufferList<int32_t>* indices);
    static void PrintExactCharacterPositions(dorvan::String* text, BufferList<Vector3>* positions,
                                             BufferList<int32_t>* indices);
    // 0 when no box holds the point (the label asks with its own form, which answers -1).
    static int32_t GetExactCharacterIndex(BufferList<Vector3>* positions, BufferList<int32_t>* indices, float x,
                                          float y);
    static int32_t GetApproximateCharacterIndex(BufferList<Vector3>* positions, BufferList<int32_t>* indices,
                                                float x, float y);
    static void PrintCaretAndSelection(dorvan::String* text, int32_t start, int32_t end,
                                       BufferList<Vector3>* caret, BufferList<Vector3>* highlight);

    // Working state.
    static Color invisibleColor;
    static BufferList<Color>* colorStack;
    static float currentAlpha;
    static VornaEngine::CharacterInfo characterInfo;
    static BufferList<float>* sizeList;
    static dorvan::Array<float>* boldOffsets;
    static Color32 gradientColor0;
    static Color32 gradientColor1;

    static void StaticInit();

private:
    // GetGlyph with the operation's resolved fonts.
    static KiruGlyphInfo* FillGlyph(const KiruTextFonts& fonts, int32_t ch, int32_t prev);
    // The dynamic font's record of the character (a code point) into characterInfo; false when it has none.
    static bool DynamicCharacterInfo(int32_t ch);
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::KiruText::Alignment)
