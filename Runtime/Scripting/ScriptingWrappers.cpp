/*
 * Finds or makes the managed wrapper of an engine object, and maps managed classes back to native
 * class IDs. Wrapper requests end in GetOrCreateScriptingWrapper, which prefers the bound wrapper
 * to a new one. The class mapping climbs the managed base classes until a registered native class
 * of the same kind turns up. The bridge passes the object model's handle and pointer requests on
 * to the scripting API.
 */
#include "Runtime/Scripting/ScriptingWrappers.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <cstring>

namespace
{
const char* const kEngineNamespace = "VornaEngine";

// Both parts must match, so a game's own class called "Object" in another namespace is not taken
// for the engine's.
bool IsEngineClassNamed(ScriptingClassPtr klass, const char* name)
{
    return std::strcmp(ScriptingClassGetName(klass), name) == 0 &&
           std::strcmp(ScriptingClassGetNamespace(klass), kEngineNamespace) == 0;
}

// Whether the class or one of its bases is the engine class of that name.
bool DerivesFromEngineClass(ScriptingClassPtr klass, const char* name)
{
    for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
        if (IsEngineClassNamed(current, name))
            return true;
    return false;
}
}  // namespace

ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // Reusing the bound wrapper keeps one managed identity per object; a second wrapper would be a
    // different reference to scripts.
    if (ScriptingObjectPtr bound = object->GetScriptingObject())
        return bound;
    // A script component is handed out only as its script's instance; without one it is null to
    // scripts, never a bare behaviour wrapper.
    if (object->GetClassID() == kClassIDScriptBehaviour)
        return nullptr;
    ScriptingObjectPtr wrapper = CreateScriptingWrapperByClassID(object->GetClassID());
    if (wrapper == nullptr)
        return nullptr;
    return ConnectScriptingWrapperToObject(static_cast<DorvanObject*>(wrapper), *object);
}

ScriptingObjectPtr InstanceIDToScriptingWrapper(int instanceID)
{
    return instanceID != 0 ? GetOrCreateScriptingWrapper(LoadObjectByInstanceID(instanceID)) : nullptr;
}

int ScriptingClassToClassID(ScriptingClassPtr klass)
{
    // The base test is repeated at each step, so the climb stops once it passes
    // VornaEngine.Object. For an unregistered script class deriving directly from ScriptBehaviour,
    // the first round finds no ID and the second returns that of ScriptBehaviour.
    for (ScriptingClassPtr current = klass; current != nullptr && DerivesFromEngineClass(current, "Object");
         current = ScriptingClassGetParent(current))
    {
        const char* name = IsEngineClassNamed(current, "ScriptableObject") ? "ScriptBehaviour"
                                                                           : ScriptingClassGetName(current);
        const int classID = StringToClassID(name);
        if (classID < 0 || GetClassInfo(classID) == nullptr)
            continue;
        const bool isScriptClass =
            DerivesFromEngineClass(current, "ScriptBehaviour") || DerivesFromEngineClass(current, "ScriptableObject");
        // Guards against a shared name: a script class that happens to be called "Transform" finds
        // the native ID, but that ID is not a script behaviour's, so the search goes on with its
        // base.
        if (IsDerivedFromClassID(classID, kClassIDScriptBehaviour) == isScriptClass)
            return classID;
    }
    return -1;
}

uint32_t EngineScriptingObjectBridge::NewStrongHandle(void* wrapper)
{
    return ScriptingGCHandleNew(wrapper);
}

void EngineScriptingObjectBridge::FreeHandle(uint32_t handle)
{
    ScriptingGCHandleFree(handle);
}

void EngineScriptingObjectBridge::SetCachedPtr(void* wrapper, Object* object)
{
    ScriptingWrapperSetCachedPtr(wrapper, object);
}

Object* EngineScriptingObjectBridge::GetCachedPtr(void* wrapper)
{
    return static_cast<Object*>(ScriptingWrapperGetCachedPtr(wrapper));
}

int EngineScriptingObjectBridge::GetInstanceID(void* wrapper)
{
    return ScriptingWrapperGetInstanceID(wrapper);
}

EngineScriptingObjectBridge& GetEngineScriptingObjectBridge()
{
    // Holds no data of its own, so one shared instance serves all objects.
    static EngineScriptingObjectBridge bridge;
    return bridge;
}

