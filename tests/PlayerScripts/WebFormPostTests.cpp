// Forms posted through the engine's web request to a loopback server that parses the bodies strictly:
// the URL-encoded form type with percent escapes and "+", and multipart/form-data with its boundary,
// part headers, a PNG part and a non-ASCII name as an RFC 2047 encoded word.

#include "Platform/Dorvan/CoreLibrary/Hashtable.h"
#include "Runtime/WebRequests/WWW.h"
#include "Scripts/Engine/Web/WWWForm.h"
#include "tests/Runtime/WebRequests/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
// ParseMultipart fills this in. The name and fileName are decoded out of any encoded word, while
// header values and the body stay raw. A part without a filename parameter leaves fileName empty,
// so it looks the same as one with filename="".
struct FormPart
{
    std::map<std::string, std::string> headers;  // names in lower case
    std::string name, fileName, body;
};

// Both decoders combine two of these results into a byte, so they must test for -1 first. For
// example 'B' gives 1 + 10 = 11.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;  // lower-case digits are not what the form writes
}

// application/x-www-form-urlencoded, strictly: only unreserved bytes, "%XX" and "+" appear.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseUrlEncoded(const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    auto decode = [](const std::string& text) -> std::optional<std::string> {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i)
        {
            // Going through unsigned char keeps bytes above 0x7F from reaching isalnum as negative
            // values, which is undefined behaviour.
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '+')
                out += ' ';
            else if (c == '%')
            {
                // An escape needs two characters after the percent sign. "%4" has size 2, so 0 + 2
                // >= 2 rejects it, while "%41" has size 3 and passes.
                if (i + 2 >= text.size())
                    return std::nullopt;
                const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
                if (high < 0 || low < 0)
                    return std::nullopt;
                // "%C3" becomes 12 * 16 + 3 = 195, one byte of a UTF-8 sequence. Multi-byte
                // characters reassemble simply by appending their bytes in order.
                out += char(high * 16 + low);
                i += 2;
            }
            else if (std::isalnum(c) || std::strchr("-._~", c))
                out += char(c);
            else
                return std::nullopt;
        }
        return out;
    };
    size_t start = 0;
    // The comparison includes body.size() so that an empty body, or one ending in '&', still
    // yields a last empty pair, which is then rejected for having no '='.
    while (start <= body.size())
    {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        // Splitting comes before decoding, so an escaped "%26" or "%3D" inside a value stays data
        // and can't act as a separator.
        const std::string pair = body.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals == std::string::npos)
            return std::nullopt;
        auto name = decode(pair.substr(0, equals));
        // Only the first '=' separates. In "a=b=c" the value text is "b=c", and decode refuses it
        // because a raw '=' isn't an accepted byte.
        auto value = decode(pair.substr(equals + 1));
        if (!name || !value)
            return std::nullopt;
        pairs.emplace_back(*name, *value);
        // After the last pair, end equals body.size(), so start becomes one more than that and the
        // loop stops.
        start = end + 1;
    }
    return pairs;
}

// An RFC 2047 "Q" encoded word in UTF-8, or the text itself when it is none.
std::optional<std::string> DecodeWord(const std::string& text)
{
    const std::string opener = "=?utf-8?Q?";
    if (text.rfind("=?", 0) != 0)
        return text;
    // The length test keeps the opener and the closing "?=" from sharing a '?'. "=?utf-8?Q?=" has
    // 11 characters, one short of 10 + 2, and is rejected, which also keeps the subtraction below
    // from wrapping.
    if (text.rfind(opener, 0) != 0 || text.size() < opener.size() + 2 || text.substr(text.size() - 2) != "?=")
        return std::nullopt;
    const std::string encoded = text.substr(opener.size(), text.size() - opener.size() - 2);
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(encoded[i]);
        if (c == '_')
            out += ' ';
        else if (c == '=' && i + 2 < encoded.size() && HexValue(encoded[i + 1]) >= 0 && HexValue(encoded[i + 2]) >= 0)
        {
            out += char(HexValue(encoded[i + 1]) * 16 + HexValue(encoded[i + 2]));
            i += 2;
        }
        else if (std::isalnum(c) || std::strchr("!*+-/", c))
            out += char(c);
        else
            return std::nullopt;  // RFC 2047 5(3): nothing else may stand in a word within a phrase
    }
    return out;
}

