/*
 * Exercises the generator cache through its static entry points: lookup by key, the mesh built for
 * a new entry, text and cursor positions inside a box, and removal of entries by age. The fixture
 * feeds the generators a frame number that the tests set by hand, so ageing needs no running
 * player loop. The cache is shared by all tests, so each test flushes it at the end; the exact
 * counts expected here depend on starting from none.
 */
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Runtime/Meshes/Text/TextTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
int gGeneratorFrame = 0;
int GeneratorFrame()
{
    return gGeneratorFrame;
}

class TextMeshGeneratorTest : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        gGeneratorFrame = 1;
        m_Font = NewBoxFont();
    }
    // The generators go before the base fixture cleans up. One left behind would be found by a
    // later test that asks for the same text, and would upset its count.
    void TearDown() override
    {
        TextMeshGenerator::FlushAll();
        TextTest::TearDown();
    }
    TextMeshGenerator* Get(const char* text, int anchor = 0, int alignment = 0, uint32_t color = 0xFFFFFFFFu,
                           int size = 0, int style = 0)
    {
        return TextMeshGenerator::Get(UTF16String(text), m_Font, anchor, alignment, false, false, color, size, 0.0f,
                                      4.0f, 1.0f, style);
    }
    // Made anew in SetUp for each test.
    Font* m_Font = nullptr;
    ScopedInstall<FontFrameSource> m_Frames{gFontFrameSource, &GeneratorFrame};
};

TEST_F(TextMeshGeneratorTest, TheSameKeyFindsTheFirstGeneratorMadeAndAnchorNineAcceptsAny)
{
    TextMeshGenerator* upperLeft = Get("AB", 0, 0);
    TextMeshGenerator* lowerRight = Get("AB", 8, 2);
    EXPECT_NE(upperLeft, lowerRight);
    EXPECT_EQ(Get("AB", 0, 0), upperLeft);
    EXPECT_EQ(Get("AB", 8, 2), lowerRight);
    // Neither cached entry has alignment 1, so with anchor 9 the alignment is not compared either.
    EXPECT_EQ(Get("AB", 9, 1), upperLeft) << "anchor 9 takes the first made, whatever its anchor";
    // Anchor 8 lies in column 8 % 3 = 2, so alignment 3 resolves to 2 and gives the key of
    // lowerRight.
    EXPECT_EQ(Get("AB", 8, 3), lowerRight) << "alignment 3 comes from the anchor's column";
    EXPECT_NE(Get("AB", 0, 0, 0xFF0000FFu), upperLeft);
    EXPECT_NE(Get("ABC", 0, 0), upperLeft);
    // The four are the two anchors, the other colour and "ABC"; the lookups that hit added
    // nothing.
    EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 4u);

    // The text has to be new here, or anchor 9 would accept an entry that exists.
    TextMeshGenerator* nine = Get("new", 9, 0);
    EXPECT_EQ(nine->GetAnchor(), 0) << "a generator made for anchor 9 keeps anchor 0";
}

TEST_F(TextMeshGeneratorTest, SizeAndStyleOfAFontThatIsNotDynamicWarnAndAreIgnored)
{
    TextMeshGenerator* plain = Get("AB");
    ConsoleCapture console;
    EXPECT_EQ(Get("AB", 0, 0, 0xFFFFFFFFu, 20, 1), plain);
    EXPECT_EQ(console.Text().find("only supported for dynamic fonts"), std::string::npos) << "a hit says nothing";
    TextMeshGenerator* other = Get("CD", 0, 0, 0xFFFFFFFFu, 20, 1);
    EXPECT_NE(console.Text().find("Font size and style overrides are only supported for dynamic fonts."),
              std::string::npos);
    // Found without size and style, so the overrides were dropped from the stored key and not just
    // from the layout.
    EXPECT_EQ(Get("CD"), other);
}

