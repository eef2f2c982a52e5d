/*
 * Calls the PlayerPrefs functions by their registered names, as script code would, and checks what
 * is stored and read back. Each test first gets a running script runtime, a temporary folder as
 * app container and the registered calls. One test covers text encoding, value kinds and deletion,
 * the other a container that cannot be written.
 */
#include "Runtime/Preferences/PlayerPrefsInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/UserDefaults.h"
#include "tests/Platform/Host/HostTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <fstream>
#include <string>

namespace
{
using dorvan::InternalCall;

class PlayerPrefsInternalCallsTest : public TemporaryContainerTest
{
protected:
    void SetUp() override
    {
        // The runtime is started only if this thread is not attached yet, so later tests on the
        // same thread reuse it.
        if (dorvan_thread_current() == nullptr)
            dorvan_start_runtime("DORVAN Root Domain");
        TemporaryContainerTest::SetUp();
        host::SetAppContainer(root);
        // Either order: the engine's stand-ins never replace calls registered before them.
        RegisterInternalCalls(kPlayerPrefsInternalCalls);
        RegisterEngineInternalCalls();
    }
    void TearDown() override
    {
        // Has to come before the base tear-down, so that the defaults are reopened while the base
        // fixture is still in place.
        host::ReopenStandardUserDefaults();
        TemporaryContainerTest::TearDown();
    }
    static ScriptingStringPtr S(const char* text) { return dorvan::NewStringUtf8(text); }
};

// The name and the signature are tied together only by hand, so a change to a registered call has
// to be repeated here. Truth values cross as int32_t, 1 or 0.
InternalCall<int32_t(ScriptingStringPtr, int32_t)> s_SetInt("VornaEngine.PlayerPrefs::TrySetInt");
InternalCall<int32_t(ScriptingStringPtr, float)> s_SetFloat("VornaEngine.PlayerPrefs::TrySetFloat");
InternalCall<int32_t(ScriptingStringPtr, ScriptingStringPtr)> s_SetString("VornaEngine.PlayerPrefs::TrySetSetString");
InternalCall<int32_t(ScriptingStringPtr, int32_t)> s_GetInt("VornaEngine.PlayerPrefs::GetInt");
InternalCall<float(ScriptingStringPtr, float)> s_GetFloat("VornaEngine.PlayerPrefs::GetFloat");
InternalCall<ScriptingStringPtr(ScriptingStringPtr, ScriptingStringPtr)> s_GetString("VornaEngine.PlayerPrefs::GetString");
InternalCall<int32_t(ScriptingStringPtr)> s_HasKey("VornaEngine.PlayerPrefs::HasKey");
InternalCall<void(ScriptingStringPtr)> s_DeleteKey("VornaEngine.PlayerPrefs::DeleteKey");

TEST_F(PlayerPrefsInternalCallsTest, ValuesCrossAsUtf8AndReadsAreStrictAboutKinds)
{
    EXPECT_EQ(s_SetInt(S("coins"), 7), 1);
    EXPECT_EQ(s_SetFloat(S("volume"), 0.25f), 1);
    // Key and value both contain characters that take several bytes in UTF-8: two for the one in
    // the key, three for the one in the value.
    EXPECT_EQ(s_SetString(S("name \xC3\xA9"), S("Mara \xE2\x82\xAC")), 1);

    EXPECT_EQ(s_GetInt(S("coins"), -1), 7);
    // Numbers are not converted between kinds: the stored integer 7 read as a float gives the
    // default 1.5, and 0.25 read as an integer gives -1.
    EXPECT_EQ(s_GetFloat(S("coins"), 1.5f), 1.5f);
    EXPECT_EQ(s_GetInt(S("volume"), -1), -1);
    EXPECT_EQ(s_GetFloat(S("volume"), 1.5f), 0.25f);
    EXPECT_EQ(ScriptingStringToCpp(s_GetString(S("name \xC3\xA9"), nullptr)), "Mara \xE2\x82\xAC");
    EXPECT_EQ(ScriptingStringToCpp(s_GetString(S("coins"), S("none"))), "none");
    // A missing key with a null default comes out as empty text.
    EXPECT_EQ(ScriptingStringToCpp(s_GetString(S("missing"), nullptr)), "");

    // A null key is the empty key.
    EXPECT_EQ(s_SetInt(nullptr, 3), 1);
    EXPECT_EQ(s_GetInt(S(""), 0), 3);
    EXPECT_EQ(s_HasKey(nullptr), 1);

    s_DeleteKey(S("coins"));
    EXPECT_EQ(s_HasKey(S("coins")), 0);
    EXPECT_EQ(s_HasKey(S("volume")), 1);
}

TEST_F(PlayerPrefsInternalCallsTest, SettersAnswerFalseWhenTheStoreCannotWrite)
{
    // A plain file stands where the path needs a folder, so the container below it cannot be
    // created. The temporary stream closes at the end of the statement, before the path is used.
    std::ofstream(root + "/file") << "not a folder";
    host::SetAppContainer(root + "/file/container");
    ConsoleCapture console;
    EXPECT_EQ(s_SetInt(S("coins"), 9), 0);
    EXPECT_EQ(s_SetFloat(S("f"), 1.0f), 0);
    EXPECT_EQ(s_SetString(S("s"), S("x")), 0);
    // The failed write still changed the value in memory: 9 is read back, not the default 0.
    EXPECT_EQ(s_GetInt(S("coins"), 0), 9) << "kept for this run";
}
}  // namespace
