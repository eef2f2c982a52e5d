/*
 * Maps instance IDs to registered objects and hands out IDs for objects made at run time. Run-time
 * IDs are negative and count down in twos; a positive ID missing from the map is passed to the
 * object loader. One mutex guards the map and the counter, but several functions do not take it:
 * those named NoLock, RegisterInstanceID, the plain lookup and the class searches leave locking to
 * their callers. Class searches rely on the class ID cached in each object and on the class
 * registry's matrix.
 */
#include "Runtime/Core/Objects/InstanceIDMap.h"

#include "Runtime/Core/Memory/HashMapAllocator.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ObjectLoader.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

#include <sparsehash/dense_hash_map>

#include <algorithm>
#include <cstdint>

namespace
{
template<class T> using MapBucketAllocator = HashMapAllocator<T, kMemSTL>;

// Robert Jenkins' 32-bit integer mix: cheap, and spreads the even, densely packed IDs over the buckets.
struct InstanceIDHash
{
    size_t operator()(int32_t instanceID) const
    {
        // Unsigned arithmetic wraps on overflow, which the mix relies on. A negative ID becomes a
        // large value: -12 turns into 4294967284.
        uint32_t a = static_cast<uint32_t>(instanceID);
        a = (a + 0x7ed55d16) + (a << 12);
        a = (a ^ 0xc761c23c) ^ (a >> 19);
        a = (a + 0x165667b1) + (a << 5);
        a = (a + 0xd3a2646c) ^ (a << 9);
        a = (a + 0xfd7046c5) + (a << 3);
        a = (a ^ 0xb55a4f09) ^ (a >> 16);
        return a;
    }
};

typedef google::dense_hash_map<int32_t, Object*, InstanceIDHash, std::equal_to<int32_t>,
                               MapBucketAllocator<std::pair<const int32_t, Object*>>>
    InstanceIDToObjectMap;

// The map's reserved keys; no object can have them (-1 is odd, run-time IDs start at -12).
const int32_t kEmptyKey = -1;
const int32_t kDeletedKey = -2;
// With the map's growth threshold of one half, this many expected entries gives 131072 buckets.
const size_t kExpectedEntries = 131072 / 2 - 1;
const int kFirstRuntimeCounter = -10;
const int kClampedRuntimeCounter = -10000;

InstanceIDToObjectMap* gInstanceIDMap = nullptr;
// The last ID handed out, not the next one: from -10 the first allocation gives -12.
int gLowestInstanceID = kFirstRuntimeCounter;
Mutex gObjectRegistryMutex;

void InsertNoLock(Object* object)
{
    // An ID already in the map keeps its first object, because insert does not overwrite.
    if (gInstanceIDMap != nullptr)
        gInstanceIDMap->insert(std::make_pair(object->GetInstanceID(), object));
}

template<class Output, class Append>
int CollectObjectsOfClass(int classID, Output* output, Append append)
{
    // With a null output the matches are only counted. The result is in hash order, and the map
    // must not change during the walk.
    if (gInstanceIDMap == nullptr)
        return 0;
    int count = 0;
    for (const auto& entry : *gInstanceIDMap)
    {
        if (!IsDerivedFromClassID(entry.second->GetCachedClassID(), classID))
            continue;
        ++count;
        if (output != nullptr)
            append(*output, entry);
    }
    return count;
}
}

void CreateInstanceIDMap()
{
    if (gInstanceIDMap != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(InstanceIDToObjectMap), kMemBaseObject, true, alignof(InstanceIDToObjectMap), "",
                                 __LINE__);
    gInstanceIDMap = new (storage) InstanceIDToObjectMap(kExpectedEntries);
    // dense_hash_map needs its empty key before the first insert and its deleted key before the
    // first erase.
    gInstanceIDMap->set_empty_key(kEmptyKey);
    gInstanceIDMap->set_deleted_key(kDeletedKey);
}

void DestroyInstanceIDMap()
{
    // Locked lookups on other threads see either the whole map or null. The objects themselves are
    // not destroyed here.
    Mutex::AutoLock lock(gObjectRegistryMutex);
    if (gInstanceIDMap == nullptr)
        return;
    gInstanceIDMap->~InstanceIDToObjectMap();
    DeleteWithLabel(gInstanceIDMap, kMemBaseObject);
    gInstanceIDMap = nullptr;
}

namespace
{
// How often the calling thread holds the registry through LockObjectRegistry.
thread_local int t_RegistryHolds = 0;
}

void LockObjectRegistry()
{
    gObjectRegistryMutex.Lock();
    ++t_RegistryHolds;
}

void UnlockObjectRegistry()
{
    --t_RegistryHolds;
    gObjectRegistryMutex.Unlock();
}

ObjectRegistryRelease::ObjectRegistryRelease() : m_Holds(t_RegistryHolds)
{
    // UnlockObjectRegistry lowers t_RegistryHolds, so the loop counts against the saved copy. A
    // thread with two holds unlocks twice here and locks twice again in the destructor. Holds
    // taken through Mutex::AutoLock are not counted.
    for (int hold = 0; hold < m_Holds; ++hold)
        UnlockObjectRegistry();
}

