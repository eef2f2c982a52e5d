#pragma once

// The player's settings managers as their fuzz target and its seed generator see them: the first input
// byte picks the manager, the rest are the object's stored bytes as "mainData" holds them.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialize/ObjectStateCopy.h"

#include <cstdint>
#include <vector>

namespace fuzz
{
enum PlayerManagerKind : uint8_t
{
    kFuzzPlayerSettings,
    kFuzzBuildSettings,
    kFuzzQualitySettings,
    kFuzzTimeManager,
    kFuzzResourceManager,
    kFuzzPlayerManagerKinds
};

// The seed for one manager: its kind byte, then its written bytes.
inline std::vector<uint8_t> PlayerManagerSeed(PlayerManagerKind kind, Object& manager)
{
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(manager, bytes, 0);
    std::vector<uint8_t> seed = {kind};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}
}  // namespace fuzz
