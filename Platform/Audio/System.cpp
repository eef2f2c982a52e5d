/*
 * Keeps the mixer's settings and objects in one SystemState and lets its Mix fill either an SDL
 * device's buffer or a caller's own. Output, sample rate and buffer length are stored first, Init
 * reads them, and their setters are refused from then until Close. SDL calls DeviceCallback on its
 * audio thread, so what the mixer shares with the callers' threads is guarded by one lock. Sounds,
 * groups, units and reverbs are handed out as raw pointers while lists in the state own them;
 * PlaySound and PlayDSP look the pointer up there before a channel starts.
 */
#include "Platform/Audio/System.h"

#include "Platform/Audio/AudioSystemState.h"
#include "Platform/Unicode/Unicode.h"

namespace audio
{
void SetDebugLevel(int level) { gDebugLevel.store(level); }

Status InitializeMemory(AllocateCallback* allocate, ReallocateCallback* reallocate, FreeCallback* free)
{
    // All three callbacks come together or not at all, since memory from one allocator cannot go
    // to another's free. Giving allocate and free without reallocate fails the second comparison;
    // three nulls pass and restore the C heap.
    if ((allocate == nullptr) != (free == nullptr) || (reallocate == nullptr) != (free == nullptr))
        return StatusCode::kInvalidArgument;
    // Each store is atomic but the three together are not, so a thread allocating in between could
    // see a mixed set. Hence the call belongs before the first System::Create.
    gAllocate.store(allocate);
    gReallocate.store(reallocate);
    gFree.store(free);
    return StatusCode::kOk;
}

// The state keeps a pointer back to its System. The destructor is defaulted here and not in the
// header because unique_ptr needs the complete SystemState to delete it.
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
    // A mixer callback cannot take the system away from under the mixer.
    if (m_State->IsMixingOnThisThread())
        return kRefusedInsideMixer;
    // Close would also refuse inside the mixer, but its refusal would not stop the delete below,
    // so the check above has to come first. Closing before deleting ends the device callbacks,
    // which hold a pointer to the state.
    const Status closed = Close();
    // Pairs with the new in Create. The caller's pointer is dead after this, whatever status comes
    // back.
    delete this;
    return closed;
}

namespace
{
bool InitSdlAudio()
{
    // The rest of the program may have started SDL audio already; then it is used as it is and not
    // initialised a second time.
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0)
        return true;
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}
}

// Starts SDL audio on demand, so it can be called before Init. A failed start leaves sdlAudio
// false and the next call tries again. With SDL audio running, a device count of 3 gives 3, 0
// gives 0 and -1 (list unknown) gives 1.
Status System::GetNumDrivers(int* count)
{
    AUDIO_STATE_LOCK(*m_State);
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
// The answer is the same for every non-negative driver and no device is asked. The frequency
// limits match the range that SetSoftwareFormat accepts.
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
    // Init picks its path from this value: only kOutputAuto opens a device, the other two leave
    // mixing to MixOffline.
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
    // The upper limit on length also keeps it within the 16 bits of SDL's samples field, to which
    // Init narrows it.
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
// Runs on SDL's audio thread. SDL gives the buffer size in bytes, and Mix wants frames: with two
// output channels a frame is 8 bytes, so 4096 bytes are 512 frames.
void DeviceCallback(void* userData, Uint8* stream, int bytes)
{
    SystemState& state = *static_cast<SystemState*>(userData);
    std::lock_guard<std::mutex> guard(state.lock);
    state.Mix(reinterpret_cast<float*>(stream), uint32_t(bytes / int(sizeof(float) * kOutputChannels)));
}
}

