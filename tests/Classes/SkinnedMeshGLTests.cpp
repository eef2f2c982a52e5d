// Skinned mesh renderers drawn by the camera frame on the OpenGL ES devices (Mesa, headless), directly
// and through the threaded device, skinned on the CPU and (ES 3.0) on the GPU: a strip bent by two
// bones and a quad deformed by a blend shape alone, read back pixel by pixel.

#include "tests/Runtime/Camera/Rendering/RenderLoops/FrameTestSupport.h"

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/Device/GPUSkinningInfo.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "tests/support/GLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace
{
struct SkinRoute
{
    host::GLESVersion version;
    bool threaded;
    bool gpu;
};

std::string RouteName(const testing::TestParamInfo<SkinRoute>& info)
{
    return std::string(info.param.version == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20") +
           (info.param.threaded ? "Threaded" : "Direct") + (info.param.gpu ? "GPU" : "CPU");
}

class SkinnedMeshGLTest : public FrameTest, public testing::WithParamInterface<SkinRoute>
{
protected:
    static constexpr int kSize = 32;

    void SetUp() override
    {
        FrameTest::SetUp();
        const SkinRoute route = GetParam();
        host::GLContextParams params;
        params.version = route.version;
        params.width = kSize;
        params.height = kSize;
        platform::Status error;
        m_Context = host::CreateHeadlessGLContext(params, &error);
        ASSERT_TRUE(m_Context) << error.Text();
        const bool es3 = route.version == host::GLESVersion::kGLES3;
        if (route.threaded)
        {
            InstallGfxDeviceGLES30();
            m_Device.reset(CreateClientGfxDevice(es3 ? kGfxRendererOpenGLES30 : kGfxRendererOpenGLES20,
                                                 kClientGfxDeviceThreaded));
        }
        else
            m_Device.reset(es3 ? CreateGfxDeviceGLES30() : CreateGfxDeviceGLES20());
        ASSERT_TRUE(m_Device);
        m_InstallDevice.emplace(m_Device.get());
        GetRenderManager().SetWindowRect(Rectf(0, 0, float(kSize), float(kSize)));
        m_Settings = Produce<PlayerSettings>();
        m_Settings->gpuSkinning = route.gpu;
        SetManagerInContext(kPlayerSettings, m_Settings);
    }
    void TearDown() override
    {
        SkinnedMeshRenderer::ClearSkinnedList();
        FrameTest::TearDown();
        m_Device.reset();
        m_InstallDevice.reset();
        m_Context.reset();
        gGraphicsCaps = m_SavedCaps;
    }

    std::vector<uint8_t> ReadBack()
    {
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        return pixels;
    }
    static bool IsRed(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const uint8_t* p = &pixels[size_t(y * kSize + x) * 4];
        return p[0] > 200 && p[2] < 50;
    }

    Material* Red() { return NewMaterial(ColorShader("1, 0, 0, 1", "", "Cull Off")); }

    SkinnedMeshRenderer& MakeSkinned(Mesh* mesh, const Vector3f& position)
    {
        GameObject& gameObject = MakeGameObject({SkinnedMeshRenderer::kClassID}, position);
        auto& renderer =
            *static_cast<SkinnedMeshRenderer*>(gameObject.FindComponentOfExactClass(SkinnedMeshRenderer::kClassID));
        renderer.SetMaterialCount(1);
        renderer.SetMaterialAt(0, PPtr<Material>(Red()));
        renderer.SetQuality(2);
        renderer.SetMesh(mesh);
        renderer.PostLoad(0);
        return renderer;
    }

    // A strip along x from -0.5 to 0.5, 0.2 high, in three columns: the left column follows bone 0
    // (at the strip's left end), the right one bone 1 (at its middle), the middle one both by half.
    Mesh* NewStrip()
    {
        Mesh* mesh = Produce<Mesh>();
        Vector3f positions[6], normals[6];
        for (int v = 0; v < 6; ++v)
        {
            positions[v] = Vector3f(-0.5f + 0.5f * float(v % 3), v < 3 ? -0.1f : 0.1f, 0.0f);
            normals[v] = Vector3f(0, 0, -1);
        }
        mesh->SetVertices(positions, 6);
        mesh->SetNormals(normals, 6);
        const uint16_t indices[12] = {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5};
        mesh->SetTriangles(indices, 12, 0, kPrimitiveTriangles, kIndices16Bit);
        std::vector<Matrix4x4f>& poses = mesh->GetBindPosesForWriting();
        poses.resize(2);
        poses[0].SetTranslate(Vector3f(0.5f, 0, 0));
        poses[1].SetIdentity();
        std::vector<BoneInfluence>& skin = mesh->GetSkinForWriting();
        skin.resize(6);
        for (int v = 0; v < 6; ++v)
        {
            const int column = v % 3;
            skin[v].weight[0] = column == 1 ? 0.5f : 1.0f;
            skin[v].weight[1] = column == 1 ? 0.5f : 0.0f;
            skin[v].boneIndex[0] = column == 2 ? 1 : 0;
            skin[v].boneIndex[1] = 1;
        }
        mesh->SetVertexCountAndChannels(6, mesh->GetAvailableChannels());
        mesh->RecalculateBounds();
        return mesh;
    }

    // The camera frame as the player loop runs it: the skinning pass, then the camera.
    std::vector<uint8_t> Frame(Camera& camera)
    {
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        RenderCamera(camera);
        return ReadBack();
    }

    Camera& BlackCamera()
    {
        Camera& camera = MakeCamera();
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        return camera;
    }

    PlayerSettings* m_Settings = nullptr;
    std::unique_ptr<host::GLContext> m_Context;
    // The threaded route installs both OpenGL ES back ends; the program's other tests find the ones they had.
    ScopedInstall<GfxDeviceFactory> m_RestoreGLES20{gGfxDeviceGLES20Factory, gGfxDeviceGLES20Factory.Get()};
    ScopedInstall<GfxDeviceFactory> m_RestoreGLES30{gGfxDeviceGLES30Factory, gGfxDeviceGLES30Factory.Get()};
    ScopedInstall<GpuProgramBackEnds> m_RestoreProgramBackEnds{gGpuProgramBackEnds, gGpuProgramBackEnds.Get()};
    std::unique_ptr<GfxDevice> m_Device;
    std::optional<ScopedGfxDevice> m_InstallDevice;
    GraphicsCaps m_SavedCaps = gGraphicsCaps;
};

// The first route's image of each drawing; every later route must give the same pixels.
void ExpectSameAsFirstRoute(const std::string& drawing, const std::vector<uint8_t>& pixels)
{
    static std::map<std::string, std::vector<uint8_t>> first;
    auto [entry, inserted] = first.emplace(drawing, pixels);
    if (!inserted)
    {
        EXPECT_TRUE(entry->second == pixels) << drawing << " differs from the first route's image";
    }
}

// One unit ahead the visible half-extent is tan(30 degrees) = 0.577 units over 16 pixels.
int ToPixel(float units) { return int(std::floor(16.0f + units / 0.57735f * 16.0f)); }

// Bone 1 turned a quarter about z swings the right half of the strip up: the pixels above the middle
// become red and the right end goes black. Where the GPU route is asked for, the renderer has a GPU
// skinning record only on ES 3.0.
TEST_P(SkinnedMeshGLTest, StripBentByTwoBones)
{
    Camera& camera = BlackCamera();
    SkinnedMeshRenderer& renderer = MakeSkinned(NewStrip(), Vector3f(0, 0, 1));
    GameObject& left = MakeGameObject({}, Vector3f(-0.5f, 0, 1));
    GameObject& middle = MakeGameObject({}, Vector3f(0, 0, 1));
    renderer.SetBones({left.GetTransform(), middle.GetTransform()});
    Renderer::UpdateAllSceneBounds();
    const bool gpu = GetParam().gpu && GetParam().version == host::GLESVersion::kGLES3;
    EXPECT_EQ(renderer.GetGPUSkinningInfo() != nullptr, GetParam().version == host::GLESVersion::kGLES3);

    std::vector<uint8_t> straight = Frame(camera);
    EXPECT_TRUE(IsRed(straight, ToPixel(-0.3f), 16));
    EXPECT_TRUE(IsRed(straight, ToPixel(0.4f), 16));
    EXPECT_FALSE(IsRed(straight, 16, ToPixel(0.35f)));

    middle.GetTransform()->SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    // Two frames: the first is the one the renderer became visible in; the second is skinned by the pass.
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        const std::vector<uint8_t> bent = Frame(camera);
        EXPECT_TRUE(IsRed(bent, ToPixel(-0.3f), 16));
        EXPECT_FALSE(IsRed(bent, ToPixel(0.4f), 16));
        EXPECT_TRUE(IsRed(bent, 16, ToPixel(0.35f)));
        EXPECT_FALSE(IsRed(bent, 16, ToPixel(-0.35f)));
        ExpectSameAsFirstRoute("bent strip", bent);
    }
    EXPECT_TRUE(renderer.IsInSkinnedList());
    ASSERT_NE(renderer.GetSkinnedVBO(), nullptr);
    // The GPU route writes through the record's destination, the CPU route never sets one.
    if (renderer.GetGPUSkinningInfo() != nullptr)
    {
        EXPECT_EQ(renderer.GetGPUSkinningInfo()->GetDestVBO() == renderer.GetSkinnedVBO(), gpu);
    }
}

// A quad whose right edge a blend shape moves one unit right at full weight 100, drawn at weight 50:
// it reaches half a unit further.
TEST_P(SkinnedMeshGLTest, BlendShapeOnlyQuadAtHalfWeight)
{
    Camera& camera = BlackCamera();
    Mesh* quad = Produce<Mesh>();
    const Vector3f positions[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0),
                                   Vector3f(-0.5f, 0.5f, 0)};
    quad->SetVertices(positions, 4);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    quad->SetTriangles(indices, 6, 0, kPrimitiveTriangles, kIndices16Bit);
    BlendShapeData& shapes = quad->GetBlendShapeDataForWriting();
    for (uint32_t index : {1u, 2u})
    {
        BlendShapeVertex moved;
        moved.vertex = Vector3f(1, 0, 0);
        moved.index = index;
        shapes.vertices.push_back(moved);
    }
    shapes.shapes = {MeshBlendShape{0, 2, false, false}};
    shapes.channels = {MeshBlendShapeChannel{"wide", 0, 0, 1}};
    shapes.fullWeights = {100.0f};
    quad->SetVertexCountAndChannels(4, quad->GetAvailableChannels());
    quad->RecalculateBounds();
    SkinnedMeshRenderer& renderer = MakeSkinned(quad, Vector3f(0, 0, 2));
    Renderer::UpdateAllSceneBounds();

    // Two units ahead the visible half-extent is 1.155 units.
    auto pixel = [](float units) { return int(std::floor(16.0f + units / 1.1547f * 16.0f)); };
    const std::vector<uint8_t> plain = Frame(camera);
    EXPECT_TRUE(IsRed(plain, 16, 16));
    EXPECT_FALSE(IsRed(plain, pixel(0.75f), 16));

    renderer.SetBlendShapeWeight(0, 50.0f);
    const std::vector<uint8_t> wide = Frame(camera);
    EXPECT_TRUE(IsRed(wide, 16, 16));
    EXPECT_TRUE(IsRed(wide, pixel(0.75f), 16));
    EXPECT_FALSE(IsRed(wide, pixel(1.1f), 16));
    EXPECT_FALSE(IsRed(wide, pixel(-0.7f), 16));
    ExpectSameAsFirstRoute("wide quad", wide);
}

