#pragma once

// A playing sound or unit of the audio library, as a handle (see AudioSystem.h).

#include "Platform/Audio/AudioTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio
{
class System;
class ChannelGroup;
class DSP;
class Sound;
struct SystemState;

class Channel
{
public:
    Channel() = default;
    bool IsNull() const { return m_System == nullptr; }
    bool operator==(const Channel& other) const = default;

    Status SetPaused(bool paused);
    Status GetPaused(bool* paused) const;
    Status IsPlaying(bool* playing) const;
    Status Stop();
    Status SetChannelGroup(ChannelGroup* group);
    Status GetChannelGroup(ChannelGroup** group) const;
    Status SetUserData(void* userData);
    Status GetUserData(void** userData) const;
    Status SetVolume(float volume);
    Status GetVolume(float* volume) const;
    // Playback rate in frames per second; the sound's default frequency plays it at its own pitch.
    Status SetFrequency(float frequency);
    Status GetFrequency(float* frequency) const;
    // -1 left ... 1 right, for 2D playing and the 2D part of a 3D channel's pan level.
    Status SetPan(float pan);
    Status SetMute(bool mute);
    Status SetPriority(int priority);
    // kModeLoopOff / kModeLoopNormal and kMode2D / kMode3D; other bits are ignored.
    Status SetMode(uint32_t mode);
    Status GetMode(uint32_t* mode) const;
    Status SetPosition(uint32_t position, TimeUnit unit);
    Status GetPosition(uint32_t* position, TimeUnit unit) const;
    // Mixer-clock time (split into two 32-bit halves) at which the channel starts or ends.
    Status SetDelay(DelayType type, uint32_t clockHigh, uint32_t clockLow);
    Status GetDelay(DelayType type, uint32_t* clockHigh, uint32_t* clockLow) const;
    Status SetReverbProperties(const ReverbChannelProperties& properties);
    Status GetReverbProperties(ReverbChannelProperties* properties) const;
    Status Set3DAttributes(const Vector3* position, const Vector3* velocity);
    Status Get3DAttributes(Vector3* position, Vector3* velocity) const;
    Status Set3DMinMaxDistance(float minimum, float maximum);
    Status Set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    Status Set3DConeOrientation(const Vector3& orientation);
    // Degrees, 0-360: how far the channels of a multichannel sound spread around its direction.
    Status Set3DSpread(float degrees);
    // 0 = plain 2D pan and volume, 1 = fully positioned.
    Status Set3DPanLevel(float level);
    Status Set3DDopplerLevel(float level);
    Status GetCurrentSound(Sound** sound) const;

private:
    friend class System;
    friend struct SystemState;
    Channel(System* system, uint32_t index, uint32_t generation)
        : m_System(system), m_Index(index), m_Generation(generation)
    {
    }

    System* m_System = nullptr;
    uint32_t m_Index = 0;
    uint32_t m_Generation = 0;
};

// Distance gain of a 3D channel with kMode3DCustomRolloff, asked once per mixed block: the channel, its
// user data and its distance to the listener. Runs on the mixer's thread.
using RolloffCallback = float(Channel channel, void* userData, float distance);
}
