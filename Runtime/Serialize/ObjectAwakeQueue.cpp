/*
 * Gathers objects that were created together and runs their PostLoad bucket by bucket. Add chooses
 * the bucket by class and stores the pointer along with the instance ID. RegisterInstanceIDs works
 * through the stored pointers, so the objects must still be alive then, whereas awakening goes by
 * ID and tolerates objects that have gone. Awakening leaves the entries in place; the Clear
 * methods, Init and the destructor release them.
 */
#include "Runtime/Serialize/ObjectAwakeQueue.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/HeldClassIDs.h"

#include <algorithm>
#include <vector>

static_assert(sizeof(AwakeQueueEntry) == 16, "awake-queue entries are 16-byte records");

constinit InstallSlot<ScriptExecutionOrderFunction> gScriptExecutionOrder;

namespace
{
// An object that no longer resolves, a class other than a script component and an empty slot all
// give the neutral order 0.
int ExecutionOrderOf(const AwakeQueueEntry& entry)
{
    Object* object = PPtr<Object>::Resolve(entry.instanceID);
    ScriptExecutionOrderFunction* executionOrder = gScriptExecutionOrder.Get();
    if (object == nullptr || executionOrder == nullptr ||
        !IsDerivedFromClassID(object->GetCachedClassID(), kHeldClassIDScriptBehaviour))
        return 0;
    return executionOrder(*object);
}
}

// The buckets start zeroed, with null entries and no capacity, which ClearAll and Grow rely on.
ObjectAwakeQueue::ObjectAwakeQueue() : m_Buckets(), m_Label(kMemTempAlloc)
{
}

ObjectAwakeQueue::~ObjectAwakeQueue()
{
    ClearAll();
}

void ObjectAwakeQueue::Init(MemoryLabel label)
{
    // Clearing comes before the label changes, because the entries must be freed under the label
    // they were allocated with.
    ClearAll();
    m_Label = label;
}

bool ObjectAwakeQueue::Grow(Bucket& bucket, size_t capacity)
{
    // The capacity counts entries, not bytes: 8 entries take 128 bytes. The result goes into its
    // own variable so that a failure does not lose the old array.
    void* grown = ReallocateWithLabel(bucket.entries, capacity * sizeof(AwakeQueueEntry), 8, m_Label,
                                      kAllocateOptionNone, "", 51);
    if (grown == nullptr)
        return false;  // the out-of-memory report is made; the bucket keeps what it has
    bucket.entries = static_cast<AwakeQueueEntry*>(grown);
    bucket.capacity = capacity;
    return true;
}

void ObjectAwakeQueue::Reserve(size_t count)
{
    for (int index = 1; index < kBucketCount; ++index)
    {
        // Only ever enlarges a bucket. A failed growth can be ignored here, since Add grows the
        // bucket again when it needs room.
        if (m_Buckets[index].capacity < count)
            Grow(m_Buckets[index], count);
    }
}

int ObjectAwakeQueue::BucketForClass(int classID)
{
    // Matches exact class IDs before the base-class tests below, so that a script component goes
    // to bucket 7 and not to the general component bucket 4. A class merely derived from one
    // listed here is not caught by the switch.
    switch (classID)
    {
    case kHeldClassIDAnimator:
        return 5;
    case kHeldClassIDScriptBehaviour:
        return 7;
    case kHeldClassIDTerrainData:
        return 6;
    case kHeldClassIDRigidbody2D:
    case kHeldClassIDRigidbody:
        return 2;
    case kHeldClassIDGameObject:
        return 4;
    case kHeldClassIDCanvas:
        return 3;
    default:
        break;
    }
    if (IsDerivedFromClassID(classID, kHeldClassIDComponent))
        return 4;
    if (IsDerivedFromClassID(classID, kClassIDGameManager))
        return 0;
    return 1;
}

void ObjectAwakeQueue::Add(Object& object)
{
    const int classID = object.GetCachedClassID();
    Bucket& bucket = m_Buckets[BucketForClass(classID)];
    // Capacity runs 1, 2, 4, 8 and so on unless Reserve has set it. If growth fails, the object is
    // not queued.
    if (bucket.size == bucket.capacity && !Grow(bucket, bucket.capacity == 0 ? 1 : bucket.capacity * 2))
        return;
    bucket.entries[bucket.size++] = AwakeQueueEntry{&object, object.GetInstanceID(), classID};
}

void ObjectAwakeQueue::RegisterInstanceIDs()
{
    LockObjectRegistry();
    for (const Bucket& bucket : m_Buckets)
    {
        for (size_t index = 0; index < bucket.size; ++index)
            Object::RegisterInstanceID(bucket.entries[index].object);
    }
    UnlockObjectRegistry();
}

