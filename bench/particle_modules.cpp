// Particle step modules: one simulation step of 100 000 particles with velocity over the lifetime (a
// curve on every axis), a force, a speed clamp and rotation, against a plain structure-of-arrays loop
// doing the same arithmetic in the same run (target: at most 1.5x). Then 10 000 particles tested
// against six collision planes, against a plain loop testing the same planes (target: at most 1.5x).
// Then Simulate (100 s) of a system of 5000 particles on the analytic path against the same call
// stepped (target: at most 0.1x). Last, the frame update of 10 running systems beside 1000 culled ones
// against the 10 alone (target: at most 1.1x).
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Player/TagManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Sets up pairs of benchmarks whose two halves start from the same numbers, so that their ratio is
// what counts. Engine systems are built once, in function-local statics, and keep their particles
// between runs, while the plain loops and the collision test rebuild their arrays on entry.
// SetUpClasses has to run before an object is produced. The active list is shared by the whole
// process, so the frame benchmarks call TenRunning to reset it before RunFrames warms up and times
// the systems.
constexpr size_t kStepParticles = 100000;
constexpr size_t kPlaneParticles = 10000;
constexpr float kStep = 1.0f / 60.0f;
// Long lives: nobody dies during the run, so every iteration does the same work.
constexpr float kLongLife = 1e7f;

// The static's initialiser runs once per process, so repeated calls cost almost nothing. The order
// matters: registries come first, then class registration, and the message handler exists before
// its tables are built.
void SetUpClasses()
{
    static bool done = [] {
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateObjectRegistries();
        CreateObjectEventPool();
        RegisterAllClasses();
        RegisterGameObjectClasses();
        ParticleSystem::AddToClassRegistry();
        InitializeEngineClasses();
        CreateMessageHandler();
        CallClassInitializeHooks();
        BuildMessageHandlerTables();
        CreateTagAndLayerTables();
        return true;
    }();
    (void)done;
}

// A curve rising from a to b over the life, in the fast cubic form.
void SetRising(MinMaxCurve& curve, float a, float b)
{
    curve.minMaxState = kMinMaxCurveCurve;
    // Both keys have the slope b - a, which over a life of length 1 turns the Hermite cubic into
    // the line a + (b - a) * t. With a = 1 and b = 3 the value at t = 0.5 is 2.
    curve.maxCurve.m_Curve.assign({Keyframe(0.0f, a, b - a, b - a), Keyframe(1.0f, b, b - a, b - a)});
    // The keys were written straight into m_Curve, so the cache is dropped and the fast form is
    // built after them, not before.
    curve.maxCurve.InvalidateCache();
    curve.BuildOptimizedCurves();
}

// Spreads particles by f = i / count, from 0 to just below 1. The plain loops repeat these
// position and velocity formulas, so a change here has to be made there too.
void FillParticles(ParticleArrays& particles, size_t count)
{
    particles.SetParticleCount(count);
    for (size_t i = 0; i < count; ++i)
    {
        const float f = static_cast<float>(i) / static_cast<float>(count);
        particles.position[i] = Vector3f(f, 2.0f + f, -f);
        particles.velocity[i] = Vector3f(1.0f - f, 3.0f * f, 0.5f);
        particles.stepVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.rotation[i] = 0.0f;
        particles.size[i] = 1.0f;
        particles.color[i] = ColorRGBA32(255, 255, 255, 255);
        particles.seed[i] = static_cast<uint32_t>(i * 2654435761u);
        particles.startLifetime[i] = kLongLife;
        // With f = 0.25 the particle has 7.5e6 s of 1e7 s left, an age of 0.25, so the curves are
        // read across the whole life.
        particles.remainingLifetime[i] = kLongLife * (1.0f - f);
    }
}

