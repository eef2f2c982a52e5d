/*
 * Tests the reading of rich text markup: tags in UTF-16 text become FormatChange records, and
 * colour values become 32-bit numbers with red in the low byte. Parse and Color wrap the two
 * parser calls so that the cases can be written as string literals. Positions and lengths count
 * 16-bit units of the original text, tags included. Markup that does not nest gives an empty list
 * together with a false result, so the tests check the two side by side. The later tests repeat
 * the same markup at shifting offsets and growing depths, because neither may change the records.
 */
#include "Runtime/Meshes/Text/RichText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Returns the records whatever the nesting check said. A caller that passes no `balanced` sees
// dropped markup just as an empty vector, so tests that care about the difference pass the flag.
std::vector<FormatChange> Parse(const std::u16string& text, bool* balanced = nullptr)
{
    std::vector<FormatChange> changes;
    // char16_t has the size of uint16_t, so the cast leaves the units as they are. The length is
    // in units, not bytes, and no terminator is counted.
    const bool ok = ParseRichTextTags(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), changes);
    if (balanced != nullptr)
        *balanced = ok;
    return changes;
}

uint32_t Color(const std::u16string& value)
{
    return ParseRichTextColor(reinterpret_cast<const uint16_t*>(value.data()), int(value.size()));
}

// Short forms double each digit: #1234 reads as 11 22 33 44, which is 0x44332211 with red lowest.
// Without alpha digits the top byte is FF, so #112233 gives 0xFF332211. Five digits, a digit
// outside hex, an unknown name and an empty value give opaque white instead of an error, so a
// caller cannot tell these from a written white.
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
    // The message narrows each unit to a char, which keeps the text readable because the cases are
    // plain ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(Color(c.value), c.rgba) << std::string(c.value.begin(), c.value.end());
}

TEST(RichText, TagsBecomeRecordsWithPositionLengthAndFlags)
{
    bool balanced = false;
    // The colour tag takes units 1 to 12, "b" is unit 13, and the closing tag starts at 14 with 8
    // units. Three opening and three closing tags make six records, in the order of the text.
    const std::vector<FormatChange> changes = Parse(u"a<color=#f00>b</color><B><i>c</i></b>", &balanced);
    ASSERT_TRUE(balanced);
    // The checks below index up to record 5, so a wrong count has to end the test here.
    ASSERT_EQ(changes.size(), 6u);
    EXPECT_EQ(changes[0].position, 1);
    EXPECT_EQ(changes[0].length, 12);
    EXPECT_EQ(changes[0].flags, uint32_t(FormatChange::kColor));
    EXPECT_EQ(changes[0].color, 0xFF0000FFu);
    EXPECT_EQ(changes[1].position, 14);
    EXPECT_EQ(changes[1].length, 8);
    // A closing record carries the flag of its tag plus kClose, so opening and closing records can
    // be paired by their flags alone.
    EXPECT_EQ(changes[1].flags, uint32_t(FormatChange::kColor | FormatChange::kClose));
    EXPECT_EQ(changes[2].flags, uint32_t(FormatChange::kBold)) << "names match in any case";
    EXPECT_EQ(changes[3].flags, uint32_t(FormatChange::kItalic));
    EXPECT_EQ(changes[5].flags, uint32_t(FormatChange::kBold | FormatChange::kClose));
}

TEST(RichText, QuotedValuesLoseTheirQuotes)
{
    // Either kind of quote is taken off before the colour is read. Left in place, it would hide
    // the name or the leading '#'.
    for (const std::u16string text : {u"<color='red'>x</color>", u"<color=\"#ff0000\">x</color>"})
    {
        const std::vector<FormatChange> changes = Parse(text);
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].color, 0xFF0000FFu);
    }
}

