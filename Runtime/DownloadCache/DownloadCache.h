#pragma once

// The download cache: downloaded archives kept on disk between runs under the library folder's
// "VornaCache". "Shared" holds one folder per cached entry (named by MakeEntryName, with an "__info"
// file listing its files) and a folder "__info" with the folder's bookkeeping; "Temp" holds staging
// folders of downloads in progress, each possibly holding a "__lock" file its writer keeps locked.
// One folder is active at a time; it indexes its entries by last use on a scan thread of its own and
// frees space by deleting the least recently used ones. Sizes and times are 64-bit throughout.
//
// Start-up installs the singleton into the web archives' cache slot (InstallDownloadCache).

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/WebArchive/WebArchiveCache.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class DownloadCache : public WebArchiveCache
{
public:
    // Seconds since 1970-01-01 UTC.
    using Clock = std::function<int64_t()>;

    static constexpr int64_t kDefaultLifetime = 12960000;  // 150 days
    static constexpr uint64_t kDefaultExpiration = 2147483647;

    class Folder
    {
    public:
        struct Entry
        {
            std::string path;  // absolute path of the entry folder
            uint64_t size;
            int64_t time;  // last use
        };

        explicit Folder(DownloadCache& owner) : m_Owner(owner) {}
        ~Folder();
        Folder(const Folder&) = delete;
        Folder& operator=(const Folder&) = delete;

        // Records the entry as present and used; an entry unused for longer than the lifetime is
        // deleted instead. An entry without a readable time stamp is indexed with time 0.
        void TouchEntry(const std::string& entryPath, uint64_t size);
        // Gives the indexed entry with exactly that path a new last-use time.
        void UpdateEntryTime(const std::string& entryPath, int64_t time);
        // True when the folder has room for `needed` more bytes, after deleting least recently used
        // entries that no other process is using where that is needed.
        bool ReleaseSpace(uint64_t needed);

        // The entry folder of that name; with create, the folders above it are made (the entry folder is
        // left to the caller, which usually renames its data into place). Empty when that fails.
        std::string EntryPath(const std::string& name, bool create);

        const std::string& GetPath() const { return m_Path; }
        uint64_t GetUsedBytes();
        uint64_t GetMaximumBytes() const { return m_Maximum; }
        uint64_t GetExpiration() const { return m_Expiration; }
        int64_t GetLifetime() const { return m_Lifetime; }
        bool IsScanDone() const { return m_ScanDone.load(); }
        // Blocks until the scan thread has finished.
        void WaitForScan();
        // The index, least recently used first (equal times in the order they were indexed).
        std::vector<Entry> GetEntries();

    private:
        friend class DownloadCache;
        struct ByTime
        {
            bool operator()(const Entry& a, const Entry& b) const { return a.time < b.time; }
        };

        void Open(const std::string& name, bool scan);
        void StopScan();
        void WriteFolderInfo(bool renew);
        void ScanEntries();
        uint64_t FreeBytes() const { return m_Used >= m_Maximum ? 0 : m_Maximum - m_Used; }
        static void* ScanThreadEntry(void* folder);

        DownloadCache& m_Owner;
        std::string m_Path;
        uint64_t m_Expiration = kDefaultExpiration;
        uint64_t m_Used = 0;
        uint64_t m_Maximum = 0;
        int64_t m_Lifetime = kDefaultLifetime;
        Thread m_ScanThread;
        Mutex m_Lock;
        std::atomic<bool> m_ScanDone{false};
        std::multiset<Entry, ByTime> m_Index;
    };

    // `root` is the cache root; an empty root keeps everything off the disk (every path is empty).
    // Nothing happens on disk until SetActiveFolder or CleanTempFolder.
    explicit DownloadCache(const std::string& root, Clock clock = Clock());
    ~DownloadCache() override;

    // The process's cache, made on first call: "Shared" active without a byte limit, and the staging
    // area cleaned.
    static DownloadCache& Get();

    Folder* GetActiveFolder() { return m_Active.get(); }
    // Stops the active folder's scan and makes the named folder active with the byte limit.
    void SetActiveFolder(const std::string& name, uint64_t maximum, bool scan = true);
    // Deletes every staging folder except those whose "__lock" another opener holds locked.
    void CleanTempFolder();

    const std::string& GetRoot() const { return m_Root; }
    // The root joined with the relative path; with create, missing folders are made and an empty
    // string is answered when that fails. Empty without a root.
    std::string GetCachePath(const std::string& relative, bool create);
    int64_t Now() const;

    // SHA-1 of the URL's last path component without its query, with "@version" when it is not 0.
    static std::string MakeEntryNameFor(const std::string& url, int version);
    // Entry "__info": "-1", the time, the file count, the names. Answers the bytes written, 0 on
    // failure.
    static int64_t WriteInfoFile(const std::string& entryPath, const std::vector<std::string>& fileNames,
                                 int64_t time);
    // True when the entry's "__info" is valid. With names asked for, the count must be matched by
    // that many name lines.
    static bool ReadInfoFile(const std::string& entryPath, int64_t* time, std::vector<std::string>* names);
    // Folder "__info": expiration, format 1, oldest entry time.
    static bool ReadFolderInfo(const std::string& folderPath, uint64_t* expiration, uint64_t* oldest);

    // WebArchiveCache
    std::string GetTempFolderPath() override;
    uint64_t GetUsedBytes() override;
    uint64_t GetMaximumBytes() override;
    bool ReleaseSpace(uint64_t bytes) override;
    std::string MakeEntryName(const std::string& url, int version) override { return MakeEntryNameFor(url, version); }
    std::string EntryPath(const std::string& name, bool create) override;
    int WriteInfoFileNow(const std::string& entryPath, const std::vector<std::string>& fileNames) override;
    void TouchEntry(const std::string& entryPath, uint64_t size) override;
    bool RenameFileOrDirectory(const std::string& from, const std::string& to) override;
    void ExcludeFromBackup(const std::string& path) override;

private:
    std::string m_Root;
    Clock m_Clock;
    std::unique_ptr<Folder> m_Active;
};

// Installs the process's download cache as the web archives' cache; start-up calls it once the
// application's folders exist.
void InstallDownloadCache();

// The total length of the files below the folder.
uint64_t GetDirectorySize(const std::string& path);
