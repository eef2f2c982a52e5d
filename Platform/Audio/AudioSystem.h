#pragma once

// The audio library: a software mixer with channels, a tree of channel groups, DSP units on groups, a
// 64-bit mixer clock in output samples, scheduled starts and ends, 3D attributes with a rolloff callback,
// and output through the machine's audio device (SDL2) or into nothing (no-sound and offline outputs,
// whose mix the owner pulls with System::MixOffline).
//
// Threads: every call may come from any thread; one lock guards the mixer's state. The mixer runs on the
// device's thread (or the caller of MixOffline) and calls the rolloff callback and DSP read callbacks
// while it holds that lock, so those callbacks must not call back into the system. A call that returns
// has taken effect for the next mixed block: after Channel::Stop returns, no callback sees that channel.
//
// Channels are handles: a channel that finished or was stopped answers kResultInvalidHandle to every
// call, also when its slot plays something else by then.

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
struct SystemState;

class Channel
{
public:
    Channel() = default;
    bool IsNull() const { return m_System == nullptr; }
    bool operator==(const Channel& other) const = default;

    Result SetPaused(bool paused);
    Result GetPaused(bool* paused) const;
    Result IsPlaying(bool* playing) const;
    Result Stop();
    Result SetChannelGroup(ChannelGroup* group);
    Result GetChannelGroup(ChannelGroup** group) const;
    Result SetUserData(void* userData);
    Result GetUserData(void** userData) const;
    Result SetVolume(float volume);
    Result GetVolume(float* volume) const;
    // Playback rate in frames per second; the sound's default frequency plays it at its own pitch.
    Result SetFrequency(float frequency);
    Result GetFrequency(float* frequency) const;
    // -1 left ... 1 right, for 2D playing and the 2D part of a 3D channel's pan level.
    Result SetPan(float pan);
    Result SetMute(bool mute);
    Result SetPriority(int priority);
    // kModeLoopOff / kModeLoopNormal and kMode2D / kMode3D; other bits are ignored.
    Result SetMode(uint32_t mode);
    Result GetMode(uint32_t* mode) const;
    Result SetPosition(uint32_t position, TimeUnit unit);
    Result GetPosition(uint32_t* position, TimeUnit unit) const;
    // Mixer-clock time (split into two 32-bit halves) at which the channel starts or ends.
    Result SetDelay(DelayType type, uint32_t clockHigh, uint32_t clockLow);
    Result GetDelay(DelayType type, uint32_t* clockHigh, uint32_t* clockLow) const;
    Result SetReverbProperties(const ReverbChannelProperties& properties);
    Result GetReverbProperties(ReverbChannelProperties* properties) const;
    Result Set3DAttributes(const Vector3* position, const Vector3* velocity);
    Result Get3DAttributes(Vector3* position, Vector3* velocity) const;
    Result Set3DMinMaxDistance(float minimum, float maximum);
    Result Set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    Result Set3DConeOrientation(const Vector3& orientation);
    // Degrees, 0-360: how far the channels of a multichannel sound spread around its direction.
    Result Set3DSpread(float degrees);
    // 0 = plain 2D pan and volume, 1 = fully positioned.
    Result Set3DPanLevel(float level);
    Result Set3DDopplerLevel(float level);
    Result GetCurrentSound(Sound** sound) const;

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
// Called with type 0 when the list of output devices changed.
using SystemCallback = Result(System* system, int type, void* userData);
// A DSP unit's processing: in and out hold frames x channels interleaved floats.
using DSPReadCallback = Result(DSP* dsp, const float* in, float* out, uint32_t frames, int channels, void* userData);

class Sound
{
public:
    Result Release();
    Result GetFormat(SoundType* type, SoundFormat* format, int* channels, int* bits) const;
    Result GetDefaults(float* frequency) const;
    Result SetMode(uint32_t mode);
    Result GetMode(uint32_t* mode) const;
    // Length in frames (kTimeUnitPCM) or milliseconds; 0 when unknown (a stream of unknown length).
    Result GetLength(uint32_t* length, TimeUnit unit) const;
    Result GetUserData(void** userData) const;

protected:
    explicit Sound(System* system) : m_System(system) {}
    ~Sound() = default;
    System* m_System;
};

class DSP
{
public:
    Result Release();
    // Takes the unit out of the group it is on, if any.
    Result Remove();
    Result SetActive(bool active);
    Result GetActive(bool* active) const;
    Result SetBypass(bool bypass);
    Result GetBypass(bool* bypass) const;
    Result SetUserData(void* userData);
    Result GetUserData(void** userData) const;
    // A parameter of a built-in unit, index below kDSPParameterCount; taken by the next mixed block.
    Result SetParameter(int index, float value);
    Result GetParameter(int index, float* value) const;

protected:
    explicit DSP(System* system) : m_System(system) {}
    ~DSP() = default;
    System* m_System;
};

class ChannelGroup
{
public:
    // Also releases the group's channels' membership (they play on the master group) and unhooks its
    // children (they then mix nowhere until given a parent).
    Result Release();
    Result SetVolume(float volume);
    Result GetVolume(float* volume) const;
    // Moves a group under this one.
    Result AddGroup(ChannelGroup* child);
    Result GetParentGroup(ChannelGroup** parent) const;
    Result GetName(std::string* name) const;
    // Appends a unit to the group's chain (it must not be on a chain); units process the group's mix in
    // order before the group's volume.
    Result AddDSP(DSP* dsp);
    Result GetNumDSPs(int* count) const;

protected:
    explicit ChannelGroup(System* system) : m_System(system) {}
    ~ChannelGroup() = default;
    System* m_System;
};

struct DriverCaps
{
    int capabilities = 0;
    int minimumFrequency = 0;
    int maximumFrequency = 0;
    SpeakerMode speakerMode = kSpeakerModeStereo;
};

class System
{
public:
    static Result Create(System** system);
    // Closes when initialised and frees everything the system made.
    Result Release();