TEST_F(TextMeshGeneratorTest, TheMeshHoldsFourVerticesACharacterOneSubMeshAMaterialAndTheTextBounds)
{
    TextMeshGenerator* generator = TextMeshGenerator::Get(UTF16String("A<material=2>B</material>\nCC"), m_Font, 0, 0,
                                                          true, false, 0xFFFFFFFFu, 0, 0.0f, 4.0f, 1.0f, 0);
    Mesh* mesh = generator->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetHideFlags(), kHideFlagsHideAndDontSave);
    // The string has 28 characters: A, 12 for the opening tag, B, 11 for the closing tag, the line
    // break and two Cs. Tags and the break keep their four vertices too, so a character's index
    // times 4 finds its quad; the last 4 belong to the end of the text.
    EXPECT_EQ(mesh->GetVertexCount(), 28u * 4 + 4);
    ASSERT_EQ(mesh->GetSubMeshCount(), 2u) << "material 1 has no characters and no sub-mesh";
    // Three visible glyphs, A and the two Cs, at 6 indices each; B alone is in the other sub-mesh.
    EXPECT_EQ(mesh->GetSubMeshes()[0].indexCount, 18u);
    EXPECT_EQ(mesh->GetSubMeshes()[1].indexCount, 6u);
    // Both lines hold two boxes of 10, and two lines of 12 make the height of 24.
    EXPECT_FLOAT_EQ(generator->GetRect().width, 20.0f);
    EXPECT_FLOAT_EQ(generator->GetRect().height, 24.0f);
    const AABB& bounds = mesh->GetBounds();
    EXPECT_EQ(bounds.GetMin(), Vector3f(0, 0, 0));
    EXPECT_EQ(bounds.GetMax(), Vector3f(20, 24, 0));
}

TEST_F(TextMeshGeneratorTest, OffsetsAndCursorsFollowTheAnchor)
{
    const Rectf box(10, 20, 100, 50);
    struct Case
    {
        int anchor;
        Vector2f offset;
    } cases[] = {
        {0, {10, 20}}, {4, {60, 39}}, {8, {110, 58}}, {9, {0, 0}},
    };
    for (const Case& c : cases)
    {
        TextMeshGenerator* generator = Get("AB", c.anchor, 0);
        EXPECT_EQ(generator->GetTextOffset(box), c.anchor == 9 ? Vector2f(10, 20) : c.offset) << c.anchor;
    }
    TextMeshGenerator* generator = Get("AB\nC", 0, 0);
    EXPECT_EQ(generator->GetCursorPosition(box, 1), Vector2f(20, 20));
    // Index 3 is the C after the line break: back at the left edge, one line of 12 further down.
    EXPECT_EQ(generator->GetCursorPosition(box, 3), Vector2f(10, 32));
    EXPECT_EQ(generator->GetCursorPosition(box, -5), Vector2f(10, 20));
    EXPECT_EQ(generator->GetCursorPosition(box, 999), Vector2f(20, 32)) << "past the end: the end";
}

TEST_F(TextMeshGeneratorTest, AGeneratorUnusedForSixFramesIsCollectedOneUsedFiveFramesAgoStays)
{
    TextMeshGenerator* old = Get("old");
    gGeneratorFrame = 2;
    Get("recent");
    // "old" is now 7 - 1 = 6 frames unused and "recent" 7 - 2 = 5, one on each side of the limit.
    gGeneratorFrame = 7;
    // The frame's step, which the first generator installed.
    gPlayerLoopHooks.CollectUnusedTextMeshes.Get()();
    EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 1u);
    EXPECT_NE(Get("recent"), nullptr);
    EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 1u) << "still cached";
    TextMeshGenerator* again = Get("old");
    EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 2u) << "made anew";
    (void)old;
    (void)again;

    // The ID is taken first because the generator and its mesh are gone after the flush; looking
    // the ID up then shows that the mesh was destroyed.
    const int meshID = Get("recent")->GetMesh()->GetInstanceID();
    TextMeshGenerator::FlushAll();
    EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 0u);
    EXPECT_EQ(PPtr<Mesh>(meshID).operator Mesh*(), nullptr) << "the mesh goes with its generator";
}
} // namespace
