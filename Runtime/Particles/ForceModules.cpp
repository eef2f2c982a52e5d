/*
 * Changes particle velocities by per-axis force curves and by wind zones. Force has two routes:
 * Update adds force times dt step by step, while UpdateProcedural adds closed-form integrals over
 * the particle's age to position and velocity. Both restart a generator from the particle's seed
 * for their random factors, except when Update randomizes per frame. Wind needs a fixed order:
 * BeginFrame samples the zones into the runtime state, Update reads those samples for a range of
 * particles, and EndFrame frees them.
 */
#include "Runtime/Particles/ForceModules.h"

#include "Runtime/Camera/Wind/WindZone.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Particles/ParticleCurveLoops.h"
#include "Runtime/Particles/ParticleSystemSettings.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"

#include <cmath>

namespace
{
constexpr float kForcePi = 3.1415927f;

// velocity += forceOf(i) * dt over [from, to), the force turned into particle space when transform.
template<class ForceOf>
void AddForces(ParticleArrays& particles, size_t from, size_t to, float dt, bool transform, const Matrix4x4f& space,
               ForceOf forceOf)
{
    // Both loops call forceOf once per particle in index order, which callers that advance a
    // random stream inside it rely on.
    Vector3f* velocity = particles.velocity.Data();
    if (transform)
    {
        for (size_t i = from; i < to; ++i)
            velocity[i] += space.MultiplyVector3(forceOf(i)) * dt;
    }
    else
    {
        for (size_t i = from; i < to; ++i)
            velocity[i] += forceOf(i) * dt;
    }
}
}

void ForceModule::Update(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                         ParticleArrays& particles, size_t from, size_t to, float dt)
{
    Matrix4x4f space;
    // The matrix is used only when this returns true, that is, when the force and the particles
    // are in different spaces.
    const bool transform = GetSpaceChangeMatrix(space, !settings.moveWithTransform, inWorldSpace, state.localToWorld);
    const ParticleAgeOf ageOf(particles);
    const uint32_t* seeds = particles.seed.Data();
    if (randomizePerFrame)
    {
        // The module's own stream, advanced in particle order: new factors every frame and particle.
        AddForces(particles, from, to, dt, transform, space, [&](size_t i) {
            const float t = ageOf(i);
            // Separate declarators fix the draw order as x, y, z. Drawn inside the constructor's
            // argument list, the order would be unspecified.
            const float fx = random.NextFloat(), fy = random.NextFloat(), fz = random.NextFloat();
            return Vector3f(x.Evaluate(t, fx), y.Evaluate(t, fy), z.Evaluate(t, fz));
        });
        return;
    }
    // Three constant axes need neither age nor random factors, so one velocity change serves the
    // whole range and is rotated once. A force of 10 with dt 0.02 adds 0.2 to each particle.
    if (x.minMaxState == kMinMaxCurveScalar && y.minMaxState == kMinMaxCurveScalar && z.minMaxState == kMinMaxCurveScalar)
    {
        Vector3f force(x.scalar, y.scalar, z.scalar);
        if (transform)
            force = space.MultiplyVector3(force);
        const Vector3f dv = force * dt;
        Vector3f* velocity = particles.velocity.Data();
        for (size_t i = from; i < to; ++i)
            velocity[i] += dv;
        return;
    }
    if (x.isOptimized && y.isOptimized && z.isOptimized)
    {
        if (IsRandomPairState(x) && IsRandomPairState(y) && IsRandomPairState(z))
        {
            AddForces(particles, from, to, dt, transform, space, [&](size_t i) {
                const float t = ageOf(i);
                // Restarting from the seed gives the particle the same three factors in every
                // step, so it stays on one curve between its minimum and maximum. For fx = 0.25, a
                // minimum of 2 and a maximum of 6 give 0.75 * 2 + 0.25 * 6 = 3.
                ParticleRandom factors(seeds[i] + kRandomSeedOffset);
                const float fx = factors.NextFloat(), fy = factors.NextFloat(), fz = factors.NextFloat();
                return Vector3f((1.0f - fx) * x.polyMin.Evaluate(t) + fx * x.polyMax.Evaluate(t),
                                (1.0f - fy) * y.polyMin.Evaluate(t) + fy * y.polyMax.Evaluate(t),
                                (1.0f - fz) * z.polyMin.Evaluate(t) + fz * z.polyMax.Evaluate(t));
            });
        }
        else
        {
            AddForces(particles, from, to, dt, transform, space, [&](size_t i) {
                const float t = ageOf(i);
                return Vector3f(x.polyMax.Evaluate(t), y.polyMax.Evaluate(t), z.polyMax.Evaluate(t));
            });
        }
        return;
    }
    // General route, taken when at least one axis is not constant and at least one has no
    // optimized form.
    AddForces(particles, from, to, dt, transform, space, [&](size_t i) {
        const float t = ageOf(i);
        ParticleRandom factors(seeds[i] + kRandomSeedOffset);
        const float fx = factors.NextFloat(), fy = factors.NextFloat(), fz = factors.NextFloat();
        return Vector3f(GeneralAxisValue(x, t, fx), GeneralAxisValue(y, t, fy), GeneralAxisValue(z, t, fz));
    });
}

