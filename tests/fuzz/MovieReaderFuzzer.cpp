// Movie bytes opened by the movie reader from memory and decoded frame by frame into BGRA. Malformed
// input must end in a failure status or the end of the frames, never a fault.

#include "Platform/Media/MovieFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that a read past its end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    std::unique_ptr<media::MovieReader> reader;
    if (!media::MovieReader::OpenBytes(bytes.data(), bytes.size(), reader).IsOk())
        return 0;
    (void)reader->GetDuration();
    media::SampleBuffer sample;
    // A bounded number of frames: the seeds hold a few, and a damaged file must not loop for ever.
    for (int i = 0; i < 64; ++i)
    {
        const platform::Status status = reader->ReadNextFrame(sample);
        if (status.Code() == platform::StatusCode::kEndOfData)
            break;
        if (status.IsOk() && (sample.image == nullptr || sample.image->GetWidth() != reader->GetWidth()))
            __builtin_trap();
    }
    return 0;
}
