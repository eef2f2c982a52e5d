/*
 * Owns the audio library's system and runs everything that hangs on it: device setup, channel
 * groups, sound creation, pausing and the per-frame updates. ApplySettings creates the system on
 * first use and rebuilds it through ReloadSounds when the configured speaker mode changes. Sources
 * wait in a scheduled list until Update starts them, then move to the playing or paused list, and
 * SetPause works on those two. Sounds can also be read from a running download through a set of
 * file callbacks that lock the request while they look at its data.
 */
#include "Runtime/Audio/AudioManager.h"

#include "Platform/Unicode/Unicode.h"
#include "Runtime/Audio/AudioCallChecks.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/WebRequests/WWW.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptMethodCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// A download read by the audio library: the position of the reader and the file size estimated when it
// opened the download.
struct WebRequestReader
{
    // Not owned: the request has to outlive the reads made through this reader.
    WWW* request;
    uint64_t position;
    uint64_t size;
};

// Holds a request's partial-data lock for a scope.
class PartialDataLock
{
public:
    explicit PartialDataLock(WWW& request) : m_Request(request) { m_Request.LockPartialData(); }
    ~PartialDataLock() { m_Request.UnlockPartialData(); }
    // A copy would unlock the same request a second time.
    PartialDataLock(const PartialDataLock&) = delete;
    PartialDataLock& operator=(const PartialDataLock&) = delete;

private:
    WWW& m_Request;
};

// The name is not a path but the WWW pointer that CreateSoundFromWebRequest hands to the library.
// Until at least one byte has arrived the answer is kNotReady, and no reader is allocated.
audio::Status OpenWebRequest(const void* name, uint64_t* fileSize, void** handle, void** userData)
{
    WWW* request = static_cast<WWW*>(const_cast<void*>(name));
    if (request == nullptr)
        return audio::StatusCode::kInvalidArgument;
    // Size and data pointer are read under one lock, so both describe the same state of the
    // download.
    PartialDataLock lock(*request);
    const int received = request->GetPartialSize();
    if (request->GetPartialData() == nullptr || received <= 0)
        return audio::StatusCode::kNotReady;
    // The whole file's size is not known before the download ends: estimate it from the progress.
    const float progress = request->GetProgress();
    // With 1,000,000 bytes received at progress 0.25 the estimate is 4,000,000. At progress 0
    // there is nothing to scale by, so the largest 32-bit value stands in; larger estimates are
    // capped to it as well.
    const double estimate = progress > 0.0f ? double(received) * (1.0 / double(progress)) : 4294967295.0;
    const uint64_t size = uint64_t(std::min(estimate, 4294967295.0));
    *fileSize = size;
    *handle = request;
    *userData = new WebRequestReader{request, 0, size};
    return audio::StatusCode::kOk;
}

audio::Status CloseWebRequest(void* handle, void* userData)
{
    if (handle == nullptr)
        return audio::StatusCode::kInvalidArgument;
    // Frees the reader made by OpenWebRequest; the request itself is left alone.
    delete static_cast<WebRequestReader*>(userData);
    return audio::StatusCode::kOk;
}

// Copies from the reader's position up to what has arrived. At position 1000 with 1500 bytes
// received, a read of 1024 copies 500, moves the position to 1500 and returns kEndOfData; the next
// read continues from there if more has come in.
audio::Status ReadWebRequest(void* handle, void* buffer, uint64_t count, uint64_t* bytesRead, void* userData)
{
    WebRequestReader* reader = static_cast<WebRequestReader*>(userData);
    if (handle == nullptr || reader == nullptr)
        return audio::StatusCode::kInvalidArgument;
    *bytesRead = 0;
    PartialDataLock lock(*reader->request);
    const int received = reader->request->GetPartialSize();
    const uint8_t* data = reader->request->GetPartialData();
    // The check on the position comes before the subtraction below, which is unsigned and would
    // wrap around if fewer bytes were present than already read.
    if (received < 0 || uint64_t(received) < reader->position || (data == nullptr && count > 0))
        return audio::StatusCode::kNotReady;
    // What has arrived so far is where the data ends for now: a shorter read says so.
    const uint64_t copied = std::min(uint64_t(received) - reader->position, count);
    if (copied > 0)
        std::memcpy(buffer, data + reader->position, copied);
    reader->position += copied;
    *bytesRead = copied;
    return copied < count ? audio::StatusCode::kEndOfData : audio::StatusCode::kOk;
}

