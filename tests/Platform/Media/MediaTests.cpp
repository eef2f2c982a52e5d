/*
 * Exercises media code with small synthetic images: pixel buffer layout, movies written to disk
 * and read back as frames or audio, uploads into GL and Metal textures, and the list of capture
 * devices. Images come from one helper that paints a black band on top, so a flipped or skewed
 * copy shows up as a wrong colour. Decoded movie frames are compared with a tolerance, texture
 * bytes exactly. The capture test changes the device profile and device list, which live outside
 * the test, so it selects its source first and restores the default profile at the end.
 */
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Media/Capture.h"
#include "Platform/Media/MovieFile.h"
#include "Platform/Media/TextureCache.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A frame of one colour with a 2-pixel black band on its top rows, so that row order shows.
media::PixelBufferPtr MakeMediaFrame(int width, int height, uint8_t b, uint8_t g, uint8_t r)
{
    // The size must be one that CreatePixelBuffer accepts, because the result is used without a
    // null check.
    media::PixelBufferPtr frame = media::CreatePixelBuffer(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Rows are addressed through GetRow because they can be padded: at width 5 the pixels
            // take 20 bytes, but the next row starts 64 bytes on.
            uint8_t* p = frame->GetRow(y) + x * 4;
            const bool band = y < 2;
            // Bytes are stored blue, green, red, alpha, matching the parameter order. The band
            // keeps alpha at 255, so it is opaque black.
            p[0] = band ? 0 : b;
            p[1] = band ? 0 : g;
            p[2] = band ? 0 : r;
            p[3] = 255;
        }
    return frame;
}

// Compares blue, green and red, and ignores alpha. The bytes are promoted to int before
// subtracting, so 3 - 10 gives -7 and a distance of 7 instead of wrapping round.
bool NearColour(const uint8_t* bgra, uint8_t b, uint8_t g, uint8_t r, int tolerance)
{
    return std::abs(bgra[0] - b) <= tolerance && std::abs(bgra[1] - g) <= tolerance &&
           std::abs(bgra[2] - r) <= tolerance;
}

TEST(MediaPixelBuffer, RowsArePaddedAndBadSizesRefused)
{
    media::PixelBufferPtr buffer = media::CreatePixelBuffer(3, 2);
    ASSERT_NE(buffer, nullptr);
    // Three pixels need 12 bytes, yet the row takes 64, so code that steps through rows must use
    // the stride and not width * 4.
    EXPECT_EQ(buffer->GetBytesPerRow(), 64u);
    EXPECT_EQ(buffer->GetPixelFormat(), 0x42475241u);
    for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-1, 4}, {16385, 4}})
        EXPECT_EQ(media::CreatePixelBuffer(w, h), nullptr) << w << "x" << h;
}

TEST(MediaMovie, WrittenFramesDecodeWithTimesAndColours)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/known.avi";
    // In B, G, R order, each frame is led by another channel, so swapped channels or frames out of
    // order miss by far more than the tolerance of 8.
    const uint8_t colours[3][3] = {{200, 40, 30}, {20, 180, 60}, {50, 60, 220}};
    std::vector<media::PixelBufferPtr> frames;
    for (const auto& c : colours)
        frames.push_back(MakeMediaFrame(32, 16, c[0], c[1], c[2]));
    ASSERT_TRUE(media::WriteMovie(path, frames, 2).IsOk());

    std::unique_ptr<media::MovieReader> reader;
    ASSERT_TRUE(media::MovieReader::OpenFile(path, reader).IsOk());
    EXPECT_EQ(reader->GetWidth(), 32);
    EXPECT_EQ(reader->GetHeight(), 16);
    // Three frames at 2 a second last 3 / 2 = 1.5 seconds, and they start at 0, 0.5 and 1.0.
    EXPECT_NEAR(reader->GetDuration(), 1.5, 0.01);
    for (int i = 0; i < 3; ++i)
    {
        media::SampleBuffer sample;
        ASSERT_TRUE(reader->ReadNextFrame(sample).IsOk()) << i;
        EXPECT_NEAR(sample.presentationTime, i * 0.5, 1e-6);
        // Row 8, pixel 16 is the middle of the 32x16 image, well clear of the band. The check on
        // row 0 then proves that the reader returns the top row first.
        EXPECT_TRUE(NearColour(sample.image->GetRow(8) + 16 * 4, colours[i][0], colours[i][1], colours[i][2], 8));
        EXPECT_TRUE(NearColour(sample.image->GetRow(0), 0, 0, 0, 8));
    }
    media::SampleBuffer end;
    // Running out of frames has its own status, distinct from a failure; the truncation loop
    // further down depends on it to stop.
    EXPECT_EQ(reader->ReadNextFrame(end).Code(), platform::StatusCode::kEndOfData);
}

