#pragma once

#include "Platform/Audio/AudioSystem.h"
#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <string>
#include <vector>

class AudioSource;
class WWW;

// The engine's audio type codes (equal to the library's sound types) by a path's or URL's extension:
// "it" 10, "mod" 12, "mp2"/"mp3" 13, "ogg" 14, "s3m" 17, "wav" 20, "xm" 21, anything else 0. The
// extension is the text after the last "." of the path, lower-cased; a query or fragment after the
// file name is not part of it.
int GetAudioTypeFromExtension(const std::string& path);
// False for an unknown extension and for Ogg Vorbis, which cannot be streamed from a download here.
bool IsAudioFormatSupported(const std::string& path);

// The sound asset: the encoded audio of one sound, how the library opens it (decompressed into memory,
// compressed in memory, streamed from memory), the library sounds made from it, and the paused channels
// it hands to the sources that play it.
class AudioClip : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(AudioClip)

    // Load types (m_Stream).
    enum LoadType
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreamed = 2,
    };

    explicit AudioClip(MemoryLabel label);
    ~AudioClip() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void PostLoadThreaded() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // (Re)creates the clip's sound; false (the library's error kept by the audio manager) when it cannot.
    bool LoadSound();
    // A paused channel that plays this clip, for the source to configure and start; null when none.
    audio::Channel CreateChannel(AudioSource* source);
    // Asset clips are always ready; a web clip becomes ready with its first sound, which this tries to
    // make while there is none.
    bool IsReadyToPlay();
    void Set3D(bool threeD);
    bool Is3D() const { return m_3D; }
    // After the audio device was reset: the sound again from the bytes the clip still holds or its file
    // region; a clip that gave its bytes to the library is read again from its asset file.
    void Reload();
    // Stops and releases everything the clip holds in the library.
    void ReleaseSounds();
    // Makes the clip a web clip fed from `request` (the clip keeps a reference to it): a real-time stream
    // plays while the download runs, otherwise the clip waits for the complete download. Type 0 is
    // taken from the URL's extension. False, with an error, for an unknown type, a real-time tracker
    // stream and Ogg Vorbis; the clip is then unusable.
    bool InitStream(WWW* request, bool realtimeStream, bool compressed, int audioType);
    WWW* GetWebRequest() const { return m_WebRequest; }
    // Replaces the data and loads it.
    bool SetAudioData(const uint8_t* bytes, size_t size, bool threeD, bool useHardware, LoadType loadType, int audioType,
                      int format);

    // The mode bits of the clip's own sound.
    uint32_t CalculateSoundMode() const;
    // The extra information for creating the sound.
    audio::CreateSoundInfo BuildSoundInfo() const;

    audio::Sound* GetSound() const { return m_Sound; }
    int GetFrequency() const { return m_Frequency; }
    int GetChannelCount() const { return m_Channels; }
    int GetBitsPerSample() const { return m_BitsPerSample; }
    int GetType() const { return m_Type; }
    int GetFormat() const { return m_Format; }
    LoadType GetLoadType() const { return LoadType(m_Stream); }
    bool GetUseHardware() const { return m_UseHardware; }
    const std::vector<uint8_t>& GetAudioData() const { return m_AudioData; }
    // Where a streamed clip read from a file with a streamed companion finds its bytes; empty source else.
    const StreamedResource& GetStreamedResource() const { return m_StreamedResource; }
    size_t GetStreamInstanceCount() const { return m_StreamInstances.size(); }

private:
    struct StreamInstance
    {
        audio::Sound* sound;
        audio::Channel channel;
    };

    audio::Sound* CreateSound();
    void ReadSoundInfo();

    int32_t m_Format = 0;
    int32_t m_Type = 0;
    bool m_3D = true;
    bool m_UseHardware = false;
    int32_t m_Stream = kDecompressOnLoad;
    std::vector<uint8_t> m_AudioData;

    audio::Sound* m_Sound = nullptr;
    int m_Frequency = 0;
    int m_Channels = 0;
    int m_BitsPerSample = 0;
    std::vector<StreamInstance> m_StreamInstances;
    StreamedResource m_StreamedResource;

    // A web clip's download (one reference) and how it is read.
    WWW* m_WebRequest = nullptr;
    bool m_RealtimeStream = false;
    bool m_CompressedStream = false;
    bool m_Ready = false;
};