audio::Status SeekWebRequest(void* handle, uint64_t position, void* userData)
{
    WebRequestReader* reader = static_cast<WebRequestReader*>(userData);
    if (handle == nullptr || reader == nullptr)
        return audio::StatusCode::kInvalidArgument;
    PartialDataLock lock(*reader->request);
    const int received = reader->request->GetPartialSize();
    // A seek reaches at most the end of the received bytes, even if the estimated size is larger.
    // On failure the position stays as it was.
    if (received < 0 || position > uint64_t(received) || position > reader->size)
        return audio::StatusCode::kSeekFailed;
    reader->position = position;
    return audio::StatusCode::kOk;
}

// Indexed by the Group value when the groups are created, so the order has to follow that enum.
const char* const kGroupNames[AudioManager::kGroupCount] = {"FX_IgnoreVol", "FX_UseVol", "NoFX_IgnoreVol",
                                                             "NoFX_UseVol"};

// The engine label for the library's kind of memory.
MemoryLabel LabelOfAudioMemory(uint32_t type)
{
    // The low 16 bits alone select the label; higher bits are ignored. The label is worked out
    // anew for each call, so a block must be freed with a type that maps to the label it was
    // allocated under.
    switch (type & 0xFFFF)
    {
    case audio::kMemoryTypeStreamFile:
    case audio::kMemoryTypeStreamDecode: return kMemFMODStream;
    case audio::kMemoryTypeSample: return kMemFMODSample;
    case audio::kMemoryTypeDSPBuffer: return kMemFMODExtraDSP;
    default: return kMemFMOD;
    }
}

void* AllocateAudioMemory(uint32_t size, uint32_t type)
{
    return AllocateWithLabel(size, 16, LabelOfAudioMemory(type), 0, __FILE__, __LINE__);
}
void* ReallocateAudioMemory(void* pointer, uint32_t size, uint32_t type)
{
    return ReallocateWithLabel(pointer, size, 16, LabelOfAudioMemory(type), 0, __FILE__, __LINE__);
}
void FreeAudioMemory(void* pointer, uint32_t type) { FreeWithLabel(pointer, LabelOfAudioMemory(type)); }

// Every live object of a class, for the passes over all clips and sources.
template<class T>
std::vector<T*> AllObjectsOf()
{
    // The result is a snapshot: the callers run over this copy while they shut down, reload or
    // otherwise change the objects.
    std::vector<Object*> objects;
    FindObjectsOfClass(T::kClassID, &objects, false);
    std::vector<T*> result;
    result.reserve(objects.size());
    for (Object* object : objects)
        result.push_back(static_cast<T*>(object));
    return result;
}
}

AudioManager* GetAudioManagerPtr() { return GetManagerOfClass<AudioManager>(kAudioManager); }

AudioManager::AudioManager(MemoryLabel label) : GlobalGameManager(label) {}

AudioManager::~AudioManager()
{
    // Units, groups and sounds belong to the system, so they are let go before the system itself
    // is released.
    CloseAudioSystem();
    if (m_System != nullptr)
        CheckAudioCall(m_System->Release(), "Releasing the audio system", GetInstanceID());
    m_System = nullptr;
}

void AudioManager::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AudioManager::RegisterClass, nullptr, nullptr, nullptr);
}

void AudioManager::RegisterClass()
{
    RegisterClassAfterBase<AudioManager, GlobalGameManager>(&ProduceObjectOfClass<AudioManager>, false);
}

IMPLEMENT_OBJECT_TRANSFER(AudioManager)

template<class TransferFunction>
void AudioManager::TransferFields(TransferFunction& transfer)
{
    // The strings are the keys of the stored data, including those with spaces; changing one would
    // make existing values unreadable under the new name.
    transfer.Transfer(m_Volume, "m_Volume", 0x800);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_SpeedOfSound, "m_SpeedOfSound");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
}

// Stores the failure without logging it. CreateSound and PlaySound use it directly and signal the
// failure through their return value; CheckAudioResult adds the log message.
void AudioManager::KeepError(audio::Status result)
{
    m_LastError = result;
    m_LastErrorText = result.Text();
}

