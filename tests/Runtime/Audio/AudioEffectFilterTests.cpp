/*
 * Tests of the chorus, distortion, echo, high-pass and reverb filters, at two levels. The first
 * tests work on the components: they set fields, run the consistency check or toggle the filter,
 * then read the fields back or the numbered parameters of the filter's DSP unit. The later ones
 * play clips through a source, call Frame() so that the engine's state reaches the audio system,
 * and compare the mixed samples. Mixing happens only when a test asks for it, so expected values
 * can be tied to exact frame numbers.
 */
#include "Runtime/Audio/AudioChorusFilter.h"
#include "Runtime/Audio/AudioDistortionFilter.h"
#include "Runtime/Audio/AudioEchoFilter.h"
#include "Runtime/Audio/AudioHighPassFilter.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
class AudioEffectFilterTest : public AudioTest
{
protected:
    // Reads the first count parameters of the filter's unit. A null unit fails the expectation and
    // skips the loop, so the caller gets back only the -12345 filler, which then shows up in its
    // own comparison. EXPECT is used because gtest's ASSERT macros can't return from a function
    // that has a result.
    static std::vector<float> Parameters(AudioFilter& filter, int count)
    {
        std::vector<float> values(size_t(count), -12345.0f);
        audio::DSP* unit = filter.GetExistingDSP();
        EXPECT_NE(unit, nullptr);
        for (int index = 0; unit != nullptr && index < count; ++index)
        {
            EXPECT_EQ(unit->GetParameter(index, &values[size_t(index)]), audio::StatusCode::kOk);
        }
        return values;
    }
    // The left channel of the mix.
    std::vector<float> MixLeft(uint32_t frames)
    {
        // The mix interleaves its two channels, so frame i has its left sample at index 2 * i:
        // frame 3 is read from index 6.
        const std::vector<float> stereo = Mix(frames);
        std::vector<float> left(frames);
        for (uint32_t i = 0; i < frames; ++i)
            left[i] = stereo[size_t(i) * 2];
        return left;
    }
    // Plays the given samples as a mono float clip at 44100 Hz, which lets a test place a value at
    // an exact frame.
    AudioClip& SamplesClip(const std::vector<float>& samples)
    {
        return MakeClip(audiotest::Encode(audiotest::FileKind::kWavFloat, samples, 1, 44100));
    }
};

// Enabling a freshly added filter writes its defaults into the unit's parameters by index (the echo
// leaves parameter 2 alone).
TEST_F(AudioEffectFilterTest, EnabledFiltersWriteTheirDefaults)
{
    struct Case
    {
        // Also used below to pick out the echo, so renaming that case changes what is expected of
        // it.
        const char* name;
        std::function<AudioFilter&(GameObject&)> add;
        // Ordered by the unit's parameter index; the length sets how many parameters are
        // overwritten and compared.
        std::vector<float> parameters;
    };
    const Case kCases[] = {
        {"chorus", [&](GameObject& g) -> AudioFilter& { return Add<AudioChorusFilter>(g); },
         {0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 0.8f, 0.03f}},
        {"distortion", [&](GameObject& g) -> AudioFilter& { return Add<AudioDistortionFilter>(g); }, {0.5f}},
        {"echo", [&](GameObject& g) -> AudioFilter& { return Add<AudioEchoFilter>(g); }, {500.0f, 0.5f, 0.0f, 1.0f, 1.0f}},
        {"high-pass", [&](GameObject& g) -> AudioFilter& { return Add<AudioHighPassFilter>(g); }, {5000.0f, 1.0f}},
        {"reverb", [&](GameObject& g) -> AudioFilter& { return Add<AudioReverbFilter>(g); },
         {0.0f, 0.0f, 0.0f, 1.0f, 0.5f, -10000.0f, 0.0f, 0.0f, 0.04f, 100.0f, 100.0f, 5000.0f, 0.0f, 250.0f}},
    };
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.name);
        GameObject& holder = MakeGameObject(test.name);
        AudioFilter& filter = test.add(holder);
        // Unit parameters start at the library's own defaults: overwrite them to see the component's writes.
        ASSERT_NE(filter.GetExistingDSP(), nullptr);
        // 777 is in none of the expected lists, so a parameter the component fails to write can't
        // pass by accident.
        for (size_t index = 0; index < test.parameters.size(); ++index)
            ASSERT_EQ(filter.GetExistingDSP()->SetParameter(int(index), 777.0f), audio::StatusCode::kOk);
        // The filter is already enabled after being added. Switching it off and on again makes an
        // enabling that comes after the overwrite.
        filter.SetEnabled(false);
        filter.SetEnabled(true);
        std::vector<float> expected = test.parameters;
        // The echo's parameter 2 must still hold the 777 written above. The conversion to
        // std::string compares the text; two char pointers would compare addresses.
        if (std::string(test.name) == "echo")
            expected[2] = 777.0f;
        EXPECT_EQ(Parameters(filter, int(expected.size())), expected);
        // Starts as the opposite of what is expected, so that the false has to come from
        // GetBypass.
        bool bypass = true;
        ASSERT_EQ(filter.GetExistingDSP()->GetBypass(&bypass), audio::StatusCode::kOk);
        EXPECT_FALSE(bypass);
    }
}

