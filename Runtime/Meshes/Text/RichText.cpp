#include "Runtime/Meshes/Text/RichText.h"

#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>

namespace
{
struct TagName
{
    const char* name;
    int length;
    uint32_t flag;
};

// The order decides which name a tag matches first.
constexpr TagName kTagNames[] = {
    {"b", 1, FormatChange::kBold},      {"i", 1, FormatChange::kItalic}, {"color", 5, FormatChange::kColor},
    {"size", 4, FormatChange::kSize},   {"material", 8, FormatChange::kMaterial},
    {"quad", 4, FormatChange::kQuad},   {"x", 1, 0},                     {"y", 1, 0},
    {"width", 5, 0},                    {"height", 6, 0},
};
constexpr int kQuadName = 5;
constexpr int kFirstRectangleName = 6;

struct NamedColor
{
    const char* name;
    uint32_t rgba;   // bytes r g b a as written, big-endian in the constant
};

constexpr NamedColor kColorNames[] = {
    {"red", 0xff0000ff},       {"cyan", 0x00ffffff},    {"blue", 0x0000ffff},   {"darkblue", 0x0000a0ff},
    {"lightblue", 0xadd8e6ff}, {"purple", 0x800080ff},  {"yellow", 0xffff00ff}, {"lime", 0x00ff00ff},
    {"fuchsia", 0xff00ffff},   {"white", 0xffffffff},   {"silver", 0xc0c0c0ff}, {"grey", 0x808080ff},
    {"black", 0x000000ff},     {"orange", 0xffa500ff},  {"brown", 0xa52a2aff}, {"maroon", 0x800000ff},
    {"green", 0x008000ff},     {"olive", 0x808000ff},   {"navy", 0x000080ff},   {"teal", 0x008080ff},
    {"aqua", 0x00ffffff},      {"magenta", 0xff00ffff},
};

constexpr uint32_t kWhite = 0xFFFFFFFFu;

inline uint16_t FoldCase(uint16_t c)
{
    return c >= 'A' && c <= 'Z' ? uint16_t(c + ('a' - 'A')) : c;
}

// Whether the units at `at` spell the name (ASCII letters in any case); none of it may pass `length`.
bool MatchesName(const uint16_t* text, int length, int at, const char* name, int nameLength)
{
    if (nameLength > length - at)
        return false;
    for (int i = 0; i < nameLength; ++i)
        if (FoldCase(text[at + i]) != uint16_t(name[i]))
            return false;
    return true;
}

uint32_t BigEndianToRGBA(uint32_t value)
{
    return ((value >> 24) & 0xFF) | (((value >> 16) & 0xFF) << 8) | (((value >> 8) & 0xFF) << 16) |
           ((value & 0xFF) << 24);
}

int HexDigit(uint16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A decimal integer as the start of the value reads (white space, sign, digits), 0 for none; saturated to
// the int range.
int32_t ParseInteger(const uint16_t* value, int length)
{
    int i = 0;
    while (i < length && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < length && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    int64_t result = 0;
    for (; i < length && value[i] >= '0' && value[i] <= '9'; ++i)
    {
        result = result * 10 + (value[i] - '0');
        if (result > int64_t(INT32_MAX) + 1)
            result = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        result = -result;
    return result > INT32_MAX ? INT32_MAX : int32_t(result);
}

// A float as "%f" reads it; the target keeps its value when the text holds none.
void ParseFloat(const uint16_t* value, int length, float& target)
{
    std::string narrow;
    narrow.reserve(size_t(length));
    for (int i = 0; i < length; ++i)
        narrow.push_back(value[i] < 128 ? char(value[i]) : '?');
    const char* begin = narrow.c_str();
    char* end = nullptr;
    const float parsed = std::strtof(begin, &end);
    if (end != begin)
        target = parsed;
}

// Drops one pair of equal quotes around a value of more than 2 characters.
void Unquote(const uint16_t* text, int& begin, int& end)
{
    if (end - begin > 2 && text[begin] == text[end - 1] && (text[begin] == '\'' || text[begin] == '"'))
    {
        ++begin;
        --end;
    }
}

// Sets the value of a named attribute (colour, size, material or a rectangle field) on the record.
void ApplyValue(int name, const uint16_t* value, int length, FormatChange& change)
{
    switch (name)
    {
        case 2: change.color = ParseRichTextColor(value, length); break;
        case 3: change.size = ParseInteger(value, length); break;
        case 4: change.material = ParseInteger(value, length); break;
        default:
            if (name >= kFirstRectangleName)
                ParseFloat(value, length, change.quad[name - kFirstRectangleName]);
            break;
    }
}

// Reads the attributes of a quad from `at` up to its ">", whose index it returns; -1 when there is none.
int ParseQuadAttributes(const uint16_t* text, int length, int at, FormatChange& change)
{
    while (at < length && text[at] != '>')
    {
        int matched = -1;
        for (int name = 2; name < int(sizeof(kTagNames) / sizeof(kTagNames[0])); ++name)
        {
            if (name == kQuadName)
                continue;
            const TagName& tag = kTagNames[name];
            if (MatchesName(text, length, at, tag.name, tag.length) && at + tag.length < length &&
                text[at + tag.length] == '=')
            {
                matched = name;
                break;
            }
        }
        if (matched < 0)
        {
            ++at;
            continue;
        }
        int begin = at + kTagNames[matched].length + 1;
        int end = begin;
        while (end < length && text[end] != '>' && text[end] != ' ')
            ++end;
        if (end == length)
            return -1;
        at = end;
        Unquote(text, begin, end);
        ApplyValue(matched, text + begin, end - begin, change);
        change.flags |= kTagNames[matched].flag;
    }
    return at < length ? at : -1;
}

int NameByFirstLetter(uint16_t c)
{
    switch (FoldCase(c))
    {
        case 'b': return 0;
        case 'i': return 1;
        case 'c': return 2;
        case 's': return 3;
        case 'm': return 4;
        case 'q': return 5;
        case 'x': return 6;
        case 'y': return 7;
        case 'w': return 8;
        case 'h': return 9;
        default: return -1;
    }
}

// The tags without a value, <b>, <i>, </b> and </i> in either case, are most markup: at a '<' with at
// least four units from it, one 64-bit read tells them. Returns the tag's length and sets its flags, or
// 0 for any other text.
inline int PlainTagAt(const uint16_t* at, uint32_t& flags)
{
    constexpr auto units = [](char16_t a, char16_t b, char16_t c, char16_t d) {
        return uint64_t(a) | uint64_t(b) << 16 | uint64_t(c) << 32 | uint64_t(d) << 48;
    };
    // The letter folded to lower case: of all units only 'B' and 'b' give 'b' with bit 5 set (and 'I' and
    // 'i' give 'i'); the other units are compared as they stand.
    constexpr uint64_t kFoldSecond = uint64_t(0x20) << 16, kFoldThird = uint64_t(0x20) << 32;
    constexpr uint64_t kThreeUnits = 0xFFFF'FFFF'FFFFull;
    uint64_t read;
    std::memcpy(&read, at, sizeof(read));
    const uint64_t opening = (read | kFoldSecond) & kThreeUnits;
    if (opening == units('<', 'b', '>', 0))
    {
        flags = FormatChange::kBold;
        return 3;
    }
    if (opening == units('<', 'i', '>', 0))
    {
        flags = FormatChange::kItalic;
        return 3;
    }
    const uint64_t closing = read | kFoldThird;
    if (closing == units('<', '/', 'b', '>'))
    {
        flags = FormatChange::kBold | FormatChange::kClose;
        return 4;
    }
    if (closing == units('<', '/', 'i', '>'))
    {
        flags = FormatChange::kItalic | FormatChange::kClose;
        return 4;
    }
    return 0;
}

// Bit k set when the unit at `at` + k is a '<', for the 16 units from `at`; units past `length` count as
// none.
inline uint32_t TagStartsFrom(const uint16_t* text, int at, int length)
{
    const uint16_t* units = text + at;
    uint16_t tail[16];
    if (length - at < 16)
    {
        std::memset(tail, 0, sizeof(tail));
        std::memcpy(tail, units, size_t(length - at) * sizeof(uint16_t));
        units = tail;
    }
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi16('<');
    const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units)), open);
    const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8)), open);
    return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
    uint32_t mask = 0;
    for (int k = 0; k < 16; ++k)
        mask |= uint32_t(units[k] == '<') << k;
    return mask;
