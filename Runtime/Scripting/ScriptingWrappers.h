#pragma once

// The managed wrappers of engine objects: finding or making the wrapper of an object, and the object
// model's side of binding (strong handles, cached pointers), which the bridge installs at start-up.

#include "Runtime/Core/Objects/ScriptingObjectBridge.h"
#include "Runtime/Scripting/ScriptingApi.h"

class Object;

// The object's bound wrapper, or a new one of its class bound to it; null for null and for a class with
// no managed class in its chain.
ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* object);
// The wrapper of the object with the instance ID (loaded when needed); null for 0 and for no object.
ScriptingObjectPtr InstanceIDToScriptingWrapper(int instanceID);

// The native class ID a managed class stands for: the nearest class of its chain (itself first) whose
// name is a registered class of the same kind (a script class, deriving from VornaEngine.ScriptBehaviour
// or VornaEngine.ScriptableObject, maps only to ScriptBehaviour and its derived classes; any other class
// only to the others). VornaEngine.ScriptableObject counts as ScriptBehaviour. -1 for a class outside
// VornaEngine.Object and when no class of the chain fits.
int ScriptingClassToClassID(ScriptingClassPtr klass);

// Keeps bound wrappers alive with strong handles and keeps their instance ID and native pointer.
class EngineScriptingObjectBridge : public ScriptingObjectBridge
{
public:
    uint32_t NewStrongHandle(void* wrapper) override;
    void FreeHandle(uint32_t handle) override;
    void SetCachedPtr(void* wrapper, Object* object) override;
    Object* GetCachedPtr(void* wrapper) override;
    int GetInstanceID(void* wrapper) override;
};
EngineScriptingObjectBridge& GetEngineScriptingObjectBridge();
