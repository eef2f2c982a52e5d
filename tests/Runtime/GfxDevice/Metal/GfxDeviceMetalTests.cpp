#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/ReadbackMetal.h"
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "tests/Runtime/GfxDevice/Metal/ClearPassesMetal.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace
{
class GfxDeviceMetalFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!mtl::Device::GpuAvailable())
            GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
        gfx = std::make_unique<GfxDeviceMetal>(std::make_shared<mtl::Device>(), 8, 4);
        clears.emplace(*gfx);
    }
    void TearDown() override
    {
        clears.reset();
        gfx.reset();
    }

    std::array<int, 4> Pixel(const std::vector<uint8_t>& rgba, int x, int y, int width = 8) const
    {
        const uint8_t* p = rgba.data() + size_t(y * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    std::vector<uint8_t> Screenshot()
    {
        std::vector<uint8_t> rgba(8 * 4 * 4, 7);
        EXPECT_TRUE(gfx->CaptureScreenshot(0, 0, 8, 4, rgba.data()));
        return rgba;
    }
    // An immediate-mode quad over x in [x0, x1] and y in [y0, y1] of clip space.
    void Quad(float x0, float y0, float x1, float y1, float r, float g, float b, float z = 0.0f)
    {
        gfx->ImmediateBegin(kPrimitiveQuads);
        gfx->ImmediateColor(r, g, b, 1.0f);
        gfx->ImmediateVertex(x0, y0, z);
        gfx->ImmediateVertex(x0, y1, z);
        gfx->ImmediateVertex(x1, y1, z);
        gfx->ImmediateVertex(x1, y0, z);
        gfx->ImmediateEnd();
    }
    // A 4 x 4 colour surface of the format, made the target of a new frame and cleared to the colour.
    RenderSurfaceHandle BeginFrameOnSurface(int format, int samples, const float color[4])
    {
        RenderSurfaceDesc desc;
        desc.format = format;
        desc.samples = samples;
        RenderSurfaceHandle surface = gfx->CreateRenderColorSurface(0, 4, 4, desc);
        EXPECT_NE(surface, nullptr);
        gfx->BeginFrame();
        gfx->SetRenderTargets(1, &surface, nullptr, 0, 0);
        gfx->Clear(kGfxClearColor, color, 1.0f, 0);
        return surface;
    }

    std::unique_ptr<GfxDeviceMetal> gfx;
    std::optional<ClearPassesMetal> clears;
};

// The constant ring learns of a completed frame from the frame's completion handler, not at the next
// frame start, so that a buffer of that frame can be reused at once.
TEST_F(GfxDeviceMetalFrame, TheConstantRingHearsOfCompletedFramesFromTheCompletionHandler)
{
    gfx->BeginFrame();
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    gfx->EndFrame();
    mtl::Device::WaitForIdle();
    EXPECT_EQ(gfx->GetConstantRing().GetCompletedFrame(), 1);
}

TEST_F(GfxDeviceMetalFrame, TextureNamesBecomeLabelsAndTheScissorIsNeverReportedOn)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    const uint8_t pixel[4] = {1, 2, 3, 4};
    gfx->UploadTexture2D(texture, kTexDim2D, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0, 0);
    gfx->SetTextureName(texture, "Grass");
    ASSERT_NE(FindMetalTextureForID(texture), nullptr);
    EXPECT_EQ(FindMetalTextureForID(texture)->GetLabel(), "Grass");
    gfx->SetTextureName(GfxDevice::CreateTextureID(), "Nothing"); // no texture: ignored
    gfx->DeleteTexture(texture);

    gfx->SetScissorRect(0, 0, 4, 2);
    EXPECT_FALSE(gfx->IsScissorEnabled());
    int rect[4] = {};
    gfx->GetScissorRect(rect);
    EXPECT_EQ(rect[2], 4);
    gfx->DisableScissor();
}

// A texture made outside the device, registered through the device interface by its address: the ID
// names that very texture until another registration replaces it or the naming is removed.
TEST_F(GfxDeviceMetalFrame, NativeTexturesRegisterUnderTheirIDs)
{
    const mtl::DevicePtr device = std::make_shared<mtl::Device>();
    const mtl::TexturePtr first = device->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 1, 1, false));
    const mtl::TexturePtr second = device->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 1, 1, false));
    const TextureID texture = GfxDevice::CreateTextureID();
    EXPECT_EQ(gfx->GetNativeTexturePointer(texture), 0);
    gfx->RegisterNativeTexture(texture, reinterpret_cast<intptr_t>(first.get()));
    EXPECT_EQ(FindMetalTextureForID(texture), first);
    EXPECT_EQ(gfx->GetNativeTexturePointer(texture), reinterpret_cast<intptr_t>(first.get()));
    gfx->SetTextureName(texture, "Camera");
    EXPECT_EQ(first->GetLabel(), "Camera");
    gfx->RegisterNativeTexture(texture, reinterpret_cast<intptr_t>(second.get()));
    EXPECT_EQ(FindMetalTextureForID(texture), second);
    gfx->UnregisterNativeTextureMetal(texture);
    EXPECT_EQ(FindMetalTextureForID(texture), nullptr);
    EXPECT_EQ(gfx->GetNativeTexturePointer(texture), 0);
}

