#include "Platform/Unicode/Unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

using unicode::OnInvalid;

namespace
{
// One case per row: the input, what the replacing conversion gives, and whether it is well-formed (the
// strict conversion then gives the same; otherwise it fails with nothing). The lenient conversion fails
// where the strict one does, except on a sequence cut off by the end of the text: it then gives what
// came before that sequence, the last column.
struct Utf8Case
{
    std::string bytes;
    std::u16string replaced;
    bool wellFormed;
    std::optional<std::u16string> lenientKept = std::nullopt;
};

const Utf8Case kUtf8Cases[] = {
    {"", u"", true},
    {"abc", u"abc", true},
    {std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},  // a length, not a terminator, ends the text
    {"\xC3\xA9", u"\u00E9", true},
    {"\xE2\x82\xAC", u"\u20AC", true},
    {"\xEF\xBF\xBF", u"\uFFFF", true},
    {"\xEF\xBF\xBD", u"\uFFFD", true},  // a real U+FFFD is text like any other
    {"\xF0\x9F\x98\x80", u"\U0001F600", true},
    {"\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
    {"x\xF0\x9F\x98\x80y", u"x\U0001F600y", true},
    // Bytes that never start a sequence: one U+FFFD each.
    {"\xFF", u"\uFFFD", false},
    {"ab\x80", u"ab\uFFFD", false},
    {"\x80\xBF", u"\uFFFD\uFFFD", false},
    {"\xC0\xAF", u"\uFFFD\uFFFD", false},  // overlong two-byte leads
    {"\xC1\xBF", u"\uFFFD\uFFFD", false},
    {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", false},  // five-byte form
    // Complete sequences that are not scalar values: one U+FFFD for the whole sequence.
    {"\xE0\x80\xAF", u"\uFFFD", false},  // overlong
    {"\xE0\x80\x80x", u"\uFFFDx", false},
    {"\xF0\x80\x80\x80", u"\uFFFD", false},
    {"\xED\xA0\x80", u"\uFFFD", false},  // an encoded surrogate, ill-formed even to the lenient conversion
    {"\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD", false},  // a pair encoded as two surrogates
    {"\xF4\x90\x80\x80", u"\uFFFD", false},  // above U+10FFFF
    // Sequences cut short, by a byte that cannot continue them or by the end of the text: one U+FFFD,
    // and the byte that broke the sequence is read again as the start of the next.
    {"\xE2\x28\xA1", u"\uFFFD(\uFFFD", false},
    {"\xC3x", u"\uFFFDx", false},
    {"\xE2\x82\xE2\x82\xAC", u"\uFFFD\u20AC", false},
    {"\xC3", u"\uFFFD", false, u""},
    {"ab\xE2\x82", u"ab\uFFFD", false, u"ab"},
    {"ab\xF0\x9F\x98", u"ab\uFFFD", false, u"ab"},
    // The lead byte alone decides that a sequence runs past the end; the bytes it has are not checked.
    {"ab\xE2\x28", u"ab\uFFFD(", false, u"ab"},
    {"\xED\xA0", u"\uFFFD", false, u""},
    {"\xF4\x90\x80", u"\uFFFD", false, u""},
    // Only a lead byte that can start a sequence makes one that runs past the end.
    {"ab\xF5\x80", u"ab\uFFFD\uFFFD", false},
};

// The lenient conversion never fails; it writes a lone surrogate as its own three bytes, the last column.
struct Utf16Case
{
    std::u16string units;
    std::string replaced;
    bool wellFormed;
    std::optional<std::string> lenient = std::nullopt;
};

const Utf16Case kUtf16Cases[] = {
    {u"", "", true},
    {u"abc", "abc", true},
    {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC", true},
    {u"\U0001F600", "\xF0\x9F\x98\x80", true},
    {u"\U0010FFFF", "\xF4\x8F\xBF\xBF", true},
    {u"\uFFFF", "\xEF\xBF\xBF", true},
    // Surrogates outside a high-low pair: one U+FFFD each.
    {{0xD800}, "\xEF\xBF\xBD", false, "\xED\xA0\x80"},
    {{0xDE00, u'a'}, "\xEF\xBF\xBD" "a", false, "\xED\xB8\x80" "a"},
    {{0xD83D, u'a'}, "\xEF\xBF\xBD" "a", false, "\xED\xA0\xBD" "a"},
    {{0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD", false, "\xED\xB0\x80\xED\xA0\x80"},  // a pair in the wrong order
    {{0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80", false, "\xED\xA0\x80\xF0\x90\x80\x80"},
    {{u'a', 0x00E9, 0xD83D, 0xDE00, 0xD800}, "a\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD", false,
     "a\xC3\xA9\xF0\x9F\x98\x80\xED\xA0\x80"},
    {{0xDBFF}, "\xEF\xBF\xBD", false, "\xED\xAF\xBF"},
    {{0xDFFF}, "\xEF\xBF\xBD", false, "\xED\xBF\xBF"},
};

std::string Printable(const std::string& bytes)
{
    return testing::PrintToString(bytes);
}

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80)
        out += char(code);
    else if (code < 0x800)
    {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    else
    {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}
} // namespace

TEST(Utf8ToUtf16, FollowsEachPolicyOnIllFormedInput)
{
    for (const Utf8Case& c : kUtf8Cases)
    {
        std::u16string out = u"left over";
        EXPECT_TRUE(unicode::Utf8ToUtf16(c.bytes, out, OnInvalid::kReplace)) << Printable(c.bytes);
        EXPECT_EQ(out, c.replaced) << Printable(c.bytes);

        out = u"left over";
        EXPECT_EQ(unicode::Utf8ToUtf16(c.bytes, out, OnInvalid::kFail), c.wellFormed) << Printable(c.bytes);
        EXPECT_EQ(out, c.wellFormed ? c.replaced : u"") << Printable(c.bytes);

        out = u"left over";
        EXPECT_EQ(unicode::Utf8ToUtf16(c.bytes, out, OnInvalid::kLenient), c.wellFormed || c.lenientKept)
            << Printable(c.bytes);
        EXPECT_EQ(out, c.wellFormed ? c.replaced : c.lenientKept.value_or(u"")) << Printable(c.bytes);

        EXPECT_EQ(unicode::IsValidUtf8(c.bytes), c.wellFormed) << Printable(c.bytes);
    }
}

TEST(Utf16ToUtf8, FollowsEachPolicyOnLoneSurrogates)
{
    for (const Utf16Case& c : kUtf16Cases)
    {
        const std::string label = Printable(c.replaced);
        std::string out = "left over";
        EXPECT_TRUE(unicode::Utf16ToUtf8(c.units, out, OnInvalid::kReplace)) << label;
        EXPECT_EQ(out, c.replaced) << label;
        EXPECT_TRUE(unicode::IsValidUtf8(out)) << label;

        out = "left over";
        EXPECT_EQ(unicode::Utf16ToUtf8(c.units, out, OnInvalid::kFail), c.wellFormed) << label;
        EXPECT_EQ(out, c.wellFormed ? c.replaced : "") << label;

        out = "left over";
        EXPECT_TRUE(unicode::Utf16ToUtf8(c.units, out, OnInvalid::kLenient)) << label;
        EXPECT_EQ(out, c.lenient.value_or(c.replaced)) << label;

        // The two-step form for writers with their own buffer: exactly the counted bytes, no more.
        ASSERT_EQ(unicode::Utf8Length(c.units), c.replaced.size()) << label;
        std::string buffer(c.replaced.size() + 1, '#');
        unicode::WriteUtf8(c.units, buffer.data());
        EXPECT_EQ(buffer, c.replaced + "#") << label;
    }
}

TEST(UnicodeDecode, StopsAtTheEndOfTheGivenText)
{
    // The text is a prefix of a longer buffer whose next units would complete the sequence.
    const std::string euro = "\xE2\x82\xAC";
    const unicode::Decoded cut = unicode::DecodeUtf8(std::string_view(euro.data(), 2));
    EXPECT_FALSE(cut.valid);
    EXPECT_EQ(cut.codePoint, unicode::kReplacementCharacter);
    EXPECT_EQ(cut.length, 2u);

    const std::u16string pair = u"\U0001F600";
    const unicode::Decoded high = unicode::DecodeUtf16(std::u16string_view(pair.data(), 1));
    EXPECT_FALSE(high.valid);
    EXPECT_EQ(high.length, 1u);

    std::u16string out;
    EXPECT_FALSE(unicode::Utf8ToUtf16(std::string_view(euro.data(), 2), out, OnInvalid::kFail));
    EXPECT_EQ(unicode::Utf8Length(std::u16string_view(pair.data(), 1)), 3u);
}

TEST(UnicodeEncode, ValuesThatAreNotScalarValuesBecomeTheReplacementCharacter)
{
    for (const char32_t value : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0xFFFFFFFF)})
    {
        char bytes[4] = {};
        ASSERT_EQ(unicode::EncodeUtf8(value, bytes), 3u);
        EXPECT_EQ(std::string(bytes, 3), "\xEF\xBF\xBD");
        char16_t units[2] = {};
        ASSERT_EQ(unicode::EncodeUtf16(value, units), 1u);
        EXPECT_EQ(units[0], 0xFFFD);
    }
}

TEST(UnicodeConversion, RandomCodePointsRoundTrip)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<uint32_t> codePoint(1, unicode::kMaxCodePoint);
    std::uniform_int_distribution<int> length(0, 40);
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        std::string bytes;
        std::u16string expected;
        for (int n = length(random); n > 0; --n)
        {
            const char32_t code = codePoint(random);
            if (code >= 0xD800 && code <= 0xDFFF)
                continue;
            AppendUtf8(bytes, code);
            if (code >= 0x10000)
            {
                expected.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
                expected.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
            }
            else
                expected.push_back(char16_t(code));
        }
        std::u16string units;
        ASSERT_TRUE(unicode::Utf8ToUtf16(bytes, units, OnInvalid::kFail));
        ASSERT_EQ(units, expected);
        std::string back;
        ASSERT_TRUE(unicode::Utf16ToUtf8(units, back, OnInvalid::kFail));
        ASSERT_EQ(back, bytes);
    }
}
