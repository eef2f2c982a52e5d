/*
 * Checks the quads a sprite widget generates for each drawing type, along with its minimum size,
 * vertex colour and the settings scripts can see. TestSprite overrides the values a real sprite
 * would take from an atlas and makes the inherited Fill callable. The fixture's Fill clears three
 * shared buffers, runs the sprite's Fill with an outer and an inner texture rectangle and returns
 * the quad count; QuadAt and ExpectQuad then read the same buffers. Check the count first, because
 * those readers index the buffers without a range check.
 */
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Kit/Elements/UISpriteBase.h"
#include "Scripts/Kit/KitAssembly.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace kittest
{
// A sprite widget whose border, texture, pixel size and colour rule the test sets.
class TestSprite : public Kiru::UISpriteBase
{
    DORVAN_CLASS(TestSprite)
public:
    // The constructor sets only the pixel size. The other values start at zero, and tests rely on
    // that for a sprite without border or texture.
    VornaEngine::Vector4 testBorder;
    float testPixelSize;
    bool testPremultiplied;
    VornaEngine::Texture* testTexture;

    void Ctor()
    {
        UISpriteBase::Ctor();
        // A pixel size of zero would shrink borders and tiles to nothing, so it starts at 1, where
        // a pixel equals a unit.
        testPixelSize = 1.0f;
    }
    VornaEngine::Vector4 GetBorder() override { return testBorder; }
    float GetPixelSize() override { return testPixelSize; }
    bool GetPremultipliedAlpha() override { return testPremultiplied; }
    VornaEngine::Texture* GetMainTexture() override { return testTexture; }
    using UISpriteBase::Fill;
};

// Of the fields the tests set, testTexture is the one that refers to a managed object, and it is
// the one described to the runtime.
DORVAN_DEFINE_CLASS(TestSprite, "KitTest", "TestSprite", "KitTest", Kiru::UISpriteBase)
{
    c.Field("testTexture", &TestSprite::testTexture);
    c.Constructor<&TestSprite::Ctor>();
}
}  // namespace kittest

namespace
{
using Kiru::BufferList;
using Kiru::UISpriteBase;
using kittest::TestSprite;
using VornaEngine::Color32;
using VornaEngine::Rect;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;
using Type = UISpriteBase::Type;
using Direction = UISpriteBase::FillDirection;
using Flip = UISpriteBase::Flip;
using Advanced = UISpriteBase::AdvancedType;

// Answers the sRGB support query with yes, so the colour test does not depend on the device.
bool SpriteTestSRGB()
{
    return true;
}

// Describes a quad by two opposite corners, which is enough only for rectangles parallel to the
// axes. On a flipped sprite u0 is larger than u1.
struct SpriteQuad
{
    float x0, y0, x1, y1;  // bottom-left and top-right corners
    float u0, v0, u1, v1;  // their texture coordinates
};

class SpriteGeometryTest : public kittest::KitSceneTest
{
protected:
    void RegisterManagedClasses() override
    {
        KitSceneTest::RegisterManagedClasses();
        dorvan::RegisterClasses({&TestSprite::StaticClass});
    }
    void SetUp() override
    {
        KitSceneTest::SetUp();
        verts = BufferList<Vector3>::New();
        uvs = BufferList<Vector2>::New();
        cols = BufferList<Color32>::New();
        // The fixture holds plain pointers to managed buffers, so a handle on one list that
        // contains them keeps all three alive for the length of a test.
        m_Keep = dorvan::List<dorvan::Object*>::New();
        m_Keep->Add(verts);
        m_Keep->Add(uvs);
        m_Keep->Add(cols);
        m_Handle = dorvan_gc_handle_new(reinterpret_cast<DorvanObject*>(m_Keep), false);
    }
    void TearDown() override
    {
        // The handle is released before the base fixture tears its scene down.
        dorvan_gc_handle_free(m_Handle);
        KitSceneTest::TearDown();
    }

