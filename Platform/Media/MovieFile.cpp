/*
 * Reads movies through the FFmpeg libraries as BGRA frames with presentation times, decodes their
 * audio tracks to mono floats, and writes AVI movies from pixel buffers. A MovieReader comes from
 * opening a path or a block of bytes, which picks the first video stream and opens its decoder;
 * ReadNextFrame then pulls one frame a call until it returns kEndOfData. The reader's library
 * objects live in its State, whose destructor frees them, also when opening fails halfway.
 * ReadMovieAudio and WriteMovie are separate from the reader: each opens its own container, runs
 * to the end in one call and frees what it made.
 */
#include "Platform/Media/MovieFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace media
{
namespace
{
// The libraries' own log lines would duplicate the statuses we return.
void QuietLibraryLog()
{
    // The static's initialiser runs once, on the first call. The level holds for the whole
    // process, and fatal messages still come through.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)quiet;
}

// Joins `what` and the library's text for the negative error code, as in "movie not opened: No
// such file or directory".
platform::Status AvFailure(platform::StatusCode code, const char* what, int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return platform::Status(code, std::string(what) + ": " + text);
}

// The bytes behind a reader opened from memory. The AVIO context keeps this object's address, so
// it must not move or be freed while that context exists.
struct MemoryInput
{
    std::vector<uint8_t> bytes;
    // Stays within 0 to bytes.size(): ReadMemory adds at most what is left and SeekMemory refuses
    // targets outside. The unsigned subtraction in ReadMemory relies on this.
    size_t position = 0;
};

// AVIO read callback: copies what is left, up to `size`, and moves the position on. With 10000
// bytes and requests of 4096 it returns 4096, 4096, 1808 and then the end code.
int ReadMemory(void* opaque, uint8_t* buffer, int size)
{
    MemoryInput& input = *static_cast<MemoryInput*>(opaque);
    const size_t left = input.bytes.size() - input.position;
    // The end has to be told by AVERROR_EOF; a count of 0 is not an end mark for the library.
    if (left == 0)
        return AVERROR_EOF;
    const size_t count = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, input.bytes.data() + input.position, count);
    input.position += count;
    return static_cast<int>(count);
}

// AVIO seek callback: returns the new position or a negative error, and a refused seek leaves the
// position as it was.
int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    MemoryInput& input = *static_cast<MemoryInput*>(opaque);
    const int64_t size = static_cast<int64_t>(input.bytes.size());
    // With AVSEEK_SIZE the library asks for the total size, so nothing moves.
    if (whence == AVSEEK_SIZE)
        return size;
    int64_t base = 0;
    // AVSEEK_FORCE is a flag that can be added to the origin, so it is masked off before
    // comparing.
    switch (whence & ~AVSEEK_FORCE)
    {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(input.position); break;
    case SEEK_END: base = size; break;
    default: return AVERROR(EINVAL);
    }
    const int64_t target = base + offset;
    // A target equal to the size is allowed; the next read then reports the end. With 100 bytes,
    // SEEK_END and -10 gives 90, while SEEK_END and 1 gives 101 and is refused.
    if (target < 0 || target > size)
        return AVERROR(EINVAL);
    input.position = static_cast<size_t>(target);
    return target;
}
}

// Everything a MovieReader owns. The members start null, so the destructor can run after any step
// of opening.
struct MovieReader::State
{
    // Set by OpenBytes and null for files. As a member it is destroyed after the destructor's
    // body, so it outlives the contexts that read from it.
    std::unique_ptr<MemoryInput> memory;
    // Set by OpenBytes; for a file the format context opens and closes its own input.
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Index of the chosen video stream, -1 until Open finds one. After a successful Open it is a
    // valid index.
    int stream = -1;
    int audioTracks = 0;
    // Set once the decoder has been sent the null packet that starts draining; no more packets are
    // read from then on.
    bool flushing = false;
    // Once set, ReadNextFrame returns kEndOfData without touching the decoder.
    bool finished = false;