// The first frame: a clear, then an immediate-mode quad over the lower half; the screenshot's rows
// come bottom first in RGBA, whatever the back buffer's channel order.
TEST_F(GfxDeviceMetalFrame, ClearAndImmediateQuadReadBackBottomRowFirst)
{
    EXPECT_EQ(gfx->GetRenderer(), kGfxRendererMetal);
    gfx->BeginFrame();
    const float clear[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    gfx->Clear(kGfxClearAll, clear, 1.0f, 0);
    Quad(-1.0f, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    gfx->EndFrame();
    const std::vector<uint8_t> rgba = Screenshot();
    EXPECT_EQ(Pixel(rgba, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(rgba, 7, 1), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(rgba, 0, 2), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(rgba, 7, 3), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(gfx->GetFrameStats().GetDrawStats().calls, 1);
    EXPECT_EQ(gfx->GetSkippedDrawCount(), 0);

    // A region: one pixel at (6, 3) from the bottom left.
    uint8_t one[4] = {};
    ASSERT_TRUE(gfx->CaptureScreenshot(6, 3, 1, 1, one));
    EXPECT_EQ(one[2], 255);
    EXPECT_FALSE(gfx->CaptureScreenshot(6, 3, 4, 4, one));
}

// A colour-material mode the fixed-function programs do not know is reported when the key is built,
// and the draw goes on lit without colour material.
TEST_F(GfxDeviceMetalFrame, UnknownColourMaterialModeIsReportedAndDrawnWithout)
{
    gfx->BeginFrame();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gfx->Clear(kGfxClearAll, black, 1.0f, 0);
    const float emissive[4] = {0.0f, 1.0f, 0.0f, 1.0f}, none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gfx->SetMaterial(none, none, none, emissive, 0.0f);
    ConsoleCapture console;
    gfx->SetFixedFunctionLighting(true, false, 3);
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f); // the vertex colour (red) is not taken
    gfx->EndFrame();
    EXPECT_TRUE(console.HasReport("Unsupported color material mode")) << console.Text();
    EXPECT_EQ(Pixel(Screenshot(), 4, 2), (std::array<int, 4>{0, 255, 0, 255}));
    gfx->SetFixedFunctionLighting(false, false, 0);
}

// A clear once the pass is encoding draws in that pass, through the clear shader's pass for its flags:
// the colour over the whole target, and depth cleared so that a later draw at mid depth passes the test
// where a nearer quad had been. A clear after the pass ended (a present) draws too, over what was loaded.
TEST_F(GfxDeviceMetalFrame, ASecondClearInAPassDrawsColourAndDepth)
{
    GfxDepthState testAndWrite;
    testAndWrite.depthFunc = kFuncLEqual;
    gfx->BeginFrame();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gfx->Clear(kGfxClearAll, black, 1.0f, 0);
    gfx->SetDepthState(gfx->CreateDepthState(testAndWrite));
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, -0.5f);
    const uint32_t passes = gfx->GetRenderPasses().GetPassCount();
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    gfx->Clear(kGfxClearColor | kGfxClearDepth, green, 1.0f, 0);
    EXPECT_EQ(gfx->GetRenderPasses().GetPassCount(), passes) << "drawn in the pass, not by another's load actions";
    gfx->SetDepthState(gfx->CreateDepthState(testAndWrite));
    Quad(0.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f);
    EXPECT_EQ(gfx->GetSkippedDrawCount(), 0);
    std::vector<uint8_t> rgba = Screenshot();
    EXPECT_EQ(Pixel(rgba, 1, 1), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(rgba, 6, 2), (std::array<int, 4>{0, 0, 255, 255}));

    // Colour only, after the pass ended: depth stays, so the far quad is hidden where the blue one is.
    Quad(0.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f);
    gfx->EndMetalBlitAndGenerateMips();
    ASSERT_EQ(gfx->GetRenderPasses().GetState(), RenderPassesMetal::kEnded);
    // The ended pass's set has forgotten its first colour and its depth surface.
    EXPECT_EQ(gfx->GetActiveRenderColorSurface(0), nullptr);
    EXPECT_EQ(gfx->GetActiveRenderDepthSurface(), nullptr);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    gfx->Clear(kGfxClearColor, white, 1.0f, 0);
    gfx->SetDepthState(gfx->CreateDepthState(testAndWrite));
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.75f);
    EXPECT_EQ(gfx->GetActiveRenderColorSurface(0), gfx->GetBackBufferColorSurface());
    rgba = Screenshot();
    EXPECT_EQ(Pixel(rgba, 1, 1), (std::array<int, 4>{255, 0, 255, 255}));
    EXPECT_EQ(Pixel(rgba, 6, 2), (std::array<int, 4>{255, 255, 255, 255}));
    gfx->EndFrame();
}

// The world matrix reaches the draw; a clear after drawing (a pass already encoding) still clears and
// keeps what it does not clear (depth); a later frame loads what earlier ones left, depth included. The
// drawn clear leaves its own depth state: the draw after it sets its state again, as a material's would.
TEST_F(GfxDeviceMetalFrame, MatricesClearAfterDrawingAndFramesThatLoad)
{
    // Depth test less or equal, with writes.
    gfx->SetDepthState(gfx->CreateDepthState(GfxDepthState{}));
    gfx->BeginFrame();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gfx->Clear(kGfxClearAll, black, 1.0f, 0);
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    gfx->Clear(kGfxClearColor, black, 1.0f, 0);
    gfx->SetDepthState(gfx->CreateDepthState(GfxDepthState{}));
    // Scaled by half and moved right by half: covers x in [0, 1] of clip space, the right half.
    Matrix4x4f world;
    world.SetIdentity();
    world.Get(0, 0) = 0.5f;
    world.Get(0, 3) = 0.5f;
    gfx->SetWorldMatrix(world);
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    gfx->EndFrame();
    std::vector<uint8_t> rgba = Screenshot();
    EXPECT_EQ(Pixel(rgba, 1, 1), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(rgba, 6, 2), (std::array<int, 4>{0, 255, 0, 255}));

    // Next frame: nothing cleared, a quad on the left only; the right half stays green.
    gfx->BeginFrame();
    Matrix4x4f left = world;
    left.Get(0, 3) = -0.5f;
    gfx->SetWorldMatrix(left);
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    // Behind everything drawn: the depth test hides it.
    Matrix4x4f identity;
    gfx->SetWorldMatrix(identity.SetIdentity());
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f);
    gfx->EndFrame();
    rgba = Screenshot();
    EXPECT_EQ(Pixel(rgba, 1, 1), (std::array<int, 4>{255, 255, 0, 255}));
    EXPECT_EQ(Pixel(rgba, 6, 2), (std::array<int, 4>{0, 255, 0, 255}));
}

// The device starts without state objects and forgets the ones it was given when asked, when its
// targets change, after a present, a readback and a grab: a quad behind one already drawn then covers it (no depth test),
// and the current immediate vertex starts over as zeros (a colour of (0, 0, 0, 0)).
TEST_F(GfxDeviceMetalFrame, ForgottenStateLeavesTheNextDrawWithoutDepthTestOrVertexColour)
{
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const auto behind = [this](const char* when, const std::array<int, 4>& expected) {
        Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f);
        EXPECT_EQ(Pixel(Screenshot(), 2, 2), expected) << when;
    };
    const auto near = [this] {
        gfx->SetDepthState(gfx->CreateDepthState(GfxDepthState{}));
        Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    };
    const std::array<int, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    gfx->BeginFrame();
    gfx->Clear(kGfxClearAll, black, 1.0f, 0);
    // Depth writes need a depth state: a new device has none, so nothing is written or tested.
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    behind("after construction", blue);
    near();
    behind("while the depth state is set", red);
    gfx->InvalidateState();
    behind("after InvalidateState", blue);

    near();
    RenderSurfaceDesc desc;
    RenderSurfaceHandle surface = gfx->CreateRenderColorSurface(0, 4, 4, desc);
    ASSERT_NE(surface, nullptr);
    gfx->SetRenderTargets(1, &surface, nullptr, 0, 0);
    gfx->SetRenderTargets(0, nullptr, nullptr, 0, 0);
    behind("after the targets changed", blue);
    near();
    gfx->SetRenderTargets(0, nullptr, nullptr, 0, 0);
    behind("with the same targets set again", red);
    gfx->EndFrame();
    gfx->PresentToDisplay();
    gfx->BeginFrame();
    near();
    gfx->PresentToDisplay();
    behind("after a present", blue);
    near();
    uint8_t texel[4] = {};
    ImageReference image(kTexFormatRGBA32, 1, 1, 4, texel);
    ASSERT_TRUE(gfx->ReadbackImage(image, 0, 0, 1, 1, 0, 0));
    behind("after a readback", blue);
    near();
    gfx->GrabIntoRenderTexture(surface, nullptr, 0, 0, 4, 4);
    behind("after a grab", blue);

    // The colour of the current vertex is zeroed; beginning a list leaves it as it is.
    gfx->ImmediateBegin(kPrimitiveTriangles);
    gfx->ImmediateColor(0.0f, 1.0f, 0.0f, 1.0f);
    gfx->ImmediateEnd();
    gfx->ImmediateBegin(kPrimitiveTriangles);
    for (const auto& [x, y] : {std::pair{-1.0f, -1.0f}, {-1.0f, 3.0f}, {3.0f, -1.0f}})
        gfx->ImmediateVertex(x, y, 0.0f);
    gfx->ImmediateEnd();
    EXPECT_EQ(Pixel(Screenshot(), 2, 2), (std::array<int, 4>{0, 255, 0, 255}));
    gfx->InvalidateState();
    gfx->ImmediateBegin(kPrimitiveTriangles);
    for (const auto& [x, y] : {std::pair{-1.0f, -1.0f}, {-1.0f, 3.0f}, {3.0f, -1.0f}})
        gfx->ImmediateVertex(x, y, 0.0f);
    gfx->ImmediateEnd();
    EXPECT_EQ(Pixel(Screenshot(), 2, 2), (std::array<int, 4>{0, 0, 0, 0}));
    gfx->EndFrame();
    gfx->DestroyRenderSurface(surface);
}

