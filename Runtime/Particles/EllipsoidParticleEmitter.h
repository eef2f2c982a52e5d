#pragma once

#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticlesClassList.h"

// Places new particles in an ellipsoidal shell around the emitter (semi-axes "m_Ellipsoid" in the
// emitter's axes; "m_MinEmitterRange" 0 fills the volume, 1 uses only the surface) and adds the
// tangential and outward speeds of "tangentVelocity".
class EllipsoidParticleEmitter : public ParticleEmitter
{
public:
    VORNA_ENGINE_CLASS(EllipsoidParticleEmitter)

    explicit EllipsoidParticleEmitter(MemoryLabel label) : ParticleEmitter(label) {}
    ~EllipsoidParticleEmitter() override = default;

    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();
    static void ResetRandomStream();

    DECLARE_OBJECT_TRANSFER()

    void InitParticle(Particle& particle, const Vector3f& velocity, const Matrix3x3f& rotation, float deltaTime);

    void SetEllipsoid(const Vector3f& semiAxes) { m_Ellipsoid = semiAxes; }
    void SetMinEmitterRange(float value) { m_MinEmitterRange = value; }

protected:
    void InitParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                       int first) override;

private:
    Vector3f m_Ellipsoid{1, 1, 1};
    float m_MinEmitterRange = 0.0f;
};
