#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using AudioClipTest = AudioTest;
using audiotest::Encode;
using audiotest::FileKind;

TEST(AudioTypeTest, TypeComesFromTheLowerCasedTextAfterTheLastDot)
{
    struct Case
    {
        const char* path;
        int type;
        bool supported;
    } cases[] = {
        {"music/theme.ogg", 14, false},
        {"http://host/THEME.OGG", 14, false},
        {"a.mp3", 13, true},
        {"a.mp2", 13, true},
        {"a.wav", 20, true},
        {"a.xm", 21, true},
        {"a.it", 10, true},
        {"a.mod", 12, true},
        {"a.s3m", 17, true},
        {"http://host/clip.mp3?session=4.2", 0, false},
        {"http://host/clip.wav#t=3", 0, false},
        {"a.flac", 0, false},
        {"noextension", 0, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetAudioTypeFromExtension(c.path), c.type) << c.path;
        EXPECT_EQ(IsAudioFormatSupported(c.path), c.supported) << c.path;
    }
}

TEST_F(AudioClipTest, SoundModeFollowsLoadTypeAndAudioType)
{
    const std::vector<uint8_t> wav = Encode(FileKind::kWav16, audiotest::Sine(4410, 1, 44100, 440.0f, 0.5f), 1, 44100);
    struct Case
    {
        AudioClip::LoadType loadType;
        int type;
        bool threeD;
        uint32_t mode;
    } cases[] = {
        {AudioClip::kDecompressOnLoad, 20, false, 0x400804Au | 0x800},
        {AudioClip::kDecompressOnLoad, 20, true, 0x4008052u | 0x800},
        {AudioClip::kCompressedInMemory, 14, false, 0x400804Au | 0x880},
        {AudioClip::kCompressedInMemory, 13, false, 0x400804Au | 0xA00 | 0x4000},
        {AudioClip::kStreamed, 20, false, 0x400804Au | 0xA00},
        {AudioClip::kStreamed, 14, false, 0x400804Au | 0x880},
    };
    for (const Case& c : cases)
    {
        AudioClip& clip = *Produce<AudioClip>();
        // The data need not decode for the mode: only the fields decide it.
        clip.SetAudioData(wav.data(), wav.size(), c.threeD, false, c.loadType, c.type, 0);
        EXPECT_EQ(clip.CalculateSoundMode(), c.mode) << c.loadType << " " << c.type;
    }
}

// Each decoder through the clip: the sound's format is read back, a sample drops the clip's bytes and a
// stream from memory keeps them.
TEST_F(AudioClipTest, ClipsDecodeWavOggAndMp3)
{
    const std::vector<float> samples = audiotest::Sine(22050, 2, 22050, 440.0f, 0.5f);
    struct Case
    {
        FileKind kind;
        AudioClip::LoadType loadType;
        int type;
        bool keepsBytes;
    } cases[] = {
        {FileKind::kWav16, AudioClip::kDecompressOnLoad, 20, false},
        {FileKind::kOggVorbis, AudioClip::kDecompressOnLoad, 14, false},
        {FileKind::kOggVorbis, AudioClip::kCompressedInMemory, 14, true},
        {FileKind::kMp3, AudioClip::kDecompressOnLoad, 13, false},
        {FileKind::kMp3, AudioClip::kCompressedInMemory, 13, false},
    };
    for (const Case& c : cases)
    {
        AudioClip& clip = MakeClip(Encode(c.kind, samples, 2, 22050), c.loadType, false, c.type);
        EXPECT_TRUE(clip.GetSound() != nullptr || clip.GetStreamInstanceCount() == 1) << int(c.kind);
        EXPECT_EQ(clip.GetFrequency(), 22050);
        EXPECT_EQ(clip.GetChannelCount(), 2);
        EXPECT_EQ(clip.GetType(), c.type);
        EXPECT_EQ(!clip.GetAudioData().empty(), c.keepsBytes) << int(c.kind) << " " << c.loadType;
    }
    EXPECT_TRUE(reports.Reports().empty());
}

