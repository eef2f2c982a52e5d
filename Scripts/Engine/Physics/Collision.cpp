/*
 * Describes the 3D collision types to the runtime, so that scripts and the engine find their
 * fields by name. The data classes hold what the engine filled in, and nothing is computed here.
 */
#include "Scripts/Engine/Physics/Collision.h"

#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
// Two vectors of 12 bytes and two pointers of 8 make 24 + 16 = 40. Adding a field, or building
// with 4-byte pointers, stops the compile here instead of shifting every point after the first in
// an array.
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

// Both tables are empty: the types add no members of their own, but still need a class entry that
// names Collider as the base.
DORVAN_DEFINE_CLASS(CharacterController, "VornaEngine", "CharacterController", kEngineAssemblyName, Collider) {}
DORVAN_DEFINE_CLASS(WheelCollider, "VornaEngine", "WheelCollider", kEngineAssemblyName, Collider) {}

// Here the getters are registered along with the fields, which Collision does not do. m_Push is
// registered as a field only, having no getter.
DORVAN_DEFINE_CLASS(ControllerColliderHit, "VornaEngine", "ControllerColliderHit", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Controller", &ControllerColliderHit::m_Controller);
    c.Field("m_Collider", &ControllerColliderHit::m_Collider);
    c.Field("m_Point", &ControllerColliderHit::m_Point);
    c.Field("m_Normal", &ControllerColliderHit::m_Normal);
    c.Field("m_MoveDirection", &ControllerColliderHit::m_MoveDirection);
    c.Field("m_MoveLength", &ControllerColliderHit::m_MoveLength);
    c.Field("m_Push", &ControllerColliderHit::m_Push);
    c.Method<&ControllerColliderHit::GetController>("get_controller");
    c.Method<&ControllerColliderHit::GetCollider>("get_collider");
    c.Method<&ControllerColliderHit::GetPoint>("get_point");
    c.Method<&ControllerColliderHit::GetNormal>("get_normal");
    c.Method<&ControllerColliderHit::GetMoveDirection>("get_moveDirection");
    c.Method<&ControllerColliderHit::GetMoveLength>("get_moveLength");
}
}  // namespace VornaEngine
