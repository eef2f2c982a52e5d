/*
 * Pulls the velocity of a range of particles down towards a limit, per axis or as a whole speed.
 * Both ways clamp the sum of velocity and step velocity, then subtract the step velocity again, so
 * that only velocity is written. Update chooses the form of the magnitude curve once, outside the
 * particle loops. Random factors come from a particle's seed plus the module's own offset, so the
 * same seed gives the same blend of limits in each step.
 */
#include "Runtime/Particles/ClampVelocityModule.h"

#include "Runtime/Particles/ParticleCurveLoops.h"
#include "Runtime/Particles/ParticleSystemSettings.h"

#include <cmath>

namespace
{
// An amount m above its limit moves towards the limit by dampen; at or below the limit it stays.
inline float DampedClamp(float m, float limit, float dampen)
{
    // With m 10, limit 4 and dampen 0.25 this gives 4 * 0.25 + 0.75 * 10 = 8.5. Dampen 1 lands on
    // the limit at once, dampen 0 changes nothing.
    return limit < m ? limit * dampen + (1.0f - dampen) * m : m;
}

inline float DampedClampSigned(float c, float limit, float dampen)
{
    // The limit bounds the absolute value, so both directions are held alike: -10 with limit 4 and
    // dampen 0.25 becomes -8.5.
    const float clamped = DampedClamp(std::fabs(c), limit, dampen);
    return c < 0.0f ? -clamped : clamped;
}
}

void ClampVelocityModule::Update(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                                 ParticleArrays& particles, size_t from, size_t to)
{
    Vector3f* velocity = particles.velocity.Data();
    const Vector3f* stepVelocity = particles.stepVelocity.Data();
    const uint32_t* seeds = particles.seed.Data();
    const ParticleAgeOf ageOf(particles);
    const float d = dampen;
    if (separateAxis)
    {
        Matrix4x4f moduleToParticle, particleToModule;
        const bool transform = GetSpaceChangeMatrices(moduleToParticle, particleToModule, !settings.moveWithTransform,
                                                      inWorldSpace, state.localToWorld);
        for (size_t i = from; i < to; ++i)
        {
            const float t = ageOf(i);
            ParticleRandom random(seeds[i] + kRandomSeedOffset);
            // One draw per axis, in the order x, y, z. Changing the order or adding a draw before
            // them would change the limits that existing seeds produce.
            const float rx = random.NextFloat(), ry = random.NextFloat(), rz = random.NextFloat();
            const Vector3f limit(x.Evaluate(t, rx), y.Evaluate(t, ry), z.Evaluate(t, rz));
            Vector3f v = velocity[i] + stepVelocity[i];
            if (transform)
                v = particleToModule.MultiplyVector3(v);
            v = Vector3f(DampedClampSigned(v.x, limit.x, d), DampedClampSigned(v.y, limit.y, d),
                         DampedClampSigned(v.z, limit.z, d));
            if (transform)
                v = moduleToParticle.MultiplyVector3(v);
            velocity[i] = v - stepVelocity[i];
        }
        return;
    }
    // Speed does not depend on the space: no change of space for the magnitude.
    auto clampTo = [&](size_t i, float limit) {
        const Vector3f v = velocity[i] + stepVelocity[i];
        const float s = Magnitude(v);
        // A particle nearly at rest has no usable direction. The zero vector avoids the division
        // and makes the total velocity exactly zero, since velocity becomes minus the step
        // velocity.
        const Vector3f direction = s > 1e-5f ? v / s : Vector3f(0.0f, 0.0f, 0.0f);
        velocity[i] = direction * DampedClamp(s, limit, d) - stepVelocity[i];
    };
    MinMaxCurve& curve = magnitude;
    if (curve.minMaxState == kMinMaxCurveScalar)
    {
        const float limit = curve.scalar;
        for (size_t i = from; i < to; ++i)
            clampTo(i, limit);
    }
    else if (!curve.isOptimized)
    {
        // Two scalars that could not be optimized behave as a single curve here.
        const bool mix = curve.minMaxState == kMinMaxCurveTwoCurves;
        for (size_t i = from; i < to; ++i)
        {
            const float t = ageOf(i);
            float limit = curve.maxCurve.Evaluate(t) * curve.scalar;
            if (mix)
            {
                const float f = ParticleRandomFactor(seeds[i], kRandomSeedOffset);
                // The factor f weights the maximum curve: with f 0.25, maximum 8, minimum 4 and
                // scalar 1 the limit is 2 + 3 = 5.
                limit = f * limit + (1.0f - f) * curve.minCurve.Evaluate(t) * curve.scalar;
            }
            clampTo(i, limit);
        }
    }
    else if (curve.minMaxState == kMinMaxCurveCurve)
    {
        for (size_t i = from; i < to; ++i)
            clampTo(i, curve.polyMax.Evaluate(ageOf(i)));
    }
    else
    {
        // Every optimized state other than the scalar and the single curve ends here. The blend
        // has the same sense as above, f towards the maximum, so both paths treat a seed alike.
        for (size_t i = from; i < to; ++i)
        {
            const float t = ageOf(i);
            const float f = ParticleRandomFactor(seeds[i], kRandomSeedOffset);
            clampTo(i, (1.0f - f) * curve.polyMin.Evaluate(t) + f * curve.polyMax.Evaluate(t));
        }
    }
}
