/*
 * Keeps a cloth component's tuning values apart from the kit cloth built from them. Getters return
 * the stored values, not the kit's, so they work with no live cloth. The tuning setters go through
 * range checks and some may rebuild the cloth, while SetMesh only records an id that takes effect
 * at the next Create.
 */
#pragma once

// A free cloth made from a mesh, simulated in world space in the main scene: it collides with the
// world's shapes (optionally pushing bodies back), can be pinned to colliders, inflated and torn.

#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicsClassList.h"

class Collider;

namespace Vorna
{
// One stored pin. Create resolves the collider and hands both switches to AttachToCollider.
struct ClothAttachment
{
    PPtr<Collider> m_Collider;
    bool m_TwoWayInteraction = false;
    bool m_Tearable = false;

    static const char* GetTypeString() { return "ClothAttachment"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Collider, "m_Collider");
        transfer.Transfer(m_TwoWayInteraction, "m_TwoWayInteraction");
        transfer.Transfer(m_Tearable, "m_Tearable");
    }
};

class InteractiveCloth : public Cloth
{
public:
    VORNA_ENGINE_CLASS(InteractiveCloth)

    explicit InteractiveCloth(MemoryLabel label);
    ~InteractiveCloth() override;
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }
    void FixedUpdate() override;
    void UpdateMeshData() override;
    void Sleep() override;
    void WakeUp() override;
    void Create() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    void SetMesh(int meshInstanceID) { m_Mesh.SetInstanceID(meshInstanceID); }
    void SetFriction(float value);
    void SetDensity(float value);
    void SetPressure(float value);
    void SetCollisionResponse(float value);
    void SetTearFactor(float value);
    void SetAttachmentTearFactor(float value);
    void SetAttachmentResponse(float value);
    float GetFriction() const { return m_Friction; }
    float GetDensity() const { return m_Density; }
    float GetPressure() const { return m_Pressure; }
    float GetCollisionResponse() const { return m_CollisionResponse; }
    float GetTearFactor() const { return m_TearFactor; }
    float GetAttachmentTearFactor() const { return m_AttachmentTearFactor; }
    float GetAttachmentResponse() const { return m_AttachmentResponse; }
    bool IsTorn() const { return m_Torn; }

    // Pins the cloth to the collider's shape (flags two-way 1, tearable 2); nothing without a shape.
    void AttachToCollider(Collider* collider, bool tearable, bool twoWay);
    // Edits to this list don't touch the live cloth; the pins are made from it in Create.
    std::vector<ClothAttachment>& GetAttachedColliders() { return m_AttachedColliders; }

private:
    float m_Friction;
    float m_Density;
    float m_Pressure;
    float m_CollisionResponse;
    float m_AttachmentTearFactor;
    float m_AttachmentResponse;
    // 0 means the cloth can't tear; a positive value reaches the kit as value + 1.
    float m_TearFactor;
    std::vector<ClothAttachment> m_AttachedColliders;
    // Set once the kit cloth has more vertices than particles; Create clears it.
    bool m_Torn = false;
    // Mesh id taken at the last Create; PostLoad rebuilds a live cloth when m_Mesh differs.
    int m_MeshInUse = 0;
};
}
