#include "Runtime/Graphics/GraphicsBindings.h"
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace graphicsbindingstest
{
// Managed side of an engine object for these tests. It adds no state of its own: the link to the
// native object is the inherited m_InstanceID, and a freshly made instance is bound to nothing.
class EngineObjectStandIn : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(EngineObjectStandIn)
};
DORVAN_DEFINE_CLASS(EngineObjectStandIn, "Test", "EngineObjectStandIn", "Test.Graphics", dorvan::Object) {}

namespace
{
// Fixture that adds a running managed runtime and the Sprite class to what the texture fixture
// sets up, plus helpers for making wrapped objects.
class GraphicsBindingsTest : public TextureTest
{
protected:
    void SetUp() override
    {
        dorvan_start_runtime("DORVAN Root Domain");
        TextureTest::SetUp();
        Sprite::RegisterClass();
        InitializeEngineClasses();
    }
    // Only the ID is copied, so the wrapper does not keep the native object alive. After the
    // object is destroyed the wrapper still holds its old ID, which is how the tests get a
    // reference to a dead object.
    ScriptingObjectPtr WrapperOf(const Object& object)
    {
        auto* wrapper = dorvan::New<EngineObjectStandIn>();
        wrapper->m_InstanceID = object.GetInstanceID();
        return wrapper;
    }
    Texture2D* NewTexture(int width, int height)
    {
        Texture2D* texture = Produce<Texture2D>();
        texture->SetName("tex");
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1));
        // Every byte becomes 0xFF, so the texture starts as opaque white and a later write of
        // another colour can be told apart.
        std::memset(texture->GetImageData(), 0xFF, size_t(texture->GetImageSize()));
        return texture;
    }
    // The sprites made so far.
    std::vector<Sprite*> Sprites()
    {
        std::vector<Object*> objects;
        FindObjectsOfClass(Sprite::kClassID, &objects, true);
        std::vector<Sprite*> sprites;
        // The query filters by Sprite's class ID, which is what makes the unchecked downcast
        // valid.
        for (Object* object : objects)
            sprites.push_back(static_cast<Sprite*>(object));
        return sprites;
    }
};

// The class name and message of the managed exception the body raises; empty when it raises none.
template<class Body>
std::pair<std::string, std::string> Raised(Body&& body)
{
    // Only managed throws are caught. Another kind of C++ exception passes through and fails the
    // test instead of being mistaken for a refusal.
    try
    {
        body();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        // Name and message are copied into strings here, so callers can compare them after the
        // exception has been handled.
        dorvan::Exception* exception = thrown.Get();
        return {exception->GetClass()->name, dorvan::ToUtf8(exception->GetMessage())};
    }
    return {};
}
} // namespace