// The pass's CPU jobs read the mesh on the render thread after the client returned: an edit of the
// mesh right after the pass waits for them, so the next frame draws the edited mesh.
TEST_P(SkinnedMeshGLTest, AMeshEditRightAfterThePassWaitsForTheJobs)
{
    Camera& camera = BlackCamera();
    Mesh* strip = NewStrip();
    SkinnedMeshRenderer& renderer = MakeSkinned(strip, Vector3f(0, 0, 1));
    GameObject& left = MakeGameObject({}, Vector3f(-0.5f, 0, 1));
    GameObject& middle = MakeGameObject({}, Vector3f(0, 0, 1));
    renderer.SetBones({left.GetTransform(), middle.GetTransform()});
    Renderer::UpdateAllSceneBounds();
    Frame(camera);
    for (int round = 0; round < 5; ++round)
    {
        SkinnedMeshRenderer::UpdateAllSkinning(SkinnedMeshRenderer::kNormalPass, nullptr);
        Vector3f moved[6];
        for (int v = 0; v < 6; ++v)
            moved[v] = Vector3f(-0.5f + 0.5f * float(v % 3), (v < 3 ? -0.1f : 0.1f) + (round % 2 == 0 ? 0.0f : 0.3f), 0);
        strip->SetVertices(moved, 6);
    }
    // The last edit left the strip where it started; the frame shows it there.
    const std::vector<uint8_t> pixels = Frame(camera);
    EXPECT_TRUE(IsRed(pixels, 16, 16));
    EXPECT_FALSE(IsRed(pixels, 16, ToPixel(0.3f)));
}

INSTANTIATE_TEST_SUITE_P(Routes, SkinnedMeshGLTest,
                         testing::Values(SkinRoute{host::GLESVersion::kGLES2, false, false},
                                         SkinRoute{host::GLESVersion::kGLES2, true, false},
                                         SkinRoute{host::GLESVersion::kGLES3, false, false},
                                         SkinRoute{host::GLESVersion::kGLES3, true, false},
                                         SkinRoute{host::GLESVersion::kGLES3, false, true},
                                         SkinRoute{host::GLESVersion::kGLES3, true, true}),
                         RouteName);
}
