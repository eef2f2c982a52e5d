// The audio library's effect units and script audio filters, each against a baseline in the same run.
// - The units process 10 s of stereo 44.1 kHz audio in 1024-frame blocks (DSP::Process). Baseline:
//   BM_BiquadLoopBaseline, a plain biquad loop over the same samples. The high-pass should cost at most
//   1.5x the baseline; echo, chorus and distortion at most 3x. The SFX reverb's counter
//   "realtime_fraction" (CPU time over the 10 s processed, one core) should be at most 0.01.
// - BM_MixThroughNativeScaleUnit and BM_MixThroughScriptScaleFilter mix 1024-frame blocks of one channel
//   through a group whose unit scales the block, on a thread of their own as the mixer runs: natively, and
//   through a script's OnAudioFilterRead (attachment to the managed runtime, the managed array and the
//   call included). The script filter should cost at most 3x the native unit.

#include "Platform/Audio/AudioSystem.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "tests/support/ScriptingSceneTest.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int kEffectsRate = 44100;
constexpr uint32_t kBlock = 1024;
constexpr uint32_t kTenSeconds = 10 * kEffectsRate;

// 10 s of a stereo signal with some of everything in it.
const std::vector<float>& TenSeconds()
{
    static const std::vector<float> samples = [] {
        std::vector<float> made(size_t(kTenSeconds) * 2);
        for (uint32_t frame = 0; frame < kTenSeconds; ++frame)
        {
            made[size_t(frame) * 2] = 0.3f * std::sin(float(frame) * 0.0627f) + 0.1f * std::sin(float(frame) * 1.3f);
            made[size_t(frame) * 2 + 1] = 0.3f * std::sin(float(frame) * 0.0711f) + 0.1f * std::sin(float(frame) * 2.1f);
        }
        return made;
    }();
    return samples;
}

bool Ok(benchmark::State& state, const audio::Status& status)
{
    if (status.IsOk())
        return true;
    state.SkipWithError(status.Text().c_str());
    return false;
}

