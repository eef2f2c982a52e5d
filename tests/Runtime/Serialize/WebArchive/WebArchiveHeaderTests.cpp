/*
 * Parses archive headers from memory and checks the result, the fields and the sizes. The parser
 * takes a byte range and answers that the header is complete, that more bytes are needed or that
 * this is no archive, so the tests vary how much of an archive they show it. PlainArchive always
 * adds a 30-byte body, which lets the tests find the header's size by subtraction.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/WebArchive/WebArchiveHeader.h"
#include "WebArchiveTestSupport.h"

namespace
{
// A length below the buffer's size shows the parser a prefix without copying; it must not exceed
// bytes.size().
WebArchiveParseResult Parse(WebArchiveHeader& header, const Bytes& bytes, size_t length)
{
    return ParseWebArchiveHeader(header, bytes.data(), bytes.data() + length);
}

Bytes PlainArchive(uint32_t formatVersion)
{
    ArchiveOptions options;
    options.compressed = false;
    options.formatVersion = formatVersion;
    options.levelsNeeded = 2;
    // The last level ends at 30, the length of the body built below.
    options.levelEnds = {10, 20, 30};
    return MakeArchive(Bytes(30, 7), options);
}
}

TEST(WebArchiveHeader, ReadsEveryFieldOfACompleteHeader)
{
    Bytes archive = PlainArchive(3);
    WebArchiveHeader header;
    ASSERT_EQ(Parse(header, archive, archive.size()), kWebArchiveHeaderComplete);
    EXPECT_TRUE(header.complete);
    EXPECT_FALSE(header.compressed);
    EXPECT_EQ(header.formatVersion, 3u);
    EXPECT_EQ(header.firstVersion, "3.x.x");
    EXPECT_EQ(header.secondVersion, "4.2.0f1");
    EXPECT_EQ(header.levelsNeeded, 2u);
    ASSERT_EQ(header.levels.size(), 3u);
    EXPECT_EQ(header.levels[2].levelEnd, 30u);
    EXPECT_EQ(header.headerSize, archive.size() - 30);
    EXPECT_EQ(header.completeFileSize, archive.size());
}

TEST(WebArchiveHeader, OlderFormatVersionsCarryFewerFields)
{
    for (uint32_t version : {1u, 2u, 3u})
    {
        Bytes archive = PlainArchive(version);
        WebArchiveHeader header;
        size_t headerSize = archive.size() - 30;
        // Only the header's bytes are passed, so completeness must not depend on any body having
        // arrived.
        ASSERT_EQ(Parse(header, archive, headerSize), kWebArchiveHeaderComplete) << version;
        EXPECT_EQ(header.completeFileSize, version >= 2 ? archive.size() : 0u) << version;
    }
}

TEST(WebArchiveHeader, EveryPrefixOfAHeaderAsksForMoreBytes)
{
    Bytes archive = PlainArchive(3);
    size_t headerSize = archive.size() - 30;
    // Stops one byte short of the full header, the point at which the answer would change to
    // complete.
    for (size_t length = 0; length < headerSize; ++length)
    {
        WebArchiveHeader header;
        EXPECT_EQ(Parse(header, archive, length), kWebArchiveNeedMoreData) << length;
        EXPECT_FALSE(header.complete);
    }
}

TEST(WebArchiveHeader, RefusesWhatIsNotAWebArchive)
{
    WebArchiveHeader header;
    Bytes html = {'<', 'h', 't', 'm', 'l', '>', 0, 1, 2, 3};
    EXPECT_EQ(Parse(header, html, html.size()), kWebArchiveNotAnArchive);

    ArchiveOptions options;
    options.compressed = false;
    // Asks for three levels where the table lists two, which no download could satisfy.
    options.levelsNeeded = 3;
    options.levelEnds = {10, 20};
    Bytes tooManyNeeded = MakeArchive(Bytes(20, 1), options);
    EXPECT_EQ(Parse(header, tooManyNeeded, tooManyNeeded.size()), kWebArchiveNotAnArchive);
}

TEST(WebArchiveHeader, LevelCountBeyondTheBytesPresentAllocatesNothing)
{
    // A header claiming 0x40000000 levels: the table is not sized until its bytes are there.
    Bytes archive = PlainArchive(3);
    WebArchiveHeader header;
    ASSERT_EQ(Parse(header, archive, archive.size()), kWebArchiveHeaderComplete);
    // The sum is 39, so the big-endian count fills bytes 39 to 42 and the levels needed the four
    // bytes before it.
    size_t levelCountField = 9 + 4 + 6 + 8 + 4 + 4 + 4;
    // Finding the known count of 3 in the lowest byte proves the position before the header is
    // altered.
    ASSERT_EQ(archive[levelCountField + 3], 3);
    // The count becomes 0x40000003.
    archive[levelCountField] = 0x40;
    archive[levelCountField - 4] = 0x10;  // levels needed stays at most the count
    EXPECT_EQ(Parse(header, archive, archive.size()), kWebArchiveNeedMoreData);
    // The same header object was filled with three levels above, so a capacity of up to three may
    // remain from that parse.
    EXPECT_LE(header.levels.capacity(), 3u);
}
