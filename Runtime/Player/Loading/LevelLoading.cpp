/*
 * Turns a level's files into running objects in two stages. On the loading thread, Perform lists
 * the objects and reads them into an awake queue; on the main thread, IntegrateMainThread then
 * replaces the current level, adds to it or starts up from mainData. GetLevelFilesForLoad picks
 * the paths and has to run before a load by name, because it leaves the name in gLoadedLevel for
 * PlayerLoadLevel. gLoadedLevel also holds the current level's index and the objects to keep
 * across a replacing load. An added level's lightmaps are merged into the current settings after
 * its objects awake.
 */
#include "Runtime/Player/Loading/LevelLoading.h"
#include "Runtime/Player/HeldClassIDs.h"
#include "Runtime/Player/ProceduralHooks.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Files/File.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/GameObjectQueries.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Loading/UnusedAssetCollector.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Modules/ILightmaps.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Modules/IAudio.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ReferenceCollector.h"

#include <chrono>
#include <filesystem>
#include <set>

constinit InstallSlot<ScriptOfComponentFunction> gScriptOfComponent;

namespace
{
// Indices from 254 up mean "no lightmap".
constexpr int kFirstNonLightmapIndex = 254;
const char* const kLightmapsModeNames[] = {"Single Lightmaps", "Dual Lightmaps", "Directional Lightmaps", "RNM"};
const char kTerrainScriptName[] = "Terrain";

const char* LightmapsModeName(int mode)
{
    // Modes 0 to 3 index the table; a negative mode or one from 4 up gives "Unknown" instead of
    // reading past it.
    return mode >= 0 && mode < 4 ? kLightmapsModeNames[mode] : "Unknown";
}
constexpr float kThreadedProgress = 0.9f;
const char kStreamedLevelPrefix[] = "BuildPlayer-";

struct LoadedLevel
{
    // Stays -1 for a level loaded by name, and before a level is loaded.
    int index = -1;
    bool loadedByName = false;
    // Instance IDs, not pointers, so that PlayerLoadLevel can notice that a kept object has been
    // destroyed and drop its entry.
    std::vector<int> keptObjects;
    std::string name;
    // Set when an in-memory level's files are found and moved to name only once the old level is
    // unloaded, so GetLoadedLevelName goes on answering for the old level while the new one loads.
    std::string pendingName;
};
LoadedLevel gLoadedLevel;

bool HasKeepFlag(const Object& object)
{
    return (object.GetHideFlags() & kHideFlagDontSave) != 0;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void RunDelayedCallsAfterLevelLoad()
{
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->Update(DelayedCallManager::kAfterLevelLoad);
}

void ReapplyQualityLevel()
{
    if (QualitySettings* quality = GetQualitySettings())
        quality->ApplySettings(-1, false);
}

void AwakeLevelObjects(const std::string& path, ObjectAwakeQueue& queue)
{
    PersistentManager* persistent = GetPersistentManager();
    // The objects have already been read into the queue, so the file can be unloaded before they
    // awake. A level registered as a memory file is left alone.
    if (!persistent->IsMemoryFileRegistered(path))
        persistent->UnloadFile(path);
    persistent->AwakeQueuedObjects(queue);
}

void CallHook(const InstallSlot<PlayerLoopHook>& hook)
{
    if (PlayerLoopHook* function = hook.Get())
        function();
}

// The physics manager takes the loaded level's settings.
void PhysicsManagerAfterLoad()
{
    if (Object* physics = GetManagerPtrFromContext(kPhysicsManager))
        physics->PostLoad(0);
}

// Comes after the new level's objects awake, so that assets used by both levels are referenced
// again before the unused ones are dropped.
void PostLevelLoadCleanup()
{
    UnloadUnusedAssetsImmediate(true);
    PlayerServices& services = GetPlayerServices();
    services.AfterLevelLoaded();
    services.CollectManagedGarbage();
    // The particle systems, the legacy emitters and the renderers queued for an update start from the
    // new level's state before its first frame.
    CallHook(gPlayerLoopHooks.ParticleUpdateBegin);
    CallHook(gPlayerLoopHooks.ParticleUpdateEnd);
    CallHook(gPlayerLoopHooks.LegacyEmitterUpdate);
    CallHook(gPlayerLoopHooks.UpdateQueuedRenderers);
    PhysicsManagerAfterLoad();
    RunDelayedCallsAfterLevelLoad();
    ReapplyQualityLevel();
}

// The order matters: the instance IDs are registered first so that lookups by ID find the loaded
// objects, and the managers awake before the level objects that may ask for them.
void IntegrateLevel(const std::string& path, ObjectAwakeQueue& queue)
{
    queue.RegisterInstanceIDs();
    AwakeAndRegisterManagers(queue);
    AwakeLevelObjects(path, queue);
    PostLevelLoadCleanup();
}

// The current level and its managers stay, so there is no manager step and no post-load clean-up
// here. The merge comes last and still reads the queue's entries, so the queue must not be cleared
// before it.
void IntegrateAdditiveLevel(const std::string& path, ObjectAwakeQueue& queue)
{
    queue.RegisterInstanceIDs();
    AwakeLevelObjects(path, queue);
    MergeLoadedLightmapSettings(queue);
}

// Start-up counterpart of IntegrateLevel. It destroys the level managers itself because
// UnloadCurrentLevel does not run on this path, and it leaves gLoadedLevel untouched: the index
// must come from ResetLoadedLevel.
void IntegrateMainData(ObjectAwakeQueue& queue)
{
    DestroyLevelManagers();
    queue.RegisterInstanceIDs();
    AwakeAndRegisterManagers(queue);
    AwakeLevelObjects("mainData", queue);
    PhysicsManagerAfterLoad();
    RunDelayedCallsAfterLevelLoad();
    ReapplyQualityLevel();
}
}

void ShiftLightmapIndices(ObjectAwakeQueue& queue, int shift)
{
    // No current lightmaps means that the loaded ones keep their positions, so the walk over the
    // queue can be skipped.
    if (shift == 0)
        return;
    ILightmaps* lightmaps = gLightmapsModule.Get();
    ScriptOfComponentFunction* scriptOf = gScriptOfComponent.Get();
    const BuiltinResourceManager* builtins = GetBuiltinResourceManagerPtr();
    // An ID of 0 switches the terrain branch below off, so that components without a script, which
    // also answer 0, are not taken for terrains.
    const int terrainScript =
        builtins != nullptr ? builtins->FindResourceInstanceID(kHeldClassIDScriptAsset, kTerrainScriptName) : 0;
    for (int bucket : {ObjectAwakeQueue::BucketForClass(GameObject::kClassID),
                       ObjectAwakeQueue::BucketForClass(kHeldClassIDScriptBehaviour)})
    {
        const AwakeQueueEntry* entries = queue.GetBucketEntries(bucket);
        for (size_t i = 0; i < queue.GetBucketSize(bucket); ++i)
        {
            Object* object = FindObjectInRegistry(entries[i].instanceID);
            if (object == nullptr)
                continue;
            const int classID = object->GetCachedClassID();
            if (lightmaps != nullptr && IsDerivedFromClassID(classID, kHeldClassIDRenderer))
            {
                // With a shift of 3, index 2 becomes 5, while a negative index or one from 254 up
                // is left as it is, since it names no lightmap.
                const int index = lightmaps->GetLightmapIndex(*object);
                if (index >= 0 && index < kFirstNonLightmapIndex)
                    lightmaps->SetLightmapIndex(*object, index + shift);
            }
            else if (terrainScript != 0 && scriptOf != nullptr && IsDerivedFromClassID(classID, kHeldClassIDScriptBehaviour) &&
                     scriptOf(*object) == terrainScript)
            {
                // A terrain's index is not reached through the lighting module, so the component
                // gets the shift in a message and applies it itself.
                MessageData data;
                data.SetInt(kMessageParameterInt, shift);
                SendMessageToObject(*object, kShiftLightmapIndex, data);
            }
        }
    }
}

void MergeLoadedLightmapSettings(ObjectAwakeQueue& queue)
{
    const AwakeQueueEntry* managers = queue.GetBucketEntries(0);
    for (size_t i = 0; i < queue.GetBucketSize(0); ++i)
    {
        if (managers[i].classID != kHeldClassIDLightmapSettings)
            continue;
        Object* loaded = FindObjectInRegistry(managers[i].instanceID);
        Object* current = GetManagerPtrFromContext(kLightmapSettings);
        ILightmaps* lightmaps = gLightmapsModule.Get();
        if (loaded != nullptr && current != nullptr && current != loaded && lightmaps != nullptr &&
            lightmaps->GetLightmapCount(*loaded) > 0)
        {
            const int currentMode = lightmaps->GetLightmapsMode(*current);
            const int loadedMode = lightmaps->GetLightmapsMode(*loaded);
            if (currentMode != loadedMode)
            {
                const std::string message = FormatToString(
                    "The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. "
                    "Will use: %s.",
                    LightmapsModeName(currentMode), LightmapsModeName(loadedMode), LightmapsModeName(currentMode));
                ReportWarning(message.c_str(), __LINE__);
            }
            // The count must be read before the append. With 3 current lightmaps, a loaded
            // renderer's index 1 becomes 4, which is where the second loaded lightmap lands once
            // the loaded list follows the current one.
            ShiftLightmapIndices(queue, lightmaps->GetLightmapCount(*current));
            lightmaps->AppendLightmaps(*current, *loaded);
        }
        // Reached whether or not the lightmaps were merged; the return then ends the search, so
        // later LightmapSettings entries in the queue are not looked at.
        DestroyObjectImmediate(loaded);
        return;
    }
}

PreloadLevelOperation::PreloadLevelOperation(const std::string& levelPath, const std::string& assetsPath,
                                             int levelIndex, LevelLoadMode mode, bool mustCompleteNextFrame)
    : m_LevelIndex(levelIndex),
      m_LevelPath(levelPath),
      m_AssetsPath(assetsPath),
      m_Mode(mode),
      m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    m_AwakeQueue.Init(kMemManager);
}

