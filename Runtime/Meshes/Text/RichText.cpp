#include "Runtime/Meshes/Text/RichText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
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
// least four units from it, one 64-bit read tells them. Each gives the bit of its tag (bold or italic), or
// 0 for any other text. The letter is folded to lower case by setting bit 5: of all units only 'B' and 'b'
// give 'b' (and 'I' and 'i' give 'i'); the other units are compared as they stand.
constexpr uint64_t Units(char16_t a, char16_t b, char16_t c, char16_t d)
{
    return uint64_t(a) | uint64_t(b) << 16 | uint64_t(c) << 32 | uint64_t(d) << 48;
}

// "<b>" or "<i>" in the first three units read.
inline uint32_t OpeningPlainTag(uint64_t read)
{
    const uint64_t opening = (read | Units(0, 0x20, 0, 0)) & Units(0xFFFF, 0xFFFF, 0xFFFF, 0);
    if (opening == Units('<', 'b', '>', 0))
        return FormatChange::kBold;
    if (opening == Units('<', 'i', '>', 0))
        return FormatChange::kItalic;
    return 0;
}

// "</b>" or "</i>" in the four units read.
inline uint32_t ClosingPlainTag(uint64_t read)
{
    const uint64_t closing = read | Units(0, 0, 0x20, 0);
    if (closing == Units('<', '/', 'b', '>'))
        return FormatChange::kBold;
    if (closing == Units('<', '/', 'i', '>'))
        return FormatChange::kItalic;
    return 0;
}

// The units the scan takes at a time.
constexpr int kBlock = 32;

// Bit k set when the unit at `units` + k is a '<', for the kBlock units from there.
inline uint32_t TagStartsIn(const uint16_t* units)
{
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi16('<');
    const auto eight = [&](int k) {
        return _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + k)), open);
    };
    const uint32_t low = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(eight(0), eight(8))));
    const uint32_t high = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(eight(16), eight(24))));
    return low | high << 16;
#else
    uint32_t mask = 0;
    for (int k = 0; k < kBlock; ++k)
        mask |= uint32_t(units[k] == '<') << k;
    return mask;
#endif
}

// The same for the last units of the text, fewer than kBlock + 3 from `at`: the ones up to kBlock that
// there are.
inline uint32_t LastTagStartsFrom(const uint16_t* text, int at, int length)
{
    uint32_t mask = 0;
    for (int k = 0; k < kBlock && at + k < length; ++k)
        mask |= uint32_t(text[at + k] == '<') << k;
    return mask;
}

constexpr int kNoTag = 0, kDropMarkup = -1;

// Reads a tag with a value, a quad or a closing tag of any name at the '<' at `i` into `change` (which
// holds the default format): returns the index after the tag, kNoTag when no name matches there, or
// kDropMarkup when the tag is unterminated.
int ReadTagAt(const uint16_t* text, int length, int i, FormatChange& change)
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

// Adds default records to `changes` after the ones written up to `out` (none when it is null); returns
// where `out` is now and sets `room` to the end of the list.
FormatChange* MakeRoom(std::vector<FormatChange>& changes, FormatChange* out, FormatChange*& room)
{
    const size_t written = out == nullptr ? 0 : size_t(out - changes.data());
    changes.resize(written + std::max<size_t>(written / 2, 128));
    room = changes.data() + changes.size();
    return changes.data() + written;
}

bool DropMarkup(std::vector<FormatChange>& changes)
{
    changes.clear();
    return false;
}

// The bits of an open tag go on the stack of open tags, innermost last from index 1 on, `depth` of them;
// each closing tag must close the innermost. An opening tag's bits (one of bold, italic, colour, size and
// material) fit a byte; index 0 holds a value that no closing tag matches. False when a closing tag closes
// another.
inline bool Nests(uint8_t* openTags, size_t& depth, uint32_t flags)
{
    if ((flags & FormatChange::kClose) != 0)
    {
        if (openTags[depth] != (flags & ~uint32_t(FormatChange::kClose)))
            return false;
        --depth;
    }
    else if ((flags & FormatChange::kQuad) == 0)
        openTags[++depth] = uint8_t(flags);
    return true;
}

// Where the scan of a text stands: the '<' of the kBlock units from `block` not taken yet (`starts`, one
// bit each), the units before `resume` inside a tag read already, the depth of the open tags, and the
// records written from `out` over the default records that the list holds up to `room`.
struct Scan
{
    int block = -kBlock;
    uint32_t starts = 0;
    int resume = 0;
    size_t depth = 0;
    FormatChange* out = nullptr;
    FormatChange* room = nullptr;
};

enum class PlainStop
{
    kOtherTag,    // at the '<' given, a tag for ReadOtherTag or plain text
    kNoRoom,      // the list needs room for a record
    kLastUnits,   // the block at `block` is in the last kBlock + 2 units
    kMisnested,
};

