#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <cstdint>

class Object;

// What the object model asks of the scripting bridge about managed wrappers, which the bridge installs
// at start-up. The neutral bridge (before that, and in tests) hands out no handles and treats wrappers
// as opaque: a wrapper caches no native pointer and names instance ID 0.
class ScriptingObjectBridge
{
public:
    virtual ~ScriptingObjectBridge() {}

    // A strong GC handle that keeps the wrapper alive; 0 when none was made.
    virtual uint32_t NewStrongHandle(void* wrapper) { return 0; }
    virtual void FreeHandle(uint32_t handle) {}
    // The native object pointer cached in the wrapper's fields.
    virtual void SetCachedPtr(void* wrapper, Object* object) {}
    virtual Object* GetCachedPtr(void* wrapper) { return nullptr; }
    virtual int GetInstanceID(void* wrapper) { return 0; }
};

// The scripting bridge installs itself here; the neutral bridge answers until then.
extern InstallSlot<ScriptingObjectBridge> gScriptingObjectBridge;
