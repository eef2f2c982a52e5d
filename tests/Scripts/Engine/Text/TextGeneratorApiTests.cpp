// The managed text generator's own decisions: when a request reaches the engine's layout (the cache of
// equal settings), what a static font may ask for, when the result lists are copied, and the preferred
// sizes and visible count it derives. The engine's layout is replaced by recording calls; its own
// behaviour is tested with the mesh library.

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Scripts/Engine/Text/TextGenerator.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace VornaEngine;

// What the engine's side saw and answers.
struct EngineSide
{
    int inits = 0;
    int disposes = 0;
    int populates = 0;
    int vertexFills = 0;
    int characterFills = 0;
    int lineFills = 0;
    // The last populate's sanitized fields.
    int32_t fontSize = -1;
    // The -1 starts match no value the tests expect, so an expected 0 can only come from a
    // populate that really ran.
    int32_t fontStyle = -1;
    bool bestFit = false;
    int32_t verticalWrap = -1;
    int32_t horizontalWrap = -1;
    bool computeBounds = false;
    // What the populate double returns. A test switches it between two calls to tell a cached
    // answer from a fresh one.
    bool result = true;
    // Read afresh on each vertex count query and not tied to a populate, so a test can change it
    // while the generator keeps its cached layout.
    int32_t vertexCount = 0;
    // The extents the next query answers: wide without a width limit, else 100 wide.
    float height = 40.0f;
};
// The doubles are plain functions with no object to hold state, so what they record and what they
// answer meet here. SetUp replaces the whole record, which keeps counts from passing from one test
// to the next.
EngineSide g_Engine;

void FakeInit(TextGenerator*)
{
    ++g_Engine.inits;
}
void FakeDispose(TextGenerator*)
{
    ++g_Engine.disposes;
}
// The binding table takes this function as const void*, so the compiler can't compare this
// parameter list with the one the caller uses. The order and types here have to be kept in step
// with the internal call by hand. Only the fields the generator may change for static fonts or
// preferred sizes are recorded; the rest are left unnamed.
bool FakePopulate(TextGenerator*, dorvan::String*, Font*, const Color*, int32_t fontSize, float, float,
                  int32_t fontStyle, bool, bool bestFit, int32_t, int32_t, int32_t verticalWrap, int32_t horizontalWrap,
                  bool computeBounds, int32_t, float, float, float, float, bool)
{
    ++g_Engine.populates;
    g_Engine.fontSize = fontSize;
    g_Engine.fontStyle = fontStyle;
    g_Engine.bestFit = bestFit;
    g_Engine.verticalWrap = verticalWrap;
    g_Engine.horizontalWrap = horizontalWrap;
    g_Engine.computeBounds = computeBounds;
    return g_Engine.result;
}
// The answer depends on the last populate: wrap 1 gives 400 wide, anything else 100. A query
// before any populate sees the starting -1 and gets 100.
void FakeExtents(TextGenerator*, Rect* extents)
{
    *extents = Rect(0.0f, 0.0f, g_Engine.horizontalWrap == 1 ? 400.0f : 100.0f, g_Engine.height);
}
int32_t FakeVertexCount(TextGenerator*)
{
    return g_Engine.vertexCount;
}
// The fills write one record per populate so far, marked with the populate's number.
void FakeVertices(TextGenerator*, dorvan::Object* list)
{
    // Counted on entry, so the tests can tell a list that was read again from one that was filled
    // again.
    ++g_Engine.vertexFills;
    auto* vertices = dorvan::Cast<dorvan::List<UIVertex>>(list);
    // Clearing first leaves exactly one record after each fill. Without it a second fill would
    // append, and index 0 would still show the first generation.
    vertices->Clear();
    UIVertex vertex{};
    // The mark ties the record to its generation: a fill after the second populate writes x = 2,
    // while a list not refilled since the first still shows 1.
    vertex.position.x = float(g_Engine.populates);
    vertices->Add(vertex);
}
void FakeCharacters(TextGenerator*, dorvan::Object* list)
{
    ++g_Engine.characterFills;
    auto* characters = dorvan::Cast<dorvan::List<UICharInfo>>(list);
    characters->Clear();
    characters->Add(UICharInfo{Vector2(float(g_Engine.populates), 0.0f), 1.0f});
}
void FakeLines(TextGenerator*, dorvan::Object* list)
{
    ++g_Engine.lineFills;
    auto* lines = dorvan::Cast<dorvan::List<UILineInfo>>(list);
    lines->Clear();
    // The populate's number goes in as the line's start index, so a test reads 2 there after the
    // second generation.
    lines->Add(UILineInfo{g_Engine.populates, 16});
}
// Fonts with instance IDs of 100 and above are dynamic.
bool FakeFontDynamic(Font* font)
{
    // The tests use 7 for a static font and 100 or 101 for dynamic ones.
    return font->m_InstanceID >= 100;
}

