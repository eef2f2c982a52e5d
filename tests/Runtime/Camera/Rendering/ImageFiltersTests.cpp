#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Rendering/ImageFilters.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct FilterCall
{
    int behaviour;
    Object* source;
    Object* destination;
};
std::vector<FilterCall> s_Calls;

void RecordFilter(Object* behaviour, Object* source, Object* destination)
{
    s_Calls.push_back(FilterCall{behaviour->GetInstanceID(), source, destination});
}

// Cameras with filters on the recording device, render textures on, a texture pool and the camera as
// the render manager's current camera (the filter textures take its size).
class ImageFiltersTest : public CameraSceneTest
{
protected:
    void SetUp() override
    {
        CameraSceneTest::SetUp();
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.npotRenderTextureSupport = 1;
        CreateRenderBufferManager();
        s_Calls.clear();
        GetRenderManager().SetWindowRect(Rectf(0, 0, 64, 32));
        gameObject = &MakeGameObject({Camera::kClassID, Light::kClassID, MeshFilter::kClassID});
        camera = static_cast<Camera*>(gameObject->FindComponentOfExactClass(Camera::kClassID));
        GetRenderManager().SetCurrentCameraID(camera->GetInstanceID());
        first = gameObject->FindComponentOfExactClass(Light::kClassID);
        second = gameObject->FindComponentOfExactClass(MeshFilter::kClassID);
    }
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        ReleaseRenderBufferManager();
        gGraphicsCaps = m_SavedCaps;
        CameraSceneTest::TearDown();
    }
    void AddFilter(Component& behaviour, bool opaque, bool toLDR = false)
    {
        ImageFilter filter;
        filter.behaviourID = behaviour.GetInstanceID();
        filter.callback = &RecordFilter;
        filter.opaque = opaque;
        filter.transformsToLDR = toLDR;
        camera->AddImageFilter(filter);
    }
    static size_t Taken() { return GetRenderBufferManager()->GetTakenCount(); }
    RenderTexture* NewRenderTexture(int width, int height)
    {
        RenderTexture* texture = Produce<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }

    GameObject* gameObject = nullptr;
    Camera* camera = nullptr;
    Component* first = nullptr;
    Component* second = nullptr;

private:
    GraphicsCaps m_SavedCaps;
};

// Two final filters: the first draws from the first texture into a working texture, the second from
// there into the target; every texture goes back to the pool.
TEST_F(ImageFiltersTest, FinalFiltersChainIntoTheTarget)
{
    AddFilter(*second, false);
    AddFilter(*first, false);
    ImageFilters& filters = camera->GetImageFilters();
    filters.Prepare(false, false, 1);
    RenderTexture* firstTexture = filters.GetFirstTexture();
    ASSERT_NE(firstTexture, nullptr);
    EXPECT_EQ(firstTexture->GetDataWidth(), 64);
    EXPECT_EQ(firstTexture->GetDepthFormat(), 2);
    EXPECT_EQ(filters.GetSecondTexture()->GetDepthFormat(), 0);

    filters.Run(nullptr, false, false, false, false);
    ASSERT_EQ(s_Calls.size(), 2u);
    EXPECT_EQ(s_Calls[0].behaviour, first->GetInstanceID());
    EXPECT_EQ(s_Calls[0].source, firstTexture);
    ASSERT_NE(s_Calls[0].destination, nullptr);
    EXPECT_NE(s_Calls[0].destination, firstTexture);
    EXPECT_EQ(s_Calls[1].behaviour, second->GetInstanceID());
    EXPECT_EQ(s_Calls[1].source, s_Calls[0].destination);
    EXPECT_EQ(s_Calls[1].destination, nullptr);
    EXPECT_EQ(filters.GetLastDestination(), nullptr);
    EXPECT_EQ(Taken(), 0u);
    EXPECT_FALSE(ImageFilters::IsInsideImageFilter());
}

