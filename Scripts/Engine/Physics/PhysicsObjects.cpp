/*
 * Forwards body and collider settings and the 3D and 2D scene queries to the engine, then
 * registers the types with the runtime. Each method holds a static InternalCall for its engine
 * signature and passes vectors by address. Queries either fill a hit record owned by the caller or
 * return an array from the engine. A hit stores just its collider, and the body and transform are
 * looked up from it on demand, once the collider proves live.
 */
#include "Scripts/Engine/Physics/PhysicsObjects.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/MathSupport.h"

#include <cmath>

namespace VornaEngine
{
using dorvan::InternalCall;

Rigidbody* Collider::GetAttachedRigidbody()
{
    static InternalCall<Rigidbody*(Collider*)> s_Call("VornaEngine.Collider::get_attachedRigidbody()");
    // A null collider is stopped here, before the engine call. RaycastHit::GetRigidbody tests its
    // collider first and so never depends on this check.
    return s_Call(dorvan::NullCheck(this));
}

Rigidbody2D* Collider2D::GetAttachedRigidbody()
{
    static InternalCall<Rigidbody2D*(Collider2D*)> s_Call("VornaEngine.Collider2D::get_attachedRigidbody()");
    // Same check as on the 3D side; RaycastHit2D reaches this only with a live collider.
    return s_Call(dorvan::NullCheck(this));
}

void Rigidbody::SetUseGravity(bool useGravity)
{
    // The flag is declared as bool in this call type and in the other setters here, so it needs no
    // conversion to an integer.
    static InternalCall<void(Rigidbody*, bool)> s_Call("VornaEngine.Rigidbody::set_useGravity(System.Boolean)");
    s_Call(this, useGravity);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    static InternalCall<void(Rigidbody*, bool)> s_Call("VornaEngine.Rigidbody::set_isKinematic(System.Boolean)");
    s_Call(this, kinematic);
}

bool Collider::GetEnabled()
{
    // The answer is asked of the engine each time; no copy of the state is kept on this side.
    static InternalCall<bool(Collider*)> s_Call("VornaEngine.Collider::get_enabled()");
    return s_Call(this);
}

void Collider::SetEnabled(bool enabled)
{
    static InternalCall<void(Collider*, bool)> s_Call("VornaEngine.Collider::set_enabled(System.Boolean)");
    s_Call(this, enabled);
}

void Collider::SetIsTrigger(bool trigger)
{
    static InternalCall<void(Collider*, bool)> s_Call("VornaEngine.Collider::set_isTrigger(System.Boolean)");
    s_Call(this, trigger);
}

Vector3 BoxCollider::GetCenter()
{
    static InternalCall<void(BoxCollider*, Vector3*)> s_Call(
        "VornaEngine.BoxCollider::INTERNAL_get_center(VornaEngine.Vector3&)");
    // The engine returns the vector through this local, as the signature has an out reference and
    // no return value.
    Vector3 center;
    s_Call(this, &center);
    return center;
}

void BoxCollider::SetCenter(Vector3 center)
{
    static InternalCall<void(BoxCollider*, Vector3*)> s_Call(
        "VornaEngine.BoxCollider::INTERNAL_set_center(VornaEngine.Vector3&)");
    // The parameter is already a copy, so its address can be handed over without touching the
    // caller's vector.
    s_Call(this, &center);
}

void BoxCollider::SetSize(Vector3 size)
{
    static InternalCall<void(BoxCollider*, Vector3*)> s_Call(
        "VornaEngine.BoxCollider::INTERNAL_set_size(VornaEngine.Vector3&)");
    s_Call(this, &size);
}

void TerrainCollider::SetTerrainData(TerrainData* terrainData)
{
    static InternalCall<void(TerrainCollider*, TerrainData*)> s_Call(
        "VornaEngine.TerrainCollider::set_terrainData(VornaEngine.TerrainData)");
    // The terrain data is passed as a reference, and null goes through unchecked.
    s_Call(this, terrainData);
}

void Collider2D::SetIsTrigger(bool trigger)
{
    static InternalCall<void(Collider2D*, bool)> s_Call("VornaEngine.Collider2D::set_isTrigger(System.Boolean)");
    s_Call(this, trigger);
}

void BoxCollider2D::SetCenter(Vector2 center)
{
    static InternalCall<void(BoxCollider2D*, Vector2*)> s_Call(
        "VornaEngine.BoxCollider2D::INTERNAL_set_center(VornaEngine.Vector2&)");
    // As in the 3D box, the address is that of the by-value parameter, which lives until the call
    // returns.
    s_Call(this, &center);
}

void BoxCollider2D::SetSize(Vector2 size)
{
    static InternalCall<void(BoxCollider2D*, Vector2*)> s_Call(
        "VornaEngine.BoxCollider2D::INTERNAL_set_size(VornaEngine.Vector2&)");
    s_Call(this, &size);
}

// Stops at the first difference. The distance goes through FloatEquals instead of ==, and the
// collider is compared as a plain pointer: whether it is still live plays no part.
bool RaycastHit::Equals(const RaycastHit& other) const
{
    return m_Point.Equals(other.m_Point) && m_Normal.Equals(other.m_Normal) && m_FaceID == other.m_FaceID &&
           FloatEquals(m_Distance, other.m_Distance) && m_UV.Equals(other.m_UV) && m_Collider == other.m_Collider;
}

Rigidbody* RaycastHit::GetRigidbody() const
{
    // A collider that is null or no longer live gives null, so asking a hit for its body does not
    // raise on that account.
    return IsLiveEngineObject(m_Collider) ? m_Collider->GetAttachedRigidbody() : nullptr;
}

Rigidbody2D* RaycastHit2D::GetRigidbody() const
{
    return IsLiveEngineObject(m_Collider) ? m_Collider->GetAttachedRigidbody() : nullptr;
}

// The body wins over the collider: for a collider on a child object whose body sits on the parent,
// this gives the parent's transform. The collider's own transform is the answer only without a
// live body, and null the answer when neither is live.
Transform* RaycastHit2D::GetTransform() const
{
    if (Rigidbody2D* body = GetRigidbody(); IsLiveEngineObject(body))
        return body->GetTransform();
    return IsLiveEngineObject(m_Collider) ? m_Collider->GetTransform() : nullptr;
}

// The bool is the engine's answer, and the hit record is the caller's own, written in place.
bool Physics::Internal_Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float distance,
                               int32_t layerMask)
{
    static InternalCall<bool(Vector3*, Vector3*, RaycastHit*, float, int32_t)> s_Call(
        "VornaEngine.Physics::INTERNAL_CALL_Internal_Raycast(VornaEngine.Vector3&,VornaEngine.Vector3&,"
        "VornaEngine.RaycastHit&,System.Single,System.Int32)");
    // The call type takes plain pointers and the arguments are const references, so the engine is
    // given copies.
    Vector3 from = origin;
    Vector3 towards = direction;
    return s_Call(&from, &towards, &hit, distance, layerMask);
}

