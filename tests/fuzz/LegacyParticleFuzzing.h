#pragma once

// The legacy particle fuzz target's input, shared with its seed generator: one byte choosing the emitter
// (even: ellipsoid, odd: mesh), five little-endian 16-bit lengths, then the stored bytes of the emitter,
// the animator, the world collider, the renderer and the mesh the mesh emitter emits from.

#include "Runtime/Core/Utilities/DynamicArray.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz
{
constexpr int kLegacyParticlePartCount = 5;

struct LegacyParticlePart
{
    const uint8_t* data = nullptr;
    size_t size = 0;
};

struct LegacyParticleInput
{
    bool meshEmitter = false;
    LegacyParticlePart parts[kLegacyParticlePartCount]; // emitter, animator, collider, renderer, mesh
};

inline LegacyParticleInput SplitLegacyParticleInput(const uint8_t* data, size_t size)
{
    LegacyParticleInput input;
    constexpr size_t kHeader = 1 + 2 * kLegacyParticlePartCount;
    if (size < kHeader)
        return input;
    input.meshEmitter = (data[0] & 1) != 0;
    size_t at = kHeader;
    for (int i = 0; i < kLegacyParticlePartCount; ++i)
    {
        const size_t length = static_cast<size_t>(data[1 + i * 2]) | (static_cast<size_t>(data[2 + i * 2]) << 8);
        const size_t take = length < size - at ? length : size - at;
        input.parts[i].data = data + at;
        input.parts[i].size = take;
        at += take;
    }
    return input;
}

inline std::vector<uint8_t> JoinLegacyParticleInput(bool meshEmitter,
                                                    const DynamicArray<uint8_t>* const (&parts)[kLegacyParticlePartCount])
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(meshEmitter ? 1 : 0)};
    for (const DynamicArray<uint8_t>* part : parts)
    {
        bytes.push_back(static_cast<uint8_t>(part->Size() & 0xFF));
        bytes.push_back(static_cast<uint8_t>((part->Size() >> 8) & 0xFF));
    }
    for (const DynamicArray<uint8_t>* part : parts)
        bytes.insert(bytes.end(), part->Data(), part->Data() + part->Size());
    return bytes;
}
}  // namespace fuzz