// A quad has no closing tag in the text, so the parser adds the closing record itself, directly
// after the opening one and with length 0. The flags name the attributes that were written as
// well: material and size here, while x, y, width and height set no flag of their own.
TEST(RichText, AQuadClosesItself)
{
    const std::u16string text = u"ab<quad material=1 size=20 x=0 y=0 width=1 height=1>c";
    bool balanced = false;
    const std::vector<FormatChange> changes = Parse(text, &balanced);
    ASSERT_TRUE(balanced);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].flags, uint32_t(FormatChange::kQuad | FormatChange::kMaterial | FormatChange::kSize));
    EXPECT_EQ(changes[0].position, 2);
    // The three units outside the tag are "a", "b" and "c".
    EXPECT_EQ(changes[0].length, int(text.size()) - 3);
    EXPECT_EQ(changes[0].material, 1);
    EXPECT_EQ(changes[0].size, 20);
    EXPECT_FLOAT_EQ(changes[0].quad[2], 1.0f);
    // The added record repeats the attribute flags too, not just kQuad, and stands at the position
    // of the tag's start.
    EXPECT_EQ(changes[1].flags, changes[0].flags | FormatChange::kClose);
    EXPECT_EQ(changes[1].position, 2);
    EXPECT_EQ(changes[1].length, 0);

    // The four floats are x, y, width and height in that order. Four different values make a
    // swapped pair show up.
    const std::vector<FormatChange> rect = Parse(u"<quad x=0.25 y=0.5 width=0.125 height=2.5>");
    ASSERT_EQ(rect.size(), 2u);
    EXPECT_FLOAT_EQ(rect[0].quad[0], 0.25f);
    EXPECT_FLOAT_EQ(rect[0].quad[1], 0.5f);
    EXPECT_FLOAT_EQ(rect[0].quad[2], 0.125f);
    EXPECT_FLOAT_EQ(rect[0].quad[3], 2.5f);
}

TEST(RichText, MarkupThatDoesNotNestIsDroppedAsAWhole)
{
    // One fault anywhere empties the whole list: in the seventh text the correct <b> pair is lost
    // because of the unfinished size tag after it. "</quad>" fails because the quad before it has
    // already closed itself, leaving nothing to close.
    const std::u16string dropped[] = {
        u"<b>bold without end",  u"<b><i>x</b></i>", u"<x>a</x>", u"<color=red>a",
        u"<quad></quad>",        u"a</b>",           u"<b>a</b><size=12", u"<quad x=1",
    };
    for (const std::u16string& text : dropped)
    {
        // Starts as true, so that the false expected below can only come from the parser.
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
        // Just the fields that differ between plain tags. The colour is the same for all of them
        // and is compared with white in the loop.
        int position, length;
        uint32_t flags;
    };
    // The near misses have an extra letter, a blank inside the brackets, no name, or an unknown
    // name. Each stays text but still counts for positions: in "<b>x</b >x</b>" the five units of
    // "</b >" and the "x" after it put the real closing tag at 10.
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
    // The text ends in "</i></b>", so eight units from the end is the start of the "</i>" of level
    // 1. Both tags are four units long, so nothing else moves.
    deep.replace(deep.size() - 8, 4, u"</b>");   // the second-outermost closing tag names the wrong one
    EXPECT_TRUE(Parse(deep, &balanced).empty());
    EXPECT_FALSE(balanced);
}

// Leading blanks and tabs are skipped, also inside quotes. A number too large for an int stops at
// the nearest limit instead of wrapping round, and a value without digits gives 0 while the tag
// still counts as a tag.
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
    // The same limit holds on the negative side, and for material as for size.
    EXPECT_EQ(material[0].material, INT32_MIN);
    const std::vector<FormatChange> blank = Parse(u"<material= 1>a</material>");
    ASSERT_EQ(blank.size(), 2u);
    EXPECT_EQ(blank[0].material, 1);
}

