// Form escaping and form bodies built in memory: the escaping rules byte by byte, every byte value
// through a standard form decoder (Python's urllib, strict), the boundary, both body shapes, and the
// base library pieces the form needs.

#include "Platform/Dorvan/CoreLibrary/Hashtable.h"
#include "Platform/Dorvan/CoreLibrary/MemoryStream.h"
#include "Platform/Dorvan/CoreLibrary/TextEncoding.h"
#include "Scripts/Engine/Web/FormTextTranscoder.h"
#include "Scripts/Engine/Web/WWWForm.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace
{
using dorvan::Array;
using dorvan::Encoding;
using VornaEngine::FormTextTranscoder;
using VornaEngine::WWWForm;

// The length comes from the string object, so zero bytes inside the text are kept. The copy is
// skipped for empty input, where there is nothing to copy.
Array<uint8_t>* Bytes(const std::string& text)
{
    Array<uint8_t>* bytes = dorvan::NewArrayOf<uint8_t>(text.size());
    if (!text.empty())
        std::memcpy(bytes->Data(), text.data(), text.size());
    return bytes;
}

// Uses the array's length and not a terminator, so bodies holding any byte value compare
// correctly. The array must not be null.
std::string Text(Array<uint8_t>* bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes->Data()), bytes->Length());
}

dorvan::String* Managed(const char* utf8)
{
    return dorvan::NewStringUtf8(utf8);
}

std::string UrlEncode(const std::string& bytes)
{
    return Text(FormTextTranscoder::UrlEncode(Bytes(bytes)));
}

// Runs python3 with the script, feeding `input`; returns its standard output.
std::string RunPython(const std::string& script, const std::string& input)
{
    // A writable array and not a pointer to a literal, because mkstemp replaces the six X
    // characters in place with the name it chose.
    char inputPath[] = "/tmp/vorna-form-XXXXXX";
    const int fd = mkstemp(inputPath);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, input.data(), input.size()), ssize_t(input.size()));
    close(fd);
    // The script stands between single quotes for the shell, so it must not contain one itself.
    // The input comes from a file because popen opens the pipe in one direction only, and here
    // that is used for reading the output.
    const std::string command = "python3 -c '" + script + "' < " + inputPath;
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char chunk[4096];
    size_t got;
    // Appends exactly the number of bytes read, so zero bytes in the output survive. If the pipe
    // could not be opened, the loop is skipped and the output stays empty.
    while (pipe && (got = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, got);
    // A failed assert or a decoding error in the script ends Python with a non-zero status, which
    // is reported here together with whatever was printed.
    if (pipe)
        EXPECT_EQ(pclose(pipe), 0) << output;
    unlink(inputPath);
    return output;
}

// One table drives both escapings, so their differences can be read side by side.
TEST(FormTextTranscoder, EscapesEachByteByItsClass)
{
    struct Case
    {
        std::string in, url, quotedPrintable;
    };
    const Case cases[] = {
        {"", "", ""},
        {" ", "+", "_"},
        {"aZ09", "aZ09", "aZ09"},
        {"-._~", "-._~", "-=2E=5F=7E"},
        {"%+=_?", "%25%2B%3D_%3F", "=25+=3D=5F=3F"},
        {"a&b=c", "a%26b%3Dc", "a=26b=3Dc"},
        {"!*/", "%21%2A%2F", "!*/"},
        {"\"\\", "%22%5C", "=22=5C"},
        {std::string("\x1F\x7F\x7E\xFF\x00", 5), "%1F%7F~%FF%00", "=1F=7F=7E=FF=00"},
        {"\r\n\t", "%0D%0A%09", "=0D=0A=09"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(UrlEncode(c.in), c.url) << c.in;
        // The quoted-printable form is the general escaping routine with its own escape byte,
        // space byte and forbidden set, so the same bytes can be run through both.
        Array<uint8_t>* qp = FormTextTranscoder::EscapeBytes(Bytes(c.in), FormTextTranscoder::kQuotedPrintableEscape,
                                                             FormTextTranscoder::kQuotedPrintableSpace,
                                                             FormTextTranscoder::s_QuotedPrintableForbidden, true);
        EXPECT_EQ(Text(qp), c.quotedPrintable) << c.in;
    }
    // The text form goes through the encoding: "é" is C3 A9 in UTF-8 and "?" in ASCII.
    EXPECT_EQ(dorvan::ToUtf8(FormTextTranscoder::QuotedPrintableEncode(Managed("é x"), Encoding::UTF8())), "=C3=A9_x");
    // The "?" that replaces the letter in ASCII is itself on the forbidden list, so it comes out
    // as =3F and not as a bare question mark.
    EXPECT_EQ(dorvan::ToUtf8(FormTextTranscoder::QuotedPrintableEncode(Managed("é"), Encoding::ASCII())), "=3F");
}

// The table above covers chosen bytes; this covers the whole range with a decoder that shares no
// code with the encoder, so a mistake made on both sides can't hide.
TEST(FormTextTranscoder, EveryByteValueDecodesBackThroughAStrictStandardDecoder)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const std::string encoded = UrlEncode(all);
    // The cast matters because char may be signed, and passing a negative value to isalnum is
    // undefined.
    for (char c : encoded)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~%+", c)) << int(c);
    // Name and value both encoded; the decoder must find exactly one pair with every byte intact.
    const std::string body = UrlEncode("k&=") + "=" + encoded;
    // Latin-1 gives each byte the code point of the same number, so decoding and encoding again
    // loses nothing. The name "k&=" holds both separators; if either were left bare, the strict
    // parser would fail or find other than one pair.
    const std::string decoded = RunPython(
        "import sys, urllib.parse\n"
        "pairs = urllib.parse.parse_qsl(sys.stdin.read(), keep_blank_values=True, strict_parsing=True,"
        " encoding=\"latin-1\", errors=\"strict\")\n"
        "assert len(pairs) == 1, pairs\n"
        "sys.stdout.buffer.write(pairs[0][0].encode(\"latin-1\") + b\"|\" + pairs[0][1].encode(\"latin-1\"))",
        body);
    // The script joins name and value with "|", so one comparison checks both.
    EXPECT_EQ(decoded, "k&=|" + all);
}

