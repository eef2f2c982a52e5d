/*
 * Wraps Bullet rigid body simulation in scenes, actors and shapes. An actor gathers its shapes
 * into one compound collision object whose frame sits at the centre of mass, and RebuildBody takes
 * that object out of the world and puts it back whenever shapes, groups or flags change. Simulate
 * advances the world, then FetchResults turns the remaining contact manifolds into touch and
 * trigger events by comparing them with the pairs stored from the previous call. User pointers
 * lead from Bullet objects back to actors and from child shapes back to shapes, so they must be
 * set before an object enters the world. Actors unregister themselves on destruction and therefore
 * must go before the world does.
 */
#include "Platform/Physics/PhysicsKit.h"

#include "Platform/Base/StatusSink.h"
#include "Platform/Physics/PhysicsMeshes.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace physics
{
namespace
{
constexpr float kPi = 3.14159265358979f;
// Manifold points farther apart than this (metres) do not count as touching.
constexpr float kTouchDistance = 0.005f;

btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
btTransform ToBt(const Pose& pose) { return btTransform(ToBt(pose.orientation), ToBt(pose.position)); }
Vec3 FromBt(const btVector3& v) { return Vec3{v.x(), v.y(), v.z()}; }
Quat FromBt(const btQuaternion& q) { return Quat{q.x(), q.y(), q.z(), q.w()}; }
Pose FromBt(const btTransform& t) { return Pose{FromBt(t.getOrigin()), FromBt(t.getRotation())}; }

// Rejects NaN as well as both infinities; the overloads below build on this test.
bool IsValid(float value) { return std::isfinite(value); }
bool IsValid(const Vec3& v) { return IsValid(v.x) && IsValid(v.y) && IsValid(v.z); }
// The orientation must be a unit quaternion to within 0.001, so one of length 1.0005 passes while
// an all-zero one is refused. Checking the length for finiteness also covers each quaternion
// component.
bool IsValid(const Pose& pose)
{
    const Quat& q = pose.orientation;
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return IsValid(pose.position) && IsValid(length) && std::fabs(length - 1.0f) < 1e-3f;
}

// Shape::Rebuild relies on this having passed, since it reads meshes and sizes without further
// checks. Groups stop at 31 because they are used as bit numbers in 32-bit masks. A box may be
// flat and a capsule may have zero height, but a radius must be above zero. An unknown type falls
// through to false.
bool IsValid(const ShapeDesc& desc)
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
    }
    return false;
}

// The local box of a mesh shape's points; mass and inertia of mesh shapes are taken from it.
btVector3 MeshHalfExtents(const ShapeDesc& desc, btVector3* center = nullptr)
{
    // Both corners start at the origin, so a shape that is not a mesh yields zero extents and a
    // zero centre.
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
    if (center != nullptr)
        *center = (minimum + maximum) * 0.5f;
    return (maximum - minimum) * 0.5f;
}

// Sizes are half extents, hence the factor 8 for boxes. A capsule is a cylinder plus two half
// spheres: radius 1 and height 2 give pi * (2 + 4/3), about 10.47. A mesh counts as its whole
// bounding box, so a hollow or slanted mesh weighs more than its real volume would.
float Volume(const ShapeDesc& desc)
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
    {
        const btVector3 half = MeshHalfExtents(desc);
        return 8.0f * float(half.x() * half.y() * half.z());
    }
    }
    return 0.0f;
}

// The solver sees one coefficient per pair; the higher combine mode of the two wins.
float Combine(float a, float b, CombineMode mode)
{
    // For 0.2 and 0.6 the modes give 0.2 (min), 0.12 (multiply), 0.6 (max) and 0.4 (average).
    switch (mode)
    {
    case kCombineMin:
        return std::min(a, b);
    case kCombineMultiply:
        return a * b;
    case kCombineMax:
        return std::max(a, b);
    // Leaves the switch for the shared return below, which also serves as the result for an
    // unlisted mode.
    case kCombineAverage:
        break;
    }
    return (a + b) * 0.5f;
}

const MaterialDesc& MaterialOf(const btCollisionObject* object);

// Installed by Simulate as Bullet's friction callback. Only the dynamic coefficient of each
// material takes part, and std::max compares the numeric values of the modes, so the order of the
// enum decides which one wins.
btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b)
{
    const MaterialDesc& ma = MaterialOf(a);
    const MaterialDesc& mb = MaterialOf(b);
    return Combine(ma.dynamicFriction, mb.dynamicFriction, std::max(ma.frictionCombineMode, mb.frictionCombineMode));
}

btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    const MaterialDesc& ma = MaterialOf(a);
    const MaterialDesc& mb = MaterialOf(b);
    return Combine(ma.restitution, mb.restitution, std::max(ma.restitutionCombineMode, mb.restitutionCombineMode));
}

// The motion state through which a kinematic body gets its next pose. Bullet asks for the
// transform at the start of a step and derives the body's velocity from the difference. The stored
// transform is in the body's frame, not the actor's.
class KinematicTarget : public btMotionState
{
public:
    void getWorldTransform(btTransform& transform) const override { transform = m_Transform; }
    void setWorldTransform(const btTransform& transform) override { m_Transform = transform; }
    btTransform m_Transform = btTransform::getIdentity();
};
}

// ---------------------------------------------------------------------------------------------------

struct Shape::Native
{
    // Owned here and referenced by the actor's compound through a raw pointer, so the compound
    // must drop it before it is replaced or freed.
    std::unique_ptr<btCollisionShape> shape;
};

// Holds one Bullet object per actor: a btRigidBody when the actor is dynamic, a plain
// btCollisionObject otherwise. The compound is declared before the object that points to it and so
// outlives it on destruction.
struct Actor::Native
{
    // Passing false leaves out the compound's own tree of child boxes, so its children are tested
    // one after another.
    btCompoundShape compound{false};
    std::unique_ptr<btCollisionObject> object;
    KinematicTarget target;
    // The body's frame is the actor's frame moved to the centre of mass.
    btVector3 centerOfMass{0, 0, 0};

    // Valid only for dynamic actors. A static actor holds no btRigidBody, and this cast does not
    // check, so callers test m_IsDynamic first.
    btRigidBody* Body() const { return static_cast<btRigidBody*>(object.get()); }
    // The offset is applied in the actor's local axes. An unrotated actor at (10, 0, 0) with its
    // centre of mass at (0, 1, 0) has its body at (10, 1, 0).
    btTransform ActorToBody(const btTransform& actor) const
    {
        return actor * btTransform(btQuaternion::getIdentity(), centerOfMass);
    }
    // The inverse of ActorToBody as long as centerOfMass has not changed in between; code that
    // changes the centre must convert back with the old value first.
    btTransform BodyToActor(const btTransform& body) const
    {
        return body * btTransform(btQuaternion::getIdentity(), -centerOfMass);
    }
};

struct Scene::Native
{
    // Takes the place of Bullet's own group and mask test for broadphase pairs. It decides for
    // whole actors; single shapes are checked again when contacts are reported.
    struct Filter : btOverlapFilterCallback
    {
        Scene* scene = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override
        {
            // The user pointer is read without a null test, which holds because the Actor
            // constructor sets it before the object is added to the world.
            const auto* actorA = static_cast<const Actor*>(static_cast<btCollisionObject*>(a->m_clientObject)->getUserPointer());
            const auto* actorB = static_cast<const Actor*>(static_cast<btCollisionObject*>(b->m_clientObject)->getUserPointer());
            return scene->ShapesCollide(*actorA, *actorB);
        }
    };

    // Declaration order matters here: the world is built from pointers to the four members above
    // it and is destroyed before them.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    Filter filter;

    using ActorPair = std::pair<Actor*, Actor*>;
    using ShapePair = std::pair<Shape*, Shape*>;
    // Actor pairs found touching by the latest ReportContacts, in the order the manifold named
    // them. They are raw pointers, so ReleaseActor removes the pairs of an actor before freeing
    // it.
    std::set<ActorPair> touching;
    // Shape pairs with the trigger first. ForgetShape removes a shape's pairs before the shape is
    // freed.
    std::set<ShapePair> triggering;
};

