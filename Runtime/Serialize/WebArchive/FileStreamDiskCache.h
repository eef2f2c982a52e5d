#pragma once

// File streams that write a downloaded archive's files straight into a download-cache folder as the
// data is decoded or received. The files go to a fresh staging folder holding an open "__lock" file;
// when the download has finished the folder receives "__info" and is moved into the cache under the
// entry name of its URL and version, replacing an older copy. A folder that never got there is removed
// with its stream. Abandoning a download (Abort) also removes the cache's existing entry for the URL and
// version, which the abandoned download was to replace.
//
// Entry names become file names, so these kinds refuse names that are empty, contain "/" or are one of
// the cache's own files, and entries that are not in ascending order or overlap.

#include "Runtime/Core/Files/File.h"
#include "Runtime/Serialize/WebArchive/CompressedFileStream.h"
#include "Runtime/Serialize/WebArchive/UncompressedFileStream.h"

// The files of one cache folder being written, shared by both disk-cache kinds.
class DiskCacheEntryWriter
{
public:
    DiskCacheEntryWriter(const std::string& url, int cacheVersion);
    // Removes the staging folder when it was not moved into the cache.
    ~DiskCacheEntryWriter();

    // False when the staging folder or its lock file could not be made.
    bool IsOpen() const { return m_LockFile.IsOpen(); }
    // Appends the entry when it can become a file of the folder after the entries before it.
    static bool AddEntry(std::vector<FileStreamEntry>& directory, const std::string& name, uint64_t start,
                         uint64_t end);
    // Frees cache space for bytes more when needed; false when there is not enough.
    bool ReserveSpace(uint64_t bytes);
    // Writes the span [position, position + length) of the uncompressed data into the files of the
    // entries it meets. Returns an error message, or an empty string.
    std::string WriteSpan(const std::vector<FileStreamEntry>& directory, uint64_t position, const uint8_t* span,
                          size_t length);
    // Moves the finished folder into the cache. Returns an error message, or an empty string.
    std::string Complete(const std::vector<FileStreamEntry>& directory, uint32_t expectedCRC);
    // Deletes the cache's entry for the URL and version. Returns an error message, or an empty string.
    std::string RemoveExistingEntry();

    const std::string& GetFolderPath() const { return m_FolderPath; }

private:
    void ReleaseLock();

    File m_OutputFile;
    File m_LockFile;
    // An exclusive advisory lock on "__lock" while the folder is being written, so that the cache's
    // clean-up at another start (in any process) sees the folder in use and leaves it.
    int m_LockDescriptor = -1;
    std::string m_CurrentFileName;
    std::string m_FolderPath;
    std::string m_URL;
    int m_CacheVersion;
    uint64_t m_BytesWritten = 0;
    // Running CRC-32 of the entries' bytes in directory order (entries are written in that order).
    unsigned long m_CRC;
};

// Kind 1: an LZMA body decoded into a cache folder.
class CompressedFileStreamDiskCache : public CompressedFileStream
{
public:
    CompressedFileStreamDiskCache(const std::string& url, int cacheVersion, uint32_t expectedCRC);

    bool AddFile(const std::string& name, uint64_t start, uint64_t end) override;
    void DownloadFinished() override;
    void Abort() override;
    FileStreamKind GetKind() const override { return kCompressedFileStreamDiskCache; }
    const std::string& GetFolderPath() const { return m_Writer.GetFolderPath(); }

protected:
    void StoreDecompressed(size_t n) override;

private:
    DiskCacheEntryWriter m_Writer;
};

// Kind 3: a plain body written into a cache folder.
class UncompressedFileStreamDiskCache : public UncompressedFileStream
{
public:
    UncompressedFileStreamDiskCache(const std::string& url, int cacheVersion, uint64_t expectedSize,
                                    uint32_t expectedCRC);

    bool AddFile(const std::string& name, uint64_t start, uint64_t end) override;
    void DownloadFinished() override;
    void Abort() override;
    void FeedDownloadedData(const uint8_t* data, size_t size) override;
    FileStreamKind GetKind() const override { return kUncompressedFileStreamDiskCache; }
    const std::string& GetFolderPath() const { return m_Writer.GetFolderPath(); }

protected:
    const uint8_t* GetFirstBlock(size_t& storedBytes) const override { storedBytes = 0; return nullptr; }

private:
    DiskCacheEntryWriter m_Writer;
    bool m_Prepared = false;
};
