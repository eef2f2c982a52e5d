#pragma once

// Inside the kit: conversions to and from the solver, description checks, the solver's objects behind
// shapes, actors and scenes, and the lookups the step and the queries share. Not for the engine.

#include "Platform/Physics/Broadphase.h"
#include "Platform/Physics/PhysicsKit.h"
#include "Platform/Physics/PhysicsMeshes.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace physics
{
inline constexpr float kPi = 3.14159265358979f;
// Manifold points farther apart than this (metres) do not count as touching.
inline constexpr float kTouchDistance = 0.005f;

inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline btTransform ToBt(const Pose& pose) { return btTransform(ToBt(pose.orientation), ToBt(pose.position)); }
inline Vec3 FromBt(const btVector3& v) { return Vec3{v.x(), v.y(), v.z()}; }
inline Quat FromBt(const btQuaternion& q) { return Quat{q.x(), q.y(), q.z(), q.w()}; }
inline Pose FromBt(const btTransform& t) { return Pose{FromBt(t.getOrigin()), FromBt(t.getRotation())}; }

// Drops the cloths' cached distances. With no cell cached only the cache's counters go back to their
// start, without walking its whole table.
inline void ResetClothDistances(btSparseSdf<3>& distances)
{
    if (distances.ncells > 0)
    {
        distances.Reset();
        return;
    }
    distances.voxelsz = distances.m_defaultVoxelsz;
    distances.puid = 0;
    distances.nprobes = 1;
    distances.nqueries = 1;
}

// Closes the gaps (nulls) in a list of owned objects, keeping the others in their order; `placed`
// hears each object's new place.
template <class T, class Placed>
void CloseGapsInOrder(std::vector<std::unique_ptr<T>>& list, Placed placed)
{
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == nullptr)
            continue;
        if (kept != i)
            list[kept] = std::move(list[i]);
        placed(*list[kept], kept);
        ++kept;
    }
    list.resize(kept);
}

inline bool IsValid(float value) { return std::isfinite(value); }
inline bool IsValid(const Vec3& v) { return IsValid(v.x) && IsValid(v.y) && IsValid(v.z); }
inline bool IsValid(const Pose& pose)
{
    const Quat& q = pose.orientation;
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return IsValid(pose.position) && IsValid(length) && std::fabs(length - 1.0f) < 1e-3f;
}

inline bool IsValid(const ShapeDesc& desc)
{
    if (!IsValid(desc.localPose) || desc.group > 31)
        return false;
    switch (desc.type)
    {
    case kShapeBox:
        return IsValid(desc.halfExtents) && desc.halfExtents.x >= 0 && desc.halfExtents.y >= 0 && desc.halfExtents.z >= 0;
    case kShapeSphere:
        return IsValid(desc.radius) && desc.radius > 0;
    case kShapeCapsule:
        return IsValid(desc.radius) && IsValid(desc.height) && desc.radius > 0 && desc.height >= 0;
    case kShapeConvex:
        return desc.convexMesh != nullptr;
    case kShapeTriangleMesh:
        return desc.triangleMesh != nullptr;
    case kShapeHeightField:
        return desc.heightField != nullptr && IsValid(desc.heightScale) && IsValid(desc.rowScale) &&
               IsValid(desc.columnScale) && desc.rowScale != 0 && desc.columnScale != 0;
    case kShapeWheel:
    {
        bool valid = IsValid(desc.radius) && desc.radius > 0 && IsValid(desc.suspensionTravel) && desc.suspensionTravel >= 0 &&
                     IsValid(desc.suspension.spring) && IsValid(desc.suspension.damper) &&
                     IsValid(desc.suspension.targetValue) && IsValid(desc.inverseWheelMass) && desc.inverseWheelMass > 0 &&
                     IsValid(desc.motorTorque) && IsValid(desc.brakeTorque) && IsValid(desc.steerAngle);
        for (const TireFunctionDesc* f : {&desc.longitudalTireForceFunction, &desc.lateralTireForceFunction})
            valid = valid && IsValid(f->extremumSlip) && IsValid(f->extremumValue) && IsValid(f->asymptoteSlip) &&
                    IsValid(f->asymptoteValue) && IsValid(f->stiffnessFactor);
        return valid;
    }
    }
    return false;
}

