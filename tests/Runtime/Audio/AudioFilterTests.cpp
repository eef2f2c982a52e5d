#include "Runtime/Audio/AudioLowPassFilter.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class AudioFilterTest : public AudioTest
{
protected:
    // A 2D clip whose samples alternate between +0.2 and -0.2: a tone at the Nyquist rate, which a
    // low-pass at a low cutoff removes.
    AudioClip& NyquistClip()
    {
        std::vector<float> samples(44100);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i % 2) == 0 ? 0.2f : -0.2f;
        return MakeClip(audiotest::Encode(audiotest::FileKind::kWavFloat, samples, 1, 44100));
    }
};

float Peak(const std::vector<float>& out)
{
    float peak = 0.0f;
    for (float sample : out)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

// Where a low-pass filter sits decides whether a source's sound passes through it: on the source's own
// game object it acts unless the source bypasses effects or the filter is disabled; on the listener's it
// acts unless the source bypasses the listener's effects. A filter added while the sound plays joins at
// once.
TEST_F(AudioFilterTest, LowPassActsOnTheChainsThatReachIt)
{
    struct Case
    {
        const char* name;
        bool onListener;
        bool filterEnabled;
        bool bypassEffects;
        bool bypassListenerEffects;
        bool filtered;
        bool addedWhilePlaying = false;
    };
    const Case kCases[] = {
        {"on the source", false, true, false, false, true},
        {"source bypasses effects", false, true, true, false, false},
        {"filter disabled", false, false, false, false, false},
        {"on the listener", true, true, false, false, true},
        {"source bypasses the listener's effects", true, true, false, true, false},
        {"added to the source while playing", false, true, false, false, true, true},
        {"added to the listener while playing", true, true, false, false, true, true},
    };
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.name);
        GameObject& ear = MakeGameObject("ear");
        GameObject& emitter = MakeGameObject("emitter");
        AudioSource& source = Add<AudioSource>(emitter);
        AudioLowPassFilter* filter = nullptr;
        auto addFilter = [&] {
            filter = &Add<AudioLowPassFilter>(test.onListener ? ear : emitter);
            filter->SetCutoffFrequency(200.0f);
            filter->SetEnabled(test.filterEnabled);
        };
        if (!test.addedWhilePlaying)
            addFilter();
        AudioListener& listener = Add<AudioListener>(ear);
        source.SetClip(&NyquistClip());
        source.SetBypassEffects(test.bypassEffects);
        source.SetBypassListenerEffects(test.bypassListenerEffects);
        source.Play(0.0);
        Frame();
        if (test.addedWhilePlaying)
            addFilter();
        ASSERT_NE(filter->GetExistingDSP(), nullptr);
        Mix(4096);
        const float peak = Peak(Mix(256));
        if (test.filtered)
            EXPECT_LT(peak, 0.002f);
        else
            EXPECT_NEAR(peak, 0.2f, 1e-5f);
        source.Stop(true);
        DestroySingleObject(&listener);
        DestroySingleObject(filter);
        DestroySingleObject(&source);
        DestroySingleObject(&ear);
        DestroySingleObject(&emitter);
        Mix(4096);
    }
}

// A level curve of several keys drives the cutoff from the listener's distance over the source's
// maximum distance; the single key the consistency check makes leaves the stored cutoff alone.
TEST_F(AudioFilterTest, LevelCurveDrivesTheCutoffByDistance)
{
    GameObject& ear = MakeGameObject("ear", Vector3f(250.0f, 0.0f, 0.0f));
    Add<AudioListener>(ear);
    GameObject& emitter = MakeGameObject("emitter");
    AudioSource& source = Add<AudioSource>(emitter);
    AudioLowPassFilter& filter = Add<AudioLowPassFilter>(emitter);
    source.SetMaxDistance(500.0f);
    source.SetClip(&ConstantClip(0.5f, 44100));

    filter.SetCutoffFrequency(11000.0f);
    filter.CheckConsistency();
    ASSERT_EQ(filter.GetLevelCurve().GetKeyCount(), 1);
    EXPECT_FLOAT_EQ(filter.GetLevelCurve().GetKey(0).value, 0.5f);
    source.Play(0.0);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(filter.GetCutoffFrequency(), 11000.0f);

    AnimationCurve& curve = filter.GetLevelCurve();
    curve.m_Curve.clear();
    curve.AddKey(Keyframe(0.0f, 0.0f, 1.0f, 1.0f));
    curve.AddKey(Keyframe(1.0f, 1.0f, 1.0f, 1.0f));
    curve.InvalidateCache();
    Frame();
    EXPECT_NEAR(filter.GetCutoffFrequency(), 11005.0f, 0.01f);
    float written = 0.0f;
    ASSERT_EQ(filter.GetExistingDSP()->GetParameter(0, &written), audio::StatusCode::kOk);
    EXPECT_NEAR(written, 11005.0f, 0.01f);
}

// Loaded fields out of range are repaired; a device reset releases the unit, and the source's routing
// after the restart makes a new one.
TEST_F(AudioFilterTest, ConsistencyClampsAndDeviceResetRemakesTheUnit)
{
    GameObject& emitter = MakeGameObject("emitter");
    AudioSource& source = Add<AudioSource>(emitter);
    AudioLowPassFilter& filter = Add<AudioLowPassFilter>(emitter);
    filter.SetCutoffFrequency(3.0f);
    filter.SetResonanceQ(40.0f);
    filter.CheckConsistency();
    EXPECT_FLOAT_EQ(filter.GetCutoffFrequency(), 10.0f);
    EXPECT_FLOAT_EQ(filter.GetResonanceQ(), 10.0f);
    filter.SetCutoffFrequency(50000.0f);
    filter.CheckConsistency();
    EXPECT_FLOAT_EQ(filter.GetCutoffFrequency(), 22000.0f);
    filter.SetResonanceQ(1.0f);

    ASSERT_NE(filter.GetExistingDSP(), nullptr);
    manager->SetSpeakerMode(audio::kSpeakerModeStereo + 1);
    manager->PostLoad(0);
    ASSERT_NE(manager->GetSystem(), nullptr);
    EXPECT_NE(filter.GetExistingDSP(), nullptr);
    source.SetClip(&ConstantClip(0.5f, 44100));
    source.Play(0.0);
    Frame();
    Mix(4096);
    EXPECT_NEAR(Mix(16)[0], 0.5f, 1e-3f);
}
}
