/*
 * Turns joint descriptions into Bullet constraints and breaks them when they carry too much load.
 * A Joint keeps its own copy of the description, and Build makes the constraint from it: a custom
 * distance row, or a six-axis constraint for revolute and D6 joints, in which axes 0 to 2 are
 * linear, 3 is the twist about the joint's x axis, and 4 and 5 are the swings. New limits or
 * drives reach the solver through another Build. PrepareSubstep must run before the world steps
 * and CheckBreak after it, since they share the feedback the solver fills in between.
 */
#include "Platform/Physics/Joint.h"

#include "Platform/Physics/PhysicsNative.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

namespace physics
{
namespace
{
    inline constexpr float kJointPi = 3.14159265358979f;

    bool IsFiniteJointVector(const Vec3& v) { return IsValid(v); }

    // The joint frame in one actor's space: x along the axis, y along the normal made perpendicular to
    // it, z their cross product; the origin at the anchor.
    btTransform JointFrame(const Vec3& anchor, const Vec3& axis, const Vec3& normal)
    {
        btVector3 x = ToBt(axis);
        // A zero axis falls back to x, so the frame is a proper rotation for a missing axis too.
        x = x.length2() > 1e-10f ? x.normalized() : btVector3(1, 0, 0);
        btVector3 y = ToBt(normal);
        // Removes the part of the normal that lies along the axis: with the axis (1, 0, 0), the
        // normal (1, 1, 0) becomes (0, 1, 0).
        y -= x * x.dot(y);
        // The normal was zero or parallel to the axis, so Bullet picks a perpendicular. The
        // joint's zero angle is then Bullet's choice as well.
        if (y.length2() < 1e-10f)
        {
            btVector3 z;
            btPlaneSpace1(x, y, z);
        }
        y.normalize();
        const btVector3 z = x.cross(y);
        // The matrix takes its values row by row, so this order puts the axes into its columns,
        // and the transform leads from joint space to actor space.
        btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
        return btTransform(basis, ToBt(anchor));
    }

    // The body a slot binds (the fixed body for the world or a static actor) and the frame in that body.
    struct JointSide
    {
        // Borrowed from the scene or from Bullet's shared fixed body, not owned.
        btRigidBody* body;
        btTransform frame;
    };

    // Keeps the anchors within [minimum, maximum] apart along the line between them, hard or, with the
    // spring on, through a soft row whose stiffness and damping are the spring's.
    class DistanceConstraint final : public btTypedConstraint
    {
    public:
        // The description is copied, so a later change to the joint's own copy has no effect until
        // Build makes a new constraint.
        DistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB, const DistanceJointDesc& desc)
            : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b), m_PivotA(pivotA), m_PivotB(pivotB), m_Desc(desc)
        {
        }

        // Tells Bullet how many rows the solver needs. With both limits enabled at 1 and 3, a
        // distance of 2 needs none and the anchors move freely, while 3.5 needs one.
        void getInfo1(btConstraintInfo1* info) override
        {
            const float distance = CurrentDistance();
            const bool tooFar = (m_Desc.flags & kDistanceMaxEnabled) != 0 && distance > m_Desc.maxDistance;
            // Anchors that coincide have no line between them and so no direction to push along.
            const bool tooNear = (m_Desc.flags & kDistanceMinEnabled) != 0 && distance < m_Desc.minDistance && distance > 1e-6f;
            info->m_numConstraintRows = tooFar || tooNear ? 1 : 0;
            info->nub = 5;
        }