// Runs on the loading thread, so the persistent manager stays locked for as long as the file
// pointer is used. A path without a serialized file gives an empty list.
std::vector<int32_t> PreloadLevelOperation::ListLevelObjects()
{
    std::vector<int32_t> listed;
    PersistentManager* persistent = GetPersistentManager();
    persistent->Lock();
    SerializedFile* file = persistent->GetSerializedFileByPath(m_LevelPath);
    if (file != nullptr)
    {
        std::vector<int32_t> loadable;
        file->GetAllLoadableObjectIDs(loadable);
        for (int32_t pathID : loadable)
        {
            const int classID = file->GetClassIDForObject(pathID);
            // Global managers are left out in every mode, start-up included.
            if (IsDerivedFromClassID(classID, kClassIDGlobalGameManager))
                continue;
            // An added level must not bring a second set of level managers. LightmapSettings is
            // the exception, because MergeLoadedLightmapSettings looks for it in the queue.
            if (m_Mode == kLoadAdditiveLevel && IsDerivedFromClassID(classID, kClassIDLevelGameManager) &&
                classID != kHeldClassIDLightmapSettings)
                continue;
            listed.push_back(pathID);
        }
    }
    persistent->Unlock();
    return listed;
}

void PreloadLevelOperation::Perform()
{
    PersistentManager* persistent = GetPersistentManager();
    // Procedural materials made from here on belong to this level.
    if (auto* beginGeneration = gProceduralMaterialHooks.beginGeneration.Get())
        beginGeneration();
    // The shared-assets file lists, in its first object, what must be read before the level.
    if (!m_AssetsPath.empty())
    {
        // Local ID 1 is the file's first object. If it is missing or of another class, the preload
        // list stays empty and the load goes on.
        Object* first = GetObjectThreadSafe(persistent->PathAndLocalIDToInstanceID(m_AssetsPath, 1));
        if (first != nullptr && first->GetCachedClassID() == PreloadData::kClassID)
            m_PreloadIDs = static_cast<PreloadData*>(first)->GetAssetInstanceIDs();
    }
    std::vector<int32_t> levelObjects;
    if (!m_LevelPath.empty())
        levelObjects = ListLevelObjects();

    // Every object read moves the operation's progress, so scripts see it advance during the load.
    LoadProgress record;
    record.output = &m_Progress;
    record.scale = kThreadedProgress;
    // One record serves both reads, so progress carries on from the first to the second: 40
    // preloaded assets and 160 level objects make a total of 200.
    record.total = static_cast<float>(m_PreloadIDs.size() + levelObjects.size());
    persistent->LoadObjectsThreaded(m_PreloadIDs.data(), static_cast<int>(m_PreloadIDs.size()), &record);

    if (!m_LevelPath.empty())
    {
        // This read gets no record, because the objects it brings in beyond the preload list are
        // not part of the total.
        if (!m_AssetsPath.empty())
            persistent->LoadFileCompletelyThreaded(m_AssetsPath, nullptr, nullptr, -1, false, nullptr);
        persistent->FinishThreadedIntegration();
        // A level's objects belong to the scene, not to its file: they get fresh instance IDs and are
        // not persistent, so unloading the level or its file never reads them again.
        persistent->Lock();
        std::vector<int> instanceIDs(levelObjects.size());
        persistent->LoadFileCompletelyThreaded(m_LevelPath, levelObjects.data(), instanceIDs.data(),
                                               static_cast<int>(levelObjects.size()), true, &record);
        persistent->CopyThreadedObjectsToAwakeQueue(m_AwakeQueue);
        persistent->Unlock();
        // The level's procedural materials queued while loading are generated before it is shown; the
        // main thread's preloading update integrates them meanwhile.
        if (auto* waitUntilProcessed = gProceduralMaterialHooks.waitUntilProcessed.Get())
            waitUntilProcessed(&record);
        // The operation is not done yet. HasIntegration answers true for a level path, so the
        // loading thread now waits, and IntegrateMainThread sets the last progress and m_Done.
        SetProgress(kThreadedProgress);
        return;
    }
    persistent->FinishThreadedIntegration();
    if (auto* waitUntilProcessed = gProceduralMaterialHooks.waitUntilProcessed.Get())
        waitUntilProcessed(&record);
    SetProgress(1.0f);
    // Without a level path HasIntegration answers false and no main-thread step follows, so the
    // operation is finished here, on the loading thread.
    m_Done.store(true, std::memory_order_release);
}

