// The sound manager on the engine's offline mixer: one-shots at the volumes of the preferences, one
// music object after two starts, and the switches by tag.

#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Game/Sound/SoundManager.h"
#include "tests/Scripts/Game/GameSceneTest.h"

#include <algorithm>
#include <cmath>

namespace
{
using FarmGame::SoundManager;
using VornaEngine::AudioClip;
using VornaEngine::AudioSource;
using VornaEngine::GameObject;
namespace Literals = FarmGame::Literals;

class SoundManagerTest : public gametest::GameSceneTest
{
protected:
    void SetUp() override
    {
        GameSceneTest::SetUp();
        Attach<VornaEngine::AudioListener>(Make("Listener"));
        holder = Make("Sound");
        // One-shots play through the audio source on the manager's own object, so the holder needs
        // one before an effect is played.
        Attach<AudioSource>(holder);
        sound = AddTo<SoundManager>(holder);
        dorvan::ClassOf<dorvan::Array<AudioClip*>>();
        sound->clips = dorvan::NewArrayOf<AudioClip*>(3);
        sound->clips->Data()[0] = Clip("tick", 0.5f);
        sound->clips->Data()[1] = Clip(Literals::kMainMusicClip, 0.25f);
        sound->clips->Data()[2] = Clip("tick", 0.8f);  // a later clip of a name replaces the earlier
        // Playing looks clips up by name in a table that this call fills from the array, so the
        // array must be complete first.
        sound->LoadClips();
        RunFrame();
    }
    void TearDown() override
    {
        // The instance pointer is static and outlives the scene; left set, it would carry this
        // test's manager into the next test.
        SoundManager::Instance = nullptr;
        GameSceneTest::TearDown();
    }

    // A frame of the scripts, then the audio update that starts what was played in it.
    void Frame()
    {
        RunFrame();
        audio->Update();
    }
    // A clip of one constant sample value makes the mixer's peak equal to that value times the
    // volume, so the tests can read volumes straight from the output.
    AudioClip* Clip(const char* name, float value)
    {
        auto* clip = dorvan::Cast<AudioClip>(ConstantClip(value, 44100));
        clip->SetName(dorvan::NewStringUtf8(name));
        return clip;
    }
    // Measuring also advances the mixer by the frames it mixes, so two calls in a row look at
    // different stretches of the sound.
    float Peak(uint32_t frames = 256)
    {
        float peak = 0.0f;
        for (float sample : Mix(frames))
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }
    static dorvan::String* Text(const char* text) { return dorvan::NewStringUtf8(text); }
    // Finding no array at all counts as zero objects, the same as an empty one.
    int Tagged(const char* tag)
    {
        dorvan::Array<GameObject*>* found = GameObject::FindGameObjectsWithTag(Text(tag));
        return found == nullptr ? 0 : int(found->Length());
    }

