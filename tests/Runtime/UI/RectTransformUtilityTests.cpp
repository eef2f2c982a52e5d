#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Metadata.h"
#include "Platform/Dorvan/Runtime.h"
#include "Runtime/UI/RectTransformUtility.h"
#include "Runtime/UI/UIBindings.h"
#include "tests/Runtime/UI/UITestSupport.h"

#include <gtest/gtest.h>

namespace recttransformutilitytest
{
class WrapperRTU : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(WrapperRTU)
};
DORVAN_DEFINE_CLASS(WrapperRTU, "Test", "WrapperRTU", "Test.RectTransformUtility", dorvan::Object) {}

namespace
{
using namespace UI;

class RectTransformUtilityTest : public UITest
{
protected:
    void SetUp() override
    {
        dorvan_start_runtime("DORVAN Root Domain");
        UITest::SetUp();
    }
    ScriptingObjectPtr ById(Object& object)
    {
        WrapperRTU* wrapper = dorvan::New<WrapperRTU>();
        wrapper->m_InstanceID = object.GetInstanceID();
        return wrapper;
    }
    // An overlay canvas of the scale factor with one element at its centre (element space = canvas space).
    GameObject& ElementOn(Canvas& canvas, float scaleFactor, GameObject* parent = nullptr)
    {
        canvas.SetScaleFactor(scaleFactor);
        canvas.LayoutCanvas(false);
        return MakeUI("element", parent != nullptr ? parent : canvas.GetGameObjectPtr(), {});
    }
};

TEST_F(RectTransformUtilityTest, PointsSnapToWholePixelsOfTheCanvas)
{
    struct Case
    {
        int screenWidth;
        float scale;
        Vector2f point;
        Vector2f expected;
    };
    const Case cases[] = {
        {640, 1.0f, Vector2f(10.4f, 3.6f), Vector2f(10.0f, 4.0f)},
        {640, 2.0f, Vector2f(10.3f, 3.6f), Vector2f(10.5f, 3.5f)},
        // A canvas 320.5 wide starts at x -160.25: the origin is added without the scale factor.
        {641, 2.0f, Vector2f(10.3f, 3.6f), Vector2f(10.375f, 3.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.screenWidth + c.scale);
        GetScreenManager()->SetScreenSize(c.screenWidth, 960);
        Canvas& canvas = MakeCanvas("canvas", kRenderModeOverlay);
        GameObject& element = ElementOn(canvas, c.scale);
        const Vector2f snapped = RectTransformUtility::PixelAdjustPoint(c.point, element.GetTransform(), &canvas);
        EXPECT_NEAR(c.expected.x, snapped.x, 1e-4f);
        EXPECT_NEAR(c.expected.y, snapped.y, 1e-4f);
        // Through the managed call, the canvas by its managed object.
        Vector2f result;
        RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustPoint(&c.point, ById(*element.GetTransform()), ById(canvas),
                                                                   &result);
        EXPECT_EQ(snapped.x, result.x);
        EXPECT_EQ(snapped.y, result.y);
    }
}

TEST_F(RectTransformUtilityTest, AncestorsAtWholePixelsAddNothingAndWorldCanvasesStayUnchanged)
{
    Canvas& canvas = MakeCanvas("canvas", kRenderModeOverlay);
    GameObject& direct = ElementOn(canvas, 1.0f);
    GameObject& middle = MakeUI("middle", canvas.GetGameObjectPtr(), {});
    RectOf(middle).SetAnchoredPosition({5.0f, -7.0f});
    GameObject& nested = MakeUI("nested", &middle, {});
    RectOf(nested).SetAnchoredPosition({-5.0f, 7.0f});
    const Vector2f point(10.4f, 3.6f);
    const Vector2f a = RectTransformUtility::PixelAdjustPoint(point, direct.GetTransform(), &canvas);
    const Vector2f b = RectTransformUtility::PixelAdjustPoint(point, nested.GetTransform(), &canvas);
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    // An ancestor 0.3 pixel past a whole pixel shifts the point by -0.3 before the snap: 10.6 then
    // rounds down instead of up.
    RectOf(middle).SetAnchoredPosition({5.3f, -7.0f});
    RectOf(nested).SetAnchoredPosition({-5.3f, 7.0f});
    const Vector2f near(10.6f, 3.6f);
    EXPECT_NEAR(11.0f, RectTransformUtility::PixelAdjustPoint(near, direct.GetTransform(), &canvas).x, 1e-3f);
    EXPECT_NEAR(10.0f, RectTransformUtility::PixelAdjustPoint(near, nested.GetTransform(), &canvas).x, 1e-3f);

    // A rectangle 100.4 wide at x 0.2 of a canvas at scale 1: its edges land on whole pixels.
    RectTransform& rect = RectOf(direct);
    rect.SetSizeDelta({100.4f, 50.0f});
    rect.SetAnchoredPosition({0.2f, 0.0f});
    const Rectf snapped = RectTransformUtility::PixelAdjustRect(&rect, &canvas);
    const Rectf local = rect.GetRect();
    EXPECT_NEAR(-50.2f, local.x, 1e-4f);
    EXPECT_NEAR(-50.2f, snapped.x, 1e-3f);  // the canvas x -50 less the element's 0.2
    EXPECT_NEAR(100.0f, snapped.width, 1e-3f);
    EXPECT_NEAR(50.0f, snapped.height, 1e-3f);

    Canvas& world = MakeCanvas("world", kRenderModeWorld);
    GameObject& inWorld = MakeUI("inWorld", world.GetGameObjectPtr(), {});
    RectOf(inWorld).SetSizeDelta({10.3f, 4.7f});
    const Vector2f unchanged = RectTransformUtility::PixelAdjustPoint(point, inWorld.GetTransform(), &world);
    EXPECT_EQ(point.x, unchanged.x);
    EXPECT_EQ(point.y, unchanged.y);
    const Rectf worldRect = RectTransformUtility::PixelAdjustRect(&RectOf(inWorld), &world);
    EXPECT_EQ(RectOf(inWorld).GetRect().width, worldRect.width);
    EXPECT_EQ(RectOf(inWorld).GetRect().x, worldRect.x);
    // Missing pieces: the point as it is; no rect transform gives the empty rectangle.
    EXPECT_EQ(point.x, RectTransformUtility::PixelAdjustPoint(point, nullptr, &canvas).x);
    EXPECT_EQ(point.x, RectTransformUtility::PixelAdjustPoint(point, direct.GetTransform(), nullptr).x);
    EXPECT_EQ(0.0f, RectTransformUtility::PixelAdjustRect(nullptr, &canvas).width);
    EXPECT_EQ(0.0f, RectTransformUtility_CUSTOM_PixelAdjustRect(nullptr, nullptr).width);
}

TEST_F(RectTransformUtilityTest, ScreenPointsInsideTheRectangle)
{
    GameObject& element = MakeUI("element", nullptr, {});
    RectTransform& rect = RectOf(element);
    rect.SetSizeDelta({100.0f, 50.0f});  // corners (-50, -25) to (50, 25)
    struct Case
    {
        Vector2f point;
        bool inside;
    };
    const Case flat[] = {{Vector2f(0, 0), true},    {Vector2f(50, 0), true},     {Vector2f(-50, 25), true},
                         {Vector2f(0, -25), true},  {Vector2f(50.01f, 0), false}, {Vector2f(0, 26), false},
                         {Vector2f(-60, -30), false}};
    for (const Case& c : flat)
        EXPECT_EQ(c.inside, RectTransformUtility::RectangleContainsScreenPoint(c.point, &rect, nullptr))
            << c.point.x << ", " << c.point.y;
    const Vector2f anywhere(1e6f, -1e6f);
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(anywhere, nullptr, nullptr));
    EXPECT_TRUE(RectTransformUtility_CUSTOM_INTERNAL_CALL_RectangleContainsScreenPoint(nullptr, &anywhere, nullptr));
    const Vector2f origin(0, 0);
    EXPECT_TRUE(RectTransformUtility_CUSTOM_INTERNAL_CALL_RectangleContainsScreenPoint(ById(rect), &origin, nullptr));

    // Through a camera: the ray through the screen point of a world point in either triangle hits.
    Camera& camera = MakeCamera(Vector3f(0, 0, -100));
    const Vector3f worldPoints[] = {Vector3f(-40, 20, 0), Vector3f(40, -20, 0), Vector3f(60, 0, 0)};
    const bool hits[] = {true, true, false};
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f screen = camera.WorldToScreenPoint(worldPoints[i]);
        EXPECT_EQ(hits[i], RectTransformUtility::RectangleContainsScreenPoint(Vector2f(screen.x, screen.y), &rect,
                                                                              &camera))
            << i;
    }
    // A rectangle whose triangles give the ray a determinant far below 1e-6 (0.0005 a side, 2.5e-7)
    // still takes the ray through its centre.
    rect.SetSizeDelta({0.0005f, 0.0005f});
    const Vector3f centre = camera.WorldToScreenPoint(Vector3f(0, 0, 0));
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(Vector2f(centre.x, centre.y), &rect, &camera));
}
}  // namespace
}  // namespace recttransformutilitytest
