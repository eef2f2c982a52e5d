/*
 * Builds web archives byte by byte for the tests and runs the disk cache inside a temporary
 * folder. MakeBody lays out a directory followed by the file data, and MakeArchive puts a header
 * in front of it, first passing the body through CompressBody unless the options ask for a raw
 * archive. Other helpers cut bytes into pieces, read results back and checksum the expected data.
 * Random bytes and piece sizes come from a seed the caller passes, so a failing test can be
 * repeated exactly.
 */
#include "WebArchiveTestSupport.h"

#include <lzma.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "Runtime/Serialize/WebArchive/FileStream.h"

void PutBigEndian32(Bytes& bytes, uint32_t value)
{
    bytes.push_back(uint8_t(value >> 24));
    bytes.push_back(uint8_t(value >> 16));
    bytes.push_back(uint8_t(value >> 8));
    bytes.push_back(uint8_t(value));
}

namespace
{
void PutString(Bytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}
}

Bytes MakeNoise(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

Bytes MakeBody(const std::vector<ArchiveFile>& files, std::vector<uint32_t>* fileOffsets)
{
    // Offsets count from the start of the body, so the directory's size is needed before the first
    // entry is written: 4 bytes for the count, then for each file its name, a terminator and two
    // 32-bit fields. One file named "a" gives 4 + 1 + 1 + 8 = 14, which is where its data starts.
    size_t directorySize = 4;
    for (const ArchiveFile& file : files)
        directorySize += file.name.size() + 1 + 8;
    Bytes body;
    PutBigEndian32(body, uint32_t(files.size()));
    uint32_t offset = uint32_t(directorySize);
    for (const ArchiveFile& file : files)
    {
        PutString(body, file.name);
        PutBigEndian32(body, offset);
        PutBigEndian32(body, uint32_t(file.data.size()));
        // Appended without clearing, so a reused vector keeps its earlier offsets.
        if (fileOffsets)
            fileOffsets->push_back(offset);
        offset += uint32_t(file.data.size());
    }
    for (const ArchiveFile& file : files)
        body.insert(body.end(), file.data.begin(), file.data.end());
    return body;
}

Bytes CompressBody(const Bytes& body, uint32_t dictionarySize)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    options.dict_size = dictionarySize;
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_alone_encoder(&stream, &options), LZMA_OK);
    // A single lzma_code call has to finish the stream, so the buffer leaves room for noise that
    // grows when compressed and for the fixed overhead of tiny bodies.
    Bytes compressed(body.size() + body.size() / 2 + 4096);
    stream.next_in = body.data();
    stream.avail_in = body.size();
    stream.next_out = compressed.data();
    stream.avail_out = compressed.size();
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
    compressed.resize(compressed.size() - stream.avail_out);
    lzma_end(&stream);
    // The encoder leaves the size unknown; archives state it.
    uint64_t size = body.size();
    // The size sits in bytes 5 to 12, little-endian, after one properties byte and the four-byte
    // dictionary size.
    for (int i = 0; i < 8; ++i)
        compressed[5 + i] = uint8_t(size >> (8 * i));
    return compressed;
}

