#pragma once

// Movie files for the media stand-ins: a reader that decodes the first video track of a file (or of
// bytes in memory) into BGRA frames with presentation times, and a writer that encodes BGRA frames as
// motion JPEG in an AVI file, which the project's tests and tools use to make known movies.

#include "Platform/Base/Status.h"
#include "Platform/Media/PixelBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media
{
class MovieReader
{
public:
    static platform::Status OpenFile(const std::string& path, std::unique_ptr<MovieReader>& out);
    // The reader keeps its own copy of the bytes.
    static platform::Status OpenBytes(const uint8_t* data, size_t size, std::unique_ptr<MovieReader>& out);
    ~MovieReader();

    int GetWidth() const;
    int GetHeight() const;
    // Length in seconds, 0 when the file does not say.
    double GetDuration() const;
    int GetAudioTrackCount() const;

    // The next frame in presentation order; kEndOfData after the last.
    platform::Status ReadNextFrame(SampleBuffer& out);

    struct State;

private:
    explicit MovieReader(std::unique_ptr<State> state);
    std::unique_ptr<State> m_State;
};

// Writes the frames (all of one size, even width and height) as a motion-JPEG AVI at `fps` frames per
// second: frame i is shown from i / fps seconds on. Each of `audioTracks` 8 kHz mono tracks lasts as
// long as the frames; track t holds the constant sample value audioLevel * (t + 1) (silence by default).
platform::Status WriteMovie(const std::string& path, const std::vector<PixelBufferPtr>& frames, int fps,
                            int audioTracks = 0, int16_t audioLevel = 0);

// The audio tracks of a movie file in track order, each decoded to mono float samples (channels
// averaged) at its own rate.
struct MovieAudioTrack
{
    int sampleRate = 0;
    std::vector<float> samples;
};
platform::Status ReadMovieAudio(const std::string& path, std::vector<MovieAudioTrack>& out);
}
