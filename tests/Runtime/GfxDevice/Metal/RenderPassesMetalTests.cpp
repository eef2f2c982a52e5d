/*
 * Drives the render pass state through target changes, clears and pass ends, then inspects the
 * recorded commands instead of any pixels. Setting targets only selects them; a pass descriptor
 * appears in the recording once a clear or EnsureRenderPass begins the pass. Each test therefore
 * opens a command buffer first, sets targets, begins a pass and reads back its descriptor. The
 * fixture supplies the device, the queue and the surfaces.
 */
#include "Runtime/GfxDevice/Metal/RenderPassesMetal.h"

#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class RenderPassesMetalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = std::make_shared<mtl::Device>(false);
        SetMetalProgramDevice(device);
        passes.SetCommandQueue(device->NewCommandQueue());
    }
    void TearDown() override
    {
        // The fixture owns every surface its helpers create, so tests never destroy one
        // themselves. They are destroyed while the program device is still installed.
        for (RenderSurfaceMetal* surface : surfaces)
            DestroyRenderSurfaceMetal(surface);
        SetMetalProgramDevice(nullptr);
    }
    // Makes a square surface and registers it for TearDown. With more than one sample it also gets
    // a resolve texture, which the multisample test relies on.
    RenderSurfaceMetal* Colour(int samples, uint32_t flags = 0, int size = 8)
    {
        surfaces.push_back(CreateRenderColorSurfaceMetal(7, 0, 2, flags, {uint32_t(size), uint32_t(size), samples, 0}));
        return surfaces.back();
    }
    RenderSurfaceMetal* Depth(int samples)
    {
        surfaces.push_back(CreateRenderDepthSurfaceMetal(2, 0, 2, 0, {8, 8, samples, 0}));
        return surfaces.back();
    }
    // The descriptors of the passes begun so far, from the recording.
    std::vector<mtl::RenderPassDescriptor> Passes() const
    {
        std::vector<mtl::RenderPassDescriptor> result;
        for (const mtl::Command& command : passes.GetCurrentCommandBuffer()->GetCommands())
            if (command.kind == mtl::Command::kBeginRenderPass)
                result.push_back(*command.pass);
        return result;
    }

    mtl::DevicePtr device;
    RenderPassesMetal passes;
    std::vector<RenderSurfaceMetal*> surfaces;
};

TEST_F(RenderPassesMetalTest, LoadAndStoreActionsFollowClearsAndSurfaceFlags)
{
    RenderSurfaceMetal* colour = Colour(1);
    RenderSurfaceMetal* depth = Depth(1);
    passes.EnsureCommandBuffer();
    ASSERT_TRUE(passes.SetRenderTargets(1, &colour, depth, 0, 0));
    // Setting identical targets again reports false because nothing changed.
    EXPECT_FALSE(passes.SetRenderTargets(1, &colour, depth, 0, 0));
    // A clear before drawing is made by load actions; a second one must draw.
    const float red[4] = {1, 0, 0, 1};
    EXPECT_TRUE(passes.Clear(RenderPassesMetal::kClearColor, red, 0, 1.0f));
    EXPECT_FALSE(passes.Clear(RenderPassesMetal::kClearColor, red, 0, 1.0f));
    std::vector<mtl::RenderPassDescriptor> begun = Passes();
    // The refused second clear did not begin another pass.
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0].colorAttachments[0].loadAction, mtl::kLoadActionClear);
    EXPECT_EQ(begun[0].colorAttachments[0].clearColor[0], 1.0);
    EXPECT_EQ(begun[0].colorAttachments[0].storeAction, mtl::kStoreActionStore);
    // Only colour was asked to be cleared, so depth keeps its contents by loading them.
    EXPECT_EQ(begun[0].depthAttachment.loadAction, mtl::kLoadActionLoad);
    EXPECT_EQ(begun[0].stencilAttachment.texture, depth->secondTexture);
    EXPECT_EQ(begun[0].stencilAttachment.storeAction, mtl::kStoreActionStore);

    // Ending the pass; the same targets again start a pass that loads what was drawn.
    passes.EndBlitAndGenerateMips();
    EXPECT_EQ(passes.GetState(), RenderPassesMetal::kEnded);
    // Ending the pass forgets the match with the previous targets, so the same call that returned
    // false above now returns true.
    ASSERT_TRUE(passes.SetRenderTargets(1, &colour, depth, 0, 0));
    // The back buffer's way: contents discarded, depth cleared.
    colour->loadFlag = 2;
    depth->loadFlag = 2;
    depth->storeFlag = 1;
    passes.Clear(RenderPassesMetal::kClearDepth, red, 0, 0.5f);
    begun = Passes();
    ASSERT_EQ(begun.size(), 2u);
    EXPECT_EQ(begun[1].colorAttachments[0].loadAction, mtl::kLoadActionDontCare);
    EXPECT_EQ(begun[1].depthAttachment.loadAction, mtl::kLoadActionClear);
    EXPECT_EQ(begun[1].depthAttachment.clearDepth, 0.5);
    EXPECT_EQ(begun[1].depthAttachment.storeAction, mtl::kStoreActionDontCare);
    // The clear asked for depth alone, so stencil follows the depth surface's load flag of 2 and
    // is discarded.
    EXPECT_EQ(begun[1].stencilAttachment.loadAction, mtl::kLoadActionDontCare);
    // The flags are used up by the pass that reads them. If they stayed set, the next pass on
    // these surfaces would discard contents again.
    EXPECT_EQ(colour->loadFlag, 0);
    EXPECT_EQ(depth->storeFlag, 0);
    passes.EndBlitAndGenerateMips();
    ASSERT_TRUE(passes.SetRenderTargets(1, &colour, depth, 0, 0));
    passes.EnsureRenderPass();
    // With the flags back at 0 and no clear pending, the third pass loads. This must be read
    // before the command buffer is taken below.
    EXPECT_EQ(Passes()[2].colorAttachments[0].loadAction, mtl::kLoadActionLoad);
    EXPECT_NE(passes.TakeCommandBuffer(), nullptr);
    // Taking hands the buffer over, leaving none current until another is ensured.
    EXPECT_EQ(passes.TakeCommandBuffer(), nullptr);
}

