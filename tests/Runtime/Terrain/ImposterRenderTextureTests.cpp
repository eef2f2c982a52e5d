#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/TerrainData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float kDegree = 0.017453292f;

TEST(ImposterLayoutTest, CellsShareTheAtlasWidthInProportion)
{
    std::vector<Rectf> areas;
    int width = 0;
    // 128 + 1 and 256 + 1 pixels: sum 386, nearer 512 (126) than 256 (130).
    ComputeImposterLayout({0.5f, 2.0f}, 256, 2048, areas, width);
    EXPECT_EQ(width, 512);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_FLOAT_EQ(areas[0].x, 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(areas[0].y, 0.0f);
    EXPECT_FLOAT_EQ(areas[0].width, 128.0f / 386.0f - 2.0f / 512.0f);
    EXPECT_FLOAT_EQ(areas[0].height, 1.0f);
    EXPECT_FLOAT_EQ(areas[1].x, 128.0f / 386.0f + 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(areas[1].width, 256.0f / 386.0f - 2.0f / 512.0f);

    // Twenty square trees need 5140 pixels: the width is clamped and the cells keep their shares of it.
    ComputeImposterLayout(std::vector<float>(20, 1.0f), 256, 2048, areas, width);
    EXPECT_EQ(width, 2048);
    EXPECT_NEAR(areas[19].x + areas[19].width + 1.0f / 2048.0f, 5120.0f / 5140.0f, 1e-5f);
    EXPECT_NEAR(areas[1].x - areas[0].x, 256.0f / 5140.0f, 1e-6f);

    // n = 192 lies halfway between 128 and 256: the tie goes to the larger.
    ComputeImposterLayout({190.5f / 256.0f}, 256, 2048, areas, width);
    EXPECT_EQ(width, 256);
    ComputeImposterLayout({0.6f}, 256, 2048, areas, width); // n = 155, nearer 128
    EXPECT_EQ(width, 128);
    ComputeImposterLayout({}, 256, 2048, areas, width);
    EXPECT_TRUE(areas.empty());
}

// The view is compared with that of the last render: turns below 0.1 degree add up until they pass it.
TEST(ImposterLayoutTest, TheMipmappedTextureFollowsSixteenSteadyUpdates)
{
    ImposterViewTracker tracker;
    bool render = false;
    // The first update always renders and switches to the texture without mipmaps.
    EXPECT_TRUE(tracker.Update(0.3f, 1.0f, true, render));
    EXPECT_TRUE(render);
    EXPECT_FALSE(tracker.useMipmappedTexture);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FALSE(tracker.Update(0.3f, 1.0f + 0.05f * kDegree, true, render)) << i;
        EXPECT_FALSE(render) << i;
    }
    EXPECT_EQ(tracker.steadyCount, 16);
    EXPECT_TRUE(tracker.Update(0.3f, 1.0f, true, render));
    EXPECT_TRUE(render);
    EXPECT_TRUE(tracker.useMipmappedTexture);
    // Still: nothing more is rendered.
    EXPECT_FALSE(tracker.Update(0.3f, 1.0f, true, render));
    EXPECT_FALSE(render);
    // A turn switches back and renders.
    EXPECT_TRUE(tracker.Update(0.3f + 0.2f * kDegree, 1.0f, true, render));
    EXPECT_TRUE(render);
    EXPECT_FALSE(tracker.useMipmappedTexture);
    EXPECT_EQ(tracker.steadyCount, 0);

    // 0.04 degree per update: two steady updates, a render on the third, never the mipmapped texture.
    ImposterViewTracker slow;
    int renders = 0;
    for (int i = 0; i < 60; ++i)
    {
        slow.Update(0.0f, 0.04f * kDegree * float(i), true, render);
        renders += render ? 1 : 0;
        EXPECT_FALSE(slow.useMipmappedTexture) << i;
        EXPECT_LE(slow.steadyCount, 2) << i;
    }
    EXPECT_EQ(renders, 20);
    // 0.2 degree per update renders every time.
    ImposterViewTracker fast;
    for (int i = 0; i < 5; ++i)
    {
        fast.Update(0.2f * kDegree * float(i), 0.0f, true, render);
        EXPECT_TRUE(render);
    }
    // Angles are compared across the wrap: 359.95 and 0 degrees are the same view.
    ImposterViewTracker wrap;
    wrap.Update(0.0f, 6.2831853f - 0.05f * kDegree, true, render);
    wrap.Update(0.0f, 0.0f, true, render);
    EXPECT_FALSE(render);
    // A texture that is not created (lost) is rendered whatever the view.
    wrap.Update(0.0f, 0.0f, false, render);
    EXPECT_TRUE(render);
}

TEST(ImposterLayoutTest, BillboardParamsFromThePitch)
{
    const struct
    {
        float pitchDegrees, offset, fade;
    } cases[] = {
        {60.0f, 0.5f, 0.352f},
        {20.0f, 1.0f - std::cos(20.0f * kDegree), 0.1f},
        {0.0f, 0.0f, 0.1f},
        {100.0f, 1.0f - std::cos(-260.0f * kDegree), 1.0f}, // read as -260 degrees
        {340.0f, 1.0f - std::cos(20.0f * kDegree), 0.1f},   // -20
        {std::numeric_limits<float>::infinity(), 0.0f, 0.1f}, // never rendered: level
    };
    for (const auto& c : cases)
    {
        float offset = 0.0f, fade = 0.0f;
        ImposterRenderTexture::ComputeBillboardParams(c.pitchDegrees * kDegree, offset, fade);
        EXPECT_NEAR(offset, c.offset, 1e-4f) << c.pitchDegrees;
        EXPECT_NEAR(fade, c.fade, 1e-4f) << c.pitchDegrees;
    }
}

class ImposterRenderTextureTest : public CameraSceneTest
{
protected:
    void RegisterMoreClasses() override
    {
        RegisterTerrainClasses();
        PhysicMaterial::AddToClassRegistry();
        Texture2D::AddToClassRegistry();
    }
    void SetUp() override
    {
        CameraSceneTest::SetUp();
        gGraphicsCaps.maxRenderBufferSize = 4096;
        gGraphicsCaps.npotRenderTextureSupport = 2;
        gGraphicsCaps.hasRenderTextureMips = true;
        for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
            supported = true;
        database.m_PrototypeRecords.resize(2);
        database.m_PrototypeRecords[0].treeAspectRatio = 0.5f;
        database.m_PrototypeRecords[1].treeAspectRatio = 2.0f;
    }
    void TearDown() override
    {
        gGraphicsCaps.hasRenderToTexture = false;
        CameraSceneTest::TearDown();
    }
    TreeDatabase database;
};

TEST_F(ImposterRenderTextureTest, TexturesAndHiddenCameraAndTheirRelease)
{
    gGraphicsCaps.hasRenderToTexture = false;
    {
        ImposterRenderTexture inert(database);
        EXPECT_FALSE(inert.IsSupported());
        EXPECT_EQ(inert.GetTexture(), nullptr);
        EXPECT_EQ(inert.GetCamera(), nullptr);
        EXPECT_TRUE(inert.GetAreas().empty());
    }

    gGraphicsCaps.hasRenderToTexture = true;
    auto imposters = std::make_unique<ImposterRenderTexture>(database);
    ASSERT_TRUE(imposters->IsSupported());
    EXPECT_EQ(imposters->GetWidth(), 512);
    EXPECT_EQ(imposters->GetAreas().size(), 2u);
    RenderTexture* plain = imposters->GetPlainTexture();
    RenderTexture* mipmapped = imposters->GetMipmappedTexture();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(mipmapped, nullptr);
    EXPECT_EQ(imposters->GetTexture(), mipmapped);
    for (RenderTexture* texture : {plain, mipmapped})
    {
        EXPECT_EQ(texture->GetName(), std::string("Tree Imposter Texture"));
        EXPECT_EQ(texture->GetHideFlags(), 13);
        EXPECT_EQ(texture->GetDataWidth(), 512);
        EXPECT_EQ(texture->GetDataHeight(), 256);
        EXPECT_EQ(texture->GetDepthFormat(), 1);
        EXPECT_FLOAT_EQ(texture->GetMipBias(), -1.0f);
    }
    EXPECT_FALSE(plain->HasMipMap());
    EXPECT_TRUE(mipmapped->HasMipMap());
    Camera* camera = imposters->GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetGameObjectPtr()->GetName(), std::string("Imposter Camera"));
    EXPECT_EQ(camera->GetGameObjectPtr()->GetHideFlags(), 13);
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(camera->GetCullingMask(), 0u);
    EXPECT_EQ(camera->GetClearFlags(), uint32_t(Camera::kClearSolidColor));

    // Before the current texture exists, an update renders into it without switching.
    Camera& viewer = MakeCamera(Vector3f(0, 10, 0));
    viewer.GetGameObjectPtr()->GetTransform()->SetEulerAngles(Vector3f(60, 90, 0));
    const int viewerID = viewer.GetInstanceID();
    GetRenderManager().SetCurrentCameraID(viewerID);
    EXPECT_FALSE(imposters->UpdateImposters(viewer));
    EXPECT_EQ(imposters->GetTexture(), mipmapped);
    // Once it exists, the first real comparison switches to the texture without mipmaps and renders there;
    // the viewer's pitch reaches the billboard parameters and the camera axes.
    ASSERT_TRUE(mipmapped->Create());
    imposters->UpdateImposters(viewer); // same view as the render before: counted as steady
    viewer.GetGameObjectPtr()->GetTransform()->SetEulerAngles(Vector3f(60, 91, 0));
    EXPECT_TRUE(imposters->UpdateImposters(viewer));
    EXPECT_EQ(imposters->GetTexture(), plain);
    EXPECT_EQ(static_cast<RenderTexture*>(camera->GetTargetTexture()), plain);
    EXPECT_EQ(GetRenderManager().GetCurrentCameraID(), viewerID);
    float offset = 0.0f, fade = 0.0f;
    imposters->GetBillboardParams(offset, fade);
    EXPECT_NEAR(offset, 0.5f, 1e-4f);
    EXPECT_NEAR(fade, 0.352f, 1e-4f);
    const Matrix4x4f& axes = imposters->GetCameraToWorld();
    // Looking along +x, tilted down by 60 degrees: the front axis (0, 0, 1) in world space.
    const Vector3f front(axes.Get(0, 2), axes.Get(1, 2), axes.Get(2, 2));
    EXPECT_NEAR(std::fabs(front.y), std::sin(60.0f * kDegree), 1e-3f);
    EXPECT_NEAR(std::fabs(front.x), 0.5f, 1e-3f);

    const int cameraObject = camera->GetGameObjectInstanceID();
    const int plainID = plain->GetInstanceID();
    imposters.reset();
    EXPECT_EQ(PPtr<GameObject>::Resolve(cameraObject), nullptr);
    EXPECT_EQ(PPtr<RenderTexture>::Resolve(plainID), nullptr);
}
} // namespace