// The display's pair handed over as the back buffer is copied into the device's own back-buffer records,
// which cameras and targets hold: they draw into the display's textures at its size, and the display may
// refresh or free its records meanwhile.
TEST_F(GfxDeviceMetalFrame, TheBackBufferRecordsTakeOnTheDisplaysPairAndOutliveIt)
{
    const RenderSurfaceHandle held = gfx->GetBackBufferColorSurface();
    const RenderSurfaceHandle heldDepth = gfx->GetBackBufferDepthSurface();
    const mtl::DevicePtr& device = GetMetalProgramDevice();
    const mtl::TexturePtr colour = device->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatBGRA8Unorm, 6, 2, false));
    const mtl::TexturePtr depth = device->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatDepth32Float, 6, 2, false));
    RenderSurfaceHandle displayColor = GfxDeviceMetal::CreateDisplayColorSurface(nullptr, colour, nullptr, 6, 2, 1);
    RenderSurfaceHandle displayDepth = GfxDeviceMetal::CreateDisplayDepthSurface(nullptr, depth, nullptr, 6, 2, 1);
    gfx->BeginFrameWithBackBuffer(displayColor, displayDepth, 1);
    EXPECT_EQ(gfx->GetBackBufferColorSurface(), held);
    EXPECT_EQ(gfx->GetBackBufferDepthSurface(), heldDepth);
    EXPECT_EQ(gfx->GetActiveRenderColorSurface(0), held);
    const auto& record = *reinterpret_cast<const RenderSurfaceMetal*>(held);
    EXPECT_EQ(record.texture, colour);
    EXPECT_EQ(reinterpret_cast<const RenderSurfaceMetal*>(heldDepth)->texture, depth);
    EXPECT_EQ(record.width, 6);
    EXPECT_EQ(record.height, 2);
    EXPECT_EQ(gfx->GetBackBufferWidth(), 6);
    EXPECT_EQ(gfx->GetBackBufferHeight(), 2);
    gfx->DestroyDisplaySurface(displayColor);
    gfx->DestroyDisplaySurface(displayDepth);

    gfx->BeginFrame();
    gfx->SetRenderTargets(1, &held, heldDepth, 0, 0);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    gfx->Clear(kGfxClearAll, red, 1.0f, 0);
    gfx->EndFrame();
    std::vector<uint8_t> rgba(6 * 2 * 4, 7);
    ASSERT_TRUE(gfx->CaptureScreenshot(0, 0, 6, 2, rgba.data()));
    EXPECT_EQ(Pixel(rgba, 5, 1, 6), (std::array<int, 4>{255, 0, 0, 255}));
    uint8_t texel[4] = {};
    ASSERT_TRUE(colour->GetBytes(0, 0, 0, 0, 1, 1, texel, 4));
    EXPECT_EQ(texel[2], 255) << "the display's own texture holds the frame (BGRA)";
    EXPECT_EQ(texel[3], 255);
}

// A frame the shell drives never waits for the GPU: uploads, deletes and FinishRendering encode into the
// frame's command buffer without committing it. Its first pass on the back buffer does not load what the
// previous frame left there.
TEST_F(GfxDeviceMetalFrame, ShellFramesDiscardTheBackBufferAndNeverWait)
{
    gfx->BeginFrameWithBackBuffer(nullptr, nullptr, 1);
    gfx->BeginFrame();
    EXPECT_TRUE(gfx->IsInsideFrame());
    const mtl::CommandBufferPtr frame = gfx->GetFrameCommandBuffer();
    ASSERT_NE(frame, nullptr);
    const std::vector<uint8_t> pixels(4 * 4 * 4, 200);
    const TextureID id = GfxDevice::CreateTextureID();
    gfx->UploadTexture2D(id, kTexDim2D, pixels.data(), int(pixels.size()), 4, 4, 4, 1, 0, 0, 0, 0);
    gfx->DeleteTexture(id);
    gfx->FinishRendering();
    EXPECT_EQ(gfx->GetFrameCommandBuffer(), frame);
    EXPECT_FALSE(frame->IsCommitted());

    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gfx->Clear(kGfxClearDepth, black, 1.0f, 0);
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    std::vector<mtl::RenderPassDescriptor> passes;
    for (const mtl::Command& command : frame->GetCommands())
        if (command.kind == mtl::Command::kBeginRenderPass)
            passes.push_back(*command.pass);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].colorAttachments[0].loadAction, mtl::kLoadActionDontCare);
    EXPECT_EQ(passes[0].depthAttachment.loadAction, mtl::kLoadActionClear);
    gfx->EndFrame();
    EXPECT_FALSE(gfx->IsInsideFrame());
    EXPECT_FALSE(frame->IsCommitted());
    const mtl::CommandBufferPtr taken = gfx->TakeFrameCommandBuffer();
    ASSERT_EQ(taken, frame);
    taken->Commit();
    taken->WaitUntilCompleted();
}