void PreloadLevelOperation::IntegrateMainThread()
{
    GetPlayerServices().IntegratePendingTextureUploads();
    if (m_LevelPath.empty())
        GetPersistentManager()->IntegrateAllThreadedObjects();
    else if (m_Mode == kLoadReplacingLevel)
        PlayerLoadLevel(m_LevelIndex, m_LevelPath, m_AwakeQueue);
    else if (m_Mode == kLoadAdditiveLevel)
        IntegrateAdditiveLevel(m_LevelPath, m_AwakeQueue);
    else
        IntegrateMainData(m_AwakeQueue);
    m_PreloadIDs.clear();
    m_AwakeQueue.ClearAll();
    SetProgress(1.0f);
    // Stored last and with release order, so whoever sees IsDone answer true also sees the
    // progress of 1 and the integrated level.
    m_Done.store(true, std::memory_order_release);
}

PreloadLevelOperation* LoadLevelAsyncOperation(const std::string& levelPath, const std::string& assetsPath,
                                               int levelIndex, LevelLoadMode mode, bool mustCompleteNextFrame)
{
    PreloadLevelOperation* operation =
        NewAsyncOperation<PreloadLevelOperation>(levelPath, assetsPath, levelIndex, mode, mustCompleteNextFrame);
    // The queue takes a reference of its own, so the operation outlives its completion until the
    // caller releases the one returned here.
    QueueAsyncOperation(*operation);
    return operation;
}

