/*
 * Native side of the physics calls that scripts make. The raycast functions normalize the
 * direction, query the PhysicsManager and copy the hits into records laid out for managed code,
 * while the property functions resolve the managed object to its native one and forward the value.
 * Vectors and the single hit travel through pointers supplied by the caller. The table at the end
 * gathers the bindings for registration.
 */
#include "Runtime/Physics/PhysicsBindings.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

// Records are written directly into managed memory, also as array elements, so a different size
// would put the elements after the first in the wrong place.
static_assert(sizeof(ManagedRaycastHit) == 48, "the managed hit record is 48 bytes");

namespace
{
constexpr float kMinimumDirectionLength = 1e-5f;

// The unit ray, or false for a direction too short to have one.
bool MakeRay(const Vector3f& origin, const Vector3f& direction, Ray& ray)
{
    const float length = Magnitude(direction);
    // The negated test also turns away a NaN length and keeps the division below from dividing by
    // zero. Only the direction is normalized: (0, 0, 2) with distance 10 becomes (0, 0, 1) and
    // still reaches 10, not 20.
    if (!(length > kMinimumDirectionLength))
        return false;
    ray.m_Origin = origin;
    ray.m_Direction = direction / length;
    return true;
}

void CopyHit(const RaycastHit& hit, ManagedRaycastHit& managed)
{
    managed.point = hit.point;
    managed.normal = hit.normal;
    managed.faceID = hit.faceIndex;
    managed.distance = hit.distance;
    managed.u = hit.u;
    managed.v = hit.v;
    managed.collider = GetOrCreateScriptingWrapper(hit.collider);
}

ScriptingClassPtr RaycastHitClass()
{
    // The class held by the manager is preferred; the search by name serves when there is no
    // manager or it has no entry.
    if (DorvanManager* manager = GetDorvanManager())
    {
        if (ScriptingClassPtr klass = manager->GetCommonScriptingClasses().raycastHit)
            return klass;
    }
    return FindClassInAssemblies("VornaEngine", "RaycastHit");
}
}

bool Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(Vector3f* origin, Vector3f* direction, ManagedRaycastHit* hit,
                                                   float distance, int32_t layerMask)
{
    // Done before any early return, so a miss cannot leave an earlier collider in the caller's
    // record. The other fields stay as they were.
    hit->collider = nullptr;
    Ray ray;
    if (!MakeRay(*origin, *direction, ray))
        return false;
    PhysicsManager* manager = GetPhysicsManager();
    RaycastHit found;
    // The cast keeps the bits of the mask: -1 from a script becomes 0xFFFFFFFF, which has every
    // layer bit set.
    if (manager == nullptr || !manager->RaycastClosest(ray, found, static_cast<uint32_t>(layerMask), distance))
        return false;
    CopyHit(found, *hit);
    return true;
}

ScriptingArrayPtr Physics_CUSTOM_INTERNAL_CALL_RaycastAll(Vector3f* origin, Vector3f* direction, float distance,
                                                          int32_t layerMask)
{
    // Looked up first because even an empty result needs an array of this class.
    ScriptingClassPtr klass = RaycastHitClass();
    if (klass == nullptr)
        RaiseNullReferenceExceptionFormat("The managed class VornaEngine.RaycastHit is not loaded");
    Ray ray;
    PhysicsManager* manager = GetPhysicsManager();
    // A direction without length or a missing manager gives an empty array and not null, so a
    // script can loop over the result without a test.
    if (!MakeRay(*origin, *direction, ray) || manager == nullptr)
        return ScriptingArrayNew(klass, sizeof(ManagedRaycastHit), 0);
    // The hits are copied out before anything else can query again.
    const std::vector<RaycastHit> hits = manager->RaycastAll(ray, static_cast<uint32_t>(layerMask), distance);
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(ManagedRaycastHit), hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
    {
        auto* element =
            static_cast<ManagedRaycastHit*>(ScriptingArrayElementAddress(array, i, sizeof(ManagedRaycastHit)));
        CopyHit(hits[i], *element);
    }
    return array;
}

void Rigidbody_Set_Custom_PropUseGravity(ScriptingObjectPtr self, bool useGravity)
{
    // The conversion throws when it finds no native object and otherwise gives a reference, which
    // is why the property functions have no null tests.
    ScriptingObjectToObjectOrThrow<Rigidbody>(self).SetUseGravity(useGravity);
}

void Rigidbody_Set_Custom_PropIsKinematic(ScriptingObjectPtr self, bool kinematic)
{
    ScriptingObjectToObjectOrThrow<Rigidbody>(self).SetIsKinematic(kinematic);
}

bool Collider_Get_Custom_PropEnabled(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<Collider>(self).GetEnabled();
}

void Collider_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool enabled)
{
    ScriptingObjectToObjectOrThrow<Collider>(self).SetEnabled(enabled);
}

ScriptingObjectPtr Collider_Get_Custom_PropAttachedRigidbody(ScriptingObjectPtr self)
{
    Rigidbody* body = ScriptingObjectToObjectOrThrow<Collider>(self).GetRigidbody();
    // A collider without a body is an ordinary case and answers null.
    return body != nullptr ? GetOrCreateScriptingWrapper(body) : nullptr;
}

void Collider_Set_Custom_PropIsTrigger(ScriptingObjectPtr self, bool trigger)
{
    ScriptingObjectToObjectOrThrow<Collider>(self).SetIsTrigger(trigger);
}

void BoxCollider_CUSTOM_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* center)
{
    *center = ScriptingObjectToObjectOrThrow<BoxCollider>(self).GetCenter();
}

void BoxCollider_CUSTOM_INTERNAL_set_center(ScriptingObjectPtr self, Vector3f* center)
{
    ScriptingObjectToObjectOrThrow<BoxCollider>(self).SetCenter(*center);
}

void BoxCollider_CUSTOM_INTERNAL_set_size(ScriptingObjectPtr self, Vector3f* size)
{
    ScriptingObjectToObjectOrThrow<BoxCollider>(self).SetSize(*size);
}

namespace
{
const InternalCallBinding kPhysicsCalls[] = {
#include "Runtime/Physics/PhysicsBindings.calls.inc"
};
}  // namespace

// constinit makes the compiler refuse any run-time initialization here, so the table is ready
// before dynamic initializers run, whatever their order.
constinit const InternalCallBindings kPhysicsInternalCalls = kPhysicsCalls;
