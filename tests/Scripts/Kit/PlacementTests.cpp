// Placement components: the anchor's point for each kind of reference and side, the stretcher's sizes by
// style, both placing once more after a screen-size change; the tooltip's box, place and fade; the
// viewport camera's rectangle.

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UIAnchor.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/UI/UIStretcher.h"
#include "Scripts/Kit/UI/UITooltipBox.h"
#include "Scripts/Kit/UI/UIViewportCamera.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Kiru::UIAnchor;
using Kiru::UIStretcher;
using Kiru::UITooltipBox;
using VornaEngine::GameObject;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

// Compares component by component to within 0.001, since the expected points come out of float
// projections and divisions. The label in what tells which case failed when a loop or a long test
// calls this many times.
void PlacementExpectNear(Vector3 actual, Vector3 expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

// Fixture for components that depend on the screen size, the mouse and several statics. The panel
// list, the event camera's shared state and the tooltip instance are static, so they outlive a
// single test's scene and have to be reset around each test.
class PlacementTest : public kittest::KitSceneTest
{
protected:
    // SetUp installs an InputManager, so its class is registered here on top of the base's set.
    void RegisterFixtureClasses() override
    {
        KitSceneTest::RegisterFixtureClasses();
        InputManager::AddToClassRegistry();
    }
    void SetUp() override
    {
        KitSceneTest::SetUp();
        CreateScreenManager();
        // Kept in a member because the tooltip test moves the mouse through it.
        input = Install<InputManager>(kInputManager);
        Install<PhysicsManager>(kPhysicsManager);
        Install<Physics2DSettings>(kPhysics2DSettings);
        // A panel list or tooltip instance left from an earlier test would point at objects of a
        // scene that is gone, so the statics are cleared before a test creates its own components.
        Kiru::UIPanel::s_PanelList = nullptr;
        Kiru::UICamera::ResetShared();
        UITooltipBox::instance = nullptr;
        // The default size for tests that don't choose their own. Many expected values are its
        // halves: an edge at x = 512 or y = 384 from the centre.
        Screen(1024, 768);
    }
    InputManager* input = nullptr;

    // Undoes SetUp in reverse: the statics first, then the window rectangle and the screen
    // manager, and the base's scene last. The window rectangle belongs to the shared render
    // manager, so a size set by Screen would otherwise carry over into later tests.
    void TearDown() override
    {
        Kiru::UICamera::ResetShared();
        UITooltipBox::instance = nullptr;
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 128.0f, 128.0f));
        ReleaseScreenManager();
        KitSceneTest::TearDown();
    }
    // The screen and the window the cameras draw into.
    void Screen(float width, float height)
    {
        // Both sizes are set together. If only one changed, code reading the screen size and
        // cameras projecting into the window would disagree about where a pixel lies.
        GetScreenManager()->SetScreenSize(width, height);
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, width, height));
    }
    // An orthographic camera showing one unit per pixel with the screen's centre at the origin.
    VornaEngine::Camera* PixelCamera(float halfHeight)
    {
        // The orthographic size is half the visible height, so the caller must pass half the
        // screen height to get one unit per pixel: 384 for a screen 768 high. The camera stands at
        // z = -100 so that objects near z = 0 lie in front of it.
        GameObject* eye = Make("eye");
        VornaEngine::Camera* camera = eye->AddComponent<VornaEngine::Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(halfHeight);
        eye->GetTransform()->SetPosition(Vector3(0, 0, -100));
        return camera;
    }
    // What the event camera's screen-size watch does once it sees a new size.
    static void RaiseScreenSizeChanged()
    {
        // The delegate is null while nobody is subscribed, so it has to be checked before the
        // call.
        if (Kiru::UICamera::onScreenSizeChanged != nullptr)
            Kiru::UICamera::onScreenSizeChanged->Invoke();
    }
    Kiru::UIElement* Widget(GameObject* object, int32_t width, int32_t height, int32_t pivot)
    {
        // The pivot is passed as a plain number. In these tests 4 puts the widget's centre on its
        // object and 0 its top left corner, as the expected points show: a 40 x 20 widget with
        // pivot 0 has its centre at (20, -10).
        Kiru::UIElement* w = Attach<Kiru::UIElement>(object);
        w->m_Pivot = static_cast<Kiru::Pivot>(pivot);
        w->SetDimensions(width, height);
        return w;
    }
};

