/*
 * Turns a text with optional markup into quads (positions, texture coordinates and colours), and
 * measures, wraps and hit-tests text by the same widths. Everything works on static settings: a
 * caller fills in font, size, spacing and region, then calls Update, which derives the sizes that
 * the other methods read. Each walk over a text opens a font scope, asks the dynamic font for the
 * characters, then steps through the units, passing over tags and taking symbols whole. Glyph and
 * character records are single shared scratch objects, so a result has to be used before the next
 * lookup. AlignLine shifts a finished line afterwards, which is why the walks remember where their
 * line began.
 */
#include "Scripts/Kit/Text/KiruText.h"

#include "Platform/Dorvan/CoreLibrary/StringBuilder.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Unicode/Unicode.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Kit/Text/BitmapFont.h"
#include "Scripts/Kit/Text/UIFont.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace Kiru
{
using VornaEngine::Color;
using VornaEngine::Color32;
using VornaEngine::Vector2;
using VornaEngine::Vector3;

// The bitmap font wins when both fonts are alive; the dynamic one is then not used for glyphs.
UIFont* KiruText::bitmapFont = nullptr;
VornaEngine::Font* KiruText::dynamicFont = nullptr;
// The one record that FillGlyph fills and returns, so a second lookup overwrites the first.
KiruGlyphInfo* KiruText::glyph = nullptr;
int32_t KiruText::fontSize = 16;
float KiruText::fontScale = 1.0f;
float KiruText::pixelDensity = 1.0f;
VornaEngine::FontStyle KiruText::fontStyle = VornaEngine::FontStyle::Normal;
KiruText::Alignment KiruText::alignment = KiruText::Alignment::Left;
Color KiruText::tint = Color(1, 1, 1, 1);
// The four limits start so high that ordinary text does not reach them, which amounts to no
// wrapping. The region decides where lines break; the rectangle width is what AlignLine aligns
// within.
int32_t KiruText::rectWidth = 1000000;
int32_t KiruText::rectHeight = 1000000;
int32_t KiruText::regionWidth = 1000000;
int32_t KiruText::regionHeight = 1000000;
// 0 means no limit of its own, leaving the region's height to decide in WrapText.
int32_t KiruText::maxLines = 0;
bool KiruText::gradient = false;
Color KiruText::gradientBottom = Color(1, 1, 1, 1);
Color KiruText::gradientTop = Color(1, 1, 1, 1);
bool KiruText::encoding = false;
float KiruText::spacingX = 0.0f;
float KiruText::spacingY = 0.0f;
bool KiruText::premultiply = false;
// 0 turns symbols off. With 2 a symbol takes the text's colour; with other values it is printed
// white and takes over the text's alpha alone.
int32_t KiruText::symbolStyle = 0;
// This and the next four fields, up to useSymbols, are derived by Update and are stale after a
// setting changes until it runs again.
int32_t KiruText::printSize = 0;
float KiruText::printSpacingX = 0.0f;
float KiruText::lineHeight = 0.0f;
float KiruText::baseline = 0.0f;
bool KiruText::useSymbols = false;
// The end that premultiplied tag colours are blended from: the lower the alpha, the closer the
// colour comes to transparent black.
Color KiruText::invisibleColor = Color(0, 0, 0, 0);
BufferList<Color>* KiruText::colorStack = nullptr;
// Set by the two-digit alpha tag inside ParseSymbol, even when the caller passes no colour list.
// Print starts it at 1; StripSymbols and TagEnd put the old value back.
float KiruText::currentAlpha = 1.0f;
VornaEngine::CharacterInfo KiruText::characterInfo{};
// Widths by text unit, used inside CalculateOffsetToFit and left empty between calls.
BufferList<float>* KiruText::sizeList = nullptr;
dorvan::Array<float>* KiruText::boldOffsets = nullptr;
Color32 KiruText::gradientColor0{};
Color32 KiruText::gradientColor1{};

// The fonts of one measuring, wrapping, printing or position operation (below).
struct KiruTextFonts
{
    // Counts the open scopes; the other fields are meaningful in the shared record while it is
    // above 0.
    int depth = 0;
    bool bitmap = false;
    BitmapFontData* table = nullptr;
    bool dynamic = false;
};

namespace
{
using Alignment = KiruText::Alignment;

// The four copies of a bold glyph, (x, y) pairs.
constexpr float kBoldOffsets[8] = {-0.25f, 0.0f, 0.25f, 0.0f, 0.0f, -0.25f, 0.0f, 0.25f};

// Markup tags by length; a tag's position in its table is its effect.
constexpr std::u16string_view kTags3[] = {u"[b]", u"[i]", u"[u]", u"[s]", u"[c]"};
// Same order as the opening tags, so that one position in both tables means the same flag.
constexpr std::u16string_view kTags4[] = {u"[/b]", u"[/i]", u"[/u]", u"[/s]", u"[/c]"};
// Position plus 1 is the script mode: 1 lowers the text, 2 raises it.
constexpr std::u16string_view kTags5[] = {u"[sub]", u"[sup]"};
// The first two end the script mode; the third is consumed without changing any state.
constexpr std::u16string_view kTags6[] = {u"[/sub]", u"[/sup]", u"[/url]"};

// The baseline of a dynamic font is measured on these.
constexpr const char16_t* kBaselineSample = u")_-";
// Used when the closing bracket is missing from the font or has no height.
constexpr const char16_t* kBaselineFallback = u"A";

// The position of the text in the table, or -1 when no tag matches in full; case counts.
template<size_t N>
int TagPosition(const std::u16string_view (&table)[N], std::u16string_view text)
{
    for (size_t k = 0; k < N; ++k)
        if (table[k] == text)
            return static_cast<int>(k);
    return -1;
}

// The character at i of a text of n units: the code point of a surrogate pair (two units), else the unit.
int32_t CharacterAt(const char16_t* s, int32_t i, int32_t n, int32_t& units)
{
    // A surrogate without its partner comes back as its own unit with a length of 1, so the walks
    // still move on.
    const unicode::Decoded decoded = unicode::DecodeUtf16(std::u16string_view(s + i, size_t(n - i)));
    units = decoded.valid && decoded.length == 2 ? 2 : 1;
    return units == 2 ? int32_t(decoded.codePoint) : int32_t(s[i]);
}

int32_t Digit(const char16_t* s, int32_t i)
{
    return KiruMathUtil::HexToDecimal(s[i]);
}

// Changes ASCII letters alone, which is enough for hex digits.
char16_t Upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Whether the text's digits, in upper case, are the colour's own upper-case code: the top `count` hex
// digits of its packed 32-bit form. Compared in place, as every colour tag of every text passes here.
bool SameAsEncoded(uint32_t packed, const char16_t* source, int32_t count)
{
    // The shift falls by 4 from 28, so k = 0 looks at the highest digit. For a six-digit code
    // packed as FF8000FF the loop compares FF8000 and stops before the alpha digits.
    for (int32_t k = 0; k < count; ++k)
    {
        const int32_t digit = static_cast<int32_t>((packed >> (28 - 4 * k)) & 0xFu);
        if (KiruMathUtil::DecimalToHexChar(digit) != Upper(source[k]))
            return false;
    }
    return true;
}

// Whether the value, rounded to the nearest whole number with halves to the even neighbour, exceeds the
// limit; decided by comparison, as the fit test runs for every character.
bool RoundsAbove(float value, int32_t limit)
{
    // Double holds a 32-bit limit plus one half exactly. With a limit of 100, a width of 100.5
    // rounds to 100 and fits; with 101, a width of 101.5 rounds to 102 and does not, hence the
    // test for an odd limit.
    const double v = value;
    const double edge = static_cast<double>(limit) + 0.5;
    if (v > edge)
        return true;
    if (v == edge)
        return (limit & 1) != 0;
    return false;
}

bool TextFontAlive(VornaEngine::Object* object)
{
    return VornaEngine::Object::IsAlive(object);
}

Color32 Pack(const Color& c)
{
    return Color32(c);
}

dorvan::String* Empty()
{
    return dorvan::NewString(u"");
}

// Appends the half-open range [from, to). An empty or reversed range adds nothing, which WrapText
// relies on once start has moved past a space.
void AppendRange(dorvan::StringBuilder* sb, dorvan::String* text, int32_t from, int32_t to)
{
    if (to > from)
        sb->Append(dorvan::View(text).substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

float TextClamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Clamps t first, so a glyph reaching above or below the gradient's span takes the nearer end
// colour.
Color LerpColor(const Color& a, const Color& b, float t)
{
    t = TextClamp01(t);
    return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

// The engine fills a character record's first rectangle (the field named uv) with the glyph's vertex
// rectangle and its second (named vert) with the texture rectangle; these read them by what they hold.
const VornaEngine::Rect& VertexRect(const VornaEngine::CharacterInfo& info)
{
    return info.uv;
}

const VornaEngine::Rect& TextureRect(const VornaEngine::CharacterInfo& info)
{
    return info.vert;
}

// The fonts of one measuring, wrapping, printing or position operation, resolved once when it starts:
// a liveness check is a call into the engine, too dear for every character.
using ActiveTextFonts = KiruTextFonts;
// Shared by the nested scopes; read through CurrentTextFonts so that calls outside a scope work
// too.
ActiveTextFonts gActiveTextFonts;

// A live bitmap font can still have no glyph table, so the lookups test table for null separately.
void ResolveTextFonts(ActiveTextFonts& fonts)
{
    fonts.bitmap = TextFontAlive(KiruText::bitmapFont);
    fonts.table = fonts.bitmap ? KiruText::bitmapFont->get_bmFont() : nullptr;
    fonts.dynamic = !fonts.bitmap && TextFontAlive(KiruText::dynamicFont);
}

// Outside a scope, as when GetGlyphWidth is called directly, the fonts are resolved anew for that
// call.
ActiveTextFonts CurrentTextFonts()
{
    if (gActiveTextFonts.depth > 0)
        return gActiveTextFonts;
    ActiveTextFonts fonts;
    ResolveTextFonts(fonts);
    return fonts;
}

// Held by each operation that walks a text; nested operations share the outer one's fonts.
class TextFontScope
{
public:
    TextFontScope()
    {
        // Resolving happens on the way from 0 to 1, so the fonts must not be replaced while a
        // scope is open: the flags would describe the old font while lookups read the static
        // pointer.
        if (gActiveTextFonts.depth++ == 0)
            ResolveTextFonts(gActiveTextFonts);
    }
    ~TextFontScope() { --gActiveTextFonts.depth; }
    // A copy would lower the depth twice for one increment, so copying is ruled out.
    TextFontScope(const TextFontScope&) = delete;
    TextFontScope& operator=(const TextFontScope&) = delete;
};

// Creates whatever is still null and leaves the rest, so it can be called at the head of any
// method that needs the shared objects.
void EnsureTextStatics()
{
    if (KiruText::glyph == nullptr)
        KiruText::glyph = dorvan::New<KiruGlyphInfo>();
    if (KiruText::colorStack == nullptr)
        KiruText::colorStack = BufferList<Color>::New();
    if (KiruText::sizeList == nullptr)
        KiruText::sizeList = BufferList<float>::New();
    if (KiruText::boldOffsets == nullptr)
    {
        // The array is filled before it is published in the static field.
        dorvan::Array<float>* offsets = dorvan::NewArrayOf<float>(8);
        std::copy(kBoldOffsets, kBoldOffsets + 8, offsets->Data());
        KiruText::boldOffsets = offsets;
    }
}
}  // namespace

void KiruText::StaticInit()
{
    EnsureTextStatics();
}

// Puts the settings back to their starting values. The shared objects must exist first, since the
// two lists are cleared here.
void KiruText::ResetSettings()
{
    EnsureTextStatics();
    bitmapFont = nullptr;
    dynamicFont = nullptr;
    fontSize = 16;
    fontScale = 1.0f;
    pixelDensity = 1.0f;
    fontStyle = VornaEngine::FontStyle::Normal;
    alignment = Alignment::Left;
    tint = Color(1, 1, 1, 1);
    rectWidth = rectHeight = regionWidth = regionHeight = 1000000;
    maxLines = 0;
    gradient = false;
    gradientBottom = gradientTop = Color(1, 1, 1, 1);
    encoding = false;
    spacingX = spacingY = 0.0f;
    premultiply = false;
    symbolStyle = 0;
    baseline = 0.0f;
    currentAlpha = 1.0f;
    colorStack->Clear();
    sizeList->Clear();
    // Refreshes the derived sizes without asking a font for characters: with the defaults above
    // the print size and the line height both become 16.
    Update(false);
}

// ---- settings and glyphs -------------------------------------------------------------------------------

void KiruText::Update(bool request)
{
    // Has to run after a setting changes and before text is measured or printed. Without request,
    // or without a live dynamic font, it stops after the sizes and the baseline keeps its earlier
    // value.
    EnsureTextStatics();
    // The size at which the dynamic font is asked for glyphs. Font size 16 at a pixel density of
    // 0.5 gives 32; the lookups multiply by the density again, so the printed size stays 16. It
    // must be set before the requests below, which use it.
    printSize = KiruMathUtil::RoundEvenToInt(static_cast<float>(fontSize) / pixelDensity);
    printSpacingX = spacingX * fontScale;
    // Vertical spacing is scaled with the font: size 16, spacing 2 and scale 0.5 give a line
    // height of 9.
    lineHeight = (static_cast<float>(fontSize) + spacingY) * fontScale;
    // Symbols need a live bitmap font that has some, markup switched on and a symbol style other
    // than 0. The walks test this flag instead of repeating the conditions.
    useSymbols = TextFontAlive(bitmapFont) && bitmapFont->get_hasSymbols() && encoding && symbolStyle != 0;
    if (!TextFontAlive(dynamicFont) || !request)
        return;
    dynamicFont->RequestCharactersInTexture(dorvan::NewString(kBaselineSample), printSize, fontStyle);
    bool found = dynamicFont->GetCharacterInfo(u')', &characterInfo, printSize, fontStyle);
    // A rectangle without height gives no baseline, so it is treated like a missing character.
    if (!found || VertexRect(characterInfo).height == 0.0f)
    {
        dynamicFont->RequestCharactersInTexture(dorvan::NewString(kBaselineFallback), printSize, fontStyle);
        if (!dynamicFont->GetCharacterInfo(u'A', &characterInfo, printSize, fontStyle))
        {
            // Neither sample is in the font, so dynamic glyphs are placed without a vertical
            // correction.
            baseline = 0.0f;
            return;
        }
    }
    const VornaEngine::Rect& vertex = VertexRect(characterInfo);
    const float yMin = vertex.y;
    const float yMax = vertex.y + vertex.height;
    // Works out to half of yMin + yMax + print size. With y -3, height 15 and print size 16, yMax
    // is 12 and the result 12.5, which rounds to the even 12. FillGlyph takes it off the heights
    // of dynamic glyphs.
    baseline = KiruMathUtil::RoundEven(yMax + (yMin + (static_cast<float>(printSize) - yMax)) * 0.5f);
}

// The walks call this before their first lookup, with the same size and style that
// DynamicCharacterInfo passes, so that the glyphs they ask for are the ones requested. Without a
// live dynamic font or a text it does nothing.
void KiruText::RequestCharacters(dorvan::String* text)
{
    if (TextFontAlive(dynamicFont) && text != nullptr)
        dynamicFont->RequestCharactersInTexture(text, printSize, fontStyle);
}

// Symbols belong to the bitmap font, so without a live one there is no match.
BitmapSymbol* KiruText::FindSymbol(dorvan::String* text, int32_t index, int32_t textLength)
{
    if (!CurrentTextFonts().bitmap)
        return nullptr;
    return bitmapFont->MatchSymbol(text, index, textLength);
}

// Leaves its result in the shared characterInfo and uses the dynamic font without testing it, so
// the caller has to know that the font is alive.
bool KiruText::DynamicCharacterInfo(int32_t ch)
{
    // Characters beyond the 16-bit units (surrogate pairs of the text) are asked for by code point.
    if (ch > 0xFFFF)
        return dynamicFont->GetCodePointInfo(ch, &characterInfo, printSize, fontStyle);
    return dynamicFont->GetCharacterInfo(static_cast<char16_t>(ch), &characterInfo, printSize, fontStyle);
}

// Gives the same number as the advance that FillGlyph stores, without building the quad; the two
// must be changed together or measured and printed lines would break at different places. 0 means
// that there is no glyph or that it has no width, and the measuring walks skip such a character
// without adding spacing.
float KiruText::GetGlyphWidth(int32_t ch, int32_t prev)
{
    const ActiveTextFonts fonts = CurrentTextFonts();
    if (fonts.bitmap)
    {
        // A thin space (0x2009) borrows the glyph of the normal space and takes half its advance,
        // rounded down: 9 becomes 4.
        const bool thin = ch == 0x2009;
        BitmapGlyph* g = fonts.table != nullptr ? fonts.table->GetGlyph(thin ? 32 : ch) : nullptr;
        if (g == nullptr)
            return 0.0f;
        int32_t w = g->advance;
        if (thin)
            w >>= 1;
        // A previous character of 0 stands for nothing to kern against, as at the start of a line
        // or after a symbol.
        if (prev != 0 && g->kerning != nullptr)
            w += g->GetKerning(prev);
        return static_cast<float>(w) * fontScale;
    }
    if (fonts.dynamic)
    {
        if (DynamicCharacterInfo(ch))
            return characterInfo.width * fontScale * pixelDensity;
    }
    return 0.0f;
}

// The returned record is the shared one and changes with the next lookup; null means that the font
// in use has no such glyph or that no font is alive.
KiruGlyphInfo* KiruText::GetGlyph(int32_t ch, int32_t prev)
{
    EnsureTextStatics();
    return FillGlyph(CurrentTextFonts(), ch, prev);
}

// Fills the shared record for one glyph relative to the pen: corner positions, texture corners and
// advance, with the font scale applied. The fonts come in as a parameter so that Print can look
// them up once for the whole text.
KiruGlyphInfo* KiruText::FillGlyph(const ActiveTextFonts& fonts, int32_t ch, int32_t prev)
{
    if (fonts.bitmap)
    {
        const bool thin = ch == 0x2009;
        BitmapGlyph* g = fonts.table != nullptr ? fonts.table->GetGlyph(thin ? 32 : ch) : nullptr;
        if (g == nullptr)
            return nullptr;
        const int32_t kern = prev != 0 && g->kerning != nullptr ? g->GetKerning(prev) : 0;
        GlyphInfo* info = glyph;
        // Heights count downwards from the top of the line, so they are negative: offset 2 and
        // height 10 put pos0 at -12 (bottom) and pos1 at -2 (top). Kerning moves the quad here and
        // the advance below.
        info->pos0 = Vector2(static_cast<float>(g->offsetX + kern), static_cast<float>(-g->offsetY - g->height));
        info->pos1 = Vector2(info->pos0.x + static_cast<float>(g->width), static_cast<float>(-g->offsetY));
        // Texture corners stay in pixels here, the bottom edge in tex0 to match pos0; Print turns
        // them into texture coordinates.
        info->tex0 = Vector2(static_cast<float>(g->x), static_cast<float>(g->y + g->height));
        info->tex1 = Vector2(static_cast<float>(g->x + g->width), static_cast<float>(g->y));
        info->advance = static_cast<float>(kern + (thin ? g->advance >> 1 : g->advance));
        info->channel = g->channel;
        info->rotatedUVs = false;
        if (fontScale != 1.0f)
        {
            info->pos0 = Vector2(info->pos0.x * fontScale, info->pos0.y * fontScale);
            info->pos1 = Vector2(info->pos1.x * fontScale, info->pos1.y * fontScale);
            info->advance *= fontScale;
        }
        return info;
    }
    if (fonts.dynamic)
    {
        if (!DynamicCharacterInfo(ch))
            return nullptr;
        // Both references point into the shared characterInfo and would change with another
        // character lookup.
        const VornaEngine::Rect& vert = VertexRect(characterInfo);
        const VornaEngine::Rect& uv = TextureRect(characterInfo);
        GlyphInfo* info = glyph;
        float x0 = vert.x;
        float x1 = x0 + vert.width;
        // With y -3, height 15 and baseline 12, y0 becomes 0 and y1 -15, so pos0 receives the edge
        // at y + height and pos1 the edge at y.
        float y0 = vert.y + vert.height - baseline;
        float y1 = y0 - vert.height;
        info->tex0 = Vector2(uv.xMin(), uv.yMin());
        info->tex1 = Vector2(uv.xMax(), uv.yMax());
        info->advance = characterInfo.width;
        // 0 makes Print colour the glyph normally instead of marking one colour channel.
        info->channel = 0;
        info->rotatedUVs = characterInfo.flipped;
        // Rounding comes before scaling, so the corners lie on whole pixels of the size the glyph
        // was requested at: at a density of 0.5, 3.4 becomes 3 and then 1.5.
        x0 = KiruMathUtil::RoundEven(x0);
        y0 = KiruMathUtil::RoundEven(y0);
        x1 = KiruMathUtil::RoundEven(x1);
        y1 = KiruMathUtil::RoundEven(y1);
        const float s = fontScale * pixelDensity;
        if (s != 1.0f)
        {
            x0 *= s, y0 *= s, x1 *= s, y1 *= s;
            info->advance *= s;
        }
        info->pos0 = Vector2(x0, y0);
        info->pos1 = Vector2(x1, y1);
        return info;
    }
    return nullptr;
}

// ---- colour codes and markup ---------------------------------------------------------------------------

float KiruText::ParseAlpha(dorvan::String* text, int32_t index)
{
    // The index is that of the opening bracket, so the digits are the two units after it: [80]
    // gives 128 / 255, about 0.5.
    const int32_t value = Digit(text->Chars(), index + 1) * 16 + Digit(text->Chars(), index + 2);
    return TextClamp01(static_cast<float>(value) / 255.0f);
}

// The offset is that of the first digit, not of the bracket. Six units have to be there; the
// length is not tested here.
Color KiruText::ParseColor24(dorvan::String* text, int32_t offset)
{
    constexpr float kInv = 1.0f / 255.0f;
    const char16_t* s = text->Chars();
    return Color(static_cast<float>(Digit(s, offset) * 16 + Digit(s, offset + 1)) * kInv,
                 static_cast<float>(Digit(s, offset + 2) * 16 + Digit(s, offset + 3)) * kInv,
                 static_cast<float>(Digit(s, offset + 4) * 16 + Digit(s, offset + 5)) * kInv, 1.0f);
}

// Needs eight units from the offset on: the colour as above, then two digits of alpha.
Color KiruText::ParseColor32(dorvan::String* text, int32_t offset)
{
    constexpr float kInv = 1.0f / 255.0f;
    Color c = ParseColor24(text, offset);
    const char16_t* s = text->Chars();
    c.a = static_cast<float>(Digit(s, offset + 6) * 16 + Digit(s, offset + 7)) * kInv;
    return c;
}

dorvan::String* KiruText::EncodeAlpha(float a)
{
    // An alpha of 0.5 gives 127.5, which rounds to the even 128. The clamp keeps values outside 0
    // to 1 within two hex digits.
    int32_t value = KiruMathUtil::RoundEvenToInt(a * 255.0f);
    value = std::clamp(value, 0, 255);
    return KiruMathUtil::DecimalToHex8(value);
}

dorvan::String* KiruText::EncodeColor24(Color c)
{
    // Shifting as unsigned drops the alpha byte without dragging the sign along when the top bit
    // is set.
    return KiruMathUtil::DecimalToHex24(static_cast<int32_t>(static_cast<uint32_t>(KiruMathUtil::ColorToInt(c)) >> 8));
}

dorvan::String* KiruText::EncodeColor32(Color c)
{
    return KiruMathUtil::DecimalToHex32(KiruMathUtil::ColorToInt(c));
}

bool KiruText::IsHexDigit(char16_t ch)
{
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

// Recognises a tag and moves the index past it while throwing the style away. The alpha tag still
// writes currentAlpha, so a caller that must not disturb a print has to save it.
bool KiruText::ParseSymbol(dorvan::String* text, int32_t& index)
{
    int32_t scriptMode = 0;
    bool bold = false, italic = false, underline = false, strike = false, ignoreTint = false;
    return ParseSymbol(text, index, nullptr, false, scriptMode, bold, italic, underline, strike, ignoreTint);
}

// Tries the tag forms from the shortest to the longest, with a length test before each group of
// reads so that none goes past the text. On success the index stands behind the closing bracket;
// on failure it is unchanged and the bracket is ordinary text. Style flags and script mode are
// updated in place, so they carry over from tag to tag.
bool KiruText::ParseSymbol(dorvan::String* text, int32_t& index, BufferList<Color>* colors, bool premultiplied,
                           int32_t& scriptMode, bool& bold, bool& italic, bool& underline, bool& strike,
                           bool& ignoreTint)
{
    if (text == nullptr)
        return false;
    const int32_t n = text->Length();
    const int32_t i = index;
    const char16_t* s = text->Chars();
    const std::u16string_view view(s, static_cast<size_t>(n));
    if (i < 0 || i + 3 > n || s[i] != u'[')
        return false;
    bool* flags[5] = {&bold, &italic, &underline, &strike, &ignoreTint};

    if (s[i + 2] == u']')
    {
        if (s[i + 1] == u'-')
        {
            // The first entry stays however many closing tags come, so Print can read the top of
            // its stack without testing for an empty one.
            if (colors != nullptr && colors->count > 1)
                colors->RemoveAt(colors->count - 1);
            index = i + 3;
            return true;
        }
        const int k = TagPosition(kTags3, view.substr(static_cast<size_t>(i), 3));
        if (k >= 0)
        {
            *flags[k] = true;
            index = i + 3;
            return true;
        }
    }
    if (i + 4 > n)
        return false;
    if (s[i + 3] == u']')
    {
        const int k = TagPosition(kTags4, view.substr(static_cast<size_t>(i), 4));
        if (k >= 0)
        {
            *flags[k] = false;
            index = i + 4;
            return true;
        }
        // Two hex digits in brackets set the alpha: [7F] gives 127 / 255. It comes after the
        // table, which is harmless to the order, as the closing tags start with a slash and a
        // slash is no hex digit.
        if (IsHexDigit(s[i + 1]) && IsHexDigit(s[i + 2]))
        {
            currentAlpha = static_cast<float>(Digit(s, i + 1) * 16 + Digit(s, i + 2)) / 255.0f;
            index = i + 4;
            return true;
        }
    }
    if (i + 5 > n)
        return false;
    if (s[i + 4] == u']')
    {
        const int k = TagPosition(kTags5, view.substr(static_cast<size_t>(i), 5));
        if (k >= 0)
        {
            scriptMode = k + 1;
            index = i + 5;
            return true;
        }
    }
    if (i + 6 > n)
        return false;
    if (s[i + 5] == u']')
    {
        const int k = TagPosition(kTags6, view.substr(static_cast<size_t>(i), 6));
        if (k >= 0)
        {
            // A closing link tag, at position 2, leaves raised or lowered text as it is.
            if (k < 2)
                scriptMode = 0;
            index = i + 6;
            return true;
        }
    }
    if (view.substr(static_cast<size_t>(i + 1), 4) == u"url=")
    {
        // The target is passed over with the tag. Without a closing bracket the index goes to the
        // end, so the rest of the text counts as part of the tag.
        const size_t close = view.find(u']', static_cast<size_t>(i + 4));
        index = close == std::u16string_view::npos ? n : static_cast<int32_t>(close) + 1;
        return true;
    }
    if (i + 8 > n)
        return false;
    if (s[i + 7] == u']')
    {
        Color c = ParseColor24(text, i + 1);
        // The units are not tested as hex digits beforehand. Instead the decoded colour is encoded
        // again and compared, so a bracketed word of six letters that is no colour stays ordinary
        // text, while lower-case digits pass.
        if (!SameAsEncoded(static_cast<uint32_t>(KiruMathUtil::ColorToInt(c)), s + i + 1, 6))
            return false;
        if (colors != nullptr)
        {
            // Six digits carry no alpha, so the colour takes over that of the entry it covers: a
            // green tag inside a half transparent colour is half transparent too.
            const float a = colors->count > 0 ? colors->Get(colors->count - 1).a : 1.0f;
            c.a = a;
            if (premultiplied && a != 1.0f)
                c = Color::Lerp(invisibleColor, c, a);
            colors->Add(c);
        }
        index = i + 8;
        return true;
    }
    // The last form is eight digits, which bring their own alpha; with the brackets that makes ten
    // units.
    if (i + 10 > n || s[i + 9] != u']')
        return false;
    Color c = ParseColor32(text, i + 1);
    if (!SameAsEncoded(static_cast<uint32_t>(KiruMathUtil::ColorToInt(c)), s + i + 1, 8))
        return false;
    if (colors != nullptr)
    {
        if (premultiplied && c.a != 1.0f)
            c = Color::Lerp(invisibleColor, c, c.a);
        colors->Add(c);
    }
    index = i + 10;
    return true;
}

// Copies the stretches between tags. For a[b]c the tag covers 1 to 3, so a is appended, copied
// becomes 4 and c follows after the loop. The builder is made at the first tag, and a text without
// tags is returned as the same object.
dorvan::String* KiruText::StripSymbols(dorvan::String* text)
{
    if (text == nullptr)
        return nullptr;
    // Stripping must not disturb the printer's alpha; the alpha code sets it as it is recognised.
    const float keptAlpha = currentAlpha;
    dorvan::StringBuilder* sb = nullptr;
    const int32_t n = text->Length();
    const char16_t* s = text->Chars();
    int32_t copied = 0;
    for (int32_t i = 0; i < n;)
    {
        if (s[i] == u'[')
        {
            int32_t next = i;
            if (ParseSymbol(text, next))
            {
                if (sb == nullptr)
                    sb = dorvan::StringBuilder::New(n);
                AppendRange(sb, text, copied, i);
                copied = next;
                i = next;
                continue;
            }
        }
        ++i;
    }
    currentAlpha = keptAlpha;
    if (sb == nullptr)
        return text;
    AppendRange(sb, text, copied, n);
    return sb->ToString();
}

// ---- wrapping and printing -----------------------------------------------------------------------------

void KiruText::EndLine(dorvan::StringBuilder*& s)
{
    // Ends a line in the builder. A trailing space is turned into the break, so "abc " becomes abc
    // and a break without growing; otherwise the break is appended. A builder holding a single
    // unit gets an appended break even if that unit is a space.
    const int32_t n = s->Length();
    if (n >= 2 && IsSpaceCharacter(s->m_Chars->Data()[n - 1]))
        s->m_Chars->Data()[n - 1] = u'\n';
    else
        s->Append(u'\n');
}

// The variant for callers that need the character count kept: without a trailing space no break is
// written, and the line is left to wrap again where it is printed.
void KiruText::ReplaceTrailingSpace(dorvan::StringBuilder*& s)
{
    const int32_t n = s->Length();
    if (n >= 2 && IsSpaceCharacter(s->m_Chars->Data()[n - 1]))
        s->m_Chars->Data()[n - 1] = u'\n';
}

// Width of the widest line and height of all lines, wrapping at the region's width by character,
// not by word; word breaks are expected to be in the text already. Tags are stripped first, since
// they take no room.
Vector2 KiruText::CalculatePrintedSize(dorvan::String* text)
{
    const TextFontScope fontScope;
    if (text == nullptr || text->Length() == 0)
        return Vector2(0, 0);
    if (encoding)
        text = StripSymbols(text);
    RequestCharacters(text);
    float x = 0, widest = 0, height = 0;
    int32_t prev = 0;
    const int32_t n = text->Length();
    const char16_t* s = text->Chars();
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t ch = s[i];
        if (ch == '\n')
        {
            // The spacing behind the last character of a line is not part of its width.
            if (x > widest)
                widest = x - printSpacingX;
            x = 0;
            height += lineHeight;
            prev = 0;
            continue;
        }
        if (ch < ' ')
            continue;
        BitmapSymbol* symbol = useSymbols ? FindSymbol(text, i, n) : nullptr;
        if (symbol != nullptr)
        {
            const float w = printSpacingX + static_cast<float>(symbol->advance) * fontScale;
            // The pen goes back to 0 before the symbol's width is added below, so the symbol opens
            // the new line.
            if (RoundsAbove(x + w, regionWidth))
            {
                if (x > widest)
                    widest = x - printSpacingX;
                x = 0;
                height += lineHeight;
            }
            x += w;
            // The loop adds the last step itself, hence one less than the symbol's length.
            i += symbol->get_length() - 1;
            prev = 0;
            continue;
        }
        int32_t units = 1;
        const int32_t code = CharacterAt(s, i, n, units);
        i += units - 1;
        float w = GetGlyphWidth(code, prev);
        if (w == 0.0f)
            continue;
        w += printSpacingX;
        if (RoundsAbove(x + w, regionWidth))
        {
            if (x > widest)
                widest = x - printSpacingX;
            // The character that did not fit opens the new line, so the pen starts at its width.
            x = w;
            height += lineHeight;
        }
        else
        {
            x += w;
        }
        prev = ch;
    }
    if (x > widest)
        widest = x - printSpacingX;
    // The last line has not been counted in the loop. A text ending in a line break therefore has
    // one more, empty line.
    return Vector2(widest, height + lineHeight);
}

// Finds the index from which the end of the text fits the region, as an input field needs when it
// shows the latest characters. Tags are measured like ordinary characters.
int32_t KiruText::CalculateOffsetToFit(dorvan::String* text)
{
    const TextFontScope fontScope;
    EnsureTextStatics();
    if (text == nullptr || text->Length() == 0 || regionWidth <= 0)
        return 0;
    RequestCharacters(text);
    const int32_t n = text->Length();
    const char16_t* s = text->Chars();
    int32_t prev = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        BitmapSymbol* symbol = useSymbols ? FindSymbol(text, i, n) : nullptr;
        if (symbol != nullptr)
        {
            // The list needs one entry for each unit, because its index is later used as an index
            // into the text; the remaining units of a symbol get 0.
            sizeList->Add(printSpacingX + fontScale * static_cast<float>(symbol->advance));
            const int32_t extra = std::min(symbol->get_length() - 1, n - 1 - i);
            for (int32_t k = 0; k < extra; ++k)
                sizeList->Add(0.0f);
            i += extra;
            prev = 0;
            continue;
        }
        int32_t units = 1;
        const int32_t code = CharacterAt(s, i, n, units);
        // A pair's width on its second unit, so that a cut from the end never falls between the two.
        if (units == 2)
            sizeList->Add(0.0f);
        const float w = GetGlyphWidth(code, prev);
        sizeList->Add(w != 0.0f ? w + printSpacingX : 0.0f);
        prev = code;
        i += units - 1;
    }
    float remaining = static_cast<float>(regionWidth);
    int32_t index = sizeList->count;
    // Walks back from the end. With five characters of width 10 and a region of 25, the rest goes
    // 15, 5, -5 and the index stops at 2.
    while (index > 0 && remaining > 0)
        remaining -= sizeList->Get(--index);
    sizeList->Clear();
    // The last character taken did not fit, so it is given back: in the example the index becomes
    // 3 and two characters remain visible.
    if (remaining < 0)
        ++index;
    return index;
}

dorvan::String* KiruText::GetEndOfLineThatFits(dorvan::String* text)
{
    const int32_t offset = CalculateOffsetToFit(text);
    if (text == nullptr)
        return nullptr;
    // The null test can follow the call above, which returns 0 for a null text. When everything
    // fits the offset is 0 and the whole text is kept.
    return dorvan::Substring(text, offset);
}

// Puts line breaks into the text so that it fits the region, and tells whether it did. The text
// from start to offset is the word being read: it is copied at a space, or taken back to the next
// line when it crosses the edge. Tags are copied along without being measured. finalText is set on
// every way out, to an empty string if there is no room for a line.
bool KiruText::WrapText(dorvan::String* text, dorvan::String*& finalText, bool keepCharCount)
{
    const TextFontScope fontScope;
    if (regionWidth < 1 || regionHeight < 1 || lineHeight < 1.0f)
    {
        finalText = Empty();
        return false;
    }
    const float height = maxLines > 0 ? std::min(static_cast<float>(regionHeight), lineHeight * static_cast<float>(maxLines))
                                      : static_cast<float>(regionHeight);
    const int32_t limit = maxLines > 0 ? maxLines : 1000000;
    // The small addition keeps a quotient such as 2.9999 from losing a line. A region height of 50
    // and a line height of 16 give 3 lines; with maxLines 2 the height is first cut to 32 and
    // gives 2.
    const int32_t lineLimit =
        static_cast<int32_t>(std::floor(std::min(static_cast<float>(limit), height / lineHeight) + 0.01f));
    if (lineLimit == 0)
    {
        finalText = Empty();
        return false;
    }
    if (text == nullptr || text->Length() == 0)
        text = dorvan::NewString(kPlaceholder);
    RequestCharacters(text);

    dorvan::StringBuilder* sb = dorvan::StringBuilder::New(text->Length());
    const int32_t n = text->Length();
    const char16_t* s = text->Chars();
    float remaining = static_cast<float>(regionWidth);
    int32_t start = 0;
    int32_t lineCount = 1;
    int32_t prev = 0;
    bool lineIsEmpty = true;
    bool fits = true;
    // Set by the first character from 0x3000 on and kept for the rest of the text: from then on
    // lines break between any two characters instead of at spaces.
    bool eastern = false;
    bool dropped = false;
    int32_t offset = 0;
    for (; offset < n; ++offset)
    {
        const int32_t ch = s[offset];
        if (ch >= 0x3000)
            eastern = true;
        if (ch == '\n')
        {
            // No line is left after this one, so the break and what follows are not copied.
            if (lineCount == lineLimit)
                break;
            AppendRange(sb, text, start, offset + 1);
            remaining = static_cast<float>(regionWidth);
            lineIsEmpty = true;
            ++lineCount;
            start = offset + 1;
            prev = 0;
            continue;
        }
        if (encoding && ch == '[')
        {
            int32_t next = offset;
            if (ParseSymbol(text, next))
            {
                // One short of the next index, as the loop adds 1. The tag stays between start and
                // offset and is copied with its word.
                offset = next - 1;
                continue;
            }
        }
        BitmapSymbol* symbol = useSymbols ? FindSymbol(text, offset, n) : nullptr;
        float w;
        // A surrogate pair is measured as one character and passed over whole (after the line's end is
        // decided before it).
        int32_t units = 1;
        if (symbol != nullptr)
        {
            w = printSpacingX + static_cast<float>(symbol->advance) * fontScale;
        }
        else
        {
            w = GetGlyphWidth(CharacterAt(s, offset, n, units), prev);
            // A character without width takes no room, but it stays in the text, as start does not
            // move.
            if (w == 0.0f)
            {
                offset += units - 1;
                continue;
            }
            w += printSpacingX;
        }
        remaining -= w;

        // A space ends the word, which is copied together with it. A space right at start, as in a
        // run of spaces, is handled like any other character.
        if (IsSpaceCharacter(ch) && !eastern && start < offset)
        {
            // On the last line a space that no longer fits is left out, since no further line
            // could take it up.
            const bool dropSpace = lineCount == lineLimit && remaining <= 0.0f;
            AppendRange(sb, text, start, dropSpace ? offset : offset + 1);
            lineIsEmpty = false;
            start = offset + 1;
        }

        // The remaining width rounds below zero.
        if (remaining < -0.5f)
        {
            if (!lineIsEmpty && lineCount < lineLimit)
            {
                // The word goes to the next line whole: reading resumes at its first character,
                // which is measured again with the full width. If the space itself crossed the
                // edge, start already lies behind it and nothing is read twice.
                offset = start - 1;
                ++lineCount;
                if (keepCharCount)
                    ReplaceTrailingSpace(sb);
                else
                    EndLine(sb);
                lineIsEmpty = true;
                remaining = static_cast<float>(regionWidth);
                prev = 0;
                continue;
            }
            // Reached when the line holds no earlier word to break after, or when it is the last
            // line. The characters that fit are copied, and unless the text is eastern or the cut
            // falls on a space, the text counts as not fitting.
            AppendRange(sb, text, start, offset);
            fits = fits && (eastern || IsSpaceCharacter(ch));
            if (lineCount == lineLimit)
            {
                // One above the limit, so that the return test sees a text that ran out of lines.
                ++lineCount;
                dropped = true;
                break;
            }
            ++lineCount;
            if (keepCharCount)
                ReplaceTrailingSpace(sb);
            else
                EndLine(sb);
            lineIsEmpty = true;
            // A space at the break is dropped. Any other character opens the new line, and its
            // width is taken off at once because it will not be measured again.
            if (IsSpaceCharacter(ch))
            {
                start = offset + 1;
                remaining = static_cast<float>(regionWidth);
            }
            else
            {
                start = offset;
                remaining = static_cast<float>(regionWidth) - w;
            }
            prev = 0;
        }
        else
        {
            prev = ch;
        }
        if (symbol != nullptr)
        {
            // A symbol's units are passed over together, but not beyond the end of the text.
            offset += std::min(symbol->get_length() - 1, n - 1 - offset);
            prev = 0;
        }
        else
            offset += units - 1;
    }
    // Copies the last word, or the text before the break that stopped the loop. In the dropped
    // case that was done already.
    if (!dropped)
        AppendRange(sb, text, start, std::min(offset, n));
    finalText = sb->ToString();
    // With maxLines set, a text stopped at a line break on its last line still counts as fitting.
    // With maxLines 0 the minimum is 0, so any text left over means that it does not fit.
    return fits && (offset >= n || lineCount <= std::min(maxLines, lineLimit));
}

// Moves the positions from first to the end of the list, so it has to run before the next line
// adds its own. The printed width comes without the trailing spacing. Left and Automatic change
// nothing, and a line wider than the rectangle keeps its place.
void KiruText::AlignLine(BufferList<Vector3>* positions, int32_t first, float printedWidth)
{
    const int32_t count = positions->count;
    if (first >= count || first < 0)
        return;
    Vector3* p = positions->items->Data();
    switch (alignment)
    {
    case Alignment::Center:
    {
        float shift = (static_cast<float>(rectWidth) - printedWidth) * 0.5f;
        if (shift < 0.0f)
            return;
        // When the rounded printed width is odd, half a unit is added. With a rectangle of 100 and
        // a width of 41 the shift is 29.5 and the difference 59, whose parity differs from 100, so
        // at scale 1 the shift becomes 30.
        const int32_t diff = KiruMathUtil::RoundEvenToInt(static_cast<float>(rectWidth) - printedWidth);
        if (((diff ^ rectWidth) & 1) != 0)
            shift += 0.5f * fontScale;
        for (int32_t i = first; i < count; ++i)
            p[i].x += shift;
        return;
    }
    case Alignment::Right:
    {
        const float shift = static_cast<float>(rectWidth) - printedWidth;
        if (shift < 0.0f)
            return;
        for (int32_t i = first; i < count; ++i)
            p[i].x += shift;
        return;
    }
    case Alignment::Justified:
    {
        const float width = static_cast<float>(rectWidth);
        // Lines that fill less than 65 percent of the rectangle, such as the end of a paragraph,
        // are not stretched, nor are those with less than 2 units to spare. In a rectangle of 200
        // stretching starts at a width of 130.
        if (printedWidth < width * 0.65f || (width - printedWidth) * 0.5f < 1.0f)
            return;
        const int32_t quads = (count - first) / 4;
        if (quads < 2)
            return;
        const float scale = width / printedWidth;
        // The first quad stays put and the others keep about their width while the gaps grow. With
        // a rectangle of 200 and a width of 160 the scale is 1.25; a last quad from 150 to 160 has
        // t = 1 and lands at 190 to 200, flush with the edge.
        for (int32_t k = 1; k < quads; ++k)
        {
            const int32_t q = first + k * 4;
            const float x0 = p[q].x;
            const float x1 = p[q + 2].x;
            const float w = x1 - x0;
            const float t = static_cast<float>(k) / static_cast<float>(quads - 1);
            const float left = KiruMathUtil::RoundEven(VornaEngine::Mathf::Lerp(scale * x0, scale * x1 - w, t));
            const float right = KiruMathUtil::RoundEven(VornaEngine::Mathf::Lerp(scale * x0 + w, scale * x1, t));
            // Relies on the order in which Print adds corners: two on the left, then two on the
            // right.
            p[q].x = p[q + 1].x = left;
            p[q + 2].x = p[q + 3].x = right;
        }
        return;
    }
    default:
        return;
    }
}

namespace
{
// The colours in force between two tags: c is the working value, pc its packed form for plain
// glyphs, gb and gt the gradient's ends with the text colour already multiplied in.
struct PrintColours
{
    Color c;
    Color gb;
    Color gt;
    Color32 pc;
};

void AppendGradient(BufferList<Color32>* colors, const PrintColours& pcs, float y0, float y1, float sizePD, int copies)
{
    // Heights are relative to the line, not to the whole text, so the gradient starts anew on each
    // line. With a size of 16 and scale 1, a lower edge at -16 gives 0 (the bottom colour) and an
    // upper edge at -4 gives 0.75.
    const float t0 = (sizePD + y0 / KiruText::fontScale) / sizePD;
    const float t1 = (sizePD + y1 / KiruText::fontScale) / sizePD;
    KiruText::gradientColor0 = Pack(LerpColor(pcs.gb, pcs.gt, t0));
    KiruText::gradientColor1 = Pack(LerpColor(pcs.gb, pcs.gt, t1));
    for (int k = 0; k < copies; ++k)
    {
        // Same corner order as the positions: lower left, upper left, upper right, lower right for
        // a bitmap glyph.
        colors->Add(KiruText::gradientColor0);
        colors->Add(KiruText::gradientColor1);
        colors->Add(KiruText::gradientColor1);
        colors->Add(KiruText::gradientColor0);
    }
}
}  // namespace

// Adds four positions for each printed quad, and four coordinates and colours to those lists that
// are given, so the lists stay parallel. Existing entries are kept, which lets several texts share
// one set of lists. A character crossing the region's edge starts a new line; if not even the
// first of a line fits, printing stops.
void KiruText::Print(dorvan::String* text, BufferList<Vector3>* positions, BufferList<Vector2>* uvs,
                     BufferList<Color32>* colors)
{
    const TextFontScope fontScope;
    EnsureTextStatics();
    if (text == nullptr || text->Length() == 0)
        return;
    if (positions == nullptr)
        dorvan::Raise<dorvan::ArgumentNullException>("Printing needs a positions list.");
    RequestCharacters(text);

    colorStack->Clear();
    // A white base under the tag colours: closing tags do not remove it, and multiplying by it
    // leaves the tint unchanged.
    colorStack->Add(Color(1, 1, 1, 1));
    currentAlpha = 1.0f;
    PrintColours pcs;
    pcs.c = tint;
    pcs.gb = tint * gradientBottom;
    pcs.gt = tint * gradientTop;
    pcs.pc = Pack(pcs.c);
    int32_t lineStart = positions->count;
    float x = 0, y = 0;
    int32_t prev = 0;
    bool bold = false, italic = false, underline = false, strike = false, ignoreTint = false;
    int32_t scriptMode = 0;
    // The printed size before the font scale, 16 for a print size of 32 at a density of 0.5; the
    // gradient measures heights against it.
    const float sizePD = static_cast<float>(printSize) * pixelDensity;
    VornaEngine::Rect atlasRect(0, 0, 1, 1);
    float atlasX = 1, atlasY = 1;
    const ActiveTextFonts fonts = CurrentTextFonts();
    const bool bitmap = fonts.bitmap;
    if (bitmap)
    {
        atlasRect = bitmapFont->get_uvRect();
        // Texture coordinates per pixel of the font's texture, so that a glyph's pixel corners can
        // be placed inside the part of the atlas that holds the font.
        atlasX = atlasRect.width / static_cast<float>(bitmapFont->get_texWidth());
        atlasY = atlasRect.height / static_cast<float>(bitmapFont->get_texHeight());
    }
    const int32_t n = text->Length();
    const char16_t* s = text->Chars();
    const bool aligning = alignment != Alignment::Left && alignment != Alignment::Automatic;
    bool stopped = false;


    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t ch = s[i];
        if (ch == '\n')
        {
            if (aligning)
            {
                AlignLine(positions, lineStart, x - printSpacingX);
                lineStart = positions->count;
            }
            y += lineHeight;
            x = 0;
            prev = 0;
            continue;
        }
        if (ch < ' ')
            continue;
        if (encoding && ch == '[')
        {
            int32_t next = i;
            if (ParseSymbol(text, next, colorStack, premultiply, scriptMode, bold, italic, underline, strike,
                            ignoreTint))
            {
                const Color top = colorStack->Get(colorStack->count - 1);
                // With the tint ignored, the tag's colour counts alone, yet the tint's alpha still
                // applies, so fading the whole text also fades these parts.
                if (ignoreTint)
                {
                    pcs.c = top;
                    pcs.c.a *= currentAlpha * tint.a;
                }
                else
                {
                    pcs.c = tint * top;
                    pcs.c.a *= currentAlpha;
                }
                for (int32_t k = 0; k < colorStack->count - 2; ++k)
                    pcs.c.a *= colorStack->Get(k).a;
                pcs.pc = Pack(pcs.c);
                // The gradient's ends contain the text colour, so they have to follow a colour
                // tag.
                if (gradient)
                {
                    pcs.gb = gradientBottom * pcs.c;
                    pcs.gt = gradientTop * pcs.c;
                }
                i = next - 1;
                continue;
            }
        }

        BitmapSymbol* symbol = useSymbols ? FindSymbol(text, i, n) : nullptr;
        if (symbol != nullptr)
        {
            const float f = fontScale;
            float left = x + static_cast<float>(symbol->offsetX) * f;
            float right = left + static_cast<float>(symbol->width) * f;
            float top = -(y + static_cast<float>(symbol->offsetY) * f);
            float bottom = top - static_cast<float>(symbol->height) * f;
            // The trailing spacing is left out of the test, so a symbol that just reaches the edge
            // stays on the line.
            if (RoundsAbove(x + static_cast<float>(symbol->advance) * f, regionWidth))
            {
                // A new line would offer no more room than this empty one.
                if (x == 0.0f)
                {
                    stopped = true;
                    break;
                }
                if (aligning && positions->count > lineStart)
                    AlignLine(positions, lineStart, x - printSpacingX);
                lineStart = positions->count;
                // The corners were computed for the old line, so they are moved back by the pen
                // and down by one line instead of being computed again.
                left -= x;
                right -= x;
                top -= lineHeight;
                bottom -= lineHeight;
                y += lineHeight;
                x = 0;
            }
            positions->Add(Vector3(left, bottom, 0));
            positions->Add(Vector3(left, top, 0));
            positions->Add(Vector3(right, top, 0));
            positions->Add(Vector3(right, bottom, 0));
            x += printSpacingX + static_cast<float>(symbol->advance) * f;
            i += std::min(symbol->get_length() - 1, n - 1 - i);
            prev = 0;
            if (uvs != nullptr)
            {
                const VornaEngine::Rect r = symbol->uvRect;
                uvs->Add(Vector2(r.xMin(), r.yMin()));
                uvs->Add(Vector2(r.xMin(), r.yMax()));
                uvs->Add(Vector2(r.xMax(), r.yMax()));
                uvs->Add(Vector2(r.xMax(), r.yMin()));
            }
            if (colors != nullptr)
            {
                const Color32 col = symbolStyle == 2 ? pcs.pc : Color32(255, 255, 255, pcs.pc.a);
                for (int k = 0; k < 4; ++k)
                    colors->Add(col);
            }
            continue;
        }

        int32_t units = 1;
        GlyphInfo* g = FillGlyph(fonts, CharacterAt(s, i, n, units), prev);
        i += units - 1;
        // A character that the font lacks prints nothing and leaves the pen and the kerning
        // partner alone.
        if (g == nullptr)
            continue;
        // Copied, as script text changes the corners and the shared record is reused for the
        // underline.
        Vector2 p0 = g->pos0, p1 = g->pos1;
        // Raised and lowered text is three quarters of the size. Since glyphs hang down from the
        // top of the line, shrinking already lifts them: at size 20 and scale 1 raised text moves
        // up by 1 more, while lowered text moves down by 8.
        if (scriptMode != 0)
        {
            p0 = Vector2(p0.x * 0.75f, p0.y * 0.75f);
            p1 = Vector2(p1.x * 0.75f, p1.y * 0.75f);
            const float shift = scriptMode == 1 ? -fontScale * static_cast<float>(fontSize) * 0.4f
                                                : fontScale * static_cast<float>(fontSize) * 0.05f;
            p0.y += shift;
            p1.y += shift;
        }
        float X0 = x + p0.x, X1 = x + p1.x;
        float Y0 = p0.y - y, Y1 = p1.y - y;
        float a = g->advance;
        // Negative spacing pulls the next character in and so counts in the fit test; positive
        // spacing behind the last character must not push it to a new line.
        if (printSpacingX < 0.0f)
            a += printSpacingX;
        if (RoundsAbove(x + a, regionWidth))
        {
            if (x == 0.0f)
            {
                stopped = true;
                break;
            }
            if (aligning && positions->count > lineStart)
                AlignLine(positions, lineStart, x - printSpacingX);
            // The next line starts at the positions still to be added; the aligned ones must not
            // be shifted a second time.
            lineStart = positions->count;
            X0 -= x;
            X1 -= x;
            Y0 -= lineHeight;
            Y1 -= lineHeight;
            y += lineHeight;
            x = 0;
        }
        float step = printSpacingX + g->advance;
        if (scriptMode != 0)
            step *= 0.75f;
        // A plain space only moves the pen. Under an underline or strike it goes on, so that the
        // stroke runs through the gaps between words.
        if (IsSpaceCharacter(ch) && !underline && !strike)
        {
            x += step;
            prev = ch;
            continue;
        }
        // Bold text is the same glyph printed four times with small offsets, so coordinates and
        // colours have to be repeated as often as the positions.
        const int passes = bold ? 4 : 1;
        if (uvs != nullptr)
        {
            Vector2 t0 = g->tex0, t1 = g->tex1;
            if (bitmap)
            {
                // Glyph pixels are counted down from the top while texture coordinates go up,
                // hence the subtraction from yMax: pixel row 0 lies at yMax itself.
                t0 = Vector2(atlasRect.xMin() + t0.x * atlasX, atlasRect.yMax() - t0.y * atlasY);
                t1 = Vector2(atlasRect.xMin() + t1.x * atlasX, atlasRect.yMax() - t1.y * atlasY);
            }
            for (int k = 0; k < passes; ++k)
            {
                if (!g->rotatedUVs)
                {
                    uvs->Add(Vector2(t0.x, t0.y));
                    uvs->Add(Vector2(t0.x, t1.y));
                    uvs->Add(Vector2(t1.x, t1.y));
                    uvs->Add(Vector2(t1.x, t0.y));
                }
                else
                {
                    // For a glyph stored turned in the texture the second and fourth corners trade
                    // places.
                    uvs->Add(Vector2(t0.x, t0.y));
                    uvs->Add(Vector2(t1.x, t0.y));
                    uvs->Add(Vector2(t1.x, t1.y));
                    uvs->Add(Vector2(t0.x, t1.y));
                }
            }
        }
        if (colors != nullptr)
        {
            if (g->channel == 0 || g->channel == 15)
            {
                if (gradient)
                {
                    AppendGradient(colors, pcs, p0.y, p1.y, sizePD, passes);
                }
                else
                {
                    for (int k = 0; k < 4 * passes; ++k)
                        colors->Add(pcs.pc);
                }
            }
            else
            {
                // Marks the one channel that holds the glyph. Scaled by 0.49, the colour stays
                // below one half in each channel, and the added 0.51 lifts the marked one above
                // it: white becomes 1 there and 0.49 elsewhere.
                Color col = Color(pcs.pc) * 0.49f;
                switch (g->channel)
                {
                case 1: col.b += 0.51f; break;
                case 2: col.g += 0.51f; break;
                case 4: col.r += 0.51f; break;
                case 8: col.a += 0.51f; break;
                default: break;
                }
                const Color32 packed = Pack(col);
                for (int k = 0; k < 4 * passes; ++k)
                    colors->Add(packed);
            }
        }
        // One tenth of the quad's height: 20 gives 2, the lower edge moving left and the upper one
        // right. The sign follows Y1 - Y0, so the upper edge leans right whichever of the two is
        // higher.
        const float slant = italic ? 0.1f * static_cast<float>(fontSize) * ((Y1 - Y0) / static_cast<float>(fontSize)) : 0.0f;
        for (int k = 0; k < passes; ++k)
        {
            const float dx = bold ? boldOffsets->Data()[k * 2] : 0.0f;
            const float dy = bold ? boldOffsets->Data()[k * 2 + 1] : 0.0f;
            positions->Add(Vector3(X0 - slant + dx, Y0 + dy, 0));
            positions->Add(Vector3(X0 + slant + dx, Y1 + dy, 0));
            positions->Add(Vector3(X1 + slant + dx, Y1 + dy, 0));
            positions->Add(Vector3(X1 - slant + dx, Y0 + dy, 0));
        }
        if (underline || strike)
        {
            const float penX = x;
            // Refills the record that g points to, so nothing may be read from g after this; step
            // was taken from it earlier. When both styles are set, the strike is the one drawn.
            GlyphInfo* d = FillGlyph(fonts, strike ? '-' : '_', ch);
            if (d != nullptr)
            {
                if (uvs != nullptr)
                {
                    Vector2 t0 = d->tex0, t1 = d->tex1;
                    if (bitmap)
                    {
                        t0 = Vector2(atlasRect.xMin() + t0.x * atlasX, atlasRect.yMax() - t0.y * atlasY);
                        t1 = Vector2(atlasRect.xMin() + t1.x * atlasX, atlasRect.yMax() - t1.y * atlasY);
                    }
                    // Both sides take the middle column of the stroke's glyph, so it can be
                    // stretched over the character's step without its ends showing, and
                    // neighbouring strokes join.
                    const float u = (t0.x + t1.x) * 0.5f;
                    for (int k = 0; k < passes; ++k)
                    {
                        uvs->Add(Vector2(u, t0.y));
                        uvs->Add(Vector2(u, t1.y));
                        uvs->Add(Vector2(u, t1.y));
                        uvs->Add(Vector2(u, t0.y));
                    }
                }
                const float dY0 = d->pos0.y - y, dY1 = d->pos1.y - y;
                for (int k = 0; k < passes; ++k)
                {
                    const float dx = bold ? boldOffsets->Data()[k * 2] : 0.0f;
                    const float dy = bold ? boldOffsets->Data()[k * 2 + 1] : 0.0f;
                    positions->Add(Vector3(penX + dx, dY0 + dy, 0));
                    positions->Add(Vector3(penX + dx, dY1 + dy, 0));
                    positions->Add(Vector3(penX + step + dx, dY1 + dy, 0));
                    positions->Add(Vector3(penX + step + dx, dY0 + dy, 0));
                }
                if (colors != nullptr)
                {
                    if (gradient)
                        AppendGradient(colors, pcs, d->pos0.y, d->pos1.y, sizePD, passes);
                    else
                        for (int k = 0; k < 4 * passes; ++k)
                            colors->Add(pcs.pc);
                }
            }
        }
        x += step;
        // Kerning of the next character refers to this one; the underline lookup has not changed
        // it.
        prev = ch;
    }
    // A print that stopped early leaves its last line as it was.
    if (!stopped && aligning && positions->count > lineStart)
        AlignLine(positions, lineStart, x - printSpacingX);
    colorStack->Clear();
}

// ---- character positions, caret and selection ----------------------------------------------------------

namespace
{
// Left and Automatic lines stay where they are printed, so they need no pass through AlignLine.
bool Aligning()
{
    return KiruText::alignment != Alignment::Left && KiruText::alignment != Alignment::Automatic;
}

// One measured character of the position walks: its width (spacing included unless asked not to), how
// many units it covers and whether it is skipped: a glyph without width (one the font lacks). A glyph
// whose width and spacing add up to 0 is printed, and so has its place.
struct Measured
{
    float width = 0.0f;
    int32_t units = 1;
    bool symbol = false;
    bool skipped = true;
};

// Measures without moving anything. The spacing can be left out for callers that need the glyph's
// own right edge, as the selection does.
Measured MeasureAt(dorvan::String* text, int32_t i, int32_t prev, bool withSpacing)
{
    Measured m;
    const int32_t n = text->Length();
    BitmapSymbol* symbol = KiruText::useSymbols ? KiruText::FindSymbol(text, i, n) : nullptr;
    if (symbol != nullptr)
    {
        m.symbol = true;
        m.width = static_cast<float>(symbol->advance) * KiruText::fontScale + (withSpacing ? KiruText::printSpacingX : 0.0f);
        // At least 1, so that the walks' step of units - 1 cannot go backwards, and no more than
        // what is left of the text.
        m.units = std::max(1, std::min(symbol->get_length(), n - i));
        m.skipped = false;
        return m;
    }
    const float w = KiruText::GetGlyphWidth(CharacterAt(text->Chars(), i, n, m.units), prev);
    if (w != 0.0f)
    {
        m.width = w + (withSpacing ? KiruText::printSpacingX : 0.0f);
        m.skipped = false;
    }
    return m;
}

// A recognised tag at i: the index of its last character, else -1.
int32_t TagEnd(dorvan::String* text, int32_t i)
{
    // Returns the last character instead of the next one because the walks' own increment follows.
    // The alpha is put back, as a position walk must not alter what a tag sets for printing.
    if (!KiruText::encoding || text->Chars()[i] != u'[')
        return -1;
    int32_t next = i;
    const float keptAlpha = KiruText::currentAlpha;
    const bool tag = KiruText::ParseSymbol(text, next);
    KiruText::currentAlpha = keptAlpha;
    return tag ? next - 1 : -1;
}

dorvan::String* OrPlaceholder(dorvan::String* text)
{
    return text == nullptr || text->Length() == 0 ? dorvan::NewString(KiruText::kPlaceholder) : text;
}

// Where a position walk stands: the pen, the character before it (0 after a break or a symbol: nothing
// to kern against) and the first position of the line being printed.
struct PositionWalk
{
    float x = 0.0f;
    float y = 0.0f;
    int32_t prev = 0;
    int32_t lineStart = 0;
};

// Aligns the line being printed, if it holds any positions.
void AlignOpenLine(const PositionWalk& walk, BufferList<Vector3>* positions)
{
    // The spacing behind the last character is taken off, as in Print, so that positions and
    // printed glyphs are shifted alike.
    if (Aligning() && positions->count > walk.lineStart)
        KiruText::AlignLine(positions, walk.lineStart, walk.x - KiruText::printSpacingX);
}

// A wrap: the full line aligned, the next one starting below it.
void WrapLine(PositionWalk& walk, BufferList<Vector3>* positions)
{
    // Aligning must come before lineStart moves on. The pen's x is left to the caller, since one
    // walk puts the character straight onto the new line and the other measures it again.
    AlignOpenLine(walk, positions);
    walk.lineStart = positions->count;
    walk.y += KiruText::lineHeight;
}

// The measure of the character at i, or none where it prints nothing: a line break (the line aligned, the
// pen at the start of the next one), another control character, a recognised tag (i left on its last
// character) or a glyph the font lacks.
std::optional<Measured> MeasurePrinted(dorvan::String* text, int32_t& i, PositionWalk& walk,
                                       BufferList<Vector3>* positions)
{
    const int32_t ch = text->Chars()[i];
    if (ch == '\n')
    {
        if (Aligning())
        {
            KiruText::AlignLine(positions, walk.lineStart, walk.x - KiruText::printSpacingX);
            walk.lineStart = positions->count;
        }
        walk.y += KiruText::lineHeight;
        walk.x = 0;
        walk.prev = 0;
        return std::nullopt;
    }
    if (ch < ' ')
    {
        // Unlike a tag, which leaves the kerning partner alone, a control character clears it.
        walk.prev = 0;
        return std::nullopt;
    }
    const int32_t tagEnd = TagEnd(text, i);
    if (tagEnd >= 0)
    {
        i = tagEnd;
        return std::nullopt;
    }
    const Measured m = MeasureAt(text, i, walk.prev, true);
    if (m.skipped)
        return std::nullopt;
    return m;
}
}  // namespace

// Adds a position before and one behind each printed character, at half the font's height, for
// finding the nearest place for a caret. At size 16, two characters of width 10 give x 0, 10, 10,
// 20 at y -8 with the indices 0, 1, 1, 2. Both lists grow together, so an entry's number is valid
// in both.
void KiruText::PrintApproximateCharacterPositions(dorvan::String* text, BufferList<Vector3>* positions,
                                                  BufferList<int32_t>* indices)
{
    const TextFontScope fontScope;
    text = OrPlaceholder(text);
    RequestCharacters(text);
    const float h = static_cast<float>(fontSize) * fontScale * 0.5f;
    PositionWalk walk;
    walk.lineStart = positions->count;
    const int32_t n = text->Length();
    for (int32_t i = 0; i < n; ++i)
    {
        // Added before anything is measured, so line breaks, tags and missing glyphs have an entry
        // too. On a wrap this entry remains with the old line.
        positions->Add(Vector3(walk.x, -walk.y - h, 0));
        indices->Add(i);
        const int32_t ch = text->Chars()[i];
        const std::optional<Measured> m = MeasurePrinted(text, i, walk, positions);
        if (!m)
            continue;
        float newX;
        if (RoundsAbove(walk.x + m->width, regionWidth))
        {
            // The region is narrower than this character, so the walk ends, just as Print stops
            // there.
            if (walk.x == 0.0f)
                return;
            WrapLine(walk, positions);
            newX = m->width;
        }
        else
        {
            newX = walk.x + m->width;
        }
        positions->Add(Vector3(newX, -walk.y - h, 0));
        // Behind a surrogate pair the index is 2 further on, so it does not point between the
        // halves.
        indices->Add(i + (m->symbol ? 1 : m->units));
        walk.x = newX;
        walk.prev = m->symbol ? 0 : ch;
        i += m->units - 1;
    }
    AlignOpenLine(walk, positions);
}

// Adds a box for each printed character as two positions, lower left and upper right, and one
// index. Breaks, tags and missing glyphs get no box, so unlike the approximate walk it finds
// nothing at those places.
void KiruText::PrintExactCharacterPositions(dorvan::String* text, BufferList<Vector3>* positions,
                                            BufferList<int32_t>* indices)
{
    const TextFontScope fontScope;
    text = OrPlaceholder(text);
    RequestCharacters(text);
    const float b = static_cast<float>(fontSize) * fontScale;
    PositionWalk walk;
    walk.lineStart = positions->count;
    const int32_t n = text->Length();
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t ch = text->Chars()[i];
        const std::optional<Measured> m = MeasurePrinted(text, i, walk, positions);
        if (!m)
            continue;
        if (RoundsAbove(walk.x + m->width, regionWidth))
        {
            if (walk.x == 0.0f)
                return;
            WrapLine(walk, positions);
            // The pen is at 0 now, so the second try either fits or ends the walk; the character
            // cannot be repeated without end. The kerning partner is dropped because it stands on
            // the line above.
            walk.x = 0;
            walk.prev = 0;
            --i;  // measured again on the new line
            continue;
        }
        indices->Add(i);
        positions->Add(Vector3(walk.x, -walk.y - b, 0));
        positions->Add(Vector3(walk.x + m->width, -walk.y, 0));
        walk.x += m->width;
        walk.prev = m->symbol ? 0 : ch;
        i += m->units - 1;
    }
    AlignOpenLine(walk, positions);
}

int32_t KiruText::GetExactCharacterIndex(BufferList<Vector3>* positions, BufferList<int32_t>* indices, float x,
                                         float y)
{
    // Two positions belong to one index; an incomplete pair at the end is ignored.
    const int32_t entries = std::min(indices->count, positions->count / 2);
    for (int32_t k = 0; k < entries; ++k)
    {
        const Vector3 p0 = positions->Get(2 * k);
        const Vector3 p1 = positions->Get(2 * k + 1);
        // The edges count as inside, so on the border between two characters the earlier one wins.
        if (p0.x <= x && x <= p1.x && p0.y <= y && y <= p1.y)
            return indices->Get(k);
    }
    // 0 also stands for no hit, so a caller cannot tell that from a hit on the first character.
    return 0;
}

// Picks the nearest line first and the nearest position on it second. For the point (12, -10) and
// entries at x 0, 10, 20 on y -8 and one at (0, -24), the line at -8 wins with a distance of 2 and
// then the entry at 10. Of equally near entries the first is kept; without entries the result is
// 0.
int32_t KiruText::GetApproximateCharacterIndex(BufferList<Vector3>* positions, BufferList<int32_t>* indices,
                                               float x, float y)
{
    const int32_t entries = std::min(indices->count, positions->count);
    if (entries == 0)
        return 0;
    int32_t best = 0;
    float bestDx = std::numeric_limits<float>::max();
    float bestDy = std::numeric_limits<float>::max();
    for (int32_t k = 0; k < entries; ++k)
    {
        const Vector3 p = positions->Get(k);
        const float dy = std::fabs(y - p.y);
        if (dy > bestDy)
            continue;
        const float dx = std::fabs(x - p.x);
        // A nearer line replaces the choice whatever its horizontal distance, so that distance is
        // started afresh.
        if (dy < bestDy)
        {
            best = k;
            bestDx = dx;
            bestDy = dy;
        }
        else if (dx < bestDx)
        {
            best = k;
            bestDx = dx;
        }
    }
    return indices->Get(best);
}

// Adds the caret's quad at end and a highlight quad for each line between start and end, which may
// come in either order. Either list may be null. A highlight is opened with its two left corners
// at the first selected character and closed with the two right ones when the selection or the
// line ends.
void KiruText::PrintCaretAndSelection(dorvan::String* text, int32_t start, int32_t end, BufferList<Vector3>* caret,
                                      BufferList<Vector3>* highlight)
{
    const TextFontScope fontScope;
    text = OrPlaceholder(text);
    RequestCharacters(text);
    const int32_t from = std::min(start, end);
    const int32_t to = std::max(start, end);
    const float h = static_cast<float>(fontSize) * fontScale;
    bool caretDone = false;
    bool caretInUse = caret != nullptr;
    const int32_t caretStart = caret != nullptr ? caret->count : 0;
    int32_t highlightStart = highlight != nullptr ? highlight->count : 0;
    bool open = false;
    // The right edge of the last measured character, kept because a highlight is closed after the
    // walk has moved on.
    Vector3 rightTop(0, 0, 0), rightBottom(0, 0, 0);
    float x = 0, y = 0;
    int32_t prev = 0;
    const int32_t n = text->Length();
    const char16_t* s = text->Chars();

    // Two units wide, centred on the pen and as high as the font.
    auto addCaret = [&]() {
        caret->Add(Vector3(x - 1, -y - h, 0));
        caret->Add(Vector3(x - 1, -y, 0));
        caret->Add(Vector3(x + 1, -y, 0));
        caret->Add(Vector3(x + 1, -y - h, 0));
    };
    // A narrow bar for a selected place without characters, such as an empty line, which would
    // otherwise show no highlight.
    auto addBar = [&]() {
        highlight->Add(Vector3(x, -y - h, 0));
        highlight->Add(Vector3(x, -y, 0));
        highlight->Add(Vector3(x + 2, -y, 0));
        highlight->Add(Vector3(x + 2, -y - h, 0));
    };
    // Shared by line breaks and wraps. The order matters: the caret and highlight are finished and
    // aligned with the old pen before the pen moves to the next line.
    auto endLine = [&](int32_t i) {
        if (caretDone && caretInUse)
        {
            if (Aligning())
                AlignLine(caret, caretStart, x - printSpacingX);
            // The caret belongs to the line that has just ended; clearing the flag keeps later
            // lines from shifting it again.
            caretInUse = false;
        }
        if (highlight != nullptr)
        {
            if (open)
            {
                highlight->Add(rightTop);
                highlight->Add(rightBottom);
            }
            else if (from <= i && i < to)
            {
                addBar();
            }
            open = false;
            if (Aligning() && highlight->count > highlightStart)
                AlignLine(highlight, highlightStart, x - printSpacingX);
            highlightStart = highlight->count;
        }
        y += lineHeight;
        x = 0;
        prev = 0;
    };

    for (int32_t i = 0; i < n; ++i)
    {
        // Tested with at least, not equal: tags and multi-unit characters are passed over whole,
        // so the walk may not stop exactly on end.
        if (caretInUse && !caretDone && i >= end)
        {
            addCaret();
            caretDone = true;
        }
        const int32_t ch = s[i];
        if (ch == '\n')
        {
            endLine(i);
            continue;
        }
        if (ch < ' ')
        {
            prev = 0;
            continue;
        }
        const int32_t tagEnd = TagEnd(text, i);
        if (tagEnd >= 0)
        {
            i = tagEnd;
            continue;
        }
        // The width comes without spacing so that the highlight ends at the glyph; the spacing
        // goes into the fit test and the pen separately.
        const Measured m = MeasureAt(text, i, prev, false);
        if (m.width == 0.0f)
            continue;
        if (RoundsAbove(x + m.width + printSpacingX, regionWidth))
        {
            // Not even one character fits a line, so there are no further places to mark.
            if (x == 0.0f)
                return;
            // A highlight that is open is closed on the old line here and opened again below for
            // this character on the new one.
            endLine(i);
        }
        const float right = x + m.width;
        const float top = -y;
        const float bottom = -y - h;
        if (highlight != nullptr)
        {
            // The first character behind the selection closes the highlight at the right edge of
            // the one before it.
            if (i < from || i >= to)
            {
                if (open)
                {
                    highlight->Add(rightTop);
                    highlight->Add(rightBottom);
                    open = false;
                }
            }
            else if (!open)
            {
                highlight->Add(Vector3(x, bottom, 0));
                highlight->Add(Vector3(x, top, 0));
                open = true;
            }
        }
        x = x + m.width + printSpacingX;
        rightTop = Vector3(right, top, 0);
        rightBottom = Vector3(right, bottom, 0);
        prev = m.symbol ? 0 : ch;
        i += m.units - 1;
    }
    if (caretInUse)
    {
        // The end of the text was reached before the caret's place, as with a caret behind the
        // last character.
        if (!caretDone)
            addCaret();
        if (Aligning())
            AlignLine(caret, caretStart, x - printSpacingX);
    }
    if (highlight != nullptr)
    {
        if (open)
        {
            highlight->Add(rightTop);
            highlight->Add(rightBottom);
        }
        else if (from < n && to == n)
        {
            addBar();
        }
        if (Aligning() && highlight->count > highlightStart)
            AlignLine(highlight, highlightStart, x - printSpacingX);
    }
}

// Registered as a type nested in KiruText, under the name GlyphInfo.
DORVAN_DEFINE_CLASS(KiruGlyphInfo, "KiruText", "GlyphInfo", kKitAssemblyName, dorvan::Object)
{
    c.Field("pos0", &KiruGlyphInfo::pos0);
    c.Field("pos1", &KiruGlyphInfo::pos1);
    c.Field("tex0", &KiruGlyphInfo::tex0);
    c.Field("tex1", &KiruGlyphInfo::tex1);
    c.Field("advance", &KiruGlyphInfo::advance);
    c.Field("channel", &KiruGlyphInfo::channel);
    c.Field("rotatedUVs", &KiruGlyphInfo::rotatedUVs);
}

DORVAN_DEFINE_CLASS(KiruText, "", "KiruText", kKitAssemblyName, dorvan::Object)
{
    // Abstract and sealed together describe a static class: it can be neither instantiated nor
    // derived from.
    c.Flags(dorvan::kTypeAbstract | dorvan::kTypeSealed);
    c.StaticField("bitmapFont", &KiruText::bitmapFont);
    c.StaticField("dynamicFont", &KiruText::dynamicFont);
    c.StaticField("glyph", &KiruText::glyph);
    c.StaticField("fontSize", &KiruText::fontSize);
    c.StaticField("fontScale", &KiruText::fontScale);
    c.StaticField("pixelDensity", &KiruText::pixelDensity);
    c.StaticField("fontStyle", &KiruText::fontStyle);
    c.StaticField("alignment", &KiruText::alignment);
    c.StaticField("tint", &KiruText::tint);
    c.StaticField("rectWidth", &KiruText::rectWidth);
    c.StaticField("rectHeight", &KiruText::rectHeight);
    c.StaticField("regionWidth", &KiruText::regionWidth);
    c.StaticField("regionHeight", &KiruText::regionHeight);
    c.StaticField("maxLines", &KiruText::maxLines);
    c.StaticField("gradient", &KiruText::gradient);
    c.StaticField("gradientBottom", &KiruText::gradientBottom);
    c.StaticField("gradientTop", &KiruText::gradientTop);
    c.StaticField("encoding", &KiruText::encoding);
    c.StaticField("spacingX", &KiruText::spacingX);
    c.StaticField("spacingY", &KiruText::spacingY);
    c.StaticField("premultiply", &KiruText::premultiply);
    c.StaticField("symbolStyle", &KiruText::symbolStyle);
    c.StaticField("printSize", &KiruText::printSize);
    c.StaticField("printSpacingX", &KiruText::printSpacingX);
    c.StaticField("lineHeight", &KiruText::lineHeight);
    c.StaticField("baseline", &KiruText::baseline);
    c.StaticField("useSymbols", &KiruText::useSymbols);
    c.StaticField("invisibleColor", &KiruText::invisibleColor, dorvan::kFieldPrivate);
    c.StaticField("colorStack", &KiruText::colorStack, dorvan::kFieldPrivate);
    c.StaticField("currentAlpha", &KiruText::currentAlpha, dorvan::kFieldPrivate);
    c.StaticField("sizeList", &KiruText::sizeList, dorvan::kFieldPrivate);
    c.StaticField("boldOffsets", &KiruText::boldOffsets, dorvan::kFieldPrivate);
    // The cast names the parameter list, so the binding stays clear even if Update has further
    // overloads.
    c.Method<static_cast<void (*)(bool)>(&KiruText::Update)>("Update");
    c.Method<&KiruText::StripSymbols>("StripSymbols");
    c.Method<&KiruText::EncodeAlpha>("EncodeAlpha");
    c.Method<&KiruText::EncodeColor24>("EncodeColor24");
    c.Method<&KiruText::EncodeColor32>("EncodeColor32");
    c.Method<&KiruText::CalculatePrintedSize>("CalculatePrintedSize");
    c.Method<&KiruText::CalculateOffsetToFit>("CalculateOffsetToFit");
    c.Method<&KiruText::GetEndOfLineThatFits>("GetEndOfLineThatFits");
}
}  // namespace Kiru

DORVAN_DEFINE_ENUM(Kiru::KiruText::Alignment, "KiruText", "Alignment", Kiru::kKitAssemblyName)
{
    // The numbers are written out here and not taken from the C++ enumerators, so the two have to
    // be changed together.
    c.Constant("Automatic", 0, dorvan::kFieldPublic);
    c.Constant("Left", 1, dorvan::kFieldPublic);
    c.Constant("Center", 2, dorvan::kFieldPublic);
    c.Constant("Right", 3, dorvan::kFieldPublic);
    c.Constant("Justified", 4, dorvan::kFieldPublic);
}
