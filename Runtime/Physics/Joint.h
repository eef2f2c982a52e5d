#pragma once

// The base of the 3D joint components: binds the Rigidbody of its game object to a connected body, or to
// the world, through one kit joint in the main physics scene. It keeps the shared fields (anchors, axis,
// break limits, collision switch), computes both bodies' frames and the common part of the kit's joint
// description, and takes part in the break hand-over (the physics manager sends "OnJointBreak" and
// destroys a broken joint's component). Main thread only.

#include "Platform/Physics/Joint.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/Component.h"

#include <limits>

namespace Vorna
{
class Joint : public Component
{
public:
    VORNA_ENGINE_CLASS(Joint)

    // Frame update flags.
    enum
    {
        kUpdateAxes = 1,
        kUpdateAnchors = 2
    };

    explicit Joint(MemoryLabel label);
    ~Joint() override;
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }
    void Deactivate(int operation) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool on);
    virtual void SetEnableCollision(bool on) { m_EnableCollision = on; }
    virtual void CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal);
    // Creates the kit joint, or reloads the live one from the current values.
    virtual void Create() = 0;
    virtual void UpdateFrames(int flags) = 0;

    Vector3f GetWorldConnectedAnchor(bool autoConfigure);
    void SetupFrames(physics::JointDesc& desc, int flags);
    // False (and nothing to create) when the game object has no Rigidbody.
    bool FillJointDesc(physics::JointDesc& desc, int ownIndex);
    void Cleanup();

    physics::Joint* GetKitJoint() const { return m_Joint; }
    // The kit released the joint itself (it broke).
    void ForgetKitJoint() { m_Joint = nullptr; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    void SetConnectedBody(PPtr<Rigidbody> body) { m_ConnectedBody = body; }
    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    void SetBreakForce(float force) { m_BreakForce = force; }
    void SetBreakTorque(float torque) { m_BreakTorque = torque; }
    bool GetEnableCollision() const { return m_EnableCollision; }

protected:
    // The fields every kind stores before its own (withAxis false for the spring joint; bodyOnly for the
    // fixed joint, which stores only the connected body) and after them.
    template<class TransferFunction>
    void TransferJointPrefix(TransferFunction& transfer, bool withAxis, bool bodyOnly)
    {
        Component::TransferFields(transfer);
        transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
        if (bodyOnly)
            return;
        transfer.Transfer(m_Anchor, "m_Anchor");
        if (withAxis)
            transfer.Transfer(m_Axis, "m_Axis");
        transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Align();
        transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
    }
    template<class TransferFunction>
    void TransferJointSuffix(TransferFunction& transfer)
    {
        transfer.Transfer(m_BreakForce, "m_BreakForce");
        transfer.Transfer(m_BreakTorque, "m_BreakTorque");
        transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    }

    // The common steps of a kind's create: start from the kit's defaults, take the live joint's values
    // while it simulates, let the kind fill its fields, fill the common part, then load or create.
    template<class Desc, class Fill>
    void CreateKitJoint(Fill fillKind)
    {
        Desc desc;
        if (m_Joint != nullptr && m_Joint->GetState() == physics::kJointSimulating)
            m_Joint->SaveToDesc(desc);
        fillKind(desc);
        if (!FillJointDesc(desc, 0))
            return;
        LoadOrCreate(desc);
    }
    template<class Desc>
    void UpdateKitFrames(int flags)
    {
        if (m_Joint == nullptr || !IsOwnObjectActive())
            return;
        Desc desc;
        m_Joint->SaveToDesc(desc);
        SetupFrames(desc, flags);
        m_Joint->LoadFromDesc(desc);
    }
    // `adjust` runs on the read-back description before it is loaded.
    template<class Desc, class Adjust>
    void SetKitCollision(bool on, Adjust adjust)
    {
        if (m_Joint != nullptr)
        {
            Desc desc;
            m_Joint->SaveToDesc(desc);
            desc.jointFlags = on ? (desc.jointFlags | physics::kJointCollisionEnabled) : (desc.jointFlags & ~uint32_t(physics::kJointCollisionEnabled));
            adjust(desc);
            m_Joint->LoadFromDesc(desc);
        }
        m_EnableCollision = on;
    }
    template<class Desc>
    void SetKitCollision(bool on)
    {
        SetKitCollision<Desc>(on, [](Desc&) {});
    }
    void LoadOrCreate(const physics::JointDesc& desc);
    bool IsOwnObjectActive();
    // The connected body when its game object is active in the hierarchy: only then does it get an
    // actor slot (the joint binds to the world otherwise).
    Rigidbody* GetActiveConnectedBody();

    physics::Joint* m_Joint = nullptr;
    bool m_AutoConfigureConnectedAnchor = true;
    PhysicsVector3 m_Anchor{0, 0, 0};
    PhysicsVector3 m_ConnectedAnchor{0, 0, 0};
    PhysicsVector3 m_Axis{1, 0, 0};
    bool m_FramesComputed = false;
    // Whether the last FillJointDesc computed fresh frames (else it kept the live joint's).
    bool m_FramesFresh = false;
    float m_BreakForce = std::numeric_limits<float>::infinity();
    float m_BreakTorque = std::numeric_limits<float>::infinity();
    bool m_EnableCollision = false;
    PPtr<Rigidbody> m_ConnectedBody;
};
}  // namespace Vorna
using Vorna::Joint;
