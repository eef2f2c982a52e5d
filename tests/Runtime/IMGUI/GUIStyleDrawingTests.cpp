// Style drawing and the native button on the recording device: the background chunk's rectangle and
// colour by state, half alpha while disabled, controls outside the visible clip skipped, and the
// button's press and release.

#include "Runtime/Camera/LegacyGUI/GUITexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/support/BoxFont.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class GUIStyleDrawingTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        // Order matters here: the classes are registered before InitializeEngineClasses, and the
        // built-in resources are set up before the loop below walks their rows.
        ObjectModelTest::SetUp();
        RegisterAllClasses();
        Shader::AddToClassRegistry();
        Material::AddToClassRegistry();
        Texture2D::AddToClassRegistry();
        Font::AddToClassRegistry();
        Mesh::AddToClassRegistry();
        InitializeEngineClasses();
        CreatePersistentManager();
        CreateBuiltinResourceManager();
        InitializeBuiltinResources();
        // The built-in shaders the drawing looks up, as fixed-function stand-ins.
        for (const BuiltinResourceManager::Resource& row : GetBuiltinResourceManager().GetResources())
        {
            const std::string name = row.name;
            // Of the built-in rows, just the shaders with these three names get an object. The
            // rest stay unproduced.
            if (row.classID != Shader::kClassID ||
                (name != "Internal-ErrorShader.shader" && name != "Internal-GUITexture.shader" &&
                 name != "Internal-GUITextureClip.shader"))
                continue;
            auto* shader = static_cast<Shader*>(
                ProduceObject(Shader::kClassID, row.cachedInstanceID, kMemBaseObject, kCreateObjectDefault));
            // The pass multiplies the texture by the vertex colour, which is where the drawing
            // puts its tint and alpha.
            shader->ReplaceScript("Shader \"Hidden/" + name + "\" { Properties { _MainTex (\"T\", 2D) = \"white\" {} } "
                                  "SubShader { Pass { SetTexture [_MainTex] { combine texture * primary } } } }");
        }
        GetGUIState().Reset();
        // The state gets the address of the fixture's event. Begin assigns to that same object, so
        // the state sees each new event without being told again.
        GetGUIState().SetCurrentEvent(&event);
        background = Produce<Texture2D>();
        background->InitTexture(16, 16, 4, 0, 1);
        style.m_Normal.m_Background = PPtr<Texture2D>(background);
        // Hover needs a background of its own, because a hover state without one is passed over in
        // favour of normal.
        style.m_Hover.m_Background = PPtr<Texture2D>(background);
        style.m_Hover.m_TextColor = ColorRGBAf(1, 0, 0, 1);
        style.m_Border = RectOffset{3, 3, 3, 3};
    }
    void TearDown() override
    {
        // Undone roughly backwards: the style drawing lets go of its resources while the built-in
        // manager still exists, and the persistent manager goes last, after the base class has
        // taken the objects down.
        ForgetGUIStyleResources();
        GetGUIState().Reset();
        DestroyBuiltinResourceManager();
        ObjectModelTest::TearDown();
        DestroyPersistentManager();
    }
    void Begin(int type, float x, float y)
    {
        // Replaces the whole event, so that a type changed to kUsed or a character from an earlier
        // event does not carry over.
        event = InputEvent();
        event.type = type;
        event.mousePositionX = x;
        event.mousePositionY = y;
        GetGUIClipState().BeginEvent(event);
    }
    // Copies the 16 vertices of the last background out of the device as raw bytes. They form a 4
    // by 4 grid, four to a row with the bottom row first: 0 is the bottom left corner, 3 the
    // bottom right, 15 the top right. A chunk must have been drawn before, or there is nothing to
    // copy.
    std::vector<GUITextureVertex> Chunk() const
    {
        std::vector<GUITextureVertex> vertices(16);
        std::memcpy(vertices.data(), device.GetChunkVertices().data(), sizeof(GUITextureVertex) * 16);
        return vertices;
    }

    RecordingGfxDevice device;
    // Declared after device, so it is destroyed first and the device is uninstalled while it still
    // exists.
    ScopedGfxDevice installed{&device};
    ConsoleCapture reports;
    InputEvent event;
    Texture2D* background = nullptr;
    GUIStyle style;
};

