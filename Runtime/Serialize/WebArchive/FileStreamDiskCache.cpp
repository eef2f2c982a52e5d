/*
 * Turns the uncompressed bytes of an archive into separate files in a staging folder, then moves
 * that folder into the download cache. Both streams drive one DiskCacheEntryWriter: space is
 * reserved and the directory read from the first piece, each further piece goes through WriteSpan
 * at its offset, and DownloadFinished calls Complete unless an error is set. Spans have to arrive
 * in ascending order without gaps, because the open output file, its name and the running CRC
 * carry over from one span to the next. Writer methods return a message, empty on success, which
 * the streams pass to SetError.
 */
#include "Runtime/Serialize/WebArchive/FileStreamDiskCache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/PathNames.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/WebArchive/WebArchiveCache.h"

namespace
{
const char kLockFileName[] = "__lock";
const char kInfoFileName[] = "__info";
const char kNotEnoughSpaceError[] = "Not enough space in cache to write file.";
const char kCantWriteFileError[] = "Couldn't write to cache file!";
const char kCantRemoveEntryError[] = "Couldn't remove existing cached file.";
// Plain data is written in pieces of at most this many bytes; the directory must lie in the first.
constexpr size_t kPlainPieceSize = 262144;
}

// Success shows only through IsOpen, which looks at the lock file; the stream constructors turn a
// false result into their error. The CRC starts from zlib's initial value so that WriteSpan can
// extend it entry by entry.
DiskCacheEntryWriter::DiskCacheEntryWriter(const std::string& url, int cacheVersion)
    : m_URL(url), m_CacheVersion(cacheVersion), m_CRC(crc32(0L, Z_NULL, 0))
{
    m_FolderPath = gWebArchiveCache.Get()->GetTempFolderPath();
    // Without a folder nothing is opened: relative names would land in the working folder.
    if (m_FolderPath.empty())
        return;
    const std::string lockPath = AppendPathName(m_FolderPath, kLockFileName);
    if (!m_LockFile.Open(lockPath, kWritePermission, kSilentReturnOnOpenFail))
        return;
    // The advisory lock belongs to this separate descriptor and lasts until ReleaseLock closes it.
    // LOCK_NB makes a held lock fail at once instead of blocking, and O_CLOEXEC keeps a program
    // started by exec from inheriting the descriptor and holding the lock on.
    m_LockDescriptor = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_LockDescriptor >= 0 && flock(m_LockDescriptor, LOCK_EX | LOCK_NB) != 0)
        ReleaseLock();
}

void DiskCacheEntryWriter::ReleaseLock()
{
    if (m_LockDescriptor >= 0)
        close(m_LockDescriptor);
    // Resetting to -1 makes a repeated call harmless; the destructor can call this twice.
    m_LockDescriptor = -1;
}

DiskCacheEntryWriter::~DiskCacheEntryWriter()
{
    // After a successful Complete the folder has been renamed and is no longer found under this
    // path, so only an unfinished one is deleted. Its files are closed before that.
    if (!m_FolderPath.empty() && IsDirectoryCreated(m_FolderPath))
    {
        m_OutputFile.Close();
        m_LockFile.Close();
        ReleaseLock();
        DeleteFileOrDirectory(m_FolderPath);
    }
    ReleaseLock();
}

bool DiskCacheEntryWriter::AddEntry(std::vector<FileStreamEntry>& directory, const std::string& name, uint64_t start,
                                    uint64_t end)
{
    // A slash would make the path point outside the folder's own level, and the two reserved names
    // would collide with the lock file or with the info file written by Complete.
    if (name.empty() || name == kLockFileName || name == kInfoFileName || name.find('/') != std::string::npos)
        return false;
    // Files are written with 32-bit positions.
    if (end > uint64_t(INT_MAX))
        return false;
    // Ascending and disjoint entries let each span close one file before the next one opens.
    if (!directory.empty() && start < directory.back().end)
        return false;
    // The braces follow the declaration order of FileStreamEntry, in which end comes before start.
    // The block pointer stays null because the data lives in files.
    directory.push_back(FileStreamEntry{name, end, nullptr, start});
    return true;
}

bool DiskCacheEntryWriter::ReserveSpace(uint64_t bytes)
{
    WebArchiveCache& cache = *gWebArchiveCache.Get();
    uint64_t maximum = cache.GetMaximumBytes();
    uint64_t used = cache.GetUsedBytes();
    // Testing maximum >= used first keeps the unsigned subtraction from wrapping: with a maximum
    // of 100 and 120 used it would give a huge number and seem to leave room. That case goes to
    // ReleaseSpace instead.
    if (maximum >= used && maximum - used >= bytes)
        return true;
    return cache.ReleaseSpace(bytes);
}

