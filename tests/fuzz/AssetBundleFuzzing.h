#pragma once

// An asset bundle as its fuzz target and its seed generator see it: the input is the bundle's stored
// bytes as a bundle's archive holds them.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Player/Loading/AssetBundle.h"
#include "Runtime/Serialize/ObjectStateCopy.h"

#include <cstdint>
#include <vector>

namespace fuzz
{
inline std::vector<uint8_t> AssetBundleSeed(AssetBundle& bundle)
{
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bundle, bytes, 0);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
}  // namespace fuzz
