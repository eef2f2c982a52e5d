/*
 * Checks the geometry, texture coordinates and frame stepping of single widgets, without running
 * scene frames. Each test attaches components to a bare object, sets properties or fields
 * directly, then calls OnUpdate, OnFill, Update or Advance by hand and reads the result. Texture
 * widgets and plain sprites work out a draw region and a drawing rectangle, from which the filled
 * corners follow. The two animators only choose a frame: one leaves it as the plain sprite's
 * pending sprite, the other sets a sprite name on its atlas widget.
 */
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/Kit/UI/UIPlainSprite.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteFlipbook.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Kiru::BufferList;
using Kiru::UIPlainSprite;
using Kiru::UIPlainSpriteAnimation;
using Kiru::UISpriteBase;
using Kiru::UISpriteFlipbook;
using Kiru::UITextureWidget;
using VornaEngine::Color32;
using VornaEngine::Rect;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

class SpriteWidgetTypesTest : public kittest::KitSceneTest
{
protected:
    void RegisterFixtureClasses() override
    {
        KitSceneTest::RegisterFixtureClasses();
        RegisterShaderClasses();
    }
    VornaEngine::Texture2D* Texture(int32_t width, int32_t height)
    {
        auto* texture = dorvan::New<VornaEngine::Texture2D>();
        texture->Ctor(width, height);
        return texture;
    }
    // An engine sprite of the rectangle; with a trim, only textureRect (offset inside rect) is stored.
    VornaEngine::Sprite* EngineSprite(VornaEngine::Texture2D* texture, Rect rect, Rect trimmed = Rect(0, 0, 0, 0))
    {
        VornaEngine::Sprite* sprite = VornaEngine::Sprite::Create(texture, rect, Vector2(0.5f, 0.5f));
        // A trim of width 0, the default, means untrimmed. The render data lives in the native
        // sprite, so it is reached through the managed wrapper.
        if (trimmed.width > 0)
        {
            ::Sprite& native = ScriptingObjectToObjectOrThrow<::Sprite>(static_cast<DorvanObject*>(sprite));
            native.GetRenderData().textureRect = Rectf(trimmed.x, trimmed.y, trimmed.width, trimmed.height);
            // The offset is relative to the sprite's rectangle, not to the texture: a trim at x =
            // 10 in a rectangle at x = 20 would store -10, and one at x = 10 in a rectangle at 0
            // stores 10.
            native.GetRenderData().textureRectOffset = Vector2f(trimmed.x - rect.x, trimmed.y - rect.y);
        }
        return sprite;
    }
    // Fills three fresh buffers and copies out just the texture coordinates. An empty result means
    // that the widget drew nothing.
    std::vector<Vector2> FillUVs(UISpriteBase* widget)
    {
        auto* v = BufferList<Vector3>::New();
        auto* u = BufferList<Vector2>::New();
        auto* c = BufferList<Color32>::New();
        // No panel pass runs in these tests, so the final alpha is set by hand.
        widget->finalAlpha = 1.0f;
        widget->OnFill(v, u, c);
        std::vector<Vector2> out;
        for (int32_t i = 0; i < u->count; ++i)
            out.push_back(u->Get(i));
        return out;
    }
};

