/*
 * Runs a scene on a Bullet dynamics world: it creates and owns the actors, joints, cloths and
 * materials, steps the world, and answers raycasts and box overlaps. Simulate cuts its time into
 * substeps; Bullet calls back before a substep to note start poses and push the wheels, and after
 * it to limit motions, collect broken joints and settle the cloths. FetchResults is meant to
 * follow Simulate: it finishes the cloths, then reports contacts, triggers and joint breaks. A
 * released actor leaves a null slot in m_Actors, so code that walks the list needs the gaps closed
 * first.
 */
#include "Platform/Physics/Scene.h"

#include "Platform/Base/StatusSink.h"
#include "Platform/Physics/PhysicsNative.h"

#include <mutex>
#include <utility>

namespace physics
{
// After every solver substep: the angular velocity cap, then the joints that broke in it.
void SceneSubstepDone(Scene& scene, float dt)
{
    // The clamp may move a body back along its path, so it runs before the cloths carry their
    // attached particles; these then follow the pose the body really ends the substep with.
    scene.ClampContinuousMotions();
    scene.CheckJointBreaks(dt);
    for (const auto& cloth : scene.m_Cloths)
    {
        cloth->CarryAttachedParticles();
        cloth->KeepConstraints();
    }
}

// Before every solver substep: the wheels' forces.
void SceneSubstepStarting(Scene& scene, float dt)
{
    // The start poses are taken before the solver moves anything; ClampContinuousMotions measures
    // the substep's motion from them.
    scene.NoteContinuousStarts();
    scene.UpdateWheels(dt);
    for (const auto& cloth : scene.m_Cloths)
        cloth->ApplyExternalAcceleration(dt);
}

namespace
{
    void SceneAfterSubstep(btDynamicsWorld* world, btScalar dt)
    {
        ClampAngularVelocities(world, dt);
        // The world's user info is the scene that the constructor handed over together with the
        // tick callbacks.
        SceneSubstepDone(*static_cast<Scene*>(world->getWorldUserInfo()), dt);
    }
    void SceneBeforeSubstep(btDynamicsWorld* world, btScalar dt)
    {
        SceneSubstepStarting(*static_cast<Scene*>(world->getWorldUserInfo()), dt);
    }

    // The nearest shape under a wheel that its group collides with, skipping the wheel's own actor and
    // triggers.
    class WheelRayCallback : public btCollisionWorld::RayResultCallback
    {
    public:
        WheelRayCallback(const Scene& scene, const btCollisionObject* self, uint16_t group, const btVector3& from,
                         const btVector3& to)
            : m_Scene(scene), m_Self(self), m_Group(group), m_From(from), m_To(to)
        {
        }
        // Replaces Bullet's own group and mask test. The shapes of one actor may lie in different
        // groups, so the scene's group table is asked for the shape in addSingleResult.
        bool needsCollision(btBroadphaseProxy* proxy) const override
        {
            const auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
            return object != m_Self && !IsClothObject(object);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
        {
            // For a child of a compound Bullet gives part -1 and the child's index; for a mesh it
            // gives a part of 0 or more and the triangle's index. Without shape information the
            // hit counts as child 0.
            const int part = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_shapePart : -1;
            const int index = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : 0;
            const btVector3 point = m_From.lerp(m_To, result.m_hitFraction);
            Shape* hit = ChildShapeAt(*result.m_collisionObject, part, index, point);
            // A refused hit returns the old fraction, so the ray is not shortened and ground
            // behind a trigger is still found.
            if (hit == nullptr || IsTrigger(hit) || !m_Scene.GetGroupCollisionFlag(m_Group, hit->GetGroup()))
                return m_closestHitFraction;
            m_closestHitFraction = result.m_hitFraction;
            m_collisionObject = result.m_collisionObject;
            shape = hit;
            // Some hits give their normal in the object's own space. UpdateWheels projects the
            // tire directions with this normal, which takes a world direction of unit length.
            normal = normalInWorldSpace ? result.m_hitNormalLocal
                                        : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
            normal.normalize();
            return result.m_hitFraction;
        }

        // Stays null until a hit is accepted; UpdateWheels then treats the wheel as hanging in the
        // air.
        Shape* shape = nullptr;
        btVector3 normal{0, 1, 0};

    private:
        const Scene& m_Scene;
        const btCollisionObject* m_Self;
        uint16_t m_Group;
        btVector3 m_From;
        btVector3 m_To;
    };

