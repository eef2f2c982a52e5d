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
}

void SetDebugLevel(int level) { gDebugLevel.store(level); }

Status InitializeMemory(AllocateCallback* allocate, ReallocateCallback* reallocate, FreeCallback* free)
{
    if ((allocate == nullptr) != (free == nullptr) || (reallocate == nullptr) != (free == nullptr))
        return StatusCode::kInvalidArgument;
    gAllocate.store(allocate);
    gReallocate.store(reallocate);
    gFree.store(free);
    return StatusCode::kOk;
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
Status LowPassRead(DSP* unit, const float* in, float* out, uint32_t frames, int channels, void*)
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
    return StatusCode::kOk;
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

    Status Play(int channelIndex, SoundState* sound, DSPState* dsp, bool paused, Channel* channel);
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
Status WithSlot(const Channel& channel, System* system, Operation operation)
{
    if (system == nullptr)
        return StatusCode::kInvalidHandle;
    SystemState& state = system->State();
    std::lock_guard<std::mutex> guard(state.lock);
    ChannelSlot* slot = state.Find(channel);
    if (slot == nullptr)
        return StatusCode::kInvalidHandle;
    return operation(state, *slot);
}
}

Status Channel::SetPaused(bool paused)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.paused = paused; return StatusCode::kOk; });
}
Status Channel::GetPaused(bool* paused) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *paused = slot.paused; return StatusCode::kOk; });
}
Status Channel::IsPlaying(bool* playing) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot&) { *playing = true; return StatusCode::kOk; });
}
Status Channel::Stop()
{
    return WithSlot(*this, m_System, [&](SystemState& state, ChannelSlot& slot) { state.FreeSlot(slot); return StatusCode::kOk; });
}
Status Channel::SetChannelGroup(ChannelGroup* group)
{
    return WithSlot(*this, m_System, [&](SystemState& state, ChannelSlot& slot) {
        GroupState* found = group != nullptr ? state.FindGroup(group) : state.master;
        if (found == nullptr)
            return StatusCode::kInvalidArgument;
        slot.group = found;
        return StatusCode::kOk;
    });
}
Status Channel::GetChannelGroup(ChannelGroup** group) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *group = slot.group; return StatusCode::kOk; });
}
Status Channel::SetUserData(void* userData)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.userData = userData; return StatusCode::kOk; });
}
Status Channel::GetUserData(void** userData) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *userData = slot.userData; return StatusCode::kOk; });
}
Status Channel::SetVolume(float volume)
{
    if (!std::isfinite(volume))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.volume = std::clamp(volume, 0.0f, 1.0f);
        return StatusCode::kOk;
    });
}
Status Channel::GetVolume(float* volume) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *volume = slot.volume; return StatusCode::kOk; });
}
Status Channel::SetFrequency(float frequency)
{
    if (!std::isfinite(frequency))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.frequency = std::max(frequency, 0.0f);
        return StatusCode::kOk;
    });
}
Status Channel::GetFrequency(float* frequency) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *frequency = slot.frequency; return StatusCode::kOk; });
}
Status Channel::SetPan(float pan)
{
    if (!std::isfinite(pan))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.pan = std::clamp(pan, -1.0f, 1.0f);
        return StatusCode::kOk;
    });
}
Status Channel::SetMute(bool mute)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.mute = mute; return StatusCode::kOk; });
}
Status Channel::SetPriority(int priority)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.priority = std::clamp(priority, 0, 256);
        return StatusCode::kOk;
    });
}
Status Channel::SetMode(uint32_t mode)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.mode = WithLoopAndDimensions(slot.mode, mode);
        slot.mode = (slot.mode & ~kMode3DCustomRolloff) | (mode & kMode3DCustomRolloff);
        return StatusCode::kOk;
    });
}
Status Channel::GetMode(uint32_t* mode) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *mode = slot.mode; return StatusCode::kOk; });
}
Status Channel::SetPosition(uint32_t position, TimeUnit unit)
{
    return WithSlot(*this, m_System, [&](SystemState& state, ChannelSlot& slot) {
        if (slot.sound == nullptr)
            return StatusCode::kInvalidArgument;
        double frame = unit == kTimeUnitMilliseconds ? position * (slot.sound->layout.sampleRate / 1000.0) : double(position);
        if (unit != kTimeUnitMilliseconds && unit != kTimeUnitPCM)
            return StatusCode::kInvalidArgument;
        if (slot.sound->layout.lengthFrames > 0 && frame >= double(slot.sound->layout.lengthFrames))
            return StatusCode::kInvalidArgument;
        if (slot.sound->stream)
        {
            SoundState& sound = *slot.sound;
            if (!sound.decoder->Seek(int64_t(frame)))
                return StatusCode::kSeekFailed;
            sound.windowStart = int64_t(frame);
            sound.windowFrames = 0;
            sound.decoderEnded = false;
        }
        slot.position = frame;
        return StatusCode::kOk;
    });
}
Status Channel::GetPosition(uint32_t* position, TimeUnit unit) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        double frame = slot.position;
        if (slot.sound != nullptr && slot.sound->layout.lengthFrames > 0)
            frame = std::fmod(frame, double(slot.sound->layout.lengthFrames));
        if (unit == kTimeUnitMilliseconds && slot.sound != nullptr && slot.sound->layout.sampleRate > 0)
            frame = frame * 1000.0 / slot.sound->layout.sampleRate;
        *position = static_cast<uint32_t>(frame);
        return StatusCode::kOk;
    });
}
Status Channel::SetDelay(DelayType type, uint32_t clockHigh, uint32_t clockLow)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        const uint64_t clock = (uint64_t(clockHigh) << 32) | clockLow;
        if (type == kDelayDSPClockStart)
            slot.startClock = clock;
        else if (type == kDelayDSPClockEnd)
            slot.endClock = clock;
        else
            return StatusCode::kInvalidArgument;
        return StatusCode::kOk;
    });
}
Status Channel::GetDelay(DelayType type, uint32_t* clockHigh, uint32_t* clockLow) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        const uint64_t clock = type == kDelayDSPClockStart ? slot.startClock : slot.endClock;
        *clockHigh = uint32_t(clock >> 32);
        *clockLow = uint32_t(clock);
        return StatusCode::kOk;
    });
}
Status Channel::SetReverbProperties(const ReverbChannelProperties& properties)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.reverb = properties; return StatusCode::kOk; });
}
Status Channel::GetReverbProperties(ReverbChannelProperties* properties) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *properties = slot.reverb; return StatusCode::kOk; });
}
Status Channel::Set3DAttributes(const Vector3* position, const Vector3* velocity)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        if (position != nullptr)
            slot.position3D = *position;
        if (velocity != nullptr)
            slot.velocity = *velocity;
        return StatusCode::kOk;
    });
}
Status Channel::Get3DAttributes(Vector3* position, Vector3* velocity) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        if (position != nullptr)
            *position = slot.position3D;
        if (velocity != nullptr)
            *velocity = slot.velocity;
        return StatusCode::kOk;
    });
}
Status Channel::Set3DMinMaxDistance(float minimum, float maximum)
{
    if (!(minimum >= 0.0f) || !(maximum >= minimum))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.minDistance = minimum;
        slot.maxDistance = maximum;
        return StatusCode::kOk;
    });
}
Status Channel::Set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    if (!(insideAngle >= 0.0f && insideAngle <= 360.0f && outsideAngle >= insideAngle && outsideAngle <= 360.0f))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) {
        slot.coneInside = insideAngle;
        slot.coneOutside = outsideAngle;
        slot.coneOutsideVolume = std::clamp(outsideVolume, 0.0f, 1.0f);
        return StatusCode::kOk;
    });
}
Status Channel::Set3DConeOrientation(const Vector3& orientation)
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.coneOrientation = orientation; return StatusCode::kOk; });
}
Status Channel::Set3DSpread(float degrees)
{
    if (!(degrees >= 0.0f && degrees <= 360.0f))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.spread = degrees; return StatusCode::kOk; });
}
Status Channel::Set3DPanLevel(float level)
{
    if (!(level >= 0.0f && level <= 1.0f))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.panLevel = level; return StatusCode::kOk; });
}
Status Channel::Set3DDopplerLevel(float level)
{
    if (!(level >= 0.0f && level <= 5.0f))
        return StatusCode::kInvalidArgument;
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { slot.dopplerLevel = level; return StatusCode::kOk; });
}
Status Channel::GetCurrentSound(Sound** sound) const
{
    return WithSlot(*this, m_System, [&](SystemState&, ChannelSlot& slot) { *sound = slot.sound; return StatusCode::kOk; });
}