Status System::Init(int maxChannels, uint32_t flags, const SessionDriverData* driverData)
{
    SystemState& state = *m_State;
    if (state.initialized)
        return StatusCode::kAlreadyInitialized;
    if (maxChannels <= 0 || maxChannels > 4093)
        return StatusCode::kInvalidArgument;
    {
        // The state is made complete under the lock, in a scope that ends before the device is
        // opened, because the device's callback takes the same lock.
        AUDIO_STATE_LOCK(state);
        state.sessionDriverData = driverData != nullptr ? *driverData : SessionDriverData();
        // Every slot starts afresh, so nothing of an earlier Init's channels carries over.
        state.channels.assign(size_t(maxChannels), ChannelSlot());
        // The master group outlives Close, so a second Init reuses it, and groups created below it
        // keep a valid parent.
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
        // These are the format and layout that DeviceCallback assumes. The last argument of
        // SDL_OpenAudioDevice, 0, allows no deviations, so SDL converts for hardware that wants
        // something else.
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
            // SDL opens devices paused. Callbacks begin only here, after channels, master group
            // and clock are ready.
            SDL_PauseAudioDevice(state.device, 0);
        }
        else
        {
            Debug(1, "no audio device could be opened; playing into nothing");
            // A missing device is no error: Init still succeeds, GetOutput then reports
            // kOutputNoSound, and MixOffline becomes usable because no device is open.
            state.output = kOutputNoSound;
        }
    }
    state.initialized = true;
    return StatusCode::kOk;
}

Status System::GetSessionDriverData(SessionDriverData* data) const
{
    if (data == nullptr)
        return StatusCode::kInvalidArgument;
    *data = m_State->sessionDriverData;
    return StatusCode::kOk;
}

Status System::Close()
{
    SystemState& state = *m_State;
    // The mixer holds the lock during its callbacks, and closing the device from its own callback
    // would wait for itself.
    if (state.IsMixingOnThisThread())
        return kRefusedInsideMixer;
    if (state.deviceOpen)
    {
        // The device is closed before the lock is taken. SDL_CloseAudioDevice waits for a running
        // callback, and that callback may be waiting for the lock, so holding it here would
        // deadlock.
        SDL_CloseAudioDevice(state.device);
        state.device = 0;
        state.deviceOpen = false;
    }
    AUDIO_STATE_LOCK(state);
    // With the device gone nothing mixes from SDL's thread any more, and the slots still in use
    // are given back. The sounds, groups and units in their lists are left alone.
    for (ChannelSlot& slot : state.channels)
        if (slot.inUse)
            state.FreeSlot(slot);
    // From here the set-up methods are accepted again and Init may be called once more.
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
    // Function and user data change under one lock, so Update cannot pair a new callback with the
    // old data.
    AUDIO_STATE_LOCK(*m_State);
    m_State->systemCallback = callback;
    m_State->systemCallbackUserData = userData;
    return StatusCode::kOk;
}
Status System::Set3DRolloffCallback(RolloffCallback* callback)
{
    AUDIO_STATE_LOCK(*m_State);
    m_State->rolloff = callback;
    return StatusCode::kOk;
}
Status System::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    // The comparisons are written negated so that NaN is refused too: NaN > 0 is false, and its
    // negation returns kInvalidArgument. A distance factor of 0 is refused, while the two scales
    // may be 0.
    if (!(distanceFactor > 0.0f) || !(dopplerScale >= 0.0f) || !(rolloffScale >= 0.0f))
        return StatusCode::kInvalidArgument;
    AUDIO_STATE_LOCK(*m_State);
    m_State->dopplerScale = dopplerScale;
    m_State->distanceFactor = distanceFactor;
    m_State->rolloffScale = rolloffScale;
    return StatusCode::kOk;
}
Status System::Set3DListenerAttributes(int listener, const Vector3* position, const Vector3* velocity,
                                       const Vector3* forward, const Vector3* up)
{
    // There is one listener, number 0. A null vector leaves that attribute as it was, so a caller
    // can move the position alone.
    if (listener != 0)
        return StatusCode::kInvalidArgument;
    AUDIO_STATE_LOCK(*m_State);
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
    AUDIO_STATE_LOCK(*m_State);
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
    // The master is made by the first Init, so before that there is none to give.
    if (m_State->master == nullptr)
        return StatusCode::kNotInitialized;
    *group = m_State->master;
    return StatusCode::kOk;
}
Status System::CreateChannelGroup(const char* name, ChannelGroup** group)
{
    if (group == nullptr)
        return StatusCode::kInvalidArgument;
    AUDIO_STATE_LOCK(*m_State);
    if (m_State->master == nullptr)
        return StatusCode::kNotInitialized;
    auto made = std::make_unique<GroupState>(this);
    made->name = name != nullptr ? name : "";
    made->parent = m_State->master;
    // The parent's child list holds a plain pointer; ownership goes to the groups list below.
    // Moving the unique_ptr does not move the group, so both this pointer and the caller's stay
    // valid.
    m_State->master->children.push_back(made.get());
    *group = made.get();
    m_State->groups.push_back(std::move(made));
    return StatusCode::kOk;
}
Status System::CreateDSP(DSPReadCallback* read, void* userData, DSP** dsp)
{
    if (dsp == nullptr)
        return StatusCode::kInvalidArgument;
    AUDIO_STATE_LOCK(*m_State);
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
    if (!IsBuiltInDSPType(type))
        return StatusCode::kUnsupported;
    AUDIO_STATE_LOCK(*m_State);
    auto made = std::make_unique<DSPState>(this);
    made->type = type;
    // The unit takes the sample rate in force now, and a built-in effect is constructed for that
    // rate, so the software format should be set before units are made.
    made->sampleRate = m_State->sampleRate;
    SetBuiltInDefaults(type, made->parameters);
    // The low-pass has a read function of its own and needs no effect object; the other built-in
    // types share BuiltInEffectRead, which works with the effect made for them.
    if (type == kDSPTypeLowPass)
        made->read = &LowPassRead;
    else
    {
        made->effect = MakeBuiltInEffect(type, made->sampleRate);
        made->read = &BuiltInEffectRead;
    }
    *dsp = made.get();
    m_State->dsps.push_back(std::move(made));
    return StatusCode::kOk;
}