void BM_BiquadLoopBaseline(benchmark::State& state)
{
    const std::vector<float>& in = TenSeconds();
    std::vector<float> out(in.size());
    // A high-pass at 1 kHz, Q 1.
    const double w0 = 2.0 * 3.14159265358979 * 1000.0 / kEffectsRate, alpha = std::sin(w0) / 2.0, cosine = std::cos(w0);
    const double a0 = 1.0 + alpha;
    const float b0 = float((1.0 + cosine) / 2.0 / a0), b1 = float(-(1.0 + cosine) / a0), b2 = b0;
    const float a1 = float(-2.0 * cosine / a0), a2 = float((1.0 - alpha) / a0);
    float history[2][4] = {};
    for (auto _ : state)
    {
        for (uint32_t start = 0; start < kTenSeconds; start += kBlock)
            for (int channel = 0; channel < 2; ++channel)
            {
                float& x1 = history[channel][0];
                float& x2 = history[channel][1];
                float& y1 = history[channel][2];
                float& y2 = history[channel][3];
                for (uint32_t frame = start; frame < start + kBlock && frame < kTenSeconds; ++frame)
                {
                    const size_t at = size_t(frame) * 2 + channel;
                    const float x = in[at];
                    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                    x2 = x1;
                    x1 = x;
                    y2 = y1;
                    y1 = y;
                    out[at] = y;
                }
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BiquadLoopBaseline)->Unit(benchmark::kMillisecond);

void BM_Unit(benchmark::State& state, int type, std::vector<std::pair<int, float>> parameters)
{
    audio::System* system = nullptr;
    if (!Ok(state, audio::System::Create(&system)))
        return;
    audio::DSP* unit = nullptr;
    if (!Ok(state, system->SetOutput(audio::kOutputOffline)) || !Ok(state, system->Init(8, 0)) ||
        !Ok(state, system->CreateDSPByType(type, &unit)))
        return system->Release().Ignore();
    for (const auto& [index, value] : parameters)
        unit->SetParameter(index, value).Ignore();
    const std::vector<float>& in = TenSeconds();
    std::vector<float> out(in.size());
    for (auto _ : state)
    {
        for (uint32_t start = 0; start < kTenSeconds; start += kBlock)
        {
            const uint32_t frames = std::min(kBlock, kTenSeconds - start);
            if (!unit->Process(in.data() + size_t(start) * 2, out.data() + size_t(start) * 2, frames, 2).IsOk())
                state.SkipWithError("the unit refused a block");
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime_fraction"] =
        benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    system->Release().Ignore();
}
BENCHMARK_CAPTURE(BM_Unit, HighPass, audio::kDSPTypeHighPass, {{0, 1000.0f}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unit, Echo, audio::kDSPTypeEcho, {})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unit, Chorus, audio::kDSPTypeChorus, {})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unit, Distortion, audio::kDSPTypeDistortion, {})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unit, SFXReverb, audio::kDSPTypeSFXReverb,
                  {{0, 0.0f}, {1, -1000.0f}, {3, 1.49f}, {5, -2602.0f}, {7, 200.0f}})
    ->Unit(benchmark::kMillisecond);

// --- Scaling a block natively and in a script ------------------------------------------------------------

audio::Status ScaleNatively(audio::DSP*, const float* in, float* out, uint32_t frames, int channels, void*)
{
    for (size_t i = 0; i < size_t(frames) * channels; ++i)
        out[i] = in[i] * 0.5f;
    return audio::StatusCode::kOk;
}

audio::Status Constant(audio::DSP*, const float*, float* out, uint32_t frames, int channels, void*)
{
    std::fill(out, out + size_t(frames) * channels, 0.25f);
    return audio::StatusCode::kOk;
}

class BenchScaler : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(BenchScaler)
public:
    void OnAudioFilterRead(dorvan::Array<float>* data, int32_t)
    {
        for (float& sample : *data)
            sample *= 0.5f;
    }
};
DORVAN_DEFINE_CLASS(BenchScaler, "Bench", "BenchScaler", "Bench", VornaEngine::ScriptBehaviour)
{
    c.Method<&BenchScaler::OnAudioFilterRead>("OnAudioFilterRead");
}

// The engine with the managed runtime, an audio manager mixing offline and one channel of a constant in a
// group of its own.
class AudioBenchScene : public ScriptingSceneTest
{
public:
    AudioBenchScene()
    {
        setenv("SDL_AUDIODRIVER", "vorna-no-device", 1);
        VornaEngine::RegisterEngineClasses();
        RegisterEngineInternalCalls();
        dorvan_start_runtime("DORVAN Root Domain");
        AudioModule::Register();
        SetUp();
        audio = Install<AudioManager>(kAudioManager);
        audio->PostLoad(0);
        audio::System* system = audio->GetSystem();
        audio::DSP* source = nullptr;
        audio::Channel channel;
        if (system == nullptr || !system->CreateChannelGroup("bench", &group).IsOk() ||
            !system->CreateDSP(&Constant, nullptr, &source).IsOk() || !system->PlayDSP(-1, source, false, &channel).IsOk() ||
            !channel.SetChannelGroup(group).IsOk())
            group = nullptr;
        CreateScriptAssetForClass(BenchScaler::StaticClass());
        scaler = AddScript(BenchScaler::StaticClass());
    }
    void TestBody() override {}
    void RegisterManagedClasses() override { dorvan::RegisterClasses({&BenchScaler::StaticClass}); }
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Bench.dll"}; }

    AudioManager* audio = nullptr;
    audio::ChannelGroup* group = nullptr;
    ScriptBehaviour* scaler = nullptr;
};

AudioBenchScene& Scene()
{
    static AudioBenchScene* scene = new AudioBenchScene();
    return *scene;
}

// Mixes blocks on a thread of its own, as the mixer does, until the state is done.
void MixOnMixerThread(benchmark::State& state, audio::DSP* unit)
{
    AudioBenchScene& scene = Scene();
    if (scene.group == nullptr || unit == nullptr || !scene.group->AddDSP(unit).IsOk() || !unit->SetBypass(false).IsOk())
    {
        state.SkipWithError("the scene could not be set up");
        return;
    }
    std::thread mixer([&] {
        std::vector<float> out(size_t(kBlock) * 2);
        for (auto _ : state)
        {
            if (!scene.audio->GetSystem()->MixOffline(out.data(), kBlock).IsOk())
                state.SkipWithError("the mix failed");
            benchmark::DoNotOptimize(out.data());
        }
        if (out[0] != 0.125f)
            state.SkipWithError("the block was not scaled");
    });
    mixer.join();
    unit->Remove().Ignore();
}

void BM_MixThroughNativeScaleUnit(benchmark::State& state)
{
    audio::DSP* unit = nullptr;
    if (!Ok(state, Scene().audio->GetSystem()->CreateDSP(&ScaleNatively, nullptr, &unit)))
        return;
    MixOnMixerThread(state, unit);
    unit->Release().Ignore();
}
BENCHMARK(BM_MixThroughNativeScaleUnit)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MixThroughScriptScaleFilter(benchmark::State& state)
{
    MixOnMixerThread(state, Scene().scaler->GetOrCreateAudioCustomFilter());
}
BENCHMARK(BM_MixThroughScriptScaleFilter)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace
