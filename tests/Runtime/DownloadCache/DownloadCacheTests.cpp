// The download cache over a temporary folder with a clock the test sets: the exact "__info" bytes,
// entry names and the URL check, expiry, release order, the scan, and the staging area's clean-up
// with a lock held by a second process.

#include "Runtime/DownloadCache/DownloadCache.h"

#include "Runtime/Serialize/WebArchive/WebArchiveCache.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
// The fixed start of the test clock, in seconds. Entry ages are written relative to it, so results
// do not depend on the day the tests run.
constexpr int64_t kNow = 1800000000;
constexpr int64_t kLifetime = DownloadCache::kDefaultLifetime;

// Reads in binary so that exact bytes can be compared. A missing file gives an empty string, not
// an error.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before other code reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Sha1(const std::string& text)
{
    return ComputeSHA1HexString(text.data(), text.size());
}

class DownloadCacheTest : public testing::Test
{
protected:
    std::string Root() const { return m_Folder.PathTo("VornaCache"); }
    std::string Shared(const std::string& name = "") const
    {
        return name.empty() ? Root() + "/Shared" : Root() + "/Shared/" + name;
    }

    // An entry folder with a payload of `size` bytes and an "__info" stamped `time` (none when negative).
    void MakeEntry(const std::string& name, size_t size, int64_t time)
    {
        // The payload is written first because its call also makes the folder, and WriteInfoFile
        // writes nothing where no folder exists.
        WriteAll(Shared(name) + "/data", std::string(size, 'x'));
        if (time >= 0)
            ASSERT_GT(DownloadCache::WriteInfoFile(Shared(name), {"data"}, time), 0);
    }

    // Opens a cache over the test's root. With a scan, it waits until the disk has been indexed;
    // without one, the index holds just what the test touches, in that order.
    std::unique_ptr<DownloadCache> OpenCache(uint64_t maximum, bool scan = true)
    {
        // The clock reads m_Now at the time of each call, so a test can move time after opening
        // the cache. The lambda holds the fixture's address, so the cache must not outlive the
        // fixture.
        auto cache = std::make_unique<DownloadCache>(Root(), [this] { return m_Now; });
        cache->SetActiveFolder("Shared", maximum, scan);
        if (scan)
            cache->GetActiveFolder()->WaitForScan();
        return cache;
    }

    // Gives the folder names in the index's own order, unsorted, because several tests check that
    // order: the oldest entry comes first.
    std::vector<std::string> IndexedNames(DownloadCache& cache)
    {
        std::vector<std::string> names;
        for (const auto& entry : cache.GetActiveFolder()->GetEntries())
            names.push_back(std::filesystem::path(entry.path).filename().string());
        return names;
    }

    TemporaryFolder m_Folder;
    ConsoleCapture m_Console;
    int64_t m_Now = kNow;
};

TEST_F(DownloadCacheTest, InfoFilesHaveTheirExactBytes)
{
    const std::string entry = Shared("e");
    std::filesystem::create_directories(entry);
    // The lines are a leading -1, the time stamp, the number of names, and then one name per line.
    // The return value is the byte count of this text.
    const std::string expected = "-1\n1800000000\n2\nmainData\nlevel0\n";
    EXPECT_EQ(DownloadCache::WriteInfoFile(entry, {"mainData", "level0"}, kNow), int64_t(expected.size()));
    EXPECT_EQ(ReadAll(entry + "/__info"), expected);

    // Times past 2038 keep all their digits.
    EXPECT_GT(DownloadCache::WriteInfoFile(entry, {}, 4102444800), 0);
    // 4102444800 is above 2147483647, the largest signed 32-bit value, so a narrower type anywhere
    // on the way would change the digits. An empty name list still writes its count of 0.
    EXPECT_EQ(ReadAll(entry + "/__info"), "-1\n4102444800\n0\n");
    int64_t time = 0;
    EXPECT_TRUE(DownloadCache::ReadInfoFile(entry, &time, nullptr));
    EXPECT_EQ(time, 4102444800);

    // The folder's own "__info" after a scan: expiration, format 1, the oldest entry's time.
    MakeEntry("a", 10, kNow - 50);
    MakeEntry("b", 10, kNow - 20);
    auto cache = OpenCache(1000);
    // The expiration is counted from the clock, not from the oldest entry. Entry "e" from above is
    // in the folder too, but its time lies in the future, so "a" at kNow - 50 stays the oldest.
    EXPECT_EQ(ReadAll(Shared() + "/__info"),
              std::to_string(kNow + kLifetime) + "\n1\n" + std::to_string(kNow - 50) + "\n");
    uint64_t expiration = 0, oldest = 0;
    EXPECT_TRUE(DownloadCache::ReadFolderInfo(Shared(), &expiration, &oldest));
    EXPECT_EQ(expiration, uint64_t(kNow + kLifetime));
    EXPECT_EQ(oldest, uint64_t(kNow - 50));

    // No folder on disk: nothing is written.
    EXPECT_EQ(DownloadCache::WriteInfoFile(m_Folder.PathTo("missing"), {"a"}, kNow), 0);
}