// Reads the value-less tags from where the scan stands until something else needs doing, in blocks that
// have three units after them (for the four units read at each '<'). Kept apart so that the loop has the
// machine's registers to itself.
[[gnu::noinline]] PlainStop ReadPlainTags(const uint16_t* text, int lastFullBlock, uint8_t* openTags, Scan& scan,
                                          int& tagStart)
{
    int block = scan.block, resume = scan.resume;
    uint32_t starts = scan.starts;
    size_t depth = scan.depth;
    FormatChange* out = scan.out;
    FormatChange* const room = scan.room;
    PlainStop stop;
    for (;;)
    {
        if (starts == 0)
        {
            block = std::max(block + kBlock, resume);
            if (block > lastFullBlock)
            {
                stop = PlainStop::kLastUnits;
                break;
            }
            starts = TagStartsIn(text + block);
            continue;
        }
        const int i = block + __builtin_ctz(starts);
        starts &= starts - 1;
        if (i < resume)
            continue;
        uint64_t read;
        std::memcpy(&read, text + i, sizeof(read));
        const bool closing = text[i + 1] == '/';
        const uint32_t bits = closing ? ClosingPlainTag(read) : OpeningPlainTag(read);
        if (bits == 0)
        {
            tagStart = i;
            stop = PlainStop::kOtherTag;
            break;
        }
        if (out == room)
        {
            starts |= 1u << (i - block);   // taken again after
            stop = PlainStop::kNoRoom;
            break;
        }
        out->position = i;
        if (closing)
        {
            out->length = 4;
            out->flags = bits | FormatChange::kClose;
            ++out;
            resume = i + 4;
            if (openTags[depth] != bits)
            {
                stop = PlainStop::kMisnested;
                break;
            }
            --depth;
        }
        else
        {
            out->length = 3;
            out->flags = bits;
            ++out;
            resume = i + 3;
            openTags[++depth] = uint8_t(bits);
        }
    }
    scan = Scan{block, starts, resume, depth, out, room};
    return stop;
}

// Reads any tag at the '<' at `i` with ReadTagAt, after room is made for its records; false when the
// markup is to be dropped.
bool ReadOtherTag(const uint16_t* text, int length, int i, std::vector<FormatChange>& changes, uint8_t* openTags,
                  Scan& scan)
{
    if (scan.room - scan.out < 2)
        scan.out = MakeRoom(changes, scan.out, scan.room);
    const int after = ReadTagAt(text, length, i, *scan.out);
    if (after == kNoTag)
        return true;   // the '<' is text
    if (after == kDropMarkup)
        return false;
    scan.resume = after;
    FormatChange* const change = scan.out++;
    // A quad closes itself at once.
    if ((change->flags & (FormatChange::kQuad | FormatChange::kClose)) == FormatChange::kQuad)
    {
        *scan.out = *change;
        scan.out->length = 0;
        scan.out->flags |= FormatChange::kClose;
        ++scan.out;
    }
    return Nests(openTags, scan.depth, change->flags);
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
    // Every opening tag takes three units at least, which bounds the depth of the open tags.
    constexpr int kFixedDepth = 64;
    uint8_t fixedTags[kFixedDepth + 1];
    std::unique_ptr<uint8_t[]> heapTags;
    if (length / 3 > kFixedDepth)
        heapTags = std::make_unique_for_overwrite<uint8_t[]>(size_t(length / 3) + 1);
    uint8_t* const openTags = heapTags != nullptr ? heapTags.get() : fixedTags;
    openTags[0] = 0xFF;

    // The '<' of kBlock units at a time, taken in order; the value-less tags are read where four units
    // can be read at every '<' of the block, any other tag by ReadOtherTag.
    Scan scan;
    const int lastFullBlock = length - kBlock - 3;
    for (;;)
    {
        int i = 0;
        const PlainStop stop = ReadPlainTags(text, lastFullBlock, openTags, scan, i);
        if (stop == PlainStop::kLastUnits)
            break;
        if (stop == PlainStop::kMisnested || (stop == PlainStop::kOtherTag &&
                                              !ReadOtherTag(text, length, i, changes, openTags, scan)))
            return DropMarkup(changes);
        if (stop == PlainStop::kNoRoom)
            scan.out = MakeRoom(changes, scan.out, scan.room);
    }
    for (int block = scan.block; block < length; block = std::max(block + kBlock, scan.resume))
    {
        for (uint32_t starts = LastTagStartsFrom(text, block, length); starts != 0; starts &= starts - 1)
        {
            const int i = block + __builtin_ctz(starts);
            if (i >= scan.resume && !ReadOtherTag(text, length, i, changes, openTags, scan))
                return DropMarkup(changes);
        }
    }
    if (scan.depth != 0)
        return DropMarkup(changes);
    changes.resize(scan.out == nullptr ? 0 : size_t(scan.out - changes.data()));
    return true;
}
