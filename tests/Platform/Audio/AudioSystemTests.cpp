/*
 * Renders sounds through the audio system into memory and compares the samples with values worked
 * out by hand. The fixture opens a system on the offline output for each of its tests, so the
 * mixer clock stands still between calls to Mix and a test can change channels, groups or the
 * listener at an exact frame. Sounds are encoded to file bytes in memory, opened with CreateSound,
 * often started paused so they can be set up first, then mixed and read back as interleaved left
 * and right samples. The device test opens its own system instead, and the callback test feeds a
 * sound through four functions that share one CallbackBytes object.
 */
#include "Platform/Audio/AudioSystem.h"
#include "tests/Platform/Audio/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>

using namespace audio;
using audiotest::Encode;
using audiotest::FileKind;

namespace
{
// Generated sounds use this rate unless a test says otherwise. The fixture sets no output rate, so
// the frame counts below rest on the system's default being the same: one sound frame per output
// frame until a test changes the frequency.
constexpr int kRate = 44100;

// A system on the offline output, mixed block by block by the test.
class AudioSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(System::Create(&m_System), StatusCode::kOk);
        ASSERT_EQ(m_System->SetOutput(kOutputOffline), StatusCode::kOk);
        // Blocks are 256 frames, so mixes of 300, 800 or 1000 frames also check that nothing jumps
        // where one block meets the next.
        ASSERT_EQ(m_System->SetDSPBufferSize(256, 4), StatusCode::kOk);
        ASSERT_EQ(m_System->Init(32, 0), StatusCode::kOk);
    }
    void TearDown() override { EXPECT_EQ(m_System->Release(), StatusCode::kOk); }

    // frames of a constant value, as a float WAV file (decodes exactly).
    Sound* ConstantSound(float value, int frames, uint32_t mode, int channels = 1)
    {
        // The encoded file is kept in the member so the memory handed to CreateSound outlives this
        // call. The next call replaces it, so a test that needs two such sounds at once has to
        // keep their bytes elsewhere.
        m_Bytes = Encode(FileKind::kWavFloat, std::vector<float>(size_t(frames) * channels, value), channels, kRate);
        CreateSoundInfo info;
        info.size = sizeof(info);
        info.length = uint32_t(m_Bytes.size());
        Sound* sound = nullptr;
        EXPECT_EQ(m_System->CreateSound(m_Bytes.data(), mode | kModeOpenMemory, &info, &sound), StatusCode::kOk);
        return sound;
    }
    // Advances the mixer clock by the given frames. The left sample of frame f is at f * 2 and the
    // right one at f * 2 + 1.
    std::vector<float> Mix(uint32_t frames)
    {
        // The fill is a value no test expects, so a sample the mixer leaves unwritten fails a
        // comparison instead of passing as silence.
        std::vector<float> out(size_t(frames) * 2, -99.0f);
        EXPECT_EQ(m_System->MixOffline(out.data(), frames), StatusCode::kOk);
        return out;
    }

    System* m_System = nullptr;
    std::vector<uint8_t> m_Bytes;
};

// Volume, pan and group volumes multiply into the two output channels: pan -1..1 keeps the near side at
// full level and scales the far side by 1 - |pan|.
TEST_F(AudioSystemTest, GainPanAndGroupVolumesGiveExactOutput)
{
    Sound* sound = ConstantSound(0.5f, 4096, 0);
    ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->CreateChannelGroup("g", &group), StatusCode::kOk);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(m_System->GetMasterChannelGroup(&master), StatusCode::kOk);
    ASSERT_EQ(group->SetVolume(0.5f), StatusCode::kOk);
    ASSERT_EQ(master->SetVolume(0.8f), StatusCode::kOk);

    // The second case in numbers: the 0.5 sound at channel volume 0.5 gives 0.25, the group's 0.5
    // and the master's 0.8 bring the left to 0.1, and pan -0.5 halves the right to 0.05.
    struct Case
    {
        float volume, pan, left, right;
    } cases[] = {
        {1.0f, 0.0f, 0.5f * 0.5f * 0.8f, 0.5f * 0.5f * 0.8f},
        {0.5f, -0.5f, 0.25f * 0.5f * 0.8f, 0.125f * 0.5f * 0.8f},
        {1.0f, 1.0f, 0.0f, 0.5f * 0.5f * 0.8f},
    };
    for (const Case& c : cases)
    {
        Channel channel;
        // Started paused so that group, volume and pan are all in place before the first frame is
        // mixed; the loop below checks from frame 0 on, so a late setting or a ramp towards it
        // would fail.
        ASSERT_EQ(m_System->PlaySound(-1, sound, true, &channel), StatusCode::kOk);
        ASSERT_EQ(channel.SetChannelGroup(group), StatusCode::kOk);
        ASSERT_EQ(channel.SetVolume(c.volume), StatusCode::kOk);
        ASSERT_EQ(channel.SetPan(c.pan), StatusCode::kOk);
        ASSERT_EQ(channel.SetPaused(false), StatusCode::kOk);
        const std::vector<float> out = Mix(300);
        for (int frame = 0; frame < 300; ++frame)
        {
            ASSERT_FLOAT_EQ(out[frame * 2], c.left) << "pan " << c.pan << " frame " << frame;
            ASSERT_FLOAT_EQ(out[frame * 2 + 1], c.right) << "pan " << c.pan << " frame " << frame;
        }
        // The sound is far longer than 300 frames, so without this stop the channel would go on
        // sounding and add to the next case's output.
        ASSERT_EQ(channel.Stop(), StatusCode::kOk);
    }
}

