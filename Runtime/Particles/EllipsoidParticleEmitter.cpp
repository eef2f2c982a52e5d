/*
 * Gives new particles a start position inside an ellipsoidal shell and a velocity built from the
 * emitter's settings. InitParticles walks the newly added particles, has InitParticle fill each
 * one and grows the frame bounds by its position. All emitters of this class draw from one static
 * random stream, so the values a particle gets depend on how many draws came before it. The class
 * callbacks reseed that stream at initialization and whenever a level is loaded.
 */
#include "Runtime/Particles/EllipsoidParticleEmitter.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <algorithm>
#include <cmath>

namespace
{
    ParticleRandom s_EllipsoidRandom(3);

    // (a, 0, -b) / sqrt(a^2 + b^2), or zero when that length is 1e-5 or less.
    Vector3f EllipsoidTangent(float a, float b)
    {
        const float length = std::sqrt(a * a + b * b);
        return length > 1e-5f ? Vector3f(a / length, 0.0f, -b / length) : Vector3f(0, 0, 0);
    }
}

void EllipsoidParticleEmitter::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &EllipsoidParticleEmitter::RegisterClass,
                           &EllipsoidParticleEmitter::InitializeClass, nullptr, &EllipsoidParticleEmitter::CleanupClass);
}

void EllipsoidParticleEmitter::RegisterClass()
{
    RegisterClassAfterBase<EllipsoidParticleEmitter, ParticleEmitter>(&ProduceObjectOfClass<EllipsoidParticleEmitter>,
                                                                       false);
}

void EllipsoidParticleEmitter::InitializeClass()
{
    ResetRandomStream();
    // CleanupClass unregisters this same function, so the two calls have to stay paired.
    GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Register(&EllipsoidParticleEmitter::ResetRandomStream);
}

void EllipsoidParticleEmitter::CleanupClass()
{
    GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Unregister(&EllipsoidParticleEmitter::ResetRandomStream);
}

void EllipsoidParticleEmitter::ResetRandomStream()
{
    s_EllipsoidRandom.Seed(3);
}

IMPLEMENT_OBJECT_TRANSFER(EllipsoidParticleEmitter)

template<class TransferFunction>
void EllipsoidParticleEmitter::TransferFields(TransferFunction& transfer)
{
    ParticleEmitter::TransferFields(transfer);
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid", 0x800);
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}

void EllipsoidParticleEmitter::InitParticles(LegacyParticleArray& particles, const Vector3f& velocity,
                                             const Matrix3x3f& rotation, int first)
{
    const float deltaTime = LegacyParticleDeltaTime();
    // Particles before first already exist and keep their state; the caller has to grow the array
    // beforehand.
    for (size_t i = static_cast<size_t>(first); i < particles.size(); ++i)
    {
        InitParticle(particles[i], velocity, rotation, deltaTime);
        m_FrameState.Encapsulate(particles[i].position);
    }
}

void EllipsoidParticleEmitter::InitParticle(Particle& particle, const Vector3f& velocity, const Matrix3x3f& rotation,
                                            float deltaTime)
{
    constexpr float kTwoPi = 6.28318530717958647692f;
    ParticleRandom& random = s_EllipsoidRandom;
    // Every step here draws from the shared stream, so reordering the steps or adding a draw
    // changes all later particles.
    InitParticleEnergy(random, particle, deltaTime);
    InitParticleStartPosition(random, particle, velocity, deltaTime);

    // A uniform height u and a uniform angle theta spread directions evenly over the unit sphere;
    // ring is the circle's radius at that height.
    const float u = 1.0f - 2.0f * random.NextFloat();
    const float theta = (1.0f - random.NextFloat()) * kTwoPi;
    const float r = random.NextFloat();
    // Volume grows with the cube of the scale, so the cube is what is drawn evenly, between
    // m_MinEmitterRange and 1. With a range of 0, r = 0.875 gives cbrt(0.125) = 0.5. A range of
    // 0.125 therefore keeps points outside half the semi-axes, not an eighth.
    const float c = std::cbrt(m_MinEmitterRange * r + (1.0f - r));
    const float ring = std::sqrt(std::max(0.0f, 1.0f - u * u));
    const Vector3f point(ring * std::cos(theta) * m_Ellipsoid.x * c, ring * std::sin(theta) * m_Ellipsoid.y * c,
                         u * m_Ellipsoid.z * c);
    particle.position = particle.position + rotation.MultiplyVector3(point);
    // Assigned before the random motion step, as a later assignment would discard any velocity
    // added there.
    particle.velocity = velocity;

    InitParticleRandomMotion(random, particle, rotation);

    // Outward points away from the centre, which on unequal semi-axes is not the surface normal. A
    // point at the centre has no direction and gets zero instead of a division by zero.
    const float length = Magnitude(point);
    const Vector3f outward = length > 1e-5f ? point / length : Vector3f(0, 0, 0);
    const Vector3f tangential = EllipsoidTangent(point.z, point.x) * m_TangentVelocity.x +
                                EllipsoidTangent(point.x, point.y) * m_TangentVelocity.y +
                                outward * m_TangentVelocity.z;
    particle.velocity = particle.velocity + rotation.MultiplyVector3(tangential);

    InitParticleSize(random, particle);
}