// Loaded values out of range are repaired by the consistency check; the echo's delay is compared as a
// signed number, so values of 2^31 and more become 10.
TEST_F(AudioEffectFilterTest, ConsistencyRepairsEachFilter)
{
    GameObject& holder = MakeGameObject("holder");
    AudioEchoFilter& echo = Add<AudioEchoFilter>(holder);
    // Pairs of stored and repaired delay. Read as signed, 4294967295 is -1 and 2147483648 is
    // -2147483648, both below the minimum of 10 just as 7 is; 6000 is cut to the maximum of 5000,
    // and 250 is in range and stays.
    const std::pair<uint32_t, uint32_t> kDelays[] = {{7, 10}, {4294967295u, 10}, {2147483648u, 10}, {6000, 5000}, {250, 250}};
    for (const auto& [stored, repaired] : kDelays)
    {
        echo.SetDelay(stored);
        echo.CheckConsistency();
        EXPECT_EQ(echo.GetDelay(), repaired) << stored;
    }
    echo.SetDecayRatio(-1.0f);
    echo.SetWetMix(3.0f);
    echo.CheckConsistency();
    EXPECT_FLOAT_EQ(echo.GetDecayRatio(), 0.0f);
    EXPECT_FLOAT_EQ(echo.GetWetMix(), 1.0f);

    AudioChorusFilter& chorus = Add<AudioChorusFilter>(holder);
    // One value below its range, one above and one negative: 0 rises to 0.1, 50 drops to 20 and -1
    // becomes 0.
    chorus.Set(AudioChorusFilter::kDelay, 0.0f);
    chorus.Set(AudioChorusFilter::kRate, 50.0f);
    chorus.Set(AudioChorusFilter::kDepth, -1.0f);
    chorus.CheckConsistency();
    EXPECT_FLOAT_EQ(chorus.Get(AudioChorusFilter::kDelay), 0.1f);
    EXPECT_FLOAT_EQ(chorus.Get(AudioChorusFilter::kRate), 20.0f);
    EXPECT_FLOAT_EQ(chorus.Get(AudioChorusFilter::kDepth), 0.0f);

    AudioHighPassFilter& highPass = Add<AudioHighPassFilter>(holder);
    // The two tens expected below are different limits: the lowest cutoff, which 3 is raised to,
    // and the highest resonance, which 11 is cut to.
    highPass.SetCutoffFrequency(3.0f);
    highPass.SetResonanceQ(11.0f);
    highPass.CheckConsistency();
    EXPECT_FLOAT_EQ(highPass.GetCutoffFrequency(), 10.0f);
    EXPECT_FLOAT_EQ(highPass.GetResonanceQ(), 10.0f);

    AudioDistortionFilter& distortion = Add<AudioDistortionFilter>(holder);
    distortion.SetDistortionLevel(2.0f);
    distortion.CheckConsistency();
    EXPECT_FLOAT_EQ(distortion.GetDistortionLevel(), 1.0f);

    AudioReverbFilter& reverb = Add<AudioReverbFilter>(holder);
    // Run on untouched fields first, to show that the default rolloff of 10 lies within the range
    // and survives the check.
    reverb.CheckConsistency();
    EXPECT_FLOAT_EQ(reverb.Get(AudioReverbFilter::kRoomRolloff), 10.0f);
    reverb.Set(AudioReverbFilter::kRoomRolloff, -3.0f);
    reverb.Set(AudioReverbFilter::kDecayTime, 90.0f);
    reverb.Set(AudioReverbFilter::kReflectionsDelay, 12.0f);  // not clamped: the unit keeps it in range
    reverb.CheckConsistency();
    EXPECT_FLOAT_EQ(reverb.Get(AudioReverbFilter::kRoomRolloff), 0.0f);
    EXPECT_FLOAT_EQ(reverb.Get(AudioReverbFilter::kDecayTime), 20.0f);
    EXPECT_FLOAT_EQ(reverb.Get(AudioReverbFilter::kReflectionsDelay), 12.0f);
}

