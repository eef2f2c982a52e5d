/*
 * Implements the native side of the managed 2D physics calls: ray casts, point overlap tests and a
 * few collider properties. The query calls fetch the manager, run the query and turn native
 * colliders into managed objects before the result reaches the script; without a manager they
 * report nothing found. The property calls first resolve the managed object to its engine object,
 * which raises in the script when that fails, and then call the component. A table built from an
 * included list exposes the functions for registration by the module.
 */
#include "Runtime/Physics2D/Physics2DBindings.h"

#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <algorithm>

namespace
{
// A missing class raises in the calling script, naming the class, so the array calls need no null
// check of their own.
ScriptingClassPtr EngineClass2D(const char* name)
{
    ScriptingClassPtr klass = FindClassInAssemblies("VornaEngine", name);
    if (klass == nullptr)
        RaiseNullReferenceExceptionFormat("The managed class VornaEngine.%s is not loaded", name);
    return klass;
}

// A hit handed to a script: the native collider becomes its managed object.
void PublishHit2D(RaycastHit2D& hit)
{
    hit.managedCollider = GetOrCreateScriptingWrapper(hit.collider);
}
}  // namespace

int32_t Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(Vector2f* origin, Vector2f* direction, float distance,
                                                        int32_t layerMask, float minDepth, float maxDepth,
                                                        RaycastHit2D* hit)
{
    Physics2DManager* manager = GetPhysics2DManager();
    // The query writes to a local, so the caller's hit stays untouched when nothing is found. A
    // capacity of 1 yields the closest hit, because the manager sorts by fraction.
    RaycastHit2D found;
    if (manager == nullptr ||
        manager->Raycast(*origin, *direction, layerMask, &found, 1, distance, minDepth, maxDepth) == 0)
        return 0;
    PublishHit2D(found);
    *hit = found;
    return 1;
}

ScriptingArrayPtr Physics2D_CUSTOM_INTERNAL_CALL_RaycastAll(Vector2f* origin, Vector2f* direction, float distance,
                                                            int32_t layerMask, float minDepth, float maxDepth)
{
    // Looked up before the query, so a missing class raises before any work is done.
    ScriptingClassPtr klass = EngineClass2D("RaycastHit2D");
    std::vector<RaycastHit2D> hits;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RaycastAll(*origin, *direction, layerMask, hits, distance, minDepth, maxDepth);
    // Without a manager the vector is still empty, and the script gets an array of length 0
    // instead of null.
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(RaycastHit2D), hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
    {
        // The wrapper must be set before the copy on the next line, or the array element would
        // lack its managed collider.
        PublishHit2D(hits[i]);
        *static_cast<RaycastHit2D*>(ScriptingArrayElementAddress(array, i, sizeof(RaycastHit2D))) = hits[i];
    }
    return array;
}

int32_t Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionNonAlloc(ManagedRay2DQuery* ray, ScriptingArrayPtr results,
                                                                  float distance, int32_t layerMask)
{
    if (results == nullptr)
        RaiseNullReferenceException(nullptr);
    Physics2DManager* manager = GetPhysics2DManager();
    const size_t length = ScriptingArrayLength(results);
    // An empty array has no element 0 whose address could be taken below.
    if (manager == nullptr || length == 0)
        return 0;
    auto* elements = static_cast<RaycastHit2D*>(ScriptingArrayElementAddress(results, 0, sizeof(RaycastHit2D)));
    // The manager takes an int capacity, so a longer array is cut to the largest int instead of
    // wrapping to a negative value.
    const int capacity = static_cast<int>(std::min<size_t>(length, 0x7fffffff));
    // The manager writes straight into the script's array, which avoids an allocation; the loop
    // then publishes the first count elements in place.
    const int count = manager->GetRayIntersection(ray->origin, ray->direction, layerMask, elements, capacity, distance);
    for (int i = 0; i < count; ++i)
        PublishHit2D(elements[i]);
    return count;
}

ScriptingObjectPtr Physics2D_CUSTOM_INTERNAL_CALL_OverlapPoint(Vector2f* point, int32_t layerMask, float minDepth,
                                                               float maxDepth)
{
    Physics2DManager* manager = GetPhysics2DManager();
    Collider2D* collider = manager != nullptr ? manager->OverlapPoint(*point, layerMask, minDepth, maxDepth) : nullptr;
    return collider != nullptr ? GetOrCreateScriptingWrapper(collider) : nullptr;
}

ScriptingArrayPtr Physics2D_CUSTOM_INTERNAL_CALL_OverlapPointAll(Vector2f* point, int32_t layerMask, float minDepth,
                                                                 float maxDepth)
{
    ScriptingClassPtr klass = EngineClass2D("Collider2D");
    std::vector<Collider2D*> found;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->OverlapPointAll(*point, layerMask, minDepth, maxDepth, found);
    // A vector of Collider2D pointers does not convert to one of Object pointers, so the range
    // constructor upcasts the elements one by one.
    return ScriptingArrayOfWrappers(klass, std::vector<Object*>(found.begin(), found.end()));
}

void Collider2D_Set_Custom_PropIsTrigger(ScriptingObjectPtr self, bool trigger)
{
    ScriptingObjectToObjectOrThrow<Collider2D>(self).SetIsTrigger(trigger);
}

ScriptingObjectPtr Collider2D_Get_Custom_PropAttachedRigidbody(ScriptingObjectPtr self)
{
    Rigidbody2D* body = ScriptingObjectToObjectOrThrow<Collider2D>(self).GetAttachedRigidbody();
    // A collider without a body gives the script null, not an exception.
    return body != nullptr ? GetOrCreateScriptingWrapper(body) : nullptr;
}

void BoxCollider2D_CUSTOM_INTERNAL_set_center(ScriptingObjectPtr self, Vector2f* center)
{
    ScriptingObjectToObjectOrThrow<BoxCollider2D>(self).SetCenter(*center);
}

void BoxCollider2D_CUSTOM_INTERNAL_set_size(ScriptingObjectPtr self, Vector2f* size)
{
    ScriptingObjectToObjectOrThrow<BoxCollider2D>(self).SetSize(*size);
}

namespace
{
const InternalCallBinding kPhysics2DCalls[] = {
#include "Runtime/Physics2D/Physics2DBindings.calls.inc"
};
}  // namespace

// constinit demands initialization at compile time, so the table is usable whatever the order in
// which other static objects are built.
constinit const InternalCallBindings kPhysics2DInternalCalls = kPhysics2DCalls;
