#pragma once

// The UI kit text fuzz target's input, shared with its seed generator: a header of settings, then the text
// as little-endian UTF-16 units (an odd last byte is dropped).
//   byte 0: bit 0 markup, bit 1 gradient, bit 2 premultiplied colour codes, bit 3 keep the character
//           count when wrapping, bits 4-5 symbol style, bit 6 half-size font scale, bit 7 tint alpha 0.5
//   byte 1: alignment (taken modulo 5)      byte 2: line limit (low three bits)
//   bytes 3, 4, 5: region width, region height and rectangle width, in units of two pixels
//   bytes 6, 7: extra spacing after characters and between lines (signed, half pixels)
//   bytes 8, 9: selection start and end (the caret stands at the end)

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kittextfuzz
{
constexpr size_t kHeaderSize = 10;

struct Settings
{
    uint8_t flags = 1;
    uint8_t alignment = 1;
    uint8_t maxLines = 0;
    uint8_t regionWidth = 100;
    uint8_t regionHeight = 100;
    uint8_t rectWidth = 100;
    int8_t spacingX = 0;
    int8_t spacingY = 0;
    uint8_t selectionStart = 0;
    uint8_t selectionEnd = 0;
};

inline std::vector<uint8_t> Encode(const Settings& s, const std::u16string& text)
{
    std::vector<uint8_t> bytes = {s.flags,
                                  s.alignment,
                                  s.maxLines,
                                  s.regionWidth,
                                  s.regionHeight,
                                  s.rectWidth,
                                  static_cast<uint8_t>(s.spacingX),
                                  static_cast<uint8_t>(s.spacingY),
                                  s.selectionStart,
                                  s.selectionEnd};
    for (char16_t unit : text)
    {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// The seeds: every tag, colour and alpha codes, links, long words, eastern text, symbols, under several
// settings.
inline std::vector<std::vector<uint8_t>> Seeds()
{
    const std::u16string texts[] = {
        u"plain words that wrap across a few lines of the region",
        u"[b]bold[/b] [i]italic[/i] [u]under[/u] [s]strike[/s] [c]no tint[/c] H[sub]2[/sub]O x[sup]2[/sup][/sub]",
        u"[FF0000]red [00ff00]green[-] [80]half [FF000080]alpha code[-][-][-] [ff80GG] [8G]",
        u"see [url=http://example.invalid/a]the link[/url] and [url=unclosed",
        u"averyveryverylongwordwithoutanyspacethatcannotfitinthenarrowregion",
        u"\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042 \u3042\u3042",
        u"smile :) and heart <3 and :):) and <3:)",
        u"lines\nand\n\nmore\nlines\n",
        u"thin\u2009space hair\u200aspace zero\u200bwidth \t\x01 control",
        u"[",
        u"",
    };
    Settings plain;
    Settings narrow;
    narrow.regionWidth = 20;
    narrow.rectWidth = 20;
    narrow.maxLines = 2;
    narrow.selectionStart = 3;
    narrow.selectionEnd = 12;
    Settings fancy;
    fancy.flags = 1 | 2 | 4 | 8 | (2 << 4) | 64 | 128;
    fancy.alignment = 2;
    fancy.spacingX = 3;
    fancy.spacingY = -2;
    fancy.selectionStart = 40;
    fancy.selectionEnd = 2;
    Settings justified;
    justified.flags = 1 | (1 << 4);
    justified.alignment = 4;
    justified.regionWidth = 60;
    justified.rectWidth = 60;
    justified.selectionEnd = 255;
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::u16string& text : texts)
        for (const Settings& s : {plain, narrow, fancy, justified})
            seeds.push_back(Encode(s, text));
    return seeds;
}
}  // namespace kittextfuzz
