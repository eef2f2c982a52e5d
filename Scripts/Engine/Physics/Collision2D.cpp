/*
 * Registers the 2D contact point and collision with the runtime, field by field under their script
 * names.
 */
#include "Scripts/Engine/Physics/Collision2D.h"

#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
// Two vectors of 8 bytes and two 8-byte pointers: 16 + 16 = 32. An array of points is stepped
// through by this size, so both sides must agree on it.
static_assert(sizeof(ContactPoint2D) == 32, "the engine writes 32-byte 2D contact points");

DORVAN_DEFINE_VALUE_TYPE(ContactPoint2D, "VornaEngine", "ContactPoint2D", kEngineAssemblyName)
{
    c.Field("m_Point", &ContactPoint2D::m_Point);
    c.Field("m_Normal", &ContactPoint2D::m_Normal);
    c.Field("m_Collider", &ContactPoint2D::m_Collider);
    c.Field("m_OtherCollider", &ContactPoint2D::m_OtherCollider);
}

DORVAN_DEFINE_CLASS(Collision2D, "VornaEngine", "Collision2D", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Rigidbody", &Collision2D::m_Rigidbody);
    c.Field("m_Collider", &Collision2D::m_Collider);
    c.Field("m_Contacts", &Collision2D::m_Contacts);
    c.Field("m_RelativeVelocity", &Collision2D::m_RelativeVelocity);
}
}  // namespace VornaEngine
