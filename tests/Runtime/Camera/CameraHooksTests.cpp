#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Rendering/ImageFilters.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Settings/RenderSettings.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Scripting/ScriptBehaviourHost.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Prismel/PrismelShaderState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using CameraHooksTest = CameraSceneTest;

void FilterA(Object*, Object*, Object*) {}
void FilterB(Object*, Object*, Object*) {}

std::vector<int> BehaviourIDs(const ImageFilters::FilterList& list)
{
    std::vector<int> ids;
    for (const ImageFilter& filter : list)
        ids.push_back(filter.behaviourID);
    return ids;
}

// Filters follow the order of their behaviours among the game object's components, whatever order they
// are added in; opaque ones go to their own list; removal matches behaviour and callback.
TEST_F(CameraHooksTest, ImageFiltersFollowComponentOrderThroughTheScriptHost)
{
    GameObject& gameObject = MakeGameObject({Camera::kClassID, Light::kClassID, MeshFilter::kClassID});
    auto& camera = *static_cast<Camera*>(gameObject.FindComponentOfExactClass(Camera::kClassID));
    Component* first = gameObject.FindComponentOfExactClass(Light::kClassID);
    Component* second = gameObject.FindComponentOfExactClass(MeshFilter::kClassID);
    ASSERT_LT(gameObject.GetComponentIndex(first), gameObject.GetComponentIndex(second));

    ScriptBehaviourHost* host = gScriptBehaviourHost.Get();
    ASSERT_NE(host, nullptr);
    host->AddImageFilter(camera, *second, &FilterA, false, false);
    host->AddImageFilter(camera, *first, &FilterA, true, false);
    host->AddImageFilter(camera, *second, &FilterB, true, true);
    const ImageFilters& filters = camera.GetImageFilters();
    EXPECT_EQ(BehaviourIDs(filters.GetFinalFilters()),
              (std::vector<int>{first->GetInstanceID(), second->GetInstanceID()}));
    EXPECT_EQ(BehaviourIDs(filters.GetOpaqueFilters()), std::vector<int>{second->GetInstanceID()});
    EXPECT_TRUE(filters.HasOpaqueFilterTransformingToLDR());
    EXPECT_TRUE(filters.GetFinalFilters()[0].transformsToLDR);

    host->RemoveImageFilter(camera, *second, &FilterA);
    EXPECT_EQ(BehaviourIDs(filters.GetFinalFilters()), std::vector<int>{first->GetInstanceID()});
    EXPECT_EQ(filters.GetOpaqueFilters().size(), 1u);
    host->RemoveImageFilter(camera, *second, &FilterB);
    host->RemoveImageFilter(camera, *first, &FilterA);
    EXPECT_TRUE(filters.IsEmpty());
}

