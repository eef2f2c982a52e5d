#include "Runtime/Core/Files/File.h"

#include "Platform/Base/FileRead.h"

#include "Runtime/Core/Files/PathNames.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/LogAssert.h"

namespace
{
std::string gCurrentDirectory;

const int kOpenAttempts = 5;
// The stream buffer of a file opened for reading only. The serialized-file readers read 7168-byte
// blocks in order; with the C library's default (one 4096-byte page) every block cost about two
// read() calls, with this one about one call every four blocks.
const size_t kReadStreamBufferSize = 32768;
const double kOpenRetryDelaySeconds = 0.2;

// Report line numbers are part of the engine's diagnostics.
const int kOpenFailedLine = 294;
const int kCloseFailedLine = 313;
const int kReadNotOpenLine = 349;
const int kReadAtNotOpenLine = 391;
const int kWriteNotOpenLine = 423;
const int kWriteAtNotOpenLine = 465;

const char* const kReadNotOpenMessage = "Reading failed because the file was not opened";
const char* const kWriteNotOpenMessage = "Writing failed because the file was not opened";
}

void SetCurrentDirectory(const std::string& path)
{
    gCurrentDirectory = path;
}

void ClearCurrentDirectory()
{
    gCurrentDirectory.clear();
}

std::string PathToAbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    return AppendPathName(gCurrentDirectory, path);
}

void ReportFileOpenFailure(const std::string& path)
{
    const std::string message = "Failed to open file at path: " + path;
    ReportError(message.c_str(), kOpenFailedLine);
}

FILE* OpenFileWithMode(const std::string& path, int permission)
{
    static const char* const kModes[] = { "rb", "wb", "r+b", "ab" };
    if (permission < 0 || permission > kAppendPermission)
        return nullptr;

    return platform::OpenRegularFile(PathToAbsolutePath(path), kModes[permission]);
}

File::File()
    : m_Position(0)
    , m_Stream(nullptr)
    , m_ReadBuffer(nullptr)
    , m_LastAccess(kNoAccess)
{
}

File::~File()
{
    // Leaving a stream open would leak its descriptor and could lose buffered writes.
    if (m_Stream)
        Close();
}

bool File::Open(const std::string& path, int permission, int behaviour)
{
    Close();
    m_Path = path;

    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt)
    {
        m_Stream = OpenFileWithMode(path, permission);
        m_Position = 0;
        m_LastAccess = kNoAccess;
        if (m_Stream || !(behaviour & kRetryOnOpenFail) || attempt == kOpenAttempts)
            break;
        Thread::Sleep(kOpenRetryDelaySeconds);
    }

    if (m_Stream)
    {
        // Before any other operation on the stream, as the C library requires. The C library sizes a
        // buffer only when it is given one; without it the stream keeps its default one, which only
        // costs speed.
        if (permission == kReadPermission)
        {
            m_ReadBuffer = static_cast<char*>(
                AllocateWithLabel(kReadStreamBufferSize, 16, kMemFile, kAllocateOptionNone, "", __LINE__));
            if (m_ReadBuffer != nullptr)
                std::setvbuf(m_Stream, m_ReadBuffer, _IOFBF, kReadStreamBufferSize);
        }
        if (permission == kAppendPermission)
            m_Position = ftello(m_Stream);
        return true;
    }

    if (!(behaviour & kSilentReturnOnOpenFail))
        ReportFileOpenFailure(path);
    return false;
}

bool File::Close()
{
    if (m_Stream)
    {
        if (std::fclose(m_Stream) != 0)
        {
            const std::string message = "Closing file " + m_Path;
            ReportError(message.c_str(), kCloseFailedLine);
        }
        m_Stream = nullptr;
    }
    // Only now: the stream used it until it was closed.
    if (m_ReadBuffer != nullptr)
    {
        FreeWithLabel(m_ReadBuffer, kMemFile);
        m_ReadBuffer = nullptr;
    }
    m_Path.clear();
    return true;
}

void File::PrepareAccess(LastAccess access)
{
    if (m_LastAccess != kNoAccess && m_LastAccess != access)
        std::fseek(m_Stream, 0, SEEK_CUR);
    m_LastAccess = access;
}