// A clip whose bytes do not decode reports nothing itself (the manager keeps the library's error); a
// source playing it stays silent.
TEST_F(AudioClipTest, UndecodableClipReportsNothingAndStaysSilent)
{
    const std::vector<uint8_t> garbage(300, 0x42);
    AudioClip& clip = *Produce<AudioClip>();
    clip.SetName("broken-clip");
    EXPECT_FALSE(clip.SetAudioData(garbage.data(), garbage.size(), false, false, AudioClip::kDecompressOnLoad, 0, 0));
    EXPECT_FALSE(reports.Contains("broken-clip"));
    EXPECT_FALSE(manager->GetLastError().IsOk());
    EXPECT_FALSE(manager->GetLastErrorText().empty());
    GameObject& gameObject = MakeGameObject("source");
    AudioSource& source = Add<AudioSource>(gameObject);
    source.SetClip(&clip);
    source.Play(0.0);
    Frame();
    EXPECT_TRUE(source.GetChannel().IsNull());
    EXPECT_FALSE(source.IsPlaying());
}

// Sources playing one software-streamed clip at once hold one stream instance each; a finished instance
// is reused by the next play.
TEST_F(AudioClipTest, StreamedClipKeepsOneInstancePerPlayAndReusesFinishedOnes)
{
    AudioClip& clip = MakeClip(Encode(FileKind::kOggVorbis, audiotest::Sine(44100, 1, 44100, 440.0f, 0.5f), 1, 44100),
                               AudioClip::kCompressedInMemory);
    ASSERT_EQ(clip.GetStreamInstanceCount(), 1u);
    std::vector<AudioSource*> sources;
    for (const char* name : {"a", "b", "c"})
    {
        AudioSource& source = Add<AudioSource>(MakeGameObject(name));
        source.SetClip(&clip);
        source.Play(0.0);
        sources.push_back(&source);
    }
    Frame();
    EXPECT_EQ(clip.GetStreamInstanceCount(), 3u);
    for (AudioSource* source : sources)
        EXPECT_TRUE(source->IsPlaying());
    sources[1]->Stop(true);
    AudioSource& fourth = Add<AudioSource>(MakeGameObject("d"));
    fourth.SetClip(&clip);
    fourth.Play(0.0);
    Frame();
    EXPECT_EQ(clip.GetStreamInstanceCount(), 3u);
    EXPECT_TRUE(fourth.IsPlaying());
    EXPECT_TRUE(sources[0]->IsPlaying());
}
}

#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/support/TemporaryFolder.h"

namespace
{
// A streamed clip read from a file that has a streamed companion keeps no bytes: the stream holds the
// size and offset of its data in the companion, and the clip streams from that region.
TEST_F(AudioClipTest, StreamedClipReadsItsRegionOfTheStreamedCompanion)
{
    const std::vector<uint8_t> wav =
        audiotest::Encode(FileKind::kWavFloat, std::vector<float>(2000, 0.5f), 1, 44100);
    TemporaryFolder folder;
    const std::string padding(100, 'x');
    folder.WriteFile("level0.resS", padding + std::string(wav.begin(), wav.end()) + "tail");
    ResourceImage streamed(folder.PathTo("level0.resS"), true);
    ResourceImage* images[kResourceImageSlotCount] = {nullptr, nullptr, &streamed};

    // m_Name "", m_Format 0, m_Type 20, m_3D false, m_UseHardware false, align, m_Stream 2, size, offset.
    std::vector<int32_t> fields = {0, 0, 20, 0, 2, int32_t(wav.size()), 100};
    std::vector<uint8_t> stored(reinterpret_cast<const uint8_t*>(fields.data()),
                                reinterpret_cast<const uint8_t*>(fields.data() + fields.size()));
    uint8_t* block = stored.data();
    MemoryCacherReadBlocks cacher(&block, stored.size(), stored.size());
    AudioClip& clip = *Produce<AudioClip>();
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().SetResourceImages(images);
    transfer.GetCachedReader().InitRead(cacher, 0, stored.size());
    clip.TransferRead(transfer);
    EXPECT_EQ(transfer.GetCachedReader().End(), stored.size());

    EXPECT_TRUE(clip.GetAudioData().empty());
    EXPECT_EQ(clip.GetStreamedResource().offset, 100u);
    EXPECT_EQ(clip.GetStreamedResource().size, wav.size());
    EXPECT_EQ(clip.CalculateSoundMode(), 0x400804Au | 0x80);
    ASSERT_TRUE(clip.LoadSound());
    EXPECT_EQ(clip.GetFrequency(), 44100);
    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    source.SetClip(&clip);
    source.Play(0.0);
    Frame();
    const std::vector<float> out = Mix(2100);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1999 * 2], 0.5f);
    EXPECT_FLOAT_EQ(out[2000 * 2], 0.0f);
}
}

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"