        void getInfo2(btConstraintInfo2* info) override
        {
            const btVector3 worldA = m_rbA.getCenterOfMassTransform() * m_PivotA;
            const btVector3 worldB = m_rbB.getCenterOfMassTransform() * m_PivotB;
            // The line points from B to A, so a positive relative speed along it moves the anchors
            // apart. The signs of the error and of the impulse limits below depend on this.
            btVector3 line = worldA - worldB;
            const float distance = line.length();
            if (distance <= 1e-6f)
                return;
            line /= distance;
            // The arms run from the centres of mass to the anchors; their cross products with the
            // line let a spinning body count with the speed of its anchor.
            const btVector3 armA = worldA - m_rbA.getCenterOfMassPosition();
            const btVector3 armB = worldB - m_rbB.getCenterOfMassPosition();
            for (int i = 0; i < 3; ++i)
            {
                info->m_J1linearAxis[i] = line[i];
                info->m_J1angularAxis[i] = armA.cross(line)[i];
                if (info->m_J2linearAxis != nullptr)
                    info->m_J2linearAxis[i] = -line[i];
                info->m_J2angularAxis[i] = -armB.cross(line)[i];
            }
            // The same test as in getInfo1, which asked for a row, so a distance that is not too
            // far here is too near.
            const bool tooFar = distance > m_Desc.maxDistance && (m_Desc.flags & kDistanceMaxEnabled) != 0;
            const float target = tooFar ? m_Desc.maxDistance : m_Desc.minDistance;
            const float error = distance - target;
            float erp = info->erp;
            if ((m_Desc.flags & kDistanceSpringEnabled) != 0 && m_Desc.spring.spring > 0)
            {
                // The spring row: erp and cfm from stiffness k and damping c over the step h.
                const float h = 1.0f / info->fps;
                const float k = m_Desc.spring.spring;
                const float c = std::max(0.0f, m_Desc.spring.damper);
                // With h = 1/60, k = 600 and c = 30, h * k is 10 and erp is 10 / 40 = 0.25, so a
                // quarter of the error is corrected in a step. Without damping erp is 1. The check
                // that the stiffness is above 0 keeps the divisor from being zero.
                erp = h * k / (h * k + c);
                info->cfm[0] = 1.0f / (h * k + c) * info->fps;
            }
            // With a maximum of 2, a distance of 2.1, 60 steps per second and an erp of 0.2, the
            // target speed is -0.2 * 60 * 0.1 = -1.2, which draws the anchors together.
            info->m_constraintError[0] = -erp * info->fps * error;
            // The row works one way: beyond the maximum it can only pull, below the minimum only
            // push. With both signs allowed it would act as a rigid rod while active.
            info->m_lowerLimit[0] = tooFar ? -SIMD_INFINITY : 0.0f;
            info->m_upperLimit[0] = tooFar ? 0.0f : SIMD_INFINITY;
        }

        // The base class declares these two pure, so they must exist; parameters set on this
        // constraint are ignored.
        void setParam(int, btScalar, int) override {}
        btScalar getParam(int, int) const override { return 0; }

    private:
        float CurrentDistance() const
        {
            return ((m_rbA.getCenterOfMassTransform() * m_PivotA) - (m_rbB.getCenterOfMassTransform() * m_PivotB)).length();
        }

        btVector3 m_PivotA;
        btVector3 m_PivotB;
        DistanceJointDesc m_Desc;
    };

    // Angular range of the twist axis: Bullet's angle there runs within ±π, so a wider range is free.
    void SetTwistRange(btGeneric6DofSpring2Constraint& constraint, int axis, float low, float high)
    {
        // Bullet treats an axis whose low limit is above its high one as free, hence 1 and -1. A
        // range of -4 to 4 spans 8, more than 2π, and is free; -4 to 1 spans 5 and is cut to -π to
        // 1.
        if (high - low >= 2.0f * kJointPi)
            constraint.setLimit(axis, 1.0f, -1.0f);
        else
            constraint.setLimit(axis, std::max(low, -kJointPi), std::min(high, kJointPi));
    }

    void SetMotion(btGeneric6DofSpring2Constraint& constraint, int axis, D6Motion motion, float low, float high)
    {
        // Equal limits hold the axis at that value. low and high are read only for a limited axis.
        if (motion == kD6MotionLocked)
            constraint.setLimit(axis, 0.0f, 0.0f);
        else if (motion == kD6MotionLimited)
            constraint.setLimit(axis, low, high);
        else
            constraint.setLimit(axis, 1.0f, -1.0f);
    }

    // The drive orientation as the x, y, z angles of the constraint's rotation order.
    btVector3 DriveAngles(const Quat& orientation)
    {
        btQuaternion q = ToBt(orientation);
        // A zero quaternion cannot be normalised and counts as no rotation.
        if (q.length2() < 1e-10f)
            return btVector3(0, 0, 0);
        q.normalize();
        btScalar x, y, z;
        // Bullet fills the arguments in the order z, y, x; the result is put back as x, y, z to
        // match the constraint's axes 3, 4 and 5.
        btMatrix3x3(q).getEulerZYX(z, y, x);
        return btVector3(x, y, z);
    }

    // Copies the complete derived description, since copying it as a JointDesc would cut off the
    // fields of its kind. The object must really be of the class its type names. Another type
    // gives null, and IsValidJointDesc refuses such types.
    std::unique_ptr<JointDesc> CopyJointDesc(const JointDesc& desc)
    {
        switch (desc.type)
        {
        case kJointRevolute: return std::make_unique<RevoluteJointDesc>(static_cast<const RevoluteJointDesc&>(desc));
        case kJointDistance: return std::make_unique<DistanceJointDesc>(static_cast<const DistanceJointDesc&>(desc));
        case kJointD6: return std::make_unique<D6JointDesc>(static_cast<const D6JointDesc&>(desc));
        }
        return nullptr;
    }
}