void ForceModule::UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                                   ParticleArrays& particles)
{
    Matrix4x4f space;
    const bool transform = GetSpaceChangeMatrix(space, !settings.moveWithTransform, inWorldSpace, state.localToWorld);
    // One axis without an optimized form switches all three to the general integrals.
    const bool optimized = x.isOptimized && y.isOptimized && z.isOptimized;
    // The v set integrates the force once, for velocity; the p set integrates it twice, for
    // position.
    const CurveIntegrals vx(x, optimized, false), vy(y, optimized, false), vz(z, optimized, false);
    const CurveIntegrals px(x, optimized, true), py(y, optimized, true), pz(z, optimized, true);
    const ParticleAgeOf ageOf(particles);
    const size_t count = particles.GetParticleCount();
    for (size_t i = 0; i < count; ++i)
    {
        const float lifetime = particles.startLifetime[i];
        const float t = ageOf(i);
        // The same seed, offset and draw order as in Update, so a particle gets the same factors
        // on either route. Change them together.
        ParticleRandom factors(particles.seed[i] + kRandomSeedOffset);
        const float fx = factors.NextFloat(), fy = factors.NextFloat(), fz = factors.NextFloat();
        // The integrals run over normalized age, so each integration brings in one factor of
        // lifetime. For a constant force of 2, lifetime 3 and t = 0.5, the double integral 0.25
        // times 9 gives 2.25, which equals half of 2 times 1.5 seconds squared; the single
        // integral 1 times 3 gives a velocity change of 3.
        Vector3f displacement = Vector3f(px.At(t, fx), py.At(t, fy), pz.At(t, fz)) * (lifetime * lifetime);
        Vector3f change = Vector3f(vx.At(t, fx), vy.At(t, fy), vz.At(t, fz)) * lifetime;
        if (transform)
        {
            displacement = space.MultiplyVector3(displacement);
            change = space.MultiplyVector3(change);
        }
        // The results are added, so position and velocity must hold their force-free values on
        // entry; a second call would count the force twice.
        particles.position[i] += displacement;
        particles.velocity[i] += change;
    }
}

void ForceModule::GetBounds(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& matrix, float T) const
{
    const ValueRange rx = x.DoubleIntegralRange(), ry = y.DoubleIntegralRange(), rz = z.DoubleIntegralRange();
    // The ranges are for a lifetime of 1, and displacement grows with its square: a constant force
    // of 2 reaches 1 there and 9 for T = 3.
    const float t2 = T * T;
    boxMin = Vector3f(rx.min, ry.min, rz.min) * t2;
    boxMax = Vector3f(rx.max, ry.max, rz.max) * t2;
    // The box is given in the system's local axes, so a world-space force is turned back by the
    // inverse matrix.
    if (inWorldSpace)
    {
        Matrix4x4f inverse;
        Matrix4x4f::InvertAffine(matrix, inverse);
        RotateBoxBounds(boxMin, boxMax, inverse);
    }
}

