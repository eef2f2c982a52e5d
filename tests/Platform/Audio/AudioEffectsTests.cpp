#include "Platform/Audio/AudioSystem.h"
#include "tests/Platform/Audio/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr int kEffectRate = 44100;

// A system on the offline output whose test sound plays through one group carrying the unit under test.
class AudioEffectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(audio::System::Create(&m_System), audio::StatusCode::kOk);
        ASSERT_EQ(m_System->SetOutput(audio::kOutputOffline), audio::StatusCode::kOk);
        ASSERT_EQ(m_System->SetDSPBufferSize(1024, 4), audio::StatusCode::kOk);
        ASSERT_EQ(m_System->Init(32, 0), audio::StatusCode::kOk);
        ASSERT_EQ(m_System->CreateChannelGroup("fx", &m_Group), audio::StatusCode::kOk);
    }
    void TearDown() override { EXPECT_EQ(m_System->Release(), audio::StatusCode::kOk); }

    audio::DSP* AddUnit(int type)
    {
        audio::DSP* unit = nullptr;
        EXPECT_EQ(m_System->CreateDSPByType(type, &unit), audio::StatusCode::kOk);
        if (unit != nullptr)
        {
            EXPECT_EQ(m_Group->AddDSP(unit), audio::StatusCode::kOk);
        }
        return unit;
    }
    // Plays the mono samples on the group (both output channels get them) and answers the left output
    // of `frames` frames.
    std::vector<float> Play(const std::vector<float>& samples, uint32_t frames, int reverbRoom = -10000)
    {
        m_Bytes = audiotest::Encode(audiotest::FileKind::kWavFloat, samples, 1, kEffectRate);
        audio::CreateSoundInfo info;
        info.size = sizeof(info);
        info.length = uint32_t(m_Bytes.size());
        audio::Sound* sound = nullptr;
        EXPECT_EQ(m_System->CreateSound(m_Bytes.data(), audio::kModeOpenMemory, &info, &sound), audio::StatusCode::kOk);
        audio::Channel channel;
        EXPECT_EQ(m_System->PlaySound(-1, sound, true, &channel), audio::StatusCode::kOk);
        EXPECT_EQ(channel.SetChannelGroup(m_Group), audio::StatusCode::kOk);
        audio::ReverbChannelProperties send;
        send.room = reverbRoom;
        EXPECT_EQ(channel.SetReverbProperties(send), audio::StatusCode::kOk);
        EXPECT_EQ(channel.SetPaused(false), audio::StatusCode::kOk);
        std::vector<float> stereo(size_t(frames) * 2);
        EXPECT_EQ(m_System->MixOffline(stereo.data(), frames), audio::StatusCode::kOk);
        std::vector<float> left(frames);
        for (uint32_t i = 0; i < frames; ++i)
            left[i] = stereo[size_t(i) * 2];
        channel.Stop().Ignore();  // it may have ended
        return left;
    }
    static std::vector<float> Impulse(size_t length)
    {
        std::vector<float> samples(length, 0.0f);
        samples[0] = 1.0f;
        return samples;
    }
    static void SetParameters(audio::DSP* unit, std::initializer_list<std::pair<int, float>> values)
    {
        for (const auto& [index, value] : values)
            EXPECT_EQ(unit->SetParameter(index, value), audio::StatusCode::kOk);
    }

    audio::System* m_System = nullptr;
    audio::ChannelGroup* m_Group = nullptr;
    std::vector<uint8_t> m_Bytes;
};

// Root mean square of samples [from, from + count).
float Rms(const std::vector<float>& samples, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return float(std::sqrt(sum / double(count)));
}