struct Joint::Native
{
    std::unique_ptr<btTypedConstraint> constraint;
    btJointFeedback feedback;
    // Stays 0 until the joint breaks; CheckBreak writes it.
    float breakingImpulse = 0.0f;
    // Each side's anchor in its solver body's frame.
    btVector3 anchorInBody[2];
};

// The type is checked first because the casts further down rely on it.
bool IsValidJointDesc(const Scene& scene, const JointDesc& desc)
{
    if (desc.type != kJointRevolute && desc.type != kJointDistance && desc.type != kJointD6)
        return false;
    Actor* a = desc.actors[0];
    Actor* b = desc.actors[1];
    // A null slot stands for the world, so one is allowed. Two nulls, or the same actor twice,
    // would leave nothing to join.
    if (a == b || (a == nullptr && b == nullptr))
        return false;
    bool dynamic = false;
    for (Actor* actor : desc.actors)
    {
        if (actor == nullptr)
            continue;
        if (&actor->GetScene() != &scene)
            return false;
        dynamic = dynamic || actor->IsDynamic();
    }
    // Without a dynamic side, Build would bind the fixed body to itself and the solver would have
    // nothing to move.
    if (!dynamic)
        return false;
    for (int i = 0; i < 2; ++i)
        if (!IsFiniteJointVector(desc.localAnchor[i]) || !IsFiniteJointVector(desc.localAxis[i]) || !IsFiniteJointVector(desc.localNormal[i]))
            return false;
    // Break limits are compared, so NaN cannot stand; any other value (0 or negative breaks at once) can.
    if (std::isnan(desc.maxForce) || std::isnan(desc.maxTorque))
        return false;
    if (desc.type == kJointRevolute)
    {
        const auto& r = static_cast<const RevoluteJointDesc&>(desc);
        return IsValid(r.limit.low.value) && IsValid(r.limit.high.value) && r.limit.low.value <= r.limit.high.value &&
               !std::isnan(r.motor.velocityTarget) && IsValid(r.motor.maxForce) && IsValid(r.spring.spring) && IsValid(r.spring.damper) &&
               IsValid(r.spring.targetValue);
    }
    if (desc.type == kJointDistance)
    {
        const auto& d = static_cast<const DistanceJointDesc&>(desc);
        return IsValid(d.minDistance) && IsValid(d.maxDistance) && d.minDistance >= 0 && d.maxDistance >= 0 && IsValid(d.spring.spring) &&
               IsValid(d.spring.damper);
    }
    const auto& d6 = static_cast<const D6JointDesc&>(desc);
    for (D6Motion motion : {d6.xMotion, d6.yMotion, d6.zMotion, d6.swing1Motion, d6.swing2Motion, d6.twistMotion})
        if (motion < kD6MotionLocked || motion > kD6MotionFree)
            return false;
    // A force limit may be infinite, since Build caps it, but not NaN.
    for (const D6DriveDesc* drive : {&d6.xDrive, &d6.yDrive, &d6.zDrive, &d6.swingDrive, &d6.twistDrive, &d6.slerpDrive})
        if (!IsValid(drive->spring) || !IsValid(drive->damping) || std::isnan(drive->forceLimit))
            return false;
    return IsValid(d6.linearLimit.value) && IsValid(d6.swing1Limit.value) && IsValid(d6.swing2Limit.value) && IsValid(d6.twistLimitLow.value) &&
           IsValid(d6.twistLimitHigh.value) && IsValid(d6.drivePosition) && IsValid(d6.driveLinearVelocity) && IsValid(d6.driveAngularVelocity) &&
           IsValid(d6.driveOrientation.x) && IsValid(d6.driveOrientation.y) && IsValid(d6.driveOrientation.z) && IsValid(d6.driveOrientation.w);
}

// Only copies the description; no constraint exists until Build runs.
Joint::Joint(Scene& scene, const JointDesc& desc) : m_Scene(&scene), m_Desc(CopyJointDesc(desc)), m_Native(std::make_unique<Native>()) {}