TEST_F(PlacementTest, AnchorWithOnlyACameraGoesToThePixelPointAtItsDepthAndRests)
{
    VornaEngine::Camera* camera = PixelCamera(384);
    UIAnchor* anchor = Attach<UIAnchor>(Make("anchored"));
    anchor->uiCamera = camera;
    anchor->GetTransform()->SetPosition(Vector3(5, 5, 0));
    // The first frame runs Start and Update. The middle of the 1024 x 768 screen is pixel (512,
    // 384), which this camera maps to the origin; the object's own z is kept.
    RunFrame();
    PlacementExpectNear(anchor->GetTransform()->GetPosition(), Vector3(0, 0, 0), "centre");
    // Having placed its object once, the anchor switches itself off and costs nothing until it is
    // needed again.
    EXPECT_FALSE(anchor->GetEnabled());

    // A corner with a pixel offset: the orthographic camera rounds to whole pixels.
    anchor->side = UIAnchor::Side::TopRight;
    anchor->pixelOffset = Vector2(-10.5f, -9.5f);
    // Called directly because the anchor is disabled by now and a frame would pass it over. The
    // corner (1024, 768) plus the offset is (1013.5, 758.5). Halves go to the even neighbour,
    // giving (1014, 758), which is (502, 374) from the centre.
    anchor->Update();
    PlacementExpectNear(anchor->GetTransform()->GetPosition(), Vector3(502, 374, 0), "top right");
}

TEST_F(PlacementTest, AnchorSidesOfAScreenWideUnclippedPanel)
{
    struct Case
    {
        UIAnchor::Side side;
        Vector2 pixelOffset;
        Vector2 relativeOffset;
        Vector3 expected;  // in the panel's space, the panel standing at x = 100
    };
    // An unclipped panel spans the screen, from -512 to 512 and from -384 to 384. The relative
    // offset is a share of that size: Left with 0.5 gives -512 + 0.5 * 1024 = 0, and Right with
    // -0.25 gives y = -0.25 * 768 = -192. Halves round to even, so 0.5 becomes 0 and 1.5 becomes
    // 2. The value 42 is no listed side and ends at the bottom left corner.
    const Case cases[] = {
        {UIAnchor::Side::TopRight, {-10, -10}, {0, 0}, {502, 374, 0}},
        {UIAnchor::Side::BottomLeft, {0, 0}, {0, 0}, {-512, -384, 0}},
        {UIAnchor::Side::Left, {0, 0}, {0.5f, 0}, {0, 0, 0}},
        {UIAnchor::Side::Top, {0, 0}, {0, 0}, {0, 384, 0}},
        {UIAnchor::Side::Right, {0, 0}, {0, -0.25f}, {512, -192, 0}},
        {UIAnchor::Side::BottomRight, {0, 0}, {0, 0}, {512, -384, 0}},
        {UIAnchor::Side::Bottom, {0.5f, 0}, {0, 0}, {0, -384, 0}},
        {UIAnchor::Side::Center, {1.5f, 0}, {0, 0}, {2, 0, 0}},
        {static_cast<UIAnchor::Side>(42), {0, 0}, {0, 0}, {-512, -384, 0}},
    };
    GameObject* panelObject = Make("panel");
    Attach<Kiru::UIPanel>(panelObject);
    // Moving the panel off the origin shows that the point is computed in the panel's space and
    // then carried into the world.
    panelObject->GetTransform()->SetPosition(Vector3(100, 0, 0));
    for (const Case& c : cases)
    {
        UIAnchor* anchor = Attach<UIAnchor>(Make("anchored"));
        anchor->container = panelObject;
        anchor->side = c.side;
        anchor->pixelOffset = c.pixelOffset;
        anchor->relativeOffset = c.relativeOffset;
        // The depth of 7 differs from the panel's 0, so the check below proves that the anchor
        // keeps its object's own z.
        anchor->GetTransform()->SetPosition(Vector3(0, 0, 7));
        anchor->Update();
        PlacementExpectNear(anchor->GetTransform()->GetPosition(), c.expected + Vector3(100, 0, 7),
                            std::to_string(static_cast<int>(c.side)));
    }
}

