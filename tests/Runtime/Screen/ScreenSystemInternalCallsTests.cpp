/*
 * Calls the engine's screen and system info functions through their registered internal call names
 * and compares the results with the native state behind them. The fixture needs a running script
 * runtime and registers the calls before each test body.
 */
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using dorvan::InternalCall;

class ScreenSystemInternalCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs for each test, so the runtime is started only when this thread is not yet
        // attached to one.
        if (dorvan_thread_current() == nullptr)
            dorvan_start_runtime("DORVAN Root Domain");
        RegisterEngineInternalCalls();
        RegisterInternalCalls(kScreenSystemInternalCalls);
    }
};

InternalCall<int32_t()> s_Width("VornaEngine.Screen::get_width");
InternalCall<int32_t()> s_Height("VornaEngine.Screen::get_height");
InternalCall<float()> s_Dpi("VornaEngine.Screen::get_dpi");

TEST_F(ScreenSystemInternalCallsTest, ScreenSizeComesFromTheScreenManagerWhileThereIsOne)
{
    // With no screen manager the size reads as 0, so this test relies on none existing when it
    // starts.
    EXPECT_EQ(s_Width(), 0);
    EXPECT_EQ(s_Height(), 0);
    CreateScreenManager();
    GetScreenManager()->SetScreenSize(640.0f, 480.0f);
    EXPECT_EQ(s_Width(), 640);
    EXPECT_EQ(s_Height(), 480);
    EXPECT_EQ(s_Dpi(), GetScreenManager()->GetDPI());
    ReleaseScreenManager();
    EXPECT_EQ(s_Width(), 0);
}

TEST_F(ScreenSystemInternalCallsTest, SystemInfoReadsTheMachineAndTheGraphicsCaps)
{
    static InternalCall<int32_t()> s_Processors("VornaEngine.SystemInfo::get_processorCount");
    static InternalCall<ScriptingStringPtr()> s_DeviceVersion("VornaEngine.SystemInfo::get_graphicsDeviceVersion");
    static InternalCall<int32_t()> s_ShaderLevel("VornaEngine.SystemInfo::get_graphicsShaderLevel");
    EXPECT_EQ(s_Processors(), GetCpuCount());
    // The caps are global, so they are copied here and put back at the end; a failed EXPECT does
    // not stop the test, so the restore still runs.
    const GraphicsCaps saved = gGraphicsCaps;
    // The last two bytes are one non-ASCII character in UTF-8, which must survive the trip into a
    // script string and back.
    gGraphicsCaps.deviceVersionString = "OpenGL ES 2.0 \xC3\xA9";
    gGraphicsCaps.shaderLevel = 30;
    EXPECT_EQ(ScriptingStringToCpp(s_DeviceVersion()), "OpenGL ES 2.0 \xC3\xA9");
    EXPECT_EQ(s_ShaderLevel(), 30);
    gGraphicsCaps = saved;
}
}  // namespace
