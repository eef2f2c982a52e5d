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
        kClose = 1u << 15,     // closes the innermost open format
    };

    int32_t position = 0;
    int32_t length = 0;
    uint32_t flags = 0;
    int32_t size = 0;
    uint32_t color = 0;   // RGBA, 8 bits a channel, red in the low byte
};