TEST(MediaMovie, AudioTracksDecodeToTheirLevels)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/sound.avi";
    // Two frames at 2 a second: one second of audio on each of two tracks.
    ASSERT_TRUE(media::WriteMovie(path, {MakeMediaFrame(16, 16, 1, 2, 3), MakeMediaFrame(16, 16, 1, 2, 3)}, 2, 2,
                                  -1200)
                    .IsOk());
    std::vector<media::MovieAudioTrack> tracks;
    ASSERT_TRUE(media::ReadMovieAudio(path, tracks).IsOk());
    ASSERT_EQ(tracks.size(), 2u);
    for (size_t t = 0; t < tracks.size(); ++t)
    {
        EXPECT_EQ(tracks[t].sampleRate, 8000);
        // Two frames at 2 a second make one second, which is 8000 samples at 8000 Hz.
        ASSERT_EQ(tracks[t].samples.size(), 8000u) << t;
        // Track t carries t + 1 times the written level, so the tracks can be told apart: -1200 /
        // 32768 is about -0.0366 and -2400 / 32768 about -0.0732.
        const float level = -1200.0f * float(t + 1) / 32768.0f;
        EXPECT_FLOAT_EQ(tracks[t].samples.front(), level);
        EXPECT_FLOAT_EQ(tracks[t].samples.back(), level);
    }

    // A movie without sound has no tracks; a file that is no movie is an error and leaves nothing.
    const std::string silent = folder.Path() + "/silent.avi";
    ASSERT_TRUE(media::WriteMovie(silent, {MakeMediaFrame(16, 16, 1, 2, 3)}, 1).IsOk());
    // The vector still holds the two tracks read above, so finding it empty shows that a
    // successful read replaces old contents.
    ASSERT_TRUE(media::ReadMovieAudio(silent, tracks).IsOk());
    EXPECT_TRUE(tracks.empty());
    const std::string junk = folder.Path() + "/junk.avi";
    std::FILE* file = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not a movie at all", file);
    std::fclose(file);
    // Filled with three entries beforehand, so that the empty result proves a failed read clears
    // the vector.
    tracks.resize(3);
    EXPECT_FALSE(media::ReadMovieAudio(junk, tracks).IsOk());
    EXPECT_TRUE(tracks.empty());
    EXPECT_FALSE(media::ReadMovieAudio(folder.Path() + "/missing.avi", tracks).IsOk());
}

TEST(MediaMovie, BadInputIsAnErrorNotACrash)
{
    std::unique_ptr<media::MovieReader> reader;
    EXPECT_FALSE(media::MovieReader::OpenFile("/nonexistent/movie.avi", reader).IsOk());
    // The RIFF tag is right, but only three of the four bytes of the length that follows it are
    // there.
    const uint8_t junk[] = {'R', 'I', 'F', 'F', 1, 2, 3};
    EXPECT_FALSE(media::MovieReader::OpenBytes(junk, sizeof(junk), reader).IsOk());
    EXPECT_EQ(reader, nullptr);

    TemporaryFolder folder;
    const std::string path = folder.Path() + "/cut.avi";
    ASSERT_TRUE(media::WriteMovie(path, {MakeMediaFrame(16, 16, 1, 2, 3), MakeMediaFrame(16, 16, 1, 2, 3)}, 1).IsOk());
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every truncation either fails to open or ends its frames cleanly.
    for (size_t cut = 0; cut < bytes.size(); cut += 97)
    {
        if (!media::MovieReader::OpenBytes(bytes.data(), cut, reader).IsOk())
            continue;
        media::SampleBuffer sample;
        int count = 0;
        // A read error other than the end also counts here, so a reader that kept failing would
        // stop at 10 and break the limit of 2 below, where an unbounded loop would hang.
        while (reader->ReadNextFrame(sample).Code() != platform::StatusCode::kEndOfData && count < 10)
            ++count;
        EXPECT_LE(count, 2);
    }
    EXPECT_FALSE(media::WriteMovie(folder.Path() + "/odd.avi", {MakeMediaFrame(15, 16, 0, 0, 0)}, 1).IsOk());
    EXPECT_FALSE(media::WriteMovie(folder.Path() + "/none.avi", {}, 1).IsOk());
}

