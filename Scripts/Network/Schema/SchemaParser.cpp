/*
 * Turns a schema text into types and protocols in a single pass. Parse normalizes the text, stores
 * it in a parser object and calls Run, which stops at each brace and line feed and lets that mark
 * decide what the text before it means. The open blocks are tracked in m_Protocol, m_Current and
 * m_Parent: OpenBlock sets them, field lines add to m_Current, and CloseBlock hands the finished
 * object to the schema. Inner blocks close first, so a protocol's types reach the schema before
 * the protocol does.
 */
#include "Scripts/Network/Schema/SchemaParser.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Network/Schema/ProtocolSchema.h"

#include <limits>
#include <string>
#include <vector>

namespace GameNet
{
using dorvan::String;

namespace
{
// The blank class of the field-line pattern (\s).
bool IsBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u16string_view TrimView(std::u16string_view text)
{
    // The result is a view into the caller's storage, which must outlive it. Text made up of
    // blanks alone gives an empty view.
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::vector<std::u16string_view> SplitAt(std::u16string_view text, std::u16string_view separators)
{
    std::vector<std::u16string_view> parts;
    size_t begin = 0;
    // The loop runs one step past the last character to push the final part, and tests for the end
    // first so that text[i] is not read there. Neighbouring separators give empty parts: "login",
    // two blanks and "5" split into three parts, not two.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || separators.find(text[i]) != std::u16string_view::npos)
        {
            parts.push_back(text.substr(begin, i - begin));
            begin = i + 1;
        }
    return parts;
}

// A decimal integer in [min, max] with an optional sign; anything else raises ArgumentException.
int64_t ParseDecimal(std::u16string_view text, int64_t min, int64_t max, const char* what)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int64_t value = 0;
    // Empty text or a lone sign leaves no digits and is rejected below.
    bool digits = i < text.size();
    for (; i < text.size() && digits; ++i)
    {
        if (text[i] < u'0' || text[i] > u'9')
            digits = false;
        else if ((value = value * 10 + (text[i] - u'0')) > max - min)
            digits = false;  // already out of range; stop before the value can overflow
    }
    value = negative ? -value : value;
    if (!digits || value < min || value > max)
    {
        std::string message = std::string("The schema ") + what + " '";
        // The message is a narrow string, so characters outside ASCII are shown as question marks.
        for (char16_t c : text)
            message += c < 0x80 ? static_cast<char>(c) : '?';
        dorvan::Raise<dorvan::ArgumentException>((message + "' is not a decimal number in range.").c_str());
    }
    return value;
}

String* Join(std::u16string_view a, std::u16string_view b)
{
    std::u16string text;
    text.reserve(a.size() + SchemaParser::kSeparator.size() + b.size());
    text.append(a).append(SchemaParser::kSeparator).append(b);
    return dorvan::NewString(text);
}
}  // namespace

void SchemaParser::Parse(ProtocolSchema* schema, String* text)
{
    dorvan::NullCheck(schema);
    String* normalized = Normalize(text);
    SchemaParser* parser = dorvan::New<SchemaParser>();
    parser->m_Schema = schema;
    // The views passed around during the parse point into this string, so the parser holds it
    // until Run returns.
    parser->m_Text = normalized;
    parser->Run(dorvan::View(parser->m_Text));
}

String* SchemaParser::Normalize(String* text)
{
    dorvan::NullCheck(text);
    std::u16string units;
    units.reserve(text->Length());
    // Carriage returns have to go because the head checks in OpenBlock and ParseProtocolHead know
    // only blank, tab and line feed as separators.
    for (char16_t c : dorvan::View(text))
        if (c != u'\r')
            units.push_back(c);
    return dorvan::NewString(TrimView(units));
}

void SchemaParser::Run(std::u16string_view text)
{
    size_t a = 0;
    for (;;)
    {
        size_t b = text.find_first_of(u"{}\n", a);
        // Text after the last brace or line feed is not read.
        if (b == std::u16string_view::npos)
            return;
        switch (text[b])
        {
            case u'\n':
                // The line is parsed even when no type is open, so a bad tag in a three-part line
                // raises there too; the field is then dropped.
                if (SchemaField* field = ParseFieldLine(m_Schema, text.substr(a, b - a)))
                    if (m_Current)
                        m_Current->AddField(field);
                break;
            case u'{': OpenBlock(TrimView(text.substr(a, b - a))); break;
            default: CloseBlock(); break;
        }
        a = b + 1;
    }
}

void SchemaParser::OpenBlock(std::u16string_view head)
{
    // The head is already trimmed, so a separator inside it means two or more words, as in "login
    // 5", and marks a protocol. A single word such as "request" opens a type.
    if (head.find_first_of(u" \t\n") != std::u16string_view::npos)
    {
        m_Protocol = ParseProtocolHead(head);
        return;
    }
    // The enclosing type must be saved before NewType runs, since NewType reads m_Parent for the
    // name. With B inside ".A", m_Parent becomes A and m_Current becomes "A.B"; closing B makes A
    // current again and clears m_Parent.
    m_Parent = m_Current;
    m_Current = NewType(head);
}

SchemaProtocol* SchemaParser::ParseProtocolHead(std::u16string_view head)
{
    std::vector<std::u16string_view> parts = SplitAt(head, u" \t\n");
    if (parts.size() != 2)
        return nullptr;
    int32_t tag = static_cast<int32_t>(
        ParseDecimal(parts[1], std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), "protocol tag"));
    return SchemaProtocol::New(dorvan::NewString(parts[0]), tag);
}

