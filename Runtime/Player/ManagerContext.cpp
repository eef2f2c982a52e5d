/*
 * Keeps the table of manager objects, one per slot, together with the class ID expected in each
 * slot. InitializeManagerContext must run first to resolve the class IDs; then the start-up slots
 * are preloaded, the global ones loaded or created, and later all slots are refilled from the live
 * managers. The loaders first collect class and instance IDs from the file and only then load the
 * objects they need. Both loaders report failure as text, an empty string meaning success. The
 * table owns nothing; a hook clears the slots of a destroyed manager.
 */
#include "Runtime/Player/ManagerContext.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/LevelGameManager.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace
{
// Indexed by slot, so the order must match the slot constants. The global managers come first,
// which is why loops over them stop at kGlobalManagerCount.
const char* const kSlotClassNames[kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "DorvanManager",
    "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings",
    "QualitySettings", "ResourceManager", "NetworkManager", "MasterServerInterface", "NavMeshLayers",
    "Physics2DSettings", "SceneSettings", "RenderSettings", "HaloManager", "LightmapSettings", "NavMeshSettings"};

// The slots the start-up needs before graphics, in the order they are preloaded.
const int kPreloadedSlots[] = {kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings};

// Every slot starts without an object and with class ID -1, the value that the loaders and checks
// below treat as a slot without a class.
ManagerContext gContext = [] {
    ManagerContext context;
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        context.managers[slot] = nullptr;
        context.classIDs[slot] = -1;
    }
    return context;
}();

// Nothing in the player leaves play mode.
const bool gIsPlayMode = true;

// (class ID, instance ID) of the file's global managers, sorted by class ID.
typedef std::vector<std::pair<int, int>> FileManagerTable;

// Installed as the destruction hook. It goes through all slots and clears each match, so no slot
// keeps a dangling pointer.
void ForgetDestroyedManager(GameManager* manager)
{
    for (Object*& slot : gContext.managers)
    {
        if (slot == manager)
            slot = nullptr;
    }
}

// Gathers IDs only and loads nothing; FindManagerInFile loads after the lock has been released. A
// missing persistent manager or file gives an empty table, which callers see as a file without
// managers.
FileManagerTable CollectGlobalManagersInFile(const char* path)
{
    FileManagerTable table;
    PersistentManager* persistent = GetPersistentManager();
    if (persistent == nullptr)
        return table;
    persistent->Lock();
    SerializedFile* file = persistent->GetSerializedFileByPath(path);
    if (file != nullptr)
    {
        std::vector<int32_t> localIDs;
        file->GetAllLoadableObjectIDs(localIDs);
        for (int32_t localID : localIDs)
        {
            const int classID = file->GetClassIDForObject(localID);
            if (IsDerivedFromClassID(classID, kClassIDGlobalGameManager))
                table.emplace_back(classID, persistent->PathAndLocalIDToInstanceID(path, localID));
        }
        // By class ID, then instance ID: of several objects of one class, the file's first is taken.
        std::sort(table.begin(), table.end());
    }
    persistent->Unlock();
    return table;
}

// Resolves the file's object of the class, loading it; null when the file has none.
Object* FindManagerInFile(const FileManagerTable& table, int classID)
{
    // The class must match exactly. With entries (5, 12), (5, 40) and (19, 8), class 5 resolves to
    // instance 12, while class 6 lands on the entry for 19 and gives null.
    auto found = std::lower_bound(table.begin(), table.end(), classID,
                                  [](const std::pair<int, int>& entry, int wanted) { return entry.first < wanted; });
    if (found == table.end() || found->first != classID)
        return nullptr;
    return LoadObjectByInstanceID(found->second);
}

Object* CreateManagerFromCode(int classID)
{
    Object* manager = ProduceObject(classID, 0, kMemManager, kCreateObjectDefault);
    if (manager == nullptr)
        return nullptr;
    manager->ResetToDefaults();
    manager->PostLoad(kDefaultAwakeFromLoad);
    manager->SetName(ClassIDToString(classID));
    return manager;
}

// Rebuilds all slots from the live managers, replacing what the loader stored. A slot is filled
// only when exactly one object is of its class or derived from it. Zero or several leave it null,
// but only global slots add to the returned text; level managers may be absent at this point.
std::string ValidateManagerContext()
{
    std::vector<Object*> managers;
    FindObjectsOfClass(kClassIDGameManager, &managers, false);

    std::string result;
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        gContext.managers[slot] = nullptr;
        const int classID = gContext.classIDs[slot];
        if (classID == -1)
            continue;
        Object* found = nullptr;
        int count = 0;
        for (Object* manager : managers)
        {
            if (!IsDerivedFromClassID(manager->GetCachedClassID(), classID))
                continue;
            // Keeps the first match and goes on counting, since a second match disqualifies the
            // slot.
            if (count++ == 0)
                found = manager;
        }
        if (count == 1)
            gContext.managers[slot] = found;
        else if (slot < kGlobalManagerCount && count == 0)
            result += std::string(" Missing ") + ClassIDToString(classID);
        else if (slot < kGlobalManagerCount)
            result += std::string(" Too many instances of ") + ClassIDToString(classID);
    }
    return result;
}
}

// The slot must lie between 0 and kManagerCount - 1, as it indexes the table directly. The result
// is null while the slot is empty.
GameManager* GetManagerFromContext(int slot)
{
    return static_cast<GameManager*>(gContext.managers[slot]);
}

Object* GetManagerPtrFromContext(int slot)
{
    return gContext.managers[slot];
}