TEST_F(SpriteWidgetTypesTest, TextureWidgetsDrawTheirTextureRegion)
{
    UITextureWidget* w = Attach<UITextureWidget>(Make("photo"));
    w->SetDimensions(202, 100);
    EXPECT_TRUE(FillUVs(w).empty()) << "no texture";
    w->SetMainTexture(Texture(101, 50));
    // The width of 101 is padded to an even 102. The widget is 202 wide, a scale of 202 / 101 = 2,
    // so the padding takes 2 units and the right edge is 101 - 2 = 99. The height of 50 is even
    // and needs none.
    EXPECT_EQ(w->GetDrawingDimensions(), Vector4(-101, -50, 99, 50)) << "the odd column scaled by 2";
    w->SetFlip(UISpriteBase::Flip::Horizontal);
    // Flipping moves the padding to the other side, so the left edge becomes -101 + 2 = -99.
    EXPECT_EQ(w->GetDrawingDimensions(), Vector4(-99, -50, 101, 50));
    w->SetFlip(UISpriteBase::Flip::None);

    // The region is x, y, width, height in texture coordinates: starting at 0.5 with width 0.5 it
    // ends at 1. Corners 0 and 2 are opposite each other.
    w->SetTextureRegion(Rect(0.5f, 0, 0.5f, 1));
    const std::vector<Vector2> uv = FillUVs(w);
    ASSERT_EQ(uv.size(), 4u);
    EXPECT_EQ(uv[0], Vector2(0.5f, 0));
    EXPECT_EQ(uv[2], Vector2(1, 1));

    // Letterboxed: a 2:1 texture in a square widget.
    w->SetMainTexture(Texture(512, 256));
    w->SetDimensions(100, 100);
    w->SetKeepAspect(true);
    w->OnUpdate();
    // At full width a 2:1 image fills half the height of a square, which leaves a quarter free
    // above and below: 0.25 to 0.75. OnUpdate has to run first, since it computes the region.
    EXPECT_EQ(w->GetDrawRegion(), Vector4(0, 0.25f, 1, 0.75f));
    w->SetMainTexture(Texture(256, 512));
    w->OnUpdate();
    EXPECT_EQ(w->GetDrawRegion(), Vector4(0.25f, 0, 0.75f, 1));

    w->SetKeepAspect(false);
    w->SetMainTexture(Texture(75, 33));
    w->MakePixelPerfect();
    // Odd sizes go up to the next even number: 75 becomes 76 and 33 becomes 34.
    EXPECT_EQ(w->GetWidth(), 76);
    EXPECT_EQ(w->GetHeight(), 34);
}

TEST_F(SpriteWidgetTypesTest, TextureWidgetMaterialAndShaderExcludeEachOther)
{
    UITextureWidget* w = Attach<UITextureWidget>(Make("w"));
    // A bare native shader without any text is enough, because the test only compares which object
    // the widget holds.
    auto* shader = dorvan::Cast<VornaEngine::Shader>(
        static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(Produce<::Shader>())));
    w->SetShader(shader);
    EXPECT_EQ(w->GetShader(), shader);
    auto* material = dorvan::Cast<VornaEngine::Material>(
        static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(Produce<::Material>())));
    w->SetMaterial(material);
    EXPECT_EQ(w->m_Shader, nullptr) << "a material clears the shader";
    w->SetShader(shader);
    EXPECT_EQ(w->GetMaterial(), nullptr) << "a shader clears the material";

    // Without a draw call of its own, a new texture refills the widget and forgets the colour rule.
    w->premultipliedCache = 0;
    // Both values start as the opposite of what the setter must leave behind.
    w->m_Changed = false;
    w->SetMainTexture(Texture(4, 4));
    EXPECT_TRUE(w->m_Changed);
    EXPECT_EQ(w->premultipliedCache, -1);
}

