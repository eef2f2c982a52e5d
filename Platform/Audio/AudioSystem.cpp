#include "Platform/Audio/AudioSystem.h"

#include "Platform/Audio/AudioDecoder.h"
#include "Platform/Unicode/Unicode.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace audio
{
namespace
{
constexpr int kOutputChannels = 2;
constexpr int kDefaultSampleRate = 44100;
constexpr uint32_t kDefaultDSPBufferLength = 1024;
constexpr float kSpeedOfSound = 340.0f;  // metres per second at distance factor 1
constexpr float kPi = 3.14159265358979f;

std::atomic<int> gDebugLevel{0};
std::atomic<AllocateCallback*> gAllocate{nullptr};
std::atomic<ReallocateCallback*> gReallocate{nullptr};
std::atomic<FreeCallback*> gFree{nullptr};

void Debug(int level, const char* text)
{
    if (gDebugLevel.load() >= level)
        std::fprintf(stderr, "audio: %s\n", text);
}

// Floats from the library's allocation callbacks.
class FloatBuffer
{
public:
    explicit FloatBuffer(uint32_t type) : m_Type(type) {}
    ~FloatBuffer() { Reset(); }
    FloatBuffer(const FloatBuffer&) = delete;
    FloatBuffer& operator=(const FloatBuffer&) = delete;

    bool Resize(size_t count)
    {
        if (count == m_Count)
            return true;
        const size_t bytes = count * sizeof(float);
        if (count == 0 || bytes > UINT32_MAX)
        {
            Reset();
            return count == 0;
        }
        ReallocateCallback* reallocate = gReallocate.load();
        void* moved = reallocate != nullptr ? reallocate(m_Data, static_cast<uint32_t>(bytes), m_Type)
                                            : std::realloc(m_Data, bytes);
        if (moved == nullptr)
            return false;
        m_Data = static_cast<float*>(moved);
        m_Count = count;
        return true;
    }
    void Reset()
    {
        if (m_Data != nullptr)
        {
            FreeCallback* free = gFree.load();
            if (free != nullptr)
                free(m_Data, m_Type);
            else
                std::free(m_Data);
        }
        m_Data = nullptr;
        m_Count = 0;
    }
    float* Data() { return m_Data; }
    const float* Data() const { return m_Data; }
    size_t Count() const { return m_Count; }

private:
    float* m_Data = nullptr;
    size_t m_Count = 0;
    uint32_t m_Type;
};

Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const Vector3& a) { return std::sqrt(Dot(a, a)); }

// The mode with the loop and 2D/3D choices that the requested bits make (loop normal over loop off, 3D
// over 2D); the other bits stay.
uint32_t WithLoopAndDimensions(uint32_t mode, uint32_t requested)
{
    if ((requested & kModeLoopNormal) != 0)
        mode = (mode & ~kModeLoopOff) | kModeLoopNormal;
    else if ((requested & kModeLoopOff) != 0)
        mode = (mode & ~kModeLoopNormal) | kModeLoopOff;
    if ((requested & kMode3D) != 0)
        mode = (mode & ~kMode2D) | kMode3D;
    else if ((requested & kMode2D) != 0)
        mode = (mode & ~kMode3D) | kMode2D;
    return mode;
}

const char* const kErrorStrings[96] = {
    "No errors.",
    "Tried to call a function on a data type that does not allow this type of functionality.",
    "Error trying to allocate a channel.",
    "The specified channel has been reused to play another sound.",
    "A channel group operation was given an invalid channel.",
    "DMA failure.",
    "DSP connection error: the unit is already connected or the connection is invalid.",
    "DSP return code from a DSP process query callback.",
    "DSP format error.",
    "DSP not found.",
    "DSP is already running.",
    "DSP could not process, too many connections.",
    "The file's format is not supported by this build.",
    "Error loading a file.",
    "Couldn't perform the CDDA operation.",
    "CDDA drive initialisation failed.",
    "CDDA drive has no audio tracks.",
    "CDDA drive read error.",
    "CDDA drive not found.",
    "Error reading a file or its data is malformed.",
    "Couldn't perform a seek operation.",
    "Media was ejected while reading.",
    "End of file unexpectedly reached while trying to read essential data (truncated data?).",
    "File not found.",
    "Unwanted file access occurred.",
    "Unsupported file or audio format.",
    "A version number mismatch between the library and this program.",
    "An error occurred with the HTTP subsystem.",
    "The specified resource requires authentication or is forbidden.",
    "Proxy authentication is required to access the specified resource.",
    "An HTTP server error occurred.",
    "The HTTP request timed out.",
    "The library was not initialised correctly to support this function.",
    "Cannot call this command after the system was initialised.",
    "An error occurred that wasn't supposed to. Contact support.",
    "Value passed in was a NaN, Inf or denormalised float.",
    "An invalid object handle was used (the channel finished or was stopped).",
    "An invalid parameter was passed to this function.",
    "An invalid seek position was passed to this function.",
    "An invalid speaker was passed to this function based on the current speaker mode.",
    "The syncpoint did not come from this sound handle.",
    "The vectors passed in are not unit length or not perpendicular.",
    "Reached the maximum audible playback count for this sound's sound group.",
    "Not enough memory or resources.",
    "Can't use open-memory-point on non PCM source data, or non mp3/xma/adpcm data with compressed sample mode.",
    "Tried to call a command on a 3D sound when the command was meant for 2D sound.",
    "Tried to call a command on a 2D sound when the command was meant for 3D sound.",
    "Tried to use a feature that requires hardware support.",
    "Tried to use a feature that requires the software engine.",
    "Couldn't connect to the specified host.",
    "A socket error occurred.",
    "The specified URL couldn't be resolved.",
    "Operation on a non-blocking socket could not complete immediately.",
    "Operation could not be performed because the specified sound is not ready.",
    "Operation could not be performed because the data is not ready yet.",
    "Error initialising the output device, it is in use by another application.",
    "Error creating a hardware sound buffer.",
    "A call to a standard soundcard driver failed.",
    "Error enumerating the available driver list.",
    "The output device failed.",
    "Error initialising the output device.",
    "The output device does not support this output format.",
    "The output device has a different rate than asked for.",
    "The output device cannot do that.",
    "The output device's data is not available.",
    "The output device failed to start.",
    "The output device failed to stop.",
    "Sound data is not ready yet.",
    "A plug-in is missing.",
    "A plug-in has no resources.",
    "A plug-in failed to load.",
    "A plug-in version mismatch.",
    "A recording operation failed.",
    "The reverb was not found.",
    "The specified channel does not play reverb.",
    "A sound group operation failed.",
    "The specified tag could not be found or there are no tags.",
    "The sound created exceeds the allowable input channel count.",
    "The subsound index is out of range.",
    "The system has not been initialised yet.",
    "The system was not initialised; call System::Init first.",
    "A command was issued that is not supported.",
    "An update call was not made in time.",
    "The version number of this file format is not supported.",
    "An event error occurred.",
    "An event internal error occurred.",
    "An event reached its maximum playback count.",
    "An event info error occurred.",
    "An event was not found.",
    "An event was not loaded.",
    "The event data was not prepared.",
    "An event project error occurred.",
    "The music system failed.",
    "A music channel is not playing.",
    "A music callback failed.",
    "The reverb instance is invalid.",
};
}

const char* ErrorString(Result result)
{
    if (result < 0 || result >= 96)
        return "Unknown error.";
    return kErrorStrings[result];
}

