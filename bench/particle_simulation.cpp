// Particle simulation: one system of 100 000 live particles with the initial, emission and shape
// modules, one 60 Hz frame per iteration, against a plain structure-of-arrays loop doing the same
// integration (gravity, ageing with removal, movement, respawning as many particles as died) in the same
// run (target: at most 1.5x the plain loop). Then the per-frame update of 100 systems on 1, 2, 4 and 8
// workers, against the same update with no worker threads (the update should scale with workers).
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr size_t kParticles = 100000;
constexpr float kLifetime = 5.0f;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kSystems = 100;

struct World
{
    World()
    {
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
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

// A system that emits kParticles over one lifetime, run until it holds them all.
ParticleSystem& FullSystem()
{
    static ParticleSystem* system = [] {
        TheWorld();
        auto* made = static_cast<ParticleSystem*>(
            ProduceObject(ParticleSystem::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        made->initialModule.maxNumParticles = static_cast<int32_t>(kParticles);
        made->initialModule.startLifetime.scalar = kLifetime;
        made->initialModule.startSpeed.scalar = 5.0f;
        made->initialModule.gravityModifier = 1.0f;
        made->emissionModule.rate.scalar = static_cast<float>(kParticles) / kLifetime;
        made->GetSettings().randomSeed = 3;
        made->GetState().playing = true;
        made->GetState().gravity = Vector3f(0.0f, -9.81f, 0.0f);
        made->initialModule.ResetSeed(made->GetSettings());
        made->shapeModule.ResetSeed(made->GetSettings());
        while (made->GetParticleCount() < kParticles - kParticles / 100)
            made->Update(made->GetParticles(), false, false, 0, kFrame);
        return made;
    }();
    return *system;
}

void BM_ParticleSystemUpdate(benchmark::State& state)
{
    ParticleSystem& system = FullSystem();
    for (auto _ : state)
    {
        system.Update(system.GetParticles(), false, false, 0, kFrame);
        benchmark::DoNotOptimize(system.GetParticles().position.Data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(system.GetParticleCount()));
    state.counters["particles"] = static_cast<double>(system.GetParticleCount());
}
BENCHMARK(BM_ParticleSystemUpdate)->Unit(benchmark::kMicrosecond);

// The baseline: the same attributes as plain vectors, the same per-frame integration, and dead
// particles replaced by new ones at the origin moving up a cone.
struct PlainParticles
{
    std::vector<Vector3f> position, velocity;
    std::vector<float> remaining, lifetime;
    uint32_t random = 12345;

    float NextFloat()
    {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return static_cast<float>(random & 0x7FFFFFu) * 1.1920930376163597e-07f;
    }
    void Spawn(size_t i, float age)
    {
        const float phi = NextFloat() * 6.2831853f;
        const float r = std::sqrt(NextFloat()) * 0.4663f;
        position[i] = Vector3f(0.0f, 0.0f, 0.0f);
        velocity[i] = Normalize(Vector3f(r * std::cos(phi), r * std::sin(phi), 1.0f)) * 5.0f;
        lifetime[i] = kLifetime;
        remaining[i] = kLifetime - age;
    }
};

void BM_PlainStructureOfArraysBaseline(benchmark::State& state)
{
    PlainParticles p;
    p.position.resize(kParticles);
    p.velocity.resize(kParticles);
    p.remaining.resize(kParticles);
    p.lifetime.resize(kParticles);
    for (size_t i = 0; i < kParticles; ++i)
        p.Spawn(i, kLifetime * static_cast<float>(i) / static_cast<float>(kParticles));
    const Vector3f gravity(0.0f, -9.81f * kFrame, 0.0f);
    for (auto _ : state)
    {
        size_t count = p.position.size();
        for (size_t i = 0; i < count; ++i)
            p.velocity[i] += gravity;
        for (size_t i = 0; i < count;)
        {
            p.remaining[i] -= kFrame;
            if (p.remaining[i] < 0.0f)
            {
                --count;
                p.position[i] = p.position[count];
                p.velocity[i] = p.velocity[count];
                p.remaining[i] = p.remaining[count];
                p.lifetime[i] = p.lifetime[count];
            }
            else
                ++i;
        }
        for (size_t i = 0; i < count; ++i)
            p.position[i] += p.velocity[i] * kFrame;
        for (size_t i = count; i < kParticles; ++i)
            p.Spawn(i, 0.0f);
        benchmark::DoNotOptimize(p.position.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kParticles));
}
BENCHMARK(BM_PlainStructureOfArraysBaseline)->Unit(benchmark::kMicrosecond);

// kSystems active systems of 2000 particles each on game objects.
void MakeActiveSystems()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    TheWorld();
    for (int i = 0; i < kSystems; ++i)
    {
        GameObject* gameObject =
            static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        auto* system = static_cast<ParticleSystem*>(AddComponentWithScriptClass(*gameObject, ParticleSystem::kClassID));
        system->initialModule.startLifetime.scalar = kLifetime;
        system->emissionModule.rate.scalar = 2000.0f / kLifetime;
        system->GetSettings().randomSeed = static_cast<uint32_t>(i + 1);
        gameObject->Activate();
    }
    for (int frame = 0; frame < static_cast<int>(kLifetime / kFrame); ++frame)
    {
        ParticleSystem::BeginUpdateAllWithDeltaTime(kFrame, nullptr);
        ParticleSystem::EndUpdateAll();
    }
}

void BM_UpdateHundredSystems(benchmark::State& state)
{
    MakeActiveSystems();
    JobScheduler scheduler(static_cast<int>(state.range(0)), JobScheduler::kGroupCount);
    for (auto _ : state)
    {
        ParticleSystem::BeginUpdateAllWithDeltaTime(kFrame, &scheduler);
        ParticleSystem::EndUpdateAll();
    }
    uint64_t particles = 0;
    for (ParticleSystem* system : ParticleSystem::GetActiveList())
        particles += system->GetParticleCount();
    state.counters["systems"] = static_cast<double>(ParticleSystem::GetActiveList().size());
    state.counters["particles"] = static_cast<double>(particles);
}
// Zero workers is the baseline of the same run: every update on the calling thread.
BENCHMARK(BM_UpdateHundredSystems)->ArgName("workers")->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
