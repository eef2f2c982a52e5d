// Two devices on two GL contexts of one thread, drawn with in turns: what each device remembers of GL
// state (current program, enabled attribute arrays, generated fixed-function programs, texture names)
// is its own context's, so each draws right after the other has drawn and neither's cache holds the
// other's objects.

#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"

#include "Runtime/GfxDevice/GLES30/TransformFeedbackSkinningGLES30.h"
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "tests/Runtime/GfxDevice/SkinningTestScene.h"
#include "tests/support/GLTestSupport.h"

#include <GLES3/gl3.h>
#include <functional>
#include <memory>
#include <utility>

namespace
{
class GLESTwoContextsTest : public GLESDevicePixelTest
{
protected:
    // Two contexts, each with its own device set up like the fixture's; the second is current.
    void SetUp() override
    {
        GLESDevicePixelTest::SetUp();
        if (HasFatalFailure())
            return;
        SwapPairs();
        GLESDevicePixelTest::SetUp();
    }

    void TearDown() override
    {
        SwitchContexts();
        m_Device.reset();
        m_Context.reset();
        SwapPairs();
        if (m_Context != nullptr)
            m_Context->MakeCurrent();
        GLESDevicePixelTest::TearDown();
    }

    // Makes the other context current and its device the one Device() and the drawing helpers use.
    void SwitchContexts()
    {
        SwapPairs();
        if (m_Context != nullptr)
        {
            ASSERT_TRUE(m_Context->MakeCurrent());
        }
        SetGfxDevice(m_Device.get());
    }

    ContextStateGLES& State() { return Device().GetContextState(); }

    // Uploads a 4x4 texture of one colour under the id and draws it over the whole target.
    std::array<int, 4> DrawTexture(TextureID texture, const std::array<uint8_t, 4>& rgba)
    {
        std::vector<uint8_t> data;
        for (int i = 0; i < 16; ++i)
            data.insert(data.end(), rgba.begin(), rgba.end());
        Device().UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), 4, 4, kTexFormatRGBA32, 1, 1,
                                 0, 0, 0);
        Device().SetTextureParams(texture, kTexDim2D, 0, 1, 1, false, 0);
        UseTextureStage(texture, kReplaceTexture, kReplaceTextureAlpha);
        ClearTo(0, 0, 0, 0);
        const float white[4] = {1, 1, 1, 1};
        DrawFullQuad(white);
        const std::array<int, 4> pixel = Pixel(16, 16);
        DisableTextures();
        return pixel;
    }

    // Destroys the device and context that are not current; the current ones stay.
    void DestroyOtherDevice()
    {
        SwitchContexts();
        m_Device.reset();
        m_Context.reset();
        SwitchContexts();
    }

private:
    void SwapPairs()
    {
        std::swap(m_Context, m_OtherContext);
        std::swap(m_Device, m_OtherDevice);
    }

    std::unique_ptr<host::GLContext> m_OtherContext;
    std::unique_ptr<GfxDeviceGLES20> m_OtherDevice;
};

INSTANTIATE_TEST_SUITE_P(BothDevices, GLESTwoContextsTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), GLESDeviceName);

TEST_P(GLESTwoContextsTest, EachDeviceDrawsWithItsOwnContextState)
{
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    const float blue[4] = {0, 0, 1, 1};

    SwitchContexts();
    ClearTo(0, 0, 0, 1);
    DrawFullQuad(red);
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
    const size_t firstPrograms = State().FixedFunctionPrograms().programs.size();
    EXPECT_GT(firstPrograms, 0u);

    // The second device has drawn nothing yet: nothing of the first one's shows in its cache, and its
    // first draw binds and enables what its own context needs.
    SwitchContexts();
    EXPECT_TRUE(State().FixedFunctionPrograms().programs.empty());
    EXPECT_EQ(State().GetEnabledVertexAttribs(), 0u);
    ClearTo(0, 0, 0, 1);
    DrawFullQuad(green);
    ExpectNear(Pixel(16, 16), {0, 255, 0, 255});

    // Back on the first context: its cache is as it left it and still true of its context.
    SwitchContexts();
    EXPECT_EQ(State().FixedFunctionPrograms().programs.size(), firstPrograms);
    ClearTo(0, 0, 0, 1);
    DrawFullQuad(blue);
    ExpectNear(Pixel(16, 16), {0, 0, 255, 255});

    SwitchContexts();
    ClearTo(0, 0, 0, 1);
    DrawFullQuad(red);
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
}

TEST_P(GLESTwoContextsTest, TextureNamesArePerContext)
{
    // One engine texture uploaded to both devices: each context has its own GL texture for it.
    const TextureID texture = GfxDevice::CreateTextureID();
    SwitchContexts();
    ExpectNear(DrawTexture(texture, {255, 0, 0, 255}), {255, 0, 0, 255});
    const uint32_t firstName = GLTextureName(texture);
    EXPECT_NE(firstName, 0u);

    SwitchContexts();
    EXPECT_EQ(GLTextureName(texture), 0u);
    ExpectNear(DrawTexture(texture, {0, 255, 0, 255}), {0, 255, 0, 255});
    EXPECT_NE(GLTextureName(texture), 0u);
    Device().DeleteTexture(texture);
    EXPECT_EQ(GLTextureName(texture), 0u);

    // Deleting it on the second device left the first device's texture alone.
    SwitchContexts();
    EXPECT_EQ(GLTextureName(texture), firstName);
    UseTextureStage(texture, kReplaceTexture, kReplaceTextureAlpha);
    ClearTo(0, 0, 0, 0);
    const float white[4] = {1, 1, 1, 1};
    DrawFullQuad(white);
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
    DisableTextures();
    Device().DeleteTexture(texture);
}