// The mesh helpers' view and the texture pool's relative size come from the render manager's current
// camera, and from nothing when there is none.
TEST_F(CameraHooksTest, CurrentCameraViewAndTargetSize)
{
    Camera& camera = MakeCamera(Vector3f(1, 2, 3));
    GetRenderManager().SetWindowRect(Rectf(10, 20, 320.4f, 200.6f));
    Matrix4x4f view;
    view.SetIdentity();

    GetRenderManager().SetCurrentCameraID(0);
    EXPECT_FALSE(gCurrentCameraWorldToCamera.Get()(view));
    int width = -1, height = -1;
    EXPECT_FALSE(gCurrentCameraTargetSize.Get()(width, height));
    EXPECT_FALSE(gGrabPassHost.Get()->HasCurrentCamera());

    GetRenderManager().SetCurrentCameraID(camera.GetInstanceID());
    ASSERT_TRUE(gCurrentCameraWorldToCamera.Get()(view));
    const Vector3f origin = view.MultiplyPoint3(Vector3f(1, 2, 3));
    EXPECT_NEAR(origin.x, 0.0f, 1e-5f);
    EXPECT_NEAR(origin.z, 0.0f, 1e-5f);
    EXPECT_NEAR(view.MultiplyPoint3(Vector3f(1, 2, 8)).z, -5.0f, 1e-5f);
    ASSERT_TRUE(gCurrentCameraTargetSize.Get()(width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 201);
    EXPECT_TRUE(gGrabPassHost.Get()->HasCurrentCamera());
    const Matrix4x4f projection = gGrabPassHost.Get()->GetCameraProjection();
    EXPECT_FLOAT_EQ(projection.Get(1, 1), camera.GetProjectionMatrix().Get(1, 1));

    ReleaseRenderManager();
    EXPECT_EQ(gScriptBehaviourHost.Get(), nullptr);
    EXPECT_EQ(gGrabPassHost.Get(), nullptr);
    EXPECT_EQ(gCurrentCameraWorldToCamera.Get(), nullptr);
    CreateRenderManager();
    EXPECT_NE(gScriptBehaviourHost.Get(), nullptr);
}

// Applied render settings decide the fog of passes that set none, and push their ambient and lights.
TEST_F(CameraHooksTest, RenderSettingsSetTheGlobalFogModeAndAmbient)
{
    auto* settings = Produce<RenderSettings>();
    settings->ResetToDefaults();
    GlobalFogModeLookup* lookup = gGlobalFogMode.Get();
    ASSERT_NE(lookup, nullptr);

    struct Case
    {
        bool fog;
        int mode;
        FogMode expected;
    } cases[] = {
        {false, 2, kFogDisabled}, {true, 1, kFogLinear}, {true, 2, kFogExp},
        {true, 3, kFogExp2},      {true, 0, kFogDisabled}, {true, 7, kFogDisabled},
    };
    for (const Case& c : cases)
    {
        settings->SetUseFog(c.fog);
        settings->SetFogMode(c.mode);
        settings->ApplyFog();
        EXPECT_EQ(lookup(), c.expected) << c.fog << " " << c.mode;
    }

    settings->SetAmbientLight(ColorRGBAf(0.4f, 0.2f, 1.0f, 1.0f));
    device.ClearCalls();
    settings->ApplyFogAndAmbient();
    EXPECT_EQ(device.LastArguments("SetAmbient"), "(0.2 0.1 0.5 0.5)");
    settings->PostLoad(0);
    EXPECT_EQ(device.LastArguments("DisableLights"), "0");
    // Without a scene cookie or built-in resources there is no spot cookie.
    EXPECT_EQ(settings->GetDefaultSpotCookie(), nullptr);
}

TEST_F(CameraHooksTest, DerivedProjectionsAndViewportPoints)
{
    Camera& camera = MakeCamera();
    GetRenderManager().SetWindowRect(Rectf(0, 0, 400, 200));
    camera.ResetAspect();

    // Implicit: the same as the projection built for that near distance.
    const Matrix4x4f withNear = camera.CalculateProjectionWithNear(2.0f);
    const Matrix4x4f expected = camera.CalculateProjectionMatrix(2.0f, camera.GetFar());
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(withNear.GetPtr()[i], expected.GetPtr()[i]);

    // Explicit off-centre frustum: its edges scale with the near distance, so the shape is kept.
    Matrix4x4f offCentre;
    offCentre.SetFrustum(-0.1f, 0.3f, 0.2f, -0.1f, camera.GetNear(), camera.GetFar());
    camera.SetProjectionMatrix(offCentre);
    const Matrix4x4f scaled = camera.CalculateProjectionWithNear(3.0f);
    EXPECT_NEAR(scaled.Get(0, 0), offCentre.Get(0, 0), 1e-4f);
    EXPECT_NEAR(scaled.Get(0, 2), offCentre.Get(0, 2), 1e-4f);
    EXPECT_NEAR(scaled.Get(1, 1), offCentre.Get(1, 1), 1e-4f);
    EXPECT_NEAR(scaled.Get(1, 2), offCentre.Get(1, 2), 1e-4f);
    EXPECT_NEAR(scaled.Get(2, 3), -2.0f * camera.GetFar() * 3.0f / (camera.GetFar() - 3.0f), 1e-3f);
    camera.ResetProjectionMatrix();

    // The viewport centre lies on the view axis; z is passed through.
    const Vector3f centre = camera.ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 7.0f));
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(centre.z, 7.0f);

    // Orthographic: the far plane is as wide as the view, 2 x size x aspect.
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(3.0f);
    EXPECT_NEAR(camera.GetFarPlaneWorldWidth(), 2.0f * 3.0f * 2.0f, 1e-2f);
    // Perspective: 2 x far x tan(fov / 2) x aspect.
    camera.SetOrthographic(false);
    const float expectedWidth = 2.0f * camera.GetFar() * std::tan(30.0f * 3.14159265f / 180.0f) * 2.0f;
    EXPECT_NEAR(camera.GetFarPlaneWorldWidth() / expectedWidth, 1.0f, 1e-3f);
}