bool AudioManager::CheckAudioResult(audio::Status result, const char* message)
{
    if (result == audio::StatusCode::kOk)
        return true;
    KeepError(result);
    const std::string text = std::string(message) + m_LastErrorText;
    LogDiagnostic(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0);
    return false;
}

// Chooses output, speaker mode and buffer size and then initialises the system; Init comes last
// because it opens the device with the choices made before it. The first refused step ends the
// setup with false, except that a refused speaker mode first falls back to stereo.
bool AudioManager::SetUpDevice()
{
    int drivers = 0;
    if (!CheckAudioResult(m_System->GetNumDrivers(&drivers), "Audio system failed to get number of drivers ... "))
        return false;
    // Without a driver, or with audio disabled in the settings, the silent output keeps the rest
    // of the system working as usual.
    if (drivers == 0 || m_DisableAudio)
    {
        if (!CheckAudioResult(m_System->SetOutput(audio::kOutputNoSound), "Audio system failed to initialize nosound device ... "))
            return false;
    }
    int driver = 0;
    audio::DriverCaps caps;
    if (!CheckAudioResult(m_System->GetDriver(&driver), "Audio system failed to get driver capabilities ... ") ||
        !CheckAudioResult(m_System->GetDriverCaps(driver, &caps), "Audio system failed to get driver capabilities ... "))
        return false;
    m_DriverCapabilities = caps.capabilities;
    m_DriverSpeakerMode = caps.speakerMode;
    // The configured mode is used when the driver's mode is at least as high in the enum,
    // otherwise the driver's own mode. SRS 5.1 is exempt from the comparison and is requested
    // regardless of the driver's mode.
    const bool driverTakesConfigured =
        m_DriverSpeakerMode >= m_DefaultSpeakerMode || m_DefaultSpeakerMode == audio::kSpeakerModeSRS5_1;
    m_AppliedSpeakerMode = driverTakesConfigured ? m_DefaultSpeakerMode : m_DriverSpeakerMode;
    if (m_System->SetSpeakerMode(audio::SpeakerMode(m_AppliedSpeakerMode)) != audio::StatusCode::kOk)
    {
        ReportError("Audio system could not set speaker mode to the one specified in the project settings. Falling back to stereo.",
                    __LINE__, GetInstanceID());
        m_AppliedSpeakerMode = audio::kSpeakerModeStereo;
        if (!CheckAudioResult(m_System->SetSpeakerMode(audio::kSpeakerModeStereo), "Audio system failed to set speaker mode ... "))
            return false;
    }
    const uint32_t flags = HasCommandLineArgument("-audioprofiler") ? 0x20 : 0;
    // The device's audio session follows the player settings: recording, or the game's music in place of
    // the music that already plays.
    audio::SessionDriverData driverData;
    const PlayerSettings* player = GetPlayerSettings();
    const bool prepareForRecording = player != nullptr && player->prepareIOSForRecording;
    const bool overrideMusic = player != nullptr && player->overrideIPodMusic;
    // Recording takes precedence over replacing the music. With both settings on, the category is
    // 4, while mixing with other audio is still switched off by overrideMusic.
    driverData.category = prepareForRecording ? 4 : (overrideMusic ? 2 : 1);
    driverData.forceSpeaker = false;
    driverData.mixWithOthers = !overrideMusic;
    // A stored size of 0 means no call at all, which leaves the library's own buffer size in
    // place.
    if (m_DSPBufferSize != 0 &&
        !CheckAudioResult(m_System->SetDSPBufferSize(uint32_t(m_DSPBufferSize), 4), "Audio system failed to set DSP Buffer size ... "))
        return false;
    return CheckAudioResult(m_System->Init(100, flags, &driverData), "Audio system failed to initialize ... ");
}