// Each call makes a new wrapper, so two calls with one ID give two objects that stand for the same
// font. The cache test relies on this to show that fonts are compared by identity of the engine
// object and not by wrapper pointer.
Font* LiveFont(int32_t instanceID)
{
    Font* font = dorvan::New<Font>();
    font->m_InstanceID = instanceID;
    font->m_CachedPtr = font;  // any non-null pointer: the engine object exists
    return font;
}

class TextGeneratorApiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Static, so the table is still there after this function returns, whatever the
        // registration keeps of it.
        static const InternalCallBinding doubles[] = {
            {"VornaEngine.TextGenerator::Init", reinterpret_cast<const void*>(&FakeInit)},
            {"VornaEngine.TextGenerator::Dispose_cpp", reinterpret_cast<const void*>(&FakeDispose)},
            {"VornaEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp",
             reinterpret_cast<const void*>(&FakePopulate)},
            {"VornaEngine.TextGenerator::INTERNAL_get_rectExtents", reinterpret_cast<const void*>(&FakeExtents)},
            {"VornaEngine.TextGenerator::get_vertexCount", reinterpret_cast<const void*>(&FakeVertexCount)},
            {"VornaEngine.TextGenerator::GetVerticesInternal", reinterpret_cast<const void*>(&FakeVertices)},
            {"VornaEngine.TextGenerator::GetCharactersInternal", reinterpret_cast<const void*>(&FakeCharacters)},
            {"VornaEngine.TextGenerator::GetLinesInternal", reinterpret_cast<const void*>(&FakeLines)},
            {"VornaEngine.Font::get_dynamic", reinterpret_cast<const void*>(&FakeFontDynamic)},
        };
        RegisterInternalCalls(doubles);
    }
    void SetUp() override
    {
        // The reset has to come before Ctor, because the constructor itself calls Init. In the
        // other order that first call would be wiped and a test expecting one init would see none.
        g_Engine = EngineSide();
        m_Generator = dorvan::New<TextGenerator>();
        m_Generator->Ctor();
    }

    // A dynamic font, white, size 16, a 100 x 40 box.
    static TextLayoutSettings Settings()
    {
        // The braces zero what isn't set below, so both wraps start at 0 and rich text, best fit
        // and bounds start off. Each call also makes a new font wrapper, so two results are equal
        // to the cache only because the font's ID is the same.
        TextLayoutSettings settings{};
        settings.font = LiveFont(100);
        settings.color = Color(1.0f, 1.0f, 1.0f, 1.0f);
        settings.fontSize = 16;
        settings.lineSpacing = 1.0f;
        settings.scale = 1.0f;
        settings.extents = Vector2(100.0f, 40.0f);
        settings.pivot = Vector2(0.5f, 0.5f);
        return settings;
    }
    static dorvan::String* Text(const char* text) { return dorvan::NewStringUtf8(text); }

    TextGenerator* m_Generator = nullptr;
    // The engine's object test reads the fonts' cached pointers and instance IDs.
    ScopedInstall<ScriptingObjectBridge> m_Bridge{gScriptingObjectBridge, &GetEngineScriptingObjectBridge()};
};

