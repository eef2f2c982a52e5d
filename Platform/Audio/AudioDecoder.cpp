/*
 * Turns sound data from memory, a file region or user callbacks into interleaved float frames. A
 * ByteSource supplies bytes by position, and small adapter functions let libsndfile, libvorbisfile
 * and libmpg123 read through it. OpenDecoder picks the library by the given type or by the first
 * bytes, hands the source to the decoder, and returns it only if Open succeeded and the layout is
 * within limits. Open has to succeed before Read or Seek, since it creates the library state and
 * fills the layout.
 */
#include "Platform/Audio/AudioDecoder.h"

#include "Platform/Base/FileRead.h"
#include "Platform/Base/LeakChecker.h"
#include "Platform/Base/StatusSink.h"

#include <mpg123.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace audio
{
namespace
{
// Reads straight from the caller's memory without copying it, so that memory must outlive the
// source.
class MemorySource final : public ByteSource
{
public:
    MemorySource(const void* data, size_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(size) {}
    size_t Read(void* buffer, size_t count) override
    {
        // Cannot wrap below zero, because Seek and Read keep the position between 0 and m_Size.
        const size_t available = m_Size - static_cast<size_t>(m_Position);
        const size_t copied = std::min(count, available);
        // With nothing to copy memcpy is skipped, so an empty source may have a null data pointer.
        if (copied > 0)
            std::memcpy(buffer, m_Data + m_Position, copied);
        m_Position += static_cast<int64_t>(copied);
        return copied;
    }
    bool Seek(int64_t position) override
    {
        // The end itself is a valid position; the next read there gives 0 bytes.
        if (position < 0 || position > static_cast<int64_t>(m_Size))
            return false;
        m_Position = position;
        return true;
    }
    int64_t Tell() const override { return m_Position; }
    int64_t Size() const override { return static_cast<int64_t>(m_Size); }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    int64_t m_Position = 0;
};

// Shows a region of a file as if it were a whole one and owns the FILE. Positions count from the
// region's start: position 10 in a region at offset 200 is byte 210 of the file. Seek only moves
// the number; the file is touched at the next Read.
class FileSource final : public ByteSource
{
public:
    FileSource(FILE* file, int64_t offset, int64_t length) : m_File(file), m_Offset(offset), m_Length(length) {}
    ~FileSource() override { std::fclose(m_File); }
    size_t Read(void* buffer, size_t count) override
    {
        // The region's end is known, so anything short of what is asked within it is a failed read.
        const int64_t available = m_Length - m_Position;
        // Cuts the request at the region's end, so neighbouring data is never returned: in a
        // region of 100 bytes at position 90, a request for 64 becomes 10.
        const size_t wanted = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), available));
        if (wanted == 0 ||
            !platform::ReadStreamAt(m_File, m_Offset + m_Position, buffer, static_cast<int64_t>(wanted)).IsOk())
            return 0;
        m_Position += static_cast<int64_t>(wanted);
        return wanted;
    }
    bool Seek(int64_t position) override
    {
        if (position < 0 || position > m_Length)
            return false;
        m_Position = position;
        return true;
    }
    int64_t Tell() const override { return m_Position; }
    int64_t Size() const override { return m_Length; }

private:
    FILE* m_File;
    int64_t m_Offset;
    int64_t m_Length;
    int64_t m_Position = 0;
};

// Wraps a handle that the user's open callback has already produced. The source closes it exactly
// once, in its destructor, when a close callback exists.
class CallbackSource final : public ByteSource
{
public:
    CallbackSource(const FileCallbacks& callbacks, void* handle, void* userData, uint64_t size)
        : m_Callbacks(callbacks), m_Handle(handle), m_UserData(userData), m_Size(size)
    {
    }
    ~CallbackSource() override
    {
        if (m_Callbacks.close == nullptr)
            return;
        // Nobody is left to hand a failed close to.
        const Status closed = m_Callbacks.close(m_Handle, m_UserData);
        if (!closed.IsOk())
            PLATFORM_REPORT_STATUS(Status(closed.Code(), "Closing a sound's byte source failed: " + closed.Text()));
    }
    size_t Read(void* buffer, size_t count) override
    {
        uint64_t done = 0;
        // A short count is accepted only together with kEndOfData: 100 of 4096 bytes with that
        // status gives 100, while 100 bytes with an ok status gives 0 and leaves the position
        // alone.
        const Status result = m_Callbacks.read(m_Handle, buffer, count, &done, m_UserData);
        // Fewer bytes than asked only where the data ends, and never more: an ok read must be whole.
        if (done > count || (result.IsOk() && done != count) || (!result.IsOk() && result != StatusCode::kEndOfData))
            return 0;
        m_Position += static_cast<int64_t>(done);
        return static_cast<size_t>(done);
    }
    bool Seek(int64_t position) override
    {
        // The seek callback is optional. Without it every Seek fails, so SniffSoundType cannot
        // rewind and reports an unknown type; such a source needs its type named by the caller.
        if (position < 0 || m_Callbacks.seek == nullptr)
            return false;
        if (m_Callbacks.seek(m_Handle, static_cast<uint64_t>(position), m_UserData) != StatusCode::kOk)
            return false;
        m_Position = position;
        return true;
    }
    int64_t Tell() const override { return m_Position; }
    int64_t Size() const override { return m_Size; }

private:
    FileCallbacks m_Callbacks;
    void* m_Handle;
    void* m_UserData;
    int64_t m_Size;
    int64_t m_Position = 0;
};