Bytes MakeArchive(const Bytes& body, const ArchiveOptions& options)
{
    Bytes payload = options.compressed ? CompressBody(body) : body;
    std::vector<uint32_t> levelEnds = options.levelEnds;
    if (levelEnds.empty())
        levelEnds.push_back(uint32_t(body.size()));

    Bytes header;
    PutString(header, options.compressed ? "VornaWeb" : "VornaRaw");
    PutBigEndian32(header, options.formatVersion);
    PutString(header, "3.x.x");
    PutString(header, "4.2.0f1");
    PutBigEndian32(header, 0);
    // Both size fields go in as zero and are patched once the header is complete, because its
    // length depends on the version and the number of levels. Version 3 with one level comes to 59
    // bytes.
    size_t headerSizeField = header.size();
    PutBigEndian32(header, 0);
    PutBigEndian32(header, options.levelsNeeded);
    PutBigEndian32(header, uint32_t(levelEnds.size()));
    for (uint32_t end : levelEnds)
    {
        PutBigEndian32(header, 0);
        PutBigEndian32(header, end);
    }
    size_t completeSizeField = header.size();
    if (options.formatVersion >= 2)
        PutBigEndian32(header, 0);
    if (options.formatVersion >= 3)
        PutBigEndian32(header, 0);

    uint32_t headerSize = uint32_t(header.size());
    for (int i = 0; i < 4; ++i)
        header[headerSizeField + i] = uint8_t(headerSize >> (24 - 8 * i));
    if (options.formatVersion >= 2)
    {
        uint32_t completeSize = options.completeFileSize >= 0 ? uint32_t(options.completeFileSize)
                                                              : uint32_t(headerSize + payload.size());
        for (int i = 0; i < 4; ++i)
            header[completeSizeField + i] = uint8_t(completeSize >> (24 - 8 * i));
    }
    header.insert(header.end(), payload.begin(), payload.end());
    return header;
}

uint32_t CRCOfFiles(const std::vector<ArchiveFile>& files)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const ArchiveFile& file : files)
        if (!file.data.empty())  // a null buffer would restart the CRC
            crc = crc32(crc, file.data.data(), uInt(file.data.size()));
    return uint32_t(crc);
}

Bytes ReadEntry(const FileStreamEntry& entry)
{
    Bytes bytes;
    // Positions count across blocks and end is exclusive, so a file that crosses a block boundary
    // needs no special case.
    for (uint64_t position = entry.start; position < entry.end; ++position)
        bytes.push_back(entry.blocks[position / kFileStreamBlockSize][position % kFileStreamBlockSize]);
    return bytes;
}

std::vector<Bytes> RandomSplit(const Bytes& bytes, uint32_t seed, size_t maxPiece)
{
    std::mt19937 random(seed);
    std::vector<Bytes> pieces;
    size_t position = 0;
    while (position < bytes.size())
    {
        // The length is 1 to maxPiece, so maxPiece must not be zero; the last piece is cut to what
        // is left. Empty input gives no pieces.
        size_t length = std::min<size_t>(bytes.size() - position, 1 + random() % maxPiece);
        pieces.emplace_back(bytes.begin() + position, bytes.begin() + position + length);
        position += length;
    }
    return pieces;
}

Bytes ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool TestWebArchiveCache::RenameFileOrDirectory(const std::string& from, const std::string& to)
{
    // Only the source path decides. With the switch set, the rename is refused before anything on
    // disk changes, while renames from elsewhere still go through.
    bool movingDownload = from.find("/Temp/") != std::string::npos;
    if (failMoveIntoPlace && movingDownload)
        return false;
    return DefaultWebArchiveCache::RenameFileOrDirectory(from, to);
}

void WebArchiveCacheTest::SetUp()
{
    m_Cache = new TestWebArchiveCache(m_Folder.Path());
    m_InstallCache.emplace(gWebArchiveCache, m_Cache);
}

void WebArchiveCacheTest::TearDown()
{
    // Ends the installation before the cache it refers to is deleted.
    m_InstallCache.reset();
    delete m_Cache;
}

std::string WebArchiveCacheTest::EntryFolder(const std::string& url, int version)
{
    return m_Cache->EntryPath(m_Cache->MakeEntryName(url, version), false);
}

std::vector<std::string> WebArchiveCacheTest::TempItems() const
{
    std::vector<std::string> items;
    std::error_code ignored;
    // Passing an error code turns a missing Temp folder into an empty list instead of an
    // exception. The order of the items is unspecified.
    for (const auto& item : std::filesystem::directory_iterator(m_Folder.PathTo("Temp"), ignored))
        items.push_back(item.path().filename().string());
    return items;
}