// A preset 0 to 26 overwrites the reverb filter's twelve room fields at every update; the dry level,
// rolloff and reflections delay keep theirs. Preset 27 keeps what the user set.
TEST_F(AudioEffectFilterTest, ReverbFilterPresetOverwritesItsFields)
{
    GameObject& holder = MakeGameObject("holder");
    AudioReverbFilter& reverb = Add<AudioReverbFilter>(holder);
    reverb.Set(AudioReverbFilter::kDryLevel, -300.0f);
    reverb.Set(AudioReverbFilter::kReflectionsDelay, 0.05f);
    // No preset has been chosen yet, so the value stays in the field and reaches the unit's
    // parameter 1 at once.
    reverb.Set(AudioReverbFilter::kRoom, -500.0f);
    EXPECT_FLOAT_EQ(reverb.Get(AudioReverbFilter::kRoom), -500.0f);
    EXPECT_FLOAT_EQ(Parameters(reverb, 2)[1], -500.0f);

    reverb.SetReverbPreset(1);
    // Index 0 (-300) and index 6 (0.05) are the dry level and reflections delay set above; the
    // other twelve values come from preset 1. The rolloff's 10 is not among the fourteen, so it is
    // checked through the component below.
    EXPECT_EQ(Parameters(reverb, 14), (std::vector<float>{-300.0f, -1000.0f, -100.0f, 1.49f, 0.83f, -2602.0f, 0.05f, 200.0f,
                                                          0.011f, 100.0f, 100.0f, 5000.0f, 0.0f, 250.0f}));
    // With preset 1 still selected the setter's own update writes the preset again, so -500 is
    // gone by the time the field is read.
    reverb.Set(AudioReverbFilter::kRoom, -500.0f);
    EXPECT_FLOAT_EQ(reverb.Get(AudioReverbFilter::kRoom), -1000.0f);
    EXPECT_FLOAT_EQ(reverb.Get(AudioReverbFilter::kRoomRolloff), 10.0f);

    reverb.SetReverbPreset(27);
    reverb.Set(AudioReverbFilter::kRoom, -500.0f);
    EXPECT_FLOAT_EQ(Parameters(reverb, 2)[1], -500.0f);
}

// A disabled filter's unit exists once its source played, but stays bypassed; enabling writes the
// parameters, then clears the bypass.
TEST_F(AudioEffectFilterTest, DisabledFilterIsBypassedUntilEnabled)
{
    GameObject& emitter = MakeGameObject("emitter");
    AudioSource& source = Add<AudioSource>(emitter);
    AudioEchoFilter& echo = Add<AudioEchoFilter>(emitter);
    echo.SetEnabled(false);
    // Drops the unit the filter already has, so that the one found after Play was made while the
    // filter was disabled.
    echo.ReleaseDSP();
    // Set while there is no unit to write to: the 40 must be kept in the component until the
    // enabling below writes it to parameter 0.
    echo.SetDelay(40);
    source.SetClip(&ConstantClip(0.5f, 44100));
    source.Play(0.0);
    ASSERT_NE(echo.GetExistingDSP(), nullptr);
    bool bypass = false;
    ASSERT_EQ(echo.GetExistingDSP()->GetBypass(&bypass), audio::StatusCode::kOk);
    EXPECT_TRUE(bypass);
    Frame();
    EXPECT_NEAR(Mix(16)[0], 0.5f, 1e-6f);
    echo.SetEnabled(true);
    ASSERT_EQ(echo.GetExistingDSP()->GetBypass(&bypass), audio::StatusCode::kOk);
    EXPECT_FALSE(bypass);
    EXPECT_FLOAT_EQ(Parameters(echo, 1)[0], 40.0f);
}