TEST_F(GraphicsBindingsTest, CreateChecksTheTextureAndTheRectangle)
{
    Texture2D* texture = NewTexture(64, 64);
    const Vector2f pivot(0.5f, 0.5f);
    const Vector4f border;
    struct Case
    {
        const char* name;
        Rectf rect;
        bool created;
    };
    // The rectangle must lie wholly inside the 64x64 texture. The two bad rows keep the full size
    // and shift by one, so an edge lands at 1 + 64 = 65.
    const Case cases[] = {
        {"the whole texture", Rectf(0, 0, 64, 64), true},
        {"one pixel too far right", Rectf(1, 0, 64, 64), false},
        {"one pixel too far up", Rectf(0, 1, 64, 64), false},
    };
    for (const Case& c : cases)
    {
        // Sprites from earlier rows stay registered, so each row compares against its own starting
        // count, not against zero.
        const size_t before = Sprites().size();
        const auto raised = Raised([&] {
            Sprite_CUSTOM_INTERNAL_CALL_Create(WrapperOf(*texture), &c.rect, &pivot, 100.0f, 0, 1, &border);
        });
        EXPECT_EQ(Sprites().size(), before + (c.created ? 1 : 0)) << c.name;
        if (c.created)
            EXPECT_TRUE(raised.first.empty()) << c.name;
        else
        {
            EXPECT_EQ(raised.first, "ArgumentException") << c.name;
            // std::to_string prints a float with six decimals, so the second row expects
            // "(1.000000, 0.000000, 64.000000, 64.000000)".
            EXPECT_EQ(raised.second, "Could not create sprite (" + std::to_string(c.rect.x) + ", " +
                                         std::to_string(c.rect.y) + ", 64.000000, 64.000000) from a 64x64 texture.")
                << c.name;
        }
    }
    const Rectf rect(0, 0, 8, 8);
    // A null texture, or a wrapper that was never bound, gives a null result without raising. This
    // differs from the destroyed texture below, whose wrapper still has an ID and does raise.
    EXPECT_EQ(Sprite_CUSTOM_INTERNAL_CALL_Create(nullptr, &rect, &pivot, 100.0f, 0, 1, &border), nullptr);
    EXPECT_EQ(Sprite_CUSTOM_INTERNAL_CALL_Create(dorvan::New<EngineObjectStandIn>(), &rect, &pivot, 100.0f, 0, 1, &border),
              nullptr);
    // A texture whose engine object is gone.
    ScriptingObjectPtr gone = WrapperOf(*texture);
    DestroySingleObject(texture);
    EXPECT_EQ(Raised([&] { Sprite_CUSTOM_INTERNAL_CALL_Create(gone, &rect, &pivot, 100.0f, 0, 1, &border); }).first,
              "NullReferenceException");
}

TEST_F(GraphicsBindingsTest, SpriteQueriesAndDataUtility)
{
    Texture2D* texture = NewTexture(64, 64);
    const Rectf rect(0, 0, 64, 64);
    const Vector2f pivot(0.5f, 0.5f);
    const Vector4f border(4, 6, 8, 10);
    Sprite_CUSTOM_INTERNAL_CALL_Create(WrapperOf(*texture), &rect, &pivot, 100.0f, 0, 1, &border);
    // Fatal on mismatch, because the next line indexes the first sprite.
    ASSERT_EQ(Sprites().size(), 1u);
    ScriptingObjectPtr sprite = WrapperOf(*Sprites()[0]);

    EXPECT_EQ(Sprite_Get_Custom_PropPixelsPerUnit(sprite), 100.0f);
    Rectf got;
    Sprite_CUSTOM_INTERNAL_get_rect(sprite, &got);
    EXPECT_EQ(got.width, 64.0f);
    Vector4f gotBorder;
    Sprite_CUSTOM_INTERNAL_get_border(sprite, &gotBorder);
    EXPECT_EQ(gotBorder, border);
    Vector2f minSize;
    DataUtility_CUSTOM_Internal_GetMinSize(sprite, &minSize);
    // The minimum size is the sum of opposite borders: 4 + 8 = 12 across and 6 + 10 = 16 up.
    EXPECT_EQ(minSize, Vector2f(12, 16));
    EXPECT_EQ(DataUtility_CUSTOM_GetOuterUV(sprite), Vector4f(0, 0, 1, 1));
    Vector2f offset(9, 9);
    // This query and the next must run before the tight packing flag is set below, since both
    // raise once it is.
    Sprite_CUSTOM_Internal_GetTextureRectOffset(sprite, &offset);
    Sprite_CUSTOM_INTERNAL_get_textureRect(sprite, &got);
    // Padding is what the texture rectangle leaves free inside the 64x64 sprite: the offset on the
    // near sides, and 64 minus offset and size on the far sides. An offset of 0 with a width of 64
    // would give 0 on both.
    EXPECT_EQ(DataUtility_CUSTOM_GetPadding(sprite),
              Vector4f(offset.x, offset.y, 64 - (offset.x + got.width), 64 - (offset.y + got.height)));

    EXPECT_EQ(Raised([] { DataUtility_CUSTOM_GetInnerUV(nullptr); }).first, "NullReferenceException");
    EXPECT_EQ(Raised([] { Sprite_Get_Custom_PropPixelsPerUnit(nullptr); }).first, "NullReferenceException");

    // A sprite that is not rectangle-packed has no texture rectangle for scripts: both queries raise and
    // leave the out values alone. (The engine's exception class lives in the engine's assembly, which this
    // test does not load, so only the raise is seen.)
    Sprites()[0]->GetRenderData().settingsRaw |= SpriteRenderData::kPackingModeTight;
    ConsoleCapture console;
    Rectf untouched(7, 7, 7, 7);
    EXPECT_FALSE(Raised([&] { Sprite_CUSTOM_INTERNAL_get_textureRect(sprite, &untouched); }).first.empty());
    EXPECT_EQ(untouched.x, 7.0f);
    Vector2f untouchedOffset(7, 7);
    EXPECT_FALSE(Raised([&] { Sprite_CUSTOM_Internal_GetTextureRectOffset(sprite, &untouchedOffset); }).first.empty());
    EXPECT_EQ(untouchedOffset, Vector2f(7, 7));
}

