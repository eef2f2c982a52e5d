#pragma once

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Particles/LegacyParticle.h"
#include "Runtime/Particles/ParticlesClassList.h"
#include "Runtime/Player/Component.h"

// The abstract owner of a legacy particle effect. Every frame (UpdateAllEmitters, from the player loop)
// each active emitter makes its share of new particles, then drives the ParticleAnimator and the
// WorldParticleCollider of its game object and queues its ParticleRenderer. Where new particles start is
// the derived classes' business (InitParticles).
class ParticleEmitter : public Component
{
public:
    VORNA_ENGINE_CLASS(ParticleEmitter)

    explicit ParticleEmitter(MemoryLabel label);
    ~ParticleEmitter() override;

    void PostLoad(int awakeMode) override;
    void Deactivate(int operation) override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();
    // Reseeds the base stream (every level starts with the same sequences).
    static void ResetRandomStream();

    DECLARE_OBJECT_TRANSFER()

    // The player loop's walk over the active emitters, earliest joined first; nothing on a frame shorter
    // than 1e-4 s.
    static void UpdateAllEmitters();
    void UpdateEmitter(float deltaTime);
    void EmitForFrame(float deltaTime);
    void EmitParticles(int count, float inverseDeltaTime);
    void CalcEmissionVelocityAndRotation(Vector3f& velocity, Matrix3x3f& rotation, float inverseDeltaTime);
    void InitParticleEnergy(ParticleRandom& random, Particle& particle, float deltaTime) const;
    void ResetEmitterPositions();
    void ClearParticles();
    void SetInActiveList(bool wanted);
    bool IsInActiveList() const { return m_ActiveListNode.IsLinked(); }

    LegacyParticleArray& GetParticles() { return m_Particles; }
    const LegacyParticleArray& GetParticles() const { return m_Particles; }
    EmitterFrameState& GetFrameState() { return m_FrameState; }
    const EmitterFrameState& GetFrameState() const { return m_FrameState; }
    const Vector3f& GetCurrentPosition() const { return m_CurrentPosition; }
    const Vector3f& GetPreviousPosition() const { return m_PreviousPosition; }

    // Settings.
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool value) { m_Enabled = value; }
    bool GetEmit() const { return m_Emit; }
    void SetEmit(bool value) { m_Emit = value; }
    void SetSizeRange(float minimum, float maximum) { m_MinSize = minimum, m_MaxSize = maximum; }
    void SetEnergyRange(float minimum, float maximum) { m_MinEnergy = minimum, m_MaxEnergy = maximum; }
    void SetEmissionRange(float minimum, float maximum) { m_MinEmission = minimum, m_MaxEmission = maximum; }
    void SetWorldVelocity(const Vector3f& value) { m_WorldVelocity = value; }
    void SetLocalVelocity(const Vector3f& value) { m_LocalVelocity = value; }
    void SetRandomVelocity(const Vector3f& value) { m_RndVelocity = value; }
    void SetEmitterVelocityScale(float value) { m_EmitterVelocityScale = value; }
    void SetTangentVelocity(const Vector3f& value) { m_TangentVelocity = value; }
    void SetAngularVelocity(float degrees, float randomDegrees) { m_AngularVelocity = degrees, m_RndAngularVelocity = randomDegrees; }
    void SetRandomRotation(bool value) { m_RndRotation = value; }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool value) { m_UseWorldSpace = value; }
    bool GetOneShot() const { return m_OneShot; }
    void SetOneShot(bool value) { m_OneShot = value; }

protected:
    // The steps every derived class shares for one new particle, around its own shape: the start point
    // (between the emitter's previous and current position, one frame of flight along the base
    // velocity; two draws) before the shape offset is added, then after the shape's velocity the random
    // velocity, rotation and angular velocity draws; finally colour and size.
    void InitParticleStartPosition(ParticleRandom& random, Particle& particle, const Vector3f& velocity,
                                   float deltaTime) const;
    void InitParticleRandomMotion(ParticleRandom& random, Particle& particle, const Matrix3x3f& rotation) const;
    void InitParticleSize(ParticleRandom& random, Particle& particle) const;

    // Initialises the records [first, size) given this frame's base velocity and emitter rotation.
    virtual void InitParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                               int first) = 0;

    Vector3f m_CurrentPosition{0, 0, 0};
    Vector3f m_PreviousPosition{0, 0, 0};
    LegacyParticleArray m_Particles;
    EmitterFrameState m_FrameState;
    float m_EmissionCarry = 0.0f;
    float m_MinSize = 0.1f;
    float m_MaxSize = 0.1f;
    float m_MinEnergy = 3.0f;
    float m_MaxEnergy = 3.0f;
    float m_MinEmission = 50.0f;
    float m_MaxEmission = 50.0f;
    float m_EmitterVelocityScale = 0.05f;
    Vector3f m_WorldVelocity{0, 0, 0};
    Vector3f m_LocalVelocity{0, 0, 0};
    Vector3f m_TangentVelocity{0, 0, 0};
    Vector3f m_RndVelocity{0, 0, 0};
    bool m_UseWorldSpace = true;
    bool m_RndRotation = false;
    float m_RndAngularVelocity = 0.0f; // degrees per second
    float m_AngularVelocity = 0.0f;    // degrees per second
    bool m_Enabled = true;
    bool m_Emit = true;
    bool m_OneShot = false;
    bool m_FirstFrame = true;

private:
    IntrusiveListNode<ParticleEmitter> m_ActiveListNode{this};
};

// The frame's delta time from the time manager (0 without one).
float LegacyParticleDeltaTime();