// --- Sound, DSP, ChannelGroup --------------------------------------------------------------------------

Status Sound::Release()
{
    SystemState& state = m_System->State();
    std::lock_guard<std::mutex> guard(state.lock);
    for (ChannelSlot& slot : state.channels)
        if (slot.inUse && slot.sound == this)
            state.FreeSlot(slot);
    auto& sounds = state.sounds;
    sounds.erase(std::remove_if(sounds.begin(), sounds.end(), [&](const auto& owned) { return owned.get() == this; }),
                 sounds.end());
    return StatusCode::kOk;
}
Status Sound::GetFormat(SoundType* type, SoundFormat* format, int* channels, int* bits) const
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
    return StatusCode::kOk;
}
Status Sound::GetDefaults(float* frequency) const
{
    *frequency = float(static_cast<const SoundState&>(*this).layout.sampleRate);
    return StatusCode::kOk;
}
Status Sound::SetMode(uint32_t mode)
{
    SystemState& state = m_System->State();
    std::lock_guard<std::mutex> guard(state.lock);
    SoundState& self = static_cast<SoundState&>(*this);
    self.mode = WithLoopAndDimensions(self.mode, mode);
    return StatusCode::kOk;
}
Status Sound::GetMode(uint32_t* mode) const
{
    *mode = static_cast<const SoundState&>(*this).mode;
    return StatusCode::kOk;
}
Status Sound::GetLength(uint32_t* length, TimeUnit unit) const
{
    const SoundState& self = static_cast<const SoundState&>(*this);
    const int64_t frames = std::max<int64_t>(self.layout.lengthFrames, 0);
    if (unit == kTimeUnitPCM)
        *length = uint32_t(std::min<int64_t>(frames, UINT32_MAX));
    else if (unit == kTimeUnitMilliseconds)
        *length = self.layout.sampleRate > 0 ? uint32_t(frames * 1000 / self.layout.sampleRate) : 0;
    else
        return StatusCode::kInvalidArgument;
    return StatusCode::kOk;
}
Status Sound::GetUserData(void** userData) const
{
    *userData = static_cast<const SoundState&>(*this).userData;
    return StatusCode::kOk;
}

