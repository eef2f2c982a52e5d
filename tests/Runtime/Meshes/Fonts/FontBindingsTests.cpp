/*
 * Calls the script-facing font functions directly and compares their answers with the native Font.
 * The fixture starts the managed runtime and makes wrappers that carry just an instance ID, from
 * which the functions have to find the native object. One test follows characters of a dynamic
 * font from absent, through a request, to a filled record; the other checks that a destroyed or
 * null font raises a managed exception.
 */
#include "Runtime/Meshes/Fonts/FontBindings.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "tests/Runtime/Meshes/Fonts/FontTestSupport.h"
#include "tests/support/ManagedRaise.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"

namespace fontbindingstest
{
class FontWrapper : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(FontWrapper)
};
DORVAN_DEFINE_CLASS(FontWrapper, "Test", "FontWrapper", "Test.Fonts", dorvan::Object) {}

namespace
{
class FontBindingsTest : public FontTest
{
protected:
    void SetUp() override
    {
        // The runtime has to run before a wrapper, string or array can be created.
        dorvan_start_runtime("DORVAN Root Domain");
        FontTest::SetUp();
    }
    ScriptingObjectPtr WrapperOf(Object& object)
    {
        auto* wrapper = dorvan::New<FontWrapper>();
        // The wrapper refers to the font by ID, not by pointer, so it can outlive the font and the
        // lookup then finds nothing.
        wrapper->m_InstanceID = object.GetInstanceID();
        return wrapper;
    }

    TestFontPlatform m_Platform{{}, {}};
};

TEST_F(FontBindingsTest, ScriptsAskADynamicFontForCharacters)
{
    Font* font = NewDynamicFont(DejaVuPath("DejaVuSans.ttf"), 16, {"Sans"});
    ScriptingObjectPtr self = WrapperOf(*font);
    EXPECT_TRUE(Font_Get_Custom_PropDynamic(self));
    EXPECT_EQ(Font_Get_Custom_PropFontSize(self), 16);
    EXPECT_TRUE(Font_CUSTOM_HasCharacter(self, 0x416)) << "a dynamic font renders any character on demand";
    EXPECT_FALSE(Font_CUSTOM_HasCharacter(self, 10));
    ScriptingArrayPtr names = Font_Get_Custom_PropFontNames(self);
    ASSERT_NE(names, nullptr);
    // The embedded font's family name is placed before the name passed in.
    ASSERT_EQ(ScriptingArrayLength(names), 2u);
    EXPECT_EQ(ScriptingStringToCpp(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetObjectElement(names, 0))),
              "DejaVu Sans");
    EXPECT_EQ(ScriptingStringToCpp(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetObjectElement(names, 1))),
              "Sans");

    // A character the font lacks at that size and style: false, the record as it was.
    ScriptingCharacterInfo info;
    // A fixed byte pattern lets memcmp notice a write to any part of the record, padding included.
    std::memset(&info, 0x5A, sizeof(info));
    const ScriptingCharacterInfo untouched = info;
    EXPECT_FALSE(Font_CUSTOM_GetCharacterInfo(self, 0x416, &info, 20, kStyleBold));
    EXPECT_EQ(std::memcmp(&info, &untouched, sizeof(info)), 0);

    // UTF-8 on the managed side, 16-bit units for the font.
    Font_CUSTOM_RequestCharactersInTexture(self, ScriptingStringNew("a\xD0\x96"), 20, kStyleBold);
    // The bytes D0 96 are the UTF-8 form of U+0416, so the request covered both 'a' and this
    // letter.
    ASSERT_TRUE(Font_CUSTOM_GetCharacterInfo(self, 0x416, &info, 20, kStyleBold));
    Rectf vert, uv;
    bool flipped = true;
    ASSERT_TRUE(font->GetCharacterInfo(0x416, 20, kStyleBold, vert, uv, flipped));
    EXPECT_EQ(info.index, 0x416);
    EXPECT_EQ(std::memcmp(&info.vert, &vert, sizeof(vert)), 0) << "the vertex rectangle goes first";
    EXPECT_EQ(std::memcmp(&info.uv, &uv, sizeof(uv)), 0);
    EXPECT_FLOAT_EQ(info.width, font->GetCharacterAdvance(0x416, 20, kStyleBold));
    EXPECT_GT(info.width, 0.0f);
    EXPECT_EQ(info.size, 20);
    EXPECT_EQ(info.style, kStyleBold);
    EXPECT_EQ(info.flipped, flipped);
    EXPECT_TRUE(Font_CUSTOM_GetCharacterInfo(self, 'a', &info, 20, kStyleBold));

    // A character beyond the 16-bit units, requested as its surrogate pair, is asked for by code point.
    Font_CUSTOM_RequestCharactersInTexture(self, ScriptingStringNew("\xF0\x9F\x98\x80"), 20, 0);
    // The four UTF-8 bytes encode U+1F600, which becomes the pair D83D DE00 in 16-bit units.
    ASSERT_TRUE(Font_CUSTOM_GetCodePointInfo(self, 0x1F600, &info, 20, 0));
    EXPECT_EQ(info.index, 0x1F600);
    EXPECT_GT(info.width, 0.0f);
    EXPECT_TRUE(Font_CUSTOM_GetCodePointInfo(self, 'a', &info, 20, kStyleBold)) << "any code point, a unit's too";
    // The successful calls above filled the record, so the pattern is restored before the
    // failures. 0x1F601 is a valid code point that was not requested; -1 and 0x110000 lie outside
    // Unicode.
    std::memset(&info, 0x5A, sizeof(info));
    for (int32_t codePoint : {0x1F601, -1, 0x110000})
    {
        EXPECT_FALSE(Font_CUSTOM_GetCodePointInfo(self, codePoint, &info, 20, 0)) << std::hex << codePoint;
        EXPECT_EQ(std::memcmp(&info, &untouched, sizeof(info)), 0);
    }
}

TEST_F(FontBindingsTest, CallsOnAMissingFontRaise)
{
    Font* font = NewDynamicFont("", 12, {"Sans"});
    ScriptingObjectPtr self = WrapperOf(*font);
    // A live font without a material gives null and raises nothing, unlike the calls below.
    EXPECT_EQ(Font_Get_Custom_PropMaterial(self), nullptr) << "no material";
    DestroySingleObject(font);
    EXPECT_EQ(RaisedManagedException([&] { Font_Get_Custom_PropFontSize(self); }).first, "NullReferenceException");
    EXPECT_EQ(RaisedManagedException([&] { Font_CUSTOM_HasCharacter(nullptr, 'a'); }).first, "NullReferenceException");
    ScriptingCharacterInfo info;
    // The missing font is noticed first: on a live font the code point -1 would just give false.
    EXPECT_EQ(RaisedManagedException([&] { Font_CUSTOM_GetCodePointInfo(self, -1, &info, 0, 0); }).first,
              "NullReferenceException");
}
} // namespace
} // namespace fontbindingstest