void SetDebugLevel(int level) { gDebugLevel.store(level); }

Result InitializeMemory(AllocateCallback* allocate, ReallocateCallback* reallocate, FreeCallback* free)
{
    if ((allocate == nullptr) != (free == nullptr) || (reallocate == nullptr) != (free == nullptr))
        return kResultInvalidParam;
    gAllocate.store(allocate);
    gReallocate.store(reallocate);
    gFree.store(free);
    return kResultOK;
}

// --- The objects' state ------------------------------------------------------------------------------

struct GroupState;

struct SoundState final : Sound
{
    explicit SoundState(System* system) : Sound(system), samples(kMemoryTypeSample), window(kMemoryTypeStreamDecode) {}
    uint32_t mode = 0;
    void* userData = nullptr;
    AudioLayout layout;
    bool stream = false;
    FloatBuffer samples;                 // a sample's whole data, frames x channels
    std::vector<uint8_t> bytes;          // a copy of the data that a stream from memory reads
    std::unique_ptr<Decoder> decoder;    // a stream's
    FloatBuffer window;                  // a stream's decoded frames from windowStart on
    int64_t windowStart = 0;
    int64_t windowFrames = 0;
    bool decoderEnded = false;
    bool rewound = false;                // the decoder went back to the start and gave nothing since
    Channel playingOn;                   // a stream's channel
};

struct DSPState final : DSP
{
    explicit DSPState(System* system) : DSP(system) {}
    DSPReadCallback* read = nullptr;
    void* userData = nullptr;
    bool active = true;
    bool bypass = false;
    GroupState* group = nullptr;
    // Built-in units: their type, parameters, the output rate and the filter's memory per channel.
    int type = 0;
    float parameters[kDSPParameterCount] = {};
    int sampleRate = kDefaultSampleRate;
    float history[kOutputChannels][4] = {};
};

// The built-in low-pass unit: a second-order (biquad) low-pass at parameter 0 Hz with resonance
// parameter 1, per channel, keeping its memory from block to block.
Result LowPassRead(DSP* unit, const float* in, float* out, uint32_t frames, int channels, void*)
{
    DSPState& dsp = *static_cast<DSPState*>(unit);
    const float nyquistGuard = 0.49f * float(dsp.sampleRate);
    const float cutoff = std::clamp(dsp.parameters[0], 1.0f, nyquistGuard);
    const float q = std::max(dsp.parameters[1], 0.1f);
    const double w0 = 2.0 * 3.14159265358979323846 * cutoff / dsp.sampleRate;
    const double alpha = std::sin(w0) / (2.0 * q), cosine = std::cos(w0), a0 = 1.0 + alpha;
    const float b0 = float((1.0 - cosine) / 2.0 / a0), b1 = float((1.0 - cosine) / a0), b2 = b0;
    const float a1 = float(-2.0 * cosine / a0), a2 = float((1.0 - alpha) / a0);
    for (int channel = 0; channel < channels && channel < kOutputChannels; ++channel)
    {
        float& x1 = dsp.history[channel][0];
        float& x2 = dsp.history[channel][1];
        float& y1 = dsp.history[channel][2];
        float& y2 = dsp.history[channel][3];
        for (uint32_t frame = 0; frame < frames; ++frame)
        {
            const size_t at = size_t(frame) * channels + channel;
            const float x = in[at];
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[at] = y;
        }
    }
    return kResultOK;
}

struct GroupState final : ChannelGroup
{
    explicit GroupState(System* system) : ChannelGroup(system), mix(kMemoryTypeDSPBuffer) {}
    std::string name;
    float volume = 1.0f;
    GroupState* parent = nullptr;
    std::vector<GroupState*> children;
    std::vector<DSPState*> dsps;
    FloatBuffer mix;
};

struct ChannelSlot
{
    uint32_t generation = 1;
    bool inUse = false;
    SoundState* sound = nullptr;
    DSPState* dsp = nullptr;
    GroupState* group = nullptr;
    bool paused = false;
    bool mute = false;
    int priority = 128;
    uint32_t mode = kModeLoopOff | kMode2D;
    float volume = 1.0f;
    float frequency = 0.0f;
    float pan = 0.0f;
    double position = 0.0;  // in source frames; a stream's counts on past its loops
    uint64_t startClock = 0;
    uint64_t endClock = 0;
    void* userData = nullptr;
    Vector3 position3D, velocity, coneOrientation;
    float minDistance = 1.0f, maxDistance = 10000.0f;
    float coneInside = 360.0f, coneOutside = 360.0f, coneOutsideVolume = 1.0f;
    float spread = 0.0f, panLevel = 1.0f, dopplerLevel = 1.0f;
    ReverbChannelProperties reverb;
};

struct SystemState
{
    mutable std::mutex lock;
    System* owner = nullptr;
    bool initialized = false;
    OutputType output = kOutputAuto;
    bool deviceOpen = false;
    bool sdlAudio = false;
    SDL_AudioDeviceID device = 0;
    int driver = 0;
    SpeakerMode speakerMode = kSpeakerModeStereo;
    uint32_t dspBufferLength = kDefaultDSPBufferLength;
    int dspBufferCount = 4;
    int sampleRate = kDefaultSampleRate;
    uint32_t streamBufferSize = 16384;
    SystemCallback* systemCallback = nullptr;
    void* systemCallbackUserData = nullptr;
    int lastDriverCount = -1;
    RolloffCallback* rolloff = nullptr;
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    Vector3 listenerPosition, listenerVelocity, listenerForward{0.0f, 0.0f, 1.0f}, listenerUp{0.0f, 1.0f, 0.0f};
    uint64_t clock = 0;
    std::vector<ChannelSlot> channels;
    GroupState* master = nullptr;
    std::vector<std::unique_ptr<GroupState>> groups;
    std::vector<std::unique_ptr<SoundState>> sounds;
    std::vector<std::unique_ptr<DSPState>> dsps;
    std::vector<float> scratch;  // a channel's rendered frames, and a DSP's output

    ChannelSlot* Find(const Channel& channel)
    {
        if (channel.m_Index >= channels.size())
            return nullptr;
        ChannelSlot& slot = channels[channel.m_Index];
        return slot.inUse && slot.generation == channel.m_Generation ? &slot : nullptr;
    }
    Channel HandleOf(uint32_t index) { return Channel(owner, index, channels[index].generation); }

    void FreeSlot(ChannelSlot& slot)
    {
        if (slot.sound != nullptr && slot.sound->stream && slot.sound->playingOn == HandleOf(uint32_t(&slot - channels.data())))
            slot.sound->playingOn = Channel();
        const uint32_t generation = slot.generation + 1;
        slot = ChannelSlot();
        slot.generation = generation == 0 ? 1 : generation;
    }

    GroupState* FindGroup(const ChannelGroup* group)
    {
        for (const auto& owned : groups)
            if (owned.get() == group)
                return owned.get();
        return nullptr;
    }
    SoundState* FindSound(const Sound* sound)
    {
        for (const auto& owned : sounds)
            if (owned.get() == sound)
                return owned.get();
        return nullptr;
    }
    DSPState* FindDSP(const DSP* dsp)
    {
        for (const auto& owned : dsps)
            if (owned.get() == dsp)
                return owned.get();
        return nullptr;
    }

