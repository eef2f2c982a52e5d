#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using AudioSourceTest = AudioTest;

// A play waits paused for the next audio update, which starts it; the mix then carries the clip at the
// source's volume.
TEST_F(AudioSourceTest, PlayStartsAtTheNextUpdateWithTheSourceSettings)
{
    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    source.SetClip(&ConstantClip(0.8f, 44100));
    source.SetVolume(0.5f);
    source.SetPan(-1.0f);
    source.Play(0.0);
    bool paused = false;
    ASSERT_EQ(source.GetChannel().GetPaused(&paused), audio::StatusCode::kOk);
    EXPECT_TRUE(paused);
    EXPECT_FLOAT_EQ(Mix(16)[0], 0.0f);
    Frame();
    ASSERT_EQ(source.GetChannel().GetPaused(&paused), audio::StatusCode::kOk);
    EXPECT_FALSE(paused);
    const std::vector<float> out = Mix(16);
    EXPECT_FLOAT_EQ(out[0], 0.4f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
}

// Play on a paused source resumes it where it was; Play on a playing source restarts it; one-shots
// survive both.
TEST_F(AudioSourceTest, PlayResumesAPausedSourceAndRestartsAPlayingOne)
{
    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    std::vector<float> ramp(44100);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 65536.0f;
    source.SetClip(&MakeClip(audiotest::Encode(audiotest::FileKind::kWavFloat, ramp, 1, 44100)));
    AudioClip& shot = ConstantClip(0.0f, 44100);
    source.Play(0.0);
    Frame();
    source.PlayOneShot(shot, 1.0f);
    Mix(1000);
    source.Pause();
    EXPECT_FALSE(source.IsPlaying());
    Mix(1000);
    source.Play(0.0);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_FLOAT_EQ(Mix(1)[0], ramp[1000]);
    const audio::Channel before = source.GetChannel();
    source.Play(0.0);
    Frame();
    EXPECT_NE(source.GetChannel(), before);
    EXPECT_FLOAT_EQ(Mix(1)[0], ramp[0]);
    EXPECT_EQ(source.GetOneShotCount(), 1u);
}

// Play on a source the manager paused resumes it into the manager's pause: it keeps its paused mark and
// is not playing until the manager resumes.
TEST_F(AudioSourceTest, PlayDuringTheManagersPauseLeavesTheSourcePausedUntilTheManagerResumes)
{
    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    source.SetClip(&ConstantClip(0.5f, 44100));
    source.Play(0.0);
    Frame();
    ASSERT_TRUE(source.IsPlaying());
    manager->SetPause(true);
    source.Play(0.0);
    bool paused = false;
    ASSERT_EQ(source.GetChannel().GetPaused(&paused), audio::StatusCode::kOk);
    EXPECT_TRUE(paused);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_FLOAT_EQ(Mix(4)[0], 0.0f);
    manager->SetPause(false);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_GT(Mix(4)[0], 0.0f);
}

// A source made while the audio system runs has its dry and wet groups from the start.
TEST_F(AudioSourceTest, ConstructionWithTheManagerCreatesTheGroups)
{
    AudioSource& source = *Produce<AudioSource>();
    EXPECT_NE(source.GetDryGroup(), nullptr);
    EXPECT_NE(source.GetWetGroup(), nullptr);
}

TEST_F(AudioSourceTest, SettersClampAndRefuseNonFinitePitch)
{
    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    source.SetPitch(1.5f);
    source.SetPitch(std::numeric_limits<float>::quiet_NaN());
    source.SetPitch(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(source.GetPitch(), 1.5f);
    EXPECT_TRUE(reports.HasReport("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"));
    EXPECT_TRUE(reports.HasReport("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"));
    source.SetMinDistance(10.0f);
    source.SetMaxDistance(2.0f);
    EXPECT_FLOAT_EQ(source.GetMaxDistance(), 10.0f);
    // A minimum above the maximum is stored as it is; the maximum stays.
    source.SetMinDistance(20.0f);
    EXPECT_FLOAT_EQ(source.GetMinDistance(), 20.0f);
    EXPECT_FLOAT_EQ(source.GetMaxDistance(), 10.0f);
    source.SetVolume(3.0f);
    EXPECT_FLOAT_EQ(source.GetVolume(), 1.0f);
    source.SetPriority(-4);
    EXPECT_EQ(source.GetPriority(), 0);
    source.SetDopplerLevel(9.0f);
    EXPECT_FLOAT_EQ(source.GetDopplerLevel(), 5.0f);
}

TEST_F(AudioSourceTest, DisabledSourceWarnsAndPlaysNothing)
{
    GameObject& gameObject = MakeGameObject("source");
    AudioSource& source = Add<AudioSource>(gameObject);
    AudioClip& clip = ConstantClip(0.5f, 100);
    source.SetClip(&clip);
    source.SetEnabled(false);
    source.PlayOneShot(clip, 1.0f);
    source.Play(0.0);
    EXPECT_EQ(reports.CountReports("Can not play a disabled audio source"), 2);
    EXPECT_EQ(source.GetOneShotCount(), 0u);
    EXPECT_TRUE(source.GetChannel().IsNull());
}

TEST_F(AudioSourceTest, RolloffGainByModeAndDistance)
{
    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    // The default custom curve falls linearly from 1 at 0 to 0 at the maximum distance.
    source.CheckConsistency();
    struct Case
    {
        AudioSource::RolloffMode mode;
        float rolloffScale, minimum, maximum, distance, gain;
    } cases[] = {
        {AudioSource::kRolloffLogarithmic, 1.0f, 2.0f, 10.0f, 2.0f, 1.0f},
        {AudioSource::kRolloffLogarithmic, 1.0f, 2.0f, 10.0f, 4.0f, 0.5f},
        {AudioSource::kRolloffLogarithmic, 2.0f, 2.0f, 10.0f, 6.0f, 0.2f},
        {AudioSource::kRolloffLogarithmic, 1.0f, 2.0f, 10.0f, 0.5f, 1.0f},
        {AudioSource::kRolloffLinear, 1.0f, 2.0f, 10.0f, 6.0f, 0.5f},
        {AudioSource::kRolloffLinear, 1.0f, 2.0f, 10.0f, 12.0f, 0.0f},
        {AudioSource::kRolloffLinear, 1.0f, 4.0f, 4.0f, 12.0f, 1.0f},
        {AudioSource::kRolloffCustom, 1.0f, 2.0f, 10.0f, 5.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        manager->SetRolloffScale(c.rolloffScale);
        source.SetMinDistance(c.minimum);
        source.SetMaxDistance(c.maximum);
        source.SetRolloffMode(c.mode);
        EXPECT_NEAR(source.ComputeRolloffGain(c.distance), c.gain, 1e-6f) << c.mode << " at " << c.distance;
    }
    EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(audio::Channel(), nullptr, 1.0f), 0.0f);
}

// The listener moves past a source on the x axis: the mix pans from the right to the left, with the
// logarithmic gain of the distance.
TEST_F(AudioSourceTest, MovingListenerPansAndAttenuatesA3DSource)
{
    GameObject& ear = MakeGameObject("ear");
    Add<AudioListener>(ear);
    AudioSource& source = Add<AudioSource>(MakeGameObject("source", Vector3f(3.0f, 0.0f, 0.0f)));
    AudioClip& clip = MakeClip(audiotest::Encode(audiotest::FileKind::kWavFloat, std::vector<float>(44100, 0.9f), 1, 44100),
                               AudioClip::kDecompressOnLoad, true);
    source.SetClip(&clip);
    source.Play(0.0);
    Frame();
    std::vector<float> out = Mix(8);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], 0.3f, 1e-6f);

    ear.GetTransform()->SetLocalPositionInternal(Vector3f(6.0f, 0.0f, 0.0f));
    Frame();
    out = Mix(8);
    EXPECT_NEAR(out[0], 0.3f, 1e-6f);
    EXPECT_NEAR(out[1], 0.0f, 1e-6f);
}