bool GetLevelFilesForLoad(const std::string& name, int index, std::string& levelPath, std::string& assetsPath,
                          int& levelIndex)
{
    levelPath.clear();
    assetsPath.clear();
    // The outputs are reset first, so a failed call leaves empty paths and -1, not values from an
    // earlier one.
    levelIndex = -1;
    BuildSettings* build = GetBuildSettingsIfExists();
    if (index == -1)
    {
        // The name "Forest" is looked up as "BuildPlayer-Forest", with its assets in
        // "BuildPlayer-Forest.sharedAssets". An in-memory level wins over a build level of the
        // same name, and its levelIndex stays -1, which PlayerLoadLevel takes as loaded by name.
        const std::string streamed = kStreamedLevelPrefix + name;
        PersistentManager* persistent = GetPersistentManager();
        if (persistent != nullptr && persistent->IsMemoryFileRegistered(streamed))
        {
            levelPath = streamed;
            assetsPath = streamed + ".sharedAssets";
            gLoadedLevel.pendingName = name;
            return true;
        }
        index = build != nullptr ? build->GetLevelIndex(name) : -1;
    }
    const std::string file = build != nullptr ? build->GetLevelDataFile(index) : std::string();
    // The file must exist on disk as well as in the build settings. Build index 2 pairs its level
    // file with "sharedassets2.assets".
    if (!file.empty() && std::filesystem::is_regular_file(PathToAbsolutePath(file)))
    {
        levelPath = file;
        assetsPath = FormatToString("sharedassets%d.assets", index);
        levelIndex = index;
        return true;
    }
    const std::string message = FormatToString(
        "Level '%s' (%d) couldn't be loaded because it has not been added to the build settings.\n"
        "Add the level to the build settings' level list to load it.",
        name.c_str(), index);
    ReportError(message.c_str(), __LINE__);
    return false;
}

void ResetLoadedLevel(int levelIndex)
{
    // Also forgets the kept objects and any pending name.
    gLoadedLevel = LoadedLevel();
    gLoadedLevel.index = levelIndex;
}

