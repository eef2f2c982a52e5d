#pragma once

// What script components need of the render manager, the cameras and the immediate-mode GUI manager.
// Those live above scripting and install this at start-up; while nothing is installed, script components
// join no render-object or GUI list, add no camera image filters and get no GUI pass.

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
    // The GUI manager's script list; it calls ScriptBehaviour::DoGUI for each member once per GUI event.
    virtual BehaviourList& GetGUIScriptList() = 0;

    // The camera is a component of exactly the camera class.
    virtual void AddImageFilter(Object& camera, Object& behaviour, ImageFilterCallback* callback, bool transformsToLDR,
                                bool opaque) = 0;
    virtual void RemoveImageFilter(Object& camera, Object& behaviour, ImageFilterCallback* callback) = 0;

    // A behaviour's GUI layout cache, made on its first GUI pass and freed with the behaviour.
    virtual void* CreateGUIState() = 0;
    virtual void DestroyGUIState(void* state) = 0;
    // Around one behaviour's GUI call: the clip state begins the current event and the layout pass starts
    // with the behaviour's cache.
    virtual void BeginGUIPass(void* state) = 0;
    // After the call returned: the layout pass and the clip state's event end.
    virtual void EndGUIPass() = 0;
    // After the call threw: the clip state goes back to its root and the layout pass ends.
    virtual void AbortGUIPass() = 0;
    // Whether a control used the current event.
    virtual bool IsCurrentEventUsed() = 0;

protected:
    ~ScriptBehaviourHost() = default;
};

extern InstallSlot<ScriptBehaviourHost> gScriptBehaviourHost;
