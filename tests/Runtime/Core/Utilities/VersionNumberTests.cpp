#include "Runtime/Core/Utilities/VersionNumber.h"

#include <gtest/gtest.h>

namespace
{
TEST(VersionNumber, PacksVersionTexts)
{
    const struct
    {
        const char* text;
        VersionNumber number;
    } cases[] = {
        { "3.5.7f2", 0x03578002u },
        { "3.5.7", 0x03578000u },
        { "10.1.0b12", 0x10106012u },
        { "2.3.4p5", 0x0234A005u },
        { "", 0u },
        { "4.6.1a123", 0x04614123u },
        { "4.6.1d1", 0x04612001u },
        { "4.6.1r3", 0x04618003u },
        { "4.6.1x3", 0x04610003u },  // an unknown letter has code 0
        { "4.", 0x04008000u },       // ends after a ".": letter "r", the rest 0
        { "4.6.", 0x04608000u },
        { "4", 0x04008000u },
        { "4f1", 0x04008001u },      // no minor or patch
        { "9.1.0f1", 0x09108001u },
        { "48.1.0f1", 0x48108001u },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionStringToNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(VersionNumber, SecondDigitNineEndsTheMajorNumber)
{
    // "9" after the first digit is not read as a digit of the major number: "19" packs as major 1
    // followed by the release letter "9" (an unknown letter, code 0).
    EXPECT_EQ(VersionStringToNumber("19"), 0x01000000u);
    EXPECT_EQ(VersionStringToNumber("18"), 0x18008000u);
}

TEST(VersionNumber, VersionsCompareAsIntegers)
{
    const char* const ascending[] = { "2.6.1f3", "3.0.0d1", "3.0.0a1", "3.0.0b7", "3.0.0f1", "3.0.0p2", "3.5.7f2",
                                      "4.6.9f1", "10.1.0b12" };
    for (size_t i = 1; i < sizeof(ascending) / sizeof(ascending[0]); ++i)
        EXPECT_LT(VersionStringToNumber(ascending[i - 1]), VersionStringToNumber(ascending[i])) << ascending[i];
}
}
