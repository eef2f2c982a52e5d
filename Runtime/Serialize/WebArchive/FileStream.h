#pragma once

// Where a web-archive stream puts the body of its archive: a FileStream decodes the body when it is
// compressed, keeps the uncompressed data (in memory blocks or in the files of a download-cache folder),
// reads the archive's directory from its start and keeps an error message.
//
// Feeding, finishing and aborting run on the web-archive stream's worker thread; the directory and the
// error message are also read on the main thread, under the file stream's mutex.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"

// Uncompressed data is kept in blocks of this size, never in one contiguous allocation.
constexpr uint32_t kFileStreamBlockSize = 102400;
// The directory lies within this many bytes from the start of the uncompressed data.
constexpr uint32_t kMaxDirectorySize = kFileStreamBlockSize;

enum FileStreamKind
{
    kCompressedFileStreamMemory = 0,
    kCompressedFileStreamDiskCache = 1,
    kUncompressedFileStream = 2,
    kUncompressedFileStreamDiskCache = 3
};

struct FileStreamEntry
{
    std::string name;
    uint64_t end = 0;
    // The stream's block array, holding [start, end) at those offsets; null for the disk-cache kinds.
    uint8_t* const* blocks = nullptr;
    uint64_t start = 0;
};

class FileStream
{
public:
    explicit FileStream(uint32_t expectedCRC) : m_ExpectedCRC(expectedCRC) {}
    virtual ~FileStream() = default;
    static void* operator new(size_t size);
    static void operator delete(void* pointer);
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Adds a directory entry, or refuses it (false) when it cannot be stored by this kind.
    virtual bool AddFile(const std::string& name, uint64_t start, uint64_t end) = 0;
    virtual void DownloadFinished() = 0;
    virtual void Abort() = 0;
    virtual void FeedDownloadedData(const uint8_t* data, size_t size) = 0;
    virtual FileStreamKind GetKind() const = 0;
    virtual uint64_t GetTotalSize() const = 0;
    // Uncompressed bytes stored so far; any thread may ask.
    virtual uint64_t GetProcessedSize() const = 0;

    bool IsDiskCacheKind() const
    {
        FileStreamKind kind = GetKind();
        return kind == kCompressedFileStreamDiskCache || kind == kUncompressedFileStreamDiskCache;
    }

    // Rebuilds the directory from the stored data (memory kinds; the disk-cache kinds read theirs while
    // writing). With clearError, a failure caused by data that has not arrived yet leaves no error, so
    // that a later call can try again.
    bool ParseDirectory(bool clearError);
    // Rebuilds the directory from the first length bytes of the uncompressed data.
    [[nodiscard]] bool ReadDirectory(const uint8_t* bytes, size_t length);
    // Compares the CRC-32 of the entries' data, in directory order, with the expected value (0: no check).
    void CheckCRC();

    std::string GetError() const;
    bool HasError() const;
    uint32_t GetExpectedCRC() const { return m_ExpectedCRC; }
    // A copy taken under the mutex.
    std::vector<FileStreamEntry> GetDirectory() const;

protected:
    void SetError(const std::string& message);
    // The memory kinds list an entry only once its data is stored.
    void AddEntryIfStored(const std::string& name, uint64_t start, uint64_t end, uint8_t* const* blocks);
    // The memory kinds' first block and its stored bytes, or null when nothing is stored yet.
    virtual const uint8_t* GetFirstBlock(size_t& storedBytes) const { storedBytes = 0; return nullptr; }

    mutable Mutex m_Mutex;  // guards the directory and the error message
    std::vector<FileStreamEntry> m_Directory;
    std::string m_Error;
    uint32_t m_ExpectedCRC;
};

// Blocks of kFileStreamBlockSize bytes covering a size, allocated as data arrives (label "File").
class FileStreamBlocks
{
public:
    ~FileStreamBlocks() { Free(); }

    // Sizes the pointer array for totalSize bytes; false when it cannot be allocated.
    bool Prepare(uint64_t totalSize);
    bool IsPrepared() const { return m_Blocks != nullptr; }
    // Copies the bytes to their offset, allocating blocks on first touch; false when a block cannot be
    // allocated (after the console message) or the range passes the prepared size.
    bool Store(uint64_t offset, const uint8_t* data, size_t size);
    void Free();

    uint8_t* const* GetBlocks() const { return m_Blocks; }
    const uint8_t* GetFirstBlock() const { return m_Blocks != nullptr ? m_Blocks[0] : nullptr; }

private:
    uint8_t** m_Blocks = nullptr;
    size_t m_BlockCount = 0;
};

// The stored message of a block that could not be allocated.
extern const char kBlockAllocationFailedError[];