// Every built-in type starts with its parameters' defaults; other types are refused.
TEST_F(AudioEffectTest, BuiltInUnitsStartWithTheirDefaults)
{
    struct Case
    {
        int type;
        std::vector<float> defaults;
    };
    const Case kCases[] = {
        {audio::kDSPTypeHighPass, {5000.0f, 1.0f}},
        {audio::kDSPTypeEcho, {500.0f, 0.5f, 0.0f, 1.0f, 1.0f}},
        {audio::kDSPTypeDistortion, {0.5f}},
        {audio::kDSPTypeChorus, {0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 0.8f, 0.03f}},
        {audio::kDSPTypeSFXReverb,
         {0.0f, -10000.0f, 0.0f, 1.0f, 0.5f, -10000.0f, 0.02f, 0.0f, 0.04f, 100.0f, 100.0f, 5000.0f, 0.0f, 250.0f}},
    };
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.type);
        audio::DSP* unit = nullptr;
        ASSERT_EQ(m_System->CreateDSPByType(test.type, &unit), audio::StatusCode::kOk);
        for (size_t index = 0; index < test.defaults.size(); ++index)
        {
            float value = -1.0f;
            ASSERT_EQ(unit->GetParameter(int(index), &value), audio::StatusCode::kOk);
            EXPECT_FLOAT_EQ(value, test.defaults[index]) << "parameter " << index;
        }
        EXPECT_EQ(unit->Release(), audio::StatusCode::kOk);
    }
    audio::DSP* unit = nullptr;
    for (int type : {0, 4, 7, 16, 18})
        EXPECT_EQ(m_System->CreateDSPByType(type, &unit), audio::StatusCode::kUnsupported) << type;
}

// An impulse comes back at the delay at the wet level, then every delay again times the decay ratio; the
// dry path passes at its own level. A delay out of range or NaN is taken at the range's end or the
// default, never outside the line.
TEST_F(AudioEffectTest, EchoRepeatsAtTheDelayWithTheDecayRatio)
{
    audio::DSP* echo = AddUnit(audio::kDSPTypeEcho);
    SetParameters(echo, {{0, 100.0f}, {1, 0.5f}, {3, 0.25f}, {4, 0.8f}});
    const std::vector<float> out = Play(Impulse(20000), 20000);
    for (size_t i = 0; i < out.size(); ++i)
    {
        float expected = 0.0f;
        if (i == 0)
            expected = 0.25f;
        else if (i % 4410 == 0)
            expected = 0.8f * std::pow(0.5f, float(i / 4410 - 1));
        ASSERT_NEAR(out[i], expected, 1e-6f) << "frame " << i;
    }

    struct Case
    {
        const char* name;
        float delay;
        size_t expectedAt;
    };
    const Case kCases[] = {{"below the range", 1.0f, 441}, {"NaN", std::numeric_limits<float>::quiet_NaN(), 22050},
                           {"above the range", 1e9f, 220500}};
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(echo->Release(), audio::StatusCode::kOk);
        echo = AddUnit(audio::kDSPTypeEcho);
        SetParameters(echo, {{0, test.delay}, {3, 0.0f}});
        const std::vector<float> repeated = Play(Impulse(test.expectedAt + 16), uint32_t(test.expectedAt + 16));
        for (size_t i = 0; i < repeated.size(); ++i)
            ASSERT_NEAR(repeated[i], i == test.expectedAt ? 1.0f : 0.0f, 1e-6f) << "frame " << i;
    }
}

// The high-pass removes a constant and keeps a tone at the Nyquist rate.
TEST_F(AudioEffectTest, HighPassRemovesAConstantAndKeepsTheHigh)
{
    audio::DSP* highPass = AddUnit(audio::kDSPTypeHighPass);
    SetParameters(highPass, {{0, 1000.0f}});
    std::vector<float> constant = Play(std::vector<float>(20000, 0.5f), 20000);
    EXPECT_GT(std::fabs(constant[0]), 0.4f);
    for (size_t i = 8192; i < constant.size(); ++i)
        ASSERT_NEAR(constant[i], 0.0f, 1e-4f) << "frame " << i;

    std::vector<float> tone(20000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (i % 2) == 0 ? 0.2f : -0.2f;
    const std::vector<float> high = Play(tone, 20000);
    for (size_t i = 8192; i < high.size(); ++i)
        ASSERT_NEAR(std::fabs(high[i]), 0.2f, 2e-3f) << "frame " << i;
}

// x (1 + k) / (1 + k |x|) with k = 2 level / (1 - level): level 0 passes, 0.5 gives 0.75 for 0.5, and
// level 1 (or more) clips hard.
TEST_F(AudioEffectTest, DistortionFollowsItsCurve)
{
    audio::DSP* distortion = AddUnit(audio::kDSPTypeDistortion);
    struct Case
    {
        float level, input, expected;
    };
    const Case kCases[] = {{0.0f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.75f}, {0.5f, -0.25f, -0.5f}, {1.0f, 0.5f, 1.0f},
                           {7.0f, 0.5f, 1.0f},  {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.75f}};
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.level);
        SetParameters(distortion, {{0, test.level}});
        const std::vector<float> out = Play(std::vector<float>(64, test.input), 64);
        EXPECT_NEAR(out[10], test.expected, 1e-4f);
    }
}