TEST(FormTextTranscoder, SevenBitTestAndNullArguments)
{
    // The accepted range runs from space (0x20) to "~" (0x7E). Delete (0x7F) and tab are refused
    // although both are below 0x80. Empty input passes, as it holds no byte that could fail.
    EXPECT_TRUE(FormTextTranscoder::IsSevenBitClean(Bytes("")));
    EXPECT_TRUE(FormTextTranscoder::IsSevenBitClean(Bytes(" ~")));
    EXPECT_FALSE(FormTextTranscoder::IsSevenBitClean(Bytes("a\x7F")));
    EXPECT_FALSE(FormTextTranscoder::IsSevenBitClean(Bytes("\t")));
    EXPECT_TRUE(FormTextTranscoder::IsSevenBitClean(Managed("plain"), Encoding::UTF8()));
    // The test is made on the encoded bytes: "ï" becomes C3 AF in UTF-8, and both are above the
    // range.
    EXPECT_FALSE(FormTextTranscoder::IsSevenBitClean(Managed("naïve"), Encoding::UTF8()));
    EXPECT_TRUE(FormTextTranscoder::ContainsByte(Bytes("abc"), 'c'));
    EXPECT_FALSE(FormTextTranscoder::ContainsByte(Bytes(""), 'c'));

    using mathtest::Raises;
    EXPECT_TRUE(Raises<dorvan::NullReferenceException>([] { FormTextTranscoder::UrlEncode(nullptr); }));
    EXPECT_TRUE(Raises<dorvan::NullReferenceException>(
        [] { FormTextTranscoder::QuotedPrintableEncode(Managed("x"), nullptr); }));
    EXPECT_TRUE(Raises<dorvan::NullReferenceException>(
        [] { FormTextTranscoder::IsSevenBitClean(static_cast<Array<uint8_t>*>(nullptr)); }));
    // 0xFF needs the digit at index 15, and this table has only ten, so the array's own bounds
    // check raises.
    EXPECT_TRUE(Raises<dorvan::IndexOutOfRangeException>(
        [] { FormTextTranscoder::ByteToHexDigits(0xFF, Bytes("0123456789")); }));
}

// The boundary is random, so the test checks its shape and spread and not a fixed value.
TEST(WWWForm, BoundaryIsFortyLettersAndDigits)
{
    WWWForm* first = WWWForm::New();
    WWWForm* second = WWWForm::New();
    ASSERT_EQ(first->m_Boundary->Length(), 40u);
    std::set<char> seen;
    for (WWWForm* form : {first, second})
        for (uint8_t b : Text(form->m_Boundary))
        {
            // The loop variable is unsigned, so isalnum never gets a negative number.
            EXPECT_TRUE(std::isalnum(b)) << int(b);
            seen.insert(char(b));
        }
    EXPECT_NE(Text(first->m_Boundary), Text(second->m_Boundary));
    // 80 characters are drawn over the two forms. A generator stuck on a few characters, or on
    // digits alone, could not pass 20 different ones.
    EXPECT_GT(seen.size(), 20u);
}

// Also checks that the form sends exactly one header, so the tests that call it needn't repeat
// that.
std::string HeaderValue(WWWForm* form)
{
    dorvan::Hashtable* headers = form->GetHeaders();
    EXPECT_EQ(headers->Count(), 1);
    return dorvan::ToUtf8(static_cast<dorvan::String*>(headers->Get(Managed("Content-Type"))));
}

