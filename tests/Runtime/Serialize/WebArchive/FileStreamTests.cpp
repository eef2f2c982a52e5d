/*
 * Feeds archive bodies to the in-memory file streams and checks what they store and which errors
 * they report. A body is a directory followed by file data; the plain stream is told its size,
 * while the compressed one reads it from the LZMA header. The usual path is to build a body,
 * optionally compress it, feed it in pieces, call DownloadFinished for the final checks and then
 * read the directory. Other tests stop partway, damage the input or restate its size. The decoders
 * share one dictionary buffer for the whole process, so the last test follows who holds it.
 */
#include <gtest/gtest.h>
#include <lzma.h>

#include <memory>

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Serialize/WebArchive/CompressedFileStream.h"
#include "Runtime/Serialize/WebArchive/LzmaDecoder.h"
#include "Runtime/Serialize/WebArchive/UncompressedFileStream.h"
#include "WebArchiveTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
std::vector<ArchiveFile> ThreeFiles()
{
    // A different noise seed for each file makes the contents differ, so a file stored under the
    // wrong name or at the wrong offset would not compare equal.
    return {{"mainData", MakeNoise(150000, 1)}, {"level0", MakeNoise(260000, 2)}, {"sharedassets0.assets", MakeNoise(70000, 3)}};
}

// The seed makes a split repeatable, so a failure can be run again with the same pieces.
// DownloadFinished is left to the caller, because some tests look at the stream before its final
// checks.
void Feed(FileStream& stream, const Bytes& bytes, uint32_t seed, size_t maxPiece)
{
    for (const Bytes& piece : RandomSplit(bytes, seed, maxPiece))
        stream.FeedDownloadedData(piece.data(), piece.size());
}

void ExpectFiles(const FileStream& stream, const std::vector<ArchiveFile>& files)
{
    std::vector<FileStreamEntry> directory = stream.GetDirectory();
    // Stops this helper when the counts differ, since the loop indexes the directory by the
    // expected files.
    ASSERT_EQ(directory.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ(directory[i].name, files[i].name);
        // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not the
        // hundreds of thousands of bytes on both sides.
        EXPECT_TRUE(ReadEntry(directory[i]) == files[i].data) << files[i].name;
    }
}
}

TEST(FileStream, BothMemoryKindsStoreEveryFileWhateverTheSplit)
{
    std::vector<ArchiveFile> files = ThreeFiles();
    Bytes body = MakeBody(files);
    Bytes compressed = CompressBody(body);
    for (uint32_t seed : {1u, 2u, 3u})
    {
        // The checksum covers the files' contents, so both kinds of stream are given the same
        // value although the bytes they receive differ.
        CompressedFileStreamMemory lzmaStream(CRCOfFiles(files));
        Feed(lzmaStream, compressed, seed, 70000);
        lzmaStream.DownloadFinished();
        EXPECT_EQ(lzmaStream.GetError(), "");
        // Progress is counted in decompressed bytes: it ends at the body's size, not at the size
        // of the compressed data fed in.
        EXPECT_EQ(lzmaStream.GetProcessedSize(), body.size());
        EXPECT_EQ(lzmaStream.GetTotalSize(), body.size());
        ExpectFiles(lzmaStream, files);

        // A plain body states no size of its own, so the expected length is passed in.
        UncompressedFileStream plainStream(body.size(), CRCOfFiles(files));
        Feed(plainStream, body, seed, 70000);
        plainStream.DownloadFinished();
        EXPECT_EQ(plainStream.GetError(), "");
        ExpectFiles(plainStream, files);
    }
}

TEST(FileStream, DirectoryListsOnlyEntriesWhoseDataHasArrived)
{
    std::vector<ArchiveFile> files = ThreeFiles();
    std::vector<uint32_t> offsets;
    Bytes body = MakeBody(files, &offsets);
    UncompressedFileStream stream(body.size(), 0);
    size_t firstPart = offsets[2] + 10;  // the third file has only begun
    stream.FeedDownloadedData(body.data(), firstPart);
    EXPECT_TRUE(stream.ParseDirectory(true));
    EXPECT_EQ(stream.GetDirectory().size(), 2u);

    // The rest follows exactly where the first part ended. Parsing again must give three entries
    // and not five, so the second parse replaces the first list instead of adding to it.
    stream.FeedDownloadedData(body.data() + firstPart, body.size() - firstPart);
    EXPECT_TRUE(stream.ParseDirectory(true));
    EXPECT_EQ(stream.GetDirectory().size(), 3u);
}