    // A 100 x 60 widget with its bottom-left corner at the origin.
    TestSprite* Sprite(Type type, int32_t width = 100, int32_t height = 60)
    {
        TestSprite* s = Attach<TestSprite>(Make("sprite"));
        s->m_Pivot = Kiru::Pivot::BottomLeft;
        s->SetDimensions(width, height);
        s->m_Type = type;
        s->finalAlpha = 1.0f;
        return s;
    }
    // Gives a texture whose size is all that matters here: tiles are measured from it, and its
    // pixels are not read.
    VornaEngine::Texture2D* Texture(int32_t width, int32_t height)
    {
        auto* texture = dorvan::New<VornaEngine::Texture2D>();
        texture->Ctor(width, height);
        return texture;
    }
    // The outer rectangle holds the texture coordinates of the whole sprite, the inner one those
    // inside the border. Both are given as x, y, width and height. Each vertex needs one texture
    // coordinate and one colour, and vertices come in fours.
    int Fill(TestSprite* s, Rect outer = Rect(0, 0, 1, 1), Rect inner = Rect(0, 0, 1, 1))
    {
        verts->Clear();
        uvs->Clear();
        cols->Clear();
        s->Fill(verts, uvs, cols, outer, inner);
        EXPECT_EQ(verts->count % 4, 0);
        EXPECT_EQ(uvs->count, verts->count);
        EXPECT_EQ(cols->count, verts->count);
        return verts->count / 4;
    }
    // The quad at index i, read through its corners 0 and 2; the other two corners must agree.
    SpriteQuad QuadAt(int i)
    {
        // Corners run bottom-left, top-left, top-right, bottom-right. The checks below fail for a
        // slanted quad, so a radial cut has to be read from the buffers directly.
        const Vector3* v = verts->items->Data() + i * 4;
        const Vector2* t = uvs->items->Data() + i * 4;
        EXPECT_EQ(v[1].x, v[0].x);
        EXPECT_EQ(v[3].y, v[0].y);
        EXPECT_EQ(v[1].y, v[2].y);
        EXPECT_EQ(v[3].x, v[2].x);
        return SpriteQuad{v[0].x, v[0].y, v[2].x, v[2].y, t[0].x, t[0].y, t[2].x, t[2].y};
    }
    // Compares with a small tolerance, since coordinates such as a third of a tile are not exact
    // in floating point.
    void ExpectQuad(int i, const SpriteQuad& expected, const std::string& what)
    {
        const SpriteQuad q = QuadAt(i);
        EXPECT_NEAR(q.x0, expected.x0, 1e-4f) << what << " quad " << i;
        EXPECT_NEAR(q.y0, expected.y0, 1e-4f) << what << " quad " << i;
        EXPECT_NEAR(q.x1, expected.x1, 1e-4f) << what << " quad " << i;
        EXPECT_NEAR(q.y1, expected.y1, 1e-4f) << what << " quad " << i;
        EXPECT_NEAR(q.u0, expected.u0, 1e-4f) << what << " quad " << i;
        EXPECT_NEAR(q.v0, expected.v0, 1e-4f) << what << " quad " << i;
        EXPECT_NEAR(q.u1, expected.u1, 1e-4f) << what << " quad " << i;
        EXPECT_NEAR(q.v1, expected.v1, 1e-4f) << what << " quad " << i;
    }

    BufferList<Vector3>* verts = nullptr;
    BufferList<Vector2>* uvs = nullptr;
    BufferList<Color32>* cols = nullptr;

private:
    dorvan::List<dorvan::Object*>* m_Keep = nullptr;
    uint32_t m_Handle = 0;
};

TEST_F(SpriteGeometryTest, SimpleQuadsFollowTheCornerOrderAndTheFlip)
{
    TestSprite* s = Sprite(Type::Simple);
    s->SetColor(VornaEngine::Color(1, 0.5f, 0, 1));
    // The rectangle is 0.5 wide and 0.25 high, so its far corner is at (0.75, 0.75).
    ASSERT_EQ(Fill(s, Rect(0.25f, 0.5f, 0.5f, 0.25f)), 1);
    const Vector3* v = verts->items->Data();
    const Vector2* t = uvs->items->Data();
    EXPECT_EQ(v[0], Vector3(0, 0, 0));
    EXPECT_EQ(v[1], Vector3(0, 60, 0));
    EXPECT_EQ(v[2], Vector3(100, 60, 0));
    EXPECT_EQ(v[3], Vector3(100, 0, 0));
    EXPECT_EQ(t[0], Vector2(0.25f, 0.5f));
    EXPECT_EQ(t[1], Vector2(0.25f, 0.75f));
    EXPECT_EQ(t[2], Vector2(0.75f, 0.75f));
    EXPECT_EQ(t[3], Vector2(0.75f, 0.5f));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(cols->items->Data()[i].r, 255);
        // Half of 255 is 127.5, and the conversion cuts the fraction off.
        EXPECT_EQ(cols->items->Data()[i].g, 127);
        EXPECT_EQ(cols->items->Data()[i].a, 255);
    }

