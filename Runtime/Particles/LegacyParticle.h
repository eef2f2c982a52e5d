#pragma once

// The records of the older particle family (an emitter with optional animator, world collider and
// renderer on one game object): one Particle per live particle, and the per-frame state the emitter
// hands to its companions.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <limits>
#include <vector>

// Positions and velocities are in world space when the emitter simulates in world space, else in the
// emitter's local frame (its position and rotation, not its scale).
struct Particle
{
    Vector3f position;
    Vector3f velocity;     // units per second
    float size;            // edge length of the quad
    float rotation;        // radians
    float angularVelocity; // radians per second
    float energy;          // seconds of life left; dead at 0 or below
    float startEnergy;     // life at birth, seconds
    ColorRGBA32 color;
};

// Kept dense: a dead particle is replaced by the last one.
using LegacyParticleArray = std::vector<Particle, StlLabelAllocator<Particle, kMemParticles>>;

constexpr int kMaxLegacyParticles = 16250;

struct EmitterFrameState
{
    // The box of the particle positions; empty is min +infinity, max -infinity.
    Vector3f boundsMin{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::infinity()};
    Vector3f boundsMax{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
    float maxEmitterSize = 0.0f;  // "maxSize"
    float maxParticleSize = 0.0f; // "maxSize" raised by the animator's growth; the renderer's margin
    float clampedMaxEnergy = 0.0f;
    bool useWorldSpace = false;
    bool hadEmitted = false;
    bool isEmitting = false;

    void ResetBounds()
    {
        const float inf = std::numeric_limits<float>::infinity();
        boundsMin = Vector3f(inf, inf, inf);
        boundsMax = Vector3f(-inf, -inf, -inf);
    }
    void Encapsulate(const Vector3f& p)
    {
        boundsMin = Min(boundsMin, p);
        boundsMax = Max(boundsMax, p);
    }
};

// A value between a (r = 1) and b (r = 0).
inline float LegacyRangedRandom(ParticleRandom& random, float a, float b)
{
    const float r = random.NextFloat();
    return a * r + b * (1.0f - r);
}

// Moves the last particle into slot i and drops the last; the caller processes slot i again.
inline void KillLegacyParticle(LegacyParticleArray& particles, size_t i)
{
    particles[i] = particles.back();
    particles.pop_back();
}
