/*
 * Manages an engine object's life from factory to freed memory. ProduceObject runs the class's
 * factory and gives the result an instance ID; destruction tells the event list, leaves the
 * registry, then runs the destructor and returns the storage to its label. Label, hide flags,
 * persistence and class ID share the one word m_Flags, so each setter masks out its own bits.
 * Event entries come from a shared pool that must exist before the first AddEvent and outlive the
 * last list.
 */
#include "Runtime/Core/Objects/Object.h"

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/HeldClassIDs.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/ObjectLoader.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

// Two data pointers and a function pointer fill 24 bytes on a 64-bit target, matching
// kEventEntrySize.
struct Object::EventEntry
{
    void* userData;
    EventEntry* next;
    ObjectEventCallback callback;
};

namespace
{
// Event entries come from one pool of 24-byte blocks carved from 4096-byte chunks; events are used on
// the main thread only, so the pool does not lock.
const int kEventEntrySize = 24;
const int kEventChunkSize = 4096;
MemoryPool* gEventPool = nullptr;

bool gImmediateDestroyForbidden = false;

// The constructor runs during static initialisation, so both pool callbacks are registered before
// start-up calls them.
struct RegisterEventPoolCallbacks
{
    RegisterEventPoolCallbacks() { RegisterStartupAndShutdownCallbacks(this, CreateObjectEventPool, DestroyObjectEventPool, 0); }
} gRegisterEventPoolCallbacks;
}

void CreateObjectEventPool()
{
    if (gEventPool != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(MemoryPool), kMemManager, true, alignof(MemoryPool), "", __LINE__);
    gEventPool = new (storage) MemoryPool(false, "EventManager", kEventEntrySize, kEventChunkSize, kMemPoolAlloc);
}

void DestroyObjectEventPool()
{
    if (gEventPool == nullptr)
        return;
    // The pool was built by placement new, so its destructor runs by hand before the storage goes
    // back under the same label.
    gEventPool->~MemoryPool();
    DeleteWithLabel(gEventPool, kMemManager);
    gEventPool = nullptr;
}

Object::Object(MemoryLabel label)
    : m_InstanceID(0)
    , m_Flags(static_cast<uint32_t>(label) & kLabelMask)
    , m_EventList(nullptr)
    , m_GCHandle(0)
    , m_ScriptingObject(nullptr)
{
    // The allocator is asked once, here; IsAllocatorOwned later reads only the stored bit.
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(label);
    if (allocator != nullptr && allocator->GetAllocationHeader(this) != nullptr)
        m_Flags |= kAllocatorOwnedBit;
}

Object::~Object()
{
    // Unbinding clears the native pointer cached in the wrapper, which would otherwise dangle once
    // this object is gone.
    if (m_ScriptingObject != nullptr)
        SetScriptingObject(nullptr);
}

void Object::SetHideFlags(int flags)
{
    // Only the low four bits are kept, so a larger value cannot spill into the persistent bit.
    // Flags 13 become 13 << 15 = 0x68000.
    m_Flags = (m_Flags & ~kHideFlagsMask) | ((static_cast<uint32_t>(flags) & 0xF) << kHideFlagsShift);
}

void Object::SetIsPersistent(bool persistent)
{
    m_Flags = persistent ? (m_Flags | kPersistentBit) : (m_Flags & ~kPersistentBit);
}

void Object::SetCachedClassID(int classID)
{
    // The class ID takes the top 12 bits, so it must not exceed 4095; the low 20 bits stay as they
    // were. ID 100 is stored as 0x06400000.
    m_Flags = (m_Flags & ((1u << kClassIDShift) - 1)) | (static_cast<uint32_t>(classID) << kClassIDShift);
}

const char* Object::GetClassName() const
{
    return ClassIDToString(GetCachedClassID());
}

void Object::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Object::RegisterClass, nullptr, nullptr, nullptr);
}

void Object::RegisterClass()
{
    RegisterEngineClass(kClassID, kClassIDNoBase, GetClassStringStatic(), static_cast<int>(sizeof(Object)), nullptr, true);
}

void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    static_assert(sizeof(EventEntry) == kEventEntrySize, "event entries must fit the pool's blocks");
    if (gEventPool == nullptr)
    {
        ReportError("Object events cannot be added before the engine has started", __LINE__, m_InstanceID);
        return;
    }
    EventEntry* entry = static_cast<EventEntry*>(gEventPool->Allocate());
    if (entry == nullptr)
        return;
    entry->userData = userData;
    entry->callback = callback;
    // Entries are pushed at the front, so the newest is called first. Duplicates are not checked:
    // a pair added twice is called twice and needs two removals.
    entry->next = m_EventList;
    m_EventList = entry;
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    // Walking the address of each link lets the head and a later entry be unlinked by the same
    // assignment.
    for (EventEntry** link = &m_EventList; *link != nullptr; link = &(*link)->next)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            gEventPool->Deallocate(entry);
            return;
        }
    }
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    for (const EventEntry* entry = m_EventList; entry != nullptr; entry = entry->next)
    {
        if (entry->callback == callback && entry->userData == userData)
            return true;
    }
    return false;
}

