#pragma once

// Inside the audio library: the state behind its objects and the mixer's, shared by their sources.
// Not for the engine.

#include "Platform/Audio/AudioDecoder.h"
#include "Platform/Audio/AudioSystem.h"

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
inline constexpr int kOutputChannels = 2;
inline constexpr int kDefaultSampleRate = 44100;
inline constexpr uint32_t kDefaultDSPBufferLength = 1024;
inline constexpr float kSpeedOfSound = 340.0f;  // metres per second at distance factor 1
inline constexpr float kPi = 3.14159265358979f;

inline std::atomic<int> gDebugLevel{0};
inline std::atomic<AllocateCallback*> gAllocate{nullptr};
inline std::atomic<ReallocateCallback*> gReallocate{nullptr};
inline std::atomic<FreeCallback*> gFree{nullptr};

inline void Debug(int level, const char* text)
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

inline Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Vector3& a) { return std::sqrt(Dot(a, a)); }

// The mode with the loop and 2D/3D choices that the requested bits make (loop normal over loop off, 3D
// over 2D); the other bits stay.
inline uint32_t WithLoopAndDimensions(uint32_t mode, uint32_t requested)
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

struct GroupState;

// 10^(millibels / 2000): a level in millibels as an amplitude gain; -10000 and below are silence.
inline float MillibelsToGain(float millibels)
{
    return millibels <= -10000.0f ? 0.0f : std::pow(10.0f, millibels / 2000.0f);
}
// A stored parameter within its range; NaN gives the default.
inline float ClampParameter(float value, float low, float high, float fallback)
{
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
}

// The processing of a built-in unit other than the low-pass, with its memory (delay lines) made when
// the unit is made. A unit whose memory could not be had passes its input through.
struct BuiltInEffect
{
    virtual ~BuiltInEffect() = default;
    // parameters as stored (kDSPParameterCount of them); in and out hold frames x channels floats.
    virtual void Process(const float* parameters, const float* in, float* out, uint32_t frames, int channels) = 0;
};
// The unit of a built-in type with the type's default parameters; null for a type that is not built in.
bool IsBuiltInDSPType(int type);
void SetBuiltInDefaults(int type, float* parameters);
std::unique_ptr<BuiltInEffect> MakeBuiltInEffect(int type, int sampleRate);
Status BuiltInEffectRead(DSP* unit, const float* in, float* out, uint32_t frames, int channels, void*);

// A room reverb's settings, each within its range (ClampedReverbSettings).
struct ReverbSettings
{
    float room = -10000.0f, roomHF = 0.0f, roomLF = 0.0f;
    float decayTime = 1.0f, decayHFRatio = 0.5f;
    float reflections = -10000.0f, reflectionsDelay = 0.02f;
    float reverb = 0.0f, reverbDelay = 0.04f;
    float diffusion = 100.0f, density = 100.0f;
    float hfReference = 5000.0f, lfReference = 250.0f;
    bool operator==(const ReverbSettings&) const = default;
};
ReverbSettings ClampedReverbSettings(const ReverbProperties& properties);
// From the parameters 1-13 of an SFX reverb unit.
ReverbSettings ClampedReverbSettings(const float* parameters);

