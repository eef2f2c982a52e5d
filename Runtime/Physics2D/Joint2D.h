#pragma once

// The 2D joint components. A joint ties the body of the Rigidbody2D on its own game object (body A) to
// the body of a connected Rigidbody2D (body B) or, without one, to the world's static ground body. The
// base owns the Box2D joint and decides when it is made, destroyed and made again; every change to a
// joint goes through destroying and re-making it, nothing is changed on a live Box2D joint. Each kind
// only maps its settings onto one Box2D joint definition in Create. Anchors are unscaled points in the
// local space of their game object (the connected anchor a world point without a connected body).
// Main thread only, outside the world step.

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Physics2D/Physics2DClassList.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/Behaviour.h"

class b2Body;
class b2Joint;
class Rigidbody2D;
struct b2JointDef;

class Joint2D : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(Joint2D)

    explicit Joint2D(MemoryLabel label);
    ~Joint2D() override;
    void ResetToDefaults() override;
    void PostLoad(int awakeMode) override;
    void Deactivate(int operation) override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // Fills the kind's definition and hands it to CreateJointFromDefinition.
    virtual void Create() = 0;
    // Destroys the Box2D joint when there is one; forget tells kinds that keep state across re-creation
    // to drop it.
    virtual void DestroyJoint(bool forget);
    // DestroyJoint, then Create when the joint is enabled on an active game object.
    void Recreate(bool forget);

    b2Joint* GetJoint() const { return m_Joint; }
    bool GetCollideConnected() const { return m_CollideConnected; }
    void SetCollideConnected(bool collide) { m_CollideConnected = collide; }
    Rigidbody2D* GetConnectedRigidbody() const;
    void SetConnectedRigidbody(Rigidbody2D* body);

    // The body of the Rigidbody2D on the joint's own game object (made on demand), or null.
    b2Body* GetOwnBody() const;
    // The connected rigid body's body (made on demand), or the ground body.
    b2Body* GetConnectedBody() const;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
    // Fills the shared part (bodies, collide-connected, user data), refuses a joint on one body, makes
    // the joint and wakes both bodies.
    void CreateJointFromDefinition(b2JointDef& definition);
    // Whether the connected rigid body, when set, sits on an active game object.
    bool ConnectedBodyIsUsable() const;

    b2Joint* m_Joint = nullptr;

private:
    bool m_CollideConnected = false;
    PPtr<Rigidbody2D> m_ConnectedRigidBody;
};

class AnchoredJoint2D : public Joint2D
{
public:
    VORNA_ENGINE_CLASS(AnchoredJoint2D)

    explicit AnchoredJoint2D(MemoryLabel label);
    void ResetToDefaults() override;
    // A non-finite anchor becomes (0, 0).
    void CheckConsistency() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    // Stores the point; a live joint is made again.
    void SetAnchor(const Vector2f& anchor);
    void SetConnectedAnchor(const Vector2f& anchor);

protected:
    // The Box2D local anchors: each anchor times the lossy world scale of its transform (the connected
    // one unscaled without a connected body). False when either is not finite.
    bool GetLocalAnchors(Vector2f& anchorA, Vector2f& anchorB) const;
    // The common start of a kind's Create: false (make nothing) unless the joint is on an active game
    // object, its connected body is usable and both anchors are finite; otherwise fills the definition's
    // local anchors.
    template<class Definition>
    bool FillLocalAnchors(Definition& definition) const;
    // Both bodies (made on demand); false when either is missing.
    bool GetBodies(b2Body*& bodyA, b2Body*& bodyB) const;

private:
    Physics2DVector m_Anchor;
    Physics2DVector m_ConnectedAnchor;
};

// "JointMotor2D": speed in degrees per second.
struct JointMotor2D
{
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;
    static const char* GetTypeString() { return "JointMotor2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
    }
};
template<>
struct SerializeTraits<JointMotor2D> : RecordSerializeTraits<JointMotor2D, 8, false> {};

// "JointAngleLimit2D", in degrees.
struct JointAngleLimit2D
{
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;
    static const char* GetTypeString() { return "JointAngleLimit2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(m_UpperAngle, "m_UpperAngle");
    }
};
template<>
struct SerializeTraits<JointAngleLimit2D> : RecordSerializeTraits<JointAngleLimit2D, 8, false> {};

