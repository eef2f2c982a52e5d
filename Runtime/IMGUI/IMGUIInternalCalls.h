#pragma once

// The managed calls of VornaEngine.Event that ask the GUI state: the filtered event type, the type for
// one control, and the event the GUI works on. Installed by InstallIMGUIModule, which the program's
// start-up calls before any managed code runs.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

struct InputEvent;

// A null event or record raises NullReferenceException "GetRef".
int32_t Event_Get_Custom_PropType(ScriptingObjectPtr self);
int32_t Event_CUSTOM_GetTypeForControl(ScriptingObjectPtr self, int32_t controlID);
// The record becomes the GUI state's current event (not owned; null for none).
void Event_CUSTOM_Internal_SetNativeEvent(InputEvent* record);

// The calls above under their managed names.
extern const InternalCallBindings kIMGUIInternalCalls;

// The module at start-up: the managed calls above.
void InstallIMGUIModule();