    void DetachGroup(GroupState* group)
    {
        if (group->parent != nullptr)
        {
            auto& siblings = group->parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
            group->parent = nullptr;
        }
    }
    void RemoveDSPFromGroup(DSPState* dsp)
    {
        if (dsp->group != nullptr)
        {
            auto& chain = dsp->group->dsps;
            chain.erase(std::remove(chain.begin(), chain.end(), dsp), chain.end());
            dsp->group = nullptr;
        }
    }

    Result Play(int channelIndex, SoundState* sound, DSPState* dsp, bool paused, Channel* channel);
    void Mix(float* out, uint32_t frames);
    void MixBlock(float* out, uint32_t frames);
    bool EnsureStreamFrames(SoundState& sound, int64_t lastFrame, bool loop);
    void MixChannel(uint32_t index, ChannelSlot& slot, uint32_t frames);
    void MixGroupTree(GroupState* group, uint32_t frames);
};

// --- Channel -------------------------------------------------------------------------------------------

namespace
{
// Runs an operation on a live channel's slot under the system's lock.
template<class Operation>
Result WithSlot(const Channel& channel, System* system, Operation operation)
{
    if (system == nullptr)
        return kResultInvalidHandle;
    SystemState& state = system->State();
    std::lock_guard<std::mutex> guard(state.lock);
    ChannelSlot* slot = state.Find(channel);
    if (slot == nullptr)
        return kResultInvalidHandle;
    return operation(state, *slot);
}
}

Result Channel::SetPaused(bool paused)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.paused = paused; return kResultOK; });
}
Result Channel::GetPaused(bool* paused) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *paused = slot.paused; return kResultOK; });
}
Result Channel::IsPlaying(bool* playing) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot&) { *playing = true; return kResultOK; });
}
Result Channel::Stop()
{
    return WithSlot(*this, m_System, [&](SystemState& state, ChannelSlot& slot) { state.FreeSlot(slot); return kResultOK; });
}
Result Channel::SetChannelGroup(ChannelGroup* group)
{
    return WithSlot(*this, m_System, [&](SystemState& state, ChannelSlot& slot) {
        GroupState* found = group != nullptr ? state.FindGroup(group) : state.master;
        if (found == nullptr)
            return kResultInvalidParam;
        slot.group = found;
        return kResultOK;
    });
}
Result Channel::GetChannelGroup(ChannelGroup** group) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *group = slot.group; return kResultOK; });
}
Result Channel::SetUserData(void* userData)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.userData = userData; return kResultOK; });
}
Result Channel::GetUserData(void** userData) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *userData = slot.userData; return kResultOK; });
}
Result Channel::SetVolume(float volume)
{
    if (!std::isfinite(volume))
        return kResultInvalidParam;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.volume = std::clamp(volume, 0.0f, 1.0f);
        return kResultOK;
    });
}
Result Channel::GetVolume(float* volume) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *volume = slot.volume; return kResultOK; });
}
Result Channel::SetFrequency(float frequency)
{
    if (!std::isfinite(frequency))
        return kResultInvalidParam;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.frequency = std::max(frequency, 0.0f);
        return kResultOK;
    });
}
Result Channel::GetFrequency(float* frequency) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *frequency = slot.frequency; return kResultOK; });
}
Result Channel::SetPan(float pan)
{
    if (!std::isfinite(pan))
        return kResultInvalidParam;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.pan = std::clamp(pan, -1.0f, 1.0f);
        return kResultOK;
    });
}
Result Channel::SetMute(bool mute)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.mute = mute; return kResultOK; });
}
Result Channel::SetPriority(int priority)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.priority = std::clamp(priority, 0, 256);
        return kResultOK;
    });
}
Result Channel::SetMode(uint32_t mode)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.mode = WithLoopAndDimensions(slot.mode, mode);
        slot.mode = (slot.mode & ~kMode3DCustomRolloff) | (mode & kMode3DCustomRolloff);
        return kResultOK;
    });
}
Result Channel::GetMode(uint32_t* mode) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *mode = slot.mode; return kResultOK; });
}
Result Channel::SetPosition(uint32_t position, TimeUnit unit)
{
    return WithSlot(*this, m_System, [&](SystemState& state, ChannelSlot& slot) {
        if (slot.sound == nullptr)
            return kResultInvalidParam;
        double frame = unit == kTimeUnitMilliseconds ? position * (slot.sound->layout.sampleRate / 1000.0) : double(position);
        if (unit != kTimeUnitMilliseconds && unit != kTimeUnitPCM)
            return kResultInvalidParam;
        if (slot.sound->layout.lengthFrames > 0 && frame >= double(slot.sound->layout.lengthFrames))
            return kResultInvalidParam;
        if (slot.sound->stream)
        {
            SoundState& sound = *slot.sound;
            if (!sound.decoder->Seek(int64_t(frame)))
                return kResultFileCouldNotSeek;
            sound.windowStart = int64_t(frame);
            sound.windowFrames = 0;
            sound.decoderEnded = false;
        }
        slot.position = frame;
        return kResultOK;
    });
}
Result Channel::GetPosition(uint32_t* position, TimeUnit unit) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        double frame = slot.position;
        if (slot.sound != nullptr && slot.sound->layout.lengthFrames > 0)
            frame = std::fmod(frame, double(slot.sound->layout.lengthFrames));
        if (unit == kTimeUnitMilliseconds && slot.sound != nullptr && slot.sound->layout.sampleRate > 0)
            frame = frame * 1000.0 / slot.sound->layout.sampleRate;
        *position = static_cast<uint32_t>(frame);
        return kResultOK;
    });
}
Result Channel::SetDelay(DelayType type, uint32_t clockHigh, uint32_t clockLow)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        const uint64_t clock = (uint64_t(clockHigh) << 32) | clockLow;
        if (type == kDelayDSPClockStart)
            slot.startClock = clock;
        else if (type == kDelayDSPClockEnd)
            slot.endClock = clock;
        else
            return kResultInvalidParam;
        return kResultOK;
    });
}
Result Channel::GetDelay(DelayType type, uint32_t* clockHigh, uint32_t* clockLow) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        const uint64_t clock = type == kDelayDSPClockStart ? slot.startClock : slot.endClock;
        *clockHigh = uint32_t(clock >> 32);
        *clockLow = uint32_t(clock);
        return kResultOK;
    });
}
Result Channel::SetReverbProperties(const ReverbChannelProperties& properties)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.reverb = properties; return kResultOK; });
}
Result Channel::GetReverbProperties(ReverbChannelProperties* properties) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *properties = slot.reverb; return kResultOK; });
}
Result Channel::Set3DAttributes(const Vector3* position, const Vector3* velocity)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        if (position != nullptr)
            slot.position3D = *position;
        if (velocity != nullptr)
            slot.velocity = *velocity;
        return kResultOK;
    });
}
Result Channel::Get3DAttributes(Vector3* position, Vector3* velocity) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        if (position != nullptr)
            *position = slot.position3D;
        if (velocity != nullptr)
            *velocity = slot.velocity;
        return kResultOK;
    });
}
Result Channel::Set3DMinMaxDistance(float minimum, float maximum)
{
    if (!(minimum >= 0.0f) || !(maximum >= minimum))
        return kResultInvalidParam;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.minDistance = minimum;
        slot.maxDistance = maximum;
        return kResultOK;
    });
}
Result Channel::Set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    if (!(insideAngle >= 0.0f && insideAngle <= 360.0f && outsideAngle >= insideAngle && outsideAngle <= 360.0f))
        return kResultInvalidParam;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.coneInside = insideAngle;
        slot.coneOutside = outsideAngle;
        slot.coneOutsideVolume = std::clamp(outsideVolume, 0.0f, 1.0f);
        return kResultOK;
    });
}
Result Channel::Set3DConeOrientation(const Vector3& orientation)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.coneOrientation = orientation; return kResultOK; });
}
Result Channel::Set3DSpread(float degrees)
{
    if (!(degrees >= 0.0f && degrees <= 360.0f))
        return kResultInvalidParam;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.spread = degrees; return kResultOK; });
}
Result Channel::Set3DPanLevel(float level)
{
    if (!(level >= 0.0f && level <= 1.0f))
        return kResultInvalidParam;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.panLevel = level; return kResultOK; });
}
Result Channel::Set3DDopplerLevel(float level)
{
    if (!(level >= 0.0f && level <= 5.0f))
        return kResultInvalidParam;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.dopplerLevel = level; return kResultOK; });
}
Result Channel::GetCurrentSound(Sound** sound) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *sound = slot.sound; return kResultOK; });
}

