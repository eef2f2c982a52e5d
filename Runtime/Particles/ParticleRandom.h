#pragma once

#include <cstdint>

// The xorshift128 stream behind every random choice of the particle code. Per-particle factors come
// from a stream made on the stack and seeded with the particle's seed plus a module constant.
struct ParticleRandom
{
    uint32_t x = 0, y = 0, z = 0, w = 0;

    ParticleRandom() = default;
    explicit ParticleRandom(uint32_t seed) { Seed(seed); }

    void Seed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // [0, 1] with both ends reachable.
    float NextFloat() { return static_cast<float>(Next() & 0x7FFFFFu) * 1.1920930376163597e-07f; }
    uint8_t NextByte() { return static_cast<uint8_t>((Next() >> 15) & 0xFFu); }
};

// The first random factor of a module whose constant is moduleConstant, for a particle of this seed.
inline float ParticleRandomFactor(uint32_t particleSeed, uint32_t moduleConstant)
{
    ParticleRandom random(particleSeed + moduleConstant);
    return random.NextFloat();
}
