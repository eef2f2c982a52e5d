/*
 * Keeps an actor, its shapes and one Bullet collision object in step. The object carries a
 * compound shape whose origin is the centre of mass, so poses are converted between the actor's
 * frame and the body's frame on the way in and out. Changes to shapes, kinematic mode or the
 * centre of mass go through RebuildBody, which takes the object out of the world, edits the
 * compound and puts it back; changes to mass or other flags need just ApplyBodyFlags. Released
 * shapes leave gaps and moved shapes leave stale bounds, and both are settled later, so code that
 * walks the shapes must close the gaps first.
 */
#include "Platform/Physics/Actor.h"

#include "Platform/Physics/PhysicsNative.h"

#include <algorithm>

namespace physics
{
// The shapes are made first, because the mass is computed from them, but they join the compound in
// RebuildBody at the end.
Actor::Actor(Scene& scene, const ActorDesc& desc)
    : userData(desc.userData), m_Scene(&scene), m_IsDynamic(desc.body != nullptr), m_Group(desc.group),
      m_Density(desc.density), m_Native(std::make_unique<Native>())
{
    for (const ShapeDesc& shapeDesc : desc.shapes)
    {
        m_Shapes.emplace_back(new Shape(*this, shapeDesc));
        m_Shapes.back()->m_Native->slot = m_Shapes.size() - 1;
        m_ContactShapes += MakesContacts(*m_Shapes.back()) ? 1 : 0;
    }
    const btTransform pose = ToBt(desc.globalPose);
    if (m_IsDynamic)
    {
        const PhysicsSDK& sdk = scene.GetSDK();
        // The mass of 1 is provisional: Bullet marks a body made with zero mass as static.
        // ApplyBodyFlags sets the real one.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &m_Native->compound);
        auto body = std::make_unique<btRigidBody>(info);
        // The SDK parameters hold squared speeds while Bullet wants plain ones, so 0.04 becomes
        // 0.2. A negative parameter counts as 0, which keeps the root from giving NaN.
        body->setSleepingThresholds(std::sqrt(std::max(0.0f, sdk.GetParameter(kParameterSleepLinearVelocitySquared))),
                                    std::sqrt(std::max(0.0f, sdk.GetParameter(kParameterSleepAngularVelocitySquared))));
        body->setDamping(desc.body->linearDamping, desc.body->angularDamping);
        m_Native->object = std::move(body);
        m_BodyFlags = desc.body->flags;
        m_SolverIterationCount = desc.body->solverIterationCount;
    }
    else
    {
        m_Native->object = std::make_unique<btCollisionObject>();
    }
    m_Native->object->setUserPointer(this);
    m_Native->object->setCollisionShape(&m_Native->compound);
    m_Native->object->setWorldTransform(pose);
    m_Native->target.m_Transform = pose;
    if (m_IsDynamic)
    {
        m_Native->Body()->setInterpolationWorldTransform(pose);
        // A given mass wins over the density.
        if (desc.body->mass > 0)
            UpdateMassFromShapes(0.0f, desc.body->mass);
        else
            UpdateMassFromShapes(desc.density, 0.0f);
        m_Native->Body()->setLinearVelocity(ToBt(desc.body->linearVelocity));
        m_Native->Body()->setAngularVelocity(ToBt(desc.body->angularVelocity));
    }
    // The mass update rebuilds the body just when the centre of mass moves, and a static actor has
    // no mass update, so this call is what surely fills the compound and enters the world.
    RebuildBody();
}

Actor::~Actor()
{
    // Bullet keeps a plain pointer to the object, so it must leave the world before the members
    // are destroyed. For a rigid body this call also takes it off the world's list of bodies.
    m_Scene->m_Native->world.removeCollisionObject(m_Native->object.get());
}

// Brings the solver's object in line with the shapes and flags: the object leaves the world, its
// compound is brought in line with the shapes' native shapes, and it comes back (a pair cache entry of
// the old shapes must not survive). A shape makes its native shape anew only when its measures change.
void Actor::RebuildBody(ChildEdit edit, const Shape* shape, int child)
{
    btDiscreteDynamicsWorld& world = m_Scene->m_Native->world;
    // The cloths' cached distances to the old shapes go with them.
    ResetClothDistances(m_Scene->m_Native->world.getWorldInfo().m_sparsesdf);
    btCollisionObject* object = m_Native->object.get();
    // Saved because setMotionState below makes Bullet copy the motion state's pose into the body,
    // which would put a kinematic actor at its target at once.
    const btTransform bodyPose = object->getWorldTransform();
    // An actor being made is not in the world yet (the world would search all its objects for it).
    if (object->getWorldArrayIndex() >= 0)
        world.removeCollisionObject(object);
    // Emptying the compound keeps its box, and each child added grows it. A child moved in place since
    // the last measure, or a refill, has the box measured anew over the children: a box that kept every
    // place a child once had would pair the actor in the broadphase with everything between them.
    const bool measure = m_Native->boundsMoved || edit == ChildEdit::kRefill;
    EditChildren(edit, shape, child);
    if (measure)
    {
        CloseShapeGaps();
        m_Native->compound.recalculateLocalAabb();
    }
    // Slots minus gaps is the number of live shapes, so an actor without shapes does not count as
    // all triggers. With 3 slots, 1 gap and two triggers left, 3 > 1 and no contact shapes: the
    // response is switched off.
    const bool allTriggers = m_Shapes.size() > m_ShapeGaps && m_ContactShapes == 0;
    // These three bits are worked out anew from the current state; the object's other flags are
    // kept.
    int flags = object->getCollisionFlags() & ~(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT |
                                                btCollisionObject::CF_STATIC_OBJECT);
    if (allTriggers)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (!m_IsDynamic)
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    else if (ReadBodyFlag(kBodyKinematic))
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    object->setCollisionFlags(flags);
    // A kinematic body reads its next pose from the target at each step, and Bullet derives its
    // velocity from the way there. Other bodies have no motion state, so the target does not
    // follow them.
    if (m_IsDynamic)
        m_Native->Body()->setMotionState(ReadBodyFlag(kBodyKinematic) ? &m_Native->target : nullptr);
    ReturnToWorld(bodyPose);
    // Adding the object to the world measured its box anew.
    m_Native->boundsMoved = false;
}

// Bullet takes the body's origin as its centre of mass, so each child is shifted back by it. With
// the centre at (0, 1, 0), a shape at (0, 3, 0) in the actor sits at (0, 2, 0) in the compound,
// before its own offset. The result goes stale when the centre changes, hence the refill then.
btTransform Actor::ChildTransform(const Shape& shape) const
{
    const btTransform toBody(btQuaternion::getIdentity(), -m_Native->centerOfMass);
    return toBody * ToBt(shape.m_Desc.localPose) * shape.m_Native->offset;
}

void Actor::AddChild(Shape& shape)
{
    // Stays -1 for a wheel, and the methods that take a child index return early on it.
    shape.m_Native->childIndex = -1;
    if (shape.m_Desc.type == kShapeWheel)
        return;
    shape.m_Native->childIndex = m_Native->compound.getNumChildShapes();
    m_Native->compound.addChildShape(ChildTransform(shape), shape.m_Native->shape.get());
}

void Actor::EditChildren(ChildEdit edit, const Shape* shape, int child)
{
    btCompoundShape& compound = m_Native->compound;
    // Taken before anything is added, so in kReplace the new child stands at last + 1.
    const int last = compound.getNumChildShapes() - 1;
    switch (edit)
    {
    case ChildEdit::kNone:
        return;
    case ChildEdit::kAppend:
        AddChild(*m_Shapes.back());
        return;
    case ChildEdit::kReplace:
        // A wheel has no child. The new child is added last, then takes the old one's place.
        if (child < 0)
            return;
        // Indices of the other children must not change, as their shapes hold them. With 4
        // children and child 1 replaced, the new one is added at 4, copied to 1, and the copy at 4
        // is removed.
        compound.addChildShape(ChildTransform(*shape), shape->m_Native->shape.get());
        compound.getChildList()[child] = compound.getChildList()[last + 1];
        compound.removeChildShapeByIndex(last + 1);
        return;
    case ChildEdit::kRemove:
        // The child keeps its place, held by the placeholder, until the gaps are closed.
        if (child < 0)
            return;
        compound.getChildList()[child].m_childShape = &m_Scene->m_Native->releasedChild;
        return;
    case ChildEdit::kRefill:
        break;
    }
    // The loop over the shapes below dereferences each slot, so no null may be left in it.
    CloseShapeGaps();
    while (compound.getNumChildShapes() > 0)
        compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
    for (const auto& each : m_Shapes)
        AddChild(*each);
}

// m_ContactShapes goes up and down by this answer when shapes come and go. If the answer changes
// for a shape already attached, the count has to be corrected with it.
bool Actor::MakesContacts(const Shape& shape)
{
    // A wheel meets the ground through its ray, not through contacts.
    return shape.m_Desc.type != kShapeWheel && !IsTrigger(&shape);
}

// Const, with mutable members, so that the getters can call it. The slots and the children are
// packed separately because their gaps can differ: a released wheel leaves an empty slot but no
// placeholder.
void Actor::CloseShapeGaps() const
{
    if (m_ShapeGaps == 0)
        return;
    m_ShapeGaps = 0;
    CloseGapsInOrder(m_Shapes, [](Shape& shape, size_t slot) { shape.m_Native->slot = slot; });
    // The children of the shapes left move up over the placeholders, in their order.
    btCompoundShape& compound = m_Native->compound;
    const int count = compound.getNumChildShapes();
    if (count == 0)
        return;
    const btCollisionShape* placeholder = &m_Scene->m_Native->releasedChild;
    btCompoundShapeChild* children = compound.getChildList();
    int child = 0;
    for (int i = 0; i < count; ++i)
    {
        if (children[i].m_childShape == placeholder)
            continue;
        if (child != i)
            children[child] = children[i];
        // A native shape's user pointer leads back to its Shape, whose index must follow the move;
        // PlaceShape would otherwise move a wrong child. Placeholders were skipped above.
        static_cast<Shape*>(children[child].m_childShape->getUserPointer())->m_Native->childIndex = child;
        ++child;
    }
    // What remains at the end are leftover copies and placeholders. From A, gap, B, C the loop
    // makes A, B, C, C, and the last C goes here.
    while (compound.getNumChildShapes() > child)
        compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
}

void Actor::ReturnToWorld(const btTransform& bodyPose)
{
    btDiscreteDynamicsWorld& world = m_Scene->m_Native->world;
    btCollisionObject* object = m_Native->object.get();
    if (m_IsDynamic)
    {
        world.addRigidBody(m_Native->Body());
        // Must follow addRigidBody, which gives the body the world's gravity by itself.
        ApplyBodyFlags();
    }
    else
    {
        world.addCollisionObject(object);
    }
    object->setWorldTransform(bodyPose);
}

// Lighter than RebuildBody, as the compound and the collision flags are not touched; it suits
// changes that matter just to the pair filter.
void Actor::RefilterPairs()
{
    btCollisionObject* object = m_Native->object.get();
    const btTransform bodyPose = object->getWorldTransform();
    // Leaving the world drops the object's pairs; coming back finds those that the filter lets through.
    m_Scene->m_Native->world.removeCollisionObject(object);
    ReturnToWorld(bodyPose);
}

// Skips null slots, so the gaps can stay open. Groups must be below 32 for the shift to be
// defined; mask 5 matches groups 0 and 2.
bool Actor::HasShapeInGroups(uint32_t groups) const
{
    return std::any_of(m_Shapes.begin(), m_Shapes.end(), [groups](const std::unique_ptr<Shape>& shape) {
        return shape != nullptr && (groups & (1u << shape->GetGroup())) != 0;
    });
}

void Actor::PlaceShape(const Shape& shape)
{
    const int child = shape.m_Native->childIndex;
    if (child < 0)
        return;
    const btTransform toBody(btQuaternion::getIdentity(), -m_Native->centerOfMass);
    // The compound's box is measured once for all the children that moved before the next step or query.
    m_Native->compound.updateChildTransform(child, toBody * ToBt(shape.m_Desc.localPose) * shape.m_Native->offset, false);
    if (!m_Native->boundsMoved)
    {
        m_Native->boundsMoved = true;
        std::vector<Actor*>& listed = m_Scene->m_Native->movedBounds;
        // RebuildBody and RefreshMovedBounds clear boundsMoved but leave the listing, so the actor
        // may still be in the list here. The check keeps it from being listed twice.
        if (m_Native->boundsListing == Native::kUnlisted)
        {
            m_Native->boundsListing = listed.size();
            listed.push_back(this);
        }
    }
}

void Actor::RefreshMovedBounds()
{
    if (!m_Native->boundsMoved)
        return;
    m_Native->boundsMoved = false;
    // Placeholders must go first, or the measure would take them in as children.
    CloseShapeGaps();
    m_Native->compound.recalculateLocalAabb();
    // The world's box is derived from the compound's, so it is updated last.
    m_Scene->m_Native->world.updateSingleAabb(m_Native->object.get());
}

// Writes the stored flags, mass and inertia to the Bullet body. It works from the members alone,
// so it can be called again after any change to them.
void Actor::ApplyBodyFlags()
{
    btRigidBody* body = m_Native->Body();
    const bool kinematic = ReadBodyFlag(kBodyKinematic);
    // Flags, mass and shapes change without waking a sleeping body: its owner wakes it where a change
    // must (gravity switched on, an axis released). Only a body leaving kinematic mode starts awake.
    if (kinematic)
        body->forceActivationState(DISABLE_DEACTIVATION);
    else if (body->getActivationState() == DISABLE_DEACTIVATION)
        body->forceActivationState(ACTIVE_TAG);
    if (ReadBodyFlag(kBodyDisableGravity))
    {
        // Without this flag, the next addRigidBody would give the body the world's gravity again.
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    else
    {
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        // An acceleration: setMassProps below turns it into a force with the current mass, so a
        // changed mass keeps the same fall.
        body->setGravity(ToBt(m_Scene->GetGravity()));
    }
    // Bullet scales motion along each axis by these factors, so a body frozen in Y alone gets (1,
    // 0, 1).
    body->setLinearFactor(btVector3(ReadBodyFlag(kBodyFrozenPositionX) ? 0 : 1, ReadBodyFlag(kBodyFrozenPositionY) ? 0 : 1,
                                    ReadBodyFlag(kBodyFrozenPositionZ) ? 0 : 1));
    body->setAngularFactor(btVector3(ReadBodyFlag(kBodyFrozenRotationX) ? 0 : 1, ReadBodyFlag(kBodyFrozenRotationY) ? 0 : 1,
                                     ReadBodyFlag(kBodyFrozenRotationZ) ? 0 : 1));
    if (kinematic)
    {
        // Zero mass means immovable to Bullet. m_Mass and m_Inertia keep the real values for when
        // the kinematic flag is cleared.
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
    else
    {
        body->setMassProps(m_Mass, ToBt(m_Inertia));
    }
    // setMassProps sets the inertia in the body's own axes; the world tensor has to be derived
    // again from it and the orientation.
    body->updateInertiaTensor();
}

Shape* Actor::CreateShape(const ShapeDesc& desc)
{
    if (!IsValid(desc))
    {
        m_Scene->GetSDK().Report(platform::StatusCode::kInvalidArgument, "Shape description is not valid");
        return nullptr;
    }
    m_Shapes.emplace_back(new Shape(*this, desc));
    Shape* shape = m_Shapes.back().get();
    shape->m_Native->slot = m_Shapes.size() - 1;
    // The count and the slot must be right before RebuildBody, which takes the new shape from the
    // back of the list and reads the count. The rebuild keeps the stored mass and centre;
    // UpdateMassFromShapes brings them in line with the new shape.
    m_ContactShapes += MakesContacts(*shape) ? 1 : 0;
    RebuildBody(ChildEdit::kAppend);
    return shape;
}

void Actor::ReleaseShape(Shape& shape)
{
    m_Scene->ForgetShape(shape);
    const size_t slot = shape.m_Native->slot;
    // A shape that does not belong to this actor fails this test and is not freed.
    if (slot >= m_Shapes.size() || m_Shapes[slot].get() != &shape)
        return;
    // The compound lets go of the shape before it is freed.
    std::unique_ptr<Shape> released = std::move(m_Shapes[slot]);
    ++m_ShapeGaps;
    std::vector<Actor*>& listed = m_Scene->m_Native->shapeGaps;
    if (m_Native->gapsListing == Native::kUnlisted)
    {
        m_Native->gapsListing = listed.size();
        listed.push_back(this);
    }
    // Counted before the rebuild, so that losing the last contact shape switches the contact
    // response off.
    m_ContactShapes -= MakesContacts(*released) ? 1 : 0;
    RebuildBody(ChildEdit::kRemove, nullptr, released->m_Native->childIndex);
}

Vec3 Actor::GetGlobalPosition() const { return GetGlobalPose().position; }
Quat Actor::GetGlobalOrientation() const { return GetGlobalPose().orientation; }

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

// Teleports without touching the velocity or waking a sleeping body.
void Actor::SetGlobalPose(const Pose& pose)
{
    if (!IsValid(pose))
    {
        m_Scene->GetSDK().Report(platform::StatusCode::kInvalidArgument, "Actor pose is not valid");
        return;
    }
    const btTransform body = m_Native->ActorToBody(ToBt(pose));
    m_Native->object->setWorldTransform(body);
    // Bullet derives a kinematic body's velocity from the distance between this transform and the
    // new one, so leaving it behind would turn the teleport into a very fast move.
    m_Native->object->setInterpolationWorldTransform(body);
    // Otherwise the next step would take a kinematic actor back to its earlier target.
    m_Native->target.m_Transform = body;
    // RefreshMovedBounds updates the world's box as well, so one of the two calls is enough.
    if (m_Native->boundsMoved)
        RefreshMovedBounds();
    else
        m_Scene->m_Native->world.updateSingleAabb(m_Native->object.get());
}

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
    // Nothing moves yet: the body picks the target up through its motion state in the next step.
    m_Native->target.m_Transform = m_Native->ActorToBody(ToBt(pose));
}

void Actor::MoveGlobalPosition(const Vec3& position)
{
    // Starts from the target, not the current pose, so that moving the position and then the
    // orientation before a step keeps both.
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

// Does not wake a sleeping body; WakeUp does.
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

float Actor::GetMass() const { return m_IsDynamic ? m_Mass : 0.0f; }

void Actor::SetMass(float mass)
{
    // Zero is refused because Bullet would treat the body as static. The inertia is not scaled
    // along with the mass.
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

void Actor::SetCenterOfMassOffsetLocalPosition(const Vec3& position)
{
    if (!m_IsDynamic || !IsValid(position))
        return;
    // With the same centre the compound is still right, so the costly rebuild is skipped.
    if (ToBt(position) == m_Native->centerOfMass)
    {
        ApplyBodyFlags();
        return;
    }
    // Both poses are read with the old centre and written back with the new one, so the actor
    // stays put while the body's origin moves. For an unrotated actor at the origin, a centre
    // going from 0 to (0, 1, 0) moves the body to (0, 1, 0) and its children down by 1.
    const btTransform actorPose = ToBt(GetGlobalPose());
    const btTransform actorTarget = m_Native->BodyToActor(m_Native->target.m_Transform);
    m_Native->centerOfMass = ToBt(position);
    m_Native->object->setWorldTransform(m_Native->ActorToBody(actorPose));
    m_Native->target.m_Transform = m_Native->ActorToBody(actorTarget);
    RebuildBody();
}

void Actor::UpdateMassFromShapes(float density, float totalMass)
{
    if (!m_IsDynamic)
        return;
    ++m_MassUpdates;
    CloseShapeGaps();
    float volume = 0.0f;
    btVector3 weightedCenter(0, 0, 0);
    for (const auto& shape : m_Shapes)
    {
        const float shapeVolume = Volume(shape->m_Desc);
        volume += shapeVolume;
        weightedCenter += ToBt(shape->m_Desc.localPose.position) * shapeVolume;
    }
    // Without volume, as with no shapes, there is nothing to spread the mass over: the given mass
    // or 1 is used, and the centre of mass stays where it was.
    if (volume <= 0.0f)
    {
        m_Mass = totalMass > 0 ? totalMass : 1.0f;
        m_Inertia = Vec3{m_Mass, m_Mass, m_Mass};
        ApplyBodyFlags();
        return;
    }
    // A volume of 2 with a total mass of 10 gives density 5 and mass 10; without a total, density
    // 3 gives mass 6.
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
        // For these types a box of the shape's half extents stands in for the native shape.
        if (shape->m_Desc.type == kShapeConvex || shape->m_Desc.type == kShapeTriangleMesh ||
            shape->m_Desc.type == kShapeHeightField || shape->m_Desc.type == kShapeWheel)
            btBoxShape(MeshHalfExtents(shape->m_Desc)).calculateLocalInertia(shapeMass, own);
        else
            shape->m_Native->shape->calculateLocalInertia(shapeMass, own);
        const btVector3 d = ToBt(shape->m_Desc.localPose.position) - center;
        // The parallel axis theorem: a shape of mass 2 lying 3 along X from the centre adds (0,
        // 18, 18) to its own inertia.
        inertia += own + shapeMass * btVector3(d.y() * d.y() + d.z() * d.z(), d.x() * d.x() + d.z() * d.z(),
                                               d.x() * d.x() + d.y() * d.y());
    }
    m_Inertia = FromBt(inertia);
    SetCenterOfMassOffsetLocalPosition(FromBt(center));
    // The setter above returns early on an invalid centre; this call brings the new mass and
    // inertia to the body in that case too.
    ApplyBodyFlags();
}

float Actor::GetLinearDamping() const { return m_IsDynamic ? m_Native->Body()->getLinearDamping() : 0.0f; }
float Actor::GetAngularDamping() const { return m_IsDynamic ? m_Native->Body()->getAngularDamping() : 0.0f; }

void Actor::SetLinearDamping(float damping)
{
    // Bullet sets both dampings in one call, so the other one is passed back unchanged.
    if (m_IsDynamic && IsValid(damping) && damping >= 0)
        m_Native->Body()->setDamping(damping, m_Native->Body()->getAngularDamping());
}

void Actor::SetAngularDamping(float damping)
{
    if (m_IsDynamic && IsValid(damping) && damping >= 0)
        m_Native->Body()->setDamping(m_Native->Body()->getLinearDamping(), damping);
}

void Actor::RaiseBodyFlag(uint32_t flag)
{
    if (!m_IsDynamic)
        return;
    const bool kinematicBefore = ReadBodyFlag(kBodyKinematic);
    m_BodyFlags |= flag;
    // Bullet sorts a body into static or moving when it is added to the world, so a switch of
    // kinematic mode needs the full rebuild.
    if (kinematicBefore != ReadBodyFlag(kBodyKinematic))
    {
        // The target does not follow a simulated body, so it is set to the current pose; otherwise
        // the actor would jump to an old target.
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

// Takes a plain speed, unlike the squared SDK parameters read in the constructor.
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
    // Must come first, as it resets the rest time set below. A counter of 0.4 starts that time at
    // -0.4, so the body stays awake 0.4 seconds longer; a negative counter gives 0.
    m_Native->Body()->activate(true);
    // The solver counts time at rest up from zero; a longer wake counter means less of it so far.
    m_Native->Body()->setDeactivationTime(std::min(0.0f, -wakeCounter));
}

void Actor::PutToSleep()
{
    if (!m_IsDynamic || ReadBodyFlag(kBodyKinematic))
        return;
    btRigidBody* body = m_Native->Body();
    // Cleared so that the body does not resume its old motion when something wakes it.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setActivationState(ISLAND_SLEEPING);
}

bool Actor::IsSleeping() const
{
    return m_IsDynamic && m_Native->object->getActivationState() == ISLAND_SLEEPING;
}

// With mass 4 and a vector of length 8, kForce accelerates by 2 and kAcceleration by 8 over the
// next step, while kImpulse changes the velocity by 2 and kVelocityChange by 8 at once.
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
        // Setting a velocity bypasses the factor that Bullet applies to forces and impulses, so it
        // is multiplied in here to keep frozen axes still.
        body->setLinearVelocity(body->getLinearVelocity() + f * body->getLinearFactor());
        break;
    case kAcceleration:
        body->applyCentralForce(f * m_Mass);
        break;
    }
    // Bullet does not move a sleeping body, so the force would otherwise have no effect.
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
        // The world inertia, recovered from its stored inverse, turns the angular acceleration
        // into a torque.
        body->applyTorque(body->getInvInertiaTensorWorld().inverse() * t);
        break;
    }
    body->activate();
}

void Actor::AddForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode)
{
    if (!m_IsDynamic || ReadBodyFlag(kBodyKinematic) || !IsValid(force) || !IsValid(position))
        return;
    // The body's origin is the centre of mass, so this is the lever arm in world space. An arm of
    // (2, 0, 0) and a force of (0, 10, 0) give a torque of (0, 0, 20).
    const btVector3 arm = ToBt(position) - m_Native->object->getWorldTransform().getOrigin();
    AddForce(force, mode);
    AddTorque(FromBt(arm.cross(ToBt(force))), mode);
}
}