TEST_F(DownloadCacheTest, InfoFilesAreReadOnlyAsFarAsTheirLinesGo)
{
    struct Case
    {
        const char* text;
        bool valid;              // without a name list
        bool validWithNames;     // with one
        // Checked for failing rows too. "-1\n5\n" lacks the count line and fails, yet 5 has been
        // stored by then; "12\n5\n1\na\n" is refused at its first line and leaves 0.
        int64_t time;
        std::vector<std::string> names;
    };
    // The rows show the reader's rules. The first line must be negative, blank lines are skipped,
    // and lines after the counted names are ignored. With a name list, the count must be above
    // zero and no larger than the number of names that follow: 3 with just "a" and "b" fails.
    // Without a list, the count line need only be present. A time that is not a number, such as
    // "x", reads as 0.
    const Case cases[] = {
        {"-1\n5\n0\n", true, false, 5, {}},
        {"-1\n5\n2\na\nb\n", true, true, 5, {"a", "b"}},
        {"-1\n5\n2\na\nb\nhttp://h/f\nmore\n", true, true, 5, {"a", "b"}},
        {"-1\n\n5\n\n1\n\na\n", true, true, 5, {"a"}},
        {"-1\n5\n2000000000\na\n", true, false, 5, {}},
        {"-1\n5\n9223372036854775807\na\n", true, false, 5, {}},
        {"-1\n5\n-4\na\n", true, false, 5, {}},
        {"-1\n5\n3\na\nb\n", true, false, 5, {}},
        {"-7\nx\n1\na\n", true, true, 0, {"a"}},
        {"0\n5\n0\n", false, false, 0, {}},
        {"12\n5\n1\na\n", false, false, 0, {}},
        {"-1\n5\n", false, false, 5, {}},
        {"-1\n", false, false, 0, {}},
        {"", false, false, 0, {}},
        {"garbage", false, false, 0, {}},
    };
    const std::string entry = Shared("e");
    for (const Case& c : cases)
    {
        WriteAll(entry + "/__info", c.text);
        int64_t time = 0;
        EXPECT_EQ(DownloadCache::ReadInfoFile(entry, &time, nullptr), c.valid) << c.text;
        std::vector<std::string> names;
        // The same file is read again with a list, which makes the count and the names matter.
        // Both calls write to the same time variable.
        EXPECT_EQ(DownloadCache::ReadInfoFile(entry, &time, &names), c.validWithNames) << c.text;
        EXPECT_EQ(time, c.time) << c.text;
        if (c.validWithNames)
        {
            EXPECT_EQ(names, c.names) << c.text;
        }
    }
    // Both outputs may be null, also when there is no file to read.
    EXPECT_FALSE(DownloadCache::ReadInfoFile(m_Folder.PathTo("none"), nullptr, nullptr));
}