TEST_F(PlacementTest, AnchorReferencesAWidgetAClippedPanelOrTheWidgetsBelowAContainer)
{
    // A 200 x 100 widget centred at (50, 20) in a parent standing at x = 1000.
    GameObject* parent = Make("parent");
    parent->GetTransform()->SetPosition(Vector3(1000, 0, 0));
    // Its own panel: a widget that starts without one is moved into a new interface root.
    Attach<Kiru::UIPanel>(parent);
    GameObject* widgetObject = Make("widget", parent);
    Kiru::UIElement* widget = Widget(widgetObject, 200, 100, 4);
    widgetObject->GetTransform()->SetLocalPosition(Vector3(50, 20, 0));
    UIAnchor* onWidget = Attach<UIAnchor>(Make("on widget"));
    onWidget->container = widgetObject;
    onWidget->side = UIAnchor::Side::Left;
    onWidget->relativeOffset = Vector2(0.5f, 0);
    // In world space the widget runs from x = 950 to 1150 and from y = -30 to 70. The left edge
    // plus half the width is 950 + 0.5 * 200 = 1050, at the middle height of 20.
    onWidget->Update();
    PlacementExpectNear(onWidget->GetTransform()->GetPosition(), Vector3(1050, 20, 0), "relative offset to the centre");

    // Older data names the widget; Start moves it into the container.
    UIAnchor* legacy = Attach<UIAnchor>(Make("legacy"));
    legacy->legacyContainer = widget;
    legacy->side = UIAnchor::Side::TopLeft;
    // A frame is needed here instead of a direct Update, because the move from the old field to
    // the container happens in Start. The top left corner is then (950, 70).
    RunFrame();
    EXPECT_EQ(legacy->container, widgetObject);
    EXPECT_EQ(legacy->legacyContainer, nullptr);
    PlacementExpectNear(legacy->GetTransform()->GetPosition(), Vector3(950, 70, 0), "legacy container");

    // A clipping panel: its clip region moved by the clip offset.
    GameObject* clipObject = Make("clip");
    auto* clip = Attach<Kiru::UIPanel>(clipObject);
    clip->SetClipping(Kiru::UIPanel::Soft);
    // The first two numbers are the region's centre and the last two its size. With the offset of
    // 10 the region runs from x = -140 to 160 and from y = -100 to 100, so the bottom right corner
    // is (160, -100).
    clip->SetBaseClipRegion(Vector4(0, 0, 300, 200));
    clip->SetClipOffset(Vector2(10, 0));
    UIAnchor* onClip = Attach<UIAnchor>(Make("on clip"));
    onClip->container = clipObject;
    onClip->side = UIAnchor::Side::BottomRight;
    onClip->Update();
    PlacementExpectNear(onClip->GetTransform()->GetPosition(), Vector3(160, -100, 0), "clip region");

    // A plain container: the widgets below it, in its own space when it has no parent.
    GameObject* holder = Make("holder");
    // With pivot 0 the widget covers x from 0 to 40 and y from -20 to 0. The anchor below keeps
    // its default side and lands on the centre of these bounds, (20, -10).
    Widget(Make("inside", holder), 40, 20, 0);
    UIAnchor* onHolder = Attach<UIAnchor>(Make("on holder"));
    onHolder->container = holder;
    onHolder->Update();
    PlacementExpectNear(onHolder->GetTransform()->GetPosition(), Vector3(20, -10, 0), "widgets below");

    // Neither container nor camera: the object stays.
    UIAnchor* lost = Attach<UIAnchor>(Make("lost"));
    lost->GetTransform()->SetPosition(Vector3(3, 4, 5));
    lost->Update();
    EXPECT_EQ(lost->GetTransform()->GetPosition(), Vector3(3, 4, 5));
}

