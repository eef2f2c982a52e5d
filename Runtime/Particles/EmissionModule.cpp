#include "Runtime/Particles/EmissionModule.h"

#include <algorithm>
#include <cmath>

namespace
{
// Whole particles of amount + carry; the rest stays in carry. Amounts beyond any particle cap are
// held to one that converts safely; the simulation bounds the count by its maximum particles.
uint64_t TakeWholeParticles(EmissionState& state, float amount)
{
    constexpr float kLargestAmount = 4294967296.0f;
    if (!(amount >= 0.0f))
        amount = 0.0f;
    amount = std::min(amount, kLargestAmount);
    state.spacing = amount >= 1e-4f ? 1.0f / amount : 1.0f;
    const float sum = amount + state.carry;
    const uint64_t n = static_cast<uint64_t>(sum);
    state.carry = sum - static_cast<float>(n);
    if (!(state.carry >= 0.0f && state.carry < 1.0f))
        state.carry = 0.0f;
    return n;
}
}

float EmissionModule::RateAt(float t, float duration)
{
    // Negative and NaN rates count as 0 (NaN fails the comparison inside std::max).
    const float r = rate.Evaluate(t / duration, 1.0f);
    return std::max(0.0f, r);
}

void EmissionModule::Emit(EmissionState& state, const Vector3f& emitterVelocity, float t0, float t1, float dt,
                          float duration, uint64_t& total, uint64_t& continuous)
{
    if (m_Type != kEmissionTypeTime)
    {
        const float speed = std::sqrt(emitterVelocity.x * emitterVelocity.x + emitterVelocity.y * emitterVelocity.y +
                                      emitterVelocity.z * emitterVelocity.z);
        const float amount = speed * (RateAt(t1, duration) * dt);
        total = continuous = TakeWholeParticles(state, amount);
        return;
    }

    // Times below 0, and NaN, count as 0.
    t0 = std::max(0.0f, t0);
    t1 = std::max(0.0f, t1);
    const bool wrapped = t1 < t0;
    float amount = 0.0f;
    float end = t1;
    if (wrapped)
    {
        amount = t1 * RateAt(t1, duration);
        end = duration;
    }
    amount += (end - t0) * RateAt(end, duration);
    continuous = TakeWholeParticles(state, amount);

    uint64_t bursts = 0;
    const int burstCount = std::min<int>(m_BurstCount, kMaxBursts);
    float upper = t1;
    if (wrapped)
    {
        for (int i = 0; i < burstCount; ++i)
            if (burstTimes[i] >= 0.0f && burstTimes[i] < t1)
                bursts += burstCounts[i];
        upper = duration + 1e-4f;
    }
    for (int i = 0; i < burstCount; ++i)
        if (burstTimes[i] >= t0 && burstTimes[i] < upper)
            bursts += burstCounts[i];
    total = continuous + bursts;
}

void EmissionModule::CheckConsistency()
{
    rate.scalar = std::max(rate.scalar, 0.0f);
    rate.BuildOptimizedCurves();
    m_BurstCount = std::min<uint8_t>(m_BurstCount, kMaxBursts);
    for (int i = 0; i < m_BurstCount; ++i)
        burstTimes[i] = std::max(burstTimes[i], 0.0f);
}