// "JointTranslationLimits2D", in world units along the axis.
struct JointTranslationLimits2D
{
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;
    static const char* GetTypeString() { return "JointTranslationLimits2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerTranslation, "m_LowerTranslation");
        transfer.Transfer(m_UpperTranslation, "m_UpperTranslation");
    }
};
template<>
struct SerializeTraits<JointTranslationLimits2D> : RecordSerializeTraits<JointTranslationLimits2D, 8, false> {};

// "JointSuspension2D" (type version 2): frequency in Hz, angle in degrees.
struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    float m_Angle = 90.0f;
    static const char* GetTypeString() { return "JointSuspension2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        transfer.Transfer(m_Angle, "m_Angle");
    }
};
template<>
struct SerializeTraits<JointSuspension2D> : RecordSerializeTraits<JointSuspension2D, 12, false> {};

// The members every joint kind declares alike: its class identity, registration, defaults, checks,
// stored fields and Create.
#define VORNA_JOINT2D_KIND(ClassName)                                                                       \
public:                                                                                                     \
    VORNA_ENGINE_CLASS(ClassName)                                                                           \
    explicit ClassName(MemoryLabel label) : AnchoredJoint2D(label) {}                                       \
    void ResetToDefaults() override;                                                                        \
    void CheckConsistency() override;                                                                       \
    int GetClassID() const override { return kClassID; }                                                    \
    void Create() override;                                                                                 \
    static void AddToClassRegistry();                                                                       \
    static void RegisterClass();                                                                            \
    DECLARE_OBJECT_TRANSFER()

// The rest angle between the bodies of a hinge or slider, kept across re-creation of the joint so that
// re-making it does not take the bodies' current angle as the new rest.
struct JointReferenceAngle2D
{
    float m_Angle = 0.0f;
    bool m_Saved = false;
    // The kept angle, or the one between the bodies now.
    float Get(const b2Body& bodyA, const b2Body& bodyB) const;
    // Keeps the live joint's angle, or drops the kept one when forget is set.
    template<class B2JointType>
    void Keep(b2Joint* joint, bool forget)
    {
        if (forget)
            m_Saved = false;
        else if (joint != nullptr)
        {
            m_Angle = static_cast<B2JointType*>(joint)->GetReferenceAngle();
            m_Saved = true;
        }
    }
};

// A fixed distance (a rigid rod) or, with max distance only, a rope that can go slack.
class DistanceJoint2D : public AnchoredJoint2D
{
    VORNA_JOINT2D_KIND(DistanceJoint2D)

    float m_Distance = 1.0f;
    bool m_MaxDistanceOnly = false;
};

// A pivot with an optional motor and angle limits. The rest angle between the bodies is kept across
// re-creation until the joint or its game object is destroyed.
class HingeJoint2D : public AnchoredJoint2D
{
    VORNA_JOINT2D_KIND(HingeJoint2D)
    void DestroyJoint(bool forget) override;

    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointAngleLimit2D m_AngleLimits;

private:
    JointReferenceAngle2D m_ReferenceAngle;
};

// Movement along one axis of body A (m_Angle degrees from its x axis), with an optional motor and
// translation limits; keeps its rest angle as the hinge does.
class SliderJoint2D : public AnchoredJoint2D
{
    VORNA_JOINT2D_KIND(SliderJoint2D)
    void DestroyJoint(bool forget) override;

    float m_Angle = 0.0f;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointTranslationLimits2D m_TranslationLimits;

private:
    JointReferenceAngle2D m_ReferenceAngle;
};

// A damped spring at a rest length; frequency 0 makes it a rigid rod.
class SpringJoint2D : public AnchoredJoint2D
{
    VORNA_JOINT2D_KIND(SpringJoint2D)

    float m_Distance = 1.0f;
    float m_DampingRatio = 0.0f;
    float m_Frequency = 1.0f;
};

// An axis with a spring suspension and an optional motor; never attached to the ground body.
class WheelJoint2D : public AnchoredJoint2D
{
    VORNA_JOINT2D_KIND(WheelJoint2D)

    JointSuspension2D m_Suspension;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
};

#undef VORNA_JOINT2D_KIND

// Registers the joint classes.
void RegisterJoint2DClasses();
