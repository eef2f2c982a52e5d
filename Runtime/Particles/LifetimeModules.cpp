/*
 * Applies curves over age or speed to particle velocity, rotation and size. The stepped updates
 * add to stepVelocity and rotationSpeed, which InitialModule::Update has to clear beforehand,
 * whereas the procedural ones add a closed-form integral straight to position or rotation. The
 * size modules leave the particles alone and scale an array that the caller has filled. Random
 * factors are not stored but derived again from each particle's seed plus a module offset, so a
 * particle keeps its factors for life and gets the same ones on both paths.
 */
#include "Runtime/Particles/LifetimeModules.h"

#include "Runtime/Particles/ParticleCurveLoops.h"
#include "Runtime/Particles/ParticleSystemSettings.h"

#include <cmath>

namespace
{
// Offset of the particle seed for the velocity module's three factors (x, y, z in stream order).
constexpr uint32_t kVelocitySeedOffset = 0u - 520366028u;

// Adds valueOf(i) to stepVelocity of [first, end), taken through the 3x3 part of space when transform.
template<class ValueOf>
void AddStepVelocities(ParticleArrays& particles, size_t first, size_t end, bool transform, const Matrix4x4f& space,
                       ValueOf valueOf)
{
    Vector3f* stepVelocity = particles.stepVelocity.Data();
    // The choice is made once, outside the loops, so that no particle pays for the test.
    if (transform)
    {
        for (size_t i = first; i < end; ++i)
            stepVelocity[i] += space.MultiplyVector3(valueOf(i));
    }
    else
    {
        for (size_t i = first; i < end; ++i)
            stepVelocity[i] += valueOf(i);
    }
}

}

// Picks the cheapest of three routes: one shared vector when all axes are constant, polynomials
// when all axes are optimized, and the general evaluation otherwise. A single axis that does not
// qualify moves all three to a slower route.
void VelocityModule::Update(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                            ParticleArrays& particles, size_t first, size_t end)
{
    Matrix4x4f space;
    // The matrix is used only when this returns true, that is when the curves and the particles
    // are in different spaces.
    const bool transform = GetSpaceChangeMatrix(space, !settings.moveWithTransform, inWorldSpace, state.localToWorld);
    const uint32_t* seeds = particles.seed.Data();
    const ParticleAgeOf ageOf(particles);
    if (x.minMaxState == kMinMaxCurveScalar && y.minMaxState == kMinMaxCurveScalar && z.minMaxState == kMinMaxCurveScalar)
    {
        // Constants do not depend on age or seed, so the vector is transformed once rather than
        // per particle.
        Vector3f v(x.scalar, y.scalar, z.scalar);
        if (transform)
            v = space.MultiplyVector3(v);
        Vector3f* stepVelocity = particles.stepVelocity.Data();
        for (size_t i = first; i < end; ++i)
            stepVelocity[i] += v;
        return;
    }
    if (x.isOptimized && y.isOptimized && z.isOptimized)
    {
        if (IsRandomPairState(x) && IsRandomPairState(y) && IsRandomPairState(z))
        {
            AddStepVelocities(particles, first, end, transform, space, [&](size_t i) {
                const float t = ageOf(i);
                ParticleRandom random(seeds[i] + kVelocitySeedOffset);
                // The factors are drawn in separate initializers because these run left to right,
                // while the order of constructor arguments is unspecified. The other two places
                // that draw them keep the same x, y, z order, and changing one would give a
                // particle different factors there.
                const float rx = random.NextFloat(), ry = random.NextFloat(), rz = random.NextFloat();
                // Blends the two curves by the factor: with 1 and 3 at this age and rx = 0.25, x
                // is 0.75 * 1 + 0.25 * 3 = 1.5.
                return Vector3f((1.0f - rx) * x.polyMin.Evaluate(t) + rx * x.polyMax.Evaluate(t),
                                (1.0f - ry) * y.polyMin.Evaluate(t) + ry * y.polyMax.Evaluate(t),
                                (1.0f - rz) * z.polyMin.Evaluate(t) + rz * z.polyMax.Evaluate(t));
            });
        }
        else
        {
            // One plain curve among the three takes the randomness away from all of them.
            AddStepVelocities(particles, first, end, transform, space, [&](size_t i) {
                const float t = ageOf(i);
                return Vector3f(x.polyMax.Evaluate(t), y.polyMax.Evaluate(t), z.polyMax.Evaluate(t));
            });
        }
        return;
    }
    // Reached when at least one axis has no optimized form.
    AddStepVelocities(particles, first, end, transform, space, [&](size_t i) {
        const float t = ageOf(i);
        ParticleRandom random(seeds[i] + kVelocitySeedOffset);
        const float rx = random.NextFloat(), ry = random.NextFloat(), rz = random.NextFloat();
        return Vector3f(GeneralAxisValue(x, t, rx), GeneralAxisValue(y, t, ry), GeneralAxisValue(z, t, rz));
    });
}