void ExternalForcesModule::BeginFrame(const ParticleSystemSettings&, ParticleSystemRuntimeState& state)
{
    state.windZoneSamples.Clear();
    TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? static_cast<float>(time->GetTimeSinceLevelLoad()) : 0.0f;
    ForEachWindZone([&](WindZone& zone) {
        GameObject* gameObject = zone.GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (transform == nullptr)
            return;
        const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
        const float a = now * kForcePi * zone.GetWindPulseFrequency();
        WindZoneSample sample;
        sample.position = transform->GetPosition();
        // The third matrix column is the zone's local z axis in world space.
        sample.direction = Vector3f(localToWorld.Get(0, 2), localToWorld.Get(1, 2), localToWorld.Get(2, 2));
        sample.mode = zone.GetMode();
        sample.radius = zone.GetRadius();
        // Three cosines of different speed make the pulse irregular, and 0.333 brings their sum
        // back to about -1 to 1. At time 0, a main strength of 2 and a magnitude of 0.5 give 2 *
        // (0.5 * 0.999 + 1) = 2.999.
        sample.strength = zone.GetWindMain() *
                          (zone.GetWindPulseMagnitude() * ((std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f) + 1.0f);
        state.windZoneSamples.PushBack(sample);
    });
}

void ExternalForcesModule::EndFrame(ParticleSystemRuntimeState& state)
{
    state.windZoneSamples.ClearDealloc();
}

void ExternalForcesModule::Update(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                                  ParticleArrays& particles, size_t from, size_t to, float dt) const
{
    if (state.windZoneSamples.Empty() || from >= to)
        return;
    // Samples are in world space. The identity serves particles simulated there; those that move
    // with the transform need the inverse to bring the wind into their space.
    Matrix4x4f m;
    m.SetIdentity();
    if (settings.moveWithTransform)
        Matrix4x4f::InvertAffine(state.localToWorld, m);
    // AABB takes a centre and half extents. The state's bounds must cover the current positions,
    // or particles within a zone's reach could be skipped with the box.
    const AABB bounds((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
    Vector3f* velocity = particles.velocity.Data();
    const Vector3f* position = particles.position.Data();
    for (const WindZoneSample& sample : state.windZoneSamples)
    {
        const float s = sample.strength * multiplier;
        if (sample.mode == 0)
        {
            const Vector3f dv = m.MultiplyVector3(sample.direction) * (s * dt);
            for (size_t i = from; i < to; ++i)
                velocity[i] += dv;
        }
        else if (sample.mode == 1)
        {
            // A zone without reach (radius 0, negative or NaN) pushes nothing.
            const float radius = sample.radius;
            if (!(radius > 0.0f))
                continue;
            const Vector3f centre = m.MultiplyPoint3(sample.position);
            // Skips the particle loop when the whole box lies outside the zone's sphere. The
            // negated test also skips a NaN distance.
            if (!(SqrDistancePointAABB(centre, bounds) < radius * radius))
                continue;
            const float inverseRadius = 1.0f / radius;
            const float sdt = s * dt;
            for (size_t i = from; i < to; ++i)
            {
                const Vector3f d = centre - position[i];
                const float r = Magnitude(d);
                const Vector3f direction = r > 1e-5f ? d / r : Vector3f(0.0f, 0.0f, 0.0f);
                // The wind fades with the square of the distance: in a zone of radius 4, a
                // particle 2 away has q = 0.5 and gets 0.75 of the strength. Without the clamp, 1
                // - q * q would turn negative beyond the radius and reverse the force.
                const float q = std::clamp(r * inverseRadius, 0.0f, 1.0f);
                velocity[i] += direction * (sdt * (1.0f - q * q));
            }
        }
    }
}
