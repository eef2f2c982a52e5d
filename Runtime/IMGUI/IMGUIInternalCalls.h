#pragma once

// The managed calls of VornaEngine.Event that ask the GUI state: the filtered event type, the type for
// one control, and the event the GUI works on. Installed by InstallIMGUIModule, which the program's
// start-up calls before any managed code runs.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

struct InputEvent;

// A null event or record raises NullReferenceException "GetRef".
int32_t Event_Get_Custom_PropType(ScriptingObjectPtr self);
int32_t Event_CUSTOM_GetTypeForControl(ScriptingObjectPtr self, int32_t controlID);
// The record becomes the GUI state's current event (not owned; null for none).
void Event_CUSTOM_Internal_SetNativeEvent(InputEvent* record);

// The GUI state's background colour and changed flag.
void GUI_CUSTOM_INTERNAL_set_backgroundColor(const ColorRGBAf* color);
void GUI_Set_Custom_PropChanged(bool changed);
// GUIState::GetControlID without a rectangle.
int32_t GUIUtility_CUSTOM_GetControlID(int32_t hint, int32_t focusType);
// The engine's own clipboard text; nothing reaches another application.
ScriptingStringPtr GUIUtility_Get_Custom_PropSystemCopyBuffer();
void GUIUtility_Set_Custom_PropSystemCopyBuffer(ScriptingStringPtr text);
void GUIUtility_CUSTOM_Internal_ExitGUI();
// The window list's MoveWindow and GetWindowRect ((0, 0, 0, 0) for an unknown window).
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, const Rectf* rect);
Rectf GUILayoutUtility_CUSTOM_Internal_GetWindowRect(int32_t windowID);
// The number of GUI passes started and not yet ended.
int32_t GUIUtility_CUSTOM_Internal_GetGUIDepth();

// The calls above under their managed names.
extern const InternalCallBindings kIMGUIInternalCalls;

// The module at start-up: the managed calls above, the style value types of the script fields and the
// GUI half of the script components' host.
void InstallIMGUIModule();