Joint::~Joint() { Unbuild(); }

// The world holds a plain pointer to the constraint, so it must be taken out there before it is
// freed. Without a constraint nothing happens, and m_State is left for the caller to set.
void Joint::Unbuild()
{
    if (m_Native->constraint != nullptr)
    {
        m_Scene->m_Native->world.removeConstraint(m_Native->constraint.get());
        m_Native->constraint.reset();
    }
}

void Joint::Build()
{
    // Removes the previous constraint first; otherwise the world would keep a pointer to one that
    // is freed further down.
    Unbuild();
    const JointDesc& desc = *m_Desc;
    const btTransform frameA = JointFrame(desc.localAnchor[0], desc.localAxis[0], desc.localNormal[0]);
    const btTransform frameB = JointFrame(desc.localAnchor[1], desc.localAxis[1], desc.localNormal[1]);
    // For the world, the frame is already in world space. An actor without a dynamic body is
    // replaced by the fixed body, with its pose read once here, so the joint notices a later move
    // of that actor only at the next Build.
    auto sideOf = [](Actor* actor, const btTransform& frameInActor) -> JointSide {
        if (actor == nullptr)
            return {&btTypedConstraint::getFixedBody(), frameInActor};
        Actor::Native& native = *actor->m_Native;
        btRigidBody* body = actor->IsDynamic() ? native.Body() : nullptr;
        if (body == nullptr)
            return {&btTypedConstraint::getFixedBody(), ToBt(actor->GetGlobalPose()) * frameInActor};
        // The solver's body sits at the centre of mass.
        return {body, btTransform(btQuaternion::getIdentity(), -native.centerOfMass) * frameInActor};
    };
    const JointSide a = sideOf(desc.actors[0], frameA);
    const JointSide b = sideOf(desc.actors[1], frameB);
    // CheckBreak needs the anchors in this frame. With the centre of mass at (0, 1, 0) and the
    // anchor at (0, 1.5, 0) in the actor, the origin kept is (0, 0.5, 0).
    m_Native->anchorInBody[0] = a.frame.getOrigin();
    m_Native->anchorInBody[1] = b.frame.getOrigin();
    std::unique_ptr<btTypedConstraint> constraint;
    if (desc.type == kJointDistance)
        constraint = std::make_unique<DistanceConstraint>(*a.body, *b.body, a.frame.getOrigin(), b.frame.getOrigin(),
                                                          static_cast<const DistanceJointDesc&>(desc));
    else
    {
        auto six = std::make_unique<btGeneric6DofSpring2Constraint>(*a.body, *b.body, a.frame, b.frame);
        // A revolute joint keeps these locks on the linear axes; a D6 joint replaces them below
        // with its own motions.
        for (int axis = 0; axis < 3; ++axis)
            six->setLimit(axis, 0.0f, 0.0f);
        // Limits and locks hold firmly: most of a violation is corrected in the next substep.
        for (int axis = 0; axis < 6; ++axis)
            six->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, axis);
        if (desc.type == kJointRevolute)
        {
            const auto& r = static_cast<const RevoluteJointDesc&>(desc);
            // Locking both swings leaves the twist as the one free axis, which makes the
            // constraint a hinge.
            six->setLimit(4, 0.0f, 0.0f);
            six->setLimit(5, 0.0f, 0.0f);
            if ((r.flags & kRevoluteLimitEnabled) != 0)
            {
                SetTwistRange(*six, 3, r.limit.low.value, r.limit.high.value);
                // The axis has one bounce value for both ends, so the larger restitution counts:
                // 0.2 and 0.5 give 0.5.
                six->setBounce(3, std::clamp(std::max(r.limit.low.restitution, r.limit.high.restitution), 0.0f, 1.0f));
            }
            else
                six->setLimit(3, 1.0f, -1.0f);
            if ((r.flags & kRevoluteMotorEnabled) != 0)
            {
                six->enableMotor(3, true);
                six->setTargetVelocity(3, r.motor.velocityTarget);
                six->setMaxMotorForce(3, r.motor.maxForce);
            }
            // Limit, motor and spring have separate flags and may act on the twist axis together.
            if ((r.flags & kRevoluteSpringEnabled) != 0)
            {
                six->enableSpring(3, true);
                six->setStiffness(3, r.spring.spring);
                six->setDamping(3, r.spring.damper);
                six->setEquilibriumPoint(3, r.spring.targetValue);
            }
        }
        else
        {
            const auto& d = static_cast<const D6JointDesc&>(desc);
            const float l = d.linearLimit.value;
            // A linear limit of 0.5 lets a limited axis run from -0.5 to 0.5. The swings are
            // symmetric in the same way; only the twist has separate ends.
            SetMotion(*six, 0, d.xMotion, -l, l);
            SetMotion(*six, 1, d.yMotion, -l, l);
            SetMotion(*six, 2, d.zMotion, -l, l);
            SetMotion(*six, 3, d.twistMotion, d.twistLimitLow.value, d.twistLimitHigh.value);
            SetMotion(*six, 4, d.swing1Motion, -d.swing1Limit.value, d.swing1Limit.value);
            SetMotion(*six, 5, d.swing2Motion, -d.swing2Limit.value, d.swing2Limit.value);
            // Drives: a position drive is a spring toward the target, a velocity drive a motor.
            const bool slerp = (d.flags & kD6SlerpDrive) != 0;
            const btVector3 angles = DriveAngles(d.driveOrientation);
            // With kD6SlerpDrive one drive serves the three angular axes. Without it the twist has
            // its own drive and the two swings share one. The arrays follow the constraint's axis
            // order, so the loop can use one index for all of them.
            const D6DriveDesc* drives[6] = {&d.xDrive, &d.yDrive, &d.zDrive, slerp ? &d.slerpDrive : &d.twistDrive,
                                            slerp ? &d.slerpDrive : &d.swingDrive, slerp ? &d.slerpDrive : &d.swingDrive};
            const float positions[6] = {d.drivePosition.x, d.drivePosition.y, d.drivePosition.z, angles.x(), angles.y(), angles.z()};
            const float velocities[6] = {d.driveLinearVelocity.x, d.driveLinearVelocity.y, d.driveLinearVelocity.z,
                                         d.driveAngularVelocity.x, d.driveAngularVelocity.y, d.driveAngularVelocity.z};
            for (int axis = 0; axis < 6; ++axis)
            {
                const D6DriveDesc& drive = *drives[axis];
                // The two drive bits are tested separately, so one axis can have both a spring and
                // a motor.
                if ((drive.driveType & kD6DrivePosition) != 0)
                {
                    six->enableSpring(axis, true);
                    six->setStiffness(axis, drive.spring);
                    six->setDamping(axis, drive.damping);
                    six->setEquilibriumPoint(axis, positions[axis]);
                }
                if ((drive.driveType & kD6DriveVelocity) != 0)
                {
                    six->enableMotor(axis, true);
                    six->setTargetVelocity(axis, velocities[axis]);
                    // The cap gives the solver a finite number when the force limit is infinite.
                    six->setMaxMotorForce(axis, std::min(drive.forceLimit, 1.0e30f));
                }
            }
        }
        constraint = std::move(six);
    }
    constraint->setUserConstraintPtr(this);
    // Bullet keeps this address and writes the loads of each step there, so the feedback lives in
    // m_Native, beside the constraint that uses it.
    constraint->setJointFeedback(&m_Native->feedback);
    constraint->enableFeedback(true);
    m_Native->constraint = std::move(constraint);
    // Bullet's second argument switches collisions between the two bodies off, so it is true when
    // kJointCollisionEnabled is absent.
    m_Scene->m_Native->world.addConstraint(m_Native->constraint.get(), (desc.jointFlags & kJointCollisionEnabled) == 0);
    // A sleeping body would not respond to the new constraint until something else woke it.
    for (Actor* actor : desc.actors)
        if (actor != nullptr && actor->IsDynamic())
            actor->m_Native->Body()->activate(true);
    m_State = kJointSimulating;
}

