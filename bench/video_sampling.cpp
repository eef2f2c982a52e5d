// Reading and sampling a 640x480 movie frame (the asset reader's decode and BGRA conversion, then the
// sampling helper's texture through the texture cache) against the same work done directly with the
// video libraries: decode a packet, convert it, one glTexSubImage2D of the result.

#include "Classes/Vorna/CVTextureCache.h"
#include "Classes/Vorna/RenderingAPI.h"
#include "Classes/Vorna/VideoPlayer.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Media/MediaPlayer.h"
#include "Platform/Media/MovieFile.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Compares two routes from a compressed movie frame to a GL texture. Both read the same small
// movie, which is generated once per process, and each creates its own headless GL context first.
// The direct route loads the packets into memory and cycles through them with one decoder, while
// the other pulls frames from an asset reader and replaces the reader when it runs out. Both call
// glFinish in each iteration, so the time includes the GL work and not merely its submission.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 8;

const std::string& BenchMoviePath()
{
    // The static is initialised once, so the movie is written on the first call and later calls
    // return the path alone. A failed write aborts, because neither benchmark has anything to
    // decode without it.
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "vorna-bench-movie.avi").string();
        std::vector<media::PixelBufferPtr> frames;
        for (int i = 0; i < kFrames; ++i)
        {
            media::PixelBufferPtr frame = media::CreatePixelBuffer(kWidth, kHeight);
            // Here x counts bytes and not pixels, so a block is 4 pixels wide and 16 rows high.
            // The cast wraps modulo 256: byte 160 of row 32 in frame 2 becomes 10 * 9 + 2 * 5 + 60
            // = 160. The step of 30 per frame makes successive frames differ.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth * 4; ++x)
                    frame->GetRow(y)[x] = static_cast<uint8_t>((x / 16) * 9 + (y / 16) * 5 + i * 30);
            frames.push_back(frame);
        }
        if (!media::WriteMovie(file, frames, 30).IsOk())
            std::abort();
        return file;
    }();
    return path;
}

// Aborts when there is no current context, since the GL calls that follow would have nothing to
// act on. The caller must hold the returned pointer for as long as it uses GL objects.
std::unique_ptr<host::GLContext> MakeBenchContext()
{
    host::GLContextParams params;
    params.width = 4;
    params.height = 4;
    std::unique_ptr<host::GLContext> context = host::CreateHeadlessGLContext(params, nullptr);
    if (context == nullptr || !context->MakeCurrent())
        std::abort();
    return context;
}

void BM_DirectDecodeConvertUpload(benchmark::State& state)
{
    std::unique_ptr<host::GLContext> context = MakeBenchContext();
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, BenchMoviePath().c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0)
        std::abort();
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    avcodec_open2(codec, decoder, nullptr);
    std::vector<AVPacket*> packets;
    // Reads the packets before timing starts, which keeps file access out of the loop. Each step
    // allocates a new packet because the vector keeps the one before; packets of other streams are
    // freed at once.
    for (AVPacket* packet = av_packet_alloc(); av_read_frame(format, packet) >= 0; packet = av_packet_alloc())
    {
        if (packet->stream_index == stream)
            packets.push_back(packet);
        else
            av_packet_free(&packet);
    }
    AVFrame* frame = av_frame_alloc();
    SwsContext* scale = nullptr;
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Reserves the texture's storage once, so that the loop only replaces its contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    size_t next = 0;
    for (auto _ : state)
    {
        avcodec_send_packet(codec, packets[next]);
        next = (next + 1) % packets.size();
        // Expects one frame out for each packet in. A decoder that held a frame back would return
        // nonzero here and end the run.
        if (avcodec_receive_frame(codec, frame) != 0)
            std::abort();
        // Returns the same context while sizes and formats stay the same, so the converter is set
        // up for the first frame and reused afterwards.
        scale = sws_getCachedContext(scale, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                     kWidth, kHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        // RGBA is a packed format, so only the first plane is used, with a stride of 640 * 4 =
        // 2560 bytes.
        uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {kWidth * 4, 0, 0, 0};
        sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glFinish();
        av_frame_unref(frame);
    }
    glDeleteTextures(1, &texture);
    sws_freeContext(scale);
    av_frame_free(&frame);
    for (AVPacket* packet : packets)
        av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
}
BENCHMARK(BM_DirectDecodeConvertUpload)->Unit(benchmark::kMicrosecond);

void BM_ReaderAndSampling(benchmark::State& state)
{
    std::unique_ptr<host::GLContext> context = MakeBenchContext();
    gPlatformEnvironmentReady = true;
    CVTextureCacheEnvironment environment;
    environment.renderingAPI = kRenderingAPIGLES3;
    environment.mainDisplayContext = context.get();
    // The environment holds a raw pointer to the context, so the context is created first and
    // outlives the loop. The sampling state is initialised after this call.
    SetCVTextureCacheEnvironment(environment);
    CMVideoSampling sampling;
    InitVideoSampling(&sampling);
    const media::AssetPtr asset = media::Asset::Make("file://" + BenchMoviePath());
    std::string error;
    std::unique_ptr<media::AssetReader> reader;
    for (auto _ : state)
    {
        // The reader is null in the first iteration and gives no frame at the end of the movie;
        // both cases lead to the branch below. Opening a new reader is excluded from the time, but
        // copying its first frame is counted like any other.
        media::SampleBufferPtr frame = reader != nullptr ? reader->CopyNextSampleBuffer() : nullptr;
        if (frame == nullptr)
        {
            state.PauseTiming();
            reader = media::AssetReader::Make(asset, error);
            if (reader == nullptr || !reader->StartReading())
                std::abort();
            state.ResumeTiming();
            frame = reader->CopyNextSampleBuffer();
        }
        int width = 0;
        int height = 0;
        benchmark::DoNotOptimize(SampleVideoFrame(&sampling, frame, &width, &height));
        glFinish();
    }
    // Comes before the function returns, while the GL context that the sampling worked with still
    // exists.
    ReleaseVideoSampling(&sampling);
}
BENCHMARK(BM_ReaderAndSampling)->Unit(benchmark::kMicrosecond);
}