TEST_F(PlacementTest, RunOnceAnchorsAndStretchersPlaceAgainAfterAScreenResizeOnly)
{
    GameObject* panelObject = Make("panel");
    Attach<Kiru::UIPanel>(panelObject);
    UIAnchor* anchor = Attach<UIAnchor>(Make("anchored"));
    anchor->container = panelObject;
    anchor->side = UIAnchor::Side::TopRight;
    VornaEngine::Camera* camera = PixelCamera(384);
    UIStretcher* stretcher = Attach<UIStretcher>(Make("stretched"));
    stretcher->referenceCamera = camera;
    stretcher->stretchStyle = UIStretcher::StretchStyle::Both;

    // Raised before any frame has run, so neither component has started yet.
    RaiseScreenSizeChanged();
    EXPECT_EQ(anchor->GetTransform()->GetPosition(), Vector3(0, 0, 0)) << "before Start a resize does nothing";
    // Both start and place their objects: the anchor at the panel's top right corner, the
    // stretcher with the screen's size as its scale. Then both disable themselves.
    RunFrame();
    EXPECT_EQ(anchor->GetTransform()->GetPosition(), Vector3(512, 384, 0));
    EXPECT_EQ(stretcher->GetTransform()->GetLocalScale(), Vector3(1024, 768, 1));
    EXPECT_FALSE(anchor->GetEnabled());
    EXPECT_FALSE(stretcher->GetEnabled());

    // The device turns: nothing moves until the notification, then both follow once.
    Screen(768, 1024);
    RunFrame();
    EXPECT_EQ(anchor->GetTransform()->GetPosition(), Vector3(512, 384, 0));
    // Both components are disabled here, yet they respond, because the delegate calls them
    // directly and not through the frame's Update.
    RaiseScreenSizeChanged();
    EXPECT_EQ(anchor->GetTransform()->GetPosition(), Vector3(384, 512, 0));
    // The camera still shows only 768 units of height, while the scale becomes 1024. The stretcher
    // therefore measures the camera in pixels and not in world units.
    EXPECT_EQ(stretcher->GetTransform()->GetLocalScale(), Vector3(768, 1024, 1));

    // With an event camera in the scene its own watch sends the notification at the end of the frame that
    // sees the new size.
    Attach<Kiru::UICamera>(camera->GetGameObject());
    // This frame lets the new event camera start while the screen is still 768 x 1024, so that the
    // next size is a change it can notice.
    RunFrame();
    Screen(1024, 768);
    RunFrame();
    EXPECT_EQ(anchor->GetTransform()->GetPosition(), Vector3(512, 384, 0));
    EXPECT_EQ(stretcher->GetTransform()->GetLocalScale(), Vector3(1024, 768, 1));

    // Following every frame instead; destroyed components leave the notification.
    anchor->runOnce = false;
    // Clearing runOnce doesn't wake an anchor that has already switched itself off; it has to be
    // enabled as well.
    anchor->SetEnabled(true);
    Screen(1000, 500);
    RunFrame();
    EXPECT_EQ(anchor->GetTransform()->GetPosition(), Vector3(500, 250, 0));
    // The delegate is static and outlives the components, so each must unsubscribe when destroyed
    // or a later resize would call into a dead object. Once both are gone the delegate is null
    // again.
    VornaEngine::Object::DestroyImmediate(anchor);
    VornaEngine::Object::DestroyImmediate(stretcher);
    EXPECT_EQ(Kiru::UICamera::onScreenSizeChanged, nullptr);
}

