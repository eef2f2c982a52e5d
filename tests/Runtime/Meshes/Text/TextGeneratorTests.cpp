/*
 * Tests the text generator twice over: directly through Populate on a native TextGenerator, and
 * through the script binding functions on a managed object that holds the native pointer. Each
 * test fills a settings box, populates, then reads back sizes, lines, characters, vertices and
 * extents. The fixture gives the font a line height equal to its size, so expected heights can be
 * worked out by hand. The binding test also follows the order the calls need: init, populate,
 * read, dispose.
 */
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Meshes/Text/TextGenerator.h"
#include "Runtime/Meshes/Text/TextGeneratorBindings.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "tests/Runtime/Meshes/Text/TextTestSupport.h"
#include "tests/support/ManagedRaise.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"

namespace textgeneratortest
{
class ManagedTextGenerator : public dorvan::Object
{
    DORVAN_CLASS(ManagedTextGenerator)
public:
    TextGenerator* m_Ptr;
};
DORVAN_DEFINE_CLASS(ManagedTextGenerator, "VornaEngine", "TextGenerator", "Test.Text", dorvan::Object) {}

class FontWrapper : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(FontWrapper)
};
DORVAN_DEFINE_CLASS(FontWrapper, "Test", "TextFontWrapper", "Test.Text", dorvan::Object) {}

namespace
{
// A dynamic font whose line height at size s is s pixels.
class TextGeneratorTest : public TextTest
{
protected:
    void SetUp() override
    {
        // The runtime has to be up before a test creates managed objects or strings.
        dorvan_start_runtime("DORVAN Root Domain");
        TextTest::SetUp();
        // The caps are a global shared with other tests, so they are saved here and put back in
        // TearDown.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.maxTextureSize = 4096;
        m_Font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), 16);
        // Line spacing 16 at font size 16 makes a line of size s exactly s high, which the
        // best-fit numbers rely on.
        m_Font->SetLineSpacing(16.0f);
        m_Font->SetAscent(15.0f);
    }
    void TearDown() override
    {
        gGraphicsCaps = m_SavedCaps;
        TextTest::TearDown();
    }
    // Starts from default settings every time, so assigning a new Box also clears flags set for an
    // earlier case.
    static TextGeneratorSettings Box(float width, float height)
    {
        TextGeneratorSettings settings;
        settings.fontSize = 16;
        settings.extents = Vector2f(width, height);
        return settings;
    }
    Font* m_Font = nullptr;
    GraphicsCaps m_SavedCaps;
    TestFontPlatform m_Platform{{}, {}};
};

// After the start size, the search halves between the bounds and rounds down. With height 25: 40
// fails, 25 fits, then 32, 28 and 26 fail, and the bounds 25 and 26 leave nothing between them.
// The last entry is the size finally laid out, which is why 25 appears twice.
TEST_F(TextGeneratorTest, BestFitSearchesDownToTheLargestSizeThatFits)
{
    TextGenerator generator;
    TextGeneratorSettings settings = Box(1000.0f, 25.0f);
    settings.bestFit = true;
    settings.fontSize = 40;
    settings.minSize = 10;
    settings.maxSize = 40;
    generator.Populate("A", m_Font, settings);
    EXPECT_TRUE(generator.valid);
    EXPECT_EQ(generator.GetTriedSizes(), (std::vector<int>{40, 25, 32, 28, 26, 25}));
    EXPECT_EQ(generator.fontSizeUsedForBestFit, 25);
    ASSERT_EQ(generator.lines.size(), 1u);
    EXPECT_EQ(generator.lines[0].height, 25);

    // Nothing tried fits: the start size, without ever trying the minimum.
    settings.extents.y = 5.0f;
    generator.Populate("A", m_Font, settings);
    // Each failure lowers the upper bound: 25, 17, 13, 11. With bounds 10 and 11 the search ends,
    // so 10 is not tried, and the text is laid out at 40 again.
    EXPECT_EQ(generator.GetTriedSizes(), (std::vector<int>{40, 25, 17, 13, 11, 40}));
    EXPECT_EQ(generator.fontSizeUsedForBestFit, 40);

    settings = Box(10000.0f, 10000.0f);
    settings.fontSize = 5000;
    generator.Populate("A", m_Font, settings);
    EXPECT_EQ(generator.fontSizeUsedForBestFit, 1000) << "sizes stop at 1000";
}

TEST_F(TextGeneratorTest, OverflowAnchorAndPivotPlaceTheText)
{
    TextGenerator generator;
    TextGeneratorSettings settings = Box(100.0f, 50.0f);
    settings.pivot = Vector2f(0.5f, 0.5f);
    generator.Populate("AB", m_Font, settings);
    ASSERT_TRUE(generator.valid);
    // Two letters and one entry for the end of the text. Four vertices for each entry give the 12
    // below.
    ASSERT_EQ(generator.characters.size(), 3u);
    // The pivot is the origin and y points up: the left edge is -0.5 x 100 and the top is 0.5 x
    // 50.
    EXPECT_NEAR(generator.characters[0].cursorPos.x, -50.0f, 1e-3f);
    EXPECT_NEAR(generator.characters[0].cursorPos.y, 25.0f, 1e-3f);
    EXPECT_EQ(generator.vertexCount, 12);
    EXPECT_EQ(generator.vertices.size(), 12u);

    // Wrapping, and none with horizontal overflow.
    const char* words = "AAAA BBBB CCCC DDDD";
    generator.Populate(words, m_Font, Box(60.0f, 500.0f));
    EXPECT_GT(generator.lines.size(), 1u);
    settings = Box(60.0f, 500.0f);
    settings.horizontalOverflow = 1;
    generator.Populate(words, m_Font, settings);
    EXPECT_EQ(generator.lines.size(), 1u);

    // Vertical overflow with updated bounds: the extents are the text's.
    settings = Box(100.0f, 5.0f);
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    generator.Populate("A\nB", m_Font, settings);
    // Two lines of 16, in place of the box height of 5.
    EXPECT_FLOAT_EQ(generator.extents.y, 32.0f);

    // A box lower than one line: a middle-anchored text starts at the top.
    settings = Box(100.0f, 5.0f);
    settings.anchor = 4;
    generator.Populate("A", m_Font, settings);
    EXPECT_NEAR(generator.characters[0].cursorPos.y, 5.0001f, 1e-3f) << "the box's top, not 10 for the middle";

    generator.Populate("A", nullptr, settings);
    EXPECT_FALSE(generator.valid) << "no font: invalid, the arrays kept";
    // Left from the last successful call: "A" and the end entry. Readers have to look at `valid`
    // before using the arrays.
    EXPECT_EQ(generator.characters.size(), 2u);
}

