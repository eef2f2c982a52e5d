/*
 * Checks sprite atlases on their own and as the source for sprite widgets, bitmap fonts, font
 * symbols and labels. SpriteAtlasTest sets a recording graphics device and builds atlases, sprite
 * entries and materials in memory; SpriteWidgetTest and FontAtlasTest derive from it and add an
 * atlas filled with sprites chosen for their sizes, borders and padding. The tests often write
 * lists and fields directly and then ask through the getters, so much of what they pin down is
 * when a cached answer is kept and when it is dropped. Materials need the device, so a derived
 * SetUp calls its base before it builds an atlas.
 */
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Kit/Text/UIFont.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "tests/Scripts/Kit/KitTestScene.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Kiru::BufferList;
using Kiru::UISpriteAtlas;
using Kiru::UISpriteBase;
using Kiru::UISpriteInfo;
using Kiru::UISpriteWidget;
using VornaEngine::Color32;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

dorvan::String* AtlasText(const char* text)
{
    return dorvan::NewStringUtf8(text);
}

// Keeps the list order, so comparing the result with a vector checks the order of the matches as
// well as their names.
std::vector<std::string> AtlasNames(BufferList<dorvan::String*>* names)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < names->count; ++i)
        out.push_back(dorvan::ToUtf8(names->Get(i)));
    return out;
}

// What the post-fill callback saw, and the edit it made.
struct PostFillSeen
{
    Kiru::UIElement* widget = nullptr;
    int32_t offset = -1;
    int32_t count = 0;
};

// The callback is bound as a plain function and has no object to write to, so its record lives in
// a function-local static. It outlasts a test and holds the latest call only.
PostFillSeen& AtlasPostFill()
{
    static PostFillSeen seen;
    return seen;
}

// The offset is the index of the first vertex the fill appended, while the count is the buffer's
// total at that moment. Data() reaches the buffer's own storage, so the z of 7 stays visible to
// whoever owns the buffer. At least one vertex must have been appended, or the write would land
// past the count.
void AtlasOnPostFill(Kiru::UIElement* widget, int32_t offset, BufferList<Vector3>* verts, BufferList<Vector2>*,
                     BufferList<Color32>*)
{
    AtlasPostFill() = PostFillSeen{widget, offset, verts->count};
    verts->items->Data()[offset].z = 7.0f;
}

class SpriteAtlasTest : public kittest::KitSceneTest
{
protected:
    void RegisterFixtureClasses() override
    {
        // The base classes are registered first; the shader classes must be there before
        // MakeMaterial produces a Shader or a Material.
        KitSceneTest::RegisterFixtureClasses();
        RegisterShaderClasses();
    }
    // Shaders are built for a device.
    void SetUp() override
    {
        KitSceneTest::SetUp();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The scene is torn down while the device is still set. The global pointer is cleared
        // afterwards, because m_Device is a member and dies with the fixture.
        KitSceneTest::TearDown();
        SetGfxDevice(nullptr);
    }
    UISpriteAtlas* Atlas(const char* name)
    {
        return Attach<UISpriteAtlas>(Make(name));
    }
    // Appends straight to the sprite list, past any method of the atlas, so the atlas is not told
    // of the new entry. The lookup test depends on that to provoke a stale index. The rectangle is
    // in texture pixels with y counted from the top.
    UISpriteInfo* AddSprite(UISpriteAtlas* atlas, const char* name, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        UISpriteInfo* info = UISpriteInfo::New();
        info->name = AtlasText(name);
        info->SetRect(x, y, w, h);
        atlas->sprites->Add(info);
        return info;
    }
    // A material of a shader with the name, holding a texture of the size.
    VornaEngine::Material* MakeMaterial(const char* shaderName, int32_t width, int32_t height)
    {
        ::Shader* shader = Produce<::Shader>();
        // The shader's name is the part the premultiplied and packed answers depend on; the pass
        // can stay empty because these tests only read properties of the material.
        const std::string text = std::string("Shader \"") + shaderName + "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { } } }";
        shader->Parse(text.c_str(), text.size());
        ::Material* material = Produce<::Material>();
        material->SetShader(shader);
        // Atlases take the managed material, so the native one is reached through its scripting
        // wrapper, created here on first request.
        auto* managed = dorvan::Cast<VornaEngine::Material>(
            static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(material)));
        auto* texture = dorvan::New<VornaEngine::Texture2D>();
        texture->Ctor(width, height);
        managed->SetMainTexture(texture);
        return managed;
    }