// Serves both the first start and the reopening in ReloadSounds. CloseAudioSystem closes the
// system but keeps the object, so on reopening the memory setup and the creation are skipped and
// just the device, callbacks and groups are set up again.
bool AudioManager::InitAudioSystem()
{
    const std::string debugLevel = GetCommandLineValue("-audiodebuglevel");
    audio::SetDebugLevel(debugLevel.empty() ? 0 : std::atoi(debugLevel.c_str()));
    if (m_System == nullptr)
    {
        // The memory functions are installed before the library creates anything, so that
        // allocation and release go through the same functions.
        if (!CheckAudioResult(audio::InitializeMemory(&AllocateAudioMemory, &ReallocateAudioMemory, &FreeAudioMemory),
                              "Audio system failed to initialize ... "))
            return false;
        if (!CheckAudioResult(audio::System::Create(&m_System), "Audio system failed to initialize ... "))
            return false;
    }
    if (!SetUpDevice())
        return false;
    if (!CheckAudioResult(m_System->SetStreamBufferSize(64000, audio::kTimeUnitRawBytes), "Audio system failed to initialize ... "))
        return false;
    if (!CheckAudioResult(m_System->SetCallback(&AudioManager::DeviceChanged, this),
                          "Audio system failed to setup system callbacks ... "))
        return false;
    if (!CheckAudioResult(m_System->Set3DRolloffCallback(&AudioSource::RolloffCallback),
                          "Audio system failed to setup channel callbacks ... "))
        return false;
    const char* const groupsFailed = "Audio system failed to setup channel groups ... ";
    if (!CheckAudioResult(m_System->GetMasterChannelGroup(&m_MasterGroup), groupsFailed))
        return false;
    for (int group = 0; group < kGroupCount; ++group)
        if (!CheckAudioResult(m_System->CreateChannelGroup(kGroupNames[group], &m_Groups[group]), groupsFailed))
            return false;
    // Builds two branches under the master group: FX_IgnoreVol holding FX_UseVol, and
    // NoFX_IgnoreVol holding NoFX_UseVol. Listener filters on FX_IgnoreVol therefore also process
    // FX_UseVol but not the other branch, and a volume set on the UseVol groups leaves sounds
    // placed directly in the IgnoreVol groups unchanged.
    if (!CheckAudioResult(m_MasterGroup->AddGroup(m_Groups[kGroupFXIgnoreVolume]), groupsFailed) ||
        !CheckAudioResult(m_Groups[kGroupFXIgnoreVolume]->AddGroup(m_Groups[kGroupFXUseVolume]), groupsFailed) ||
        !CheckAudioResult(m_MasterGroup->AddGroup(m_Groups[kGroupNoFXIgnoreVolume]), groupsFailed) ||
        !CheckAudioResult(m_Groups[kGroupNoFXIgnoreVolume]->AddGroup(m_Groups[kGroupNoFXUseVolume]), groupsFailed))
        return false;
    // Records the configured mode, even if the driver got another one. ApplySettings compares
    // against this value, so a fallback does not trigger a new reload on each call.
    m_AppliedSpeakerMode = m_DefaultSpeakerMode;
    // Pause ticks counted on the closed system would otherwise shift the scheduled starts on the
    // new one.
    m_AccumulatedPauseTicks = 0;
    m_PauseStartTicks = 0;
    return true;
}

// Called by the library, with the manager passed as userData in InitAudioSystem. Events of a type
// other than 0 are ignored; for the rest the output moves to driver 0.
audio::Status AudioManager::DeviceChanged(audio::System* system, int type, void* userData)
{
    if (type != 0)
        return audio::StatusCode::kOk;
    int drivers = 0;
    const audio::Status counted = system->GetNumDrivers(&drivers);
    // With no driver left there is nothing to switch to; the status of the count, here kOk, is
    // returned and the current driver stays selected.
    if (counted != audio::StatusCode::kOk || drivers == 0)
        return counted;
    const audio::Status result = system->SetDriver(0);
    if (result != audio::StatusCode::kOk)
    {
        const std::string text =
            std::string("Default audio device was changed, but the audio system failed to initialize it (") +
            result.Text() +
            "). This may be because the audio device that Vorna was started on and the device switched to have "
            "different sampling rates or speaker configurations. To get sound back you can either adjust the "
            "sampling rate on the new device (on Windows using the control panel, on Mac via the Audio MIDI Setup "
            "application), switch back to the old device or restart Vorna.";
        ReportError(text.c_str(), __LINE__, static_cast<AudioManager*>(userData)->GetInstanceID());
    }
    return result;
}

