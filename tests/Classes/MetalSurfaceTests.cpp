/*
 * Builds Metal display surfaces for a 16x8 screen, runs frames on them and compares both the
 * textures and the engine calls, which are recorded as text in order. The sample count, the render
 * size and the video texture cache setting decide the layout: drawing straight into the drawable,
 * through a multisample texture that resolves into it, or into an offscreen target drawn over it
 * later. A full frame goes through prepare, acquire, prepare present, present, release and end.
 * Taking the engine's log also empties it, so each comparison covers only the calls since the last
 * one.
 */
#include "Classes/Vorna/MetalHelper.h"

#include "tests/Classes/CVTextureCacheScope.h"
#include "tests/Classes/CountingRenderDelegate.h"
#include "tests/support/RecordingShellEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Calls = std::vector<std::string>;

// A Metal surface on a 16 x 8 layer of the stand-in device, built against the recording engine.
class MetalSurfaceTest : public testing::Test
{
protected:
    // Copied while the fixture is constructed, before SetUp changes the global, so TearDown can
    // put back the value that was there before the test.
    DisplaySurfaceCapabilities savedCapabilities = gDisplaySurfaceCapabilities;
    RecordingShellEngine engine;
    // Built from the engine, so it has to be declared after it: members are initialised in order
    // of declaration.
    MetalSurfaceSteps steps{engine};
    VornaDisplaySurfaceMTL surface;

    void SetUp() override
    {
        gDisplaySurfaceCapabilities.msaaSupported = true;
        surface.api = 4;
        surface.layer = std::make_shared<mtl::MetalLayer>();
        surface.device = std::make_shared<mtl::Device>();
        surface.commandQueue = surface.device->NewCommandQueue();
    }
    void TearDown() override { gDisplaySurfaceCapabilities = savedCapabilities; }

    // A render size of -1 means the size of the screen. The screen itself is 16x8 in each call, so
    // any other render size, such as 8x4, makes the surface render offscreen.
    void Recreate(int samples, int renderWidth, int renderHeight)
    {
        RenderingSurfaceParams params;
        params.msaaSampleCount = samples;
        params.renderWidth = renderWidth;
        params.renderHeight = renderHeight;
        params.use32BitColor = false;
        RecreateDisplaySurface(surface, params, 16, 8, steps);
    }
};

TEST_F(MetalSurfaceTest, RenderSizeOfTheScreenRendersIntoEachFramesDrawable)
{
    Recreate(0, -1, -1);
    const mtl::MetalLayer& layer = *surface.layer;
    EXPECT_FALSE(layer.presentsWithTransaction);
    EXPECT_TRUE(layer.drawsAsynchronously);
    EXPECT_FALSE(layer.framebufferOnly);
    EXPECT_EQ(layer.device, surface.device);
    EXPECT_EQ(layer.backgroundColor[3], 1.0f);
    EXPECT_EQ(layer.pixelFormat, mtl::kPixelFormatBGRA8Unorm) << "BGRA 8-bit even without 32-bit colour";
    EXPECT_EQ(surface.colorFormat, 80u);
    // With no target of its own the surface draws into the drawable, and that exists only once a
    // frame is acquired. This is why the colour record #1 starts out as a placeholder below.
    EXPECT_EQ(surface.targetColorTexture, nullptr);
    EXPECT_EQ(surface.targetAAColorTexture, nullptr);
    ASSERT_NE(surface.depthTexture, nullptr);
    EXPECT_EQ(surface.depthTexture->GetPixelFormat(), mtl::kPixelFormatDepth32Float);
    EXPECT_EQ(surface.stencilTexture->GetPixelFormat(), mtl::kPixelFormatStencil8);
    EXPECT_EQ(surface.depthTexture->GetWidth(), 16u);
    EXPECT_EQ(engine.Take(), (Calls{"CreateDisplayPlaceholderSurfaceMTL(new, color, 16x8 x1) -> #1",
                                    "CreateDisplayDepthSurfaceMTL(new, texture + texture, 16x8 x0) -> #2"}));

    AcquireFrameMTL(surface, engine);
    ASSERT_NE(surface.drawable, nullptr);
    // Acquiring fills the placeholder with the drawable's texture. The record keeps its number,
    // #1, so it still pairs with the depth record #2 made at creation.
    EXPECT_EQ(surface.systemColorTexture, surface.drawable->GetTexture());
    EXPECT_EQ(engine.Take(), (Calls{"CreateDisplayColorSurfaceMTL(#1, texture, 16x8 x0) -> #1",
                                    "SetBackBufferMTL(#1, #2)"}));
}

