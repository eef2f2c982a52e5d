/*
 * Runs whole archives through WebArchiveStream, in memory and into a disk cache, and checks the
 * files, levels, errors and cache folders that result. The test feeds bytes as a download would,
 * flagging the last piece, while a worker processes them in chunks. A test therefore calls Flush
 * before looking at final results, or runs frame updates until a state is reached while the
 * download is still open. StreamHandle ties a stream's lifetime to a scope, and several tests rely
 * on that scope's end to abandon a download or return buffers. The cache tests also inspect the
 * staging folder and the finished entry.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Serialize/WebArchive/FileStream.h"
#include "Runtime/Serialize/WebArchive/WebArchiveStream.h"
#include "WebArchiveTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// The path and the query are here to be ignored: the cache names its entry from farm.vorna and the
// version, as the entry test checks.
const char kURL[] = "http://example.invalid/bundles/farm.vorna?session=42";

// A stream retained once, as the download request holds it.
struct StreamHandle
{
    // Retains on construction and releases on destruction, so a stream belongs to one handle and
    // is let go at the end of that handle's scope.
    StreamHandle(const std::string& url, int version, uint32_t crc) : stream(new WebArchiveStream(url, version, crc))
    {
        stream->Retain();
    }
    ~StreamHandle() { stream->Release(); }
    WebArchiveStream* operator->() const { return stream; }
    WebArchiveStream* stream;
};

void FeedAll(WebArchiveStream* stream, const Bytes& archive, uint32_t seed, size_t maxPiece = 50000)
{
    std::vector<Bytes> pieces = RandomSplit(archive, seed, maxPiece);
    // The flag marking the end of the download goes with the last piece and no other. An archive
    // without bytes would never be marked as ended.
    for (size_t i = 0; i < pieces.size(); ++i)
        stream->FeedData(pieces[i].data(), pieces[i].size(), i + 1 == pieces.size());
}

// Runs frame updates until the condition holds or a generous time has passed.
template<class Condition>
bool UpdateUntil(Condition condition)
{
    // The deadline turns a worker that never gets there into a failed test instead of a hang. The
    // condition is checked first, so one that already holds runs no update.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        UpdateAllWebArchiveStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<ArchiveFile> SampleFiles(uint32_t seed)
{
    // The file without data sits between two others, so an entry of size zero must neither be
    // dropped nor shift its neighbours.
    return {{"mainData", MakeNoise(40000, seed)},
            {"empty", {}},
            {"level0", MakeNoise(300000, seed + 1)},
            {"sharedassets0.assets", MakeNoise(5000, seed + 2)}};
}

void ExpectFilesInMemory(WebArchiveStream* stream, const std::vector<ArchiveFile>& files)
{
    std::vector<FileStreamEntry> directory = stream->GetFileStream()->GetDirectory();
    ASSERT_EQ(directory.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ(directory[i].name, files[i].name);
        EXPECT_TRUE(ReadEntry(directory[i]) == files[i].data) << files[i].name;
    }
}

// Four files of 150000 bytes, one level ending with each.
Bytes FourLevelArchive(bool compressed, uint32_t levelsNeeded)
{
    std::vector<ArchiveFile> files;
    for (uint32_t i = 0; i < 4; ++i)
        files.push_back({FormatToString("level%u", i), MakeNoise(150000, 10 + i)});
    std::vector<uint32_t> offsets;
    Bytes body = MakeBody(files, &offsets);
    ArchiveOptions options;
    options.compressed = compressed;
    options.levelsNeeded = levelsNeeded;
    // Level ends are positions in the uncompressed body, directory included, for both kinds of
    // archive.
    for (uint32_t i = 0; i < 4; ++i)
        options.levelEnds.push_back(offsets[i] + 150000);
    return MakeArchive(body, options);
}

// A body whose directory lists the given (name, offset, size) entries, padded to size bytes.
Bytes BodyWithEntries(const std::vector<std::tuple<std::string, uint32_t, uint32_t>>& entries, size_t size)
{
    // Offsets and lengths are written as given, so a test can describe entries that overlap or run
    // past the end.
    Bytes body;
    PutBigEndian32(body, uint32_t(entries.size()));
    for (const auto& [name, offset, length] : entries)
    {
        body.insert(body.end(), name.begin(), name.end());
        body.push_back(0);
        PutBigEndian32(body, offset);
        PutBigEndian32(body, length);
    }
    // The size must be at least that of the directory just written, because the subtraction is
    // unsigned and would wrap. The noise serves as the contents of the files.
    Bytes padding = MakeNoise(size - body.size(), 99);
    body.insert(body.end(), padding.begin(), padding.end());
    return body;
}
}

TEST(WebArchiveStream, InMemoryArchivesArriveWholeWhateverTheSplit)
{
    std::vector<ArchiveFile> files = SampleFiles(1);
    Bytes body = MakeBody(files);
    // Plain archives of format version 1 state no size; their last level ends with the data.
    for (auto [compressed, formatVersion] : {std::pair{true, 3u}, std::pair{false, 3u}, std::pair{false, 1u}})
    {
        ArchiveOptions options;
        options.compressed = compressed;
        options.formatVersion = formatVersion;
        Bytes archive = MakeArchive(body, options);
        for (uint32_t seed : {1u, 2u})
        {
            StreamHandle stream("", 0, CRCOfFiles(files));
            // One split uses pieces far smaller than a chunk, the other allows pieces larger than
            // one, so chunks are both gathered from many pieces and cut from a single one.
            FeedAll(stream.stream, archive, seed, seed == 1 ? 3000 : 200000);
            // Waits for the worker; the results below are not settled until it has processed
            // everything.
            stream->Flush();
            EXPECT_TRUE(stream->IsDone());
            EXPECT_EQ(stream->GetError(), "");
            EXPECT_EQ(stream->GetLevelsComplete(), 1);
            EXPECT_EQ(stream->GetFileStream()->GetKind(), compressed ? kCompressedFileStreamMemory : kUncompressedFileStream);
            ExpectFilesInMemory(stream.stream, files);
        }
    }
}

TEST(WebArchiveStream, FailuresEndTheStreamWithTheirMessage)
{
    std::vector<ArchiveFile> files = SampleFiles(2);
    Bytes body = MakeBody(files);
    ArchiveOptions plain;
    plain.compressed = false;

    Bytes headerTooLong = MakeArchive(body, plain);
    // The field starts at byte 31 and is big-endian. Setting its top two bytes to 00 and 03 makes
    // the size at least 3 * 65536 = 196608.
    size_t headerSizeField = 9 + 4 + 6 + 8 + 4;
    headerTooLong[headerSizeField] = 0;
    headerTooLong[headerSizeField + 1] = 0x03;  // 196608+ bytes: more than the first chunk

    ArchiveOptions claimsMore = plain;
    // The archive is built once just to learn its true length, then again with a stated length ten
    // bytes off.
    claimsMore.completeFileSize = int64_t(MakeArchive(body, plain).size() + 10);
    ArchiveOptions claimsLess = plain;
    claimsLess.completeFileSize = int64_t(MakeArchive(body, plain).size() - 10);

    Bytes truncatedLzma = MakeArchive(body);
    truncatedLzma.resize(truncatedLzma.size() - 5000);

    Bytes shortLzmaHeader = MakeArchive(body);
    // What precedes the compressed body is the archive's header. This works because compressing
    // the same body again gives the same length. Keeping 12 bytes after it leaves the 13-byte LZMA
    // header one short.
    size_t headerSize = shortLzmaHeader.size() - CompressBody(body).size();
    shortLzmaHeader.resize(headerSize + 12);

    // A small archive (a body of no files) whose LZMA header asks for a 4 GiB dictionary.
    Bytes hugeDictionary = MakeArchive(MakeBody({}));
    const size_t propertiesAt = hugeDictionary.size() - CompressBody(MakeBody({})).size();
    // Byte 0 of the properties stays valid, and the next four hold the dictionary size, so the
    // size alone is to blame for the refusal.
    for (size_t i = 1; i <= 4; ++i)
        hugeDictionary[propertiesAt + i] = 0xFF;

    // An LZMA body whose end marker comes before the size its header states: the decoder ends there, and
    // the length check refuses the archive.
    Bytes earlyEndMarker = MakeArchive(body);
    const size_t lzmaHeaderAt = earlyEndMarker.size() - CompressBody(body).size();
    const uint32_t statedSize = uint32_t(body.size() + 1000);
    // Writes the low four of the eight size bytes, lowest first. The upper four are already zero
    // for a body of this length.
    for (size_t i = 0; i < 4; ++i)
        earlyEndMarker[lzmaHeaderAt + 5 + i] = uint8_t(statedSize >> (8 * i));

    // Entry b would end at 120 + 5000 = 5120 in a body of 3000 bytes, while entry a ends at 120
    // and fits.
    Bytes entryPastEnd = MakeArchive(BodyWithEntries({{"a", 20, 100}, {"b", 120, 5000}}, 3000), plain);

    struct Case
    {
        const char* name;
        Bytes archive;
        uint32_t crc;
        std::string error;
    };
    std::vector<Case> cases = {
        {"header larger than the first chunk", headerTooLong, 0, "Invalid Vorna Web File (Can't parse header)."},
        {"plain body shorter than stated", MakeArchive(body, claimsMore), 0, "Bad file length."},
        {"plain body longer than stated", MakeArchive(body, claimsLess), 0, "Bad file length."},
        {"truncated LZMA body", truncatedLzma, 0, "Bad file length."},
        {"LZMA end marker before the stated size", earlyEndMarker, 0, "Bad file length."},
        {"LZMA header cut short", shortLzmaHeader, 0, "Invalid Vorna Web File (LZMA header to short, got 12, needed 13)."},
        {"directory entry past the data", entryPastEnd, 0, "Invalid Vorna Web File (Can't read Directory)."},
        {"dictionary past any archive's", hugeDictionary, 0,
         FormatToString("Invalid Vorna Web File (Couldn't Decode LZMA Header, Error 2, props: %02xffffffff)",
                        hugeDictionary[propertiesAt])},
        {"wrong CRC-32", MakeArchive(body), 0x1234abcd,
         FormatToString("CRC Mismatch. Provided 1234abcd, calculated %x from downloaded data. Will not load AssetBundle",
                        CRCOfFiles(files))},
    };
    ConsoleCapture console;
    for (const Case& test : cases)
    {
        StreamHandle stream("", 0, test.crc);
        FeedAll(stream.stream, test.archive, 7);
        stream->Flush();
        EXPECT_TRUE(stream->IsDone()) << test.name;
        // A failed stream also counts as done, so a caller waiting for IsDone has to ask for
        // failure as well.
        EXPECT_TRUE(stream->HasFailed()) << test.name;
        EXPECT_EQ(stream->GetError(), test.error) << test.name;
    }
}

TEST(WebArchiveStream, FeedingAFailedStreamReturnsAtOnce)
{
    Bytes garbage(kWebArchiveChunkSize * 12, 'x');
    garbage[0] = 'V';
    StreamHandle stream("", 0, 0);
    // Far more than the chunks in flight allow: the feeder must not wait for a worker that has stopped.
    stream->FeedData(garbage.data(), garbage.size(), true);
    stream->Flush();
    EXPECT_EQ(stream->GetError(), "Invalid Vorna Web File (Can't parse header).");
}

TEST(WebArchiveStream, LevelsNeededMakeAnInMemoryArchiveUsableBeforeTheDownloadEnds)
{
    for (bool compressed : {false, true})
    {
        Bytes archive = FourLevelArchive(compressed, 2);
        StreamHandle stream("", 0, 0);
        // Three full chunks hold the first two levels but not the third (compressed: noise barely shrinks).
        size_t firstPart = 3 * kWebArchiveChunkSize;
        stream->FeedData(archive.data(), firstPart, false);
        // The download is still open here, so the test polls with frame updates instead of
        // flushing.
        ASSERT_TRUE(UpdateUntil([&] { return stream->IsDone(); })) << compressed;
        // Done means usable with the levels needed; complete means the whole archive has arrived.
        EXPECT_FALSE(stream->IsComplete());
        EXPECT_EQ(stream->GetLevelsComplete(), 2);

        stream->FeedData(archive.data() + firstPart, archive.size() - firstPart, true);
        stream->Flush();
        EXPECT_EQ(stream->GetLevelsComplete(), 4);
        EXPECT_EQ(stream->GetError(), "");
    }
}

TEST(WebArchiveStream, ExpectedCRCKeepsTheArchiveUnusableUntilVerified)
{
    Bytes archive = FourLevelArchive(false, 2);
    StreamHandle stream("", 0, 0xdeadbeef);
    stream->FeedData(archive.data(), 3 * kWebArchiveChunkSize, false);
    // Waiting for the two levels first makes the next checks meaningful: the levels are there, and
    // the unverified checksum alone keeps the stream from being done.
    ASSERT_TRUE(UpdateUntil([&] { return stream->GetLevelsComplete() == 2; }));
    // Ready follows the levels needed, and done additionally waits for the checksum when one was
    // given.
    EXPECT_TRUE(stream->IsReady());
    EXPECT_FALSE(stream->IsDone());

    stream->FeedData(archive.data() + 3 * kWebArchiveChunkSize, archive.size() - 3 * kWebArchiveChunkSize, true);
    stream->Flush();
    EXPECT_TRUE(stream->IsDone());
    EXPECT_TRUE(stream->HasFailed());  // 0xdeadbeef is not the archive's CRC-32
}

// A stream's chunk buffers, those in flight and those queued, are returned with the stream, whether its
// download finished or was cut off; the process keeps at most four free ones for the next download, until
// they are freed at shutdown.
TEST(WebArchiveStream, ChunkBuffersGoBackWithTheirStreamAndAtMostFourAreKept)
{
    // Empties the pool first, so buffers kept from earlier tests do not count in the baseline.
    WebArchiveStream::FreeChunkBufferPool();
    const int before = WebArchiveStream::GetLiveChunkBufferCount();
    Bytes archive = FourLevelArchive(false, 1);
    {
        // Both handles end with this block, so the counts after it are taken when neither stream
        // is held any more.
        StreamHandle finished("", 0, 0);
        StreamHandle stopped("", 0, 0);
        FeedAll(finished.stream, archive, 5);
        // Three full chunks and the start of a fourth, with no end flagged: this stream is
        // released while still waiting for data.
        stopped->FeedData(archive.data(), 3 * kWebArchiveChunkSize + 100, false);
        finished->Flush();
        EXPECT_TRUE(finished->IsComplete());
        EXPECT_GT(WebArchiveStream::GetLiveChunkBufferCount(), before);
    }
    const int kept = WebArchiveStream::GetPooledChunkBufferCount();
    EXPECT_GE(kept, 1);
    EXPECT_LE(kept, 4);
    // The live buffers beyond the baseline are exactly the pooled ones, so neither stream kept or
    // lost any.
    EXPECT_EQ(WebArchiveStream::GetLiveChunkBufferCount(), before + kept);
    {
        // The next download takes a kept buffer before allocating a new one.
        StreamHandle next("", 0, 0);
        // 100 bytes need one buffer and at least one was kept, so the live count must not rise.
        next->FeedData(archive.data(), 100, false);
        EXPECT_EQ(WebArchiveStream::GetLiveChunkBufferCount(), before + kept);
    }
    // The handle above has ended and its buffer is back in the pool, so freeing the pool returns
    // the count to the baseline.
    WebArchiveStream::FreeChunkBufferPool();
    EXPECT_EQ(WebArchiveStream::GetLiveChunkBufferCount(), before);
}

TEST(WebArchiveStream, ShutdownStopsWorkersThatAreStillWaiting)
{
    Bytes archive = FourLevelArchive(true, 1);
    StreamHandle stream("", 0, 0);
    // The odd 100 bytes and the missing end flag leave the worker waiting for more input, the
    // state that shutdown has to break.
    stream->FeedData(archive.data(), 2 * kWebArchiveChunkSize + 100, false);
    WebArchiveStream::StopAllStreams();
    stream->Flush();  // the worker has ended
    EXPECT_FALSE(stream->IsComplete());
}

class WebArchiveDiskCache : public WebArchiveCacheTest
{
protected:
    // Downloads the archive with caching and returns the stream's error.
    std::string Download(const Bytes& archive, int version, uint32_t crc = 0, FileStreamKind* kind = nullptr)
    {
        // The stream lives only within this call. On return it has been released, so callers
        // examine the cache after the download has let go of it.
        StreamHandle stream(kURL, version, crc);
        FeedAll(stream.stream, archive, 3);
        stream->Flush();
        EXPECT_TRUE(stream->IsDone());
        // Read while the stream still exists; the error is likewise returned as a copy.
        if (kind != nullptr)
            *kind = stream->GetFileStream()->GetKind();
        return stream->GetError();
    }

    void ExpectCachedFiles(const std::string& entry, const std::vector<ArchiveFile>& files)
    {
        for (const ArchiveFile& file : files)
        {
            EXPECT_TRUE(std::filesystem::is_regular_file(entry + "/" + file.name)) << file.name;
            EXPECT_TRUE(ReadWholeFile(entry + "/" + file.name) == file.data) << file.name;
        }
    }
};

TEST_F(WebArchiveDiskCache, CachedArchiveBecomesAnEntryWithExactFiles)
{
    std::vector<ArchiveFile> files = SampleFiles(3);
    // Both rounds use version 5 and so the same entry, which means the second one also replaces
    // the first.
    for (bool compressed : {true, false})
    {
        ArchiveOptions options;
        options.compressed = compressed;
        FileStreamKind kind;
        ASSERT_EQ(Download(MakeArchive(MakeBody(files), options), 5, CRCOfFiles(files), &kind), "");
        EXPECT_EQ(kind, compressed ? kCompressedFileStreamDiskCache : kUncompressedFileStreamDiskCache);

        std::string entry = EntryFolder(kURL, 5);
        EXPECT_EQ(entry, m_Folder.Path() + "/Shared/" + ComputeSHA1HexString("farm.vorna@5", 12));
        ExpectCachedFiles(entry, files);
        EXPECT_FALSE(std::filesystem::exists(entry + "/__lock"));
        Bytes info = ReadWholeFile(entry + "/__info");
        std::string text(info.begin(), info.end());
        // Skips the three characters of the first line, "-1" and its line break, to find the end
        // of the second. If that line were 55, the search would return 5 and the two characters
        // from position 3 would be the number.
        size_t timeEnd = text.find('\n', 3);
        ASSERT_EQ(text.substr(0, 3), "-1\n");
        EXPECT_GT(std::stol(text.substr(3, timeEnd - 3)), 0);
        // The rest is the number of files and then their names in directory order, including the
        // empty file.
        EXPECT_EQ(text.substr(timeEnd + 1), "4\nmainData\nempty\nlevel0\nsharedassets0.assets\n");
        EXPECT_TRUE(TempItems().empty());
    }
}

TEST_F(WebArchiveDiskCache, CachedArchiveIsUsableOnlyOnceComplete)
{
    Bytes archive = FourLevelArchive(false, 1);
    StreamHandle stream(kURL, 1, 0);
    stream->FeedData(archive.data(), 3 * kWebArchiveChunkSize, false);
    // Something that must not happen cannot be waited for, so the test gives the worker at least
    // 200 ms to store the one level needed. That would be enough for an archive in memory, but a
    // cached one has to wait for its end.
    for (int frame = 0; frame < 20; ++frame)
    {
        UpdateAllWebArchiveStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(stream->IsDone());
    // The download's staging folder is locked, so a clean-up at another start would leave it alone.
    std::vector<std::string> staging = TempItems();
    // Asserted, because the next line uses the first item.
    ASSERT_EQ(staging.size(), 1u);
    EXPECT_TRUE(IsFileOrDirectoryInUse(m_Folder.PathTo("Temp/" + staging[0])));
    stream->FeedData(archive.data() + 3 * kWebArchiveChunkSize, archive.size() - 3 * kWebArchiveChunkSize, true);
    stream->Flush();
    EXPECT_TRUE(stream->IsDone());
    EXPECT_EQ(stream->GetLevelsComplete(), 4);
}

TEST_F(WebArchiveDiskCache, NewDownloadReplacesTheOldEntry)
{
    // The name old does not occur in the new archive, so a file left over from the first entry
    // would show up.
    std::vector<ArchiveFile> oldFiles = {{"old", MakeNoise(1000, 1)}};
    std::vector<ArchiveFile> newFiles = SampleFiles(4);
    ASSERT_EQ(Download(MakeArchive(MakeBody(oldFiles)), 2), "");
    ASSERT_EQ(Download(MakeArchive(MakeBody(newFiles)), 2), "");
    std::string entry = EntryFolder(kURL, 2);
    ExpectCachedFiles(entry, newFiles);
    EXPECT_FALSE(std::filesystem::exists(entry + "/old"));
    EXPECT_TRUE(TempItems().empty());
}

// A download that fails its check keeps the entry an earlier download left; one that is abandoned
// (stopped, or cut short) drops that entry as well, and so does one whose move into place fails (the old
// entry was removed before the move). None leaves its staging folder behind.
TEST_F(WebArchiveDiskCache, FailedDownloadsLeaveNoFolderAndAbandonedOnesDropTheOldEntry)
{
    std::vector<ArchiveFile> oldFiles = {{"old", MakeNoise(1000, 1)}};
    std::vector<ArchiveFile> newFiles = SampleFiles(5);
    Bytes newArchive = MakeArchive(MakeBody(newFiles));
    std::string entry = EntryFolder(kURL, 7);

    struct Case
    {
        const char* name;
        // Performs the failing download and returns the stream's error. It runs after the loop has
        // stored the old entry, so it must not depend on being called at construction.
        std::function<std::string()> run;
        std::string error;
        bool keepsOldEntry;
    };
    std::vector<Case> cases = {
        {"abandoned midway",
         [&] {
             // Released when the lambda returns, with half the archive fed and no end flagged.
             // This is what abandons the download; no error can be read afterwards, so an empty
             // string is returned.
             StreamHandle stream(kURL, 7, 0);
             stream->FeedData(newArchive.data(), newArchive.size() / 2, false);
             // Gives the worker time to start on the data, so that there is a download under way
             // to clean up after.
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             return std::string();
         },
         "", false},
        {"move into place fails",
         [&] {
             m_Cache->failMoveIntoPlace = true;
             std::string error = Download(newArchive, 7);
             // Switched back at once, because the next case begins with a download that must
             // succeed.
             m_Cache->failMoveIntoPlace = false;
             return error;
         },
         "Couldn't move cache data into place.", false},
        {"CRC-32 mismatch", [&] { return Download(newArchive, 7, CRCOfFiles(newFiles) + 1); },
         FormatToString("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                        CRCOfFiles(newFiles) + 1, CRCOfFiles(newFiles)),
         true},
        {"download cut short",
         [&] { return Download(Bytes(newArchive.begin(), newArchive.end() - 100), 7); }, "Bad file length.", false},
    };
    for (const Case& test : cases)
    {
        // Stored afresh for every case, since the case before may have dropped the entry.
        ASSERT_EQ(Download(MakeArchive(MakeBody(oldFiles)), 7), "") << test.name;
        EXPECT_EQ(test.run(), test.error) << test.name;
        if (test.keepsOldEntry)
            ExpectCachedFiles(entry, oldFiles);
        else
            EXPECT_FALSE(std::filesystem::exists(entry)) << test.name;
        // level0 occurs in the new archive alone, so finding it would mean that part of a failed
        // download reached the entry.
        EXPECT_FALSE(std::filesystem::exists(entry + "/level0")) << test.name;
        EXPECT_TRUE(TempItems().empty()) << test.name;
    }
}

TEST_F(WebArchiveDiskCache, CacheThatCannotBeWrittenFallsBackToMemory)
{
    std::vector<ArchiveFile> files = SampleFiles(6);
    std::vector<uint32_t> offsets;
    Bytes body = MakeBody(files, &offsets);
    // The made-up bodies are padded to the same length as the real one.
    uint32_t end = uint32_t(body.size());

    struct Case
    {
        const char* name;
        Bytes archive;
        std::function<void(TestWebArchiveCache&)> setUp;
    };
    // The first two cases make the cache itself refuse; the other three carry directories that
    // cannot be laid out as files. In the last, b covers 200000 to 300000 and a covers 100 to
    // 250100, so they share bytes 200000 to 250100. Memory can still serve such entries, as each
    // is just a range of the stored body.
    std::vector<Case> cases = {
        {"no staging folder", MakeArchive(body), [](TestWebArchiveCache& cache) { cache.failTempFolder = true; }},
        {"no space", MakeArchive(body),
         [](TestWebArchiveCache& cache) {
             cache.maximumBytes = 1000;
             cache.releaseSpaceSucceeds = false;
         }},
        {"entry named like the lock file", MakeArchive(BodyWithEntries({{"__lock", 100, end - 100}}, end)), nullptr},
        {"entry in a subfolder", MakeArchive(BodyWithEntries({{"sub/file", 100, end - 100}}, end)), nullptr},
        {"overlapping entries",
         MakeArchive(BodyWithEntries({{"b", 200000, 100000}, {"a", 100, 250000}}, end)), nullptr},
    };
    for (const Case& test : cases)
    {
        // The cases whose trouble lies in the archive leave this empty, and calling an empty
        // std::function would throw. It comes before the stream is created, so that the stream
        // meets the altered cache.
        if (test.setUp)
            test.setUp(*m_Cache);
        StreamHandle stream(kURL, 9, 0);
        FeedAll(stream.stream, test.archive, 8);
        // The worker has to be finished before the next line puts a fresh cache in place of the
        // altered one.
        stream->Flush();
        *m_Cache = TestWebArchiveCache(m_Folder.Path());
        EXPECT_TRUE(stream->IsDone()) << test.name;
        // Falling back is no failure: the caller gets a usable archive and loses just the cached
        // copy.
        EXPECT_EQ(stream->GetError(), "") << test.name;
        EXPECT_FALSE(stream->IsCaching()) << test.name;
        // These archives are compressed, so the in-memory counterpart is the compressed kind.
        EXPECT_EQ(stream->GetFileStream()->GetKind(), kCompressedFileStreamMemory) << test.name;
        EXPECT_FALSE(std::filesystem::exists(EntryFolder(kURL, 9))) << test.name;
        EXPECT_TRUE(TempItems().empty()) << test.name;
    }
}
