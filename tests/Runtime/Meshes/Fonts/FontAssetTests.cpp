/*
 * Exercises the font object itself: character lookup, size and style rules, kerning, its stored
 * form and what happens after a load. The tests fill a produced Font through setters, then call
 * RebuildCharacterTables or PostLoad before they ask about characters, since lookups go through
 * tables derived from the records. Storage tests write the font to bytes and read them into a
 * second Font, so the answers come from the stored form. The last test covers extreme sizes on a
 * dynamic font.
 */
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "tests/Runtime/Meshes/Fonts/FontTestSupport.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/support/ConsoleCapture.h"

#include <cmath>
#include <limits>

namespace
{
class FontAssetTest : public FontTest
{
protected:
    // Makes a record with an 8 by 8 quad, its height negative, and a full-size uv rectangle. The u
    // origin has no effect on lookup; it only tells two records with the same index apart.
    static CharacterInfo Record(uint32_t index, float width, float u = 0.0f)
    {
        CharacterInfo info;
        info.index = index;
        info.width = width;
        info.uv = Rectf(u, 0, 1, 1);
        info.vert = Rectf(0, 0, 8, -8);
        return info;
    }
};

TEST_F(FontAssetTest, CaseConversionAndTheTwoTables)
{
    Font* font = Produce<Font>();
    font->ResetToDefaults();
    // Mode 2 lowers and mode 1 raises the letter before the offset is subtracted: 'A' (65) becomes
    // 97, and 97 - 32 is 65. 0x141 is cut to 0x41 and gives the same. 0xE9 is -23 as a signed
    // byte, so the subtraction goes below zero and wraps to a huge unsigned index.
    font->SetConvertCase(2);
    font->SetAsciiStartOffset(32);
    EXPECT_EQ(font->GetCharacterIndex('A'), 65u);
    EXPECT_EQ(font->GetCharacterIndex(0x141), 65u) << "the low byte only";
    EXPECT_GT(font->GetCharacterIndex(0xE9), 255u) << "8-bit codes above 127 are negative";
    font->SetConvertCase(1);
    EXPECT_EQ(font->GetCharacterIndex('a'), 'A' - 32u);

    // With no conversion and no offset, characters are looked up by their own codes from here on.
    font->SetConvertCase(0);
    font->SetAsciiStartOffset(0);
    CharacterInfo zeroAdvance = Record('z', 0.0f);
    CharacterInfo high1 = Record(0x400, 5.0f, 0.25f), high2 = Record(0x400, 6.0f, 0.5f);
    CharacterInfo unset = Record(0xFFFFFFFFu, 3.0f);   // takes its position, 3, as index
    font->SetCharacterRects({Record('A', 7.0f), zeroAdvance, high1, unset, high2});
    // The factor scales the advance: the stored width 7 of 'A' is reported as 14.
    font->SetKerningFactor(2.0f);
    font->RebuildCharacterTables();
    EXPECT_TRUE(font->HasCharacterWithStyle('A', 0, 0));
    EXPECT_FLOAT_EQ(font->GetCharacterAdvance('A', 0, 0), 14.0f);
    EXPECT_FALSE(font->HasCharacterWithStyle('z', 0, 0)) << "a direct entry with zero advance is no character";
    EXPECT_TRUE(font->HasCharacterWithStyle(3, 0, 0));
    Rectf vert, uv;
    bool flipped = true;
    ASSERT_TRUE(font->GetCharacterInfo(0x400, 0, 0, vert, uv, flipped));
    EXPECT_FLOAT_EQ(uv.x, 0.25f) << "the first of two records with one key is found";
    // The hit above left uv.width at 1, so the zero after this miss shows that a failed lookup
    // overwrites the output arguments instead of leaving the previous character in them.
    EXPECT_FALSE(font->GetCharacterInfo(0x401, 0, 0, vert, uv, flipped));
    EXPECT_FLOAT_EQ(uv.width, 0.0f);
    EXPECT_FALSE(flipped);
    EXPECT_FLOAT_EQ(font->GetCharacterAdvance(0x401, 0, 0), 0.0f);
}

TEST_F(FontAssetTest, SizeAndStyleRules)
{
    ConsoleCapture console;
    Font* font = Produce<Font>();
    font->ResetToDefaults();
    font->SetFontSize(20);
    font->SetCharacterRects({Record('A', 7.0f)});
    font->RebuildCharacterTables();
    EXPECT_TRUE(font->HasCharacterWithStyle('A', 20, 0)) << "the font's own size is no override";
    EXPECT_FALSE(console.Contains("overrides"));
    // A static font still answers from its single set of records when the size or style differs;
    // the override is merely reported, once.
    EXPECT_TRUE(font->HasCharacterWithStyle('A', 12, 1));
    EXPECT_EQ(console.LinesContaining("Font size and style overrides are only supported for dynamic fonts."), 1);

    font->SetFontSize(16);
    font->SetLineSpacing(20.0f);
    EXPECT_FLOAT_EQ(font->GetLineSpacing(0), 20.0f);
    // Spacing grows with the requested size relative to the font's own: 20 * 32 / 16 is 40. Size 0
    // stands for the own size and gives the plain 20.
    EXPECT_FLOAT_EQ(font->GetLineSpacing(32), 40.0f);
    // The only record is 'A', yet a dynamic font accepts the space character. Its answer depends
    // on the code, with 32 as the lowest accepted.
    font->SetConvertCase(Font::kDynamicFont);
    EXPECT_TRUE(font->HasCharacter(32, 0, 0));
    EXPECT_FALSE(font->HasCharacter(31, 0, 0));
}

TEST_F(FontAssetTest, StoredFormsKeepKerningOrderAndDropDynamicRecords)
{
    Font* font = Produce<Font>();
    font->ResetToDefaults();
    font->SetCharacterRects({Record('A', 7.0f)});
    // Pairs whose codes share a low byte, out of order: the stored order is written back as read.
    const std::vector<KerningPair> pairs = {{{0x141, 'V'}, -1.0f}, {{'A', 'V'}, -2.0f}, {{0x0FF, 0x100}, 0.5f}};
    font->SetKerningValues(pairs);
    font->SetFontSize(12);

    Font* copy = Produce<Font>();
    // Reading must not sort or merge the pairs. 0x141 and 'A' agree in their low byte, 0x41, so a
    // lookup that compared low bytes alone would mix up -1 and -2.
    ReadObjectFromBytes(*copy, WriteObjectToBytes(*font));
    EXPECT_EQ(copy->GetKerningValues(), pairs);
    EXPECT_FLOAT_EQ(copy->GetKerning('A', 'V'), -2.0f);
    EXPECT_FLOAT_EQ(copy->GetKerning(0x141, 'V'), -1.0f);
    EXPECT_FLOAT_EQ(copy->GetKerning(0xFF, 0x100), 0.5f);
    // A pair is ordered: 'V' before 'A' is a different pair from 'A' before 'V', and an unlisted
    // pair kerns by 0.
    EXPECT_FLOAT_EQ(copy->GetKerning('V', 'A'), 0.0f);
    EXPECT_EQ(copy->GetCharacterRects().size(), 1u);
    EXPECT_EQ(copy->GetFontSize(), 12);

    font->SetConvertCase(Font::kDynamicFont);
    Font* dynamicCopy = Produce<Font>();
    ReadObjectFromBytes(*dynamicCopy, WriteObjectToBytes(*font));
    EXPECT_TRUE(dynamicCopy->GetCharacterRects().empty()) << "dynamic fonts keep no records";
    EXPECT_TRUE(dynamicCopy->IsDynamic());
}

TEST_F(FontAssetTest, TheStoredLayout)
{
    Font* font = Produce<Font>();
    font->ResetToDefaults();
    TypeTree root;
    GenerateTypeTree(*font, root, 0);
    std::vector<std::string> fields;
    for (const auto& child : root.m_Children)
        fields.push_back(child.m_Type + " " + child.m_Name);
    const std::vector<std::string> expected = {
        "int m_AsciiStartOffset", "float m_Kerning", "float m_LineSpacing", "int m_CharacterSpacing",
        "int m_CharacterPadding", "int m_ConvertCase", "PPtr<Material> m_DefaultMaterial", "vector m_CharacterRects",
        "PPtr<Texture> m_Texture", "map m_KerningValues", "float m_PixelScale", "vector m_FontData",
        "float m_FontSize", "float m_Ascent", "unsigned int m_DefaultStyle", "vector m_FontNames",
        "vector m_FallbackFonts", "int m_FontRenderingMode"};
    // Fields of the base classes come first in the tree, so only the last 18 are compared. Without
    // this check a shorter list would move the iterator below before the beginning.
    ASSERT_GE(fields.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(fields.end() - std::ptrdiff_t(expected.size()), fields.end()), expected);

    // A character record takes 44 bytes; a kerning pair 8.
    const size_t empty = WriteObjectToBytes(*font).size();
    // Sizes are compared as differences, so the element counts and all other fields cancel out.
    font->SetCharacterRects({Record('A', 7.0f)});
    EXPECT_EQ(WriteObjectToBytes(*font).size(), empty + 44);
    font->SetKerningValues({{{'A', 'V'}, -1.0f}});
    EXPECT_EQ(WriteObjectToBytes(*font).size(), empty + 44 + 8);
}

TEST_F(FontAssetTest, StoredFontSizesAreTruncatedAndOutOfRangeReadsAsZero)
{
    struct Case
    {
        float stored;
        int expected;
    };
    // Converting NaN, an infinity or 1e20 to int is undefined in C++, so such values need a range
    // check before the cast and are expected as 0. The two ordinary values lose their fraction
    // towards zero.
    const Case cases[] = {{12.7f, 12}, {-3.9f, -3}, {std::numeric_limits<float>::quiet_NaN(), 0},
                          {std::numeric_limits<float>::infinity(), 0}, {1e20f, 0}, {-1e20f, 0}};
    Font* font = Produce<Font>();
    font->ResetToDefaults();
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*font);
    // The size is the float after the font data: find it by writing a recognisable size.
    font->SetFontSize(0x4D2);
    const std::vector<uint8_t> marked = WriteObjectToBytes(*font);
    // Equal lengths mean that an offset found in one buffer is valid in the other.
    ASSERT_EQ(bytes.size(), marked.size());
    size_t at = 0;
    while (at < bytes.size() && bytes[at] == marked[at])
        ++at;
    // The first differing byte need not be the first byte of the float. 1234.0f is stored as 00 40
    // 9A 44 in little-endian order, and its leading zero may match the old size, so the offset is
    // rounded down to a multiple of 4.
    at &= ~size_t(3);
    for (const Case& c : cases)
    {
        std::vector<uint8_t> edited = marked;
        std::memcpy(edited.data() + at, &c.stored, 4);
        Font* read = Produce<Font>();
        ReadObjectFromBytes(*read, edited);
        EXPECT_EQ(read->GetFontSize(), c.expected) << c.stored;
    }
}

