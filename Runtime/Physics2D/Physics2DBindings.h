#pragma once

// The managed calls of "VornaEngine.Physics2D", "VornaEngine.Collider2D" and "VornaEngine.BoxCollider2D".
// A call on an object finds the engine object behind the managed one (its cached object, else the object
// of its instance ID when that is of the class) and raises a NullReferenceException in the calling
// script when there is none.

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// The managed "VornaEngine.Ray": origin, then direction.
struct ManagedRay2DQuery
{
    Vector3f origin;
    Vector3f direction;
};

int32_t Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(Vector2f* origin, Vector2f* direction, float distance,
                                                        int32_t layerMask, float minDepth, float maxDepth,
                                                        RaycastHit2D* hit);
ScriptingArrayPtr Physics2D_CUSTOM_INTERNAL_CALL_RaycastAll(Vector2f* origin, Vector2f* direction, float distance,
                                                            int32_t layerMask, float minDepth, float maxDepth);
// A null results array raises NullReferenceException.
int32_t Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionNonAlloc(ManagedRay2DQuery* ray, ScriptingArrayPtr results,
                                                                  float distance, int32_t layerMask);
ScriptingObjectPtr Physics2D_CUSTOM_INTERNAL_CALL_OverlapPoint(Vector2f* point, int32_t layerMask, float minDepth,
                                                               float maxDepth);
ScriptingArrayPtr Physics2D_CUSTOM_INTERNAL_CALL_OverlapPointAll(Vector2f* point, int32_t layerMask, float minDepth,
                                                                 float maxDepth);
void Collider2D_Set_Custom_PropIsTrigger(ScriptingObjectPtr self, bool trigger);
ScriptingObjectPtr Collider2D_Get_Custom_PropAttachedRigidbody(ScriptingObjectPtr self);
void BoxCollider2D_CUSTOM_INTERNAL_set_center(ScriptingObjectPtr self, Vector2f* center);
void BoxCollider2D_CUSTOM_INTERNAL_set_size(ScriptingObjectPtr self, Vector2f* size);

// The calls above under their managed names.
extern const InternalCallBindings kPhysics2DInternalCalls;
