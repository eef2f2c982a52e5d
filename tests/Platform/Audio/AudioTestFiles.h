/*
 * Turns interleaved float samples into a finished encoded file held in a byte vector. Sine makes a
 * predictable signal, and Encode passes samples to libsndfile, whose virtual I/O calls land in the
 * callbacks under detail. Those callbacks share one Buffer through the user-data pointer, so
 * nothing touches the disk. The bytes are complete once the file has been closed, which is why
 * Encode closes before it returns them.
 */
#pragma once

// Encoded audio files made in memory with libsndfile's writers, for the decoder tests, the engine's clip
// tests and the fuzz seeds. Header-only: only the programs that include it link libsndfile's writer.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace audiotest
{
enum class FileKind
{
    kWav16,
    kWavFloat,
    kOggVorbis,
    kMp3,
};

// frames x channels interleaved floats: a sine of the given frequency, the same in every channel.
inline std::vector<float> Sine(int frames, int channels, int sampleRate, float frequency, float amplitude)
{
    std::vector<float> samples(size_t(frames) * channels);
    // The phase comes from the frame index alone, so frame 0 is zero. At 1000 Hz and 48000 frames
    // a second, frame 12 gives sin(pi/2), the full amplitude.
    for (int frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < channels; ++channel)
            samples[size_t(frame) * channels + channel] =
                amplitude * std::sin(2.0f * 3.14159265f * frequency * float(frame) / float(sampleRate));
    return samples;
}

namespace detail
{
struct Buffer
{
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};
inline sf_count_t Length(void* data) { return sf_count_t(static_cast<Buffer*>(data)->bytes.size()); }
// A whence other than SEEK_CUR or SEEK_END counts from the start. With 100 bytes stored, an offset
// of -4 from SEEK_END gives 96.
inline sf_count_t Seek(sf_count_t offset, int whence, void* data)
{
    Buffer& buffer = *static_cast<Buffer*>(data);
    const sf_count_t base = whence == SEEK_CUR ? buffer.position : whence == SEEK_END ? sf_count_t(buffer.bytes.size()) : 0;
    buffer.position = base + offset;
    return buffer.position;
}
inline sf_count_t Read(void* out, sf_count_t count, void* data)
{
    Buffer& buffer = *static_cast<Buffer*>(data);
    const sf_count_t available = std::max<sf_count_t>(sf_count_t(buffer.bytes.size()) - buffer.position, 0);
    const sf_count_t copied = std::min(count, available);
    std::memcpy(out, buffer.bytes.data() + buffer.position, size_t(copied));
    buffer.position += copied;
    return copied;
}
inline sf_count_t Write(const void* in, sf_count_t count, void* data)
{
    Buffer& buffer = *static_cast<Buffer*>(data);
    // Grows only when the write passes the end, so going back to patch a header keeps the bytes
    // after it: with 100 bytes, writing 4 at 4 leaves 100, and writing 4 at 98 makes 102.
    if (buffer.bytes.size() < size_t(buffer.position + count))
        buffer.bytes.resize(size_t(buffer.position + count));
    std::memcpy(buffer.bytes.data() + buffer.position, in, size_t(count));
    buffer.position += count;
    return count;
}
inline sf_count_t Tell(void* data) { return static_cast<Buffer*>(data)->position; }
}

// The file's bytes; empty when libsndfile cannot write that kind here.
inline std::vector<uint8_t> Encode(FileKind kind, const std::vector<float>& samples, int channels, int sampleRate)
{
    SF_INFO info = {};
    info.channels = channels;
    info.samplerate = sampleRate;
    switch (kind)
    {
    case FileKind::kWav16: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
    case FileKind::kWavFloat: info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT; break;
    case FileKind::kOggVorbis: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    case FileKind::kMp3: info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III; break;
    }
    // Must outlive the open file, as the callbacks write into it until sf_close returns.
    detail::Buffer buffer;
    SF_VIRTUAL_IO io = {&detail::Length, &detail::Seek, &detail::Read, &detail::Write, &detail::Tell};
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &buffer);
    if (file == nullptr)
        return {};
    // The count is in frames, not samples: 9600 floats in 2 channels are 4800 frames. The channel
    // count must not be zero.
    sf_writef_float(file, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    // Closing flushes the encoder and completes the header, so it has to come before the bytes are
    // copied out.
    sf_close(file);
    return buffer.bytes;
}
}