Status DSP::Release()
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
    return StatusCode::kOk;
}
Status DSP::Remove()
{
    SystemState& state = m_System->State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.RemoveDSPFromGroup(static_cast<DSPState*>(this));
    return StatusCode::kOk;
}
Status DSP::SetActive(bool active)
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    static_cast<DSPState*>(this)->active = active;
    return StatusCode::kOk;
}
Status DSP::GetActive(bool* active) const
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *active = static_cast<const DSPState*>(this)->active;
    return StatusCode::kOk;
}
Status DSP::SetBypass(bool bypass)
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    static_cast<DSPState*>(this)->bypass = bypass;
    return StatusCode::kOk;
}
Status DSP::GetBypass(bool* bypass) const
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *bypass = static_cast<const DSPState*>(this)->bypass;
    return StatusCode::kOk;
}
Status DSP::SetUserData(void* userData)
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    static_cast<DSPState*>(this)->userData = userData;
    return StatusCode::kOk;
}
Status DSP::GetUserData(void** userData) const
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *userData = static_cast<const DSPState*>(this)->userData;
    return StatusCode::kOk;
}
Status DSP::SetParameter(int index, float value)
{
    if (index < 0 || index >= kDSPParameterCount)
        return StatusCode::kInvalidArgument;
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    static_cast<DSPState*>(this)->parameters[index] = value;
    return StatusCode::kOk;
}
Status DSP::GetParameter(int index, float* value) const
{
    if (index < 0 || index >= kDSPParameterCount || value == nullptr)
        return StatusCode::kInvalidArgument;
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *value = static_cast<const DSPState*>(this)->parameters[index];
    return StatusCode::kOk;
}