TEST_F(PlacementTest, StretcherSizesByStyle)
{
    struct Case
    {
        const char* what;
        UIStretcher::StretchStyle style;
        Vector2 sizeFactor;
        Vector2 baseSize;
        float width, height;  // of the reference widget
        Vector3 expected;
    };
    // By height uses the reference's height for both axes: 0.5 * 768 = 384 and 0.25 * 768 = 192.
    // The keep-ratio cases fit a 4:3 design to 16 x 10, which is wider: covering takes the width,
    // so the height is 16 * 3 / 4 = 12; fitting inside takes the height, so the width is 10 * 4 /
    // 3 = 13.3333. The single-axis styles scale only their own axis.
    const Case cases[] = {
        {"by height", UIStretcher::StretchStyle::ByHeight, {0.5f, 0.25f}, {1, 1}, 1024, 768, {384, 192, 1}},
        {"cover", UIStretcher::StretchStyle::CoverKeepRatio, {1, 1}, {4, 3}, 16, 10, {16, 12, 1}},
        {"fit inside", UIStretcher::StretchStyle::FitInsideKeepRatio, {1, 1}, {4, 3}, 16, 10, {13.3333f, 10, 1}},
        {"horizontal", UIStretcher::StretchStyle::Horizontal, {0.5f, 0.5f}, {1, 1}, 100, 60, {50, 3, 1}},
        {"vertical", UIStretcher::StretchStyle::Vertical, {0.5f, 0.5f}, {1, 1}, 100, 60, {3, 30, 1}},
        {"both", UIStretcher::StretchStyle::Both, {2, 0.5f}, {1, 1}, 100, 60, {200, 30, 1}},
        {"none", UIStretcher::StretchStyle::None, {2, 2}, {1, 1}, 100, 60, {3, 3, 1}},
    };
    for (const Case& c : cases)
    {
        GameObject* reference = Make("reference");
        Widget(reference, static_cast<int32_t>(c.width), static_cast<int32_t>(c.height), 4);
        UIStretcher* stretcher = Attach<UIStretcher>(Make("stretched"));
        // A start scale of 3 makes an untouched axis visible: horizontal, vertical and none must
        // leave a 3 where they don't write.
        stretcher->GetTransform()->SetLocalScale(Vector3(3, 3, 1));
        stretcher->container = reference;
        stretcher->stretchStyle = c.style;
        stretcher->sizeFactor = c.sizeFactor;
        stretcher->baseSize = c.baseSize;
        stretcher->Update();
        PlacementExpectNear(stretcher->GetTransform()->GetLocalScale(), c.expected, c.what);
    }

    // A design size of zero divides by zero: the width falls to the widget's minimum instead of an undefined
    // size; the height is the reference's.
    GameObject* reference = Make("reference");
    Widget(reference, 16, 10, 4);
    GameObject* sized = Make("sized");
    Kiru::UIElement* widget = Widget(sized, 50, 50, 4);
    UIStretcher* broken = Attach<UIStretcher>(sized);
    broken->container = reference;
    broken->stretchStyle = UIStretcher::StretchStyle::CoverKeepRatio;
    // In floating point 0 / 0 is NaN, and converting NaN to an integer is undefined in C++. The
    // widget's dimensions are integers, so the bad value has to be caught before the conversion.
    broken->baseSize = Vector2(0, 0);
    broken->Update();
    EXPECT_EQ(widget->GetWidth(), 2);
    EXPECT_EQ(widget->GetHeight(), 10);
}

TEST_F(PlacementTest, StretcherSizesTheSpriteWidgetOrPanelOnItsObject)
{
    VornaEngine::Camera* camera = PixelCamera(384);
    // A sprite: the margin counts in atlas pixels, and its height stays for a horizontal stretch.
    auto* atlas = Attach<Kiru::UISpriteAtlas>(Make("atlas"));
    // With a pixel size of 2, the margin of 10 takes 20 units off the width: 1024 - 10 * 2 = 1004.
    // The vertical margin of 4 has no effect, since a horizontal stretch doesn't write the height.
    atlas->SetPixelSize(2.0f);
    GameObject* spriteObject = Make("sprite");
    auto* sprite = Attach<Kiru::UISpriteWidget>(spriteObject);
    sprite->SetAtlas(atlas);
    sprite->SetDimensions(50, 40);
    auto* onSprite = Attach<UIStretcher>(spriteObject);
    onSprite->referenceCamera = camera;
    onSprite->stretchStyle = UIStretcher::StretchStyle::Horizontal;
    onSprite->margin = Vector2(10, 4);
    onSprite->Update();
    EXPECT_EQ(sprite->GetWidth(), 1004);
    EXPECT_EQ(sprite->GetHeight(), 40);
    EXPECT_EQ(spriteObject->GetTransform()->GetLocalScale(), Vector3(1, 1, 1));

    // A widget: margins in units, sizes rounded to the even neighbour.
    GameObject* widgetObject = Make("widget");
    Kiru::UIElement* widget = Widget(widgetObject, 10, 10, 4);
    // The scale starts at 2 so that the check below can see it being reset. The size goes into the
    // widget's dimensions here, and a scale left in place would multiply it again.
    widgetObject->GetTransform()->SetLocalScale(Vector3(2, 2, 2));
    auto* onWidget = Attach<UIStretcher>(widgetObject);
    onWidget->referenceCamera = camera;
    onWidget->stretchStyle = UIStretcher::StretchStyle::Both;
    // The factor applies before the margin: 0.5 * 1024 - 1.5 = 510.5. Taking the margin off first
    // would give 511.25 and a different width.
    onWidget->sizeFactor = Vector2(0.5f, 0.25f);
    onWidget->margin = Vector2(1.5f, 0.5f);
    onWidget->Update();
    EXPECT_EQ(widget->GetWidth(), 510) << "512 - 1.5 = 510.5";
    EXPECT_EQ(widget->GetHeight(), 192) << "192 - 0.5 = 191.5";
    EXPECT_EQ(widgetObject->GetTransform()->GetLocalScale(), Vector3(1, 1, 1));

    // A panel: its base clip region keeps its centre.
    GameObject* panelObject = Make("panel");
    auto* panel = Attach<Kiru::UIPanel>(panelObject);
    panel->SetClipping(Kiru::UIPanel::Soft);
    panel->SetBaseClipRegion(Vector4(5, 6, 10, 10));
    auto* onPanel = Attach<UIStretcher>(panelObject);
    onPanel->referenceCamera = camera;
    onPanel->stretchStyle = UIStretcher::StretchStyle::Vertical;
    onPanel->margin = Vector2(0, 8);
    onPanel->Update();
    // Only the height changes, to 768 - 8 = 760. The centre (5, 6) and the width of 10 stay as
    // they were set.
    EXPECT_EQ(panel->GetBaseClipRegion(), Vector4(5, 6, 10, 760));
}

