/*
 * Turns a text into glyph quads in one pass, wrapping at blanks and tabs when a wrap width is set.
 * Prepare must run before Run: it parses the markup, bounds the sizes, requests the glyphs and
 * sizes the outputs. Run then skips the markup and lays out the other characters, which share a
 * pen, the bounds of the current line and word, and a stack of formats whose top is in force.
 * Glyphs are written at the pen at once, with lines starting at x 0 and y growing downwards, so
 * wrapping, alignment and baseline correction move characters already written.
 */
#include "Runtime/Meshes/Text/TextLayout.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Text/RichText.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr uint16_t kTab = 9;
constexpr uint16_t kLineFeed = 10;
constexpr uint16_t kBlank = 32;
const uint16_t kSpaceUnit = kBlank;
} // namespace

TextLayout::TextLayout(const UTF16String& text, Font& font, const TextLayoutSettings& settings,
                       std::vector<UIVertex>& vertices)
    : m_Text(text), m_Font(font), m_Settings(settings), m_Vertices(vertices)
{
    m_CharacterCount = std::min<int>(m_Text.length, kMaximumTextLayoutCharacters);
    const int base = m_Settings.fontSize != 0 ? m_Settings.fontSize : m_Font.GetFontSize();
    // Sizes come from stored components and styles: a size beyond any texture (or not a number) must
    // not reach the integer conversion unbounded.
    constexpr float kPixelSizeLimit = 1048576.0f;
    const float pixels = std::floor(float(base) * m_Settings.sizeRatio + 0.5f);
    m_PixelSize = std::isnan(pixels) ? 0 : int(std::clamp(pixels, -kPixelSizeLimit, kPixelSizeLimit));
}

// floor(v + 0.5) without a library call: every value of 2^23 or more is whole already.
inline float RoundHalfUp(float value)
{
    const float v = value + 0.5f;
    // The negated comparison also catches NaN and infinities, which the integer conversion below
    // could not take.
    if (!(std::fabs(v) < 8388608.0f))
        return std::isnan(value) ? value : std::floor(v);
    float whole = float(int32_t(v));
    // The conversion truncates towards zero, so negative fractions need a step down: -2.7 gives v
    // = -2.2, truncated to -2, corrected to -3.
    if (whole > v)
        whole -= 1.0f;
    return whole;
}

float TextLayout::Round(float value) const
{
    return m_Settings.pixelCorrect ? RoundHalfUp(value) : value;
}

float TextLayout::FontLineHeight(int size) const
{
    return m_Font.GetLineSpacing(size);
}