// A channel that ended answers "invalid handle" to every call, also once its slot plays another sound.
TEST_F(AudioSystemTest, FinishedChannelHandleStaysInvalidAfterSlotReuse)
{
    Sound* sound = ConstantSound(0.25f, 100, 0);
    Channel first;
    ASSERT_EQ(m_System->PlaySound(-1, sound, false, &first), StatusCode::kOk);
    // The sound has 100 frames and the mix 256, so the channel ends inside this call: frame 99 is
    // its last sample and frame 100 is already silent.
    const std::vector<float> out = Mix(256);
    EXPECT_FLOAT_EQ(out[99 * 2], 0.25f);
    EXPECT_FLOAT_EQ(out[100 * 2], 0.0f);
    bool playing = false;
    // The end is reported by the result, not by the flag: a finished channel does not answer ok
    // with playing false.
    EXPECT_EQ(first.IsPlaying(&playing), StatusCode::kInvalidHandle);
    Channel second;
    ASSERT_EQ(m_System->PlaySound(-1, sound, false, &second), StatusCode::kOk);
    // Even if the second sound took over the first one's slot, the two handles must differ, or the
    // old handle would control the new sound.
    EXPECT_NE(first, second);
    bool paused = true;
    EXPECT_EQ(first.GetPaused(&paused), StatusCode::kInvalidHandle);
    EXPECT_EQ(second.GetPaused(&paused), StatusCode::kOk);
    EXPECT_FALSE(paused);
}

// Scheduled starts and ends on the mixer clock are sample-accurate, across block boundaries.
TEST_F(AudioSystemTest, ScheduledStartAndEndAreSampleAccurate)
{
    // Looping keeps the sound from running out, so the silence at the end can come only from the
    // scheduled stop.
    Sound* sound = ConstantSound(0.5f, 10000, kModeLoopNormal);
    // Moves the clock to 100 first, so that clock values and indexes into the later output differ
    // and a delay counted from the start of the mix would be caught.
    Mix(100);
    ASSERT_EQ(m_System->GetDSPClock(), 100u);
    Channel channel;
    ASSERT_EQ(m_System->PlaySound(-1, sound, false, &channel), StatusCode::kOk);
    // The clock value is passed as a high and a low 32-bit half. The channel is already unpaused
    // here, which does no harm because no frame is mixed before both delays are set.
    ASSERT_EQ(channel.SetDelay(kDelayDSPClockStart, 0, 400), StatusCode::kOk);
    ASSERT_EQ(channel.SetDelay(kDelayDSPClockEnd, 0, 700), StatusCode::kOk);
    uint32_t high = 1, low = 0;
    ASSERT_EQ(channel.GetDelay(kDelayDSPClockStart, &high, &low), StatusCode::kOk);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 400u);
    const std::vector<float> out = Mix(800);
    for (int frame = 0; frame < 800; ++frame)
    {
        // The first sounding frame is 300 (clock 400) and the last is 599 (clock 699): the start
        // is included and the end is not.
        const uint64_t clock = 100 + frame;
        const float expected = clock >= 400 && clock < 700 ? 0.5f : 0.0f;
        ASSERT_FLOAT_EQ(out[frame * 2], expected) << "clock " << clock;
    }
    bool playing = false;
    // Reaching the end clock finishes the channel for good rather than muting it, so its handle is
    // invalid although the sound loops.
    EXPECT_EQ(channel.IsPlaying(&playing), StatusCode::kInvalidHandle);
}

