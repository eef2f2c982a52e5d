#include "Scripts/Engine/Physics/Collision.h"

#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
static_assert(sizeof(ContactPoint) == 40, "the engine writes 40-byte contact points");

DORVAN_DEFINE_VALUE_TYPE(ContactPoint, "VornaEngine", "ContactPoint", kEngineAssemblyName)
{
    c.Field("m_Point", &ContactPoint::m_Point);
    c.Field("m_Normal", &ContactPoint::m_Normal);
    c.Field("m_ThisCollider", &ContactPoint::m_ThisCollider);
    c.Field("m_OtherCollider", &ContactPoint::m_OtherCollider);
}

DORVAN_DEFINE_CLASS(Collision, "VornaEngine", "Collision", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_RelativeVelocity", &Collision::m_RelativeVelocity);
    c.Field("m_Rigidbody", &Collision::m_Rigidbody);
    c.Field("m_Collider", &Collision::m_Collider);
    c.Field("m_Contacts", &Collision::m_Contacts);
}
}  // namespace VornaEngine