// --- Sound, DSP, ChannelGroup --------------------------------------------------------------------------

Result Sound::Release()
{
    SystemState& state = m_System->State();
    std::lock_guard<std::mutex> guard(state.lock);
    for (ChannelSlot& slot : state.channels)
        if (slot.inUse && slot.sound == this)
            state.FreeSlot(slot);
    auto& sounds = state.sounds;
    sounds.erase(std::remove_if(sounds.begin(), sounds.end(), [&](const auto& owned) { return owned.get() == this; }),
                 sounds.end());
    return kResultOK;
}
Result Sound::GetFormat(SoundType* type, SoundFormat* format, int* channels, int* bits) const
{
    const SoundState& self = static_cast<const SoundState&>(*this);
    if (type != nullptr)
        *type = self.layout.type;
    if (format != nullptr)
        *format = self.layout.format;
    if (channels != nullptr)
        *channels = self.layout.channels;
    if (bits != nullptr)
        *bits = self.layout.bits;
    return kResultOK;
}
Result Sound::GetDefaults(float* frequency) const
{
    *frequency = float(static_cast<const SoundState&>(*this).layout.sampleRate);
    return kResultOK;
}
Result Sound::SetMode(uint32_t mode)
{
    SystemState& state = m_System->State();
    std::lock_guard<std::mutex> guard(state.lock);
    SoundState& self = static_cast<SoundState&>(*this);
    self.mode = WithLoopAndDimensions(self.mode, mode);
    return kResultOK;
}
Result Sound::GetMode(uint32_t* mode) const
{
    *mode = static_cast<const SoundState&>(*this).mode;
    return kResultOK;
}
Result Sound::GetLength(uint32_t* length, TimeUnit unit) const
{
    const SoundState& self = static_cast<const SoundState&>(*this);
    const int64_t frames = std::max<int64_t>(self.layout.lengthFrames, 0);
    if (unit == kTimeUnitPCM)
        *length = uint32_t(std::min<int64_t>(frames, UINT32_MAX));
    else if (unit == kTimeUnitMilliseconds)
        *length = self.layout.sampleRate > 0 ? uint32_t(frames * 1000 / self.layout.sampleRate) : 0;
    else
        return kResultInvalidParam;
    return kResultOK;
}
Result Sound::GetUserData(void** userData) const
{
    *userData = static_cast<const SoundState&>(*this).userData;
    return kResultOK;
}

Result DSP::Release()
{
    SystemState& state = m_System->State();
    std::lock_guard<std::mutex> guard(state.lock);
    DSPState* self = static_cast<DSPState*>(this);
    state.RemoveDSPFromGroup(self);
    for (ChannelSlot& slot : state.channels)
        if (slot.inUse && slot.dsp == self)
            state.FreeSlot(slot);
    auto& dsps = state.dsps;
    dsps.erase(std::remove_if(dsps.begin(), dsps.end(), [&](const auto& owned) { return owned.get() == self; }),
               dsps.end());
    return kResultOK;
}
Result DSP::Remove()
{
    SystemState& state = m_System->State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.RemoveDSPFromGroup(static_cast<DSPState*>(this));
    return kResultOK;
}
Result DSP::SetActive(bool active)
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    static_cast<DSPState*>(this)->active = active;
    return kResultOK;
}
Result DSP::GetActive(bool* active) const
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *active = static_cast<const DSPState*>(this)->active;
    return kResultOK;
}
Result DSP::SetBypass(bool bypass)
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    static_cast<DSPState*>(this)->bypass = bypass;
    return kResultOK;
}
Result DSP::GetBypass(bool* bypass) const
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *bypass = static_cast<const DSPState*>(this)->bypass;
    return kResultOK;
}
Result DSP::SetUserData(void* userData)
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    static_cast<DSPState*>(this)->userData = userData;
    return kResultOK;
}
Result DSP::GetUserData(void** userData) const
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *userData = static_cast<const DSPState*>(this)->userData;
    return kResultOK;
}
Result DSP::SetParameter(int index, float value)
{
    if (index < 0 || index >= kDSPParameterCount)
        return kResultInvalidParam;
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    static_cast<DSPState*>(this)->parameters[index] = value;
    return kResultOK;
}
Result DSP::GetParameter(int index, float* value) const
{
    if (index < 0 || index >= kDSPParameterCount || value == nullptr)
        return kResultInvalidParam;
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *value = static_cast<const DSPState*>(this)->parameters[index];
    return kResultOK;
}

Result ChannelGroup::Release()
{
    SystemState& state = m_System->State();
    std::lock_guard<std::mutex> guard(state.lock);
    GroupState* self = static_cast<GroupState*>(this);
    if (self == state.master)
        return kResultInvalidParam;
    for (ChannelSlot& slot : state.channels)
        if (slot.inUse && slot.group == self)
            slot.group = state.master;
    for (GroupState* child : self->children)
        child->parent = nullptr;
    self->children.clear();
    for (DSPState* dsp : self->dsps)
        dsp->group = nullptr;
    state.DetachGroup(self);
    auto& groups = state.groups;
    groups.erase(std::remove_if(groups.begin(), groups.end(), [&](const auto& owned) { return owned.get() == self; }),
                 groups.end());
    return kResultOK;
}
Result ChannelGroup::SetVolume(float volume)
{
    if (!std::isfinite(volume))
        return kResultInvalidParam;
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    static_cast<GroupState*>(this)->volume = std::max(volume, 0.0f);
    return kResultOK;
}
Result ChannelGroup::GetVolume(float* volume) const
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *volume = static_cast<const GroupState*>(this)->volume;
    return kResultOK;
}
Result ChannelGroup::AddGroup(ChannelGroup* child)
{
    SystemState& state = m_System->State();
    std::lock_guard<std::mutex> guard(state.lock);
    GroupState* self = static_cast<GroupState*>(this);
    GroupState* added = state.FindGroup(child);
    if (added == nullptr || added == state.master)
        return kResultInvalidParam;
    // No cycles: this group must not lie under the added one.
    for (GroupState* ancestor = self; ancestor != nullptr; ancestor = ancestor->parent)
        if (ancestor == added)
            return kResultInvalidParam;
    state.DetachGroup(added);
    added->parent = self;
    self->children.push_back(added);
    return kResultOK;
}
Result ChannelGroup::GetParentGroup(ChannelGroup** parent) const
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *parent = static_cast<const GroupState*>(this)->parent;
    return kResultOK;
}
Result ChannelGroup::GetName(std::string* name) const
{
    *name = static_cast<const GroupState*>(this)->name;
    return kResultOK;
}
Result ChannelGroup::AddDSP(DSP* dsp)
{
    SystemState& state = m_System->State();
    std::lock_guard<std::mutex> guard(state.lock);
    DSPState* unit = state.FindDSP(dsp);
    if (unit == nullptr || unit->group != nullptr)
        return kResultInvalidParam;
    GroupState* self = static_cast<GroupState*>(this);
    unit->group = self;
    self->dsps.push_back(unit);
    return kResultOK;
}
Result ChannelGroup::GetNumDSPs(int* count) const
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *count = int(static_cast<const GroupState*>(this)->dsps.size());
    return kResultOK;
}