namespace
{
// An index outside the compound gives null, which callers treat as no shape.
Shape* ChildShape(const btCompoundShape& compound, int index)
{
    if (index < 0 || index >= compound.getNumChildShapes())
        return nullptr;
    return static_cast<Shape*>(compound.getChildShape(index)->getUserPointer());
}

// The shape behind a compound child that a ray hit or a contact touched. A triangle mesh inside the
// compound reports its own part and triangle instead of the child index: the child is then the mesh
// shape whose box holds the point.
Shape* ChildShapeAt(const btCollisionObject& object, int partId, int index, const btVector3& worldPoint)
{
    // The cast holds because the Actor constructor gives every object a compound, even when the
    // actor has a single shape or none.
    const auto& compound = static_cast<const btCompoundShape&>(*object.getCollisionShape());
    // A negative part means the index is the child index itself, so no search is needed.
    if (partId < 0)
        return ChildShape(compound, index);
    Shape* first = nullptr;
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
    {
        const btCollisionShape* child = compound.getChildShape(i);
        // Only concave children, the triangle meshes, can have reported a triangle, so the others
        // are skipped even if their box holds the point.
        if (!child->isConcave())
            continue;
        Shape* shape = static_cast<Shape*>(child->getUserPointer());
        if (first == nullptr)
            first = shape;
        btVector3 minimum, maximum;
        child->getAabb(object.getWorldTransform() * compound.getChildTransform(i), minimum, maximum);
        // One centimetre on each side absorbs rounding, since a contact or hit point on a flat
        // mesh can fall just outside its box. Where the boxes of two meshes overlap, the first in
        // child order is taken.
        const btVector3 margin(0.01f, 0.01f, 0.01f);
        if (TestPointAgainstAabb2(minimum - margin, maximum + margin, worldPoint))
            return shape;
    }
    // With no box holding the point, the first mesh is the best answer left; null means the
    // compound has no mesh at all.
    return first;
}

// The material of an actor's first shape stands for the whole actor. If its index leads to no
// material, the scene's material 0 is used, and if that fails too, a default description.
const MaterialDesc& MaterialOf(const btCollisionObject* object)
{
    // Static, so that the returned reference stays valid after the call.
    static const MaterialDesc kNone;
    const auto* actor = static_cast<const Actor*>(object->getUserPointer());
    if (actor == nullptr || actor->GetShapeCount() == 0)
        return kNone;
    const Material* material = actor->GetScene().GetMaterialFromIndex(actor->GetShape(0)->GetMaterial());
    if (material == nullptr)
        material = actor->GetScene().GetMaterialFromIndex(0);
    return material != nullptr ? material->GetDesc() : kNone;
}

bool IsTrigger(const Shape* shape) { return shape != nullptr && (shape->GetFlags() & kShapeTrigger) != 0; }

// Runs as the world's tick callback, once after each internal step. It reads the limit anew each
// time, so a changed parameter takes effect on the next step; a limit of zero or less turns the
// clamping off.
void ClampAngularVelocities(btDynamicsWorld* world, btScalar)
{
    // The world's user info is the scene because the Scene constructor passes itself along with
    // this callback.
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
        // Scaling keeps the axis of rotation and shortens only the speed: with a limit of 7, (0,
        // 14, 0) is multiplied by 0.5 and becomes (0, 7, 0).
        if (w.length() > limit)
            body->setAngularVelocity(w * (limit / w.length()));
    }
}
}

// ---------------------------------------------------------------------------------------------------

Shape::Shape(Actor& actor, const ShapeDesc& desc) : userData(desc.userData), m_Actor(&actor), m_Desc(desc),
    m_Native(std::make_unique<Native>())
{
    // Only the mesh of the shape's own kind is held.
    if (m_Desc.type != kShapeConvex)
        m_Desc.convexMesh = nullptr;
    if (m_Desc.type != kShapeTriangleMesh)
        m_Desc.triangleMesh = nullptr;
    // Counted after the pointer of the wrong kind has been cleared, so the destructor lowers
    // exactly the count that was raised here.
    if (m_Desc.convexMesh != nullptr)
        ++m_Desc.convexMesh->m_References;
    if (m_Desc.triangleMesh != nullptr)
        ++m_Desc.triangleMesh->m_References;
    // The Bullet shape has to exist at once, because UpdateMassFromShapes asks it for its inertia
    // before the actor's first RebuildBody.
    Rebuild();
}

Shape::~Shape()
{
    if (m_Desc.convexMesh != nullptr)
        --m_Desc.convexMesh->m_References;
    if (m_Desc.triangleMesh != nullptr)
        --m_Desc.triangleMesh->m_References;
}

// Replaces the Bullet shape with a fresh one made from m_Desc and frees the old one. RebuildBody
// empties the compound before calling this, so no child pointer to the old shape is left behind.
void Shape::Rebuild()
{
    switch (m_Desc.type)
    {
    case kShapeConvex:
    {
        const std::vector<btVector3>& points = m_Desc.convexMesh->GetNative().points;
        // The stride is the size of a btVector3 because each point carries a fourth, unused
        // component. The address of points[0] is taken, so the mesh must have at least one point.
        m_Native->shape = std::make_unique<btConvexHullShape>(&points[0].x(), int(points.size()), sizeof(btVector3));
        break;
    }
    case kShapeTriangleMesh:
        // Every shape of the mesh shares its tree.
        m_Native->shape = std::make_unique<btScaledBvhTriangleMeshShape>(m_Desc.triangleMesh->GetNative().tree.get(),
                                                                         btVector3(1, 1, 1));
        break;
    case kShapeBox:
        m_Native->shape = std::make_unique<btBoxShape>(ToBt(m_Desc.halfExtents));
        break;
    case kShapeSphere:
        m_Native->shape = std::make_unique<btSphereShape>(m_Desc.radius);
        break;
    case kShapeCapsule:
        // Bullet's capsule stands along the y axis and its height leaves out the round ends, which
        // agrees with Volume. Radius 0.5 and height 1 make a capsule 2 units tall.
        m_Native->shape = std::make_unique<btCapsuleShape>(m_Desc.radius, m_Desc.height);
        break;
    }
    // Set again on every rebuild because the shape object is new; ChildShape and ChildShapeAt find
    // their way back through it.
    m_Native->shape->setUserPointer(this);
}

void Shape::SetGroup(uint16_t group)
{
    if (group > 31)
    {
        m_Actor->GetScene().GetSDK().Report(platform::StatusCode::kInvalidArgument, "Shape group must be 0-31");
        return;
    }
    m_Desc.group = group;
    // The broadphase filter looks at shape groups only when a pair is formed, so the object has to
    // re-enter the world for the new group to count.
    m_Actor->RebuildBody();
}

// Accepts several bits at once and leaves the others alone. The rebuild is needed because the
// trigger bit affects both the pair filter and whether the actor's contacts push back.
void Shape::SetFlag(uint32_t flag, bool value)
{
    m_Desc.flags = value ? (m_Desc.flags | flag) : (m_Desc.flags & ~flag);
    m_Actor->RebuildBody();
}

// Moves the shape within its actor. Mass, inertia and centre of mass stay as they were; call
// UpdateMassFromShapes if they should follow.
void Shape::SetLocalPose(const Pose& pose)
{
    if (!IsValid(pose))
    {
        m_Actor->GetScene().GetSDK().Report(platform::StatusCode::kInvalidArgument, "Shape pose is not valid");
        return;
    }
    m_Desc.localPose = pose;
    m_Actor->RebuildBody();
}

Pose Shape::GetGlobalPose() const
{
    // The local pose applies first, then the actor's, so the shape turns with its actor.
    return FromBt(ToBt(m_Actor->GetGlobalPose()) * ToBt(m_Desc.localPose));
}