// An entry larger than one span is written over several calls: its file stays open under
// m_CurrentFileName, and the next span continues it at the matching file offset. Bytes that belong
// to no entry, such as the directory itself, are neither written nor added to the CRC.
std::string DiskCacheEntryWriter::WriteSpan(const std::vector<FileStreamEntry>& directory, uint64_t position,
                                            const uint8_t* span, size_t length)
{
    std::string error;
    uint64_t spanEnd = position + length;
    // An entry meets a span when it starts no later than the span's end and ends after its start; an
    // empty entry inside the span is created as an empty file. A walk defers an entry while another
    // file is open; ordered entries need at most one walk per entry.
    for (size_t walk = 0; walk <= directory.size(); ++walk)
    {
        bool deferred = false;
        for (const FileStreamEntry& entry : directory)
        {
            if (entry.start > spanEnd || entry.end <= position)
                continue;
            if (entry.name != m_CurrentFileName)
            {
                if (m_OutputFile.IsOpen())
                {
                    deferred = true;
                    continue;
                }
                if (!m_OutputFile.Open(AppendPathName(m_FolderPath, entry.name), kWritePermission, kSilentReturnOnOpenFail))
                {
                    // A failure is remembered but does not end the walk, so the remaining entries
                    // are still tried and the message is returned at the end.
                    error = kCantWriteFileError;
                    continue;
                }
                m_CurrentFileName = entry.name;
            }
            uint64_t size = entry.end - entry.start;
            // For a span at position 100 with length 50, an entry [80, 120) gets fileOffset 20,
            // spanOffset 0 and count 20, which completes it. An entry [120, 200) gets fileOffset
            // 0, spanOffset 20 and count 30; its file stays open, and the next span, at position
            // 150, resumes at fileOffset 30.
            uint64_t fileOffset = position > entry.start ? position - entry.start : 0;
            uint64_t spanOffset = entry.start > position ? entry.start - position : 0;
            // The skip test above has ruled out a start beyond spanEnd, so length - spanOffset
            // does not wrap; it is 0 for an entry starting exactly at spanEnd, whose file is then
            // opened but gets no bytes yet.
            uint64_t count = std::min(size - fileOffset, length - spanOffset);
            if (count > 0)
            {
                if (!m_OutputFile.WriteAt(int64_t(fileOffset), span + spanOffset, int64_t(count)))
                    error = kCantWriteFileError;
                m_CRC = crc32(m_CRC, span + spanOffset, uInt(count));
                m_BytesWritten += count;
            }
            // Reaching the entry's size closes the file at once, which frees m_OutputFile for the
            // next entry in the same walk. An empty entry passes this test with a count of 0.
            if (fileOffset + count >= size)
            {
                if (!m_OutputFile.Close())
                    error = kCantWriteFileError;
                m_CurrentFileName.clear();
            }
        }
        if (!deferred)
            break;
    }
    return error;
}