TEST_F(DownloadCacheTest, EntryNamesIgnoreHostAndFolders)
{
    const std::pair<const char*, int> urls[] = {
        {"http://one.example/bundles/farm.vorna?session=42", 0},
        {"https://two.example/x/y/farm.vorna", 0},
        {"farm.vorna", 0},
    };
    // The name is the SHA-1 of the part after the last slash with the query cut off. Version 0
    // adds nothing, while any other tested version, negative ones included, adds "@" and the
    // number.
    for (const auto& [url, version] : urls)
        EXPECT_EQ(DownloadCache::MakeEntryNameFor(url, version), Sha1("farm.vorna")) << url;
    EXPECT_EQ(DownloadCache::MakeEntryNameFor("http://one.example/bundles/farm.vorna?session=42", 3), Sha1("farm.vorna@3"));
    EXPECT_EQ(DownloadCache::MakeEntryNameFor("http://one.example/bundles/farm.vorna", -2), Sha1("farm.vorna@-2"));
    EXPECT_EQ(DownloadCache::MakeEntryNameFor("http://one.example/dir/", 0), Sha1(""));
    // A SHA-1 is 20 bytes, so the name has 40 hex digits whatever the length of the URL.
    EXPECT_EQ(DownloadCache::MakeEntryNameFor("http://one.example/dir/f?a", 0).size(), 40u);

    auto cache = OpenCache(1000);
    const std::string entry = cache->EntryPath(cache->MakeEntryName("http://one.example/b/farm.vorna?s=1", 3), true);
    EXPECT_EQ(entry, Shared(Sha1("farm.vorna@3")));
    EXPECT_TRUE(std::filesystem::is_directory(entry)) << "with create, the entry's own folder is made";
    // Another server or folder names the same entry, whose "__info" holds no URL.
    EXPECT_EQ(cache->EntryPath(cache->MakeEntryName("http://two.example/c/farm.vorna", 3), false), entry);
    std::filesystem::create_directories(entry);
    ASSERT_GT(cache->WriteInfoFileNow(entry, {"mainData"}), 0);
    EXPECT_EQ(ReadAll(entry + "/__info"), "-1\n" + std::to_string(kNow) + "\n1\nmainData\n");
}

TEST_F(DownloadCacheTest, EntriesUnusedForLongerThanTheLifetimeAreDeletedWhenTouched)
{
    MakeEntry("expired", 10, kNow - kLifetime - 1);
    // The limit is strict: an age of exactly the lifetime is kept, and one second more is deleted.
    // The payload sizes 10, 20, 40 and 80 differ, so the sum below shows which entries were
    // counted.
    MakeEntry("exactly", 20, kNow - kLifetime);
    MakeEntry("fresh", 40, kNow - 5);
    MakeEntry("unstamped", 80, -1);
    auto cache = OpenCache(1000);
    EXPECT_FALSE(std::filesystem::exists(Shared("expired")));
    EXPECT_TRUE(std::filesystem::exists(Shared("exactly")));
    // Without a readable time stamp an entry counts as used at time 0: first to go.
    EXPECT_EQ(IndexedNames(*cache), (std::vector<std::string>{"unstamped", "exactly", "fresh"}));
    const uint64_t infoBytes = ReadAll(Shared("fresh") + "/__info").size();
    // Used bytes include the "__info" files. Two entries have one, and the size of one is taken
    // for both, which needs stamps with the same number of digits. The unstamped entry adds its
    // payload alone.
    EXPECT_EQ(cache->GetUsedBytes(), 80 + 20 + 40 + 2 * infoBytes);

    // The clock moves on: touching it again after the lifetime deletes it.
    m_Now = kNow - 5 + kLifetime + 1;
    // Touching does not renew an entry that has already expired; it removes the entry and its
    // folder.
    cache->TouchEntry(Shared("fresh"), 40);
    EXPECT_FALSE(std::filesystem::exists(Shared("fresh")));
}