// --- PCM files through libsndfile ---------------------------------------------------------------------

sf_count_t SndLength(void* source) { return static_cast<ByteSource*>(source)->Size(); }
// Turns the C-style offset and origin into an absolute position: SEEK_END with -128 in 1000 bytes
// gives 872. The library expects the new position back, or -1 on failure.
sf_count_t SndSeek(sf_count_t offset, int whence, void* data)
{
    ByteSource* source = static_cast<ByteSource*>(data);
    const int64_t base = whence == SEEK_CUR ? source->Tell() : whence == SEEK_END ? source->Size() : 0;
    if (!source->Seek(base + offset))
        return -1;
    return source->Tell();
}
sf_count_t SndRead(void* buffer, sf_count_t count, void* source)
{
    return static_cast<sf_count_t>(static_cast<ByteSource*>(source)->Read(buffer, static_cast<size_t>(count)));
}
// Fills the write slot of the I/O table; files are opened with SFM_READ, so nothing is written.
sf_count_t SndWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t SndTell(void* source) { return static_cast<ByteSource*>(source)->Tell(); }

// Describes how the file stores its samples, not what Read delivers, which is float in every case.
// Doubles are therefore listed as 32-bit float, and subtypes outside the list, such as compressed
// ones, as 16-bit PCM.
SoundFormat FormatOfSubtype(int subtype, int* bits)
{
    switch (subtype)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: *bits = 8; return kFormatPCM8;
    case SF_FORMAT_PCM_16: *bits = 16; return kFormatPCM16;
    case SF_FORMAT_PCM_24: *bits = 24; return kFormatPCM24;
    case SF_FORMAT_PCM_32: *bits = 32; return kFormatPCM32;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: *bits = 32; return kFormatPCMFloat;
    default: *bits = 16; return kFormatPCM16;
    }
}

// Handles everything libsndfile opens and reports it all as kSoundTypeWAV, including the AIFF,
// FLAC and CAF data that the sniffer sends here.
class SndFileDecoder final : public Decoder
{
public:
    explicit SndFileDecoder(std::unique_ptr<ByteSource> source) : m_Source(std::move(source)) {}
    ~SndFileDecoder() override
    {
        // The library is closed in the destructor body, while m_Source, which its callbacks use,
        // still exists. The other decoders depend on the same order.
        if (m_File != nullptr)
            sf_close(m_File);
    }
    bool Open()
    {
        SF_VIRTUAL_IO io = {&SndLength, &SndSeek, &SndRead, &SndWrite, &SndTell};
        SF_INFO info = {};
        m_File = sf_open_virtual(&io, SFM_READ, &info, m_Source.get());
        if (m_File == nullptr || info.channels <= 0 || info.samplerate <= 0)
            return false;
        layout.channels = info.channels;
        layout.sampleRate = info.samplerate;
        layout.lengthFrames = info.frames;
        layout.type = kSoundTypeWAV;
        // The mask drops the container bits: a 24-bit WAV, 0x010003, becomes 0x0003, which is
        // SF_FORMAT_PCM_24.
        layout.format = FormatOfSubtype(info.format & SF_FORMAT_SUBMASK, &layout.bits);
        return true;
    }
    int64_t Read(float* out, int64_t frameCount) override
    {
        // Counts frames rather than samples, so 1000 stereo frames fill 2000 floats and `out` must
        // have room for frameCount times the channel count.
        const sf_count_t read = sf_readf_float(m_File, out, frameCount);
        return read > 0 ? read : 0;
    }
    bool Seek(int64_t frame) override { return sf_seek(m_File, frame, SEEK_SET) == frame; }

private:
    std::unique_ptr<ByteSource> m_Source;
    SNDFILE* m_File = nullptr;
};