bool File::SeekTo(int64_t position)
{
    if (position == m_Position)
        return true;
    if (position < 0 || fseeko(m_Stream, static_cast<off_t>(position), SEEK_SET) != 0)
    {
        m_Position = -1;
        return false;
    }
    m_Position = position;
    m_LastAccess = kNoAccess;  // a seek is the positioning call between directions
    return true;
}

int64_t File::ReadFromStream(void* buffer, int64_t length)
{
    if (length <= 0)
        return 0;
    PrepareAccess(kReadAccess);
    const size_t count = std::fread(buffer, 1, static_cast<size_t>(length), m_Stream);
    if (count == static_cast<size_t>(length) || !std::ferror(m_Stream))
    {
        m_Position += static_cast<int64_t>(count);
        return static_cast<int64_t>(count);
    }
    std::clearerr(m_Stream);
    return -1;
}

int64_t File::Read(void* buffer, int64_t length)
{
    if (!m_Stream)
    {
        ReportError(kReadNotOpenMessage, kReadNotOpenLine);
        return 0;
    }
    const int64_t count = ReadFromStream(buffer, length);
    return count < 0 ? 0 : count;
}

int64_t File::ReadAt(int64_t position, void* buffer, int64_t length)
{
    if (!m_Stream)
    {
        ReportError(kReadNotOpenMessage, kReadAtNotOpenLine);
        return 0;
    }
    if (!SeekTo(position))
        return 0;
    const int64_t count = ReadFromStream(buffer, length);
    if (count < 0)
    {
        m_Position = -1;
        return 0;
    }
    return count;
}

bool File::Write(const void* data, int64_t length)
{
    if (!m_Stream)
    {
        ReportError(kWriteNotOpenMessage, kWriteNotOpenLine);
        return false;
    }
    if (length < 0)
        return false;
    PrepareAccess(kWriteAccess);
    if (std::fwrite(data, 1, static_cast<size_t>(length), m_Stream) != static_cast<size_t>(length))
    {
        std::clearerr(m_Stream);
        return false;
    }
    m_Position += length;
    return true;
}

bool File::WriteAt(int64_t position, const void* data, int64_t length)
{
    if (!m_Stream)
    {
        ReportError(kWriteNotOpenMessage, kWriteAtNotOpenLine);
        return false;
    }
    if (length < 0 || !SeekTo(position))
        return false;
    PrepareAccess(kWriteAccess);
    if (std::fwrite(data, 1, static_cast<size_t>(length), m_Stream) != static_cast<size_t>(length))
    {
        std::clearerr(m_Stream);
        m_Position = -1;
        return false;
    }
    m_Position += length;
    return true;
}

bool File::Flush()
{
    return m_Stream && std::fflush(m_Stream) == 0;
}

int64_t GetFileLength(const std::string& path)
{
    FILE* stream = OpenFileWithMode(path, kReadPermission);
    if (!stream)
        return 0;
    const int64_t length = platform::StreamLength(stream);
    std::fclose(stream);
    return length < 0 ? 0 : length;
}

bool ReadFileToBuffer(const std::string& path, void* buffer, int64_t length)
{
    if (length < 0)
        return false;
    FILE* stream = OpenFileWithMode(path, kReadPermission);
    if (!stream)
        return false;
    // A file shorter than asked is refused before anything is read into the buffer.
    const bool ok = platform::StreamLength(stream) >= length && platform::ReadStreamAt(stream, 0, buffer, length).IsOk();
    std::fclose(stream);
    return ok;
}

bool ReadTextFile(std::string& out, const std::string& path)
{
    return platform::ReadWholeFile(PathToAbsolutePath(path), out).IsOk();
}

bool WriteBytesToFile(const void* data, int64_t length, const std::string& path)
{
    File file;
    if (!file.Open(path, kWritePermission, kNormalBehaviour))
        return false;
    // Flushed before closing so that a write the disk refuses is not taken for a success.
    const bool written = file.Write(data, length) && file.Flush();
    file.Close();
    return written;
}
