#pragma once

// Web archives made by the tests themselves, and a temporary cache for the disk-cache kinds.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/Serialize/WebArchive/WebArchiveCache.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TemporaryFolder.h"

typedef std::vector<uint8_t> Bytes;

struct ArchiveFile
{
    std::string name;
    Bytes data;
};

// Random bytes of a fixed seed; mostly incompressible.
void PutBigEndian32(Bytes& bytes, uint32_t value);
Bytes MakeNoise(size_t size, uint32_t seed);

// The uncompressed body: the directory, then each file's data in order. fileOffsets receives where each
// file starts.
Bytes MakeBody(const std::vector<ArchiveFile>& files, std::vector<uint32_t>* fileOffsets = nullptr);

// An LZMA stream with the 13-byte header, its size field set to the body's size.
Bytes CompressBody(const Bytes& body, uint32_t dictionarySize = 8388608);

struct ArchiveOptions
{
    bool compressed = true;
    uint32_t formatVersion = 3;
    uint32_t levelsNeeded = 1;
    std::vector<uint32_t> levelEnds;  // empty: one level ending with the body
    int64_t completeFileSize = -1;    // -1: the real size
};

// Header plus body.
Bytes MakeArchive(const Bytes& body, const ArchiveOptions& options = ArchiveOptions());

// The CRC-32 of the files' data in order, as the archive's check expects it.
uint32_t CRCOfFiles(const std::vector<ArchiveFile>& files);

// The archive's bytes as the directory entry sees them (for the memory kinds).
Bytes ReadEntry(const struct FileStreamEntry& entry);

// Splits bytes into pieces of random sizes between 1 and maxPiece (fixed seed).
std::vector<Bytes> RandomSplit(const Bytes& bytes, uint32_t seed, size_t maxPiece);

Bytes ReadWholeFile(const std::string& path);

// A cache rooted in a temporary folder, with switches to make its operations fail.
class TestWebArchiveCache : public DefaultWebArchiveCache
{
public:
    explicit TestWebArchiveCache(const std::string& root) : DefaultWebArchiveCache(root) {}

    std::string GetTempFolderPath() override
    {
        return failTempFolder ? std::string() : DefaultWebArchiveCache::GetTempFolderPath();
    }
    uint64_t GetMaximumBytes() override { return maximumBytes; }
    bool ReleaseSpace(uint64_t bytes) override { return releaseSpaceSucceeds; }
    bool RenameFileOrDirectory(const std::string& from, const std::string& to) override;

    bool failTempFolder = false;
    uint64_t maximumBytes = uint64_t(INT64_MAX);
    bool releaseSpaceSucceeds = true;
    bool failMoveIntoPlace = false;  // moving a download's folder to its entry fails
};

// A temporary folder with a test cache installed, removed after the test; console lines are captured.
class WebArchiveCacheTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string EntryFolder(const std::string& url, int version);
    // Items in the cache's staging area.
    std::vector<std::string> TempItems() const;

    TemporaryFolder m_Folder;
    ConsoleCapture m_Console;
    TestWebArchiveCache* m_Cache = nullptr;
    std::optional<ScopedInstall<WebArchiveCache>> m_InstallCache;
};
