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
int PlainTagAt(const uint16_t* at, uint32_t& flags)
{
    uint64_t units;
    std::memcpy(&units, at, sizeof(units));
    const auto unit = [units](int k) { return uint16_t(units >> (16 * k)); };
    const auto style = [](uint16_t c) -> uint32_t {
        switch (FoldCase(c))
        {
            case 'b': return FormatChange::kBold;
            case 'i': return FormatChange::kItalic;
            default: return 0;
        }
    };
    if (unit(1) == '/')
    {
        if (unit(3) != '>' || (flags = style(unit(2))) == 0)
            return 0;
        flags |= FormatChange::kClose;
        return 4;
    }
    if (unit(2) != '>' || (flags = style(unit(1))) == 0)
        return 0;
    return 3;
}

// The index of the next '<' from `at`, or length.
int FindTagStart(const uint16_t* text, int at, int length)
{
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi16('<');
    for (; at + 8 <= length; at += 8)
    {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, open));
        if (mask != 0)
            return at + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    while (at < length && text[at] != '<')
        ++at;
    return at;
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
    // The tags open now, innermost last: each closing tag must close the innermost.
    uint32_t openTags[32];
    std::vector<uint32_t> deeper;
    size_t depth = 0;
    const auto open = [&](uint32_t flags) {
        if (depth < 32)
            openTags[depth] = flags;
        else
            deeper.push_back(flags);
        ++depth;
    };
    // False when the innermost open tag is not the one closed.
    const auto close = [&](uint32_t bits) {
        const uint32_t top = depth == 0 ? ~0u : (depth <= 32 ? openTags[depth - 1] : deeper.back());
        if (depth == 0 || top != bits)
            return false;
        if (depth > 32)
            deeper.pop_back();
        --depth;
        return true;
    };
    for (int i = 0; i < length; ++i)
    {
        i = FindTagStart(text, i, length);
        if (i >= length)
            break;
        if (i + 4 <= length)
        {
            uint32_t flags = 0;
            const int tagLength = PlainTagAt(text + i, flags);
            if (tagLength != 0)
            {
                FormatChange& change = changes.emplace_back();
                change.position = i;
                change.length = tagLength;
                change.flags = flags;
                if ((flags & FormatChange::kClose) == 0)
                    open(flags);
                else if (!close(flags & ~uint32_t(FormatChange::kClose)))
                {
                    changes.clear();
                    return false;
                }
                i += tagLength - 1;
                continue;
            }
        }
        int at = i + 1;
        const bool closing = at < length && text[at] == '/';
        if (closing)
            ++at;
        // The names start with ten different letters: the first letter picks the only one that can match.
        const int name = at < length ? NameByFirstLetter(text[at]) : -1;
        if (name < 0)
            continue;
        const TagName& tag = kTagNames[name];
        // The first letter matched already.
        if (at + tag.length >= length || !MatchesName(text, length, at + 1, tag.name + 1, tag.length - 1))
            continue;
        const uint16_t next = text[at + tag.length];   // '>', '=' or (after "quad") ' '
        if (!(next == '>' || (next == '=' && !closing) || (next == ' ' && name == kQuadName)))
            continue;
        const int matched = name;

        FormatChange& change = changes.emplace_back();
        change.position = i;
        change.flags = kTagNames[matched].flag | (closing || kTagNames[matched].flag == 0 ? FormatChange::kClose : 0u);
        int valueStart = at + kTagNames[matched].length + 1;
        int end = at + kTagNames[matched].length;   // index of the tag's '>'
        if (next == '=')
        {
            end = valueStart;
            while (end < length && text[end] != '>' && !(matched == kQuadName && text[end] == ' '))
                ++end;
            if (end == length)
            {
                changes.clear();
                return false;
            }
            int valueEnd = end;
            Unquote(text, valueStart, valueEnd);
            ApplyValue(matched, text + valueStart, valueEnd - valueStart, change);
        }
        if (matched == kQuadName && text[end] != '>')
        {
            end = ParseQuadAttributes(text, length, end, change);
            if (end < 0)
            {
                changes.clear();
                return false;
            }
        }
        change.length = end - i + 1;
        if (closing || kTagNames[matched].flag == 0)
        {
            if (!close(change.flags & ~uint32_t(FormatChange::kClose)))
            {
                changes.clear();
                return false;
            }
        }
        else if (matched != kQuadName)
            open(change.flags);
        if (matched == kQuadName && !closing)
        {
            FormatChange closeQuad = change;
            closeQuad.length = 0;
            closeQuad.flags |= FormatChange::kClose;
            changes.push_back(closeQuad);
        }
        i = end;
    }
    if (depth != 0)
    {
        changes.clear();
        return false;
    }
    return true;
}
