#pragma once

// The engine's file layer over C standard I/O. Relative paths resolve against one process-wide base
// folder (the player sets it to its data folder at start); absolute paths are used as given.
// Positions, lengths and counts are 64-bit byte counts. Every read answers how much it read (or whether
// it read everything): a caller that needs all the bytes compares the answer with what it asked for.

#include <cstdint>
#include <cstdio>
#include <string>

enum FilePermission
{
    kReadPermission = 0,       // "rb"
    kWritePermission = 1,      // "wb": create or truncate
    kReadWritePermission = 2,  // "r+b"
    kAppendPermission = 3      // "ab"
};

enum FileOpenBehaviour
{
    kNormalBehaviour = 0,
    kSilentReturnOnOpenFail = 1,  // no report when the file cannot be opened
    kRetryOnOpenFail = 2          // four more attempts, 0.2 seconds apart
};

// The base folder. Set during start-up before other threads use files, cleared at shutdown, read
// without a lock.
void SetCurrentDirectory(const std::string& path);
void ClearCurrentDirectory();

// The path when it starts with "/", else the base folder joined with it (still relative when the base
// folder is empty).
std::string PathToAbsolutePath(const std::string& path);

// One file with a current position. Not shared between threads without the owner's own locking.
class File
{
public:
    File();
    ~File();  // closes a stream the owner left open
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const std::string& path, int permission, int behaviour = kNormalBehaviour);
    bool Close();

    // Reads up to length bytes and answers how many: fewer at the end of the file, 0 on an error.
    [[nodiscard]] int64_t Read(void* buffer, int64_t length);
    // As Read, after moving to position; a failed seek or read leaves the position unknown (-1).
    [[nodiscard]] int64_t ReadAt(int64_t position, void* buffer, int64_t length);
    bool Write(const void* data, int64_t length);
    bool WriteAt(int64_t position, const void* data, int64_t length);
    // Hands buffered writes to the system; false when that failed (a full disk shows here, not in Write).
    bool Flush();

    int64_t GetPosition() const { return m_Position; }
    const std::string& GetPath() const { return m_Path; }
    bool IsOpen() const { return m_Stream != nullptr; }

private:
    enum LastAccess { kNoAccess, kReadAccess, kWriteAccess };

    bool SeekTo(int64_t position);
    // C streams opened for update need a positioning call between a write and a following read (and
    // the reverse); this makes one when the direction changes.
    void PrepareAccess(LastAccess access);
    int64_t ReadFromStream(void* buffer, int64_t length);

    int64_t m_Position;
    std::string m_Path;
    FILE* m_Stream;
    // The stream's buffer when opened for reading only (labelled, and larger than the C library's
    // default); freed once the stream is closed.
    char* m_ReadBuffer;
    LastAccess m_LastAccess;
};

// The C stream for the path in the permission's mode, or null (also for a directory, and for a
// permission without a mode).
FILE* OpenFileWithMode(const std::string& path, int permission);

// Size in bytes; 0 when the file cannot be opened.
int64_t GetFileLength(const std::string& path);
// True when the file has at least length bytes and the first length bytes were read.
[[nodiscard]] bool ReadFileToBuffer(const std::string& path, void* buffer, int64_t length);
// The whole file. False with the string cleared after a short read; false with the string untouched
// when the file's size cannot be determined.
[[nodiscard]] bool ReadTextFile(std::string& out, const std::string& path);
bool WriteBytesToFile(const void* data, int64_t length, const std::string& path);

// The error report of a failed File::Open, for callers that open streams themselves.
void ReportFileOpenFailure(const std::string& path);
