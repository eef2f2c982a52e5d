#pragma once

#include <vector>

class Object;

// The registry of live objects by instance ID, and the run-time instance-ID counter.
//
// Instance IDs are even and 0 means none. Run-time objects get negative IDs from one counter (-12,
// -14, ...; from -10002 down once the global managers are loaded); objects of serialized files get
// positive IDs from the persistent manager.
//
// Locking: every write holds the registry lock (a recursive mutex), except where the caller already
// holds it. The main thread reads without the lock; other threads read only through the Locked and
// ThreadSafe lookups.

void CreateInstanceIDMap();
void DestroyInstanceIDMap();

void LockObjectRegistry();
void UnlockObjectRegistry();

// For its scope, gives up the registry lock the calling thread took through LockObjectRegistry (every
// hold), and takes it back as often at the end: for a step that waits for another thread which may need
// the registry itself.
class ObjectRegistryRelease
{
public:
    ObjectRegistryRelease();
    ~ObjectRegistryRelease();
    ObjectRegistryRelease(const ObjectRegistryRelease&) = delete;
    ObjectRegistryRelease& operator=(const ObjectRegistryRelease&) = delete;

private:
    int m_Holds;
};

// Moves the run-time counter to -10000 unless it is already there or below, so that the IDs handed out
// before the global managers were loaded are never met again.
void ClampInstanceIDCounter();
// The next run-time instance ID; the caller holds the registry lock.
int AllocateRuntimeInstanceIDNoLock();

// Marks the object's entry deleted (under the lock; it is recursive, so callers may hold it).
void RemoveObjectFromRegistry(int instanceID);

// The registered object, or null; never loads. Without the lock (main thread) and with it.
Object* FindObjectInRegistry(int instanceID);
Object* FindObjectInRegistryLocked(int instanceID);
// The registered object, or else what the persistent manager loads for a positive ID; null for 0 and
// for a negative ID that is not registered (a run-time object that was destroyed). Main thread.
Object* LoadObjectByInstanceID(int instanceID);
// The object from any thread, loading it when needed.
Object* GetObjectThreadSafe(int instanceID);
// Registered, or loadable according to the persistent manager.
bool IsObjectAvailable(int instanceID);
// Sets every element whose object is registered to 0.
void RemoveLoadedInstanceIDs(int* instanceIDs, int count);

// The number of registered objects whose class derives from classID; with a list, their IDs or
// pointers are appended too. With sort set the whole list is then ordered by ascending instance ID;
// otherwise the appended order is the registry's and means nothing.
int FindObjectIDsOfClass(int classID, std::vector<int>* instanceIDs, bool sort);
int FindObjectsOfClass(int classID, std::vector<Object*>* objects, bool sort);

namespace InstanceIDMapDetail
{
// Puts the run-time counter back to where a fresh process starts it; only for restarting the object
// model inside one test process.
void ResetRuntimeInstanceIDCounter();
}
