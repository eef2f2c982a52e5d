#pragma once

// What a 2D collision message hands a script: the other party's body and collider, the contact points
// and the velocity of the receiver against the other party, all as seen from the side that receives
// the message. The engine builds one per delivery.

#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"

namespace VornaEngine
{
// One point of a 2D contact: 32 bytes, as the engine writes it. The normal points from the other
// collider towards the receiver.
struct ContactPoint2D
{
    DORVAN_CLASS(ContactPoint2D)
public:
    Vector2 m_Point;
    Vector2 m_Normal;
    Collider2D* m_Collider = nullptr;
    Collider2D* m_OtherCollider = nullptr;

    Vector2 GetPoint() const { return m_Point; }
    Vector2 GetNormal() const { return m_Normal; }
    Collider2D* GetCollider() const { return m_Collider; }
    Collider2D* GetOtherCollider() const { return m_OtherCollider; }
};

class Collision2D : public dorvan::Object
{
    DORVAN_CLASS(Collision2D)
public:
    Rigidbody2D* m_Rigidbody = nullptr;
    Collider2D* m_Collider = nullptr;
    dorvan::Array<ContactPoint2D>* m_Contacts = nullptr;
    Vector2 m_RelativeVelocity;

    // The other party's body (null for a collider without one) and collider.
    Rigidbody2D* GetRigidbody() const { return m_Rigidbody; }
    Collider2D* GetCollider() const { return m_Collider; }
    dorvan::Array<ContactPoint2D>* GetContacts() const { return m_Contacts; }
    Vector2 GetRelativeVelocity() const { return m_RelativeVelocity; }
};
}  // namespace VornaEngine