TEST(WWWForm, TextFieldsMakeAUrlEncodedBody)
{
    WWWForm* form = WWWForm::New();
    form->AddField(Managed("a"), Managed("1"));
    form->AddField(Managed("b"), Managed("x y"));
    form->AddField(Managed("ñ&"), Managed("a&b=c"));
    // The encoding belongs to the single field: this one turns "é" into "?" and then %3F, while
    // the "ñ" above stays UTF-8 as %C3%B1.
    form->AddField(Managed("l"), Managed("é"), Encoding::ASCII());
    EXPECT_EQ(Text(form->GetData()), "a=1&b=x+y&%C3%B1%26=a%26b%3Dc&l=%3F");
    EXPECT_EQ(HeaderValue(form), "application/x-www-form-urlencoded");
    // The types are kept in a list beside the names, so index 3 is the fourth field and shows the
    // charset of its own encoding.
    EXPECT_EQ(dorvan::ToUtf8(form->m_Types->Get(0)), "text/plain; charset=\"utf-8\"");
    EXPECT_EQ(dorvan::ToUtf8(form->m_Types->Get(3)), "text/plain; charset=\"us-ascii\"");
    // A form with no fields gives an empty array and not null.
    EXPECT_EQ(Text(WWWForm::New()->GetData()), "");
}

TEST(WWWForm, BinaryPartsMakeAMultipartBody)
{
    // The eight bytes a PNG file starts with. The length is given so that the string takes exactly
    // these.
    const std::string signature("\x89PNG\r\n\x1A\n", 8);
    WWWForm* form = WWWForm::New();
    form->AddBinaryData(Managed("pic"), Bytes(signature + "!"));
    // The eight bytes alone aren't taken for an image: the first part has one byte more and
    // becomes image/png, while this one falls back to .dat and application/octet-stream. A
    // caller's own file name and type, as in the third part, are used as given.
    form->AddBinaryData(Managed("sig"), Bytes(signature));
    form->AddBinaryData(Managed("own"), Bytes("x"), Managed("f.bin"), Managed("text/x-own"));
    EXPECT_EQ(dorvan::ToUtf8(form->m_FileNames->Get(0)), "pic.png");
    EXPECT_EQ(dorvan::ToUtf8(form->m_Types->Get(0)), "image/png");
    EXPECT_EQ(dorvan::ToUtf8(form->m_FileNames->Get(1)), "sig.dat");
    EXPECT_EQ(dorvan::ToUtf8(form->m_Types->Get(1)), "application/octet-stream");

    // Random for each form, so the expected body has to be built from this form's own boundary.
    const std::string boundary = Text(form->m_Boundary);
    EXPECT_EQ(HeaderValue(form), "multipart/form-data; boundary=\"" + boundary + "\"");
    // Each part opens with a line break, two dashes and the boundary, then its headers, an empty
    // line and the raw bytes. The closing line has two more dashes after the boundary.
    const std::string expected = "\r\n--" + boundary +
                                 "\r\nContent-Type: image/png\r\nContent-Disposition: form-data; name=\"pic\"; "
                                 "filename=\"pic.png\"\r\n\r\n" + signature + "!" +
                                 "\r\n--" + boundary +
                                 "\r\nContent-Type: application/octet-stream\r\nContent-Disposition: form-data; "
                                 "name=\"sig\"; filename=\"sig.dat\"\r\n\r\n" + signature +
                                 "\r\n--" + boundary +
                                 "\r\nContent-Type: text/x-own\r\nContent-Disposition: form-data; name=\"own\"; "
                                 "filename=\"f.bin\"\r\n\r\nx" +
                                 "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(Text(form->GetData()), expected);
}

TEST(WWWForm, NamesThatCannotStandInQuotesBecomeEncodedWords)
{
    // A plain name with a space is written as it stands. Letters outside ASCII, quotes,
    // backslashes and line breaks lead to an encoded word, and so does a name that already looks
    // like one, or a reader would decode it by mistake. Turning the line break into =0D=0A keeps
    // the name from starting a header line of its own.
    const std::pair<const char*, const char*> cases[] = {
        {"plain name", "plain name"},
        {"größe", "=?utf-8?Q?gr=C3=B6=C3=9Fe?="},
        {"=?x?=", "=?utf-8?Q?=3D=3Fx=3F=3D?="},
        {"a\"b", "=?utf-8?Q?a=22b?="},
        {"a\\b", "=?utf-8?Q?a=5Cb?="},
        {"line\r\nX-Evil: 1", "=?utf-8?Q?line=0D=0AX-Evil=3A_1?="},
    };
    for (const auto& [name, written] : cases)
    {
        WWWForm* form = WWWForm::New();
        // The name under test goes in as the file name here. The binary part makes the form
        // multipart, so names are written in part headers and not in a URL-encoded line.
        form->AddBinaryData(Managed("f"), Bytes("d"), Managed(name), nullptr);
        form->AddField(Managed(name), Managed("v"));
        const std::string body = Text(form->GetData());
        EXPECT_NE(body.find(std::string("filename=\"") + written + "\"\r\n"), std::string::npos) << body;
        EXPECT_NE(body.find(std::string("name=\"") + written + "\"\r\n"), std::string::npos) << body;
    }
}

