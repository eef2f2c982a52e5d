// The pure rules of GUI style drawing: which state shows, where image and text go, the wrap width and
// the rectangle offsets.

#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Choosing a state depends on which states have a background, so the fixture registers the texture
// class and produces a real texture for them to point at.
class GUIStyleTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterAllClasses();
        Texture2D::AddToClassRegistry();
        InitializeEngineClasses();
        background = PPtr<Texture2D>(Produce<Texture2D>());
    }
    PPtr<Texture2D> background;
};

// Compares the four parts separately within float tolerance, so a failure names the part that is
// off, and what names the case.
void ExpectRect(const Rectf& actual, const Rectf& expected, const std::string& what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.width, expected.width) << what;
    EXPECT_FLOAT_EQ(actual.height, expected.height) << what;
}

TEST_F(GUIStyleTest, StateChoice)
{
    // Each state named by its text colour's red value; which have a background varies by case.
    GUIStyle style;
    // This order is shared by the names below and by the letters of the background strings, so the
    // three must change together.
    GUIStyleState* states[8] = {&style.m_Normal, &style.m_Hover,   &style.m_Active,   &style.m_Focused,
                                &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused};
    const char* names[8] = {"normal", "hover", "active", "focused", "on normal", "on hover", "on active", "on focused"};
    for (int i = 0; i < 8; ++i)
        states[i]->m_TextColor = ColorRGBAf(float(i), 0, 0, 1);
    // The red value is the state's index, so the colour of the chosen state leads back to its
    // name. For example, red 5 gives "on hover".
    auto name = [&](const GUIStyleState& state) { return std::string(names[int(state.m_TextColor.r)]); };
    struct Case
    {
        const char* backgrounds;  // one letter per state: x has a background
        // The same order as the parameters of ChooseState. Disabled beats the rest, active counts
        // only together with hover, and a state without a background gives way to another one:
        // with "xx......" a focused control shows hover.
        bool hover, active, on, focused, enabled;
        const char* expected;
    } cases[] = {
        {"xxxxxxxx", true, false, false, false, true, "hover"},
        {"x.xxxxxx", true, false, false, false, true, "normal"},  // hover without background
        {"xx.xxxxx", true, true, false, false, true, "hover"},   // active without background
        {"xxxxxxxx", true, true, false, false, true, "active"},
        {"xxxxxxxx", false, true, false, false, true, "normal"},  // active needs hover
        {"xx.x....", false, false, false, true, true, "focused"},
        {"xx......", false, false, false, true, true, "hover"},   // focus falls back to hover's background
        {"xxxxxxxx", true, true, false, false, false, "normal"},  // disabled
        {"xxxxxxxx", true, false, true, false, true, "on hover"},
        {"xxxxxxxx", true, false, true, false, false, "on normal"},
        {"x...x...", true, false, true, false, true, "on normal"},
        {"x.......", true, false, true, false, true, "normal"},  // on normal without background
        {"xxxxx.xx", false, false, true, true, true, "on focused"},
    };
    for (const Case& c : cases)
    {
        // Sets the eight backgrounds afresh for each row, so that nothing is left from the row
        // before.
        for (int i = 0; i < 8; ++i)
            states[i]->m_Background = c.backgrounds[i] == 'x' ? background : PPtr<Texture2D>();
        EXPECT_EQ(name(style.ChooseState(c.hover, c.active, c.on, c.focused, c.enabled)), c.expected)
            << c.backgrounds << " hover " << c.hover << " active " << c.active << " on " << c.on << " focused "
            << c.focused << " enabled " << c.enabled;
    }
}

TEST_F(GUIStyleTest, ContentPlacement)
{
    GUIStyle style;
    // Image left in a box too narrow for both: the image is scaled, keeping its aspect, and the text
    // follows after a 1-pixel gap; anchor 4 centres the whole.
    style.m_Alignment = 4;
    // The text keeps its 20 pixels, which leaves 40 of the 60 for the 64 wide image. It is scaled
    // by 0.625 to 40 by 20 and centred at y 20 + (40 - 20) / 2 = 30. The text starts at 10 + 40 +
    // 1 = 51 and is centred on the image at 30 + 3 = 33. The total of 60 does not count the gap.
    GUIContentPlacement left = style.PlaceContent(Rectf(10, 20, 60, 40), Vector2f(64, 32), Vector2f(20, 14));
    ExpectRect(left.image, Rectf(10, 30, 40, 20), "scaled image");
    ExpectRect(left.text, Rectf(51, 33, 20, 14), "text after the gap");
    EXPECT_EQ(left.total, Vector2f(60, 20));

    style.m_Alignment = 0;
    style.m_ContentOffset = Vector2f(2, 3);
    // An image size of zero means no image: no gap is left, and the text goes to (10, 20) moved by
    // the offset (2, 3).
    GUIContentPlacement textOnly = style.PlaceContent(Rectf(10, 20, 60, 40), Vector2f(0, 0), Vector2f(20, 14));
    ExpectRect(textOnly.text, Rectf(12, 23, 20, 14), "no image: the text at the corner plus the offset");
    ExpectRect(textOnly.image, Rectf(0, 0, 0, 0), "no image");

    // Taken back to zero, or it would shift the placements that follow.
    style.m_ContentOffset = Vector2f(0, 0);
    style.m_ImagePosition = kImageAbove;
    style.m_Alignment = 8;
    // The block is as wide as the wider part and as high as both, 50 by 30. Anchor 8 puts it at
    // (50, 70). The image is centred over the text at 50 + (50 - 30) / 2 = 60, and the text
    // follows 20 lower at 90.
    GUIContentPlacement above = style.PlaceContent(Rectf(0, 0, 100, 100), Vector2f(30, 20), Vector2f(50, 10));
    EXPECT_EQ(above.total, Vector2f(50, 30));
    ExpectRect(above.image, Rectf(60, 70, 30, 20), "image centred above the text, lower right");
    ExpectRect(above.text, Rectf(50, 90, 50, 10), "text below");

    style.m_ImagePosition = kImageOnly;
    style.m_Alignment = 0;
    // The box is 16 wide, so the 32 by 32 image is halved. The height of 100 does not stretch it,
    // because the aspect is kept.
    GUIContentPlacement only = style.PlaceContent(Rectf(0, 0, 16, 100), Vector2f(32, 32), Vector2f(50, 10));
    ExpectRect(only.image, Rectf(0, 0, 16, 16), "image only shrinks to fit");
    ExpectRect(only.text, Rectf(0, 0, 0, 0), "no text");

    style.m_ImagePosition = kTextOnly;
    // Valid anchors run from 0 to 8. A larger value must not index or compute its way out of the
    // box.
    style.m_Alignment = 12;
    GUIContentPlacement outside = style.PlaceContent(Rectf(5, 5, 100, 100), Vector2f(32, 32), Vector2f(50, 10));
    ExpectRect(outside.text, Rectf(5, 5, 50, 10), "anchors beyond 8 place at the start");
}