Status System::CreateReverb(Reverb** reverb)
{
    if (reverb == nullptr)
        return StatusCode::kInvalidArgument;
    AUDIO_STATE_LOCK(*m_State);
    auto made = std::make_unique<ReverbState>(this, m_State->sampleRate);
    // The engine's memory is checked before the reverb is listed or handed out; on failure it is
    // destroyed here and the caller's pointer is not written.
    if (!made->engine.HasMemory())
        return StatusCode::kOutOfMemory;
    *reverb = made.get();
    m_State->reverbs.push_back(std::move(made));
    return StatusCode::kOk;
}

// Chooses a byte source, opens a decoder on it, then either keeps the decoder (a stream) or
// decodes everything now (a sample). The output pointer is nulled early, so a failure after the
// argument check leaves null and not an old value. The sound is listed only when complete.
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
    // Raw memory has no length of its own, so the extra information must supply one.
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
        // A stream goes on reading after this call returns, so its bytes are copied into the sound
        // unless the caller chose kModeOpenMemoryPoint and keeps them alive. A sample is decoded
        // before the return and can read the caller's memory directly.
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
        // Reached when kModeOpenUser is set without extra information: there are no callbacks to
        // read through.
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
    // The source maker's own status is preferred; kReadFailed stands in when it gave no source and
    // no reason.
    if (source == nullptr)
        return result != StatusCode::kOk ? result : StatusCode::kReadFailed;

    std::unique_ptr<Decoder> decoder;
    result = OpenDecoder(std::move(source), suggested, &decoder);
    if (result != StatusCode::kOk)
        return result;
    made->layout = decoder->layout;
    // The flags that say how nameOrData was to be read mean nothing once the sound is open.
    // Looping and dimension get a default when the caller chose neither, so a mode of 0 becomes
    // kModeLoopOff with kMode2D.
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
            // The buffer grows by a full chunk before each read, and a short read ends the loop.
            // For 40000 stereo frames the reads give 16384, 16384 and 7232, with room for 49152
            // frames, and the last Resize trims that to 80000 floats.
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
        // The count of frames really decoded replaces the length the decoder announced, so it also
        // holds for data that ended early.
        made->layout.lengthFrames = frames;
    }
    // Opening and decoding ran without the lock, so a long file does not hold up the mixer; only
    // adding to the list needs it.
    AUDIO_STATE_LOCK(*m_State);
    *sound = made.get();
    m_State->sounds.push_back(std::move(made));
    return StatusCode::kOk;
}