bool TextLayout::Prepare()
{
    // The markup of the whole text: a tag closed past the laid-out characters still balances its
    // opening one; records past them are never reached, and the one the limit runs through is cut there.
    if (m_Settings.richText)
        ParseRichTextTags(m_Text.text, m_Text.length, m_Changes);

    m_MaterialCount = 1;
    int smallestSize = m_PixelSize;
    for (FormatChange& change : m_Changes)
    {
        if ((change.flags & FormatChange::kSize) != 0)
        {
            // m_PixelSize already contains the size ratio, so only a size given by the tag takes
            // both factors: 20 with scale 1.5 and ratio 2 gives 60 before the clamp.
            const float scaled = change.size != 0
                                     ? std::floor(float(change.size) * m_Settings.scaleFactor * m_Settings.sizeRatio)
                                     : std::floor(float(m_PixelSize) * m_Settings.scaleFactor);
            // Sizes come from the text: kept within what a glyph can be rendered at.
            change.size = !(scaled > 0.0f) ? 0 : (scaled > float(kMaximumRichTextSize) ? kMaximumRichTextSize : int(scaled));
            smallestSize = std::min(smallestSize, change.size);
        }
        if ((change.flags & (FormatChange::kMaterial | FormatChange::kQuad)) != 0)
        {
            if (change.material >= kMaximumTextMaterials)
            {
                ReportWarning(FormatToString("Only %d materials are allowed per TextMesh.", kMaximumTextMaterials).c_str(),
                              __LINE__);
                change.material = 0;
            }
            else if (change.material < 0)
                change.material = 0;
            m_MaterialCount = std::max(m_MaterialCount, change.material + 1);
        }
    }

    m_Font.RequestCharactersInTexture(&kSpaceUnit, 1, m_PixelSize, m_Settings.fontStyle);
    // The font walks its records over the laid-out characters only: the ones that end past them stay out.
    int requestChanges = 0;
    for (const FormatChange& change : m_Changes)
    {
        // Summed in 64 bits so that position plus length cannot overflow. Counting stops at the
        // first record that ends too late, as the font is given a prefix of m_Changes.
        if (int64_t(change.position) + std::max(change.length, 0) > int64_t(m_CharacterCount))
            break;
        ++requestChanges;
    }
    m_Font.RequestCharactersInTexture(m_Text.text, m_CharacterCount, m_PixelSize, m_Settings.fontStyle,
                                      m_Changes.data(), requestChanges);

    const float space = m_Font.GetCharacterAdvance(kBlank, m_PixelSize, m_Settings.fontStyle);
    // A tab stop needs a width: at least one pixel, whatever the tab size or the font's space.
    const float tabWidth = std::trunc(float(m_Settings.tabSize) * (space != 0.0f ? space : 4.0f));
    m_TabWidth = tabWidth >= 1.0f ? tabWidth : 1.0f;

    // The smallest size in use sets the starting height of a line; taller characters raise it
    // through m_CharLineHeight.
    m_DefaultLineHeight = Round(FontLineHeight(smallestSize) * m_Settings.lineSpacing);

    m_PenX = m_PenY = m_PenZ = 0.0f;
    m_LineWidth = m_MaxLineWidth = 0.0f;
    m_LineStart = m_WordStart = m_SpaceRunStart = 0;
    m_SpaceRunStartX = m_XAfterSpaceRun = m_SpaceRunWidth = m_WordWidth = 0.0f;
    m_SpaceCount = 0;
    m_Previous = -1;
    m_LineHeight = m_DefaultLineHeight;
    m_NextChange = 0;
    m_Visited = 0;

    TextFormat first;
    first.style = m_Settings.fontStyle;
    first.color = m_Settings.color;
    first.size = m_PixelSize;
    m_Formats.assign(1, first);

    const size_t entries = size_t(m_CharacterCount) + 1;
    m_Cursor.assign(entries, Vector2f());
    m_Width.assign(entries, 0.0f);
    m_CharLineHeight.assign(entries, 0.0f);
    m_Lines.clear();
    for (std::vector<uint16_t>& indices : m_Indices)
        indices.clear();
    for (size_t& count : m_IndexCount)
        count = 0;
    m_Indices[0].resize(size_t(m_CharacterCount) * 6 + 6);
    // Every quad the run visits is written whole; the rest are reset when the run ends.
    m_Vertices.resize(entries * 4);
    // Generation 0 marks an empty entry; FormatChanged never leaves m_Generation at 0, so none of
    // these can match.
    for (GlyphMemo& memo : m_Memo)
        memo.generation = 0;
    FormatChanged();

    m_Fits = m_DefaultLineHeight <= m_Settings.extents.y;
    return m_Fits;
}

// Collapses the quad to four equal vertices at the pen, which keeps character n's place in the
// vertex array. It adds no indices, so nothing is drawn, yet MoveCharacters still carries it along
// with its line.
void TextLayout::EmptyQuad(int n)
{
    UIVertex* quad = &m_Vertices[size_t(n) * 4];
    UIVertex vertex;
    vertex.position = Vector3f(m_PenX, m_PenY, m_PenZ);
    vertex.color = ColorRGBA32::FromUInt32(m_Formats.back().color);
    for (int i = 0; i < 4; ++i)
        quad[i] = vertex;
}

// Must follow each push or pop of m_Formats: it caches the line height of the new top and makes
// the glyphs memoized for the former one stale.
void TextLayout::FormatChanged()
{
    m_FormatLineHeight = Round(FontLineHeight(m_Formats.back().size) * m_Settings.lineSpacing);
    ++m_Generation;
    if (m_Generation == 0)
        m_Generation = 1;
}