void Shape::SetDimensions(const Vec3& halfExtents)
{
    // The change is made on a copy and checked there, so a refused value leaves the shape as it
    // was. SetRadius and SetHeight do the same.
    ShapeDesc desc = m_Desc;
    desc.halfExtents = halfExtents;
    ApplyMeasures(desc, m_Desc.type == kShapeBox, "Box dimensions are not valid");
}

void Shape::SetRadius(float radius)
{
    ShapeDesc desc = m_Desc;
    desc.radius = radius;
    ApplyMeasures(desc, m_Desc.type == kShapeSphere || m_Desc.type == kShapeCapsule, "Radius is not valid");
}

void Shape::SetHeight(float height)
{
    ShapeDesc desc = m_Desc;
    desc.height = height;
    ApplyMeasures(desc, m_Desc.type == kShapeCapsule, "Capsule height is not valid");
}

// Common end of the three setters above. A measure the shape's kind does not have is refused with
// the same message as a bad value. Mass and inertia are not recomputed.
void Shape::ApplyMeasures(const ShapeDesc& desc, bool kindHasMeasure, const char* refusal)
{
    if (!kindHasMeasure || !IsValid(desc))
    {
        m_Actor->GetScene().GetSDK().Report(platform::StatusCode::kInvalidArgument, refusal);
        return;
    }
    // Only boxes, spheres and capsules get this far, and their mesh pointers are null, so the
    // assignment cannot upset the reference counts of meshes.
    m_Desc = desc;
    m_Actor->RebuildBody();
}

// Computed from the actor's present pose instead of the broadphase. The box is aligned to the
// world axes, so it grows around a rotated shape and may be larger than the shape itself.
Bounds Shape::GetWorldBounds() const
{
    btVector3 minimum, maximum;
    m_Native->shape->getAabb(ToBt(GetGlobalPose()), minimum, maximum);
    return Bounds{FromBt(minimum), FromBt(maximum)};
}

// ---------------------------------------------------------------------------------------------------

Actor::Actor(Scene& scene, const ActorDesc& desc)
    : userData(desc.userData), m_Scene(&scene), m_IsDynamic(desc.body != nullptr), m_Group(desc.group),
      m_Density(desc.density), m_Native(std::make_unique<Native>())
{
    // The actor is still under construction, but a shape's constructor only stores the reference
    // and does not call into it.
    for (const ShapeDesc& shapeDesc : desc.shapes)
        m_Shapes.emplace_back(new Shape(*this, shapeDesc));
    const btTransform pose = ToBt(desc.globalPose);
    if (m_IsDynamic)
    {
        const PhysicsSDK& sdk = scene.GetSDK();
        // The mass of 1 is provisional and makes Bullet set the body up as a moving one;
        // ApplyBodyFlags puts in the real mass later.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &m_Native->compound);
        auto body = std::make_unique<btRigidBody>(info);
        // The parameters hold squared speeds while Bullet wants plain ones, so 0.0225 becomes
        // 0.15. Negative values are raised to zero before the root to avoid NaN. They are read
        // once here, so later parameter changes do not reach existing actors.
        body->setSleepingThresholds(std::sqrt(std::max(0.0f, sdk.GetParameter(kParameterSleepLinearVelocitySquared))),
                                    std::sqrt(std::max(0.0f, sdk.GetParameter(kParameterSleepAngularVelocitySquared))));
        body->setDamping(desc.body->linearDamping, desc.body->angularDamping);
        m_Native->object = std::move(body);
        // Must be set before the mass is computed below, since that path already reads the flags
        // through ApplyBodyFlags.
        m_BodyFlags = desc.body->flags;
        m_SolverIterationCount = desc.body->solverIterationCount;
    }
    else
    {
        m_Native->object = std::make_unique<btCollisionObject>();
    }
    // Has to come before the object enters the world, because the broadphase filter follows this
    // pointer as soon as the object is added.
    m_Native->object->setUserPointer(this);
    m_Native->object->setCollisionShape(&m_Native->compound);
    // The centre of mass is still zero at this point, so the actor's pose and the body's pose are
    // the same; UpdateMassFromShapes shifts the body afterwards.
    m_Native->object->setWorldTransform(pose);
    m_Native->target.m_Transform = pose;
    if (m_IsDynamic)
    {
        m_Native->Body()->setInterpolationWorldTransform(pose);
        // A given mass takes precedence and is spread over the shapes; otherwise the mass follows
        // from the density.
        if (desc.body->mass > 0)
            UpdateMassFromShapes(0.0f, desc.body->mass);
        else
            UpdateMassFromShapes(desc.density, 0.0f);
        // Set after the mass. For a kinematic actor the RebuildBody below clears both velocities
        // again.
        m_Native->Body()->setLinearVelocity(ToBt(desc.body->linearVelocity));
        m_Native->Body()->setAngularVelocity(ToBt(desc.body->angularVelocity));
    }
    // Static actors, and dynamic ones whose shapes have no volume, enter the world here for the
    // first time. Other dynamic actors were already added while their centre of mass was set and
    // are simply rebuilt.
    RebuildBody();
}

// The object leaves the world before it is freed, which needs the scene's world to be alive still.
Actor::~Actor()
{
    m_Scene->m_Native->world.removeCollisionObject(m_Native->object.get());
}

// Brings the solver's object in line with the shapes and flags: the object leaves the world, its
// compound is refilled, and it comes back (a pair cache entry of the old shapes must not survive).
void Actor::RebuildBody()
{
    btDiscreteDynamicsWorld& world = m_Scene->m_Native->world;
    btCollisionObject* object = m_Native->object.get();
    // Kept because attaching a motion state below makes Bullet copy the target's pose into the
    // body. Writing the old pose back at the end keeps a kinematic actor in place until the next
    // step moves it.
    const btTransform bodyPose = object->getWorldTransform();
    world.removeCollisionObject(object);
    // Removing from the end is simple and cheap, as Bullet fills a gap with the last child.
    while (m_Native->compound.getNumChildShapes() > 0)
        m_Native->compound.removeChildShapeByIndex(m_Native->compound.getNumChildShapes() - 1);
    // An actor without shapes does not count as a trigger; otherwise every shape must be one for
    // the contact response to be switched off.
    bool allTriggers = !m_Shapes.empty();
    // Shape poses are relative to the actor, child poses to the centre of mass. With the centre at
    // (0, 1, 0), a shape at (0, 1, 0) ends up at the compound's origin.
    const btTransform toBody(btQuaternion::getIdentity(), -m_Native->centerOfMass);
    for (const auto& shape : m_Shapes)
    {
        shape->Rebuild();
        m_Native->compound.addChildShape(toBody * ToBt(shape->m_Desc.localPose), shape->m_Native->shape.get());
        allTriggers = allTriggers && IsTrigger(shape.get());
    }
    // The three bits are worked out anew and the rest are kept. The static bit must go too,
    // because giving a kinematic body zero mass in ApplyBodyFlags makes Bullet set it.
    int flags = object->getCollisionFlags() & ~(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT |
                                                btCollisionObject::CF_STATIC_OBJECT);
    if (allTriggers)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (!m_IsDynamic)
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    else if (ReadBodyFlag(kBodyKinematic))
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    object->setCollisionFlags(flags);
    if (m_IsDynamic)
    {
        btRigidBody* body = m_Native->Body();
        // The target is attached only while the actor is kinematic. A simulated body must not take
        // its pose from there.
        body->setMotionState(ReadBodyFlag(kBodyKinematic) ? &m_Native->target : nullptr);
        world.addRigidBody(body);
        // Runs after addRigidBody, which may give the body the world's gravity; this puts the
        // actor's own gravity setting, factors and mass back in force.
        ApplyBodyFlags();
    }
    else
    {
        world.addCollisionObject(object);
    }
    object->setWorldTransform(bodyPose);
}

