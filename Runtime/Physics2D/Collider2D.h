#pragma once

// The base of the 2D colliders. An enabled collider on an active game object gives it one or more
// Box2D fixtures, hung on the body of the nearest active Rigidbody2D on its game object or up its
// parents, or else on the world's static ground body in world coordinates. Every fixture's user data
// is its collider. The base decides when fixtures are built, torn down and rebuilt and where shapes
// sit in the body's frame; each subclass builds its shapes in Create. Main thread only.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Physics2D/Physics2DClassList.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/Behaviour.h"

#include <vector>

class b2Body;
class b2Fixture;
class b2Shape;
class Rigidbody2D;
struct b2FixtureDef;

class Collider2D : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(Collider2D)

    explicit Collider2D(MemoryLabel label);
    ~Collider2D() override;
    void ResetToDefaults() override;
    void PostLoad(int awakeMode) override;
    void Deactivate(int operation) override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    // Builds the subclass's shapes and fixtures; ignored names a rigid body that must not own them.
    virtual void Create(const Rigidbody2D* ignored) = 0;

    // The one path by which shapes are rebuilt: tears down, then builds again when the collider is
    // enabled on an active game object.
    void Recreate(bool changed, const Rigidbody2D* ignored);
    // Tears the fixtures down; changed tells the contact listener they are about to be rebuilt.
    void DestroyFixtures(bool changed);

    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    PhysicsMaterial2D* GetMaterial() const;
    void SetMaterial(PhysicsMaterial2D* material);
    // The rigid body whose body holds the fixtures; null on the ground body or without fixtures.
    Rigidbody2D* GetAttachedRigidbody() const;
    // True when a fixture's shape contains the world point; edges contain none.
    bool OverlapPoint(const Vector2f& point) const;
    const std::vector<b2Fixture*>& GetFixtures() const { return m_Fixtures; }

    void OnTransformChanged(int changeMask);
    void OnLayersChanged();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

    // The body the fixtures go on and the matrix from the collider's local space into that body's
    // frame; null without a world.
    b2Body* GetBodyAndShapeMatrix(const Rigidbody2D* ignored, Matrix4x4f& matrix);
    // The same, and null when the collider's game object is missing or inactive.
    b2Body* GetActiveBodyAndShapeMatrix(const Rigidbody2D* ignored, Matrix4x4f& matrix);
    // Stores a shape setting and rebuilds, unless it is unchanged.
    void SetShapeVector(Physics2DVector& setting, const Vector2f& value);
    // Fills the definition (material, density 1, user data, sensor) and makes one fixture per shape,
    // or one from the definition's own shape when shapes is empty.
    void CreateFixtures(b2FixtureDef& definition, b2Body& body, const std::vector<const b2Shape*>& shapes);
    bool IsActiveAndEnabled() const;

private:
    PhysicsMaterial2DReference m_Material;
    bool m_IsTrigger = false;
    std::vector<b2Fixture*> m_Fixtures;
};

// A point of the collider's local plane carried into the body frame by the shape matrix.
Vector2f TransformShapePoint(const Matrix4x4f& matrix, const Vector2f& point);

// Whether Box2D can build a sound convex polygon from the points (3 to 8, welded at 0.05, a convex hull
// of at least 3 points with edges and area above single-precision epsilon). The hull, in Box2D's
// order, goes into hull when given; it is what the colliders hand to b2PolygonShape::Set.
bool IsValidPolygon2D(const Vector2f* points, int count, std::vector<Vector2f>* hull = nullptr);
