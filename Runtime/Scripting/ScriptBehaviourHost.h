#pragma once

// What script components need of the render manager and the cameras. Those live above scripting and
// install this at start-up; while nothing is installed, script components join no render-object list and
// add no camera image filters. The immediate-mode GUI's half is ScriptGUIHost.h.

#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Player/BehaviourManager.h"

class Object;

class ScriptBehaviourHost
{
public:
    // A camera's image filter callback: (the behaviour, source render texture, destination render texture).
    using ImageFilterCallback = void(Object* behaviour, Object* source, Object* destination);

    // The render manager's OnRenderObject list; it calls ScriptBehaviour::InvokeRenderObjectCallback for
    // each member after the cameras rendered.
    virtual BehaviourList& GetRenderObjectList() = 0;

    // The camera is a component of exactly the camera class.
    virtual void AddImageFilter(Object& camera, Object& behaviour, ImageFilterCallback* callback, bool transformsToLDR,
                                bool opaque) = 0;
    virtual void RemoveImageFilter(Object& camera, Object& behaviour, ImageFilterCallback* callback) = 0;

protected:
    ~ScriptBehaviourHost() = default;
};

extern InstallSlot<ScriptBehaviourHost> gScriptBehaviourHost;