dorvan::Array<RaycastHit>* Physics::RaycastAll(const Ray& ray, float distance, int32_t layerMask)
{
    static InternalCall<dorvan::Array<RaycastHit>*(Vector3*, Vector3*, float, int32_t)> s_Call(
        "VornaEngine.Physics::INTERNAL_CALL_RaycastAll(VornaEngine.Vector3&,VornaEngine.Vector3&,System.Single,"
        "System.Int32)");
    // The ray is split into its two vectors, as this entry has no ray parameter;
    // GetRayIntersectionNonAlloc passes the ray whole.
    Vector3 origin = ray.origin;
    Vector3 direction = ray.direction;
    return s_Call(&origin, &direction, distance, layerMask);
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    // An open depth range, from minus to plus infinity, so that no finite depth is filtered out.
    return Raycast(origin, direction, distance, layerMask, -INFINITY, INFINITY);
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                float maxDepth)
{
    RaycastHit2D hit;
    // The integer result is dropped, so a caller can tell a miss only from the contents of the
    // returned hit.
    Internal_Raycast(origin, direction, distance, layerMask, minDepth, maxDepth, hit);
    return hit;
}

int32_t Physics2D::Internal_Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask,
                                    float minDepth, float maxDepth, RaycastHit2D& hit)
{
    static InternalCall<int32_t(Vector2*, Vector2*, float, int32_t, float, float, RaycastHit2D*)> s_Call(
        "VornaEngine.Physics2D::INTERNAL_CALL_Internal_Raycast(VornaEngine.Vector2&,VornaEngine.Vector2&,"
        "System.Single,System.Int32,System.Single,System.Single,VornaEngine.RaycastHit2D&)");
    // Every 2D query has this step ahead of its engine call, with both Raycast overloads getting
    // it from here; the 3D queries have none.
    StaticClass();
    return s_Call(&origin, &direction, distance, layerMask, minDepth, maxDepth, &hit);
}

