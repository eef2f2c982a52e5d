#pragma once

// The physics API of scripts: rigid bodies and colliders (3D and 2D), the hit records and their
// readers, the 3D ray casts and the 2D queries with the defaults their shorter overloads pass. Every
// member forwards to a managed call; only the overload defaults and the hit readers are managed logic.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
class TerrainData;

class Rigidbody : public Component
{
    DORVAN_CLASS(Rigidbody)
public:
    void SetUseGravity(bool useGravity);
    void SetIsKinematic(bool kinematic);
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
    bool GetEnabled();
    void SetEnabled(bool enabled);
    void SetIsTrigger(bool trigger);
};

class BoxCollider : public Collider
{
    DORVAN_CLASS(BoxCollider)
public:
    Vector3 GetCenter();
    void SetCenter(Vector3 center);
    void SetSize(Vector3 size);
};

// Its native side belongs to the terrain; the call is bound by name.
class TerrainCollider : public Collider
{
    DORVAN_CLASS(TerrainCollider)
public:
    void SetTerrainData(TerrainData* terrainData);
};

class Collider2D : public Behaviour
{
    DORVAN_CLASS(Collider2D)
public:
    Rigidbody2D* GetAttachedRigidbody();
    void SetIsTrigger(bool trigger);
};

class BoxCollider2D : public Collider2D
{
    DORVAN_CLASS(BoxCollider2D)
public:
    void SetCenter(Vector2 center);
    void SetSize(Vector2 size);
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

    Vector3 GetPoint() const { return m_Point; }
    Vector3 GetNormal() const { return m_Normal; }
    float GetDistance() const { return m_Distance; }
    Collider* GetCollider() const { return m_Collider; }
    // The collider's attached body while the collider is a live engine object; else null.
    Rigidbody* GetRigidbody() const;
    // The value equality: every field equal, the collider by identity.
    bool Equals(const RaycastHit& other) const;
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

    Vector2 GetPoint() const { return m_Point; }
    Vector2 GetNormal() const { return m_Normal; }
    float GetFraction() const { return m_Fraction; }
    Collider2D* GetCollider() const { return m_Collider; }
    Rigidbody2D* GetRigidbody() const;
    // The attached body's transform when there is a body; else the collider's; null without a collider.
    Transform* GetTransform() const;
};

class Physics : public dorvan::Object
{
    DORVAN_CLASS(Physics)
public:
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float distance,
                        int32_t layerMask)
    {
        return Internal_Raycast(origin, direction, hit, distance, layerMask);
    }
    static bool Raycast(const Ray& ray, RaycastHit& hit, float distance, int32_t layerMask)
    {
        return Raycast(ray.origin, ray.direction, hit, distance, layerMask);
    }
    static bool Internal_Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float distance,
                                 int32_t layerMask);
    static dorvan::Array<RaycastHit>* RaycastAll(const Ray& ray, float distance, int32_t layerMask);
};

class Physics2D : public dorvan::Object
{
    DORVAN_CLASS(Physics2D)
public:
    // The hits written into the array (at most its length); the engine raises NullReferenceException for
    // a null array.
    static int32_t GetRayIntersectionNonAlloc(const Ray& ray, dorvan::Array<RaycastHit2D>* results, float distance,
                                              int32_t layerMask);
    // Without depths: every depth.
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
    // A zeroed record, filled when something is hit.
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                float maxDepth);
    static int32_t Internal_Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask,
                                    float minDepth, float maxDepth, RaycastHit2D& hit);
    static dorvan::Array<RaycastHit2D>* RaycastAll(Vector2 origin, Vector2 direction, float distance,
                                                   int32_t layerMask);
    static Collider2D* OverlapPoint(Vector2 point, int32_t layerMask);
    static dorvan::Array<Collider2D*>* OverlapPointAll(Vector2 point, int32_t layerMask);
};

// The engine-object test of null: a reference to a destroyed engine object counts as null.
inline bool IsLiveEngineObject(const VornaEngine::Object* object)
{
    return object != nullptr && object->m_CachedPtr != nullptr;
}
}  // namespace VornaEngine