// Through a source's chain: the echo repeats an impulse at its delay with its decay ratio; a distortion
// after it in component order shapes the echo's output; a high-pass on the listener removes a constant.
TEST_F(AudioEffectFilterTest, FiltersShapeTheSourcesSoundInComponentOrder)
{
    GameObject& ear = MakeGameObject("ear");
    AudioListener& listener = Add<AudioListener>(ear);
    GameObject& emitter = MakeGameObject("emitter");
    AudioSource& source = Add<AudioSource>(emitter);
    AudioEchoFilter& echo = Add<AudioEchoFilter>(emitter);
    // The delay is in milliseconds: 100 ms at 44100 Hz is 4410 frames, the spacing of the repeats
    // checked below.
    echo.SetDelay(100);
    echo.SetDecayRatio(0.5f);
    echo.SetDryMix(1.0f);
    echo.SetWetMix(1.0f);
    std::vector<float> impulse(20000, 0.0f);
    impulse[0] = 0.5f;
    source.SetClip(&SamplesClip(impulse));
    source.Play(0.0);
    Frame();
    const std::vector<float> echoed = MixLeft(20000);
    for (size_t i = 0; i < echoed.size(); ++i)
    {
        // The first repeat has the impulse's full height and each later one half of the one
        // before: 0.5 at frames 0 and 4410, 0.25 at 8820, 0.125 at 13230, 0.0625 at 17640. Frames
        // between them must be silent.
        const float expected = i == 0 ? 0.5f : (i % 4410 == 0 ? 0.5f * std::pow(0.5f, float(i / 4410 - 1)) : 0.0f);
        ASSERT_NEAR(echoed[i], expected, 1e-6f) << "frame " << i;
    }
    source.Stop(true);

    // Distortion at level 0.5 after the echo: 0.5 -> 0.75, 0.25 -> 0.5.
    AudioDistortionFilter& distortion = Add<AudioDistortionFilter>(emitter);
    distortion.SetDistortionLevel(0.5f);
    source.Play(0.0);
    Frame();
    // 8821 frames are just enough to include the second repeat at index 8820.
    const std::vector<float> shaped = MixLeft(8821);
    EXPECT_NEAR(shaped[0], 0.75f, 1e-5f);
    EXPECT_NEAR(shaped[4410], 0.75f, 1e-5f);
    // This value proves the order. With the distortion first, the impulse would become 0.75 and
    // its repeats 0.75 and 0.375, so the first two checks would pass either way and only this one
    // would differ from 0.5.
    EXPECT_NEAR(shaped[8820], 0.5f, 1e-5f);
    source.Stop(true);
    // Both of the emitter's filters are switched off so that the constant reaches the listener's
    // high-pass unshaped.
    distortion.SetEnabled(false);
    echo.SetEnabled(false);

    AudioHighPassFilter& highPass = Add<AudioHighPassFilter>(ear);
    highPass.SetCutoffFrequency(1000.0f);
    source.SetClip(&ConstantClip(0.5f, 44100));
    source.Play(0.0);
    Frame();
    const std::vector<float> filtered = MixLeft(16384);
    // The jump from silence to 0.5 is a fast change, which a high-pass lets through, so the first
    // sample is still close to full height.
    EXPECT_GT(filtered[0], 0.4f);
    // The first 8192 frames, about 186 ms, are left for the filter to settle. The clip lasts 44100
    // frames, longer than the mix, so the silence is the filter's work and not the clip's end.
    for (size_t i = 8192; i < filtered.size(); ++i)
        ASSERT_NEAR(filtered[i], 0.0f, 1e-4f) << "frame " << i;
    (void)listener;
}
}
