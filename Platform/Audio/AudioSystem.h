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
// Channels are handles: a channel that finished or was stopped answers StatusCode::kInvalidHandle to every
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
// Called with type 0 when the list of output devices changed.
using SystemCallback = Status(System* system, int type, void* userData);
// A DSP unit's processing: in and out hold frames x channels interleaved floats.
using DSPReadCallback = Status(DSP* dsp, const float* in, float* out, uint32_t frames, int channels, void* userData);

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
    static Status Create(System** system);
    // Closes when initialised and frees everything the system made.
    Status Release();

    Status GetNumDrivers(int* count);
    Status GetDriver(int* driver) const;
    Status SetDriver(int driver);
    Status GetDriverCaps(int driver, DriverCaps* caps);
    Status SetOutput(OutputType output);
    Status GetOutput(OutputType* output) const;
    Status SetSpeakerMode(SpeakerMode mode);
    Status SetDSPBufferSize(uint32_t length, int count);
    Status GetDSPBufferSize(uint32_t* length, int* count) const;
    Status SetSoftwareFormat(int sampleRate);
    Status GetSoftwareFormat(int* sampleRate, int* outputChannels) const;
    Status Init(int maxChannels, uint32_t flags);
    // Stops every channel and the output; sounds, groups and units stay valid until released.
    Status Close();
    Status SetStreamBufferSize(uint32_t size, TimeUnit unit);
    Status SetCallback(SystemCallback* callback, void* userData);
    Status Set3DRolloffCallback(RolloffCallback* callback);
    Status Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Status Set3DListenerAttributes(int listener, const Vector3* position, const Vector3* velocity,
                                   const Vector3* forward, const Vector3* up);
    Status Get3DListenerAttributes(int listener, Vector3* position, Vector3* velocity, Vector3* forward,
                                   Vector3* up) const;
    Status GetMasterChannelGroup(ChannelGroup** group);
    Status CreateChannelGroup(const char* name, ChannelGroup** group);
    Status CreateDSP(DSPReadCallback* read, void* userData, DSP** dsp);
    // A built-in unit (DSPType); StatusCode::kUnsupported for a type that is not built in.
    Status CreateDSPByType(int type, DSP** dsp);
    // nameOrData is a path (UTF-8, or UTF-16 with kModeUnicode), the data itself with kModeOpenMemory /
    // kModeOpenMemoryPoint (info->length bytes, copied unless ...Point), or the name for info's file
    // callbacks with kModeOpenUser or whenever info carries file callbacks.
    Status CreateSound(const void* nameOrData, uint32_t mode, const CreateSoundInfo* info, Sound** sound);
    // Any free channel (channelIndex -1); a stream sound plays on one channel at a time, a second play
    // takes it from the first.
    Status PlaySound(int channelIndex, Sound* sound, bool paused, Channel* channel);
    Status PlayDSP(int channelIndex, DSP* dsp, bool paused, Channel* channel);
    // The mixer clock: output frames mixed since Init.
    Status GetDSPClock(uint32_t* high, uint32_t* low) const;
    uint64_t GetDSPClock() const;
    Status GetChannelsPlaying(int* count) const;
    // Reports device changes through the system callback. Mixing needs no call.
    Status Update();

    // Mixes the next frameCount frames into out (frameCount x output channels floats) and advances the
    // clock; StatusCode::kUnsupported while a device output is open.
    Status MixOffline(float* out, uint32_t frameCount);

    SystemState& State() const { return *m_State; }

private:
    System();
    ~System();
    std::unique_ptr<SystemState> m_State;
};

// The library's allocation callbacks, for all memory it makes for sounds and mixing; null restores the C
// heap. Called before the first System::Create.
Status InitializeMemory(AllocateCallback* allocate, ReallocateCallback* reallocate, FreeCallback* free);
// How much detail the library logs to stderr: 0 nothing.
void SetDebugLevel(int level);
}