// Target buffers move the camera between the on-screen and off-screen lists; unchanged back-buffer
// surfaces change nothing.
TEST_F(CameraHooksTest, TargetBuffersMoveTheCameraBetweenLists)
{
    Camera& camera = MakeCamera();
    RenderManager& manager = GetRenderManager();
    ASSERT_EQ(manager.GetOnscreenCameras().size(), 1u);
    RenderSurfaceHandle colors[2] = {reinterpret_cast<RenderSurfaceHandle>(0x10),
                                     reinterpret_cast<RenderSurfaceHandle>(0x20)};
    auto* texture = Produce<RenderTexture>();
    texture->SetWidth(64);
    texture->SetHeight(32);
    camera.SetTargetBuffers(2, colors, nullptr, texture);
    EXPECT_EQ(camera.GetTargetColorCount(), 2);
    EXPECT_EQ(camera.GetTargetColorSurface(1), colors[1]);
    EXPECT_EQ(manager.GetOffscreenCameras(), std::vector<int>{camera.GetInstanceID()});
    EXPECT_TRUE(manager.GetOnscreenCameras().empty());
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);

    camera.SetTargetTexture(nullptr);
    EXPECT_EQ(manager.GetOnscreenCameras(), std::vector<int>{camera.GetInstanceID()});
    EXPECT_EQ(camera.GetTargetColorCount(), 1);
    EXPECT_EQ(camera.GetTargetColorSurface(1), nullptr);

    // The current target rectangle is the image-filter texture's while one is current.
    auto* filterTexture = Produce<RenderTexture>();
    filterTexture->SetWidth(16);
    filterTexture->SetHeight(8);
    camera.SetCurrentTargetTexture(filterTexture);
    EXPECT_FLOAT_EQ(camera.GetCurrentTargetRect().width, 16.0f);
    camera.SetCurrentTargetTexture(nullptr);
    EXPECT_FLOAT_EQ(camera.GetCurrentTargetRect().width, camera.GetPixelRect().width);
}
}

namespace
{
using CameraUtilityTest = CameraSceneTest;

// Pixel matrices map the rectangle's corners to the clip square; the scopes put the device's matrices
// back; on an OpenGL ES device without inverted projection the viewport is the rounded rectangle.
TEST_F(CameraUtilityTest, PixelMatricesScopesAndViewports)
{
    const Matrix4x4f ortho = LoadPixelOrthoMatrix(Rectf(10, 20, 100, 50));
    const Vector3f low = ortho.MultiplyPoint3(Vector3f(10, 20, 0));
    const Vector3f high = ortho.MultiplyPoint3(Vector3f(110, 70, 0));
    EXPECT_NEAR(low.x, -1.0f, 1e-5f);
    EXPECT_NEAR(low.y, -1.0f, 1e-5f);
    EXPECT_NEAR(high.x, 1.0f, 1e-5f);
    EXPECT_NEAR(high.y, 1.0f, 1e-5f);

    Matrix4x4f world;
    world.SetTranslate(Vector3f(1, 2, 3));
    device.SetWorldMatrix(world);
    {
        DeviceMatrixScope scope(device);
        SetupFullscreenOrtho(device, -1.0f, 100.0f);
        EXPECT_NEAR(device.GetProjectionMatrix().MultiplyPoint3(Vector3f(1, 1, 0)).x, 1.0f, 1e-5f);
        device.SetWorldMatrix(Matrix4x4f().SetIdentity());
    }
    EXPECT_FLOAT_EQ(device.GetWorldMatrix().Get(1, 3), 2.0f);

    RecordingGfxDevice gles(kGfxRendererOpenGLES20);
    ScopedGfxDevice useGles{&gles};
    const Rectf rect(10.4f, 3.5f, 20.2f, 5.0f);
    EXPECT_FLOAT_EQ(FlipRectVertically(gles, rect).y, 3.5f);
    SetDeviceViewportFromRect(rect);
    int viewport[4];
    gles.GetViewport(viewport);
    EXPECT_EQ((std::vector<int>(viewport, viewport + 4)), (std::vector<int>{10, 4, 20, 5}));
}
}
