#pragma once

// A sound of the audio library: decoded samples or a stream.

#include "Platform/Audio/AudioTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio
{
class System;

class Sound
{
public:
    Status Release();
    Status GetFormat(SoundType* type, SoundFormat* format, int* channels, int* bits) const;
    Status GetDefaults(float* frequency) const;
    Status SetMode(uint32_t mode);
    Status GetMode(uint32_t* mode) const;
    // Length in frames (kTimeUnitPCM) or milliseconds; 0 when unknown (a stream of unknown length).
    Status GetLength(uint32_t* length, TimeUnit unit) const;
    Status GetUserData(void** userData) const;

protected:
    explicit Sound(System* system) : m_System(system) {}
    ~Sound() = default;
    System* m_System;
};
}
