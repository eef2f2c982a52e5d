// An audio clip's encoded bytes (WAV and other PCM files, Ogg Vorbis, MPEG audio) opened by the audio
// library as a decompressed sample and as a stream from memory, each played on the offline output for a
// few blocks. Malformed input must end in a failure result or in silence, never a fault.

#include "Platform/Audio/AudioSystem.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
audio::System* gSystem = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Without a system on the offline output there is nothing to fuzz.
    if (!audio::System::Create(&gSystem).IsOk() || !gSystem->SetOutput(audio::kOutputOffline).IsOk() ||
        !gSystem->Init(4, 0).IsOk())
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that a read past its end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    if (bytes.empty())
        return 0;
    audio::CreateSoundInfo info;
    info.size = sizeof(info);
    info.length = uint32_t(bytes.size());
    for (uint32_t createMode : {0u, uint32_t(audio::kModeCreateStream | audio::kModeLoopNormal)})
    {
        audio::Sound* sound = nullptr;
        if (gSystem->CreateSound(bytes.data(), audio::kModeOpenMemory | createMode, &info, &sound) != audio::StatusCode::kOk)
            continue;
        audio::Channel channel;
        if (gSystem->PlaySound(-1, sound, false, &channel) == audio::StatusCode::kOk)
        {
            float block[2 * 1024];
            for (int i = 0; i < 4; ++i)
                if (!gSystem->MixOffline(block, 1024).IsOk())
                    __builtin_trap();
        }
        if (!sound->Release().IsOk())
            __builtin_trap();
    }
    return 0;
}