private:
    RecordingGfxDevice m_Device;
};

// Atlas a has no sprites and no material of its own, so each answer it gives while it points at b
// must have come through the replacement. The later steps reuse the same three atlases, and each
// depends on the links the previous one left.
TEST_F(SpriteAtlasTest, ReplacementsAnswerAndNeverCloseACycle)
{
    UISpriteAtlas* a = Atlas("a");
    UISpriteAtlas* b = Atlas("b");
    UISpriteAtlas* c = Atlas("c");
    AddSprite(b, "only in b", 0, 0, 4, 4);
    b->SetMaterial(MakeMaterial("Kit/Premultiplied Colored", 64, 32));
    // A first material leaves the cached premultiplied answer at false. Writing -1 marks it as not
    // yet worked out, so the next query tests the shader's name and the true expected below can
    // come about.
    b->premultipliedState = -1;
    b->SetPixelSize(2);

    a->SetReplacement(b);
    EXPECT_NE(a->GetSprite(AtlasText("only in b")), nullptr);
    ASSERT_NE(a->GetTexture(), nullptr);
    EXPECT_EQ(a->GetTexture()->get_width(), 64);
    EXPECT_EQ(a->GetPixelSize(), 2.0f);
    EXPECT_TRUE(a->GetPremultipliedAlpha());
    // The link runs from a to b, yet the question is asked with b first: the relation holds
    // whichever end is named first.
    EXPECT_TRUE(UISpriteAtlas::AreRelated(b, a));
    EXPECT_FALSE(UISpriteAtlas::AreRelated(a, c));

    // Two atlases never point at each other.
    b->SetReplacement(a);
    // Pointing b at a while a points at b drops the older link instead of refusing the new one.
    // The same happens the other way round just below, so the latest assignment wins between two
    // atlases.
    EXPECT_EQ(b->GetReplacement(), a);
    EXPECT_EQ(a->GetReplacement(), nullptr);
    a->SetReplacement(b);
    EXPECT_EQ(a->GetReplacement(), b);
    EXPECT_EQ(b->GetReplacement(), nullptr);

    // A longer cycle is refused with a report: a -> b -> c -> a.
    b->SetReplacement(c);
    // The links are now a -> b -> c. Accepting this one would make every walk along the
    // replacements endless, so c must be left with none.
    c->SetReplacement(a);
    EXPECT_EQ(c->GetReplacement(), nullptr);
    EXPECT_EQ(CountContaining("whose replacements lead back to it"), 1);
    // The lookup passes from a to b to c and finds nothing in any of them. It can return null only
    // because c has no replacement.
    EXPECT_EQ(a->GetSprite(AtlasText("missing")), nullptr) << "the chain walk ends";

    // Itself counts as none.
    c->SetReplacement(c);
    EXPECT_EQ(c->GetReplacement(), nullptr);
}

