#pragma once

// Joints between two actors of a scene, or between an actor and the world: a revolute joint (one free
// rotation with limits, motor and spring), a distance joint (the anchors kept within a distance range,
// pulled by a spring) and a six-degree-of-freedom joint (each motion locked, limited or free). A joint's
// frame in each actor is given by an anchor, an axis and a normal in that actor's space (world space
// for the world). A joint breaks when its force or torque passes its maximum: the scene then reports it
// to its joint-break receiver and releases it. A joint whose actor is released is left unbound (it names
// that actor no more) until its owner releases it.

#include "Platform/Physics/PhysicsTypes.h"

#include <cfloat>
#include <cstdint>
#include <memory>

namespace physics
{
class Actor;
class Scene;

enum JointType
{
    kJointRevolute,
    kJointDistance,
    kJointD6,
};

enum JointState
{
    kJointUnbound = 0,
    kJointSimulating = 1,
    kJointBroken = 2,
};

enum JointFlag : uint32_t
{
    // The two jointed actors collide with each other.
    kJointCollisionEnabled = 1,
    kJointVisualization = 2,
};

// The part every kind shares. Slot 1's actor null binds the joint to the world.
struct JointDesc
{
    virtual ~JointDesc() = default;
    JointType type;
    Actor* actors[2] = {nullptr, nullptr};
    Vec3 localNormal[2] = {Vec3{0, 1, 0}, Vec3{0, 1, 0}};
    Vec3 localAxis[2] = {Vec3{0, 0, 1}, Vec3{0, 0, 1}};
    Vec3 localAnchor[2];
    float maxForce = FLT_MAX;   // N
    float maxTorque = FLT_MAX;  // N·m
    void* userData = nullptr;
    uint32_t jointFlags = kJointVisualization;
    float solverExtrapolationFactor = 1.0f;

protected:
    explicit JointDesc(JointType kind) : type(kind) {}
};

struct JointLimitDesc
{
    float value = 0.0f;        // radians (metres for linear limits)
    float restitution = 0.0f;
    float hardness = 1.0f;
};

struct JointLimitPairDesc
{
    JointLimitDesc low;
    JointLimitDesc high;
};

struct MotorDesc
{
    float velocityTarget = FLT_MAX;  // rad/s
    float maxForce = 0.0f;
    bool freeSpin = false;
};

enum RevoluteJointFlag : uint32_t
{
    kRevoluteLimitEnabled = 1,
    kRevoluteMotorEnabled = 2,
    kRevoluteSpringEnabled = 4,
};

// The joint turns about the axis; the normal marks the angle 0.
struct RevoluteJointDesc : JointDesc
{
    RevoluteJointDesc() : JointDesc(kJointRevolute) {}
    JointLimitPairDesc limit;
    MotorDesc motor;
    SpringDesc spring;
    float projectionDistance = 1.0f;
    float projectionAngle = 0.0872f;
    uint32_t flags = 0;
    int projectionMode = 0;
};

enum DistanceJointFlag : uint32_t
{
    kDistanceMaxEnabled = 1,
    kDistanceMinEnabled = 2,
    kDistanceSpringEnabled = 4,
};

struct DistanceJointDesc : JointDesc
{
    DistanceJointDesc() : JointDesc(kJointDistance) {}
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    SpringDesc spring;
    uint32_t flags = 0;
};

enum D6Motion : int32_t
{
    kD6MotionLocked = 0,
    kD6MotionLimited = 1,
    kD6MotionFree = 2,
};

struct D6LimitDesc
{
    float value = 0.0f;  // metres for the linear limit, radians for the angular ones
    float restitution = 0.0f;
    float spring = 0.0f;
    float damping = 0.0f;
};

enum D6DriveType : uint32_t
{
    kD6DrivePosition = 1,
    kD6DriveVelocity = 2,
};

// Pulls a motion toward the drive's position target (spring and damping) and/or its velocity target,
// with at most forceLimit.
struct D6DriveDesc
{
    uint32_t driveType = 0;
    float spring = 0.0f;
    float damping = 0.0f;
    float forceLimit = FLT_MAX;
};

enum D6JointFlag : uint32_t
{
    // The slerp drive turns the whole rotation instead of the swing and twist drives.
    kD6SlerpDrive = 1,
};

// Motions along and about the frame's axes: x along the axis, y along the normal, z along their cross
// product; twist about the axis, swing 1 about the normal, swing 2 about the third axis.
struct D6JointDesc : JointDesc
{
    D6JointDesc() : JointDesc(kJointD6) {}
    D6Motion xMotion = kD6MotionFree, yMotion = kD6MotionFree, zMotion = kD6MotionFree;
    D6Motion swing1Motion = kD6MotionFree, swing2Motion = kD6MotionFree, twistMotion = kD6MotionFree;
    D6LimitDesc linearLimit;  // the distance each limited linear motion may go either way
    D6LimitDesc swing1Limit;
    D6LimitDesc swing2Limit;
    D6LimitDesc twistLimitLow;
    D6LimitDesc twistLimitHigh;
    D6DriveDesc xDrive, yDrive, zDrive, swingDrive, twistDrive, slerpDrive;
    Vec3 drivePosition;
    Quat driveOrientation;
    Vec3 driveLinearVelocity;
    Vec3 driveAngularVelocity;
    float gearRatio = 1.0f;
    int projectionMode = 0;
    float projectionDistance = 0.1f;
    float projectionAngle = 0.0872f;
    uint32_t flags = 0;
};

// Told of a joint that broke in a step, inside FetchResults, with the impulse that broke it. Answering
// true lets the scene release the joint at once (the receiver must then forget it); false keeps it,
// broken, until the engine releases it.
class JointBreakReport
{
public:
    virtual ~JointBreakReport() = default;
    virtual bool OnJointBreak(float breakingImpulse, class Joint& joint) = 0;
};

class Joint
{
public:
    Scene& GetScene() const { return *m_Scene; }
    JointType GetType() const { return m_Desc->type; }
    JointState GetState() const { return m_State; }
    void* userData = nullptr;

