#pragma once

// Textures as their fuzz target and its seed generator see them: the first input byte picks the class
// (bit 0: cube map) and the device's non-power-of-two support (bits 1-2: none, restricted, full), the
// rest are the object's stored bytes as a bundle holds them.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialize/ObjectStateCopy.h"

#include <cstdint>
#include <vector>

namespace fuzz
{
constexpr uint8_t kFuzzTextureCubemapBit = 1;

inline std::vector<uint8_t> TextureSeed(uint8_t selector, Object& texture)
{
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(texture, bytes, 0);
    std::vector<uint8_t> seed = {selector};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}
}  // namespace fuzz
