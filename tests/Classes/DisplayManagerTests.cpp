/*
 * Takes a display manager through its life on headless screens: a screen connects, gets a surface,
 * is presented, changes resolution and goes away. The fixture hands the manager a layer for the
 * main screen and a callback that makes layers for the others, while a recording engine writes its
 * calls down as text. Take() returns the calls gathered since the last Take(), so a test empties
 * the list before the step it wants to look at. The free display functions work on
 * gDisplayManager, which a test must install for as long as it calls them.
 */
#include "Classes/Vorna/DisplayManager.h"

#include "Classes/Vorna/GlesHelper.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/HeadlessHost.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Screen/PendingPlatformEvents.h"
#include "Runtime/Screen/ScreenManagerIPhone.h"
#include "Runtime/Screen/ScreenState.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/RecordingShellEngine.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Calls = std::vector<std::string>;

std::unique_ptr<host::GLContext> MakeLayer(int width, int height)
{
    host::GLContextParams params;
    params.width = width;
    params.height = height;
    return host::CreateHeadlessGLContext(params, nullptr);
}

// Returns what was pending as "Class.method" strings in delivery order. Delivering also uses the
// events up, so a call that ignores the result serves to empty the queue.
std::vector<std::string> DeliverPlatformEvents()
{
    std::vector<std::string> delivered;
    DeliverPendingPlatformEvents([&](const char* className, const char* method) {
        delivered.push_back(std::string(className) + "." + method);
    });
    return delivered;
}

// A display manager on the headless host whose main screen shows a 16 x 8 off-screen layer; external
// screens get off-screen layers of their own size, made when the engine first asks for them.
class DisplayManagerTest : public testing::Test
{
protected:
    host::HeadlessHost host;
    host::ScreenList screens;
    // Copied while the fixture is constructed, before SetUp overwrites the process-wide value;
    // TearDown puts it back for later tests.
    DisplaySurfaceCapabilities savedCapabilities = gDisplaySurfaceCapabilities;
    std::unique_ptr<host::GLContext> mainLayer = MakeLayer(16, 8);
    RecordingShellEngine engine;
    std::vector<uint32_t> layersMade;
    // The manager works on the layer, the screen list and the engine above without owning them, so
    // it has to be destroyed before they are.
    std::unique_ptr<DisplayManager> manager;

    void SetUp() override
    {
        ASSERT_NE(mainLayer, nullptr);
        gDisplaySurfaceCapabilities = {true, true, true};
        // Events left over from earlier tests would otherwise show up in the exact list that a
        // test compares.
        DeliverPlatformEvents();
        // The 3 is the rendering API that comes back in the recorded "...ForAPI(3, ...)" calls.
        // The callback notes each screen's ID, which shows when a layer was made and that it was
        // made once.
        manager = std::make_unique<DisplayManager>(screens, engine, 3, mainLayer.get(), [this](const host::Screen& s) {
            layersMade.push_back(s.id);
            return MakeLayer(s.width, s.height);
        });
    }
    void TearDown() override
    {
        manager.reset();
        gDisplaySurfaceCapabilities = savedCapabilities;
    }
};

