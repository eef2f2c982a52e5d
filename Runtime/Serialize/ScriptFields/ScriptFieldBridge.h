#pragma once

// What the script-field transfer needs from the scripting bridge, which sits above serialization: the
// managed classes it compares fields with, the script assemblies, the script assets and the managed
// wrappers of engine objects. The bridge installs one ScriptSerializationBridge at start-up.

#include "Platform/Dorvan/DorvanApi.h"

#include <atomic>
#include <cstdint>

struct ScriptCommandCache;

// The managed classes the field walk recognises. Entries the bridge leaves null never match.
struct CommonScriptingClasses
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

    DorvanClass* animationCurve = nullptr;
    DorvanClass* gradient = nullptr;
    DorvanClass* rectOffset = nullptr;
    DorvanClass* guiStyle = nullptr;
};

class ScriptSerializationBridge
{
public:
    virtual ~ScriptSerializationBridge() {}

    virtual const CommonScriptingClasses& GetCommonClasses() const = 0;
    // True for the image of an assembly the scripting manager lists as a script assembly.
    virtual bool IsScriptImage(DorvanImage* image) const = 0;
    // The instance ID of the script asset of a class, 0 when it has none.
    virtual int GetScriptAssetInstanceID(DorvanClass* klass) const = 0;
    // The managed object of an engine object (loaded when needed), null for 0, for an object that does
    // not exist and for a script component without a managed instance. transferFlags carries
    // TransferFlags::ThreadedLoading when the read runs for the loading thread.
    virtual DorvanObject* InstanceIDToScriptingObject(int instanceID, uint32_t transferFlags) const = 0;
};

void SetScriptSerializationBridge(ScriptSerializationBridge* bridge);
ScriptSerializationBridge* GetScriptSerializationBridge();

// The slice of the scripting bridge's per-class method cache that the field transfer uses: the class
// and the command lists, built on the first transfer of the class and published once.
struct ScriptMethodCache
{
    DorvanClass* klass = nullptr;
    std::atomic<ScriptCommandCache*> commandCache{nullptr};

    ~ScriptMethodCache();
};
