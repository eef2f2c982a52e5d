#pragma once

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/CoreClassList.h"

#include <cstddef>
#include <cstdint>
#include <new>

// The transfer passes of the serialization layer; each class's transfer operations take one of them.
class BinaryWriteTransfer;
class BinaryReadTransfer;
class ReferenceRemapTransfer;
class TypeTreeTransfer;

class Object;

// How ProduceObject and the factories enter a new object into the instance-ID registry.
enum ObjectCreationMode
{
    kCreateObjectDefault = 0,            // register under the registry lock
    kCreateObjectFromNonMainThread = 1,  // leave unregistered: the loading thread's object is registered on integration
    kCreateObjectDefaultNoLock = 2       // register without locking: the caller holds the registry lock
};

// Bits of an object's hide flags (GetHideFlags / SetHideFlags).
constexpr int kHideFlagDontSave = 4;          // kept across level loads and by the unused-asset collector
constexpr int kHideFlagsHideAndDontSave = 13; // hidden everywhere and never saved

// PostLoad's awake mode for an object made in code rather than loaded.
constexpr int kAwakeFromCode = 4;

// What an object's event callbacks are told.
enum ObjectEventKind
{
    kObjectEventBecameVisible = 0,
    kObjectEventBecameInvisible = 1,
    kObjectEventWillDestroy = 2,
    kObjectEventAnimatorClearedData = 3
};

typedef Object* (*ObjectFactoryFunction)(MemoryLabel label, ObjectCreationMode mode);
typedef void (*ObjectEventCallback)(void* userData, Object* sender, int eventKind);

// A managed wrapper object, opaque to the core.
typedef void* ScriptingObjectPtr;

// The root of every engine class. The order of the virtual operations below is fixed: every engine
// class keeps it and appends its own after it.
class Object
{
public:
    VORNA_ENGINE_CLASS(Object)

    explicit Object(MemoryLabel label);
    virtual ~Object();

    // Frees what must go before destruction (a texture's GPU object); true when it did.
    virtual bool ReleaseBeforeDestroy() { return false; }
    // The after-load step, run with an awake mode once all objects created together exist.
    virtual void PostLoad(int awakeMode) {}
    // The part of the after-load work that runs on the loading thread.
    virtual void PostLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void ResetToDefaults() {}
    virtual void ResetFromContext() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) {}
    virtual bool IsAssetLike() const { return false; }
    virtual void SetHideFlags(int flags);
    // Bytes held outside the object itself.
    virtual size_t GetRuntimeMemorySize() const { return 0; }
    virtual int GetClassID() const { return kClassID; }
    virtual bool IsScriptComponent() const { return false; }
    virtual void TransferWrite(BinaryWriteTransfer& transfer) {}
    virtual void TransferRead(BinaryReadTransfer& transfer) {}
    virtual void TransferRemapReferences(ReferenceRemapTransfer& transfer) {}
    virtual void TransferTypeTree(TypeTreeTransfer& transfer) {}

    static void AddToClassRegistry();
    static void RegisterClass();

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    MemoryLabel GetMemoryLabel() const { return static_cast<MemoryLabel>(m_Flags & kLabelMask); }
    // True when the label's allocator keeps an allocation header for this object's address.
    bool IsAllocatorOwned() const { return (m_Flags & kAllocatorOwnedBit) != 0; }
    int GetHideFlags() const { return static_cast<int>((m_Flags >> kHideFlagsShift) & 0xF); }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    void SetIsPersistent(bool persistent);
    // The class ID written at registration; 0 before.
    int GetCachedClassID() const { return static_cast<int>(m_Flags >> kClassIDShift); }
    void SetCachedClassID(int classID);
    const char* GetClassName() const;

    // Instance IDs and the registry of live objects.
    static Object* AllocateAndRegisterInstanceID(Object* object);
    static void RegisterInstanceID(Object* object);
    static void RegisterInstanceIDLocked(Object* object);
    // Tells the event list that the object is being destroyed, frees the list, removes the object from
    // the registry and clears its instance ID.
    void InvokeDestroyEventAndClear();

    // The event list: new entries go to the front; each entry is one (callback, user data) pair.
    void AddEvent(ObjectEventCallback callback, void* userData);
    // Removes the first entry with both fields equal; nothing when there is none.
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    // Calls every entry in list order; a callback may remove its own entry.
    void InvokeEvent(int eventKind);

    // Binds the managed wrapper (kept alive by a strong handle), or unbinds it with null.
    void SetScriptingObject(ScriptingObjectPtr wrapper);
    ScriptingObjectPtr GetScriptingObject() const { return m_ScriptingObject; }
    uint32_t GetGCHandle() const { return m_GCHandle; }

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

private:
    struct EventEntry;

    static constexpr uint32_t kLabelMask = 0x1FFF;
    static constexpr uint32_t kAllocatorOwnedBit = 1u << 13;
    static constexpr int kHideFlagsShift = 15;
    static constexpr uint32_t kHideFlagsMask = 0xFu << kHideFlagsShift;
    static constexpr uint32_t kPersistentBit = 1u << 19;
    static constexpr int kClassIDShift = 20;

    int32_t m_InstanceID;
    uint32_t m_Flags;
    EventEntry* m_EventList;
    uint32_t m_GCHandle;
    ScriptingObjectPtr m_ScriptingObject;
};

// Allocates a T under the label and constructs it; the factory of every creatable class.
template<class T>
Object* ProduceObjectOfClass(MemoryLabel label, ObjectCreationMode mode);

// A new object of the class, or null for an unregistered class, one without factory or a factory that
// gives null. A non-zero instance ID is given to the object (and registered unless the mode is
// kCreateObjectFromNonMainThread); with 0 the object gets the next run-time ID.
Object* ProduceObject(int classID, int instanceID, MemoryLabel label, ObjectCreationMode mode);

// Destruction. Null is ignored by the first two.
// Makes a persistent object unpersistent, then, under the registry lock, destroys it.
void DestroySingleObject(Object* object);
void DestroyObjectMemory(Object* object);
// Runs the destructor and frees the storage under the object's label.
void DeleteObjectWithLabel(Object* object);

// The native side of the managed object equality: two dead (or null) wrappers are equal, a dead and a
// live one are not, two live ones are when they name the same instance ID.
bool CompareBaseObjects(ScriptingObjectPtr lhs, ScriptingObjectPtr rhs);

// Set while physics callbacks and animation events run; the immediate destroy refuses meanwhile.
void SetImmediateDestroyForbidden(bool forbidden);
bool IsImmediateDestroyForbidden();

// The pool of event-list entries, made and freed by the engine's start-up and shutdown callbacks.
void CreateObjectEventPool();
void DestroyObjectEventPool();

template<class T>
Object* ProduceObjectOfClass(MemoryLabel label, ObjectCreationMode)
{
    void* storage = NewWithLabel(sizeof(T), label, true, alignof(T), "", __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) T(label);
}