void VelocityModule::UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                                      ParticleArrays& particles)
{
    Matrix4x4f space;
    const bool transform = GetSpaceChangeMatrix(space, !settings.moveWithTransform, inWorldSpace, state.localToWorld);
    // All three axes must be optimized before any integral uses that form, the same condition as
    // in Update.
    const bool optimized = x.isOptimized && y.isOptimized && z.isOptimized;
    const CurveIntegrals ix(x, optimized, false), iy(y, optimized, false), iz(z, optimized, false);
    const ParticleAgeOf ageOf(particles);
    const size_t count = particles.GetParticleCount();
    for (size_t i = 0; i < count; ++i)
    {
        const float t = ageOf(i);
        const float lifetime = particles.startLifetime[i];
        ParticleRandom random(particles.seed[i] + kVelocitySeedOffset);
        const float rx = random.NextFloat(), ry = random.NextFloat(), rz = random.NextFloat();
        Vector3f displacement(ix.At(t, rx), iy.At(t, ry), iz.At(t, rz));
        // The integral runs over the normalized age, so the lifetime turns it into distance. A
        // constant velocity of 2 at t = 0.5 integrates to 1, and a lifetime of 5 s makes that 5
        // units, the same as 2 units per second for 2.5 s.
        displacement *= lifetime;
        Vector3f velocity(x.Evaluate(t, rx), y.Evaluate(t, ry), z.Evaluate(t, rz));
        if (transform)
        {
            displacement = space.MultiplyVector3(displacement);
            velocity = space.MultiplyVector3(velocity);
        }
        // Adds to the position already stored, so this may run only once on freshly started
        // particles; a second call would move them twice.
        particles.position[i] += displacement;
        particles.stepVelocity[i] += velocity;
    }
}

void VelocityModule::GetBounds(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& localToWorld,
                               float longestLifetime) const
{
    const ValueRange rx = x.IntegralRange(), ry = y.IntegralRange(), rz = z.IntegralRange();
    // The ranges are per unit of lifetime: an integral between -1 and 2 with a longest life of 5 s
    // spans -5 to 10.
    boxMin = Vector3f(rx.min, ry.min, rz.min) * longestLifetime;
    boxMax = Vector3f(rx.max, ry.max, rz.max) * longestLifetime;
    if (inWorldSpace)
    {
        // Curves in world space give a world-aligned box, which the inverse takes into the local
        // frame.
        Matrix4x4f worldToLocal;
        Matrix4x4f::InvertAffine(localToWorld, worldToLocal);
        RotateBoxBounds(boxMin, boxMax, worldToLocal);
    }
}

void RotationModule::Update(ParticleArrays& particles, size_t first, size_t end)
{
    // Without the flag the particles carry no rotationSpeed array to write to.
    if (!particles.hasRotationSpeed)
        return;
    float* rotationSpeed = particles.rotationSpeed.Data();
    ForEachParticleCurveValue(curve, particles, first, end, kRandomSeedOffset, ParticleAgeOf(particles),
                              [rotationSpeed](size_t i, float v) { rotationSpeed[i] += v; });
}

void RotationModule::UpdateProcedural(ParticleArrays& particles) const
{
    const CurveIntegrals integrals(curve, curve.isOptimized, false);
    const ParticleAgeOf ageOf(particles);
    const size_t count = particles.GetParticleCount();
    for (size_t i = 0; i < count; ++i)
    {
        // Uses the same seed offset as Update, so both paths pick the same point between the
        // curves.
        const float r = ParticleRandomFactor(particles.seed[i], kRandomSeedOffset);
        // An angular speed of 2 at half of a 3 s life integrates to 1 and turns the particle by 3
        // radians. This writes the angle itself, so hasRotationSpeed does not matter here.
        particles.rotation[i] += particles.startLifetime[i] * integrals.At(ageOf(i), r);
    }
}

void RotationBySpeedModule::Update(ParticleArrays& particles, size_t first, size_t end)
{
    if (!particles.hasRotationSpeed)
        return;
    float* rotationSpeed = particles.rotationSpeed.Data();
    // The curve's time comes from the speed instead of the age: with a range of 2 to 6, speed 2
    // reads the curve at 0 and speed 6 at 1.
    ForEachParticleCurveValue(curve, particles, first, end, kRandomSeedOffset, ParticleSpeedTimeOf(particles, range),
                              [rotationSpeed](size_t i, float v) { rotationSpeed[i] += v; });
}

void SizeModule::Evaluate(const ParticleArrays& particles, float* sizes, size_t first, size_t end)
{
    // Factors multiply, so this and the speed-based size module can run in either order: 2 * 1.5 *
    // 0.5 = 1.5. A negative curve value counts as 0, since a negative factor would flip the sign
    // of the size.
    ForEachParticleCurveValue(curve, particles, first, end, kRandomSeedOffset, ParticleAgeOf(particles),
                              [sizes](size_t i, float v) { sizes[i] *= std::max(v, 0.0f); });
}

void SizeBySpeedModule::Evaluate(const ParticleArrays& particles, float* sizes, size_t first, size_t end)
{
    ForEachParticleCurveValue(curve, particles, first, end, kRandomSeedOffset, ParticleSpeedTimeOf(particles, range),
                              [sizes](size_t i, float v) { sizes[i] *= std::max(v, 0.0f); });
}