// One opaque filter with an intermediate: the opaque pass writes the second texture, the final pass
// copies it to the target.
TEST_F(ImageFiltersTest, OpaqueFilterWritesTheSecondTexture)
{
    AddFilter(*first, true);
    auto* target = Produce<RenderTexture>();
    ImageFilters& filters = camera->GetImageFilters();
    filters.Prepare(true, false, 1);
    RenderTexture* firstTexture = filters.GetFirstTexture();
    RenderTexture* secondTexture = filters.GetSecondTexture();
    filters.Run(target, true, true, false, false);
    ASSERT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(s_Calls[0].source, firstTexture);
    EXPECT_EQ(s_Calls[0].destination, secondTexture);
    EXPECT_EQ(filters.GetLastDestination(), secondTexture);
    EXPECT_EQ(Taken(), 2u);

    filters.Run(target, true, false, false, false);
    EXPECT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(filters.GetLastDestination(), target);
    EXPECT_EQ(Taken(), 0u);
}

// An HDR chain whose first filter makes it LDR hands the next filter an LDR texture.
TEST_F(ImageFiltersTest, TransformToLDRSwitchesTheWorkingTexture)
{
    AddFilter(*first, false, true);
    AddFilter(*second, false);
    ImageFilters& filters = camera->GetImageFilters();
    filters.Prepare(false, true, 1);
    EXPECT_EQ(filters.GetFirstTexture()->GetColorFormat(), gGraphicsCaps.defaultHDRRenderTextureFormat);
    filters.Run(nullptr, false, false, false, true);
    ASSERT_EQ(s_Calls.size(), 2u);
    auto* ldr = static_cast<RenderTexture*>(s_Calls[1].source);
    ASSERT_NE(ldr, nullptr);
    EXPECT_EQ(ldr->GetColorFormat(), gGraphicsCaps.defaultRenderTextureFormat);
    EXPECT_EQ(Taken(), 0u);
}

TEST_F(ImageFiltersTest, UnsupportedRenderTexturesReportOnceAndSkip)
{
    AddFilter(*first, false);
    gGraphicsCaps.npotRenderTextureSupport = 0;
    ImageFilters& filters = camera->GetImageFilters();
    filters.Prepare(false, false, 1);
    filters.Prepare(false, false, 1);
    filters.Run(nullptr, false, false, false, false);
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ(filters.GetFirstTexture(), nullptr);
    EXPECT_LE(reports.CountReports("can't use image filters (npot-RT are not supported or RT are disabled completely)"), 1);
}

// Where the camera draws, by its filters, clear flags and target: an after-opaque filter needs the
// intermediate; without one, only a back-buffer camera whose clear keeps the old contents draws
// straight into the back buffer.
TEST_F(ImageFiltersTest, IntermediateAndDirectBackBufferFollowFiltersClearFlagsAndTarget)
{
    struct Case
    {
        bool opaqueFilter;
        uint32_t clearFlags;
        bool targetTexture;
        bool needsIntermediate;
        bool direct;
    };
    const Case cases[] = {
        {false, Camera::kClearSkybox, false, false, false},   {false, Camera::kClearSolidColor, false, false, false},
        {false, Camera::kClearDepthOnly, false, false, true}, {false, Camera::kClearNothing, false, false, true},
        {false, 7, false, false, true},                       {true, Camera::kClearDepthOnly, false, true, false},
        {false, Camera::kClearNothing, true, false, false},
    };
    RenderTexture* target = NewRenderTexture(16, 16);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.opaqueFilter << " " << c.clearFlags << " " << c.targetTexture);
        camera->RemoveImageFilter(first->GetInstanceID(), &RecordFilter);
        if (c.opaqueFilter)
            AddFilter(*first, true);
        camera->SetClearFlags(c.clearFlags);
        camera->SetTargetTexture(c.targetTexture ? target : nullptr);
        EXPECT_EQ(camera->NeedsIntermediateTexture(), c.needsIntermediate);
        EXPECT_EQ(camera->RendersDirectlyToBackBuffer(camera->NeedsIntermediateTexture()), c.direct);
        EXPECT_EQ(camera->GetIntermediateAntiAliasing(), 1);
    }
    camera->SetTargetTexture(nullptr);
}

