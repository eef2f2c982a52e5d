#pragma once

// A channel group of the audio library: a node of the mixing tree with its volume and DSP chain.

#include "Platform/Audio/AudioTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio
{
class System;
class DSP;

class ChannelGroup
{
public:
    // Also releases the group's channels' membership (they play on the master group) and unhooks its
    // children (they then mix nowhere until given a parent).
    Status Release();
    Status SetVolume(float volume);
    Status GetVolume(float* volume) const;
    // Moves a group under this one.
    Status AddGroup(ChannelGroup* child);
    Status GetParentGroup(ChannelGroup** parent) const;
    Status GetName(std::string* name) const;
    // Appends a unit to the group's chain (it must not be on a chain); units process the group's mix in
    // order before the group's volume.
    Status AddDSP(DSP* dsp);
    Status GetNumDSPs(int* count) const;

protected:
    explicit ChannelGroup(System* system) : m_System(system) {}
    ~ChannelGroup() = default;
    System* m_System;
};
}