    struct Case
    {
        Flip flip;
        Vector4 uvs;
    };
    const Case cases[] = {{Flip::None, {0.25f, 0.5f, 0.75f, 0.75f}},
                          {Flip::Horizontal, {0.75f, 0.5f, 0.25f, 0.75f}},
                          {Flip::Vertical, {0.25f, 0.75f, 0.75f, 0.5f}},
                          {Flip::Both, {0.75f, 0.75f, 0.25f, 0.5f}}};
    // GetDrawingUVs takes no rectangle: it works from the one the Fill above left in the sprite,
    // so that call has to come first. Flipping swaps the ends of an axis, u for horizontal and v
    // for vertical.
    for (const Case& c : cases)
    {
        s->m_Flip = c.flip;
        EXPECT_EQ(s->GetDrawingUVs(), c.uvs) << static_cast<int>(c.flip);
    }

    s->m_Type = static_cast<Type>(9);
    EXPECT_EQ(Fill(s), 0) << "an unknown type draws nothing";
}

TEST_F(SpriteGeometryTest, SlicedSpritesKeepTheirBorderCells)
{
    TestSprite* s = Sprite(Type::Sliced);
    EXPECT_EQ(Fill(s), 1) << "no border: the simple quad";

    s->testBorder = Vector4(10, 5, 20, 15);  // left, bottom, right, top
    // The inner rectangle ends at 0.1 + 0.6 = 0.7 across and 0.2 + 0.5 = 0.7 up; the cells below
    // use those ends.
    const Rect outer(0, 0, 1, 1), inner(0.1f, 0.2f, 0.6f, 0.5f);
    ASSERT_EQ(Fill(s, outer, inner), 9);
    // Columns outermost, rows inner.
    ExpectQuad(0, {0, 0, 10, 5, 0, 0, 0.1f, 0.2f}, "bottom-left");
    ExpectQuad(1, {0, 5, 10, 45, 0, 0.2f, 0.1f, 0.7f}, "left");
    ExpectQuad(2, {0, 45, 10, 60, 0, 0.7f, 0.1f, 1}, "top-left");
    // The index is column * 3 + row, so the centre is 1 * 3 + 1 = 4. It spans 10 to 100 - 20 = 80
    // and 5 to 60 - 15 = 45.
    ExpectQuad(4, {10, 5, 80, 45, 0.1f, 0.2f, 0.7f, 0.7f}, "centre");
    ExpectQuad(8, {80, 45, 100, 60, 0.7f, 0.7f, 1, 1}, "top-right");

    // The border grows with the pixel size, not with the widget.
    s->testPixelSize = 2;
    s->SetDimensions(200, 60);
    ASSERT_EQ(Fill(s, outer, inner), 9);
    // The right border is now 20 * 2 = 40 units and the top one 15 * 2 = 30, so the cell starts at
    // (160, 30). Its texture coordinates do not change.
    ExpectQuad(8, {160, 30, 200, 60, 0.7f, 0.7f, 1, 1}, "doubled top-right");
    s->testPixelSize = 1;
    s->SetDimensions(100, 60);

    s->centerType = Advanced::Invisible;
    // Only the centre cell is dropped; the eight around it stay.
    EXPECT_EQ(Fill(s, outer, inner), 8);
    s->centerType = Advanced::Tiled;
    EXPECT_EQ(Fill(s, outer, inner), 9) << "a sliced sprite stretches a tiled centre";

    // Flipped horizontally: the right border's width at the left edge, textured from the right.
    s->m_Flip = Flip::Horizontal;
    ASSERT_EQ(Fill(s, outer, inner), 9);
    // The cell at the left edge is 20 wide, the size of the right border, and u runs from 1 down
    // to 0.7. The vertical side is untouched.
    ExpectQuad(0, {0, 0, 20, 5, 1, 0, 0.7f, 0.2f}, "flipped bottom-left");
    ExpectQuad(6, {90, 0, 100, 5, 0.1f, 0, 0, 0.2f}, "flipped bottom-right");
}