void SchemaParser::CloseBlock()
{
    if (m_Current)
    {
        m_Schema->AddType(m_Current);
        // The type is attached while its protocol is still open; the protocol itself is added only
        // at its own closing brace, with request and response in place. A brace that closes
        // neither changes nothing.
        if (m_Protocol)
            AttachToProtocol(m_Current);
        m_Current = m_Parent;
        m_Parent = nullptr;
    }
    else if (m_Protocol)
    {
        m_Schema->AddProtocol(m_Protocol);
        m_Protocol = nullptr;
    }
}

SchemaType* SchemaParser::NewType(std::u16string_view blockName)
{
    if (!blockName.empty() && blockName[0] == u'.')
        return SchemaType::New(dorvan::NewString(blockName.substr(1)));
    String* name = dorvan::NewString(blockName);
    if (m_Parent)
        name = Join(dorvan::View(m_Parent->m_Name), dorvan::View(name));
    if (m_Protocol)
        name = Join(dorvan::View(m_Protocol->m_Name), dorvan::View(name));
    return SchemaType::New(name);
}

void SchemaParser::AttachToProtocol(SchemaType* type)
{
    std::u16string_view name = dorvan::View(type->m_Name);
    std::u16string_view protocol = dorvan::View(m_Protocol->m_Name);
    // The name must be longer than the protocol's and begin with it: "login.request" without
    // "login" leaves ".request". A type written as ".Slot" inside the protocol has no such prefix
    // and is not attached.
    if (name.size() <= protocol.size() || name.substr(0, protocol.size()) != protocol)
        return;
    std::u16string_view suffix = name.substr(protocol.size());
    if (suffix == kRequestSuffix)
        m_Protocol->m_Request = type;
    else if (suffix == kResponseSuffix)
        m_Protocol->m_Response = type;
}

std::u16string SchemaParser::RewriteFieldLine(std::u16string_view line)
{
    // The replacement of  \s*#.*|\s*:\s*|\s+  by one blank, scanning left to right as a regular
    // expression engine does.
    std::u16string out;
    out.reserve(line.size());
    size_t i = 0;
    while (i < line.size())
    {
        size_t j = i;
        while (j < line.size() && IsBlank(line[j]))
            ++j;
        // The comment test comes first, so blanks before the mark vanish with the comment. The
        // colon test comes before the plain blank test, so "0 : integer" becomes "0 integer" with
        // one blank, not two.
        if (j < line.size() && line[j] == u'#')
        {
            out.push_back(u' ');
            break;  // the comment runs to the end of the line
        }
        if (j < line.size() && line[j] == u':')
        {
            ++j;
            while (j < line.size() && IsBlank(line[j]))
                ++j;
            out.push_back(u' ');
            i = j;
            continue;
        }
        if (j > i)
        {
            out.push_back(u' ');
            i = j;
            continue;
        }
        out.push_back(line[i++]);
    }
    return out;
}

SchemaField* SchemaParser::ParseFieldLine(ProtocolSchema* schema, std::u16string_view line)
{
    // The tokens are views into this local string, so it must live until the field's own strings
    // are created.
    std::u16string rewritten = RewriteFieldLine(line);
    std::vector<std::u16string_view> tokens = SplitAt(TrimView(rewritten), u" ");
    // A blank or comment line gives one empty token and so yields no field.
    if (tokens.size() != 3)
        return nullptr;
    int16_t tag = static_cast<int16_t>(
        ParseDecimal(tokens[1], std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), "field tag"));
    std::u16string_view type = tokens[2];
    bool isArray = !type.empty() && type[0] == u'*';
    String* keyName = nullptr;
    if (isArray)
    {
        type.remove_prefix(1);
        // For "*Slot(id)" the star is already gone, the parenthesis is at 4, the key is "id" and
        // the type "Slot". Without a closing parenthesis the key runs to the end. In "*(id)" no
        // type name precedes the parenthesis, so the text stays whole as the type name.
        size_t open = type.find(u'(');
        if (open != std::u16string_view::npos && open > 0)
        {
            size_t close = type.find(u')', open);
            size_t end = close == std::u16string_view::npos ? type.size() : close;
            keyName = dorvan::NewString(type.substr(open + 1, end - open - 1));
            type = type.substr(0, open);
        }
    }
    return SchemaField::New(schema, dorvan::NewString(tokens[0]), tag, dorvan::NewString(type), isArray, keyName);
}

DORVAN_DEFINE_CLASS(SchemaParser, "GameNet", "SchemaParser", "Assembly-CSharp", dorvan::Object)
{
    c.Field("schema", &SchemaParser::m_Schema, dorvan::kFieldPrivate);
    c.Field("text", &SchemaParser::m_Text, dorvan::kFieldPrivate);
    c.Field("protocol", &SchemaParser::m_Protocol, dorvan::kFieldPrivate);
    c.Field("current", &SchemaParser::m_Current, dorvan::kFieldPrivate);
    c.Field("parent", &SchemaParser::m_Parent, dorvan::kFieldPrivate);
    c.Constructor<&SchemaParser::Ctor>();
}
}  // namespace GameNet