TEST_F(PlacementTest, TooltipFadesInAtThePointerAndStaysOnScreen)
{
    Screen(800, 600);
    VornaEngine::Camera* camera = PixelCamera(300);
    GameObject* tipObject = Make("tooltip");
    // Its own panel: widgets that start without one are moved into a new interface root.
    Attach<Kiru::UIPanel>(tipObject);
    UITooltipBox* first = Attach<UITooltipBox>(Make("first tooltip"));
    // Attached second on purpose: the instance is taken over by whichever tooltip wakes last, and
    // the calls to Show below must reach this one.
    UITooltipBox* tip = Attach<UITooltipBox>(tipObject);
    EXPECT_EQ(UITooltipBox::instance, tip) << "the latest to wake";
    (void)first;
    GameObject* labelObject = Make("label", tipObject);
    auto* label = Attach<Kiru::UILabel>(labelObject);
    // The label's offset from the window's corner serves as the padding on both sides. No font is
    // set on the label and its text adds no size, so the background becomes 2 * 10 by 2 * 6, or 20
    // x 12.
    labelObject->GetTransform()->SetLocalPosition(Vector3(10, -6, 0));
    auto* background = Attach<Kiru::UISpriteWidget>(Make("background", tipObject));
    tip->textLabel = label;
    tip->background = background;
    tip->viewCamera = camera;
    // The scripted clock settles into whole steps first.
    for (int i = 0; i < 4; ++i)
        RunFrame(0.25);
    EXPECT_EQ(label->GetColor().a, 0.0f) << "starts invisible";
    EXPECT_FALSE(UITooltipBox::GetIsVisible());

    // At the right edge near the bottom: the 20 x 12 window hangs left of the edge and above the bottom.
    input->SetMousePosition({800.0f, 5.0f});
    UITooltipBox::Show(dorvan::NewStringUtf8("Hello"));
    EXPECT_TRUE(UITooltipBox::GetIsVisible());
    EXPECT_EQ(background->GetWidth(), 20);
    EXPECT_EQ(background->GetHeight(), 12);
    const Vector3 resting = tipObject->GetTransform()->GetLocalPosition();
    EXPECT_EQ(resting.x, 380.0f);
    EXPECT_EQ(resting.y, -288.0f);

    // The level moves towards 1 at ten times the frame's time: 0.016 * 10 = 0.16. The alpha is the
    // level squared, 0.0256. The scale is 1 + 0.5 * 0.84 = 1.42, and the position is off by a
    // quarter of the window's size, (-5, 3), times the remaining 0.84.
    RunFrame(0.016);
    EXPECT_NEAR(VornaEngine::Time::GetUnscaledDeltaTime(), 0.016f, 1e-5f);
    EXPECT_NEAR(tip->currentLevel, 0.16f, 1e-5f);
    EXPECT_NEAR(label->GetColor().a, 0.0256f, 1e-5f);
    EXPECT_NEAR(tipObject->GetTransform()->GetLocalScale().x, 1.42f, 1e-5f);
    PlacementExpectNear(tipObject->GetTransform()->GetLocalPosition(),
                        Vector3(resting.x - 5 * 0.84f, resting.y + 3 * 0.84f, resting.z), "slides in from up left");
    for (int i = 0; i < 100; ++i)
        RunFrame(0.05);
    // The comparisons are exact, so the level has to arrive at 1 itself. Only there does the
    // slide's offset, which shrinks with 1 - level, vanish and leave the resting position.
    EXPECT_EQ(tip->currentLevel, 1.0f);
    EXPECT_EQ(tipObject->GetTransform()->GetLocalPosition(), resting);

    // An empty text hides at once; the fade follows.
    UITooltipBox::Show(dorvan::NewStringUtf8(""));
    // Visibility follows what the fade is heading for and not the current level, which is still 1
    // at this moment.
    EXPECT_FALSE(UITooltipBox::GetIsVisible());
    RunFrame(0.05);
    EXPECT_LT(tip->currentLevel, 1.0f);

    // This tooltip isn't the current instance, but its destruction clears the pointer all the
    // same, although the other one still exists.
    VornaEngine::Object::DestroyImmediate(first);
    EXPECT_EQ(UITooltipBox::instance, nullptr) << "destroying either clears the instance";
    // Nothing is checked afterwards: the call only has to return without touching the null
    // instance.
    UITooltipBox::Show(dorvan::NewStringUtf8("nobody"));
}

