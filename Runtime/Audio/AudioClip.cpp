/*
 * Turns a clip's data, which is bytes in memory, a region of a streamed file or a web download,
 * into sounds of the audio library, and starts channels on them. LoadSound is the common path: it
 * releases the old sounds, lets CreateSound build a new one and reads the sound's properties back
 * into the clip. What the clip then holds depends on its mode: one sample shared by its channels,
 * a list of stream instances that serve one channel each, or no sound until the next play.
 * CreateChannel must choose by the same mode flags, which is why both use CalculateSoundMode.
 */
#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioCallChecks.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/WebRequests/WWW.h"
#include "Runtime/Serialize/BlockCachedReader.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <cctype>

namespace
{
bool IsOneOf(int value, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The text after the last "." of the path, lower-cased; empty without a ".".
std::string LowerCaseExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    // Taking the character as unsigned keeps bytes above 127 from reaching std::tolower as
    // negative values, for which it is not defined.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}
}

// The extension must match a table entry in full, after lower-casing: "Song.final.MP3" gives "mp3"
// and so kSoundTypeMPEG, while a path without a dot gives kSoundTypeUnknown.
int GetAudioTypeFromExtension(const std::string& path)
{
    const std::string extension = LowerCaseExtension(path);
    struct Entry
    {
        const char* extension;
        int type;
    };
    static const Entry kTypes[] = {{"it", audio::kSoundTypeIT},   {"mod", audio::kSoundTypeMOD},
                                   {"mp2", audio::kSoundTypeMPEG}, {"mp3", audio::kSoundTypeMPEG},
                                   {"ogg", audio::kSoundTypeOggVorbis}, {"s3m", audio::kSoundTypeS3M},
                                   {"wav", audio::kSoundTypeWAV}, {"xm", audio::kSoundTypeXM}};
    for (const Entry& entry : kTypes)
        if (extension == entry.extension)
            return entry.type;
    return audio::kSoundTypeUnknown;
}

// Ogg Vorbis has a table entry but counts as unsupported, in line with InitStream, which refuses
// it: "a.wav" gives true, "a.ogg" and "a" give false.
bool IsAudioFormatSupported(const std::string& path)
{
    const int type = GetAudioTypeFromExtension(path);
    return type != audio::kSoundTypeUnknown && type != audio::kSoundTypeOggVorbis;
}

AudioClip::AudioClip(MemoryLabel label) : NamedObject(label) {}

AudioClip::~AudioClip()
{
    ReleaseSounds();
    if (m_WebRequest != nullptr)
    {
        // The request points back at this clip, so that pointer is cleared before the clip gives
        // up the reference it took in InitStream.
        m_WebRequest->SetAudioClip(nullptr);
        WWW::ReleaseAndClear(m_WebRequest);
    }
}

void AudioClip::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AudioClip::RegisterClass, nullptr, nullptr, nullptr);
}

void AudioClip::RegisterClass()
{
    RegisterClassAfterBase<AudioClip, NamedObject>(&ProduceObjectOfClass<AudioClip>, false);
}

IMPLEMENT_OBJECT_TRANSFER(AudioClip)

template<class TransferFunction>
void AudioClip::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    transfer.SetVersion(4);
    // The order of these transfers, with the alignment after the flags, is the stored layout that
    // reading and writing share.
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_3D, "m_3D");
    transfer.Transfer(m_UseHardware, "m_UseHardware");
    transfer.Align();
    transfer.Transfer(m_Stream, "m_Stream");
    if constexpr (TransferFunction::IsReading())
    {
        // A streamed clip's bytes may lie in the file's streamed companion: the stream then holds their size
        // and offset there, and the clip streams from that region of the file.
        m_StreamedResource = StreamedResource();
        BlockCachedReader& reader = transfer.GetCachedReader();
        // Selecting the image and then asking for it shows whether the file has one. If not, even
        // a kStreamed clip reads its bytes inline below.
        if (m_Stream == kStreamed)
            reader.SetActiveResourceImage(kResourceImageStreamed);
        if (m_Stream == kStreamed && reader.GetActiveResourceImage() != nullptr)
        {
            uint32_t size = 0, offset = 0;
            transfer.Transfer(size, "size");
            transfer.Transfer(offset, "offset");
            reader.FillStreamedResource(offset, size, m_StreamedResource);
            reader.ClearActiveResourceImage();
            // Bytes from an earlier load must not stay beside the new region. The return skips the
            // inline array, which this form replaces with size and offset.
            m_AudioData.clear();
            return;
        }
        reader.ClearActiveResourceImage();
    }
    transfer.Transfer(m_AudioData, "m_AudioData");
}