// Appends two triangles: n = 3 gives base 12 and indices 13, 14, 12 and 14, 15, 12. The vector's
// size is only capacity during the run and m_IndexCount holds the written length, so
// VisibleCharacter can take a quad back by lowering the count.
void TextLayout::AddQuadIndices(int n, int material)
{
    const uint16_t base = uint16_t(4 * n);
    std::vector<uint16_t>& indices = m_Indices[material];
    size_t& count = m_IndexCount[material];
    if (count + 6 > indices.size())
        indices.resize(std::max(indices.size() * 2, size_t(m_CharacterCount) * 6 + 6));
    uint16_t* out = indices.data() + count;
    out[0] = uint16_t(base + 1);
    out[1] = uint16_t(base + 2);
    out[2] = base;
    out[3] = uint16_t(base + 2);
    out[4] = uint16_t(base + 3);
    out[5] = base;
    count += 6;
}

// Moves cursor positions and quads together over first .. end - 1. The clamp admits index
// m_CharacterCount, the entry of the closing line feed.
void TextLayout::MoveCharacters(int first, int end, float dx, float dy)
{
    end = std::min(end, m_CharacterCount + 1);
    for (int i = std::max(first, 0); i < end; ++i)
    {
        m_Cursor[size_t(i)].x += dx;
        m_Cursor[size_t(i)].y += dy;
        UIVertex* quad = &m_Vertices[size_t(i) * 4];
        for (int v = 0; v < 4; ++v)
        {
            quad[v].position.x += dx;
            quad[v].position.y += dy;
        }
    }
}

// Lines are laid out from x 0 and shifted once their width is known: a width of 100 moves by -50
// when centred and by -100 when right-aligned, putting the line's middle or end at x 0.
void TextLayout::AlignLine(int first, int end, float width)
{
    if (m_Settings.alignment == 1)
        MoveCharacters(first, end, -Round(width * 0.5f), 0.0f);
    else if (m_Settings.alignment == 2)
        MoveCharacters(first, end, -width, 0.0f);
}

// The vertical move that fits a finished line's baseline to its height. For a dynamic font the
// spacing factor is divided out and the ascent scaled: ascent 16, font spacing 20 and line height
// 30 at factor 1 give 16 * (1.5 - 1) = 8. Other fonts move by the difference from the default
// height.
float TextLayout::BaselineShift(float lineHeight) const
{
    if (!m_Font.IsDynamic())
        return lineHeight - m_DefaultLineHeight;
    const float fontLineSpacing = m_Font.GetLineSpacing(0);
    if (fontLineSpacing == 0.0f)
        return 0.0f;
    const float h = m_Settings.lineSpacing > 0.0f ? lineHeight / m_Settings.lineSpacing : lineHeight;
    const float shift = Round(m_Font.GetAscent() * (h / fontLineSpacing - 1.0f));
    return std::isfinite(shift) ? shift : 0.0f;
}

