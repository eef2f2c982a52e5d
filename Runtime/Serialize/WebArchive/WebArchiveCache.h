#pragma once

// What the disk-cache file streams need of the download cache. The download cache itself (its index,
// limits and expiry) lives with the player and installs itself here at start-up; until then a plain
// cache under the platform's caches folder answers, with one unlimited "Shared" folder and no index.

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <cstdint>
#include <string>
#include <vector>

class WebArchiveCache
{
public:
    virtual ~WebArchiveCache() = default;

    // A new, created staging folder for one download; empty when it cannot be made.
    virtual std::string GetTempFolderPath() = 0;
    // Bytes used by and byte limit of the active folder.
    virtual uint64_t GetUsedBytes() = 0;
    virtual uint64_t GetMaximumBytes() = 0;
    // Frees entries until the active folder has room for bytes more; true when it has.
    virtual bool ReleaseSpace(uint64_t bytes) = 0;
    // The entry name of a URL and cache version in the active folder.
    virtual std::string MakeEntryName(const std::string& url, int version) = 0;
    // The path of the named entry in the active folder; with create, the folders above it are made
    // first and an empty string is returned when that fails.
    virtual std::string EntryPath(const std::string& name, bool create) = 0;
    // Writes the entry's "__info" with the current time and the file names. The bytes written, 0 on
    // failure.
    virtual int WriteInfoFileNow(const std::string& entryPath, const std::vector<std::string>& fileNames) = 0;
    // Records the entry as present and used, with its size.
    virtual void TouchEntry(const std::string& entryPath, uint64_t size) = 0;
    virtual bool RenameFileOrDirectory(const std::string& from, const std::string& to) = 0;
    // Keeps the file out of device backups.
    virtual void ExcludeFromBackup(const std::string& path) = 0;
};

// The plain cache: root/"Shared"/entry name for entries, root/"Temp"/32 hex digits for downloads.
class DefaultWebArchiveCache : public WebArchiveCache
{
public:
    // An empty root means the platform's caches folder joined with "VornaCache".
    explicit DefaultWebArchiveCache(const std::string& root = std::string()) : m_Root(root) {}

    std::string GetTempFolderPath() override;
    uint64_t GetUsedBytes() override { return 0; }
    uint64_t GetMaximumBytes() override { return uint64_t(INT64_MAX); }
    bool ReleaseSpace(uint64_t bytes) override
    {
        const uint64_t maximum = GetMaximumBytes(), used = GetUsedBytes();
        return maximum >= used && maximum - used >= bytes;
    }
    std::string MakeEntryName(const std::string& url, int version) override;
    std::string EntryPath(const std::string& name, bool create) override;
    int WriteInfoFileNow(const std::string& entryPath, const std::vector<std::string>& fileNames) override;
    void TouchEntry(const std::string& entryPath, uint64_t size) override {}
    bool RenameFileOrDirectory(const std::string& from, const std::string& to) override;
    void ExcludeFromBackup(const std::string& path) override {}

private:
    std::string GetRoot() const;

    std::string m_Root;
};

// The plain cache answers until the download cache is installed, on the main thread before downloads start.
extern InstallSlot<WebArchiveCache> gWebArchiveCache;

// The SHA-1 digest of the bytes as 40 lower-case hexadecimal digits.
std::string ComputeSHA1HexString(const void* bytes, size_t length);