// A looping sample wraps to its start; pitch (frequency) steps through it at the ratio to the output.
TEST_F(AudioSystemTest, LoopingSampleWrapsAndFrequencySetsTheStep)
{
    // Eight different values, so each output sample tells which frame of the sound was read.
    std::vector<float> ramp(8);
    for (int i = 0; i < 8; ++i)
        ramp[i] = float(i) / 8.0f;
    m_Bytes = Encode(FileKind::kWavFloat, ramp, 1, kRate);
    CreateSoundInfo info;
    info.size = sizeof(info);
    info.length = uint32_t(m_Bytes.size());
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->CreateSound(m_Bytes.data(), kModeOpenMemory | kModeLoopNormal, &info, &sound), StatusCode::kOk);
    Channel channel;
    ASSERT_EQ(m_System->PlaySound(-1, sound, true, &channel), StatusCode::kOk);
    // Twice the output rate makes a step of two: output frames 0 to 3 read sound frames 0, 2, 4
    // and 6, and output frame 4 would read 8, which wraps to 0.
    ASSERT_EQ(channel.SetFrequency(2.0f * kRate), StatusCode::kOk);
    ASSERT_EQ(channel.SetPaused(false), StatusCode::kOk);
    std::vector<float> out = Mix(12);
    for (int frame = 0; frame < 12; ++frame)
        EXPECT_FLOAT_EQ(out[frame * 2], ramp[(frame * 2) % 8]) << frame;

    // A step is at most 16 frames of the sound per output frame, whatever the frequency.
    ASSERT_EQ(channel.SetPosition(0, kTimeUnitPCM), StatusCode::kOk);
    // Without the limit the step would be 1e9 / 44100, about 22676 frames. With it, output frame 1
    // reads sound frame 16, and three frames move the position by 48; both wrap to 0 in a sound of
    // 8 frames.
    ASSERT_EQ(channel.SetFrequency(1e9f), StatusCode::kOk);
    out = Mix(3);
    EXPECT_FLOAT_EQ(out[2], ramp[16 % 8]);
    uint32_t position = 99;
    ASSERT_EQ(channel.GetPosition(&position, kTimeUnitPCM), StatusCode::kOk);
    EXPECT_EQ(position, 48u % 8u);
}

// 3D channels take their distance gain from the rolloff callback (with the channel's user data) and
// their pan from the direction to the listener.
float gLastDistance = -1.0f;
// The rolloff callback is a plain function without access to the fixture, so it leaves its last
// arguments in these globals for the test to read.
void* gLastUserData = nullptr;
float HalfGainRolloff(Channel, void* userData, float distance)
{
    gLastDistance = distance;
    gLastUserData = userData;
    return 0.5f;
}

TEST_F(AudioSystemTest, RolloffCallbackAndListenerPositionShapeA3DChannel)
{
    ASSERT_EQ(m_System->Set3DRolloffCallback(&HalfGainRolloff), StatusCode::kOk);
    Sound* sound = ConstantSound(0.8f, 4096, kMode3D | kMode3DCustomRolloff);
    Channel channel;
    ASSERT_EQ(m_System->PlaySound(-1, sound, true, &channel), StatusCode::kOk);
    int owner = 0;
    ASSERT_EQ(channel.SetUserData(&owner), StatusCode::kOk);
    const Vector3 right{3.0f, 0.0f, 0.0f};
    ASSERT_EQ(channel.Set3DAttributes(&right, nullptr), StatusCode::kOk);
    // With forward along +z and up along +y, +x is the listener's right. The source at x = 3 is
    // therefore panned fully right: 0.8 times the callback's 0.5 gives 0.4 there and 0 on the
    // left.
    const Vector3 listener{0.0f, 0.0f, 0.0f}, forward{0.0f, 0.0f, 1.0f}, up{0.0f, 1.0f, 0.0f};
    ASSERT_EQ(m_System->Set3DListenerAttributes(0, &listener, nullptr, &forward, &up), StatusCode::kOk);
    ASSERT_EQ(channel.SetPaused(false), StatusCode::kOk);
    std::vector<float> out = Mix(64);
    EXPECT_FLOAT_EQ(gLastDistance, 3.0f);
    EXPECT_EQ(gLastUserData, &owner);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.4f);

    // Pan level 0 gives the plain 2D channel: no distance gain, centre pan.
    ASSERT_EQ(channel.Set3DPanLevel(0.0f), StatusCode::kOk);
    out = Mix(64);
    EXPECT_FLOAT_EQ(out[0], 0.8f);
    EXPECT_FLOAT_EQ(out[1], 0.8f);

    // The listener turned around: the source is on its left.
    ASSERT_EQ(channel.Set3DPanLevel(1.0f), StatusCode::kOk);
    const Vector3 backward{0.0f, 0.0f, -1.0f};
    // Only the direction changes, so the distance gain stays as it was and the 0.4 moves to the
    // other side.
    ASSERT_EQ(m_System->Set3DListenerAttributes(0, &listener, nullptr, &backward, &up), StatusCode::kOk);
    out = Mix(64);
    EXPECT_FLOAT_EQ(out[0], 0.4f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);

    // After Stop returns the callback never sees the channel again.
    ASSERT_EQ(channel.Stop(), StatusCode::kOk);
    // No distance is negative, so this value survives the mix only if the callback is not called.
    gLastDistance = -1.0f;
    Mix(64);
    EXPECT_FLOAT_EQ(gLastDistance, -1.0f);
}

