/*
 * Reads JSON text into dictionaries, lists, 64-bit integers and doubles, and writes object graphs
 * back as text. Deserialize asks the reader for a token and passes it to ParseByToken, which calls
 * the parse method for it; containers repeat the same two steps for their members. Unlike
 * JsonCodec it keeps no state between calls and no error position: most malformed text simply
 * reads as null, and only a bad unicode escape raises. Serialize has no failure result either,
 * since a value without a JSON form is written as a quoted fallback text.
 */
#include "Scripts/Network/Json/JsonStreamCodec.h"

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/Hashtable.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/StringBuilder.h"
#include "Platform/Dorvan/Metadata.h"
#include "Scripts/Network/Json/JsonToken.h"
#include "Scripts/Network/Json/JsonValues.h"

#include <charconv>
#include <cmath>

namespace GameNet
{
using dorvan::Object;
using dorvan::String;

namespace
{
using StreamObject = dorvan::Dictionary<String*, Object*>;
using StreamList = dorvan::List<Object*>;

// Unicode white space of the Basic Multilingual Plane.
bool IsStreamWhiteSpace(char16_t unit)
{
    return (unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0x85 || unit == 0xA0 || unit == 0x1680 ||
           (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F ||
           unit == 0x205F || unit == 0x3000;
}

// Where a bare word (a keyword or a number) ends.
bool IsWordBreak(char16_t unit)
{
    return unit == u'{' || unit == u'}' || unit == u'[' || unit == u']' || unit == u',' || unit == u':' ||
           unit == u'"';
}

int StreamHexDigit(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

// Forward-only reader over one text, with a single position that the token step and the parse
// methods share. It holds a view, so the text must outlive it.
class JsonStreamReader
{
public:
    explicit JsonStreamReader(std::u16string_view text) : m_Text(text) {}

    // What is consumed depends on the token. Closers, commas and keywords are moved past; openers,
    // quotation marks, colons and the start of a number stay unread, because a parse method skips
    // or reads them itself. Asking twice is therefore not the same as asking once.
    JsonTokenKind NextToken()
    {
        while (!AtEnd() && IsStreamWhiteSpace(Peek()))
            ++m_Position;
        if (AtEnd())
            return JsonTokenKind::None;
        switch (Peek())
        {
        case u'{': return JsonTokenKind::ObjectOpen;
        case u'[': return JsonTokenKind::ArrayOpen;
        case u'}': ++m_Position; return JsonTokenKind::ObjectClose;
        case u']': ++m_Position; return JsonTokenKind::ArrayClose;
        case u',': ++m_Position; return JsonTokenKind::Comma;
        case u'"': return JsonTokenKind::String;
        case u':': return JsonTokenKind::Colon;
        case u'-': return JsonTokenKind::Number;
        default:
            if (Peek() >= u'0' && Peek() <= u'9')
                return JsonTokenKind::Number;
            break;
        }
        // The whole word must match, so "nullable" is no keyword here. An unknown word is consumed
        // although the answer is None. The word cannot be empty, as blanks and all word breaks
        // were dealt with above.
        const std::u16string_view word = NextWord();
        if (word == u"false")
            return JsonTokenKind::False;
        if (word == u"true")
            return JsonTokenKind::True;
        if (word == u"null")
            return JsonTokenKind::Null;
        return JsonTokenKind::None;
    }

    // kind must come from the NextToken call just before, since the position already depends on
    // it: a keyword is behind the reader, an opener still ahead. The literal null and a token that
    // starts no value both give nullptr, with nothing to tell them apart.
    Object* ParseByToken(JsonTokenKind kind, int depth)
    {
        if (m_Abandoned)
            return nullptr;
        switch (kind)
        {
        case JsonTokenKind::ObjectOpen:
        case JsonTokenKind::ArrayOpen:
            if (depth >= kJsonMaxDepth)
            {
                // The opener stays unread, so no enclosing container could go on past it.
                m_Abandoned = true;
                return nullptr;
            }
            return kind == JsonTokenKind::ObjectOpen ? ParseObject(depth + 1) : ParseArray(depth + 1);
        case JsonTokenKind::String: return ParseString();
        case JsonTokenKind::Number: return ParseNumber();
        case JsonTokenKind::True: return dorvan::BoxValue(true);
        case JsonTokenKind::False: return dorvan::BoxValue(false);
        default: return nullptr;
        }
    }

private:
    bool AtEnd() const { return m_Position >= m_Text.size(); }
    // Neither Peek nor Read checks the bounds; every caller tests AtEnd first.
    char16_t Peek() const { return m_Text[m_Position]; }
    char16_t Read() { return m_Text[m_Position++]; }

    std::u16string_view NextWord()
    {
        const size_t start = m_Position;
        while (!AtEnd() && !IsStreamWhiteSpace(Peek()) && !IsWordBreak(Peek()))
            ++m_Position;
        return m_Text.substr(start, m_Position - start);
    }

    // An object that breaks off returns null and loses the members read so far. Commas are skipped
    // wherever they stand, so members need none between them.
    Object* ParseObject(int depth)
    {
        StreamObject* object = StreamObject::New();
        ++m_Position;  // "{"
        for (;;)
        {
            // Tested at the start of each round because a member that went past the depth limit
            // comes back as plain null and has already been stored; returning here discards the
            // object with it.
            if (m_Abandoned)
                return nullptr;
            switch (NextToken())
            {
            case JsonTokenKind::None: return nullptr;
            case JsonTokenKind::Comma: continue;
            case JsonTokenKind::ObjectClose: return object;
            default: break;
            }
            String* name = ParseString();
            if (NextToken() != JsonTokenKind::Colon)
                return nullptr;
            // NextToken only reports the colon. Left in place, it would be reported again as the
            // token of the value.
            ++m_Position;  // ":"
            Object* value = ParseByToken(NextToken(), depth);
            object->Set(name, value);
        }
    }

    // Commas separate nothing by themselves: "[1,,2]" gives two elements. The token already
    // fetched is handed on to ParseByToken, as a second fetch could skip a keyword.
    Object* ParseArray(int depth)
    {
        StreamList* list = StreamList::New();
        ++m_Position;  // "["
        for (;;)
        {
            if (m_Abandoned)
                return nullptr;
            const JsonTokenKind kind = NextToken();
            switch (kind)
            {
            case JsonTokenKind::Comma: continue;
            case JsonTokenKind::ArrayClose: return list;
            case JsonTokenKind::None: return nullptr;
            // The token step leaves a colon unread: the array ends here, or it would never move on.
            case JsonTokenKind::Colon: return nullptr;
            default: list->Add(ParseByToken(kind, depth));
            }
        }
    }

    // Never returns null: if the text ends before the closing quotation mark, the units collected
    // so far are the string, so "ab without its end reads as ab. A lone backslash at the end is
    // dropped.
    String* ParseString()
    {
        ++m_Position;  // the opening quotation mark, unchecked
        m_Collected.clear();
        while (!AtEnd())
        {
            const char16_t unit = Read();
            if (unit == u'"')
                break;
            if (unit != u'\\')
            {
                m_Collected += unit;
                continue;
            }
            if (AtEnd())
                break;
            const char16_t escaped = Read();
            switch (escaped)
            {
            case u'u':
            {
                uint32_t code = 0;
                for (int i = 0; i < 4; ++i)
                {
                    // Exactly four digits are required and blanks are not allowed, unlike in
                    // JsonCodec. The end of the text counts as a bad digit. For 0041 the code goes
                    // 0, 0, 4, 65, the letter A.
                    const int digit = AtEnd() ? -1 : StreamHexDigit(Read());
                    if (digit < 0)
                        dorvan::Raise<dorvan::FormatException>("Could not find any recognizable digits.");
                    code = code * 16 + static_cast<uint32_t>(digit);
                }
                m_Collected += static_cast<char16_t>(code);
                break;
            }
            default:  // the one-character escapes; an unknown escape stands for nothing
                if (const char16_t simple = JsonSimpleEscape(escaped))
                    m_Collected += simple;
                break;
            }
        }
        return dorvan::NewString(m_Collected);
    }

    Object* ParseNumber()
    {
        const std::u16string_view word = NextWord();
        String* text = dorvan::NewString(word);
        // The decimal point alone decides the type: 12 becomes a boxed int64 and 12.0 a boxed
        // double. Code that unboxes a number has to be ready for both.
        if (word.find(u'.') == std::u16string_view::npos)
        {
            int64_t integer = 0;
            dorvan::TryParseInt64(text, integer);
            return dorvan::BoxValue(integer);
        }
        double floating = 0;
        dorvan::TryParseDouble(text, floating);
        return dorvan::BoxValue(floating);
    }

    std::u16string_view m_Text;
    size_t m_Position = 0;
    bool m_Abandoned = false;
    std::u16string m_Collected;
};

// Copies runs of plain units and breaks them only for an escape. Everything outside printable
// ASCII is escaped, so the output is pure ASCII whatever the text holds.
void SerializeStreamString(std::u16string_view text, dorvan::StringBuilder* builder)
{
    static const char16_t kHex[] = u"0123456789abcdef";
    builder->Append(u'"');
    size_t plain = 0;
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
        case 8: builder->Append(u"\\b"); break;
        case 9: builder->Append(u"\\t"); break;
        case 10: builder->Append(u"\\n"); break;
        case 12: builder->Append(u"\\f"); break;
        case 13: builder->Append(u"\\r"); break;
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

// Single and double precision in one form: the shortest text that reads back to the same double.
void SerializeFloating(double value, dorvan::StringBuilder* builder)
{
    if (!std::isfinite(value))
    {
        builder->Append(u"null");  // JSON has no form for these
        return;
    }
    char buffer[64];
    // The shortest form of a double fits the buffer with room to spare, so the error code is not
    // tested. No terminator is written, hence the length from ptr. A whole value loses its point:
    // 2.0 is written as 2, which this reader takes back as an int64.
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    builder->AppendUtf8(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

void SerializeStreamValue(Object* value, dorvan::StringBuilder* builder, int depth);

// Writes numbers, and anything without a form of its own as quoted fallback text. The type code
// decides how the payload is read, so each case and its cast must name the same type; the default
// case leaves the payload alone.
void SerializeOther(Object* value, dorvan::StringBuilder* builder)
{
    const dorvan::TypeCode code = JsonValues::PrimitiveCode(value);
    const void* payload = value ? dorvan::Unbox(value) : nullptr;
    switch (code)
    {
    case dorvan::kTypeSingle: SerializeFloating(*static_cast<const float*>(payload), builder); return;
    case dorvan::kTypeDouble: SerializeFloating(*static_cast<const double*>(payload), builder); return;
    // Kept apart from the other integers, which all fit an int64: the upper half of this range
    // does not.
    case dorvan::kTypeUInt64:
        builder->AppendUtf8(std::to_string(*static_cast<const uint64_t*>(payload)));
        return;
    case dorvan::kTypeSByte: builder->Append(int64_t{*static_cast<const int8_t*>(payload)}); return;
    case dorvan::kTypeByte: builder->Append(int64_t{*static_cast<const uint8_t*>(payload)}); return;
    case dorvan::kTypeInt16: builder->Append(int64_t{*static_cast<const int16_t*>(payload)}); return;
    case dorvan::kTypeUInt16: builder->Append(int64_t{*static_cast<const uint16_t*>(payload)}); return;
    case dorvan::kTypeInt32: builder->Append(int64_t{*static_cast<const int32_t*>(payload)}); return;
    case dorvan::kTypeUInt32: builder->Append(int64_t{*static_cast<const uint32_t*>(payload)}); return;
    case dorvan::kTypeInt64: builder->Append(*static_cast<const int64_t*>(payload)); return;
    default: SerializeStreamString(dorvan::View(JsonValues::FallbackText(value)), builder);
    }
}

// Chooses the form by runtime type, and the order matters: the specific kinds come first and
// SerializeOther takes the rest. At the depth limit both container branches are passed over, so a
// container ends up there too and the recursion stops.
void SerializeStreamValue(Object* value, dorvan::StringBuilder* builder, int depth)
{
    if (!value)
    {
        builder->Append(u"null");
        return;
    }
    if (auto* string = dorvan::As<String>(value))
    {
        SerializeStreamString(dorvan::View(string), builder);
        return;
    }
    const dorvan::TypeCode code = JsonValues::PrimitiveCode(value);
    if (code == dorvan::kTypeBoolean)
    {
        builder->Append(dorvan::UnboxValue<bool>(value) ? std::u16string_view(u"true") : std::u16string_view(u"false"));
        return;
    }
    // A structure that holds itself would never end: past the depth it is written as its class name.
    const bool nested = depth < kJsonMaxDepth;
    if (nested && (JsonValues::IsList(value) || JsonValues::IsArray(value)))
    {
        builder->Append(u'[');
        bool first = true;
        JsonValues::ForEachElement(value, [&](Object* element) {
            if (!first)
                builder->Append(u',');
            first = false;
            SerializeStreamValue(element, builder, depth + 1);
            // No element can fail here, so the callback has no reason to report false.
            return true;
        });
        builder->Append(u']');
        return;
    }
    if (nested && (JsonValues::IsDictionary(value) || dorvan::As<dorvan::Hashtable>(value)))
    {
        builder->Append(u'{');
        bool first = true;
        JsonValues::ForEachEntry(value, [&](Object* key, Object* member) {
            if (!first)
                builder->Append(u',');
            first = false;
            String* name = dorvan::As<String>(key);
            SerializeStreamString(dorvan::View(name ? name : JsonValues::FallbackText(key)), builder);
            builder->Append(u':');
            SerializeStreamValue(member, builder, depth + 1);
            return true;
        });
        builder->Append(u'}');
        return;
    }
    // SerializeOther has no case for a character and would write its fallback text, so it is
    // handled here as a string of one unit.
    if (code == dorvan::kTypeChar)
    {
        const char16_t unit = dorvan::UnboxValue<char16_t>(value);
        SerializeStreamString(std::u16string_view(&unit, 1), builder);
        return;
    }
    SerializeOther(value, builder);
}
}  // namespace

// Raises on a null text, while an empty or blank one gives null. Only the first value is read;
// text after it is ignored.
Object* JsonStreamCodec::Deserialize(String* text)
{
    if (!text)
        dorvan::RaiseArgumentNull("json");
    JsonStreamReader reader(dorvan::View(text));
    return reader.ParseByToken(reader.NextToken(), 0);
}

// Differs from Deserialize for a null text only; a bad unicode escape still raises.
Object* JsonStreamCodec::DeserializeOrNull(String* text)
{
    return text ? Deserialize(text) : nullptr;
}

String* JsonStreamCodec::Serialize(Object* value)
{
    dorvan::StringBuilder* builder = dorvan::StringBuilder::New();
    SerializeStreamValue(value, builder, 0);
    return builder->ToString();
}

String* JsonStreamCodec::SerializeText(Object* value)
{
    return Serialize(value);
}

DORVAN_DEFINE_CLASS(JsonStreamCodec, "GameNet", "JsonStreamCodec", "Assembly-CSharp", dorvan::Object)
{
    c.Method<&JsonStreamCodec::Deserialize>("Deserialize");
    c.Method<&JsonStreamCodec::DeserializeOrNull>("DeserializeOrNull");
    c.Method<&JsonStreamCodec::Serialize>("Serialize");
    c.Method<&JsonStreamCodec::SerializeText>("SerializeText");
}
}  // namespace GameNet