TEST(WWWForm, BadArguments)
{
    using mathtest::Raises;
    WWWForm* form = WWWForm::New();
    EXPECT_TRUE(Raises<dorvan::ArgumentNullException>([&] { form->AddField(Managed("a"), nullptr); }));
    EXPECT_TRUE(Raises<dorvan::NullReferenceException>([&] { form->AddField(Managed("a"), Managed("b"), nullptr); }));
    EXPECT_TRUE(Raises<dorvan::NullReferenceException>([&] { form->AddBinaryData(Managed("a"), nullptr); }));
    // The failed calls left no name behind. The form keeps names, types and data in lists matched
    // by index, so a half-added field would shift the ones after it.
    EXPECT_EQ(form->m_FieldNames->Count(), 0);
    // A null name is accepted when the field is added and raises only when the body is built.
    form->AddField(nullptr, Managed("v"));
    EXPECT_TRUE(Raises<dorvan::ArgumentNullException>([&] { form->GetData(); }));
    // The binary part switches the form to the multipart body, so the second GetData checks that
    // the other shape raises for the same null name.
    form->AddBinaryData(Managed("x"), Bytes("1"));
    EXPECT_TRUE(Raises<dorvan::ArgumentNullException>([&] { form->GetData(); }));
}

// The forms rest on these classes, so their edge cases are checked directly, which makes a failure
// here easier to place than one in a form body.
TEST(CoreLibraryForForms, EncodingsStreamsAndTables)
{
    EXPECT_EQ(Encoding::ASCII(), Encoding::ASCII());
    // Replacement goes by character and not by byte: "€" is three bytes in UTF-8 but gives a
    // single "?".
    EXPECT_EQ(Text(Encoding::ASCII()->GetBytes(Managed("aé€"))), "a??");
    EXPECT_EQ(Text(Encoding::UTF8()->GetBytes(Managed("aé"))), "a\xC3\xA9");
    EXPECT_EQ(dorvan::ToUtf8(Encoding::ASCII()->GetString(Bytes("a\xC3"))), "a?");
    EXPECT_EQ(dorvan::ToUtf8(Encoding::UTF8()->GetString(Bytes("a\xC3\xA9"))), "aé");
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentNullException>([] { Encoding::UTF8()->GetBytes(nullptr); }));

    dorvan::MemoryStream* stream = dorvan::MemoryStream::New(0);
    // Starts from capacity 0, so the stream has to grow as it is written. The values wrap at 256,
    // so byte 299 holds 43.
    for (int i = 0; i < 300; ++i)
        stream->WriteByte(uint8_t(i));
    // Offset 1 and count 2 take "yz" from "xyz", which brings the length from 300 to 302.
    stream->Write(Bytes("xyz"), 1, 2);
    Array<uint8_t>* bytes = stream->ToArray();
    ASSERT_EQ(bytes->Length(), 302u);
    EXPECT_EQ(bytes->Data()[299], uint8_t(299));
    EXPECT_EQ(Text(bytes).substr(300), "yz");
    // Offset 2 plus count 2 would end at 4 in an array of 3, so the range is refused.
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentException>([&] { stream->Write(Bytes("xyz"), 2, 2); }));
    stream->Dispose();
    // Dispose ends writing but not reading: ToArray still returns the 302 bytes.
    EXPECT_TRUE(mathtest::Raises<dorvan::InvalidOperationException>([&] { stream->WriteByte(1); }));
    EXPECT_EQ(stream->ToArray()->Length(), 302u);

    dorvan::Hashtable* table = dorvan::Hashtable::New();
    for (int i = 0; i < 9; ++i)
        table->Add(dorvan::NewStringUtf8("k" + std::to_string(i)), Managed("v"));
    // Set on a key that exists replaces the value and leaves the count at 9, while Add on such a
    // key raises. The key is a new string object, so keys are matched by their text.
    table->Set(Managed("k3"), Managed("w"));
    EXPECT_EQ(table->Count(), 9);
    EXPECT_EQ(dorvan::ToUtf8(static_cast<dorvan::String*>(table->Get(Managed("k3")))), "w");
    // A missing key gives null and doesn't raise; only a null key does.
    EXPECT_EQ(table->Get(Managed("missing")), nullptr);
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentException>([&] { table->Add(Managed("k0"), nullptr); }));
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentNullException>([&] { table->Get(nullptr); }));
}
}  // namespace