TEST_F(AudioSystemTest, BuiltInRolloffIsInverseDistanceFromTheMinimum)
{
    Sound* sound = ConstantSound(1.0f, 4096, kMode3D);
    Channel channel;
    ASSERT_EQ(m_System->PlaySound(-1, sound, true, &channel), StatusCode::kOk);
    // Straight ahead of the listener, so both sides get the same level. At distance 4 with a
    // minimum of 2 the gain is 2 / 4 = 0.5.
    const Vector3 ahead{0.0f, 0.0f, 4.0f};
    ASSERT_EQ(channel.Set3DAttributes(&ahead, nullptr), StatusCode::kOk);
    ASSERT_EQ(channel.Set3DMinMaxDistance(2.0f, 100.0f), StatusCode::kOk);
    ASSERT_EQ(channel.SetPaused(false), StatusCode::kOk);
    const std::vector<float> out = Mix(16);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
}

// Group DSP units process the group's mix in order; a bypassed unit is skipped.
Status ScaleByThree(DSP*, const float* in, float* out, uint32_t frames, int channels, void*)
{
    // The frame count is per channel while the buffers are interleaved, so the loop runs over
    // frames times channels; with two channels, frames alone would cover just half the block.
    for (uint32_t i = 0; i < frames * uint32_t(channels); ++i)
        out[i] = in[i] * 3.0f;
    return StatusCode::kOk;
}

TEST_F(AudioSystemTest, GroupDSPChainProcessesTheGroupMix)
{
    Sound* sound = ConstantSound(0.1f, 4096, 0);
    ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->CreateChannelGroup("fx", &group), StatusCode::kOk);
    DSP* dsp = nullptr;
    ASSERT_EQ(m_System->CreateDSP(&ScaleByThree, nullptr, &dsp), StatusCode::kOk);
    ASSERT_EQ(group->AddDSP(dsp), StatusCode::kOk);
    Channel channel;
    ASSERT_EQ(m_System->PlaySound(-1, sound, true, &channel), StatusCode::kOk);
    ASSERT_EQ(channel.SetChannelGroup(group), StatusCode::kOk);
    ASSERT_EQ(channel.SetPaused(false), StatusCode::kOk);
    EXPECT_NEAR(Mix(8)[0], 0.3f, 1e-6f);
    ASSERT_EQ(dsp->SetBypass(true), StatusCode::kOk);
    EXPECT_NEAR(Mix(8)[0], 0.1f, 1e-6f);
    // Bypass is turned off again before the unit is removed, so the unscaled output that follows
    // proves the removal and not a bypass still in force.
    ASSERT_EQ(dsp->SetBypass(false), StatusCode::kOk);
    ASSERT_EQ(dsp->Remove(), StatusCode::kOk);
    EXPECT_NEAR(Mix(8)[0], 0.1f, 1e-6f);
    EXPECT_EQ(dsp->Release(), StatusCode::kOk);
}

