/*
 * Checks the conversions between C strings and the two string types, mainly at their edges: null,
 * empty, multi-byte and malformed text. Null stays null from createCString but becomes an empty
 * string in the other direction.
 */
#include "Classes/Vorna/StringTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
// createCString hands its caller a buffer that is released with free, not delete. unique_ptr skips
// this call for null.
struct FreeText
{
    void operator()(char* text) const { std::free(text); }
};
using OwnedText = std::unique_ptr<char, FreeText>;

TEST(StringTools, CopiesAndConversions)
{
    OwnedText empty(StringTools::createCString(""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty.get()[0], '\0');
    EXPECT_EQ(StringTools::createCString(nullptr), nullptr);
    OwnedText copy(StringTools::createCString("Weizen"));
    EXPECT_STREQ(copy.get(), "Weizen");

    EXPECT_EQ(StringTools::createNSString(nullptr), "");
    EXPECT_EQ(StringTools::createNSString("a"), "a");
    EXPECT_EQ(NSStringToEngineString(nullptr), "");
    const std::string name = "K\xC3\xBCrbis";
    EXPECT_EQ(NSStringToEngineString(&name), name);
    EXPECT_EQ(EngineStringToNSString(name), name);
}

TEST(StringTools, InvalidUtf8GivesTheEmptyString)
{
    // One bad sequence empties the whole result: "abc\x80" gives "", not "abc".
    const char* const invalid[] = {
        "\xFF", "abc\x80", "\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",
    };
    for (const char* text : invalid)
        EXPECT_EQ(CStringToNSString(text), "") << ::testing::PrintToString(text);
    const char* const valid[] = {"", "plain", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8C\xBD", "\xF4\x8F\xBF\xBF"};
    for (const char* text : valid)
        EXPECT_EQ(CStringToNSString(text), text) << ::testing::PrintToString(text);
    EXPECT_EQ(CStringToNSString(nullptr), "");
}
} // namespace