TEST_F(SpriteAtlasTest, LookupsNamesPixelSizeAndThePremultipliedCache)
{
    UISpriteAtlas* atlas = Atlas("atlas");
    AddSprite(atlas, "btn_close", 0, 0, 8, 8);
    AddSprite(atlas, "Close", 8, 0, 8, 8);
    AddSprite(atlas, "BTN_open", 16, 0, 8, 8);
    AddSprite(atlas, "close_btn_big", 24, 0, 8, 8);
    // The first lookup builds the name index over the four sprites present so far, which sets up
    // the stale index that the sprite named late runs into.
    EXPECT_EQ(atlas->GetSprite(AtlasText("Close"))->x, 8);
    EXPECT_EQ(atlas->GetSprite(AtlasText("close")), nullptr) << "names compare ordinally";
    EXPECT_EQ(atlas->GetSprite(nullptr), nullptr);
    AddSprite(atlas, "late", 40, 0, 8, 8);
    // The index covers four names while the list holds five, and that difference triggers the
    // rebuild. A change that keeps the count the same is not noticed this way.
    EXPECT_EQ(atlas->GetSprite(AtlasText("late"))->x, 40) << "a count mismatch rebuilds the index";

    // No sprite has the whole text as its name, so it is split at the space and each word must
    // occur somewhere in the name, in any order and any case. \"Close\" lacks btn and \"BTN_open\"
    // lacks close, which leaves two, in list order.
    EXPECT_EQ(AtlasNames(atlas->GetSpriteNames(AtlasText("BTN close"))),
              (std::vector<std::string>{"btn_close", "close_btn_big"}));
    // A whole-name match, ignoring case, ends the search at once: \"btn_close\" contains the word
    // too but is not returned.
    EXPECT_EQ(AtlasNames(atlas->GetSpriteNames(AtlasText("close"))), (std::vector<std::string>{"Close"}));
    EXPECT_EQ(atlas->GetSpriteNames(nullptr)->count, 5);

    // Beyond ASCII: the exact name ignores the case of every letter, and the words are lower-cased and
    // searched by the culture (an accent written as a combining mark matches the composed letter).
    UISpriteAtlas* accents = Atlas("accents");
    AddSprite(accents, "\u00C9p\u00E9e_rouge", 0, 0, 8, 8);
    AddSprite(accents, "e\u0301p\u00E9e_bleue", 8, 0, 8, 8);
    AddSprite(accents, "\u00C9p\u00E9e", 16, 0, 8, 8);
    AddSprite(accents, "bouclier", 24, 0, 8, 8);
    // The text equals the third name apart from case, so that sprite is returned alone although
    // two others contain the word.
    EXPECT_EQ(AtlasNames(accents->GetSpriteNames(AtlasText("\u00E9P\u00C9E"))),
              (std::vector<std::string>{"\u00C9p\u00E9e"}));
    // The trailing space spoils the whole-name match and forces the word search. The one word left
    // occurs in three names, one of them spelled with a combining accent.
    EXPECT_EQ(AtlasNames(accents->GetSpriteNames(AtlasText("\u00C9P\u00C9E "))),
              (std::vector<std::string>{"\u00C9p\u00E9e_rouge", "e\u0301p\u00E9e_bleue", "\u00C9p\u00E9e"}));
    EXPECT_EQ(AtlasNames(accents->GetSpriteNames(AtlasText("ROUGE \u00C9P\u00C9E"))),
              (std::vector<std::string>{"\u00C9p\u00E9e_rouge"}));
    EXPECT_TRUE(AtlasNames(accents->GetSpriteNames(AtlasText("epee"))).empty()) << "accents still count";

    // Sorting is culture-aware: letters before case (ordinal order would put "BTN_open" and "Close" first).
    atlas->SortByName();
    // Sorting leaves five sprites, so the count check cannot tell that they moved. The index is
    // therefore rebuilt by hand before names are looked up again.
    atlas->RebuildSpriteIndex();
    EXPECT_EQ(AtlasNames(atlas->GetSpriteNames()),
              (std::vector<std::string>{"btn_close", "BTN_open", "Close", "close_btn_big", "late"}));
    EXPECT_EQ(atlas->GetSprite(AtlasText("late"))->x, 40);

    struct Case
    {
        float set, stored;
    };
    // The stored size is clamped to the range 0.25 to 4: 10 comes back as 4, 0.1 as 0.25, and 1.5
    // lies inside and is kept.
    for (const Case& c : {Case{10, 4}, Case{0.1f, 0.25f}, Case{1.5f, 1.5f}})
    {
        atlas->SetPixelSize(c.set);
        EXPECT_EQ(atlas->GetPixelSize(), c.stored) << c.set;
    }

    // A first material is taken as straight alpha until it is replaced.
    atlas->SetMaterial(MakeMaterial("Kit/Premultiplied", 8, 8));
    EXPECT_FALSE(atlas->GetPremultipliedAlpha());
    // The second material has the same shader name as the first, so it is the act of replacing,
    // not a different name, that makes the atlas test the shader.
    atlas->SetMaterial(MakeMaterial("Kit/Premultiplied", 8, 8));
    EXPECT_TRUE(atlas->GetPremultipliedAlpha());
    // The cached true must not survive another replacement; the plain name turns the answer back
    // to false.
    atlas->SetMaterial(MakeMaterial("Kit/Plain", 8, 8));
    EXPECT_FALSE(atlas->GetPremultipliedAlpha());
}