void AudioClip::PostLoadThreaded() { LoadSound(); }

void AudioClip::PostLoad(int awakeMode)
{
    NamedObject::PostLoad(awakeMode);
    // Mode bit 2: the loading thread already made the sound.
    if ((awakeMode & 2) == 0)
        LoadSound();
}

// The source decides first: a download or a file region is always a stream. Otherwise the load
// type decides, and for kCompressedInMemory, or kStreamed without a region, the sound type too.
// With kCompressedInMemory, type 13 gives a compressed sample opened from memory, while type 14
// gives a stream opened from memory.
uint32_t AudioClip::CalculateSoundMode() const
{
    uint32_t mode = m_3D ? 0x4008052u : 0x400804Au;
    if (m_WebRequest != nullptr)
        mode |= audio::kModeCreateStream;
    else if (!m_StreamedResource.source.empty())
        mode |= audio::kModeCreateStream;
    else if (m_Stream != kCompressedInMemory && m_Stream != kStreamed)
        mode |= audio::kModeOpenMemory;
    else if (IsOneOf(m_Type, {2, 10, 12, 13, 17, 20, 21, 22}))
        mode |= audio::kModeCreateCompressedSample | audio::kModeOpenMemory;
    else
        mode |= audio::kModeCreateStream | audio::kModeOpenMemory;
    // This list lacks types 2, 20 and 22 of the one above and applies whatever the source or load
    // type, so type 13 gets accurate time as a stream too.
    if (IsOneOf(m_Type, {10, 12, 13, 17, 21}))
        mode |= audio::kModeAccurateTime;
    return mode;
}

audio::CreateSoundInfo AudioClip::BuildSoundInfo() const
{
    audio::CreateSoundInfo info;
    info.size = 216;
    info.suggestedSoundType = m_Type;
    info.format = m_Format;
    info.length = uint32_t(m_AudioData.size());
    info.defaultFrequency = m_Frequency;
    info.numChannels = m_Channels;
    // For a file region, length and offset describe the part of the file to read; m_AudioData is
    // empty then and would give a length of 0.
    if (!m_StreamedResource.source.empty())
    {
        info.length = uint32_t(m_StreamedResource.size);
        info.fileOffset = uint32_t(m_StreamedResource.offset);
    }
    info.userData = const_cast<AudioClip*>(this);
    return info;
}

// Tries the download, then the file region, then the bytes in memory, and returns null when there
// is nothing to build from or creation fails. The caller owns the result and must store or release
// it.
audio::Sound* AudioClip::CreateSound()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    if (m_WebRequest != nullptr)
    {
        // Until the download is complete only a real-time stream can be read.
        if (!m_RealtimeStream && !m_WebRequest->IsDataComplete())
            return nullptr;
        return manager->CreateSoundFromWebRequest(*m_WebRequest, m_3D, m_Type, m_Format, m_Frequency, m_Channels,
                                                  m_RealtimeStream, m_CompressedStream);
    }
    audio::CreateSoundInfo info = BuildSoundInfo();
    const uint32_t mode = CalculateSoundMode();
    if (!m_StreamedResource.source.empty())
        return manager->CreateSound(m_StreamedResource.source.c_str(), info, mode, m_UseHardware);
    if (m_AudioData.empty())
        return nullptr;
    // The mode also settles what becomes of the bytes. With kModeCreateStream they stay, because
    // CreateChannel may call CreateSound again for another stream. Otherwise the swap with an
    // empty vector frees their memory, where clear() would keep the capacity.
    audio::Sound* sound = manager->CreateSound(m_AudioData.data(), info, mode, m_UseHardware);
    // A sample holds its own decoded copy: the clip's bytes go.
    if (sound != nullptr && (mode & audio::kModeCreateStream) == 0)
        std::vector<uint8_t>().swap(m_AudioData);
    return sound;
}

// Needs a non-null m_Sound. Channels, bits, frequency and the 3D flag are overwritten from the
// sound, whereas type and format are filled in only where they are still 0, so a value given by
// the file or the caller stays.
void AudioClip::ReadSoundInfo()
{
    audio::SoundType type = audio::kSoundTypeUnknown;
    audio::SoundFormat format = audio::kFormatNone;
    CheckAudioCall(m_Sound->GetFormat(&type, &format, &m_Channels, &m_BitsPerSample), "Reading the format of a sound", GetInstanceID());
    if (m_Type == 0)
        m_Type = type;
    if (m_Format == 0)
        m_Format = format;
    float frequency = 0.0f;
    CheckAudioCall(m_Sound->GetDefaults(&frequency), "Reading the default frequency of a sound", GetInstanceID());
    m_Frequency = int(frequency);
    uint32_t mode = 0;
    CheckAudioCall(m_Sound->GetMode(&mode), "Reading the mode of a sound", GetInstanceID());
    m_3D = (mode & audio::kMode3D) != 0;
}