TEST_F(DownloadCacheTest, ReleaseSpaceDeletesLeastRecentlyUsedFirstAndEqualTimesInIndexOrder)
{
    // No scan, so the index is filled by the loop below in the order c, a, b, d.
    auto cache = OpenCache(100, false);
    DownloadCache::Folder& folder = *cache->GetActiveFolder();
    for (const char* name : {"c", "a", "b", "d"})
    {
        MakeEntry(name, 1, kNow - 100);
        // The size given here is what counts toward the used bytes, not the single byte on disk:
        // four entries make 4 * 30 = 120.
        folder.TouchEntry(Shared(name), 30);
    }
    // The older time moves "d" from the end of the index to the front. The next line names an
    // entry that is not indexed, and none is added for it.
    folder.UpdateEntryTime(Shared("d"), kNow - 200);
    folder.UpdateEntryTime(Shared("nothing"), 1);
    EXPECT_EQ(IndexedNames(*cache), (std::vector<std::string>{"d", "c", "a", "b"}));
    EXPECT_EQ(cache->GetUsedBytes(), 120u);  // over the maximum: no free space, not a wrapped difference

    // Asking for 0 bytes succeeds and deletes nothing, although 120 of 100 bytes are in use.
    EXPECT_TRUE(cache->ReleaseSpace(0));
    EXPECT_EQ(IndexedNames(*cache).size(), 4u);
    // 40 bytes fit once no more than 60 are used. Deleting "d" leaves 90, deleting "c" leaves 60,
    // and there the release stops.
    EXPECT_TRUE(cache->ReleaseSpace(40));
    EXPECT_EQ(IndexedNames(*cache), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(cache->GetUsedBytes(), 60u);
    EXPECT_FALSE(std::filesystem::exists(Shared("d")));
    EXPECT_FALSE(std::filesystem::exists(Shared("c")));
}

TEST_F(DownloadCacheTest, ReleaseSpaceOrderAndLimits)
{
    auto cache = OpenCache(100, false);
    DownloadCache::Folder& folder = *cache->GetActiveFolder();
    for (const char* name : {"c", "a", "b"})
    {
        MakeEntry(name, 1, kNow - 100);
        folder.TouchEntry(Shared(name), 30);
    }
    // Enough room: nothing goes, however old.
    EXPECT_TRUE(cache->ReleaseSpace(10));
    // 90 used and 10 wanted make exactly 100, which still fits.
    EXPECT_EQ(IndexedNames(*cache).size(), 3u);
    // Equal times go in the order they were indexed; an entry already gone is dropped without a deletion.
    std::filesystem::remove_all(Shared("c"));
    // "c" has no folder any more but still counts for 30 bytes. Dropping it leaves 60, and 60 + 50
    // is over 100, so "a" goes as well. With 30 left, the 50 fit and "b" stays.
    EXPECT_TRUE(cache->ReleaseSpace(50));
    EXPECT_EQ(IndexedNames(*cache), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(std::filesystem::exists(Shared("b")));
    EXPECT_FALSE(std::filesystem::exists(Shared("a")));
    // More than the maximum can never fit.
    EXPECT_FALSE(cache->ReleaseSpace(101));
    // The call that returns false has still emptied the cache, "b" included. Do not count on a
    // failed release leaving entries in place.
    EXPECT_EQ(cache->GetUsedBytes(), 0u);
}

// A second process that holds an exclusive lock on the file until it is told to let go.
class LockHolder
{
public:
    // Returns only after the child has reported on its lock, so the test can rely on it from the
    // next line on. One pipe carries that report, the other the later signal to let go.
    explicit LockHolder(const std::string& path)
    {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(m_Release), 0);
        m_Child = fork();
        if (m_Child == 0)
        {
            // The file is opened after the fork because a flock belongs to the open file
            // description. This way the lock is the child's alone.
            const int fd = open(path.c_str(), O_RDWR);
            const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
            (void)!write(ready[1], &ok, 1);
            // Blocks until the destructor writes a byte, which keeps the process and its lock
            // alive.
            char ignored;
            (void)!read(m_Release[0], &ignored, 1);
            // Ends the child at once, without the exit handlers and static destructors copied from
            // the test process. The end of the process also releases the lock.
            _exit(0);
        }
        char ok = 0;
        // Waits for the child's byte: 1 when the file was opened and locked, 0 when either failed.
        EXPECT_EQ(read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 1);
        close(ready[0]);
        close(ready[1]);
    }
    ~LockHolder()
    {
        (void)!write(m_Release[1], "x", 1);
        int status = 0;
        // Waiting for the child to end means the lock is gone when the destructor returns;
        // otherwise a clean-up right after it could still find the folder locked. It also collects
        // the child's exit status.
        waitpid(m_Child, &status, 0);
        close(m_Release[0]);
        close(m_Release[1]);
    }

private:
    pid_t m_Child = -1;
    int m_Release[2] = {-1, -1};
};

TEST_F(DownloadCacheTest, StartCleansStagingFoldersExceptThoseLockedByAnotherProcess)
{
    const std::string temp = Root() + "/Temp/";
    // Four kinds of leftovers: a folder whose lock file will be held, one whose lock file nobody
    // holds, one with no lock file, and one with the "-replaced" suffix.
    WriteAll(temp + "0123456789abcdef0123456789abcdef/__lock", "");
    WriteAll(temp + "0123456789abcdef0123456789abcdef/mainData", "partial");
    WriteAll(temp + "fedcba9876543210fedcba9876543210/__lock", "");
    WriteAll(temp + "fedcba9876543210fedcba9876543210/mainData", "stale");
    WriteAll(temp + "00000000000000000000000000000000/mainData", "no lock");
    WriteAll(temp + "00000000000000000000000000000000-replaced/x", "aside");
    {
        LockHolder holder(temp + "0123456789abcdef0123456789abcdef/__lock");
        DownloadCache cache(Root(), [this] { return m_Now; });
        cache.CleanTempFolder();
        // The held lock protects the whole folder, not just the lock file: the partial payload is
        // still there.
        EXPECT_TRUE(std::filesystem::exists(temp + "0123456789abcdef0123456789abcdef/mainData"));
        EXPECT_FALSE(std::filesystem::exists(temp + "fedcba9876543210fedcba9876543210"));
        EXPECT_FALSE(std::filesystem::exists(temp + "00000000000000000000000000000000"));
        EXPECT_FALSE(std::filesystem::exists(temp + "00000000000000000000000000000000-replaced"));
    }
    // Once the other process has let go, the next start deletes it too.
    DownloadCache cache(Root());
    cache.CleanTempFolder();
    EXPECT_TRUE(std::filesystem::is_empty(temp));

    const std::string staging = cache.GetTempFolderPath();
    // The new staging folder has a 32-character name directly under Temp, and asking for the path
    // creates it.
    EXPECT_EQ(staging.size(), temp.size() + 32);
    EXPECT_TRUE(std::filesystem::is_directory(staging));
}

TEST_F(DownloadCacheTest, WithoutARootNothingTouchesTheDisk)
{
    DownloadCache cache("");
    cache.SetActiveFolder("Shared", 100);
    // Must return although there is no folder to scan; the scan counts as done.
    cache.GetActiveFolder()->WaitForScan();
    EXPECT_EQ(cache.GetTempFolderPath(), "");
    EXPECT_EQ(cache.EntryPath("x", true), "");
    // An empty entry path is accepted and reported as 0 bytes written, so callers need no check of
    // their own for a cache without a root.
    EXPECT_EQ(cache.WriteInfoFileNow(cache.EntryPath("x", false), {"a"}), 0);
    cache.CleanTempFolder();
    EXPECT_TRUE(cache.GetActiveFolder()->IsScanDone());
}

TEST_F(DownloadCacheTest, ReplacingTheActiveFolderStopsItsScanAndStartsAnother)
{
    for (int i = 0; i < 50; ++i)
        MakeEntry("entry" + std::to_string(i), 3, kNow - i);
    DownloadCache cache(Root(), [this] { return m_Now; });
    cache.SetActiveFolder("Shared", 1000);
    // Called straight after the first, while that scan may still be running over the 50 folders.
    cache.SetActiveFolder("Shared", 1000);
    cache.GetActiveFolder()->WaitForScan();
    EXPECT_TRUE(cache.GetActiveFolder()->IsScanDone());
    // 50 and not more: nothing found by the first scan is counted twice. The front is "entry49",
    // whose stamp kNow - 49 is the oldest.
    EXPECT_EQ(IndexedNames(cache).size(), 50u);
    EXPECT_EQ(IndexedNames(cache).front(), "entry49");
    EXPECT_EQ(GetDirectorySize(Shared("entry0")), 3 + ReadAll(Shared("entry0") + "/__info").size());
}
}  // namespace
