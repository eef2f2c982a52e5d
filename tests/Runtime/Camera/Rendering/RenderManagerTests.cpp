/*
 * Checks how the render manager orders, adds, removes and walks cameras, and how it passes the
 * window rectangle on to them and to graphics. A recording renderer installed in the global slot
 * takes the place of real drawing, so each test reads back which cameras were rendered, in what
 * order and with how many visible nodes. One test also uses the renderer's hook to change the
 * camera list in the middle of a walk.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <gtest/gtest.h>

namespace
{
class RecordingCameraRenderer : public CameraRenderer
{
public:
    void Render(Camera& camera, CullResults& results, int flags) override
    {
        // Recorded before the hook runs, so the camera is already noted when the hook creates
        // another one.
        order.push_back(camera.GetInstanceID());
        visibleCounts.push_back(results.nodes.size());
        if (onRender)
            onRender(camera);
    }
    std::vector<int> order;
    std::vector<size_t> visibleCounts;
    std::function<void(Camera&)> onRender;
};

class RenderManagerTest : public CameraSceneTest
{
protected:
    RecordingCameraRenderer renderer;
    // Declared after renderer, so it is constructed once that object exists and destroyed before
    // it.
    ScopedInstall<CameraRenderer> installed{gCameraRenderer, &renderer};
    std::vector<int> Ids(std::initializer_list<Camera*> cameras)
    {
        std::vector<int> ids;
        for (Camera* camera : cameras)
            ids.push_back(camera->GetInstanceID());
        return ids;
    }
};

TEST_F(RenderManagerTest, CamerasDrawByDepthAndEqualDepthsInOrderAdded)
{
    Camera& a = MakeCamera(Vector3f(0, 0, 0), 1.0f);
    Camera& b = MakeCamera(Vector3f(0, 0, 0), 0.0f);
    Camera& c = MakeCamera(Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras(), Ids({&b, &a, &c}));
    // A depth change re-inserts the camera after the others of its new depth.
    a.SetDepth(1.0f);
    // The depth was already 1, yet setting it again still moves the camera behind c, its equal.
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras(), Ids({&b, &c, &a}));
    GetRenderManager().RenderCameras();
    EXPECT_EQ(renderer.order, Ids({&b, &c, &a}));
}

TEST_F(RenderManagerTest, DisabledCamerasLeaveTheListAndReturnSorted)
{
    Camera& a = MakeCamera(Vector3f(0, 0, 0), 0.0f);
    Camera& b = MakeCamera(Vector3f(0, 0, 0), 2.0f);
    a.SetEnabled(false);
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras(), Ids({&b}));
    a.SetDepth(5.0f);  // stored only while disabled
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras(), Ids({&b}));
    a.SetEnabled(true);
    // The depth stored while disabled takes effect now: 5 sorts after 2, so the two cameras have
    // swapped places.
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras(), Ids({&b, &a}));
}

TEST_F(RenderManagerTest, ChangesDuringTheWalkWaitUntilItEnds)
{
    Camera& a = MakeCamera();
    Camera* added = nullptr;
    renderer.onRender = [&](Camera& camera) {
        // Adds one camera only, on the first call; the second walk below must not grow the list
        // again.
        if (added == nullptr)
            added = &MakeCamera(Vector3f(0, 0, 0), -1.0f);
    };
    GetRenderManager().RenderCameras();
    // The new camera has depth -1 and belongs in front of a, but the running walk does not visit
    // it. It joins the list once the walk is over.
    EXPECT_EQ(renderer.order, Ids({&a}));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras(), Ids({added, &a}));
    renderer.order.clear();
    GetRenderManager().RenderCameras();
    EXPECT_EQ(renderer.order, Ids({added, &a}));
}

TEST_F(RenderManagerTest, RemovingTheCurrentCameraMakesTheFirstOnScreenCameraCurrent)
{
    Camera& a = MakeCamera();
    Camera& b = MakeCamera();
    GetRenderManager().SetCurrentCameraID(b.GetInstanceID());
    b.SetEnabled(false);
    EXPECT_EQ(GetRenderManager().GetCurrentCameraID(), a.GetInstanceID());
    GetRenderManager().SetCurrentCameraID(a.GetInstanceID());
    a.SetEnabled(false);
    // With no on-screen camera left to take over, the current ID falls back to 0.
    EXPECT_EQ(GetRenderManager().GetCurrentCameraID(), 0);
}

TEST_F(RenderManagerTest, WindowRectDrivesImplicitAspect)
{
    Camera& camera = MakeCamera();
    GetRenderManager().SetWindowRect(Rectf(0, 0, 1024, 768));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1024.0f / 768.0f);
    // A window of zero height gives an aspect of 1 instead of a division by zero.
    GetRenderManager().SetWindowRect(Rectf(0, 0, 1024, 0));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.0f);
    camera.SetAspect(2.0f);
    GetRenderManager().SetWindowRect(Rectf(0, 0, 100, 100));
    // An aspect set explicitly survives later window changes; the square window would otherwise
    // have made it 1.
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);
}

// Graphics reads the window rectangle through its slot while the render manager exists.
TEST_F(RenderManagerTest, WindowRectReachesGraphicsWhileTheManagerLives)
{
    GetRenderManager().SetWindowRect(Rectf(7, 9, 100, 100));
    ASSERT_NE(gWindowRectangle.Get(), nullptr);
    EXPECT_FLOAT_EQ(gWindowRectangle.Get()().x, 7.0f);
    EXPECT_FLOAT_EQ(gWindowRectangle.Get()().y, 9.0f);
    // Released inside the test to show that the slot is emptied along with the manager.
    ReleaseRenderManager();
    EXPECT_EQ(gWindowRectangle.Get(), nullptr);
}

TEST_F(RenderManagerTest, EachCameraSeesItsOwnLayers)
{
    Camera& first = MakeCamera(Vector3f(0, 0, 0), 0.0f);
    Camera& second = MakeCamera(Vector3f(0, 0, 0), 1.0f);
    first.SetCullingMask(1u << 0);
    second.SetCullingMask(1u << 0 | 1u << 8);
    MakeQuad(Vector3f(0, 0, 5), 0);
    MakeQuad(Vector3f(1, 0, 5), 8);
    GetRenderManager().RenderCameras();
    // The counts follow the depth order of the cameras: the first accepts layer 0 only and sees
    // one quad, the second accepts layers 0 and 8 and sees both.
    EXPECT_EQ(renderer.visibleCounts, (std::vector<size_t>{1, 2}));
}
}