TEST_F(GUIStyleDrawingTest, BackgroundsTakeTheirStateRectangleAndColour)
{
    const GUIContent content;
    // The mouse is far from the control, so the normal state is drawn.
    Begin(InputEvent::kRepaint, 500, 500);
    // Left 1, right 2, top 0, bottom 4: four different values, so that swapped sides would move a
    // wrong edge.
    style.m_Overflow = RectOffset{1, 2, 0, 4};
    style.Draw(Rectf(10.4f, 20.6f, 100, 30), content, 1, false);
    ASSERT_EQ(device.CountCalls("DynamicVBO.DrawChunk"), 1);
    std::vector<GUITextureVertex> grid = Chunk();
    // Rounded (10, 21, 100, 30), grown by the overflow: x 9 .. 112, y 21 .. 55 (y down: rows bottom first).
    EXPECT_EQ(grid[0].x, 9.0f);
    EXPECT_EQ(grid[3].x, 112.0f);
    EXPECT_EQ(grid[0].y, 55.0f);
    EXPECT_EQ(grid[15].y, 21.0f);
    // The second column sits one left border in from the edge, 9 + 3 = 12.
    EXPECT_EQ(grid[1].x, 12.0f) << "the style's border as the fixed border";
    EXPECT_EQ(grid[0].color, ColorRGBA32(255, 255, 255, 255));

    // Disabled: half alpha.
    device.ClearCalls();
    GetGUIState().SetEnabled(false);
    style.Draw(Rectf(10, 20, 100, 30), content, 1, false);
    // Half of 255 is 127.5, which rounds up to 128. The colour channels stay at 255.
    EXPECT_EQ(Chunk()[5].color, ColorRGBA32(255, 255, 255, 128));
    GetGUIState().SetEnabled(true);

    // Below the visible clip: nothing.
    device.ClearCalls();
    // The clip ends at y 100. The first control starts at 150 and is skipped, the second covers 90
    // to 110 and must be drawn although its lower half is cut off.
    GetGUIClipState().Push(event, Rectf(0, 0, 200, 100), Vector2f(0, 0), Vector2f(0, 0), false);
    style.Draw(Rectf(0, 150, 50, 20), content, 1, false);
    EXPECT_EQ(device.CountCalls("DynamicVBO.DrawChunk"), 0);
    style.Draw(Rectf(0, 90, 50, 20), content, 1, false);
    EXPECT_EQ(device.CountCalls("DynamicVBO.DrawChunk"), 1) << "partly inside";
    GetGUIClipState().Pop(event);
    GetGUIClipState().EndEvent(event);
    // A console message from the drawing fails the test and is printed as the reason.
    for (const ConsoleCapture::Report& report : reports.Reports())
        ADD_FAILURE() << report.message;
}

TEST_F(GUIStyleDrawingTest, HoverNeedsTheMouseInsideAndNoOtherHotControl)
{
    GUIContent content;
    content.tooltip = u"tip";
    Begin(InputEvent::kRepaint, 20, 25);
    // Cleared first, so that the flag checked below can only have been set by Draw. The mouse at
    // (20, 25) lies inside the control, which covers x 10 to 110 and y 20 to 50.
    GetGUIState().SetMouseUsed(false);
    style.Draw(Rectf(10, 20, 100, 30), content, 7, false);
    EXPECT_TRUE(GetGUIState().GetMouseUsed());
    EXPECT_EQ(GetGUIState().GetMouseTooltip(), u"tip");
    GetGUIState().SetMouseTooltip(u"");
    // Control 9 is hot while 7 is drawn, and the mouse at x 20 misses the rectangle starting at
    // 200. The tooltip was emptied just before, so text found afterwards would come from this
    // draw.
    GetGUIState().SetHotControl(9);
    style.Draw(Rectf(200, 20, 100, 30), content, 7, false);
    EXPECT_EQ(GetGUIState().GetMouseTooltip(), u"") << "outside and not hot";
}

TEST_F(GUIStyleDrawingTest, AButtonReleasedOutsideReturnsFalseAndFreesTheHotControl)
{
    const GUIContent content;
    const Rectf rect(10, 10, 80, 20);
    GUILayoutCache cache;
    // Runs one event through one button, in the order the state needs: begin the event, start the
    // pass, draw, end the pass, end the event. Since a pass holds a single button, its control ID
    // is expected to be the same in each, which the match of press and release and the keyboard
    // part below rely on.
    auto pass = [&](int type, float x, float y) {
        Begin(type, x, y);
        GetGUIState().StartPass(&cache);
        const bool clicked = GUI::DoButton(rect, content, style);
        GetGUIState().EndPass();
        GetGUIClipState().EndEvent(event);
        return clicked;
    };
    EXPECT_FALSE(pass(InputEvent::kMouseDown, 20, 15));
    // The press is consumed by the button, which also makes itself the hot control. An ID of 0
    // means that no control is hot.
    EXPECT_EQ(event.type, InputEvent::kUsed);
    const int id = GetGUIState().GetHotControl();
    EXPECT_NE(id, 0);
    // x 200 is beyond the button's right edge at 90. The release still has to free the hot
    // control, or the button would go on holding the mouse.
    EXPECT_FALSE(pass(InputEvent::kMouseUp, 200, 15));
    EXPECT_EQ(GetGUIState().GetHotControl(), 0);
    EXPECT_FALSE(GetGUIState().GetChanged());

    EXPECT_FALSE(pass(InputEvent::kMouseDown, 20, 15));
    EXPECT_TRUE(pass(InputEvent::kMouseUp, 25, 15));
    EXPECT_EQ(GetGUIState().GetHotControl(), 0);
    // The release before has freed the hot control, so a further one without a press is no click.
    EXPECT_FALSE(pass(InputEvent::kMouseUp, 25, 15)) << "only once";

    // Space with the keyboard focus.
    GetGUIState().SetKeyboardControl(id);
    // Written out instead of using pass, because Begin resets the event and the character has to
    // be set after it. Type 4 is a key press. The mouse at (0, 0) is outside the button, so the
    // click must come from the keyboard.
    Begin(4, 0, 0);
    event.character = 32;
    GetGUIState().StartPass(&cache);
    EXPECT_TRUE(GUI::DoButton(rect, content, style));
    EXPECT_TRUE(GetGUIState().GetChanged());
    GetGUIState().EndPass();
    GetGUIClipState().EndEvent(event);
}
}  // namespace

