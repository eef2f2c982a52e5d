/*
 * Gives new particles their first values and applies gravity on each step. Start fills slots the
 * caller has already added, while StartProcedural adds its own slots for one emission record and
 * keeps just the particles still alive. Both draw from the one random stream that ResetSeed
 * restarts, so the order and number of draws decide what every later particle gets. GetGravity
 * yields a vector in particle space, the form that Update expects.
 */
#include "Runtime/Particles/InitialModule.h"

#include "Runtime/Particles/ParticleModuleOperations.h"

#include <algorithm>

void InitialModule::Start(const ParticleSystemSettings& settings, ParticleArrays& particles, const Matrix4x4f& emitter,
                          size_t firstIndex, float time)
{
    // Start curves are read at the fraction of the system's length that has passed: 2 s into a 5 s
    // system gives t = 0.4.
    const float t = time / settings.lengthInSec;
    const Vector3f origin(emitter.Get(0, 3), emitter.Get(1, 3), emitter.Get(2, 3));
    // The third column is the emitter's z axis. The velocity is just this direction here;
    // startSpeed is not applied in this module.
    const Vector3f forward(emitter.Get(0, 2), emitter.Get(1, 2), emitter.Get(2, 2));
    const size_t count = particles.GetParticleCount();
    for (size_t i = firstIndex; i < count; ++i)
    {
        // One draw serves all start values, so size, lifetime and rotation share the factor g. The
        // low 23 bits scale to 0..1 with both ends included, and k is the top 8 of those same
        // bits: 0x400000 gives g of about 0.5 and k = 128. A separate draw per value would shift
        // the whole stream.
        const uint32_t r = random.Next();
        const float g = static_cast<float>(r & 0x7FFFFFu) * 1.1920930376163597e-07f;
        const int k = static_cast<int>((r >> 15) & 0xFFu);
        const ColorRGBA32 color = startColor.Evaluate(t, k);
        const float size = startSize.Evaluate(t, g);
        const float lifetime = startLifetime.Evaluate(t, g);
        const float rotation = startRotation.Evaluate(t, g);

        particles.position[i] = origin;
        particles.velocity[i] = forward;
        particles.stepVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.remainingLifetime[i] = particles.startLifetime[i] = std::max(lifetime, 0.0f);
        particles.size[i] = std::max(size, 0.0f);
        particles.rotation[i] = rotation;
        if (particles.hasRotationSpeed)
            particles.rotationSpeed[i] = 0.0f;
        particles.color[i] = color;
        particles.seed[i] = random.Next();
        if (particles.hasRotationAxis)
            particles.rotationAxis[i] = Vector3f(0.0f, 0.0f, 1.0f);
        for (int a = 0; a < particles.birthAccumulatorCount; ++a)
            particles.birthAccumulator[a][i] = 0.0f;
    }
}

