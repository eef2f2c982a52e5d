#pragma once

// Names up to two other particle systems for each of three moments of a particle's life: while it
// lives (birth), when it collides and when it dies.

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>
#include <cstdint>

class ParticleArrays;
class ParticleSystem;
struct ParticleSystemRuntimeState;
struct ParticleSystemSettings;

enum SubEmitterKind : int32_t
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
    kSubEmitterKindCount = 3,
};

class SubModule : public ParticleSystemModule
{
public:
    static constexpr int kMaxEmittersPerKind = 2;

    // [kind][index]: birth, collision and death, each a first and a second system.
    PPtr<ParticleSystem> emitters[kSubEmitterKindCount][kMaxEmittersPerKind];

    static const char* GetTypeString() { return "SubModule"; }

    // The live systems of one kind in order (a missing first lets the second move up); their count.
    // Resolves the references anew on every call. Main thread.
    int GetEmitters(int kind, ParticleSystem* out[kMaxEmittersPerKind]) const;
    int GetBirthEmitters(ParticleSystem* out[kMaxEmittersPerKind]) const { return GetEmitters(kSubEmitterBirth, out); }
    int GetCollisionEmitters(ParticleSystem* out[kMaxEmittersPerKind]) const { return GetEmitters(kSubEmitterCollision, out); }
    int GetDeathEmitters(ParticleSystem* out[kMaxEmittersPerKind]) const { return GetEmitters(kSubEmitterDeath, out); }
    // Every live sub-emitter: the birth, then the collision, then the death ones; the other entries null.
    int GetAllEmitters(ParticleSystem* out[kSubEmitterKindCount * kMaxEmittersPerKind]) const;
    int CountEmitters(int kind) const;
    // Birth sub-emitters over one step of length dt: each particle of [first, end) makes each birth child
    // of the run-time state's snapshots emit along the particle's age, from the child's start delay on
    // and for the child's duration, with the particle's birth accumulator as the emission carry.
    static void Update(const ParticleSystemSettings& settings, ParticleSystemRuntimeState& state,
                       ParticleArrays& particles, size_t first, size_t end, float dt);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(emitters[kSubEmitterBirth][0], "subEmitterBirth");
        transfer.Transfer(emitters[kSubEmitterBirth][1], "subEmitterBirth1");
        transfer.Transfer(emitters[kSubEmitterCollision][0], "subEmitterCollision");
        transfer.Transfer(emitters[kSubEmitterCollision][1], "subEmitterCollision1");
        transfer.Transfer(emitters[kSubEmitterDeath][0], "subEmitterDeath");
        transfer.Transfer(emitters[kSubEmitterDeath][1], "subEmitterDeath1");
    }
};

template<> struct SerializeTraits<SubModule> : RecordSerializeTraits<SubModule, 4, true> {};