namespace
{
class GUIStyleMeasuringTest : public GUIStyleDrawingTest
{
protected:
    // Every printable ASCII character a 10 x 10 box advancing 10; line spacing 12.
    Font* MakeBoxFont()
    {
        Font* font = Produce<Font>();
        SetUpBoxFont(*font);
        return font;
    }
    void TearDown() override
    {
        // The generators were built from this test's font, so the cached ones are dropped before
        // the base class destroys the objects.
        TextMeshGenerator::FlushAll();
        GUIStyleDrawingTest::TearDown();
    }
};

TEST_F(GUIStyleMeasuringTest, SizesOfTextImageAndPadding)
{
    Font* font = MakeBoxFont();
    GUIStyle measured;
    measured.m_Font = PPtr<Font>(font);
    // Adds 2 + 3 = 5 to widths and 4 + 5 = 9 to heights in the sums below.
    measured.m_Padding = RectOffset{2, 3, 4, 5};
    GUIContent text;
    text.text = u"abcd";
    // Asks the text generator for the height of the same text, so that the expectations follow the
    // font's layout instead of repeating a number.
    const float lineHeight = TextMeshGenerator::Get(UTF16String("abcd"), font, 0, 3, true, true, 0xFFFFFFFFu, 0, 0.0f,
                                                    16.0f, 1.0f, 0)
                                 ->GetRect()
                                 .height;
    // Four characters advancing 10 give 40, plus the horizontal padding.
    EXPECT_EQ(measured.CalcSize(text), Vector2f(40 + 5, lineHeight + 9));
    EXPECT_EQ(measured.CalcHeight(text, 100), lineHeight + 9);
    float minimum = 0, maximum = 0;
    measured.CalcMinMaxWidth(text, minimum, maximum);
    EXPECT_EQ(maximum, 45.0f);
    // Without word wrap the text cannot shrink, so minimum and maximum agree.
    EXPECT_EQ(minimum, 45.0f);
    measured.m_WordWrap = true;
    measured.CalcMinMaxWidth(text, minimum, maximum);
    EXPECT_EQ(minimum, 32.0f + 5) << "word wrap lets it shrink to 32";

    // An image left of the text adds its width; image only is the image.
    GUIContent both = text;
    both.image = background->GetInstanceID();
    // The 16 pixel image adds to the text: 40 + 16 + 5 = 61. The gap that placement leaves between
    // image and text is not part of this width.
    EXPECT_EQ(measured.CalcSize(both).x, 40 + 16 + 5);
    measured.m_ImagePosition = kImageOnly;
    // The text is ignored in this mode, which leaves 21 by 25.
    EXPECT_EQ(measured.CalcSize(both), Vector2f(16 + 5, 16 + 9));
    measured.CalcMinMaxWidth(both, minimum, maximum);
    EXPECT_EQ(maximum, 16.0f + 5);

    // Nothing to show: the font's line height; fixed sizes win.
    measured.m_ImagePosition = kImageLeft;
    // Empty content still takes one line, 12 + 9 = 21, so an empty field does not collapse.
    EXPECT_EQ(measured.CalcSize(GUIContent()).y, 12.0f + 9);
    measured.m_FixedWidth = 70;
    measured.m_FixedHeight = 20;
    // Fixed sizes replace the measured ones outright. The padding is not added to them, and the
    // line height below is not affected by them either.
    EXPECT_EQ(measured.CalcSize(text), Vector2f(70, 20));
    EXPECT_EQ(measured.GetLineHeight(), 12.0f);
}
}  // namespace
