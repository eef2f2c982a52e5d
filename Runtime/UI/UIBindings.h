#pragma once

// The managed calls of "VornaEngine.Canvas", "VornaEngine.CanvasGroup", "VornaEngine.CanvasRenderer",
// "VornaEngine.RectTransform", "VornaEngine.RectTransformUtility" and "VornaEngine.AnimationInfo". A call
// on an object finds the engine object behind the managed one (its cached object, else the object of its
// instance ID when that is of the class) and raises a NullReferenceException in the calling script, before
// touching anything, when there is none.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

namespace UI
{
class Canvas;
}

// The native canvas behind a managed canvas, or null (a null object, instance ID 0, or no canvas).
UI::Canvas* GetCanvasFromScriptingObject(ScriptingObjectPtr canvas);

int32_t Canvas_Get_Custom_PropRenderMode(ScriptingObjectPtr self);
bool Canvas_Get_Custom_PropIsRootCanvas(ScriptingObjectPtr self);
ScriptingObjectPtr Canvas_Get_Custom_PropWorldCamera(ScriptingObjectPtr self);
float Canvas_Get_Custom_PropScaleFactor(ScriptingObjectPtr self);
void Canvas_Set_Custom_PropScaleFactor(ScriptingObjectPtr self, float factor);
float Canvas_Get_Custom_PropReferencePixelsPerUnit(ScriptingObjectPtr self);
void Canvas_Set_Custom_PropReferencePixelsPerUnit(ScriptingObjectPtr self, float pixelsPerUnit);
bool Canvas_Get_Custom_PropPixelPerfect(ScriptingObjectPtr self);
int32_t Canvas_Get_Custom_PropRenderOrder(ScriptingObjectPtr self);
int32_t Canvas_Get_Custom_PropSortingOrder(ScriptingObjectPtr self);
int32_t Canvas_Get_Custom_PropCachedSortingLayerValue(ScriptingObjectPtr self);
ScriptingObjectPtr Canvas_CUSTOM_GetDefaultCanvasMaterial();
ScriptingObjectPtr Canvas_CUSTOM_GetDefaultCanvasTextMaterial();

bool CanvasGroup_Get_Custom_PropInteractable(ScriptingObjectPtr self);
bool CanvasGroup_Get_Custom_PropBlocksRaycasts(ScriptingObjectPtr self);
bool CanvasGroup_Get_Custom_PropIgnoreParentGroups(ScriptingObjectPtr self);

void CanvasRenderer_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, const ColorRGBAf* color);
ColorRGBAf CanvasRenderer_CUSTOM_GetColor(ScriptingObjectPtr self);
void CanvasRenderer_Set_Custom_PropIsMask(ScriptingObjectPtr self, bool isMask);
void CanvasRenderer_CUSTOM_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, ScriptingObjectPtr texture);
// The list is the core library's generic list of UIVertex; null sets no vertices.
void CanvasRenderer_CUSTOM_SetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr vertices);
// The first min(size, length) elements; a negative size (or a null array) sets none.
void CanvasRenderer_CUSTOM_SetVerticesInternalArray(ScriptingObjectPtr self, ScriptingArrayPtr vertices, int32_t size);
void CanvasRenderer_CUSTOM_Clear(ScriptingObjectPtr self);
int32_t CanvasRenderer_Get_Custom_PropAbsoluteDepth(ScriptingObjectPtr self);

void RectTransform_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value);
void RectTransform_CUSTOM_INTERNAL_get_anchorMin(ScriptingObjectPtr self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_anchorMin(ScriptingObjectPtr self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_anchorMax(ScriptingObjectPtr self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_anchorMax(ScriptingObjectPtr self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_anchoredPosition(ScriptingObjectPtr self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_anchoredPosition(ScriptingObjectPtr self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_sizeDelta(ScriptingObjectPtr self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_sizeDelta(ScriptingObjectPtr self, const Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_get_pivot(ScriptingObjectPtr self, Vector2f* value);
void RectTransform_CUSTOM_INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector2f* value);

// The rect transform and the camera may be null (a null rect transform contains every point).
bool RectTransformUtility_CUSTOM_INTERNAL_CALL_RectangleContainsScreenPoint(ScriptingObjectPtr rect,
                                                                           const Vector2f* screenPoint,
                                                                           ScriptingObjectPtr camera);
void RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, ScriptingObjectPtr element,
                                                                ScriptingObjectPtr canvas, Vector2f* result);
Rectf RectTransformUtility_CUSTOM_PixelAdjustRect(ScriptingObjectPtr rect, ScriptingObjectPtr canvas);

// Instance ID 0, or one that does not resolve, gives null.
ScriptingObjectPtr AnimationInfo_CUSTOM_ClipInstanceToScriptingObject(int32_t instanceID);

// The calls above under their managed names.
extern const InternalCallBindings kUIInternalCalls;
