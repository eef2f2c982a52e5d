/*
 * Tints particle colours in place by a gradient. The two Evaluate methods differ in how they
 * derive the gradient time, from age or from speed, and hand it as a callable to the shared
 * ApplyGradient, which runs one loop per gradient mode. Random modes draw from the particle's
 * stored seed plus a module offset, so a particle keeps its random pick from frame to frame.
 */
#include "Runtime/Particles/ColorModules.h"

#include "Runtime/Particles/ParticleModuleOperations.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <algorithm>
#include <cmath>

namespace
{
// A new generator per call makes the byte depend on the sum alone, which wraps on overflow;
// nothing carries over between particles.
int RandomByte(uint32_t seed, uint32_t offset)
{
    ParticleRandom random(seed + offset);
    return random.NextByte();
}

// Multiplies the render colours of [from, to) by the gradient at each particle's time (timeOf(i)).
template<class TimeOf>
void ApplyGradient(const MinMaxGradient& gradient, const ParticleArrays& particles, ColorRGBA32* renderColors,
                   size_t from, size_t to, uint32_t seedOffset, TimeOf timeOf)
{
    GradientEvaluationKeys keys[2];
    gradient.PrepareEvaluationKeys(keys);
    switch (gradient.minMaxState)
    {
    case kMinMaxGradientTwoGradients:
        for (size_t i = from; i < to; ++i)
            renderColors[i] = MultiplyColor(renderColors[i], MinMaxGradient::EvaluatePreparedRandomGradients(
                                                                 keys, timeOf(i), RandomByte(particles.seed[i], seedOffset)));
        break;
    case kMinMaxGradientSingleGradient:
        for (size_t i = from; i < to; ++i)
            renderColors[i] = MultiplyColor(renderColors[i], EvaluateGradientKeys(keys[0], timeOf(i)));
        break;
    // The byte blends the two colours directly, so timeOf is not called and the tint does not vary
    // with age or speed.
    case kMinMaxGradientTwoColors:
        for (size_t i = from; i < to; ++i)
            renderColors[i] = MultiplyColor(renderColors[i], LerpColorByte(gradient.minColor, gradient.maxColor,
                                                                           RandomByte(particles.seed[i], seedOffset)));
        break;
    default:
        for (size_t i = from; i < to; ++i)
            renderColors[i] = MultiplyColor(renderColors[i], gradient.maxColor);
        break;
    }
}
}

void ColorModule::Evaluate(const ParticleArrays& particles, ColorRGBA32* renderColors, size_t from, size_t to) const
{
    ApplyGradient(gradient, particles, renderColors, from, to, kRandomSeedOffset, [&particles](size_t i) {
        return NormalizedParticleAge(particles.startLifetime[i], particles.remainingLifetime[i]);
    });
}

void ColorBySpeedModule::Evaluate(const ParticleArrays& particles, ColorRGBA32* renderColors, size_t from, size_t to) const
{
    const SpeedScaleOffset mapping = SpeedRangeToScaleOffset(range);
    ApplyGradient(gradient, particles, renderColors, from, to, kRandomSeedOffset, [&particles, mapping](size_t i) {
        const Vector3f v = particles.velocity[i] + particles.stepVelocity[i];
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // With range (2, 6) the scale is 0.25 and the offset -0.5, so speed 5 gives 0.75. Speeds
        // outside the range take the gradient's end values.
        return std::clamp(speed * mapping.scale + mapping.offset, 0.0f, 1.0f);
    });
}

void ColorBySpeedModule::CheckConsistency()
{
    // Equal ends would leave no finite scale, so the start gives way and the end stays put: (3, 1)
    // becomes (0.999, 1).
    range.x = std::min(range.x, range.y - 0.001f);
}