TEST_F(PlacementTest, ViewportCameraRendersIntoTheMarkersRectangle)
{
    Screen(1000, 800);
    VornaEngine::Camera* world = PixelCamera(400);
    GameObject* topLeft = Make("top left");
    topLeft->GetTransform()->SetPosition(Vector3(-400, 200, 0));  // screen (100, 600)
    GameObject* bottomRight = Make("bottom right");
    bottomRight->GetTransform()->SetPosition(Vector3(0, -200, 0));  // screen (500, 200)
    GameObject* viewObject = Make("view");
    VornaEngine::Camera* view = viewObject->AddComponent<VornaEngine::Camera>();
    auto* viewport = Attach<Kiru::UIViewportCamera>(viewObject);
    viewport->worldCamera = world;
    // Also lets the component start before the markers are set. The camera must keep its full
    // rectangle as long as they are null.
    RunFrame();
    EXPECT_EQ(view->GetRect(), VornaEngine::Rect(0, 0, 1, 1)) << "without markers nothing happens";

    viewport->topLeftMarker = topLeft->GetTransform();
    viewport->bottomRightMarker = bottomRight->GetTransform();
    RunFrame();
    // The rectangle is a share of the screen with y growing upwards, so the left edge comes from
    // the top left marker and the lower edge from the bottom right one: 100 / 1000 = 0.1 and 200 /
    // 800 = 0.25. The size is (500 - 100) / 1000 = 0.4 by (600 - 200) / 800 = 0.5.
    const VornaEngine::Rect rect = view->GetRect();
    EXPECT_NEAR(rect.x, 0.1f, 1e-5f);
    EXPECT_NEAR(rect.y, 0.25f, 1e-5f);
    EXPECT_NEAR(rect.width, 0.4f, 1e-5f);
    EXPECT_NEAR(rect.height, 0.5f, 1e-5f);
    // The orthographic size shrinks with the rectangle's height, so that objects keep their size
    // on screen: the default full-height size of 1 times 0.5 gives 0.5.
    EXPECT_NEAR(view->GetOrthographicSize(), 0.5f, 1e-5f);
    viewport->fullHeightSize = 4;
    // The component goes on working after its first placement, so a changed size takes effect in
    // the next frame: 4 * 0.5 = 2.
    RunFrame();
    EXPECT_NEAR(view->GetOrthographicSize(), 2.0f, 1e-5f);
}
}  // namespace
