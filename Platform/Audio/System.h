#pragma once

// The audio library's root object: output, mixer clock, 3D settings, and the factory of sounds,
// groups, units and channels.

#include "Platform/Audio/AudioTypes.h"
#include "Platform/Audio/Channel.h"
#include "Platform/Audio/ChannelGroup.h"
#include "Platform/Audio/DSP.h"
#include "Platform/Audio/Reverb.h"
#include "Platform/Audio/Sound.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio
{
class System;
struct SystemState;

// Called with type 0 when the list of output devices changed.
using SystemCallback = Status(System* system, int type, void* userData);

// How the device's audio session is set up where the platform has one (a phone's): its category (1
// ambient, 2 solo ambient, 4 play and record), whether output is forced to the built-in speaker and
// whether other programs' sound keeps playing alongside.
struct SessionDriverData
{
    uint32_t category = 1;
    bool forceSpeaker = false;
    bool mixWithOthers = true;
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
    Status Init(int maxChannels, uint32_t flags, const SessionDriverData* driverData = nullptr);
    // The session set-up that Init was given (the defaults when none).
    Status GetSessionDriverData(SessionDriverData* data) const;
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
    // A 3D reverb, active, at the origin with distances 1 and 10000 and the default properties.
    Status CreateReverb(Reverb** reverb);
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