// A final filter on a camera with a target texture: the camera draws into the first filter texture, and
// with clear flags that keep the target's contents it is copied in first (a blit of all passes of the
// copy material); with a clearing camera it is not.
TEST_F(ImageFiltersTest, KeptTargetContentsAreCopiedIntoTheFirstTexture)
{
    Prismel::InitializeGlobalState();
    Shader* copy = Produce<Shader>();
    copy->SetScriptText("Shader \"Hidden/BlitCopy\" { SubShader { Pass { Color (1,1,1,1) } } }");
    copy->PostLoad(0);
    ScriptMapper* mapper = Produce<ScriptMapper>();
    SetManagerInContext(kScriptMapper, mapper);
    mapper->AddShader(copy, "Hidden/BlitCopy");
    RenderTexture* target = NewRenderTexture(64, 32);
    camera->SetTargetTexture(target);
    // Moving between the render manager's lists forgets the current camera.
    GetRenderManager().SetCurrentCameraID(camera->GetInstanceID());
    AddFilter(*first, false);
    for (uint32_t clearFlags : {uint32_t(Camera::kClearDepthOnly), uint32_t(Camera::kClearSolidColor)})
    {
        SCOPED_TRACE(clearFlags);
        camera->SetClearFlags(clearFlags);
        device.ClearCalls();
        camera->SetupRender(4);
        ASSERT_NE(camera->GetImageFilters().GetFirstTexture(), nullptr);
        EXPECT_EQ(camera->GetCurrentTargetTexture(), camera->GetImageFilters().GetFirstTexture());
        EXPECT_EQ(device.CountCalls("ImmediateEnd"), clearFlags == Camera::kClearDepthOnly ? 1 : 0);
        camera->GetImageFilters().ReleaseTextures();
    }
    EXPECT_EQ(Taken(), 0u);
    camera->SetTargetTexture(nullptr);
    SetManagerInContext(kScriptMapper, nullptr);
    std::vector<Object*> live;
    FindObjectsOfClass(Material::kClassID, &live, false);
    for (Object* object : live)
        DestroySingleObject(object);
    DestroySingleObject(mapper);
    DestroySingleObject(copy);
    ShaderSystem::Cleanup();
}

// A pass outside the material is reported and draws nothing; pass -1 draws every pass.
TEST_F(ImageFiltersTest, BlitDrawsTheNamedPassOrAllAndRefusesAnInvalidOne)
{
    Prismel::InitializeGlobalState();
    Shader* shader = Produce<Shader>();
    shader->SetScriptText("Shader \"Test/TwoPasses\" { SubShader { Pass { Color (1,0,0,1) } Pass { Color (0,1,0,1) } } }");
    shader->PostLoad(0);
    Material* material = Material::CreateMaterial(shader, 0);
    struct Case
    {
        int pass;
        int draws;
        bool reported;
    };
    for (const Case& c : {Case{3, 0, true}, Case{-2, 0, true}, Case{1, 1, false}, Case{-1, 2, false}})
    {
        SCOPED_TRACE(c.pass);
        reports.Clear();
        device.ClearCalls();
        ImageFilters::Blit(nullptr, nullptr, material, c.pass, true);
        EXPECT_EQ(device.CountCalls("ImmediateEnd"), c.draws);
        EXPECT_EQ(reports.HasReport("Invalid pass number for Graphics.Blit"), c.reported);
    }
    DestroySingleObject(material);
    DestroySingleObject(shader);
    ShaderSystem::Cleanup();
}
}