// Built once, so a later run carries on from the state the last one left. The module values are
// repeated as constants in BM_PlainStepBaseline, and the two have to change together.
ParticleSystem& StepSystem()
{
    static ParticleSystem* system = [] {
        SetUpClasses();
        auto* made = static_cast<ParticleSystem*>(
            ProduceObject(ParticleSystem::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        made->GetState().gravity = Vector3f(0.0f, -9.81f, 0.0f);
        made->velocityModule.enabled = true;
        SetRising(made->velocityModule.x, 0.0f, 1.0f);
        SetRising(made->velocityModule.y, 1.0f, 3.0f);
        SetRising(made->velocityModule.z, -1.0f, 0.0f);
        made->forceModule.enabled = true;
        made->forceModule.x.scalar = 0.5f;
        made->forceModule.y.scalar = 2.0f;
        made->forceModule.z.scalar = 0.0f;
        made->clampVelocityModule.enabled = true;
        made->clampVelocityModule.magnitude.scalar = 4.0f;
        made->clampVelocityModule.dampen = 0.5f;
        made->rotationModule.enabled = true;
        made->rotationModule.curve.scalar = 1.5f;
        made->GetParticles().EnableRotationSpeed();
        FillParticles(made->GetParticles(), kStepParticles);
        made->GetParticles().EnableRotationSpeed();
        return made;
    }();
    return *system;
}

void BM_StepWithVelocityForceClampRotation(benchmark::State& state)
{
    ParticleSystem& system = StepSystem();
    for (auto _ : state)
    {
        system.UpdateStep(system.GetParticles(), 0, kStep);
        benchmark::DoNotOptimize(system.GetParticles().position.Data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(system.GetParticleCount()));
}
BENCHMARK(BM_StepWithVelocityForceClampRotation)->Unit(benchmark::kMicrosecond);

// The same step written as one plain loop over plain arrays: gravity, rotation speed, the velocity
// curves as cubics over the age, the force, the damped clamp, ageing and integration.
struct PlainCubic
{
    float a, b, c, d;
    float operator()(float x) const { return d + x * (c + x * (b + x * a)); }
};

void BM_PlainStepBaseline(benchmark::State& state)
{
    const size_t n = kStepParticles;
    std::vector<Vector3f> position(n), velocity(n), stepVelocity(n);
    std::vector<float> rotation(n), rotationSpeed(n), remaining(n), start(n);
    for (size_t i = 0; i < n; ++i)
    {
        const float f = static_cast<float>(i) / static_cast<float>(n);
        position[i] = Vector3f(f, 2.0f + f, -f);
        velocity[i] = Vector3f(1.0f - f, 3.0f * f, 0.5f);
        start[i] = kLongLife;
        remaining[i] = kLongLife * (1.0f - f);
    }
    // The lines SetRising builds in StepSystem: x is t, y is 1 + 2t and z is t - 1.
    const PlainCubic cx{0.0f, 0.0f, 1.0f, 0.0f}, cy{0.0f, 0.0f, 2.0f, 1.0f}, cz{0.0f, 0.0f, 1.0f, -1.0f};
    const Vector3f gravity(0.0f, -9.81f * kStep, 0.0f);
    const Vector3f force = Vector3f(0.5f, 2.0f, 0.0f) * kStep;
    const float limit = 4.0f, dampen = 0.5f, spin = 1.5f;
    // DoNotOptimize makes the compiler treat split as unknown, so the choice of curve segment
    // stays in the loop. While t is at most 1, the subtraction is not taken.
    float split = 1.0f;
    benchmark::DoNotOptimize(split);
    for (auto _ : state)
    {
        for (size_t i = 0; i < n; ++i)
        {
            Vector3f v = velocity[i] + gravity;
            // Read before the ageing below, so the curves see the age at the start of the step.
            const float t = (start[i] - remaining[i]) / start[i];
            const float x = split < t ? t - split : t;
            const Vector3f sv(cx(x), cy(x), cz(x));
            v += force;
            // The curve velocity sv is kept apart from v. The clamp works on their sum and then
            // takes sv off again; left in, it would pile up in the lasting velocity step after
            // step.
            const Vector3f total = v + sv;
            const float s = Magnitude(total);
            // A speed of 6 becomes 4 * 0.5 + 0.5 * 6 = 5, so the vector is scaled by 5/6 and keeps
            // its direction. The test also rules out a zero divisor.
            if (limit < s)
                v = total * ((limit * dampen + (1.0f - dampen) * s) / s) - sv;
            velocity[i] = v;
            stepVelocity[i] = sv;
            rotationSpeed[i] = spin;
            remaining[i] -= kStep;
            position[i] += (v + sv) * kStep;
            rotation[i] += spin * kStep;
        }
        benchmark::DoNotOptimize(position.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_PlainStepBaseline)->Unit(benchmark::kMicrosecond);

// Six planes around the particles, none touched: every particle is tested against all six.
void AddSixPlanes(ParticleSystemRuntimeState& state)
{
    // The normals point inward and the distance is 100, so the planes bound a box from -100 to 100
    // on each axis. At height 2.5 the floor plane gives 102.5 and the ceiling 97.5, far from
    // touching.
    const Vector3f normals[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                 Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    for (const Vector3f& n : normals)
        state.collisionPlanes.PushBack(CollisionPlane{n, 100.0f});
}

void BM_CollisionAgainstSixPlanes(benchmark::State& state)
{
    ParticleArrays particles;
    FillParticles(particles, kPlaneParticles);
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState runtime;
    AddSixPlanes(runtime);
    CollisionModule module;
    module.enabled = true;
    for (auto _ : state)
    {
        module.Update(settings, runtime, particles, 0, kStep);
        benchmark::DoNotOptimize(particles.position.Data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPlaneParticles));
}
BENCHMARK(BM_CollisionAgainstSixPlanes)->Unit(benchmark::kMicrosecond);

// The plain loop: the first plane each particle touches, then a pass over the hits.
void BM_PlainSixPlanesBaseline(benchmark::State& state)
{
    const size_t n = kPlaneParticles;
    std::vector<Vector3f> position(n), velocity(n);
    for (size_t i = 0; i < n; ++i)
    {
        const float f = static_cast<float>(i) / static_cast<float>(n);
        position[i] = Vector3f(f, 2.0f + f, -f);
        velocity[i] = Vector3f(1.0f - f, 3.0f * f, 0.5f);
    }
    ParticleSystemRuntimeState runtime;
    AddSixPlanes(runtime);
    std::vector<CollisionPlane> planes(runtime.collisionPlanes.begin(), runtime.collisionPlanes.end());
    struct Hit
    {
        Vector3f normal;
        float distance;
    };
    std::vector<Hit> hits(n);
    const float radius = 0.01f;
    for (auto _ : state)
    {
        for (size_t i = 0; i < n; ++i)
        {
            // The largest finite float marks a particle without a hit, which works while real
            // planes have a smaller distance; here it is 100.
            Hit hit{Vector3f(0.0f, 0.0f, 0.0f), 3.4028235e38f};
            for (const CollisionPlane& plane : planes)
            {
                // The first touching plane in list order wins, not the nearest. No particle comes
                // within 0.01 here, so the break is not taken and all six tests run.
                if (Dot(plane.normal, position[i]) + plane.distance <= radius)
                {
                    hit = Hit{plane.normal, plane.distance};
                    break;
                }
            }
            hits[i] = hit;
        }
        for (size_t i = 0; i < n; ++i)
        {
            // Mirrors the velocity about the plane: (0, -3, 0) against the normal (0, 1, 0)
            // becomes (0, 3, 0). Without hits this pass costs one comparison per particle.
            if (hits[i].distance < 3.4028235e38f)
                velocity[i] = velocity[i] - hits[i].normal * (2.0f * Dot(velocity[i], hits[i].normal));
        }
        benchmark::DoNotOptimize(hits.data());
        benchmark::DoNotOptimize(velocity.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_PlainSixPlanesBaseline)->Unit(benchmark::kMicrosecond);

// A looping system of 1000 particles a second living 5 s on an active game object, with velocity
// curves, a force and rotation (all of which have closed forms).
ParticleSystem& SimulatedSystem(bool analytic)
{
    // Makes a new game object on every call, so callers keep the result in a static. The analytic
    // flag is the one setting that differs between the two systems; the seed is the same.
    SetUpClasses();
    GameObject* gameObject =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    AddComponentWithScriptClass(*gameObject, Transform::kClassID);
    auto* system = static_cast<ParticleSystem*>(AddComponentWithScriptClass(*gameObject, ParticleSystem::kClassID));
    // 1000 particles a second living 5 s settle at about 5000, so this limit does not hold back
    // emission.
    system->initialModule.maxNumParticles = 10000;
    system->initialModule.startLifetime.scalar = 5.0f;
    system->initialModule.gravityModifier = 0.5f;
    system->emissionModule.rate.scalar = 1000.0f;
    system->GetSettings().randomSeed = 5;
    system->velocityModule.enabled = true;
    SetRising(system->velocityModule.x, 0.0f, 2.0f);
    SetRising(system->velocityModule.y, 1.0f, 1.0f);
    SetRising(system->velocityModule.z, 0.0f, 0.5f);
    system->forceModule.enabled = true;
    system->forceModule.x.scalar = 0.0f;
    system->forceModule.y.scalar = 1.5f;
    system->forceModule.z.scalar = 0.0f;
    system->rotationModule.enabled = true;
    system->rotationModule.curve.scalar = 2.0f;
    gameObject->Activate();
    system->GetState().proceduralAllowed = analytic;
    return *system;
}

void BM_SimulateAnalytic(benchmark::State& state)
{
    static ParticleSystem& system = SimulatedSystem(true);
    for (auto _ : state)
    {
        system.Simulate(100.0f, true);
        benchmark::DoNotOptimize(system.GetParticles().position.Data());
    }
    // Of the particles born over 100 s, those of the last 5 s are still alive, about 5000. Both
    // Simulate benchmarks report the count, so a difference between the paths would show.
    state.counters["particles"] = static_cast<double>(system.GetParticleCount());
}
BENCHMARK(BM_SimulateAnalytic)->Unit(benchmark::kMicrosecond);

void BM_SimulateSteppedBaseline(benchmark::State& state)
{
    static ParticleSystem& system = SimulatedSystem(false);
    for (auto _ : state)
    {
        system.Simulate(100.0f, true);
        benchmark::DoNotOptimize(system.GetParticles().position.Data());
    }
    state.counters["particles"] = static_cast<double>(system.GetParticleCount());
}
BENCHMARK(BM_SimulateSteppedBaseline)->Unit(benchmark::kMicrosecond);

// Systems of 200 particles on active game objects, their first frames run.
std::vector<ParticleSystem*> RunningSystems(int count)
{
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < count; ++i)
    {
        GameObject* gameObject =
            static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        auto* system = static_cast<ParticleSystem*>(AddComponentWithScriptClass(*gameObject, ParticleSystem::kClassID));
        system->initialModule.startLifetime.scalar = 2.0f;
        // 100 particles a second living 2 s settle at 200.
        system->emissionModule.rate.scalar = 100.0f;
        gameObject->Activate();
        systems.push_back(system);
    }
    return systems;
}

void RunFrames(benchmark::State& state)
{
    // 120 frames of 1/60 s make 2 s, one full lifetime, so births and deaths balance before timing
    // starts. Each BeginUpdateAllWithDeltaTime is paired with an EndUpdateAll.
    for (int frame = 0; frame < 120; ++frame)
    {
        ParticleSystem::BeginUpdateAllWithDeltaTime(kStep, nullptr);
        ParticleSystem::EndUpdateAll();
    }
    for (auto _ : state)
    {
        ParticleSystem::BeginUpdateAllWithDeltaTime(kStep, nullptr);
        ParticleSystem::EndUpdateAll();
    }
    state.counters["listed"] = static_cast<double>(ParticleSystem::GetActiveList().size());
}

// The same ten systems in both runs; only they are listed when a run starts.
std::vector<ParticleSystem*>& TenRunning()
{
    SetUpClasses();
    static std::vector<ParticleSystem*> running = RunningSystems(10);
    // A copy, because RemoveFromActiveList changes the list during the loop. Systems left listed
    // by other benchmarks are taken off, or their cost would count in the frame time.
    std::vector<ParticleSystem*> listed(ParticleSystem::GetActiveList());
    for (ParticleSystem* system : listed)
        if (std::find(running.begin(), running.end(), system) == running.end())
            system->RemoveFromActiveList();
    for (ParticleSystem* system : running)
        system->AddToActiveList();
    return running;
}

void BM_TenSystemsBesideAThousandCulled(benchmark::State& state)
{
    // Made once and told they are invisible before TenRunning is called, which then takes off the
    // list those still on it.
    static std::vector<ParticleSystem*> culled = [] {
        SetUpClasses();
        std::vector<ParticleSystem*> systems = RunningSystems(1000);
        for (ParticleSystem* system : systems)
            system->OnBecameInvisible();
        return systems;
    }();
    TenRunning();
    RunFrames(state);
    state.counters["culled"] = static_cast<double>(culled.size());
}

void BM_TenSystemsAloneBaseline(benchmark::State& state)
{
    TenRunning();
    RunFrames(state);
}
// Benchmarks run in registration order by default, so the baseline is measured before the thousand
// culled systems exist.
BENCHMARK(BM_TenSystemsAloneBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TenSystemsBesideAThousandCulled)->Unit(benchmark::kMicrosecond);
}
