/*
 * Gathers the live sub-emitters of one or all kinds into caller arrays and, once per step, lets
 * particles drive their birth children. GetAllEmitters and CountEmitters both build on
 * GetEmitters, which packs live systems to the front. Update works from the snapshots in the
 * run-time state instead of the references, and keeps one emission carry per child and particle in
 * birthAccumulator between steps.
 */
#include "Runtime/Particles/SubModule.h"

#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>

int SubModule::GetEmitters(int kind, ParticleSystem* out[kMaxEmittersPerKind]) const
{
    int count = 0;
    // A kind out of range returns 0 and leaves out untouched.
    if (kind < 0 || kind >= kSubEmitterKindCount)
        return 0;
    for (int i = 0; i < kMaxEmittersPerKind; ++i)
        if (ParticleSystem* system = emitters[kind][i])
            out[count++] = system;
    for (int i = count; i < kMaxEmittersPerKind; ++i)
        out[i] = nullptr;
    return count;
}

int SubModule::GetAllEmitters(ParticleSystem* out[kSubEmitterKindCount * kMaxEmittersPerKind]) const
{
    std::fill(out, out + kSubEmitterKindCount * kMaxEmittersPerKind, nullptr);
    int count = 0;
    // The first two kinds fill at most four slots, so the two-slot write of the last still fits in
    // six.
    for (int kind = 0; kind < kSubEmitterKindCount; ++kind)
        count += GetEmitters(kind, out + count);
    // GetEmitters clears the slots after its own systems; a later kind starts where the earlier ended.
    std::fill(out + count, out + kSubEmitterKindCount * kMaxEmittersPerKind, nullptr);
    return count;
}

int SubModule::CountEmitters(int kind) const
{
    ParticleSystem* unused[kMaxEmittersPerKind];
    return GetEmitters(kind, unused);
}

void SubModule::Update(const ParticleSystemSettings& settings, ParticleSystemRuntimeState& state,
                       ParticleArrays& particles, size_t first, size_t end, float dt)
{
    std::vector<SubEmitterSnapshot>& births = state.birthSubEmitters;
    const size_t children = std::min<size_t>(births.size(), static_cast<size_t>(particles.birthAccumulatorCount));
    for (size_t k = 0; k < children; ++k)
    {
        SubEmitterSnapshot& snapshot = births[k];
        float* carries = particles.birthAccumulator[k].Data();
        for (size_t j = first; j < end; ++j)
        {
            // Age at the start of the step, held at 0 for a particle born within it, then counted
            // from the child's delay: lifetime 5, remaining 3, dt 0.5 and delay 1 give 0.5. A
            // negative result means the delay still runs.
            const float age =
                std::max(particles.startLifetime[j] - particles.remainingLifetime[j] - dt, 0.0f) - snapshot.startDelay;
            if (!(age >= 0.0f && age < snapshot.duration))
                continue;
            EmissionState emission;
            emission.carry = carries[j];
            EmitSubParticles(emission, snapshot, settings, state, particles, kSubEmitterBirth, static_cast<int>(k), j,
                             age, dt, snapshot.duration);
            carries[j] = emission.carry;
        }
    }
}
