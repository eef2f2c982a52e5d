// The audio library's mixer and Ogg decoder.
// - BM_Mix64Sources3D mixes 64 playing 3D sources (looping, distance rolloff through a callback, moving
//   listener) for 10 seconds of output; its counter "realtime_fraction" is the CPU time taken over the
//   10 s mixed (the mixer runs on one thread, so on one core) and should be at most 0.02.
// - BM_OggDecodeThroughLibrary decodes an Ogg Vorbis clip into a sample through the library, beside the
//   baseline BM_OggDecodeVorbisfileBaseline that calls libvorbisfile directly on the same bytes; the
//   library should cost at most 1.2x the baseline.
#include <benchmark/benchmark.h>

#include "Platform/Audio/AudioSystem.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Encodes Ogg Vorbis clips in memory, then times the library mixing or decoding them. OggBytes
// makes one second of mono for the mixer, and DecodeBytes keeps one ten-second stereo clip that
// both decoders share, so they read identical bytes. Library calls go through Ok, which turns a
// refusal into a skipped run; the benchmark then releases its system, if it has one, and returns.
// The baseline hands libvorbisfile the same bytes through three callbacks that share the cursor in
// a MemoryFile.
constexpr int kRate = 44100;

// An Ogg Vorbis file of a chord, written with libsndfile into a temporary file and read back.
std::vector<uint8_t> OggBytes(int frames, int channels)
{
    char path[] = "/tmp/vorna_bench_audioXXXXXX";
    // mkstemp overwrites the six X's with the name it chose, so path must be a writable array; the
    // same name serves to read and remove the file below.
    const int descriptor = mkstemp(path);
    if (descriptor < 0)
        return {};
    SF_INFO info = {};
    info.channels = channels;
    info.samplerate = kRate;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    // The last argument hands the descriptor to libsndfile, so sf_close closes it as well.
    SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, 1);
    if (file == nullptr)
        return {};
    std::vector<float> samples(size_t(frames) * channels);
    // The steps are radians per frame: 0.0627 * 44100 / 2π is about 440 Hz and 0.0941 about 660
    // Hz. The second tone rises with the channel number, so stereo channels differ. The amplitudes
    // add up to at most 0.5, which stays clear of clipping.
    for (int frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < channels; ++channel)
            samples[size_t(frame) * channels + channel] =
                0.3f * std::sin(float(frame) * 0.0627f) + 0.2f * std::sin(float(frame) * (0.0941f + 0.01f * channel));
    sf_writef_float(file, samples.data(), frames);
    // Closing finishes the Ogg stream on disk, so it has to come before the file is read back.
    sf_close(file);
    std::vector<uint8_t> bytes;
    if (FILE* read = std::fopen(path, "rb"))
    {
        uint8_t buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), read)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(read);
    }
    std::remove(path);
    return bytes;
}

// A run whose set-up or mixing the library refuses measures nothing: it stops with the library's text.
bool Ok(benchmark::State& state, const audio::Status& status)
{
    if (status.IsOk())
        return true;
    // SkipWithError records the error but does not leave the benchmark function, so callers must
    // return when Ok gives false.
    state.SkipWithError(status.Text().c_str());
    return false;
}

// Logarithmic rolloff from 1 m, as the engine's callback computes it.
float LogRolloff(audio::Channel, void*, float distance) { return 1.0f / std::max(distance, 1.0f); }

void BM_Mix64Sources3D(benchmark::State& state)
{
    audio::System* system = nullptr;
    if (!Ok(state, audio::System::Create(&system)))
        return;
    // The chain stops at the first refusal and fixes the order: output type first, then Init, then
    // the rolloff callback.
    if (!Ok(state, system->SetOutput(audio::kOutputOffline)) || !Ok(state, system->Init(100, 0)) ||
        !Ok(state, system->Set3DRolloffCallback(&LogRolloff)))
        return system->Release().Ignore();
    const std::vector<uint8_t> bytes = OggBytes(kRate, 1);
    audio::CreateSoundInfo info;
    info.size = sizeof(info);
    info.length = uint32_t(bytes.size());
    audio::Sound* sound = nullptr;
    // Looping matters because the clip lasts about a second while each iteration mixes about ten;
    // without it the sources would run out early on.
    if (!Ok(state, system->CreateSound(bytes.data(),
                                       audio::kModeOpenMemory | audio::kMode3D | audio::kModeLoopNormal |
                                           audio::kMode3DCustomRolloff,
                                       &info, &sound)))
        return system->Release().Ignore();
    for (int i = 0; i < 64; ++i)
    {
        audio::Channel channel;
        // An 8 x 8 grid on the x-z plane, 3 apart, from -10 to 11 on both axes; source 10 sits at
        // x = -4, z = -7.
        const audio::Vector3 position{float(i % 8) * 3.0f - 10.0f, 0.0f, float(i / 8) * 3.0f - 10.0f};
        // Each source starts paused and is released once its position and frequency are set, so
        // nothing is mixed with the defaults. Frequencies run from 0.8 to 1.43 times the clip's
        // own rate.
        if (!Ok(state, system->PlaySound(-1, sound, true, &channel)) ||
            !Ok(state, channel.Set3DAttributes(&position, nullptr)) ||
            !Ok(state, channel.SetFrequency(kRate * (0.8f + 0.01f * float(i)))) || !Ok(state, channel.SetPaused(false)))
            return system->Release().Ignore();
    }
    const uint32_t block = 1024;
    // 441000 / 1024 rounds down to 430 blocks, or 440320 frames, just under ten seconds.
    const int blocks = 10 * kRate / int(block);
    std::vector<float> out(block * 2);
    const audio::Vector3 forward{0.0f, 0.0f, 1.0f}, up{0.0f, 1.0f, 0.0f};
    for (auto _ : state)
    {
        for (int i = 0; i < blocks; ++i)
        {
            const audio::Vector3 listener{std::sin(float(i) * 0.01f) * 5.0f, 0.0f, 0.0f};
            if (!Ok(state, system->Set3DListenerAttributes(0, &listener, nullptr, &forward, &up)) ||
                !Ok(state, system->MixOffline(out.data(), block)))
                return system->Release().Ignore();
            benchmark::DoNotOptimize(out.data());
        }
    }
    // The rate flag divides the audio seconds by CPU time and the invert flag turns that over.
    // Five iterations in 0.5 s of CPU time give 50 / 0.5 = 100, reported as 0.01.
    state.counters["realtime_fraction"] =
        benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Ok(state, system->Release());
}
BENCHMARK(BM_Mix64Sources3D)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& DecodeBytes()
{
    static const std::vector<uint8_t> bytes = OggBytes(10 * kRate, 2);
    return bytes;
}