// multipart/form-data by RFC 7578 and the RFC 2046 delimiter grammar, with quoted parameters that
// hold printable ASCII only.
std::optional<std::vector<FormPart>> ParseMultipart(const std::string& contentType, const std::string& body)
{
    const std::string prefix = "multipart/form-data; boundary=\"";
    if (contentType.rfind(prefix, 0) != 0 || contentType.back() != '"')
        return std::nullopt;
    // If the header stops at the opening quote, the count wraps to npos and substr returns an
    // empty string, which the next check rejects.
    const std::string boundary = contentType.substr(prefix.size(), contentType.size() - prefix.size() - 1);
    if (boundary.empty() || boundary.size() > 70)
        return std::nullopt;
    // The leading line break belongs to the delimiter, not to the part before it. That is why part
    // bodies come out below without a trailing "\r\n" to strip.
    const std::string delimiter = "\r\n--" + boundary;
    // An empty preamble: the body opens with the first delimiter.
    if (body.rfind(delimiter + "\r\n", 0) != 0)
        return std::nullopt;
    const std::string closing = delimiter + "--\r\n";
    if (body.size() < closing.size() || body.compare(body.size() - closing.size(), closing.size(), closing) != 0)
        return std::nullopt;
    std::vector<FormPart> parts;
    // The first delimiter was checked above, so parsing starts after it and its "\r\n".
    size_t position = delimiter.size() + 2;
    for (;;)
    {
        const size_t next = body.find(delimiter, position);
        if (next == std::string::npos)
            return std::nullopt;
        const std::string part = body.substr(position, next - position);
        // The first blank line ends the headers. Later ones belong to the body, so binary content
        // may contain "\r\n\r\n".
        const size_t headEnd = part.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return std::nullopt;
        FormPart parsed;
        parsed.body = part.substr(headEnd + 4);
        size_t line = 0;
        // Putting back the line break cut off with the blank line gives the last header the same
        // ending as the others, so the search for lineEnd always succeeds.
        const std::string head = part.substr(0, headEnd) + "\r\n";
        while (line < head.size())
        {
            const size_t lineEnd = head.find("\r\n", line);
            const std::string text = head.substr(line, lineEnd - line);
            // This check forces non-ASCII names into encoded words: raw UTF-8 in a header fails
            // the parse. The part body isn't subject to it.
            for (char c : text)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                    return std::nullopt;
            const size_t colon = text.find(": ");
            if (colon == std::string::npos)
                return std::nullopt;
            std::string name = text.substr(0, colon);
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            parsed.headers[name] = text.substr(colon + 2);
            line = lineEnd + 2;
        }
        // A missing header makes operator[] insert an empty string, which then fails the prefix
        // test.
        const std::string disposition = parsed.headers["content-disposition"];
        if (disposition.rfind("form-data; name=\"", 0) != 0 || parsed.headers.count("content-type") == 0)
            return std::nullopt;
        // Reads from just behind an opening quote up to the next quote, and sets after to the
        // index behind that closing quote so the caller can see what follows.
        auto quoted = [&](size_t at, size_t& after) -> std::optional<std::string> {
            const size_t close = disposition.find('"', at);
            if (close == std::string::npos)
                return std::nullopt;
            after = close + 1;
            return DecodeWord(disposition.substr(at, close - at));
        };
        size_t after = 0;
        auto name = quoted(std::strlen("form-data; name=\""), after);
        if (!name)
            return std::nullopt;
        parsed.name = *name;
        if (after < disposition.size())
        {
            const std::string fileParameter = "; filename=\"";
            if (disposition.compare(after, fileParameter.size(), fileParameter) != 0)
                return std::nullopt;
            // The start index is passed by value, so it is computed from the old after before the
            // call overwrites it.
            auto fileName = quoted(after + fileParameter.size(), after);
            if (!fileName || after != disposition.size())
                return std::nullopt;
            parsed.fileName = *fileName;
        }
        parts.push_back(parsed);
        position = next + delimiter.size();
        // The only successful exit: the closing delimiter must also be the end of the body, so an
        // epilogue is refused.
        if (body.compare(position, 4, "--\r\n") == 0)
            return position + 4 == body.size() ? std::optional(parts) : std::nullopt;
        if (body.compare(position, 2, "\r\n") != 0)
            return std::nullopt;
        position += 2;
    }
}

struct Posted
{
    std::string contentType;
    std::string body;
};

