/*
 * Forwards the properties and methods of the managed Transform to the native one. Each call first
 * resolves its managed self through Self, then works on the native object it gets. Vectors,
 * quaternions and matrices come in by pointer; property getters write through a result pointer,
 * while the direction and point conversions return by value. The table at the end lists the calls
 * for registration.
 */
#include "Runtime/Scripting/TransformInternalCalls.h"

#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <string>

namespace
{
// Returns a reference, so callers need no null test: a self without a native object raises a
// managed exception, and the rest of the calling function does not run.
Transform& Self(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<Transform>(self);
}
}  // namespace

// When Self raises, the result is left as the caller had it; this holds for the other getters that
// write through a pointer too.
void Transform_CUSTOM_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* result)
{
    *result = Self(self).GetPosition();
}

void Transform_CUSTOM_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f* value)
{
    Self(self).SetPosition(*value);
}

void Transform_CUSTOM_INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* result)
{
    *result = Self(self).GetLocalPosition();
}

void Transform_CUSTOM_INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    Self(self).SetLocalPosition(*value);
}

void Transform_CUSTOM_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* result)
{
    *result = Self(self).GetRotation();
}

void Transform_CUSTOM_INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Self(self).SetRotation(*value);
}

void Transform_CUSTOM_INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* result)
{
    *result = Self(self).GetLocalRotation();
}

void Transform_CUSTOM_INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Self(self).SetLocalRotation(*value);
}

void Transform_CUSTOM_INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* result)
{
    *result = Self(self).GetLocalScale();
}

void Transform_CUSTOM_INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f* value)
{
    Self(self).SetLocalScale(*value);
}

// Has no setter beside it. A rotated child under an unevenly scaled parent can be sheared in world
// space, which three scale factors cannot express.
void Transform_CUSTOM_INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f* result)
{
    *result = Self(self).GetWorldScaleLossy();
}

void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* result)
{
    *result = Self(self).GetWorldToLocalMatrix();
}

void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* result)
{
    *result = Self(self).GetLocalToWorldMatrix();
}

Vector3f Transform_CUSTOM_INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f* direction)
{
    return Self(self).TransformDirection(*direction);
}

Vector3f Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f* direction)
{
    return Self(self).InverseTransformDirection(*direction);
}

Vector3f Transform_CUSTOM_INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f* point)
{
    return Self(self).TransformPoint(*point);
}

Vector3f Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f* point)
{
    return Self(self).InverseTransformPoint(*point);
}

void Transform_Set_Custom_PropParentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    // Resolved in a statement of its own, so a missing self raises before the parent is looked at.
    Transform& transform = Self(self);
    // The parent takes the non-throwing conversion, unlike self, and is handed to SetParent as a
    // pointer. This property has no flag to pass, so it always asks for the world position to
    // stay.
    transform.SetParent(ScriptingObjectToObject<Transform>(parent), Transform::kWorldPositionStays);
}

void Transform_CUSTOM_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, int32_t worldPositionStays)
{
    Transform& transform = Self(self);
    // The managed boolean arrives as an integer; any non-zero value keeps the world position, and
    // 0 keeps the local one.
    transform.SetParent(ScriptingObjectToObject<Transform>(parent),
                        worldPositionStays != 0 ? Transform::kWorldPositionStays : Transform::kLocalPositionStays);
}

int32_t Transform_CUSTOM_GetChildCount(ScriptingObjectPtr self)
{
    return Self(self).GetChildCount();
}

void Transform_CUSTOM_SetAsFirstSibling(ScriptingObjectPtr self)
{
    Self(self).SetAsFirstSibling();
}

ScriptingObjectPtr Transform_CUSTOM_Find(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Transform& transform = Self(self);
    // The converted string is a temporary that lives until the end of this statement, long enough
    // for the search to use its characters. A search that finds nothing gives null, which the
    // wrapper function passes on as null.
    return GetOrCreateScriptingWrapper(transform.FindRelativeTransformWithPath(ScriptingStringToCpp(name).c_str()));
}

int32_t Transform_Get_Custom_PropHasChanged(ScriptingObjectPtr self)
{
    // Reading does not reset the flag here; a script clears it through the setter below.
    return Self(self).GetChangedFlag() ? 1 : 0;
}

void Transform_Set_Custom_PropHasChanged(ScriptingObjectPtr self, int32_t changed)
{
    Self(self).SetChangedFlag(changed != 0);
}

namespace
{
// The included file is expanded inside the braces, so it may hold nothing but initialisers for
// this array.
const InternalCallBinding kTransformCalls[] = {
#include "Runtime/Scripting/TransformInternalCalls.calls.inc"
};
}  // namespace

// A const at namespace scope would be private to this source file; the extern declaration in the
// header is what lets other files link to it. constinit has it ready before any dynamic
// initialisation runs.
constinit const InternalCallBindings kTransformInternalCalls = kTransformCalls;