    Result GetNumDrivers(int* count);
    Result GetDriver(int* driver) const;
    Result SetDriver(int driver);
    Result GetDriverCaps(int driver, DriverCaps* caps);
    Result SetOutput(OutputType output);
    Result GetOutput(OutputType* output) const;
    Result SetSpeakerMode(SpeakerMode mode);
    Result SetDSPBufferSize(uint32_t length, int count);
    Result GetDSPBufferSize(uint32_t* length, int* count) const;
    Result SetSoftwareFormat(int sampleRate);
    Result GetSoftwareFormat(int* sampleRate, int* outputChannels) const;
    Result Init(int maxChannels, uint32_t flags);
    // Stops every channel and the output; sounds, groups and units stay valid until released.
    Result Close();
    Result SetStreamBufferSize(uint32_t size, TimeUnit unit);
    Result SetCallback(SystemCallback* callback, void* userData);
    Result Set3DRolloffCallback(RolloffCallback* callback);
    Result Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result Set3DListenerAttributes(int listener, const Vector3* position, const Vector3* velocity,
                                   const Vector3* forward, const Vector3* up);
    Result Get3DListenerAttributes(int listener, Vector3* position, Vector3* velocity, Vector3* forward,
                                   Vector3* up) const;
    Result GetMasterChannelGroup(ChannelGroup** group);
    Result CreateChannelGroup(const char* name, ChannelGroup** group);
    Result CreateDSP(DSPReadCallback* read, void* userData, DSP** dsp);
    // A built-in unit (DSPType); kResultUnsupported for a type that is not built in.
    Result CreateDSPByType(int type, DSP** dsp);
    // nameOrData is a path (UTF-8, or UTF-16 with kModeUnicode), the data itself with kModeOpenMemory /
    // kModeOpenMemoryPoint (info->length bytes, copied unless ...Point), or the name for info's file
    // callbacks with kModeOpenUser or whenever info carries file callbacks.
    Result CreateSound(const void* nameOrData, uint32_t mode, const CreateSoundInfo* info, Sound** sound);
    // Any free channel (channelIndex -1); a stream sound plays on one channel at a time, a second play
    // takes it from the first.
    Result PlaySound(int channelIndex, Sound* sound, bool paused, Channel* channel);
    Result PlayDSP(int channelIndex, DSP* dsp, bool paused, Channel* channel);
    // The mixer clock: output frames mixed since Init.
    Result GetDSPClock(uint32_t* high, uint32_t* low) const;
    uint64_t GetDSPClock() const;
    Result GetChannelsPlaying(int* count) const;
    // Reports device changes through the system callback. Mixing needs no call.
    Result Update();

    // Mixes the next frameCount frames into out (frameCount x output channels floats) and advances the
    // clock; kResultUnsupported while a device output is open.
    Result MixOffline(float* out, uint32_t frameCount);

    SystemState& State() const { return *m_State; }

private:
    System();
    ~System();
    std::unique_ptr<SystemState> m_State;
};

// The library's allocation callbacks, for all memory it makes for sounds and mixing; null restores the C
// heap. Called before the first System::Create.
Result InitializeMemory(AllocateCallback* allocate, ReallocateCallback* reallocate, FreeCallback* free);
// How much detail the library logs to stderr: 0 nothing.
void SetDebugLevel(int level);
}