// Takes down what depends on the system, users before the things they use: sources, filter units
// and reverbs, then groups, then the clips' sounds, and last the system. The system object
// survives for a later InitAudioSystem. Without a system just the script buffers are dropped.
void AudioManager::CloseAudioSystem()
{
    if (m_System != nullptr)
    {
        for (AudioSource* source : AllObjectsOf<AudioSource>())
            source->Shutdown();
        // Every unit goes with the system, also that of a filter on no source or listener.
        for (AudioFilter* filter : AllObjectsOf<AudioFilter>())
            filter->ReleaseDSP();
        // Also every script filter's: no block reaches a script once this returns, so the script
        // buffers can go below.
        AudioCustomFilter::CleanupAll();
        for (AudioReverbZone* zone : AllObjectsOf<AudioReverbZone>())
            zone->ReleaseReverb();
        for (Group group : {kGroupFXIgnoreVolume, kGroupNoFXIgnoreVolume, kGroupFXUseVolume, kGroupNoFXUseVolume})
        {
            if (m_Groups[group] != nullptr)
                CheckAudioResult(m_Groups[group]->Release(), "Audio system failed to release a channel group ... ");
            // SetVolume skips null groups, so it can still be called while the system is closed.
            m_Groups[group] = nullptr;
        }
        // This group was obtained from the system, not created here, so the pointer is dropped
        // without a release.
        m_MasterGroup = nullptr;
        for (AudioClip* clip : AllObjectsOf<AudioClip>())
            clip->ReleaseSounds();
        CheckAudioCall(m_System->Close(), "Closing the audio system", GetInstanceID());
    }
    m_ScriptBuffers.reset();
}

// Makes the buffers on first use and keeps them until CloseAudioSystem, because their size depends
// on the block length and channel count of the open system.
AudioScriptBuffers& AudioManager::GetScriptBuffers()
{
    if (m_ScriptBuffers == nullptr)
    {
        uint32_t blockLength = 0;
        int outputChannels = 0;
        if (m_System != nullptr)
        {
            CheckAudioCall(m_System->GetDSPBufferSize(&blockLength, nullptr), "Reading the mix block size of the audio system", GetInstanceID());
            CheckAudioCall(m_System->GetSoftwareFormat(nullptr, &outputChannels), "Reading the output format of the audio system", GetInstanceID());
        }
        // Room for one mix block in the widest layout. A block of 1024 samples with 8 as the
        // larger channel count gives 8192.
        const size_t channels = size_t(std::max(outputChannels, audio::kMaxInputChannels));
        m_ScriptBuffers = std::make_unique<AudioScriptBuffers>(size_t(blockLength) * channels);
    }
    return *m_ScriptBuffers;
}

// Reopens the system and rebuilds what CloseAudioSystem took down. Clips get their sounds and
// script filters their units before the sources are loaded again; the listeners' chains and the
// reverb zones follow. If the reopening fails, nothing is rebuilt.
void AudioManager::ReloadSounds()
{
    CloseAudioSystem();
    if (!InitAudioSystem())
        return;
    for (AudioClip* clip : AllObjectsOf<AudioClip>())
        clip->Reload();
    // Script filters get their units again, bypassed while their component is disabled.
    for (ScriptBehaviour* script : AllObjectsOf<ScriptBehaviour>())
        if (!script->GetMethod(kScriptMethodOnAudioFilterRead).IsNull())
            if (audio::DSP* unit = script->GetOrCreateAudioCustomFilter())
                CheckAudioCall(unit->SetBypass(!script->GetEnabled()), "Bypassing a script filter's unit", script->GetInstanceID());
    for (AudioSource* source : AllObjectsOf<AudioSource>())
        source->PostLoad(0);
    m_Listeners.ForEach([](AudioListener& listener) { listener.ApplyFilters(); });
    m_ReverbZones.ForEach([](AudioReverbZone& zone) { zone.Init(); });
}

void AudioManager::PostLoad(int awakeMode)
{
    GlobalGameManager::PostLoad(awakeMode);
    // Needs the loaded fields, so it comes after the base class has finished its part.
    ApplySettings();
}