// Sorts keyed copies and writes them back over the bucket. Orders 0, -5, 0 for IDs 10, 12, 14 give
// the sequence 12, 14, 10.
void ObjectAwakeQueue::SortScriptsByExecutionOrder(Bucket& bucket)
{
    // Each script's order is looked up once, not on every comparison.
    struct Keyed
    {
        int order;
        AwakeQueueEntry entry;
    };
    std::vector<Keyed, StlLabelAllocator<Keyed, kMemTempAlloc>> keyed;
    keyed.reserve(bucket.size);
    for (size_t index = 0; index < bucket.size; ++index)
        keyed.push_back(Keyed{ExecutionOrderOf(bucket.entries[index]), bucket.entries[index]});
    // Equal orders: the higher instance ID first.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // std::sort is not stable, so the tie-break by ID is what makes the sequence repeatable.
        return a.order != b.order ? a.order < b.order : a.entry.instanceID > b.entry.instanceID;
    });
    for (size_t index = 0; index < bucket.size; ++index)
        bucket.entries[index] = keyed[index].entry;
}

void ObjectAwakeQueue::AwakeAll(int awakeMode)
{
    for (int index = 0; index < kBucketCount; ++index)
    {
        Bucket& bucket = m_Buckets[index];
        // The sort waits until the script bucket's turn, so the execution orders are looked up
        // after the earlier buckets have had their PostLoad.
        if (index == BucketForClass(kHeldClassIDScriptBehaviour))
            SortScriptsByExecutionOrder(bucket);
        // The array and size are passed as they stand now, so a PostLoad must not add to or clear
        // this bucket while it is being awoken.
        AwakeObjectsInOrder(bucket.entries, bucket.size, awakeMode);
    }
}

void ObjectAwakeQueue::AwakeAllSortedByInstanceID(int awakeMode)
{
    // Script components are sorted by ID here as well; their execution order plays no part.
    for (int index = 0; index < kBucketCount; ++index)
        AwakeBucket(index, awakeMode);
}

bool ObjectAwakeQueue::IsValidBucket(int bucket) const
{
    if (bucket >= 0 && bucket < kBucketCount)
        return true;
    ReportError(FormatToString("There is no awake-queue bucket %d", bucket).c_str(), 156);
    return false;
}

void ObjectAwakeQueue::AwakeBucket(int bucketIndex, int awakeMode)
{
    if (!IsValidBucket(bucketIndex))
        return;
    Bucket& bucket = m_Buckets[bucketIndex];
    // Reorders the bucket itself, so GetBucketEntries shows the new order afterwards. An empty
    // bucket is just an empty range.
    std::sort(bucket.entries, bucket.entries + bucket.size,
              [](const AwakeQueueEntry& a, const AwakeQueueEntry& b) { return a.instanceID < b.instanceID; });
    AwakeObjectsInOrder(bucket.entries, bucket.size, awakeMode);
}

void ObjectAwakeQueue::ClearBucket(int bucketIndex)
{
    if (!IsValidBucket(bucketIndex))
        return;
    Bucket& bucket = m_Buckets[bucketIndex];
    if (bucket.entries != nullptr)
        FreeWithLabel(bucket.entries, m_Label);
    // Zeroing the bucket lets a later Add start afresh and makes a second clear harmless.
    bucket = Bucket{};
}

void ObjectAwakeQueue::ClearAll()
{
    for (int index = 0; index < kBucketCount; ++index)
        ClearBucket(index);
}

size_t ObjectAwakeQueue::GetBucketSize(int bucket) const
{
    // An index out of range quietly counts as empty, without the error that IsValidBucket reports.
    return bucket >= 0 && bucket < kBucketCount ? m_Buckets[bucket].size : 0;
}

const AwakeQueueEntry* ObjectAwakeQueue::GetBucketEntries(int bucket) const
{
    return bucket >= 0 && bucket < kBucketCount ? m_Buckets[bucket].entries : nullptr;
}

void AwakeObjectsInOrder(const AwakeQueueEntry* entries, size_t count, int awakeMode)
{
    for (size_t index = 0; index < count; ++index)
    {
        // Found again by ID, not by the stored pointer: an earlier PostLoad may have destroyed it.
        if (Object* object = PPtr<Object>::Resolve(entries[index].instanceID))
            object->PostLoad(awakeMode);
    }
}

void PostLoadObject(Object& object, int awakeMode)
{
    object.PostLoad(awakeMode);
}