// --- System --------------------------------------------------------------------------------------------

System::System() : m_State(std::make_unique<SystemState>()) { m_State->owner = this; }
System::~System() = default;

Result System::Create(System** system)
{
    if (system == nullptr)
        return kResultInvalidParam;
    *system = new System();
    return kResultOK;
}

Result System::Release()
{
    Close();
    delete this;
    return kResultOK;
}

namespace
{
bool InitSdlAudio()
{
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0)
        return true;
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}
}

Result System::GetNumDrivers(int* count)
{
    std::lock_guard<std::mutex> guard(m_State->lock);
    if (!m_State->sdlAudio)
        m_State->sdlAudio = InitSdlAudio();
    const int devices = m_State->sdlAudio ? SDL_GetNumAudioDevices(0) : 0;
    // A driver that cannot list its devices still has its default one.
    *count = m_State->sdlAudio ? std::max(devices, devices < 0 ? 1 : 0) : 0;
    return kResultOK;
}
Result System::GetDriver(int* driver) const
{
    *driver = m_State->driver;
    return kResultOK;
}
Result System::SetDriver(int driver)
{
    if (driver < 0)
        return kResultInvalidParam;
    m_State->driver = driver;
    return kResultOK;
}
Result System::GetDriverCaps(int driver, DriverCaps* caps)
{
    if (driver < 0 || caps == nullptr)
        return kResultInvalidParam;
    *caps = DriverCaps();
    caps->minimumFrequency = 8000;
    caps->maximumFrequency = 192000;
    caps->speakerMode = kSpeakerModeStereo;
    return kResultOK;
}
Result System::SetOutput(OutputType output)
{
    if (m_State->initialized)
        return kResultInitialized;
    if (output != kOutputAuto && output != kOutputNoSound && output != kOutputOffline)
        return kResultInvalidParam;
    m_State->output = output;
    return kResultOK;
}
Result System::GetOutput(OutputType* output) const
{
    *output = m_State->output;
    return kResultOK;
}
Result System::SetSpeakerMode(SpeakerMode mode)
{
    if (m_State->initialized)
        return kResultInitialized;
    // The mixer makes stereo; modes it cannot make are refused.
    if (mode != kSpeakerModeStereo && mode != kSpeakerModeMono && mode != kSpeakerModeRaw)
        return kResultUnsupported;
    m_State->speakerMode = mode;
    return kResultOK;
}
Result System::SetDSPBufferSize(uint32_t length, int count)
{
    if (m_State->initialized)
        return kResultInitialized;
    if (length < 64 || length > 16384 || count < 2 || count > 16)
        return kResultInvalidParam;
    m_State->dspBufferLength = length;
    m_State->dspBufferCount = count;
    return kResultOK;
}
Result System::GetDSPBufferSize(uint32_t* length, int* count) const
{
    if (length != nullptr)
        *length = m_State->dspBufferLength;
    if (count != nullptr)
        *count = m_State->dspBufferCount;
    return kResultOK;
}
Result System::SetSoftwareFormat(int sampleRate)
{
    if (m_State->initialized)
        return kResultInitialized;
    if (sampleRate < 8000 || sampleRate > 192000)
        return kResultInvalidParam;
    m_State->sampleRate = sampleRate;
    return kResultOK;
}
Result System::GetSoftwareFormat(int* sampleRate, int* outputChannels) const
{
    if (sampleRate != nullptr)
        *sampleRate = m_State->sampleRate;
    if (outputChannels != nullptr)
        *outputChannels = kOutputChannels;
    return kResultOK;
}

namespace
{
void DeviceCallback(void* userData, Uint8* stream, int bytes)
{
    SystemState& state = *static_cast<SystemState*>(userData);
    std::lock_guard<std::mutex> guard(state.lock);
    state.Mix(reinterpret_cast<float*>(stream), uint32_t(bytes / int(sizeof(float) * kOutputChannels)));
}
}

Result System::Init(int maxChannels, uint32_t flags)
{
    SystemState& state = *m_State;
    if (state.initialized)
        return kResultInitialized;
    if (maxChannels <= 0 || maxChannels > 4093)
        return kResultInvalidParam;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.channels.assign(size_t(maxChannels), ChannelSlot());
        if (state.master == nullptr)
        {
            state.groups.push_back(std::make_unique<GroupState>(this));
            state.master = state.groups.back().get();
            state.master->name = "master";
        }
        state.clock = 0;
    }
    if (state.output == kOutputAuto)
    {
        if (!state.sdlAudio)
            state.sdlAudio = InitSdlAudio();
        SDL_AudioSpec wanted = {};
        wanted.freq = state.sampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = kOutputChannels;
        wanted.samples = Uint16(state.dspBufferLength);
        wanted.callback = &DeviceCallback;
        wanted.userdata = &state;
        SDL_AudioSpec obtained = {};
        state.device = state.sdlAudio ? SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0) : 0;
        if (state.device != 0)
        {
            state.deviceOpen = true;
            SDL_PauseAudioDevice(state.device, 0);
        }
        else
        {
            Debug(1, "no audio device could be opened; playing into nothing");
            state.output = kOutputNoSound;
        }
    }
    state.initialized = true;
    return kResultOK;
}

Result System::Close()
{
    SystemState& state = *m_State;
    if (state.deviceOpen)
    {
        SDL_CloseAudioDevice(state.device);
        state.device = 0;
        state.deviceOpen = false;
    }
    std::lock_guard<std::mutex> guard(state.lock);
    for (ChannelSlot& slot : state.channels)
        if (slot.inUse)
            state.FreeSlot(slot);
    state.initialized = false;
    return kResultOK;
}