// Brings the system in line with the fields: creates it if there is none, reopens it if the
// speaker mode differs, then writes volume and 3D settings. SetRolloffScale ends here too, so
// changing the scale can also create the system.
void AudioManager::ApplySettings()
{
    if (m_System == nullptr)
    {
        InitAudioSystem();
        m_IsPaused = false;
        if (m_System == nullptr)
            return;
    }
    if (m_DefaultSpeakerMode != m_AppliedSpeakerMode)
    {
        ReloadSounds();
        if (m_System == nullptr)
            return;
    }
    // Follows a possible reload because that creates new channel groups, which do not have the
    // volume yet.
    SetVolume(m_Volume);
    CheckAudioCall(m_System->Set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale), "Setting the 3D settings of the audio system", GetInstanceID());
    for (AudioSource* source : AllObjectsOf<AudioSource>())
        source->RolloffSettingsChanged();
}

void AudioManager::SetRolloffScale(float scale)
{
    m_RolloffScale = scale;
    ApplySettings();
}

void AudioManager::SetVolume(float volume)
{
    m_Volume = volume;
    m_AppliedVolume = volume;
    // The IgnoreVol groups are left out. Setting their volume would also scale the UseVol groups
    // nested inside them.
    for (Group group : {kGroupFXUseVolume, kGroupNoFXUseVolume})
        if (m_Groups[group] != nullptr)
            CheckAudioCall(m_Groups[group]->SetVolume(volume), "Setting the volume of a channel group", GetInstanceID());
}

uint64_t AudioManager::GetDSPClock() const { return m_System != nullptr ? m_System->GetDSPClock() : 0; }

// Pausing moves the sources that are playing to the paused list and notes the clock; resuming
// plays them again and pushes their scheduled starts back by the length of the pause. A call that
// repeats the current state returns early, so the start of a running pause is not overwritten.
void AudioManager::SetPause(bool paused)
{
    if (paused == m_IsPaused)
        return;
    m_IsPaused = paused;
    const uint64_t clock = GetDSPClock();
    if (paused)
    {
        m_PauseStartTicks = clock;
        m_PlayingSources.ForEach([&](AudioSource& source) {
            // A source whose channel is not playing stays in the playing list, but its one-shots
            // are paused all the same.
            if (source.IsPlaying())
            {
                source.SetPausedMark(true);
                CheckChannelCall(source.GetChannel().SetPaused(true), "Pausing a channel", GetInstanceID());
                m_PausedSources.PushBack(source.ChannelListNode());
            }
            source.PauseOneShots(true);
        });
        return;
    }
    // The length of the pause in DSP clock ticks: paused at 48000 and resumed at 144000 gives
    // 96000. The sum over all pauses is added to absolute start times in StartScheduledSources.
    const uint64_t pausedFor = clock - m_PauseStartTicks;
    m_AccumulatedPauseTicks += pausedFor;
    m_PausedSources.ForEach([&](AudioSource& source) {
        source.Play(0.0);
        if (source.HasScheduledStart())
            source.DelayScheduledStart(pausedFor);
    });
    m_PlayingSources.ForEach([&](AudioSource& source) {
        source.PauseOneShots(m_IsPaused && !source.GetIgnoreListenerPause());
    });
}

// Starts the sources queued by ScheduleSource since the last pass. The system is used without a
// null check, which Update has already made.
void AudioManager::StartScheduledSources()
{
    // Read once for the whole pass, so sources queued with the same relative delay get exactly the
    // same start clock.
    const uint64_t now = GetDSPClock();
    int sampleRate = 0;
    CheckAudioCall(m_System->GetSoftwareFormat(&sampleRate, nullptr), "Reading the output format of the audio system", GetInstanceID());
    m_ScheduledSources.ForEach([&](AudioSource& source) {
        // Taken off the scheduled list before starting, so that a source is handled once per
        // request.
        source.ScheduledListNode().Unlink();
        audio::Channel channel = source.GetChannel();
        const double start = source.GetScheduledStartValue();
        if (start != 0.0)
        {
            // A positive value is a time on the DSP clock in seconds, moved by the ticks spent
            // paused: 2.0 at 48000 Hz with 96000 paused ticks gives 192000. A negative value is a
            // delay from now: -0.5 gives now + 24000. Zero skips the block and sets no delay.
            const uint64_t startClock = start > 0.0 ? uint64_t(start * sampleRate) + m_AccumulatedPauseTicks
                                                    : now + uint64_t(-start * sampleRate);
            // The 64-bit clock goes to the library as its high and low 32-bit halves.
            CheckChannelCall(channel.SetDelay(audio::kDelayDSPClockStart, uint32_t(startClock >> 32), uint32_t(startClock)), "Scheduling a channel", GetInstanceID());
            source.SetHasScheduledStart(true);
        }
        // The delay is set before the channel can be released here. It stays paused if the source
        // itself is marked so, or if the manager is paused and the source does not ignore that.
        const bool paused = source.GetPausedMark() || (m_IsPaused && !source.GetIgnoreListenerPause());
        CheckChannelCall(channel.SetPaused(paused), "Pausing or resuming a channel", GetInstanceID());
        AddAudioSource(source, paused);
    });
}