// Pushes the body flags, mass and inertia of a dynamic actor into Bullet. It can be called at any
// time and does not touch the pair cache, so a change of the kinematic flag needs RebuildBody
// instead. For a simulated actor it also ends sleep, because the state becomes active.
void Actor::ApplyBodyFlags()
{
    btRigidBody* body = m_Native->Body();
    const bool kinematic = ReadBodyFlag(kBodyKinematic);
    body->setActivationState(kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    // Bullet ignores setActivationState while a body is in DISABLE_DEACTIVATION, so a body that
    // has just stopped being kinematic needs the forced call to be able to sleep again.
    if (!kinematic && body->getActivationState() == DISABLE_DEACTIVATION)
        body->forceActivationState(ACTIVE_TAG);
    if (ReadBodyFlag(kBodyDisableGravity))
    {
        // The flag keeps later changes of the world's gravity away from this body; setting gravity
        // to zero removes what it already has.
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    else
    {
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(ToBt(m_Scene->GetGravity()));
    }
    // A factor of 0 blocks changes of motion along that world axis, and 1 lets them through.
    body->setLinearFactor(btVector3(ReadBodyFlag(kBodyFrozenPositionX) ? 0 : 1, ReadBodyFlag(kBodyFrozenPositionY) ? 0 : 1,
                                    ReadBodyFlag(kBodyFrozenPositionZ) ? 0 : 1));
    body->setAngularFactor(btVector3(ReadBodyFlag(kBodyFrozenRotationX) ? 0 : 1, ReadBodyFlag(kBodyFrozenRotationY) ? 0 : 1,
                                     ReadBodyFlag(kBodyFrozenRotationZ) ? 0 : 1));
    if (kinematic)
    {
        // Zero mass means immovable to the solver. m_Mass and m_Inertia keep their values, so
        // clearing the kinematic flag brings them back.
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
    else
    {
        // Bullet recomputes the gravity force from the stored acceleration here, so the gravity
        // set above suits the new mass.
        body->setMassProps(m_Mass, ToBt(m_Inertia));
    }
    // setMassProps changes only the local inertia; this brings the world-space tensor up to date
    // for the body's present rotation.
    body->updateInertiaTensor();
}

// Returns a pointer that the actor owns, or null when the description is refused. The mass stays
// as it was until UpdateMassFromShapes is called.
Shape* Actor::CreateShape(const ShapeDesc& desc)
{
    if (!IsValid(desc))
    {
        m_Scene->GetSDK().Report(platform::StatusCode::kInvalidArgument, "Shape description is not valid");
        return nullptr;
    }
    m_Shapes.emplace_back(new Shape(*this, desc));
    RebuildBody();
    return m_Shapes.back().get();
}

// Trigger pairs naming the shape are dropped first, so no leave event is sent for it. A shape of
// another actor is not removed. The remaining mass and centre of mass are unchanged.
void Actor::ReleaseShape(Shape& shape)
{
    m_Scene->ForgetShape(shape);
    auto owned = std::find_if(m_Shapes.begin(), m_Shapes.end(), [&](const std::unique_ptr<Shape>& s) { return s.get() == &shape; });
    if (owned == m_Shapes.end())
        return;
    // The compound lets go of the shape before it is freed.
    std::unique_ptr<Shape> released = std::move(*owned);
    m_Shapes.erase(owned);
    RebuildBody();
}

Vec3 Actor::GetGlobalPosition() const { return GetGlobalPose().position; }
Quat Actor::GetGlobalOrientation() const { return GetGlobalPose().orientation; }

// Converts back from the centre of mass, so callers see the frame they set and never the body's.
Pose Actor::GetGlobalPose() const { return FromBt(m_Native->BodyToActor(m_Native->object->getWorldTransform())); }

void Actor::SetGlobalPosition(const Vec3& position)
{
    Pose pose = GetGlobalPose();
    pose.position = position;
    SetGlobalPose(pose);
}

void Actor::SetGlobalOrientation(const Quat& orientation)
{
    Pose pose = GetGlobalPose();
    pose.orientation = orientation;
    SetGlobalPose(pose);
}

// Places the actor at once, without motion in between. The interpolation pose and the kinematic
// target follow along, so the next step neither pulls the actor back nor reads the jump as
// velocity.
void Actor::SetGlobalPose(const Pose& pose)
{
    if (!IsValid(pose))
    {
        m_Scene->GetSDK().Report(platform::StatusCode::kInvalidArgument, "Actor pose is not valid");
        return;
    }
    const btTransform body = m_Native->ActorToBody(ToBt(pose));
    m_Native->object->setWorldTransform(body);
    m_Native->object->setInterpolationWorldTransform(body);
    m_Native->target.m_Transform = body;
    // Refreshes the broadphase box now, so that a raycast made before the next step finds the
    // actor in its new place.
    m_Scene->m_Native->world.updateSingleAabb(m_Native->object.get());
}

// Only records where a kinematic actor should be; it gets there in the next step, and
// GetGlobalPose gives the old pose until then. Of several calls before a step, the last one
// counts.
void Actor::MoveGlobalPose(const Pose& pose)
{
    if (!IsValid(pose))
    {
        m_Scene->GetSDK().Report(platform::StatusCode::kInvalidArgument, "Actor pose is not valid");
        return;
    }
    if (!m_IsDynamic || !ReadBodyFlag(kBodyKinematic))
    {
        m_Scene->GetSDK().Report(platform::StatusCode::kInvalidOperation, "Only a kinematic actor can be moved");
        return;
    }
    m_Native->target.m_Transform = m_Native->ActorToBody(ToBt(pose));
}

void Actor::MoveGlobalPosition(const Vec3& position)
{
    // Starts from the pending target and not from the present pose, so moving position and
    // orientation in two calls before one step keeps both.
    Pose pose = FromBt(m_Native->BodyToActor(m_Native->target.m_Transform));
    pose.position = position;
    MoveGlobalPose(pose);
}

void Actor::MoveGlobalOrientation(const Quat& orientation)
{
    Pose pose = FromBt(m_Native->BodyToActor(m_Native->target.m_Transform));
    pose.orientation = orientation;
    MoveGlobalPose(pose);
}

Vec3 Actor::GetLinearVelocity() const { return m_IsDynamic ? FromBt(m_Native->Body()->getLinearVelocity()) : Vec3{}; }
Vec3 Actor::GetAngularVelocity() const { return m_IsDynamic ? FromBt(m_Native->Body()->getAngularVelocity()) : Vec3{}; }

// Static actors and values that are not finite are ignored without a report. A sleeping actor is
// not woken.
void Actor::SetLinearVelocity(const Vec3& velocity)
{
    if (m_IsDynamic && IsValid(velocity))
        m_Native->Body()->setLinearVelocity(ToBt(velocity));
}

void Actor::SetAngularVelocity(const Vec3& velocity)
{
    if (m_IsDynamic && IsValid(velocity))
        m_Native->Body()->setAngularVelocity(ToBt(velocity));
}

// A kinematic actor still reports its stored mass, although the solver treats it as immovable.
float Actor::GetMass() const { return m_IsDynamic ? m_Mass : 0.0f; }

// Changes the mass alone; the inertia keeps its old value and has to be set or recomputed
// separately. Zero and negative values are ignored.
void Actor::SetMass(float mass)
{
    if (!m_IsDynamic || !IsValid(mass) || mass <= 0)
        return;
    m_Mass = mass;
    ApplyBodyFlags();
}

Vec3 Actor::GetMassSpaceInertiaTensor() const { return m_IsDynamic ? m_Inertia : Vec3{}; }

void Actor::SetMassSpaceInertiaTensor(const Vec3& inertia)
{
    if (!m_IsDynamic || !IsValid(inertia))
        return;
    m_Inertia = inertia;
    ApplyBodyFlags();
}

Vec3 Actor::GetCenterOfMassLocalPosition() const { return FromBt(m_Native->centerOfMass); }

// Moves the centre of mass while the actor stays where it is. For an unrotated actor at (10, 0,
// 0), changing the centre from zero to (0, 1, 0) moves the body to (10, 1, 0), and GetGlobalPose
// still gives (10, 0, 0).
void Actor::SetCenterOfMassOffsetLocalPosition(const Vec3& position)
{
    if (!m_IsDynamic || !IsValid(position))
        return;
    // Both poses are taken with the old centre, before it changes, and converted back with the new
    // one below.
    const btTransform actorPose = ToBt(GetGlobalPose());
    const btTransform actorTarget = m_Native->BodyToActor(m_Native->target.m_Transform);
    m_Native->centerOfMass = ToBt(position);
    m_Native->object->setWorldTransform(m_Native->ActorToBody(actorPose));
    m_Native->target.m_Transform = m_Native->ActorToBody(actorTarget);
    // The child shapes must shift by the opposite amount, and only a rebuild of the compound does
    // that.
    RebuildBody();
}

// A positive totalMass is spread evenly by volume; otherwise density sets the mass and should then
// be positive, as CreateActor demands. The first pass finds volume and centre, the second sums the
// inertia, and the results go to the body through the centre of mass setter.
void Actor::UpdateMassFromShapes(float density, float totalMass)
{
    if (!m_IsDynamic)
        return;
    float volume = 0.0f;
    btVector3 weightedCenter(0, 0, 0);
    for (const auto& shape : m_Shapes)
    {
        const float shapeVolume = Volume(shape->m_Desc);
        volume += shapeVolume;
        // Each shape pulls the centre in proportion to its volume: volumes 1 at x = 0 and 3 at x =
        // 4 put it at x = 3.
        weightedCenter += ToBt(shape->m_Desc.localPose.position) * shapeVolume;
    }
    if (volume <= 0.0f)
    {
        // Without any volume there is nothing to weigh, so the mass is the one asked for or 1,
        // with equal inertia on all axes. The centre of mass is not moved.
        m_Mass = totalMass > 0 ? totalMass : 1.0f;
        m_Inertia = Vec3{m_Mass, m_Mass, m_Mass};
        ApplyBodyFlags();
        return;
    }
    // A total mass of 10 over a volume of 4 gives a density of 2.5.
    const float massDensity = totalMass > 0 ? totalMass / volume : density;
    m_Mass = massDensity * volume;
    const btVector3 center = weightedCenter / volume;
    // Each shape's own inertia about its centre, moved to the common centre (rotations of the shapes
    // in the actor are left out).
    btVector3 inertia(0, 0, 0);
    for (const auto& shape : m_Shapes)
    {
        const float shapeMass = massDensity * Volume(shape->m_Desc);
        btVector3 own;
        // Mesh shapes use the inertia of a solid box of the same extents, in line with the box
        // volume that gave them their mass.
        if (shape->m_Desc.type == kShapeConvex || shape->m_Desc.type == kShapeTriangleMesh)
            btBoxShape(MeshHalfExtents(shape->m_Desc)).calculateLocalInertia(shapeMass, own);
        else
            shape->m_Native->shape->calculateLocalInertia(shapeMass, own);
        const btVector3 d = ToBt(shape->m_Desc.localPose.position) - center;
        // Parallel axis rule: a shape of mass 2 that lies 3 units from the centre along x adds
        // nothing about x and 2 * 9 = 18 about y and z.
        inertia += own + shapeMass * btVector3(d.y() * d.y() + d.z() * d.z(), d.x() * d.x() + d.z() * d.z(),
                                               d.x() * d.x() + d.y() * d.y());
    }
    // Stored before the centre is set, because the rebuild it causes already applies mass and
    // inertia.
    m_Inertia = FromBt(inertia);
    SetCenterOfMassOffsetLocalPosition(FromBt(center));
    ApplyBodyFlags();
}

float Actor::GetLinearDamping() const { return m_IsDynamic ? m_Native->Body()->getLinearDamping() : 0.0f; }
float Actor::GetAngularDamping() const { return m_IsDynamic ? m_Native->Body()->getAngularDamping() : 0.0f; }

void Actor::SetLinearDamping(float damping)
{
    // Bullet sets both dampings in one call, so the other one is read back and passed on
    // unchanged.
    if (m_IsDynamic && IsValid(damping) && damping >= 0)
        m_Native->Body()->setDamping(damping, m_Native->Body()->getAngularDamping());
}

void Actor::SetAngularDamping(float damping)
{
    if (m_IsDynamic && IsValid(damping) && damping >= 0)
        m_Native->Body()->setDamping(m_Native->Body()->getLinearDamping(), damping);
}

// Turning kinematic changes collision flags and motion state and therefore needs a full rebuild;
// other flags are applied in place. Raising a flag that is already set causes no rebuild.
void Actor::RaiseBodyFlag(uint32_t flag)
{
    if (!m_IsDynamic)
        return;
    const bool kinematicBefore = ReadBodyFlag(kBodyKinematic);
    m_BodyFlags |= flag;
    if (kinematicBefore != ReadBodyFlag(kBodyKinematic))
    {
        // The target may still hold a pose from long ago, so it is set to the present one;
        // otherwise the actor would jump there in the next step.
        m_Native->target.m_Transform = m_Native->object->getWorldTransform();
        RebuildBody();
    }
    else
    {
        ApplyBodyFlags();
    }
}

void Actor::ClearBodyFlag(uint32_t flag)
{
    if (!m_IsDynamic)
        return;
    const bool kinematicBefore = ReadBodyFlag(kBodyKinematic);
    m_BodyFlags &= ~flag;
    if (kinematicBefore != ReadBodyFlag(kBodyKinematic))
        RebuildBody();
    else
        ApplyBodyFlags();
}

// Takes a plain speed, unlike the SDK parameter for new actors, which is squared.
void Actor::SetSleepLinearVelocity(float velocity)
{
    if (m_IsDynamic && IsValid(velocity))
        m_Native->Body()->setSleepingThresholds(velocity, m_Native->Body()->getAngularSleepingThreshold());
}

void Actor::SetSleepAngularVelocity(float velocity)
{
    if (m_IsDynamic && IsValid(velocity))
        m_Native->Body()->setSleepingThresholds(m_Native->Body()->getLinearSleepingThreshold(), velocity);
}

void Actor::WakeUp(float wakeCounter)
{
    if (!m_IsDynamic || ReadBodyFlag(kBodyKinematic))
        return;
    // Has to come first, because activate resets the rest time to zero. A wakeCounter of 0.4 then
    // sets it to -0.4, so the body must rest 0.4 seconds longer before it can sleep; a negative
    // counter counts as zero.
    m_Native->Body()->activate(true);
    // The solver counts time at rest up from zero; a longer wake counter means less of it so far.
    m_Native->Body()->setDeactivationTime(std::min(0.0f, -wakeCounter));
}

void Actor::PutToSleep()
{
    if (!m_IsDynamic || ReadBodyFlag(kBodyKinematic))
        return;
    btRigidBody* body = m_Native->Body();
    // Speeds are cleared so that the actor does not carry on with its old motion when something
    // wakes it.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setActivationState(ISLAND_SLEEPING);
}

bool Actor::IsSleeping() const
{
    return m_IsDynamic && m_Native->object->getActivationState() == ISLAND_SLEEPING;
}

// For a mass of 2 and a value of 4 along one axis, kImpulse adds 2 to the speed, kVelocityChange
// adds 4, and kAcceleration acts as a force of 8. Forces are gathered for the next step, while the
// other two change the velocity at once. Static and kinematic actors ignore the call.
void Actor::AddForce(const Vec3& force, ForceMode mode)
{
    if (!m_IsDynamic || ReadBodyFlag(kBodyKinematic) || !IsValid(force))
        return;
    btRigidBody* body = m_Native->Body();
    const btVector3 f = ToBt(force);
    switch (mode)
    {
    case kForce:
        body->applyCentralForce(f);
        break;
    case kImpulse:
        body->applyCentralImpulse(f);
        break;
    case kVelocityChange:
        // The mass is bypassed, so the frozen axes have to be respected here by hand.
        body->setLinearVelocity(body->getLinearVelocity() + f * body->getLinearFactor());
        break;
    case kAcceleration:
        body->applyCentralForce(f * m_Mass);
        break;
    }
    // A sleeping body would not respond, so it is woken.
    body->activate();
}

void Actor::AddTorque(const Vec3& torque, ForceMode mode)
{
    if (!m_IsDynamic || ReadBodyFlag(kBodyKinematic) || !IsValid(torque))
        return;
    btRigidBody* body = m_Native->Body();
    const btVector3 t = ToBt(torque);
    switch (mode)
    {
    case kForce:
        body->applyTorque(t);
        break;
    case kImpulse:
        body->applyTorqueImpulse(t);
        break;
    case kVelocityChange:
        body->setAngularVelocity(body->getAngularVelocity() + t * body->getAngularFactor());
        break;
    case kAcceleration:
        // Multiplying by the world inertia gives the torque that turns the body with the wanted
        // angular acceleration, whatever its mass distribution.
        body->applyTorque(body->getInvInertiaTensorWorld().inverse() * t);
        break;
    }
    body->activate();
}

void Actor::AddForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode)
{
    if (!m_IsDynamic || ReadBodyFlag(kBodyKinematic) || !IsValid(force) || !IsValid(position))
        return;
    // The body's origin is the centre of mass, so this is the lever arm of a force at a world
    // position. An arm of (1, 0, 0) and a force of (0, 2, 0) give a torque of (0, 0, 2).
    const btVector3 arm = ToBt(position) - m_Native->object->getWorldTransform().getOrigin();
    AddForce(force, mode);
    AddTorque(FromBt(arm.cross(ToBt(force))), mode);
}

// ---------------------------------------------------------------------------------------------------

Scene::Scene(PhysicsSDK& sdk) : m_SDK(&sdk), m_Native(std::make_unique<Native>())
{
    // Every group collides with every other, and with itself, until SetGroupCollisionFlag says
    // otherwise.
    std::fill(std::begin(m_GroupCollision), std::end(m_GroupCollision), 0xFFFFFFFFu);
    m_Native->filter.scene = this;
    m_Native->world.getPairCache()->setOverlapFilterCallback(&m_Native->filter);
    m_Native->world.setInternalTickCallback(ClampAngularVelocities, this);
    // Replaces Bullet's built-in default gravity, so that the world and m_Gravity agree from the
    // start.
    SetGravity(Vec3{});
    // The first material gets index 0 and becomes the fallback that MaterialOf relies on.
    CreateMaterial(MaterialDesc{});
}

Scene::~Scene()
{
    // Each actor takes itself out of the world in its destructor, so the actors must go while
    // m_Native still exists.
    m_Actors.clear();
}

void Scene::SetGravity(const Vec3& gravity)
{
    if (!IsValid(gravity))
        return;
    m_Gravity = gravity;
    m_Native->world.setGravity(ToBt(gravity));
}

void Scene::SetGroupCollisionFlag(uint16_t a, uint16_t b, bool collide)
{
    if (a > 31 || b > 31)
    {
        m_SDK->Report(platform::StatusCode::kInvalidArgument, "Collision groups are 0-31");
        return;
    }
    // The table is kept symmetric, so lookups may name the groups in either order: for groups 2
    // and 5, row 2 changes bit 5 and row 5 changes bit 2.
    for (auto [row, bit] : {std::pair{a, b}, std::pair{b, a}})
        m_GroupCollision[row] = collide ? (m_GroupCollision[row] | (1u << bit)) : (m_GroupCollision[row] & ~(1u << bit));
    // Pairs already found keep colliding until the broadphase is asked again.
    for (const auto& actor : m_Actors)
        actor->RebuildBody();
}

bool Scene::GetGroupCollisionFlag(uint16_t a, uint16_t b) const
{
    return a <= 31 && b <= 31 && (m_GroupCollision[a] & (1u << b)) != 0;
}

// These are the groups of actors, separate from those of shapes. The flags choose which contact
// events are reported and do not affect whether anything collides.
void Scene::SetActorGroupPairFlags(uint16_t a, uint16_t b, uint32_t flags)
{
    if (a > 31 || b > 31)
    {
        m_SDK->Report(platform::StatusCode::kInvalidArgument, "Actor groups are 0-31");
        return;
    }
    m_PairFlags[a][b] = flags;
    m_PairFlags[b][a] = flags;
}

uint32_t Scene::GetActorGroupPairFlags(uint16_t a, uint16_t b) const
{
    return a <= 31 && b <= 31 ? m_PairFlags[a][b] : 0;
}

Material* Scene::CreateMaterial(const MaterialDesc& desc)
{
    // The first empty slot is reused, and the other materials keep their indices. Shapes refer to
    // materials by index, so a shape still carrying the index of a released material takes on the
    // one that moves in.
    auto free = std::find(m_Materials.begin(), m_Materials.end(), nullptr);
    const size_t index = free - m_Materials.begin();
    // Indices are 16 bits wide, which allows 65536 slots.
    if (index > 0xFFFF)
    {
        m_SDK->Report(platform::StatusCode::kInvalidOperation, "Too many materials");
        return nullptr;
    }
    std::unique_ptr<Material> material(new Material(static_cast<uint16_t>(index), desc));
    if (free == m_Materials.end())
        m_Materials.push_back(std::move(material));
    else
        *free = std::move(material);
    return m_Materials[index].get();
}

void Scene::ReleaseMaterial(Material& material)
{
    // The default material stays for the scene's life.
    if (material.GetMaterialIndex() == 0)
        return;
    // The slot stays as a gap so that later indices do not shift. Shapes that still name it fall
    // back to material 0.
    m_Materials[material.GetMaterialIndex()].reset();
}

Material* Scene::GetMaterialFromIndex(uint16_t index) const
{
    return index < m_Materials.size() ? m_Materials[index].get() : nullptr;
}

// Everything is checked before the actor is built, because the constructors assume valid input and
// have no way to refuse.
Actor* Scene::CreateActor(const ActorDesc& desc)
{
    bool valid = IsValid(desc.globalPose) && desc.group <= 31 && IsValid(desc.density) && desc.density >= 0;
    for (const ShapeDesc& shape : desc.shapes)
        valid = valid && IsValid(shape);
    // A body with shapes needs a positive mass or a positive density, since otherwise its mass
    // would come out as zero. Without shapes, UpdateMassFromShapes supplies a mass of its own.
    if (desc.body != nullptr)
        valid = valid && IsValid(desc.body->mass) && desc.body->mass >= 0 && IsValid(desc.body->linearVelocity) &&
                IsValid(desc.body->angularVelocity) && (desc.body->mass > 0 || desc.density > 0 || desc.shapes.empty());
    if (!valid)
    {
        m_SDK->Report(platform::StatusCode::kInvalidArgument, "Actor description is not valid");
        return nullptr;
    }
    m_Actors.emplace_back(new Actor(*this, desc));
    return m_Actors.back().get();
}

void Scene::ReleaseActor(Actor& actor)
{
    // All stored pairs naming the actor or its shapes are removed before it is freed. No end-touch
    // or leave event is sent for them.
    for (size_t i = 0; i < actor.GetShapeCount(); ++i)
        ForgetShape(*actor.GetShape(i));
    std::erase_if(m_Native->touching, [&](const auto& pair) { return pair.first == &actor || pair.second == &actor; });
    std::erase_if(m_Actors, [&](const std::unique_ptr<Actor>& owned) { return owned.get() == &actor; });
}

void Scene::ForgetShape(const Shape& shape)
{
    std::erase_if(m_Native->triggering, [&](const auto& pair) { return pair.first == &shape || pair.second == &shape; });
}

size_t Scene::GetStaticShapeCount() const
{
    size_t count = 0;
    for (const auto& actor : m_Actors)
        count += actor->IsDynamic() ? 0 : actor->GetShapeCount();
    return count;
}

// Answers for the broadphase whether any pair of shapes of the two actors may meet, so one
// suitable pair lets the whole actors through. ReportContacts checks the groups of the actual
// shapes again.
bool Scene::ShapesCollide(const Actor& a, const Actor& b) const
{
    const bool aSimulated = a.IsDynamic() && !a.ReadBodyFlag(kBodyKinematic);
    const bool bSimulated = b.IsDynamic() && !b.ReadBodyFlag(kBodyKinematic);
    if (!a.IsDynamic() && !b.IsDynamic())
        return false;
    // If neither actor is moved by the solver, as with two kinematic ones, there is nothing to
    // push apart and only a trigger makes the pair worth keeping.
    const bool needsTrigger = !aSimulated && !bSimulated;
    for (const auto& shapeA : a.m_Shapes)
    {
        for (const auto& shapeB : b.m_Shapes)
        {
            if (needsTrigger && !IsTrigger(shapeA.get()) && !IsTrigger(shapeB.get()))
                continue;
            if (GetGroupCollisionFlag(shapeA->GetGroup(), shapeB->GetGroup()))
                return true;
        }
    }
    return false;
}

// Advances the world but reports no events; FetchResults does that afterwards. With variable
// timing the whole time is used up at once, with fixed timing the remainder is carried over to the
// next call.
void Scene::Simulate(float seconds)
{
    if (!IsValid(seconds) || seconds < 0)
    {
        m_SDK->Report(platform::StatusCode::kInvalidArgument, "Step time is not valid");
        return;
    }
    // Bullet keeps these two callbacks as globals shared by all worlds, so they are set before
    // each step.
    gCalculateCombinedFrictionCallback = CombinedFriction;
    gCalculateCombinedRestitutionCallback = CombinedRestitution;
    btDiscreteDynamicsWorld& world = m_Native->world;
    // With no time to pass, contacts are refreshed and nothing moves.
    if (seconds == 0.0f)
    {
        world.performDiscreteCollisionDetection();
        return;
    }
    if (m_Timing.variable)
    {
        // A time of 0.05 with a maximum step of 0.02 gives 3 steps of about 0.0167. If
        // maximumIterations allowed only 2, they would be 0.025 each: the full time is still
        // covered, with steps longer than the maximum.
        const int steps = std::clamp(static_cast<int>(std::ceil(seconds / m_Timing.maximumStep)), 1,
                                     std::max(1, m_Timing.maximumIterations));
        for (int i = 0; i < steps; ++i)
            world.stepSimulation(seconds / steps, 0);
        return;
    }
    m_PendingTime += seconds;
    for (int i = 0; i < m_Timing.maximumIterations && m_PendingTime >= m_Timing.maximumStep; ++i)
    {
        // The 0 tells Bullet to take the given time as a single step, without its own subdividing
        // and interpolation.
        world.stepSimulation(m_Timing.maximumStep, 0);
        m_PendingTime -= m_Timing.maximumStep;
    }
    // At most one step is carried over. With 0.5 pending, steps of 0.02 and a limit of 8, 0.16 is
    // simulated and the remaining 0.34 is cut to 0.02, so a slow frame cannot build up an endless
    // backlog.
    m_PendingTime = std::min(m_PendingTime, m_Timing.maximumStep);
}

void Scene::FetchResults()
{
    ReportContacts();
}

// Collects what touches now, compares it with what touched at the last call, and sends start, stay
// and end events for actors and triggers. Calling it twice without a step in between turns start
// events into stay events.
void Scene::ReportContacts()
{
    std::map<Native::ActorPair, ContactPair> touching;
    std::set<Native::ShapePair> triggering;
    btCollisionDispatcher& dispatcher = m_Native->dispatcher;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
    {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        auto* actorA = static_cast<Actor*>(manifold->getBody0()->getUserPointer());
        auto* actorB = static_cast<Actor*>(manifold->getBody1()->getUserPointer());
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // Bullet keeps manifold points for surfaces that are merely close, so a gap of 0.003
            // counts as touching and one of 0.02 does not.
            if (point.getDistance() > kTouchDistance)
                continue;
            Shape* shapeA = ChildShapeAt(*manifold->getBody0(), point.m_partId0, point.m_index0,
                                         point.getPositionWorldOnA());
            Shape* shapeB = ChildShapeAt(*manifold->getBody1(), point.m_partId1, point.m_index1,
                                         point.getPositionWorldOnB());
            // The broadphase let the actors through because of any one matching pair of shapes, so
            // the two that really met are checked here.
            if (shapeA == nullptr || shapeB == nullptr || !GetGroupCollisionFlag(shapeA->GetGroup(), shapeB->GetGroup()))
                continue;
            if (IsTrigger(shapeA) || IsTrigger(shapeB))
            {
                // The trigger is always stored first, which gives OnTrigger its argument order. If
                // both shapes are triggers, the one of the first body leads.
                triggering.insert(IsTrigger(shapeA) ? std::pair{shapeA, shapeB} : std::pair{shapeB, shapeA});
                continue;
            }
            // Manifolds and points of the same two actors gather in one entry, so each pair is
            // notified once with all its points and the sum of their impulses.
            ContactPair& pair = touching[{actorA, actorB}];
            pair.actors[0] = actorA;
            pair.actors[1] = actorB;
            ContactPoint contact;
            contact.point = FromBt(point.getPositionWorldOnB());
            // Bullet's normal points from the second body towards the first.
            contact.normal = FromBt(point.m_normalWorldOnB);
            contact.separation = point.getDistance();
            contact.shapes[0] = shapeA;
            contact.shapes[1] = shapeB;
            pair.points.push_back(contact);
            pair.normalImpulse += point.getAppliedImpulse();
        }
    }

    std::set<Native::ActorPair> touchingNow;
    for (auto& [key, pair] : touching)
    {
        touchingNow.insert(key);
        // Bullet may name the two bodies the other way round from one step to the next, so both
        // orders are looked up.
        const bool wasTouching = m_Native->touching.count(key) != 0 || m_Native->touching.count({key.second, key.first}) != 0;
        const uint32_t events = wasTouching ? kContactTouch : kContactStartTouch;
        const uint32_t wanted = GetActorGroupPairFlags(key.first->GetGroup(), key.second->GetGroup()) & events;
        if (m_ContactReport != nullptr && wanted != 0)
            m_ContactReport->OnContactNotify(pair, wanted);
    }
    // The stored set is replaced before the end events go out; touchingNow is copied because the
    // loop below still needs it.
    const std::set<Native::ActorPair> previous = std::exchange(m_Native->touching, touchingNow);
    for (const Native::ActorPair& key : previous)
    {
        if (touchingNow.count(key) != 0 || touchingNow.count({key.second, key.first}) != 0)
            continue;
        // An ended contact carries only the two actors and no points.
        ContactPair pair;
        pair.actors[0] = key.first;
        pair.actors[1] = key.second;
        const uint32_t wanted = GetActorGroupPairFlags(key.first->GetGroup(), key.second->GetGroup()) & kContactEndTouch;
        if (m_ContactReport != nullptr && wanted != 0)
            m_ContactReport->OnContactNotify(pair, wanted);
    }

    // Updated even when no trigger report is set, so a report attached later sees pairs already
    // inside as staying and not as entering.
    const std::set<Native::ShapePair> previousTriggers = std::exchange(m_Native->triggering, triggering);
    if (m_TriggerReport == nullptr)
        return;
    for (const Native::ShapePair& pair : triggering)
        m_TriggerReport->OnTrigger(*pair.first, *pair.second, previousTriggers.count(pair) != 0 ? kTriggerStay : kTriggerEnter);
    for (const Native::ShapePair& pair : previousTriggers)
    {
        if (triggering.count(pair) == 0)
            m_TriggerReport->OnTrigger(*pair.first, *pair.second, kTriggerLeave);
    }
}

// ---------------------------------------------------------------------------------------------------

namespace
{
// Gathers the hits of one ray. It filters whole actors in needsCollision and single shapes in
// addSingleResult, and either keeps every hit or narrows down to the closest.
class RayCollector : public btCollisionWorld::RayResultCallback
{
public:
    RayCollector(const Ray& ray, float distance, ShapesType types, uint32_t groupMask, bool all)
        : m_From(ToBt(ray.origin)), m_To(ToBt(ray.origin) + ToBt(ray.direction) * distance), m_Length(distance),
          m_Types(types), m_GroupMask(groupMask), m_All(all)
    {
    }

    // Replaces Bullet's mask test with the choice between static and dynamic actors. Kinematic
    // actors count as dynamic.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* actor = static_cast<const Actor*>(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
        return (m_Types & (actor->IsDynamic() ? kDynamicShapes : kStaticShapes)) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // Without shape info the part is -1, which makes ChildShapeAt read the index as a child
        // index; 0 then means the first child.
        const int part = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_shapePart : -1;
        const int child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : 0;
        Shape* shape =
            ChildShapeAt(*result.m_collisionObject, part, child, m_From.lerp(m_To, result.m_hitFraction));
        // Returning the unchanged fraction tells Bullet to go on as if nothing was hit, so a
        // skipped shape does not hide those behind it.
        if (shape == nullptr || (shape->GetFlags() & kShapeDisableRaycasting) != 0 ||
            (m_GroupMask & (1u << shape->GetGroup())) == 0)
            return m_closestHitFraction;
        RaycastHit hit;
        hit.shape = shape;
        hit.point = FromBt(m_From.lerp(m_To, result.m_hitFraction));
        const btVector3 normal = normalInWorldSpace
                                     ? result.m_hitNormalLocal
                                     : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        hit.normal = FromBt(normal.normalized());
        // The fraction runs from 0 to 1 along the ray: 0.25 on a ray of length 40 is a distance of
        // 10.
        hit.distance = result.m_hitFraction * m_Length;
        // A face index makes sense only for triangle meshes; other shapes report 0.
        hit.faceIndex = part >= 0 ? uint32_t(child) : 0;
        m_collisionObject = result.m_collisionObject;
        if (m_All)
        {
            hits.push_back(hit);
            // The ray is not shortened, so farther shapes are still tested.
            return m_closestHitFraction;
        }
        // Shortens the ray to this hit, so Bullet passes on only nearer ones from now on and the
        // single stored hit ends up as the closest.
        m_closestHitFraction = result.m_hitFraction;
        hits.assign(1, hit);
        return result.m_hitFraction;
    }

    btVector3 m_From;
    btVector3 m_To;
    float m_Length;
    ShapesType m_Types;
    uint32_t m_GroupMask;
    bool m_All;
    std::vector<RaycastHit> hits;
};

// The direction must be of unit length to within 0.001, because distances are computed from it. An
// infinite distance is accepted and cut to kLongestRay by the caller; zero, negative and NaN are
// refused.
bool IsValidRay(const Ray& ray, float distance)
{
    const float length = std::sqrt(ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y +
                                   ray.direction.z * ray.direction.z);
    return IsValid(ray.origin) && IsValid(length) && std::fabs(length - 1.0f) < 1e-3f && distance > 0 &&
           !std::isnan(distance);
}

// Long enough for any scene, short enough that the solver's float arithmetic stays exact.
constexpr float kLongestRay = 1e7f;
}

