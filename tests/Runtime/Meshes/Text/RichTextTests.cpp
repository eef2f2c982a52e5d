#include "Runtime/Meshes/Text/RichText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<FormatChange> Parse(const std::u16string& text, bool* balanced = nullptr)
{
    std::vector<FormatChange> changes;
    const bool ok = ParseRichTextTags(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), changes);
    if (balanced != nullptr)
        *balanced = ok;
    return changes;
}

uint32_t Color(const std::u16string& value)
{
    return ParseRichTextColor(reinterpret_cast<const uint16_t*>(value.data()), int(value.size()));
}

TEST(RichText, ColourValues)
{
    struct Case
    {
        std::u16string value;
        uint32_t rgba;   // red in the low byte
    } cases[] = {
        {u"#f00", 0xFF0000FFu},      {u"red", 0xFF0000FFu},        {u"RED", 0xFF0000FFu},
        {u"#12345", 0xFFFFFFFFu},    {u"#11223344", 0x44332211u},  {u"#112233", 0xFF332211u},
        {u"#1234", 0x44332211u},     {u"#gg0000", 0xFFFFFFFFu},    {u"nosuchcolour", 0xFFFFFFFFu},
        {u"darkblue", 0xFFA00000u},  {u"Magenta", 0xFFFF00FFu},    {u"", 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Color(c.value), c.rgba) << std::string(c.value.begin(), c.value.end());
}

TEST(RichText, TagsBecomeRecordsWithPositionLengthAndFlags)
{
    bool balanced = false;
    const std::vector<FormatChange> changes = Parse(u"a<color=#f00>b</color><B><i>c</i></b>", &balanced);
    ASSERT_TRUE(balanced);
    ASSERT_EQ(changes.size(), 6u);
    EXPECT_EQ(changes[0].position, 1);
    EXPECT_EQ(changes[0].length, 12);
    EXPECT_EQ(changes[0].flags, uint32_t(FormatChange::kColor));
    EXPECT_EQ(changes[0].color, 0xFF0000FFu);
    EXPECT_EQ(changes[1].position, 14);
    EXPECT_EQ(changes[1].length, 8);
    EXPECT_EQ(changes[1].flags, uint32_t(FormatChange::kColor | FormatChange::kClose));
    EXPECT_EQ(changes[2].flags, uint32_t(FormatChange::kBold)) << "names match in any case";
    EXPECT_EQ(changes[3].flags, uint32_t(FormatChange::kItalic));
    EXPECT_EQ(changes[5].flags, uint32_t(FormatChange::kBold | FormatChange::kClose));
}

TEST(RichText, QuotedValuesLoseTheirQuotes)
{
    for (const std::u16string text : {u"<color='red'>x</color>", u"<color=\"#ff0000\">x</color>"})
    {
        const std::vector<FormatChange> changes = Parse(text);
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].color, 0xFF0000FFu);
    }
}

TEST(RichText, AQuadClosesItself)
{
    const std::u16string text = u"ab<quad material=1 size=20 x=0 y=0 width=1 height=1>c";
    bool balanced = false;
    const std::vector<FormatChange> changes = Parse(text, &balanced);
    ASSERT_TRUE(balanced);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].flags, uint32_t(FormatChange::kQuad | FormatChange::kMaterial | FormatChange::kSize));
    EXPECT_EQ(changes[0].position, 2);
    EXPECT_EQ(changes[0].length, int(text.size()) - 3);
    EXPECT_EQ(changes[0].material, 1);
    EXPECT_EQ(changes[0].size, 20);
    EXPECT_FLOAT_EQ(changes[0].quad[2], 1.0f);
    EXPECT_EQ(changes[1].flags, changes[0].flags | FormatChange::kClose);
    EXPECT_EQ(changes[1].position, 2);
    EXPECT_EQ(changes[1].length, 0);

    const std::vector<FormatChange> rect = Parse(u"<quad x=0.25 y=0.5 width=0.125 height=2.5>");
    ASSERT_EQ(rect.size(), 2u);
    EXPECT_FLOAT_EQ(rect[0].quad[0], 0.25f);
    EXPECT_FLOAT_EQ(rect[0].quad[1], 0.5f);
    EXPECT_FLOAT_EQ(rect[0].quad[2], 0.125f);
    EXPECT_FLOAT_EQ(rect[0].quad[3], 2.5f);
}