// The caller passes an object of the matching derived class with its type already set. On a
// mismatch nothing is written, because the cast would be wrong.
bool Joint::SaveToDesc(JointDesc& desc) const
{
    if (desc.type != m_Desc->type)
        return false;
    switch (desc.type)
    {
    case kJointRevolute: static_cast<RevoluteJointDesc&>(desc) = static_cast<const RevoluteJointDesc&>(*m_Desc); break;
    case kJointDistance: static_cast<DistanceJointDesc&>(desc) = static_cast<const DistanceJointDesc&>(*m_Desc); break;
    case kJointD6: static_cast<D6JointDesc&>(desc) = static_cast<const D6JointDesc&>(*m_Desc); break;
    }
    return true;
}

bool Joint::LoadFromDesc(const JointDesc& desc)
{
    // A loaded description may change limits, drives and frames, but not the kind of joint or its
    // actors. A refusal leaves the joint as it was.
    if (desc.type != m_Desc->type || desc.actors[0] != m_Desc->actors[0] || desc.actors[1] != m_Desc->actors[1] ||
        !IsValidJointDesc(*m_Scene, desc))
        return false;
    m_Desc = CopyJointDesc(desc);
    userData = m_Desc->userData;
    // A broken joint takes over the new description but stays broken.
    if (m_State != kJointBroken)
        Build();
    return true;
}