// Legacy entries store float rectangles and padding as a fraction of the sprite's size, while the
// current entries store whole pixels. The conversion needs a material, and it moves entries from
// one list to the other.
TEST_F(SpriteAtlasTest, LegacySpritesAreUpgradedOnFirstUse)
{
    UISpriteAtlas* atlas = Atlas("old");
    auto* legacy = dorvan::New<Kiru::UILegacySprite>();
    legacy->Ctor();
    legacy->name = AtlasText("frame");
    legacy->outer = VornaEngine::Rect(10, 20, 30, 40);
    // The borders are the gaps between the two rectangles: left 12 - 10 = 2, right (10 + 30) - (12
    // + 24) = 4, top 25 - 20 = 5 and bottom (20 + 40) - (25 + 30) = 5.
    legacy->inner = VornaEngine::Rect(12, 25, 24, 30);
    // Padding is scaled by the outer size: 0.1 of the width 30 gives 3 pixels, and 0.25 of the
    // height 40 gives 10.
    legacy->paddingLeft = 0.1f;
    legacy->paddingTop = 0.25f;
    atlas->legacySprites->Add(legacy);
    // A refused upgrade has to leave the legacy list alone, since the same entry is converted
    // further down once a material is set.
    EXPECT_FALSE(atlas->Upgrade()) << "no material";
    EXPECT_EQ(atlas->GetSprite(AtlasText("frame")), nullptr);

    atlas->SetMaterial(MakeMaterial("Kit/Plain", 128, 128));
    // Nothing calls Upgrade between setting the material and this lookup, so the lookup itself
    // must run the conversion.
    UISpriteInfo* s = atlas->GetSprite(AtlasText("frame"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x, 10);
    EXPECT_EQ(s->y, 20);
    EXPECT_EQ(s->width, 30);
    EXPECT_EQ(s->height, 40);
    EXPECT_EQ(s->borderLeft, 2);
    EXPECT_EQ(s->borderRight, 4);
    EXPECT_EQ(s->borderTop, 5);
    EXPECT_EQ(s->borderBottom, 5);
    EXPECT_EQ(s->paddingLeft, 3);
    EXPECT_EQ(s->paddingTop, 10);
    // The legacy list is emptied by the conversion, and that is why a second Upgrade has nothing
    // to do and returns false.
    EXPECT_EQ(atlas->legacySprites->Count(), 0);
    EXPECT_FALSE(atlas->Upgrade());
}

TEST_F(SpriteAtlasTest, TheLegacyUnitIsTheAtlasManagedEnum)
{
    kittest::ExpectKitEnum({"UISpriteAtlas", "LegacyCoordinates", {{"Pixels", 0}, {"TextureCoordinates", 1}},
                            UISpriteAtlas::StaticClass(), {"legacyCoordinates"}});
}

// Adds a 128 x 64 atlas with four sprites. The order matters for \"first\", which is the default
// of a widget without a name; the others supply a border, an odd width and a padding.
class SpriteWidgetTest : public SpriteAtlasTest
{
protected:
    void SetUp() override
    {
        SpriteAtlasTest::SetUp();
        atlas = Atlas("atlas");
        atlas->SetMaterial(MakeMaterial("Kit/Plain", 128, 64));
        AddSprite(atlas, "first", 0, 0, 25, 25);
        UISpriteInfo* frame = AddSprite(atlas, "frame", 32, 0, 32, 32);
        // The four numbers run left, bottom, right, top, the order in which the widget's border
        // vector returns them. SetPadding below uses the same order.
        frame->SetBorder(5, 7, 6, 8);
        AddSprite(atlas, "odd", 64, 0, 31, 20);
        UISpriteInfo* padded = AddSprite(atlas, "padded", 96, 0, 20, 10);
        padded->SetPadding(4, 1, 6, 3);
    }
    // The type and the final alpha are written directly to the fields, so a test gets a widget
    // ready to fill without a panel having to update it.
    UISpriteWidget* Widget(const char* spriteName, UISpriteBase::Type type = UISpriteBase::Type::Simple)
    {
        UISpriteWidget* w = Attach<UISpriteWidget>(Make("w"));
        w->SetSpriteName(AtlasText(spriteName));
        w->SetAtlas(atlas);
        w->m_Type = type;
        w->finalAlpha = 1.0f;
        return w;
    }
    // Runs OnFill on fresh buffers, copies positions and texture coordinates into the fixture and
    // returns the number of quads. The copies are replaced on each call, so a test must check the
    // count before it indexes them.
    int Fill(UISpriteWidget* w)
    {
        auto* v = BufferList<Vector3>::New();
        auto* u = BufferList<Vector2>::New();
        auto* c = BufferList<Color32>::New();
        w->OnFill(v, u, c);
        corners.clear();
        for (int32_t i = 0; i < v->count; ++i)
            corners.push_back(v->Get(i));
        texcoords.clear();
        for (int32_t i = 0; i < u->count; ++i)
            texcoords.push_back(u->Get(i));
        return v->count / 4;
    }

    UISpriteAtlas* atlas = nullptr;
    std::vector<Vector3> corners;
    std::vector<Vector2> texcoords;
};

TEST_F(SpriteWidgetTest, SpritesResolveByNameAndFirstSpriteByDefault)
{
    UISpriteWidget* w = Attach<UISpriteWidget>(Make("empty name"));
    w->SetAtlas(atlas);
    // No name was ever set on this widget; attaching the atlas gave it the name of the atlas's
    // first sprite.
    EXPECT_EQ(dorvan::ToUtf8(w->GetSpriteName()), "first");
    EXPECT_TRUE(w->GetHasSprite());

    w->m_Changed = false;
    w->SetSpriteName(AtlasText("first"));
    EXPECT_FALSE(w->m_Changed) << "the same name changes nothing";
    w->SetSpriteName(AtlasText("no such sprite"));
    EXPECT_TRUE(w->m_Changed);
    EXPECT_FALSE(w->GetHasSprite());
    EXPECT_EQ(Fill(w), 0);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    w->SetDrawCenter(false);
    EXPECT_EQ(w->centerType, UISpriteBase::AdvancedType::Invisible);
    EXPECT_FALSE(w->GetDrawCenter());
#pragma GCC diagnostic pop

    // An older sprite saved without its centre keeps drawing without it.
    UISpriteWidget* old = Widget("frame", UISpriteBase::Type::Sliced);
    // OnInit turns the old flag into an invisible centre and sets the flag back to true, so a
    // later initialisation does not override a centre type chosen since then.
    old->storedFillCenter = false;
    old->OnInit();
    EXPECT_TRUE(old->storedFillCenter);
    EXPECT_EQ(old->centerType, UISpriteBase::AdvancedType::Invisible);

    // An atlas change makes its widgets pick their sprites up again.
    UISpriteWidget* user = Widget("frame");
    ASSERT_TRUE(user->GetHasSprite());
    user->m_Changed = false;
    // Only the atlas is touched here. The flag raised on the widget shows that the atlas finds the
    // widgets drawing from it and marks them.
    atlas->SetPixelSize(2);
    EXPECT_TRUE(user->m_Changed);
    EXPECT_EQ(user->GetAtlas(), atlas);
    EXPECT_EQ(dorvan::ToUtf8(user->GetSpriteName()), "frame");
}

TEST_F(SpriteWidgetTest, DrawnRectangleKeepsPaddingAndOddSizes)
{
    UISpriteWidget* w = Widget("odd");
    w->SetDimensions(62, 40);
    // The width 31 is odd, so one empty pixel is added on the right. At a scale of 62 / 31 = 2 it
    // covers 2 units, and the right edge moves from 31 to 29. The height 20 is even and needs
    // none.
    EXPECT_EQ(w->GetDrawingDimensions(), Vector4(-31, -20, 29, 20)) << "ends 2 units short on the right";
    w->m_Flip = UISpriteBase::Flip::Horizontal;
    // Flipping mirrors the empty pixel as well: it now lies on the left, and that edge moves from
    // -31 to -29.
    EXPECT_EQ(w->GetDrawingDimensions(), Vector4(-29, -20, 31, 20));

    UISpriteWidget* p = Widget("padded");
    p->SetDimensions(30, 14);  // the padded sprite is 30 x 14
    // At scale 1 the padding is taken off each side: -15 + 4 = -11, -7 + 1 = -6, 15 - 6 = 9 and 7
    // - 3 = 4.
    EXPECT_EQ(p->GetDrawingDimensions(), Vector4(-11, -6, 9, 4));

    // Texture coordinates of a simple fill: the sprite's pixel rectangle, y upwards.
    ASSERT_EQ(Fill(w), 1);
    // The sprite covers x 64 to 95 and y 0 to 20 from the top of a 128 x 64 texture, so its bottom
    // lies at v = 1 - 20/64. Corner 0 is bottom-left and corner 2 top-right.
    EXPECT_EQ(texcoords[0], Vector2(95.0f / 128.0f, 1.0f - 20.0f / 64.0f)) << "flipped: starts at the right";
    EXPECT_EQ(texcoords[2], Vector2(64.0f / 128.0f, 1.0f));
}

TEST_F(SpriteWidgetTest, SlicedBordersKeepTheirPixelSizeAsTheWidgetGrows)
{
    UISpriteWidget* w = Widget("frame", UISpriteBase::Type::Sliced);
    EXPECT_EQ(w->GetBorder(), Vector4(5, 7, 6, 8));
    EXPECT_EQ(w->GetMinWidth(), 12) << "5 + 6, raised to even";
    EXPECT_EQ(w->GetMinHeight(), 16);
    // With the pivot in the bottom-left corner, positions start at 0 and the border sizes can be
    // read directly as coordinates.
    w->m_Pivot = Kiru::Pivot::BottomLeft;
    for (int32_t width : {40, 200})
    {
        w->SetDimensions(width, 100);
        ASSERT_EQ(Fill(w), 9);
        // Bottom-left cell, then the top-right one (the last).
        EXPECT_EQ(corners[2], Vector3(5, 7, 0)) << width;
        // The last cell starts at vertex 32, and its corner 0 is the inner corner of the top-right
        // border: x is 34 at width 40 and 194 at width 200, y is 100 - 8 = 92.
        EXPECT_EQ(corners[8 * 4 + 0], Vector3(static_cast<float>(width - 6), 92, 0)) << width;
    }
    w->MakePixelPerfect();
    EXPECT_EQ(w->GetWidth(), 200) << "a bordered sliced sprite keeps its size";

    UISpriteWidget* simple = Widget("first");
    simple->MakePixelPerfect();
    // A simple sprite does snap to its pixel size, with the odd 25 raised to the even 26.
    EXPECT_EQ(simple->GetWidth(), 26);
    EXPECT_EQ(simple->GetHeight(), 26);

    // The post-fill callback edits what the fill appended, after what was there.
    simple->onPostFill = Kiru::UIElement::OnPostFillCallback::Bind<&AtlasOnPostFill>();
    auto* v = BufferList<Vector3>::New();
    auto* u = BufferList<Vector2>::New();
    auto* c = BufferList<Color32>::New();
    // One vertex is already in the buffers, so the appended quad starts at index 1 and the total
    // is 5. An offset of 0 would let the callback edit somebody else's vertex.
    v->Add(Vector3(0, 0, 0));
    u->Add(Vector2(0, 0));
    c->Add(Color32(0, 0, 0, 0));
    simple->OnFill(v, u, c);
    EXPECT_EQ(AtlasPostFill().widget, simple);
    EXPECT_EQ(AtlasPostFill().offset, 1);
    EXPECT_EQ(AtlasPostFill().count, 5);
    EXPECT_EQ(v->Get(1).z, 7.0f);
}
}  // namespace

