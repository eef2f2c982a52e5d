/*
 * Checks that numbered placeholders take their arguments by index, with optional format codes, and
 * that malformed texts throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Scripts/Engine/Math/StringFormat.h"

using VornaEngine::StringFormat;

TEST(StringFormat, FillsNumberedPlaceholders)
{
    EXPECT_EQ(StringFormat::Format("{1}-{0}", { 1.5f, std::string("x") }), "x-1.5");
    EXPECT_EQ(StringFormat::Format("{0:F3}|{0:F0}|{0}", { 2.25f }), "2.250|2|2.25");
    // Doubled braces print one literal brace, so the inner {0} is still replaced.
    EXPECT_EQ(StringFormat::Format("{{{0}}}", { 7 }), "{7}");
    EXPECT_EQ(StringFormat::FormatSingle(1234567.0f, "G"), "1234567");
    EXPECT_EQ(StringFormat::FormatSingle(-0.25f, "F"), "-0.25");
}

TEST(StringFormat, RejectsMalformedTexts)
{
    // Covers an unclosed brace, missing or non-numeric indices, and indices outside the single
    // argument.
    for (const char* text : { "{0", "{}", "{a}", "{1}", "{-1}" })
        EXPECT_THROW(StringFormat::Format(text, { 1.0f }), std::invalid_argument) << text;
}