TEST_F(SpriteWidgetTypesTest, EngineSpritesLandWhereTheirUntrimmedImageWould)
{
    VornaEngine::Texture2D* texture = Texture(128, 64);
    UIPlainSprite* w = Attach<UIPlainSprite>(Make("plain"));
    w->SetDimensions(200, 100);
    w->SetSprite2D(EngineSprite(texture, Rect(0, 0, 100, 50)));
    EXPECT_EQ(w->GetDrawingDimensions(), Vector4(-100, -50, 100, 50));

    // Trimmed: 10 pixels off the left of a 100 x 50 sprite; flipped, they come off the right.
    w->SetSprite2D(EngineSprite(texture, Rect(0, 0, 100, 50), Rect(10, 0, 90, 50)));
    // The widget shows 100 pixels over 200 units, so the 10 trimmed pixels take 20 units and the
    // left edge moves from -100 to -80. Flipped, the right edge moves from 100 to 80 instead.
    EXPECT_EQ(w->GetDrawingDimensions(), Vector4(-80, -50, 100, 50));
    w->SetFlip(UISpriteBase::Flip::Horizontal);
    EXPECT_EQ(w->GetDrawingDimensions(), Vector4(-100, -50, 80, 50));
    w->SetFlip(UISpriteBase::Flip::None);
    const std::vector<Vector2> uv = FillUVs(w);
    ASSERT_EQ(uv.size(), 4u);
    EXPECT_EQ(uv[0], Vector2(10.0f / 128.0f, 0)) << "the stored pixels";
    EXPECT_EQ(uv[2], Vector2(100.0f / 128.0f, 50.0f / 64.0f));

    // Kept aspect: a 2:1 sprite in a square widget.
    w->SetSprite2D(EngineSprite(texture, Rect(0, 0, 100, 50)));
    w->SetDimensions(100, 100);
    // Set as a plain field, so nothing is recomputed until OnUpdate runs.
    w->m_FixedAspect = true;
    w->OnUpdate();
    EXPECT_EQ(w->GetDrawRegion(), Vector4(0, 0.25f, 1, 0.75f));
    w->m_FixedAspect = false;

    w->SetSprite2D(EngineSprite(texture, Rect(0, 0, 33, 20)));
    w->MakePixelPerfect();
    // The odd 33 is raised to 34, while 20 is even already and stays.
    EXPECT_EQ(w->GetWidth(), 34);
    EXPECT_EQ(w->GetHeight(), 20);

    // A pending sprite is taken at the next update, and dropped by a direct change.
    VornaEngine::Sprite* pending = EngineSprite(texture, Rect(0, 0, 8, 8));
    w->nextSprite = pending;
    w->OnUpdate();
    EXPECT_EQ(w->GetSprite2D(), pending);
    EXPECT_EQ(w->nextSprite, nullptr);
    w->nextSprite = EngineSprite(texture, Rect(0, 0, 4, 4));
    // This sprite is the current one, so the setter leaves the pending sprite alone. The different
    // sprite set next does clear it.
    w->SetSprite2D(pending);
    EXPECT_NE(w->nextSprite, nullptr) << "the same sprite changes nothing";
    w->SetSprite2D(EngineSprite(texture, Rect(0, 0, 2, 2)));
    EXPECT_EQ(w->nextSprite, nullptr);
}

TEST_F(SpriteWidgetTypesTest, FrameAnimationStepsOneFramePerDueTime)
{
    VornaEngine::Texture2D* texture = Texture(64, 64);
    VornaEngine::GameObject* go = Make("animated");
    UIPlainSprite* plain = Attach<UIPlainSprite>(go);
    UIPlainSpriteAnimation* anim = Attach<UIPlainSpriteAnimation>(go);
    auto* frames = dorvan::NewArrayOf<VornaEngine::Sprite*>(3);
    for (int i = 0; i < 3; ++i)
        frames->Data()[i] = EngineSprite(texture, Rect(static_cast<float>(i * 8), 0, 8, 8));
    anim->frames = frames;
    // A negative rate plays backwards. Play itself does not step; it only shows the current frame,
    // 0.
    anim->framesPerSecond = -10;
    anim->Play();
    EXPECT_EQ(plain->nextSprite, frames->Data()[0]);

    // Puts the due time one second into the past, so a single Update is sure to find a frame due
    // without any waiting.
    auto step = [&]() {
        anim->nextFrameTime = VornaEngine::Time::GetUnscaledTime() - 1.0f;
        anim->Update();
        return anim->frameIndex;
    };
    // Going back from frame 0 wraps round to the last of the three, index 2.
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(plain->nextSprite, frames->Data()[2]);
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(step(), 0);
    // Called without step, so the due time that the last Update set, a tenth of a second ahead at
    // this rate, still holds.
    anim->Update();
    EXPECT_EQ(anim->frameIndex, 0) << "not yet due";
    anim->Rewind();
    // With a negative rate the start of the animation is its last frame.
    EXPECT_EQ(anim->frameIndex, 2);

    // Not looping: past the last frame it stops; Play starts over.
    anim->framesPerSecond = 10;
    anim->loop = false;
    // The step after index 2 would be 3, past the end, so the index stays at 2 and playing stops.
    EXPECT_EQ(step(), 2);
    EXPECT_FALSE(anim->GetIsPlaying());
    anim->Play();
    EXPECT_TRUE(anim->GetIsPlaying());
    EXPECT_EQ(anim->frameIndex, 0);

    anim->framesPerSecond = 0;
    EXPECT_EQ(step(), 0) << "a rate of 0 stands still";

    // Frames swapped for a shorter array under a later index: a managed error, not a read past the end.
    anim->frameIndex = 2;
    anim->frames = dorvan::NewArrayOf<VornaEngine::Sprite*>(1);
    EXPECT_ANY_THROW(anim->Play());
}