ObjectRegistryRelease::~ObjectRegistryRelease()
{
    for (int hold = 0; hold < m_Holds; ++hold)
        LockObjectRegistry();
}

void ClampInstanceIDCounter()
{
    Mutex::AutoLock lock(gObjectRegistryMutex);
    // Moves the counter down but not up: -10 becomes -10000, so the next ID is -10002, while a
    // counter already at -10000 or below stays.
    if (gLowestInstanceID >= kClampedRuntimeCounter + 1)
        gLowestInstanceID = kClampedRuntimeCounter;
}

int AllocateRuntimeInstanceIDNoLock()
{
    // Steps of two from -10 keep the IDs even and below both reserved keys. The caller must hold
    // the mutex.
    gLowestInstanceID -= 2;
    return gLowestInstanceID;
}

Object* Object::AllocateAndRegisterInstanceID(Object* object)
{
    // One lock covers both taking the ID and inserting the object.
    Mutex::AutoLock lock(gObjectRegistryMutex);
    object->SetInstanceID(AllocateRuntimeInstanceIDNoLock());
    RegisterInstanceID(object);
    return object;
}

void Object::RegisterInstanceID(Object* object)
{
    // GetClassID is virtual, so the object must be fully constructed; called from a base
    // constructor, it would cache the base's ID.
    object->SetCachedClassID(object->GetClassID());
    InsertNoLock(object);
}

void Object::RegisterInstanceIDLocked(Object* object)
{
    // Unlike RegisterInstanceID, this leaves the cached class ID as it is, so class searches use
    // the value already set.
    Mutex::AutoLock lock(gObjectRegistryMutex);
    InsertNoLock(object);
}

void RemoveObjectFromRegistry(int instanceID)
{
    Mutex::AutoLock lock(gObjectRegistryMutex);
    // The map does not allow its reserved keys to be erased.
    if (gInstanceIDMap != nullptr && instanceID != kEmptyKey && instanceID != kDeletedKey)
        gInstanceIDMap->erase(instanceID);
}

Object* FindObjectInRegistry(int instanceID)
{
    // The reserved keys may not be looked up; no object has them anyway.
    if (gInstanceIDMap == nullptr || instanceID == kEmptyKey || instanceID == kDeletedKey)
        return nullptr;
    InstanceIDToObjectMap::const_iterator found = gInstanceIDMap->find(instanceID);
    return found != gInstanceIDMap->end() ? found->second : nullptr;
}

Object* FindObjectInRegistryLocked(int instanceID)
{
    Mutex::AutoLock lock(gObjectRegistryMutex);
    return FindObjectInRegistry(instanceID);
}

Object* LoadObjectByInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = FindObjectInRegistry(instanceID))
        return object;
    // Negative IDs belong to objects made at run time, which have no stored form to read, so a
    // miss is final.
    if (instanceID < 1)
        return nullptr;
    return gObjectLoader.Get()->ReadObject(instanceID);
}

Object* GetObjectThreadSafe(int instanceID)
{
    if (Thread::CurrentThreadIsMainThread())
        return LoadObjectByInstanceID(instanceID);
    // The lock is released again before the loader is called.
    if (Object* object = FindObjectInRegistryLocked(instanceID))
        return object;
    return gObjectLoader.Get()->ReadObjectThreadSafe(instanceID);
}

bool IsObjectAvailable(int instanceID)
{
    return FindObjectInRegistry(instanceID) != nullptr || gObjectLoader.Get()->IsObjectAvailable(instanceID);
}

void RemoveLoadedInstanceIDs(int* instanceIDs, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (FindObjectInRegistry(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
    }
}

int FindObjectIDsOfClass(int classID, std::vector<int>* instanceIDs, bool sort)
{
    int count = CollectObjectsOfClass(classID, instanceIDs,
                                      [](std::vector<int>& out, const auto& entry) { out.push_back(entry.first); });
    if (instanceIDs != nullptr && sort && count > 0)
        std::sort(instanceIDs->begin(), instanceIDs->end());
    return count;
}

int FindObjectsOfClass(int classID, std::vector<Object*>* objects, bool sort)
{
    int count = CollectObjectsOfClass(classID, objects,
                                      [](std::vector<Object*>& out, const auto& entry) { out.push_back(entry.second); });
    if (objects != nullptr && sort && count > 0)
    {
        // Ordering by ID puts run-time objects, whose IDs are negative, before loaded ones.
        std::sort(objects->begin(), objects->end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    }
    return count;
}

namespace InstanceIDMapDetail
{
void ResetRuntimeInstanceIDCounter()
{
    Mutex::AutoLock lock(gObjectRegistryMutex);
    // The next ID is -12 again, so objects still registered under run-time IDs would share IDs
    // with new ones.
    gLowestInstanceID = kFirstRuntimeCounter;
}
}
