#pragma once

// The managed calls of VornaEngine.GUIStyleState and VornaEngine.RectOffset over their native records.
// A managed object keeps its record in its first field; a null object or record raises
// NullReferenceException "GetRef". Cleanup frees the record and clears the field, so a second release
// does nothing and a later call raises "GetRef" instead of touching freed memory.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

void GUIStyleState_CUSTOM_Init(ScriptingObjectPtr self);
void GUIStyleState_CUSTOM_Cleanup(ScriptingObjectPtr self);
void GUIStyleState_CUSTOM_SetBackgroundInternal(ScriptingObjectPtr self, ScriptingObjectPtr texture);
ScriptingObjectPtr GUIStyleState_CUSTOM_GetBackgroundInternal(ScriptingObjectPtr self);
void GUIStyleState_CUSTOM_INTERNAL_set_textColor(ScriptingObjectPtr self, const ColorRGBAf* color);

void RectOffset_CUSTOM_Init(ScriptingObjectPtr self);
void RectOffset_CUSTOM_Cleanup(ScriptingObjectPtr self);
int32_t RectOffset_Get_Custom_PropLeft(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropLeft(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropRight(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropRight(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropTop(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropTop(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropBottom(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropBottom(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropHorizontal(ScriptingObjectPtr self);
int32_t RectOffset_Get_Custom_PropVertical(ScriptingObjectPtr self);
Rectf RectOffset_CUSTOM_INTERNAL_CALL_Remove(ScriptingObjectPtr self, const Rectf* rect);

// The calls above under their managed names; installed with the module's other calls.
extern const InternalCallBindings kGUIStyleInternalCalls;