TEST_F(MetalSurfaceTest, MultisampleAtScreenSizeResolvesStraightIntoTheDrawable)
{
    Recreate(4, -1, -1);
    ASSERT_NE(surface.targetAAColorTexture, nullptr);
    EXPECT_EQ(surface.targetAAColorTexture->GetLabel(), "targetAAColorRT");
    EXPECT_EQ(surface.targetAAColorTexture->GetDescriptor().textureType, mtl::kTextureType2DMultisample);
    EXPECT_EQ(surface.targetAAColorTexture->GetDescriptor().sampleCount, 4u);
    EXPECT_EQ(surface.depthTexture->GetDescriptor().sampleCount, 4u);
    EXPECT_EQ(surface.targetColorTexture, nullptr);
    // The second pair of records is needed only when an offscreen target has to be drawn over the
    // drawable. Here the single pair already ends in the drawable, so both stay null.
    EXPECT_EQ(surface.systemColorBuffer, nullptr);
    EXPECT_EQ(surface.systemDepthBuffer, nullptr);
    engine.Take();

    AcquireFrameMTL(surface, engine);
    // The arrow names the texture that the samples resolve into, here the drawable's own. It
    // changes with each drawable, so this record can only be completed at acquire.
    EXPECT_EQ(engine.Take(), (Calls{"CreateDisplayColorSurfaceMTL(#1, targetAAColorRT -> texture, 16x8 x4) -> #1",
                                    "SetBackBufferMTL(#1, #2)"}));
    CountingRenderDelegate delegate;
    PreparePresentMTL(surface, engine, &delegate);
    EXPECT_TRUE(engine.Take().empty()) << "the colour record resolves by itself";
    // The delegate still hears of the resolve exactly once, even though the engine had nothing to
    // do.
    EXPECT_EQ(delegate.framesResolved, 1);
}

TEST_F(MetalSurfaceTest, OffscreenTargetIsResolvedAndDrawnOverTheDrawable)
{
    Recreate(4, 8, 4);
    ASSERT_NE(surface.targetColorTexture, nullptr);
    EXPECT_EQ(surface.targetColorTexture->GetLabel(), "targetColorRT");
    EXPECT_EQ(surface.targetColorTexture->GetWidth(), 8u);
    // Two pairs: #1 and #2 are the 8x4 target that the game draws into, #3 and #4 the 16x8 screen.
    // The screen pair remains placeholders until a drawable arrives.
    EXPECT_EQ(engine.Take(),
              (Calls{"CreateDisplayColorSurfaceMTL(new, targetAAColorRT -> targetColorRT, 8x4 x4) -> #1",
                     "CreateDisplayDepthSurfaceMTL(new, texture + texture, 8x4 x4) -> #2",
                     "CreateDisplayPlaceholderSurfaceMTL(new, color, 16x8 x1) -> #3",
                     "CreateDisplayPlaceholderSurfaceMTL(new, depth, 16x8 x1) -> #4"}));

    // A frame: its number, the drawable bound, the screenshot, the target drawn over the drawable,
    // the present on the device's command buffer, the commit that reports the frame complete.
    engine.commandBuffer = surface.commandQueue->MakeCommandBuffer();
    // A reference of its own, because the present takes the command buffer from the engine and the
    // test still has to wait on it and query it afterwards.
    const mtl::CommandBufferPtr commandBuffer = engine.commandBuffer;
    // The counter is global and carries on from test to test, so the expected number is worked out
    // from its current value: preparing the frame uses the next one.
    const uint32_t frameNumber = gMetalFrameCounter.load() + 1;
    PrepareFrameMTL(surface, engine);
    AcquireFrameMTL(surface, engine);
    surface.screenshotEnabled = 1;
    engine.screenshotPending = true;
    CountingRenderDelegate delegate;
    PreparePresentMTL(surface, engine, &delegate);
    PresentSurfaceMTL(surface, engine);
    // Copied before the release, which clears the surface's pointer. Without the copy there would
    // be nothing left to ask whether it was presented.
    const mtl::DrawablePtr drawable = surface.drawable;
    ReleaseFrameMTL(surface);
    EndFrameMTL(engine);
    // The frame's completion is logged when the command buffer completes, so the log must not be
    // read before this wait returns.
    commandBuffer->WaitUntilCompleted();
    const std::string frame = std::to_string(frameNumber);
    // The order matters: the screenshot comes while the 8x4 pair #1 and #2 is bound, and only then
    // do #3 and #4 take over for the blit that scales the target up to 16x8.
    EXPECT_EQ(engine.Take(), (Calls{"BeginFrameBackBufferMTL(#1, #2, " + frame + ")",
                                    "CreateDisplayColorSurfaceMTL(#3, texture, 16x8 x1) -> #3",
                                    "SetBackBufferMTL(#1, #2)",
                                    "SetRenderTargetsMTL(#1, #2)",
                                    "CaptureScreenshot",
                                    "SetBackBufferMTL(#3, #4)",
                                    "SetRenderTargetsMTL(#3, #4)",
                                    "BlitTargetToSystemMTL(targetColorRT 8x4 -> 16x8)",
                                    "TakeMetalCommandBuffer",
                                    "CompleteFrameMTL(" + frame + ")"}));
    EXPECT_EQ(delegate.framesResolved, 1);
    EXPECT_TRUE(commandBuffer->IsCommitted());
    EXPECT_TRUE(drawable->IsPresented());
    EXPECT_EQ(surface.drawable, nullptr);
    EXPECT_EQ(surface.systemColorTexture, nullptr);

    ReleaseDisplaySurface(surface, steps);
    // Both colour records go first, then both depth records, rather than pair by pair.
    EXPECT_EQ(engine.Take(), (Calls{"DestroyDisplaySurfaceMTL(#1)", "DestroyDisplaySurfaceMTL(#3)",
                                    "DestroyDisplaySurfaceMTL(#2)", "DestroyDisplaySurfaceMTL(#4)"}));
    EXPECT_EQ(surface.targetColorTexture, nullptr);
    EXPECT_EQ(surface.depthTexture, nullptr);
}