TEST_F(RenderPassesMetalTest, MultisampleResolveMipmapsFacesAndScissor)
{
    RenderSurfaceMetal* colour = Colour(4);
    RenderSurfaceMetal* depth = Depth(4);
    colour->storeFlag = 1;
    passes.EnsureCommandBuffer();
    passes.SetRenderTargets(1, &colour, depth, 0, 0);
    passes.EnsureRenderPass();
    const mtl::RenderPassDescriptor multisampled = Passes()[0];
    EXPECT_EQ(multisampled.colorAttachments[0].storeAction, mtl::kStoreActionMultisampleResolve);
    EXPECT_EQ(multisampled.colorAttachments[0].resolveTexture, colour->secondTexture);
    // The multisampled depth is dropped although its store flag was never set, unlike the
    // single-sampled depth in the test above.
    EXPECT_EQ(multisampled.depthAttachment.storeAction, mtl::kStoreActionDontCare);

    // Automatic mipmaps of the first colour surface are generated when its pass ends.
    RenderSurfaceMetal* mipmapped = Colour(1, RenderSurfaceMetal::kMipmaps | RenderSurfaceMetal::kAutoMipmaps, 256);
    RenderSurfaceMetal* plain = Colour(1, RenderSurfaceMetal::kMipmaps, 256);
    RenderSurfaceMetal* both[2] = {mipmapped, plain};
    // Level 2 of a 256 wide surface is 256 >> 2 = 64 wide, and face 9 is clamped to 5, the last
    // cube face.
    passes.SetRenderTargets(2, both, nullptr, 2, 9);
    EXPECT_EQ(passes.GetActiveSet().face, 5);
    EXPECT_EQ(passes.GetViewport().width, 64);
    passes.EnsureRenderPass();
    EXPECT_EQ(Passes().back().colorAttachments[0].slice, 5u);
    EXPECT_EQ(Passes().back().colorAttachments[0].level, 2u);
    passes.ResetScissorRect();
    EXPECT_EQ(passes.GetScissor().width, 256);
    passes.EndBlitAndGenerateMips();
    size_t mipmaps = 0;
    for (const mtl::Command& command : passes.GetCurrentCommandBuffer()->GetCommands())
        if (command.kind == mtl::Command::kGenerateMipmaps)
        {
            ++mipmaps;
            // The plain surface has a mip chain but lacks the automatic flag, so the one generate
            // command must name the first surface.
            EXPECT_EQ(command.texture, mipmapped->texture);
        }
    EXPECT_EQ(mipmaps, 1u);
    // A negative face is clamped to 0, the other end of the range.
    passes.SetRenderTargets(1, &colour, nullptr, 0, -1);
    EXPECT_EQ(passes.GetActiveSet().face, 0);

    // Completion is recorded from any thread.
    passes.CompleteFrame(7);
    EXPECT_EQ(passes.GetCompletedFrame(), 7);
}
} // namespace
