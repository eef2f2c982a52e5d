#pragma once

// Decoders of encoded audio (WAV and other PCM files, Ogg Vorbis, MPEG audio) reading from a byte source:
// memory, a region of a file, or a caller's read callbacks. Everything read is outside data: a decoder
// that cannot make sense of its bytes answers a status, never crashes.

#include "Platform/Audio/AudioTypes.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace audio
{
// Random-access bytes. Positions are 64-bit; a source knows its size.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Copies up to count bytes from the position on and advances it; answers the bytes copied.
    [[nodiscard]] virtual size_t Read(void* buffer, size_t count) = 0;
    // False for a position outside [0, size].
    virtual bool Seek(int64_t position) = 0;
    virtual int64_t Tell() const = 0;
    virtual int64_t Size() const = 0;
};

// Bytes in memory, not owned: they must outlive the source.
std::unique_ptr<ByteSource> MakeMemorySource(const void* data, size_t size);
// A region of a file; length 0 means "to the end of the file". Null with *result set when the file
// cannot be opened or the region lies outside it.
std::unique_ptr<ByteSource> MakeFileSource(const std::string& path, uint64_t offset, uint64_t length, Status* result);
// A caller's callbacks (a download); the name is passed to their open callback.
std::unique_ptr<ByteSource> MakeCallbackSource(const FileCallbacks& callbacks, const void* name, Status* result);

// What a decoder reads and what a sound made from it reports.
struct AudioLayout
{
    int channels = 0;
    int sampleRate = 0;
    int64_t lengthFrames = 0;  // -1 when unknown
    SoundType type = kSoundTypeUnknown;
    SoundFormat format = kFormatNone;
    int bits = 0;
};

// Decoded audio as interleaved 32-bit floats in [-1, 1].
class Decoder
{
public:
    virtual ~Decoder() = default;
    // Decodes up to frameCount frames into out (frameCount x channels floats); answers the frames
    // written, 0 at the end or on a decoding error.
    [[nodiscard]] virtual int64_t Read(float* out, int64_t frameCount) = 0;
    // To a frame from the start; false when the data cannot seek there.
    virtual bool Seek(int64_t frame) = 0;

    AudioLayout layout;
};

// The type that the first bytes of a source show (RIFF/AIFF/FLAC and other PCM files give WAV), or
// kSoundTypeUnknown. The source is left at its start.
SoundType SniffSoundType(ByteSource& source);

// A decoder for a source of the given type (kSoundTypeUnknown: sniffed). StatusCode::kUnsupportedFormat when no decoder
// takes the type or the data does not decode; the source is then released.
Status OpenDecoder(std::unique_ptr<ByteSource> source, SoundType type, std::unique_ptr<Decoder>* decoder);
}