// Transform-feedback skinning exists on the OpenGL ES 3.0 device only.
class GLES3TwoContextsTest : public GLESTwoContextsTest
{
protected:
    // Skins the scene on the current device into a new buffer and checks the skinned positions.
    void SkinAndCheck(const SkinningScene& scene)
    {
        std::vector<SkinVertex> zeros(SkinningScene::kVertexCount);
        std::unique_ptr<VBO, std::function<void(VBO*)>> destination(Device().CreateVBO(),
                                                                    [this](VBO* vbo) { Device().DeleteVBO(vbo); });
        destination->SetVertexData(SkinnedStreamLayout(zeros));
        std::unique_ptr<GPUSkinningInfo, std::function<void(GPUSkinningInfo*)>> info(
            Device().CreateGPUSkinningInfo(), [this](GPUSkinningInfo* skin) { Device().DeleteGPUSkinningInfo(skin); });
        ASSERT_NE(info, nullptr);
        info->SetDestVBO(destination.get());
        info->SetVertexCount(SkinningScene::kVertexCount);
        info->SetChannelMap((1u << kChannelVertex) | (1u << kChannelNormal));
        info->SetStride(sizeof(SkinVertex));
        info->SetBonesPerVertex(2);
        info->UpdateSourceData(scene.source.data(), scene.influences.data(), true);
        Device().UpdateSkinBonePoses(info.get(), SkinningScene::kBoneCount, scene.bones.data());
        ASSERT_TRUE(static_cast<TransformFeedbackSkinningInfo*>(info.get())->HasProgram());
        Device().SkinOnGPU(info.get(), true);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        const std::vector<SkinVertex> expected = scene.SkinOnCPU();
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLES3VBO*>(destination.get())->GetStreamBufferName(0));
        const auto* skinned = static_cast<const SkinVertex*>(glMapBufferRange(
            GL_ARRAY_BUFFER, 0, GLsizeiptr(SkinningScene::kVertexCount * sizeof(SkinVertex)), GL_MAP_READ_BIT));
        ASSERT_NE(skinned, nullptr);
        for (int i = 0; i < SkinningScene::kVertexCount; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(skinned[i].position[k], expected[size_t(i)].position[k], 1e-4f) << "vertex " << i;
        glUnmapBuffer(GL_ARRAY_BUFFER);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
};

INSTANTIATE_TEST_SUITE_P(GLES30, GLES3TwoContextsTest, testing::Values(host::GLESVersion::kGLES3), GLESDeviceName);

TEST_P(GLES3TwoContextsTest, SkinningProgramsAndBufferPoolsArePerContext)
{
    const SkinningScene scene;
    // From each pool's frame 2 on, a buffer handed back without a draw is free at once.
    for (int device = 0; device < 2; ++device)
    {
        SwitchContexts();
        for (int frame = 0; frame < 2; ++frame)
            Device().EndFrame();
    }
    SwitchContexts();
    SkinAndCheck(scene);
    EXPECT_EQ(State().TFSkinning().programs.size(), 1u);
    EXPECT_NE(State().TFSkinning().fragmentShader, 0u);
    EXPECT_TRUE(State().TFSkinning().pending.empty());
    // The deleted destination's buffer went back to this device's pool.
    const size_t firstFree = State().DataBuffers().GetFreeCount(kDataBufferTransformFeedback);
    EXPECT_GT(firstFree, 0u);

    // Neither the first device's program nor its free buffers are the second's: it builds and
    // allocates its own on its own context.
    SwitchContexts();
    EXPECT_TRUE(State().TFSkinning().programs.empty());
    EXPECT_EQ(State().TFSkinning().fragmentShader, 0u);
    EXPECT_EQ(State().DataBuffers().GetFreeCount(kDataBufferTransformFeedback), 0u);
    SkinAndCheck(scene);
    EXPECT_EQ(State().TFSkinning().programs.size(), 1u);
    const size_t secondFree = State().DataBuffers().GetFreeCount(kDataBufferTransformFeedback);
    EXPECT_GT(secondFree, 0u);
    SwitchContexts();
    EXPECT_EQ(State().DataBuffers().GetFreeCount(kDataBufferTransformFeedback), firstFree);

    // A buffer object of the first device outlives it; the device goes with its programs and pool,
    // and the second still skins and draws with its own.
    VBO* survivor = Device().CreateVBO();
    survivor->SetVertexData(SkinnedStreamLayout(std::vector<SkinVertex>(SkinningScene::kVertexCount)));
    SwitchContexts();
    DestroyOtherDevice();
    delete survivor;
    EXPECT_EQ(State().TFSkinning().programs.size(), 1u);
    EXPECT_EQ(State().DataBuffers().GetFreeCount(kDataBufferTransformFeedback), secondFree);
    SkinAndCheck(scene);
    EXPECT_EQ(State().TFSkinning().programs.size(), 1u);
    const float red[4] = {1, 0, 0, 1};
    ClearTo(0, 0, 0, 1);
    DrawFullQuad(red);
    ExpectNear(Pixel(16, 16), {255, 0, 0, 255});
}
} // namespace