Status ChannelGroup::Release()
{
    SystemState& state = m_System->State();
    std::lock_guard<std::mutex> guard(state.lock);
    GroupState* self = static_cast<GroupState*>(this);
    if (self == state.master)
        return StatusCode::kInvalidArgument;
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
    return StatusCode::kOk;
}
Status ChannelGroup::SetVolume(float volume)
{
    if (!std::isfinite(volume))
        return StatusCode::kInvalidArgument;
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    static_cast<GroupState*>(this)->volume = std::max(volume, 0.0f);
    return StatusCode::kOk;
}
Status ChannelGroup::GetVolume(float* volume) const
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *volume = static_cast<const GroupState*>(this)->volume;
    return StatusCode::kOk;
}
Status ChannelGroup::AddGroup(ChannelGroup* child)
{
    SystemState& state = m_System->State();
    std::lock_guard<std::mutex> guard(state.lock);
    GroupState* self = static_cast<GroupState*>(this);
    GroupState* added = state.FindGroup(child);
    if (added == nullptr || added == state.master)
        return StatusCode::kInvalidArgument;
    // No cycles: this group must not lie under the added one.
    for (GroupState* ancestor = self; ancestor != nullptr; ancestor = ancestor->parent)
        if (ancestor == added)
            return StatusCode::kInvalidArgument;
    state.DetachGroup(added);
    added->parent = self;
    self->children.push_back(added);
    return StatusCode::kOk;
}
Status ChannelGroup::GetParentGroup(ChannelGroup** parent) const
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *parent = static_cast<const GroupState*>(this)->parent;
    return StatusCode::kOk;
}
Status ChannelGroup::GetName(std::string* name) const
{
    *name = static_cast<const GroupState*>(this)->name;
    return StatusCode::kOk;
}
Status ChannelGroup::AddDSP(DSP* dsp)
{
    SystemState& state = m_System->State();
    std::lock_guard<std::mutex> guard(state.lock);
    DSPState* unit = state.FindDSP(dsp);
    if (unit == nullptr || unit->group != nullptr)
        return StatusCode::kInvalidArgument;
    GroupState* self = static_cast<GroupState*>(this);
    unit->group = self;
    self->dsps.push_back(unit);
    return StatusCode::kOk;
}
Status ChannelGroup::GetNumDSPs(int* count) const
{
    std::lock_guard<std::mutex> guard(m_System->State().lock);
    *count = int(static_cast<const GroupState*>(this)->dsps.size());
    return StatusCode::kOk;
}

// --- System --------------------------------------------------------------------------------------------

System::System() : m_State(std::make_unique<SystemState>()) { m_State->owner = this; }
System::~System() = default;

Status System::Create(System** system)
{
    if (system == nullptr)
        return StatusCode::kInvalidArgument;
    *system = new System();
    return StatusCode::kOk;
}

