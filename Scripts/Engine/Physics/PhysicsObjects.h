#pragma once

// The parts of the physics API that hit records and colliders share: the attached rigid body of a
// collider, the collider and body of a hit, and the ray forms of the 3D raycast and of the 2D ray
// intersection into a caller's array.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
class Rigidbody : public Component
{
    DORVAN_CLASS(Rigidbody)
};

class Rigidbody2D : public Component
{
    DORVAN_CLASS(Rigidbody2D)
};

class Collider : public Component
{
    DORVAN_CLASS(Collider)
public:
    // The body the collider belongs to, or null.
    Rigidbody* GetAttachedRigidbody();
};

class Collider2D : public Behaviour
{
    DORVAN_CLASS(Collider2D)
public:
    Rigidbody2D* GetAttachedRigidbody();
};

// A 3D hit; the collider reference is the last field.
struct RaycastHit
{
    DORVAN_CLASS(RaycastHit)
public:
    Vector3 m_Point;
    Vector3 m_Normal;
    uint32_t m_FaceID = 0;
    float m_Distance = 0.0f;
    Vector2 m_UV;
    Collider* m_Collider = nullptr;

    Collider* GetCollider() const { return m_Collider; }
    // The collider's attached body while the collider is a live engine object; else null.
    Rigidbody* GetRigidbody() const;
};

// Orders two hits (negative: the first one first); the UI library's 3D raycaster sorts its hits with one.
using RaycastHitComparison = dorvan::DelegateOf<int32_t(RaycastHit, RaycastHit)>;

struct RaycastHit2D
{
    DORVAN_CLASS(RaycastHit2D)
public:
    Vector2 m_Centroid;
    Vector2 m_Point;
    Vector2 m_Normal;
    float m_Distance = 0.0f;
    float m_Fraction = 0.0f;
    Collider2D* m_Collider = nullptr;

    Collider2D* GetCollider() const { return m_Collider; }
    Rigidbody2D* GetRigidbody() const;
};

class Physics : public dorvan::Object
{
    DORVAN_CLASS(Physics)
public:
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float distance,
                        int32_t layerMask);
    static bool RaycastRay(const Ray& ray, RaycastHit& hit, float distance, int32_t layerMask)
    {
        return Raycast(ray.origin, ray.direction, hit, distance, layerMask);
    }
};

class Physics2D : public dorvan::Object
{
    DORVAN_CLASS(Physics2D)
public:
    // The hits written into the array (at most its length); a null array holds none.
    static int32_t GetRayIntersectionNonAlloc(const Ray& ray, dorvan::Array<RaycastHit2D>* results, float distance,
                                              int32_t layerMask);
};

// The engine-object test of null: a reference to a destroyed engine object counts as null.
inline bool IsLiveEngineObject(const VornaEngine::Object* object)
{
    return object != nullptr && object->m_CachedPtr != nullptr;
}
}  // namespace VornaEngine