Result System::SetStreamBufferSize(uint32_t size, TimeUnit unit)
{
    if (unit != kTimeUnitRawBytes && unit != kTimeUnitPCM && unit != kTimeUnitMilliseconds)
        return kResultInvalidParam;
    m_State->streamBufferSize = size;
    return kResultOK;
}
Result System::SetCallback(SystemCallback* callback, void* userData)
{
    std::lock_guard<std::mutex> guard(m_State->lock);
    m_State->systemCallback = callback;
    m_State->systemCallbackUserData = userData;
    return kResultOK;
}
Result System::Set3DRolloffCallback(RolloffCallback* callback)
{
    std::lock_guard<std::mutex> guard(m_State->lock);
    m_State->rolloff = callback;
    return kResultOK;
}
Result System::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    if (!(distanceFactor > 0.0f) || !(dopplerScale >= 0.0f) || !(rolloffScale >= 0.0f))
        return kResultInvalidParam;
    std::lock_guard<std::mutex> guard(m_State->lock);
    m_State->dopplerScale = dopplerScale;
    m_State->distanceFactor = distanceFactor;
    m_State->rolloffScale = rolloffScale;
    return kResultOK;
}
Result System::Set3DListenerAttributes(int listener, const Vector3* position, const Vector3* velocity,
                                       const Vector3* forward, const Vector3* up)
{
    if (listener != 0)
        return kResultInvalidParam;
    std::lock_guard<std::mutex> guard(m_State->lock);
    if (position != nullptr)
        m_State->listenerPosition = *position;
    if (velocity != nullptr)
        m_State->listenerVelocity = *velocity;
    if (forward != nullptr)
        m_State->listenerForward = *forward;
    if (up != nullptr)
        m_State->listenerUp = *up;
    return kResultOK;
}
Result System::Get3DListenerAttributes(int listener, Vector3* position, Vector3* velocity, Vector3* forward,
                                       Vector3* up) const
{
    if (listener != 0)
        return kResultInvalidParam;
    std::lock_guard<std::mutex> guard(m_State->lock);
    if (position != nullptr)
        *position = m_State->listenerPosition;
    if (velocity != nullptr)
        *velocity = m_State->listenerVelocity;
    if (forward != nullptr)
        *forward = m_State->listenerForward;
    if (up != nullptr)
        *up = m_State->listenerUp;
    return kResultOK;
}
Result System::GetMasterChannelGroup(ChannelGroup** group)
{
    if (m_State->master == nullptr)
        return kResultUninitialized;
    *group = m_State->master;
    return kResultOK;
}
Result System::CreateChannelGroup(const char* name, ChannelGroup** group)
{
    if (group == nullptr)
        return kResultInvalidParam;
    std::lock_guard<std::mutex> guard(m_State->lock);
    if (m_State->master == nullptr)
        return kResultUninitialized;
    auto made = std::make_unique<GroupState>(this);
    made->name = name != nullptr ? name : "";
    made->parent = m_State->master;
    m_State->master->children.push_back(made.get());
    *group = made.get();
    m_State->groups.push_back(std::move(made));
    return kResultOK;
}
Result System::CreateDSP(DSPReadCallback* read, void* userData, DSP** dsp)
{
    if (dsp == nullptr)
        return kResultInvalidParam;
    std::lock_guard<std::mutex> guard(m_State->lock);
    auto made = std::make_unique<DSPState>(this);
    made->read = read;
    made->userData = userData;
    *dsp = made.get();
    m_State->dsps.push_back(std::move(made));
    return kResultOK;
}
Result System::CreateDSPByType(int type, DSP** dsp)
{
    if (dsp == nullptr)
        return kResultInvalidParam;
    if (type != kDSPTypeLowPass)
        return kResultUnsupported;
    std::lock_guard<std::mutex> guard(m_State->lock);
    auto made = std::make_unique<DSPState>(this);
    made->type = type;
    made->read = &LowPassRead;
    made->sampleRate = m_State->sampleRate;
    made->parameters[0] = 5000.0f;
    made->parameters[1] = 1.0f;
    *dsp = made.get();
    m_State->dsps.push_back(std::move(made));
    return kResultOK;
}

Result System::CreateSound(const void* nameOrData, uint32_t mode, const CreateSoundInfo* info, Sound** sound)
{
    if (nameOrData == nullptr || sound == nullptr)
        return kResultInvalidParam;
    *sound = nullptr;
    const bool fromMemory = (mode & (kModeOpenMemory | kModeOpenMemoryPoint)) != 0;
    // File callbacks in the extra information replace file access for the name (which is then the
    // callbacks' own handle, e.g. a download).
    const bool fromUser =
        (mode & kModeOpenUser) != 0 || (!fromMemory && info != nullptr && info->fileCallbacks.open != nullptr);
    if (fromMemory && (info == nullptr || info->length == 0))
        return kResultInvalidParam;
    if ((mode & kModeOpenRaw) != 0)
        return kResultUnsupported;
    const SoundType suggested = info != nullptr ? SoundType(info->suggestedSoundType) : kSoundTypeUnknown;
    // Types without a decoder here (trackers, the hardware audio queue) are refused outright, so that a
    // caller can retry with a type that has one.
    if (suggested != kSoundTypeUnknown && suggested != kSoundTypeWAV && suggested != kSoundTypeOggVorbis &&
        suggested != kSoundTypeMPEG)
        return kResultFormat;

    auto made = std::make_unique<SoundState>(this);
    made->stream = (mode & kModeCreateStream) != 0;
    made->userData = info != nullptr ? info->userData : nullptr;
    Result result = kResultOK;
    std::unique_ptr<ByteSource> source;
    if (fromMemory)
    {
        if (made->stream && (mode & kModeOpenMemoryPoint) == 0)
        {
            const uint8_t* data = static_cast<const uint8_t*>(nameOrData);
            made->bytes.assign(data, data + info->length);
            source = MakeMemorySource(made->bytes.data(), made->bytes.size());
        }
        else
            source = MakeMemorySource(nameOrData, info->length);
    }
    else if (fromUser)
    {
        if (info == nullptr)
            return kResultInvalidParam;
        source = MakeCallbackSource(info->fileCallbacks, nameOrData, &result);
    }
    else
    {
        std::string path;
        if ((mode & kModeUnicode) != 0)
            unicode::Utf16ToUtf8(std::u16string_view(static_cast<const char16_t*>(nameOrData)), path,
                                 unicode::OnInvalid::kReplace);
        else
            path = static_cast<const char*>(nameOrData);
        source = MakeFileSource(path, info != nullptr ? info->fileOffset : 0, info != nullptr ? info->length : 0, &result);
    }
    if (source == nullptr)
        return result != kResultOK ? result : kResultFileBad;

    std::unique_ptr<Decoder> decoder;
    result = OpenDecoder(std::move(source), suggested, &decoder);
    if (result != kResultOK)
        return result;
    made->layout = decoder->layout;
    made->mode = mode & ~(kModeOpenMemory | kModeOpenMemoryPoint | kModeUnicode);
    if ((made->mode & (kModeLoopOff | kModeLoopNormal)) == 0)
        made->mode |= kModeLoopOff;
    if ((made->mode & (kMode2D | kMode3D)) == 0)
        made->mode |= kMode2D;

    if (made->stream)
        made->decoder = std::move(decoder);
    else
    {
        // A sample is decoded whole; data that ends early is kept as far as it decoded.
        const int64_t chunk = 16384;
        int64_t frames = 0;
        for (;;)
        {
            const size_t needed = size_t(frames + chunk) * size_t(made->layout.channels);
            if (!made->samples.Resize(needed))
                return kResultMemory;
            const int64_t read = decoder->Read(made->samples.Data() + frames * made->layout.channels, chunk);
            frames += read;
            if (read < chunk)
                break;
        }
        if (!made->samples.Resize(size_t(frames) * size_t(made->layout.channels)))
            return kResultMemory;
        made->layout.lengthFrames = frames;
    }
    std::lock_guard<std::mutex> guard(m_State->lock);
    *sound = made.get();
    m_State->sounds.push_back(std::move(made));
    return kResultOK;
}