namespace
{
// Fonts and their symbols drawing from an atlas: symbols resolve their sprites, a font finds its own
// sprite (by name, then by its object's name), places its glyph table in the atlas texture and trims
// the glyphs to a padded sprite; an atlas change makes fonts and the labels on them pick it up again.
class FontAtlasTest : public SpriteAtlasTest
{
protected:
    using Rect = VornaEngine::Rect;
    void SetUp() override
    {
        SpriteAtlasTest::SetUp();
        // The list of active labels is static and shared between tests. It has to exist before it
        // is cleared, and clearing it keeps labels of earlier tests out of the refresh test.
        Kiru::UILabel::EnsureLabelStatics();
        Kiru::UILabel::s_ActiveLabels->Clear();
        atlas = Atlas("atlas");
        // A first material leaves the atlas's premultiplied answer at false; a second one tests its shader.
        atlas->SetMaterial(MakeMaterial("Kit/Plain", 128, 64));
        // The name contains both words, so a font on this atlas could pass either shader test.
        // Only the premultiplied one may answer true.
        atlas->SetMaterial(MakeMaterial("Kit/Premultiplied Packed", 128, 64));
        UISpriteInfo* smile = AddSprite(atlas, "smile", 16, 8, 12, 8);
        smile->SetPadding(1, 0, 3, 2);
        // The font's sprite, padded 2 left, 1 below, 4 right and 3 above: the padded rectangle is
        // (30, 5, 66, 24) and the glyph table is trimmed to (2, 3)-(62, 23).
        UISpriteInfo* glyphs = AddSprite(atlas, "glyphs", 32, 8, 60, 20);
        glyphs->SetPadding(2, 1, 4, 3);
        AddSprite(atlas, "named font", 0, 32, 16, 16);
    }
    void TearDown() override
    {
        // The list is emptied before the scene goes away, so it holds no labels of a scene that
        // has been torn down.
        Kiru::UILabel::s_ActiveLabels->Clear();
        SpriteAtlasTest::TearDown();
    }
    // The table size equals the atlas texture, so glyph and sprite pixels have the same scale.
    // Glyph A starts at the table's origin and B reaches past the right and lower limits of the
    // \"glyphs\" sprite, so each is trimmed on different sides.
    Kiru::UIFont* Font(const char* name, const char* spriteName)
    {
        Kiru::UIFont* font = Attach<Kiru::UIFont>(Make(name));
        font->mFont->texWidth = 128;
        font->mFont->texHeight = 64;
        Kiru::BitmapGlyph* a = font->mFont->GetGlyph('A', true);
        a->width = a->height = 10;
        Kiru::BitmapGlyph* b = font->mFont->GetGlyph('B', true);
        b->x = 58;
        b->y = 20;
        b->width = b->height = 6;
        font->mFont->spriteName = AtlasText(spriteName);
        return font;
    }