// Through the video texture cache the offscreen target is the cache's Metal texture over a pixel buffer
// of the target size, even at the screen's size; a plain recreation lets all three go.
TEST_F(MetalSurfaceTest, VideoTextureCacheTargetIsTheCachesTexture)
{
    CVTextureCacheEnvironment environment;
    environment.renderingAPI = 4;
    environment.metalDevice = surface.device;
    // Stays in force to the end of the test, so both recreations below run within it.
    const CVTextureCacheScope cacheScope(environment);

    RenderingSurfaceParams params;
    params.useCVTextureCache = true;
    RecreateDisplaySurface(surface, params, 16, 8, steps);
    ASSERT_NE(surface.cvTextureCache, nullptr);
    ASSERT_NE(surface.cvTextureCacheTexture, nullptr);
    ASSERT_NE(surface.cvPixelBuffer, nullptr);
    EXPECT_EQ(surface.cvPixelBuffer->GetWidth(), 16);
    ASSERT_NE(surface.targetColorTexture, nullptr);
    // The very same texture object, not a copy: what is rendered lands directly in the cache's
    // pixel buffer.
    EXPECT_EQ(surface.targetColorTexture, surface.cvTextureCacheTexture->GetMetalTexture());
    EXPECT_EQ(surface.targetColorTexture->GetLabel(), "targetColorRT");

    params.useCVTextureCache = false;
    RecreateDisplaySurface(surface, params, 16, 8, steps);
    EXPECT_EQ(surface.cvTextureCache, nullptr);
    EXPECT_EQ(surface.cvTextureCacheTexture, nullptr);
    EXPECT_EQ(surface.cvPixelBuffer, nullptr);
    EXPECT_EQ(surface.targetColorTexture, nullptr);
}

TEST_F(MetalSurfaceTest, FrameWithoutADrawablePresentsNothingForTheDisplay)
{
    Recreate(0, -1, -1);
    // Throws away the calls made at creation, so that the empty log below speaks for the acquire
    // and the present alone.
    engine.Take();
    // With none available the acquire gets no drawable. The frame must then leave the back buffer
    // unset, and the present must add nothing to the command buffer.
    surface.layer->drawablesAvailable = 0;
    engine.commandBuffer = surface.commandQueue->MakeCommandBuffer();
    const mtl::CommandBufferPtr commandBuffer = engine.commandBuffer;
    AcquireFrameMTL(surface, engine);
    PresentSurfaceMTL(surface, engine);
    EXPECT_TRUE(engine.Take().empty());
    EXPECT_TRUE(commandBuffer->GetPresentedDrawables().empty());
    ReleaseDisplaySurface(surface, steps);
}
}
