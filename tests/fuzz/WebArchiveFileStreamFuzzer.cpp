// A downloaded web archive processed on the calling thread, chunk by chunk as the stream's worker
// processes it: the header from the first chunk, the body fed into the memory file stream of its kind
// (LZMA-decoded or plain), the directory read as the frame update reads it while data still arrives,
// then the length check and the finish, which reads the directory and the CRC-32 of every entry.
// Malformed input must end in the stream's error message, never a fault.

#include "Runtime/Serialize/WebArchive/CompressedFileStream.h"
#include "Runtime/Serialize/WebArchive/UncompressedFileStream.h"
#include "Runtime/Serialize/WebArchive/WebArchiveHeader.h"
#include "Runtime/Serialize/WebArchive/WebArchiveStream.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
// Not 0, which would skip the check: every entry's bytes are read.
constexpr uint32_t kExpectedCRC = 1;

std::unique_ptr<FileStream> NewMemoryFileStream(const WebArchiveHeader& header)
{
    if (header.compressed)
        return std::make_unique<CompressedFileStreamMemory>(kExpectedCRC);
    return std::make_unique<UncompressedFileStream>(GetPlainBodySize(header), kExpectedCRC);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The whole header must lie in the first chunk.
    WebArchiveHeader header;
    if (ParseWebArchiveHeader(header, data, data + std::min<size_t>(size, kWebArchiveChunkSize)) !=
        kWebArchiveHeaderComplete)
        return 0;

    std::unique_ptr<FileStream> stream = NewMemoryFileStream(header);
    for (size_t chunk = 0; chunk < size; chunk += kWebArchiveChunkSize)
    {
        const size_t from = std::max<size_t>(chunk, header.headerSize);
        const size_t to = std::min<size_t>(size, chunk + kWebArchiveChunkSize);
        stream->FeedDownloadedData(data + from, to - from);
        if (stream->HasError())
        {
            stream->Abort();
            return 0;
        }
        stream->ParseDirectory(true);
    }
    if (stream->GetProcessedSize() != stream->GetTotalSize())
    {
        stream->Abort();
        return 0;
    }
    stream->DownloadFinished();
    stream->GetDirectory();
    return 0;
}