TEST_F(SpriteWidgetTypesTest, FlipbooksPlayPrefixedSpritesInNameOrder)
{
    UISpriteFlipbook* book = nullptr;
    Kiru::UISpriteWidget* sprite = nullptr;
    {
        VornaEngine::GameObject* go = Make("walker");
        sprite = Attach<Kiru::UISpriteWidget>(go);
        Kiru::UISpriteAtlas* atlas = Attach<Kiru::UISpriteAtlas>(Make("atlas"));
        // The names are added out of order and include one without the prefix, so both sorting and
        // filtering are tested.
        for (const char* name : {"walk10", "idle", "walk2", "walk1"})
        {
            Kiru::UISpriteInfo* info = Kiru::UISpriteInfo::New();
            info->name = dorvan::NewStringUtf8(name);
            info->SetRect(0, 0, 4, 4);
            atlas->sprites->Add(info);
        }
        sprite->SetAtlas(atlas);
        book = Attach<UISpriteFlipbook>(go);
        book->pixelPerfect = false;
    }
    book->SetPrefix(dorvan::NewStringUtf8("walk"));
    ASSERT_EQ(book->GetFrameCount(), 3);
    std::vector<std::string> names;
    for (int32_t i = 0; i < book->GetFrameCount(); ++i)
        names.push_back(dorvan::ToUtf8(book->frameNames->Get(i)));
    // The order is by character, not by number: walk10 comes before walk2 because 1 sorts before
    // 2.
    EXPECT_EQ(names, (std::vector<std::string>{"walk1", "walk10", "walk2"}));

    book->frameRate = 10;
    book->Advance(0.25f);
    EXPECT_EQ(book->frameIndex, 1);
    // At 10 frames a second a step costs 0.1, so 0.25 - 0.1 leaves 0.15. The next call gives 0.15
    // + 0.25 - 0.1 = 0.3: time left over is kept, not spent on further steps.
    EXPECT_NEAR(book->elapsed, 0.15f, 1e-5f);
    EXPECT_EQ(dorvan::ToUtf8(sprite->GetSpriteName()), "walk10");
    book->Advance(0.25f);
    EXPECT_EQ(book->frameIndex, 2);
    EXPECT_NEAR(book->elapsed, 0.3f, 1e-5f) << "never more than one step per update";

    book->loop = false;
    book->Advance(0.25f);
    // The index has already wrapped to 0 when playing stops, but the sprite name is not updated,
    // so the widget keeps showing walk2.
    EXPECT_EQ(book->frameIndex, 0);
    EXPECT_FALSE(book->GetIsPlaying());
    EXPECT_EQ(dorvan::ToUtf8(sprite->GetSpriteName()), "walk2") << "stops on the last frame";

    book->Restart();
    EXPECT_TRUE(book->GetIsPlaying());
    EXPECT_EQ(dorvan::ToUtf8(sprite->GetSpriteName()), "walk1");

    // The extra name is a marker: a rebuild of the list would drop it and bring the count back to
    // 3.
    book->frameNames->Add(dorvan::NewStringUtf8("extra"));
    book->SetPrefix(dorvan::NewStringUtf8("walk"));
    EXPECT_EQ(book->GetFrameCount(), 4) << "the same prefix does not rebuild";
    book->SetPrefix(dorvan::NewStringUtf8("idle"));
    EXPECT_EQ(book->GetFrameCount(), 1);
    book->Advance(1.0f);
    EXPECT_EQ(book->frameIndex, 0) << "a single frame never animates";
}
}  // namespace
