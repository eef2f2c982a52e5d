#pragma once

// Limits particle speed over the lifetime, as a whole or per axis, pulling a faster particle towards
// the limit by "dampen" each step. It acts on the total velocity (velocity plus step velocity) and
// writes only velocity.

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

class ParticleArrays;
struct ParticleSystemRuntimeState;
struct ParticleSystemSettings;

class ClampVelocityModule : public ParticleSystemModule
{
public:
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool inWorldSpace = false;
    bool separateAxis = false;
    float dampen = 1.0f;

    enum : uint32_t { kRandomSeedOffset = 322376503u };

    static const char* GetTypeString() { return "ClampVelocityModule"; }

    // Clamps the particles [from, to) in place.
    void Update(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleArrays& particles, size_t from, size_t to);

    void CheckConsistency()
    {
        // NaN fails both comparisons and becomes 0.
        dampen = dampen >= 0.0f ? std::min(dampen, 1.0f) : 0.0f;
        for (MinMaxCurve* curve : {&x, &y, &z, &magnitude})
        {
            curve->scalar = std::max(curve->scalar, 0.0f);
            curve->BuildOptimizedCurves();
        }
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferAxisCurves(transfer, x, y, z);
        transfer.Transfer(magnitude, "magnitude");
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
    }
};

template<> struct SerializeTraits<ClampVelocityModule> : RecordSerializeTraits<ClampVelocityModule, 4, false> {};