// The old sounds go first, so a failure leaves the clip with none, and m_Ready keeps its earlier
// value. True means that a sound could be made, not that m_Sound is still set.
bool AudioClip::LoadSound()
{
    ReleaseSounds();
    // A failed creation leaves its error with the audio manager; the clip reports nothing itself.
    m_Sound = CreateSound();
    if (m_Sound == nullptr)
        return false;
    m_Ready = true;
    // Taken before ReadSoundInfo can fill in m_Type, on which the flags depend, so for a clip with
    // its own data these are the flags CreateSound just used.
    const uint32_t mode = CalculateSoundMode();
    if ((mode & audio::kModeCreateStream) != 0 && !m_UseHardware && !m_RealtimeStream)
        m_StreamInstances.push_back({m_Sound, audio::Channel()});
    ReadSoundInfo();
    if (m_UseHardware && (mode & audio::kModeCreateStream) != 0)
    {
        // Hardware streams are made per play: the clip keeps no sound. It keeps its bytes for them.
        CheckAudioCall(m_Sound->Release(), "Releasing a sound", GetInstanceID());
        m_Sound = nullptr;
    }
    return true;
}

// Returns a null channel when nothing could be played. Samples share m_Sound among their plays,
// hardware streams and real-time downloads get a new sound per play, and other streams take a free
// instance from m_StreamInstances or add one.
audio::Channel AudioClip::CreateChannel(AudioSource* source)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return audio::Channel();
    const uint32_t mode = CalculateSoundMode();
    audio::Channel channel;
    if ((mode & audio::kModeCreateStream) == 0)
    {
        if (m_Sound != nullptr)
            channel = manager->PlaySound(*m_Sound, true);
    }
    else if (m_UseHardware || (m_WebRequest != nullptr && m_RealtimeStream))
    {
        // Hardware streams and real-time downloads get a sound of their own per play.
        if (m_Sound != nullptr)
            CheckAudioCall(m_Sound->Release(), "Releasing a sound", GetInstanceID());
        // m_Sound remembers just the latest of these sounds, so the previous one is released
        // before its pointer is replaced.
        m_Sound = CreateSound();
        if (m_Sound != nullptr)
            channel = manager->PlaySound(*m_Sound, true);
    }
    else
    {
        // A stream instance serves one channel at a time. The first play takes the instance made
        // by LoadSound, a second play overlapping it adds another, and a third play after the
        // first has ended reuses the first instance.
        for (StreamInstance& instance : m_StreamInstances)
        {
            // The call only probes whether the channel still exists. The paused value is ignored,
            // since a paused channel occupies its stream as much as a playing one.
            bool paused = false;
            if (!instance.channel.IsNull() && instance.channel.GetPaused(&paused) == audio::StatusCode::kOk)
                continue;
            if (!instance.channel.IsNull())
            {
                // If the old handle still yields its user data, the source that used it is told
                // that the channel ended before the handle is overwritten.
                void* owner = nullptr;
                if (instance.channel.GetUserData(&owner) == audio::StatusCode::kOk && owner != nullptr)
                    AudioSource::FromChannelUserData(owner)->OnChannelEnded(instance.channel);
            }
            // If this play fails, the instance is left with a null channel and the search goes on
            // to the next one.
            instance.channel = manager->PlaySound(*instance.sound, true);
            if (!instance.channel.IsNull())
            {
                channel = instance.channel;
                break;
            }
        }
        if (channel.IsNull())
        {
            audio::Sound* sound = CreateSound();
            if (sound == nullptr)
                return audio::Channel();
            channel = manager->PlaySound(*sound, true);
            if (channel.IsNull())
            {
                // The sound is not in the instance list yet, so nothing else would release it.
                CheckAudioCall(sound->Release(), "Releasing a sound", GetInstanceID());
                return channel;
            }
            // m_Sound moves on to the newest stream; the earlier one stays owned by its list
            // entry.
            m_Sound = sound;
            m_StreamInstances.push_back({sound, channel});
        }
    }
    if (!channel.IsNull())
        CheckChannelCall(channel.SetMode(m_3D ? audio::kMode3D : audio::kMode2D), "Setting the mode of a channel", GetInstanceID());
    return channel;
}