// The built-in low-pass unit passes a constant at unit gain and removes a tone at the Nyquist rate; its
// parameters are checked by index, and a type that is not built in is refused.
TEST_F(AudioSystemTest, BuiltInLowPassKeepsTheLowAndRemovesTheHigh)
{
    DSP* lowPass = nullptr;
    EXPECT_EQ(m_System->CreateDSPByType(99, &lowPass), StatusCode::kUnsupported);
    ASSERT_EQ(m_System->CreateDSPByType(kDSPTypeLowPass, &lowPass), StatusCode::kOk);
    float value = 0.0f;
    ASSERT_EQ(lowPass->GetParameter(0, &value), StatusCode::kOk);
    EXPECT_FLOAT_EQ(value, 5000.0f);
    // Valid indexes run from 0 to kDSPParameterCount - 1, so the count itself is the first one
    // refused.
    EXPECT_EQ(lowPass->SetParameter(kDSPParameterCount, 1.0f), StatusCode::kInvalidArgument);
    EXPECT_EQ(lowPass->SetParameter(-1, 1.0f), StatusCode::kInvalidArgument);
    ASSERT_EQ(lowPass->SetParameter(0, 200.0f), StatusCode::kOk);
    ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->CreateChannelGroup("fx", &group), StatusCode::kOk);
    ASSERT_EQ(group->AddDSP(lowPass), StatusCode::kOk);

    struct Case
    {
        const char* name;
        float even, odd;  // the sound's samples alternate between the two
        float expected;   // the settled output
    };
    // Samples that change sign on each frame form a tone at half the sample rate, the highest a
    // sampled signal can hold; their average is 0, which is what the low-pass should leave.
    const Case kCases[] = {{"constant", 0.1f, 0.1f, 0.1f}, {"Nyquist tone", 0.1f, -0.1f, 0.0f}};
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.name);
        std::vector<float> samples(8192);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i % 2) == 0 ? test.even : test.odd;
        m_Bytes = Encode(FileKind::kWavFloat, samples, 1, kRate);
        CreateSoundInfo info;
        info.size = sizeof(info);
        info.length = uint32_t(m_Bytes.size());
        Sound* sound = nullptr;
        ASSERT_EQ(m_System->CreateSound(m_Bytes.data(), kModeOpenMemory, &info, &sound), StatusCode::kOk);
        Channel channel;
        ASSERT_EQ(m_System->PlaySound(-1, sound, true, &channel), StatusCode::kOk);
        ASSERT_EQ(channel.SetChannelGroup(group), StatusCode::kOk);
        ASSERT_EQ(channel.SetPaused(false), StatusCode::kOk);
        // Mixed and thrown away so the filter's start-up response has died down. The 4096 frames
        // and the 64 compared next stay within the sound's 8192, so its end does not disturb the
        // result.
        Mix(4096);
        const std::vector<float> out = Mix(64);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], test.expected, 2e-4f) << "sample " << i;
        EXPECT_EQ(channel.Stop(), StatusCode::kOk);
        EXPECT_EQ(sound->Release(), StatusCode::kOk);
        // The unit stays on the group for both cases and carries its filter state along, so
        // silence is run through it before the next sound starts.
        Mix(4096);
    }
    EXPECT_EQ(lowPass->Release(), StatusCode::kOk);
}

TEST_F(AudioSystemTest, GroupTreeRefusesCycles)
{
    ChannelGroup *a = nullptr, *b = nullptr;
    ASSERT_EQ(m_System->CreateChannelGroup("a", &a), StatusCode::kOk);
    ASSERT_EQ(m_System->CreateChannelGroup("b", &b), StatusCode::kOk);
    ASSERT_EQ(a->AddGroup(b), StatusCode::kOk);
    // b is already inside a, so this would close a loop. The refused call must also leave the tree
    // as it was, which the parent check confirms.
    EXPECT_EQ(b->AddGroup(a), StatusCode::kInvalidArgument);
    ChannelGroup* parent = nullptr;
    ASSERT_EQ(b->GetParentGroup(&parent), StatusCode::kOk);
    EXPECT_EQ(parent, a);
    EXPECT_EQ(a->Release(), StatusCode::kOk);
    // Releasing the parent does not release its child: b can still be used and is left without a
    // parent.
    ASSERT_EQ(b->GetParentGroup(&parent), StatusCode::kOk);
    EXPECT_EQ(parent, nullptr);
}