bool IsManagerInContext(int slot)
{
    return gContext.managers[slot] != nullptr;
}

// Replaces the pointer only; the manager that was in the slot is not destroyed.
void SetManagerInContext(int slot, Object* manager)
{
    gContext.managers[slot] = manager;
}

ManagerContext& GetManagerContext()
{
    return gContext;
}

// Unlike the other slot functions, accepts any number and gives an empty string outside the table.
const char* GetManagerSlotClassName(int slot)
{
    return slot >= 0 && slot < kManagerCount ? kSlotClassNames[slot] : "";
}

// Resolves the class names to IDs, so it has to run after the classes are registered and before
// any loader. Until then all class IDs are -1 and the loaders have nothing to look for.
void InitializeManagerContext()
{
    for (int slot = 0; slot < kManagerCount; ++slot)
        gContext.classIDs[slot] = -1;
    for (int slot = 0; slot < kManagerCount; ++slot)
        gContext.classIDs[slot] = StringToClassID(kSlotClassNames[slot]);
    gGameManagerDestroyed.Install(&ForgetDestroyedManager);
}

// Loads the start-up managers and stops at the first one that is absent or of another class. Slots
// filled before that keep their managers. There is no creation from code here, unlike in
// PlayerLoadGlobalManagers.
std::string PreloadGlobalManagers(const char* path)
{
    const FileManagerTable table = CollectGlobalManagersInFile(path);
    for (int i = 0; i < static_cast<int>(sizeof(kPreloadedSlots) / sizeof(kPreloadedSlots[0])); ++i)
    {
        const int slot = kPreloadedSlots[i];
        const int classID = gContext.classIDs[slot];
        Object* manager = FindManagerInFile(table, classID);
        gContext.managers[slot] = manager;
        // The message gives the slot number and the position in the preload list: failing on the
        // quality settings, the last of five, reports i=4.
        if (manager == nullptr || !IsDerivedFromClassID(manager->GetCachedClassID(), classID))
            return FormatToString("Could..... not preload global game manager #%i   i=%i", slot, i);
    }
    return std::string();
}

// Fills the global slots from the file, creating from code what the file lacks, and then validates
// the result against all live managers.
std::string PlayerLoadGlobalManagers(const char* path)
{
    const FileManagerTable table = CollectGlobalManagersInFile(path);
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const int classID = gContext.classIDs[slot];
        if (classID == -1)
        {
            gContext.managers[slot] = nullptr;
            continue;
        }
        Object* manager = FindManagerInFile(table, classID);
        if (manager == nullptr)
        {
            // Creation can fail as well; the slot then stays null and validation reports the class
            // as missing.
            manager = CreateManagerFromCode(classID);
            PrintConsole("Loading manager failed, creating from code %d\n", classID);
        }
        gContext.managers[slot] = manager;
    }

    const std::string problems = ValidateManagerContext();
    if (!problems.empty())
        return FormatToString("PlayerLoadGlobalManagers: %s\n", problems.c_str());
    // Reached only when validation found no problem; a failed load returns before the instance ID
    // counters are set up.
    if (PersistentManager* persistent = GetPersistentManager())
        persistent->SetupInstanceIDCounters();
    return std::string();
}

// Refills every slot, level managers included, from the live objects and creates a manager for
// each class that has none. Pointers stored earlier are discarded, so a manager put in by hand
// survives only if it is found here again.
void AwakeAndRegisterManagers(ObjectAwakeQueue& queue)
{
    // The queued objects are awakened before the slots are refilled, and the bucket is then
    // emptied so that they are not handled twice.
    queue.AwakeBucket(0, kDidLoadThreaded);
    queue.ClearBucket(0);

    std::vector<Object*> managers;
    FindObjectsOfClass(kClassIDGameManager, &managers, false);
    std::map<int, std::set<Object*>> byClass;
    for (Object* manager : managers)
        byClass[manager->GetCachedClassID()].insert(manager);

    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        gContext.managers[slot] = nullptr;
        const int classID = gContext.classIDs[slot];
        if (classID == -1)
            continue;
        auto group = byClass.find(classID);
        if (group == byClass.end())
        {
            gContext.managers[slot] = CreateManagerFromCode(classID);
            continue;
        }
        if (group->second.size() > 1)
        {
            std::string message = std::string("Multiple managers are loaded of type: ") + ClassIDToString(classID);
            ReportError(message.c_str(), __LINE__);
        }
        // Duplicates are reported but not fatal: the set is ordered by pointer, so the object at
        // the lowest address is taken.
        gContext.managers[slot] = *group->second.begin();
    }
}

// Appends to the vector without clearing it, so a caller can combine these IDs with others.
void CollectLevelManagerIDs(std::vector<int>& instanceIDs)
{
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        Object* manager = gContext.managers[slot];
        if (manager != nullptr && IsDerivedFromClassID(manager->GetCachedClassID(), kClassIDLevelGameManager))
            instanceIDs.push_back(manager->GetInstanceID());
    }
}

// Collects all IDs before destroying anything, because the destruction hook changes the slots that
// the collecting loop reads.
void DestroyLevelManagers()
{
    std::vector<int> instanceIDs;
    CollectLevelManagerIDs(instanceIDs);
    for (int instanceID : instanceIDs)
    {
        // Live objects only: a level manager is never loaded again just to be destroyed.
        if (Object* manager = FindObjectInRegistry(instanceID))
            DestroyObjectImmediate(manager);
    }
}

bool IsPlayMode()
{
    return gIsPlayMode;
}
