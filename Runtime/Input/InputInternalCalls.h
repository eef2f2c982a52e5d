#pragma once

// The managed calls of VornaEngine.Input and VornaEngine.Event. Registered by this library's
// InstallInputModule, which the program's start-up calls before any managed code runs.

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

struct InputEvent;

// VornaEngine.Vector2 as it crosses by address.
struct ManagedVector2
{
    float x;
    float y;
};

// Key codes 1-569 read their bit, 0 is false, anything else raises VornaException "Invalid KeyCode enum.".
int32_t Input_CUSTOM_GetKeyInt(int32_t keyCode);
int32_t Input_CUSTOM_GetKeyDownInt(int32_t keyCode);
int32_t Input_CUSTOM_GetKeyUpInt(int32_t keyCode);
// A button whose key code would fall outside the key state gives false.
int32_t Input_CUSTOM_GetMouseButton(int32_t button);
int32_t Input_CUSTOM_GetMouseButtonDown(int32_t button);
int32_t Input_CUSTOM_GetMouseButtonUp(int32_t button);
float Input_CUSTOM_GetAxis(ScriptingStringPtr axisName);
float Input_CUSTOM_GetAxisRaw(ScriptingStringPtr axisName);
int32_t Input_CUSTOM_GetButtonDown(ScriptingStringPtr buttonName);
void Input_CUSTOM_INTERNAL_get_mousePosition(Vector3f* result);
void Input_CUSTOM_INTERNAL_get_mouseScrollDelta(Vector3f* result);
ScriptingStringPtr Input_Get_Custom_PropInputString();
void Input_Set_Custom_PropImeCompositionMode(int32_t mode);
ScriptingStringPtr Input_Get_Custom_PropCompositionString();
void Input_CUSTOM_INTERNAL_set_compositionCursorPos(const ManagedVector2* position);

// Event records. A record that Init or InitCopy made belongs to its managed event and Cleanup frees it;
// one given by InitPtr belongs to its maker and Cleanup only lets go of it. Cleanup clears the managed
// field, so a second Cleanup (a Dispose before the finaliser) does nothing.
void Event_CUSTOM_Init(ScriptingObjectPtr self);
void Event_CUSTOM_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other);
void Event_CUSTOM_InitPtr(ScriptingObjectPtr self, InputEvent* record);
void Event_CUSTOM_Cleanup(ScriptingObjectPtr self);
// The record of a managed event; NullReferenceException "GetRef" for a null event or record.
InputEvent& EventRecordOrRaise(ScriptingObjectPtr event);
// Every other call raises NullReferenceException "GetRef" for a null event or record.
int32_t Event_Get_Custom_PropRawType(ScriptingObjectPtr self);
void Event_Set_Custom_PropType(ScriptingObjectPtr self, int32_t type);
void Event_CUSTOM_Internal_GetMousePosition(ScriptingObjectPtr self, ManagedVector2* result);
void Event_CUSTOM_INTERNAL_CALL_Internal_SetMousePosition(ScriptingObjectPtr self, const ManagedVector2* value);
void Event_CUSTOM_Internal_GetMouseDelta(ScriptingObjectPtr self, ManagedVector2* result);
void Event_CUSTOM_INTERNAL_CALL_Internal_SetMouseDelta(ScriptingObjectPtr self, const ManagedVector2* value);
int32_t Event_Get_Custom_PropButton(ScriptingObjectPtr self);
void Event_Set_Custom_PropButton(ScriptingObjectPtr self, int32_t value);
int32_t Event_Get_Custom_PropModifiers(ScriptingObjectPtr self);
void Event_Set_Custom_PropModifiers(ScriptingObjectPtr self, int32_t value);
float Event_Get_Custom_PropPressure(ScriptingObjectPtr self);
void Event_Set_Custom_PropPressure(ScriptingObjectPtr self, float value);
int32_t Event_Get_Custom_PropClickCount(ScriptingObjectPtr self);
void Event_Set_Custom_PropClickCount(ScriptingObjectPtr self, int32_t value);
uint16_t Event_Get_Custom_PropCharacter(ScriptingObjectPtr self);
void Event_Set_Custom_PropCharacter(ScriptingObjectPtr self, uint16_t value);
int32_t Event_Get_Custom_PropKeyCode(ScriptingObjectPtr self);
void Event_Set_Custom_PropKeyCode(ScriptingObjectPtr self, int32_t value);
ScriptingStringPtr Event_Get_Custom_PropCommandName(ScriptingObjectPtr self);
void Event_Set_Custom_PropCommandName(ScriptingObjectPtr self, ScriptingStringPtr value);
void Event_CUSTOM_Use(ScriptingObjectPtr self);
// Copies the oldest queued GUI event into the event's record; false when the queue is empty.
int32_t Event_CUSTOM_PopEvent(ScriptingObjectPtr outEvent);
int32_t Event_CUSTOM_GetEventCount();

// The calls above under their managed names.
extern const InternalCallBindings kInputInternalCalls;

// The module at start-up: the managed calls above.
void InstallInputModule();