void BM_OggDecodeThroughLibrary(benchmark::State& state)
{
    audio::System* system = nullptr;
    if (!Ok(state, audio::System::Create(&system)))
        return;
    if (!Ok(state, system->SetOutput(audio::kOutputOffline)) || !Ok(state, system->Init(8, 0)))
        return system->Release().Ignore();
    const std::vector<uint8_t>& bytes = DecodeBytes();
    audio::CreateSoundInfo info;
    info.size = sizeof(info);
    info.length = uint32_t(bytes.size());
    for (auto _ : state)
    {
        audio::Sound* sound = nullptr;
        if (!Ok(state, system->CreateSound(bytes.data(), audio::kModeOpenMemory, &info, &sound)))
            return system->Release().Ignore();
        benchmark::DoNotOptimize(sound);
        // Releasing inside the loop keeps sounds from piling up and counts the clean-up in the
        // time, as the baseline does with ov_clear and its vector.
        if (!Ok(state, sound->Release()))
            return system->Release().Ignore();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
    Ok(state, system->Release());
}
BENCHMARK(BM_OggDecodeThroughLibrary)->Unit(benchmark::kMillisecond);

struct MemoryFile
{
    // The bytes are borrowed and must outlive the decoder. Position stays within 0 to size, which
    // keeps the subtraction in MemoryRead from wrapping.
    const uint8_t* data;
    size_t size;
    size_t position;
};
size_t MemoryRead(void* out, size_t size, size_t count, void* source)
{
    MemoryFile& file = *static_cast<MemoryFile*>(source);
    const size_t bytes = std::min(size * count, file.size - file.position);
    std::memcpy(out, file.data + file.position, bytes);
    file.position += bytes;
    // As with fread, the result counts whole items and is 0 at the end; the test avoids dividing
    // by a zero item size.
    return size == 0 ? 0 : bytes / size;
}
int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    MemoryFile& file = *static_cast<MemoryFile*>(source);
    // SEEK_SET falls through to base 0. A target outside 0 to size returns -1 and leaves the
    // position as it was; size itself is allowed.
    const int64_t base = whence == SEEK_CUR ? int64_t(file.position) : whence == SEEK_END ? int64_t(file.size) : 0;
    if (base + offset < 0 || base + offset > int64_t(file.size))
        return -1;
    file.position = size_t(base + offset);
    return 0;
}
long MemoryTell(void* source) { return long(static_cast<MemoryFile*>(source)->position); }

// The same work by hand: open, decode every frame into one growing float buffer, close.
void BM_OggDecodeVorbisfileBaseline(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = DecodeBytes();
    for (auto _ : state)
    {
        MemoryFile file{bytes.data(), bytes.size(), 0};
        OggVorbis_File vorbis;
        // The null entry is the close callback: there is nothing to close, as the bytes belong to
        // DecodeBytes. The seek callback makes the stream seekable, which ov_pcm_total needs.
        ov_open_callbacks(&file, &vorbis, nullptr, 0, ov_callbacks{&MemoryRead, &MemorySeek, nullptr, &MemoryTell});
        const int channels = ov_info(&vorbis, -1)->channels;
        ov_pcm_total(&vorbis, -1);
        std::vector<float> samples;
        float** pcm = nullptr;
        int section = 0;
        long got;
        // Each call returns up to 4096 frames per channel, 0 at the end or a negative error, and
        // the loop stops on either. pcm points at the decoder's own planar buffers, so the samples
        // are copied out before the next call; in stereo, frame 3 of channel 1 lands at at + 7.
        while ((got = ov_read_float(&vorbis, &pcm, 4096, &section)) > 0)
        {
            const size_t at = samples.size();
            samples.resize(at + size_t(got) * channels);
            for (long frame = 0; frame < got; ++frame)
                for (int channel = 0; channel < channels; ++channel)
                    samples[at + size_t(frame) * channels + channel] = pcm[channel][frame];
        }
        benchmark::DoNotOptimize(samples.data());
        ov_clear(&vorbis);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_OggDecodeVorbisfileBaseline)->Unit(benchmark::kMillisecond);
}