TEST_F(SpriteGeometryTest, TiledSpritesRepeatTheInnerAreaAndCutTheLastTile)
{
    TestSprite* s = Sprite(Type::Tiled, 100, 30);
    EXPECT_EQ(Fill(s), 0) << "no texture";
    s->testTexture = Texture(30, 30);
    // Tiles of 30 units across 100 give three whole ones and a rest of 10, each a quad of its own.
    ASSERT_EQ(Fill(s), 4);
    ExpectQuad(0, {0, 0, 30, 30, 0, 0, 1, 1}, "first column");
    ExpectQuad(2, {60, 0, 90, 30, 0, 0, 1, 1}, "third column");
    ExpectQuad(3, {90, 0, 100, 30, 0, 0, 1.0f / 3.0f, 1}, "a 10-unit column of the tile's first third");

    s->SetDimensions(100, 45);
    ASSERT_EQ(Fill(s), 8);
    // The second row has 15 of 30 units left, so v stops at 0.5. Tiles are laid row by row, which
    // makes the last column of the second row quad 1 * 4 + 3 = 7.
    ExpectQuad(7, {90, 30, 100, 45, 0, 0, 1.0f / 3.0f, 0.5f}, "cut at the top and the right");

    // 30 * 0.05 makes a tile 1.5 units wide. Below the limit nothing is drawn, which also keeps a
    // tiny tile from flooding the buffers with quads.
    s->testPixelSize = 0.05f;
    EXPECT_EQ(Fill(s), 0) << "tiles under 2 units draw nothing";
}