Result SystemState::Play(int channelIndex, SoundState* sound, DSPState* dsp, bool paused, Channel* channel)
{
    if (!initialized)
        return kResultUninitialized;
    uint32_t index = 0;
    if (channelIndex >= 0)
    {
        if (size_t(channelIndex) >= channels.size())
            return kResultInvalidParam;
        index = uint32_t(channelIndex);
        if (channels[index].inUse)
            FreeSlot(channels[index]);
    }
    else
    {
        auto free = std::find_if(channels.begin(), channels.end(), [](const ChannelSlot& slot) { return !slot.inUse; });
        if (free == channels.end())
            return kResultChannelAlloc;
        index = uint32_t(free - channels.begin());
    }
    if (sound != nullptr && sound->stream)
    {
        // A stream has one read position: a new play takes it over from the start.
        if (ChannelSlot* previous = Find(sound->playingOn))
            FreeSlot(*previous);
        if (!sound->decoder->Seek(0))
            return kResultFileCouldNotSeek;
        sound->windowStart = 0;
        sound->windowFrames = 0;
        sound->decoderEnded = false;
        sound->rewound = true;
    }
    ChannelSlot& slot = channels[index];
    slot.inUse = true;
    slot.sound = sound;
    slot.dsp = dsp;
    slot.group = master;
    slot.paused = paused;
    slot.frequency = sound != nullptr ? float(sound->layout.sampleRate) : float(sampleRate);
    if (sound != nullptr)
        slot.mode = sound->mode & (kModeLoopOff | kModeLoopNormal | kMode2D | kMode3D | kMode3DCustomRolloff);
    *channel = HandleOf(index);
    if (sound != nullptr && sound->stream)
        sound->playingOn = *channel;
    return kResultOK;
}

Result System::PlaySound(int channelIndex, Sound* sound, bool paused, Channel* channel)
{
    if (channel == nullptr)
        return kResultInvalidParam;
    std::lock_guard<std::mutex> guard(m_State->lock);
    SoundState* found = m_State->FindSound(sound);
    if (found == nullptr)
        return kResultInvalidHandle;
    return m_State->Play(channelIndex, found, nullptr, paused, channel);
}

Result System::PlayDSP(int channelIndex, DSP* dsp, bool paused, Channel* channel)
{
    if (channel == nullptr)
        return kResultInvalidParam;
    std::lock_guard<std::mutex> guard(m_State->lock);
    DSPState* found = m_State->FindDSP(dsp);
    if (found == nullptr)
        return kResultInvalidHandle;
    return m_State->Play(channelIndex, nullptr, found, paused, channel);
}

Result System::GetDSPClock(uint32_t* high, uint32_t* low) const
{
    const uint64_t clock = GetDSPClock();
    *high = uint32_t(clock >> 32);
    *low = uint32_t(clock);
    return kResultOK;
}
uint64_t System::GetDSPClock() const
{
    std::lock_guard<std::mutex> guard(m_State->lock);
    return m_State->clock;
}
Result System::GetChannelsPlaying(int* count) const
{
    std::lock_guard<std::mutex> guard(m_State->lock);
    *count = int(std::count_if(m_State->channels.begin(), m_State->channels.end(),
                               [](const ChannelSlot& slot) { return slot.inUse && !slot.paused; }));
    return kResultOK;
}

Result System::Update()
{
    SystemCallback* callback = nullptr;
    void* userData = nullptr;
    int drivers = 0;
    {
        std::lock_guard<std::mutex> guard(m_State->lock);
        if (!m_State->initialized)
            return kResultUninitialized;
        if (!m_State->deviceOpen || m_State->systemCallback == nullptr)
            return kResultOK;
        drivers = SDL_GetNumAudioDevices(0);
        if (m_State->lastDriverCount < 0 || drivers == m_State->lastDriverCount)
        {
            m_State->lastDriverCount = drivers;
            return kResultOK;
        }
        m_State->lastDriverCount = drivers;
        callback = m_State->systemCallback;
        userData = m_State->systemCallbackUserData;
    }
    return callback(this, 0, userData);
}

Result System::MixOffline(float* out, uint32_t frameCount)
{
    std::lock_guard<std::mutex> guard(m_State->lock);
    if (!m_State->initialized)
        return kResultUninitialized;
    if (m_State->deviceOpen)
        return kResultUnsupported;
    m_State->Mix(out, frameCount);
    return kResultOK;
}

// --- The mixer -----------------------------------------------------------------------------------------

void SystemState::Mix(float* out, uint32_t frames)
{
    while (frames > 0)
    {
        const uint32_t block = std::min(frames, dspBufferLength);
        MixBlock(out, block);
        out += size_t(block) * kOutputChannels;
        frames -= block;
    }
}

bool SystemState::EnsureStreamFrames(SoundState& sound, int64_t lastFrame, bool loop)
{
    const int channelCount = sound.layout.channels;
    // Frames before the oldest one still needed are dropped; the caller passes its first frame through
    // windowStart before asking.
    while (sound.windowStart + sound.windowFrames <= lastFrame && !sound.decoderEnded)
    {
        const int64_t wanted = std::max<int64_t>(lastFrame + 1 - (sound.windowStart + sound.windowFrames), 1024);
        const size_t needed = size_t(sound.windowFrames + wanted) * size_t(channelCount);
        if (sound.window.Count() < needed && !sound.window.Resize(needed))
            return false;
        const int64_t read = sound.decoder->Read(sound.window.Data() + sound.windowFrames * channelCount, wanted);
        sound.windowFrames += read;
        if (read > 0)
            sound.rewound = false;
        if (read < wanted)
        {
            // End of the data: a looping stream starts over (its frames run on past the length), unless
            // a whole pass from the start gave nothing.
            if (!loop || (read == 0 && sound.rewound) || !sound.decoder->Seek(0))
                sound.decoderEnded = true;
            else
                sound.rewound = true;
        }
    }
    return true;
}

