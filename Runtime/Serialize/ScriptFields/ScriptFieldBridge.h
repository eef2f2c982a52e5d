#pragma once

// What the script-field transfer needs from the scripting bridge, which sits above serialization: the
// managed classes it compares fields with, the script assemblies, the script assets and the managed
// wrappers of engine objects. The bridge installs one ScriptSerializationBridge at start-up.

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Core/Utilities/InstallSlot.h"

#include <atomic>
#include <cstdint>

struct ScriptCommandCache;
class BinaryReadTransfer;
class BinaryWriteTransfer;
class ReferenceRemapTransfer;
class TypeTreeTransfer;

// A managed engine type whose objects wrap a native value (AnimationCurve, Gradient, RectOffset,
// GUIStyle): the subsystem that owns the native value supplies the conversions and its transfers. Fields
// of these types are transferred through a temporary native value.
class ScriptEngineValueType
{
public:
    virtual ~ScriptEngineValueType() {}

    // The type name of the value's node ("AnimationCurve", "GradientNEW", "RectOffset", "GUIStyle").
    virtual const char* GetTypeName() const = 0;
    // A default native value, and its release.
    virtual void* NewNative() const = 0;
    virtual void DeleteNative(void* native) const = 0;
    virtual void CopyFromManaged(DorvanObject* object, void* native) const = 0;
    virtual void CopyToManaged(const void* native, DorvanObject* object) const = 0;

    // The native value's own transfers; the type-tree one adds the children (and version) of the node.
    virtual void TransferTypeTree(void* native, TypeTreeTransfer& transfer) const = 0;
    virtual void TransferRead(void* native, BinaryReadTransfer& transfer) const = 0;
    virtual void TransferWrite(void* native, BinaryWriteTransfer& transfer) const = 0;
    // Only for values that hold engine-object references; the others are never visited by the remap pass.
    virtual bool HoldsReferences() const { return false; }
    virtual void TransferRemap(void* native, ReferenceRemapTransfer& transfer) const {}
    // True when the managed class's "InternalOnAfterDeserialize" runs after the value is stored (GUIStyle).
    virtual bool InvokesAfterDeserialize() const { return false; }
};

// The native values of RectOffset and GUIStyle fields, installed by the immediate-mode GUI (which the
// scripting bridge sits below); the bridge pairs each with its managed class.
extern InstallSlot<const ScriptEngineValueType> gRectOffsetValueType;
extern InstallSlot<const ScriptEngineValueType> gGUIStyleValueType;

// A managed engine type and the conversions of its native value; both null until its subsystem installs it.
struct ScriptEngineType
{
    DorvanClass* klass = nullptr;
    const ScriptEngineValueType* value = nullptr;
};

// The managed classes the field walk recognises. Entries the bridge leaves null never match.
struct ScriptFieldClasses
{
    DorvanClass* scriptBehaviour = nullptr;
    DorvanClass* scriptableObject = nullptr;
    DorvanClass* systemObject = nullptr;
    DorvanClass* multicastDelegate = nullptr;  // System.MulticastDelegate
    DorvanClass* engineObject = nullptr;       // VornaEngine.Object
    DorvanClass* serializeField = nullptr;
    DorvanClass* serializePrivateVariables = nullptr;
    DorvanClass* serializationCallbackReceiver = nullptr;  // interface with OnBeforeSerialize, OnAfterDeserialize

    DorvanClass* vector3 = nullptr;
    DorvanClass* vector2 = nullptr;
    DorvanClass* vector4 = nullptr;
    DorvanClass* rect = nullptr;
    DorvanClass* quaternion = nullptr;
    DorvanClass* matrix4x4 = nullptr;
    DorvanClass* bounds = nullptr;
    DorvanClass* color = nullptr;
    DorvanClass* color32 = nullptr;
    DorvanClass* layerMask = nullptr;

    ScriptEngineType animationCurve;
    ScriptEngineType gradient;
    ScriptEngineType rectOffset;
    ScriptEngineType guiStyle;
};

class ScriptSerializationBridge
{
public:
    virtual ~ScriptSerializationBridge() {}

    virtual const ScriptFieldClasses& GetCommonClasses() const = 0;
    // True for the image of an assembly the scripting manager lists as a script assembly.
    virtual bool IsScriptImage(DorvanImage* image) const = 0;
    // The instance ID of the script asset of a class, 0 when it has none.
    virtual int GetScriptAssetInstanceID(DorvanClass* klass) const = 0;
    // The managed object of an engine object (loaded when needed), null for 0, for an object that does
    // not exist and for a script component without a managed instance. transferFlags carries
    // TransferFlags::ThreadedLoading when the read runs for the loading thread.
    virtual DorvanObject* InstanceIDToScriptingObject(int instanceID, uint32_t transferFlags) const = 0;
    // Logs a managed exception that a constructor or a callback of the transfer raised, as the scripting
    // bridge logs the exceptions of its invocations; target is the object it ran on (null for a
    // constructor).
    virtual void LogException(DorvanException* exception, DorvanObject* target) const = 0;
};

// Null until the scripting bridge installs itself: script fields are then not transferred.
extern InstallSlot<ScriptSerializationBridge> gScriptSerializationBridge;

// The slice of the scripting bridge's per-class method cache that the field transfer uses: the class
// and the command lists, built on the first transfer of the class and published once.
struct ScriptFieldCache
{
    DorvanClass* klass = nullptr;
    std::atomic<ScriptCommandCache*> commandCache{nullptr};

    ~ScriptFieldCache();
};
