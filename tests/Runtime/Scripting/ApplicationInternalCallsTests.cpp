/*
 * Calls the application and quality-settings internal calls the way managed code would, through
 * typed handles bound by name, and compares the answers with the native functions behind them. The
 * fixture registers the engine's calls on top of the script test setup and supplies a quit flag of
 * its own. A test therefore goes from the managed name to the native call and then checks native
 * state, such as the quit flag or the reported lines.
 */
#include "Runtime/Core/Files/DataFolders.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Scripting/ApplicationInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"

#include <string>

namespace
{
using dorvan::InternalCall;

class ApplicationInternalCallsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        RegisterEngineInternalCalls();
    }
    void TearDown() override
    {
        // The flag is a function-local static and outlives the fixture, so a quit requested by one
        // test would still be set in the next. Members are destroyed after TearDown, so the hook
        // is still in place here.
        SetQuitRequested(false);
        ScriptBehaviourTest::TearDown();
    }

    // The input manager's quit flag, which this program does not link.
    static bool* QuitFlag()
    {
        static bool flag = false;
        return &flag;
    }
    ScopedInstall<QuitRequestFlagFunction> m_QuitFlag{gQuitRequestFlag, &QuitFlag};
};

TEST_F(ApplicationInternalCallsTest, AnswersAboutThePlayer)
{
    static InternalCall<int32_t()> s_IsEditor("VornaEngine.Application::get_isEditor");
    static InternalCall<int32_t()> s_Platform("VornaEngine.Application::get_platform");
    static InternalCall<ScriptingStringPtr()> s_DataPath("VornaEngine.Application::get_dataPath");
    static InternalCall<ScriptingStringPtr()> s_PersistentDataPath("VornaEngine.Application::get_persistentDataPath");
    static InternalCall<int32_t()> s_RequestMode("VornaEngine.Application::GetUserAuthorizationRequestMode_Internal");
    static InternalCall<void(int32_t, int32_t)> s_Reply("VornaEngine.Application::ReplyToUserAuthorizationRequest");
    static InternalCall<int32_t()> s_ColorSpace("VornaEngine.QualitySettings::get_activeColorSpace");
    static InternalCall<void()> s_Quit("VornaEngine.Application::Quit");

    EXPECT_EQ(s_IsEditor(), 0);
    EXPECT_EQ(s_Platform(), 8);
    // Managed strings are converted first, because comparing the pointers would compare object
    // identity and not the text.
    EXPECT_EQ(ScriptingStringToCpp(s_DataPath()), GetDataPath());
    EXPECT_EQ(ScriptingStringToCpp(s_PersistentDataPath()), GetPersistentDataPath());
    s_Reply(1, 0);
    EXPECT_EQ(s_RequestMode(), 0);
    EXPECT_EQ(s_ColorSpace(), 0);  // no player settings: gamma

    // Checked before the call as well, so that the true below can only come from Quit.
    EXPECT_FALSE(IsQuitRequested());
    s_Quit();
    EXPECT_TRUE(IsQuitRequested());
}

TEST_F(ApplicationInternalCallsTest, LoadingALevelOutsideTheBuildGivesNull)
{
    static InternalCall<ScriptingObjectPtr(ScriptingStringPtr, int32_t, int32_t, int32_t)> s_LoadLevelAsync(
        "VornaEngine.Application::LoadLevelAsync");
    EXPECT_EQ(s_LoadLevelAsync(dorvan::NewStringUtf8("Pasture"), -1, 0, 0), nullptr);
    EXPECT_EQ(Reports().LinesContaining("couldn't be loaded because it has not been added to the build settings"), 1);
}
}  // namespace
