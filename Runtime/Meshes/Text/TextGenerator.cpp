/*
 * Populate turns one string into quads, cursor positions and line records, running the whole
 * layout once per candidate size. With best fit on, a binary search picks the size and a last pass
 * rebuilds the results at it; otherwise the first pass is the last. The final layout is then moved
 * by anchor and pivot and its y axis turned upwards. Passes share one vertex array, so it holds
 * usable quads only after the last.
 */
#include "Runtime/Meshes/Text/TextGenerator.h"

#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Text/RichText.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kUnlimited = 3.4028235e38f;

// The negated comparison also sends NaN to 0, and the cap comes before the cast to keep the
// conversion in range: 15 at scale 1.5 gives 22.
int ScaledSize(int size, float scale)
{
    const float scaled = std::floor(float(size) * scale);
    return !(scaled > 0.0f) ? 0 : (scaled > float(kMaximumRichTextSize) ? kMaximumRichTextSize : int(scaled));
}

// Saturates, since casting a float outside the int range is undefined; NaN gives 0.
int32_t TruncateToInt(float value)
{
    if (!(value > -2147483648.0f))
        return value != value ? 0 : INT32_MIN;
    return value < 2147483648.0f ? int32_t(value) : INT32_MAX;
}

float RoundPixel(float value)
{
    return std::floor(value + 0.5f);
}
} // namespace

void TextGenerator::Populate(const char* text, Font* font, const TextGeneratorSettings& in)
{
    valid = false;
    m_TriedSizes.clear();
    if (font == nullptr)
        return;

    const float scale = in.scaleFactor > 0.0f ? in.scaleFactor : 1.0f;
    int anchor = in.anchor >= 0 && in.anchor <= 8 ? in.anchor : 0;
    const int alignment = anchor % 3;
    const float boxWidth = scale * in.extents.x + 0.0001f;
    const float boxHeight = scale * in.extents.y + 0.0001f;
    const float widthLimit = in.horizontalOverflow == 1 ? kUnlimited : boxWidth;
    const float heightLimit = in.verticalOverflow == 1 ? kUnlimited : boxHeight;

    const int size = ScaledSize(in.fontSize, scale);
    const int minSize = ScaledSize(in.minSize, scale);
    // std::clamp needs ordered bounds, so a maximum below the minimum is raised to it.
    const int maxSize = std::max(minSize, ScaledSize(in.maxSize, scale));
    const int startSize = in.bestFit ? std::clamp(size, minSize, maxSize) : size;

    const UTF16String units(text);
    vertices.assign(size_t(std::min(units.length, kMaximumTextLayoutCharacters)) * 4 + 4, UIVertex());

    TextLayoutSettings settings;
    settings.color = in.color;
    settings.fontSize = startSize;
    settings.extents = Vector2f(widthLimit, heightLimit);
    settings.richText = in.richText;
    settings.fontStyle = in.fontStyle;
    settings.scaleFactor = scale;
    settings.lineSpacing = in.lineSpacing;
    settings.alignment = alignment;
    settings.tabSize = 4;
    settings.pixelCorrect = true;
    settings.generateOutOfBounds = in.generateOutOfBounds;

    // Sizes of 0 stand for the font's own size, also in the ratio to the start size.
    const int ownSize = font->GetFontSize();
    // The layout's fontSize stays at the start size in all passes; a candidate enters only as this
    // ratio, 15 against 20 giving 0.75.
    const auto ratioOf = [&](int candidate) {
        const int top = candidate != 0 ? candidate : ownSize;
        const int bottom = startSize != 0 ? startSize : ownSize;
        return top != 0 && bottom != 0 ? float(top) / float(bottom) : 1.0f;
    };

    // A fitting candidate becomes low, a failing one puts high just below itself. Rounding the
    // midpoint up keeps it above low; otherwise low 25 and high 26 would try 25 forever. Range 10
    // to 40 from 20, with 26 the largest that fits, tries 20, 30, 25, 27, 26, then lays out 26
    // again.
    int low = minSize, high = maxSize, lastFit = startSize;
    int candidate = startSize;
    bool final = !in.bestFit;
    for (;;)
    {
        m_TriedSizes.push_back(candidate);
        settings.sizeRatio = ratioOf(candidate);
        vertices.assign(vertices.size(), UIVertex());
        TextLayout layout(units, *font, settings, vertices);
        const bool prepared = layout.Prepare();
        // Run stands first in the condition so that it is carried out even when Prepare returned
        // false.
        const bool fits = layout.Run() && prepared;
        if (!final)
        {
            const int nextHigh = fits ? high : candidate - 1;
            const int nextLow = fits ? candidate : low;
            if (fits)
                lastFit = candidate;
            low = nextLow;
            high = nextHigh;
            if (low < high)
                candidate = low + (high - low + 1) / 2;
            else
            {
                final = true;
                candidate = lastFit;
            }
            continue;
        }

        fontSizeUsedForBestFit = candidate;
        // When a line is taller than the limit, the text moves to the upper row and keeps its
        // column: anchor 7 becomes 1.
        if (layout.GetCurrentLineHeight() > heightLimit && anchor >= 3)
            anchor %= 3;
        const Rectf rect = layout.GetTextRect();
        const float width = in.updateBounds && in.horizontalOverflow == 1 ? rect.width : boxWidth;
        const float height = in.updateBounds && in.verticalOverflow == 1 ? rect.height : boxHeight;
        extents = Vector2f(width, height);
        const int column = anchor % 3, row = anchor / 3;
        const float c = RoundPixel(column == 0 ? 0.0f : (column == 1 ? width * 0.5f : width));
        const float f = RoundPixel(row == 0 ? 0.0f : (row == 1 ? (height - rect.height) * 0.5f : height - rect.height));
        // Layout y runs down while pivot y counts from the bottom, hence 1 - pivot.y. Height 100,
        // text height 30, anchor 4 and pivot 0.5 give f 35 and offsetY -15, so layout y 0 ends at
        // 15.
        const float offsetX = c - in.pivot.x * width;
        const float offsetY = f - (1.0f - in.pivot.y) * height;

        const int visited = layout.GetVisitedCount();
        vertexCount = std::min<int>(visited * 4, int(vertices.size()));
        vertices.resize(size_t(vertexCount));
        for (UIVertex& vertex : vertices)
        {
            vertex.position.x += offsetX;
            vertex.position.y = -(vertex.position.y + offsetY);
        }
        const std::vector<Vector2f>& cursor = layout.GetCursorPositions();
        const std::vector<float>& widths = layout.GetCharacterWidths();
        characters.resize(size_t(visited));
        for (int i = 0; i < visited; ++i)
            characters[size_t(i)] = UICharInfo{Vector2f(cursor[size_t(i)].x + offsetX, -(cursor[size_t(i)].y + offsetY)),
                                               widths[size_t(i)]};
        lines.clear();
        for (const TextLineInfo& line : layout.GetLines())
            lines.push_back(UILineInfo{line.startCharacter, TruncateToInt(line.height)});
        valid = true;
        return;
    }
}
