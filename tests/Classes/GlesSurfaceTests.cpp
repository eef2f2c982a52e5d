#include "Classes/Vorna/GlesHelper.h"

#include "tests/Classes/CountingRenderDelegate.h"
#include "tests/Classes/CVTextureCacheScope.h"
#include "Classes/Vorna/PlayerShellEngine.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/GLContext.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/RecordingShellEngine.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kScreenWidth = 16;
constexpr int kScreenHeight = 8;

using Pixels = std::vector<uint8_t>;
using Calls = std::vector<std::string>;

std::unique_ptr<host::GLContext> MakeContext(host::GLESVersion version, int width, int height)
{
    host::GLContextParams params;
    params.version = version;
    params.width = width;
    params.height = height;
    return host::CreateHeadlessGLContext(params, nullptr);
}

// A display surface on an off-screen layer of kScreenWidth x kScreenHeight pixels, whose context is the
// layer's own, built with the player's engine (real GL names and framebuffers) or with the recording one.
class GlesSurfaceTest : public testing::Test
{
protected:
    DisplaySurfaceCapabilities savedCapabilities = gDisplaySurfaceCapabilities;
    std::unique_ptr<host::GLContext> layer;
    host::VirtualClock clock;
    PlayerShellEngine playerEngine{clock, nullptr, {}, [] {}};
    RecordingShellEngine recordingEngine;
    VornaDisplaySurfaceGLES surface;

    void Open(host::GLESVersion version)
    {
        layer = MakeContext(version, kScreenWidth, kScreenHeight);
        ASSERT_NE(layer, nullptr);
        const int api = version == host::GLESVersion::kGLES3 ? 3 : 2;
        InitRenderingGLES(api, &host::CurrentGLHasExtension);
        surface.api = api;
        surface.layer = layer.get();
        surface.context = layer.get();
    }
    void SetUp() override { Open(host::GLESVersion::kGLES3); }
    void TearDown() override
    {
        if (layer != nullptr)
        {
            GlesSurfaceSteps steps(playerEngine);
            ReleaseDisplaySurface(surface, steps);
        }
        gDisplaySurfaceCapabilities = savedCapabilities;
    }

    void Recreate(DisplaySurfaceEngine& engine, const RenderingSurfaceParams& params)
    {
        GlesSurfaceSteps steps(engine);
        RecreateDisplaySurface(surface, params, kScreenWidth, kScreenHeight, steps);
    }