Status System::Release()
{
    const Status closed = Close();
    delete this;
    return closed;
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

Status System::GetNumDrivers(int* count)
{
    std::lock_guard<std::mutex> guard(m_State->lock);
    if (!m_State->sdlAudio)
        m_State->sdlAudio = InitSdlAudio();
    const int devices = m_State->sdlAudio ? SDL_GetNumAudioDevices(0) : 0;
    // A driver that cannot list its devices still has its default one.
    *count = m_State->sdlAudio ? std::max(devices, devices < 0 ? 1 : 0) : 0;
    return StatusCode::kOk;
}
Status System::GetDriver(int* driver) const
{
    *driver = m_State->driver;
    return StatusCode::kOk;
}
Status System::SetDriver(int driver)
{
    if (driver < 0)
        return StatusCode::kInvalidArgument;
    m_State->driver = driver;
    return StatusCode::kOk;
}
Status System::GetDriverCaps(int driver, DriverCaps* caps)
{
    if (driver < 0 || caps == nullptr)
        return StatusCode::kInvalidArgument;
    *caps = DriverCaps();
    caps->minimumFrequency = 8000;
    caps->maximumFrequency = 192000;
    caps->speakerMode = kSpeakerModeStereo;
    return StatusCode::kOk;
}
Status System::SetOutput(OutputType output)
{
    if (m_State->initialized)
        return StatusCode::kAlreadyInitialized;
    if (output != kOutputAuto && output != kOutputNoSound && output != kOutputOffline)
        return StatusCode::kInvalidArgument;
    m_State->output = output;
    return StatusCode::kOk;
}
Status System::GetOutput(OutputType* output) const
{
    *output = m_State->output;
    return StatusCode::kOk;
}
Status System::SetSpeakerMode(SpeakerMode mode)
{
    if (m_State->initialized)
        return StatusCode::kAlreadyInitialized;
    // The mixer makes stereo; modes it cannot make are refused.
    if (mode != kSpeakerModeStereo && mode != kSpeakerModeMono && mode != kSpeakerModeRaw)
        return StatusCode::kUnsupported;
    m_State->speakerMode = mode;
    return StatusCode::kOk;
}
Status System::SetDSPBufferSize(uint32_t length, int count)
{
    if (m_State->initialized)
        return StatusCode::kAlreadyInitialized;
    if (length < 64 || length > 16384 || count < 2 || count > 16)
        return StatusCode::kInvalidArgument;
    m_State->dspBufferLength = length;
    m_State->dspBufferCount = count;
    return StatusCode::kOk;
}
Status System::GetDSPBufferSize(uint32_t* length, int* count) const
{
    if (length != nullptr)
        *length = m_State->dspBufferLength;
    if (count != nullptr)
        *count = m_State->dspBufferCount;
    return StatusCode::kOk;
}
Status System::SetSoftwareFormat(int sampleRate)
{
    if (m_State->initialized)
        return StatusCode::kAlreadyInitialized;
    if (sampleRate < 8000 || sampleRate > 192000)
        return StatusCode::kInvalidArgument;
    m_State->sampleRate = sampleRate;
    return StatusCode::kOk;
}
Status System::GetSoftwareFormat(int* sampleRate, int* outputChannels) const
{
    if (sampleRate != nullptr)
        *sampleRate = m_State->sampleRate;
    if (outputChannels != nullptr)
        *outputChannels = kOutputChannels;
    return StatusCode::kOk;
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

Status System::Init(int maxChannels, uint32_t flags)
{
    SystemState& state = *m_State;
    if (state.initialized)
        return StatusCode::kAlreadyInitialized;
    if (maxChannels <= 0 || maxChannels > 4093)
        return StatusCode::kInvalidArgument;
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
    return StatusCode::kOk;
}

Status System::Close()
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
    return StatusCode::kOk;
}

Status System::SetStreamBufferSize(uint32_t size, TimeUnit unit)
{
    if (unit != kTimeUnitRawBytes && unit != kTimeUnitPCM && unit != kTimeUnitMilliseconds)
        return StatusCode::kInvalidArgument;
    m_State->streamBufferSize = size;
    return StatusCode::kOk;
}
Status System::SetCallback(SystemCallback* callback, void* userData)
{
    std::lock_guard<std::mutex> guard(m_State->lock);
    m_State->systemCallback = callback;
    m_State->systemCallbackUserData = userData;
    return StatusCode::kOk;
}
Status System::Set3DRolloffCallback(RolloffCallback* callback)
{
    std::lock_guard<std::mutex> guard(m_State->lock);
    m_State->rolloff = callback;
    return StatusCode::kOk;
}
Status System::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    if (!(distanceFactor > 0.0f) || !(dopplerScale >= 0.0f) || !(rolloffScale >= 0.0f))
        return StatusCode::kInvalidArgument;
    std::lock_guard<std::mutex> guard(m_State->lock);
    m_State->dopplerScale = dopplerScale;
    m_State->distanceFactor = distanceFactor;
    m_State->rolloffScale = rolloffScale;
    return StatusCode::kOk;
}
Status System::Set3DListenerAttributes(int listener, const Vector3* position, const Vector3* velocity,
                                       const Vector3* forward, const Vector3* up)
{
    if (listener != 0)
        return StatusCode::kInvalidArgument;
    std::lock_guard<std::mutex> guard(m_State->lock);
    if (position != nullptr)
        m_State->listenerPosition = *position;
    if (velocity != nullptr)
        m_State->listenerVelocity = *velocity;
    if (forward != nullptr)
        m_State->listenerForward = *forward;
    if (up != nullptr)
        m_State->listenerUp = *up;
    return StatusCode::kOk;
}
Status System::Get3DListenerAttributes(int listener, Vector3* position, Vector3* velocity, Vector3* forward,
                                       Vector3* up) const
{
    if (listener != 0)
        return StatusCode::kInvalidArgument;
    std::lock_guard<std::mutex> guard(m_State->lock);
    if (position != nullptr)
        *position = m_State->listenerPosition;
    if (velocity != nullptr)
        *velocity = m_State->listenerVelocity;
    if (forward != nullptr)
        *forward = m_State->listenerForward;
    if (up != nullptr)
        *up = m_State->listenerUp;
    return StatusCode::kOk;
}
Status System::GetMasterChannelGroup(ChannelGroup** group)
{
    if (m_State->master == nullptr)
        return StatusCode::kNotInitialized;
    *group = m_State->master;
    return StatusCode::kOk;
}
Status System::CreateChannelGroup(const char* name, ChannelGroup** group)
{
    if (group == nullptr)
        return StatusCode::kInvalidArgument;
    std::lock_guard<std::mutex> guard(m_State->lock);
    if (m_State->master == nullptr)
        return StatusCode::kNotInitialized;
    auto made = std::make_unique<GroupState>(this);
    made->name = name != nullptr ? name : "";
    made->parent = m_State->master;
    m_State->master->children.push_back(made.get());
    *group = made.get();
    m_State->groups.push_back(std::move(made));
    return StatusCode::kOk;
}
Status System::CreateDSP(DSPReadCallback* read, void* userData, DSP** dsp)
{
    if (dsp == nullptr)
        return StatusCode::kInvalidArgument;
    std::lock_guard<std::mutex> guard(m_State->lock);
    auto made = std::make_unique<DSPState>(this);
    made->read = read;
    made->userData = userData;
    *dsp = made.get();
    m_State->dsps.push_back(std::move(made));
    return StatusCode::kOk;
}
Status System::CreateDSPByType(int type, DSP** dsp)
{
    if (dsp == nullptr)
        return StatusCode::kInvalidArgument;
    if (type != kDSPTypeLowPass)
        return StatusCode::kUnsupported;
    std::lock_guard<std::mutex> guard(m_State->lock);
    auto made = std::make_unique<DSPState>(this);
    made->type = type;
    made->read = &LowPassRead;
    made->sampleRate = m_State->sampleRate;
    made->parameters[0] = 5000.0f;
    made->parameters[1] = 1.0f;
    *dsp = made.get();
    m_State->dsps.push_back(std::move(made));
    return StatusCode::kOk;
}