    UISpriteAtlas* atlas = nullptr;
};

TEST_F(FontAtlasTest, SymbolsResolveTheirSpriteInTheAtlas)
{
    using Kiru::BitmapSymbol;
    BitmapSymbol* symbol = BitmapSymbol::New();
    symbol->sequence = AtlasText(":)");
    EXPECT_FALSE(symbol->Validate(nullptr)) << "no atlas";
    EXPECT_FALSE(symbol->Validate(atlas)) << "no sprite name";
    symbol->spriteName = AtlasText("frown");
    EXPECT_FALSE(symbol->Validate(atlas)) << "a sprite the atlas lacks";
    // This atlas has a sprite of the right name but no material, so there is no texture size to
    // turn pixels into coordinates.
    UISpriteAtlas* bare = Atlas("bare");
    AddSprite(bare, "smile", 0, 0, 4, 4);
    symbol->spriteName = AtlasText("smile");
    EXPECT_FALSE(symbol->Validate(bare)) << "an atlas without texture";
    EXPECT_EQ(symbol->sprite, nullptr);
    EXPECT_FALSE(symbol->isValid);

    ASSERT_TRUE(symbol->Validate(atlas));
    EXPECT_EQ(symbol->sprite, atlas->GetSprite(AtlasText("smile")));
    // From the sprite at (16, 8), 12 x 8 pixels, in 128 x 64: x = 16/128, y = 1 - 16/64, width =
    // 12/128, height = 8/64.
    EXPECT_EQ(symbol->uvRect, Rect(0.125f, 0.75f, 0.09375f, 0.125f));
    EXPECT_EQ(symbol->offsetX, 1);
    EXPECT_EQ(symbol->offsetY, 2);
    EXPECT_EQ(symbol->width, 12);
    EXPECT_EQ(symbol->height, 8);
    // The advance includes the side padding: 1 + 12 + 3 = 16.
    EXPECT_EQ(symbol->advance, 16);

    // The metrics are cached until the symbol is marked changed.
    atlas->GetSprite(AtlasText("smile"))->x = 64;
    EXPECT_TRUE(symbol->Validate(atlas));
    EXPECT_EQ(symbol->uvRect.x, 0.125f);
    symbol->MarkAsChanged();
    EXPECT_TRUE(symbol->Validate(atlas));
    EXPECT_EQ(symbol->uvRect.x, 0.5f);
    symbol->spriteName = AtlasText("gone");
    symbol->MarkAsChanged();
    EXPECT_FALSE(symbol->Validate(atlas));
}

TEST_F(FontAtlasTest, FontFindsItsSpritePlacesAndTrimsItsGlyphs)
{
    Kiru::UIFont* font = Font("font", "glyphs");
    EXPECT_EQ(font->get_uvRect(), Rect(0, 0, 1, 1)) << "no atlas yet";
    font->set_atlas(atlas);
    EXPECT_EQ(font->get_material(), atlas->GetMaterial());
    EXPECT_TRUE(font->get_premultipliedAlphaShader()) << "the atlas's own test";
    EXPECT_FALSE(font->get_packedFontShader()) << "never packed with an atlas";

    ASSERT_EQ(font->get_sprite(), atlas->GetSprite(AtlasText("glyphs")));
    // The padding widens the sprite to x = 32 - 2 = 30, y = 8 - 3 = 5, width 60 + 2 + 4 = 66 and
    // height 20 + 1 + 3 = 24. Its lower edge is at 29, hence 1 - 29/64.
    EXPECT_EQ(font->get_uvRect(), Rect(30.0f / 128, 1.0f - 29.0f / 64, 66.0f / 128, 24.0f / 64));
    const Kiru::BitmapGlyph* a = font->mFont->GetGlyph('A');
    // A covered 0 to 10 both ways; cut at x 2 and y 3 it keeps 8 x 7, and its offsets grow by the
    // same 2 and 3 so the visible part stays in place.
    EXPECT_EQ((std::vector<int>{a->x, a->y, a->width, a->height, a->offsetX, a->offsetY}),
              (std::vector<int>{2, 3, 8, 7, 2, 3}));
    // B ran from (58, 20) to (64, 26). The limits 62 and 23 leave 4 x 3 and do not move its
    // origin.
    const Kiru::BitmapGlyph* b = font->mFont->GetGlyph('B');
    EXPECT_EQ((std::vector<int>{b->x, b->y, b->width, b->height}), (std::vector<int>{58, 20, 4, 3}));
    font->set_uvRect(Rect(0, 0, 0.5f, 0.5f));
    EXPECT_EQ(font->get_uvRect().width, 66.0f / 128) << "a resolved sprite owns the rectangle";

    // A font whose sprite name is unknown takes the sprite named like its object, or none at all.
    Kiru::UIFont* named = Font("named font", "elsewhere");
    named->set_atlas(atlas);
    EXPECT_EQ(named->get_sprite(), atlas->GetSprite(AtlasText("named font")));
    Kiru::UIFont* lost = Font("lost", "elsewhere");
    lost->set_atlas(atlas);
    EXPECT_EQ(lost->get_sprite(), nullptr);
    EXPECT_EQ(lost->get_spriteName(), nullptr) << "the unknown name is cleared";
    EXPECT_EQ(lost->get_uvRect(), Rect(0, 0, 1, 1));

    // Leaving the atlas keeps drawing with its material.
    VornaEngine::Material* material = atlas->GetMaterial();
    font->set_atlas(nullptr);
    EXPECT_EQ(font->mMat, material);
    EXPECT_EQ(font->get_uvRect(), Rect(0, 0, 1, 1));
}

TEST_F(FontAtlasTest, SymbolsMatchThroughTheChainsAtlas)
{
    Kiru::UIFont* base = Font("base", "glyphs");
    Kiru::UIFont* font = Font("font", "glyphs");
    // The font has no atlas itself, so its symbols can resolve only through the font it is
    // replaced by.
    font->set_replacement(base);
    font->AddSymbol(AtlasText(":)"), AtlasText("smile"));
    font->AddSymbol(AtlasText(":("), AtlasText("frown"));
    dorvan::String* text = AtlasText("a:):(");
    EXPECT_EQ(font->MatchSymbol(text, 1, text->Length()), nullptr) << "the chain has no atlas";
    base->set_atlas(atlas);
    // In \"a:):(\" the first symbol starts at index 1 and the second at index 3.
    Kiru::BitmapSymbol* smile = font->MatchSymbol(text, 1, text->Length());
    ASSERT_NE(smile, nullptr);
    EXPECT_EQ(smile->advance, 16);
    EXPECT_EQ(font->MatchSymbol(text, 3, text->Length()), nullptr) << "its sprite is missing";
}

TEST_F(FontAtlasTest, AnAtlasChangeRefreshesFontsAndTheirLabels)
{
    Kiru::UIFont* font = Font("font", "glyphs");
    font->set_atlas(atlas);
    Kiru::UIFont* other = Font("other", "glyphs");
    // Reading the rectangle makes the font resolve and cache its sprite before the sprite is
    // moved.
    ASSERT_EQ(font->get_uvRect().x, 30.0f / 128);
    Kiru::UILabel* label = Attach<Kiru::UILabel>(Make("label"));
    label->set_bitmapFont(font);
    Kiru::UILabel* bystander = Attach<Kiru::UILabel>(Make("bystander"));
    bystander->set_bitmapFont(other);
    // Both labels are started before their reflow flags are cleared, so a flag seen later can come
    // only from the atlas change.
    label->Start();
    bystander->Start();
    label->m_NeedsReflow = false;
    bystander->m_NeedsReflow = false;

    atlas->GetSprite(AtlasText("glyphs"))->x = 34;
    EXPECT_EQ(font->get_uvRect().x, 30.0f / 128) << "the sprite is cached";
    atlas->MarkAsChanged();
    // The sprite moved from 32 to 34, and less the left padding of 2 the rectangle starts at 32.
    EXPECT_EQ(font->get_uvRect().x, 32.0f / 128);
    EXPECT_TRUE(label->m_NeedsReflow);
    EXPECT_FALSE(bystander->m_NeedsReflow);
    EXPECT_EQ(label->get_bitmapFont(), font);
}
}  // namespace
