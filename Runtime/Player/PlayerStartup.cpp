/*
 * Takes the player from process start to exit: engine start, first level, pause, focus and quit
 * messages, and teardown. The expected order is PlayerInitializeOnce, the start without graphics,
 * the start with graphics, then PlayerLoadFirstLevel; PlayerCleanup undoes the engine and
 * PlayerShutdown runs at process exit. The start functions print the reason and return false on
 * failure, leaving the steps already taken in place. A few globals record what has been
 * initialised and whether the player is paused, and subsystems above are reached through
 * PlayerServices or through slots that may be empty.
 */
#include "Runtime/Player/PlayerStartup.h"

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/CursorState.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Core/Utilities/VersionNumber.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/GameObjectQueries.h"
#include "Runtime/Player/Loading/LevelLoading.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/ManagerPlaceholders.h"
#include "Runtime/Player/Modules/IAudio.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

constinit InstallSlot<HardwareSurveyRequestFunction> gSendHardwareSurvey;
constinit InstallSlot<HardwareSurveyRequestFunction> gReleaseHardwareSurveyRequest;
// Yields the address of a quit flag kept elsewhere, so that both this code and its owner can
// change it.
constinit InstallSlot<QuitRequestFlagFunction> gQuitRequestFlag;

namespace
{
const char kEngineVersion[] = "1.6.0";
const char kFocusMessageMinimumVersion[] = "2.6.1f3";
constexpr int kRuntimePlatform = 8;

bool gInitializedOnce = false;
bool gGraphicsInitialized = false;
int gPauseState = kPlayerRunning;
void* gHardwareSurveyRequest = nullptr;

void SendBoolToEveryActiveGameObject(const MessageIdentifier& message, bool value)
{
    MessageData data;
    data.SetInt(kMessageParameterBool, value ? 1 : 0);
    SendMessageToEveryActiveGameObject(message, data);
}

// Content built by engines up to that version never asked for focus messages.
bool ContentWantsFocusMessages()
{
    static const bool wants = [] {
        const BuildSettings* build = GetBuildSettingsIfExists();
        return build != nullptr && build->versionNumber > VersionStringToNumber(kFocusMessageMinimumVersion);
    }();
    return wants;
}

// Frees the live objects of the IDs that pass the test, each found afresh (an earlier one may have
// taken it along).
template<class Test>
void DestroyObjectsWhere(const std::vector<int>& instanceIDs, Test test, bool throughDestroyPath)
{
    for (int instanceID : instanceIDs)
    {
        Object* object = FindObjectInRegistry(instanceID);
        if (object == nullptr || !test(*object))
            continue;
        if (throughDestroyPath)
            DestroyObjectImmediate(object);
        else
            DestroySingleObject(object);
    }
}

// A snapshot of IDs, not pointers, so entries may die while the list is walked. Objects created
// afterwards are missing from it, which is why each destruction pass takes a new list.
std::vector<int> LiveInstanceIDs(int classID)
{
    std::vector<int> instanceIDs;
    FindObjectIDsOfClass(classID, &instanceIDs, true);
    return instanceIDs;
}

bool HasKeepFlag(const Object& object)
{
    return (object.GetHideFlags() & kHideFlagDontSave) != 0;
}

bool IsGameManager(const Object& object)
{
    return IsDerivedFromClassID(object.GetCachedClassID(), kClassIDGameManager);
}
}