TEST_F(SpriteGeometryTest, FilledSpritesCutBarsAndRadialWipes)
{
    struct Case
    {
        const char* what;
        Direction direction;
        float amount;
        bool invert;
        int quads;
        SpriteQuad first;  // the first quad appended, when its corners are a rectangle
        bool checkFirst;
    };
    // A bar fills from the left or the bottom, and inverting starts it at the opposite edge.
    // Radial 360 works in quarters and radial 180 in halves: an amount that ends on such a
    // boundary leaves whole rectangles, so 0.25 of a full circle is one corner and 0.75 is three.
    // An amount of 0.0005 is too small to draw.
    const Case cases[] = {
        {"horizontal half", Direction::Horizontal, 0.5f, false, 1, {0, 0, 50, 60, 0, 0, 0.5f, 1}, true},
        {"horizontal half inverted", Direction::Horizontal, 0.5f, true, 1, {50, 0, 100, 60, 0.5f, 0, 1, 1}, true},
        {"vertical quarter", Direction::Vertical, 0.25f, false, 1, {0, 0, 100, 15, 0, 0, 1, 0.25f}, true},
        {"vertical quarter inverted", Direction::Vertical, 0.25f, true, 1, {0, 45, 100, 60, 0, 0.75f, 1, 1}, true},
        {"almost nothing", Direction::Radial360, 0.0005f, false, 0, {}, false},
        {"full radial 360", Direction::Radial360, 1, false, 1, {0, 0, 100, 60, 0, 0, 1, 1}, true},
        {"full radial 90", Direction::Radial90, 1, false, 1, {0, 0, 100, 60, 0, 0, 1, 1}, true},
        {"radial 360 quarter: top-left", Direction::Radial360, 0.25f, false, 1, {0, 30, 50, 60, 0, 0.5f, 0.5f, 1}, true},
        {"radial 360 quarter inverted: top-right", Direction::Radial360, 0.25f, true, 1,
         {50, 30, 100, 60, 0.5f, 0.5f, 1, 1}, true},
        {"radial 180 half: the left half", Direction::Radial180, 0.5f, false, 1, {0, 0, 50, 60, 0, 0, 0.5f, 1}, true},
        {"radial 180 half inverted: the right half", Direction::Radial180, 0.5f, true, 1,
         {50, 0, 100, 60, 0.5f, 0, 1, 1}, true},
        {"radial 360 three quarters", Direction::Radial360, 0.75f, false, 3, {}, false},
        {"radial 90 half", Direction::Radial90, 0.5f, false, 1, {}, false},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new sprite, so no direction, amount or inversion carries over from the
        // one before.
        TestSprite* s = Sprite(Type::Filled);
        s->m_FillDirection = c.direction;
        s->m_FillAmount = c.amount;
        s->m_Invert = c.invert;
        ASSERT_EQ(Fill(s), c.quads) << c.what;
        if (c.checkFirst)
            ExpectQuad(0, c.first, c.what);
    }

    // Radial 90 at a half: the diagonal from the bottom-left corner; the top-left corner moves to the
    // top-right one.
    TestSprite* s = Sprite(Type::Filled, 60, 60);
    s->m_FillDirection = Direction::Radial90;
    s->m_FillAmount = 0.5f;
    ASSERT_EQ(Fill(s), 1);
    // Half of 90 degrees on a square is its diagonal. Corners 1 and 2 meet at (60, 60), so the
    // quad becomes a triangle, and each texture coordinate is the position divided by 60.
    const Vector3 expected[] = {{0, 0, 0}, {60, 60, 0}, {60, 60, 0}, {60, 0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(verts->items->Data()[i].x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(verts->items->Data()[i].y, expected[i].y, 1e-3f) << i;
        EXPECT_NEAR(uvs->items->Data()[i].x, expected[i].x / 60.0f, 1e-5f) << i;
        EXPECT_NEAR(uvs->items->Data()[i].y, expected[i].y / 60.0f, 1e-5f) << i;
    }

    // The setters clamp and only flag a real change.
    s->m_Changed = false;
    s->SetFillAmount(1.5f);
    EXPECT_EQ(s->GetFillAmount(), 1.0f);
    EXPECT_TRUE(s->m_Changed);
    s->m_Changed = false;
    // 2 is clamped to 1, the amount already stored. The comparison comes after the clamp, so no
    // rebuild is asked for.
    s->SetFillAmount(2.0f);
    EXPECT_FALSE(s->m_Changed);
    s->SetFillAmount(-1.0f);
    EXPECT_EQ(s->GetFillAmount(), 0.0f);
    s->m_Changed = false;
    s->SetInvert(true);
    s->SetFillDirection(Direction::Vertical);
    EXPECT_TRUE(s->m_Changed);
}

TEST_F(SpriteGeometryTest, AdvancedSpritesChooseEachSide)
{
    TestSprite* s = Sprite(Type::Advanced, 100, 100);
    s->testBorder = Vector4(10, 10, 10, 10);
    const Rect outer(0, 0, 1, 1), inner(0.25f, 0.25f, 0.5f, 0.5f);
    EXPECT_EQ(Fill(s, outer, inner), 0) << "no texture";
    s->testTexture = Texture(40, 40);  // inner tiles of 20 x 20
    EXPECT_EQ(Fill(s, outer, inner), 9);

    // The corner cells have no type of their own and are drawn whatever the sides and the centre
    // are set to.
    s->centerType = s->leftType = s->rightType = s->bottomType = s->topType = Advanced::Invisible;
    EXPECT_EQ(Fill(s, outer, inner), 4) << "only the corners";

    // The inner span is 80 units: four 20-unit tiles per row or column.
    s->bottomType = Advanced::Tiled;
    EXPECT_EQ(Fill(s, outer, inner), 4 + 4);
    s->leftType = Advanced::Tiled;
    EXPECT_EQ(Fill(s, outer, inner), 4 + 4 + 4);
    s->centerType = Advanced::Tiled;
    // The centre is tiled in both directions, 4 * 4 = 16 quads, on top of four corners and four
    // tiles each at the bottom and the left.
    EXPECT_EQ(Fill(s, outer, inner), 4 + 4 + 4 + 16);

    // A cut tile: 90 units of inner width give four whole tiles and one of 10 units.
    s->centerType = s->leftType = Advanced::Invisible;
    s->SetDimensions(110, 100);
    // Quads 0 and 1 are the left corners and 2 to 6 the bottom tiles. The last tile starts at 10 +
    // 4 * 20 = 90 and is half a tile wide, so u runs from 0.25 to 0.5.
    ASSERT_EQ(Fill(s, outer, inner), 4 + 5);
    // Corners come first for the left column (rows 0 and 2), then the bottom row's tiles.
    ExpectQuad(6, {90, 0, 100, 10, 0.25f, 0, 0.5f, 0.25f}, "last bottom tile");

    // Without a border there are no cells to choose from, so the invisible centre no longer
    // matters.
    s->testBorder = Vector4(0, 0, 0, 0);
    EXPECT_EQ(Fill(s, outer, inner), 1) << "no border: the simple quad";
}

TEST_F(SpriteGeometryTest, MinimumSizesAndVertexColours)
{
    struct Case
    {
        Type type;
        Vector4 border;
        float pixelSize;
        int32_t minWidth, minHeight;
    };
    // The minimum is the border sum times the pixel size, rounded, raised from odd to even and
    // never under 2. So 3 + 4 = 7 becomes 8, and (5 + 6) * 2 = 22 stays. A simple sprite ignores
    // its border.
    const Case cases[] = {
        {Type::Sliced, {3, 0, 4, 0}, 1, 8, 2},
        {Type::Sliced, {0, 0, 0, 0}, 1, 2, 2},
        {Type::Advanced, {3, 5, 4, 6}, 2, 14, 22},
        {Type::Simple, {30, 30, 30, 30}, 1, 2, 2},
        {Type::Sliced, {2.5f, 0, 2, 0}, 1, 4, 2},  // 4.5 rounds to the even 4
    };
    for (const Case& c : cases)
    {
        TestSprite* s = Sprite(c.type);
        s->testBorder = c.border;
        s->testPixelSize = c.pixelSize;
        EXPECT_EQ(s->GetMinWidth(), c.minWidth) << c.border.x;
        EXPECT_EQ(s->GetMinHeight(), c.minHeight) << c.border.y;
    }

    // The linear colour space setting and the sRGB answer are installed together, so the drawing
    // colour goes through the conversion to linear.
    Install<PlayerSettings>(kPlayerSettings)->m_ActiveColorSpace = 1;
    ScopedInstall<SRGBSupportQuery> srgb{gSRGBSupportQuery, &SpriteTestSRGB};
    TestSprite* s = Sprite(Type::Simple);
    s->finalAlpha = 0.5f;
    s->testPremultiplied = true;
    Color32 c = s->GetDrawingColor();
    // White is multiplied by the alpha of 0.5 first and converted afterwards, which lands near
    // 0.22, or 55 of 255. Converting first would give 127. The alpha itself is not converted.
    EXPECT_EQ(c.r, 55);
    EXPECT_EQ(c.g, 55);
    EXPECT_EQ(c.b, 55);
    EXPECT_EQ(c.a, 127);
    s->testPremultiplied = false;
    c = s->GetDrawingColor();
    EXPECT_EQ(c.r, 255) << "linear white stays white";
    EXPECT_EQ(c.a, 127);
}

// Scripts see the drawing type, fill direction, flip and side choice as the sprite's own enumerations,
// on its stored fields and properties; the fill amount carries its 0..1 bounds and the fill itself is
// for the derived widgets only.
TEST_F(SpriteGeometryTest, TheSettingsAreTheSpritesManagedEnumsAndTheFillIsProtected)
{
    dorvan::Class* sprite = UISpriteBase::StaticClass();
    const kittest::KitEnum enums[] = {
        {"UISpriteBase", "Type", {{"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}, {"Filled", 3}, {"Advanced", 4}}, sprite, {"type"}},
        {"UISpriteBase", "FillDirection",
         {{"Horizontal", 0}, {"Vertical", 1}, {"Radial90", 2}, {"Radial180", 3}, {"Radial360", 4}}, sprite,
         {"fillDirection"}},
        {"UISpriteBase", "Flip", {{"None", 0}, {"Horizontal", 1}, {"Vertical", 2}, {"Both", 3}}, sprite, {"flip"}},
        {"UISpriteBase", "AdvancedType", {{"Invisible", 0}, {"Sliced", 1}, {"Tiled", 2}}, sprite,
         {"centerType", "leftType", "rightType", "bottomType", "topType"}},
    };
    // The entries line up with the enums above by index. The last is null because the side choice
    // is spread over five fields and has no single getter to ask.
    const char* getters[] = {"get_type", "get_fillDirection", "get_flip", nullptr};
    for (size_t i = 0; i < std::size(enums); ++i)
    {
        dorvan::Class* type = kittest::ExpectKitEnum(enums[i]);
        if (getters[i] == nullptr)
            continue;
        const dorvan::Method* getter = dorvan::FindMethod(sprite, getters[i], 0, 0);
        ASSERT_NE(getter, nullptr) << getters[i];
        // The getter must return the very class the enum check found, not merely one with the same
        // name.
        EXPECT_EQ(getter->returnType->klass, type) << getters[i];
    }

    const dorvan::Field* amount = dorvan::FindField(UISpriteBase::StaticClass(), "fillAmount");
    ASSERT_NE(amount, nullptr);
    EXPECT_TRUE(amount->hasRange);
    EXPECT_EQ(amount->rangeMin, 0.0f);
    EXPECT_EQ(amount->rangeMax, 1.0f);
    // A plain on/off field serves as the counter-check: the range belongs to the fill amount and
    // is not reported for other fields.
    EXPECT_FALSE(dorvan::FindField(UISpriteBase::StaticClass(), "invert")->hasRange);

    // The name together with five arguments, three buffers and two rectangles, picks out the
    // method.
    const dorvan::Method* fill = dorvan::FindMethod(UISpriteBase::StaticClass(), "Fill", 5, 0);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->flags & (dorvan::kMethodPrivate | dorvan::kMethodFamily), dorvan::kMethodFamily);
}
}  // namespace
