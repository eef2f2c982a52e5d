#pragma once

// The managed calls of VornaEngine.GUIStyleState and VornaEngine.RectOffset over their native records.
// A managed object keeps its record in its first field; a null object or record raises
// NullReferenceException "GetRef". Cleanup frees the record and clears the field, so a second release
// does nothing and a later call raises "GetRef" instead of touching freed memory.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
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

// GUIStyle. Index calls raise IndexOutOfRangeException outside 0-7 (states) and 0-3 (offsets); calls
// taking a style pointer raise NullReferenceException for a null one.
void GUIStyle_CUSTOM_Init(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_Cleanup(ScriptingObjectPtr self);
ScriptingStringPtr GUIStyle_Get_Custom_PropName(ScriptingObjectPtr self);
void GUIStyle_Set_Custom_PropName(ScriptingObjectPtr self, ScriptingStringPtr name);
void* GUIStyle_CUSTOM_GetStyleStatePtr(ScriptingObjectPtr self, int32_t index);
void* GUIStyle_CUSTOM_GetRectOffsetPtr(ScriptingObjectPtr self, int32_t index);
int32_t GUIStyle_Get_Custom_PropImagePosition(ScriptingObjectPtr self);
void GUIStyle_Set_Custom_PropAlignment(ScriptingObjectPtr self, int32_t value);
bool GUIStyle_Get_Custom_PropWordWrap(ScriptingObjectPtr self);
void GUIStyle_CUSTOM_INTERNAL_set_contentOffset(ScriptingObjectPtr self, const Vector2f* offset);
float GUIStyle_Get_Custom_PropFixedWidth(ScriptingObjectPtr self);
float GUIStyle_Get_Custom_PropFixedHeight(ScriptingObjectPtr self);
bool GUIStyle_Get_Custom_PropStretchWidth(ScriptingObjectPtr self);
void GUIStyle_Set_Custom_PropStretchWidth(ScriptingObjectPtr self, bool value);
bool GUIStyle_Get_Custom_PropStretchHeight(ScriptingObjectPtr self);
void GUIStyle_Set_Custom_PropStretchHeight(ScriptingObjectPtr self, bool value);
ScriptingObjectPtr GUIStyle_CUSTOM_GetFontInternal(ScriptingObjectPtr self);
float GUIStyle_CUSTOM_Internal_GetLineHeight(void* style);
void GUIStyle_CUSTOM_SetDefaultFont(ScriptingObjectPtr font);

// The calls above under their managed names; installed with the module's other calls.
extern const InternalCallBindings kGUIStyleInternalCalls;