    // Draws the engine's frame into its back buffer: the left half red, the right half blue, and one
    // green pixel at (x, y) of the target.
    void DrawFrame(int greenX, int greenY)
    {
        PrepareFrameGLES(surface, playerEngine);
        const int width = static_cast<int>(surface.targetWidth);
        const int height = static_cast<int>(surface.targetHeight);
        glEnable(GL_SCISSOR_TEST);
        const struct
        {
            int x, y, width, height;
            float r, g, b;
        } fills[] = {{0, 0, width / 2, height, 1, 0, 0}, {width / 2, 0, width - width / 2, height, 0, 0, 1},
                     {greenX, greenY, 1, 1, 0, 1, 0}};
        for (const auto& fill : fills)
        {
            glScissor(fill.x, fill.y, fill.width, fill.height);
            glClearColor(fill.r, fill.g, fill.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
    }

    // What the layer shows after the frame's present.
    Pixels PresentAndReadLayer(RenderPluginDelegate* delegate = nullptr)
    {
        PreparePresentGLES(surface, playerEngine, delegate);
        PresentSurfaceGLES(surface);
        Pixels pixels(kScreenWidth * kScreenHeight * 4);
        EXPECT_TRUE(layer->ReadPixels(0, 0, kScreenWidth, kScreenHeight, pixels.data()));
        return pixels;
    }

    // The frame of DrawFrame as the screen shows it, the target scaled by whole factors.
    static Pixels ExpectedScreen(int greenX, int greenY, int scale)
    {
        Pixels pixels;
        for (int y = 0; y < kScreenHeight; ++y)
        {
            for (int x = 0; x < kScreenWidth; ++x)
            {
                const bool green = x / scale == greenX && y / scale == greenY;
                const bool left = x < kScreenWidth / 2;
                pixels.insert(pixels.end(), {uint8_t(!green && left ? 255 : 0), uint8_t(green ? 255 : 0),
                                             uint8_t(!green && !left ? 255 : 0), 255});
            }
        }
        return pixels;
    }
};

TEST_F(GlesSurfaceTest, RenderSizeOfTheScreenRendersIntoTheLayerBuffer)
{
    Recreate(playerEngine, RenderingSurfaceParams());
    EXPECT_NE(surface.systemFramebuffer, 0u);
    EXPECT_NE(surface.systemColorRenderbuffer, 0u);
    EXPECT_NE(surface.depthRenderbuffer, 0u);
    EXPECT_EQ(surface.targetFramebuffer, 0u);
    EXPECT_EQ(surface.targetColorTexture, 0u);
    EXPECT_EQ(surface.msaaFramebuffer, 0u);
    EXPECT_EQ(surface.systemColorBuffer, nullptr);
    EXPECT_EQ(surface.systemDepthBuffer, nullptr);
    EXPECT_EQ(surface.colorFormat, static_cast<uint32_t>(GL_RGBA8));
    EXPECT_EQ(surface.depthFormat, static_cast<uint32_t>(GL_DEPTH24_STENCIL8));
    glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFramebuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    DrawFrame(3, 5);
    CountingRenderDelegate delegate;
    EXPECT_EQ(PresentAndReadLayer(&delegate), ExpectedScreen(3, 5, 1));
    EXPECT_EQ(delegate.framesResolved, 1);
}

// At the screen's size the displayed buffer has the layer's own storage where the format allows it, so
// the engine draws straight into the presented image; a 16-bit buffer on the 32-bit layer keeps storage
// of its own, which the present copies into the layer. Either way the present shows the frame.
TEST_F(GlesSurfaceTest, DisplayedBufferIsTheLayersImageWhenTheFormatAllowsElseThePresentCopiesIt)
{
    for (bool use32BitColor : {true, false})
    {
        SCOPED_TRACE(use32BitColor);
        // The colour depth alone does not rebuild the layer buffers: each case starts without any.
        GlesSurfaceSteps steps(playerEngine);
        ReleaseDisplaySurface(surface, steps);
        RenderingSurfaceParams params;
        params.use32BitColor = use32BitColor;
        Recreate(playerEngine, params);
        EXPECT_EQ(surface.systemColorIsLayer, use32BitColor);
        DrawFrame(6, 1);
        Pixels before(kScreenWidth * kScreenHeight * 4);
        ASSERT_TRUE(layer->ReadPixels(0, 0, kScreenWidth, kScreenHeight, before.data()));
        EXPECT_EQ(before == ExpectedScreen(6, 1, 1), use32BitColor) << "the layer shows the frame before its present";
        EXPECT_EQ(PresentAndReadLayer(), ExpectedScreen(6, 1, 1));
        // The next frame starts from another picture, so that the copy's result cannot be left over.
        glBindFramebuffer(GL_FRAMEBUFFER, layer->GetDefaultFramebuffer());
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

TEST_F(GlesSurfaceTest, MultisampledFrameIsResolvedAndPresented)
{
    RenderingSurfaceParams params;
    params.msaaSampleCount = 4;
    Recreate(playerEngine, params);
    ASSERT_EQ(surface.msaaSamples, 4);
    EXPECT_NE(surface.msaaFramebuffer, 0u);
    EXPECT_NE(surface.msaaColorRenderbuffer, 0u);
    EXPECT_EQ(surface.targetFramebuffer, 0u);
    EXPECT_NE(surface.systemColorBuffer, nullptr);
    EXPECT_NE(surface.systemDepthBuffer, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, surface.msaaFramebuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    ConsoleCapture console;
    DrawFrame(10, 2);
    EXPECT_EQ(PresentAndReadLayer(), ExpectedScreen(10, 2, 1));
    EXPECT_FALSE(console.Contains("OpenGLES error")) << console.Text();
}

TEST_F(GlesSurfaceTest, OffscreenTargetOfHalfTheSizeIsDrawnOverTheScreen)
{
    RenderingSurfaceParams params;
    params.renderWidth = kScreenWidth / 2;
    params.renderHeight = kScreenHeight / 2;
    for (int samples : {0, 4})
    {
        SCOPED_TRACE(samples);
        params.msaaSampleCount = samples;
        Recreate(playerEngine, params);
        EXPECT_NE(surface.targetFramebuffer, 0u);
        EXPECT_NE(surface.targetColorTexture, 0u);
        EXPECT_EQ(surface.msaaFramebuffer != 0, samples > 1);
        EXPECT_NE(surface.systemColorBuffer, nullptr);

        // The green pixel covers 2 x 2 screen pixels; the blit's filtering blends it with its
        // neighbours, so only the halves are compared away from the edges between colours.
        DrawFrame(1, 1);
        const Pixels screen = PresentAndReadLayer();
        auto at = [&](int x, int y) {
            const uint8_t* p = &screen[(y * kScreenWidth + x) * 4];
            return Pixels(p, p + 4);
        };
        EXPECT_EQ(at(0, 7), (Pixels{255, 0, 0, 255}));
        EXPECT_EQ(at(15, 0), (Pixels{0, 0, 255, 255}));
        EXPECT_EQ(at(12, 6), (Pixels{0, 0, 255, 255}));
        EXPECT_GT(at(3, 3)[1], 100) << "the green pixel of the target";
    }
}

// Asked for through the video texture cache, the offscreen target is the cache's texture over a pixel
// buffer of the target size, even at the screen's size, and the frame still reaches the screen through
// it; without the cache it goes again, cache, texture and pixel buffer together.
TEST_F(GlesSurfaceTest, VideoTextureCacheTargetIsTheCachesTextureOverAPixelBuffer)
{
    CVTextureCacheEnvironment environment;
    environment.renderingAPI = 3;
    environment.mainDisplayContext = layer.get();
    const CVTextureCacheScope cacheScope(environment);

    RenderingSurfaceParams params;
    params.useCVTextureCache = true;
    Recreate(playerEngine, params);
    ASSERT_NE(surface.cvTextureCache, nullptr);
    ASSERT_NE(surface.cvTextureCacheTexture, nullptr);
    ASSERT_NE(surface.cvPixelBuffer, nullptr);
    EXPECT_EQ(surface.cvPixelBuffer->GetWidth(), kScreenWidth);
    EXPECT_EQ(surface.cvPixelBuffer->GetHeight(), kScreenHeight);
    EXPECT_EQ(surface.targetColorTexture, surface.cvTextureCacheTexture->GetGLName());
    EXPECT_NE(surface.targetFramebuffer, 0u);
    ConsoleCapture console;
    DrawFrame(3, 2);
    EXPECT_EQ(PresentAndReadLayer(), ExpectedScreen(3, 2, 1));
    EXPECT_FALSE(console.Contains("OpenGLES error")) << console.Text();

    params.useCVTextureCache = false;
    Recreate(playerEngine, params);
    EXPECT_EQ(surface.cvTextureCache, nullptr);
    EXPECT_EQ(surface.cvTextureCacheTexture, nullptr);
    EXPECT_EQ(surface.cvPixelBuffer, nullptr);
    EXPECT_EQ(surface.targetColorTexture, 0u);
    EXPECT_EQ(surface.targetFramebuffer, 0u);
}

// A GL error is printed on the console, with the source file and line of the call, and is not an
// error report.
TEST_F(GlesSurfaceTest, GLErrorsArePrintedOnTheConsole)
{
    ConsoleCapture console;
    glEnable(0xFFFF);
    CheckGLESError("Classes/Vorna/Example.cpp", 42);
    EXPECT_TRUE(console.Contains("OpenGLES error 0x0500 in Classes/Vorna/Example.cpp:42\n")) << console.Text();
    EXPECT_FALSE(console.HasReport("OpenGLES error 0x0500 in Classes/Vorna/Example.cpp:42"));
    CheckGLESError("Classes/Vorna/Example.cpp", 43);
    EXPECT_FALSE(console.Contains("Example.cpp:43")) << "no error, nothing printed";
}

TEST_F(GlesSurfaceTest, ChangingOnlyTheDepthPrecisionRebuildsTheDepthBufferAndLeavesTheEngineRecords)
{
    Recreate(recordingEngine, RenderingSurfaceParams());
    EXPECT_EQ(recordingEngine.Take(),
              (Calls{"CreateDisplayColorSurfaceForAPI(3, new, renderbuffer 16x8 x0) -> #1",
                     "CreateDisplayDepthSurfaceForAPI(3, new, renderbuffer 16x8 x0) -> #2",
                     "SetRenderTargetsForAPI(3, #1, #2)"}));
    const uint32_t oldDepth = surface.depthRenderbuffer;
    const uint32_t colorBuffer = surface.systemColorRenderbuffer;

    RenderingSurfaceParams params;
    params.use24BitDepth = false;
    Recreate(recordingEngine, params);
    EXPECT_EQ(surface.depthFormat, static_cast<uint32_t>(GL_DEPTH_COMPONENT16));
    EXPECT_NE(surface.depthRenderbuffer, 0u);
    EXPECT_EQ(surface.systemColorRenderbuffer, colorBuffer) << "the layer buffers stay";
    EXPECT_FALSE(surface.depthRenderbuffer != oldDepth && glIsRenderbuffer(oldDepth)) << "the old one is deleted";
    EXPECT_EQ(recordingEngine.Take(), Calls{}) << "the engine's records stay as they are";

    GlesSurfaceSteps steps(recordingEngine);
    ReleaseDisplaySurface(surface, steps);
    EXPECT_EQ(recordingEngine.Take(),
              (Calls{"DestroyDisplayColorSurfaceForAPI(3, #1)", "DestroyDisplayDepthSurfaceForAPI(3, #2)"}));
    for (uint32_t name : {surface.systemFramebuffer, surface.systemColorRenderbuffer, surface.depthRenderbuffer})
        EXPECT_EQ(name, 0u);
}

TEST_F(GlesSurfaceTest, PresentPreparationOrderWithOffscreenTargetAndScreenshot)
{
    RenderingSurfaceParams params;
    params.renderWidth = 8;
    Recreate(recordingEngine, params);
    recordingEngine.Take();
    surface.screenshotEnabled = 1;
    recordingEngine.screenshotPending = true;
    CountingRenderDelegate delegate;
    PreparePresentGLES(surface, recordingEngine, &delegate);
    EXPECT_EQ(recordingEngine.Take(),
              (Calls{"CaptureScreenshot", "SetBackBufferForAPI(3, #3, #4)", "BlitTargetToSystemGLES(8x8 -> 16x8)"}));
    EXPECT_EQ(delegate.framesResolved, 1);

    // Without a pending screenshot nothing is captured.
    PreparePresentGLES(surface, recordingEngine, nullptr);
    EXPECT_EQ(recordingEngine.Take(),
              (Calls{"SetBackBufferForAPI(3, #3, #4)", "BlitTargetToSystemGLES(8x8 -> 16x8)"}));
    GlesSurfaceSteps steps(recordingEngine);
    ReleaseDisplaySurface(surface, steps);
}

TEST_F(GlesSurfaceTest, StepsRunInTheSurfacesContextAndPutBackTheCurrentOne)
{
    std::unique_ptr<host::GLContext> other = MakeContext(host::GLESVersion::kGLES3, 4, 4);
    ASSERT_TRUE(other->IsCurrent());
    Recreate(playerEngine, RenderingSurfaceParams());
    EXPECT_TRUE(other->IsCurrent());
    ASSERT_TRUE(layer->MakeCurrent());
    EXPECT_TRUE(glIsFramebuffer(surface.systemFramebuffer));
    layer->ReleaseCurrent();
    {
        const EAGLContextSetCurrentGuard guard(other.get());
        EXPECT_TRUE(other->IsCurrent());
    }
    EXPECT_EQ(host::GLContext::GetCurrent(), nullptr) << "no context was current before";
}

TEST_F(GlesSurfaceTest, CapabilitiesOfOpenGLES2FollowItsExtensions)
{
    const std::vector<std::string> offered = {"GL_OES_packed_depth_stencil"};
    InitRenderingGLES(2, [&](const char* name) { return std::find(offered.begin(), offered.end(), name) != offered.end(); });
    EXPECT_FALSE(gDisplaySurfaceCapabilities.discardSupported);
    EXPECT_FALSE(gDisplaySurfaceCapabilities.msaaSupported);
    EXPECT_TRUE(gDisplaySurfaceCapabilities.packedDepthStencilSupported);
    InitRenderingGLES(3, [](const char*) { return false; });
    EXPECT_TRUE(gDisplaySurfaceCapabilities.discardSupported);
    EXPECT_TRUE(gDisplaySurfaceCapabilities.msaaSupported);
    EXPECT_TRUE(gDisplaySurfaceCapabilities.packedDepthStencilSupported);
}

// Mesa offers no APPLE multisample extension: an OpenGL ES 2 surface asked for samples gets none, and
// with 24-bit depth but no packed depth-stencil the depth is 24-bit without a stencil attachment.
TEST_F(GlesSurfaceTest, OpenGLES2WithoutMultisampleOrPackedDepth)
{
    layer.reset();
    Open(host::GLESVersion::kGLES2);
    ASSERT_FALSE(gDisplaySurfaceCapabilities.msaaSupported);
    gDisplaySurfaceCapabilities.packedDepthStencilSupported = false;
    RenderingSurfaceParams params;
    params.msaaSampleCount = 4;
    Recreate(playerEngine, params);
    EXPECT_EQ(surface.msaaSamples, 0);
    EXPECT_EQ(surface.msaaFramebuffer, 0u);
    EXPECT_EQ(surface.depthFormat, static_cast<uint32_t>(GL_DEPTH_COMPONENT24));
    glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFramebuffer);
    GLint stencilType = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &stencilType);
    EXPECT_EQ(stencilType, GL_NONE);
    DrawFrame(0, 0);
    EXPECT_EQ(PresentAndReadLayer(), ExpectedScreen(0, 0, 1));
}
}