    // Reads the joint's description back into one of its kind (false for another kind).
    bool SaveToDesc(JointDesc& desc) const;
    // Rebuilds the joint from a description of its kind; false, with the joint unchanged, for another
    // kind, other actors (a joint cannot change them) or an invalid description.
    bool LoadFromDesc(const JointDesc& desc);
    // The orientation a six-degree joint's rotation drives pull toward (ignored by other kinds).
    void SetDriveOrientation(const Quat& orientation);

private:
    friend class Scene;
    friend struct std::default_delete<Joint>;
    struct Native;
    Joint(Scene& scene, const JointDesc& desc);
    // Places the solver's constraint for the current description.
    void Build();
    void Unbuild();
    bool UsesActor(const Actor& actor) const { return m_Desc->actors[0] == &actor || m_Desc->actors[1] == &actor; }
    // The actor goes: the joint leaves the solver, unbound, and its description no longer names it.
    void Detach(const Actor& actor);
    // Before a substep of dt seconds: the impulse that breaks the joint is maxForce × dt.
    void PrepareSubstep(float dt);
    // After it: true when the joint broke (its constraint is then out of the solver).
    bool CheckBreak(float dt);
    float GetBreakingImpulse() const;

    Scene* m_Scene;
    std::unique_ptr<JointDesc> m_Desc;
    JointState m_State = kJointUnbound;
    std::unique_ptr<Native> m_Native;
    ~Joint();
};

// Whether the description can make a joint: finite frames, non-null actor 0 in the scene, a different
// actor 1 (or the world), and the kind's own values in range.
bool IsValidJointDesc(const Scene& scene, const JointDesc& desc);
}