// Consumes the records due at n and advances n past their markup, giving each skipped character an
// empty quad. Adjacent tags are handled in one call, since passing one makes the next due. False
// means the character limit cut through a tag; n is then m_CharacterCount and the caller goes on
// with the closing line feed.
bool TextLayout::ApplyFormatChanges(int& n)
{
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].position <= n)
    {
        const FormatChange& change = m_Changes[m_NextChange++];
        const int end = n + std::max(change.length, 0);
        for (; n < end && n < m_CharacterCount; ++n)
        {
            m_Cursor[size_t(n)] = Vector2f(m_PenX, m_PenY);
            EmptyQuad(n);
            m_CharLineHeight[size_t(n)] = m_LineHeight;
        }
        if (end > m_CharacterCount)
        {
            n = m_CharacterCount;
            m_CharLineHeight[size_t(n)] = m_LineHeight;
            return false;
        }
        if ((change.flags & FormatChange::kClose) != 0)
        {
            if (m_Formats.size() > 1)
                m_Formats.pop_back();
            FormatChanged();
            continue;
        }
        // Copied from the top so that nested tags inherit what they do not set. Each opening
        // record pushes one format, even if it changes nothing, so that closing records pop in
        // step.
        TextFormat format = m_Formats.back();
        if ((change.flags & FormatChange::kBold) != 0)
            format.style |= kStyleBold;
        if ((change.flags & FormatChange::kItalic) != 0)
            format.style |= kStyleItalic;
        if ((change.flags & FormatChange::kColor) != 0)
            format.color = change.color;
        if ((change.flags & FormatChange::kSize) != 0)
            format.size = change.size;
        if ((change.flags & FormatChange::kMaterial) != 0)
            format.material = change.material;
        if ((change.flags & FormatChange::kQuad) != 0)
            std::copy(std::begin(change.quad), std::end(change.quad), std::begin(format.quad));
        m_Formats.push_back(format);
        FormatChanged();

        if ((change.flags & FormatChange::kQuad) == 0 || n == 0)
            continue;
        // The image takes the place of the tag's last empty quad.
        const int fontSize = m_Font.GetFontSize();
        const float ascent = m_Font.GetAscent();
        // The height is the ascent scaled to the format's size, and the width follows the
        // rectangle's aspect: size 40 in a font of size 20 with ascent 16 gives h = 32, and a 2 by
        // 1 rectangle gives w = 64. A rectangle of height 0 makes w non-finite and is rejected
        // below.
        const float h = fontSize == 0 ? ascent
                                      : float(format.size != 0 ? format.size : fontSize) / float(fontSize) * ascent;
        const float w = h * format.quad[2] / format.quad[3];
        bool finite = std::isfinite(h) && std::isfinite(w) && h != 0.0f;
        for (float value : format.quad)
            finite = finite && std::isfinite(value);
        if (!finite)
            continue;   // stays an empty quad
        UIVertex* quad = &m_Vertices[size_t(n - 1) * 4];
        const float top = m_PenY + ascent - h, bottom = m_PenY + ascent;
        quad[0].position = Vector3f(m_PenX, top, m_PenZ);
        quad[1].position = Vector3f(m_PenX + w, top, m_PenZ);
        quad[2].position = Vector3f(m_PenX + w, bottom, m_PenZ);
        quad[3].position = Vector3f(m_PenX, bottom, m_PenZ);
        const float x = format.quad[0], y = format.quad[1], width = format.quad[2], height = format.quad[3];
        quad[0].uv0 = Vector2f(x, y + height);
        quad[1].uv0 = Vector2f(x + width, y + height);
        quad[2].uv0 = Vector2f(x + width, y);
        quad[3].uv0 = Vector2f(x, y);
        for (int v = 0; v < 4; ++v)
            quad[v].color = ColorRGBA32::FromUInt32(format.color);
        m_PenX += Round(w);
        m_LineWidth = m_PenX;
        m_LineHeight = std::max(m_LineHeight, w);
        AddQuadIndices(n - 1, format.material);
    }
    m_CharLineHeight[size_t(n)] = m_FormatLineHeight;
    return true;
}