Status System::CreateSound(const void* nameOrData, uint32_t mode, const CreateSoundInfo* info, Sound** sound)
{
    if (nameOrData == nullptr || sound == nullptr)
        return StatusCode::kInvalidArgument;
    *sound = nullptr;
    const bool fromMemory = (mode & (kModeOpenMemory | kModeOpenMemoryPoint)) != 0;
    // File callbacks in the extra information replace file access for the name (which is then the
    // callbacks' own handle, e.g. a download).
    const bool fromUser =
        (mode & kModeOpenUser) != 0 || (!fromMemory && info != nullptr && info->fileCallbacks.open != nullptr);
    if (fromMemory && (info == nullptr || info->length == 0))
        return StatusCode::kInvalidArgument;
    if ((mode & kModeOpenRaw) != 0)
        return StatusCode::kUnsupported;
    const SoundType suggested = info != nullptr ? SoundType(info->suggestedSoundType) : kSoundTypeUnknown;
    // Types without a decoder here (trackers, the hardware audio queue) are refused outright, so that a
    // caller can retry with a type that has one.
    if (suggested != kSoundTypeUnknown && suggested != kSoundTypeWAV && suggested != kSoundTypeOggVorbis &&
        suggested != kSoundTypeMPEG)
        return StatusCode::kUnsupportedFormat;

    auto made = std::make_unique<SoundState>(this);
    made->stream = (mode & kModeCreateStream) != 0;
    made->userData = info != nullptr ? info->userData : nullptr;
    Status result = StatusCode::kOk;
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
            return StatusCode::kInvalidArgument;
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
        return result != StatusCode::kOk ? result : StatusCode::kReadFailed;

    std::unique_ptr<Decoder> decoder;
    result = OpenDecoder(std::move(source), suggested, &decoder);
    if (result != StatusCode::kOk)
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
                return StatusCode::kOutOfMemory;
            const int64_t read = decoder->Read(made->samples.Data() + frames * made->layout.channels, chunk);
            frames += read;
            if (read < chunk)
                break;
        }
        if (!made->samples.Resize(size_t(frames) * size_t(made->layout.channels)))
            return StatusCode::kOutOfMemory;
        made->layout.lengthFrames = frames;
    }
    std::lock_guard<std::mutex> guard(m_State->lock);
    *sound = made.get();
    m_State->sounds.push_back(std::move(made));
    return StatusCode::kOk;
}

