/*
 * Declares the native side of the managed camera and light API, plus the table that binds it.
 * Instance calls take the managed wrapper as their first argument, while the main camera, the
 * camera count and the camera list take none because they are static. Scalars travel by value;
 * colours, rectangles, matrices and input points travel by pointer, and the conversions return
 * their result by value.
 */
#pragma once

// The managed calls of VornaEngine.Camera and VornaEngine.Light. Instance calls raise
// NullReferenceException for a wrapper without its engine object.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

float Camera_Get_Custom_PropFieldOfView(ScriptingObjectPtr self);
void Camera_Set_Custom_PropFieldOfView(ScriptingObjectPtr self, float value);
float Camera_Get_Custom_PropNearClipPlane(ScriptingObjectPtr self);
void Camera_Set_Custom_PropNearClipPlane(ScriptingObjectPtr self, float value);
float Camera_Get_Custom_PropFarClipPlane(ScriptingObjectPtr self);
void Camera_Set_Custom_PropFarClipPlane(ScriptingObjectPtr self, float value);
float Camera_Get_Custom_PropOrthographicSize(ScriptingObjectPtr self);
void Camera_Set_Custom_PropOrthographicSize(ScriptingObjectPtr self, float value);
bool Camera_Get_Custom_PropOrthographic(ScriptingObjectPtr self);
void Camera_Set_Custom_PropOrthographic(ScriptingObjectPtr self, bool value);
// The sort mode crosses as a plain int32_t, and the binding does no range check of its own before
// handing it to the camera.
int32_t Camera_Get_Custom_PropTransparencySortMode(ScriptingObjectPtr self);
void Camera_Set_Custom_PropTransparencySortMode(ScriptingObjectPtr self, int32_t value);
float Camera_Get_Custom_PropDepth(ScriptingObjectPtr self);
void Camera_Set_Custom_PropDepth(ScriptingObjectPtr self, float value);
// The culling mask, event mask and clear flags are unsigned in the engine, so a value with the top
// bit set appears negative here. Compare bits, not magnitudes.
int32_t Camera_Get_Custom_PropCullingMask(ScriptingObjectPtr self);
void Camera_Set_Custom_PropCullingMask(ScriptingObjectPtr self, int32_t value);
int32_t Camera_Get_Custom_PropEventMask(ScriptingObjectPtr self);
void Camera_Set_Custom_PropEventMask(ScriptingObjectPtr self, int32_t value);
int32_t Camera_Get_Custom_PropClearFlags(ScriptingObjectPtr self);
void Camera_Set_Custom_PropClearFlags(ScriptingObjectPtr self, int32_t value);
void Camera_CUSTOM_INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* color);
// The result is written through the pointer, and only once the wrapper has resolved; if the call
// raises, the caller's rectangle is untouched.
void Camera_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* rect);
void Camera_CUSTOM_INTERNAL_set_rect(ScriptingObjectPtr self, const Rectf* rect);
void Camera_CUSTOM_INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* rect);
// Width and height come from the same rectangle as get_pixelRect and stay floats, with no rounding
// added by the binding.
float Camera_Get_Custom_PropPixelWidth(ScriptingObjectPtr self);
float Camera_Get_Custom_PropPixelHeight(ScriptingObjectPtr self);
// Null when the camera has no live target texture.
ScriptingObjectPtr Camera_Get_Custom_PropTargetTexture(ScriptingObjectPtr self);
void Camera_CUSTOM_INTERNAL_set_projectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* matrix);
Vector3f Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint(ScriptingObjectPtr self, const Vector3f* position);
Vector3f Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint(ScriptingObjectPtr self, const Vector3f* position);
Vector3f Camera_CUSTOM_INTERNAL_CALL_ViewportToWorldPoint(ScriptingObjectPtr self, const Vector3f* position);
Vector3f Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint(ScriptingObjectPtr self, const Vector3f* position);
Vector3f Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(ScriptingObjectPtr self, const Vector3f* position);
Ray Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(ScriptingObjectPtr self, const Vector3f* position);
// Null when no main camera is found, so managed callers must be ready for it.
ScriptingObjectPtr Camera_Get_Custom_PropMain();
// Zero without a render manager. Use it to size the array for the call below, then rely on that
// call's return value for how many entries were filled.
int32_t Camera_Get_Custom_PropAllCamerasCount();
// Fills the array with the on-screen cameras, then the off-screen ones, each in list order; the rest
// of the array becomes null. A null array raises NullReferenceException "(null)", a short one
// ArgumentException and is left unchanged.
int32_t Camera_CUSTOM_GetAllCameras(ScriptingArrayPtr cameras);

void Light_CUSTOM_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* color);
void Light_CUSTOM_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* color);

// The calls above under their managed names.
extern const InternalCallBindings kCameraInternalCalls;