std::vector<RaycastHit> Scene::CollectRayHits(const Ray& ray, ShapesType types, uint32_t groupMask,
                                              float maximumDistance, bool all) const
{
    if (!IsValidRay(ray, maximumDistance))
        return {};
    RayCollector collector(ray, std::min(maximumDistance, kLongestRay), types, groupMask, all);
    m_Native->world.rayTest(collector.m_From, collector.m_To, collector);
    // Bullet delivers hits in no useful order, so they are put nearest first; RaycastAllShapes
    // depends on this.
    std::stable_sort(collector.hits.begin(), collector.hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    // The hits are a member of a local object, so without the explicit move they would be copied.
    return std::move(collector.hits);
}

// Returns null on a miss or an invalid ray, and leaves hit untouched in that case.
Shape* Scene::RaycastClosestShape(const Ray& ray, ShapesType types, RaycastHit& hit, uint32_t groupMask,
                                  float maximumDistance) const
{
    const std::vector<RaycastHit> hits = CollectRayHits(ray, types, groupMask, maximumDistance, false);
    if (hits.empty())
        return nullptr;
    hit = hits.front();
    return hit.shape;
}

int Scene::RaycastAllShapes(const Ray& ray, RaycastReport& report, ShapesType types, uint32_t groupMask,
                            float maximumDistance) const
{
    int reported = 0;
    for (const RaycastHit& hit : CollectRayHits(ray, types, groupMask, maximumDistance, true))
    {
        ++reported;
        // The receiver can stop the walk by returning false. The hit it stopped at is included in
        // the returned count.
        if (!report.OnHit(hit))
            break;
    }
    return reported;
}

// Compares bounding boxes and not the shapes themselves, so a near miss may be included, and boxes
// that merely touch count as overlapping. At most capacity entries are written, so a result equal
// to capacity may mean there were more.
int Scene::OverlapAABBShapes(const Bounds& box, ShapesType types, int capacity, Shape** shapes) const
{
    int count = 0;
    for (const auto& actor : m_Actors)
    {
        if ((types & (actor->IsDynamic() ? kDynamicShapes : kStaticShapes)) == 0)
            continue;
        for (const auto& shape : actor->m_Shapes)
        {
            if (count >= capacity)
                return count;
            const Bounds bounds = shape->GetWorldBounds();
            if (bounds.minimum.x <= box.maximum.x && bounds.maximum.x >= box.minimum.x && bounds.minimum.y <= box.maximum.y &&
                bounds.maximum.y >= box.minimum.y && bounds.minimum.z <= box.maximum.z && bounds.maximum.z >= box.minimum.z)
                shapes[count++] = shape.get();
        }
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------

PhysicsSDK::PhysicsSDK()
{
    m_Parameters[kParameterSkinWidth] = 0.025f;
    // Stored squared, as the parameter demands; the Actor constructor takes the root to get 0.15
    // back.
    m_Parameters[kParameterSleepLinearVelocitySquared] = 0.15f * 0.15f;
    m_Parameters[kParameterSleepAngularVelocitySquared] = 0.14f * 0.14f;
    m_Parameters[kParameterBounceThreshold] = -2.0f;
    m_Parameters[kParameterMaxAngularVelocity] = 7.0f;
}

PhysicsSDK::~PhysicsSDK() = default;

// Refuses unknown numbers and values that are not finite. When a change takes effect depends on
// the reader: the angular speed limit is read on every step, the sleep speeds only when an actor
// is created.
platform::Status PhysicsSDK::SetParameter(int parameter, float value)
{
    if (parameter < 0 || parameter >= kParameterCount || !IsValid(value))
    {
        Report(platform::StatusCode::kInvalidArgument, "Unknown parameter or value");
        return platform::StatusCode::kInvalidArgument;
    }
    m_Parameters[parameter] = value;
    return platform::Status::Ok();
}

// An unknown parameter gives 0, which readers cannot tell apart from a stored zero.
float PhysicsSDK::GetParameter(int parameter) const
{
    return parameter >= 0 && parameter < kParameterCount ? m_Parameters[parameter] : 0.0f;
}

Scene* PhysicsSDK::CreateScene()
{
    m_Scenes.emplace_back(new Scene(*this));
    return m_Scenes.back().get();
}

// Destroys the scene with its actors and materials, so pointers to any of them are dead
// afterwards. A scene that this SDK does not own is ignored.
void PhysicsSDK::ReleaseScene(Scene& scene)
{
    std::erase_if(m_Scenes, [&](const std::unique_ptr<Scene>& owned) { return owned.get() == &scene; });
}

void PhysicsSDK::Report(platform::StatusCode code, const char* message) const
{
    PLATFORM_REPORT_STATUS(platform::Status(code, message));
}
}