// With no depth a tap reads the input back by exactly the delay; the dry mix passes at its level; with
// depth the taps move around the delay.
TEST_F(AudioEffectTest, ChorusTapsReadTheInputBackByTheDelay)
{
    audio::DSP* chorus = AddUnit(audio::kDSPTypeChorus);
    SetParameters(chorus, {{0, 0.5f}, {1, 1.0f}, {2, 0.0f}, {3, 0.0f}, {4, 10.0f}, {6, 0.0f}});
    const std::vector<float> out = Play(Impulse(2000), 2000);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], i == 0 ? 0.5f : (i == 441 ? 1.0f : 0.0f), 1e-6f) << "frame " << i;

    // Depth 1 at 20 Hz: the one tap's delay sweeps 0 to 2 x 10 ms; the impulse lands inside that window.
    SetParameters(chorus, {{0, 0.0f}, {5, 20.0f}, {6, 1.0f}, {4, std::numeric_limits<float>::infinity()}});
    const std::vector<float> swept = Play(Impulse(30000), 30000);
    float energy = 0.0f;
    for (float sample : swept)
    {
        ASSERT_TRUE(std::isfinite(sample));
        energy += sample * sample;
    }
    EXPECT_GT(energy, 0.0f);
    for (size_t i = 8822; i < swept.size(); ++i)
        ASSERT_EQ(swept[i], 0.0f) << "frame " << i;
}

// The SFX reverb with its room off passes the dry path alone; with a room its tail falls about 60 dB in
// the decay time; settings out of range (a reflections delay of seconds, NaN) stay inside its memory.
TEST_F(AudioEffectTest, SfxReverbTailFallsSixtyDecibelsInTheDecayTime)
{
    audio::DSP* reverb = AddUnit(audio::kDSPTypeSFXReverb);
    SetParameters(reverb, {{0, -600.0f}});
    const std::vector<float> dry = Play(std::vector<float>(256, 0.5f), 256);
    for (float sample : dry)
        ASSERT_NEAR(sample, 0.5f * std::pow(10.0f, -0.3f), 1e-6f);

    // Wet only: the room at full level, a tail of 1 s with no HF damping.
    SetParameters(reverb, {{0, -10000.0f}, {1, 0.0f}, {3, 1.0f}, {4, 1.0f}, {5, -10000.0f}, {7, 0.0f}});
    const uint32_t length = uint32_t(1.4 * kEffectRate);
    const std::vector<float> tail = Play(Impulse(length), length);
    const size_t window = kEffectRate / 20;
    const float early = Rms(tail, kEffectRate / 10, window);
    const float late = Rms(tail, kEffectRate / 10 + kEffectRate, window);
    ASSERT_GT(early, 1e-4f);
    const float drop = 20.0f * std::log10(late / early);
    EXPECT_NEAR(drop, -60.0f, 6.0f);

    SetParameters(reverb, {{5, 0.0f}, {6, 12.0f}, {8, std::numeric_limits<float>::quiet_NaN()},
                           {3, std::numeric_limits<float>::infinity()}, {9, -5.0f}, {10, 1e9f}});
    for (float sample : Play(Impulse(20000), 20000))
        ASSERT_TRUE(std::isfinite(sample));
}

