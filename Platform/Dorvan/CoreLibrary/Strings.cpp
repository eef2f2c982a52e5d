/*
 * Implements the managed string operations as free functions over UTF-16 views of String objects.
 * Required turns a null argument into an exception and otherwise gives the view to work on;
 * indices and lengths count UTF-16 units. Compare and IndexOfCulture share one ICU collator and
 * fall back to the ordinal functions when it could not be opened. Where nothing has to change,
 * Trim, Substring and the string form of Replace return the very object they were given.
 */
#include "Platform/Dorvan/CoreLibrary/Strings.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/usearch.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <string>

namespace dorvan
{
namespace
{
std::u16string_view Required(const String* string, const char* name)
{
    if (!string)
        RaiseArgumentNull(name);
    return View(string);
}

// The units String.Trim removes: the Unicode white space of the Basic Multilingual Plane.
bool IsWhiteSpace(char16_t unit)
{
    return (unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0x85 || unit == 0xA0 || unit == 0x1680 ||
           (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F ||
           unit == 0x205F || unit == 0x3000;
}

// Narrows the range from first up to last at the chosen ends. For " a " with both flags, first
// becomes 1 and last 2; white space alone ends with first == last and gives an empty string.
String* TrimWhere(String* string, bool start, bool end)
{
    std::u16string_view view = Required(string, "this");
    size_t first = 0, last = view.size();
    while (start && first < last && IsWhiteSpace(view[first]))
        ++first;
    while (end && last > first && IsWhiteSpace(view[last - 1]))
        --last;
    if (first == 0 && last == view.size())
        return string;
    return NewString(view.substr(first, last - first));
}

// Maps unit by unit on a copy, so the length stays and the source string is not touched; the
// halves of a surrogate pair reach map one at a time.
template<class Map>
String* MapUnits(String* string, Map map)
{
    std::u16string units(Required(string, "this"));
    std::transform(units.begin(), units.end(), units.begin(), map);
    return NewString(units);
}
}  // namespace

bool IsNullOrEmpty(const String* string)
{
    return !string || string->Length() == 0;
}

bool StringEquals(const String* a, const String* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return View(a) == View(b);
}

namespace
{
// The order of two strings of which one is null or which are one string (null sorts first); false for
// two different strings.
bool OrderByIdentity(const String* a, const String* b, int32_t& order)
{
    if (a == b)
        order = 0;
    else if (!a)
        order = -1;
    else if (!b)
        order = 1;
    else
        return false;
    return true;
}
}  // namespace

int32_t CompareOrdinal(const String* a, const String* b)
{
    int32_t order = 0;
    if (OrderByIdentity(a, b, order))
        return order;
    // Units compare as unsigned numbers, so "B" (0x42) sorts before "a" (0x61). The size of the
    // library's result is unspecified, so only its sign is passed on.
    int result = View(a).compare(View(b));
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

namespace
{
// The invariant culture's collator (the root collation), made once; comparing with it does not change it,
// so threads share it.
const UCollator* InvariantCollator()
{
    // A failed open is remembered as null and not tried again, so callers must test for null.
    static const UCollator* const collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* made = ucol_open("", &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return collator;
}
}  // namespace

int32_t Compare(const String* a, const String* b)
{
    int32_t order = 0;
    if (OrderByIdentity(a, b, order))
        return order;
    const UCollator* collator = InvariantCollator();
    if (collator == nullptr)
        return CompareOrdinal(a, b);
    const std::u16string_view left = View(a), right = View(b);
    const UCollationResult result =
        ucol_strcoll(collator, reinterpret_cast<const UChar*>(left.data()), static_cast<int32_t>(left.size()),
                     reinterpret_cast<const UChar*>(right.data()), static_cast<int32_t>(right.size()));
    // Zero can also mean two canonically equivalent strings made of different units, which
    // StringEquals tells apart.
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

int32_t StringHash(const String* string)
{
    // FNV-1a over the UTF-16 units: stable within and across runs.
    uint32_t hash = 2166136261u;
    // Each unit is fed low byte first, then high byte, whatever the machine's byte order. An empty
    // string leaves the start value, returned as -2128831035.
    for (char16_t unit : View(string))
    {
        hash = (hash ^ (unit & 0xFF)) * 16777619u;
        hash = (hash ^ (unit >> 8)) * 16777619u;
    }
    return static_cast<int32_t>(hash);
}

String* Concat(String* a, String* b)
{
    // An operand is reused when the other adds nothing; a new empty string is made only when a is
    // null or empty and b is null.
    if (IsNullOrEmpty(a))
        return b ? b : NewString(u"");
    if (IsNullOrEmpty(b))
        return a;
    std::u16string units(View(a));
    units += View(b);
    return NewString(units);
}

String* Substring(String* string, int32_t start)
{
    std::u16string_view view = Required(string, "this");
    if (start < 0 || static_cast<size_t>(start) > view.size())
        RaiseArgumentOutOfRange("startIndex");
    return Substring(string, start, static_cast<int32_t>(view.size()) - start);
}

String* Substring(String* string, int32_t start, int32_t length)
{
    std::u16string_view view = Required(string, "this");
    if (start < 0 || static_cast<size_t>(start) > view.size())
        RaiseArgumentOutOfRange("startIndex");
    // Compared with the units left after start, so that no sum can overflow: in "abcde", start 3
    // allows lengths 0 to 2.
    if (length < 0 || static_cast<size_t>(length) > view.size() - start)
        RaiseArgumentOutOfRange("length");
    if (start == 0 && static_cast<size_t>(length) == view.size())
        return string;
    return NewString(view.substr(start, length));
}

int32_t IndexOf(const String* string, char16_t unit, int32_t start)
{
    std::u16string_view view = Required(string, "this");
    if (start < 0 || static_cast<size_t>(start) > view.size())
        RaiseArgumentOutOfRange("startIndex");
    size_t found = view.find(unit, start);
    return found == std::u16string_view::npos ? -1 : static_cast<int32_t>(found);
}

int32_t IndexOf(const String* string, const String* value, int32_t start)
{
    std::u16string_view view = Required(string, "this");
    std::u16string_view wanted = Required(value, "value");
    if (start < 0 || static_cast<size_t>(start) > view.size())
        RaiseArgumentOutOfRange("startIndex");
    // An empty value is found at start itself, even at the end of the text, so Contains is true
    // for it.
    size_t found = view.find(wanted, start);
    return found == std::u16string_view::npos ? -1 : static_cast<int32_t>(found);
}

int32_t LastIndexOf(const String* string, char16_t unit)
{
    size_t found = Required(string, "this").rfind(unit);
    return found == std::u16string_view::npos ? -1 : static_cast<int32_t>(found);
}

bool Contains(const String* string, const String* value)
{
    return IndexOf(string, value, 0) >= 0;
}

bool StartsWith(const String* string, const String* value)
{
    std::u16string_view view = Required(string, "this");
    std::u16string_view prefix = Required(value, "value");
    // substr stops at the text's end, so a prefix longer than the text compares unequal instead of
    // failing.
    return view.substr(0, prefix.size()) == prefix;
}

bool EndsWith(const String* string, const String* value)
{
    std::u16string_view view = Required(string, "this");
    std::u16string_view suffix = Required(value, "value");
    // The size test comes first because the subtraction would wrap around for a suffix longer than
    // the text.
    return view.size() >= suffix.size() && view.substr(view.size() - suffix.size()) == suffix;
}

String* Replace(String* string, const String* oldValue, const String* newValue)
{
    std::u16string_view view = Required(string, "this");
    std::u16string_view from = Required(oldValue, "oldValue");
    // An empty oldValue would match at every position without moving on, and the loop below would
    // not end.
    if (from.empty())
        Raise<ArgumentException>("String cannot be of zero length.\nParameter name: oldValue");
    std::u16string_view to = View(newValue);
    std::u16string out;
    size_t position = 0;
    // The search resumes after the match and never looks into inserted text: replacing "aa" by "b"
    // in "aaa" matches at 0, goes on from 2 and gives "ba".
    for (size_t found; (found = view.find(from, position)) != std::u16string_view::npos; position = found + from.size())
    {
        out += view.substr(position, found - position);
        out += to;
    }
    // A match moves position on by at least one unit, so zero means that nothing was found.
    if (position == 0)
        return string;
    out += view.substr(position);
    return NewString(out);
}

String* Replace(String* string, char16_t oldUnit, char16_t newUnit)
{
    return MapUnits(string, [=](char16_t unit) { return unit == oldUnit ? newUnit : unit; });
}

Array<String*>* Split(String* string, std::u16string_view separators, bool removeEmpty)
{
    std::u16string_view view = Required(string, "this");
    GcVector<String*> parts;
    size_t start = 0;
    // i runs one past the last unit so that the end closes the last part: "a,,b" split at ','
    // gives "a", "" and "b", or "a" and "b" with removeEmpty. An empty text gives one empty part,
    // or none with removeEmpty.
    for (size_t i = 0; i <= view.size(); ++i)
    {
        // With no separators given, white space splits the text.
        bool atSeparator = i < view.size() && (separators.empty() ? IsWhiteSpace(view[i])
                                                                  : separators.find(view[i]) != std::u16string_view::npos);
        if (i < view.size() && !atSeparator)
            continue;
        if (!removeEmpty || i > start)
            parts.push_back(NewString(view.substr(start, i - start)));
        start = i + 1;
    }
    // The number of parts is known only now, which is why they are gathered first.
    Array<String*>* result = NewArrayOf<String*>(parts.size());
    std::copy(parts.begin(), parts.end(), result->begin());
    return result;
}

String* Join(String* separator, Array<String*>* parts)
{
    if (!parts)
        RaiseArgumentNull("value");
    std::u16string out;
    for (size_t i = 0; i < parts->Length(); ++i)
    {
        // The separator goes before every part but the first, so an empty array gives an empty
        // string and a single part stands alone.
        if (i)
            out += View(separator);
        out += View(parts->Data()[i]);
    }
    return NewString(out);
}

String* Trim(String* string)
{
    return TrimWhere(string, true, true);
}

String* TrimStart(String* string)
{
    return TrimWhere(string, true, false);
}

String* TrimEnd(String* string)
{
    return TrimWhere(string, false, true);
}

String* ToLowerInvariant(String* string)
{
    return MapUnits(string, [](char16_t unit) { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit; });
}

String* ToUpperInvariant(String* string)
{
    return MapUnits(string, [](char16_t unit) { return unit >= u'a' && unit <= u'z' ? char16_t(unit - 32) : unit; });
}

namespace
{
// The text with each character replaced by its simple case mapping (one character for one, so the
// length stays); unpaired surrogates stay as they are.
std::u16string MapCharacters(std::u16string_view text, UChar32 (*map)(UChar32))
{
    std::u16string mapped;
    mapped.reserve(text.size());
    const UChar* units = reinterpret_cast<const UChar*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;)
    {
        UChar32 character;
        // U16_NEXT moves i on by one unit, or by two for a surrogate pair, and yields an unpaired
        // surrogate as itself.
        U16_NEXT(units, i, length, character);
        const UChar32 to = U_IS_SURROGATE(character) ? character : map(character);
        if (U_IS_BMP(to))
            mapped.push_back(static_cast<char16_t>(to));
        else
        {
            mapped.push_back(static_cast<char16_t>(U16_LEAD(to)));
            mapped.push_back(static_cast<char16_t>(U16_TRAIL(to)));
        }
    }
    return mapped;
}
}  // namespace

bool EqualsOrdinalIgnoreCase(const String* a, const String* b)
{
    if (a == b)
        return true;
    // Strings of different length are told apart before either is mapped, so "ß" does not equal
    // "SS".
    if (!a || !b || a->Length() != b->Length())
        return false;
    return MapCharacters(View(a), &u_toupper) == MapCharacters(View(b), &u_toupper);
}

String* ToLower(String* string)
{
    return NewString(MapCharacters(Required(string, "this"), &u_tolower));
}

int32_t IndexOfCulture(const String* string, const String* value)
{
    std::u16string_view text = Required(string, "this");
    std::u16string_view wanted = Required(value, "value");
    if (wanted.empty())
        return 0;
    const UCollator* collator = InvariantCollator();
    // ICU's search does not open on an empty pattern or an empty text, so both are answered before
    // it is tried.
    if (collator == nullptr || text.empty())
        return collator == nullptr ? IndexOf(string, value) : -1;
    UErrorCode status = U_ZERO_ERROR;
    UStringSearch* search = usearch_openFromCollator(
        reinterpret_cast<const UChar*>(wanted.data()), static_cast<int32_t>(wanted.size()),
        reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), collator, nullptr, &status);
    if (U_FAILURE(status))
        return IndexOf(string, value);
    // The position counts UTF-16 units. The search is closed before the status is judged, so it is
    // freed on failure too.
    const int32_t found = usearch_first(search, &status);
    usearch_close(search);
    return U_FAILURE(status) || found == USEARCH_DONE ? -1 : found;
}
}  // namespace dorvan