#endif
}

constexpr int kNoTag = 0, kDropMarkup = -1;

// Reads a tag with a value, a quad or a closing tag of any name at the '<' at `i` into `change` (which
// holds the default format): returns the index after the tag, kNoTag when no name matches there, or
// kDropMarkup when the tag is unterminated.
[[gnu::noinline]] int ReadTagAt(const uint16_t* text, int length, int i, FormatChange& change)
{
    int at = i + 1;
    const bool closing = at < length && text[at] == '/';
    if (closing)
        ++at;
    // The names start with ten different letters: the first letter picks the only one that can match.
    const int name = at < length ? NameByFirstLetter(text[at]) : -1;
    if (name < 0)
        return kNoTag;
    const TagName& tag = kTagNames[name];
    // The first letter matched already.
    if (at + tag.length >= length || !MatchesName(text, length, at + 1, tag.name + 1, tag.length - 1))
        return kNoTag;
    const uint16_t next = text[at + tag.length];   // '>', '=' or (after "quad") ' '
    if (!(next == '>' || (next == '=' && !closing) || (next == ' ' && name == kQuadName)))
        return kNoTag;

    change.position = i;
    change.flags = tag.flag | (closing || tag.flag == 0 ? FormatChange::kClose : 0u);
    int valueStart = at + tag.length + 1;
    int end = at + tag.length;   // index of the tag's '>'
    if (next == '=')
    {
        end = valueStart;
        while (end < length && text[end] != '>' && !(name == kQuadName && text[end] == ' '))
            ++end;
        if (end == length)
            return kDropMarkup;
        int valueEnd = end;
        Unquote(text, valueStart, valueEnd);
        ApplyValue(name, text + valueStart, valueEnd - valueStart, change);
    }
    if (name == kQuadName && text[end] != '>')
    {
        end = ParseQuadAttributes(text, length, end, change);
        if (end < 0)
            return kDropMarkup;
    }
    change.length = end - i + 1;
    return end + 1;
}

