#pragma once

#include "Runtime/Particles/LegacyParticle.h"
#include "Runtime/Particles/ParticlesClassList.h"
#include "Runtime/Player/Component.h"

// Bounces the particles of the legacy emitter on its game object off the scene's physics colliders: one
// ray along each particle's last step per frame, called by the emitter after the animator. A hit reflects
// and scales the velocity, puts the particle back on the surface, takes energy off, removes spent or slow
// particles and, when asked, sends "OnParticleCollision" to both game objects once the pass is over.
class WorldParticleCollider : public Component
{
public:
    VORNA_ENGINE_CLASS(WorldParticleCollider)

    explicit WorldParticleCollider(MemoryLabel label) : Component(label) {}
    ~WorldParticleCollider() override = default;

    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // Bounces the particles off the physics colliders; with collision messages on, each hit sends them
    // at once, and the handlers see the particles in the middle of the pass.
    void UpdateCollisions(LegacyParticleArray& particles, EmitterFrameState& state, float deltaTime);

    void SetBounceFactor(float value) { m_BounceFactor = value; }
    void SetCollisionEnergyLoss(float value) { m_CollisionEnergyLoss = value; }
    void SetCollidesWith(uint32_t layers) { m_CollidesWith = layers; }
    void SetSendCollisionMessage(bool value) { m_SendCollisionMessage = value; }
    void SetMinKillVelocity(float value) { m_MinKillVelocity = value; }

private:
    void SendCollisionMessages(GameObject& effect, int colliderID);

    float m_MinKillVelocity = 0.0f;
    float m_BounceFactor = 0.5f;
    float m_CollisionEnergyLoss = 0.0f;
    uint32_t m_CollidesWith = 0xFFFFFFFFu;
    bool m_SendCollisionMessage = false;
};