// Culled draws take their front-facing winding from the backface flags and the inverted projection: one
// of the three flips it; without culling it stays clockwise.
TEST_F(GfxDeviceMetalFrame, CulledDrawsFaceByTheBackfaceFlagsAndTheInvertedProjection)
{
    GfxRasterState back;
    back.cullMode = kCullBack;
    const DeviceRasterState* culled = gfx->CreateRasterState(back);
    GfxRasterState none;
    none.cullMode = kCullOff;
    const DeviceRasterState* open = gfx->CreateRasterState(none);
    const struct
    {
        const DeviceRasterState* raster;
        bool backface, userBackface, invert;
        mtl::Winding winding;
    } cases[] = {
        {culled, false, false, false, mtl::kWindingClockwise},
        {culled, false, false, true, mtl::kWindingCounterClockwise},
        {culled, true, false, false, mtl::kWindingCounterClockwise},
        {culled, true, false, true, mtl::kWindingClockwise},
        {culled, true, true, true, mtl::kWindingCounterClockwise},
        {open, false, false, true, mtl::kWindingClockwise},
    };
    gfx->BeginFrame();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(&c - cases));
        gfx->SetRasterState(c.raster);
        gfx->SetNormalizationBackface(0, c.backface);
        gfx->SetUserBackfaceMode(c.userBackface);
        gfx->SetInvertProjectionMatrix(c.invert);
        Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        const mtl::CommandBufferPtr frame = gfx->GetFrameCommandBuffer();
        ASSERT_NE(frame, nullptr);
        int winding = -1;
        for (const mtl::Command& command : frame->GetCommands())
            if (command.kind == mtl::Command::kSetFrontFacingWinding)
                winding = int(command.values[0]);
        EXPECT_EQ(winding, int(c.winding));
    }
    gfx->SetInvertProjectionMatrix(false);

    // Without a raster state (forgotten here) the encoder is given no culling, winding or bias: it keeps
    // the last ones; the next raster state is given again.
    const mtl::CommandBufferPtr frame = gfx->GetFrameCommandBuffer();
    ASSERT_NE(frame, nullptr);
    const auto rasterCommandsFrom = [&frame](size_t first) {
        int count = 0;
        for (size_t index = first; index < frame->GetCommands().size(); ++index)
        {
            const mtl::Command::Kind kind = frame->GetCommands()[index].kind;
            count += kind == mtl::Command::kSetCullMode || kind == mtl::Command::kSetFrontFacingWinding ||
                     kind == mtl::Command::kSetDepthBias;
        }
        return count;
    };
    gfx->InvalidateState();
    size_t first = frame->GetCommands().size();
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(rasterCommandsFrom(first), 0);
    first = frame->GetCommands().size();
    gfx->SetRasterState(open);
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(rasterCommandsFrom(first), 3);
    gfx->EndFrame();
}

// Wireframe draws the triangles' edges only: a quad over the whole target lights some of its pixels, not
// all of them; filled, it lights every one.
TEST_F(GfxDeviceMetalFrame, WireframeDrawsOnlyTheTrianglesEdges)
{
    GfxRasterState none;
    none.cullMode = kCullOff;
    for (const bool wireframe : {false, true})
    {
        SCOPED_TRACE(wireframe);
        gfx->BeginFrame();
        gfx->SetRasterState(gfx->CreateRasterState(none));
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        gfx->Clear(kGfxClearAll, black, 1.0f, 0);
        gfx->SetWireframe(wireframe);
        Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        gfx->EndFrame();
        const std::vector<uint8_t> rgba = Screenshot();
        int lit = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                lit += Pixel(rgba, x, y)[0] > 128 ? 1 : 0;
        if (wireframe)
        {
            EXPECT_GT(lit, 0);
            EXPECT_LT(lit, 32);
        }
        else
            EXPECT_EQ(lit, 32);
    }
    gfx->SetWireframe(false);
}