namespace
{
// Clips read from a file of the engine's own writer through the persistent manager.
class AudioClipFileTest : public AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        SetCurrentDirectory(folder.PathTo(""));
        CreatePersistentManager();
    }
    void TearDown() override
    {
        AudioTest::TearDown();
        DestroyPersistentManager();
        ClearCurrentDirectory();
    }

    TemporaryFolder folder;
};

// Samples give their bytes to the library on load; after a speaker-mode change restarts the audio system
// they are read again from their file and play what they played before.
TEST_F(AudioClipFileTest, SamplesPlayAgainAfterTheSpeakerModeChanged)
{
    const std::vector<uint8_t> wav = Encode(FileKind::kWavFloat, std::vector<float>(8000, 0.5f), 1, 44100);
    const AudioClip::LoadType loadTypes[] = {AudioClip::kDecompressOnLoad, AudioClip::kCompressedInMemory};
    SerializedFileWriter writer("clips.assets");
    // Without an audio manager the stored clips make no sound and keep their bytes, as the asset holds them.
    SetManagerInContext(kAudioManager, nullptr);
    for (int32_t pathID : {1, 2})
    {
        AudioClip stored(kMemAudio);
        stored.SetAudioData(wav.data(), wav.size(), false, false, loadTypes[pathID - 1], audio::kSoundTypeWAV, 0);
        writer.AddObject(pathID, stored);
    }
    SetManagerInContext(kAudioManager, manager);
    ASSERT_TRUE(writer.WriteToFile(folder.PathTo("clips.assets")));

    int speakerMode = audio::kSpeakerModeStereo;
    for (int32_t pathID : {1, 2})
    {
        const int id = GetPersistentManager()->PathAndLocalIDToInstanceID("clips.assets", pathID);
        AudioClip* clip = static_cast<AudioClip*>(LoadObjectByInstanceID(id));
        ASSERT_NE(clip, nullptr);
        EXPECT_TRUE(clip->GetAudioData().empty()) << "the sample holds the bytes";
        EXPECT_EQ(clip->GetLoadType(), loadTypes[pathID - 1]);

        manager->SetSpeakerMode(++speakerMode);
        manager->PostLoad(0);
        ASSERT_NE(manager->GetSystem(), nullptr);
        ASSERT_NE(clip->GetSound(), nullptr) << pathID;
        EXPECT_EQ(clip->GetFrequency(), 44100);

        AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
        source.SetClip(clip);
        source.Play(0.0);
        Frame();
        const std::vector<float> out = Mix(16);
        EXPECT_FLOAT_EQ(out[0], 0.5f) << pathID;
        EXPECT_FLOAT_EQ(out[15 * 2], 0.5f) << pathID;
        source.Stop(true);
    }
    EXPECT_TRUE(reports.Reports().empty());
}
} // namespace
