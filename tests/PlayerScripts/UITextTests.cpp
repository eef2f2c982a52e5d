// The UI text over the managed text generator and the real canvas UI core: its vertices are the
// generator's scaled back to canvas units (and shifted onto the pixel grid of a pixel-perfect canvas),
// its setters mark vertices and layout, its layout answers, and the font-texture watch with its single
// engine handler. The font is a static one of size 10 whose printable ASCII characters are 10 x 10
// boxes advancing 10 pixels.

#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"
#include "Platform/Dorvan/Metadata.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/Graphics/Text.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "tests/PlayerScripts/UISceneObjects.h"
#include "tests/support/ProgramOwningGfxDevice.h"
#include "tests/support/ScriptingSceneTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace uitexttests
{
namespace VE = VornaEngine;
namespace UIL = VornaEngine::UI;

// Builds live texts under a canvas, changes them through their setters, runs the canvas update
// queue by hand and compares what reaches the canvas renderer with what the text generator made. A
// setter only leaves dirty marks, so a test has to call RunQueue before it reads vertices or
// expects a clean text. The update queue, the shared assets, the font watch and this counter are
// static state that outlives a test, so the fixture resets them in SetUp. The counter lives
// outside the fixture because the layout listener is bound to a plain function, which has no
// fixture to write to.
int& LayoutMarks()
{
    static int marks = 0;
    return marks;
}
void CountLayoutMark()
{
    ++LayoutMarks();
}

class UiTextTest : public UISceneTest<ScriptingSceneTest>
{
protected:
    void RegisterFixtureClasses() override
    {
        RegisterUIClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
        Font::AddToClassRegistry();
    }
    void SetUp() override
    {
        ScriptingSceneTest::SetUp();
        SetGfxDevice(&m_Device);
        if (manager->FindScriptAssetForClass(UIL::Text::StaticClass()) == nullptr)
            CreateScriptAssetForClass(UIL::Text::StaticClass());
        // The queue is a singleton, so entries left by an earlier test would be rebuilt by this
        // test's first RunQueue.
        UIL::CanvasUpdateQueue* queue = UIL::CanvasUpdateQueue::get_Instance();
        queue->layoutQueue->Clear();
        queue->graphicQueue->Clear();
        // These statics would otherwise carry materials, textures and tracked texts of an earlier
        // scene into this one.
        UIL::UiGraphic::ForgetSharedAssets();
        UIL::Text::s_DefaultTextMaterial = nullptr;
        UIL::FontTextureWatch::ForgetAll();
        LayoutMarks() = 0;

        // Made only after the base SetUp and the device are in place, and anew for each test, so
        // tracked counts per font start at zero.
        m_Font = NewBoxFont();
    }
    void TearDown() override
    {
        // Emptied before the base tears the scene down, so the singleton does not keep elements of
        // a scene that is gone.
        UIL::CanvasUpdateQueue* queue = UIL::CanvasUpdateQueue::get_Instance();
        queue->layoutQueue->Clear();
        queue->graphicQueue->Clear();
        ScriptingSceneTest::TearDown();
        // Last, so the device stays installed while the scene goes down, yet is detached before
        // the member m_Device is destroyed.
        SetGfxDevice(nullptr);
    }

    VE::Font* ScriptFont() { return ManagedOf<VE::Font>(m_Font); }
    // A text of the size under a new canvas, drawing with the test font.
    UIL::Text* MakeText(float width, float height, GameObject** objectOut = nullptr)
    {
        GameObject& canvas = MakeUI("canvas", nullptr, {UI::Canvas::kClassID});
        // Each call makes its own canvas, so after several calls m_Canvas is the canvas of the
        // latest text only.
        m_Canvas = static_cast<UI::Canvas*>(canvas.FindComponentOfExactClass(UI::Canvas::kClassID));
        GameObject& object = MakeUI("text", &canvas, {UI::CanvasRenderer::kClassID});
        // The rectangle lies around its centre: a width of 300 puts the left edge at x = -150,
        // which the vertex tests count on.
        ManagedOf<VE::RectTransform>(object.GetTransform())->SetSizeDelta(VE::Vector2(width, height));
        auto* text = dorvan::Cast<UIL::Text>(ManagedOf<VE::GameObject>(&object)->AddComponent(VE::TypeOf<UIL::Text>()));
        text->set_font(ScriptFont());
        if (objectOut != nullptr)
            *objectOut = &object;
        return text;
    }
    static UI::CanvasRenderer& RendererOf(GameObject& object)
    {
        return *static_cast<UI::CanvasRenderer*>(object.FindComponentOfExactClass(UI::CanvasRenderer::kClassID));
    }
    static void RunQueue() { UIL::CanvasUpdateQueue::RunUpdate(); }
    static int HandlerCount()
    {
        // A delegate bound to one function has no invocation list and counts as 1; a combined one
        // counts the entries of its list; no delegate at all is 0.
        VE::Font::TextureRebuiltHandler* handler = VE::Font::s_TextureRebuilt;
        if (handler == nullptr)
            return 0;
        return handler->m_InvocationList == nullptr ? 1 : int(handler->m_InvocationList->Length());
    }

    // Installs the script component rules for as long as the fixture object lives.
    ScopedInstall<IScriptComponentRules> m_Rules{gScriptComponentRules, &GetScriptComponentRules()};
    ProgramOwningGfxDevice m_Device;
    Font* m_Font = nullptr;
    UI::Canvas* m_Canvas = nullptr;
};

TEST_F(UiTextTest, VerticesAreTheGeneratorsScaledBackByPixelsPerUnit)
{
    // A static font: the text's size over the font's own size sets the pixels per unit.
    struct Case
    {
        int32_t fontSize;
        float pixelsPerUnit;
    };
    // The expected value is the font's own size over the text's: 10 / 10 = 1, 10 / 20 = 0.5, 10 /
    // 5 = 2. Size 0 has no such quotient and reads as 1, which also keeps the division of the
    // positions finite.
    for (const Case& c : {Case{10, 1.0f}, Case{20, 0.5f}, Case{5, 2.0f}, Case{0, 1.0f}})
    {
        GameObject* object = nullptr;
        UIL::Text* text = MakeText(300, 100, &object);
        text->set_fontSize(c.fontSize);
        text->set_text(dorvan::NewStringUtf8("Hay"));
        EXPECT_EQ(c.pixelsPerUnit, text->get_pixelsPerUnit()) << c.fontSize;
        RunQueue();
        UI::CanvasRenderer& renderer = RendererOf(*object);
        dorvan::List<VE::UIVertex>* generated = text->get_drawGenerator()->get_vertices();
        // Three characters at four vertices each; the lower bound keeps the loop below from
        // passing on an empty list.
        ASSERT_GE(generated->Count(), 12) << c.fontSize;
        ASSERT_EQ(generated->Count(), int(renderer.GetVertexCount())) << c.fontSize;
        for (int i = 0; i < generated->Count(); ++i)
        {
            // Dividing by the pixels per unit enlarges the block for a larger text: at size 20 a
            // 10-pixel box becomes 10 / 0.5 = 20 canvas units.
            EXPECT_FLOAT_EQ((*generated)[i].position.x / c.pixelsPerUnit, renderer.GetVertices()[i].position.x) << i;
            EXPECT_FLOAT_EQ((*generated)[i].position.y / c.pixelsPerUnit, renderer.GetVertices()[i].position.y) << i;
        }
        EXPECT_EQ(0, text->GenerationSettings(VE::Vector2(1, 1)).fontSize) << "a static font takes no size";
        // A 10-pixel box of the font, upper left in the rectangle.
        if (c.fontSize == 10)
        {
            // Vertices 0 and 2 are opposite corners of the first box, so their x differ by its
            // full width.
            EXPECT_FLOAT_EQ(10.0f, renderer.GetVertices()[2].position.x - renderer.GetVertices()[0].position.x);
            EXPECT_FLOAT_EQ(-150.0f, renderer.GetVertices()[0].position.x);
            // Three characters advancing 10 pixels each at 1 pixel per unit.
            EXPECT_FLOAT_EQ(30.0f, text->WidthPreferred());
        }
    }
}

TEST_F(UiTextTest, PixelPerfectCanvasShiftsTheBlockOntoThePixelGrid)
{
    GameObject* object = nullptr;
    UIL::Text* text = MakeText(200, 100, &object);
    // A quarter pixel off the canvas's grid, whichever way the grid lies.
    ManagedOf<VE::RectTransform>(object->GetTransform())->SetAnchoredPosition(VE::Vector2(0.25f, 0.25f));
    // The font's own size gives 1 pixel per unit, so the vertices below differ from the
    // generator's by the shift alone, without scaling.
    text->set_fontSize(10);
    text->set_text(dorvan::NewStringUtf8("Oat"));
    RunQueue();
    const float unsnappedX = RendererOf(*object).GetVertices()[0].position.x;
    // Vertices are relative to the text's own rectangle, so the quarter-unit offset does not show
    // here: the left edge of the 200-wide rectangle stays at -100.
    EXPECT_NEAR(-100.0f, unsnappedX, 1e-4f);

    m_Canvas->SetPixelPerfect(true);
    m_Canvas->SetScaleFactor(1.0f);
    m_Canvas->SetRenderMode(UI::kRenderModeOverlay);
    // The block's upper-left corner is the reference point.
    const VE::Vector2 corner(-100.0f, 50.0f);
    // The expected shift is taken from the text's own snapping of the corner, then checked to be a
    // quarter unit on each axis. Only its size is checked, as its sign depends on where the grid
    // lies.
    const VE::Vector2 snapped = text->SnapPointToPixels(corner);
    const float dx = snapped.x - corner.x, dy = snapped.y - corner.y;
    EXPECT_NEAR(0.25f, std::fabs(dx), 1e-4f);
    EXPECT_NEAR(0.25f, std::fabs(dy), 1e-4f);
    // Marked by hand so that the next queue run refills the vertices under the new canvas
    // settings.
    text->MarkVerticesDirty();
    RunQueue();
    ASSERT_EQ(text->get_drawGenerator()->get_vertices()->Count(), int(RendererOf(*object).GetVertexCount()));
    // Vertices 0 and 2 belong to the first character and 5 to the second, so this shows one shift
    // for the whole block rather than one per character.
    for (int i : {0, 2, 5})
    {
        const auto& vertex = RendererOf(*object).GetVertices()[i];
        const auto& generated = (*text->get_drawGenerator()->get_vertices())[i];
        EXPECT_NEAR(generated.position.x + dx, vertex.position.x, 1e-4f) << i;
        EXPECT_NEAR(generated.position.y + dy, vertex.position.y, 1e-4f) << i;
    }
}

TEST_F(UiTextTest, SettersMarkVerticesAndLayoutOnlyOnChange)
{
    UIL::Text* text = MakeText(100, 40);
    text->AddLayoutDirtyListener(UIL::DirtyAction::Bind<&CountLayoutMark>());
    text->set_text(dorvan::NewStringUtf8("Corn"));
    RunQueue();
    // Setting the first text has already called the listener, so the count starts again from here.
    LayoutMarks() = 0;

    struct Case
    {
        const char* name;
        void (*change)(UIL::Text*);
        bool marks;
        // Counts only where marks is true; a case that marks nothing expects no layout mark
        // either.
        bool marksLayout = true;
    };
    // The order matters, since each case starts from the text the previous one left. The "same"
    // cases repeat the initial text and the defaults, size 14 and spacing 1. "cleared" needs the
    // text "Wheat" to still be there, and "cleared again" shows that null followed by an empty
    // string is no change.
    const Case cases[] = {
        {"same text", [](UIL::Text* t) { t->set_text(dorvan::NewStringUtf8("Corn")); }, false},
        {"same size", [](UIL::Text* t) { t->set_fontSize(14); }, false},
        {"same spacing", [](UIL::Text* t) { t->set_lineHeightScale(1.0f); }, false},
        {"new text", [](UIL::Text* t) { t->set_text(dorvan::NewStringUtf8("Wheat")); }, true},
        {"size", [](UIL::Text* t) { t->set_fontSize(12); }, true},
        {"style", [](UIL::Text* t) { t->set_fontStyle(VE::FontStyle(1)); }, true},
        {"alignment", [](UIL::Text* t) { t->set_alignment(4); }, true},
        {"wrap", [](UIL::Text* t) { t->set_wrapHorizontal(1); }, true},
        {"spacing", [](UIL::Text* t) { t->set_lineHeightScale(1.5f); }, true},
        {"auto size", [](UIL::Text* t) { t->set_autoSize(true); }, true},
        // Clearing marks the vertices only, not the layout.
        {"cleared", [](UIL::Text* t) { t->set_text(nullptr); }, true, false},
        {"cleared again", [](UIL::Text* t) { t->set_text(dorvan::NewStringUtf8("")); }, false},
    };
    for (const Case& c : cases)
    {
        // Rebuilding takes away the previous case's dirty mark, without which an unchanged setter
        // would seem to have marked the vertices. The counter is reset after it, so marks made
        // during the rebuild are not counted.
        RunQueue();
        LayoutMarks() = 0;
        c.change(text);
        EXPECT_EQ(c.marks, text->verticesDirty) << c.name;
        // Exactly one call per change: a setter that marked the layout twice would fail here too.
        EXPECT_EQ(c.marks && c.marksLayout ? 1 : 0, LayoutMarks()) << c.name;
    }
    EXPECT_EQ(0.0f, text->WidthPreferred()) << "empty text";
}

TEST_F(UiTextTest, AnchorPivotsAndStoredSizes)
{
    // Rows run from the top left to the bottom right, three to a line, with x growing to the right
    // and y upward: anchor 5 is the middle right, (1, 0.5). The tenth row is one past the last
    // anchor and falls back to (0, 0).
    const float expected[10][2] = {{0, 1}, {0.5f, 1}, {1, 1}, {0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {0, 0}};
    for (int anchor = 0; anchor < 10; ++anchor)
    {
        EXPECT_EQ(expected[anchor][0], UIL::Text::AnchorPivot(anchor).x) << anchor;
        EXPECT_EQ(expected[anchor][1], UIL::Text::AnchorPivot(anchor).y) << anchor;
    }
    EXPECT_EQ(0.0f, UIL::Text::AnchorPivot(-1).x);

    EXPECT_TRUE(dorvan::IsSubclassOf(UIL::FontSettings::StaticClass(), VE::ISerializationCallbackReceiver::StaticClass()))
        << "the serializer runs the clamp after every load";
    UIL::FontSettings settings = UIL::FontSettings::Defaults();
    EXPECT_EQ(14, settings.m_FontSize);
    EXPECT_TRUE(settings.m_RichText);
    // Values on both sides of the range 0 to 300: 1000 and 301 come down to 300, and -5 goes up to
    // 0.
    settings.m_FontSize = 1000;
    settings.m_AutoSizeMin = -5;
    settings.m_AutoSizeMax = 301;
    settings.OnAfterDeserialize();
    EXPECT_EQ(300, settings.m_FontSize);
    EXPECT_EQ(0, settings.m_AutoSizeMin);
    EXPECT_EQ(300, settings.m_AutoSizeMax);
}

TEST_F(UiTextTest, WithoutAFontNothingIsDrawnButLayoutStillAnswers)
{
    GameObject* object = nullptr;
    UIL::Text* text = MakeText(100, 40, &object);
    text->set_text(dorvan::NewStringUtf8("Barley"));
    RunQueue();
    // Shows that the text did draw with its font, so the empty result below comes from taking the
    // font away.
    EXPECT_GT(RendererOf(*object).GetVertexCount(), 0u);
    text->set_font(nullptr);
    // Taking the font away also ends the tracking under the old font.
    EXPECT_EQ(0, UIL::FontTextureWatch::TrackedCount(ScriptFont()));
    UIL::VertexList* vertices = UIL::UiGraphic::TakeVertexList();
    // A vertex put in beforehand shows that FillVertices empties the list it is given even when it
    // has nothing to draw.
    vertices->Add(UIL::UiGraphic::MakeVertex(1, 2, VE::Color32(VE::Color(1, 1, 1, 1)), VE::Vector2(0, 0)));
    text->FillVertices(vertices);
    EXPECT_EQ(0, vertices->Count());
    // Hands back the list taken from TakeVertexList above.
    UIL::UiGraphic::GiveVertexList(vertices);
    EXPECT_EQ(0.0f, text->WidthPreferred());
}

TEST_F(UiTextTest, FontTextureWatchRegeneratesTheFontsTextsThroughOneHandler)
{
    // The handler counts below are relative to this one, so the test does not depend on no other
    // handler being registered.
    const int engineHandlers = HandlerCount();
    GameObject* firstObject = nullptr;
    UIL::Text* first = MakeText(100, 40, &firstObject);
    UIL::Text* second = MakeText(100, 40);
    first->set_text(dorvan::NewStringUtf8("Rye"));
    second->set_text(dorvan::NewStringUtf8("Oat"));
    EXPECT_EQ(2, UIL::FontTextureWatch::TrackedCount(ScriptFont()));
    EXPECT_EQ(engineHandlers + 1, HandlerCount()) << "one engine handler for every font";
    RunQueue();
    EXPECT_FALSE(first->verticesDirty);

    // Raises the font's rebuilt event directly, without a real texture rebuild.
    VE::Font::InvokeTextureRebuilt_Internal(ScriptFont());
    EXPECT_TRUE(first->verticesDirty);
    EXPECT_TRUE(second->verticesDirty);
    // Cleans both texts again, so that the marks checked after the next rebuild can only come from
    // that rebuild.
    RunQueue();

    // Disabled texts are untracked, and the handler leaves with the last of them.
    second->SetEnabled(false);
    EXPECT_EQ(1, UIL::FontTextureWatch::TrackedCount(ScriptFont()));
    VE::Font::InvokeTextureRebuilt_Internal(ScriptFont());
    EXPECT_FALSE(second->verticesDirty);
    EXPECT_TRUE(first->verticesDirty);
    RunQueue();
    first->SetEnabled(false);
    EXPECT_EQ(0, UIL::FontTextureWatch::TrackedCount(ScriptFont()));
    EXPECT_EQ(engineHandlers, HandlerCount());
    // Tracking the first text again brings the handler back, so leaving with the last text is not
    // final.
    second->SetEnabled(true);
    EXPECT_EQ(engineHandlers + 1, HandlerCount());

    // A text destroyed while tracked leaves the list at the next rebuild of its font.
    first->SetEnabled(true);
    VE::Object::DestroyImmediate(first, false);
    EXPECT_FALSE(VE::Object::IsAlive(first));
    // Tracked by hand after its destruction, so the list surely holds a dead text: the count of 2
    // is that one and the second text, which is still enabled.
    UIL::FontTextureWatch::Track(first);
    EXPECT_EQ(2, UIL::FontTextureWatch::TrackedCount(ScriptFont()));
    // The rebuild drops the dead text and keeps the living one, taking the count from 2 to 1.
    VE::Font::InvokeTextureRebuilt_Internal(ScriptFont());
    EXPECT_EQ(1, UIL::FontTextureWatch::TrackedCount(ScriptFont()));
    second->SetEnabled(false);
    // With the dead text gone, the second was the last one tracked, so disabling it takes the
    // handler away as well.
    EXPECT_EQ(engineHandlers, HandlerCount());
}
}  // namespace uitexttests
