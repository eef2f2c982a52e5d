#pragma once

// What script components need of the immediate-mode GUI manager. The GUI lives above scripting and
// installs this once its module is registered; while nothing is installed, script components join no GUI
// list and get no GUI pass.

#include "Runtime/Core/Utilities/InstallSlot.h"

class ScriptBehaviour;

class ScriptGUIHost
{
public:
    // A behaviour's GUI record: its layout cache and its place among the GUI manager's scripts. Made on
    // first use and freed with the behaviour (which also takes it out of the manager's scripts).
    virtual void* CreateGUIState(ScriptBehaviour& behaviour) = 0;
    virtual void DestroyGUIState(void* state) = 0;
    // A behaviour with OnGUI joins the manager's scripts when it is added to its managers (right after
    // the list's head, before the ones already there) and leaves them when it is removed; both may
    // happen during a GUI event.
    virtual void AddGUIScript(void* state) = 0;
    virtual void RemoveGUIScript(void* state) = 0;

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
    ~ScriptGUIHost() = default;
};

extern InstallSlot<ScriptGUIHost> gScriptGUIHost;