// Each decoder, as a decompressed sample and as a stream, against the file's own samples.
TEST_F(AudioSystemTest, DecodersReadGeneratedFilesAsSamplesAndStreams)
{
    struct Case
    {
        FileKind kind;
        SoundType type;
        float tolerance;
    } cases[] = {
        {FileKind::kWav16, kSoundTypeWAV, 1e-4f},
        {FileKind::kOggVorbis, kSoundTypeOggVorbis, 0.05f},
        {FileKind::kMp3, kSoundTypeMPEG, 0.08f},
    };
    const int frames = 22050;
    const std::vector<float> source = audiotest::Sine(frames, 2, kRate, 441.0f, 0.5f);
    for (const Case& c : cases)
    {
        // Declared outside the mode loop so the bytes outlive both the sample and the stream
        // opened on them.
        const std::vector<uint8_t> bytes = Encode(c.kind, source, 2, kRate);
        ASSERT_FALSE(bytes.empty()) << int(c.kind);
        for (uint32_t createMode : {0u, uint32_t(kModeCreateStream)})
        {
            CreateSoundInfo info;
            info.size = sizeof(info);
            info.length = uint32_t(bytes.size());
            Sound* sound = nullptr;
            ASSERT_EQ(m_System->CreateSound(bytes.data(), kModeOpenMemory | createMode, &info, &sound), StatusCode::kOk);
            SoundType type = kSoundTypeUnknown;
            int channels = 0;
            ASSERT_EQ(sound->GetFormat(&type, nullptr, &channels, nullptr), StatusCode::kOk);
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(channels, 2);
            float frequency = 0.0f;
            ASSERT_EQ(sound->GetDefaults(&frequency), StatusCode::kOk);
            EXPECT_FLOAT_EQ(frequency, float(kRate));
            uint32_t length = 0;
            ASSERT_EQ(sound->GetLength(&length, kTimeUnitPCM), StatusCode::kOk);
            // Lossy formats work in whole blocks and may add padding, so the length is compared
            // with a margin instead of exactly.
            EXPECT_NEAR(double(length), double(frames), 2000.0);

            Channel channel;
            ASSERT_EQ(m_System->PlaySound(-1, sound, false, &channel), StatusCode::kOk);
            const std::vector<float> out = Mix(frames);
            // Lossy coders may delay the signal: compare at the best lag within 2048 frames.
            double best = 1e9;
            // Ends at the first lag that is good enough. The furthest frame read is 16381 + 2047 =
            // 18428, which stays inside the 22050 mixed.
            for (int lag = 0; lag < 2048 && best > c.tolerance; ++lag)
            {
                double worst = 0.0;
                // Skips the start, where a coder is still settling. The tone repeats every 44100 /
                // 441 = 100 frames, and since 7 shares no factor with 100, this stride still
                // visits each phase of it.
                for (int frame = 4096; frame < 16384; frame += 7)
                    worst = std::max(worst, double(std::fabs(out[size_t(frame + lag) * 2] - source[size_t(frame) * 2])));
                best = std::min(best, worst);
            }
            EXPECT_LE(best, c.tolerance) << "kind " << int(c.kind) << " stream " << createMode;
            // The mix took exactly the source's length, and the test counts on the channel's
            // handle still being valid at that point.
            EXPECT_EQ(channel.Stop(), StatusCode::kOk);
            ASSERT_EQ(sound->Release(), StatusCode::kOk);
        }
    }
}

// A stream plays on one channel at a time; a looping stream runs on past its end.
TEST_F(AudioSystemTest, StreamLoopsAndMovesToItsNewestChannel)
{
    const std::vector<uint8_t> bytes = Encode(FileKind::kWavFloat, std::vector<float>(300, 0.5f), 1, kRate);
    CreateSoundInfo info;
    info.size = sizeof(info);
    info.length = uint32_t(bytes.size());
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->CreateSound(bytes.data(), kModeOpenMemory | kModeCreateStream | kModeLoopNormal, &info, &sound),
              StatusCode::kOk);
    Channel first, second;
    ASSERT_EQ(m_System->PlaySound(-1, sound, false, &first), StatusCode::kOk);
    // Takes the stream away from the first channel at once: its handle is invalid before a single
    // frame is mixed.
    ASSERT_EQ(m_System->PlaySound(-1, sound, false, &second), StatusCode::kOk);
    bool playing = false;
    EXPECT_EQ(first.IsPlaying(&playing), StatusCode::kInvalidHandle);
    std::vector<float> out = Mix(1000);
    // 1000 frames pass the 300-frame end three times, so a gap at a rewind would show as 0, and a
    // first channel still sounding would raise the level above 0.5.
    for (int frame = 0; frame < 1000; ++frame)
        ASSERT_FLOAT_EQ(out[frame * 2], 0.5f) << frame;
    EXPECT_EQ(second.IsPlaying(&playing), StatusCode::kOk);

    // A looping stream without a single frame ends instead of rewinding for ever.
    const std::vector<uint8_t> empty = Encode(FileKind::kWavFloat, {}, 1, kRate);
    info.length = uint32_t(empty.size());
    Sound* silent = nullptr;
    ASSERT_EQ(m_System->CreateSound(empty.data(), kModeOpenMemory | kModeCreateStream | kModeLoopNormal, &info, &silent),
              StatusCode::kOk);
    Channel looping;
    ASSERT_EQ(m_System->PlaySound(-1, silent, false, &looping), StatusCode::kOk);
    out = Mix(1000);
    EXPECT_EQ(looping.IsPlaying(&playing), StatusCode::kInvalidHandle);
}

