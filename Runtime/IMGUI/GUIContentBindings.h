#pragma once

// The managed calls that take a VornaEngine.GUIContent: style drawing and measuring, the label, button
// and window controls, and the default skin. A managed content object holds its text, image and tooltip
// at offsets 16, 24 and 32 (the managed class pins them). A null style pointer raises
// NullReferenceException; null content is used as empty content, with a warning.

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// The native copy of a managed content object; null logs a warning and gives empty content.
GUIContent GetTempGUIContent(ScriptingObjectPtr content);
class Object;
// The built-in skin, loaded on the first call; null when it is missing.
Object* GetDefaultGUISkin();

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2(void* style, const Rectf* position, ScriptingObjectPtr content,
                                                  int32_t controlID, bool on);
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* style, const Rectf* position,
                                                                   ScriptingObjectPtr content, int32_t cursorIndex,
                                                                   Vector2f* result);
void GUIStyle_CUSTOM_Internal_CalcSize(void* style, ScriptingObjectPtr content, Vector2f* result);
float GUIStyle_CUSTOM_Internal_CalcHeight(void* style, ScriptingObjectPtr content, float width);
void GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(void* style, ScriptingObjectPtr content, float* minWidth,
                                              float* maxWidth);
void GUI_CUSTOM_INTERNAL_CALL_DoLabel(const Rectf* position, ScriptingObjectPtr content, void* style);
bool GUI_CUSTOM_INTERNAL_CALL_DoButton(const Rectf* position, ScriptingObjectPtr content, void* style);
// Registers the window with the GUI state's window list for this event and answers its rectangle; the
// window's function runs the managed delegate through GUI.CallWindowDelegate with the skin and style.
Rectf GUI_CUSTOM_INTERNAL_CALL_DoWindow(int32_t id, const Rectf* clientRect, ScriptingObjectPtr function,
                                        ScriptingObjectPtr title, ScriptingObjectPtr style, ScriptingObjectPtr skin,
                                        bool forceRectOnLayout);
// The built-in skin "GameSkin/GameSkin.guiskin" whatever the skin mode; null, after an error report,
// when the built-in resources hold none.
ScriptingObjectPtr GUIUtility_CUSTOM_Internal_GetDefaultSkin(int32_t skinMode);

// The calls above under their managed names.
extern const InternalCallBindings kGUIContentInternalCalls;
