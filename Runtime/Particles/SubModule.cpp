#include "Runtime/Particles/SubModule.h"

#include "Runtime/Particles/ParticleSystem.h"

int SubModule::GetEmitters(int kind, ParticleSystem* out[kMaxEmittersPerKind]) const
{
    int count = 0;
    if (kind < 0 || kind >= kSubEmitterKindCount)
        return 0;
    for (int i = 0; i < kMaxEmittersPerKind; ++i)
        if (ParticleSystem* system = emitters[kind][i])
            out[count++] = system;
    for (int i = count; i < kMaxEmittersPerKind; ++i)
        out[i] = nullptr;
    return count;
}

int SubModule::CountEmitters(int kind) const
{
    ParticleSystem* unused[kMaxEmittersPerKind];
    return GetEmitters(kind, unused);
}
