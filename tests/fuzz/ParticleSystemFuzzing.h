#pragma once

// The particle system fuzz target's input, shared with its seed generator: the little-endian 32-bit
// length of the system's stored bytes, those bytes, then the stored bytes of its renderer.

#include "Runtime/Core/Utilities/DynamicArray.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz
{
struct ParticleSystemInput
{
    const uint8_t* system = nullptr;
    size_t systemSize = 0;
    const uint8_t* renderer = nullptr;
    size_t rendererSize = 0;
};

inline ParticleSystemInput SplitParticleSystemInput(const uint8_t* data, size_t size)
{
    ParticleSystemInput input;
    if (size < 4)
        return input;
    const size_t length = static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8) |
                          (static_cast<size_t>(data[2]) << 16) | (static_cast<size_t>(data[3]) << 24);
    input.system = data + 4;
    input.systemSize = length < size - 4 ? length : size - 4;
    input.renderer = input.system + input.systemSize;
    input.rendererSize = size - 4 - input.systemSize;
    return input;
}

inline std::vector<uint8_t> JoinParticleSystemInput(const DynamicArray<uint8_t>& system, const DynamicArray<uint8_t>& renderer)
{
    std::vector<uint8_t> bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>((system.Size() >> shift) & 0xFF));
    bytes.insert(bytes.end(), system.Data(), system.Data() + system.Size());
    bytes.insert(bytes.end(), renderer.Data(), renderer.Data() + renderer.Size());
    return bytes;
}
}  // namespace fuzz