// --- Ogg Vorbis through libvorbisfile ------------------------------------------------------------------

size_t OggRead(void* buffer, size_t size, size_t count, void* source)
{
    // Guards the division below. The result counts whole items, as fread does, not bytes.
    if (size == 0)
        return 0;
    return static_cast<ByteSource*>(source)->Read(buffer, size * count) / size;
}
// Unlike the libsndfile and libmpg123 versions, this one answers 0 for success, as fseek does; the
// library asks for the position separately through OggTell.
int OggSeek(void* data, ogg_int64_t offset, int whence)
{
    ByteSource* source = static_cast<ByteSource*>(data);
    const int64_t base = whence == SEEK_CUR ? source->Tell() : whence == SEEK_END ? source->Size() : 0;
    return source->Seek(base + offset) ? 0 : -1;
}
long OggTell(void* source) { return static_cast<long>(static_cast<ByteSource*>(source)->Tell()); }

class VorbisDecoder final : public Decoder
{
public:
    explicit VorbisDecoder(std::unique_ptr<ByteSource> source) : m_Source(std::move(source)) {}
    ~VorbisDecoder() override
    {
        if (m_Open)
            ov_clear(&m_File);
    }
    bool Open()
    {
        // The close callback is null because m_Source owns the bytes and ov_clear must not release
        // them.
        const ov_callbacks callbacks = {&OggRead, &OggSeek, nullptr, &OggTell};
        // Opened in the library's two steps, the first link's headers and then the rest of the stream,
        // so that the leak checker is told to look away only for the second: when the headers of a
        // later link of a malformed chained stream fail to read, the library clears the file itself but
        // drops the list of serial numbers it had gathered for that link (8 bytes a stream), and a
        // failed open leaves us nothing to free it with. Either step that fails has cleared the file.
        if (ov_test_callbacks(m_Source.get(), &m_File, nullptr, 0, callbacks) != 0)
            return false;
        // Declared outside the block, so that the leak checker's guard covers the second step
        // alone.
        int opened;
        {
            platform::ScopedLeakCheckerIgnore libraryDropsSerialNumbers;
            opened = ov_test_open(&m_File);
        }
        if (opened != 0)
            return false;
        // Set before the checks that follow, so that the destructor clears the file even when one
        // of them makes Open fail.
        m_Open = true;
        const vorbis_info* info = ov_info(&m_File, -1);
        if (info == nullptr || info->channels <= 0 || info->rate <= 0)
            return false;
        layout.channels = info->channels;
        layout.sampleRate = static_cast<int>(info->rate);
        const ogg_int64_t total = ov_pcm_total(&m_File, -1);
        // A negative total means that the library cannot tell the length; -1 passes this on as
        // unknown.
        layout.lengthFrames = total >= 0 ? total : -1;
        layout.type = kSoundTypeOggVorbis;
        layout.format = kFormatPCM16;
        layout.bits = 16;
        return true;
    }
    // Keeps asking until the request is full, since the library may return far fewer frames than
    // wanted. It delivers one array per channel, which the loop interleaves: in stereo, with 100
    // frames written, frame 5 of channel 1 lands at index 211. Channels that the current section
    // lacks are filled with silence.
    int64_t Read(float* out, int64_t frameCount) override
    {
        int64_t written = 0;
        while (written < frameCount)
        {
            float** pcm = nullptr;
            int section = 0;
            const long got = ov_read_float(&m_File, &pcm, static_cast<int>(std::min<int64_t>(frameCount - written, 4096)),
                                           &section);
            // Zero is the end of the data and a negative value an error; either ends the call with
            // the frames decoded so far.
            if (got <= 0)
                break;
            // A chained stream may change its channel count; frames beyond ours are dropped.
            const vorbis_info* info = ov_info(&m_File, section);
            const int available = info != nullptr ? std::min(info->channels, layout.channels) : 0;
            for (long frame = 0; frame < got; ++frame)
                for (int channel = 0; channel < layout.channels; ++channel)
                    out[(written + frame) * layout.channels + channel] = channel < available ? pcm[channel][frame] : 0.0f;
            written += got;
        }
        return written;
    }
    bool Seek(int64_t frame) override { return ov_pcm_seek(&m_File, frame) == 0; }

private:
    std::unique_ptr<ByteSource> m_Source;
    OggVorbis_File m_File = {};
    bool m_Open = false;
};

