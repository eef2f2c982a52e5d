#pragma once

// The native side of the scripting class TextGenerator: lays a text out in a box for the canvas UI,
// optionally searching for the largest font size that fits (best fit), and places it by anchor and pivot.
// Its arrays are read back by the managed calls as UIVertex, UICharInfo and UILineInfo records.

#include "Runtime/Meshes/Text/TextLayout.h"

#include <cstdint>
#include <vector>

struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "exchanged with managed code as 12 bytes");

struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
};
static_assert(sizeof(UILineInfo) == 8, "exchanged with managed code as 8 bytes");

struct TextGeneratorSettings
{
    uint32_t color = 0xFFFFFFFFu;
    int fontSize = 0;
    int fontStyle = 0;
    bool richText = false;
    bool bestFit = false;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int minSize = 0;
    int maxSize = 0;
    int verticalOverflow = 0;     // 0 limit, 1 unlimited
    int horizontalOverflow = 0;   // 0 wrap, 1 unlimited
    bool updateBounds = false;
    int anchor = 0;               // 0-8: upper, middle, lower x left, centre, right
    Vector2f extents;
    Vector2f pivot;
    bool generateOutOfBounds = false;
};

class TextGenerator
{
public:
    // Lays the UTF-8 text out; a null font leaves the generator invalid with its previous arrays.
    void Populate(const char* text, Font* font, const TextGeneratorSettings& settings);
    // The sizes the last Populate laid out at, in order (the best-fit search's candidates, then the final).
    const std::vector<int>& GetTriedSizes() const { return m_TriedSizes; }

    std::vector<UIVertex> vertices;
    std::vector<UICharInfo> characters;
    std::vector<UILineInfo> lines;
    bool valid = false;
    Vector2f extents;
    int vertexCount = 0;
    int fontSizeUsedForBestFit = 0;

private:
    std::vector<int> m_TriedSizes;
};
