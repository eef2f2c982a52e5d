// A downloaded web archive handed to a web-archive stream in memory, as the download request hands it
// over, and processed by the stream's worker thread; the stream must end with its files or with an
// error message, never with a fault.

#include "Runtime/Serialize/WebArchive/FileStream.h"
#include "Runtime/Serialize/WebArchive/WebArchiveStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Not 0, which would skip the check: every entry's bytes are read.
    WebArchiveStream* stream = new WebArchiveStream("", 0, 1);
    stream->Retain();
    stream->FeedData(data, size, true);
    stream->Flush();
    if (!stream->HasFailed() && stream->GetFileStream() != nullptr)
        stream->GetFileStream()->GetDirectory();
    stream->Release();
    return 0;
}