// A rigid body on the source's own game object gives the channel its velocity through the physics
// module; any other source moves at the distance it went since the last update.
TEST_F(AudioSourceTest, ChannelVelocityComesFromTheOwnRigidbodyElseFromTheMovement)
{
    struct CarryingPhysics : IPhysics
    {
        GameObject* carried = nullptr;
        ScriptingObjectPtr CreateScriptingCollision(Collision&) override { return nullptr; }
        Vector3f GetGravity() override { return Vector3f(0.0f, -9.81f, 0.0f); }
        void SetSkinnedClothVertexBuffers(SkinnedCloth&, const uint8_t*, const uint8_t*, const uint8_t*, int, int) override {}
        bool GetOwnRigidbodyVelocity(GameObject& gameObject, Vector3f& velocity) override
        {
            if (&gameObject != carried)
                return false;
            velocity = Vector3f(0.0f, 0.0f, 7.0f);
            return true;
        }
    } physics;
    IPhysics* const installed = GetIPhysics();
    SetIPhysics(&physics);
    GameObject& carried = MakeGameObject("carried");
    GameObject& moved = MakeGameObject("moved");
    physics.carried = &carried;
    AudioClip& clip = MakeClip(audiotest::Encode(audiotest::FileKind::kWavFloat, std::vector<float>(44100, 0.5f), 1, 44100),
                               AudioClip::kDecompressOnLoad, true);
    struct Case
    {
        GameObject* gameObject;
        Vector3f velocity;
        AudioSource* source = nullptr;
    } cases[] = {{&carried, Vector3f(0.0f, 0.0f, 7.0f)}, {&moved, Vector3f(60.0f, 0.0f, 0.0f)}};
    for (Case& c : cases)
    {
        c.source = &Add<AudioSource>(*c.gameObject);
        c.source->SetClip(&clip);
        c.source->Play(0.0);
    }
    Frame();
    for (const Case& c : cases)
        c.gameObject->GetTransform()->SetLocalPositionInternal(Vector3f(1.0f, 0.0f, 0.0f));
    Frame();
    for (const Case& c : cases)
    {
        audio::Vector3 position, velocity;
        ASSERT_EQ(c.source->GetChannel().Get3DAttributes(&position, &velocity),
                  audio::StatusCode::kOk);
        EXPECT_NEAR(velocity.x, c.velocity.x, 0.01f) << c.gameObject->GetName();
        EXPECT_NEAR(velocity.y, c.velocity.y, 0.01f) << c.gameObject->GetName();
        EXPECT_NEAR(velocity.z, c.velocity.z, 0.01f) << c.gameObject->GetName();
    }
    SetIPhysics(installed);
}