// Outside data that is not audio, or cut short, is refused or read as far as it goes; never a crash.
TEST_F(AudioSystemTest, BadDataIsRefusedWithAResult)
{
    const std::vector<uint8_t> wav = Encode(FileKind::kWav16, audiotest::Sine(4000, 1, kRate, 440.0f, 0.5f), 1, kRate);
    const std::vector<uint8_t> ogg = Encode(FileKind::kOggVorbis, audiotest::Sine(4000, 1, kRate, 440.0f, 0.5f), 1, kRate);
    const std::vector<uint8_t> garbage(512, 0x5A);
    struct Case
    {
        // The length may be smaller than the buffer, which is how a case cuts a file short without
        // copying it.
        const std::vector<uint8_t>* bytes;
        size_t length;
        int suggested;
        Status expected;
    } cases[] = {
        {&garbage, garbage.size(), 0, StatusCode::kUnsupportedFormat},
        {&wav, 20, 0, StatusCode::kUnsupportedFormat},
        {&ogg, 40, 0, StatusCode::kUnsupportedFormat},
        {&wav, wav.size(), kSoundTypeAudioQueue, StatusCode::kUnsupportedFormat},
        {&wav, wav.size(), kSoundTypeXM, StatusCode::kUnsupportedFormat},
        {&wav, wav.size() / 2, 0, StatusCode::kOk},
    };
    for (const Case& c : cases)
    {
        for (uint32_t createMode : {0u, uint32_t(kModeCreateStream)})
        {
            CreateSoundInfo info;
            info.size = sizeof(info);
            info.length = uint32_t(c.length);
            info.suggestedSoundType = c.suggested;
            // Reset for each attempt, so that after a refusal the code below does not play a sound
            // from an earlier one.
            Sound* sound = nullptr;
            EXPECT_EQ(m_System->CreateSound(c.bytes->data(), kModeOpenMemory | createMode, &info, &sound), c.expected)
                << c.length << " " << c.suggested;
            if (sound != nullptr)
            {
                Channel channel;
                ASSERT_EQ(m_System->PlaySound(-1, sound, false, &channel), StatusCode::kOk);
                // Longer than even the uncut file's 4000 frames, so playback runs into the place
                // where the data stops.
                Mix(4096);
                EXPECT_EQ(sound->Release(), StatusCode::kOk);
            }
        }
    }
    Sound* sound = nullptr;
    EXPECT_EQ(m_System->CreateSound("/nonexistent/clip.wav", 0, nullptr, &sound), StatusCode::kNotFound);

    // A rate no format plays is taken for damage, not read at a million frames a second.
    const std::vector<uint8_t> fast = Encode(FileKind::kWavFloat, std::vector<float>(64, 0.5f), 1, 1000000);
    // Makes sure the encoder accepted the odd rate; otherwise the refusal below could be due to
    // empty input.
    ASSERT_FALSE(fast.empty());
    CreateSoundInfo info;
    info.size = sizeof(info);
    info.length = uint32_t(fast.size());
    EXPECT_EQ(m_System->CreateSound(fast.data(), kModeOpenMemory | kModeCreateStream, &info, &sound), StatusCode::kUnsupportedFormat);
}