dorvan::Array<RaycastHit2D>* Physics2D::RaycastAll(Vector2 origin, Vector2 direction, float distance,
                                                   int32_t layerMask)
{
    static InternalCall<dorvan::Array<RaycastHit2D>*(Vector2*, Vector2*, float, int32_t, float, float)> s_Call(
        "VornaEngine.Physics2D::INTERNAL_CALL_RaycastAll(VornaEngine.Vector2&,VornaEngine.Vector2&,System.Single,"
        "System.Int32,System.Single,System.Single)");
    StaticClass();
    // This entry always takes a depth range, and the method offers none to its callers, so the
    // open one is filled in.
    return s_Call(&origin, &direction, distance, layerMask, -INFINITY, INFINITY);
}

Collider2D* Physics2D::OverlapPoint(Vector2 point, int32_t layerMask)
{
    static InternalCall<Collider2D*(Vector2*, int32_t, float, float)> s_Call(
        "VornaEngine.Physics2D::INTERNAL_CALL_OverlapPoint(VornaEngine.Vector2&,System.Int32,System.Single,"
        "System.Single)");
    StaticClass();
    // The two infinities are the lowest and highest depth, in that order; swapped, they would
    // describe an empty range.
    return s_Call(&point, layerMask, -INFINITY, INFINITY);
}

dorvan::Array<Collider2D*>* Physics2D::OverlapPointAll(Vector2 point, int32_t layerMask)
{
    static InternalCall<dorvan::Array<Collider2D*>*(Vector2*, int32_t, float, float)> s_Call(
        "VornaEngine.Physics2D::INTERNAL_CALL_OverlapPointAll(VornaEngine.Vector2&,System.Int32,System.Single,"
        "System.Single)");
    StaticClass();
    // The result is unused: the call is made for its effect, obtaining the array class before the
    // engine is asked for an array of that type.
    dorvan::ClassOf<dorvan::Array<Collider2D*>>();
    return s_Call(&point, layerMask, -INFINITY, INFINITY);
}

// Hits go into the caller's array and the count is returned, so one array can serve repeated
// queries. The class step comes before the null test and therefore happens for a null array too.
int32_t Physics2D::GetRayIntersectionNonAlloc(const Ray& ray, dorvan::Array<RaycastHit2D>* results, float distance,
                                              int32_t layerMask)
{
    static InternalCall<int32_t(Ray*, dorvan::Array<RaycastHit2D>*, float, int32_t)> s_Call(
        "VornaEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionNonAlloc(VornaEngine.Ray&,"
        "VornaEngine.RaycastHit2D[],System.Single,System.Int32)");
    StaticClass();  // the class is initialised before its managed call
    if (results == nullptr)
        return 0;  // a null array holds no hits: nothing to write
    // A copy again, since the call type wants a non-const pointer to the ray.
    Ray local = ray;
    return s_Call(&local, results, distance, layerMask);
}