// Does nothing for other joint types or values that are not finite. The target angles are worked
// out in Build, so a simulating joint is rebuilt; in other states the value is only stored.
void Joint::SetDriveOrientation(const Quat& orientation)
{
    if (m_Desc->type != kJointD6 || !IsValid(orientation.x) || !IsValid(orientation.y) || !IsValid(orientation.z) || !IsValid(orientation.w))
        return;
    static_cast<D6JointDesc&>(*m_Desc).driveOrientation = orientation;
    if (m_State == kJointSimulating)
        Build();
}

// Removes the constraint before the slot is cleared, so the solver no longer refers to the actor's
// body. The other slot keeps its actor.
void Joint::Detach(const Actor& actor)
{
    Unbuild();
    for (Actor*& slot : m_Desc->actors)
        if (slot == &actor)
            slot = nullptr;
    // Broken is a final state here and is not overwritten by unbound.
    if (m_State != kJointBroken)
        m_State = kJointUnbound;
}

void Joint::PrepareSubstep(float dt)
{
    if (m_Native->constraint == nullptr)
        return;
    // Bullet compares impulses, so the force limit is multiplied by the substep: 600 over 1/60 s
    // gives 10. An infinite limit is replaced by Bullet's own infinity.
    const float threshold = m_Desc->maxForce * dt;
    m_Native->constraint->setBreakingImpulseThreshold(std::isfinite(threshold) ? threshold : SIMD_INFINITY);
    // Cleared so that CheckBreak sees only the load of the coming substep.
    m_Native->feedback = btJointFeedback();
}

// Must get the same dt as PrepareSubstep, because the recorded impulse is the load multiplied by
// it. Answers true once, for the substep in which the joint breaks; after that there is no
// constraint and the answer is false.
bool Joint::CheckBreak(float dt)
{
    btTypedConstraint* constraint = m_Native->constraint.get();
    if (constraint == nullptr)
        return false;
    // The feedback of the substep: force and torque on one jointed body about its centre of mass (body B
    // when A is the world). The joint's torque is taken about its anchor on that body.
    const bool onA = &constraint->getRigidBodyA() != &btTypedConstraint::getFixedBody();
    const btRigidBody& body = onA ? constraint->getRigidBodyA() : constraint->getRigidBodyB();
    const btJointFeedback& feedback = m_Native->feedback;
    const btVector3 force = onA ? feedback.m_appliedForceBodyA : feedback.m_appliedForceBodyB;
    const btVector3 torqueAboutCentre = onA ? feedback.m_appliedTorqueBodyA : feedback.m_appliedTorqueBodyB;
    const btVector3 anchor = body.getCenterOfMassTransform() * m_Native->anchorInBody[onA ? 0 : 1];
    // Moves the torque from the centre of mass to the anchor. A force (0, 10, 0) on an anchor at
    // (1, 0, 0) from the centre gives a torque of (0, 0, 10) there; subtracting the cross product
    // leaves 0, so a pure pull does not count as torque.
    const btVector3 torque = torqueAboutCentre - (anchor - body.getCenterOfMassPosition()).cross(force);
    bool broke = false;
    // Bullet disables a constraint whose impulse reaches the threshold set in PrepareSubstep, so
    // this is the force limit. It is tested first and decides the recorded impulse if the torque
    // is too high as well.
    if (!constraint->isEnabled())
    {
        m_Native->breakingImpulse = force.length() * dt;
        broke = true;
    }
    else if (torque.length() > m_Desc->maxTorque)
    {
        m_Native->breakingImpulse = torque.length() * dt;
        broke = true;
    }
    m_Native->feedback = btJointFeedback();
    if (broke)
    {
        // Frees the constraint, so the readings from it and its bodies must be finished by now.
        Unbuild();
        m_State = kJointBroken;
    }
    return broke;
}

float Joint::GetBreakingImpulse() const { return m_Native->breakingImpulse; }
}
