// A cloth hanging from a box collider, simulated by the physics world and drawn by its ClothRenderer
// through a camera on the OpenGL ES device (Mesa, headless), read back pixel by pixel.

#include "tests/Runtime/Physics/MeshPhysicsTestSupport.h"

#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Physics/ClothRenderer.h"
#include "Runtime/Physics/InteractiveCloth.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/support/GLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace
{
// Gives the test a headless OpenGL ES 2 device on top of the physics fixture, and helpers to draw
// a scene and judge its pixels. SetUp makes the context, then the device, then installs the
// device, and TearDown undoes this in reverse after the shader objects are gone. Red and
// BlackCamera limit a picture to red on black, so IsRed can tell cloth from background with two
// channel limits. Frame turns the current scene into bytes, and Row predicts the pixel row where a
// given height should appear.
class ClothGLTest : public MeshPhysicsTest
{
protected:
    // Side of the square context, window rectangle and captured picture. Row's literal 16 is half
    // of it, so the two must change together.
    static constexpr int kSize = 32;

    void RegisterLaterSubsystemClasses() override
    {
        RegisterGlobalManagerStandIns<13, 11, 116, 149, 155, 126, 19>();
        RegisterLevelManagerStandIns<196>();
        RegisterPhysicsClasses();
        Shader::AddToClassRegistry();
        Material::AddToClassRegistry();
        RegisterMeshClasses();
        RegisterCameraClasses();
        RenderTexture::AddToClassRegistry();
        ScriptMapper::AddToClassRegistry();
    }

    void SetUp() override
    {
        MeshPhysicsTest::SetUp();
        Prismel::InitializeGlobalState();
        host::GLContextParams params;
        params.version = host::GLESVersion::kGLES2;
        params.width = kSize;
        params.height = kSize;
        platform::Status error;
        // The context comes before the device, because OpenGL ES calls need a current context.
        m_Context = host::CreateHeadlessGLContext(params, &error);
        ASSERT_TRUE(m_Context) << error.Text();
        m_Device.reset(CreateGfxDeviceGLES20());
        ASSERT_TRUE(m_Device);
        // Only a plain pointer is handed over here; m_Device keeps ownership and has to outlive
        // the installation.
        m_InstallDevice.emplace(m_Device.get());
        GetRenderManager().SetWindowRect(Rectf(0, 0, float(kSize), float(kSize)));
    }
    void TearDown() override
    {
        Renderer::UpdateAllSceneBounds();
        // The keyword mask is global, so it is cleared here to keep one test's keywords out of the
        // next.
        g_ShaderKeywords.SetMask(0);
        // The objects are gathered first and destroyed afterwards, so nothing is destroyed while
        // the search runs.
        std::vector<Object*> live;
        FindObjectsOfClass(Material::kClassID, &live, false);
        FindObjectsOfClass(Shader::kClassID, &live, false);
        for (Object* object : live)
            DestroySingleObject(object);
        ShaderSystem::Cleanup();
        MeshPhysicsTest::TearDown();
        // The device is uninstalled before it is deleted, and the context goes last so that the
        // device can still release its OpenGL objects.
        m_InstallDevice.reset();
        m_Device.reset();
        m_Context.reset();
        gGraphicsCaps = m_SavedCaps;
    }

    Material* Red()
    {
        Shader* shader = Produce<Shader>();
        // Cull Off matters because the camera sees the flat sheet from below; the constant colour
        // keeps the result independent of lights and normals.
        shader->SetScriptText("Shader \"Test/Red\" { SubShader { Pass { Cull Off Color (1, 0, 0, 1) } } }");
        shader->PostLoad(0);
        return Material::CreateMaterial(shader, 0);
    }

    Camera& BlackCamera()
    {
        GameObject& gameObject = Make("camera", {});
        std::string error;
        auto* camera = static_cast<Camera*>(AddComponent(gameObject, Camera::kClassID, error));
        EXPECT_NE(camera, nullptr) << error;
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        return *camera;
    }

    std::vector<uint8_t> Frame(Camera& camera)
    {
        // Bounds are refreshed before culling, so that a cloth moved by the simulation is culled
        // by where it is now.
        Renderer::UpdateAllSceneBounds();
        CullResults results;
        camera.Cull(results);
        EXPECT_TRUE(results.valid);
        camera.Render(results, 2);
        // Four bytes a pixel, 32 × 32 × 4 = 4096 in all.
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        return pixels;
    }
    // Both x and y must lie in 0 to 31, as nothing here checks them. Pixel (16, 14) starts at byte
    // (14 × 32 + 16) × 4 = 1856. Green is not looked at, which is enough for a red and black
    // picture.
    static bool IsRed(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const uint8_t* p = &pixels[size_t(y * kSize + x) * 4];
        return p[0] > 200 && p[2] < 50;
    }
    // The pixel row of a point at the height, the given distance ahead (the view's half-extent there is
    // distance × tan 30°).
    static int Row(float height, float distance = 2.0f)
    {
        // Rows count upwards from the bottom, with height 0 at row 16. Height 0.5 at distance 2
        // gives 16 + 6.93, so row 22; at distance 4 it gives 16 + 3.46, so row 19. The camera's
        // vertical field of view must stay at 60 degrees for this to hold.
        return int(std::floor(16.0f + height / (distance * 0.57735f) * 16.0f));
    }
    // Counts red pixels in rows 0 up to but not including the given row, which may be at most 32.
    static int RedBelow(const std::vector<uint8_t>& pixels, int row)
    {
        int count = 0;
        for (int y = 0; y < row; ++y)
            for (int x = 0; x < kSize; ++x)
                count += IsRed(pixels, x, y) ? 1 : 0;
        return count;
    }

    std::unique_ptr<host::GLContext> m_Context;
    std::unique_ptr<GfxDevice> m_Device;
    std::optional<ScopedGfxDevice> m_InstallDevice;
    GraphicsCaps m_SavedCaps = gGraphicsCaps;
};

// The cloth starts flat at the height of the two boxes it hangs from, reaching away from the camera, so
// that it is seen from below as a band no lower than its far edge; after a second of steps it hangs
// down from the boxes in front of the camera.
TEST_F(ClothGLTest, ClothHangingFromTwoBoxesIsDrawnBelowItsAttachmentLine)
{
    Camera& camera = BlackCamera();
    const float height = 0.5f;
    for (float x : {-0.9f, 0.9f})
    {
        GameObject& post = Make("post", {"BoxCollider"}, Vector3f(x, height, 2.0f));
        // Each box reaches from 0.75 to 1.05 sideways and from 1.9 to 2.1 in depth, so it encloses
        // a corner of the sheet's near edge at depth 2.
        Get<BoxCollider>(post).SetSize(Vector3f(0.3f, 0.2f, 0.2f));
    }
    GameObject& sheet = Make("sheet", {}, Vector3f(0, height, 3.0f));
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    const int n = 8;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
        {
            // Nine by nine points, 0.25 apart, from -1 to 1 both ways. With the sheet placed at
            // depth 3 they cover depths 2 to 4.
            positions.emplace_back(2.0f * x / n - 1.0f, 0.0f, 2.0f * z / n - 1.0f);
            normals.emplace_back(0.0f, 1.0f, 0.0f);
        }
    std::vector<uint16_t> indices;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            // a and b are neighbours in depth, one row of nine points apart. The first cell gives
            // the triangles 0, 9, 10 and 0, 10, 1.
            const uint16_t a = uint16_t(z * (n + 1) + x), b = uint16_t(a + n + 1);
            indices.insert(indices.end(), {a, b, uint16_t(b + 1), a, uint16_t(b + 1), uint16_t(a + 1)});
        }
    Mesh& mesh = MakeMesh(positions, {{kPrimitiveTriangles, indices}});
    mesh.SetNormals(normals.data(), uint32_t(normals.size()));

    std::string error;
    auto* cloth = static_cast<Vorna::InteractiveCloth*>(AddComponent(sheet, Vorna::InteractiveCloth::kClassID, error));
    ASSERT_NE(cloth, nullptr) << error;
    cloth->SetMesh(mesh.GetInstanceID());
    std::vector<Object*> colliders;
    // The two posts hold the only box colliders the test makes, so a search by class finds what
    // the cloth hangs from.
    FindObjectsOfClass(BoxCollider::kClassID, &colliders, false);
    for (Object* collider : colliders)
        cloth->GetAttachedColliders().push_back({PPtr<Collider>(static_cast<Collider*>(collider)), false, false});
    // Mesh and colliders are set before this call, after which the simulated cloth has to exist.
    cloth->PostLoad(0);
    ASSERT_NE(cloth->GetKitCloth(), nullptr);
    auto* renderer = static_cast<ClothRenderer*>(AddComponent(sheet, ClothRenderer::kClassID, error));
    ASSERT_NE(renderer, nullptr) << error;
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(0, PPtr<Material>(Red()));
    renderer->PostLoad(0);

    const int farEdge = Row(height, 4.0f);
    const std::vector<uint8_t> flat = Frame(camera);
    // Perspective puts the far edge lowest, at row 19, so rows 0 to 17 must be free of red; one
    // row is left as a margin.
    EXPECT_EQ(RedBelow(flat, farEdge - 1), 0);
    EXPECT_GT(RedBelow(flat, Row(height) + 1), 0) << "the flat cloth is drawn";

    for (int i = 0; i < 50; ++i)
    {
        cloth->FixedUpdate();
        manager->FixedStep();
    }
    const std::vector<uint8_t> hanging = Frame(camera);
    // The same 18 rows that were empty before, 576 pixels, must now hold more than 100 red ones.
    EXPECT_GT(RedBelow(hanging, farEdge - 1), 100);
    // Height -0.1 at distance 2 falls in row 14, so the middle of the sheet has to hang at least
    // 0.6 below the boxes' height.
    EXPECT_TRUE(IsRed(hanging, 16, Row(height - 0.6f)));
    // Two frames were drawn and 50 steps run, so the count shows one upload for each drawn frame
    // and none for the steps between.
    EXPECT_EQ(renderer->GetUploadCount(), 2);
}
}