// The local box of a mesh shape's points; mass and inertia of mesh shapes are taken from it.
inline btVector3 MeshHalfExtents(const ShapeDesc& desc, btVector3* center = nullptr)
{
    btVector3 minimum(0, 0, 0), maximum(0, 0, 0);
    if (desc.type == kShapeConvex && desc.convexMesh != nullptr)
    {
        const ConvexMesh::Native& native = desc.convexMesh->GetNative();
        minimum = native.minimum, maximum = native.maximum;
    }
    else if (desc.type == kShapeTriangleMesh && desc.triangleMesh != nullptr)
    {
        const TriangleMesh::Native& native = desc.triangleMesh->GetNative();
        minimum = native.minimum, maximum = native.maximum;
    }
    else if (desc.type == kShapeHeightField && desc.heightField != nullptr)
    {
        const HeightField& field = *desc.heightField;
        minimum = btVector3(0, field.GetMinimumHeight() * desc.heightScale, 0);
        maximum = btVector3(float(field.GetRows() - 1) * desc.rowScale, field.GetMaximumHeight() * desc.heightScale,
                            float(field.GetColumns() - 1) * desc.columnScale);
    }
    if (center != nullptr)
        *center = (minimum + maximum) * 0.5f;
    return (maximum - minimum) * 0.5f;
}

inline float Volume(const ShapeDesc& desc)
{
    switch (desc.type)
    {
    case kShapeBox:
        return 8.0f * desc.halfExtents.x * desc.halfExtents.y * desc.halfExtents.z;
    case kShapeSphere:
        return 4.0f / 3.0f * kPi * desc.radius * desc.radius * desc.radius;
    case kShapeCapsule:
        return kPi * desc.radius * desc.radius * (desc.height + 4.0f / 3.0f * desc.radius);
    case kShapeConvex:
    case kShapeTriangleMesh:
    case kShapeHeightField:
    {
        const btVector3 half = MeshHalfExtents(desc);
        return 8.0f * float(half.x() * half.y() * half.z());
    }
    case kShapeWheel:
        break;
    }
    return 0.0f;
}

// The solver sees one coefficient per pair; the higher combine mode of the two wins.
inline float Combine(float a, float b, CombineMode mode)
{
    switch (mode)
    {
    case kCombineMin:
        return std::min(a, b);
    case kCombineMultiply:
        return a * b;
    case kCombineMax:
        return std::max(a, b);
    case kCombineAverage:
        break;
    }
    return (a + b) * 0.5f;
}

inline const MaterialDesc& MaterialOf(const btCollisionObject* object);

inline btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b)
{
    const MaterialDesc& ma = MaterialOf(a);
    const MaterialDesc& mb = MaterialOf(b);
    return Combine(ma.dynamicFriction, mb.dynamicFriction, std::max(ma.frictionCombineMode, mb.frictionCombineMode));
}

inline btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    const MaterialDesc& ma = MaterialOf(a);
    const MaterialDesc& mb = MaterialOf(b);
    return Combine(ma.restitution, mb.restitution, std::max(ma.restitutionCombineMode, mb.restitutionCombineMode));
}

// Cloths are soft bodies in the scene's world; every other object there belongs to an actor.
inline bool IsClothObject(const btCollisionObject* object)
{
    return object->getInternalType() == btCollisionObject::CO_SOFT_BODY;
}

class KinematicTarget : public btMotionState
{
public:
    void getWorldTransform(btTransform& transform) const override { transform = m_Transform; }
    void setWorldTransform(const btTransform& transform) override { m_Transform = transform; }
    btTransform m_Transform = btTransform::getIdentity();
};

struct Shape::Native
{
    std::unique_ptr<btCollisionShape> shape;
    // Where the solver's shape sits in the shape's own frame (a height field centres itself on its box).
    btTransform offset = btTransform::getIdentity();
    // The shape's child in its actor's compound; -1 for a wheel, which stays out of it.
    int childIndex = -1;
    // The shape's place in its actor's list of shapes, gaps of released shapes counted.
    size_t slot = 0;
    // A wheel's state between substeps: the axle's speed (rad/s) and the last contact.
    float axleSpeed = 0.0f;
    Shape* contactShape = nullptr;
    WheelContactData contact;
};

struct Actor::Native
{
    btCompoundShape compound{false};
    std::unique_ptr<btCollisionObject> object;
    // The actor's place in its scene's list of actors, gaps of released actors counted.
    size_t slot = 0;
    KinematicTarget target;
    // The body's frame is the actor's frame moved to the centre of mass.
    btVector3 centerOfMass{0, 0, 0};
    // Set when a child of the compound moved in place: the compound's box and the broadphase's box of
    // the object wait for the scene's next step or query (Scene::RefreshMovedBounds).
    bool boundsMoved = false;
    // The actor's places in the scene's lists of actors with moved bounds and with gaps of released
    // shapes; kUnlisted while it is in none. A released actor leaves a null in its places.
    static constexpr size_t kUnlisted = ~size_t(0);
    size_t boundsListing = kUnlisted;
    size_t gapsListing = kUnlisted;
    // The body's pose before the current substep, set while one of its shapes has a CCD skeleton.
    btTransform continuousStart;
    bool continuousTracked = false;

