#include "Runtime/Player/Settings/PlayerSettings.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace
{
using AudioManagerTest = AudioTest;

std::string GroupName(audio::ChannelGroup* group)
{
    std::string name;
    if (group == nullptr)
        return "(none)";
    EXPECT_EQ(group->GetName(&name), audio::StatusCode::kOk);
    return name;
}

std::string ParentName(audio::ChannelGroup* group)
{
    audio::ChannelGroup* parent = nullptr;
    EXPECT_EQ(group->GetParentGroup(&parent), audio::StatusCode::kOk);
    return GroupName(parent);
}

TEST_F(AudioManagerTest, StartBuildsTheGroupTreeOnTheNoSoundOutput)
{
    ASSERT_NE(manager->GetSystem(), nullptr);
    audio::OutputType output = audio::kOutputAuto;
    EXPECT_EQ(manager->GetSystem()->GetOutput(&output), audio::StatusCode::kOk);
    EXPECT_EQ(output, audio::kOutputNoSound);
    EXPECT_EQ(ParentName(manager->GetChannelGroup(AudioManager::kGroupFXIgnoreVolume)), "master");
    EXPECT_EQ(ParentName(manager->GetChannelGroup(AudioManager::kGroupFXUseVolume)), "FX_IgnoreVol");
    EXPECT_EQ(ParentName(manager->GetChannelGroup(AudioManager::kGroupNoFXIgnoreVolume)), "master");
    EXPECT_EQ(ParentName(manager->GetChannelGroup(AudioManager::kGroupNoFXUseVolume)), "NoFX_IgnoreVol");
    EXPECT_TRUE(reports.Reports().empty());
}

// The master volume acts on the two UseVol groups only.
TEST_F(AudioManagerTest, MasterVolumeGoesToTheUseVolumeGroups)
{
    manager->SetVolume(0.25f);
    manager->PostLoad(0);
    struct Case
    {
        AudioManager::Group group;
        float volume;
    } cases[] = {{AudioManager::kGroupFXIgnoreVolume, 1.0f},
                 {AudioManager::kGroupFXUseVolume, 0.25f},
                 {AudioManager::kGroupNoFXIgnoreVolume, 1.0f},
                 {AudioManager::kGroupNoFXUseVolume, 0.25f}};
    for (const Case& c : cases)
    {
        float volume = -1.0f;
        EXPECT_EQ(manager->GetChannelGroup(c.group)->GetVolume(&volume), audio::StatusCode::kOk);
        EXPECT_FLOAT_EQ(volume, c.volume) << c.group;
    }
}

TEST_F(AudioManagerTest, FailedResultKeepsTheErrorAndReportsMessageAndText)
{
    EXPECT_TRUE(manager->CheckAudioResult(audio::StatusCode::kOk, "unused ... "));
    EXPECT_FALSE(manager->CheckAudioResult(audio::StatusCode::kInvalidHandle, "Step failed ... "));
    EXPECT_EQ(manager->GetLastError(), audio::StatusCode::kInvalidHandle);
    EXPECT_EQ(manager->GetLastErrorText(), platform::StatusCodeText(audio::StatusCode::kInvalidHandle));
    EXPECT_TRUE(reports.Contains(std::string("Step failed ... ") + platform::StatusCodeText(audio::StatusCode::kInvalidHandle)));
}

// A configured speaker mode the device cannot make falls back to stereo with the fallback report; one the
// driver's mode exceeds falls back to the driver's.
TEST_F(AudioManagerTest, SpeakerModeFallsBack)
{
    manager->SetSpeakerMode(audio::kSpeakerMode5Point1);
    manager->PostLoad(0);
    ASSERT_NE(manager->GetSystem(), nullptr);
    // The driver's mode (stereo) is below the configured one: the driver's is applied, the configured one
    // is remembered as applied once the system runs.
    EXPECT_TRUE(reports.Reports().empty());

    manager->SetSpeakerMode(audio::kSpeakerModeSRS5_1);
    manager->PostLoad(0);
    EXPECT_TRUE(reports.Contains(
        "Audio system could not set speaker mode to the one specified in the project settings. Falling back to stereo."));
}

// Pausing twice has no second effect; the time spent paused does not shorten a scheduled start.
TEST_F(AudioManagerTest, PauseKeepsScheduledStartsWhole)
{
    GameObject& gameObject = MakeGameObject("source");
    AudioSource& source = Add<AudioSource>(gameObject);
    source.SetClip(&ConstantClip(0.5f, 44100));
    Mix(1000);
    source.Play(-0.5);
    Frame();
    uint32_t high = 0, low = 0;
    ASSERT_EQ(source.GetChannel().GetDelay(audio::kDelayDSPClockStart, &high, &low), audio::StatusCode::kOk);
    EXPECT_EQ(low, 1000u + 22050u);
    EXPECT_TRUE(source.HasScheduledStart());

    manager->SetPause(true);
    manager->SetPause(true);
    Mix(500);
    EXPECT_FALSE(source.IsPlaying());
    manager->SetPause(false);
    EXPECT_EQ(manager->GetAccumulatedPauseTicks(), 500u);
    ASSERT_EQ(source.GetChannel().GetDelay(audio::kDelayDSPClockStart, &high, &low), audio::StatusCode::kOk);
    EXPECT_EQ(low, 1000u + 22050u + 500u);
    EXPECT_TRUE(source.IsPlaying());
}

// The device's audio session is set up from the player settings each time the system starts.
TEST_F(AudioManagerTest, SessionFollowsThePlayerSettings)
{
    audio::SessionDriverData session;
    session.category = 0;
    ASSERT_EQ(manager->GetSystem()->GetSessionDriverData(&session), audio::StatusCode::kOk);
    EXPECT_EQ(session.category, 1u) << "no player settings: ambient";

    auto* player = static_cast<PlayerSettings*>(Produce<PlayerSettings>());
    SetManagerInContext(kPlayerSettings, player);
    struct Case
    {
        bool recording;
        bool overrideMusic;
        uint32_t category;
        bool mixWithOthers;
    } cases[] = {{false, false, 1, true}, {false, true, 2, false}, {true, false, 4, true}, {true, true, 4, false}};
    for (const Case& c : cases)
    {
        player->prepareIOSForRecording = c.recording;
        player->overrideIPodMusic = c.overrideMusic;
        manager->ReloadSounds();
        ASSERT_NE(manager->GetSystem(), nullptr);
        session = audio::SessionDriverData();
        ASSERT_EQ(manager->GetSystem()->GetSessionDriverData(&session), audio::StatusCode::kOk);
        EXPECT_EQ(session.category, c.category) << c.recording << c.overrideMusic;
        EXPECT_EQ(session.mixWithOthers, c.mixWithOthers) << c.recording << c.overrideMusic;
        EXPECT_FALSE(session.forceSpeaker);
    }
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(AudioManagerTest, DisabledAudioPlaysNothing)
{
    manager->SetDisableAudio(true);
    GameObject& gameObject = MakeGameObject("source");
    AudioSource& source = Add<AudioSource>(gameObject);
    source.SetClip(&ConstantClip(0.5f, 100));
    source.Play(0.0);
    EXPECT_TRUE(source.GetChannel().IsNull());
}

// The manager closing first leaves sources and clips holding nothing of the library, so that they can
// go afterwards.
TEST_F(AudioManagerTest, ManagerGoingFirstLeavesSourcesAndClipsNothingToRelease)
{
    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    AudioClip& streamed = ConstantClip(0.5f, 44100, AudioClip::kCompressedInMemory);
    source.SetClip(&ConstantClip(0.5f, 44100));
    source.Play(0.0);
    source.PlayOneShot(streamed, 1.0f);
    Frame();
    SetManagerInContext(kAudioManager, nullptr);
    DestroySingleObject(manager);
    manager = nullptr;
    EXPECT_TRUE(source.GetChannel().IsNull());
    EXPECT_EQ(source.GetOneShotCount(), 0u);
    EXPECT_EQ(source.GetDryGroup(), nullptr);
    EXPECT_EQ(streamed.GetStreamInstanceCount(), 0u);
    source.Play(0.0);
    source.Stop(true);
}

TEST_F(AudioManagerTest, ModuleForwardsToTheManager)
{
    AudioModule::Register();
    ASSERT_NE(GetIAudio(), nullptr);
    GetIAudio()->SetPause(true);
    EXPECT_TRUE(manager->IsPaused());
    GetIAudio()->SetPause(false);
    EXPECT_FALSE(GetIAudio()->IsAudioFormatSupported("http://host/theme.OGG"));
    EXPECT_FALSE(GetIAudio()->IsAudioFormatSupported("http://host/theme.flac"));
    EXPECT_TRUE(GetIAudio()->IsAudioFormatSupported("http://host/theme.wav"));
    AudioModule::Unregister();
    EXPECT_EQ(GetIAudio(), nullptr);
}
}

#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// An audio manager that plays on a real output device: SDL's dummy driver, whose thread pulls the mix
// as a sound card would.
class AudioDeviceTest : public AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        // A manager of its own, made while the driver is there.
        DestroySingleObject(manager);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        manager = Produce<AudioManager>();
        SetManagerInContext(kAudioManager, manager);
        manager->PostLoad(0);
    }
    void TearDown() override
    {
        AudioTest::TearDown();
        // The audio system brings SDL's audio up once and keeps it for the process; a later test's system
        // must not find the dummy driver's device there.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

// The engine's shutdown while the mixer thread plays: clips, sources and filters go in the object
// registry's order, then the manager, whose close joins the mixer thread.
TEST_F(AudioDeviceTest, ShutdownWhileTheMixerPlays)
{
    ASSERT_NE(manager->GetSystem(), nullptr);
    audio::OutputType output{};
    ASSERT_EQ(manager->GetSystem()->GetOutput(&output), audio::StatusCode::kOk);
    if (output == audio::kOutputNoSound)
        GTEST_SKIP() << "no audio device opens here";
    for (int i = 0; i < 4; ++i)
    {
        GameObject& emitter = MakeGameObject("emitter", Vector3f(float(i), 0.0f, 0.0f));
        AudioSource& source = Add<AudioSource>(emitter);
        Add<AudioLowPassFilter>(emitter);
        source.SetClip(&ConstantClip(0.25f, 44100, i % 2 == 0 ? AudioClip::kDecompressOnLoad : AudioClip::kCompressedInMemory));
        source.SetLoop(true);
        source.Play(0.0);
    }
    Add<AudioListener>(MakeGameObject("listener"));
    Frame();
    // The mixer thread is at work: its clock moves on by itself.
    uint32_t high = 0, before = 0, after = 0;
    ASSERT_EQ(manager->GetSystem()->GetDSPClock(&high, &before), audio::StatusCode::kOk);
    for (int wait = 0; wait < 1000 && after == before; ++wait)
    {
        Thread::Sleep(0.005);
        ASSERT_EQ(manager->GetSystem()->GetDSPClock(&high, &after), audio::StatusCode::kOk);
    }
    EXPECT_NE(after, before);
    for (int classID : {int(AudioClip::kClassID), int(kClassIDObject)})
    {
        std::vector<int> instanceIDs;
        FindObjectIDsOfClass(classID, &instanceIDs, false);
        for (int instanceID : instanceIDs)
            if (Object* object = FindObjectInRegistry(instanceID); object != nullptr && object != manager)
                DestroySingleObject(object);
    }
    DestroySingleObject(manager);
    manager = nullptr;
    SetManagerInContext(kAudioManager, nullptr);
}
} // namespace
