#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Utilities/InstallSlot.h"

#include <cstddef>
#include <cstdint>

class Object;

// Why an object's PostLoad runs.
enum AwakeFromLoadMode
{
    kDefaultAwakeFromLoad = 0,        // outside the events below (a component added to an inactive game object)
    kDidLoadFromDisk = 1,             // read on demand on the main thread, or reloaded
    kDidLoadThreaded = 3,             // loaded from a file and integrated, global managers included
    kInstantiateOrReplaceAwake = 4,   // cloned, or given another object's serialized state
    kActivateAwakeFromLoad = 8        // its game object hierarchy was activated
};

// One queued object: its pointer, and the instance ID and class ID it had when it was added.
struct AwakeQueueEntry
{
    Object* object;
    int32_t instanceID;
    int32_t classID;
};

// Objects that come into existence together, waiting for their PostLoad until all of them exist. They
// are sorted by class into eight buckets that are awoken in order: global managers, other non-component
// objects, rigid bodies, canvases, game objects and other components, animators, terrain data, and
// script components last in their scripts' execution order.
//
// A queue belongs to one thread; awakening runs on the main thread.
class ObjectAwakeQueue
{
public:
    enum { kBucketCount = 8 };

    ObjectAwakeQueue();
    ~ObjectAwakeQueue();
    ObjectAwakeQueue(const ObjectAwakeQueue&) = delete;
    ObjectAwakeQueue& operator=(const ObjectAwakeQueue&) = delete;

    // Empties every bucket and allocates from now on under the label.
    void Init(MemoryLabel label);
    // Room for count entries in each of buckets 1 to 7 (the managers' bucket is rarely used).
    void Reserve(size_t count);
    void Add(Object& object);
    // Enters every queued object into the instance-ID registry, bucket 0 first, under one lock.
    void RegisterInstanceIDs();

    // Buckets in order, each in insertion order except the script components.
    void AwakeAll(int awakeMode);
    // Buckets in order, each sorted by ascending instance ID.
    void AwakeAllSortedByInstanceID(int awakeMode);
    // Sorts one bucket by ascending instance ID and awakes it. Awakening leaves the bucket filled.
    void AwakeBucket(int bucket, int awakeMode);

    void ClearBucket(int bucket);
    void ClearAll();

    static int BucketForClass(int classID);
    size_t GetBucketSize(int bucket) const;
    const AwakeQueueEntry* GetBucketEntries(int bucket) const;

private:
    struct Bucket
    {
        AwakeQueueEntry* entries;
        size_t size;
        size_t capacity;
    };

    bool Grow(Bucket& bucket, size_t capacity);
    bool IsValidBucket(int bucket) const;
    void SortScriptsByExecutionOrder(Bucket& bucket);

    Bucket m_Buckets[kBucketCount];
    MemoryLabel m_Label;
};

// PostLoad of each entry's object in order, found again by instance ID: an object destroyed meanwhile
// (by an earlier object's PostLoad) is skipped.
void AwakeObjectsInOrder(const AwakeQueueEntry* entries, size_t count, int awakeMode);
void PostLoadObject(Object& object, int awakeMode);

// The execution order of a script component's script (0 without one). The scripting layer installs
// it; until then every script component has order 0.
using ScriptExecutionOrderFunction = int(Object& scriptBehaviour);
extern InstallSlot<ScriptExecutionOrderFunction> gScriptExecutionOrder;