// Writes the glyph at the pen first and tests the wrap width afterwards; on overflow the current
// word, this glyph included, moves to a new line. False is returned only when that line exceeds
// the height and generateOutOfBounds is off.
bool TextLayout::VisibleCharacter(int n, uint16_t c)
{
    const TextFormat& format = m_Formats.back();
    Rectf vert, uv;
    bool flipped = false;
    float advance;
    if (c < 128 && m_Memo[c].generation == m_Generation)
    {
        const GlyphMemo& memo = m_Memo[c];
        vert = memo.vert;
        uv = memo.uv;
        flipped = memo.flipped;
        advance = memo.advance;
    }
    else
    {
        m_Font.GetCharacterInfo(c, format.size, format.style, vert, uv, flipped);
        advance = Round(m_Font.GetCharacterAdvance(c, format.size, format.style));
        if (m_Settings.pixelCorrect)
        {
            vert.x = Round(vert.x);
            vert.y = Round(vert.y);
            vert.width = Round(vert.width);
            vert.height = Round(vert.height);
        }
        if (c < 128)
            m_Memo[c] = GlyphMemo{vert, uv, advance, flipped, m_Generation};
    }
    // Advance and rectangle are rounded already when pixel correct.
    const float a = advance;
    m_Width[size_t(n)] = a;
    if (m_Previous != -1 && !m_Font.GetKerningValues().empty())
    {
        float k = m_Font.GetKerning(uint16_t(m_Previous), c);
        // Scales kerning from the font's own size to the layout's: -1 in a font of size 20 becomes
        // -2 at 40 pixels.
        if (k != 0.0f && m_PixelSize != 0 && m_Font.GetFontSize() != 0)
            k = Round(k * float(m_PixelSize) / float(m_Font.GetFontSize()));
        m_PenX += k;
    }

    UIVertex* quad = &m_Vertices[size_t(n) * 4];
    const float left = m_PenX + vert.x, right = m_PenX + vert.x + vert.width;
    const float top = m_PenY - vert.y, bottom = m_PenY - (vert.y + vert.height);
    quad[0].position = Vector3f(left, top, m_PenZ);
    quad[1].position = Vector3f(right, top, m_PenZ);
    quad[2].position = Vector3f(right, bottom, m_PenZ);
    quad[3].position = Vector3f(left, bottom, m_PenZ);
    quad[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
    quad[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
    quad[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
    quad[3].uv0 = Vector2f(uv.x, uv.y);
    // Exchanging corners 0 and 2 while 1 and 3 stay swaps the two texture axes of the glyph.
    if (flipped)
        std::swap(quad[0].uv0, quad[2].uv0);
    const ColorRGBA32 color = ColorRGBA32::FromUInt32(format.color);
    for (int v = 0; v < 4; ++v)
    {
        quad[v].normal = Vector3f(0.0f, 0.0f, -1.0f);
        quad[v].color = color;
        quad[v].uv1 = Vector2f();
        quad[v].tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
    }
    AddQuadIndices(n, format.material);
    m_LineHeight = std::max(m_LineHeight, m_CharLineHeight[size_t(n)]);

    const float wrapWidth = m_Settings.extents.x;
    if (wrapWidth > 0.0f && m_PenX + a > wrapWidth)
    {
        // No break point lies in this line. With the marks set to the pen, the closed line ends
        // before this glyph, which then lands at x 0 of the next.
        if (m_WordStart == m_LineStart)
        {
            // One word fills the line: it breaks at this character.
            m_SpaceRunStart = m_WordStart;
            m_WordStart = n;
            m_WordWidth = 0.0f;
            m_XAfterSpaceRun = m_SpaceRunStartX = m_PenX;
        }
        // Without markup every character has the same line height.
        const bool uniform = m_Changes.empty();
        // m_LineHeight may include the word that is leaving, so with markup both heights are taken
        // anew: the closed line up to m_WordStart - 1, the new one from there to n.
        float closedHeight = m_CharLineHeight[size_t(m_LineStart)];
        for (int i = m_LineStart; !uniform && i < m_WordStart; ++i)
            closedHeight = std::max(closedHeight, m_CharLineHeight[size_t(i)]);
        float newHeight = std::max(m_DefaultLineHeight, m_CharLineHeight[size_t(n)]);
        for (int i = m_WordStart; !uniform && i <= n; ++i)
            newHeight = std::max(newHeight, m_CharLineHeight[size_t(i)]);

        bool stopping = false;
        // The closed line and the new one must both fit: at pen y 20, two heights of 20 reach 60
        // and exceed a maximum of 50, though the closed line alone ends at 40.
        if (closedHeight + m_PenY + newHeight > m_Settings.extents.y)
        {
            m_Fits = false;
            if (!m_Settings.generateOutOfBounds)
            {
                for (int i = m_WordStart; !uniform && i < n; ++i)
                    closedHeight = std::max(closedHeight, m_CharLineHeight[size_t(i)]);
                stopping = true;
            }
        }
        const float shift = BaselineShift(closedHeight);
        if (shift != 0.0f)
            MoveCharacters(m_LineStart, stopping ? n : m_WordStart, 0.0f, shift);
        m_Lines.push_back(TextLineInfo{m_LineStart, closedHeight});

        if (stopping)
        {
            // The character that did not fit is dropped.
            m_IndexCount[format.material] -= 6;
            EmptyQuad(n);
            AlignLine(m_LineStart, n - m_SpaceCount, m_PenX - m_SpaceRunWidth);
            m_MaxLineWidth = std::max(m_MaxLineWidth, m_PenX);
            m_PenY += closedHeight;
            return false;
        }
        // Blanks before the break do not count for alignment. With glyphs 10 wide, blanks 5 wide
        // and a wrap width of 40, "aa bb" overflows at the last b: the closed line aligns by 20,
        // the word moves left by 25 and the pen goes from 35 to 10.
        AlignLine(m_LineStart, m_WordStart, m_SpaceRunStartX);
        m_MaxLineWidth = std::max(m_MaxLineWidth, m_XAfterSpaceRun);
        m_PenY += closedHeight;
        MoveCharacters(m_WordStart, n + 1, -m_XAfterSpaceRun, closedHeight);
        m_PenX -= m_XAfterSpaceRun;
        m_LineWidth = m_WordWidth;
        m_LineStart = m_SpaceRunStart = m_WordStart;
        m_XAfterSpaceRun = 0.0f;
        m_LineHeight = newHeight;
    }

    m_WordWidth += a;
    m_PenX += a;
    // Blanks join the line width only once a visible character follows, so trailing ones do not
    // shift the line that LineFeed aligns.
    m_LineWidth += a + m_SpaceRunWidth;
    m_SpaceRunWidth = 0.0f;
    m_SpaceCount = 0;
    m_Previous = c;
    return true;
}

// A blank never wraps by itself: it may hang past the wrap width, and the next visible character
// breaks the line. It records that break point: the next word starts at n + 1, and
// m_XAfterSpaceRun is what to subtract from its x if it wraps.
void TextLayout::Blank(int n)
{
    EmptyQuad(n);
    const TextFormat& format = m_Formats.back();
    GlyphMemo& memo = m_Memo[kBlank];
    if (memo.generation != m_Generation)
    {
        m_Font.GetCharacterInfo(kBlank, format.size, format.style, memo.vert, memo.uv, memo.flipped);
        memo.advance = m_Font.GetCharacterAdvance(kBlank, format.size, format.style);
        memo.generation = m_Generation;
    }
    const float a = memo.advance;
    m_Width[size_t(n)] = a;
    if (m_SpaceRunWidth == 0.0f)
    {
        m_SpaceRunStartX = m_PenX;
        m_SpaceRunStart = n;
    }
    m_SpaceRunWidth += a;
    ++m_SpaceCount;
    m_WordStart = n + 1;
    m_WordWidth = 0.0f;
    m_XAfterSpaceRun = m_PenX + a;
    m_PenX += a;
}

bool TextLayout::Tab(int n)
{
    if (m_SpaceRunWidth == 0.0f)
    {
        m_SpaceRunStartX = m_PenX;
        m_SpaceRunStart = n;
    }
    // The line width is set to the stop below, which covers earlier blanks; keeping their sum
    // would count them twice.
    m_SpaceRunWidth = 0.0f;
    m_SpaceCount = 0;
    // The stop is strictly past the pen: with a tab width of 20, pen 13 goes to 20 and pen 20 to
    // 40.
    const float nextStop = m_TabWidth * (std::floor(m_PenX / m_TabWidth) + 1.0f);
    m_Width[size_t(n)] = 0.0f;
    const float wrapWidth = m_Settings.extents.x;
    if (wrapWidth <= 0.0f || nextStop <= wrapWidth)
    {
        m_PenX = m_LineWidth = nextStop;
        EmptyQuad(n);
        m_WordStart = n + 1;
        m_WordWidth = 0.0f;
        m_XAfterSpaceRun = m_PenX;
        return true;
    }
    // The stop lies past the wrap width: the tab ends the line.
    const bool nextFits = LineFeed(n);
    if (!nextFits)
    {
        m_Fits = false;
        if (!m_Settings.generateOutOfBounds)
            return false;
    }
    return true;
}

// Closes the line with n as its last character, and tells whether another line as high as
// character n would fit. On a misfit without generateOutOfBounds it returns before the line state
// is reset, so m_LineHeight keeps the last line's value.
bool TextLayout::LineFeed(int n)
{
    EmptyQuad(n);
    m_Width[size_t(n)] = 0.0f;
    AlignLine(m_LineStart, n + 1, m_LineWidth);
    const float shift = BaselineShift(m_LineHeight);
    if (shift != 0.0f)
        MoveCharacters(m_LineStart, n + 1, 0.0f, shift);
    m_Lines.push_back(TextLineInfo{m_LineStart, m_LineHeight});
    m_MaxLineWidth = std::max(m_MaxLineWidth, m_LineWidth);
    m_PenY += m_LineHeight;
    const bool nextFits = !(m_Settings.extents.y < m_PenY + m_CharLineHeight[size_t(n)]);
    if (!nextFits && !m_Settings.generateOutOfBounds)
        return false;
    m_LineHeight = m_DefaultLineHeight;
    m_PenX = m_LineWidth = m_SpaceRunWidth = 0.0f;
    m_SpaceCount = 0;
    m_LineStart = m_WordStart = m_SpaceRunStart = n + 1;
    return nextFits;
}

bool TextLayout::Run()
{
    const bool fits = RunCharacters();
    // Cuts each list from its capacity to the indices written, so GetIndices has its final content
    // only after Run.
    for (int m = 0; m < kMaximumTextMaterials; ++m)
        m_Indices[m].resize(m_IndexCount[m]);
    // Quads the run did not reach are reset vertices.
    std::fill(m_Vertices.begin() + std::ptrdiff_t(m_Visited) * 4, m_Vertices.end(), UIVertex());
    return fits;
}

// Goes one index past the text: m_CharacterCount acts as a line feed that closes the last line,
// even for an empty text. The character is read after ApplyFormatChanges because that may advance
// n.
bool TextLayout::RunCharacters()
{
    for (int n = 0; n <= m_CharacterCount; ++n)
    {
        if (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].position <= n)
            ApplyFormatChanges(n);   // may skip to the end of the text
        else
            m_CharLineHeight[size_t(n)] = m_FormatLineHeight;
        const uint16_t c = n < m_CharacterCount ? m_Text.text[n] : kLineFeed;
        m_Cursor[size_t(n)] = Vector2f(m_PenX, m_PenY);
        m_Visited = n + 1;
        if (c == kTab)
        {
            if (!Tab(n))
                return false;
        }
        else if (c == kBlank)
            Blank(n);
        else if (c == kLineFeed)
        {
            if (!LineFeed(n))
            {
                // No line follows the closing line feed, so a lack of room after it is not a
                // misfit; after an earlier one it is.
                m_Fits = m_Fits && n == m_CharacterCount;
                if (!m_Settings.generateOutOfBounds)
                    return m_Fits;
            }
        }
        else if (!VisibleCharacter(n, c))
            return false;
    }
    return m_Fits;
}

// Meaningful after Run. The x origin mirrors AlignLine: a width of 100 starts at 0, -50 or -100.
// The height is the pen's y, the sum of the closed lines' heights.
Rectf TextLayout::GetTextRect() const
{
    const float width = Round(m_MaxLineWidth);
    switch (m_Settings.alignment)
    {
        case 0: return Rectf(0.0f, 0.0f, width, m_PenY);
        case 1: return Rectf(-Round(m_MaxLineWidth * 0.5f), 0.0f, width, m_PenY);
        case 2: return Rectf(-width, 0.0f, width, m_PenY);
        default: return Rectf(0.0f, 0.0f, 0.0f, m_PenY);
    }
}