// The room reverb that the SFX reverb unit and the 3D reverbs share: a filtered input (room, room HF
// and LF), early reflections from a tapped pre-delay, and a tail from a four-line feedback delay network
// whose lines lose 60 dB in the decay time (at the HF reference in the decay time x HF ratio). Input is
// mono (the mean of the first two channels); output is stereo.
class RoomReverb
{
public:
    explicit RoomReverb(int sampleRate);
    bool HasMemory() const { return m_Memory.Data() != nullptr; }
    // Takes new settings (coefficients are worked out again only when they changed).
    void Configure(const ReverbSettings& settings);
    // Adds gain x the reverb of in (frames x inChannels) to out (frames x outChannels; channels past the
    // second get nothing).
    void Process(const float* in, int inChannels, float* out, int outChannels, uint32_t frames, float gain);
    // Silences what is still in the lines (a reverb that stops being heard starts afresh).
    void Clear();

private:
    static constexpr int kLines = 4;
    static constexpr int kTaps = 4;
    static constexpr int kAllPasses = 2;
    struct Line
    {
        float* data;
        uint32_t capacity;
        uint32_t length;
        uint32_t position;
        float feedback;
        float damping;  // one-pole low-pass coefficient of the loop (0: none)
        float state;
    };
    int m_SampleRate;
    FloatBuffer m_Memory{kMemoryTypeDSPBuffer};
    ReverbSettings m_Settings;
    bool m_Configured = false;
    // Input filters.
    float m_RoomGain = 0.0f, m_LowGain = 1.0f, m_LowCoefficient = 0.0f, m_HighCoefficient = 0.0f;
    float m_LowState = 0.0f, m_HighState = 0.0f;
    // Pre-delay, taps and the tail's delay.
    float* m_Pre = nullptr;
    uint32_t m_PreCapacity = 0, m_PrePosition = 0;
    uint32_t m_TapDelays[kTaps] = {};
    float m_TapGains[kTaps] = {};
    uint32_t m_LateDelay = 0;
    float m_ReflectionsGain = 0.0f, m_LateGain = 0.0f;
    // Diffusion.
    float* m_AllPass[kAllPasses] = {};
    uint32_t m_AllPassLength[kAllPasses] = {};
    uint32_t m_AllPassPosition[kAllPasses] = {};
    float m_AllPassCoefficient = 0.0f;
    Line m_Lines[kLines] = {};
};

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
    std::unique_ptr<BuiltInEffect> effect;
};

struct ReverbState final : Reverb
{
    ReverbState(System* system, int sampleRate) : Reverb(system), engine(sampleRate) {}
    bool active = true;
    Vector3 position;
    float minDistance = 1.0f, maxDistance = 10000.0f;
    ReverbProperties properties;
    RoomReverb engine;
    float weight = 0.0f;  // of the block being mixed
    bool heard = false;   // in the previous block
};

// The built-in low-pass unit: a second-order (biquad) low-pass at parameter 0 Hz with resonance
// parameter 1, per channel, keeping its memory from block to block.
Status LowPassRead(DSP* unit, const float* in, float* out, uint32_t frames, int channels, void*);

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

struct SystemState;
// The state whose mixer runs on this thread, while it mixes (and so holds the state's lock).
inline thread_local const SystemState* tMixingState = nullptr;
inline const Status kRefusedInsideMixer(StatusCode::kInvalidOperation,
                                        "the audio system cannot be called from inside its own mixer callbacks");

// Takes the state's lock for a call of the object API, or answers kRefusedInsideMixer when the calling
// thread is that state's mixer inside a callback (it holds the lock already: waiting would never end,
// and changing the state would pull it from under the mix). For functions answering a Status.
#define AUDIO_STATE_LOCK(state)                                                                              \
    if ((state).IsMixingOnThisThread())                                                                     \
        return ::audio::kRefusedInsideMixer;                                                                 \
    std::lock_guard<std::mutex> guard((state).lock)

struct SystemState
{
    mutable std::mutex lock;
    bool IsMixingOnThisThread() const { return tMixingState == this; }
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
    SessionDriverData sessionDriverData;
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
    std::vector<std::unique_ptr<ReverbState>> reverbs;
    std::vector<float> scratch;  // a channel's rendered frames, and a DSP's output
    // The sum of the channels' reverb sends in the block being mixed, while some reverb is heard.
    FloatBuffer reverbSend{kMemoryTypeDSPBuffer};
    bool feedingReverbs = false;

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
    ReverbState* FindReverb(const Reverb* reverb)
    {
        for (const auto& owned : reverbs)
            if (owned.get() == reverb)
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

    Status Play(int channelIndex, SoundState* sound, DSPState* dsp, bool paused, Channel* channel);
    void Mix(float* out, uint32_t frames);
    void MixBlock(float* out, uint32_t frames);
    bool EnsureStreamFrames(SoundState& sound, int64_t lastFrame, bool loop);
    void MixChannel(uint32_t index, ChannelSlot& slot, uint32_t frames);
    void MixGroupTree(GroupState* group, uint32_t frames);
    // Weighs the active reverbs by the listener's distance for the block; true when one is heard.
    bool WeighReverbs();
    void MixReverbs(float* mix, uint32_t frames);
};

}
