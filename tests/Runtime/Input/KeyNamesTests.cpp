/*
 * Checks the conversion between key names and key codes in both directions: first chosen pairs,
 * then values without a match, then a walk over every code to see that each name leads back to its
 * own code.
 */
#include "Runtime/Input/KeyNames.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
TEST(KeyNamesTest, NamesAndCodesBothWays)
{
    struct Case
    {
        const char* name;
        int32_t code;
    };
    // Numbered names count up from the first of their run: world 95 is 160 + 95 = 255, and each
    // joystick has 20 buttons, so joystick 11 button 19 is 350 + 10 x 20 + 19 = 569.
    const Case cases[] = {{"backspace", 8},        {"space", 32},           {"!", 33},
                          {"$", 36},               {"'", 39},               {"@", 64},
                          {"[", 91},               {"a", 97},               {"z", 122},
                          {"delete", 127},         {"world 0", 160},        {"world 95", 255},
                          {"[0]", 256},            {"[9]", 265},            {"[.]", 266},
                          {"[+]", 270},            {"enter", 271},          {"equals", 272},
                          {"up", 273},             {"page down", 281},      {"f1", 282},
                          {"f15", 296},            {"numlock", 300},        {"left ctrl", 306},
                          {"left cmd", 310},       {"undo", 322},           {"mouse 0", 323},
                          {"mouse 6", 329},        {"joystick button 0", 330}, {"joystick button 19", 349},
                          {"joystick 1 button 0", 350}, {"joystick 11 button 19", 569}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.code, KeyNameToCode(c.name)) << c.name;
        EXPECT_EQ(c.name, KeyCodeToName(c.code)) << c.code;
    }
}

TEST(KeyNamesTest, UnnamedCodesAndUnknownNames)
{
    // Code 0 means no key, so it has no name, and an unknown name turns into it; -1 and 570 lie
    // outside the table.
    for (const int32_t code : {0, 7, 10, 11, 14, 18, 20, 26, 28, 31, 37, 65, 90, 123, 126, 128, 159, 297, 299,
                               570, -1})
        EXPECT_EQ("", KeyCodeToName(code)) << code;
    // Capitals have no code; joystick 0 goes by its short name only.
    for (const char* name : {"", "A", "Space", "joystick 0 button 0", "mouse 7", "f16", "world 96"})
        EXPECT_EQ(0, KeyNameToCode(name)) << name;
}

TEST(KeyNamesTest, EveryNamedCodeHasItsOwnName)
{
    std::set<std::string> names;
    int named = 0;
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyCodeToName(code);
        if (name.empty())
            continue;
        ++named;
        names.insert(name);
        EXPECT_EQ(code, KeyNameToCode(name)) << name;
    }
    // As many different names as named codes means no two codes share one.
    EXPECT_EQ(478, named);
    EXPECT_EQ(478u, names.size());
}
}