TEST_F(TextGeneratorTest, ManagedCallsPopulateReadBackAndRelease)
{
    auto* self = dorvan::New<ManagedTextGenerator>();
    self->m_Ptr = nullptr;
    EXPECT_EQ(RaisedManagedMessage([&] { TextGenerator_Get_Custom_PropVertexCount(self); }), "GetRef");
    TextGenerator_CUSTOM_Init(self);
    ASSERT_NE(self->m_Ptr, nullptr);
    EXPECT_EQ(TextGenerator_Get_Custom_PropVertexCount(self), 0) << "never populated";

    auto* font = dorvan::New<FontWrapper>();
    // The binding finds the native font through the wrapper's instance ID, so no pointer is handed
    // over.
    font->m_InstanceID = m_Font->GetInstanceID();
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    ScriptingStringPtr text = ScriptingStringNew("Hé");
    EXPECT_TRUE(TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
        self, text, font, &red, 16, 1.0f, 1.0f, 0, false, false, 10, 40, 0, 0, false, 0, 200.0f, 100.0f, 0.0f, 1.0f,
        false));
    EXPECT_EQ(TextGenerator_Get_Custom_PropVertexCount(self), 12);
    // The accented letter is two bytes in UTF-8 but one character here, so the count is 2 plus the
    // end entry.
    EXPECT_EQ(TextGenerator_Get_Custom_PropCharacterCount(self), 3);
    EXPECT_EQ(TextGenerator_Get_Custom_PropLineCount(self), 1);
    EXPECT_EQ(TextGenerator_Get_Custom_PropFontSizeUsedForBestFit(self), 16);
    EXPECT_EQ(self->m_Ptr->vertices[0].color.GetUInt32(), 0xFF0000FFu);
    Rectf extents;
    TextGenerator_CUSTOM_INTERNAL_get_rectExtents(self, &extents);
    EXPECT_NEAR(extents.width, 200.0f, 1e-3f);
    EXPECT_NEAR(extents.height, 100.0f, 1e-3f);
    EXPECT_EQ(RaisedManagedMessage([&] { TextGenerator_CUSTOM_GetLinesInternal(self, nullptr); }),
              "The results list cannot be null");

    // A null font: invalid, counts 0.
    EXPECT_FALSE(TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
        self, text, nullptr, &red, 16, 1.0f, 1.0f, 0, false, false, 10, 40, 0, 0, false, 0, 200.0f, 100.0f, 0.0f,
        1.0f, false));
    // The native arrays outlive a failed call, yet the managed count reads 0 because the generator
    // is invalid.
    EXPECT_EQ(TextGenerator_Get_Custom_PropCharacterCount(self), 0);

    TextGenerator_CUSTOM_Dispose_cpp(self);
    // The cleared pointer is what makes a second release harmless and a later read raise an error.
    EXPECT_EQ(self->m_Ptr, nullptr);
    TextGenerator_CUSTOM_Dispose_cpp(self);   // a second release does nothing
    TextGenerator_CUSTOM_Dispose_cpp(nullptr);
    EXPECT_EQ(RaisedManagedMessage([&] { TextGenerator_Get_Custom_PropLineCount(self); }), "GetRef");
    // Components are clamped to 0..1 before packing: red -1 becomes 00, green 0.5 becomes 80, blue
    // 2 becomes FF, with red in the low byte.
    EXPECT_EQ(ColorRGBAf(-1.0f, 0.5f, 2.0f, 1.0f).ToColorRGBA32().GetUInt32(), 0xFFFF8000u);
}
} // namespace
} // namespace textgeneratortest

namespace textgeneratortest
{
namespace
{
// A size of 0 is reported back as 0, but the layout uses the font's own 16. A ratio computed from
// the 0 itself could put infinities or NaN into the positions, which the loop would catch.
TEST_F(TextGeneratorTest, SizesOfZeroCountAsTheFontsOwnSizeInTheRatio)
{
    TextGenerator generator;
    TextGeneratorSettings settings = Box(500.0f, 500.0f);
    settings.fontSize = 0;
    generator.Populate("AB", m_Font, settings);
    ASSERT_TRUE(generator.valid);
    EXPECT_EQ(generator.fontSizeUsedForBestFit, 0);
    for (const UIVertex& vertex : generator.vertices)
        EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y));
    EXPECT_GT(generator.characters[1].cursorPos.x, generator.characters[0].cursorPos.x) << "laid out at 16";
}
} // namespace
} // namespace textgeneratortest