    // The first shape a CCD skeleton's sweep touches: not its own actor, a cloth or a trigger, only
    // groups that collide with the skeleton's shape, and simulated bodies only with dynamic-dynamic CCD.
    class SkeletonSweepCallback : public btCollisionWorld::ClosestConvexResultCallback
    {
    public:
        SkeletonSweepCallback(const Scene& scene, const btCollisionObject* self, const Shape& shape,
                              const btVector3& from, const btVector3& to)
            : ClosestConvexResultCallback(from, to), m_Scene(scene), m_Self(self), m_Shape(shape)
        {
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override
        {
            const auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
            return object != m_Self && !IsClothObject(object);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
        {
            const auto* other = static_cast<const Actor*>(result.m_hitCollisionObject->getUserPointer());
            if (other == nullptr)
                return m_closestHitFraction;
            // A kinematic actor counts with the static ones here, so a skeleton stops at it
            // without the dynamic-dynamic flag.
            const bool simulated = other->IsDynamic() && !other->ReadBodyFlag(kBodyKinematic);
            if (simulated && (m_Shape.GetFlags() & kShapeDynamicDynamicCCD) == 0)
                return m_closestHitFraction;
            const int part = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_shapePart : -1;
            const int index = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : 0;
            Shape* hit = ChildShapeAt(*result.m_hitCollisionObject, part, index, result.m_hitPointLocal);
            if (hit == nullptr || IsTrigger(hit) || !m_Scene.GetGroupCollisionFlag(m_Shape.GetGroup(), hit->GetGroup()))
                return m_closestHitFraction;
            // The base class records the fraction, normal and point and thereby shortens the
            // sweep. The early returns above leave the fraction alone, so a refused shape does not
            // hide one behind it.
            return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
        }

    private:
        const Scene& m_Scene;
        const btCollisionObject* m_Self;
        const Shape& m_Shape;
    };

    // The tire function at a slip: linear to the extremum, linear on to the asymptote, then level.
    float TireForce(const TireFunctionDesc& f, float slip)
    {
        // The curve is symmetric: the caller picks the direction from the sign of the slip. With
        // the default description, slip 0.5 gives 0.01 x 1000000 = 10000, slip 1.5 gives 0.015 x
        // 1000000 = 15000, and from slip 2 on it stays at 10000.
        slip = std::fabs(slip);
        float value;
        // An extremum at zero slip gives its full value at once instead of dividing by zero. The
        // second branch needs extremumSlip < slip < asymptoteSlip, so its divisor is above zero.
        if (slip <= f.extremumSlip)
            value = f.extremumSlip > 0 ? f.extremumValue * slip / f.extremumSlip : f.extremumValue;
        else if (slip < f.asymptoteSlip)
            value = f.extremumValue + (f.asymptoteValue - f.extremumValue) * (slip - f.extremumSlip) /
                                          (f.asymptoteSlip - f.extremumSlip);
        else
            value = f.asymptoteValue;
        return std::max(0.0f, value * f.stiffnessFactor);
    }
}

Scene::Scene(PhysicsSDK& sdk) : m_SDK(&sdk), m_Native(std::make_unique<Native>())
{
    // The solver's combining callbacks are process-wide: set once, so that scenes stepping on other
    // threads never write them.
    static std::once_flag combiners;
    std::call_once(combiners, [] {
        gCalculateCombinedFrictionCallback = CombinedFriction;
        gCalculateCombinedRestitutionCallback = CombinedRestitution;
    });
    // Row a has bit b set when groups a and b collide, so at first every group collides with every
    // other and with itself.
    std::fill(std::begin(m_GroupCollision), std::end(m_GroupCollision), 0xFFFFFFFFu);
    m_Native->filter.scene = this;
    m_Native->world.getPairCache()->setOverlapFilterCallback(&m_Native->filter);
    m_Native->world.setInternalTickCallback(SceneAfterSubstep, this);
    // The last argument makes this the callback before the substep. Both calls store the scene as
    // the world's user info, which the callbacks cast back.
    m_Native->world.setInternalTickCallback(SceneBeforeSubstep, this, true);
    // A new Bullet world pulls downwards with 10 m/s²; this scene starts without gravity until it
    // is set.
    SetGravity(Vec3{});
    // The first material gets index 0, which is also the default materialIndex of a ShapeDesc;
    // ReleaseMaterial refuses to drop it.
    CreateMaterial(MaterialDesc{});
}

Scene::~Scene()
{
    // Joints and cloth anchors hold the actors' bodies.
    m_Cloths.clear();
    m_BrokenJoints.clear();
    m_Joints.clear();
    m_Actors.clear();
}

void Scene::SetGravity(const Vec3& gravity)
{
    // A vector that does not pass the check is ignored without a report, and the previous gravity
    // stays.
    if (!IsValid(gravity))
        return;
    m_Gravity = gravity;
    m_Native->world.setGravity(ToBt(gravity));
    // Soft bodies read their gravity from the world info rather than from the world, so cloths
    // would keep the old value without this second copy.
    m_Native->world.getWorldInfo().m_gravity = ToBt(gravity);
}

void Scene::SetGroupCollisionFlag(uint16_t a, uint16_t b, bool collide)
{
    if (a > 31 || b > 31)
    {
        m_SDK->Report(platform::StatusCode::kInvalidArgument, "Collision groups are 0-31");
        return;
    }
    // The old rows are kept to tell whether the call changed anything; setting a flag to the value
    // it already has costs no refiltering.
    const uint32_t rowA = m_GroupCollision[a];
    const uint32_t rowB = m_GroupCollision[b];
    // Both halves are written so that the table stays symmetric: clearing groups 3 and 5 clears
    // bit 5 of row 3 and bit 3 of row 5. With a equal to b the same bit is written twice.
    for (auto [row, bit] : {std::pair{a, b}, std::pair{b, a}})
        m_GroupCollision[row] = collide ? (m_GroupCollision[row] | (1u << bit)) : (m_GroupCollision[row] & ~(1u << bit));
    if (m_GroupCollision[a] == rowA && m_GroupCollision[b] == rowB)
        return;
    // Pairs already found keep colliding until the broadphase is asked again.
    m_RefilterGroups |= (1u << a) | (1u << b);
    // Inside a batch the changed groups only gather in m_RefilterGroups, and the end of the
    // outermost batch refilters them together.
    if (m_GroupCollisionBatches == 0)
        RefilterGroupPairs();
}

void Scene::BeginGroupCollisionBatch() { ++m_GroupCollisionBatches; }

void Scene::EndGroupCollisionBatch()
{
    // Batches nest: after two begins, the first end lowers the count to 1 and the second
    // refilters. An end without a begin does nothing, so the count does not fall below zero.
    if (m_GroupCollisionBatches > 0 && --m_GroupCollisionBatches == 0)
        RefilterGroupPairs();
}

void Scene::RefilterGroupPairs()
{
    // Taking the set and clearing it in one step means that a later change starts a new set.
    const uint32_t groups = std::exchange(m_RefilterGroups, 0u);
    if (groups == 0)
        return;
    // Only the actors with a shape in a changed group can have a pair that the change lets through or
    // stops. Two static actors never pair: a static actor's pairs are with a dynamic actor, which is
    // refiltered when the change concerns the pair, or with a cloth, whose pairs are those with the
    // actors' shapes.
    const bool clothsMeetStatics = !m_Cloths.empty();
    // The loop below dereferences its entries, so the null slots of released actors have to go
    // first.
    CloseActorGaps();
    for (const auto& actor : m_Actors)
        if ((actor->IsDynamic() || clothsMeetStatics) && actor->HasShapeInGroups(groups))
            actor->RefilterPairs();
}

bool Scene::GetGroupCollisionFlag(uint16_t a, uint16_t b) const
{
    // A group past 31 collides with nothing. The range test comes first because it guards both the
    // array index and the shift.
    return a <= 31 && b <= 31 && (m_GroupCollision[a] & (1u << b)) != 0;
}

void Scene::SetActorGroupPairFlags(uint16_t a, uint16_t b, uint32_t flags)
{
    if (a > 31 || b > 31)
    {
        m_SDK->Report(platform::StatusCode::kInvalidArgument, "Actor groups are 0-31");
        return;
    }
    // Written both ways round, so that ReportContacts finds the same flags whichever actor of a
    // pair Bullet names first.
    m_PairFlags[a][b] = flags;
    m_PairFlags[b][a] = flags;
}

uint32_t Scene::GetActorGroupPairFlags(uint16_t a, uint16_t b) const
{
    return a <= 31 && b <= 31 ? m_PairFlags[a][b] : 0;
}

Material* Scene::CreateMaterial(const MaterialDesc& desc)
{
    // The first freed slot is reused before the list grows: with materials 0-4 and number 2
    // released, the next one becomes number 2 again.
    auto free = std::find(m_Materials.begin(), m_Materials.end(), nullptr);
    const size_t index = free - m_Materials.begin();
    // Indices are 16 bits wide, so a scene holds at most 65536 materials, the default one
    // included.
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
    // The slot is emptied, not erased: the later materials keep their indices, and CreateMaterial
    // can fill the slot again.
    m_Materials[material.GetMaterialIndex()].reset();
}

Material* Scene::GetMaterialFromIndex(uint16_t index) const
{
    // Null both for an index past the list and for a slot whose material was released.
    return index < m_Materials.size() ? m_Materials[index].get() : nullptr;
}

Actor* Scene::CreateActor(const ActorDesc& desc)
{
    bool valid = IsValid(desc.globalPose) && desc.group <= 31 && IsValid(desc.density) && desc.density >= 0;
    for (const ShapeDesc& shape : desc.shapes)
        valid = valid && IsValid(shape);
    // A body of zero mass takes its mass from its shapes and the density, so it needs a positive
    // density unless it has no shapes at all.
    if (desc.body != nullptr)
        valid = valid && IsValid(desc.body->mass) && desc.body->mass >= 0 && IsValid(desc.body->linearVelocity) &&
                IsValid(desc.body->angularVelocity) && (desc.body->mass > 0 || desc.density > 0 || desc.shapes.empty());
    if (!valid)
    {
        m_SDK->Report(platform::StatusCode::kInvalidArgument, "Actor description is not valid");
        return nullptr;
    }
    m_Actors.emplace_back(new Actor(*this, desc));
    // The actor remembers its place in m_Actors, so that ReleaseActor finds it without a search.
    // CloseActorGaps rewrites the number when actors move up.
    m_Actors.back()->m_Native->slot = m_Actors.size() - 1;
    return m_Actors.back().get();
}

Joint* Scene::CreateJoint(const JointDesc& desc)
{
    // A refused description leaves the scene unchanged and answers null. An accepted joint belongs
    // to the scene, and the caller's pointer lasts until ReleaseJoint or the end of the scene.
    if (!IsValidJointDesc(*this, desc))
    {
        m_SDK->Report(platform::StatusCode::kInvalidArgument, "Joint description is not valid");
        return nullptr;
    }
    m_Joints.emplace_back(new Joint(*this, desc));
    Joint& joint = *m_Joints.back();
    joint.userData = desc.userData;
    joint.Build();
    return &joint;
}

Cloth* Scene::CreateCloth(const ClothDesc& desc)
{
    if (!IsValidClothDesc(desc) || !m_SDK->OwnsClothMesh(desc.clothMesh))
    {
        m_SDK->Report(platform::StatusCode::kInvalidArgument, "Cloth description is not valid");
        return nullptr;
    }
    std::unique_ptr<Cloth> cloth(new Cloth(*this, desc));
    // A cloth that fails to build is destroyed here, before it is listed, so the walks over
    // m_Cloths do not meet it.
    if (!cloth->Build())
        return nullptr;
    m_Cloths.push_back(std::move(cloth));
    return m_Cloths.back().get();
}

void Scene::ReleaseCloth(Cloth& cloth)
{
    std::erase_if(m_Cloths, [&](const std::unique_ptr<Cloth>& owned) { return owned.get() == &cloth; });
}

// Decides for a cloth and an actor as a whole: one shape of the actor that is neither a wheel nor
// a trigger, and whose group collides with the cloth's, is enough. Two cloths do not collide with
// each other.
bool Scene::ClothCollides(const btCollisionObject& a, const btCollisionObject& b) const
{
    if (IsClothObject(&a) && IsClothObject(&b))
        return false;
    // The pair may come in either order; from here on soft is the cloth and other the actor's
    // object.
    const btCollisionObject& soft = IsClothObject(&a) ? a : b;
    const btCollisionObject& other = IsClothObject(&a) ? b : a;
    const auto* cloth = static_cast<const Cloth*>(soft.getUserPointer());
    const auto* actor = static_cast<const Actor*>(other.getUserPointer());
    if (cloth == nullptr || actor == nullptr || (cloth->GetFlags() & kClothDisableCollision) != 0)
        return false;
    for (const auto& shape : actor->m_Shapes)
        if (shape != nullptr && shape->GetType() != kShapeWheel && !IsTrigger(shape.get()) &&
            GetGroupCollisionFlag(cloth->GetGroup(), shape->GetGroup()))
            return true;
    return false;
}

void Scene::ReleaseJoint(Joint& joint)
{
    // The list of broken joints holds plain pointers, so the joint leaves it before the second
    // line destroys it.
    std::erase(m_BrokenJoints, &joint);
    std::erase_if(m_Joints, [&](const std::unique_ptr<Joint>& owned) { return owned.get() == &joint; });
}

void Scene::PrepareJointsForSubstep(float dt)
{
    // Simulate calls this once before its substeps, with the length that each of them will have.
    for (const auto& joint : m_Joints)
        joint->PrepareSubstep(dt);
}

void Scene::CheckJointBreaks(float dt)
{
    // Broken joints are only noted here, within the solver's step. Their receiver runs later, from
    // FetchResults, when it may change the scene.
    for (const auto& joint : m_Joints)
        if (joint->GetState() == kJointSimulating && joint->CheckBreak(dt))
            m_BrokenJoints.push_back(joint.get());
}

void Scene::ReportJointBreaks()
{
    // The receiver may release joints itself; walk a copy and skip what is gone.
    const std::vector<Joint*> broken = std::move(m_BrokenJoints);
    // A moved-from vector has no guaranteed content, so it is emptied before the receiver can run.
    m_BrokenJoints.clear();
    for (Joint* joint : broken)
    {
        // Only addresses are compared here, because a joint that the receiver has already released
        // must not be touched.
        const bool present = std::any_of(m_Joints.begin(), m_Joints.end(), [joint](const auto& owned) { return owned.get() == joint; });
        if (!present)
            continue;
        // The receiver's answer decides whether the joint is released; without a receiver, a
        // broken joint is released at once.
        const bool release = m_JointBreakReport == nullptr || m_JointBreakReport->OnJointBreak(joint->GetBreakingImpulse(), *joint);
        if (release)
            ReleaseJoint(*joint);
    }
}

// Everything that points at the actor or its shapes lets go while the actor still exists; emptying
// its slot at the end destroys it. Its pairs leave the remembered sets, so the next report brings
// no end-touch or leave event for them.
void Scene::ReleaseActor(Actor& actor)
{
    // Cloths let go of the actor's body; the distances cached for its shapes go.
    for (const auto& cloth : m_Cloths)
        cloth->ForgetActor(actor);
    ResetClothDistances(m_Native->world.getWorldInfo().m_sparsesdf);
    // Joints on the actor leave the solver and forget it; their owners release them.
    for (const auto& joint : m_Joints)
        if (joint->UsesActor(actor))
            joint->Detach(actor);
    for (size_t i = 0; i < actor.GetShapeCount(); ++i)
        ForgetShape(*actor.GetShape(i));
    std::erase_if(m_Native->touching, [&](const auto& pair) { return pair.first == &actor || pair.second == &actor; });
    // Here and below the entry is set to null, not erased: other actors remember their own places
    // in these lists as numbers, and those must not shift. The loops that walk the lists skip the
    // nulls.
    if (actor.m_Native->boundsListing != Actor::Native::kUnlisted)
        m_Native->movedBounds[actor.m_Native->boundsListing] = nullptr;
    if (actor.m_Native->gapsListing != Actor::Native::kUnlisted)
        m_Native->shapeGaps[actor.m_Native->gapsListing] = nullptr;
    const size_t slot = actor.m_Native->slot;
    if (slot < m_Actors.size() && m_Actors[slot].get() == &actor)
    {
        // Leaving a gap keeps the slots of the other actors right and makes a release cheap;
        // CloseActorGaps removes the gaps together when the list is next walked.
        m_Actors[slot].reset();
        ++m_ActorGaps;
    }
}

void Scene::CloseActorGaps() const
{
    if (m_ActorGaps == 0)
        return;
    // The method is const because queries call it too: closing gaps changes how the list is
    // stored, not which actors the scene has.
    m_ActorGaps = 0;
    // The callback tells a moved actor its new slot. With slots A, null, C, actor C goes from slot
    // 2 to slot 1, and ReleaseActor would miss it with the old number.
    CloseGapsInOrder(m_Actors, [](Actor& actor, size_t slot) { actor.m_Native->slot = slot; });
}

void Scene::CloseGaps() const
{
    CloseActorGaps();
    for (Actor* actor : m_Native->shapeGaps)
    {
        if (actor == nullptr)
            continue;
        // Unlisted before the list is cleared, otherwise a later ReleaseActor would write through
        // a stale index into it.
        actor->m_Native->gapsListing = Actor::Native::kUnlisted;
        actor->CloseShapeGaps();
    }
    m_Native->shapeGaps.clear();
}

void Scene::RefreshMovedBounds() const
{
    // Runs first so that the actors and shapes are without null entries from here on; the substep
    // callbacks and the raycasts count on it.
    CloseGaps();
    bool reset = false;
    // Actors whose shapes moved list themselves once and are brought up to date together, before a
    // step or a raycast reads the broadphase.
    for (Actor* actor : m_Native->movedBounds)
    {
        if (actor == nullptr)
            continue;
        // The cloths' cached distances to the compounds whose children moved go, as on a rebuild.
        if (!reset)
            ResetClothDistances(m_Native->world.getWorldInfo().m_sparsesdf);
        reset = true;
        // Cleared before the refresh, so that the actor can be listed again for its next change.
        actor->m_Native->boundsListing = Actor::Native::kUnlisted;
        actor->RefreshMovedBounds();
    }
    m_Native->movedBounds.clear();
}

// Clears the plain pointers to a shape that is about to go: the last contacts of the wheels, and
// the trigger pairs kept for the next report. The dropped pairs do not get a leave event.
void Scene::ForgetShape(const Shape& shape)
{
    for (Shape* wheel : m_Wheels)
        if (wheel->m_Native->contactShape == &shape)
            wheel->m_Native->contactShape = nullptr;
    std::erase_if(m_Native->triggering, [&](const auto& pair) { return pair.first == &shape || pair.second == &shape; });
}

size_t Scene::GetStaticShapeCount() const
{
    CloseActorGaps();
    size_t count = 0;
    // An actor without a body is static; a kinematic actor has one and is not counted.
    for (const auto& actor : m_Actors)
        count += actor->IsDynamic() ? 0 : actor->GetShapeCount();
    return count;
}

// Decides for whole actors, where one pair of shapes that may meet is enough. Pairs of shapes that
// must not meet can therefore still reach the solver's contact list, and ReportContacts asks the
// group table again for each point.
bool Scene::ShapesCollide(const Actor& a, const Actor& b) const
{
    const bool aSimulated = a.IsDynamic() && !a.ReadBodyFlag(kBodyKinematic);
    const bool bSimulated = b.IsDynamic() && !b.ReadBodyFlag(kBodyKinematic);
    if (!a.IsDynamic() && !b.IsDynamic())
        return false;
    // When neither side is simulated, as with a kinematic door against a static wall, there is
    // nothing to push apart, and the pair matters only if one of the shapes is a trigger.
    const bool needsTrigger = !aSimulated && !bSimulated;
    for (const auto& shapeA : a.m_Shapes)
    {
        if (shapeA == nullptr)
            continue;
        for (const auto& shapeB : b.m_Shapes)
        {
            if (shapeB == nullptr)
                continue;
            if (needsTrigger && !IsTrigger(shapeA.get()) && !IsTrigger(shapeB.get()))
                continue;
            if (GetGroupCollisionFlag(shapeA->GetGroup(), shapeB->GetGroup()))
                return true;
        }
    }
    return false;
}

void Scene::NoteContinuousStarts()
{
    // Neither actors nor shapes are tested for null: Simulate has closed the gaps before the first
    // substep.
    for (const auto& actor : m_Actors)
    {
        Actor::Native& native = *actor->m_Native;
        // Tracked are simulated actors with a CCD skeleton on at least one shape that is not a
        // trigger. The flag is written anew in every substep, so a change of flags or skeletons
        // counts from the next one.
        native.continuousTracked =
            actor->IsDynamic() && !actor->ReadBodyFlag(kBodyKinematic) &&
            std::any_of(actor->m_Shapes.begin(), actor->m_Shapes.end(),
                        [](const auto& shape) { return shape->GetCCDSkeleton() != nullptr && !IsTrigger(shape.get()); });
        if (native.continuousTracked)
            native.continuousStart = native.object->getWorldTransform();
    }
}

void Scene::ClampContinuousMotions()
{
    btDiscreteDynamicsWorld& world = m_Native->world;
    for (const auto& actor : m_Actors)
    {
        Actor::Native& native = *actor->m_Native;
        if (!native.continuousTracked)
            continue;
        // Used up here, so that a start pose serves for one substep only.
        native.continuousTracked = false;
        btRigidBody* body = native.Body();
        const btTransform& start = native.continuousStart;
        const btVector3 motion = body->getWorldTransform().getOrigin() - start.getOrigin();
        // Without motion there is nothing to sweep, and the fraction along the path would mean
        // nothing.
        if (motion.length2() <= 0)
            continue;
        // The smallest hit fraction over all skeletons of the actor; 1 means that the whole motion
        // is free.
        btScalar nearest = 1;
        btVector3 normal(0, 0, 0);
        for (const auto& shape : actor->m_Shapes)
        {
            CCDSkeleton* skeleton = shape->GetCCDSkeleton();
            if (skeleton == nullptr || IsTrigger(shape.get()))
                continue;
            // The skeleton moves with the body's motion of the substep, keeping its rotation at the start.
            const btTransform from = native.BodyToActor(start) * ToBt(shape->GetLocalPose());
            // Only the origin differs between the two ends, so the hull is swept in a straight
            // line without turning.
            btTransform to = from;
            to.setOrigin(from.getOrigin() + motion);
            SkeletonSweepCallback sweep(*this, native.object.get(), *shape, from.getOrigin(), to.getOrigin());
            world.convexSweepTest(skeleton->GetNative().hull.get(), from, to, sweep, 0);
            // A skeleton touching at the start, or moving away from what it touches, is left to the
            // contacts.
            if (sweep.hasHit() && sweep.m_closestHitFraction > 0 && sweep.m_closestHitFraction < nearest &&
                sweep.m_hitNormalWorld.dot(motion) < 0)
            {
                // Later skeletons have to hit earlier on the path to replace this one; the normal
                // is kept with it for the velocity below.
                nearest = sweep.m_closestHitFraction;
                normal = sweep.m_hitNormalWorld;
            }
        }
        if (nearest >= 1)
            continue;
        btTransform stopped = body->getWorldTransform();
        // A motion of 2 m with the nearest hit at 0.25 ends 0.5 m from the start. The rotation the
        // body reached in the substep is kept.
        stopped.setOrigin(start.getOrigin() + motion * nearest);
        body->setWorldTransform(stopped);
        // Bullet keeps a second pose and velocity for interpolation; they are set as well so that
        // they do not show the body beyond the stop.
        body->setInterpolationWorldTransform(stopped);
        btVector3 velocity = body->getLinearVelocity();
        // Only the part of the velocity that goes into the surface is removed, and the body keeps
        // sliding: velocity (10, -4, 0) against normal (0, 1, 0) becomes (10, 0, 0).
        const btScalar into = velocity.dot(normal);
        if (into < 0)
            velocity -= normal * into;
        body->setLinearVelocity(velocity);
        body->setInterpolationLinearVelocity(velocity);
        // The body was moved by hand after the solver, so its box in the broadphase has to follow.
        world.updateSingleAabb(body);
    }
}

void Scene::UpdateWheels(float dt)
{
    // The time is a divisor further down, where the impulse becomes the contact force.
    if (dt <= 0.0f || m_Wheels.empty())
        return;
    btDiscreteDynamicsWorld& world = m_Native->world;
    for (const auto& actor : m_Actors)
    {
        if (!actor->IsDynamic() || actor->ReadBodyFlag(kBodyKinematic))
            continue;
        btRigidBody* body = actor->m_Native->Body();
        // A body's own frame need not be the actor's, while the wheels' poses are given relative
        // to the actor.
        const btTransform actorPose = actor->m_Native->BodyToActor(body->getWorldTransform());
        // Each wheel may take away only its share of a slip, or the wheels together would reverse it.
        const float wheelCount = float(std::count_if(actor->m_Shapes.begin(), actor->m_Shapes.end(),
                                                     [](const auto& s) { return s->m_Desc.type == kShapeWheel; }));
        // The suspensions push at once, one after the other; the tire impulses wait until every wheel has
        // read its slip, so that the order of the wheels does not turn the body.
        struct Push
        {
            btRigidBody* body;
            btVector3 impulse;
            btVector3 arm;
        };
        std::vector<Push> pushes;
        for (const auto& shape : actor->m_Shapes)
        {
            if (shape->m_Desc.type != kShapeWheel)
                continue;
            const ShapeDesc& wheel = shape->m_Desc;
            Shape::Native& state = *shape->m_Native;
            // A sleeping body keeps its wheels' last contacts.
            if (!body->isActive())
                continue;
            state.contactShape = nullptr;
            const btTransform pose = actorPose * ToBt(wheel.localPose);
            const btMatrix3x3& basis = pose.getBasis();
            const btVector3 up = basis.getColumn(1).normalized();
            const btVector3 from = pose.getOrigin();
            // The pose is the wheel's centre when fully compressed. With travel 0.3 and radius 0.4
            // the ray is 0.7 long: ground at 0.4 means full compression, ground at 0.7 means that
            // the hanging wheel just touches.
            const float reach = wheel.suspensionTravel + wheel.radius;
            const btVector3 to = from - up * reach;
            WheelRayCallback ray(*this, body, wheel.group, from, to);
            world.rayTest(from, to, ray);
            // The axle's inertia is mass x radius², so its inverse is the inverse mass divided by
            // radius².
            const float invInertia = wheel.inverseWheelMass / (wheel.radius * wheel.radius);
            // The axle's own torques act in the air as on the ground.
            state.axleSpeed += wheel.motorTorque * invInertia * dt;
            const float brake = std::fabs(wheel.brakeTorque) * invInertia * dt;
            // The brake takes speed away in either direction but stops at zero: an axle at 5 rad/s
            // with a brake step of 8 stands still and does not turn backwards.
            state.axleSpeed = state.axleSpeed > 0 ? std::max(0.0f, state.axleSpeed - brake) : std::min(0.0f, state.axleSpeed + brake);
            // In the air the axle goes on turning, but there is no ground to push. The contact
            // shape stays null, which marks the wheel as not touching.
            if (ray.shape == nullptr)
                continue;

            const float distance = ray.m_closestHitFraction * reach;
            const btVector3 point = from.lerp(to, ray.m_closestHitFraction);
            const btVector3 arm = point - body->getCenterOfMassPosition();
            // Static and kinematic ground takes no impulses and counts as standing still; only a
            // simulated body underneath is pushed back and has its own velocity subtracted.
            btRigidBody* other = btRigidBody::upcast(const_cast<btCollisionObject*>(ray.m_collisionObject));
            if (other != nullptr && other->isStaticOrKinematicObject())
                other = nullptr;
            btVector3 velocity = body->getVelocityInLocalPoint(arm);
            if (other != nullptr)
                velocity -= other->getVelocityInLocalPoint(point - other->getCenterOfMassPosition());

            // Suspension: the spring pushes from where it rests (targetValue along the travel from fully
            // extended); the damper resists compressing and extending. A wheel pushed past its travel
            // also stops the body's fall onto it.
            const float compression = std::min(reach - distance, wheel.suspensionTravel);
            // Positive while the body sinks towards the ground, negative while it rises.
            const float compressing = -velocity.dot(up);
            float force = wheel.suspension.spring * (compression - wheel.suspension.targetValue * wheel.suspensionTravel) +
                          wheel.suspension.damper * compressing;
            // A suspension can push but not pull, so a damper that resists extending cannot hold
            // the body down.
            force = std::max(0.0f, force);
            float impulse = force * dt;
            // Beyond full compression, an impulse that cancels the closing speed at the contact
            // point is added to the spring's. With radius 0.4 this starts when the ground is
            // nearer than 0.4 to the wheel's pose.
            if (distance < wheel.radius && compressing > 0.0f)
                impulse += compressing / body->computeImpulseDenominator(point, up);
            body->applyImpulse(up * impulse, arm);
            if (other != nullptr)
                other->applyImpulse(-up * impulse, point - other->getCenterOfMassPosition());

            // Tires: directions along the ground, the rolling one turned by the steer angle.
            const btVector3 normal = ray.normal;
            // The local z axis is turned about the wheel's up axis by the steer angle and then
            // laid into the ground plane. The cross product with the normal gives the sideways
            // direction at right angles to both.
            btVector3 forward = basis.getColumn(2).rotate(up, wheel.steerAngle);
            forward -= normal * forward.dot(normal);
            btVector3 lateral = normal.cross(forward);
            WheelContactData& contact = state.contact;
            contact = WheelContactData{};
            // When the rolling direction points straight along the normal, nothing of it is left
            // in the plane and it cannot be normalized. The tires then do nothing, and the contact
            // keeps zero slips and directions.
            if (forward.length2() > 1e-10f && lateral.length2() > 1e-10f)
            {
                forward.normalize();
                lateral.normalize();
                // The slip is read where the tire impulses act, so that the body's roll does not feed it.
                const btVector3 tireArm = arm - up * arm.dot(up);
                btVector3 tireVelocity = body->getVelocityInLocalPoint(tireArm);
                if (other != nullptr)
                    tireVelocity -= other->getVelocityInLocalPoint(point - other->getCenterOfMassPosition());
                const float rolling = tireVelocity.dot(forward);
                const float sideways = tireVelocity.dot(lateral);
                // The body's share by its mass alone: the roll the tire impulses cause would otherwise
                // leave most of the slide to later substeps.
                const float bodyMass = 1.0f / (body->getInvMass() * wheelCount);
                // Sideways: the impulse never reverses the sliding within the substep.
                const float lateralSlip = (wheel.wheelFlags & kWheelInputLateralSlipVelocity) != 0
                                              ? sideways
                                              : std::atan2(sideways, std::max(std::fabs(rolling), 0.1f));
                // The tire function gives a force; the second term is the impulse that stops the
                // sliding. A body of 1000 kg on four wheels counts as 250 kg per wheel, so sliding
                // at 2 m/s allows at most 500 N·s.
                float lateralImpulse = std::min(TireForce(wheel.lateralTireForceFunction, lateralSlip) * dt,
                                                std::fabs(sideways) * bodyMass);
                // Friction works against the sliding, so the impulse takes the opposite sign.
                lateralImpulse = sideways > 0 ? -lateralImpulse : lateralImpulse;
                // Rolling: the slip between the tire's surface and the ground; the impulse turns the axle
                // back as it pushes the body.
                const float slipVelocity = state.axleSpeed * wheel.radius - rolling;
                // The slip ratio divides by at least 0.1 m/s, so that a standing car does not
                // divide by zero. An axle at 30 rad/s with radius 0.4 over ground passing at 10
                // m/s slips by 2 m/s, a ratio of 0.2.
                const float longitudalSlip = (wheel.wheelFlags & kWheelInputLongitudalSlipVelocity) != 0
                                                 ? slipVelocity
                                                 : slipVelocity / std::max(std::fabs(rolling), 0.1f);
                // An impulse changes the body's speed and the tire's surface speed at once, so
                // both inverse masses add up. An impulse of slip velocity x this mass brings the
                // two speeds together without overshooting.
                const float forwardMass =
                    1.0f / (body->getInvMass() * wheelCount + wheel.inverseWheelMass);
                float longitudalImpulse = std::min(TireForce(wheel.longitudalTireForceFunction, longitudalSlip) * dt,
                                                   std::fabs(slipVelocity) * forwardMass);
                longitudalImpulse = slipVelocity < 0 ? -longitudalImpulse : longitudalImpulse;
                // A tire grips only while something presses it to the ground; with no push from
                // spring or stop there is no friction.
                if (force <= 0.0f && impulse <= 0.0f)
                    lateralImpulse = longitudalImpulse = 0.0f;
                const btVector3 tire = lateral * lateralImpulse + forward * longitudalImpulse;
                // Tire impulses act at the height of the centre of mass, so that they steer and slow the
                // body without rolling it over.
                pushes.push_back(Push{body, tire, tireArm});
                if (other != nullptr)
                    pushes.push_back(Push{other, -tire, point - other->getCenterOfMassPosition()});
                // The axle gets the opposite of what the body gets: a driving impulse slows it,
                // and a braked wheel is spun up by the ground. Its surface speed changes by
                // impulse x inverse wheel mass, as forwardMass assumes.
                state.axleSpeed -= longitudalImpulse * wheel.radius * invInertia;
                contact.longitudalDirection = FromBt(forward);
                contact.lateralDirection = FromBt(lateral);
                contact.longitudalSlip = longitudalSlip;
                contact.lateralSlip = lateralSlip;
                contact.longitudalImpulse = longitudalImpulse;
                contact.lateralImpulse = lateralImpulse;
            }
            contact.contactPoint = FromBt(point);
            contact.contactNormal = FromBt(normal);
            // Taken from the impulse, so that the extra push of a wheel past its travel is part of
            // the reported force.
            contact.contactForce = impulse / dt;
            contact.contactPosition = std::max(0.0f, distance - wheel.radius);
            state.contactShape = ray.shape;
        }
        // By now every wheel of this actor has read its slip, so these impulses cannot influence
        // one another's reading.
        for (const Push& push : pushes)
            push.body->applyImpulse(push.impulse, push.arm);
    }
}

void Scene::Simulate(float seconds)
{
    if (!IsValid(seconds) || seconds < 0)
    {
        m_SDK->Report(platform::StatusCode::kInvalidArgument, "Step time is not valid");
        return;
    }
    // Has to come before any collision test or substep: it removes the null entries that the
    // substep callbacks do not check for, and brings moved bounds up to date.
    RefreshMovedBounds();
    btDiscreteDynamicsWorld& world = m_Native->world;
    // Surfaces meeting slower than the bounce threshold (held negated) do not bounce.
    world.getSolverInfo().m_restitutionVelocityThreshold =
        std::max(0.0f, -m_SDK->GetParameter(kParameterBounceThreshold));
    // A step of no time moves nothing but finds the contacts anew, so that the next FetchResults
    // can report them. The tick callbacks do not run.
    if (seconds == 0.0f)
    {
        world.performDiscreteCollisionDetection();
        return;
    }
    // A world holding nothing has nothing a step could change: its substeps are counted, not run.
    const bool empty = world.getNumCollisionObjects() == 0 && world.getNumConstraints() == 0 && m_Joints.empty() &&
                       m_Cloths.empty();
    if (m_Timing.variable)
    {
        // A step of 0.04 s with a maximum of 1/60 s is 2.4 steps, rounded up to 3 of 0.0133 s
        // each. If more than maximumIterations would be needed, the steps get longer than the
        // maximum: 0.5 s with 8 iterations runs 8 steps of 0.0625 s.
        const int steps = std::clamp(static_cast<int>(std::ceil(seconds / m_Timing.maximumStep)), 1,
                                     std::max(1, m_Timing.maximumIterations));
        PrepareJointsForSubstep(seconds / steps);
        for (int i = 0; i < steps && !empty; ++i)
            world.stepSimulation(seconds / steps, 0);
        return;
    }
    // Fixed steps use up saved time: 0.04 s with steps of 1/60 s runs two and leaves about 0.0067
    // s for the next call. Passing zero substeps to stepSimulation makes Bullet advance once by
    // exactly the given time.
    m_PendingTime += seconds;
    PrepareJointsForSubstep(m_Timing.maximumStep);
    for (int i = 0; i < m_Timing.maximumIterations && m_PendingTime >= m_Timing.maximumStep; ++i)
    {
        if (!empty)
            world.stepSimulation(m_Timing.maximumStep, 0);
        m_PendingTime -= m_Timing.maximumStep;
    }
    // At most one step's worth is carried over and the rest is dropped, so that a long pause does
    // not leave a growing debt of steps. After 0.5 s with 8 iterations, about 0.367 s is cut to
    // 0.0167 s.
    m_PendingTime = std::min(m_PendingTime, m_Timing.maximumStep);
}

void Scene::FetchResults()
{
    // The soft bodies are solved after the substep's callbacks: the limits are kept once more before the
    // particles are handed out.
    for (const auto& cloth : m_Cloths)
    {
        // The order matters: limits and self-collision move particles, and the attachments and
        // tearing are judged after that. The mesh is written last, so that it shows the finished
        // state.
        cloth->CarryAttachedParticles();
        cloth->KeepConstraints();
        cloth->CollideWithItself();
        cloth->ReleaseStrainedAttachments();
        cloth->Tear();
        cloth->WriteMeshData();
    }
    if (!m_Cloths.empty())
        m_Native->world.getWorldInfo().m_sparsesdf.GarbageCollect();
    // Contacts come before joint breaks, so a joint receiver that changes the scene does so after
    // the contact list has been read.
    ReportContacts();
    ReportJointBreaks();
}

// Builds the sets of pairs touching now from Bullet's manifolds and compares them with the sets of
// the last report: new pairs start, known ones go on, missing ones end. The sets are kept up to
// date even without a receiver.
void Scene::ReportContacts()
{
    std::map<Native::ActorPair, ContactPair> touching;
    std::set<Native::ShapePair> triggering;
    btCollisionDispatcher& dispatcher = m_Native->dispatcher;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
    {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        if (IsClothObject(manifold->getBody0()) || IsClothObject(manifold->getBody1()))
            continue;
        auto* actorA = static_cast<Actor*>(manifold->getBody0()->getUserPointer());
        auto* actorB = static_cast<Actor*>(manifold->getBody1()->getUserPointer());
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // Bullet also keeps points of shapes that are near but still apart; only those within
            // the touch distance count.
            if (point.getDistance() > kTouchDistance)
                continue;
            Shape* shapeA = ChildShapeAt(*manifold->getBody0(), point.m_partId0, point.m_index0,
                                         point.getPositionWorldOnA());
            Shape* shapeB = ChildShapeAt(*manifold->getBody1(), point.m_partId1, point.m_index1,
                                         point.getPositionWorldOnB());
            // The broadphase lets two actors through for a single matching pair of shapes, so the
            // groups are tested again for the shapes at this point.
            if (shapeA == nullptr || shapeB == nullptr || !GetGroupCollisionFlag(shapeA->GetGroup(), shapeB->GetGroup()))
                continue;
            if (IsTrigger(shapeA) || IsTrigger(shapeB))
            {
                // The trigger comes first in the pair, as OnTrigger expects; the set keeps one
                // entry however many points the two shapes share. Trigger points do not enter the
                // contact pairs.
                triggering.insert(IsTrigger(shapeA) ? std::pair{shapeA, shapeB} : std::pair{shapeB, shapeA});
                continue;
            }
            // The points of several manifolds between the same two actors, in the same order,
            // gather in one entry, and their impulses add up.
            ContactPair& pair = touching[{actorA, actorB}];
            pair.actors[0] = actorA;
            pair.actors[1] = actorB;
            ContactPoint contact;
            contact.point = FromBt(point.getPositionWorldOnB());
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
        // Bullet may name the two actors in the other order than last time, so both orders are
        // looked up; otherwise a lasting touch would look like an end and a new start.
        const bool wasTouching = m_Native->touching.count(key) != 0 || m_Native->touching.count({key.second, key.first}) != 0;
        // A pair gets one of the two events in a report: the start in the first, the continued
        // touch in those that follow. The pair flags then decide whether the receiver hears of it.
        const uint32_t events = wasTouching ? kContactTouch : kContactStartTouch;
        const uint32_t wanted = GetActorGroupPairFlags(key.first->GetGroup(), key.second->GetGroup()) & events;
        if (m_ContactReport != nullptr && wanted != 0)
            m_ContactReport->OnContactNotify(pair, wanted);
    }
    const std::set<Native::ActorPair> previous = std::exchange(m_Native->touching, touchingNow);
    for (const Native::ActorPair& key : previous)
    {
        if (touchingNow.count(key) != 0 || touchingNow.count({key.second, key.first}) != 0)
            continue;
        // The contact is over, so the pair goes out with its actors but without points or impulse.
        ContactPair pair;
        pair.actors[0] = key.first;
        pair.actors[1] = key.second;
        const uint32_t wanted = GetActorGroupPairFlags(key.first->GetGroup(), key.second->GetGroup()) & kContactEndTouch;
        if (m_ContactReport != nullptr && wanted != 0)
            m_ContactReport->OnContactNotify(pair, wanted);
    }

    // Replaced before the test for a receiver, so that a trigger receiver set later sees overlaps
    // that already lasted as staying, not as entering.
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
// Where a point of a mesh shape's triangle lies on it: point = (1 - u - v) · p0 + u · p1 + v · p2.
void SetTriangleCoordinates(const Shape& shape, uint32_t triangle, const btVector3& worldPoint, RaycastHit& hit)
{
    const TriangleMesh* mesh = shape.GetTriangleMesh();
    // For a shape without a triangle mesh, or an index past its triangles, u and v keep their
    // zeros.
    if (mesh == nullptr || triangle >= mesh->GetTriangleCount())
        return;
    const TriangleMesh::Native& data = mesh->GetNative();
    // The mesh's vertices are in the shape's own space, so the hit point is brought there first.
    const btVector3 local = ToBt(shape.GetGlobalPose()).invXform(worldPoint);
    btVector3 corners[3];
    for (int i = 0; i < 3; ++i)
    {
        const size_t vertex = size_t(data.indices[3 * size_t(triangle) + size_t(i)]) * 3;
        corners[i] = btVector3(data.vertices[vertex], data.vertices[vertex + 1], data.vertices[vertex + 2]);
    }
    const btVector3 e1 = corners[1] - corners[0];
    const btVector3 e2 = corners[2] - corners[0];
    const btVector3 d = local - corners[0];
    const btScalar d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2);
    // Solves d = u · e1 + v · e2 by dot products. With corners (0,0,0), (2,0,0), (0,4,0) and the
    // point (0.5,1,0), d11 is 4, d12 is 0, d22 is 16 and the denominator 64, which gives u = 16/64
    // = 0.25 and v = 16/64 = 0.25.
    const btScalar denominator = d11 * d22 - d12 * d12;
    // A triangle without area has no such coordinates; u and v stay zero.
    if (std::fabs(denominator) < SIMD_EPSILON)
        return;
    hit.u = float((d22 * d.dot(e1) - d12 * d.dot(e2)) / denominator);
    hit.v = float((d11 * d.dot(e2) - d12 * d.dot(e1)) / denominator);
}

// Gathers ray hits in one of two ways: with all set, every accepted hit; without it, only the
// nearest one so far. A refused shape does not shorten the ray, so those behind it are still
// found.
class RayCollector : public btCollisionWorld::RayResultCallback
{
public:
    RayCollector(const Ray& ray, float distance, ShapesType types, uint32_t groupMask, bool all)
        : m_From(ToBt(ray.origin)), m_To(ToBt(ray.origin) + ToBt(ray.direction) * distance), m_Length(distance),
          m_Types(types), m_GroupMask(groupMask), m_All(all)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        if (IsClothObject(static_cast<btCollisionObject*>(proxy->m_clientObject)))
            return false;
        const auto* actor = static_cast<const Actor*>(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
        // The static and dynamic bits are tested against the kind of actor; a kinematic actor
        // counts as dynamic.
        return (m_Types & (actor->IsDynamic() ? kDynamicShapes : kStaticShapes)) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const int part = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_shapePart : -1;
        const int child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : 0;
        Shape* shape =
            ChildShapeAt(*result.m_collisionObject, part, child, m_From.lerp(m_To, result.m_hitFraction));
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
        hit.distance = result.m_hitFraction * m_Length;
        // Only for a mesh is the index a triangle; with part -1 it is the number of a compound's
        // child and must not be handed out as a face.
        hit.faceIndex = part >= 0 ? uint32_t(child) : 0;
        if (part >= 0 && shape->GetType() == kShapeTriangleMesh)
            SetTriangleCoordinates(*shape, hit.faceIndex, m_From.lerp(m_To, result.m_hitFraction), hit);
        m_collisionObject = result.m_collisionObject;
        if (m_All)
        {
            // The old fraction is returned so that Bullet goes on along the whole ray instead of
            // stopping at this hit.
            hits.push_back(hit);
            return m_closestHitFraction;
        }
        m_closestHitFraction = result.m_hitFraction;
        // The ray now ends here, so later hits can only be nearer and take this one's place.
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

bool IsValidRay(const Ray& ray, float distance)
{
    const float length = std::sqrt(ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y +
                                   ray.direction.z * ray.direction.z);
    // The direction has to be of unit length within 0.001, because hit distances are computed as
    // fraction x length. An infinite distance passes here and is cut to kLongestRay by the caller.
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
    RefreshMovedBounds();
    RayCollector collector(ray, std::min(maximumDistance, kLongestRay), types, groupMask, all);
    m_Native->world.rayTest(collector.m_From, collector.m_To, collector);
    // Bullet finds hits in no order of distance, so they are sorted; hits at the same distance
    // keep the order in which they were found.
    std::stable_sort(collector.hits.begin(), collector.hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return std::move(collector.hits);
}

Shape* Scene::RaycastClosestShape(const Ray& ray, ShapesType types, RaycastHit& hit, uint32_t groupMask,
                                  float maximumDistance) const
{
    const std::vector<RaycastHit> hits = CollectRayHits(ray, types, groupMask, maximumDistance, false);
    // Without a hit, or with a ray that is not valid, the caller's hit is left as it was.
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
        // Counted before the receiver is asked, so the hit at which it stops is part of the
        // answer.
        ++reported;
        if (!report.OnHit(hit))
            break;
    }
    return reported;
}

int Scene::OverlapAABBShapes(const Bounds& box, ShapesType types, int capacity, Shape** shapes,
                             uint32_t groupMask) const
{
    // The box is compared with bounds asked from the shapes themselves and not from the
    // broadphase, so closing the gaps is enough here.
    CloseGaps();
    int count = 0;
    for (const auto& actor : m_Actors)
    {
        if ((types & (actor->IsDynamic() ? kDynamicShapes : kStaticShapes)) == 0)
            continue;
        for (const auto& shape : actor->m_Shapes)
        {
            // Tested before each write, so the array gets at most capacity entries; a result equal
            // to capacity may mean that more shapes overlap.
            if (count >= capacity)
                return count;
            if ((groupMask & (1u << (shape->GetGroup() & 31u))) == 0)
                continue;
            const Bounds bounds = shape->GetWorldBounds();
            // Two boxes overlap when they do so on all three axes; boxes that merely touch count
            // as well. The bounds are compared, not the exact shapes, so a sphere can be listed
            // when only the corner of its box is inside.
            if (bounds.minimum.x <= box.maximum.x && bounds.maximum.x >= box.minimum.x && bounds.minimum.y <= box.maximum.y &&
                bounds.maximum.y >= box.minimum.y && bounds.minimum.z <= box.maximum.z && bounds.maximum.z >= box.minimum.z)
                shapes[count++] = shape.get();
        }
    }
    return count;
}
}