TEST_F(GraphicsBindingsTest, TexturePixelCallsRefuseUnreadableTextures)
{
    Texture2D* texture = NewTexture(4, 4);
    ScriptingObjectPtr self = WrapperOf(*texture);
    const ColorRGBAf red(1, 0, 0, 1);
    Texture2D_CUSTOM_INTERNAL_CALL_SetPixel(self, 1, 1, &red);
    // 0.375 * 4 = 1.5 is the middle of pixel 1 on both axes, so the red pixel contributes. White
    // has green 1 and red has green 0, so a value below 1 shows that the write arrived.
    EXPECT_LT(Texture2D_CUSTOM_GetPixelBilinear(self, 0.375f, 0.375f).g, 1.0f);
    // Unreadable: the call raises (the engine's exception class lives in the engine's assembly, which
    // this test does not load) and the pixels stay as they were.
    texture->SetIsReadable(false);
    // Native code can still reach the pixels here; the readable flag is what the script calls
    // check. The write attempted next aims at (0, 0), which is still white, so a write that
    // slipped through would change these bytes.
    const std::vector<uint8_t> before(texture->GetImageData(), texture->GetImageData() + texture->GetImageSize());
    EXPECT_FALSE(Raised([&] { Texture2D_CUSTOM_INTERNAL_CALL_SetPixel(self, 0, 0, &red); }).first.empty());
    EXPECT_FALSE(Raised([&] { Texture2D_CUSTOM_EncodeToPNG(self); }).first.empty());
    const Rectf source(0, 0, 4, 4);
    EXPECT_FALSE(Raised([&] { Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(self, &source, 0, 0, false); }).first.empty());
    EXPECT_EQ(std::memcmp(before.data(), texture->GetImageData(), before.size()), 0);
}

TEST_F(GraphicsBindingsTest, EncodedBytesLoadBack)
{
    Texture2D* texture = NewTexture(3, 2);
    ScriptingObjectPtr self = WrapperOf(*texture);
    ScriptingArrayPtr png = Texture2D_CUSTOM_EncodeToPNG(self);
    ASSERT_NE(png, nullptr);
    // A PNG signature alone takes 8 bytes, so a longer array holds more than the header mark.
    EXPECT_GT(ScriptingArrayLength(png), 8u);
    // Starts at 1x1, so a width of 3 afterwards can only come from the decoded image.
    Texture2D* other = NewTexture(1, 1);
    EXPECT_TRUE(Texture2D_CUSTOM_LoadImage(WrapperOf(*other), png));
    EXPECT_EQ(other->GetDataWidth(), 3);
    EXPECT_EQ(Raised([&] { Texture2D_CUSTOM_LoadImage(WrapperOf(*other), nullptr); }).first, "NullReferenceException");
    ASSERT_NE(Texture2D_CUSTOM_EncodeToJPG(self, 80), nullptr);
}
// Counts through the registry, so a texture left behind by a failed creation is noticed even
// though no wrapper points to it.
size_t CountTextures()
{
    std::vector<Object*> objects;
    FindObjectsOfClass(Texture2D::kClassID, &objects, true);
    return objects.size();
}