// Newly started sources are filed first, so they take part in this frame's source pass. Listeners
// go before sources, which lets the sources work with the current listener position, and the
// library's own update comes last to pick up all values written in this frame.
void AudioManager::Update()
{
    if (m_System == nullptr)
        return;
    StartScheduledSources();
    m_Listeners.ForEach([](AudioListener& listener) { listener.FrameUpdate(); });
    m_PlayingSources.ForEach([](AudioSource& source) { source.FrameUpdate(); });
    m_ReverbZones.ForEach([](AudioReverbZone& zone) { zone.Update(); });
    CheckAudioCall(m_System->Update(), "Updating the audio system", GetInstanceID());
}

// Runs the fixed-step half of the listener and source updates. The library itself is not updated
// here; that happens in the next Update.
void AudioManager::FixedUpdate()
{
    if (m_System == nullptr)
        return;
    m_Listeners.ForEach([](AudioListener& listener) { listener.FixedStepUpdate(); });
    m_PlayingSources.ForEach([](AudioSource& source) { source.FixedStepUpdate(); });
}

// Both lists use the source's one channel node, so a source belongs to either the playing or the
// paused list, not to both.
void AudioManager::AddAudioSource(AudioSource& source, bool paused)
{
    (paused ? m_PausedSources : m_PlayingSources).PushBack(source.ChannelListNode());
}

void AudioManager::RemoveAudioSource(AudioSource& source)
{
    // A source can be waiting for its start and have a channel entry from earlier, so both nodes
    // are unlinked.
    source.ChannelListNode().Unlink();
    source.ScheduledListNode().Unlink();
}

// Nothing starts at once: the value is kept in the source until the next Update. Its sign decides
// how StartScheduledSources reads it: positive for a clock time, negative for a delay, zero for no
// delay.
void AudioManager::ScheduleSource(AudioSource& source, double startValue)
{
    source.SetScheduledStartValue(startValue);
    m_ScheduledSources.PushBack(source.ScheduledListNode());
}

void AudioManager::AddAudioReverbZone(AudioReverbZone& zone) { m_ReverbZones.PushBack(zone.ListNode()); }
void AudioManager::RemoveAudioReverbZone(AudioReverbZone& zone) { zone.ListNode().Unlink(); }

void AudioManager::AddAudioListener(AudioListener& listener) { m_Listeners.PushBack(listener.ListNode()); }
void AudioManager::RemoveAudioListener(AudioListener& listener) { listener.ListNode().Unlink(); }
AudioListener* AudioManager::GetAudioListener() const
{
    // Listeners are appended when they are enabled, so the last one is the newest; when it is
    // removed, the one before it takes over.
    IntrusiveListNode<AudioListener>* last = m_Listeners.Back();
    return last != nullptr ? last->GetOwner() : nullptr;
}