// Each case uses a fresh generator, populates once, applies one change and populates again. A
// count of 2 means the change is part of the cache comparison, and 1 means the cached layout was
// used.
TEST_F(TextGeneratorApiTest, EqualTextAndSettingsReachTheEngineOnce)
{
    struct Case
    {
        const char* change;
        std::function<void(TextLayoutSettings&)> apply;
        // True where the change must lead to a second engine call.
        bool regenerates;
    };
    // Scaled to bytes, red 0.5 and 0.501 are 127.5 and 127.755 and land on the same byte, while
    // 0.51 is 130.05. The approximate cases use values that differ from 100 and 1 in their last
    // bits, so an exact float comparison would regenerate and fail them. A changed
    // includeOutOfBounds is expected to reuse the layout.
    const Case cases[] = {
        {"nothing", [](TextLayoutSettings&) {}, false},
        {"includeOutOfBounds", [](TextLayoutSettings& s) { s.includeOutOfBounds = true; }, false},
        {"red 0.5 and 0.501: one byte", [](TextLayoutSettings& s) { s.color.r = 0.501f; }, false},
        {"red 0.5 and 0.51: two bytes", [](TextLayoutSettings& s) { s.color.r = 0.51f; }, true},
        {"extents within approximate equality", [](TextLayoutSettings& s) { s.extents.x = 100.00001f; }, false},
        {"extents", [](TextLayoutSettings& s) { s.extents.x = 101.0f; }, true},
        {"pivot", [](TextLayoutSettings& s) { s.pivot.y = 0.0f; }, true},
        {"scale within approximate equality", [](TextLayoutSettings& s) { s.scale = 1.0000001f; }, false},
        {"scale", [](TextLayoutSettings& s) { s.scale = 2.0f; }, true},
        {"line spacing", [](TextLayoutSettings& s) { s.lineSpacing = 1.5f; }, true},
        {"font size", [](TextLayoutSettings& s) { s.fontSize = 17; }, true},
        {"font style", [](TextLayoutSettings& s) { s.fontStyle = FontStyle::Bold; }, true},
        {"rich text", [](TextLayoutSettings& s) { s.richText = true; }, true},
        {"anchor", [](TextLayoutSettings& s) { s.anchor = TextAnchor::MiddleCenter; }, true},
        {"best fit", [](TextLayoutSettings& s) { s.bestFit = true; }, true},
        {"best fit sizes", [](TextLayoutSettings& s) { s.bestFitMaxSize = 30; }, true},
        {"bounds", [](TextLayoutSettings& s) { s.computeBounds = true; }, true},
        {"vertical wrap", [](TextLayoutSettings& s) { s.verticalWrap = 1; }, true},
        {"horizontal wrap", [](TextLayoutSettings& s) { s.horizontalWrap = 1; }, true},
        {"another wrapper of the same font", [](TextLayoutSettings& s) { s.font = LiveFont(100); }, false},
        {"another font", [](TextLayoutSettings& s) { s.font = LiveFont(101); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        TextGenerator* generator = dorvan::New<TextGenerator>();
        generator->Ctor();
        TextLayoutSettings settings = Settings();
        // The colour cases are measured from this value. Left at the white of Settings(), red
        // would move from 1 and the 0.501 case could not stay on one byte.
        settings.color.r = 0.5f;
        // SetUp runs once for the whole test, not once per case, so the count is cleared here for
        // each new generator.
        g_Engine.populates = 0;
        EXPECT_TRUE(generator->Populate(Text("Wheat"), settings));
        c.apply(settings);
        // A new string object with the same characters is passed, so a match by pointer would fail
        // the unchanged case.
        EXPECT_TRUE(generator->Populate(Text("Wheat"), settings));
        EXPECT_EQ(g_Engine.populates, c.regenerates ? 2 : 1);
    }

    // The text is compared by its units, null equal only to null.
    TextLayoutSettings settings = Settings();
    g_Engine.populates = 0;
    m_Generator->Populate(nullptr, settings);
    m_Generator->Populate(nullptr, settings);
    EXPECT_EQ(g_Engine.populates, 1);
    // Empty text after null counts as a change and makes the second populate. The first "Barn"
    // makes the third, and the second "Barn" is served from the cache, which gives 3.
    m_Generator->Populate(Text(""), settings);
    m_Generator->Populate(Text("Barn"), settings);
    m_Generator->Populate(Text("Barn"), settings);
    EXPECT_EQ(g_Engine.populates, 3);
}

TEST_F(TextGeneratorApiTest, InvalidateRegeneratesAndAFailedGenerationIsCachedLikeOthers)
{
    g_Engine.result = false;
    EXPECT_FALSE(m_Generator->Populate(Text("Corn"), Settings()));
    // The engine would now answer true, so a false below can only be the remembered result.
    g_Engine.result = true;
    EXPECT_FALSE(m_Generator->Populate(Text("Corn"), Settings())) << "the cached result";
    EXPECT_EQ(g_Engine.populates, 1);
    // Invalidate drops the cached generation, so the same text and settings reach the engine again
    // and the new answer replaces the failed one.
    m_Generator->Invalidate();
    EXPECT_TRUE(m_Generator->Populate(Text("Corn"), Settings()));
    EXPECT_EQ(g_Engine.populates, 2);
}

// The generator hands the engine a cleaned copy of the settings but remembers the caller's own
// values for the next comparison. The test checks both sides, then that warnings follow
// generations and not calls.
TEST_F(TextGeneratorApiTest, AStaticFontLaysOutWithoutSizeStyleOrBestFitAndWarnsOncePerGeneration)
{
    ConsoleCapture capture;
    TextLayoutSettings settings = Settings();
    settings.font = LiveFont(7);
    settings.fontSize = 14;
    m_Generator->Populate(Text("Hay"), settings);
    // The engine gets 0 although the caller asked for 14, since a static font has a single size.
    EXPECT_EQ(g_Engine.fontSize, 0);
    EXPECT_EQ(capture.CountReports(TextGenerator::kStaticFontSizeWarning), 1);
    EXPECT_EQ(m_Generator->m_PreviousSettings.fontSize, 14) << "kept as the caller gave it";
    EXPECT_EQ(settings.fontSize, 14);

    m_Generator->Populate(Text("Hay"), settings);
    // Had the cleaned 0 been remembered, the caller's 14 would never match it, and each call would
    // lay out and warn again.
    EXPECT_EQ(g_Engine.populates, 1) << "14 compared with the kept 14";
    EXPECT_EQ(capture.CountReports(TextGenerator::kStaticFontSizeWarning), 1);
    m_Generator->Invalidate();
    m_Generator->Populate(Text("Hay"), settings);
    // A forced generation warns again even though nothing in the settings changed.
    EXPECT_EQ(capture.CountReports(TextGenerator::kStaticFontSizeWarning), 2);

    // Style alone warns the same way; best fit has its own warning; a missing font counts as static.
    struct Case
    {
        Font* font;
        int32_t size;
        FontStyle style;
        bool bestFit;
        int sizeWarnings;
        int bestFitWarnings;
    };
    // Each case differs from the one before it, and the first from the settings above, so each
    // reaches the engine and the recorded fields belong to that case. The null font row asks for a
    // size and a style together and still expects one size warning, plus one for best fit.
    const Case cases[] = {
        {LiveFont(7), 0, FontStyle::Italic, false, 1, 0},
        {LiveFont(7), 0, FontStyle::Normal, true, 0, 1},
        {nullptr, 12, FontStyle::Bold, true, 1, 1},
        {LiveFont(7), 0, FontStyle::Normal, false, 0, 0},
        {LiveFont(100), 12, FontStyle::Bold, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        // A capture per case lets the expected warnings be plain counts and not running totals.
        ConsoleCapture inner;
        settings.font = c.font;
        settings.fontSize = c.size;
        settings.fontStyle = c.style;
        settings.bestFit = c.bestFit;
        m_Generator->Populate(Text("Hay"), settings);
        // The same rule as the font double, with null tested first because a missing font has no
        // ID to read.
        const bool dynamic = c.font != nullptr && c.font->m_InstanceID >= 100;
        EXPECT_EQ(g_Engine.fontSize, dynamic ? c.size : 0);
        EXPECT_EQ(g_Engine.fontStyle, dynamic ? int32_t(c.style) : 0);
        EXPECT_EQ(g_Engine.bestFit, dynamic && c.bestFit);
        EXPECT_EQ(inner.CountReports(TextGenerator::kStaticFontSizeWarning), c.sizeWarnings);
        EXPECT_EQ(inner.CountReports(TextGenerator::kStaticFontBestFitWarning), c.bestFitWarnings);
        // The reports have to carry the warning flag, and the dynamic font's row simply has none
        // to check.
        for (const ConsoleCapture::Report& report : inner.Reports())
            EXPECT_TRUE(report.mode & kLogModeWarning) << report.message;
    }
}

TEST_F(TextGeneratorApiTest, EachListIsCopiedOncePerGenerationIntoTheGeneratorsOwnList)
{
    // With the default size the generator reserves 51 characters and 204 vertices, which is 51
    // times 4. The small generator further down shows the same pattern: 3 gives 4 characters and
    // 16 vertices, one slot more than asked and four vertices for each slot.
    EXPECT_EQ(m_Generator->m_VertexList->Capacity(), 204);
    EXPECT_EQ(m_Generator->m_CharacterList->Capacity(), 51);
    EXPECT_EQ(m_Generator->m_LineList->Capacity(), 20);
    EXPECT_EQ(g_Engine.inits, 1);

    m_Generator->Populate(Text("Seeds"), Settings());
    dorvan::List<UIVertex>* vertices = m_Generator->get_vertices();
    // The second read returns the same object without another fill. That is why each fill count
    // below is 1 after two reads.
    EXPECT_EQ(m_Generator->get_vertices(), vertices);
    m_Generator->get_characters();
    m_Generator->get_characters();
    m_Generator->get_lines();
    m_Generator->get_lines();
    EXPECT_EQ(g_Engine.vertexFills, 1);
    EXPECT_EQ(g_Engine.characterFills, 1);
    EXPECT_EQ(g_Engine.lineFills, 1);
    EXPECT_EQ((*vertices)[0].position.x, 1.0f);

    m_Generator->Populate(Text("Seeds"), Settings());
    m_Generator->get_vertices();
    EXPECT_EQ(g_Engine.vertexFills, 1) << "no new generation";

    // New text makes a second generation, which marks the lists as out of date but doesn't fill
    // them. A caller who kept the pointer goes on seeing the old contents until a getter is
    // called.
    m_Generator->Populate(Text("Sacks"), Settings());
    EXPECT_EQ((*vertices)[0].position.x, 1.0f) << "unchanged until read";
    EXPECT_EQ(m_Generator->get_vertices(), vertices) << "the same list object";
    // The getter refilled the list in place, so the pointer taken after the first generation now
    // shows the second.
    EXPECT_EQ((*vertices)[0].position.x, 2.0f);
    EXPECT_EQ((*m_Generator->get_characters())[0].cursorPos.x, 2.0f);
    EXPECT_EQ((*m_Generator->get_lines())[0].startCharIdx, 2);
    // Two generations, three lists and one fill for each pair give 6, however often the getters
    // were called.
    EXPECT_EQ(g_Engine.vertexFills + g_Engine.characterFills + g_Engine.lineFills, 6);

    TextGenerator* small = dorvan::New<TextGenerator>();
    small->CtorWithCapacity(3);
    EXPECT_EQ(small->m_VertexList->Capacity(), 16);
    EXPECT_EQ(small->m_CharacterList->Capacity(), 4);
    small->Dispose();
    EXPECT_EQ(g_Engine.disposes, 1);
}

// A preferred size is an ordinary populate with a few settings overridden, followed by reading the
// extents. The doubles show which settings were overridden, and the populate count shows that
// these requests use the same cache as plain ones.
TEST_F(TextGeneratorApiTest, PreferredSizesLiftTheirLimitsAndShareTheCache)
{
    TextLayoutSettings settings = Settings();
    EXPECT_EQ(m_Generator->GetPreferredWidth(Text("Tractor"), settings), 400.0f);
    EXPECT_EQ(g_Engine.horizontalWrap, 1);
    EXPECT_EQ(g_Engine.verticalWrap, 1);
    EXPECT_TRUE(g_Engine.computeBounds);
    EXPECT_EQ(settings.horizontalWrap, 0) << "the caller's record is a copy";
    // The comparison is made with the overridden settings, so repeating the same query costs no
    // new layout.
    m_Generator->GetPreferredWidth(Text("Tractor"), settings);
    EXPECT_EQ(g_Engine.populates, 1);

    // Changed from the default 40 so that the answer must come from this query's extents.
    g_Engine.height = 64.0f;
    EXPECT_EQ(m_Generator->GetPreferredHeight(Text("Tractor"), settings), 64.0f);
    EXPECT_EQ(g_Engine.horizontalWrap, 0) << "the width stays limited";
    EXPECT_EQ(g_Engine.verticalWrap, 1);
    EXPECT_TRUE(g_Engine.computeBounds);
    // These two changes turn the caller's settings into what the height query used: vertical wrap
    // 1, bounds on, horizontal wrap still 0.
    settings.verticalWrap = 1;
    settings.computeBounds = true;
    m_Generator->Populate(Text("Tractor"), settings);
    EXPECT_EQ(g_Engine.populates, 2) << "a plain populate with those settings reuses the height's generation";
}

// The expected counts fit (vertices - 4) / 4 in whole numbers, held between 0 and the length of
// the text.
TEST_F(TextGeneratorApiTest, TheVisibleCountNeverExceedsTheText)
{
    struct Case
    {
        const char* text;
        int32_t vertices;
        int32_t visible;
    };
    // Worked through: 7 vertices give 3 / 4 = 0, 8 give 1, and 20 give 4. With 400 the result
    // would be 99 and is cut to the 4 letters of "Goat"; with none it would fall below zero and is
    // raised to 0. Null and empty text give 0 whatever the engine reports.
    const Case cases[] = {
        {nullptr, 40, 0}, {"", 40, 0}, {"Goat", 0, 0}, {"Goat", 4, 0}, {"Goat", 7, 0},
        {"Goat", 8, 1},   {"Goat", 20, 4}, {"Goat", 400, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "null");
        g_Engine.vertexCount = c.vertices;
        // The "Goat" rows repeat the same text and settings, so after the first of them no new
        // layout is made. Their counts still differ, because the vertex count is asked for on each
        // read and isn't cached with the layout.
        m_Generator->Populate(c.text != nullptr ? Text(c.text) : nullptr, Settings());
        EXPECT_EQ(m_Generator->get_visibleCharacterCount(), c.visible);
    }
}
}  // namespace