Status System::PlaySound(int channelIndex, Sound* sound, bool paused, Channel* channel)
{
    if (channel == nullptr)
        return StatusCode::kInvalidArgument;
    AUDIO_STATE_LOCK(*m_State);
    // The pointer is looked up among this system's sounds first, and one that is not found gives
    // kInvalidHandle without starting a channel. Play takes either a sound or a unit, with null
    // for the other, as PlayDSP shows.
    SoundState* found = m_State->FindSound(sound);
    if (found == nullptr)
        return StatusCode::kInvalidHandle;
    return m_State->Play(channelIndex, found, nullptr, paused, channel);
}

Status System::PlayDSP(int channelIndex, DSP* dsp, bool paused, Channel* channel)
{
    if (channel == nullptr)
        return StatusCode::kInvalidArgument;
    AUDIO_STATE_LOCK(*m_State);
    DSPState* found = m_State->FindDSP(dsp);
    if (found == nullptr)
        return StatusCode::kInvalidHandle;
    return m_State->Play(channelIndex, nullptr, found, paused, channel);
}

Status System::GetDSPClock(uint32_t* high, uint32_t* low) const
{
    if (high == nullptr || low == nullptr)
        return StatusCode::kInvalidArgument;
    // The clock is read once and then split, so both halves belong to the same moment. A clock of
    // 4294967301 gives high 1 and low 5.
    const uint64_t clock = GetDSPClock();
    *high = uint32_t(clock >> 32);
    *low = uint32_t(clock);
    return StatusCode::kOk;
}
uint64_t System::GetDSPClock() const
{
    // Inside a mixer callback the mixer holds the lock already: the clock is the block's start.
    if (m_State->IsMixingOnThisThread())
        return m_State->clock;
    std::lock_guard<std::mutex> guard(m_State->lock);
    return m_State->clock;
}
Status System::GetChannelsPlaying(int* count) const
{
    // A paused channel keeps its slot but is not counted here.
    AUDIO_STATE_LOCK(*m_State);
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
        AUDIO_STATE_LOCK(*m_State);
        if (!m_State->initialized)
            return StatusCode::kNotInitialized;
        if (!m_State->deviceOpen || m_State->systemCallback == nullptr)
            return StatusCode::kOk;
        drivers = SDL_GetNumAudioDevices(0);
        // A negative last count means there is nothing to compare with yet, so the first look only
        // records the number. Going from 2 devices to 3 later passes this test and is reported
        // once, since the new count is stored before the call.
        if (m_State->lastDriverCount < 0 || drivers == m_State->lastDriverCount)
        {
            m_State->lastDriverCount = drivers;
            return StatusCode::kOk;
        }
        m_State->lastDriverCount = drivers;
        callback = m_State->systemCallback;
        userData = m_State->systemCallbackUserData;
    }
    // Called from copies after the lock's scope has ended, so the callback may itself use methods
    // that take the lock. Its status becomes the result of Update.
    return callback(this, 0, userData);
}

Status System::MixOffline(float* out, uint32_t frameCount)
{
    AUDIO_STATE_LOCK(*m_State);
    if (!m_State->initialized)
        return StatusCode::kNotInitialized;
    // An open device already pulls from the same mixer and clock; mixing here as well would take
    // frames out of what it plays.
    if (m_State->deviceOpen)
        return StatusCode::kUnsupported;
    m_State->Mix(out, frameCount);
    return StatusCode::kOk;
}
}
