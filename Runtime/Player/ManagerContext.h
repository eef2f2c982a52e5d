#pragma once

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"

#include <string>
#include <vector>

class GameManager;
class ObjectAwakeQueue;

// The process-wide table of the 22 managers, addressed by a fixed slot. Slots 0 to 16 hold the
// global managers (loaded once from "mainData" and kept for the whole run), slots 17 to 21 the level
// managers (replaced with every level). Written on the main thread during start-up and level loads.
enum ManagerSlot
{
    kPlayerSettings = 0,
    kInputManager = 1,
    kTagManager = 2,
    kAudioManager = 3,
    kScriptMapper = 4,
    kDorvanManager = 5,
    kGraphicsSettings = 6,
    kTimeManager = 7,
    kDelayedCallManager = 8,
    kPhysicsManager = 9,
    kBuildSettings = 10,
    kQualitySettings = 11,
    kResourceManager = 12,
    kNetworkManager = 13,
    kMasterServerInterface = 14,
    kNavMeshLayers = 15,
    kPhysics2DSettings = 16,
    kGlobalManagerCount = 17,
    kSceneSettings = 17,
    kRenderSettings = 18,
    kHaloManager = 19,
    kLightmapSettings = 20,
    kNavMeshSettings = 21,
    kManagerCount = 22
};

struct ManagerContext
{
    Object* managers[kManagerCount];
    int classIDs[kManagerCount];  // -1 where the slot's class name is not registered
};

// Slot accessors: the index must lie in 0 to 21 (every caller passes a constant).
GameManager* GetManagerFromContext(int slot);
Object* GetManagerPtrFromContext(int slot);
bool IsManagerInContext(int slot);
void SetManagerInContext(int slot, Object* manager);
ManagerContext& GetManagerContext();

// The manager in the slot when it is a T (or derives from it); null otherwise, e.g. before the global
// managers are loaded.
template<class T>
T* GetManagerOfClass(int slot)
{
    Object* manager = GetManagerPtrFromContext(slot);
    if (manager == nullptr || !IsDerivedFromClassID(manager->GetCachedClassID(), T::kClassID))
        return nullptr;
    return static_cast<T*>(manager);
}

// Fills the class IDs by the slots' class names; once the class registry is complete. It also lets a
// destroyed manager clear its slots.
void InitializeManagerContext();
// The class name that a slot binds to.
const char* GetManagerSlotClassName(int slot);

// Loads the five managers the start-up needs before graphics; an error text, empty on success.
std::string PreloadGlobalManagers(const char* path);
// Loads slots 0 to 16 from the file, creating missing ones from code, then validates the table.
std::string PlayerLoadGlobalManagers(const char* path);
// After a level load: awakens the loaded managers and refills all 22 slots.
void AwakeAndRegisterManagers(ObjectAwakeQueue& queue);
void CollectLevelManagerIDs(std::vector<int>& instanceIDs);
void DestroyLevelManagers();

bool IsPlayMode();
