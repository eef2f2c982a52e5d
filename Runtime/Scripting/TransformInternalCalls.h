#pragma once

// The managed calls of VornaEngine.Transform (besides get_parentInternal, get_childCount and GetChild,
// which GameObjectInternalCalls registers). Values cross by address; a null or destroyed self raises
// NullReferenceException.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

void Transform_CUSTOM_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* result);
void Transform_CUSTOM_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f* value);
void Transform_CUSTOM_INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* result);
void Transform_CUSTOM_INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f* value);
void Transform_CUSTOM_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* result);
void Transform_CUSTOM_INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf* value);
void Transform_CUSTOM_INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* result);
void Transform_CUSTOM_INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf* value);
void Transform_CUSTOM_INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* result);
void Transform_CUSTOM_INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f* value);
void Transform_CUSTOM_INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f* result);
void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* result);
void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* result);
Vector3f Transform_CUSTOM_INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f* direction);
Vector3f Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f* direction);
Vector3f Transform_CUSTOM_INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f* point);
Vector3f Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f* point);
// A null or destroyed parent makes the transform a root; a refused re-parenting is reported by the
// transform and the call returns normally.
void Transform_Set_Custom_PropParentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent);
void Transform_CUSTOM_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, int32_t worldPositionStays);
int32_t Transform_CUSTOM_GetChildCount(ScriptingObjectPtr self);
void Transform_CUSTOM_SetAsFirstSibling(ScriptingObjectPtr self);
// The transform at the relative path (a null or empty path is the transform itself); null when none.
ScriptingObjectPtr Transform_CUSTOM_Find(ScriptingObjectPtr self, ScriptingStringPtr name);
int32_t Transform_Get_Custom_PropHasChanged(ScriptingObjectPtr self);
void Transform_Set_Custom_PropHasChanged(ScriptingObjectPtr self, int32_t changed);

// The calls above under their managed names.
extern const InternalCallBindings kTransformInternalCalls;
