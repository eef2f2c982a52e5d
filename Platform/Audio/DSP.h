#pragma once

// A DSP unit of the audio library: a built-in filter or a caller's processing.

#include "Platform/Audio/AudioTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio
{
class System;
class DSP;

// A DSP unit's processing: in and out hold frames x channels interleaved floats.
using DSPReadCallback = Status(DSP* dsp, const float* in, float* out, uint32_t frames, int channels, void* userData);

class DSP
{
public:
    Status Release();
    // Takes the unit out of the group it is on, if any.
    Status Remove();
    Status SetActive(bool active);
    Status GetActive(bool* active) const;
    Status SetBypass(bool bypass);
    Status GetBypass(bool* bypass) const;
    Status SetUserData(void* userData);
    Status GetUserData(void** userData) const;
    // A parameter of a built-in unit, index below kDSPParameterCount; taken by the next mixed block.
    Status SetParameter(int index, float value);
    Status GetParameter(int index, float* value) const;
    // Runs the unit's processing on one block outside the mix (frames x channels interleaved floats), as
    // the mixer would; for measuring and checking a unit alone. Active and bypass flags are not looked at.
    Status Process(const float* in, float* out, uint32_t frames, int channels);

protected:
    explicit DSP(System* system) : m_System(system) {}
    ~DSP() = default;
    System* m_System;
};
}