// A source's channels stop before it goes, so the mixer's rolloff callback never reads a freed source.
TEST_F(AudioSourceTest, DestroyedSourceLeavesNoChannel)
{
    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    AudioClip& clip = MakeClip(audiotest::Encode(audiotest::FileKind::kWavFloat, std::vector<float>(44100, 0.5f), 1, 44100),
                               AudioClip::kDecompressOnLoad, true);
    source.SetClip(&clip);
    source.Play(0.0);
    source.PlayOneShot(clip, 0.5f);
    Frame();
    int playing = 0;
    ASSERT_EQ(manager->GetSystem()->GetChannelsPlaying(&playing), audio::StatusCode::kOk);
    EXPECT_EQ(playing, 2);
    GameObject& gameObject = *source.GetGameObjectPtr();
    gameObject.RemoveComponentAtIndex(gameObject.GetComponentIndex(&source));
    DestroySingleObject(&source);
    ASSERT_EQ(manager->GetSystem()->GetChannelsPlaying(&playing), audio::StatusCode::kOk);
    EXPECT_EQ(playing, 0);
    Mix(64);
    Frame();
}
}

namespace
{
// The stored fields and curves come back as they were written; curve keys out of time order are dropped
// on reading, and loaded values are clamped by the consistency check.
TEST_F(AudioSourceTest, StoredSettingsAndCurvesRoundTrip)
{
    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    source.SetVolume(0.25f);
    source.SetLoop(true);
    source.SetPriority(7);
    source.SetMinDistance(3.0f);
    source.SetMaxDistance(40.0f);
    source.SetRolloffMode(AudioSource::kRolloffCustom);
    source.GetRolloffCurve().m_Curve = {Keyframe(0.0f, 1.0f), Keyframe(0.5f, 0.25f), Keyframe(1.0f, 0.0f)};
    source.GetSpreadCurve().m_Curve = {Keyframe(0.0f, 4.0f)};
    source.RolloffSettingsChanged();
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(source, bytes, 0);

    AudioSource& copy = *Produce<AudioSource>();
    ReadObjectFromMemory(copy, bytes, 0);
    copy.CheckConsistency();
    EXPECT_FLOAT_EQ(copy.GetVolume(), 0.25f);
    EXPECT_TRUE(copy.GetLoop());
    EXPECT_EQ(copy.GetPriority(), 7);
    EXPECT_FLOAT_EQ(copy.GetMaxDistance(), 40.0f);
    ASSERT_EQ(copy.GetRolloffCurve().GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(copy.GetRolloffCurve().GetKey(1).value, 0.25f);
    EXPECT_NEAR(copy.ComputeRolloffGain(20.0f), 0.25f, 1e-5f);
    // A single key's value is clamped into [0, 1].
    ASSERT_EQ(copy.GetSpreadCurve().GetKeyCount(), 1);
    EXPECT_FLOAT_EQ(copy.GetSpreadCurve().GetKey(0).value, 1.0f);
    EXPECT_EQ(copy.GetPanLevelCurve().GetKeyCount(), 1);
}
}

#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

#include <algorithm>
#include <string>

namespace
{
// Stored files carry each class's type tree: its version and the order of its fields must be those the
// files were written with, or every stored source and clip is read through the converting path.
TEST_F(AudioSourceTest, ListenerSourceAndClipTypeTreesCarryTheirClassNamesVersionsAndFieldOrder)
{
    struct Case
    {
        Object* object;
        const char* type;
        int version;
        std::vector<std::string> fields;  // from the first own field on
    };
    // The listener stores only the Behaviour fields, still under its own class name.
    const Case cases[] = {
        {&Add<AudioListener>(MakeGameObject("listener")), "AudioListener", 1, {"m_GameObject", "m_Enabled"}},
        {&Add<AudioSource>(MakeGameObject("source")), "AudioSource", 3,
         {"m_audioClip", "m_PlayOnAwake", "m_Volume", "m_Pitch", "Loop", "Mute", "Priority", "DopplerLevel",
          "MinDistance", "MaxDistance", "Pan2D", "rolloffMode", "BypassEffects", "BypassListenerEffects",
          "BypassReverbZones", "rolloffCustomCurve", "panLevelCustomCurve", "spreadCustomCurve"}},
        {Produce<AudioClip>(), "AudioClip", 4, {"m_Format", "m_Type", "m_3D", "m_UseHardware", "m_Stream", "m_AudioData"}},
    };
    for (const Case& c : cases)
    {
        TypeTree root;
        GenerateTypeTree(*c.object, root, 0);
        EXPECT_EQ(root.m_Type, c.type);
        EXPECT_EQ(root.m_Version, c.version) << root.m_Type;
        std::vector<std::string> names;
        for (const TypeTree& child : root.m_Children)
            names.push_back(child.m_Name);
        const auto first = std::find(names.begin(), names.end(), c.fields.front());
        ASSERT_NE(first, names.end()) << root.m_Type;
        EXPECT_EQ(std::vector<std::string>(first, names.end()), c.fields) << root.m_Type;
    }
}
}