TEST(RichText, MarkupThatDoesNotNestIsDroppedAsAWhole)
{
    const std::u16string dropped[] = {
        u"<b>bold without end",  u"<b><i>x</b></i>", u"<x>a</x>", u"<color=red>a",
        u"<quad></quad>",        u"a</b>",           u"<b>a</b><size=12", u"<quad x=1",
    };
    for (const std::u16string& text : dropped)
    {
        bool balanced = true;
        EXPECT_TRUE(Parse(text, &balanced).empty()) << std::string(text.begin(), text.end());
        EXPECT_FALSE(balanced);
    }
    // Unknown names are plain text and leave the rest alone.
    bool balanced = false;
    EXPECT_EQ(Parse(u"<br><bold>x<b>y</b>", &balanced).size(), 2u);
    EXPECT_TRUE(balanced);
}

// The value-less tags are read four units at a time where four remain and unit by unit near the end of
// the text: either way they give the same records, and anything close to them stays text.
TEST(RichText, PlainTagsGiveTheSameRecordsWhereverTheyStand)
{
    constexpr uint32_t kB = FormatChange::kBold, kI = FormatChange::kItalic, kC = FormatChange::kClose;
    struct Record
    {
        int position, length;
        uint32_t flags;
    };
    struct Case
    {
        std::u16string text;
        std::vector<Record> records;
    } cases[] = {
        {u"<b></b>", {{0, 3, kB}, {3, 4, kB | kC}}},
        {u"<I>x</i>", {{0, 3, kI}, {4, 4, kI | kC}}},
        {u"x<b>y</B>", {{1, 3, kB}, {5, 4, kB | kC}}},
        {u"<b><i></i></b>", {{0, 3, kB}, {3, 3, kI}, {6, 4, kI | kC}, {10, 4, kB | kC}}},
        {u"<b>x</bx></b>", {{0, 3, kB}, {9, 4, kB | kC}}},
        {u"<b>x</b >x</b>", {{0, 3, kB}, {10, 4, kB | kC}}},
        {u"<b>x< b></b>", {{0, 3, kB}, {8, 4, kB | kC}}},
        {u"<u></u><b></b>", {{7, 3, kB}, {10, 4, kB | kC}}},
        {u"<b>x</>x</b>", {{0, 3, kB}, {8, 4, kB | kC}}},
    };
    for (const Case& c : cases)
    {
        bool balanced = false;
        const std::vector<FormatChange> changes = Parse(c.text, &balanced);
        const std::string name(c.text.begin(), c.text.end());
        EXPECT_TRUE(balanced) << name;
        ASSERT_EQ(changes.size(), c.records.size()) << name;
        for (size_t k = 0; k < changes.size(); ++k)
        {
            EXPECT_EQ(changes[k].position, c.records[k].position) << name << " record " << k;
            EXPECT_EQ(changes[k].length, c.records[k].length) << name << " record " << k;
            EXPECT_EQ(changes[k].flags, c.records[k].flags) << name << " record " << k;
            EXPECT_EQ(changes[k].color, 0xFFFFFFFFu) << name;
        }
    }
    // Forty plain tags deep, then closed in order: the nesting check goes past its fixed levels.
    std::u16string deep;
    for (int k = 0; k < 40; ++k)
        deep += k % 2 == 0 ? u"<b>" : u"<i>";
    for (int k = 39; k >= 0; --k)
        deep += k % 2 == 0 ? u"</b>" : u"</i>";
    bool balanced = false;
    EXPECT_EQ(Parse(deep, &balanced).size(), 80u);
    EXPECT_TRUE(balanced);
    deep.replace(deep.size() - 8, 4, u"</b>");   // the second-outermost closing tag names the wrong one
    EXPECT_TRUE(Parse(deep, &balanced).empty());
    EXPECT_FALSE(balanced);
}

TEST(RichText, SizesKeepTheirIntegerAfterBlanksAndNumbersDoNotOverflow)
{
    // The layout scales a size tag's integer later: parsing keeps it as written.
    struct Case
    {
        std::u16string text;
        int size;
    } cases[] = {
        {u"<size=20>a</size>", 20},   {u"<size=99999999999999999999>a</size>", INT32_MAX},
        {u"<size=-5>a</size>", -5},   {u"<size=abc>a</size>", 0},
        {u"<size=1001>a</size>", 1001}, {u"<size= 7>a</size>", 7},
        {u"<size=\t 12>a</size>", 12}, {u"<size='  30'>a</size>", 30},
    };
    for (const Case& c : cases)
    {
        const std::vector<FormatChange> changes = Parse(c.text);
        ASSERT_EQ(changes.size(), 2u) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(changes[0].size, c.size) << std::string(c.text.begin(), c.text.end());
    }
    const std::vector<FormatChange> material = Parse(u"<material=-99999999999999>a</material>");
    ASSERT_EQ(material.size(), 2u);
    EXPECT_EQ(material[0].material, INT32_MIN);
    const std::vector<FormatChange> blank = Parse(u"<material= 1>a</material>");
    ASSERT_EQ(blank.size(), 2u);
    EXPECT_EQ(blank[0].material, 1);
}
} // namespace
