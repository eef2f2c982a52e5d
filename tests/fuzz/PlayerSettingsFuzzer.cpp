// A settings manager read from its stored bytes, then repaired and awoken as the start-up does, and its
// lookups asked. Malformed input must end in clamped values or an error report, never a fault.

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Player/ManagerContext.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/PlayerSettingsFuzzing.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace
{
template<class T>
void ReadRepairAndAwake(const uint8_t* data, size_t size, T& manager)
{
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(data, data + size);
    ReadObjectFromMemory(manager, buffer, 0);
    manager.CheckConsistency();
    manager.PostLoad(0);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    CreateObjectRegistries();
    CreateObjectEventPool();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    switch (data[0] % fuzz::kFuzzPlayerManagerKinds)
    {
    case fuzz::kFuzzPlayerSettings:
    {
        PlayerSettings settings(kMemBaseObject);
        ReadRepairAndAwake(bytes, length, settings);
        for (unsigned orientation = 0; orientation < 5; ++orientation)
            settings.IsOrientationAllowed(orientation);
        break;
    }
    case fuzz::kFuzzBuildSettings:
    {
        BuildSettings settings(kMemBaseObject);
        ReadRepairAndAwake(bytes, length, settings);
        // Each lookup walks every level, so a few are asked rather than all of them (a stored count of
        // thousands would make every level's lookup a quadratic walk of the harness, not of the engine).
        const int count = settings.GetLevelCount();
        for (int level : {-1, 0, 1, count / 2, count - 1, count})
            settings.GetLevelIndex(settings.GetLevelName(level) + settings.GetLevelDataFile(level));
        break;
    }
    case fuzz::kFuzzQualitySettings:
    {
        QualitySettings settings(kMemBaseObject);
        ReadRepairAndAwake(bytes, length, settings);
        settings.ApplySettings(0, true);
        settings.GetShadowDistance();
        break;
    }
    case fuzz::kFuzzTimeManager:
    {
        TimeManager time(kMemBaseObject);
        ReadRepairAndAwake(bytes, length, time);
        for (int frame = 0; frame < 3; ++frame)
        {
            time.AdvanceFrame();
            // At most the steps that fit the clamped maximum timestep; bounded by the clamps.
            for (int step = 0; step < 100000 && time.NextFixedStep(); ++step)
            {
            }
        }
        break;
    }
    case fuzz::kFuzzResourceManager:
    {
        ResourceManager resources(kMemBaseObject);
        ReadRepairAndAwake(bytes, length, resources);
        resources.FindResource("Items/Seed");
        break;
    }
    }
    return 0;
}
