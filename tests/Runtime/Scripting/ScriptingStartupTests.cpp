/*
 * Checks what starting the scripting runtime needs and what it leaves behind. A start succeeds
 * only with usable metadata in the managed folder, which here is a temporary one that each test
 * fills as it needs. Success then shows in a current domain, in two installed globals and in
 * internal calls that resolve by name. Registration of internal calls is also tested alone,
 * without a start.
 */
#include "Runtime/Scripting/EngineInternalCallTable.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"
#include "Runtime/Scripting/ScriptingStartup.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"
#include "tests/support/TemporaryFolder.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/MetadataFile.h"

#include "tests/support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A start changes global state, so the fixture undoes it in two steps: TearDown runs first, then
// the members are destroyed in reverse order, the two installs before the folder.
class ScriptingStartupTest : public testing::Test
{
protected:
    // The runtime's diagnostics of the refused starts stay out of the output.
    StatusRecorder m_QuietRuntime;
    void TearDown() override
    {
        // Without this the runtime could keep pointing at the temporary folder after the fixture
        // is gone.
        dorvan_set_data_directory(nullptr);
    }
    // Passes the same folder for both paths; the count of 1 has to match the length of arguments.
    bool Start(const std::string& managedFolder)
    {
        const char* const arguments[] = {""};
        return ScriptingInitializeRuntime(managedFolder.c_str(), managedFolder.c_str(), 1, arguments);
    }
    TemporaryFolder m_Bundle;
    // Start-up installs the engine's bridge and the script order of the awake queue; these put back what
    // was there before.
    ScopedInstall<ScriptingObjectBridge> m_Bridge{gScriptingObjectBridge, nullptr};
    ScopedInstall<ScriptExecutionOrderFunction> m_ExecutionOrder{gScriptExecutionOrder, nullptr};
};

TEST_F(ScriptingStartupTest, StartsFromAManagedFolderWithThisProgramsMetadataAndRegistersEveryEngineCall)
{
    std::string error;
    // The file has to be in place before the start, which fails without it.
    ASSERT_TRUE(dorvan::WriteMetadataFile(m_Bundle.PathTo("global-metadata.dat"), &error)) << error;
    ASSERT_TRUE(Start(m_Bundle.Path()));
    EXPECT_NE(dorvan_current_domain(), nullptr);
    EXPECT_EQ(gScriptingObjectBridge.Get(), &GetEngineScriptingObjectBridge());
    EXPECT_EQ(gScriptExecutionOrder.Get(), &ScriptExecutionOrderOf);
    // Converted wrappers ask with the parameter list; the registered name is found without it.
    for (size_t i = 0; i < kEngineInternalCallNameCount; ++i)
    {
        const std::string resolutionName = std::string(kEngineInternalCallNames[i]) + "()";
        EXPECT_NE(dorvan_codegen_resolve_internal_call(resolutionName.c_str()), nullptr) << resolutionName;
    }
}

// The two functions return different values, so their bodies differ and a linker that folds
// identical functions cannot give them one address. The test compares addresses and calls neither.
int FirstTime()
{
    return 1;
}
int SecondTime()
{
    return 2;
}

TEST(ScriptingInternalCallRegistration, TheLastRegistrationOfANameWinsAndUnknownNamesResolveToNull)
{
    // Both entries carry one name, and the later one in the array replaces the earlier.
    const InternalCallBinding clocks[] = {
        {"Test.Clock::get_time", reinterpret_cast<const void*>(&FirstTime)},
        {"Test.Clock::get_time", reinterpret_cast<const void*>(&SecondTime)},
    };
    RegisterInternalCalls(clocks);
    EXPECT_EQ(dorvan_codegen_resolve_internal_call("Test.Clock::get_time()"), reinterpret_cast<const void*>(&SecondTime));
    // The class part matches a registered call but the method does not, so the result is null with
    // or without a parameter list.
    EXPECT_EQ(dorvan_codegen_resolve_internal_call("Test.Clock::get_date"), nullptr);
    EXPECT_EQ(dorvan_codegen_resolve_internal_call("Test.Clock::get_date(System.Int32)"), nullptr);
}

TEST_F(ScriptingStartupTest, FailsWithoutUsableMetadata)
{
    struct Case
    {
        const char* what;
        std::string managedFolder;
        const char* metadata;  // null: no file
    };
    // The order matters because the cases share one folder: the last one writes a metadata file
    // that stays there, so the case without a file has to run before it.
    const Case cases[] = {
        {"missing data folder", m_Bundle.PathTo("Data/Managed"), nullptr},
        {"no metadata file", m_Bundle.Path(), nullptr},
        {"foreign metadata", m_Bundle.Path(), "not metadata"},
    };
    for (const Case& test : cases)
    {
        if (test.metadata != nullptr)
            m_Bundle.WriteFile("global-metadata.dat", test.metadata);
        EXPECT_FALSE(Start(test.managedFolder)) << test.what;
    }
}
}  // namespace
