/*
 * Turns JSON text into runtime objects and objects back into JSON text. Decode runs a
 * JsonCodecReader over the text: it peeks at a token with LookAhead, then hands over to the
 * matching parse method, and containers call back into ParseValue for their members. The outcome
 * is kept in two statics that the diagnostics read, so they must be asked before the next decode.
 * Encoding goes through EncodeJsonValue, which picks a form by runtime type and answers false when
 * a value has none.
 */
#include "Scripts/Network/Json/JsonCodec.h"

#include "Platform/Dorvan/CoreLibrary/Hashtable.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/StringBuilder.h"
#include "Platform/Dorvan/Metadata.h"
#include "Scripts/Network/Json/JsonToken.h"
#include "Scripts/Network/Json/JsonValues.h"

#include <algorithm>
#include <cmath>

namespace GameNet
{
using dorvan::Object;
using dorvan::String;

// -1 stands for no error; any other value is an offset into the decoded text, counted in UTF-16
// units.
int32_t JsonCodec::s_LastErrorIndex = -1;
String* JsonCodec::s_LastDecode = nullptr;

namespace
{
using ObjectList = dorvan::List<Object*>;

bool IsCodecWhiteSpace(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// Tells which units may belong to a number, not whether they form one: "1-2" is collected as a
// single run and left to ParseDouble to judge.
bool IsNumberUnit(char16_t unit)
{
    return (unit >= u'0' && unit <= u'9') || unit == u'+' || unit == u'-' || unit == u'.' || unit == u'e' ||
           unit == u'E';
}

bool Spells(std::u16string_view text, int32_t position, std::u16string_view word)
{
    return text.compare(static_cast<size_t>(position), word.size(), word) == 0;
}

int HexDigitValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

// Four units of a \u escape as a hexadecimal number; blanks around the digits are allowed, anything
// else raises FormatException.
char16_t ParseEscapeDigits(std::u16string_view digits)
{
    // Blanks are trimmed by moving the two bounds: for " 41 " first becomes 1 and last 3, which
    // leaves "41" and yields 0x41, the letter A.
    size_t first = 0, last = digits.size();
    auto isBlank = [](char16_t unit) { return unit == u' ' || (unit >= 0x09 && unit <= 0x0D); };
    while (first < last && isBlank(digits[first]))
        ++first;
    while (last > first && isBlank(digits[last - 1]))
        --last;
    if (first == last)
        dorvan::Raise<dorvan::FormatException>("Could not find any recognizable digits.");
    uint32_t value = 0;
    for (size_t i = first; i < last; ++i)
    {
        const int digit = HexDigitValue(digits[i]);
        if (digit < 0)
            dorvan::Raise<dorvan::FormatException>("Additional non-parsable characters are at the end of the string.");
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    // At most four digits were read, so the value cannot exceed 0xFFFF and the cast loses nothing.
    // A character that needs a surrogate pair arrives as two escapes.
    return static_cast<char16_t>(value);
}

// Recursive-descent reader over one text. The parse methods share one position: each starts at its
// token, blanks before it included, and moves past what it consumes. The text is held as a view,
// so it must outlive the reader.
class JsonCodecReader
{
public:
    explicit JsonCodecReader(std::u16string_view text) : m_Text(text) {}

    int32_t Position() const { return m_Position; }
    // Nesting went past the limit: the whole text reads as null and the decode fails there.
    bool Abandoned() const { return m_Abandoned; }

    // success is only ever cleared here, so the caller passes it in as true. It is needed because
    // nullptr is also a proper result: the literal null returns it with success untouched. depth
    // counts the containers already open around this value.
    Object* ParseValue(bool& success, int depth)
    {
        switch (JsonCodec::LookAhead(m_Text, m_Position))
        {
        case JsonTokenKind::String: return ParseString();
        case JsonTokenKind::Number: return ParseNumber();
        case JsonTokenKind::ObjectOpen:
        case JsonTokenKind::ArrayOpen:
            if (depth >= kJsonMaxDepth)
            {
                // Clearing success would stop only the container directly around this value, since
                // each container keeps a flag of its own. This member makes all the enclosing ones
                // return null as well and tells Decode to report the failure.
                m_Abandoned = true;
                break;
            }
            // The look-ahead did not move the position, so blanks may still stand before the
            // opener and have to be stepped over to see which of the two it is.
            return m_Text[static_cast<size_t>(SkippedWhiteSpace())] == u'{' ? ParseObject(depth + 1) : ParseArray(depth + 1);
        case JsonTokenKind::True:
            JsonCodec::NextToken(m_Text, m_Position);
            return dorvan::BoxValue(true);
        case JsonTokenKind::False:
            JsonCodec::NextToken(m_Text, m_Position);
            return dorvan::BoxValue(false);
        case JsonTokenKind::Null:
            JsonCodec::NextToken(m_Text, m_Position);
            return nullptr;
        default: break;
        }
        // Nothing is consumed: the error index is where the look-ahead started, before any blanks.
        success = false;
        return nullptr;
    }

private:
    // Reads members until the closing brace. Commas are skipped wherever they stand, so none is
    // required between members and a trailing one is accepted. The token None, which means the end
    // of the text or an unknown unit, drops the members read so far.
    Object* ParseObject(int depth)
    {
        dorvan::Hashtable* table = dorvan::Hashtable::New();
        JsonCodec::NextToken(m_Text, m_Position);
        for (;;)
        {
            switch (JsonCodec::LookAhead(m_Text, m_Position))
            {
            case JsonTokenKind::None: return nullptr;
            case JsonTokenKind::Comma: JsonCodec::NextToken(m_Text, m_Position); continue;
            case JsonTokenKind::ObjectClose: JsonCodec::NextToken(m_Text, m_Position); return table;
            default: break;
            }
            String* name = ParseString();
            if (!name)
                return nullptr;
            if (JsonCodec::NextToken(m_Text, m_Position) != JsonTokenKind::Colon)
                return nullptr;
            // The flag belongs to this member alone: a value that cannot start turns this object
            // into null, while the flag of the caller stays as it was.
            bool success = true;
            Object* value = ParseValue(success, depth);
            if (!success || m_Abandoned)
                return nullptr;
            table->Set(name, value);
        }
    }

    // Follows the comma rule of ParseObject: "[1,,2]" and "[1 2]" both give a list of two numbers.
    Object* ParseArray(int depth)
    {
        ObjectList* list = ObjectList::New();
        JsonCodec::NextToken(m_Text, m_Position);
        for (;;)
        {
            switch (JsonCodec::LookAhead(m_Text, m_Position))
            {
            case JsonTokenKind::None: return nullptr;
            case JsonTokenKind::Comma: JsonCodec::NextToken(m_Text, m_Position); continue;
            case JsonTokenKind::ArrayClose: JsonCodec::NextToken(m_Text, m_Position); return list;
            default: break;
            }
            bool success = true;
            Object* value = ParseValue(success, depth);
            if (!success || m_Abandoned)
                return nullptr;
            list->Add(value);
        }
    }

    bool AtEnd() const { return m_Position >= static_cast<int32_t>(m_Text.size()); }

    // Returns null when the text ends before the closing quotation mark, so an empty string and a
    // broken one stay distinct. The buffer is shared by all strings of the text, which works
    // because a string is finished before the next one starts.
    String* ParseString()
    {
        SkipWhiteSpace();
        ++m_Position;  // the opening quotation mark, unchecked
        if (AtEnd())
            return nullptr;
        m_Collected.clear();
        for (;;)
        {
            const char16_t unit = m_Text[static_cast<size_t>(m_Position++)];
            if (unit == u'"')
                return dorvan::NewString(m_Collected);
            if (unit == u'\\')
            {
                if (AtEnd())
                    return nullptr;
                const char16_t escaped = m_Text[static_cast<size_t>(m_Position++)];
                switch (escaped)
                {
                case u'u':
                    if (static_cast<int32_t>(m_Text.size()) - m_Position < 4)
                        return nullptr;
                    m_Collected += ParseEscapeDigits(m_Text.substr(static_cast<size_t>(m_Position), 4));
                    m_Position += 4;
                    break;
                default:  // the one-character escapes; an unknown escape stands for nothing
                    if (const char16_t simple = JsonSimpleEscape(escaped))
                        m_Collected += simple;
                    break;
                }
            }
            else
                m_Collected += unit;
            if (AtEnd())
                return nullptr;
        }
    }

    // Takes the longest run of number units and leaves the position on the first unit after it:
    // "-1.5e3," is read up to the comma. The result is a boxed double even for a whole number.
    Object* ParseNumber()
    {
        SkipWhiteSpace();
        int32_t end = m_Position;
        while (end < static_cast<int32_t>(m_Text.size()) && IsNumberUnit(m_Text[static_cast<size_t>(end)]))
            ++end;
        String* run = dorvan::NewString(m_Text.substr(static_cast<size_t>(m_Position), static_cast<size_t>(end - m_Position)));
        m_Position = end;
        return dorvan::BoxValue(dorvan::ParseDouble(run));
    }

    void SkipWhiteSpace()
    {
        while (!AtEnd() && IsCodecWhiteSpace(m_Text[static_cast<size_t>(m_Position)]))
            ++m_Position;
    }

    // Where the next token starts, without moving there.
    int32_t SkippedWhiteSpace() const
    {
        int32_t position = m_Position;
        while (position < static_cast<int32_t>(m_Text.size()) && IsCodecWhiteSpace(m_Text[static_cast<size_t>(position)]))
            ++position;
        return position;
    }

    std::u16string_view m_Text;
    int32_t m_Position = 0;
    bool m_Abandoned = false;
    std::u16string m_Collected;
};

bool EncodeJsonValue(Object* value, dorvan::StringBuilder* builder, int depth);

// The closing bracket is appended even if an element failed, so on false the builder holds text
// that must not be used. The comma goes before each element but the first, so the number of
// elements need not be known.
bool EncodeJsonArray(Object* sequence, dorvan::StringBuilder* builder, int depth)
{
    builder->Append(u'[');
    bool first = true;
    const bool written = JsonValues::ForEachElement(sequence, [&](Object* element) {
        if (!first)
            builder->Append(u',');
        first = false;
        return EncodeJsonValue(element, builder, depth + 1);
    });
    builder->Append(u']');
    return written;
}

// stringValues promises that every value is a string or null; the cast below relies on it without
// a check. Keys that are not strings are written as their fallback text.
bool EncodeJsonObject(Object* map, dorvan::StringBuilder* builder, int depth, bool stringValues)
{
    builder->Append(u'{');
    bool first = true;
    const bool written = JsonValues::ForEachEntry(map, [&](Object* key, Object* value) {
        if (!first)
            builder->Append(u',');
        first = false;
        String* name = dorvan::As<String>(key);
        JsonCodec::EncodeString(dorvan::View(name ? name : JsonValues::FallbackText(key)), builder);
        builder->Append(u':');
        if (stringValues)
        {
            // A null value of a string map reads as the empty string.
            JsonCodec::EncodeString(dorvan::View(static_cast<String*>(value)), builder);
            return true;
        }
        return EncodeJsonValue(value, builder, depth + 1);
    });
    builder->Append(u'}');
    return written;
}

void EncodeJsonNumber(double value, dorvan::StringBuilder* builder)
{
    // JSON has no form for these.
    if (!std::isfinite(value))
    {
        builder->Append(u"null");
        return;
    }
    builder->Append(dorvan::ToString(value));
}

bool EncodeJsonValue(Object* value, dorvan::StringBuilder* builder, int depth)
{
    // A structure that holds itself would never end.
    if (depth > kJsonMaxDepth)
        return false;
    if (!value)
    {
        builder->Append(u"null");
        return true;
    }
    if (JsonValues::IsArray(value))
        return EncodeJsonArray(value, builder, depth);
    if (auto* string = dorvan::As<String>(value))
    {
        JsonCodec::EncodeString(dorvan::View(string), builder);
        return true;
    }
    const dorvan::TypeCode code = JsonValues::PrimitiveCode(value);
    // Characters and, further down, booleans must be caught before the general primitive case,
    // which would write them as numbers.
    if (code == dorvan::kTypeChar)
    {
        const char16_t unit = dorvan::UnboxValue<char16_t>(value);
        JsonCodec::EncodeString(std::u16string_view(&unit, 1), builder);
        return true;
    }
    if (dorvan::As<dorvan::Hashtable>(value))
        return EncodeJsonObject(value, builder, depth, false);
    if (JsonValues::IsStringMap(value))
        return EncodeJsonObject(value, builder, depth, true);
    if (JsonValues::IsList(value))
        return EncodeJsonArray(value, builder, depth);
    if (code == dorvan::kTypeBoolean)
    {
        builder->Append(dorvan::UnboxValue<bool>(value) ? std::u16string_view(u"true") : std::u16string_view(u"false"));
        return true;
    }
    // Integers pass through double too, so beyond 2^53 neighbouring values can come out alike:
    // 9007199254740993 has no double of its own.
    if (code != dorvan::kTypeVoid)
    {
        EncodeJsonNumber(JsonValues::PrimitiveAsDouble(value, code), builder);
        return true;
    }
    return false;
}
}  // namespace

// For a string or a number only the first unit is consumed, which is enough to classify it; the
// reader therefore peeks with LookAhead and lets ParseString or ParseNumber start from the token
// itself. None means the end of the text or an unknown unit, and the position then stays on that
// unit.
JsonTokenKind JsonCodec::NextToken(std::u16string_view text, int32_t& position)
{
    const int32_t length = static_cast<int32_t>(text.size());
    while (position < length && IsCodecWhiteSpace(text[static_cast<size_t>(position)]))
        ++position;
    if (position >= length)
        return JsonTokenKind::None;
    const char16_t unit = text[static_cast<size_t>(position++)];
    switch (unit)
    {
    case u'{': return JsonTokenKind::ObjectOpen;
    case u'}': return JsonTokenKind::ObjectClose;
    case u'[': return JsonTokenKind::ArrayOpen;
    case u']': return JsonTokenKind::ArrayClose;
    case u':': return JsonTokenKind::Colon;
    case u',': return JsonTokenKind::Comma;
    case u'"': return JsonTokenKind::String;
    case u'-': return JsonTokenKind::Number;
    default:
        if (unit >= u'0' && unit <= u'9')
            return JsonTokenKind::Number;
        break;
    }
    --position;
    const int32_t remaining = length - position;
    // Keywords are matched without looking at what follows them.
    if (remaining >= 5 && Spells(text, position, u"false"))
    {
        position += 5;
        return JsonTokenKind::False;
    }
    if (remaining < 4)
        return JsonTokenKind::None;
    if (Spells(text, position, u"true"))
    {
        position += 4;
        return JsonTokenKind::True;
    }
    if (Spells(text, position, u"null"))
    {
        position += 4;
        return JsonTokenKind::Null;
    }
    return JsonTokenKind::None;
}

// The position is a copy, so the advance made by NextToken is lost on return.
JsonTokenKind JsonCodec::LookAhead(std::u16string_view text, int32_t position)
{
    return NextToken(text, position);
}

// Reads the first value only; text after it is not looked at, so "[1] x" gives the list.
Object* JsonCodec::Decode(String* text)
{
    s_LastDecode = text;
    if (!text)
        return nullptr;
    JsonCodecReader reader(dorvan::View(text));
    bool success = true;
    Object* value = reader.ParseValue(success, 0);
    if (reader.Abandoned())
    {
        s_LastErrorIndex = reader.Position();
        return nullptr;
    }
    // This is what separates the literal null from a failure: "null" stores -1, while a blank text
    // stores 0.
    s_LastErrorIndex = success ? -1 : reader.Position();
    return value;
}

dorvan::Hashtable* JsonCodec::DecodeTable(String* text)
{
    return dorvan::As<dorvan::Hashtable>(Decode(text));
}

dorvan::List<Object*>* JsonCodec::DecodeList(String* text)
{
    return dorvan::As<ObjectList>(Decode(text));
}

String* JsonCodec::Encode(Object* value)
{
    dorvan::StringBuilder* builder = dorvan::StringBuilder::New(2000);
    return EncodeJsonValue(value, builder, 0) ? builder->ToString() : nullptr;
}

String* JsonCodec::ToJson(dorvan::Hashtable* table)
{
    return Encode(table);
}

String* JsonCodec::ToJson(dorvan::List<Object*>* list)
{
    return Encode(list);
}

// The caller owns the builder, and what was appended stays in it: on false it is unchanged for a
// value of another type, but holds partial text if a member had no JSON form.
bool JsonCodec::EncodeContainer(Object* value, dorvan::StringBuilder* builder)
{
    dorvan::NullCheck(builder);
    if (dorvan::As<dorvan::Hashtable>(value))
        return EncodeJsonObject(value, builder, 0, false);
    if (JsonValues::IsList(value))
        return EncodeJsonArray(value, builder, 0);
    return false;
}

bool JsonCodec::LastDecodeSucceeded()
{
    return s_LastErrorIndex == -1;
}

int32_t JsonCodec::LastErrorIndex()
{
    return s_LastErrorIndex;
}

String* JsonCodec::LastErrorSnippet()
{
    std::u16string_view text = dorvan::View(s_LastDecode);
    if (s_LastErrorIndex == -1 || text.empty())
        return dorvan::NewString(u"");
    // The window is clamped to the text: an error at 10 in 40 units shows units 5 to 25, one at 2
    // shows 0 to 17.
    const int32_t first = std::max(0, s_LastErrorIndex - 5);
    const int32_t last = std::min(static_cast<int32_t>(text.size()) - 1, s_LastErrorIndex + 15);
    if (last < first)
        return dorvan::NewString(u"");
    return dorvan::NewString(text.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)));
}

// Plain units are copied in runs instead of one by one. For a"b the quotation mark at 1 flushes
// "a", sets plain to 2 and appends its escape; the "b" is left to the flush after the loop.
void JsonCodec::EncodeString(std::u16string_view text, dorvan::StringBuilder* builder)
{
    static const char16_t kHex[] = u"0123456789abcdef";
    builder->Append(u'"');
    size_t plain = 0;  // start of the run of units written as themselves
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t unit = text[i];
        if (unit >= 32 && unit <= 126 && unit != u'"' && unit != u'\\')
            continue;
        builder->Append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (unit)
        {
        case u'"': builder->Append(u"\\\""); break;
        case u'\\': builder->Append(u"\\\\"); break;
        case u'\b': builder->Append(u"\\b"); break;
        case u'\f': builder->Append(u"\\f"); break;
        case u'\n': builder->Append(u"\\n"); break;
        case u'\r': builder->Append(u"\\r"); break;
        case u'\t': builder->Append(u"\\t"); break;
        default:
        {
            const char16_t escape[6] = {u'\\', u'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15],
                                        kHex[(unit >> 4) & 15], kHex[unit & 15]};
            builder->Append(std::u16string_view(escape, 6));
        }
        }
    }
    builder->Append(text.substr(plain));
    builder->Append(u'"');
}

DORVAN_DEFINE_CLASS(JsonCodec, "GameNet", "JsonCodec", "Assembly-CSharp", dorvan::Object)
{
    c.StaticField("lastErrorIndex", &JsonCodec::s_LastErrorIndex, dorvan::kFieldPrivate);
    c.StaticField("lastDecode", &JsonCodec::s_LastDecode, dorvan::kFieldPrivate);
    c.Method<&JsonCodec::Decode>("Decode");
    c.Method<&JsonCodec::DecodeTable>("DecodeTable");
    c.Method<&JsonCodec::DecodeList>("DecodeList");
    c.Method<&JsonCodec::Encode>("Encode");
    c.Method<&JsonCodec::LastDecodeSucceeded>("LastDecodeSucceeded");
    c.Method<&JsonCodec::LastErrorIndex>("LastErrorIndex");
    c.Method<&JsonCodec::LastErrorSnippet>("LastErrorSnippet");
}
}  // namespace GameNet
