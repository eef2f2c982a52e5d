#include "Scripts/Engine/Physics/PhysicsObjects.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;

Rigidbody* Collider::GetAttachedRigidbody()
{
    static InternalCall<Rigidbody*(Collider*)> s_Call("VornaEngine.Collider::get_attachedRigidbody()");
    return s_Call(dorvan::NullCheck(this));
}

Rigidbody2D* Collider2D::GetAttachedRigidbody()
{
    static InternalCall<Rigidbody2D*(Collider2D*)> s_Call("VornaEngine.Collider2D::get_attachedRigidbody()");
    return s_Call(dorvan::NullCheck(this));
}

Rigidbody* RaycastHit::GetRigidbody() const
{
    return IsLiveEngineObject(m_Collider) ? m_Collider->GetAttachedRigidbody() : nullptr;
}

Rigidbody2D* RaycastHit2D::GetRigidbody() const
{
    return IsLiveEngineObject(m_Collider) ? m_Collider->GetAttachedRigidbody() : nullptr;
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float distance,
                      int32_t layerMask)
{
    static InternalCall<bool(Vector3*, Vector3*, RaycastHit*, float, int32_t)> s_Call(
        "VornaEngine.Physics::INTERNAL_CALL_Internal_Raycast(VornaEngine.Vector3&,VornaEngine.Vector3&,"
        "VornaEngine.RaycastHit&,System.Single,System.Int32)");
    Vector3 from = origin;
    Vector3 towards = direction;
    return s_Call(&from, &towards, &hit, distance, layerMask);
}

int32_t Physics2D::GetRayIntersectionNonAlloc(const Ray& ray, dorvan::Array<RaycastHit2D>* results, float distance,
                                              int32_t layerMask)
{
    static InternalCall<int32_t(Ray*, dorvan::Array<RaycastHit2D>*, float, int32_t)> s_Call(
        "VornaEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionNonAlloc(VornaEngine.Ray&,"
        "VornaEngine.RaycastHit2D[],System.Single,System.Int32)");
    StaticClass();  // the class is initialised before its managed call
    Ray local = ray;
    return s_Call(&local, results, distance, layerMask);
}

DORVAN_DEFINE_CLASS(Rigidbody, "VornaEngine", "Rigidbody", kEngineAssemblyName, Component) {}
DORVAN_DEFINE_CLASS(Rigidbody2D, "VornaEngine", "Rigidbody2D", kEngineAssemblyName, Component) {}
DORVAN_DEFINE_CLASS(Collider, "VornaEngine", "Collider", kEngineAssemblyName, Component)
{
    c.Method<&Collider::GetAttachedRigidbody>("get_attachedRigidbody");
}
DORVAN_DEFINE_CLASS(Collider2D, "VornaEngine", "Collider2D", kEngineAssemblyName, Behaviour)
{
    c.Method<&Collider2D::GetAttachedRigidbody>("get_attachedRigidbody");
}
DORVAN_DEFINE_VALUE_TYPE(RaycastHit, "VornaEngine", "RaycastHit", kEngineAssemblyName)
{
    c.Field("m_Point", &RaycastHit::m_Point);
    c.Field("m_Normal", &RaycastHit::m_Normal);
    c.Field("m_FaceID", &RaycastHit::m_FaceID);
    c.Field("m_Distance", &RaycastHit::m_Distance);
    c.Field("m_UV", &RaycastHit::m_UV);
    c.Field("m_Collider", &RaycastHit::m_Collider);
}
DORVAN_DEFINE_VALUE_TYPE(RaycastHit2D, "VornaEngine", "RaycastHit2D", kEngineAssemblyName)
{
    c.Field("m_Centroid", &RaycastHit2D::m_Centroid);
    c.Field("m_Point", &RaycastHit2D::m_Point);
    c.Field("m_Normal", &RaycastHit2D::m_Normal);
    c.Field("m_Distance", &RaycastHit2D::m_Distance);
    c.Field("m_Fraction", &RaycastHit2D::m_Fraction);
    c.Field("m_Collider", &RaycastHit2D::m_Collider);
}
DORVAN_DEFINE_CLASS(Physics, "VornaEngine", "Physics", kEngineAssemblyName, dorvan::Object) {}
DORVAN_DEFINE_CLASS(Physics2D, "VornaEngine", "Physics2D", kEngineAssemblyName, dorvan::Object) {}
}  // namespace VornaEngine