int GetLoadedLevelIndex()
{
    return gLoadedLevel.index;
}

std::string GetLoadedLevelName()
{
    if (gLoadedLevel.index >= 0)
    {
        BuildSettings* build = GetBuildSettingsIfExists();
        return build != nullptr ? build->GetLevelName(gLoadedLevel.index) : std::string();
    }
    return gLoadedLevel.loadedByName ? gLoadedLevel.name : std::string();
}

void DontDestroyOnLoad(Object* object)
{
    // Sets no flag on the object; the list is used only when PlayerLoadLevel runs. Adding an
    // object twice does no harm, since what the entries reach is gathered in a set.
    gLoadedLevel.keptObjects.push_back(object != nullptr ? object->GetInstanceID() : 0);
}

void UnloadCurrentLevel()
{
    const auto start = std::chrono::steady_clock::now();
    // The IDs are collected before anything is destroyed, and each is looked up again later,
    // because destroying one object can take others with it.
    std::vector<int> gameObjects;
    FindObjectIDsOfClass(GameObject::kClassID, &gameObjects, true);
    std::vector<int> unloaded;
    for (int instanceID : gameObjects)
    {
        Object* object = FindObjectInRegistry(instanceID);
        if (object != nullptr && !HasKeepFlag(*object) && !object->IsPersistent())
            unloaded.push_back(instanceID);
    }
    for (int instanceID : unloaded)
    {
        GameObject* gameObject = static_cast<GameObject*>(FindObjectInRegistry(instanceID));
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (gameObject != nullptr && (transform == nullptr || transform->GetParent() == nullptr))
            DestroyObjectImmediate(gameObject);
    }
    // Takes what the pass over the roots left, such as an unmarked child below a parent that is
    // kept.
    for (int instanceID : unloaded)
        DestroyObjectImmediate(FindObjectInRegistry(instanceID));
    DestroyLevelManagers();
    GetRuntimeCallbackArrays()[kCallbackLevelObjectsDestroyed].Invoke();
    PrintConsole("UnloadTime: %f ms\n", MillisecondsSince(start));
}

void PlayerLoadLevel(int levelIndex, const std::string& levelPath, ObjectAwakeQueue& queue)
{
    PlayerServices& services = GetPlayerServices();
    services.HideKeyboard();

    // What the kept objects reach survives the unload under a temporary keep mark.
    std::vector<int>& kept = gLoadedLevel.keptObjects;
    std::set<int> reached;
    for (size_t i = 0; i < kept.size();)
    {
        Object* object = FindObjectInRegistry(kept[i]);
        if (object == nullptr)
        {
            // The last entry fills the gap and i stays put, so the moved entry is examined next.
            kept[i] = kept.back();
            kept.pop_back();
            continue;
        }
        CollectReferencedInstanceIDs(*object, reached);
        ++i;
    }
    std::vector<Object*> marked;
    for (int instanceID : reached)
    {
        Object* object = FindObjectInRegistry(instanceID);
        // Objects that already carry the flag are not recorded, so the clearing after the unload
        // removes only marks set here and leaves a lasting flag in place.
        if (object == nullptr || HasKeepFlag(*object))
            continue;
        object->SetHideFlags(object->GetHideFlags() | kHideFlagDontSave);
        marked.push_back(object);
    }

    if (IAudio* audio = GetIAudio())
        audio->VideoTexturesOnLevelLoad();
    UnloadCurrentLevel();
    for (Object* object : marked)
        object->SetHideFlags(object->GetHideFlags() & ~kHideFlagDontSave);

    // Set between unloading and integration: callbacks run by the unload still see the old index,
    // and the new objects' Awake sees the new one.
    gLoadedLevel.index = levelIndex;
    gLoadedLevel.loadedByName = false;
    if (levelIndex < 0)
    {
        gLoadedLevel.loadedByName = true;
        gLoadedLevel.name = gLoadedLevel.pendingName;
        gLoadedLevel.pendingName.clear();
    }

    IntegrateLevel(levelPath, queue);

    // Sent only after the integration, so the new level's objects receive it as well as the kept
    // ones. For a level loaded by name the parameter is -1.
    MessageData data;
    data.SetInt(kMessageParameterInt, levelIndex);
    SendMessageToEveryActiveGameObject(kLevelWasLoaded, data);
    GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Invoke();
    if (TimeManager* time = GetTimeManager())
        time->NoteLevelLoaded();
}