std::string DiskCacheEntryWriter::Complete(const std::vector<FileStreamEntry>& directory, uint32_t expectedCRC)
{
    // The check comes before anything in the cache is touched, so a mismatch leaves an older copy
    // in place. An expected value of 0 turns it off.
    if (expectedCRC != 0 && uint32_t(m_CRC) != expectedCRC)
        return FormatToString("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                              expectedCRC, uint32_t(m_CRC));

    WebArchiveCache& cache = *gWebArchiveCache.Get();
    std::vector<std::string> names;
    for (const FileStreamEntry& entry : directory)
        names.push_back(entry.name);
    int infoBytes = cache.WriteInfoFileNow(m_FolderPath, names);
    if (infoBytes == 0)
        return "Couldn't write cache header file.";
    // The info file counts towards the size handed to TouchEntry below.
    m_BytesWritten += uint64_t(infoBytes);

    // Creating the entry's path also makes sure the active cache folder exists.
    std::string entryPath = cache.EntryPath(cache.MakeEntryName(m_URL, m_CacheVersion), true);
    if (entryPath.empty())
        return "Couldn't move cache data into place.";

    // An older copy of the entry goes first.
    if (IsDirectoryCreated(entryPath) && !DeleteFileOrDirectory(entryPath))
        return kCantRemoveEntryError;

    // The lock file must be closed, unlocked and deleted before the rename, or it would move into
    // the cache along with the finished files.
    m_LockFile.Close();
    ReleaseLock();
    DeleteFileOrDirectory(AppendPathName(m_FolderPath, kLockFileName));
    if (!cache.RenameFileOrDirectory(m_FolderPath, entryPath))
        return "Couldn't move cache data into place.";

    for (const FileStreamEntry& entry : directory)
        cache.ExcludeFromBackup(AppendPathName(entryPath, entry.name));
    PrintConsole("%s cached to %s\n", m_URL.c_str(), entryPath.c_str());
    cache.TouchEntry(entryPath, m_BytesWritten);
    return std::string();
}

// Having no entry to remove counts as success; only a failed deletion gives a message.
std::string DiskCacheEntryWriter::RemoveExistingEntry()
{
    WebArchiveCache& cache = *gWebArchiveCache.Get();
    const std::string entryPath = cache.EntryPath(cache.MakeEntryName(m_URL, m_CacheVersion), false);
    if (!entryPath.empty() && IsDirectoryCreated(entryPath) && !DeleteFileOrDirectory(entryPath))
        return kCantRemoveEntryError;
    return std::string();
}

CompressedFileStreamDiskCache::CompressedFileStreamDiskCache(const std::string& url, int cacheVersion,
                                                             uint32_t expectedCRC)
    : CompressedFileStream(expectedCRC), m_Writer(url, cacheVersion)
{
    if (!m_Writer.IsOpen())
        SetError(kCantWriteFileError);
}

bool CompressedFileStreamDiskCache::AddFile(const std::string& name, uint64_t start, uint64_t end)
{
    return DiskCacheEntryWriter::AddEntry(m_Directory, name, start, end);
}

void CompressedFileStreamDiskCache::StoreDecompressed(size_t n)
{
    // Position 0 marks the first decoded piece. The space check and the directory have to come
    // before WriteSpan, which finds its files through the directory.
    uint64_t position = GetProcessedSize();
    if (position == 0)
    {
        if (!m_Writer.ReserveSpace(GetTotalSize()))
        {
            SetError(kNotEnoughSpaceError);
            return;
        }
        if (!ReadDirectory(GetOutputBuffer(), n))
            return;
    }
    // The directory is only written on this thread, so it is read here without a copy.
    std::string error = m_Writer.WriteSpan(m_Directory, position, GetOutputBuffer(), n);
    if (!error.empty())
        SetError(error);
}

void CompressedFileStreamDiskCache::DownloadFinished()
{
    // After an error the staging folder is not moved; the writer's destructor removes it. The
    // decoder is freed in either case.
    if (!HasError())
    {
        std::string error = m_Writer.Complete(m_Directory, GetExpectedCRC());
        if (!error.empty())
            SetError(error);
    }
    FreeDecoder();
}

void CompressedFileStreamDiskCache::Abort()
{
    std::string error = m_Writer.RemoveExistingEntry();
    if (!error.empty())
        SetError(error);
    CompressedFileStream::Abort();
}

UncompressedFileStreamDiskCache::UncompressedFileStreamDiskCache(const std::string& url, int cacheVersion,
                                                                 uint64_t expectedSize, uint32_t expectedCRC)
    : UncompressedFileStream(expectedSize, expectedCRC), m_Writer(url, cacheVersion)
{
    if (!m_Writer.IsOpen())
        SetError(kCantWriteFileError);
}

bool UncompressedFileStreamDiskCache::AddFile(const std::string& name, uint64_t start, uint64_t end)
{
    return DiskCacheEntryWriter::AddEntry(m_Directory, name, start, end);
}

void UncompressedFileStreamDiskCache::FeedDownloadedData(const uint8_t* data, size_t size)
{
    // An empty call returns early, so it cannot be taken for the first piece, from which the
    // directory is read.
    if (HasError() || size == 0 || GetProcessedSize() > m_ExpectedSize)
        return;
    while (size > 0)
    {
        // A call with 600000 bytes is handled as pieces of 262144, 262144 and 75712.
        size_t piece = std::min(size, kPlainPieceSize);
        if (!m_Prepared)
        {
            // Without a directory nothing could be written; the error ends the stream's use of the cache.
            if (!ReadDirectory(data, piece))
                return;
            if (!m_Writer.ReserveSpace(m_ExpectedSize))
            {
                SetError(kNotEnoughSpaceError);
                return;
            }
            m_Prepared = true;
        }
        uint64_t position = GetProcessedSize();
        std::string error = m_Writer.WriteSpan(m_Directory, position, data, piece);
        if (!error.empty())
            SetError(error);
        // The count advances even when a write failed, so the remaining pieces of this call keep
        // their offsets; the next call stops at the HasError test. The release store comes after
        // the write, so a thread that reads the count with acquire also sees what preceded it.
        m_BytesReceived.store(position + piece, std::memory_order_release);
        data += piece;
        size -= piece;
    }
}

void UncompressedFileStreamDiskCache::DownloadFinished()
{
    if (HasError())
        return;
    std::string error = m_Writer.Complete(m_Directory, GetExpectedCRC());
    if (!error.empty())
        SetError(error);
}

void UncompressedFileStreamDiskCache::Abort()
{
    std::string error = m_Writer.RemoveExistingEntry();
    if (!error.empty())
        SetError(error);
    UncompressedFileStream::Abort();
}