bool AudioClip::IsReadyToPlay()
{
    // Only clips fed from a download wait for their data; an asset clip is ready, with or without a sound.
    if (m_WebRequest == nullptr || m_Ready)
        return true;
    // Each call tries again, so repeated asking is what creates the sound once the download is
    // complete.
    return LoadSound();
}

// The checks all come before the first change, so a refused request leaves the clip with its
// former sounds and request. An explicit audioType wins over the URL's extension.
bool AudioClip::InitStream(WWW* request, bool realtimeStream, bool compressed, int audioType)
{
    if (request == nullptr)
        return false;
    const std::string url = request->GetUrl();
    if (audioType == audio::kSoundTypeUnknown)
        audioType = GetAudioTypeFromExtension(url);
    if (audioType == audio::kSoundTypeUnknown)
    {
        const std::string text =
            "Unable to determine the audio type from the URL (" + url + ") . Please specify the type.";
        ReportError(text.c_str(), __LINE__, GetInstanceID());
        return false;
    }
    if (realtimeStream && IsOneOf(audioType, {audio::kSoundTypeIT, audio::kSoundTypeMOD, audio::kSoundTypeS3M,
                                              audio::kSoundTypeXM}))
    {
        ReportError("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded "
                    "before they can play.",
                    __LINE__, GetInstanceID());
        return false;
    }
    if (audioType == audio::kSoundTypeOggVorbis)
    {
        const std::string text = "Streaming of '" + LowerCaseExtension(url) + "' on this platform is not supported";
        ReportError(text.c_str(), __LINE__, GetInstanceID());
        return false;
    }
    ReleaseSounds();
    if (m_WebRequest != nullptr)
    {
        m_WebRequest->SetAudioClip(nullptr);
        WWW::ReleaseAndClear(m_WebRequest);
    }
    request->Retain();
    m_WebRequest = request;
    request->SetAudioClip(this);
    m_Type = audioType;
    m_RealtimeStream = realtimeStream;
    m_CompressedStream = compressed;
    // LoadSound sets this once a sound exists; until then IsReadyToPlay keeps trying.
    m_Ready = false;
    // The result is ignored because the data may not have arrived yet: true from InitStream means
    // that the request was accepted, not that a sound exists.
    LoadSound();
    return true;
}

void AudioClip::Set3D(bool threeD)
{
    m_3D = threeD;
    const uint32_t mode = threeD ? audio::kMode3D : audio::kMode2D;
    if (m_Sound != nullptr)
        CheckAudioCall(m_Sound->SetMode(mode), "Setting the mode of a sound", GetInstanceID());
    // An instance whose channel has ended answers with an invalid handle, which CheckChannelCall
    // does not report.
    for (StreamInstance& instance : m_StreamInstances)
        CheckChannelCall(instance.channel.SetMode(mode), "Setting the mode of a channel", GetInstanceID());
}

void AudioClip::Reload()
{
    if (m_WebRequest != nullptr || !m_AudioData.empty() || !m_StreamedResource.source.empty())
    {
        LoadSound();
        return;
    }
    // A sample dropped its bytes once the library held them: read them again from the clip's file, whose
    // after-load step makes the sound.
    PersistentManager* manager = GetPersistentManager();
    // A clip that is not persistent has nothing to read again and keeps its present sound.
    if (manager != nullptr && IsPersistent())
        manager->ReloadFromDisk(this);
}

void AudioClip::ReleaseSounds()
{
    // When the list has entries, m_Sound is one of their sounds, so releasing it as well would
    // release it twice. The second branch serves clips without instances, such as samples.
    if (!m_StreamInstances.empty())
    {
        for (StreamInstance& instance : m_StreamInstances)
        {
            CheckChannelCall(instance.channel.Stop(), "Stopping a channel", GetInstanceID());
            CheckAudioCall(instance.sound->Release(), "Releasing a sound", GetInstanceID());
        }
        m_StreamInstances.clear();
    }
    else if (m_Sound != nullptr)
        CheckAudioCall(m_Sound->Release(), "Releasing a sound", GetInstanceID());
    m_Sound = nullptr;
}

// The bytes are copied, so the caller may free its buffer afterwards, but the buffer must not lie
// inside m_AudioData. The fields are set before LoadSound because the mode and the sound info are
// built from them.
bool AudioClip::SetAudioData(const uint8_t* bytes, size_t size, bool threeD, bool useHardware, LoadType loadType,
                             int audioType, int format)
{
    m_AudioData.assign(bytes, bytes + size);
    m_3D = threeD;
    m_UseHardware = useHardware;
    m_Stream = loadType;
    m_Type = audioType;
    m_Format = format;
    return LoadSound();
}