    ~State()
    {
        sws_freeContext(scale);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        // With AVFMT_FLAG_CUSTOM_IO set this leaves `io` alone, so `io` is freed separately, after
        // the format context that uses it.
        avformat_close_input(&format);
        if (io != nullptr)
        {
            // The library may have replaced the buffer handed over at allocation, so the one the
            // context holds now is freed.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Opens the container, picks the streams and opens the video decoder. `url` is null for input
    // from memory, where `format` already carries the AVIO context.
    platform::Status Open(const char* url)
    {
        QuietLibraryLog();
        // On failure the library frees the format context and sets the pointer to null, so the
        // destructor does not free it again.
        int error = avformat_open_input(&format, url, nullptr, nullptr);
        if (error < 0)
            return AvFailure(platform::StatusCode::kReadFailed, "movie not opened", error);
        error = avformat_find_stream_info(format, nullptr);
        if (error < 0)
            return AvFailure(platform::StatusCode::kReadFailed, "movie streams unreadable", error);
        // The first video stream wins and later ones are ignored, while every audio stream is
        // counted. Streams in the order audio, video, audio, video give `stream` 1 and
        // `audioTracks` 2.
        for (unsigned i = 0; i < format->nb_streams; ++i)
        {
            const AVCodecParameters* parameters = format->streams[i]->codecpar;
            if (parameters->codec_type == AVMEDIA_TYPE_AUDIO)
                ++audioTracks;
            else if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && stream < 0)
                stream = static_cast<int>(i);
        }
        if (stream < 0)
            return platform::Status(platform::StatusCode::kUnsupportedFormat, "movie has no video track");
        const AVCodecParameters* parameters = format->streams[stream]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        if (decoder == nullptr)
            return platform::Status(platform::StatusCode::kUnsupportedFormat, "no decoder for the video track");
        codec = avcodec_alloc_context3(decoder);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (codec == nullptr || packet == nullptr || frame == nullptr)
            return platform::StatusCode::kOutOfMemory;
        // The new codec context knows nothing of the track; its size and codec setup data must be
        // copied in before the decoder is opened.
        error = avcodec_parameters_to_context(codec, parameters);
        if (error >= 0)
            error = avcodec_open2(codec, decoder, nullptr);
        if (error < 0)
            return AvFailure(platform::StatusCode::kUnsupportedFormat, "video decoder not opened", error);
        // Bounds the size before any pixel buffer is made from it. At the limit one BGRA frame
        // takes 16384 * 16384 * 4 bytes, which is 1 GiB.
        if (codec->width <= 0 || codec->height <= 0 || codec->width > 16384 || codec->height > 16384)
            return platform::Status(platform::StatusCode::kReadFailed, "video size out of range");
        return {};
    }

    // Converts the decoded frame; frames whose size differs from the track's are refused.
    platform::Status Convert(SampleBuffer& out)
    {
        if (frame->width != codec->width || frame->height != codec->height || frame->format < 0)
            return platform::Status(platform::StatusCode::kReadFailed, "frame size differs from the track");
        // Returns the same context while size and pixel format stay equal; otherwise it frees the
        // old one and makes another, so the result must replace `scale`.
        scale = sws_getCachedContext(scale, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                     frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr);
        PixelBufferPtr image = CreatePixelBuffer(frame->width, frame->height);
        if (scale == nullptr || image == nullptr)
            return platform::Status(platform::StatusCode::kUnsupportedFormat, "frame not convertible");
        // BGRA is packed in a single plane, so the other entries stay empty. The stride comes from
        // the buffer, which allows rows longer than width * 4 bytes.
        uint8_t* planes[4] = {image->GetBaseAddress(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(image->GetBytesPerRow()), 0, 0, 0};
        sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
        const AVStream* track = format->streams[stream];
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = 0;
        // Makes times count from the track's start. With a time base of 1/25, a start of 50 and a
        // timestamp of 75, the frame is at 25 ticks, or 1.0 second.
        if (track->start_time != AV_NOPTS_VALUE)
            pts -= track->start_time;
        out.image = std::move(image);
        out.presentationTime = static_cast<double>(pts) * av_q2d(track->time_base);
        return {};
    }
};

MovieReader::MovieReader(std::unique_ptr<State> state) : m_State(std::move(state)) {}
// Defined here because destroying the unique_ptr needs the complete State type.
MovieReader::~MovieReader() = default;

// `out` is emptied first and filled after a successful open, so it is null whenever an error is
// returned.
platform::Status MovieReader::OpenFile(const std::string& path, std::unique_ptr<MovieReader>& out)
{
    out.reset();
    auto state = std::make_unique<State>();
    platform::Status status = state->Open(path.c_str());
    if (!status.IsOk())
        return status;
    out.reset(new MovieReader(std::move(state)));
    return {};
}

// Works like OpenFile, but on a private copy of the data, so the caller may release its bytes
// after the call.
platform::Status MovieReader::OpenBytes(const uint8_t* data, size_t size, std::unique_ptr<MovieReader>& out)
{
    out.reset();
    auto state = std::make_unique<State>();
    state->memory = std::make_unique<MemoryInput>();
    state->memory->bytes.assign(data, data + size);
    constexpr int kBufferSize = 4096;
    // Must come from av_malloc, since the library may free or reallocate this buffer itself.
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    state->io = buffer != nullptr ? avio_alloc_context(buffer, kBufferSize, 0, state->memory.get(), ReadMemory,
                                                       nullptr, SeekMemory)
                                  : nullptr;
    state->format = avformat_alloc_context();
    if (state->io == nullptr || state->format == nullptr)
    {
        // Without an AVIO context nobody else owns the buffer. When the context exists, the State
        // destructor frees both.
        if (state->io == nullptr)
            av_free(buffer);
        return platform::StatusCode::kOutOfMemory;
    }
    // The context has to be attached before Open runs, because with a null url it is the only
    // source of data.
    state->format->pb = state->io;
    state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    platform::Status status = state->Open(nullptr);
    if (!status.IsOk())
        return status;
    out.reset(new MovieReader(std::move(state)));
    return {};
}

// The size and track getters read what Open found, so they rely on a reader existing only after
// Open has succeeded.
int MovieReader::GetWidth() const { return m_State->codec->width; }
int MovieReader::GetHeight() const { return m_State->codec->height; }
int MovieReader::GetAudioTrackCount() const { return m_State->audioTracks; }

// Prefers the video track's own length, then the container's in microseconds, then 0. A track of
// 50 ticks at 1/25 gives 2.0; with no track length, a container value of 2500000 gives 2.5.
// Unknown lengths are negative and fail both tests.
double MovieReader::GetDuration() const
{
    const AVStream* track = m_State->format->streams[m_State->stream];
    if (track->duration > 0)
        return static_cast<double>(track->duration) * av_q2d(track->time_base);
    if (m_State->format->duration > 0)
        return static_cast<double>(m_State->format->duration) / AV_TIME_BASE;
    return 0.0;
}

// Asks the decoder for a frame first and feeds it a packet when it wants more, since one packet
// may yield no frame or several. A frame that cannot be converted returns its error without ending
// the stream, so the next call goes on behind it.
platform::Status MovieReader::ReadNextFrame(SampleBuffer& out)
{
    State& s = *m_State;
    while (!s.finished)
    {
        int error = avcodec_receive_frame(s.codec, s.frame);
        if (error == 0)
        {
            platform::Status status = s.Convert(out);
            av_frame_unref(s.frame);
            return status;
        }
        if (error == AVERROR_EOF)
        {
            s.finished = true;
            break;
        }
        if (error != AVERROR(EAGAIN))
            return AvFailure(platform::StatusCode::kReadFailed, "video frame not decoded", error);
        // A draining decoder has nothing more to be fed, so a request for input ends the stream
        // here instead of looping.
        if (s.flushing)
        {
            s.finished = true;
            break;
        }
        error = av_read_frame(s.format, s.packet);
        if (error < 0)
        {
            // End of the file (or unreadable rest): drain what the decoder holds.
            s.flushing = true;
            // A null packet makes the decoder release the frames it held back for reordering; the
            // loop then collects them one call at a time.
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.stream)
        {
            error = avcodec_send_packet(s.codec, s.packet);
            // A damaged packet is skipped; the decoder goes on with the next.
            (void)error;
        }
        // av_read_frame hands over a reference to the payload. It is released for the other
        // streams' packets too, or each would leak.
        av_packet_unref(s.packet);
    }
    return platform::StatusCode::kEndOfData;
}

// Writes an MJPEG video with `audioTracks` mono 16-bit tracks of constant level. Once the
// container is made, errors are gathered in `status` and control runs on to the shared cleanup at
// the end.
platform::Status WriteMovie(const std::string& path, const std::vector<PixelBufferPtr>& frames, int fps,
                            int audioTracks, int16_t audioLevel)
{
    constexpr int kSampleRate = 8000;
    if (frames.empty() || frames[0] == nullptr || fps <= 0 || audioTracks < 0 || audioTracks > 8)
        return platform::Status(platform::StatusCode::kInvalidArgument, "no frames or no frame rate");
    const int width = frames[0]->GetWidth();
    const int height = frames[0]->GetHeight();
    if (width % 2 != 0 || height % 2 != 0)
        return platform::Status(platform::StatusCode::kInvalidArgument, "frame size must be even");

    QuietLibraryLog();
    AVFormatContext* format = nullptr;
    int error = avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str());
    if (error < 0)
        return AvFailure(platform::StatusCode::kWriteFailed, "movie container not made", error);
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* codec = encoder != nullptr ? avcodec_alloc_context3(encoder) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // The J format is full-range YUV, as used by JPEG, and 4:4:4 keeps colour at full resolution.
    SwsContext* scale = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUVJ444P,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
    platform::Status status;
    // Sends the current frame, or null to flush, and writes every packet that is ready. A write
    // failure goes into `status`, which stops the frame loop.
    auto drain = [&](bool flush) {
        avcodec_send_frame(codec, flush ? nullptr : frame);
        while (avcodec_receive_packet(codec, packet) == 0)
        {
            // Writing the header may change the stream's time base, so timestamps are converted
            // from the codec's 1/fps units.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                status = platform::Status(platform::StatusCode::kWriteFailed, "movie frame not written");
        }
    };
    if (stream == nullptr || codec == nullptr || frame == nullptr || packet == nullptr || scale == nullptr)
        status = platform::Status(platform::StatusCode::kFailed, "movie encoder not made");
    else
    {
        codec->width = width;
        codec->height = height;
        codec->pix_fmt = AV_PIX_FMT_YUVJ444P;
        // One tick is one frame, so a frame's index serves as its timestamp: at 25 fps frame 50 is
        // at 2 seconds.
        codec->time_base = AVRational{1, fps};
        codec->framerate = AVRational{fps, 1};
        // Best quality, so that decoded pixels stay near the source.
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        codec->global_quality = FF_QP2LAMBDA * 1;
        codec->qmin = codec->qmax = 1;
        error = avcodec_open2(codec, encoder, nullptr);
        if (error >= 0)
            error = avcodec_parameters_from_context(stream->codecpar, codec);
        stream->time_base = codec->time_base;
        std::vector<AVStream*> audio;
        // All streams must exist before the header is written, as the header describes them.
        for (int i = 0; error >= 0 && i < audioTracks; ++i)
        {
            AVStream* track = avformat_new_stream(format, nullptr);
            if (track == nullptr)
            {
                error = AVERROR(ENOMEM);
                break;
            }
            AVCodecParameters* parameters = track->codecpar;
            parameters->codec_type = AVMEDIA_TYPE_AUDIO;
            parameters->codec_id = AV_CODEC_ID_PCM_S16LE;
            parameters->sample_rate = kSampleRate;
            av_channel_layout_default(&parameters->ch_layout, 1);
            parameters->bits_per_coded_sample = 16;
            parameters->block_align = 2;
            parameters->bit_rate = kSampleRate * 16;
            track->time_base = AVRational{1, kSampleRate};
            audio.push_back(track);
        }
        if (error >= 0 && !(format->oformat->flags & AVFMT_NOFILE))
            error = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (error >= 0)
            error = avformat_write_header(format, nullptr);
        // Format and size must be set before av_frame_get_buffer, which derives the planes from
        // them.
        frame->format = AV_PIX_FMT_YUVJ444P;
        frame->width = width;
        frame->height = height;
        if (error >= 0)
            error = av_frame_get_buffer(frame, 0);
        if (error < 0)
            status = AvFailure(platform::StatusCode::kWriteFailed, "movie not started", error);
        for (size_t i = 0; status.IsOk() && i < frames.size(); ++i)
        {
            const PixelBufferPtr& source = frames[i];
            // The scaler and the encoder were set up for the first frame's size, so each frame
            // must match it.
            if (source == nullptr || source->GetWidth() != width || source->GetHeight() != height)
            {
                status = platform::Status(platform::StatusCode::kInvalidArgument, "frames differ in size");
                break;
            }
            // The encoder may still hold a reference to the previous picture; this gives the frame
            // its own buffer before it is overwritten.
            if (av_frame_make_writable(frame) < 0)
            {
                status = platform::StatusCode::kOutOfMemory;
                break;
            }
            const uint8_t* planes[4] = {source->GetBaseAddress(), nullptr, nullptr, nullptr};
            const int strides[4] = {static_cast<int>(source->GetBytesPerRow()), 0, 0, 0};
            sws_scale(scale, planes, strides, 0, height, frame->data, frame->linesize);
            frame->pts = static_cast<int64_t>(i);
            drain(false);
            // The frame's span on every audio track, at the track's constant level.
            const int samples = kSampleRate / fps;
            for (size_t t = 0; t < audio.size(); ++t)
            {
                AVStream* track = audio[t];
                // At 25 fps a frame spans 8000 / 25 = 320 samples, or 640 bytes, and frame 3
                // starts at sample 960.
                if (av_new_packet(packet, samples * 2) < 0)
                {
                    status = platform::StatusCode::kOutOfMemory;
                    break;
                }
                // Track t plays at (t + 1) times the level, held to the 16-bit range: a level of
                // 20000 gives 20000 on the first track and 32767 on the second.
                const int level = std::clamp(int(audioLevel) * int(t + 1), -32768, 32767);
                for (int n = 0; n < samples; ++n)
                {
                    // Low byte first, as PCM_S16LE requires on any host: 1000 is 0x03E8 and is
                    // stored as E8, 03.
                    packet->data[n * 2] = uint8_t(level & 0xFF);
                    packet->data[n * 2 + 1] = uint8_t((level >> 8) & 0xFF);
                }
                packet->stream_index = track->index;
                packet->pts = packet->dts = av_rescale_q(static_cast<int64_t>(i) * samples,
                                                         AVRational{1, kSampleRate}, track->time_base);
                packet->duration = av_rescale_q(samples, AVRational{1, kSampleRate}, track->time_base);
                // The call takes over the packet's data and leaves the packet blank, so it can be
                // filled again for the next track.
                if (av_interleaved_write_frame(format, packet) < 0)
                    status = platform::Status(platform::StatusCode::kWriteFailed, "movie audio not written");
            }
        }
        if (status.IsOk())
        {
            // The encoder's last packets must be written before the trailer closes the file. An OK
            // status also means the header was written, which the trailer needs.
            drain(true);
            if (av_write_trailer(format) < 0)
                status = platform::Status(platform::StatusCode::kWriteFailed, "movie not finished");
        }
        // Freeing the format context does not close the file, so it is closed here, after a
        // failure as well.
        if (format->pb != nullptr && !(format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&format->pb);
    }
    // Reached on success and failure alike; these calls accept null for whatever was not made.
    sws_freeContext(scale);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_free_context(format);
    return status;
}

namespace
{
// One decoded audio frame as mono floats (the channels averaged), appended; false for a sample format
// the stand-in does not read.
bool AppendMonoSamples(const AVFrame& frame, std::vector<float>& out)
{
    const int channels = std::max(frame.ch_layout.nb_channels, 1);
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    auto sample = [&](int n, int c) -> float {
        // Planar audio has one plane per channel; packed audio interleaves the channels in plane
        // 0. In packed stereo, sample 3 of channel 1 is at index 3 * 2 + 1 = 7.
        const int plane = planar ? c : 0;
        const int index = planar ? n : n * channels + c;
        const uint8_t* data = frame.extended_data[plane];
        switch (av_get_packed_sample_fmt(format))
        {
        // Unsigned 8-bit audio is centred on 128, so 0 becomes -1 and 128 becomes 0. The signed
        // formats are divided by their full scale, so -32768 becomes -1.
        case AV_SAMPLE_FMT_U8: return (float(data[index]) - 128.0f) / 128.0f;
        case AV_SAMPLE_FMT_S16: return float(reinterpret_cast<const int16_t*>(data)[index]) / 32768.0f;
        case AV_SAMPLE_FMT_S32: return float(reinterpret_cast<const int32_t*>(data)[index]) / 2147483648.0f;
        case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(data)[index];
        case AV_SAMPLE_FMT_DBL: return float(reinterpret_cast<const double*>(data)[index]);
        default: return 0.0f;
        }
    };
    // Checked before the loop, so a refused format appends nothing and the lambda's default is not
    // reached.
    switch (av_get_packed_sample_fmt(format))
    {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL: break;
    default: return false;
    }
    for (int n = 0; n < frame.nb_samples; ++n)
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += sample(n, c);
        out.push_back(sum / float(channels));
    }
    return true;
}
}

// Decodes every audio track, in stream order. `out` is filled after complete success and is empty
// on any error; a movie without audio succeeds with an empty list.
platform::Status ReadMovieAudio(const std::string& path, std::vector<MovieAudioTrack>& out)
{
    // Ten minutes at 48 kHz a track: a file that claims more is refused rather than read into memory.
    constexpr size_t kMaxSamples = size_t(48000) * 600;
    out.clear();
    QuietLibraryLog();
    AVFormatContext* format = nullptr;
    int error = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (error < 0)
        return AvFailure(platform::StatusCode::kReadFailed, "movie not opened", error);
    struct Track
    {
        int stream;
        AVCodecContext* codec;
    };
    std::vector<Track> tracks;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    platform::Status status;
    std::vector<MovieAudioTrack> result;
    // Takes all frames the decoder of track t has ready. `tracks` and `result` grow together, so
    // one index serves both.
    auto receive = [&](size_t t) {
        while (status.IsOk() && avcodec_receive_frame(tracks[t].codec, frame) == 0)
        {
            // The limit is checked after each frame, so a track can pass it by one frame at most.
            // It counts samples, not time: 28800000 samples are ten minutes at 48 kHz but an hour
            // at 8 kHz.
            if (!AppendMonoSamples(*frame, result[t].samples))
                status = platform::Status(platform::StatusCode::kUnsupportedFormat, "audio sample format not read");
            else if (result[t].samples.size() > kMaxSamples)
                status = platform::Status(platform::StatusCode::kReadFailed, "movie audio too long");
            av_frame_unref(frame);
        }
    };
    error = avformat_find_stream_info(format, nullptr);
    if (error < 0)
        status = AvFailure(platform::StatusCode::kReadFailed, "movie streams unreadable", error);
    else if (packet == nullptr || frame == nullptr)
        status = platform::StatusCode::kOutOfMemory;
    for (unsigned i = 0; status.IsOk() && i < format->nb_streams; ++i)
    {
        const AVCodecParameters* parameters = format->streams[i]->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        AVCodecContext* codec = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
        if (codec == nullptr)
        {
            status = platform::Status(platform::StatusCode::kUnsupportedFormat, "no decoder for an audio track");
            break;
        }
        // Recorded before the decoder is opened, so the cleanup loop frees the context even if
        // opening fails.
        tracks.push_back({int(i), codec});
        error = avcodec_parameters_to_context(codec, parameters);
        if (error >= 0)
            error = avcodec_open2(codec, decoder, nullptr);
        if (error < 0 || codec->sample_rate <= 0)
            status = AvFailure(platform::StatusCode::kUnsupportedFormat, "audio decoder not opened", error);
        MovieAudioTrack track;
        track.sampleRate = codec->sample_rate;
        result.push_back(std::move(track));
    }
    // Without audio tracks nothing is read. A read error ends the loop like the end of the file,
    // and the samples decoded so far are kept.
    while (status.IsOk() && !tracks.empty() && av_read_frame(format, packet) >= 0)
    {
        // A packet the decoder refuses is skipped. Emptying the decoder after each accepted packet
        // leaves it room for the next.
        for (size_t t = 0; t < tracks.size(); ++t)
            if (tracks[t].stream == packet->stream_index && avcodec_send_packet(tracks[t].codec, packet) >= 0)
                receive(t);
        av_packet_unref(packet);
    }
    // Drains each decoder with a null packet, so samples it still holds are not lost at the end of
    // the track.
    for (size_t t = 0; status.IsOk() && t < tracks.size(); ++t)
    {
        avcodec_send_packet(tracks[t].codec, nullptr);
        receive(t);
    }
    for (Track& track : tracks)
        avcodec_free_context(&track.codec);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    if (status.IsOk())
        out = std::move(result);
    return status;
}
}
