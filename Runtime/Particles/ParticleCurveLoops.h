#pragma once

// The per-particle loops the curve-driven modules share. A loop is chosen once per call from the curve's
// mode, never per particle: a constant, the general curve evaluation, the single cubic, or the pair of
// cubics mixed by the particle's random factor.

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleModuleOperations.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// Whether the curve's mode draws a random factor per particle (two curves or two scalars).
inline bool IsRandomPairState(const MinMaxCurve& curve)
{
    return curve.minMaxState == kMinMaxCurveTwoCurves || curve.minMaxState == kMinMaxCurveTwoScalars;
}

// The general evaluation of one axis: the curve times the scalar, mixed with the lower curve by the random factor
// r only for two curves (the other modes follow the upper curve alone).
inline float GeneralAxisValue(MinMaxCurve& curve, float t, float r)
{
    const float v = curve.maxCurve.Evaluate(t) * curve.scalar;
    if (curve.minMaxState != kMinMaxCurveTwoCurves)
        return v;
    return r * v + (1.0f - r) * curve.minCurve.Evaluate(t) * curve.scalar;
}

// Calls apply(i, v) for i in [first, end) with v the curve's value at timeOf(i); the random factor is the
// first value of the particle's stream seeded with its seed plus seedOffset.
template<class TimeOf, class Apply>
void ForEachParticleCurveValue(MinMaxCurve& curve, const ParticleArrays& particles, size_t first, size_t end,
                               uint32_t seedOffset, TimeOf timeOf, Apply apply)
{
    const uint32_t* seeds = particles.seed.Data();
    if (curve.minMaxState == kMinMaxCurveScalar)
    {
        const float v = curve.scalar;
        for (size_t i = first; i < end; ++i)
            apply(i, v);
        return;
    }
    if (!curve.isOptimized)
    {
        const float scalar = curve.scalar;
        if (curve.minMaxState == kMinMaxCurveTwoCurves)
        {
            for (size_t i = first; i < end; ++i)
            {
                const float t = timeOf(i);
                const float r = ParticleRandomFactor(seeds[i], seedOffset);
                apply(i, r * (curve.maxCurve.Evaluate(t) * scalar) + (1.0f - r) * (curve.minCurve.Evaluate(t) * scalar));
            }
        }
        else
        {
            for (size_t i = first; i < end; ++i)
                apply(i, curve.maxCurve.Evaluate(timeOf(i)) * scalar);
        }
        return;
    }
    const TwoSegmentCurve& upper = curve.polyMax;
    if (curve.minMaxState == kMinMaxCurveCurve)
    {
        for (size_t i = first; i < end; ++i)
            apply(i, upper.Evaluate(timeOf(i)));
        return;
    }
    const TwoSegmentCurve& lower = curve.polyMin;
    for (size_t i = first; i < end; ++i)
    {
        const float t = timeOf(i);
        const float r = ParticleRandomFactor(seeds[i], seedOffset);
        apply(i, (1.0f - r) * lower.Evaluate(t) + r * upper.Evaluate(t));
    }
}

// The normalised age of every particle.
struct ParticleAgeOf
{
    const float* start;
    const float* remaining;
    explicit ParticleAgeOf(const ParticleArrays& particles)
        : start(particles.startLifetime.Data()), remaining(particles.remainingLifetime.Data())
    {
    }
    float operator()(size_t i) const { return NormalizedParticleAge(start[i], remaining[i]); }
};

// The speed of every particle (velocity plus step velocity) mapped through a speed range onto 0..1.
struct ParticleSpeedTimeOf
{
    const Vector3f* velocity;
    const Vector3f* stepVelocity;
    SpeedScaleOffset mapping;
    ParticleSpeedTimeOf(const ParticleArrays& particles, const Vector2f& range)
        : velocity(particles.velocity.Data()), stepVelocity(particles.stepVelocity.Data()),
          mapping(SpeedRangeToScaleOffset(range))
    {
    }
    float operator()(size_t i) const
    {
        const float speed = Magnitude(velocity[i] + stepVelocity[i]);
        // NaN (a speed range of zero width read from outside) lands on the lower end.
        const float t = speed * mapping.scale + mapping.offset;
        return t > 0.0f ? std::min(t, 1.0f) : 0.0f;
    }
};

// Integrals (once or twice) of both sides of a curve from 0, for the analytic path: from the curve's
// cubic pair when it has one, else from its segmented form.
class CurveIntegrals
{
public:
    CurveIntegrals(const MinMaxCurve& curve, bool useOptimized, bool twice) : m_Optimized(useOptimized), m_Twice(twice)
    {
        // Whatever the curve's state: the curves are integrated (as the bounds integrate them).
        if (useOptimized)
        {
            m_Max = curve.polyMax;
            m_Min = curve.polyMin;
            if (twice)
            {
                m_Max.DoubleIntegrate();
                m_Min.DoubleIntegrate();
            }
            else
            {
                m_Max.Integrate();
                m_Min.Integrate();
            }
        }
        else
        {
            m_Poly.Build(curve);
            if (twice)
                m_Poly.DoubleIntegrate();
            else
                m_Poly.Integrate();
        }
    }

    // r mixes the two sides: r * max + (1 - r) * min.
    float At(float t, float r) const
    {
        float upper, lower;
        if (m_Optimized)
        {
            upper = m_Twice ? m_Max.DoubleIntegralAt(t) : m_Max.IntegralAt(t);
            lower = m_Twice ? m_Min.DoubleIntegralAt(t) : m_Min.IntegralAt(t);
        }
        else
        {
            upper = m_Twice ? m_Poly.max.DoubleIntegralAt(t) : m_Poly.max.IntegralAt(t);
            lower = m_Twice ? m_Poly.min.DoubleIntegralAt(t) : m_Poly.min.IntegralAt(t);
        }
        return r * upper + (1.0f - r) * lower;
    }

private:
    bool m_Optimized;
    bool m_Twice;
    TwoSegmentCurve m_Max;
    TwoSegmentCurve m_Min;
    MinMaxPolyCurves m_Poly;
};
