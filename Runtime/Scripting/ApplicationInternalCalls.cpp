/*
 * Serves the managed application and quality calls by passing them to the player's loading,
 * settings, folder and authorization code, turning flags into 0 or 1 and native strings into
 * managed ones. LoadLevelAsync is the one with ownership to mind: it starts a native operation and
 * hands its reference to a new managed object.
 */
#include "Runtime/Scripting/ApplicationInternalCalls.h"

#include "Runtime/Core/Files/DataFolders.h"
#include "Runtime/Core/Utilities/UserAuthorizationState.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loading/LevelLoading.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"

#include <string>

namespace
{
ScriptingStringPtr NewString(const std::string& text)
{
    return ScriptingStringNewWithLength(text.data(), text.size());
}
}  // namespace

void Application_CUSTOM_Quit()
{
    // Sets a request and returns, so the script that called it runs on.
    SetQuitRequested(true);
}

ScriptingStringPtr Application_Get_Custom_PropLoadedLevelName()
{
    return NewString(GetLoadedLevelName());
}

ScriptingObjectPtr Application_CUSTOM_LoadLevelAsync(ScriptingStringPtr levelName, int32_t index, int32_t additive,
                                                     int32_t mustCompleteNextFrame)
{
    std::string levelPath;
    std::string assetsPath;
    int levelIndex = index;
    // Resolves the name or index to files before anything is queued, so a failure here leaves
    // nothing to release. The index passed on to the load is levelIndex, not the caller's index.
    if (!GetLevelFilesForLoad(ScriptingStringToCpp(levelName), index, levelPath, assetsPath, levelIndex))
        return nullptr;
    const DorvanManager* manager = GetDorvanManager();
    // A missing manager or class does not stop the load; it leads to the release below.
    ScriptingClassPtr klass = manager != nullptr ? manager->GetCommonScriptingClasses().asyncOperation : nullptr;
    PreloadLevelOperation* operation = LoadLevelAsyncOperation(
        levelPath, assetsPath, levelIndex, additive != 0 ? kLoadAdditiveLevel : kLoadReplacingLevel,
        mustCompleteNextFrame != 0);
    ScriptingObjectPtr result = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (result == nullptr)
    {
        // The load goes on; only the reference meant for the managed object is dropped.
        operation->Release();
        return nullptr;
    }
    // The managed object takes over the reference held here, so there is no Release on this path.
    ScriptingNativeRecord<AsyncOperation>(result) = operation;
    return result;
}

int32_t Application_Get_Custom_PropIsPlaying()
{
    return IsPlayMode() ? 1 : 0;
}

int32_t Application_Get_Custom_PropIsEditor()
{
    return 0;
}

int32_t Application_Get_Custom_PropPlatform()
{
    return GetRuntimePlatform();
}

ScriptingStringPtr Application_Get_Custom_PropDataPath()
{
    return NewString(GetDataPath());
}

ScriptingStringPtr Application_Get_Custom_PropPersistentDataPath()
{
    return NewString(GetPersistentDataPath());
}

// The remember flag is taken and not used: a grant holds for this run only.
void Application_CUSTOM_ReplyToUserAuthorizationRequest(int32_t reply, int32_t)
{
    // Any nonzero reply counts as a grant.
    GetUserAuthorizationState().SetResult(reply != 0);
}

int32_t Application_CUSTOM_GetUserAuthorizationRequestMode_Internal()
{
    return GetUserAuthorizationState().GetPendingKinds();
}

int32_t QualitySettings_Get_Custom_PropActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettings();
    // Without player settings the answer is 0.
    return settings != nullptr ? settings->GetActiveColorSpace() : 0;
}

namespace
{
const InternalCallBinding kApplicationCalls[] = {
#include "Runtime/Scripting/ApplicationInternalCalls.calls.inc"
};
}  // namespace

// Initialized at compile time, so it does not depend on the order of static constructors.
constinit const InternalCallBindings kApplicationInternalCalls = kApplicationCalls;