Status SystemState::Play(int channelIndex, SoundState* sound, DSPState* dsp, bool paused, Channel* channel)
{
    if (!initialized)
        return StatusCode::kNotInitialized;
    uint32_t index = 0;
    if (channelIndex >= 0)
    {
        if (size_t(channelIndex) >= channels.size())
            return StatusCode::kInvalidArgument;
        index = uint32_t(channelIndex);
        if (channels[index].inUse)
            FreeSlot(channels[index]);
    }
    else
    {
        auto free = std::find_if(channels.begin(), channels.end(), [](const ChannelSlot& slot) { return !slot.inUse; });
        if (free == channels.end())
            return StatusCode::kNoFreeChannel;
        index = uint32_t(free - channels.begin());
    }
    if (sound != nullptr && sound->stream)
    {
        // A stream has one read position: a new play takes it over from the start.
        if (ChannelSlot* previous = Find(sound->playingOn))
            FreeSlot(*previous);
        if (!sound->decoder->Seek(0))
            return StatusCode::kSeekFailed;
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
    return StatusCode::kOk;
}

Status System::PlaySound(int channelIndex, Sound* sound, bool paused, Channel* channel)
{
    if (channel == nullptr)
        return StatusCode::kInvalidArgument;
    std::lock_guard<std::mutex> guard(m_State->lock);
    SoundState* found = m_State->FindSound(sound);
    if (found == nullptr)
        return StatusCode::kInvalidHandle;
    return m_State->Play(channelIndex, found, nullptr, paused, channel);
}

Status System::PlayDSP(int channelIndex, DSP* dsp, bool paused, Channel* channel)
{
    if (channel == nullptr)
        return StatusCode::kInvalidArgument;
    std::lock_guard<std::mutex> guard(m_State->lock);
    DSPState* found = m_State->FindDSP(dsp);
    if (found == nullptr)
        return StatusCode::kInvalidHandle;
    return m_State->Play(channelIndex, nullptr, found, paused, channel);
}

Status System::GetDSPClock(uint32_t* high, uint32_t* low) const
{
    const uint64_t clock = GetDSPClock();
    *high = uint32_t(clock >> 32);
    *low = uint32_t(clock);
    return StatusCode::kOk;
}
uint64_t System::GetDSPClock() const
{
    std::lock_guard<std::mutex> guard(m_State->lock);
    return m_State->clock;
}
Status System::GetChannelsPlaying(int* count) const
{
    std::lock_guard<std::mutex> guard(m_State->lock);
    *count = int(std::count_if(m_State->channels.begin(), m_State->channels.end(),
                               [](const ChannelSlot& slot) { return slot.inUse && !slot.paused; }));
    return StatusCode::kOk;
}

Status System::Update()
{
    SystemCallback* callback = nullptr;
    void* userData = nullptr;
    int drivers = 0;
    {
        std::lock_guard<std::mutex> guard(m_State->lock);
        if (!m_State->initialized)
            return StatusCode::kNotInitialized;
        if (!m_State->deviceOpen || m_State->systemCallback == nullptr)
            return StatusCode::kOk;
        drivers = SDL_GetNumAudioDevices(0);
        if (m_State->lastDriverCount < 0 || drivers == m_State->lastDriverCount)
        {
            m_State->lastDriverCount = drivers;
            return StatusCode::kOk;
        }
        m_State->lastDriverCount = drivers;
        callback = m_State->systemCallback;
        userData = m_State->systemCallbackUserData;
    }
    return callback(this, 0, userData);
}

Status System::MixOffline(float* out, uint32_t frameCount)
{
    std::lock_guard<std::mutex> guard(m_State->lock);
    if (!m_State->initialized)
        return StatusCode::kNotInitialized;
    if (m_State->deviceOpen)
        return StatusCode::kUnsupported;
    m_State->Mix(out, frameCount);
    return StatusCode::kOk;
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
        // A unit whose processing fails renders silence for the block.
        if (slot.dsp->read != nullptr && slot.dsp->active && !slot.dsp->bypass &&
            !slot.dsp->read(slot.dsp, scratch.data(), scratch.data() + size_t(count) * kOutputChannels, count,
                            kOutputChannels, slot.dsp->userData)
                 .IsOk())
            std::fill(scratch.begin() + size_t(count) * kOutputChannels, scratch.end(), 0.0f);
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
        if (dsp->read(dsp, mix, scratch.data(), frames, kOutputChannels, dsp->userData) == StatusCode::kOk)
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