TEST(FileStream, DirectoryNotYetStoredLeavesNoErrorWhenAskedToClearIt)
{
    Bytes body = MakeBody(ThreeFiles());
    UncompressedFileStream stream(body.size(), 0);
    // The count takes four bytes and the name mainData with its ending zero nine more, so ten
    // bytes end inside the first name.
    stream.FeedDownloadedData(body.data(), 10);  // inside the directory
    EXPECT_FALSE(stream.ParseDirectory(true));
    EXPECT_EQ(stream.GetError(), "");
    // The same bytes fail the same way; passing false leaves the message in place, for a caller
    // that expects the directory to be there by now.
    EXPECT_FALSE(stream.ParseDirectory(false));
    EXPECT_EQ(stream.GetError(), "Invalid Vorna Web File (Can't read Directory).");
}

TEST(FileStream, EntriesOutsideTheDataAreRefused)
{
    struct Case
    {
        uint32_t offset;
        uint32_t size;
    };
    // Past the end, and an offset + size that wraps in 32 bits.
    for (Case badEntry : {Case{100, 2000}, Case{0xFFFFFF00u, 0x200u}})
    {
        // One entry named "a": a big-endian count, then the name with its ending zero. The offset
        // and size are appended below, highest byte first.
        Bytes body = {0, 0, 0, 1, 'a', 0};
        for (uint32_t value : {badEntry.offset, badEntry.size})
            for (int shift = 24; shift >= 0; shift -= 8)
                body.push_back(uint8_t(value >> shift));
        // With 1000 bytes in all, 100 + 2000 ends at 2100, plainly outside. 0xFFFFFF00 + 0x200 is
        // 0x100000100, which cut to 32 bits is 256 and would look as if it were inside, so the
        // check needs a wider sum.
        body.resize(1000, 0);
        UncompressedFileStream stream(body.size(), 0);
        stream.FeedDownloadedData(body.data(), body.size());
        stream.DownloadFinished();
        EXPECT_EQ(stream.GetError(), "Invalid Vorna Web File (Can't read Directory).");
        EXPECT_TRUE(stream.GetDirectory().empty());
    }
}

