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

// A collider that moves by sweeps; scripts see it only through the hits it reports.
class CharacterController : public Collider
{
    DORVAN_CLASS(CharacterController)
};

class WheelCollider : public Collider
{
    DORVAN_CLASS(WheelCollider)
};

// What "OnControllerColliderHit" hands a script: the controller that moved, the collider it touched,
// where and with which normal, and the move's direction and length. The engine builds one per hit.
class ControllerColliderHit : public dorvan::Object
{
    DORVAN_CLASS(ControllerColliderHit)
public:
    CharacterController* m_Controller = nullptr;
    Collider* m_Collider = nullptr;
    Vector3 m_Point;
    Vector3 m_Normal;
    Vector3 m_MoveDirection;
    float m_MoveLength = 0.0f;
    int32_t m_Push = 0;

    CharacterController* GetController() const { return m_Controller; }
    Collider* GetCollider() const { return m_Collider; }
    Vector3 GetPoint() const { return m_Point; }
    Vector3 GetNormal() const { return m_Normal; }
    Vector3 GetMoveDirection() const { return m_MoveDirection; }
    float GetMoveLength() const { return m_MoveLength; }
};
}  // namespace VornaEngine