TEST_F(FontAssetTest, OldLayoutWithoutAUsableTextureUsesScaleOne)
{
    for (bool withTexture : {false, true})
    {
        Font* font = Produce<Font>();
        font->ResetToDefaults();
        font->SetPixelScale(-0.5f);
        font->SetLineSpacing(10.0f);
        font->SetCharacterRects({Record('A', 4.0f)});
        if (withTexture)
            font->SetTexture(PPtr<Texture>(Produce<Texture2D>()));   // width 0
        font->PostLoad(3);
        // The 8 by -8 quad has been replaced by the uv size, 1 by 1, at scale one with the height
        // negated. The advance and line spacing keep the values they were given.
        EXPECT_EQ(font->GetCharacterRects()[0].vert.width, 1.0f);
        EXPECT_EQ(font->GetCharacterRects()[0].vert.height, -1.0f);
        EXPECT_FLOAT_EQ(font->GetCharacterAdvance('A', 0, 0), 4.0f);
        EXPECT_FLOAT_EQ(font->GetLineSpacing(0), 10.0f);
    }
}

// The hook is a plain function pointer and cannot carry state, so the count lives outside the
// test.
int gRefreshes = 0;
void CountRefreshes()
{
    ++gRefreshes;
}

TEST_F(FontAssetTest, LoadingFromAFileLeavesTextMeshesAloneOtherLoadsRefreshThem)
{
    ScopedInstall<FontRebuildHook> hook(gRefreshAllTextMeshes, &CountRefreshes);
    TestFontPlatform platform({}, {});
    struct Case
    {
        bool dynamic;
        int awakeMode;
        int refreshes;
    };
    const Case cases[] = {{false, 3, 0}, {false, 0, 1}, {false, 2, 1}, {true, 3, 0}, {true, 0, 1}};
    for (const Case& c : cases)
    {
        // Cleared before the font is set up, so a refresh caused by a setter would be counted too.
        gRefreshes = 0;
        Font* font = Produce<Font>();
        font->ResetToDefaults();
        font->SetFontNames({"DejaVu Sans"});
        if (c.dynamic)
        {
            font->SetConvertCase(Font::kDynamicFont);
            font->SetFontSize(12);
            font->SetTexture(PPtr<Texture>(Produce<Texture2D>()));
        }
        font->PostLoad(c.awakeMode);
        EXPECT_EQ(gRefreshes, c.refreshes) << c.dynamic << " " << c.awakeMode;
    }
}

TEST_F(FontAssetTest, PowersOfTwoDoNotOverflow)
{
    EXPECT_EQ(NextPowerOfTwoNotBelow(0), 1u);
    EXPECT_EQ(NextPowerOfTwoNotBelow(128), 128u);
    EXPECT_EQ(NextPowerOfTwoNotBelow(129), 256u);
    // (2^31 - 1) * 8 is 2^34 - 8, but the result stops at 2^32. That value needs 64 bits; in 32 it
    // would wrap to 0.
    EXPECT_EQ(NextPowerOfTwoNotBelow(uint64_t(INT32_MAX) * 8), uint64_t(1) << 32);

    TestFontPlatform platform({}, {});
    Font* font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), INT32_MAX);
    EXPECT_EQ(font->GetPacking().areaSize, 256u) << "the area never exceeds the texture";
    const uint16_t text[] = {'A'};
    // Size 0 means the font's own size, here INT32_MAX, so the request must cope with it and still
    // return true.
    EXPECT_TRUE(font->RequestCharactersInTexture(text, 1, 0, 0));
}
} // namespace
