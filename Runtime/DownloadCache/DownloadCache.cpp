/*
 * Keeps downloaded archives in folders on disk, indexes them by last use and deletes the oldest
 * when room is needed. SetActiveFolder ends the former Folder, renews the new one's "__info" file
 * and calls Open, which can start a scan thread; that thread hands the entry folders it finds to
 * TouchEntry, which callers also reach through the cache. m_Lock guards the index and the byte
 * total, since the scan thread and callers share them, while the atomic m_ScanDone both cuts a
 * scan short and reports its end. With an empty root GetCachePath answers empty paths, and the
 * methods that get one leave the disk alone.
 */
#include "Runtime/DownloadCache/DownloadCache.h"

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/PathNames.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <ctime>

namespace
{
const char kInfoFileName[] = "__info";
const char kLockFileName[] = "__lock";
const char kSharedFolderName[] = "Shared";
const char kTempFolderName[] = "Temp";

// The file whole, without a report when it is missing or unreadable.
bool ReadWholeFileQuietly(const std::string& path, std::string& out)
{
    FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr)
        return false;
    out.clear();
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), stream)) > 0)
        out.append(chunk, got);
    // fread answers 0 both at the end of the file and on an error, so ferror has to tell them
    // apart, and before fclose ends the stream. After an error, out keeps the part already read.
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    return !failed;
}

// Empty lines are dropped, so an index into the result counts only lines with text: "-1", an empty
// line and "5" give two lines. The last line needs no newline after it.
std::vector<std::string> NonEmptyLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The leading decimal number of the line (an optional sign, then digits); 0 when there is none or it
// does not fit.
int64_t ParseDecimal(const std::string& line)
{
    const char* begin = line.data();
    const char* end = begin + line.size();
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\r'))
        ++begin;
    // from_chars accepts a minus sign but no plus sign, so a plus is stepped over by hand.
    if (begin < end && *begin == '+')
        ++begin;
    int64_t value = 0;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() ? value : 0;
}

// Opens the "__info" file in the folder for writing, marks it for exclusion from backups and writes the
// text; the bytes written, 0 on failure.
int64_t WriteInfoText(const std::string& folderPath, const std::string& text)
{
    File file;
    if (!file.Open(AppendPathName(folderPath, kInfoFileName), kWritePermission, kRetryOnOpenFail | kSilentReturnOnOpenFail))
        return 0;
    ExcludeFromBackup(file.GetPath().c_str());
    // Close runs even after a failed write, and a failed close counts as a failure too, so a
    // length is answered only when every step succeeded.
    const bool written = file.Write(text.data(), int64_t(text.size())) && file.Flush();
    const bool closed = file.Close();
    return written && closed ? int64_t(text.size()) : 0;
}

int64_t SystemNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}
}  // namespace