TEST_F(GraphicsBindingsTest, ScriptMadeTexturesAndTheirRefusals)
{
    auto* made = dorvan::New<EngineObjectStandIn>();
    Texture2D_CUSTOM_Internal_Create(made, 16, 4, kTexFormatARGB32, true, false, 0);
    // Creation binds the wrapper by writing the new texture's ID into it. The registry lookup
    // below depends on that ID.
    ASSERT_NE(made->m_InstanceID, 0);
    EXPECT_EQ(Texture_CUSTOM_Internal_GetWidth(made), 16);
    EXPECT_EQ(Texture_CUSTOM_Internal_GetHeight(made), 4);
    auto* texture = static_cast<Texture2D*>(FindObjectInRegistry(made->m_InstanceID));
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_TRUE(texture->HasMipMap());

    // Initialisation failures leave no texture behind and the managed object unbound.
    struct Case
    {
        const char* name;
        int width, height, format;
    };
    const Case failures[] = {
        {"a side above the cap", 10001, 4, kTexFormatARGB32},
        {"a negative side", 4, -1, kTexFormatARGB32},
        {"an invalid format", 4, 4, 9999},
    };
    for (const Case& c : failures)
    {
        ConsoleCapture console;
        // The texture made above is still registered, so the check is that the count does not
        // change, not that it is zero.
        const size_t before = CountTextures();
        auto* unbound = dorvan::New<EngineObjectStandIn>();
        const auto raised =
            Raised([&] { Texture2D_CUSTOM_Internal_Create(unbound, c.width, c.height, c.format, false, false, 0); });
        // The engine's exception class lives in the engine's assembly, which this test does not load.
        EXPECT_FALSE(raised.first.empty()) << c.name;
        EXPECT_EQ(CountTextures(), before) << c.name;
        EXPECT_EQ(unbound->m_InstanceID, 0) << c.name;
        EXPECT_EQ(Raised([&] { Texture_CUSTOM_Internal_GetWidth(unbound); }).first, "NullReferenceException") << c.name;
    }

    // Resizing outside the range is refused with the texture unchanged.
    const Case resizes[] = {
        {"negative width", -1, 4, 0}, {"negative height", 4, -2, 0}, {"oversized", 10001, 4, 0}, {"fits", 8, 2, 1}};
    // The format field is reused as the expected outcome: 1 marks the row that should succeed, 0 a
    // refusal. That row must stay last, because the refused rows expect the original 16x4 size.
    for (const Case& c : resizes)
    {
        ConsoleCapture console;
        const bool resized = Texture2D_CUSTOM_Internal_ResizeWH(made, c.width, c.height);
        EXPECT_EQ(resized, c.format == 1) << c.name;
        EXPECT_EQ(Texture_CUSTOM_Internal_GetWidth(made), resized ? c.width : 16) << c.name;
        EXPECT_EQ(Texture_CUSTOM_Internal_GetHeight(made), resized ? c.height : 4) << c.name;
    }
    // Resizing by width and height alone keeps the format and the mip maps chosen at creation.
    EXPECT_EQ(texture->GetTextureFormat(), uint32_t(kTexFormatARGB32));
    EXPECT_TRUE(texture->HasMipMap());

    // Applying with make-unreadable closes the pixel calls.
    Texture2D_CUSTOM_Apply(made, true, true);
    EXPECT_FALSE(texture->IsReadable());
    const ColorRGBAf red(1, 0, 0, 1);
    EXPECT_FALSE(Raised([&] { Texture2D_CUSTOM_INTERNAL_CALL_SetPixel(made, 0, 0, &red); }).first.empty());
    // An unreadable texture makes the resize raise, whereas a size out of range only returned
    // false above.
    EXPECT_FALSE(Raised([&] { Texture2D_CUSTOM_Internal_ResizeWH(made, 4, 4); }).first.empty());
}