TEST(MediaTextureCache, GLTextureHoldsThePixelsHonouringTheStride)
{
    host::GLContextParams params;
    params.width = 8;
    params.height = 8;
    std::unique_ptr<host::GLContext> context = host::CreateHeadlessGLContext(params, nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->MakeCurrent());
    media::TextureCachePtr cache;
    ASSERT_TRUE(media::TextureCache::CreateGL(context.get(), cache).IsOk());
    media::PixelBufferPtr image = MakeMediaFrame(5, 4, 10, 20, 250);   // 20 pixel bytes in 64-byte rows
    media::CacheTexturePtr texture;
    ASSERT_TRUE(cache->CreateTextureFromImage(image, 5, 4, texture).IsOk());
    EXPECT_TRUE(texture->IsFlipped());

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // OpenGL ES 2 has no call to read a texture back, so it is attached to a framebuffer and read
    // with glReadPixels. The 8x8 context size therefore plays no part.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetGLName(), 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    uint8_t rgba[5 * 4 * 4] = {};
    glReadPixels(0, 0, 5, 4, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    // Texture row 0 is the buffer's top (black band) row; row 3 carries the colour, as RGBA.
    EXPECT_EQ(rgba[0], 0);
    // The last pixel of the last row is at byte 60 + 16 = 76 of 80. It is the first to go wrong if
    // the upload ignores the 64-byte stride.
    const uint8_t* last = rgba + 3 * 5 * 4 + 4 * 4;
    EXPECT_EQ(last[0], 250);
    EXPECT_EQ(last[1], 20);
    EXPECT_EQ(last[2], 10);
    EXPECT_EQ(cache->GetUploadCount(), 1);

    EXPECT_FALSE(cache->CreateTextureFromImage(image, 6, 4, texture).IsOk());
    EXPECT_FALSE(cache->CreateTextureFromImage(nullptr, 5, 4, texture).IsOk());
    // Dropped while the context is still current, as GL objects can be deleted only then.
    texture.reset();
    context->ReleaseCurrent();
}

TEST(MediaTextureCache, MetalTextureCopiesRowsAndFailuresAreInjectable)
{
    media::TextureCachePtr cache;
    EXPECT_FALSE(media::TextureCache::CreateMetal(nullptr, cache).IsOk());
    ASSERT_TRUE(media::TextureCache::CreateMetal(std::make_shared<mtl::Device>(), cache).IsOk());
    media::CacheTexturePtr texture;
    ASSERT_TRUE(cache->CreateTextureFromImage(MakeMediaFrame(4, 4, 1, 2, 3), 4, 4, texture).IsOk());
    ASSERT_NE(texture->GetMetalTexture(), nullptr);
    EXPECT_FALSE(texture->IsFlipped());
    // The Metal copy is tightly packed: four rows of 16 bytes make 64, and row 3 starts at byte 48
    // with its blue value.
    EXPECT_EQ(texture->GetMetalTexture()->GetBytes()[3 * 16 + 0], 1);
    EXPECT_EQ(texture->GetMetalTexture()->GetBytes().size(), 64u);

    // The injected failure lasts for one creation: the next call fails and leaves this value as
    // the last error, and the call after it succeeds.
    media::TextureCache::FailNextCreation(-6683);
    EXPECT_FALSE(cache->CreateTextureFromImage(MakeMediaFrame(4, 4, 1, 2, 3), 4, 4, texture).IsOk());
    EXPECT_EQ(media::TextureCache::GetLastErrorValue(), -6683);
    EXPECT_TRUE(cache->CreateTextureFromImage(MakeMediaFrame(4, 4, 1, 2, 3), 4, 4, texture).IsOk());
}

// Names and positions of the listed capture devices.
std::vector<std::pair<std::string, int>> ListedCameras()
{
    std::vector<std::pair<std::string, int>> listed;
    for (const media::CaptureDevicePtr& device : media::GetVideoCaptureDevices())
        listed.emplace_back(device->GetLocalizedName(), device->GetPosition());
    return listed;
}

TEST(MediaCapture, DevicesFollowTheDeviceProfileUntilTheHostSetsThem)
{
    using Cameras = std::vector<std::pair<std::string, int>>;
    // A list set by the host takes precedence over profiles, so the profile source has to be
    // chosen before the first expectation.
    media::UseProfileCaptureDevices();
    host::SetDeviceProfile(*host::FindDeviceProfile("iphone5s"));
    EXPECT_EQ(ListedCameras(), (Cameras{{"Back Camera", 1}, {"Front Camera", 2}}));
    ASSERT_FALSE(media::GetVideoCaptureDevices().empty());
    EXPECT_TRUE(media::GetVideoCaptureDevices()[0]->HasActiveFormat());

    // A profile change is seen at the next listing, a profile without cameras lists none.
    static const host::CameraProfile kTwins[] = {{"Camera", false}, {"Camera", false}, {"Camera", true}};
    host::DeviceProfile twins = *host::FindDeviceProfile("ipad2");
    // The array is static, so it outlives the test however the profile refers to it.
    twins.cameras = kTwins;
    host::SetDeviceProfile(twins);
    EXPECT_EQ(ListedCameras(), (Cameras{{"Camera", 1}, {"Camera", 1}, {"Camera", 2}}));
    host::DeviceProfile none = twins;
    none.cameras = {};
    host::SetDeviceProfile(none);
    EXPECT_TRUE(ListedCameras().empty());

    // The host's own list wins over every later profile until the profile is asked for again.
    media::CaptureDeviceInfo external;
    external.name = "External";
    media::SetCaptureDevices({external});
    host::SetDeviceProfile(*host::FindDeviceProfile("iphone6"));
    // Only the name was filled in, so position 1 is what an entry gets by default.
    EXPECT_EQ(ListedCameras(), (Cameras{{"External", 1}}));
    media::UseProfileCaptureDevices();
    EXPECT_EQ(ListedCameras(), (Cameras{{"Back Camera", 1}, {"Front Camera", 2}}));

    // Puts the default profile back for tests that run later in the same process.
    host::SetDeviceProfile(host::GetDefaultDeviceProfile());
}
}