// --- MPEG audio through libmpg123 ----------------------------------------------------------------------

mpg123_ssize_t MpgRead(void* source, void* buffer, size_t count)
{
    return static_cast<mpg123_ssize_t>(static_cast<ByteSource*>(source)->Read(buffer, count));
}
// Answers with the new position, as lseek does, or -1.
off_t MpgSeek(void* data, off_t offset, int whence)
{
    ByteSource* source = static_cast<ByteSource*>(data);
    const int64_t base = whence == SEEK_CUR ? source->Tell() : whence == SEEK_END ? source->Size() : 0;
    if (!source->Seek(base + offset))
        return -1;
    return static_cast<off_t>(source->Tell());
}

// Decoders may be opened on several threads at once; call_once makes the first one initialise the
// library while the others wait.
void InitializeMpg123Once()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

class MpegDecoder final : public Decoder
{
public:
    explicit MpegDecoder(std::unique_ptr<ByteSource> source) : m_Source(std::move(source)) {}
    ~MpegDecoder() override
    {
        if (m_Handle != nullptr)
        {
            // Close ends the stream and delete frees the handle; deleting also covers a handle
            // whose opening failed.
            mpg123_close(m_Handle);
            mpg123_delete(m_Handle);
        }
    }
    bool Open()
    {
        InitializeMpg123Once();
        int error = MPG123_OK;
        m_Handle = mpg123_new(nullptr, &error);
        if (m_Handle == nullptr)
            return false;
        // FORCE_FLOAT makes the library decode to float, and QUIET keeps its messages off stderr.
        mpg123_param(m_Handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
        // Clears the accepted output formats, then allows 32-bit float alone at each rate the
        // library knows, in mono and stereo. Read relies on this when it treats the output as
        // floats.
        mpg123_format_none(m_Handle);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format(m_Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        // No cleanup function is passed, because m_Source keeps ownership of the bytes.
        if (mpg123_replace_reader_handle(m_Handle, &MpgRead, &MpgSeek, nullptr) != MPG123_OK ||
            mpg123_open_handle(m_Handle, m_Source.get()) != MPG123_OK)
            return false;
        long rate = 0;
        int channelCount = 0, encoding = 0;
        if (mpg123_getformat(m_Handle, &rate, &channelCount, &encoding) != MPG123_OK || rate <= 0 || channelCount <= 0 ||
            encoding != MPG123_ENC_FLOAT_32)
            return false;
        layout.channels = channelCount;
        layout.sampleRate = static_cast<int>(rate);
        // Walks the whole stream so that the length below is counted exactly; without it,
        // mpg123_length may return an estimate from the file size. It needs a seekable source, and
        // its cost grows with the file.
        mpg123_scan(m_Handle);
        const off_t length = mpg123_length(m_Handle);
        layout.lengthFrames = length >= 0 ? static_cast<int64_t>(length) : -1;
        layout.type = kSoundTypeMPEG;
        layout.format = kFormatPCM16;
        layout.bits = 16;
        return true;
    }
    int64_t Read(float* out, int64_t frameCount) override
    {
        // The library counts bytes while the caller counts frames: a stereo frame is 8 bytes, so
        // 1000 frames ask for 8000.
        const size_t frameBytes = sizeof(float) * static_cast<size_t>(layout.channels);
        size_t doneBytes = 0;
        const size_t wanted = frameBytes * static_cast<size_t>(frameCount);
        while (doneBytes < wanted)
        {
            size_t done = 0;
            const int status =
                mpg123_read(m_Handle, reinterpret_cast<unsigned char*>(out) + doneBytes, wanted - doneBytes, &done);
            // Added before the status is checked, because the last read can deliver samples
            // together with the end-of-stream status.
            doneBytes += done;
            // A format change mid-stream is not followed: the data stops there.
            if (status != MPG123_OK || done == 0)
                break;
        }
        return static_cast<int64_t>(doneBytes / frameBytes);
    }
    bool Seek(int64_t frame) override { return mpg123_seek(m_Handle, static_cast<off_t>(frame), SEEK_SET) >= 0; }

private:
    std::unique_ptr<ByteSource> m_Source;
    mpg123_handle* m_Handle = nullptr;
};

// Beyond these the data is taken for damaged: no audio format this engine plays comes near them, and
// the mixer's reads grow with the rate.
constexpr int kMaximumSampleRate = 384000;

// Builds one decoder type and opens it. The decoder takes the source at once, so a failure
// destroys both and leaves `*decoder` untouched. The limits are checked after Open, because only
// then is the layout known.
template<class T>
Status OpenWith(std::unique_ptr<ByteSource> source, std::unique_ptr<Decoder>* decoder)
{
    auto made = std::make_unique<T>(std::move(source));
    if (!made->Open() || made->layout.sampleRate > kMaximumSampleRate || made->layout.channels > kMaxInputChannels)
        return StatusCode::kUnsupportedFormat;
    *decoder = std::move(made);
    return StatusCode::kOk;
}
}

std::unique_ptr<ByteSource> MakeMemorySource(const void* data, size_t size)
{
    return std::make_unique<MemorySource>(data, size);
}

// Opens `length` bytes from `offset`, where a length of 0 means up to the end of the file. The
// file is closed here on each failure after opening; on success the source takes it over.
std::unique_ptr<ByteSource> MakeFileSource(const std::string& path, uint64_t offset, uint64_t length, Status* result)
{
    FILE* file = platform::OpenRegularFile(path, "rb");
    if (file == nullptr)
    {
        *result = StatusCode::kNotFound;
        return nullptr;
    }
    const int64_t fileLength = platform::StreamLength(file);
    if (fileLength < 0)
    {
        std::fclose(file);
        *result = StatusCode::kReadFailed;
        return nullptr;
    }
    const uint64_t size = static_cast<uint64_t>(fileLength);
    // The offset is checked first, so that size - offset cannot wrap. In a file of 1000 bytes with
    // offset 200, a length of 0 gives a region of 800, while a length of 900 is refused.
    if (offset > size || (length != 0 && length > size - offset))
    {
        std::fclose(file);
        *result = StatusCode::kReadFailed;
        return nullptr;
    }
    *result = StatusCode::kOk;
    const uint64_t regionLength = length != 0 ? length : size - offset;
    return std::make_unique<FileSource>(file, static_cast<int64_t>(offset), static_cast<int64_t>(regionLength));
}

std::unique_ptr<ByteSource> MakeCallbackSource(const FileCallbacks& callbacks, const void* name, Status* result)
{
    // Open and read are required; close and seek may be null.
    if (callbacks.open == nullptr || callbacks.read == nullptr)
    {
        *result = StatusCode::kInvalidArgument;
        return nullptr;
    }
    uint64_t size = 0;
    void* handle = nullptr;
    void* userData = nullptr;
    *result = callbacks.open(name, &size, &handle, &userData);
    // A failed open leaves no source, so the close callback is not called for it.
    if (*result != StatusCode::kOk)
        return nullptr;
    return std::make_unique<CallbackSource>(callbacks, handle, userData, size);
}

// Looks at up to 4 bytes and rewinds, so that the decoder starts at byte 0. A source that cannot
// rewind, or has fewer than 3 bytes, is unknown.
SoundType SniffSoundType(ByteSource& source)
{
    uint8_t head[4] = {};
    const size_t read = source.Read(head, sizeof(head));
    if (!source.Seek(0) || read < 3)
        return kSoundTypeUnknown;
    auto starts = [&](const char* magic) { return read >= 4 && std::memcmp(head, magic, 4) == 0; };
    if (starts("RIFF") || starts("RIFX") || starts("RF64") || starts("FORM") || starts("fLaC") || starts(".snd") ||
        starts("caff"))
        return kSoundTypeWAV;
    if (starts("OggS"))
        return kSoundTypeOggVorbis;
    // Either an ID3 tag or a bare MPEG frame, which starts with 11 set bits: in FF FB the second
    // byte gives FB & E0 = E0, so it matches.
    if (std::memcmp(head, "ID3", 3) == 0 || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0))
        return kSoundTypeMPEG;
    return kSoundTypeUnknown;
}

// Takes the source in every case, so after a failure it is already destroyed and, for callbacks,
// closed. A named type skips the sniffing, and no other decoder is tried if the chosen one fails.
Status OpenDecoder(std::unique_ptr<ByteSource> source, SoundType type, std::unique_ptr<Decoder>* decoder)
{
    if (source == nullptr)
        return StatusCode::kInvalidArgument;
    if (type == kSoundTypeUnknown)
        type = SniffSoundType(*source);
    switch (type)
    {
    case kSoundTypeWAV: return OpenWith<SndFileDecoder>(std::move(source), decoder);
    case kSoundTypeOggVorbis: return OpenWith<VorbisDecoder>(std::move(source), decoder);
    case kSoundTypeMPEG: return OpenWith<MpegDecoder>(std::move(source), decoder);
    default: return StatusCode::kUnsupportedFormat;
    }
}
}