TEST_F(GUIStyleTest, WrapWidthAndOffsets)
{
    GUIStyle style;
    // A wrap width of 0 stands for text that is not wrapped.
    EXPECT_EQ(style.GetWrapWidth(Rectf(0, 0, 100, 20), Vector2f(40, 40), true), 0.0f) << "no word wrap";
    style.m_WordWrap = true;
    // The image is limited by the height of 20 and becomes 20 by 20, which leaves 100 - 20 = 80
    // for the text. With the last argument false, the image takes no room and the full 100
    // remains.
    EXPECT_EQ(style.GetWrapWidth(Rectf(0, 0, 100, 20), Vector2f(40, 40), true), 80.0f) << "image scaled to 20";
    EXPECT_EQ(style.GetWrapWidth(Rectf(0, 0, 100, 20), Vector2f(40, 40), false), 100.0f);

    RectOffset offset{2, 3, 4, 5};
    const Rectf removed = offset.Remove(Rectf(0, 0, 100, 50));
    ExpectRect(removed, Rectf(2, 4, 95, 41), "Remove");
    ExpectRect(offset.Add(removed), Rectf(0, 0, 100, 50), "Add undoes Remove");
    EXPECT_EQ(offset.GetHorizontal(), 5);
    EXPECT_EQ(offset.GetVertical(), 9);
    // Halves go up, also below zero. std::round would give -1 for -0.5 and so shift rectangles
    // with negative positions differently.
    EXPECT_EQ(GUIRound(14.5f), 15.0f);
    EXPECT_EQ(GUIRound(-0.5f), 0.0f);
}
// Stores a style through its own Transfer and returns the bytes. The parameter is not const
// because the same Transfer also reads into a style.
DynamicArray<uint8_t> WriteStyle(GUIStyle& style)
{
    DynamicArray<uint8_t> bytes;
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer writer;
    writer.Init(0).InitWrite(cacher);
    style.Transfer(writer);
    // Finishes the cached writer before the bytes are handed out, so that the size and content
    // cover the whole record.
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return bytes;
}

TEST_F(GUIStyleTest, TheStoredRecordReadsBackByteForByte)
{
    GUIStyle empty;
    EXPECT_EQ(WriteStyle(empty).Size(), 312u) << "an empty name";

    GUIStyle style;
    // Values of several kinds spread over the record: string, object reference, colour, integers,
    // flags and floats. A field that is skipped or read out of order would shift or lose one of
    // them.
    style.m_Name = "box";
    style.m_Hover.m_Background = background;
    style.m_OnActive.m_TextColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1);
    style.m_Padding = RectOffset{1, 2, 3, 4};
    style.m_Alignment = 4;
    style.m_WordWrap = true;
    style.m_RichText = false;
    style.m_ImagePosition = kImageAbove;
    style.m_ContentOffset = Vector2f(2, -3);
    style.m_FixedHeight = 22;
    style.m_StretchHeight = true;
    DynamicArray<uint8_t> bytes = WriteStyle(style);
    EXPECT_EQ(bytes.Size(), 312u + 4u) << "three name bytes, aligned";

    GUIStyle copy;
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.Size());
    copy.Transfer(reader);
    reader.GetCachedReader().End();
    EXPECT_EQ(copy.m_Name, "box");
    EXPECT_EQ(copy.m_Hover.m_Background, background);
    EXPECT_EQ(copy.m_OnActive.m_TextColor.b, 0.75f);
    EXPECT_EQ(copy.m_Padding.bottom, 4);
    EXPECT_EQ(copy.m_ContentOffset, Vector2f(2, -3));
    EXPECT_TRUE(copy.m_StretchHeight);
    // Writing the copy again also covers the fields not compared above, such as the alignment and
    // the word wrap flag.
    DynamicArray<uint8_t> again = WriteStyle(copy);
    // Asserted before the comparison, since memcmp reads the same number of bytes from both
    // buffers.
    ASSERT_EQ(again.Size(), bytes.Size());
    EXPECT_EQ(std::memcmp(again.Data(), bytes.Data(), bytes.Size()), 0);
}
}  // namespace
