#pragma once

// The managed calls of "VornaEngine.Physics", "VornaEngine.Rigidbody", "VornaEngine.Collider" and
// "VornaEngine.BoxCollider". Each finds the engine object behind the managed one (its cached object,
// else the object of its instance ID when that is of the class) and raises a NullReferenceException
// in the calling script when there is none.

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// The managed "VornaEngine.RaycastHit" value (48 bytes).
struct ManagedRaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceID = 0;
    float distance = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    ScriptingObjectPtr collider = nullptr;
};

// A direction not longer than 1e-5 hits nothing (false, an empty array).
bool Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(Vector3f* origin, Vector3f* direction, ManagedRaycastHit* hit,
                                                   float distance, int32_t layerMask);
ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_RaycastAll(Vector3f* origin, Vector3f* direction, float distance,
                                                          int32_t layerMask);
void Rigidbody_Set_Custom_PropUseGravity(ScriptingObjectPtr self, bool useGravity);
void Rigidbody_Set_Custom_PropIsKinematic(ScriptingObjectPtr self, bool kinematic);
bool Collider_Get_Custom_PropEnabled(ScriptingObjectPtr self);
void Collider_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool enabled);
// Null without a shape or for a collider on a static actor.
ScriptingObjectPtr Collider_Get_Custom_PropAttachedRigidbody(ScriptingObjectPtr self);
void Collider_Set_Custom_PropIsTrigger(ScriptingObjectPtr self, bool trigger);
void BoxCollider_CUSTOM_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* center);
void BoxCollider_CUSTOM_INTERNAL_set_center(ScriptingObjectPtr self, Vector3f* center);
void BoxCollider_CUSTOM_INTERNAL_set_size(ScriptingObjectPtr self, Vector3f* size);

// The calls above under their managed names.
extern const InternalCallBindings kPhysicsInternalCalls;
