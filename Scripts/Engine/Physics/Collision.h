#pragma once

// What a collision message hands a script: the other party of the contact, the velocity of the two
// against each other and the contact points, all as seen from the side that receives the message. The
// engine builds one per delivery.

#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"

namespace VornaEngine
{
// One point of a contact: 40 bytes, as the engine writes it.
struct ContactPoint
{
    DORVAN_CLASS(ContactPoint)
public:
    Vector3 m_Point;
    Vector3 m_Normal;
    Collider* m_ThisCollider = nullptr;
    Collider* m_OtherCollider = nullptr;

    Vector3 GetPoint() const { return m_Point; }
    Vector3 GetNormal() const { return m_Normal; }
    Collider* GetThisCollider() const { return m_ThisCollider; }
    Collider* GetOtherCollider() const { return m_OtherCollider; }
};

class Collision : public dorvan::Object
{
    DORVAN_CLASS(Collision)
public:
    Vector3 m_RelativeVelocity;
    Rigidbody* m_Rigidbody = nullptr;
    Collider* m_Collider = nullptr;
    dorvan::Array<ContactPoint>* m_Contacts = nullptr;

    Vector3 GetRelativeVelocity() const { return m_RelativeVelocity; }
    // The other party's body (null for a static collider) and collider.
    Rigidbody* GetRigidbody() const { return m_Rigidbody; }
    Collider* GetCollider() const { return m_Collider; }
    dorvan::Array<ContactPoint>* GetContacts() const { return m_Contacts; }
};
}  // namespace VornaEngine