void SystemState::MixChannel(uint32_t index, ChannelSlot& slot, uint32_t frames)
{
    const uint64_t blockStart = clock;
    uint32_t first = 0;
    if (slot.startClock > blockStart)
    {
        if (slot.startClock - blockStart >= frames)
            return;
        first = uint32_t(slot.startClock - blockStart);
    }
    uint32_t last = frames;
    bool endsHere = false;
    if (slot.endClock != 0)
    {
        if (slot.endClock <= blockStart + first)
        {
            FreeSlot(slot);
            return;
        }
        if (slot.endClock - blockStart < frames)
        {
            last = uint32_t(slot.endClock - blockStart);
            endsHere = true;
        }
    }

    // Gains and pitch for the block.
    float gain = slot.mute ? 0.0f : slot.volume;
    float pan = slot.pan;
    float pitch = 1.0f;
    if ((slot.mode & kMode3D) != 0)
    {
        const Vector3 offset = Sub(slot.position3D, listenerPosition);
        const float distance = Length(offset);
        float distanceGain;
        if ((slot.mode & kMode3DCustomRolloff) != 0 && rolloff != nullptr)
            distanceGain = rolloff(HandleOf(index), slot.userData, distance);
        else
        {
            const float clamped = std::min(distance, slot.maxDistance);
            distanceGain = clamped <= slot.minDistance
                               ? 1.0f
                               : slot.minDistance / (slot.minDistance + rolloffScale * (clamped - slot.minDistance));
        }
        distanceGain = std::isfinite(distanceGain) ? std::clamp(distanceGain, 0.0f, 1.0f) : 0.0f;
        float coneGain = 1.0f;
        const float coneLength = Length(slot.coneOrientation);
        if (slot.coneOutside < 360.0f && coneLength > 0.0f && distance > 0.0f)
        {
            const Vector3 toListener{-offset.x / distance, -offset.y / distance, -offset.z / distance};
            const float cosine = std::clamp(Dot(slot.coneOrientation, toListener) / coneLength, -1.0f, 1.0f);
            const float angle = std::acos(cosine) * 360.0f / kPi;  // the cone's full angle at this direction
            if (angle > slot.coneOutside)
                coneGain = slot.coneOutsideVolume;
            else if (angle > slot.coneInside)
                coneGain = 1.0f + (slot.coneOutsideVolume - 1.0f) * (angle - slot.coneInside) /
                                      std::max(slot.coneOutside - slot.coneInside, 1e-6f);
        }
        float pan3D = 0.0f;
        if (distance > 0.0f)
        {
            const Vector3 right = Cross(listenerUp, listenerForward);
            const float rightLength = Length(right);
            if (rightLength > 0.0f)
                pan3D = std::clamp(Dot(offset, right) / (rightLength * distance), -1.0f, 1.0f);
            pan3D *= 1.0f - slot.spread / 360.0f;
            const float speed = kSpeedOfSound * distanceFactor;
            const float scale = dopplerScale * slot.dopplerLevel;
            const Vector3 direction{offset.x / distance, offset.y / distance, offset.z / distance};
            const float listenerSpeed = Dot(listenerVelocity, direction) * scale;
            const float sourceSpeed = Dot(slot.velocity, direction) * scale;
            pitch = std::clamp((speed + listenerSpeed) / std::max(speed + sourceSpeed, speed * 0.1f), 0.1f, 10.0f);
        }
        const float level = slot.panLevel;
        gain *= 1.0f + level * (distanceGain * coneGain - 1.0f);
        pan = pan + level * (pan3D - pan);
    }
    const float leftGain = gain * std::min(1.0f, 1.0f - pan);
    const float rightGain = gain * std::min(1.0f, 1.0f + pan);
    float* mix = (slot.group != nullptr ? slot.group : master)->mix.Data();
    const uint32_t count = last - first;

    if (slot.dsp != nullptr)
    {
        scratch.assign(size_t(count) * kOutputChannels * 2, 0.0f);
        if (slot.dsp->read != nullptr && slot.dsp->active && !slot.dsp->bypass)
            slot.dsp->read(slot.dsp, scratch.data(), scratch.data() + size_t(count) * kOutputChannels, count,
                           kOutputChannels, slot.dsp->userData);
        const float* rendered = scratch.data() + size_t(count) * kOutputChannels;
        for (uint32_t i = 0; i < count; ++i)
        {
            mix[(first + i) * 2] += rendered[i * 2] * leftGain;
            mix[(first + i) * 2 + 1] += rendered[i * 2 + 1] * rightGain;
        }
        if (endsHere)
            FreeSlot(slot);
        return;
    }

    SoundState& sound = *slot.sound;
    const int channelCount = sound.layout.channels;
    const bool loop = (slot.mode & kModeLoopNormal) != 0;
    // At most 16 source frames per output frame, so that one block reads a bounded stretch of the sound.
    const double step = std::min(double(slot.frequency) * pitch / double(sampleRate), 16.0);
    const float* data;
    int64_t base, available;
    bool wraps = false;
    int64_t length = sound.layout.lengthFrames;
    if (sound.stream)
    {
        // Keep from the frame under the read position on; decode up to the last frame this block reads.
        const int64_t keepFrom = int64_t(slot.position);
        if (keepFrom > sound.windowStart)
        {
            const int64_t drop = std::min(keepFrom - sound.windowStart, sound.windowFrames);
            std::memmove(sound.window.Data(), sound.window.Data() + drop * channelCount,
                         size_t(sound.windowFrames - drop) * channelCount * sizeof(float));
            sound.windowStart += drop;
            sound.windowFrames -= drop;
        }
        const int64_t lastNeeded = int64_t(slot.position + step * count) + 2;
        if (!EnsureStreamFrames(sound, lastNeeded, loop))
        {
            FreeSlot(slot);
            return;
        }
        data = sound.window.Data();
        base = sound.windowStart;
        available = sound.windowFrames;
    }
    else
    {
        data = sound.samples.Data();
        base = 0;
        available = length;
        wraps = loop && length > 0;
    }

    double position = slot.position;
    bool ended = false;
    auto frameAt = [&](int64_t frame, int channel) -> float {
        if (wraps)
            frame %= length;
        const int64_t relative = frame - base;
        if (relative < 0 || relative >= available)
            return 0.0f;
        return data[relative * channelCount + channel];
    };
    for (uint32_t i = first; i < last; ++i)
    {
        int64_t frame = int64_t(position);
        if (wraps && frame >= length)
        {
            position -= double(length) * double(frame / length);
            frame = int64_t(position);
        }
        if (frame - base >= available)
        {
            ended = true;
            break;
        }
        const float fraction = float(position - double(frame));
        float left, right;
        const int64_t relative = frame - base;
        if (relative >= 0 && relative + 1 < available)
        {
            const float* a = data + relative * channelCount;
            const float* b = a + channelCount;
            left = a[0] + (b[0] - a[0]) * fraction;
            right = channelCount > 1 ? a[1] + (b[1] - a[1]) * fraction : left;
        }
        else
        {
            const float a0 = frameAt(frame, 0), b0 = frameAt(frame + 1, 0);
            left = a0 + (b0 - a0) * fraction;
            if (channelCount > 1)
            {
                const float a1 = frameAt(frame, 1), b1 = frameAt(frame + 1, 1);
                right = a1 + (b1 - a1) * fraction;
            }
            else
                right = left;
        }
        mix[i * 2] += left * leftGain;
        mix[i * 2 + 1] += right * rightGain;
        position += step;
    }
    slot.position = position;
    if (ended || endsHere)
        FreeSlot(slot);
}

void SystemState::MixGroupTree(GroupState* group, uint32_t frames)
{
    float* mix = group->mix.Data();
    for (GroupState* child : group->children)
    {
        MixGroupTree(child, frames);
        const float* childMix = child->mix.Data();
        const float volume = child->volume;
        for (uint32_t i = 0; i < frames * kOutputChannels; ++i)
            mix[i] += childMix[i] * volume;
    }
    for (DSPState* dsp : group->dsps)
    {
        if (dsp->read == nullptr || !dsp->active || dsp->bypass)
            continue;
        scratch.resize(size_t(frames) * kOutputChannels);
        if (dsp->read(dsp, mix, scratch.data(), frames, kOutputChannels, dsp->userData) == kResultOK)
            std::memcpy(mix, scratch.data(), scratch.size() * sizeof(float));
    }
}

void SystemState::MixBlock(float* out, uint32_t frames)
{
    const size_t samples = size_t(frames) * kOutputChannels;
    for (const auto& group : groups)
    {
        if (group->mix.Count() < samples && !group->mix.Resize(samples))
        {
            std::memset(out, 0, samples * sizeof(float));
            clock += frames;
            return;
        }
        std::memset(group->mix.Data(), 0, samples * sizeof(float));
    }
    for (uint32_t index = 0; index < channels.size(); ++index)
    {
        ChannelSlot& slot = channels[index];
        if (slot.inUse && !slot.paused)
            MixChannel(index, slot, frames);
    }
    if (master != nullptr)
    {
        MixGroupTree(master, frames);
        const float* mix = master->mix.Data();
        for (size_t i = 0; i < samples; ++i)
            out[i] = mix[i] * master->volume;
    }
    else
        std::memset(out, 0, samples * sizeof(float));
    clock += frames;
}
}