void InitialModule::StartProcedural(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                                    ParticleArrays& particles, const EmissionRecord& record)
{
    // A negative count would turn into a huge size_t in the resize below.
    if (record.count <= 0)
        return;
    const float t = record.time / settings.lengthInSec;
    Matrix4x4f emitter;
    // Particles that move with the transform live in its local space, so they start at the origin
    // heading along +z.
    if (settings.moveWithTransform)
        emitter.SetIdentity();
    else
        emitter = state.localToWorld;
    const Vector3f origin(emitter.Get(0, 3), emitter.Get(1, 3), emitter.Get(2, 3));
    const Vector3f forward(emitter.Get(0, 2), emitter.Get(1, 2), emitter.Get(2, 2));
    // Room for every particle of the record at once (growth is exact); the dead ones are trimmed after.
    size_t count = particles.GetParticleCount();
    particles.SetParticleCount(count + static_cast<size_t>(record.count));
    for (int32_t n = 0; n < record.count; ++n)
    {
        const uint32_t r = random.Next();
        const float g = static_cast<float>(r & 0x7FFFFFu) * 1.1920930376163597e-07f;
        const int k = static_cast<int>((r >> 15) & 0xFFu);
        const ColorRGBA32 color = startColor.Evaluate(t, k);
        const float size = startSize.Evaluate(t, g);
        const float lifetime = std::max(startLifetime.Evaluate(t, g), 0.0f);
        const float rotation = startRotation.Evaluate(t, g);
        // The first continuousCount particles are spread over time; the rest share the record's
        // age.
        const float spaced = static_cast<uint64_t>(n) < record.continuousCount ? 1.0f : 0.0f;
        // With lifetime 5, age 1, carry 0.5 and spacing 0.1, particle n = 2 has 5 - 1 - 2.5 * 0.1
        // = 3.75 s left; unspaced it would have 4.
        const float remaining = lifetime - record.age - (static_cast<float>(n) + record.carry) * record.spacing * spaced;
        // Exactly 0 is still kept. A skipped particle has used one draw and a kept one uses two,
        // as the seed is drawn further down.
        if (remaining < 0.0f)
            continue;
        // The write index moves for survivors only, which leaves no gaps between them.
        const size_t i = count++;
        particles.position[i] = origin;
        particles.velocity[i] = forward;
        particles.stepVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.remainingLifetime[i] = remaining;
        particles.startLifetime[i] = lifetime;
        particles.size[i] = std::max(size, 0.0f);
        particles.rotation[i] = rotation;
        if (particles.hasRotationSpeed)
            particles.rotationSpeed[i] = 0.0f;
        particles.color[i] = color;
        particles.seed[i] = random.Next();
        if (particles.hasRotationAxis)
            particles.rotationAxis[i] = Vector3f(0.0f, 0.0f, 1.0f);
        for (int a = 0; a < particles.birthAccumulatorCount; ++a)
            particles.birthAccumulator[a][i] = 0.0f;
    }
    particles.SetParticleCount(count);
}

void InitialModule::Update(ParticleArrays& particles, size_t first, size_t end, float dt, const Vector3f& gravity) const
{
    const Vector3f d(gravity.x * dt, gravity.y * dt, gravity.z * dt);
    // Compares squared lengths: a velocity change shorter than about 0.0001 is dropped, which also
    // spares the loop when gravity or dt is zero.
    if (d.x * d.x + d.y * d.y + d.z * d.z >= 9.99999905e-9f)
        for (size_t i = first; i < end; ++i)
            particles.velocity[i] += d;
    // The lifetime modules add to these arrays with +=, so the clearing has to come before them in
    // a step.
    for (size_t i = first; i < end; ++i)
        particles.stepVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    if (particles.hasRotationSpeed)
        for (size_t i = first; i < end; ++i)
            particles.rotationSpeed[i] = 0.0f;
}

Vector3f InitialModule::GetGravity(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                                   const Vector3f& physicsGravity) const
{
    const Vector3f g(physicsGravity.x * gravityModifier, physicsGravity.y * gravityModifier, physicsGravity.z * gravityModifier);
    if (!settings.moveWithTransform)
        return g;
    // The inverse undoes scale as well as rotation: under a uniform scale of 2, a pull of 10
    // becomes 5 in local units.
    Matrix4x4f worldToLocal;
    Matrix4x4f::InvertAffine(state.localToWorld, worldToLocal);
    return worldToLocal.MultiplyVector3(g);
}

void InitialModule::ResetSeed(const ParticleSystemSettings& settings)
{
    // A nonzero seed replays the same stream after each reset; 0 asks for a fresh one.
    random.Seed(settings.randomSeed != 0 ? settings.randomSeed : GetFreshRandomSeed());
}

void InitialModule::CheckConsistency()
{
    // Limits the constant to 0.05..100000. The comparison is false for NaN, which therefore ends
    // up as 0.05; the negated test on the size below turns NaN into 0 likewise.
    startLifetime.scalar = startLifetime.scalar >= 0.05f ? std::min(startLifetime.scalar, 100000.0f) : 0.05f;
    startLifetime.BuildOptimizedCurves();
    if (!(startSize.scalar > 0.0f))
        startSize.scalar = 0.0f;
    startSize.BuildOptimizedCurves();
    maxNumParticles = std::max(maxNumParticles, 0);
}
