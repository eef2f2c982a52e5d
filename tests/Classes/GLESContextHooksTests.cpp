/*
 * Lets a second thread take over the main display's GL context through the thread hooks, draw with
 * it and give it back, then reads the result on the first thread. The hooks take no arguments and
 * find the context through gDisplayManager, so a manager must be installed before the thread
 * starts.
 */
#include "Classes/Vorna/GLESContextHooks.h"

#include "Classes/Vorna/DisplayManager.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/Screens.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/RecordingShellEngine.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(GLESContextHooks, RenderThreadBindsTheMainDisplaysContextAndReleasesIt)
{
    host::GLContextParams params;
    params.width = 2;
    params.height = 2;
    std::unique_ptr<host::GLContext> mainLayer = host::CreateHeadlessGLContext(params, nullptr);
    ASSERT_NE(mainLayer, nullptr);
    host::ScreenList screens;
    RecordingShellEngine engine;
    DisplayManager manager(screens, engine, 3, mainLayer.get(), nullptr);
    ScopedInstall<DisplayManager> install(gDisplayManager, &manager);

    // A context can be current on only one thread at a time, so this thread lets go first.
    mainLayer->ReleaseCurrent();
    bool currentOnRenderThread = false;
    bool releasedOnRenderThread = false;
    bool clearWorked = false;
    // Which context is current is a per-thread matter, so the answers are noted inside the thread
    // and checked after the join.
    std::thread renderThread([&] {
        GLESAcquireContextForThread();
        currentOnRenderThread = mainLayer->IsCurrent();
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        clearWorked = glGetError() == GL_NO_ERROR;
        GLESReleaseContextForThread();
        releasedOnRenderThread = host::GLContext::GetCurrent() == nullptr;
    });
    renderThread.join();
    EXPECT_TRUE(currentOnRenderThread);
    EXPECT_TRUE(clearWorked);
    EXPECT_TRUE(releasedOnRenderThread);

    // This works only because the render thread released the context.
    ASSERT_TRUE(mainLayer->MakeCurrent());
    uint8_t pixel[4] = {};
    ASSERT_TRUE(mainLayer->ReadPixels(1, 1, 1, 1, pixel));
    EXPECT_EQ(pixel[2], 255) << "what the render thread drew";

    bool reset = true;
    EXPECT_TRUE(PlatformCheckGfxDeviceReset(&reset));
    EXPECT_FALSE(reset);
    EXPECT_TRUE(PlatformIsGfxDeviceValid());
}
}
