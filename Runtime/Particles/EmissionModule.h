#pragma once

// How many particles a simulation step creates: a continuous rate per second of loop time or per unit
// of emitter travel, plus up to four bursts at fixed loop times.

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

enum EmissionType : int32_t
{
    kEmissionTypeTime = 0,
    kEmissionTypeDistance = 1,
};

// The emission carry between steps.
struct EmissionState
{
    float spacing = 0.0f; // fraction of the step between two new particles
    float carry = 0.0f;   // fractional particle left from the previous call, in [0, 1)
};

class EmissionModule : public ParticleSystemModule
{
public:
    enum { kMaxBursts = 4 };

    int32_t m_Type = kEmissionTypeTime;
    MinMaxCurve rate;
    float burstTimes[kMaxBursts] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint16_t burstCounts[kMaxBursts] = {30, 30, 30, 30};
    uint8_t m_BurstCount = 0;

    EmissionModule() : ParticleSystemModule(true) {}

    static const char* GetTypeString() { return "EmissionModule"; }

    // Updates state and gives the particles to create over the step from loop time t0 to t1 (t1 < t0
    // when the loop wrapped): total (continuous and bursts) and the continuous part alone.
    void Emit(EmissionState& state, const Vector3f& emitterVelocity, float t0, float t1, float dt, float duration,
              uint64_t& total, uint64_t& continuous);
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kCountNames[kMaxBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        static const char* const kTimeNames[kMaxBursts] = {"time0", "time1", "time2", "time3"};
        TransferEnabled(transfer);
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(rate, "rate");
        for (int i = 0; i < kMaxBursts; ++i)
            transfer.Transfer(burstCounts[i], kCountNames[i]);
        for (int i = 0; i < kMaxBursts; ++i)
            transfer.Transfer(burstTimes[i], kTimeNames[i]);
        transfer.Transfer(m_BurstCount, "m_BurstCount");
        transfer.Align();
    }

private:
    float RateAt(float t, float duration);
};

template<>
struct SerializeTraits<EmissionModule>
{
    static const char* GetTypeString() { return "EmissionModule"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 4;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(EmissionModule& data, TransferFunction& transfer) { data.Transfer(transfer); }
};
