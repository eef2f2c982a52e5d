// The audio effects' stored forms read from bytes as the loader reads them (the first byte picks the
// class: chorus, distortion, echo, high-pass, low-pass, reverb filter or reverb zone), then blocks mixed
// through them on the offline output: once with the values as stored (the units clamp them), once after
// the consistency check. Malformed input must end in repaired values and a mix that stays inside its
// memory, never a fault.

#include "Runtime/Audio/AudioChorusFilter.h"
#include "Runtime/Audio/AudioDistortionFilter.h"
#include "Runtime/Audio/AudioEchoFilter.h"
#include "Runtime/Audio/AudioHighPassFilter.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "tests/fuzz/FuzzObjectSystem.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
AudioManager* gAudioManager = nullptr;
audio::ChannelGroup* gEffects = nullptr;

// An impulse every 1000 frames over a slow ramp: something for every effect to act on.
audio::Status Generate(audio::DSP*, const float*, float* out, uint32_t frames, int channels, void* userData)
{
    uint64_t& frame = *static_cast<uint64_t*>(userData);
    for (uint32_t i = 0; i < frames; ++i, ++frame)
    {
        const float value = (frame % 1000 == 0 ? 0.9f : 0.0f) + float(frame % 441) / 882.0f;
        for (int channel = 0; channel < channels; ++channel)
            out[size_t(i) * channels + channel] = value;
    }
    return audio::StatusCode::kOk;
}

void MixBlocks()
{
    float block[2 * 1024];
    for (int i = 0; i < 3; ++i)
        if (!gAudioManager->GetSystem()->MixOffline(block, 1024).IsOk())
            __builtin_trap();
}

template<class Filter>
void RunFilter(const uint8_t* data, size_t size)
{
    Filter filter(kMemBaseObject);
    fuzz::ReadObject(filter, data, size);
    audio::DSP* unit = filter.GetDSP();
    if (unit == nullptr || !gEffects->AddDSP(unit).IsOk() || !unit->SetBypass(false).IsOk())
        __builtin_trap();
    filter.Update();
    MixBlocks();
    filter.CheckConsistency();
    filter.Update();
    MixBlocks();
}

void RunZone(const uint8_t* data, size_t size)
{
    AudioReverbZone zone(kMemBaseObject);
    fuzz::ReadObject(zone, data, size);
    zone.Init();
    MixBlocks();
    zone.CheckConsistency();
    zone.PostLoad(0);
    zone.Update();
    MixBlocks();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    // No output device: the manager takes the no-sound output, which the fuzzer mixes.
    setenv("SDL_AUDIODRIVER", "vorna-no-device", 1);
    // The audio classes in the class registry, so that the manager is found in its slot by class.
    fuzz::StartObjectSystem([] {
        RegisterAudioClasses();
    });
    gAudioManager = static_cast<AudioManager*>(ProduceObject(AudioManager::kClassID, 0, kMemAudio, kCreateObjectDefault));
    if (gAudioManager == nullptr)
        __builtin_trap();
    SetManagerInContext(kAudioManager, gAudioManager);
    gAudioManager->PostLoad(0);
    audio::System* system = gAudioManager->GetSystem();
    static uint64_t frame = 0;
    audio::DSP* generator = nullptr;
    audio::Channel channel;
    audio::ReverbChannelProperties send;
    send.room = 0;
    if (system == nullptr || !system->CreateChannelGroup("effects", &gEffects).IsOk() ||
        !system->CreateDSP(&Generate, &frame, &generator).IsOk() || !system->PlayDSP(-1, generator, false, &channel).IsOk() ||
        !channel.SetChannelGroup(gEffects).IsOk() || !channel.SetReverbProperties(send).IsOk())
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t kind = data[0];
    ++data;
    --size;
    switch (kind % 7)
    {
    case 0: RunFilter<AudioChorusFilter>(data, size); break;
    case 1: RunFilter<AudioDistortionFilter>(data, size); break;
    case 2: RunFilter<AudioEchoFilter>(data, size); break;
    case 3: RunFilter<AudioHighPassFilter>(data, size); break;
    case 4: RunFilter<AudioLowPassFilter>(data, size); break;
    case 5: RunFilter<AudioReverbFilter>(data, size); break;
    default: RunZone(data, size); break;
    }
    return 0;
}