// Adds up the regular files on all levels below the folder. lstat describes a symbolic link
// itself, so links are neither followed nor counted and a link to a parent cannot make the
// recursion endless.
uint64_t GetDirectorySize(const std::string& path)
{
    std::set<std::string> items;
    if (!GetFolderContents(path, items))
        return 0;
    uint64_t total = 0;
    for (const std::string& item : items)
    {
        struct stat status;
        if (lstat(item.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            total += GetDirectorySize(item);
        else if (S_ISREG(status.st_mode))
            total += static_cast<uint64_t>(status.st_size);
    }
    return total;
}

// ---------------------------------------------------------------------------------------------------
// Folder

DownloadCache::Folder::~Folder()
{
    // The scan thread works on this object through a raw pointer, so it has to end before the
    // members are destroyed.
    StopScan();
}

void DownloadCache::Folder::StopScan()
{
    // ScanEntries tests this flag before each item, so setting it first lets the wait end after
    // the entry in hand, not after the whole folder.
    m_ScanDone = true;
    if (m_ScanThread.IsRunning())
        m_ScanThread.WaitForExit(true);
    else
        m_ScanThread.WaitForExit(false);
}

void DownloadCache::Folder::WaitForScan()
{
    // Unlike StopScan, this leaves m_ScanDone alone, so the scan is not cut short.
    m_ScanThread.WaitForExit(false);
}

std::string DownloadCache::Folder::EntryPath(const std::string& name, bool create)
{
    return m_Owner.GetCachePath(AppendPathName(m_Path, name), create);
}

uint64_t DownloadCache::Folder::GetUsedBytes()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Used;
}

std::vector<DownloadCache::Folder::Entry> DownloadCache::Folder::GetEntries()
{
    Mutex::AutoLock lock(m_Lock);
    return std::vector<Entry>(m_Index.begin(), m_Index.end());
}

void DownloadCache::Folder::Open(const std::string& name, bool scan)
{
    m_Path = name;
    // This holds when no valid "__info" is found: at time 1,000,000,000 the expiration becomes
    // 1,012,960,000. The file's values go to locals first, because ReadFolderInfo can store one
    // and still answer false.
    m_Expiration = static_cast<uint64_t>(m_Owner.Now() + m_Lifetime);
    uint64_t expiration = 0;
    uint64_t oldest = 0;
    const std::string folderPath = m_Owner.GetCachePath(m_Path, false);
    if (!folderPath.empty() && ReadFolderInfo(folderPath, &expiration, &oldest))
        m_Expiration = expiration;
    if (!scan)
    {
        m_ScanDone = true;
        return;
    }
    m_ScanDone = false;
    {
        Mutex::AutoLock lock(m_Lock);
        m_Used = 0;
        m_Index.clear();
    }
    m_ScanThread.SetName("VornaCacheScan");
    m_ScanThread.Run(&ScanThreadEntry, this);
    // A thread that did not start would leave the flag false for good. One that has already
    // finished has set it itself.
    if (!m_ScanThread.IsRunning() && !m_ScanDone)
        m_ScanDone = true;
}

void* DownloadCache::Folder::ScanThreadEntry(void* folder)
{
    static_cast<Folder*>(folder)->ScanEntries();
    return nullptr;
}

void DownloadCache::Folder::ScanEntries()
{
    const std::string folderPath = m_Owner.GetCachePath(m_Path, false);
    std::set<std::string> items;
    if (!folderPath.empty())
        GetFolderContents(folderPath, items);
    for (const std::string& item : items)
    {
        if (m_ScanDone || m_ScanThread.IsQuitSignaled())
            break;
        // The folder's own "__info" is a plain file and is passed over here.
        if (IsDirectoryCreated(item))
            TouchEntry(item, GetDirectorySize(item));
    }
    // WriteFolderInfo takes m_Lock again on this thread, so the code relies on a mutex that its
    // holder can lock twice.
    Mutex::AutoLock lock(m_Lock);
    WriteFolderInfo(false);
    m_ScanDone = true;
}

// Writes nothing while the folder is missing, so making a folder active does not create it. With
// renew the expiration moves to one lifetime from now; otherwise the current one is written again.
void DownloadCache::Folder::WriteFolderInfo(bool renew)
{
    const std::string folderPath = m_Owner.GetCachePath(m_Path, false);
    if (folderPath.empty() || !IsDirectoryCreated(folderPath))
        return;
    Mutex::AutoLock lock(m_Lock);
    if (renew)
        m_Expiration = static_cast<uint64_t>(m_Owner.Now() + m_Lifetime);
    // The index is ordered by time, so its first entry is the oldest. A negative time becomes 0,
    // because the field is written unsigned.
    const uint64_t oldest = m_Index.empty() ? 0 : static_cast<uint64_t>(std::max<int64_t>(0, m_Index.begin()->time));
    const std::string text = FormatToString("%llu\n%d\n%llu\n", static_cast<unsigned long long>(m_Expiration), 1,
                                            static_cast<unsigned long long>(oldest));
    (void)WriteInfoText(folderPath, text);
}

void DownloadCache::Folder::TouchEntry(const std::string& entryPath, uint64_t size)
{
    int64_t time = 0;
    // ReadInfoFile can store a time and still answer false, as with a file of two lines, so the
    // time is put back to 0.
    if (!ReadInfoFile(entryPath, &time, nullptr))
        time = 0;
    // At time 20,000,000 the cutoff is 20,000,000 - 12,960,000 = 7,040,000, so an entry last used
    // at 7,000,000 is deleted. Time 0 means unknown and is kept, but it sorts ahead of real times
    // and is tried early by ReleaseSpace.
    if (time > 0 && time < m_Owner.Now() - m_Lifetime)
    {
        DeleteFileOrDirectory(entryPath);
        return;
    }
    Mutex::AutoLock lock(m_Lock);
    m_Used += size;
    m_Index.insert(Entry{entryPath, size, time});
}

void DownloadCache::Folder::UpdateEntryTime(const std::string& entryPath, int64_t time)
{
    Mutex::AutoLock lock(m_Lock);
    for (auto it = m_Index.begin(); it != m_Index.end(); ++it)
    {
        if (it->path != entryPath)
            continue;
        // The time decides an element's place in the set and cannot be changed there, so a copy is
        // taken before the erase and inserted anew. The entry's "__info" file is not rewritten.
        Entry entry = *it;
        m_Index.erase(it);
        entry.time = time;
        m_Index.insert(entry);
        return;
    }
}

// Walks from the oldest entry and stops as soon as there is room. With a maximum of 100, 90 used
// and 30 needed, deleting entries of 15 and 10 brings the free bytes from 10 to 25 and then 35,
// which ends the walk. The lock is held throughout, so other users of the index wait.
bool DownloadCache::Folder::ReleaseSpace(uint64_t needed)
{
    Mutex::AutoLock lock(m_Lock);
    if (FreeBytes() >= needed)
        return true;
    for (auto it = m_Index.begin(); it != m_Index.end();)
    {
        const bool gone = !IsDirectoryCreated(it->path);
        // A folder already gone from the disk is just taken off the books. One that is in use or
        // cannot be deleted stays indexed, and the walk goes on to the next.
        if (gone || (!IsFileOrDirectoryInUse(it->path) && DeleteFileOrDirectory(it->path)))
        {
            // The minimum keeps the unsigned total from wrapping around below 0.
            m_Used -= std::min(m_Used, it->size);
            it = m_Index.erase(it);
        }
        else
        {
            ++it;
        }
        if (FreeBytes() >= needed)
            break;
    }
    return FreeBytes() >= needed;
}

// ---------------------------------------------------------------------------------------------------
// DownloadCache

DownloadCache::DownloadCache(const std::string& root, Clock clock) : m_Root(root), m_Clock(std::move(clock)) {}

DownloadCache::~DownloadCache()
{
    // The scan thread calls GetCachePath and Now, so the folder must end while m_Root and m_Clock
    // still exist.
    m_Active.reset();
}

DownloadCache& DownloadCache::Get()
{
    // The static is built once even if several threads arrive together, and it is never deleted,
    // so the destructor does not run at exit.
    static DownloadCache* instance = [] {
        const std::string library = GetLibraryDirectory();
        auto* cache = new DownloadCache(library.empty() ? std::string() : AppendPathName(library, "VornaCache"));
        cache->SetActiveFolder(kSharedFolderName, uint64_t(INT64_MAX));
        cache->CleanTempFolder();
        return cache;
    }();
    return *instance;
}

void InstallDownloadCache()
{
    gWebArchiveCache.Install(&DownloadCache::Get());
}

int64_t DownloadCache::Now() const
{
    return m_Clock ? m_Clock() : SystemNow();
}

std::string DownloadCache::GetCachePath(const std::string& relative, bool create)
{
    // Without a root nothing goes to the disk: a relative path would land in the working folder.
    if (m_Root.empty())
        return std::string();
    const std::string path = relative.empty() ? m_Root : AppendPathName(m_Root, relative);
    if (create && !CreateDirectoryRecursive(path))
        return std::string();
    return path;
}

void DownloadCache::SetActiveFolder(const std::string& name, uint64_t maximum, bool scan)
{
    // Ends the old folder's scan before the new folder touches the disk.
    m_Active.reset();
    m_Active = std::make_unique<Folder>(*this);
    const std::string folderPath = GetCachePath(name, false);
    if (!folderPath.empty() && IsDirectoryCreated(folderPath))
    {
        // WriteFolderInfo needs the path, which Open sets only later. Open then reads the renewed
        // expiration back from the file.
        m_Active->m_Path = name;
        m_Active->WriteFolderInfo(true);
    }
    m_Active->m_Maximum = maximum;
    m_Active->Open(name, scan);
}

void DownloadCache::CleanTempFolder()
{
    const std::string tempPath = GetCachePath(kTempFolderName, false);
    if (tempPath.empty() || !IsDirectoryCreated(tempPath))
        return;
    std::set<std::string> items;
    GetFolderContents(tempPath, items);
    for (const std::string& item : items)
    {
        const std::string lock = AppendPathName(item, kLockFileName);
        // An item without a lock file is deleted without asking whether it is in use.
        if (IsFileCreated(lock) && IsFileOrDirectoryInUse(item))
            continue;
        DeleteFileOrDirectory(item);
    }
}

std::string DownloadCache::MakeEntryNameFor(const std::string& url, int version)
{
    const size_t slash = url.rfind('/');
    // For "a/b/game.pack?x=1" and version 3 the hashed key is "game.pack@3". The folders before
    // the name do not count, so equal names with equal versions share an entry.
    std::string key = slash == std::string::npos ? url : url.substr(slash + 1);
    key = key.substr(0, key.find('?'));
    if (version != 0)
        key += FormatToString("@%d", version);
    return ComputeSHA1HexString(key.data(), key.size());
}

int64_t DownloadCache::WriteInfoFile(const std::string& entryPath, const std::vector<std::string>& fileNames,
                                     int64_t time)
{
    if (entryPath.empty() || fileNames.size() > size_t(INT32_MAX))
        return 0;
    std::string text = FormatToString("-1\n%lld\n%d\n", static_cast<long long>(time), int(fileNames.size()));
    for (const std::string& name : fileNames)
        text += name + "\n";
    return WriteInfoText(entryPath, text);
}

bool DownloadCache::ReadInfoFile(const std::string& entryPath, int64_t* time, std::vector<std::string>* names)
{
    std::string text;
    if (entryPath.empty() || !ReadWholeFileQuietly(AppendPathName(entryPath, kInfoFileName), text))
        return false;
    const std::vector<std::string> lines = NonEmptyLines(text);
    // A negative first line marks an entry's file. A folder's file starts with its expiration
    // instead, which keeps the two kinds apart.
    if (lines.empty() || ParseDecimal(lines[0]) >= 0)
        return false;
    if (lines.size() < 2)
        return false;
    if (time != nullptr)
        *time = ParseDecimal(lines[1]);
    if (lines.size() < 3)
        return false;
    if (names == nullptr)
        return true;
    // The count sizes nothing: only the lines present are taken.
    const int64_t count = ParseDecimal(lines[2]);
    if (count < 0 || lines.size() == 3)
        return false;
    const uint64_t present = lines.size() - 3;
    // A count of 2 with one name line is refused, which catches a file cut off early. More lines
    // than the count are ignored.
    if (uint64_t(count) > present)
        return false;
    names->assign(lines.begin() + 3, lines.begin() + 3 + count);
    return true;
}

bool DownloadCache::ReadFolderInfo(const std::string& folderPath, uint64_t* expiration, uint64_t* oldest)
{
    std::string text;
    if (!ReadWholeFileQuietly(AppendPathName(folderPath, kInfoFileName), text))
        return false;
    const std::vector<std::string> lines = NonEmptyLines(text);
    if (lines.empty())
        return false;
    if (expiration != nullptr)
        *expiration = static_cast<uint64_t>(ParseDecimal(lines[0]));
    // A file holding just the expiration is accepted. With more lines, the second must be positive
    // and a third must exist.
    if (lines.size() == 1)
        return true;
    if (ParseDecimal(lines[1]) > 0 && lines.size() >= 3)
    {
        if (oldest != nullptr)
            *oldest = static_cast<uint64_t>(ParseDecimal(lines[2]));
        return true;
    }
    return false;
}

std::string DownloadCache::GetTempFolderPath()
{
    // A fresh GUID gives each call its own folder, so downloads running side by side do not mix
    // their files.
    return GetCachePath(AppendPathName(kTempFolderName, GUIDToString(CreateGUID())), true);
}

uint64_t DownloadCache::GetUsedBytes()
{
    return m_Active ? m_Active->GetUsedBytes() : 0;
}

uint64_t DownloadCache::GetMaximumBytes()
{
    return m_Active ? m_Active->GetMaximumBytes() : 0;
}

bool DownloadCache::ReleaseSpace(uint64_t bytes)
{
    return m_Active && m_Active->ReleaseSpace(bytes);
}

std::string DownloadCache::EntryPath(const std::string& name, bool create)
{
    return m_Active ? m_Active->EntryPath(name, create) : std::string();
}

int DownloadCache::WriteInfoFileNow(const std::string& entryPath, const std::vector<std::string>& fileNames)
{
    const int64_t written = WriteInfoFile(entryPath, fileNames, Now());
    // The interface answers an int, so a longer length is capped instead of wrapping.
    return written > INT32_MAX ? INT32_MAX : int(written);
}

void DownloadCache::TouchEntry(const std::string& entryPath, uint64_t size)
{
    if (m_Active)
        m_Active->TouchEntry(entryPath, size);
}

bool DownloadCache::RenameFileOrDirectory(const std::string& from, const std::string& to)
{
    return RenameFile(from, to);
}

void DownloadCache::ExcludeFromBackup(const std::string& path)
{
    ::ExcludeFromBackup(path.c_str());
}