// The machine's device output, on SDL's dummy driver: it opens, and the caller cannot pull its mix.
TEST(AudioDeviceOutputTest, OpensThroughSdl)
{
    // Set before the system is created, so that SDL finds it when it picks an audio driver and the
    // test needs no sound hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    System* system = nullptr;
    ASSERT_EQ(System::Create(&system), StatusCode::kOk);
    int drivers = 0;
    ASSERT_EQ(system->GetNumDrivers(&drivers), StatusCode::kOk);
    EXPECT_GE(drivers, 1);
    ASSERT_EQ(system->Init(8, 0), StatusCode::kOk);
    // Starts at a different value so the check shows that GetOutput wrote the result. No output
    // was chosen before Init, so the automatic one is expected.
    OutputType output = kOutputNoSound;
    ASSERT_EQ(system->GetOutput(&output), StatusCode::kOk);
    EXPECT_EQ(output, kOutputAuto);
    float block[64];
    EXPECT_EQ(system->MixOffline(block, 32), StatusCode::kUnsupported);
    EXPECT_EQ(system->Release(), StatusCode::kOk);
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // dummy driver.
    unsetenv("SDL_AUDIODRIVER");
}
}

namespace
{
// A caller's byte source over a buffer, whose reads can be made to answer ok with fewer bytes than asked.
struct CallbackBytes
{
    const std::vector<uint8_t>* bytes = nullptr;
    // The next byte to read. It stays between 0 and the size, because seeks beyond the size are
    // refused and a read advances it by no more than what is left.
    uint64_t position = 0;
    bool shortOkReads = false;
};

Status OpenCallbackBytes(const void* name, uint64_t* fileSize, void** handle, void** userData)
{
    // The name is the pointer the caller gave to CreateSound, here the source object itself. The
    // const is cast away because reads and seeks move its position.
    auto* source = static_cast<CallbackBytes*>(const_cast<void*>(name));
    *fileSize = source->bytes->size();
    *handle = source;
    *userData = source;
    return StatusCode::kOk;
}

Status CloseCallbackBytes(void*, void*) { return StatusCode::kOk; }

Status ReadCallbackBytes(void*, void* buffer, uint64_t count, uint64_t* bytesRead, void* userData)
{
    auto* source = static_cast<CallbackBytes*>(userData);
    // Limits the read to the bytes left; the subtraction cannot wrap because the position never
    // exceeds the size.
    uint64_t copied = std::min<uint64_t>(count, source->bytes->size() - source->position);
    // A request for 100 bytes gets 50. A single byte is not halved, since that would give 0 and
    // the source would stop advancing before its end.
    if (source->shortOkReads && copied > 1)
        copied /= 2;
    std::memcpy(buffer, source->bytes->data() + source->position, size_t(copied));
    source->position += copied;
    *bytesRead = copied;
    // With 40 bytes left, a request for 100 copies 40 and answers end of data. In the short mode
    // the answer is ok even then, so the byte count is the sole sign that something is missing.
    return copied < count && !source->shortOkReads ? StatusCode::kEndOfData : StatusCode::kOk;
}

Status SeekCallbackBytes(void*, uint64_t position, void* userData)
{
    auto* source = static_cast<CallbackBytes*>(userData);
    // A position equal to the size is allowed and makes the next read return nothing.
    if (position > source->bytes->size())
        return StatusCode::kSeekFailed;
    source->position = position;
    return StatusCode::kOk;
}

TEST_F(AudioSystemTest, CallbackSourcesTakeWholeReadsAndTheEndOfDataButRefuseShortOkReads)
{
    const std::vector<uint8_t> bytes = Encode(FileKind::kWavFloat, std::vector<float>(4096, 0.25f), 1, kRate);
    const struct
    {
        bool shortOkReads;
        StatusCode expected;
    } cases[] = {{false, StatusCode::kOk}, {true, StatusCode::kUnsupportedFormat}};
    for (const auto& c : cases)
    {
        // A new source for each case, so reading starts at position 0 again.
        CallbackBytes source{&bytes, 0, c.shortOkReads};
        CreateSoundInfo info;
        info.size = sizeof(info);
        // The order is open, close, read, seek. No length is set in the info here; the open
        // callback reports the size.
        info.fileCallbacks = {&OpenCallbackBytes, &CloseCallbackBytes, &ReadCallbackBytes, &SeekCallbackBytes};
        Sound* sound = nullptr;
        EXPECT_EQ(m_System->CreateSound(&source, kModeOpenUser | kModeCreateSample, &info, &sound), c.expected)
            << "short ok reads: " << c.shortOkReads;
        // The refused case ends here, with no sound to measure or release.
        if (sound == nullptr)
            continue;
        uint32_t length = 0;
        EXPECT_EQ(sound->GetLength(&length, kTimeUnitPCM), StatusCode::kOk);
        EXPECT_EQ(length, 4096u);
        EXPECT_EQ(sound->Release(), StatusCode::kOk);
    }
}
}