// A 3D reverb is heard through every channel's send while the listener is within its distances: fully
// inside the minimum, not at all from the maximum on. A channel sending at -10000 feeds nothing, and an
// inactive reverb adds nothing.
TEST_F(AudioEffectTest, ReverbIsWeighedByTheListenersDistance)
{
    audio::Reverb* reverb = nullptr;
    ASSERT_EQ(m_System->CreateReverb(&reverb), audio::StatusCode::kOk);
    audio::ReverbProperties room;
    room.room = 0;
    room.decayTime = 1.0f;
    room.decayHFRatio = 1.0f;
    ASSERT_EQ(reverb->SetProperties(room), audio::StatusCode::kOk);
    const audio::Vector3 origin;
    ASSERT_EQ(reverb->Set3DAttributes(&origin, 5.0f, 10.0f), audio::StatusCode::kOk);
    EXPECT_EQ(reverb->Set3DAttributes(&origin, std::numeric_limits<float>::quiet_NaN(), 1.0f),
              audio::StatusCode::kInvalidArgument);

    struct Case
    {
        const char* name;
        float listenerDistance;
        int send;
        bool active;
        bool tailHeard;
    };
    const Case kCases[] = {
        {"inside the minimum", 2.0f, 0, true, true},       {"between the distances", 7.5f, 0, true, true},
        {"beyond the maximum", 12.0f, 0, true, false},     {"channel sends nothing", 2.0f, -10000, true, false},
        {"reverb inactive", 2.0f, 0, false, false},
    };
    float insideTail = 0.0f;
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(reverb->SetActive(test.active), audio::StatusCode::kOk);
        const audio::Vector3 listener{test.listenerDistance, 0.0f, 0.0f};
        ASSERT_EQ(m_System->Set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr), audio::StatusCode::kOk);
        // A short burst, then silence in which only a tail can sound.
        const std::vector<float> out = Play(std::vector<float>(2048, 0.5f), 16384, test.send);
        const float tail = Rms(out, 4096, 8192);
        if (test.tailHeard)
            EXPECT_GT(tail, 1e-3f);
        else
            EXPECT_EQ(tail, 0.0f);
        if (test.listenerDistance == 2.0f && test.tailHeard)
            insideTail = tail;
        else if (test.tailHeard)
        {
            EXPECT_LT(tail, insideTail);
        }
        // Let the tail die out before the next case.
        ASSERT_EQ(reverb->SetActive(false), audio::StatusCode::kOk);
        std::vector<float> rest(size_t(4 * kEffectRate) * 2);
        ASSERT_EQ(m_System->MixOffline(rest.data(), 4 * kEffectRate), audio::StatusCode::kOk);
    }
    bool active = true;
    ASSERT_EQ(reverb->GetActive(&active), audio::StatusCode::kOk);
    EXPECT_FALSE(active);
    EXPECT_EQ(reverb->Release(), audio::StatusCode::kOk);
}

struct CallsFromInside
{
    audio::System* system = nullptr;
    audio::DSP* self = nullptr;
    audio::ChannelGroup* group = nullptr;
    std::vector<audio::Status> answers;
    uint64_t clock = 1;
};

audio::Status CallBackIntoTheSystem(audio::DSP*, const float* in, float* out, uint32_t frames, int channels, void* data)
{
    CallsFromInside& calls = *static_cast<CallsFromInside*>(data);
    calls.answers.push_back(calls.group->SetVolume(0.5f));
    calls.answers.push_back(calls.self->SetBypass(true));
    int playing = 0;
    calls.answers.push_back(calls.system->GetChannelsPlaying(&playing));
    calls.answers.push_back(calls.system->Close());
    calls.answers.push_back(calls.system->MixOffline(out, frames));
    calls.clock = calls.system->GetDSPClock();
    std::copy(in, in + size_t(frames) * channels, out);
    return audio::StatusCode::kOk;
}

// A callback of the mixer that calls the same system gets an error for each call instead of waiting
// for the lock it already holds; reading the clock answers the block's start.
TEST_F(AudioEffectTest, CallsFromInsideAMixerCallbackAreRefused)
{
    CallsFromInside calls;
    calls.system = m_System;
    calls.group = m_Group;
    ASSERT_EQ(m_System->CreateDSP(&CallBackIntoTheSystem, &calls, &calls.self), audio::StatusCode::kOk);
    ASSERT_EQ(m_Group->AddDSP(calls.self), audio::StatusCode::kOk);
    std::vector<float> warmUp(2048);
    ASSERT_EQ(m_System->MixOffline(warmUp.data(), 1024), audio::StatusCode::kOk);
    const std::vector<float> out = Play(std::vector<float>(1024, 0.25f), 1024);
    EXPECT_FLOAT_EQ(out[5], 0.25f);
    ASSERT_FALSE(calls.answers.empty());
    for (const audio::Status& answer : calls.answers)
        EXPECT_EQ(answer, audio::StatusCode::kInvalidOperation);
    EXPECT_EQ(calls.clock, 1024u);
    bool bypass = true;
    ASSERT_EQ(calls.self->GetBypass(&bypass), audio::StatusCode::kOk);
    EXPECT_FALSE(bypass);
}
}