TEST_F(GraphicsBindingsTest, GetPixelsRefusesOnlyBlocksNoLevelCanHold)
{
    Texture2D* texture = NewTexture(16, 4);
    ScriptingObjectPtr self = WrapperOf(*texture);
    struct Case
    {
        const char* name;
        int x, y, width, height, mipLevel;
        bool refused;
    };
    // The texture has no mip maps. A block of more pixels than the texture, or a negative side, raises
    // before anything is allocated; a smaller block past the level's edge, or one at a mip level the
    // texture lacks, is left to the texture's own report. (The colour array class lives in the engine's
    // assembly, which this test does not load, so no array is made here.)
    const Case cases[] = {
        {"whole level", 0, 0, 16, 4, 0, false},
        {"one column past the edge", 1, 0, 16, 4, 0, false},
        {"negative origin", -1, 0, 2, 2, 0, false},
        {"invalid mip level", 0, 0, 2, 2, 7, false},
        {"wider than the texture, fewer pixels", 0, 0, 17, 1, 0, false},
        {"negative width", 0, 0, -1, 2, 0, true},
        {"one pixel more than the texture", 0, 0, 65, 1, 0, true},
        {"huge block", 0, 0, 100000, 100000, 0, true},
        {"block overflowing int", 1, 1, INT32_MAX, INT32_MAX, 0, true},
    };
    // The limit is 16 * 4 = 64 pixels, so 17x1 passes and 65x1 does not. The last row guards the
    // multiplication: INT32_MAX squared, cut to 32 bits, is 1 and would look like a single pixel,
    // so the product has to be taken in a wider type.
    for (const Case& c : cases)
    {
        const auto raised = Raised([&] { Texture2D_CUSTOM_GetPixels(self, c.x, c.y, c.width, c.height, c.mipLevel); });
        EXPECT_EQ(raised.first, c.refused ? "ArgumentException" : "") << c.name;
    }
    // The pixel count is checked whatever the mip level: level 7 was left to the texture for a 2x2
    // block, but a million pixels there are refused.
    EXPECT_EQ(Raised([&] { Texture2D_CUSTOM_GetPixels(self, 0, 0, 1000, 1000, 7); }).first, "ArgumentException");
}

// The screen read refuses a texture whose pixels scripts may not touch before reading anything.
TEST_F(GraphicsBindingsTest, ReadPixelsRefusesATextureThatIsNotReadable)
{
    Texture2D* texture = NewTexture(16, 4);
    ScriptingObjectPtr self = WrapperOf(*texture);
    // Readability is dropped through the script call here, not by setting the flag on the native
    // object.
    Texture2D_CUSTOM_Apply(self, false, true);
    ASSERT_FALSE(texture->IsReadable());
    const Rectf source(0, 0, 4, 4);
    EXPECT_FALSE(Raised([&] { Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(self, &source, 0, 0, false); }).first.empty());
}

TEST_F(GraphicsBindingsTest, RenderTextureSizeAsStored)
{
    RenderTexture* target = Produce<RenderTexture>();
    // The size is set directly and no creation call is made, so the getters must report the stored
    // values.
    target->SetWidth(320);
    target->SetHeight(200);
    ScriptingObjectPtr self = WrapperOf(*target);
    EXPECT_EQ(RenderTexture_CUSTOM_Internal_GetWidth(self), 320);
    EXPECT_EQ(RenderTexture_CUSTOM_Internal_GetHeight(self), 200);
    // The general texture getter accepts the same wrapper and has to give the render texture's own
    // width.
    EXPECT_EQ(Texture_CUSTOM_Internal_GetWidth(self), 320);
    EXPECT_EQ(Raised([] { RenderTexture_CUSTOM_Internal_GetWidth(nullptr); }).first, "NullReferenceException");
}
} // namespace graphicsbindingstest