    GameObject* holder = nullptr;
    SoundManager* sound = nullptr;
};

TEST_F(SoundManagerTest, OneShotsPlayAtTheVolumesOfThePreferences)
{
    EXPECT_EQ(SoundManager::Instance, sound);
    sound->PlayEffect(Text("tick"));
    Frame();
    EXPECT_NEAR(Peak(), 0.8f, 1e-3f) << "no effect volume stored: 1.0";

    // Mixes past the end of the one-shot, so that the next peak holds the new effect alone and not
    // the sum of both.
    Mix(44100 * 2);
    VornaEngine::PlayerPrefs::SetFloat(Text(Literals::kEffectVolumeKey), 0.5f);
    VornaEngine::PlayerPrefs::SetFloat(Text(Literals::kMusicVolumeKey), 0.25f);
    sound->PlayEffect(Text("tick"));
    Frame();
    // The later "tick" clip of 0.8 at the stored effect volume of 0.5 gives 0.4; the earlier clip
    // of that name would give 0.25.
    EXPECT_NEAR(Peak(), 0.4f, 1e-3f);
    Mix(44100 * 2);
    sound->PlayEffectAtMusicVolume(Text("tick"));
    Frame();
    // The same clip now takes the music volume: 0.8 * 0.25 = 0.2.
    EXPECT_NEAR(Peak(), 0.2f, 1e-3f);
    Mix(44100 * 2);
    sound->PlayEffectAtVolume(Text("tick"), 0.1f);
    Frame();
    // The volume given replaces the stored one: 0.8 * 0.1 = 0.08. Multiplied by the effect volume
    // as well, it would be 0.04.
    EXPECT_NEAR(Peak(), 0.08f, 1e-3f);
}

// The game's first start hook plays the music before the field's start loads the clips: waking only makes
// the manager the instance, so that first start logs the missing clip and the field's start plays it.
TEST_F(SoundManagerTest, MusicPlayedBeforeTheClipsAreLoadedStartsWithTheFieldsStart)
{
    GameObject* late = Make("Late Sound");
    // The object stays inactive while its parts are added, so that the manager wakes at the
    // SetActive call below, with its clips already assigned. Waking then takes the instance over
    // from the fixture's manager.
    late->SetActive(false);
    Attach<AudioSource>(late);
    SoundManager* woken = AddTo<SoundManager>(late);
    woken->clips = dorvan::NewArrayOf<AudioClip*>(1);
    woken->clips->Data()[0] = Clip(Literals::kMainMusicClip, 0.5f);
    late->SetActive(true);
    ASSERT_EQ(SoundManager::Instance, woken);
    const std::string missing =
        std::string(Literals::kSoundFailurePrefix) + Literals::kMainMusicClip + Literals::kSoundFailureSuffix;
    woken->PlayMusicSafe(Text(Literals::kMainMusicClip), true, 0.5f);
    EXPECT_EQ(Logged(missing), 1);
    Frame();
    EXPECT_EQ(Peak(), 0.0f);

    woken->LoadClips();
    woken->PlayMusic(Text(Literals::kMainMusicClip), true, 0.5f);
    // Two frames are run because a start of music under the same name replaces the object left by
    // the failed start, and the replaced one goes only at the end of a frame.
    Frame();
    Frame();
    // The clip's 0.5 at volume 0.5. The count of missing clips below stays at 1, so the second
    // start found its clip.
    EXPECT_NEAR(Peak(), 0.25f, 1e-3f);
    EXPECT_EQ(Logged(missing), 1);
}

TEST_F(SoundManagerTest, MissingNamesAreLoggedOnlyWhileSoundIsOn)
{
    sound->PlayEffect(Text("moo"));
    EXPECT_EQ(Logged(std::string(Literals::kSoundFailurePrefix) + "moo" + Literals::kSoundFailureSuffix), 1);
    sound->SoundOff();
    sound->PlayEffect(Text("moo"));
    // The log count covers the whole test, so a second failure would make it 2.
    EXPECT_EQ(Logged(Literals::kSoundFailurePrefix), 1) << "nothing plays and nothing is logged";
    Frame();
    EXPECT_EQ(Peak(), 0.0f);
    // The default of 7 tells a stored 0 from a key that was never written.
    EXPECT_EQ(VornaEngine::PlayerPrefs::GetInt(Text(Literals::kSoundSwitchKey), 7), 0);

    // A loop of a missing clip stays as an object without a clip.
    sound->SoundOn();
    sound->PlayLoop(Text("moo"), true, 1.0f);
    EXPECT_EQ(Logged(Literals::kSoundFailurePrefix), 2);
    EXPECT_TRUE(VornaEngine::Object::IsAlive(GameObject::Find(SoundManager::LoopObjectName(Text("moo")))));
}

TEST_F(SoundManagerTest, StartingTheSameMusicTwiceLeavesOneMusicObject)
{
    sound->PlayMusic(Text(Literals::kMainMusicClip), true, 1.0f);
    Frame();
    sound->PlayMusic(Text(Literals::kMainMusicClip), true, 0.5f);
    // Replaced music is destroyed with the engine's usual delay, so both objects carry the tag
    // until the frame ends. Code that counts or finds music by tag within that frame can meet the
    // old one.
    EXPECT_EQ(Tagged(Literals::kMusicTag), 2) << "the first goes at the end of the frame";
    Frame();
    EXPECT_EQ(Tagged(Literals::kMusicTag), 1);
    // Discards the first stretch of output after the change, so that the peak below measures the
    // new music alone.
    Mix(512);
    // The clip's 0.25 at volume 0.5; the first start at volume 1.0 would give 0.25.
    EXPECT_NEAR(Peak(), 0.125f, 1e-3f) << "the second plays, at its volume";
    sound->StopMusic(Text(Literals::kMainMusicClip));
    EXPECT_EQ(Tagged(Literals::kMusicTag), 0) << "stopped music goes at once";
    // Stopping a name that has no object must pass without an exception; there is nothing else to
    // check here.
    sound->StopMusic(Text("nothing"));
}

TEST_F(SoundManagerTest, SwitchesActOnTheirOwnTagOnly)
{
    // The switch goes off before the music exists, so the object made next has to take its state
    // from the stored switch and not from the call itself.
    sound->MusicOff();
    sound->PlayMusic(Text(Literals::kMainMusicClip), true, 1.0f);
    sound->PlayLoop(Text("tick"), true, 1.0f);
    Frame();
    EXPECT_EQ(Tagged(Literals::kMusicTag), 1) << "music made while off exists silently";
    EXPECT_EQ(Tagged(Literals::kLoopTag), 1);
    EXPECT_NEAR(Peak(), 0.8f, 1e-3f) << "the loop alone";

    // The loop is already playing here, so the switch must silence existing objects as well as
    // hold back new effects.
    sound->SoundOff();
    Frame();
    Mix(512);
    EXPECT_EQ(Peak(), 0.0f);
    sound->PlayEffect(Text("tick"));
    sound->MusicOn();
    Frame();
    Mix(512);
    EXPECT_NEAR(Peak(), 0.25f, 1e-3f) << "music on: the music starts; sound off: no effect, no loop";
    EXPECT_EQ(VornaEngine::PlayerPrefs::GetInt(Text(Literals::kMusicSwitchKey), 7), 1);

    sound->MusicOff();
    sound->SoundOn();
    Frame();
    Mix(512);
    EXPECT_NEAR(Peak(), 0.8f, 1e-3f) << "the loop again, without the music";
    // The tag is counted only after a frame, which leaves room for a loop object that is destroyed
    // at the frame's end.
    sound->StopLoop(Text("tick"));
    Frame();
    EXPECT_EQ(Tagged(Literals::kLoopTag), 0);
}

TEST_F(SoundManagerTest, TheSafeFormsLogWhatTheyCatch)
{
    // Without an audio source on the manager's object a one-shot fails with a null reference.
    auto* bare = AddTo<SoundManager>(Make("Bare"));
    // Borrowing the filled table lets the lookup of "tick" succeed, so the failure comes from the
    // missing audio source and not from a missing clip.
    bare->clipTable = sound->clipTable;
    bare->PlayEffectSafe(Text("tick"));
    EXPECT_EQ(Logged(std::string(Literals::kSoundSafeFailurePrefix) + "tick" + Literals::kSoundSafeFailureSeparator), 1);
    sound->PlayMusicSafe(Text(Literals::kMainMusicClip), true, 1.0f);
    // The count is still the one from the bare manager: a safe call that succeeds adds no line.
    EXPECT_EQ(Logged(Literals::kSoundSafeFailurePrefix), 1);
    EXPECT_EQ(Tagged(Literals::kMusicTag), 1);
}
}  // namespace