// Wherever the tags fall in the text (the plain characters before and after them shift every tag across
// the points where the scan takes the next units), every record comes out the same, at its shifted place.
TEST(RichText, RecordsAreTheSameWhereverTheTagsFallInTheText)
{
    constexpr uint32_t kB = FormatChange::kBold, kI = FormatChange::kItalic, kC = FormatChange::kClose;
    constexpr uint32_t kColor = FormatChange::kColor, kSize = FormatChange::kSize;
    constexpr uint32_t kMaterial = FormatChange::kMaterial, kQuad = FormatChange::kQuad;
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    // Records are written in the order position, length, flags, size, colour, material, quad, and
    // fields left out keep their defaults. The closing record of a colour, size or material tag
    // therefore expects default values, while the one a quad adds repeats the quad's size and
    // rectangle. In "<size=<b>>x</size>" the first '>' ends the tag at 9 units, so the second is
    // text and the closing tag starts at 11.
    struct Case
    {
        std::u16string markup;
        std::vector<FormatChange> records;   // as the markup gives them with nothing around it
    } cases[] = {
        {u"<b>x</b>", {{0, 3, kB}, {4, 4, kB | kC}}},
        // A tag longer than the units taken at a time.
        {u"<color=#11223344>x</color>", {{0, 17, kColor, 0, 0x44332211u}, {18, 8, kColor | kC}}},
        // A '<' inside a value is part of it.
        {u"<size=<b>>x</size>", {{0, 9, kSize, 0}, {11, 7, kSize | kC}}},
        {u"<<b>x</b><x", {{1, 3, kB}, {5, 4, kB | kC}}},
        {u"<quad><quad size=2 x=0.5>",
         {{0, 6, kQuad},
          {0, 0, kQuad | kC},
          {6, 19, kQuad | kSize, 2, kWhite, 0, {0.5f, 0.0f, 1.0f, 1.0f}},
          {6, 0, kQuad | kSize | kC, 2, kWhite, 0, {0.5f, 0.0f, 1.0f, 1.0f}}}},
        {u"<b><i><B><I><b>x</b></I></B></i></b>",
         {{0, 3, kB}, {3, 3, kI}, {6, 3, kB}, {9, 3, kI}, {12, 3, kB},
          {16, 4, kB | kC}, {20, 4, kI | kC}, {24, 4, kB | kC}, {28, 4, kI | kC}, {32, 4, kB | kC}}},
        {u"<material=2><size=30>xyz</size></material>",
         {{0, 12, kMaterial, 0, kWhite, 2}, {12, 9, kSize, 30}, {24, 7, kSize | kC}, {31, 11, kMaterial | kC}}},
    };
    const std::u16string dropped[] = {u"<b><i>x</b></i>", u"<color=red>x", u"</b>", u"<b>", u"<quad x=1", u"x</i>"};
    // Seventy-one offsets in a row put the start, middle and end of a tag at every place within a
    // group of units, for group sizes up to that many.
    for (int before = 0; before <= 70; ++before)
        for (int after : {0, 1, 2, 3, 5, 17})
        {
            const std::u16string lead(size_t(before), u'w'), trail(size_t(after), u'w');
            for (const Case& c : cases)
            {
                const std::u16string text = lead + c.markup + trail;
                const std::string name = std::string(text.begin(), text.end());
                bool balanced = false;
                const std::vector<FormatChange> changes = Parse(text, &balanced);
                EXPECT_TRUE(balanced) << name;
                ASSERT_EQ(changes.size(), c.records.size()) << name;
                for (size_t k = 0; k < changes.size(); ++k)
                {
                    const FormatChange& got = changes[k];
                    const FormatChange& want = c.records[k];
                    // The position is the one field that moves with the text in front.
                    EXPECT_EQ(got.position, want.position + before) << name << " record " << k;
                    EXPECT_EQ(got.length, want.length) << name << " record " << k;
                    EXPECT_EQ(got.flags, want.flags) << name << " record " << k;
                    EXPECT_EQ(got.size, want.size) << name << " record " << k;
                    EXPECT_EQ(got.color, want.color) << name << " record " << k;
                    EXPECT_EQ(got.material, want.material) << name << " record " << k;
                    for (int q = 0; q < 4; ++q)
                        EXPECT_EQ(got.quad[q], want.quad[q]) << name << " record " << k;
                }
            }
            for (const std::u16string& markup : dropped)
            {
                const std::u16string text = lead + markup + trail;
                bool balanced = true;
                EXPECT_TRUE(Parse(text, &balanced).empty()) << std::string(text.begin(), text.end());
                EXPECT_FALSE(balanced);
            }
        }
}