bool DropMarkup(std::vector<FormatChange>& changes)
{
    changes.clear();
    return false;
}
} // namespace

uint32_t ParseRichTextColor(const uint16_t* value, int length)
{
    if (length <= 0 || value[0] != '#')
    {
        for (const NamedColor& color : kColorNames)
        {
            int nameLength = 0;
            while (color.name[nameLength] != '\0')
                ++nameLength;
            if (nameLength == length && MatchesName(value, length, 0, color.name, nameLength))
                return BigEndianToRGBA(color.rgba);
        }
        return kWhite;
    }
    uint16_t digits[8];
    int count = 0;
    if (length == 4 || length == 5)
    {
        for (int i = 1; i < length; ++i)
        {
            digits[count++] = value[i];
            digits[count++] = value[i];
        }
    }
    else if (length == 7 || length == 9)
    {
        for (int i = 1; i < length; ++i)
            digits[count++] = value[i];
    }
    else
        return kWhite;
    uint32_t bytes[4] = {255, 255, 255, 255};
    for (int i = 0; i < count; i += 2)
    {
        const int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
        if (high < 0 || low < 0)
            return kWhite;
        bytes[i / 2] = uint32_t(high * 16 + low);
    }
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24);
}

bool ParseRichTextTags(const uint16_t* text, int length, std::vector<FormatChange>& changes)
{
    changes.clear();
    if (text == nullptr)
        return true;
    // The bits of the tags open now, innermost last from index 1 on: each closing tag must close the
    // innermost. An opening tag's bits (one of bold, italic, colour, size and material) fit a byte; index 0
    // holds a value that no closing tag matches.
    constexpr size_t kFixedDepth = 64;
    uint8_t openTags[kFixedDepth + 1];
    openTags[0] = 0xFF;
    std::vector<uint8_t> deeperTags;
    size_t depth = 0;
    // The '<' of 16 units at a time, taken in order; those inside a tag just read are passed over.
    for (int block = 0; block < length;)
    {
        uint32_t starts = TagStartsFrom(text, block, length);
        int nextBlock = block + 16;
        while (starts != 0)
        {
            const int i = block + __builtin_ctz(starts);
            uint32_t flags = 0;
            int after = i + 4 <= length ? PlainTagAt(text + i, flags) : 0;
            if (after != 0)
            {
                changes.push_back(FormatChange{i, after, flags});
                after += i;
            }
            else
            {
                FormatChange change;
                after = ReadTagAt(text, length, i, change);
                if (after == kNoTag)
                {
                    starts &= starts - 1;   // the '<' is text
                    continue;
                }
                if (after == kDropMarkup)
                    return DropMarkup(changes);
                flags = change.flags;
                changes.push_back(change);
                // A quad closes itself at once.
                if ((flags & (FormatChange::kQuad | FormatChange::kClose)) == FormatChange::kQuad)
                {
                    change.length = 0;
                    change.flags |= FormatChange::kClose;
                    changes.push_back(change);
                }
            }
            if ((flags & FormatChange::kClose) != 0)
            {
                const uint32_t bits = flags & ~uint32_t(FormatChange::kClose);
                if ((depth <= kFixedDepth ? openTags[depth] : deeperTags.back()) != bits)
                    return DropMarkup(changes);
                if (depth > kFixedDepth)
                    deeperTags.pop_back();
                --depth;
            }
            else if ((flags & FormatChange::kQuad) == 0)
            {
                if (++depth <= kFixedDepth)
                    openTags[depth] = uint8_t(flags);
                else
                    deeperTags.push_back(uint8_t(flags));
            }
            if (after - block >= 16)
            {
                nextBlock = after;
                break;
            }
            starts &= ~0u << (after - block);
        }
        block = nextBlock;
    }
    if (depth != 0)
        return DropMarkup(changes);
    return true;
}