TEST(FileStream, CRCMismatchNamesBothValuesAndZeroMeansNoCheck)
{
    std::vector<ArchiveFile> files = ThreeFiles();
    Bytes body = MakeBody(files);
    uint32_t actual = CRCOfFiles(files);
    // Flipping two bits guarantees a value other than the actual one.
    uint32_t wrong = actual ^ 0x10000001u;

    CompressedFileStreamMemory mismatched(wrong);
    Feed(mismatched, CompressBody(body), 4, 200000);
    mismatched.DownloadFinished();
    EXPECT_EQ(mismatched.GetError(),
              FormatToString("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                             wrong, actual));

    UncompressedFileStream unchecked(body.size(), 0);
    Feed(unchecked, body, 5, 200000);
    unchecked.DownloadFinished();
    EXPECT_EQ(unchecked.GetError(), "");
}

TEST(FileStream, BrokenLzmaHeadersGiveTheirMessages)
{
    Bytes compressed = CompressBody(MakeBody(ThreeFiles()));
    {
        CompressedFileStreamMemory stream(0);
        // The header is 13 bytes, five of properties and eight of size. A single piece of 12 shows
        // that the first piece has to hold all of it.
        stream.FeedDownloadedData(compressed.data(), 12);
        EXPECT_EQ(stream.GetError(), "Invalid Vorna Web File (LZMA header to short, got 12, needed 13).");
    }
    {
        Bytes badProperties = compressed;
        badProperties[0] = 0xE1;  // lc/lp/pb beyond their ranges
        CompressedFileStreamMemory stream(0);
        // The whole body is supplied, so the properties are the reason for the failure and not a
        // lack of data. The message repeats the changed byte and the four untouched ones after it.
        stream.FeedDownloadedData(badProperties.data(), badProperties.size());
        EXPECT_EQ(stream.GetError(),
                  FormatToString("Invalid Vorna Web File (Couldn't Decode LZMA Header, Error %d, props: e1%02x%02x%02x%02x)",
                                 4, compressed[1], compressed[2], compressed[3], compressed[4]))
            << "properties the decoder does not take";
    }
    {
        Bytes corrupted = compressed;
        // Starts beyond the 13-byte header, so the header is still accepted and the damage meets
        // the decoder in the data.
        for (size_t i = 40; i < corrupted.size(); i += 7)
            corrupted[i] ^= 0x5A;
        CompressedFileStreamMemory stream(0);
        stream.FeedDownloadedData(corrupted.data(), corrupted.size());
        // Corrupt input either fails to decode or decodes to the wrong length; it never passes as whole.
        EXPECT_TRUE(stream.GetError() == "Invalid Vorna Web File (Decompression Failure)." ||
                    stream.GetProcessedSize() != stream.GetTotalSize() || !stream.ParseDirectory(false));
    }
}

namespace
{
// An LZMA body as an archive builder that knows the size writes it: header with the size, no end marker.
Bytes CompressBodyWithoutEndMarker(const Bytes& body)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    options.dict_size = kSharedLzmaDictionarySize;
    // With no flags set, the extended LZMA1 filter writes no end marker, so a reader has to stop
    // by the size in the header.
    options.ext_flags = 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // 13 bytes of header, then one and a half times the input plus 4096. That leaves ample room
    // for noise that does not shrink, so a single lzma_code call can finish.
    Bytes compressed(13 + body.size() + body.size() / 2 + 4096);
    // The properties are encoded under the plain LZMA1 ID with the same options, and fill the
    // first five bytes.
    lzma_filter properties = {LZMA_FILTER_LZMA1, &options};
    EXPECT_EQ(lzma_properties_encode(&properties, compressed.data()), LZMA_OK);
    // The size follows as eight bytes, lowest first, in positions 5 to 12.
    for (int i = 0; i < 8; ++i)
        compressed[5 + i] = uint8_t(uint64_t(body.size()) >> (8 * i));
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&stream, filters), LZMA_OK);
    stream.next_in = body.data();
    stream.avail_in = body.size();
    stream.next_out = compressed.data() + 13;
    stream.avail_out = compressed.size() - 13;
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
    // avail_out is the unused tail of the buffer, so subtracting it leaves the header and the
    // encoded data.
    compressed.resize(compressed.size() - stream.avail_out);
    lzma_end(&stream);
    return compressed;
}

// Rewrites the size in the header and leaves the encoded data alone. A size of 1000 is 0x3E8, so
// bytes 5 and 6 become E8 and 03 and the other six become zero.
void StateSize(Bytes& compressed, uint64_t size)
{
    for (int i = 0; i < 8; ++i)
        compressed[5 + i] = uint8_t(size >> (8 * i));
}
}

TEST(FileStream, LzmaBodyMustEndAtTheSizeItsHeaderStates)
{
    std::vector<ArchiveFile> files = ThreeFiles();
    Bytes body = MakeBody(files);
    Bytes longer = CompressBody(body);
    StateSize(longer, body.size() - 1000);
    // One byte is the smallest excess. With no marker to reveal it, the decoder has to notice that
    // input remains once the stated size is reached.
    Bytes longerWithoutMarker = CompressBodyWithoutEndMarker(body);
    StateSize(longerWithoutMarker, body.size() - 1);
    struct Case
    {
        const char* name;
        Bytes compressed;
        const char* error;
    };
    const Case cases[] = {
        {"with an end marker", CompressBody(body), ""},
        {"without an end marker", CompressBodyWithoutEndMarker(body), ""},
        {"data goes on past the stated size", longer, "Invalid Vorna Web File (Decompression Failure)."},
        {"one byte more than stated, no marker", longerWithoutMarker, "Invalid Vorna Web File (Decompression Failure)."},
    };
    for (const Case& c : cases)
    {
        // Pieces of up to 64 bytes let the stated size be reached between two calls, while the
        // largest limit allows big pieces. The result must not depend on where the cuts fall.
        for (size_t maxPiece : {size_t(64), size_t(70000), c.compressed.size()})
        {
            CompressedFileStreamMemory stream(0);
            Feed(stream, c.compressed, 7, maxPiece);
            EXPECT_EQ(stream.GetError(), c.error) << c.name << ", pieces up to " << maxPiece;
            // A refused body has no files to compare, so the remaining checks are for the accepted
            // ones.
            if (*c.error != '\0')
                continue;
            stream.DownloadFinished();
            EXPECT_EQ(stream.GetError(), "") << c.name << ", pieces up to " << maxPiece;
            ExpectFiles(stream, files);
        }
    }

    // An end marker before the stated size ends the stream there, with no decoder error: the stored data
    // falls short of the total, which the archive's length check refuses.
    Bytes endsEarly = CompressBody(body);
    StateSize(endsEarly, body.size() + 1000);
    for (size_t maxPiece : {size_t(64), size_t(70000), endsEarly.size()})
    {
        CompressedFileStreamMemory stream(0);
        Feed(stream, endsEarly, 7, maxPiece);
        EXPECT_EQ(stream.GetError(), "") << "pieces up to " << maxPiece;
        EXPECT_EQ(stream.GetProcessedSize(), body.size()) << "pieces up to " << maxPiece;
        // The total still repeats the header's claim, 1000 more than was stored. That gap is what
        // remains to be noticed, as no error was set.
        EXPECT_EQ(stream.GetTotalSize(), body.size() + 1000);
    }
}