void PlayerInitializeOnce()
{
    if (gInitializedOnce)
        return;
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    // Set before the start-up callbacks, so a callback that calls this function again returns at
    // once.
    gInitializedOnce = true;
    InitializeThreadAllocators();
    RunStartupCallbacks();
    // Exit handlers run in reverse order together with the destructors of statics, so statics
    // fully constructed before this line outlive PlayerShutdown.
    std::atexit(&PlayerShutdown);
}

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundleFolder)
{
    const std::string mainData = dataFolder + "/mainData";
    // With an error code the query reports a failure as false instead of throwing, so an
    // unreadable folder is treated like a missing file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(mainData, error))
    {
        PrintConsole("No mainData file was found, quitting player!\n");
        return false;
    }
    // The persistent manager has to exist before paths are remapped, and the current directory is
    // set before mainData is opened by its bare name.
    CreatePersistentManager();
    SetCurrentDirectory(dataFolder);
    PersistentManager* persistent = GetPersistentManager();
    // With a bundle folder of /app the first name leads to /app/Data/vorna default resources. The
    // second target stays a relative path.
    persistent->RemapPathName("library/vorna default resources", bundleFolder + "/Data/vorna default resources");
    persistent->RemapPathName("resources/vorna_builtin_extra", "Resources/vorna_builtin_extra");

    if (!InitializeEngineNoGraphics())
    {
        PrintConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    const std::string problem = PreloadGlobalManagers("mainData");
    // The text is the error message; an empty one means that the managers were loaded.
    if (!problem.empty())
    {
        PrintConsole("PlayerInitEngineNoGraphics settings: %s\n", problem.c_str());
        return false;
    }
    return true;
}

// Classes are registered before they are initialised, and the placeholders come after both, so
// that they cover only manager classes still missing. The class hooks run last, when the message
// handler, the manager context and the services are there for them to use. There is no failing
// path: the result is true.
bool InitializeEngineNoGraphics()
{
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    RegisterAllClasses();
    InitializeEngineClasses();
    RegisterMissingManagerClasses();
    CreateMessageHandler();
    InitializeManagerContext();
    GetPlayerServices().CreateNoGraphicsServices();
    CallClassInitializeHooks();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    PlayerServices& services = GetPlayerServices();
    const std::string unsupported = services.GetGraphicsSupportError();
    if (!unsupported.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
        return false;
    }
    // Reached only once the graphics support check has passed; an empty slot means that no survey
    // is sent.
    if (HardwareSurveyRequestFunction* sendSurvey = gSendHardwareSurvey.Get())
        sendSurvey(gHardwareSurveyRequest);
    const std::string problem = PlayerLoadGlobalManagers("mainData");
    if (!problem.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: %s\n", problem.c_str());
        return false;
    }
    // Left until the global managers have been loaded.
    services.SetDefaultGUIFont();
    return true;
}

// A second call returns true without repeating anything, until CleanupEngine clears the flag.
bool InitializeEngineGraphics()
{
    if (gGraphicsInitialized)
        return true;
    PrintConsole("Initialize engine version: %s\n", kEngineVersion);
    PlayerServices& services = GetPlayerServices();
    CreateJobScheduler();
    services.InitializeShaderLanguage();
    CallClassPostInitializeHooks();
    BuildMessageHandlerTables();
    // The built-in table: from here on, the default font, shaders and meshes are found in the resource
    // file that the start-up remapped into the bundle.
    if (BuiltinResourceManager* builtins = GetBuiltinResourceManagerPtr())
        builtins->InitializeResources();
    services.CreateGraphicsServices();
    // Set before the callbacks, so one that calls back into this function gets true at once
    // instead of starting a second initialisation.
    gGraphicsInitialized = true;
    GetRuntimeCallbackArrays()[kCallbackGraphicsInitialized].Invoke();
    return true;
}

// The global managers are awakened and registered before the level is loaded, so the level's
// objects can find them.
void PlayerLoadFirstLevel()
{
    ObjectAwakeQueue queue;
    queue.Init(kMemTempAlloc);
    AwakeAndRegisterManagers(queue);
    LoadMainDataAndFirstLevel();
    if (TimeManager* time = GetTimeManager())
        time->Reset();
}

void LoadMainDataAndFirstLevel()
{
    ResetLoadedLevel(0);
    PreloadLevelOperation* operation =
        LoadLevelAsyncOperation("mainData", "sharedassets0.assets", 0, kLoadMainData, true);
    // Blocks until the load has finished. The operation is released only afterwards, which keeps
    // it valid throughout the wait.
    WaitForAllAsyncOperations();
    operation->Release();
    if (TimeManager* time = GetTimeManager())
        time->Reset();
}

// Handles three states: running, paused silently and paused with the game objects told. Going from
// the notified to the silent pause is ignored, so gPauseState keeps the fact that the objects were
// told. The reverse is allowed and sends the message then.
void SetPlayerPause(int state)
{
    if (state == gPauseState || (gPauseState == kPlayerPausedAndNotified && state == kPlayerPausedSilently))
        return;
    // Returns with gPauseState unchanged, so the same request made after the build settings exist
    // still takes effect.
    if (GetBuildSettingsIfExists() == nullptr)
        return;
    if (IAudio* audio = GetIAudio())
        audio->SetPause(state != kPlayerRunning);
    // Done on pausing and on resuming alike, so that the time spent paused does not turn up as one
    // long frame.
    if (TimeManager* time = GetTimeManager())
        time->SkipNextDelta();
    if (state == kPlayerPausedSilently)
    {
        gPauseState = kPlayerPausedSilently;
        return;
    }
    if (state == kPlayerPausedAndNotified)
        GetPlayerServices().ReleaseCursor();
    // Stored before the message goes out, so a script that asks for the pause state while handling
    // it sees the new one.
    gPauseState = state;
    SendBoolToEveryActiveGameObject(kApplicationPause, state == kPlayerPausedAndNotified);
}

int GetPlayerPause()
{
    return gPauseState;
}

void PlayerSendApplicationStateMessage(bool focused)
{
    if (GetBuildSettingsIfExists() == nullptr || !ContentWantsFocusMessages())
        return;
    SendBoolToEveryActiveGameObject(kApplicationFocus, focused);
}

// Asks the scripts before anything is shut down: the flag is raised, the quit message sent, and a
// handler can refuse by lowering the flag again. A refusal returns false unless force is set. With
// no flag installed IsQuitRequested answers false, so only a forced quit goes through.
bool PlayerSendQuitMessage(bool force)
{
    // Without player settings there is no loaded content to ask, and the quit is granted without
    // any message.
    if (!IsManagerInContext(kPlayerSettings))
        return true;
    SetQuitRequested(true);
    MessageData data;
    SendMessageToEveryActiveGameObject(kApplicationQuit, data);
    if (!force && !IsQuitRequested())
        return false;
    if (IAudio* audio = GetIAudio())
        audio->StopAllVideoTextures();
    PlayerServices& services = GetPlayerServices();
    services.ShutDownNetworkConnections();
    for (int slot : {kNetworkManager, kMasterServerInterface})
        if (GameManager* manager = GetManagerFromContext(slot))
            manager->ShutdownConnections();
    services.ResetScreenForQuit();
    StopPreloadThreadIfRunning();
    return true;
}

bool PlayerCleanup(bool destroyEngine, bool forceQuit)
{
    // Written directly, so neither the audio nor the objects are told of a pause. While it stands,
    // requests for either kind of pause are ignored. A refused quit puts the state back to
    // running.
    gPauseState = kPlayerPausedAndNotified;
    if (!PlayerSendQuitMessage(forceQuit))
    {
        gPauseState = kPlayerRunning;
        return false;
    }
    DestroyPreloadManager();
    PlayerServices& services = GetPlayerServices();
    services.FlushPreferences();
    services.StopMotionServices();
    if (destroyEngine)
        CleanupEngine();
    // Goes after the engine, because managers destroyed in CleanupEngine are still taken out of
    // their files.
    DestroyPersistentManager();
    if (HardwareSurveyRequestFunction* release = gReleaseHardwareSurveyRequest.Get())
        release(gHardwareSurveyRequest);
    return true;
}

void CleanupEngine()
{
    PlayerServices& services = GetPlayerServices();
    // Lets rendering come to an end before the objects it may be using are destroyed.
    services.FinishRendering();
    services.FlushTextMeshes();
    DestroyAllObjects();
    // The objects queued the release of their device resources: the render thread and the GPU's thread
    // run those before the shader state, the registries and the job scheduler they use go.
    services.FinishRendering();
    DestroyMessageHandler();
    FreeDeclaredMessageIdentifiers();
    CallClassCleanupHooks();
    services.DestroyServices();
    DestroyJobScheduler();
    FreeCursorState();
    services.ReleaseScreenManager();
    // Allows InitializeEngineGraphics to run in full again.
    gGraphicsInitialized = false;
}

// Works in passes, each over a fresh list: scene game objects, everything except managers, the
// managers by slot, then whatever is left except the player settings. Managers outlast the
// ordinary objects, which can still reach them while being destroyed.
void DestroyAllObjects()
{
    // Scene game objects through the destroy path, so that their components are told; those kept by
    // hide flag 4 after the others.
    DestroyObjectsWhere(LiveInstanceIDs(GameObject::kClassID),
                        [](const Object& object) { return !object.IsPersistent() && !HasKeepFlag(object); }, true);
    DestroyObjectsWhere(LiveInstanceIDs(GameObject::kClassID),
                        [](const Object& object) { return !object.IsPersistent(); }, true);

    // Taken only after the game objects have gone through the destroy path; the direct deletions
    // below run with the registry locked.
    LockObjectRegistry();
    PlayerServices& services = GetPlayerServices();
    services.FlushTextMeshes();
    services.DestroyTemporaryRenderTextures();
    // Objects with the keep flag are spared here and freed by the next pass, the same order as for
    // the game objects.
    DestroyObjectsWhere(LiveInstanceIDs(kClassIDObject),
                        [](const Object& object) { return !IsGameManager(object) && !HasKeepFlag(object); }, false);
    DestroyObjectsWhere(LiveInstanceIDs(kClassIDObject), [](const Object& object) { return !IsGameManager(object); },
                        false);
    // The managers from the last slot down, each taken out of its file as it goes; the player settings
    // in slot 0 stay, and so does their slot.
    for (int slot = kManagerCount - 1; slot >= 1; --slot)
    {
        if (Object* manager = GetManagerPtrFromContext(slot))
            DestroySingleObject(manager);
        // Cleared even if the slot was already empty, so that later lookups find null and not a
        // freed manager.
        SetManagerInContext(slot, nullptr);
    }
    const Object* playerSettings = GetManagerPtrFromContext(kPlayerSettings);
    // Catches managers that sat in no slot. The player settings are recognised by address; if slot
    // 0 is empty, nothing is spared.
    DestroyObjectsWhere(LiveInstanceIDs(kClassIDObject),
                        [playerSettings](const Object& object) { return &object != playerSettings; }, false);
    services.ReleaseMaterialSheets();
    services.WaitForScreenshotWriter();
    UnlockObjectRegistry();
}

// Runs at process exit and does nothing if the player was never initialised or has already been
// shut down. The flag is cleared first, so a repeated call ends at the test.
void PlayerShutdown()
{
    if (!gInitializedOnce)
        return;
    gInitializedOnce = false;
    RunShutdownCallbacks();
    ClearCurrentDirectory();
    GetMemoryManager().FrameMaintenance(true);
    // Last, since the callbacks and the memory maintenance before it may still use the thread
    // allocators.
    CleanupThreadAllocators();
}

namespace
{
// Null when no function is installed or when the function itself returns null; both callers handle
// that.
bool* QuitRequestFlag()
{
    QuitRequestFlagFunction* flag = gQuitRequestFlag.Get();
    return flag != nullptr ? flag() : nullptr;
}
}  // namespace

// Without a flag the request is dropped, and IsQuitRequested goes on answering false.
void SetQuitRequested(bool requested)
{
    if (bool* flag = QuitRequestFlag())
        *flag = requested;
}

bool IsQuitRequested()
{
    const bool* flag = QuitRequestFlag();
    return flag != nullptr && *flag;
}

void* GetHardwareSurveyRequest()
{
    return gHardwareSurveyRequest;
}

int GetRuntimePlatform()
{
    return kRuntimePlatform;
}