// Nesting as deep as the text holds: balanced, it gives every record; one closing tag that names the wrong
// tag, or one missing, drops them all at any depth.
TEST(RichText, DeepNestingIsCheckedAtEveryDepth)
{
    // The depths lie close around 64 and well beyond it, so that a check keeping its levels in
    // fixed groups is tried just below, at and above such a step.
    for (int depth : {1, 63, 64, 65, 66, 100, 130})
    {
        std::u16string opening, closing;
        for (int k = 0; k < depth; ++k)
        {
            // Three kinds in turn, so neighbouring levels always differ and a closing tag that
            // slips by one level cannot match by chance.
            opening += k % 3 == 0 ? u"<b>" : (k % 3 == 1 ? u"<i>" : u"<size=3>");
            // Put in front, so that the closing tags run from the innermost level to the
            // outermost.
            closing.insert(0, k % 3 == 0 ? u"</b>" : (k % 3 == 1 ? u"</i>" : u"</size>"));
        }
        bool balanced = false;
        const std::vector<FormatChange> changes = Parse(opening + u"x" + closing, &balanced);
        EXPECT_TRUE(balanced) << depth;
        ASSERT_EQ(changes.size(), size_t(2 * depth)) << depth;
        for (int k = 0; k < depth; ++k)
        {
            // Record k opens level k, and its closing record stands equally far from the end: at
            // depth 63, level 0 pairs with record 125.
            EXPECT_EQ(changes[size_t(2 * depth - 1 - k)].flags, changes[size_t(k)].flags | FormatChange::kClose)
                << depth << " level " << k;
        }
        // Deep texts try a few levels spread over the depth, shallow ones try each: depth 63 steps
        // by 21 and tries levels 0, 21 and 42.
        for (int wrong = 0; wrong < depth; wrong += depth > 3 ? depth / 3 : 1)
        {
            // The closing tag of level `wrong` (counted from the outermost) names another tag.
            std::u16string misnested = closing;
            size_t at = 0;
            // The innermost closing tag comes first, so depth - 1 - wrong tags are skipped, each
            // ending just after its '>'. For depth 63 and level 21 that is 41 tags.
            for (int k = depth - 1; k > wrong; --k)
                at = misnested.find(u'>', at) + 1;
            const size_t end = misnested.find(u'>', at) + 1;
            // "</b>" becomes "</i>" and everything else becomes "</b>", so the new name is wrong
            // for each of the three kinds.
            misnested.replace(at, end - at, misnested.compare(at, 4, u"</b>") == 0 ? u"</i>" : u"</b>");
            EXPECT_TRUE(Parse(opening + u"x" + misnested, &balanced).empty()) << depth << " wrong " << wrong;
            EXPECT_FALSE(balanced);
            // Or it is missing.
            misnested = closing;
            // `at` and `end` were found in an unchanged copy of `closing`, so they still fit this
            // fresh copy. Without the tag, the next closing tag meets a level of another kind, or
            // at level 0 the outermost tag stays open.
            misnested.erase(at, end - at);
            EXPECT_TRUE(Parse(opening + u"x" + misnested, &balanced).empty()) << depth << " missing " << wrong;
            EXPECT_FALSE(balanced);
        }
    }
}
} // namespace