// Creates a sound from a path, a memory block or user callbacks, depending on the mode flags. It
// returns null without a system or on failure, and keeps the library's error in the latter case.
// The info is changed in place, so the caller may find another suggested type in it afterwards.
audio::Sound* AudioManager::CreateSound(const void* nameOrData, audio::CreateSoundInfo& info, uint32_t mode,
                                        bool useHardware)
{
    if (m_System == nullptr)
        return nullptr;
    // Declared outside the block because nameOrData points into it until the second creation
    // attempt below is done.
    std::u16string widePath;
    // With none of these flags set the argument is a UTF-8 path and is converted; in the other
    // cases the pointer is passed on untouched.
    if ((mode & (audio::kModeOpenUser | audio::kModeOpenMemory | audio::kModeUnicode | audio::kModeOpenMemoryPoint)) == 0)
    {
        unicode::Utf8ToUtf16(static_cast<const char*>(nameOrData), widePath, unicode::OnInvalid::kReplace);
        nameOrData = widePath.c_str();
        mode |= audio::kModeUnicode;
    }
    if ((mode & audio::kModeCreateStream) != 0)
    {
        // MPEG streams are first tried through the audio queue; if that format is refused, the
        // retry below goes back to plain MPEG.
        if (info.suggestedSoundType == audio::kSoundTypeMPEG)
            info.suggestedSoundType = audio::kSoundTypeAudioQueue;
        info.audioQueuePolicy = useHardware ? 0 : 1;
    }
    audio::Sound* sound = nullptr;
    audio::Status result = m_System->CreateSound(nameOrData, mode, &info, &sound);
    if (result == audio::StatusCode::kUnsupportedFormat)
    {
        info.suggestedSoundType = audio::kSoundTypeMPEG;
        result = m_System->CreateSound(nameOrData, mode, &info, &sound);
    }
    if (result != audio::StatusCode::kOk)
    {
        KeepError(result);
        return nullptr;
    }
    CheckAudioCall(sound->SetMode(audio::kModeLoopOff), "Setting the mode of a sound", GetInstanceID());
    return sound;
}

// Creates a sound that reads a download while it is still arriving. The request's address takes
// the place of the file name, and the four callbacks turn the library's file access into reads of
// the partial data. An open before any data has arrived fails, so the caller gets null and can
// read the kept error.
audio::Sound* AudioManager::CreateSoundFromWebRequest(WWW& request, bool threeD, int type, int format,
                                                       int frequency, int channels, bool realtimeStream,
                                                       bool compressed)
{
    if (m_System == nullptr)
        return nullptr;
    audio::CreateSoundInfo info;
    info.size = 216;
    info.decodeBufferSize = 16384;
    info.suggestedSoundType = type;
    info.numChannels = channels;
    info.defaultFrequency = frequency;
    info.format = format;
    info.userData = &request;
    info.fileCallbacks.open = &OpenWebRequest;
    info.fileCallbacks.close = &CloseWebRequest;
    info.fileCallbacks.read = &ReadWebRequest;
    info.fileCallbacks.seek = &SeekWebRequest;

    uint32_t mode = audio::kModeSoftware | (threeD ? audio::kMode3D : audio::kMode2D) |
                    (type == audio::kSoundTypeMPEG ? audio::kModeMpegSearch : audio::kModeIgnoreTags) |
                    audio::kMode3DCustomRolloff | audio::kModeLoopNormal | (type == 16 ? audio::kModeOpenRaw : 0u);
    // A realtime stream decodes while it plays; otherwise the sound becomes a sample, kept
    // compressed or decoded as the caller asks.
    if (realtimeStream)
        mode |= audio::kModeCreateStream;
    else
        mode |= compressed ? audio::kModeCreateCompressedSample : audio::kModeCreateSample;
    if (type == audio::kSoundTypeMPEG)
        mode |= audio::kModeAccurateTime;

    audio::Sound* sound = nullptr;
    const audio::Status result = m_System->CreateSound(&request, mode, &info, &sound);
    if (result != audio::StatusCode::kOk)
    {
        KeepError(result);
        return nullptr;
    }
    // The sound is created with the loop flag and then switched to no looping, so looping starts
    // out off.
    CheckAudioCall(sound->SetMode(audio::kModeLoopOff), "Setting the mode of a sound", GetInstanceID());
    return sound;
}

// Starts a sound and returns its channel, or an empty channel without a system or on failure,
// where the error is kept but not logged.
audio::Channel AudioManager::PlaySound(audio::Sound& sound, bool paused)
{
    audio::Channel channel;
    if (m_System == nullptr)
        return channel;
    // While the manager is paused a new channel starts paused too, whatever the caller asked for,
    // so nothing becomes audible during a pause.
    const audio::Status result = m_System->PlaySound(-1, &sound, paused || m_IsPaused, &channel);
    if (result != audio::StatusCode::kOk)
    {
        KeepError(result);
        return audio::Channel();
    }
    return channel;
}