// From here on, the tables give each type its script name, its base and the members found by name.
// A C++ method left out of its table can still be called from C++.
DORVAN_DEFINE_CLASS(Rigidbody, "VornaEngine", "Rigidbody", kEngineAssemblyName, Component)
{
    c.Method<&Rigidbody::SetUseGravity>("set_useGravity");
    c.Method<&Rigidbody::SetIsKinematic>("set_isKinematic");
}
DORVAN_DEFINE_CLASS(Rigidbody2D, "VornaEngine", "Rigidbody2D", kEngineAssemblyName, Component) {}
// The enabled accessors are registered on this class, which derives straight from Component.
// Collider2D registers none and has Behaviour as its base.
DORVAN_DEFINE_CLASS(Collider, "VornaEngine", "Collider", kEngineAssemblyName, Component)
{
    c.Method<&Collider::GetAttachedRigidbody>("get_attachedRigidbody");
    c.Method<&Collider::GetEnabled>("get_enabled");
    c.Method<&Collider::SetEnabled>("set_enabled");
    c.Method<&Collider::SetIsTrigger>("set_isTrigger");
}
// The center can be read and written, the size only written.
DORVAN_DEFINE_CLASS(BoxCollider, "VornaEngine", "BoxCollider", kEngineAssemblyName, Collider)
{
    c.Method<&BoxCollider::GetCenter>("get_center");
    c.Method<&BoxCollider::SetCenter>("set_center");
    c.Method<&BoxCollider::SetSize>("set_size");
}
DORVAN_DEFINE_CLASS(TerrainCollider, "VornaEngine", "TerrainCollider", kEngineAssemblyName, Collider) {}
DORVAN_DEFINE_CLASS(Collider2D, "VornaEngine", "Collider2D", kEngineAssemblyName, Behaviour)
{
    c.Method<&Collider2D::GetAttachedRigidbody>("get_attachedRigidbody");
    c.Method<&Collider2D::SetIsTrigger>("set_isTrigger");
}
// Both properties have setters only, and the trigger flag and attached body come from the
// Collider2D table.
DORVAN_DEFINE_CLASS(BoxCollider2D, "VornaEngine", "BoxCollider2D", kEngineAssemblyName, Collider2D)
{
    c.Method<&BoxCollider2D::SetCenter>("set_center");
    c.Method<&BoxCollider2D::SetSize>("set_size");
}
// Only the fields are registered: Equals and GetRigidbody stay on the C++ side.
DORVAN_DEFINE_VALUE_TYPE(RaycastHit, "VornaEngine", "RaycastHit", kEngineAssemblyName)
{
    c.Field("m_Point", &RaycastHit::m_Point);
    c.Field("m_Normal", &RaycastHit::m_Normal);
    c.Field("m_FaceID", &RaycastHit::m_FaceID);
    c.Field("m_Distance", &RaycastHit::m_Distance);
    c.Field("m_UV", &RaycastHit::m_UV);
    c.Field("m_Collider", &RaycastHit::m_Collider);
}
// The 2D hit has a centroid and a fraction, which the 3D one lacks, and no face or UV.
DORVAN_DEFINE_VALUE_TYPE(RaycastHit2D, "VornaEngine", "RaycastHit2D", kEngineAssemblyName)
{
    c.Field("m_Centroid", &RaycastHit2D::m_Centroid);
    c.Field("m_Point", &RaycastHit2D::m_Point);
    c.Field("m_Normal", &RaycastHit2D::m_Normal);
    c.Field("m_Distance", &RaycastHit2D::m_Distance);
    c.Field("m_Fraction", &RaycastHit2D::m_Fraction);
    c.Field("m_Collider", &RaycastHit2D::m_Collider);
}
// The queries are plain C++ functions and are not registered, so both tables are empty and supply
// just the class entries.
DORVAN_DEFINE_CLASS(Physics, "VornaEngine", "Physics", kEngineAssemblyName, dorvan::Object) {}
DORVAN_DEFINE_CLASS(Physics2D, "VornaEngine", "Physics2D", kEngineAssemblyName, dorvan::Object) {}
}  // namespace VornaEngine