TEST(FileStream, PlainBodyLongerThanExpectedDropsTheExtraBytes)
{
    ConsoleCapture console;
    Bytes body = MakeBody(ThreeFiles());
    UncompressedFileStream stream(body.size() - 100, 0);
    // Expecting 100 bytes less than the body holds, the stream is still 100 short after this call.
    // The next 200 bytes cross the limit in the middle of a piece, so the cut has to fall inside
    // it.
    stream.FeedDownloadedData(body.data(), body.size() - 200);
    stream.FeedDownloadedData(body.data() + body.size() - 200, 200);
    EXPECT_TRUE(console.Contains(FormatToString("Processing more than expected, %d < %d", int(body.size() - 100),
                                                int(body.size()))));
    EXPECT_NE(stream.GetProcessedSize(), stream.GetTotalSize());
}

TEST(FileStream, SharedDictionaryServesOneDecoderAtATime)
{
    Bytes body = MakeBody(ThreeFiles());
    Bytes shared = CompressBody(body, kSharedLzmaDictionarySize);
    // A dictionary of 1 MiB, which differs from the shared buffer's size.
    Bytes small = CompressBody(body, 1 << 20);

    auto first = std::make_unique<CompressedFileStreamMemory>(0);
    // 1000 bytes are more than the 13-byte header, so the decoder exists and has its dictionary
    // while most of the body is still to come.
    first->FeedDownloadedData(shared.data(), 1000);
    auto second = std::make_unique<CompressedFileStreamMemory>(0);
    second->FeedDownloadedData(shared.data(), 1000);
    EXPECT_TRUE(first->UsesSharedDictionary());
    // The first decoder still holds the buffer, so the second gets its own memory instead of
    // failing or waiting.
    EXPECT_FALSE(second->UsesSharedDictionary());

    first->FeedDownloadedData(shared.data() + 1000, shared.size() - 1000);
    first->DownloadFinished();  // frees its decoder
    EXPECT_FALSE(IsSharedLzmaDictionaryInUse());

    CompressedFileStreamMemory other(0);
    other.FeedDownloadedData(small.data(), 1000);
    // The buffer is free at this point, so the size of the dictionary is what decides here.
    EXPECT_FALSE(other.UsesSharedDictionary());

    // A dictionary above the shared buffer's size is the decoder's own and decodes the whole body.
    Bytes large = CompressBody(body, 2 * kSharedLzmaDictionarySize);
    CompressedFileStreamMemory wide(0);
    wide.FeedDownloadedData(large.data(), large.size());
    EXPECT_EQ(wide.GetError(), "");
    EXPECT_FALSE(wide.UsesSharedDictionary());
    EXPECT_EQ(wide.GetProcessedSize(), body.size());
    EXPECT_TRUE(wide.ParseDirectory(false));

    CompressedFileStreamMemory third(0);
    third.FeedDownloadedData(shared.data(), 1000);
    EXPECT_TRUE(third.UsesSharedDictionary());
    // Abort must give the buffer back just as a finished download does; otherwise later streams
    // would have to allocate their own.
    third.Abort();
    EXPECT_FALSE(IsSharedLzmaDictionaryInUse());
}
