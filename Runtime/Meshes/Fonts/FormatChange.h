#pragma once

#include <cstdint>

// A change of format inside a run of text, as the text layout finds it in rich-text markup: at the
// character with index `position` the `length` characters of the markup itself are skipped, then the
// format changes until the matching closing change. The font's character requests and the text layout
// read the same records.
struct FormatChange
{
    enum Flags : uint32_t
    {
        kBold = 1u << 0,
        kItalic = 1u << 1,
        kColor = 1u << 2,      // `color` is given (read by the text layout only)
        kSize = 1u << 3,       // `size` is given
        kMaterial = 1u << 4,   // read by the text layout only
        kQuad = 1u << 5,       // an inline image: `material` and `quad` (read by the text layout only)
        kClose = 1u << 15,     // closes the innermost open format
    };

    int32_t position = 0;
    int32_t length = 0;
    uint32_t flags = 0;
    int32_t size = 0;
    uint32_t color = 0xFFFFFFFFu;   // RGBA, 8 bits a channel, red in the low byte
    int32_t material = 0;
    // The inline image's rectangle in texture coordinates: x, y, width, height.
    float quad[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};