// State objects are shared by content and applied at the next draw: alpha blending, the alpha test
// against the reference, and the depth test and writes.
TEST_F(GfxDeviceMetalFrame, StateObjectsBlendAlphaTestAndDepth)
{
    GfxBlendState alphaBlend;
    alphaBlend.srcBlend = 5;  // source alpha
    alphaBlend.dstBlend = 10; // one minus source alpha
    EXPECT_EQ(gfx->CreateBlendState(alphaBlend), gfx->CreateBlendState(alphaBlend));
    GfxBlendState alphaTest;
    alphaTest.alphaTest = kFuncGreater;
    GfxDepthState always;
    always.depthFunc = kFuncAlways;
    always.depthWrite = false;

    gfx->BeginFrame();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gfx->Clear(kGfxClearAll, black, 1.0f, 0);
    // Columns 0-1: white at half alpha over black gives grey.
    gfx->SetBlendState(gfx->CreateBlendState(alphaBlend), 0.0f);
    gfx->ImmediateBegin(kPrimitiveQuads);
    gfx->ImmediateColor(1.0f, 1.0f, 1.0f, 0.5f);
    gfx->ImmediateVertex(-1.0f, -1.0f, 0.0f);
    gfx->ImmediateVertex(-1.0f, 1.0f, 0.0f);
    gfx->ImmediateVertex(-0.5f, 1.0f, 0.0f);
    gfx->ImmediateVertex(-0.5f, -1.0f, 0.0f);
    gfx->ImmediateEnd();
    // Columns 2-3: alpha 0.5 fails "greater than 0.6" and draws nothing; columns 4-5 pass "greater than 0.4".
    gfx->SetBlendState(gfx->CreateBlendState(alphaTest), 0.6f);
    gfx->ImmediateBegin(kPrimitiveQuads);
    gfx->ImmediateColor(0.0f, 1.0f, 0.0f, 0.5f);
    gfx->ImmediateVertex(-0.5f, -1.0f, 0.0f);
    gfx->ImmediateVertex(-0.5f, 1.0f, 0.0f);
    gfx->ImmediateVertex(0.0f, 1.0f, 0.0f);
    gfx->ImmediateVertex(0.0f, -1.0f, 0.0f);
    gfx->ImmediateEnd();
    gfx->SetBlendState(gfx->CreateBlendState(alphaTest), 0.4f);
    gfx->ImmediateBegin(kPrimitiveQuads);
    gfx->ImmediateColor(0.0f, 1.0f, 0.0f, 0.5f);
    gfx->ImmediateVertex(0.0f, -1.0f, 0.0f);
    gfx->ImmediateVertex(0.0f, 1.0f, 0.0f);
    gfx->ImmediateVertex(0.5f, 1.0f, 0.0f);
    gfx->ImmediateVertex(0.5f, -1.0f, 0.0f);
    gfx->ImmediateEnd();
    // Everything drawn so far wrote depth 0.5; behind it with the test always passing draws anyway.
    gfx->SetBlendState(gfx->CreateBlendState(GfxBlendState{}), 0.0f);
    gfx->SetDepthState(gfx->CreateDepthState(always));
    Quad(0.5f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f);
    gfx->EndFrame();
    const std::vector<uint8_t> rgba = Screenshot();
    const std::array<int, 4> grey = Pixel(rgba, 0, 0);
    EXPECT_NEAR(grey[0], 128, 2);
    EXPECT_EQ(Pixel(rgba, 2, 0), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(rgba, 4, 0)[1], 255);
    EXPECT_EQ(Pixel(rgba, 7, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(gfx->GetSkippedDrawCount(), 0);
}

// Chunks of the dynamic buffer draw through the same path: a strip without indices and indexed
// triangles; a trailing index that makes no whole triangle draws nothing.
TEST_F(GfxDeviceMetalFrame, DynamicBufferChunksDraw)
{
    struct Vertex
    {
        float position[3];
        uint8_t colour[4];
    };
    const uint32_t mask = (1u << kChannelVertex) | (1u << kChannelColor);
    DynamicVBO& chunk = gfx->GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    gfx->BeginFrame();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gfx->Clear(kGfxClearAll, black, 1.0f, 0);
    ASSERT_TRUE(chunk.BeginChunk(mask, 4, 0, DynamicVBO::kChunkTriangleStrip, &vertices, nullptr));
    const Vertex strip[4] = {{{-1, -1, 0}, {0, 0, 255, 255}}, {{-1, 1, 0}, {0, 0, 255, 255}},
                             {{0, -1, 0}, {0, 0, 255, 255}}, {{0, 1, 0}, {0, 0, 255, 255}}};
    std::memcpy(vertices, strip, sizeof(strip));
    chunk.EndChunk(4, 0);
    ChannelAssignments channels;
    chunk.DrawChunk(channels);

    ASSERT_TRUE(chunk.BeginChunk(mask, 4, 7, kPrimitiveTriangles, &vertices, &indices));
    const Vertex square[4] = {{{0, -1, 0}, {255, 255, 255, 255}}, {{0, 1, 0}, {255, 255, 255, 255}},
                              {{1, 1, 0}, {255, 255, 255, 255}}, {{1, -1, 0}, {255, 255, 255, 255}}};
    std::memcpy(vertices, square, sizeof(square));
    const uint16_t list[7] = {0, 1, 2, 0, 2, 3, 9};
    std::memcpy(indices, list, sizeof(list));
    chunk.EndChunk(4, 7);
    chunk.DrawChunk(channels);
    gfx->EndFrame();
    const std::vector<uint8_t> rgba = Screenshot();
    EXPECT_EQ(Pixel(rgba, 1, 1), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(rgba, 6, 2), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(gfx->GetFrameStats().GetDrawStats().calls, 2);
}
} // namespace

namespace
{
std::array<int, 4> SurfacePixel(RenderSurfaceHandle handle, int x, int y)
{
    // Engine coordinates: y from the bottom.
    SurfacePixelsMetal pixels;
    EXPECT_TRUE(ReadSurfacePixelsMetal(*reinterpret_cast<RenderSurfaceMetal*>(handle), x, y, 1, 1, pixels));
    if (pixels.bytes.size() < 4)
        return {-1, -1, -1, -1};
    const bool bgra = pixels.format == 14;
    return {pixels.bytes[bgra ? 2 : 0], pixels.bytes[1], pixels.bytes[bgra ? 0 : 2], pixels.bytes[3]};
}

// Drawing into a render surface and back; a readback reads the active target. Grabs of a region
// agree between the GPU copy (same format) and the CPU path (other channel order): both take the region
// from the bottom-left origin; a grab takes what an open pass drew.
TEST_F(GfxDeviceMetalFrame, RenderSurfacesAndGrabsOfBothFormats)
{
    RenderSurfaceDesc desc;
    desc.format = 7; // RGBA8, the back buffer being BGRA8
    RenderSurfaceHandle target = gfx->CreateRenderColorSurface(0, 4, 4, desc);
    ASSERT_NE(target, nullptr);
    RenderSurfaceDesc depthDesc;
    depthDesc.format = 1;
    RenderSurfaceHandle depth = gfx->CreateRenderDepthSurface(0, 4, 4, depthDesc);
    gfx->BeginFrame();
    gfx->SetRenderTargets(1, &target, depth, 0, 0);
    EXPECT_EQ(gfx->GetActiveRenderColorSurface(0), target);
    EXPECT_EQ(gfx->GetActiveRenderDepthSurface(), depth);
    // The draws cover the new target; the rectangle kept for GetViewport is the one last set.
    EXPECT_EQ(gfx->GetRenderPasses().GetViewport().width, 4);
    EXPECT_EQ(gfx->GetRenderPasses().GetScissor().height, 4);
    int viewport[4];
    gfx->GetViewport(viewport);
    EXPECT_EQ(viewport[2], 8);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    gfx->Clear(kGfxClearAll, white, 1.0f, 0);
    Quad(-1.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    // A readback reads the active target; a screenshot reads the back buffer whatever is active.
    std::vector<uint8_t> rgba(4 * 4 * 4);
    ImageReference image(4, 4, 4, 16, rgba.data());
    ASSERT_TRUE(gfx->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(Pixel(rgba, 0, 0, 4), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(rgba, 3, 3, 4), (std::array<int, 4>{255, 255, 255, 255}));
    std::vector<uint8_t> screen(8 * 4 * 4);
    ASSERT_TRUE(gfx->CaptureScreenshot(0, 0, 8, 4, screen.data()));
    EXPECT_NE(Pixel(screen, 0, 0), (std::array<int, 4>{0, 255, 0, 255}));

    // Back to the back buffer: red below row 2, blue above.
    gfx->SetRenderTargets(1, nullptr, nullptr, 0, 0);
    EXPECT_EQ(gfx->GetActiveRenderColorSurface(0), gfx->GetBackBufferColorSurface());
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    gfx->Clear(kGfxClearAll, blue, 1.0f, 0);
    Quad(-1.0f, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f);

    // Rows 1-2 from the bottom, columns 2-3: the lower row red, the upper blue, in either format.
    RenderSurfaceHandle same = gfx->CreateRenderColorSurface(0, 2, 2, RenderSurfaceDesc{});
    gfx->GrabIntoRenderTexture(same, nullptr, 2, 1, 2, 2);
    // The grab ended the pass: with no pass open a grab does nothing, until a draw (here one that covers
    // no pixel) opens one again.
    const auto openPass = [this] { Quad(-1.0f, -1.0f, -1.0f, -1.0f, 0.0f, 0.0f, 0.0f); };
    gfx->GrabIntoRenderTexture(target, nullptr, 2, 1, 2, 2);
    EXPECT_EQ(SurfacePixel(target, 0, 0), (std::array<int, 4>{0, 255, 0, 255}));
    openPass();
    gfx->GrabIntoRenderTexture(target, nullptr, 2, 1, 2, 2);
    // A half-float render texture gets the pixels as half floats.
    RenderSurfaceDesc halfDesc;
    halfDesc.format = 2;
    RenderSurfaceHandle half = gfx->CreateRenderColorSurface(0, 2, 2, halfDesc);
    openPass();
    gfx->GrabIntoRenderTexture(half, nullptr, 2, 1, 2, 2);
    // The device never waits: the frame is committed, and the test waits for the GPU itself.
    gfx->EndFrame();
    mtl::Device::WaitForIdle();
    for (RenderSurfaceHandle grabbed : {same, target})
    {
        SCOPED_TRACE(grabbed == same ? "same format" : "other format");
        EXPECT_EQ(SurfacePixel(grabbed, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
        EXPECT_EQ(SurfacePixel(grabbed, 1, 1), (std::array<int, 4>{0, 0, 255, 255}));
    }
    SurfacePixelsMetal halves;
    ASSERT_TRUE(ReadSurfacePixelsMetal(*reinterpret_cast<RenderSurfaceMetal*>(half), 0, 0, 2, 2, halves));
    ASSERT_EQ(halves.format, 17u);
    std::vector<uint8_t> unpacked(2 * 2 * 4);
    ImageReference(kTexFormatRGBA32, 2, 2, 8, unpacked.data())
        .BlitImage(ImageReference(17, 2, 2, int32_t(halves.rowBytes), halves.bytes.data()), kBlitClip);
    // Rows come top first: the upper row blue, the lower red.
    EXPECT_EQ(std::vector<uint8_t>(unpacked.begin(), unpacked.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(unpacked.begin() + 8, unpacked.begin() + 12), (std::vector<uint8_t>{255, 0, 0, 255}));
    gfx->DestroyRenderSurface(half);
    // The rest of the larger surface keeps what was drawn into it.
    EXPECT_EQ(SurfacePixel(target, 3, 3), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(SurfacePixel(target, 0, 3), (std::array<int, 4>{0, 255, 0, 255}));

    // Destroying the active target falls back to the back buffer; each change of targets is counted once.
    const int64_t changes = gfx->GetFrameStats().GetStateStats().renderTargetChanges;
    gfx->SetRenderTargets(1, &target, nullptr, 0, 0);
    gfx->SetRenderTargets(1, &target, nullptr, 0, 0);
    EXPECT_EQ(gfx->GetFrameStats().GetStateStats().renderTargetChanges, changes + 1);
    gfx->DestroyRenderSurface(target);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(gfx->GetActiveRenderColorSurface(0), gfx->GetBackBufferColorSurface());
    EXPECT_EQ(gfx->GetFrameStats().GetStateStats().renderTargetChanges, changes + 2);
    gfx->DestroyRenderSurface(same);
    gfx->DestroyRenderSurface(depth);
    // The back buffer is the display's: left alone, and the caller's handle with it.
    RenderSurfaceHandle back = gfx->GetBackBufferColorSurface();
    gfx->DestroyRenderSurface(back);
    EXPECT_EQ(back, gfx->GetBackBufferColorSurface());
    EXPECT_EQ(gfx->GetActiveRenderColorSurface(0), gfx->GetBackBufferColorSurface());
    gfx->EndFrame();
}
} // namespace

namespace
{
// The projection sent to the GPU maps depth to [0, 1], and an inverted projection flips y, so a quad in
// the top half of clip space lands in the bottom half of the target.
TEST_F(GfxDeviceMetalFrame, DeviceProjectionMapsDepthAndFollowsTheInversion)
{
    // A new view matrix resets the world matrix: a quad drawn after it is not moved by the old world.
    Matrix4x4f moved;
    moved.SetIdentity();
    moved.Get(0, 3) = 0.5f;
    gfx->SetWorldMatrix(moved);
    Matrix4x4f view;
    view.SetIdentity();
    view.Get(1, 3) = 0.25f;
    gfx->SetViewMatrix(view);
    EXPECT_FLOAT_EQ(gfx->GetWorldMatrix().Get(0, 3), 0.0f);
    EXPECT_FLOAT_EQ(gfx->GetViewMatrix().Get(1, 3), 0.25f);
    view.SetIdentity();
    gfx->SetViewMatrix(view);

    Matrix4x4f projection;
    projection.SetIdentity();
    projection.Get(2, 2) = -1.0f;
    gfx->SetProjectionMatrix(projection);
    EXPECT_FLOAT_EQ(gfx->GetDeviceProjectionMatrix().Get(2, 2), -0.5f);
    EXPECT_FLOAT_EQ(gfx->GetDeviceProjectionMatrix().Get(2, 3), 0.5f);
    EXPECT_FLOAT_EQ(gfx->GetProjectionMatrix().Get(2, 2), -1.0f);

    gfx->SetInvertProjectionMatrix(true);
    EXPECT_FLOAT_EQ(gfx->GetDeviceProjectionMatrix().Get(1, 1), -1.0f);
    gfx->BeginFrame();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gfx->Clear(kGfxClearAll, black, 1.0f, 0);
    Quad(-1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    gfx->EndFrame();
    const std::vector<uint8_t> rgba = Screenshot();
    EXPECT_EQ(Pixel(rgba, 3, 0), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(rgba, 3, 3), (std::array<int, 4>{0, 0, 0, 255}));
}
} // namespace

namespace
{
// A read-back into an image of another format at an offset: the rows keep the engine's order (row 0 at
// the bottom), the pixels around the region are left alone, and regions outside the image are refused.
TEST_F(GfxDeviceMetalFrame, ReadbackImageConvertsIntoTheRegion)
{
    gfx->BeginFrame();
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    gfx->Clear(kGfxClearAll, blue, 1.0f, 0);
    Quad(-1.0f, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    gfx->EndFrame();
    std::vector<uint8_t> rgb(10 * 6 * 3, 9);
    ImageReference image(3, 10, 6, 30, rgb.data());
    ASSERT_TRUE(gfx->ReadbackImage(image, 0, 0, 8, 4, 1, 1));
    const auto at = [&](int x, int y) {
        const uint8_t* p = rgb.data() + size_t(y) * 30 + size_t(x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(1, 1), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(at(8, 2), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(at(1, 3), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(at(8, 4), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(at(0, 0), (std::array<int, 3>{9, 9, 9}));
    EXPECT_EQ(at(9, 5), (std::array<int, 3>{9, 9, 9}));
    EXPECT_FALSE(gfx->ReadbackImage(image, 0, 0, 8, 4, 3, 3));
    EXPECT_FALSE(gfx->ReadbackImage(image, 4, 2, 8, 4, 0, 0));
}

// A half-float target is read as half floats and converted, not taken for 8-bit pixels.
TEST_F(GfxDeviceMetalFrame, ReadbackImageOfAHalfFloatTargetConvertsItsValues)
{
    const float color[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    RenderSurfaceHandle surface = BeginFrameOnSurface(2, 1, color);
    std::vector<uint8_t> rgba(4 * 4 * 4, 9);
    ImageReference image(kTexFormatRGBA32, 4, 4, 16, rgba.data());
    ASSERT_TRUE(gfx->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    for (int i : {0, 15})
    {
        const uint8_t* p = rgba.data() + size_t(i) * 4;
        EXPECT_NEAR(p[0], 128, 1) << i;
        EXPECT_NEAR(p[1], 64, 1) << i;
        EXPECT_EQ(p[2], 255) << i;
        EXPECT_EQ(p[3], 255) << i;
    }
    gfx->SetRenderTargets(1, nullptr, nullptr, 0, 0);
    gfx->EndFrame();
    gfx->DestroyRenderSurface(surface);
}
} // namespace

namespace
{
// A multisampled surface resolved into another while it is being drawn into: the other takes the
// source's resolve texture (its ID names it), which holds the pixels once the source's pass has ended.
TEST_F(GfxDeviceMetalFrame, MultisampledSurfaceResolvesIntoAPlainOne)
{
    RenderSurfaceDesc plain;
    plain.format = 7;
    const TextureID destinationID = GfxDevice::CreateTextureID();
    RenderSurfaceHandle destination = gfx->CreateRenderColorSurface(destinationID, 4, 4, plain);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    RenderSurfaceHandle source = BeginFrameOnSurface(7, 4, white);
    Quad(-1.0f, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    gfx->ResolveColorSurface(source, destination);
    const mtl::TexturePtr& resolve = reinterpret_cast<RenderSurfaceMetal*>(source)->secondTexture;
    ASSERT_NE(resolve, nullptr);
    EXPECT_EQ(reinterpret_cast<RenderSurfaceMetal*>(destination)->texture, resolve);
    EXPECT_EQ(FindMetalTextureForID(destinationID), resolve);
    gfx->SetRenderTargets(1, nullptr, nullptr, 0, 0);
    gfx->EndFrame();
    mtl::Device::WaitForIdle();
    EXPECT_EQ(SurfacePixel(destination, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(SurfacePixel(destination, 3, 3), (std::array<int, 4>{255, 255, 255, 255}));
    for (RenderSurfaceHandle surface : {source, destination})
        gfx->DestroyRenderSurface(surface);
}
} // namespace

namespace
{
// Uploads skip the levels asked for while the next keeps 8 pixels a side, then those larger than the
// device takes; what is still too large becomes a 1 x 1 placeholder.
TEST_F(GfxDeviceMetalFrame, UploadsSkipLevelsToFitTheDevice)
{
    const GraphicsCaps savedCaps = gGraphicsCaps;
    const struct
    {
        int size, mips, skip, maximum;
        uint32_t expectedSize, expectedLevels;
        int firstByte;   // the first texel's red (each level of the chain holds its index); -1: not checked
    } cases[] = {
        {64, 4, 1, 4096, 32, 3, 1},
        {16, 3, 2, 4096, 8, 2, 1},   // 16 >> 2 is below 8: one level skipped only
        {16, 3, 5, 4096, 8, 2, 1},   // no more than the chain has
        {64, 3, 0, 32, 32, 2, 1},    // the device's maximum
        {64, 1, 0, 32, 1, 1, -1},  // nothing smaller to take: the placeholder
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size * 100 + c.skip);
        gGraphicsCaps.maxTextureSize = c.maximum;
        std::vector<uint8_t> chain;
        for (int level = 0, side = c.size; level < c.mips; ++level, side = std::max(side / 2, 1))
            chain.insert(chain.end(), size_t(side) * size_t(side) * 4, uint8_t(level));
        const TextureID id = GfxDevice::CreateTextureID();
        gfx->UploadTexture2D(id, kTexDim2D, chain.data(), int(chain.size()), c.size, c.size, 4, c.mips, 0, c.skip, 0, 0);
        const mtl::TexturePtr texture = FindMetalTextureForID(id);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), c.expectedSize);
        EXPECT_EQ(texture->GetHeight(), c.expectedSize);
        EXPECT_EQ(texture->GetDescriptor().mipmapLevelCount, c.expectedLevels);
        uint8_t texel[4] = {};
        if (c.firstByte >= 0)
        {
            ASSERT_TRUE(texture->GetBytes(0, 0, 0, 0, 1, 1, texel, 4));
            EXPECT_EQ(texel[0], c.firstByte);
        }
        gfx->DeleteTexture(id);
    }
    gGraphicsCaps = savedCaps;
}
} // namespace

namespace
{
// A long immediate list is drawn in parts of whole primitives: 600 quads (2400 vertices) as 511 and 89,
// 700 triangles (2100 vertices) as 682 and 18; every primitive is drawn and none is torn apart.
TEST_F(GfxDeviceMetalFrame, LongImmediateListsDrawInPartsOfWholePrimitives)
{
    const struct
    {
        GfxPrimitiveType type;
        int primitives, corners;
    } cases[] = {{kPrimitiveQuads, 600, 4}, {kPrimitiveTriangles, 700, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.corners);
        gfx->BeginFrame();
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        gfx->Clear(kGfxClearAll, black, 1.0f, 0);
        gfx->ResetFrameStats();
        gfx->ImmediateBegin(c.type);
        gfx->ImmediateColor(0.0f, 1.0f, 0.0f, 1.0f);
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int primitive = 0; primitive < c.primitives; ++primitive)
        {
            // Only the last primitive covers the target: it is drawn whole only when no part split it.
            const float scale = primitive + 1 == c.primitives ? 1.0f : 0.0f;
            for (int corner = 0; corner < c.corners; ++corner)
                gfx->ImmediateVertex(corners[corner][0] * scale, corners[corner][1] * scale, 0.0f);
        }
        gfx->ImmediateEnd();
        gfx->EndFrame();
        EXPECT_EQ(gfx->GetFrameStats().GetDrawStats().calls, 2);
        // The vertices given are counted (quads are indexed, not copied into triangles), two triangles a quad.
        EXPECT_EQ(gfx->GetFrameStats().GetDrawStats().vertices, int64_t(c.primitives) * c.corners);
        EXPECT_EQ(gfx->GetFrameStats().GetDrawStats().triangles, int64_t(c.primitives) * (c.corners == 4 ? 2 : 1));
        const std::vector<uint8_t> rgba = Screenshot();
        EXPECT_EQ(Pixel(rgba, 1, 1)[1], 255) << "the last triangle (lower left half) is drawn";
    }
}
} // namespace

namespace
{
// Each draw's constants are a block of the ring that later draws never write: a frame of several
// hundred draws moves on to another ring buffer, and the first draw, run only at the commit, still
// sees its own matrices.
TEST_F(GfxDeviceMetalFrame, ConstantBlocksOfADrawOutliveTheDrawsAfterIt)
{
    gfx->BeginFrame();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gfx->Clear(kGfxClearAll, black, 1.0f, 0);
    Matrix4x4f world;
    world.SetIdentity();
    world.Get(0, 0) = 0.5f;
    world.Get(0, 3) = -0.5f;
    gfx->SetWorldMatrix(world);
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f);   // the left half
    const int firstBuffer = gfx->GetConstantRing().GetCurrentIndex();
    for (int draw = 0; draw < 400; ++draw)
    {
        // Scaled to nothing, each with a matrix of its own.
        Matrix4x4f nothing;
        nothing.SetIdentity();
        nothing.Get(0, 0) = nothing.Get(1, 1) = 0.0f;
        nothing.Get(0, 3) = float(draw) / 400.0f;
        gfx->SetWorldMatrix(nothing);
        Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    }
    world.Get(0, 3) = 0.5f;
    gfx->SetWorldMatrix(world);
    Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f);   // the right half
    EXPECT_NE(gfx->GetConstantRing().GetCurrentIndex(), firstBuffer);

    // Every draw binds both stages' slices of one ring buffer at index 0, at 64-byte block starts, and
    // no two draws share a vertex slice.
    const mtl::CommandBufferPtr commands = gfx->GetFrameCommandBuffer();
    ASSERT_NE(commands, nullptr);
    std::vector<std::pair<const mtl::Buffer*, size_t>> vertexSlices;
    for (const mtl::Command& command : commands->GetCommands())
    {
        if ((command.kind != mtl::Command::kSetVertexBuffer && command.kind != mtl::Command::kSetFragmentBuffer) ||
            command.index != 0)
            continue;
        ASSERT_NE(command.buffer, nullptr) << "constants are not inline bytes";
        EXPECT_EQ(command.buffer->GetLength(), size_t(ConstantBufferRingMetal::kBufferSize));
        if (command.kind == mtl::Command::kSetVertexBuffer)
        {
            EXPECT_EQ(command.offset % ConstantBufferRingMetal::kBlockAlignment, 0u);
            vertexSlices.emplace_back(command.buffer.get(), command.offset);
        }
    }
    EXPECT_EQ(vertexSlices.size(), 402u);
    std::sort(vertexSlices.begin(), vertexSlices.end());
    EXPECT_EQ(std::adjacent_find(vertexSlices.begin(), vertexSlices.end()), vertexSlices.end());
    gfx->EndFrame();

    const std::vector<uint8_t> rgba = Screenshot();
    EXPECT_EQ(Pixel(rgba, 1, 1), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(rgba, 6, 2), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(gfx->GetSkippedDrawCount(), 0);
}

// Fog values for programs are 32-byte records in a 32 KiB buffer: a record is written only when the
// values change, and the 1025th change wraps to the buffer's start.
TEST_F(GfxDeviceMetalFrame, FogRecordsAreWrittenOnChangeAndWrap)
{
    ASSERT_NE(gfx->GetFogBuffer(), nullptr);
    EXPECT_EQ(gfx->GetFogBuffer()->GetLength(), 32768u);
    EXPECT_EQ(gfx->GetFogBuffer()->GetLabel(), "FogConstantBuffer");
    GfxFogParams fog;
    fog.mode = kFogLinear;
    fog.start = 2.0f;
    fog.end = 6.0f;
    fog.density = 0.5f;
    fog.color[0] = 1.0f;
    fog.color[3] = 1.0f;
    gfx->EnableFog(fog);
    const size_t first = gfx->GetFogOffset();
    const auto* record = reinterpret_cast<const float*>(static_cast<const uint8_t*>(gfx->GetFogBuffer()->Contents()) + first);
    EXPECT_FLOAT_EQ(record[0], 0.5f * 1.2011224f);
    EXPECT_FLOAT_EQ(record[1], 0.5f * 1.442695f);
    EXPECT_FLOAT_EQ(record[2], -0.25f);
    EXPECT_FLOAT_EQ(record[3], 1.5f);
    const auto* halves = reinterpret_cast<const uint16_t*>(record + 4);
    EXPECT_EQ(halves[0], 0x3c00);   // 1.0
    EXPECT_EQ(halves[1], 0);
    gfx->DisableFog();
    gfx->EnableFog(fog);
    EXPECT_EQ(gfx->GetFogOffset(), first) << "the same values keep their record";
    for (int change = 1; change <= 1024; ++change)
    {
        fog.density = 0.5f + float(change);
        gfx->EnableFog(fog);
        EXPECT_EQ(gfx->GetFogOffset(), (first + size_t(change) * 32) % 32768) << change;
    }
}
} // namespace

namespace
{
// Quad chunks beyond the quad index pattern (16380 quads) are drawn in parts, so the last quad is
// reached; chunks live in the frame's slot of shared buffers, and a slot whose frame is still in flight
// gets a new buffer while a completed one keeps its buffer.
TEST_F(GfxDeviceMetalFrame, DynamicChunksLiveInFrameRingsAndLongQuadChunksDrawInParts)
{
    struct Vertex
    {
        float position[3];
        uint8_t colour[4];
    };
    const uint32_t mask = (1u << kChannelVertex) | (1u << kChannelColor);
    const uint32_t quads = uint32_t(kQuadIndexBufferQuadsMetal) + 5;
    DynamicVBO& chunk = gfx->GetDynamicVBO();
    gfx->BeginFrame();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gfx->Clear(kGfxClearAll, black, 1.0f, 0);
    gfx->ResetFrameStats();
    void* memory = nullptr;
    ASSERT_TRUE(chunk.BeginChunk(mask, quads * 4, 0, kPrimitiveQuads, &memory, nullptr));
    auto* vertices = static_cast<Vertex*>(memory);
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (uint32_t quad = 0; quad < quads; ++quad)
    {
        // Only the last quad covers the target.
        const float scale = quad + 1 == quads ? 1.0f : 0.0f;
        for (int corner = 0; corner < 4; ++corner)
            vertices[quad * 4 + corner] = {{corners[corner][0] * scale, corners[corner][1] * scale, 0.0f},
                                           {0, 255, 0, 255}};
    }
    chunk.EndChunk(quads * 4, 0);
    chunk.DrawChunk(ChannelAssignments());
    const mtl::Buffer* firstFrameBuffer = gfx->GetDynamicVertexSlot().buffer.get();
    EXPECT_GE(gfx->GetDynamicVertexSlot().used, uint64_t(quads) * 4 * sizeof(Vertex));
    const mtl::CommandBufferPtr commands = gfx->GetFrameCommandBuffer();
    ASSERT_NE(commands, nullptr);
    int indexedDraws = 0;
    for (const mtl::Command& command : commands->GetCommands())
        indexedDraws += command.kind == mtl::Command::kDrawIndexed ? 1 : 0;
    EXPECT_EQ(indexedDraws, 2);
    gfx->EndFrame();
    EXPECT_EQ(gfx->GetFrameStats().GetDrawStats().calls, 1);
    EXPECT_EQ(gfx->GetFrameStats().GetDrawStats().triangles, int64_t(quads) * 2);
    EXPECT_EQ(Pixel(Screenshot(), 3, 2), (std::array<int, 4>{0, 255, 0, 255}));

    // The stand-in completes frames as it runs them: three frames on, the slot comes back with its buffer.
    for (int frame = 0; frame < 3; ++frame)
    {
        gfx->BeginFrame();
        ASSERT_TRUE(chunk.BeginChunk(mask, 4, 0, kPrimitiveTriangleStrip, &memory, nullptr));
        std::memset(memory, 0, 4 * sizeof(Vertex));
        chunk.EndChunk(4, 0);
        chunk.DrawChunk(ChannelAssignments());
        if (frame == 2)
            EXPECT_EQ(gfx->GetDynamicVertexSlot().buffer.get(), firstFrameBuffer);
        else
            EXPECT_NE(gfx->GetDynamicVertexSlot().buffer.get(), firstFrameBuffer);
        gfx->EndFrame();
    }
}
} // namespace

namespace
{
int gFrameStarts = 0;

// The shell's displays take their drawables when the device's frame begins, once per frame: the
// present's texture blit, which begins the device's frame again after the engine's frame ended, leaves
// the frame's drawables (and the back buffer on them) as they are.
TEST_F(GfxDeviceMetalFrame, TheShellsFrameStartRunsOncePerFrameNumber)
{
    gFrameStarts = 0;
    const ScopedInstall<StartFrameRenderingFunctionMetal> start(gStartFrameRenderingMetal, [] { ++gFrameStarts; });
    RenderSurfaceHandle color = gfx->GetBackBufferColorSurface();
    RenderSurfaceHandle depth = gfx->GetBackBufferDepthSurface();
    for (uint32_t frame = 5; frame <= 6; ++frame)
    {
        SCOPED_TRACE(frame);
        gfx->BeginFrameWithBackBuffer(color, depth, frame);
        gfx->BeginFrame();
        Quad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
        gfx->EndFrame();
        EXPECT_EQ(gFrameStarts, int(frame) - 4);
        // The present's blit.
        gfx->BeginFrame();
        Quad(-1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        gfx->EndFrame();
        EXPECT_EQ(gFrameStarts, int(frame) - 4);
        if (mtl::CommandBufferPtr commands = gfx->TakeFrameCommandBuffer())
            commands->Commit();
    }
    mtl::Device::WaitForIdle();
}
} // namespace