TEST_F(DisplayManagerTest, StartsWithTheMainScreenWhoseSurfaceIsMadeOnDemand)
{
    const uint32_t mainID = screens.GetMainScreen().id;
    EXPECT_EQ(manager->GetDisplayCount(), 1u);
    EXPECT_EQ(manager->GetDisplay(mainID), &manager->GetMainDisplay());
    EXPECT_EQ(manager->GetMainDisplay().GetLayer(), mainLayer.get());
    EXPECT_EQ(manager->GetMainDisplay().GetSurface(), nullptr);

    ScopedInstall<DisplayManager> install(gDisplayManager, manager.get());
    EXPECT_EQ(GetDisplayCount(), 1u);
    int width = 0;
    int height = 0;
    DisplayGetSurfaceExtents(mainID, &width, &height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    RenderSurfaceHandle color = nullptr;
    // A null depth pointer asks for the colour surface alone.
    GetDisplaySurfaceBuffers(mainID, &color, nullptr);
    EXPECT_EQ(RecordingShellEngine::Name(color), "#1");
    EXPECT_TRUE(layersMade.empty()) << "the main screen's layer is the one given";
    // The two queries together built the surface once: one colour record, one depth record and one
    // call that binds them.
    EXPECT_EQ(engine.Take(), (Calls{"CreateDisplayColorSurfaceForAPI(3, new, renderbuffer 16x8 x0) -> #1",
                                    "CreateDisplayDepthSurfaceForAPI(3, new, renderbuffer 16x8 x0) -> #2",
                                    "SetRenderTargetsForAPI(3, #1, #2)"}));
    // Preparing a frame only points the back buffer at the records that exist; nothing is created
    // again.
    manager->PrepareFrameRendering();
    EXPECT_EQ(engine.Take(), (Calls{"SetBackBufferForAPI(3, #1, #2)"}));
}

TEST_F(DisplayManagerTest, ExternalScreenConnectsRendersAndDisconnects)
{
    ScopedInstall<DisplayManager> install(gDisplayManager, manager.get());
    const uint32_t mainID = screens.GetMainScreen().id;
    // The manager hears of the new screen during Connect itself, so the count and the engine's
    // display list are already up to date on return. Only the script event waits until platform
    // events are delivered.
    const uint32_t externalID = screens.Connect(8, 4, 1.0f);
    EXPECT_EQ(manager->GetDisplayCount(), 2u);
    EXPECT_TRUE(IsDisplayAvailable(externalID));
    EXPECT_EQ(engine.Take(),
              (Calls{"RecreateDisplayList(" + std::to_string(mainID) + ", " + std::to_string(externalID) + ")"}));
    EXPECT_EQ(DeliverPlatformEvents(), (std::vector<std::string>{"Display.FireDisplaysUpdated"}));
    EXPECT_EQ(manager->GetDisplay(externalID)->GetSurface(), nullptr) << "made when the engine first asks";

    // Making a headless context leaves it current, so the main layer is made current first; the
    // check below then shows that the query put it back after making the external layer.
    ASSERT_TRUE(mainLayer->MakeCurrent());
    int width = 0;
    int height = 0;
    DisplayGetSurfaceExtents(externalID, &width, &height);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(layersMade, (std::vector<uint32_t>{externalID}));
    EXPECT_TRUE(mainLayer->IsCurrent()) << "the engine goes on rendering into the main display";
    engine.Take();

    // The frame: what the engine drew into the external display's buffer reaches its layer.
    DisplayConnection& external = *manager->GetDisplay(externalID);
    {
        // The guard switches to the external layer's context for this block and puts the previous
        // one back at its end.
        const EAGLContextSetCurrentGuard guard(external.GetLayer());
        glBindFramebuffer(GL_FRAMEBUFFER, external.GetSurfaceGLES()->systemFramebuffer);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    manager->Present(nullptr);
    {
        const EAGLContextSetCurrentGuard guard(external.GetLayer());
        uint8_t pixel[4] = {};
        // (7, 3) is the far corner of the 8 x 4 layer, so the picture has to reach the full extent
        // to pass.
        ASSERT_TRUE(external.GetLayer()->ReadPixels(7, 3, 1, 1, pixel));
        EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
    }

    // A resolution request for it takes effect after its next present.
    SetDisplayRenderingResolution(externalID, 4, 2);
    EXPECT_EQ(external.GetSurface()->targetWidth, 8u);
    manager->Present(nullptr);
    EXPECT_EQ(external.GetSurface()->targetWidth, 4u);
    EXPECT_EQ(external.GetSurface()->targetHeight, 2u);
    // Drops the calls caused by the resolution change, so that the next Take() holds only those of
    // the disconnect.
    engine.Take();

    // Cameras that render into it are pointed back at the back buffer before the surface goes.
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    GetDisplaySurfaceBuffers(externalID, &color, &depth);
    // The rebuild for the new resolution may have given the records other numbers, so their names
    // are read from the handles, and before the disconnect takes the surface down.
    const std::string records = RecordingShellEngine::Name(color) + ", " + RecordingShellEngine::Name(depth);
    ASSERT_TRUE(screens.Disconnect(externalID));
    const Calls calls = engine.Take();
    ASSERT_FALSE(calls.empty());
    // Only the first and the last call are fixed: cameras are reset before anything else happens,
    // and the engine gets the shortened list at the end. The calls between them are left open.
    EXPECT_EQ(calls.front(), "ResetCamerasForDisplay(" + records + ")");
    EXPECT_EQ(calls.back(), "RecreateDisplayList(" + std::to_string(mainID) + ")");
    EXPECT_EQ(manager->GetDisplayCount(), 1u);

    // The stale ID finds nothing, and never another display.
    DisplayGetSurfaceExtents(externalID, &width, &height);
    // The variables still held 8 and 4, and the two handles below still held the old surfaces, so
    // zeros and nulls prove that the functions overwrite their outputs for an unknown ID.
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    GetDisplaySurfaceBuffers(externalID, &color, &depth);
    EXPECT_EQ(color, nullptr);
    EXPECT_EQ(depth, nullptr);
    SetDisplayRenderingResolution(externalID, 2, 2);
    EXPECT_TRUE(engine.Take().empty());
    EXPECT_EQ(screens.Connect(8, 4, 1.0f), externalID + 1) << "IDs are not reused";
}

TEST_F(DisplayManagerTest, MainScreenResolutionGoesToTheScreenManager)
{
    ConsoleCapture console;
    // The screen state is shared by the whole process; this copy is written back at the end of the
    // test.
    const ScreenState saved = GetScreenState();
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer.
    ScopedInstall<ScreenManagerFactory> factory(gScreenManagerFactory,
                                                +[]() -> ScreenManager* { return new ScreenManagerIPhone(); });
    CreateScreenManager();
    manager->SetRenderingResolution(screens.GetMainScreen().id, 8, 4);
    EXPECT_TRUE(console.Contains("Requesting Resolution: 8x4\n"));
    // The request is the screen manager's own, which the player loop applies.
    EXPECT_TRUE(GetScreenManager()->ApplyPendingRequests());
    // The first call used the request up, so a second one finds nothing to apply.
    EXPECT_FALSE(GetScreenManager()->ApplyPendingRequests());
    ReleaseScreenManager();
    // The surface is reported as 16 x 8 again, yet the target size stays at the requested 8 x 4:
    // the request lives in the screen state and not in the display's surface.
    GetScreenState().UpdateSurfaceSize(16, 8, 3);
    int width = 0;
    int height = 0;
    GetScreenState().GetTargetRenderSize(&width, &height);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(manager->GetMainDisplay().GetSurface()->targetWidth, 16u) << "the main view applies it";
    GetScreenState() = saved;
}

// No manager is installed here. The outputs start at -1 and at a non-null handle, so the zeros and
// the null must have been written by the functions, and the resolution request must simply return.
TEST(DisplayFunctions, WithoutADisplayManagerAnswerNothing)
{
    int width = -1;
    int height = -1;
    DisplayGetSurfaceExtents(1, &width, &height);
    RenderSurfaceHandle color = reinterpret_cast<RenderSurfaceHandle>(1);
    GetDisplaySurfaceBuffers(1, &color, nullptr);
    SetDisplayRenderingResolution(1, 4, 4);
    EXPECT_EQ(GetDisplayCount(), 0u);
    EXPECT_FALSE(IsDisplayAvailable(1));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(color, nullptr);
}
}