    btRigidBody* Body() const { return static_cast<btRigidBody*>(object.get()); }
    btTransform ActorToBody(const btTransform& actor) const
    {
        return actor * btTransform(btQuaternion::getIdentity(), centerOfMass);
    }
    btTransform BodyToActor(const btTransform& body) const
    {
        return body * btTransform(btQuaternion::getIdentity(), -centerOfMass);
    }
};

struct Scene::Native
{
    struct Filter : btOverlapFilterCallback
    {
        Scene* scene = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override
        {
            const auto* objectA = static_cast<btCollisionObject*>(a->m_clientObject);
            const auto* objectB = static_cast<btCollisionObject*>(b->m_clientObject);
            if (IsClothObject(objectA) || IsClothObject(objectB))
                return scene->ClothCollides(*objectA, *objectB);
            const auto* actorA = static_cast<const Actor*>(static_cast<btCollisionObject*>(a->m_clientObject)->getUserPointer());
            const auto* actorB = static_cast<const Actor*>(static_cast<btCollisionObject*>(b->m_clientObject)->getUserPointer());
            return scene->ShapesCollide(*actorA, *actorB);
        }
    };

    // A soft-rigid world, so that cloths are simulated with the bodies.
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    BalancedBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    Filter filter;

    using ActorPair = std::pair<Actor*, Actor*>;
    using ShapePair = std::pair<Shape*, Shape*>;
    std::set<ActorPair> touching;
    std::set<ShapePair> triggering;
    // Actors whose boundsMoved is or was set since the last refresh.
    std::vector<Actor*> movedBounds;
    // Actors with gaps of released shapes since the last step or query.
    std::vector<Actor*> shapeGaps;
    // Stands in the compound for the child of a released shape until the gaps are closed.
    btEmptyShape releasedChild;
};

inline Shape* ChildShape(const btCompoundShape& compound, int index)
{
    if (index < 0 || index >= compound.getNumChildShapes())
        return nullptr;
    return static_cast<Shape*>(compound.getChildShape(index)->getUserPointer());
}

// The shape behind a compound child that a ray hit or a contact touched. A triangle mesh inside the
// compound reports its own part and triangle instead of the child index: the child is then the mesh
// shape whose box holds the point.
inline Shape* ChildShapeAt(const btCollisionObject& object, int partId, int index, const btVector3& worldPoint)
{
    const auto& compound = static_cast<const btCompoundShape&>(*object.getCollisionShape());
    if (partId < 0)
        return ChildShape(compound, index);
    Shape* first = nullptr;
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
    {
        const btCollisionShape* child = compound.getChildShape(i);
        if (!child->isConcave())
            continue;
        Shape* shape = static_cast<Shape*>(child->getUserPointer());
        if (first == nullptr)
            first = shape;
        btVector3 minimum, maximum;
        child->getAabb(object.getWorldTransform() * compound.getChildTransform(i), minimum, maximum);
        const btVector3 margin(0.01f, 0.01f, 0.01f);
        if (TestPointAgainstAabb2(minimum - margin, maximum + margin, worldPoint))
            return shape;
    }
    return first;
}

inline const MaterialDesc& MaterialOf(const btCollisionObject* object)
{
    static const MaterialDesc kNone;
    const auto* actor = static_cast<const Actor*>(object->getUserPointer());
    if (actor == nullptr || actor->GetShapeCount() == 0)
        return kNone;
    const Material* material = actor->GetScene().GetMaterialFromIndex(actor->GetShape(0)->GetMaterial());
    if (material == nullptr)
        material = actor->GetScene().GetMaterialFromIndex(0);
    return material != nullptr ? material->GetDesc() : kNone;
}

inline bool IsTrigger(const Shape* shape) { return shape != nullptr && (shape->GetFlags() & kShapeTrigger) != 0; }

inline void ClampAngularVelocities(btDynamicsWorld* world, btScalar)
{
    auto* scene = static_cast<Scene*>(world->getWorldUserInfo());
    const float limit = scene->GetSDK().GetParameter(kParameterMaxAngularVelocity);
    if (limit <= 0)
        return;
    for (int i = 0; i < world->getNumCollisionObjects(); ++i)
    {
        btRigidBody* body = btRigidBody::upcast(world->getCollisionObjectArray()[i]);
        if (body == nullptr || body->isStaticOrKinematicObject())
            continue;
        const btVector3 w = body->getAngularVelocity();
        if (w.length() > limit)
            body->setAngularVelocity(w * (limit / w.length()));
    }
}
}