// Posts the form through the engine's web request and answers what the server received.
Posted Post(VornaEngine::WWWForm* form)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    WWWHeaders headers;
    dorvan::Hashtable* table = form->GetHeaders();
    for (int32_t i = 0; i < table->Count(); ++i)
    {
        dorvan::Object* key = table->KeyAt(i);
        headers[dorvan::ToUtf8(static_cast<dorvan::String*>(key))] =
            dorvan::ToUtf8(static_cast<dorvan::String*>(table->Get(key)));
    }
    dorvan::Array<uint8_t>* data = form->GetData();
    WWW* request = WWW::Create(server.Url("/form").c_str(), data->Data(), int(data->Length()), headers, false, false, 0, 0);
    // EXPECT is used throughout this helper because gtest's ASSERT macros return without a value
    // and can't be used in a function that returns Posted.
    EXPECT_TRUE(RunMainLoopUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(request->GetError(), nullptr);
    request->Release();
    const auto requests = server.Requests();
    EXPECT_EQ(requests.size(), 1u);
    // A failed EXPECT doesn't stop execution, so this guards the indexing below.
    if (requests.empty())
        return {};
    EXPECT_EQ(requests[0].method, "POST");
    return {requests[0].Header("Content-Type"), requests[0].body};
}

dorvan::String* Managed(const char* text)
{
    return dorvan::NewStringUtf8(text);
}

TEST(WebFormPost, UrlEncodedFieldsArriveIntact)
{
    VornaEngine::WWWForm* form = VornaEngine::WWWForm::New();
    // The value holds both separators and a space. Left unescaped, the '&' would split the pair
    // and the parse would fail.
    form->AddField(Managed("user"), Managed("a&b=c d"));
    // A raw '+' would come back as a space and a raw '%' would start a broken escape, so both must
    // arrive escaped.
    form->AddField(Managed("größe"), Managed("100%+"));
    form->AddField(Managed("empty"), Managed(""));
    const Posted posted = Post(form);
    EXPECT_EQ(posted.contentType, "application/x-www-form-urlencoded");
    const auto pairs = ParseUrlEncoded(posted.body);
    ASSERT_TRUE(pairs.has_value()) << posted.body;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"user", "a&b=c d"}, {"größe", "100%+"}, {"empty", ""}};
    EXPECT_EQ(*pairs, expected);
}

TEST(WebFormPost, MultipartWithAPngPartAndAnEncodedName)
{
    // Explicit lengths are needed because the data contains zero bytes, at which construction from
    // a plain C string would stop. The picture is 8 + 13 = 21 bytes.
    std::string png("\x89PNG\r\n\x1A\n", 8);
    png += std::string("\0\0\0\rIHDR\r\n--", 13);  // bytes that look like line ends and dashes
    dorvan::Array<uint8_t>* picture = dorvan::NewArrayOf<uint8_t>(png.size());
    std::memcpy(picture->Data(), png.data(), png.size());

    VornaEngine::WWWForm* form = VornaEngine::WWWForm::New();
    form->AddField(Managed("title"), Managed("Hof am See"));
    // Only a field name and the bytes are given here, so the "bild.png" and "image/png" expected
    // below have to come from the form itself.
    form->AddBinaryData(Managed("bild"), picture);
    form->AddField(Managed("straße"), Managed("ja"));
    const Posted posted = Post(form);
    const auto parts = ParseMultipart(posted.contentType, posted.body);
    ASSERT_TRUE(parts.has_value()) << posted.contentType << "\n" << posted.body;
    ASSERT_EQ(parts->size(), 3u);
    EXPECT_EQ((*parts)[0].name, "title");
    EXPECT_EQ((*parts)[0].body, "Hof am See");
    EXPECT_EQ((*parts)[0].headers.at("content-type"), "text/plain; charset=\"utf-8\"");
    EXPECT_EQ((*parts)[1].name, "bild");
    EXPECT_EQ((*parts)[1].fileName, "bild.png");
    EXPECT_EQ((*parts)[1].headers.at("content-type"), "image/png");
    EXPECT_EQ((*parts)[1].body, png);
    EXPECT_EQ((*parts)[2].name, "straße");
    EXPECT_EQ((*parts)[2].body, "ja");
    // Checks the raw bytes as well, since the parsed name no longer shows how it was written: "ß"
    // is C3 9F in UTF-8, hence "=C3=9F".
    EXPECT_NE(posted.body.find("name=\"=?utf-8?Q?stra=C3=9Fe?=\""), std::string::npos);
}
}  // namespace
