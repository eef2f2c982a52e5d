// The GUI clip stack: clip placement and scrolling, the local mouse, unbalanced stacks and invalid
// matrices, the repaint projection and clip matrix on the recording device, and the clip texture.

#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/Input/InputEvent.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// The type is a plain int, so tests can also pass codes for which they use no named constant.
InputEvent MouseEvent(int type, float x, float y, float dx = 0.0f, float dy = 0.0f)
{
    InputEvent event;
    event.type = type;
    event.mousePositionX = x;
    event.mousePositionY = y;
    event.deltaX = dx;
    event.deltaY = dy;
    return event;
}

// Keeps only the texts, so a test can compare the whole list at once; an extra, missing or
// misplaced message then fails as well as a wrong one.
std::vector<std::string> Messages(const ConsoleCapture& capture)
{
    std::vector<std::string> messages;
    for (const ConsoleCapture::Report& report : capture.Reports())
        messages.push_back(report.message);
    return messages;
}

TEST(GUIClipStack, APushedClipPlacesTheLocalMouseAndCutsItsRectangleToTheParent)
{
    ConsoleCapture reports;
    GUIClipState clips;
    InputEvent event = MouseEvent(InputEvent::kMouseMove, 30, 25, 4, -2);
    clips.BeginEvent(event);
    EXPECT_FLOAT_EQ(event.mousePositionX, 30.0f) << "the root's local space is GUI space";
    // The clip's corner becomes the local origin, so the mouse at (30, 25) reads (30 - 10, 25 -
    // 10) = (20, 15). A shift does not alter distances, so the delta stays (4, -2).
    clips.Push(event, Rectf(10, 10, 100, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    const GUIClip& clip = clips.GetStack().back();
    EXPECT_EQ(clip.position, Vector2f(10, 10));
    EXPECT_EQ(clip.size, Vector2f(100, 50));
    EXPECT_FLOAT_EQ(event.mousePositionX, 20.0f);
    EXPECT_FLOAT_EQ(event.mousePositionY, 15.0f);
    EXPECT_FLOAT_EQ(event.deltaX, 4.0f);
    EXPECT_FLOAT_EQ(event.deltaY, -2.0f);
    EXPECT_TRUE(clips.IsMouseInClip());
    // The visible rectangle is in the clip's local space, which is why it starts at 0 and not at
    // 10.
    EXPECT_EQ(clips.GetVisibleRect().x, 0.0f);
    EXPECT_EQ(clips.GetVisibleRect().width, 100.0f);

    // Inside it: a rectangle wholly left of the clip gets width 0 and a negative scroll offset of how
    // far it lies outside; one that reaches in is cut to the parent.
    clips.Push(event, Rectf(-40, 5, 30, 10), Vector2f(0, 0), Vector2f(0, 0), false);
    // The rectangle spans -40 to -10 in the parent's space, so nothing of it is left, and a clip
    // without width cannot contain the mouse.
    EXPECT_EQ(clips.GetStack().back().size.x, 0.0f);
    EXPECT_EQ(clips.GetStack().back().scrollOffset.x, -40.0f);
    EXPECT_FALSE(clips.IsMouseInClip());
    // Back to the outer clip, so the next rectangle is again measured from (10, 10).
    clips.Pop(event);
    // In GUI space this covers x from -10 to 50 and y from 40 to 80. The parent covers 10 to 110
    // and 10 to 60, which leaves 10 to 50 and 40 to 60. The 20 units cut off at the left join the
    // scroll: -20 + 3 = -17.
    clips.Push(event, Rectf(-20, 30, 60, 40), Vector2f(3, -7), Vector2f(0, 0), false);
    const GUIClip& cut = clips.GetStack().back();
    EXPECT_EQ(cut.position, Vector2f(10, 40));
    EXPECT_EQ(cut.size, Vector2f(40, 20));
    EXPECT_EQ(cut.scrollOffset, Vector2f(-17, -7));
    // The outer clip has no scroll of its own, so the total equals this clip's offset.
    EXPECT_EQ(cut.totalScrollOffset, Vector2f(-17, -7));
    // The local origin is where the rectangle's corner lies, then scrolled.
    EXPECT_FLOAT_EQ(event.mousePositionX, 30 - 10 + 17);
    // Local position is mouse minus clip position minus scroll: x is 30 - 10 + 17 = 37 and y is 25
    // - 40 + 7 = -8.
    EXPECT_FLOAT_EQ(event.mousePositionY, 25 - 40 + 7);
    clips.Pop(event);
    clips.Pop(event);
    clips.EndEvent(event);
    // EndEvent hands the event back in GUI space, undoing what the pushes did to its mouse
    // position.
    EXPECT_FLOAT_EQ(event.mousePositionX, 30.0f);
    EXPECT_FLOAT_EQ(event.deltaX, 4.0f);
    EXPECT_TRUE(Messages(reports).empty());
}

TEST(GUIClipStack, UnbalancedStacksAndInvalidMatricesAreReported)
{
    ConsoleCapture reports;
    GUIClipState clips;
    InputEvent event = MouseEvent(InputEvent::kMouseDown, 5, 5);
    clips.BeginEvent(event);
    // Only the root is on the stack here. It may not be popped: the attempt is reported and the
    // root stays, as the count of entries below shows.
    clips.Pop(event);
    EXPECT_EQ(Messages(reports), (std::vector<std::string>{"Invalid GUIClip stack popping"}));
    // Cleared after each step, because Messages returns everything since the last Clear and the
    // comparisons expect a single entry.
    reports.Clear();

    clips.Push(event, Rectf(0, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
    clips.Push(event, Rectf(0, 0, 5, 5), Vector2f(0, 0), Vector2f(0, 0), false);
    clips.EndEvent(event);
    EXPECT_EQ(Messages(reports), (std::vector<std::string>{"GUI Error: You are pushing more GUIClips than you are "
                                                           "popping. Make sure they are balanced)"}));
    // The root and two pushes make three entries, and EndEvent takes off just one of them whatever
    // the imbalance.
    EXPECT_EQ(clips.GetStack().size(), 2u) << "only one entry is removed";
    reports.Clear();

    clips.ResetToRoot();
    // The opposite imbalance: EndEvent finds fewer entries than it needs, and the stack is empty
    // for the Push that follows.
    clips.EndEvent(event);
    EXPECT_EQ(Messages(reports), (std::vector<std::string>{"GUI Error: You are popping more GUIClips than you are "
                                                           "pushing. Make sure they are balanced)"}));
    reports.Clear();
    // A clip is cut against its parent, so Push needs at least the root; on an empty stack it only
    // reports.
    clips.Push(event, Rectf(0, 0, 5, 5), Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_EQ(Messages(reports), (std::vector<std::string>{"GUIClip pushing empty stack not allowed."}));
    reports.Clear();

    // Ignored and used events end without a message.
    clips.BeginEvent(event);
    clips.Push(event, Rectf(0, 0, 5, 5), Vector2f(0, 0), Vector2f(0, 0), false);
    // The Push above has no Pop, which was reported earlier for a mouse-down event. The type is
    // read when the event ends, so changing it now is enough to silence the message.
    event.type = InputEvent::kUsed;
    clips.EndEvent(event);
    EXPECT_TRUE(Messages(reports).empty());

    // A matrix scaling z by 0 cannot be inverted: reported, the old matrix kept.
    clips.BeginEvent(event);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    // Z keeps the scale 1, so this matrix can be inverted and is accepted; the mouse at 5 becomes
    // 5 / 2 = 2.5 in its space.
    clips.SetMatrix(event, scale);
    Matrix4x4f flat;
    flat.SetScale(Vector3f(2, 2, 0));
    clips.SetMatrix(event, flat);
    EXPECT_EQ(Messages(reports),
              (std::vector<std::string>{"Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be "
                                        "invertible. Did you scale by 0 on Z-axis?"}));
    EXPECT_FLOAT_EQ(clips.GetMatrix().Get(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(event.mousePositionX, 2.5f) << "the mouse is mapped back through the matrix";
}

TEST(GUIClipStack, TheScrollWheelKeepsItsDelta)
{
    GUIClipState clips;
    // The wheel amount travels in the delta fields, so it must not be treated as a distance on
    // screen. Dividing it by the scale of 2 would turn 3 into 1.5.
    InputEvent event = MouseEvent(6, 50, 50, 0, 3);
    clips.BeginEvent(event);
    clips.Push(event, Rectf(10, 10, 100, 100), Vector2f(0, 0), Vector2f(0, 0), false);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    clips.SetMatrix(event, scale);
    EXPECT_FLOAT_EQ(event.deltaX, 0.0f);
    EXPECT_FLOAT_EQ(event.deltaY, 3.0f);
}

TEST(GUIClipStack, RepaintSetsTheClipMatrixOverTheVisibleRectangle)
{
    RecordingGfxDevice device;
    // Installed before the event begins, because pushing a clip during a repaint writes the clip
    // matrix to the current device.
    ScopedGfxDevice installed(&device);
    GUIClipState clips;
    InputEvent event = MouseEvent(InputEvent::kRepaint, 0, 0);
    clips.BeginEvent(event);
    clips.Push(event, Rectf(20, 30, 200, 100), Vector2f(-5, 0), Vector2f(0, 0), true);
    // A scroll of -5 moves the content left, so the visible part begins at local x = 5 while its
    // width stays 200.
    EXPECT_EQ(GetGUIClipRect().x, 5.0f);
    EXPECT_EQ(GetGUIClipRect().width, 200.0f);
    int index = -1;
    // Must succeed before going on, since the index it fills in is used for the lookup below.
    ASSERT_TRUE(GetBuiltinMatrixParamIndexByName("_GUIClipTextureMatrix", index));
    const Matrix4x4f& matrix = device.GetBuiltinParamValues().GetMatrixParam(index);
    // The visible rectangle's corners land on texels 1 and 15 of the 16-texel texture.
    const Vector3f low = matrix.MultiplyPoint3(Vector3f(5, 0, 0));
    // The 200 visible units span 14 of 16 texels, a factor of 0.875 / 200 = 0.004375 with an
    // offset of 0.040625. For x = 205 this gives 0.896875 + 0.040625 = 0.9375, or 15 / 16.
    const Vector3f high = matrix.MultiplyPoint3(Vector3f(205, 100, 0));
    EXPECT_NEAR(low.x, 1.0f / 16.0f, 1e-6f);
    EXPECT_NEAR(low.y, 1.0f / 16.0f, 1e-6f);
    EXPECT_NEAR(high.x, 15.0f / 16.0f, 1e-6f);
    EXPECT_NEAR(high.y, 15.0f / 16.0f, 1e-6f);
    // A width of zero is divided by without a check, so the scale becomes infinite and callers
    // must expect that for empty clips.
    EXPECT_TRUE(std::isinf(CalculateGUIClipMatrix(Rectf(0, 0, 0, 10)).Get(0, 0)));
}

TEST(GUIClipStack, IntersectRectsClampsAtZero)
{
    Rectf a(0, 0, 10, 10);
    // The first rectangle is changed in place: 0 to 10 meets 5 to 15 in x and -5 to 5 in y,
    // leaving 5 to 10 and 0 to 5.
    IntersectRects(a, Rectf(5, -5, 10, 10));
    EXPECT_EQ(a.x, 5.0f);
    EXPECT_EQ(a.y, 0.0f);
    EXPECT_EQ(a.width, 5.0f);
    EXPECT_EQ(a.height, 5.0f);
    // Nothing overlaps: the x range 5 to 10 ends before 20 begins, and the difference of -10 is
    // raised to 0 rather than kept as a negative width.
    IntersectRects(a, Rectf(20, 20, 5, 5));
    EXPECT_EQ(a.width, 0.0f);
    EXPECT_EQ(a.height, 0.0f);
}

// The clip texture is an engine object, so this fixture sets up the object model that the stack
// tests above do without.
class GUIClipTextureTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterAllClasses();
        // Registered before the engine classes are initialised, so that Texture2D is among them.
        Texture2D::AddToClassRegistry();
        InitializeEngineClasses();
    }
    void TearDown() override
    {
        // The texture is made once and kept between calls, so it is forgotten before the object
        // model goes; otherwise a later call could return a pointer to a destroyed object.
        ForgetGUIClipResources();
        ObjectModelTest::TearDown();
    }
    RecordingGfxDevice device;
    // Declared after the device it points to; members are destroyed in reverse order, so the scope
    // ends first.
    ScopedGfxDevice installed{&device};
};

TEST_F(GUIClipTextureTest, TheClipTextureIsOpaqueInsideItsTransparentBorder)
{
    Texture2D* texture = GetGUIClipTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, GetGUIClipTexture()) << "made once";
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetTextureFormat(), 1u);
    EXPECT_EQ(texture->GetHideFlags(), 13);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);
    const uint8_t* pixels = texture->GetImageData();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // A ring one texel wide stays 0 around a 14 x 14 block of 255. The clip matrix puts
            // the visible rectangle on texels 1 to 15, so points inside meet the opaque block and
            // points beyond it meet the ring.
            const bool border = x == 0 || y == 0 || x == 15 || y == 15;
            EXPECT_EQ(pixels[y * 16 + x], border ? 0 : 255) << x << "," << y;
        }
}
}  // namespace
