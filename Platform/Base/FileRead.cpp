/*
 * Reads files through C streams, with ReadWholeFile chaining the other three: open, measure, then
 * one exact read from the start.
 */
#include "Platform/Base/FileRead.h"

#include <sys/stat.h>

namespace platform
{
FILE* OpenRegularFile(const std::string& path, const char* mode)
{
    FILE* stream = std::fopen(path.c_str(), mode);
    if (!stream)
        return nullptr;
    struct stat status;
    // The check is made on the opened stream and not on the path, so it concerns the very file
    // that will be read.
    if (fstat(fileno(stream), &status) != 0 || S_ISDIR(status.st_mode))
    {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

int64_t StreamLength(FILE* stream)
{
    if (fseeko(stream, 0, SEEK_END) != 0)
        return -1;
    const off_t end = ftello(stream);
    if (end < 0 || fseeko(stream, 0, SEEK_SET) != 0)
        return -1;
    return static_cast<int64_t>(end);
}

Status ReadStreamAt(FILE* stream, int64_t position, void* buffer, int64_t length)
{
    if (stream == nullptr || position < 0 || length < 0)
        return StatusCode::kInvalidArgument;
    if (fseeko(stream, static_cast<off_t>(position), SEEK_SET) != 0)
        return StatusCode::kSeekFailed;
    // A length of 0 still needs a valid position, but the buffer is not touched.
    if (length == 0)
        return Status::Ok();
    const size_t count = std::fread(buffer, 1, static_cast<size_t>(length), stream);
    if (count == static_cast<size_t>(length))
        return Status::Ok();
    // The error flag is read before clearerr wipes it. Asking for 20 bytes at position 90 of a
    // 100-byte file yields 10 and kEndOfData, and the stream stays usable.
    const bool failed = std::ferror(stream) != 0;
    std::clearerr(stream);
    return failed ? StatusCode::kReadFailed : StatusCode::kEndOfData;
}

Status ReadWholeFile(const std::string& path, std::string& out)
{
    FILE* stream = OpenRegularFile(path, "rb");
    if (!stream)
        return Status(StatusCode::kNotFound, "cannot open " + path);
    const int64_t size = StreamLength(stream);
    if (size < 0 || static_cast<uint64_t>(size) > out.max_size())
    {
        std::fclose(stream);
        return Status(StatusCode::kSeekFailed, "cannot determine the size of " + path);
    }
    out.resize(static_cast<size_t>(size));
    Status status = ReadStreamAt(stream, 0, out.data(), size);
    std::fclose(stream);
    if (!status.IsOk())
        out.clear();
    return status;
}
}