void Object::InvokeEvent(int eventKind)
{
    EventEntry* entry = m_EventList;
    // Entries added by a callback land at the front and wait for the next event. A callback must
    // not remove the entry following its own, since next already points to it.
    while (entry != nullptr)
    {
        // Read before the call: the callback may remove (and so free) its own entry.
        EventEntry* next = entry->next;
        entry->callback(entry->userData, this, eventKind);
        entry = next;
    }
}

void Object::InvokeDestroyEventAndClear()
{
    if (m_EventList != nullptr)
    {
        InvokeEvent(kObjectEventWillDestroy);
        // The head is read again because callbacks may have removed entries during the call.
        EventEntry* entry = m_EventList;
        while (entry != nullptr)
        {
            EventEntry* next = entry->next;
            gEventPool->Deallocate(entry);
            entry = next;
        }
        m_EventList = nullptr;
    }
    // The registry finds the object by its ID, so removal comes before the ID is cleared.
    RemoveObjectFromRegistry(m_InstanceID);
    m_InstanceID = 0;
}

void Object::SetScriptingObject(ScriptingObjectPtr wrapper)
{
    ScriptingObjectBridge& bridge = *gScriptingObjectBridge.Get();
    if (wrapper != nullptr)
    {
        m_GCHandle = bridge.NewStrongHandle(wrapper);
        m_ScriptingObject = wrapper;
        return;
    }
    if (m_ScriptingObject == nullptr)
        return;
    // The wrapper is written to while the strong handle still keeps it alive; freeing the handle
    // first could let it be collected.
    bridge.SetCachedPtr(m_ScriptingObject, nullptr);
    if (m_GCHandle != 0)
        bridge.FreeHandle(m_GCHandle);
    m_GCHandle = 0;
    m_ScriptingObject = nullptr;
}

Object* ProduceObject(int classID, int instanceID, MemoryLabel label, ObjectCreationMode mode)
{
    const ClassInfo* info = GetClassInfo(classID);
    if (info == nullptr || info->factory == nullptr)
        return nullptr;
    Object* object = info->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    // With a given ID, kCreateObjectFromNonMainThread sets the ID and class but skips
    // registration. With ID 0, that mode shares the final branch with kCreateObjectDefault.
    if (instanceID != 0)
    {
        object->SetInstanceID(instanceID);
        object->SetCachedClassID(object->GetClassID());
        if (mode == kCreateObjectDefault)
            Object::RegisterInstanceIDLocked(object);
        else if (mode == kCreateObjectDefaultNoLock)
            Object::RegisterInstanceID(object);
    }
    else if (mode == kCreateObjectDefaultNoLock)
    {
        object->SetInstanceID(AllocateRuntimeInstanceIDNoLock());
        Object::RegisterInstanceID(object);
    }
    else
    {
        Object::AllocateAndRegisterInstanceID(object);
    }
    return object;
}

void DeleteObjectWithLabel(Object* object)
{
    // The label lives in the object's own flags, so it is read before the destructor ends the
    // object's life.
    MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    DeleteWithLabel(object, label);
}

void DestroyObjectMemory(Object* object)
{
    if (object == nullptr)
        return;
    // Callbacks run while the object is still whole and has its instance ID. No lock is taken
    // here; DestroySingleObject holds it around the call.
    object->InvokeDestroyEventAndClear();
    DeleteObjectWithLabel(object);
}

void DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    // This needs the instance ID, which destruction clears, and it runs before the registry lock
    // is taken.
    if (object->IsPersistent())
        gObjectLoader.Get()->MakeObjectUnpersistent(object->GetInstanceID(), 1);
    LockObjectRegistry();
    DestroyObjectMemory(object);
    UnlockObjectRegistry();
}

namespace
{
bool IsWrapperAlive(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return false;
    ScriptingObjectBridge& bridge = *gScriptingObjectBridge.Get();
    if (bridge.GetCachedPtr(wrapper) != nullptr)
        return true;
    // A script component lives only as long as its native object is cached; other classes may be
    // loaded again from their instance ID.
    Object* object = LoadObjectByInstanceID(bridge.GetInstanceID(wrapper));
    return object != nullptr && object->GetClassID() != kHeldClassIDScriptBehaviour;
}
}

bool CompareBaseObjects(ScriptingObjectPtr lhs, ScriptingObjectPtr rhs)
{
    bool lhsAlive = IsWrapperAlive(lhs);
    bool rhsAlive = IsWrapperAlive(rhs);
    // With one live and one dead wrapper this gives false; with two dead ones, true, without
    // comparing IDs.
    if (!lhsAlive || !rhsAlive)
        return !lhsAlive && !rhsAlive;
    ScriptingObjectBridge& bridge = *gScriptingObjectBridge.Get();
    return bridge.GetInstanceID(lhs) == bridge.GetInstanceID(rhs);
}

void SetImmediateDestroyForbidden(bool forbidden)
{
    // A plain flag, not a counter: one call with false lifts the ban however often it was set.
    gImmediateDestroyForbidden = forbidden;
}

bool IsImmediateDestroyForbidden()
{
    return gImmediateDestroyForbidden;
}
