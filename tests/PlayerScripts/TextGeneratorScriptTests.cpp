// The managed text generator over the engine's own layout: the records the engine writes land in the
// generator's managed lists (their storage grown by the engine, counts and contents as the engine's
// arrays), and a static font is laid out at its own size. The font is a static one whose printable
// ASCII characters are 10 x 10 boxes advancing 10 pixels, lines 12 pixels apart.

#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Scripts/Engine/Text/TextGenerator.h"
#include "tests/PlayerScripts/UISceneObjects.h"
#include "tests/support/ScriptingSceneTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace textgeneratorscripts
{
namespace VE = VornaEngine;

class TextGeneratorScriptTest : public UISceneTest<ScriptingSceneTest>
{
protected:
    void RegisterFixtureClasses() override { Font::AddToClassRegistry(); }
    void SetUp() override
    {
        ScriptingSceneTest::SetUp();
        m_Font = NewBoxFont();
    }

    VE::TextLayoutSettings Settings()
    {
        VE::TextLayoutSettings settings{};
        settings.font = dorvan::Cast<VE::Font>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(m_Font)));
        settings.color = VE::Color(1.0f, 1.0f, 1.0f, 1.0f);
        settings.lineSpacing = 1.0f;
        settings.scale = 1.0f;
        settings.extents = VE::Vector2(1000.0f, 100.0f);
        return settings;
    }

    Font* m_Font = nullptr;
};

TEST_F(TextGeneratorScriptTest, TheEnginesRecordsFillTheGeneratorsOwnLists)
{
    VE::TextGenerator* generator = dorvan::New<VE::TextGenerator>();
    generator->CtorWithCapacity(1);  // room for 8 vertices: the engine grows the list's storage
    ASSERT_TRUE(generator->Populate(dorvan::NewStringUtf8("Hay\nOat"), Settings()));

    const int32_t vertexCount = generator->get_vertexCount();
    EXPECT_GT(vertexCount, 8);
    dorvan::List<VE::UIVertex>* vertices = generator->get_vertices();
    dorvan::Array<VE::UIVertex>* array = generator->GetVerticesArray();
    ASSERT_EQ(vertices->Count(), vertexCount);
    ASSERT_EQ(int32_t(array->Length()), vertexCount);
    for (int32_t i = 0; i < vertexCount; ++i)
    {
        EXPECT_EQ((*vertices)[i].position.x, (*array)[i].position.x) << i;
        EXPECT_EQ((*vertices)[i].position.y, (*array)[i].position.y) << i;
    }
    EXPECT_EQ(generator->get_characters()->Count(), generator->get_characterCount());
    ASSERT_EQ(generator->get_lines()->Count(), 2);
    EXPECT_EQ((*generator->get_lines())[1].startCharIdx, 4);
    EXPECT_EQ((*generator->get_lines())[1].height, 12);
    EXPECT_LE(generator->get_visibleCharacterCount(), 7);
    EXPECT_GT(generator->get_visibleCharacterCount(), 0);

    // A shorter text: the same list object, fewer records.
    generator->Populate(dorvan::NewStringUtf8("H"), Settings());
    EXPECT_EQ(generator->get_vertices(), vertices);
    EXPECT_EQ(vertices->Count(), generator->get_vertexCount());
    EXPECT_LT(vertices->Count(), vertexCount);
    EXPECT_EQ(generator->GetPreferredWidth(dorvan::NewStringUtf8("Hay"), Settings()), 30.0f);
}

TEST_F(TextGeneratorScriptTest, AStaticFontIsLaidOutAtItsOwnSize)
{
    VE::TextGenerator* plain = dorvan::New<VE::TextGenerator>();
    plain->Ctor();
    plain->Populate(dorvan::NewStringUtf8("Corn"), Settings());

    VE::TextLayoutSettings sized = Settings();
    sized.fontSize = 14;
    sized.bestFit = true;
    VE::TextGenerator* generator = dorvan::New<VE::TextGenerator>();
    generator->Ctor();
    Reports().Clear();
    generator->Populate(dorvan::NewStringUtf8("Corn"), sized);
    EXPECT_EQ(Reports().CountReports(VE::TextGenerator::kStaticFontSizeWarning), 1);
    EXPECT_EQ(Reports().CountReports(VE::TextGenerator::kStaticFontBestFitWarning), 1);
    EXPECT_EQ(generator->get_rectExtents().width, plain->get_rectExtents().width);
    ASSERT_EQ(generator->get_vertexCount(), plain->get_vertexCount());
    EXPECT_EQ((*generator->get_vertices())[4].position.x, (*plain->get_vertices())[4].position.x);
}
}  // namespace textgeneratorscripts
