/*
 * Checks the camera's own state and arithmetic: clip plane repair, display selection, pixel
 * rectangles, projection overrides and conversions between screen and world. Cameras come from the
 * shared fixture, and where pixel values matter the test first sets the render manager's window
 * rectangle, from which the camera derives its own. The expected numbers follow from that window
 * size and the camera's position, so changing either means working them out again.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using CameraTest = CameraSceneTest;

// A perspective near plane of 0.001 is raised to 0.01. A far plane of 4 behind a near plane of 5
// moves to 5.01, just past it. An orthographic camera may keep a negative near plane, so -1 stays.
// One camera serves all the cases, so each case sets all three inputs.
TEST_F(CameraTest, ConsistencyRepairsClipPlanes)
{
    struct Case
    {
        float nearPlane, farPlane;
        bool orthographic;
        float expectedNear, expectedFar;
    } cases[] = {
        {0.001f, 100.0f, false, 0.01f, 100.0f},
        {5.0f, 4.0f, false, 5.0f, 5.01f},
        {-1.0f, 10.0f, true, -1.0f, 10.0f},
    };
    Camera& camera = MakeCamera();
    for (const Case& c : cases)
    {
        camera.SetOrthographic(c.orthographic);
        camera.SetNearClipPlane(c.nearPlane);
        camera.SetFarClipPlane(c.farPlane);
        camera.CheckConsistency();
        EXPECT_FLOAT_EQ(camera.GetNear(), c.expectedNear);
        EXPECT_NEAR(camera.GetFar(), c.expectedFar, 1e-5f);
    }
}

// A camera aimed at a display the platform does not drive disables itself when it is added; without a
// display source only the main display exists.
size_t TwoDisplays()
{
    return 2;
}

// Displays count from 0, so with two of them display 1 is accepted and display 2 is not. With no
// source installed the count is taken as one, and display 1 is already out of range.
TEST_F(CameraTest, TargetDisplayBeyondTheDisplaysDisablesTheCamera)
{
    struct Case
    {
        DisplayCountSource* source;
        uint32_t display;
        bool enabled;
    } cases[] = {
        {nullptr, 0, true}, {nullptr, 1, false}, {&TwoDisplays, 1, true}, {&TwoDisplays, 2, false},
    };
    Camera& camera = MakeCamera();
    for (const Case& c : cases)
    {
        gDisplayCountSource.Install(c.source);
        // Disabling first makes the later SetEnabled(true) a real change of state, which is when
        // the display is checked. It also lets a camera that an earlier case turned off start
        // afresh.
        camera.SetEnabled(false);
        camera.SetTargetDisplay(c.display);
        camera.SetEnabled(true);
        EXPECT_EQ(camera.GetEnabled(), c.enabled) << c.display;
        const std::vector<int>& onscreen = GetRenderManager().GetOnscreenCameras();
        // Counting the entries, rather than just searching for one, also catches a camera that was
        // listed twice after being enabled again.
        EXPECT_EQ(std::count(onscreen.begin(), onscreen.end(), camera.GetInstanceID()), c.enabled ? 1 : 0);
    }
    // The source is global and would otherwise carry over into later tests.
    gDisplayCountSource.Install(nullptr);
}

// The viewport starts halfway across and asks for a full width, so it is cut at the window's edge:
// 1024 - 512 leaves 512. Rounding works on edges, not on sizes: x runs from 10.4 to 30.6, which
// become 10 and 31, giving a width of 21 although 20.2 alone would round to 20. Likewise y runs
// from 3.5 to 8.5, which become 4 and 9.
TEST_F(CameraTest, PixelRectAndRounding)
{
    Camera& camera = MakeCamera();
    GetRenderManager().SetWindowRect(Rectf(0, 0, 1024, 768));
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 1, 1));
    const Rectf rect = camera.GetPixelRect();
    EXPECT_FLOAT_EQ(rect.x, 512);
    EXPECT_FLOAT_EQ(rect.y, 0);
    EXPECT_FLOAT_EQ(rect.width, 512);
    EXPECT_FLOAT_EQ(rect.height, 768);
    const Rectf rounded = RoundRectToPixels(Rectf(10.4f, 3.5f, 20.2f, 5.0f));
    EXPECT_FLOAT_EQ(rounded.x, 10);
    EXPECT_FLOAT_EQ(rounded.y, 4);
    EXPECT_FLOAT_EQ(rounded.width, 21);
    EXPECT_FLOAT_EQ(rounded.height, 5);
}

// While an explicit projection is set, a new field of view is stored but leaves the matrix alone.
// The reset then builds a perspective matrix from the stored 90 degrees, so the change was
// deferred and not lost.
TEST_F(CameraTest, ExplicitProjectionSurvivesFieldOfViewChanges)
{
    Camera& camera = MakeCamera();
    Matrix4x4f explicitProjection;
    explicitProjection.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
    camera.SetProjectionMatrix(explicitProjection);
    camera.SetFieldOfView(90.0f);
    EXPECT_TRUE(CompareApproximately(camera.GetProjectionMatrix(), explicitProjection, 1e-6f));
    camera.ResetProjectionMatrix();
    Matrix4x4f perspective;
    perspective.SetPerspective(90.0f, camera.GetAspect(), camera.GetNear(), camera.GetFar());
    EXPECT_TRUE(CompareApproximately(camera.GetProjectionMatrix(), perspective, 1e-6f));
}

// A point at the camera's own position cannot be projected: the flag turns false and the result is
// zero. The point ahead lies on the view axis, so it lands in the middle of the 200 x 100 window,
// at (100, 50), with its distance 13 - 3 = 10 as z. That z is what ScreenToWorldPoint needs to get
// back to the same point.
TEST_F(CameraTest, ScreenConversionsRoundTripAndFailAtTheCameraPosition)
{
    Camera& camera = MakeCamera(Vector3f(1, 2, 3));
    GetRenderManager().SetWindowRect(Rectf(0, 0, 200, 100));
    bool ok = true;
    const Vector3f own = camera.WorldToScreenPoint(Vector3f(1, 2, 3), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(own, Vector3f(0, 0, 0));

    const Vector3f ahead(1, 2, 13);  // 10 units in front
    const Vector3f screen = camera.WorldToScreenPoint(ahead, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(screen.x, 100.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 50.0f, 1e-3f);
    EXPECT_NEAR(screen.z, 10.0f, 1e-4f);
    const Vector3f back = camera.ScreenToWorldPoint(Vector3f(150, 20, 10));
    const Vector3f again = camera.WorldToScreenPoint(back);
    EXPECT_NEAR(again.x, 150.0f, 1e-2f);
    EXPECT_NEAR(again.y, 20.0f, 1e-2f);
    EXPECT_NEAR(again.z, 10.0f, 1e-3f);
}

// A ray whose near-plane point is the world origin is a ray like any other: only a failed unprojection
// starts at the camera along (0, 0, 1), and the origin is no sign of failure. Here the camera sits its
// near distance (0.5) in front of the origin, so the centre pixel's near point is (0, 0, 0).
TEST_F(CameraTest, ARayWhoseNearPointIsTheOriginStartsThere)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -0.5f));
    camera.SetNearClipPlane(0.5f);
    GetRenderManager().SetWindowRect(Rectf(0, 0, 200, 100));
    // This flag reports failure, the opposite sense of the one WorldToScreenPoint fills in above.
    // It starts true so that the call has to clear it.
    bool failed = true;
    const Vector3f near = camera.ScreenToWorldPoint(Vector3f(100, 50, camera.GetNear()), &failed);
    EXPECT_FALSE(failed);
    ASSERT_EQ(near, Vector3f(0, 0, 0));
    const Ray ray = camera.ScreenPointToRay(Vector2f(100, 50));
    EXPECT_EQ(ray.m_Origin, Vector3f(0, 0, 0));
    EXPECT_NEAR(ray.m_Direction.z, 1.0f, 1e-4f);
}

// Both directions point along +z while the origins differ in x: without perspective, the pixel
// moves the start of the ray and not its direction.
TEST_F(CameraTest, OrthographicRaysAreParallel)
{
    Camera& camera = MakeCamera();
    camera.SetOrthographic(true);
    const Ray a = camera.ScreenPointToRay(Vector2f(10, 10));
    const Ray b = camera.ScreenPointToRay(Vector2f(100, 60));
    EXPECT_NEAR(a.m_Direction.z, 1.0f, 1e-5f);
    EXPECT_NEAR(b.m_Direction.z, 1.0f, 1e-5f);
    EXPECT_NE(a.m_Origin.x, b.m_Origin.x);
}
}
