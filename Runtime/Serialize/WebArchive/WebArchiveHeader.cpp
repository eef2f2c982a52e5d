/*
 * Reads the archive header in one pass over the bytes at hand and derives the plain body's size
 * from it. A parse that runs short asks for more data and keeps no position, so the next call must
 * pass the header from its first byte again.
 */
#include "Runtime/Serialize/WebArchive/WebArchiveHeader.h"

namespace
{
const char kCompressedSignature[] = "VornaWeb";
const char kPlainSignature[] = "VornaRaw";
}

WebArchiveParseResult ParseWebArchiveHeader(WebArchiveHeader& header, const uint8_t* begin, const uint8_t* end)
{
    // Cleared first, so that each early return leaves a partly filled record marked incomplete.
    header.complete = false;
    BigEndianCursor cursor(begin, end);

    std::string signature;
    if (!cursor.ReadString(signature))
        return kWebArchiveNeedMoreData;
    if (signature == kCompressedSignature)
        header.compressed = true;
    else if (signature == kPlainSignature)
        header.compressed = false;
    else
        return kWebArchiveNotAnArchive;

    // Skipped fields are still read, because the cursor must move past them to reach the next one.
    uint32_t unused = 0;
    if (!cursor.ReadU32(header.formatVersion) || !cursor.ReadString(header.firstVersion) ||
        !cursor.ReadString(header.secondVersion) || !cursor.ReadU32(unused) || !cursor.ReadU32(header.headerSize))
        return kWebArchiveNeedMoreData;
    if (header.headerSize > size_t(end - begin))
        return kWebArchiveNeedMoreData;

    uint32_t levelCount = 0;
    if (!cursor.ReadU32(header.levelsNeeded) || !cursor.ReadU32(levelCount))
        return kWebArchiveNeedMoreData;
    // An archive that needs more levels than it lists could never become ready.
    if (header.levelsNeeded > levelCount)
        return kWebArchiveNotAnArchive;

    // The count is outside input: the table is sized only once its bytes are all present.
    if (cursor.Remaining() / 8 < levelCount)
        return kWebArchiveNeedMoreData;
    header.levels.assign(levelCount, WebArchiveLevel{0, 0});
    for (WebArchiveLevel& level : header.levels)
        if (!cursor.ReadU32(level.unused) || !cursor.ReadU32(level.levelEnd))
            return kWebArchiveNeedMoreData;

    header.completeFileSize = 0;
    if (header.formatVersion >= 2 && !cursor.ReadU32(header.completeFileSize))
        return kWebArchiveNeedMoreData;
    if (header.formatVersion >= 3 && !cursor.ReadU32(unused))
        return kWebArchiveNeedMoreData;

    header.complete = true;
    return kWebArchiveHeaderComplete;
}

uint64_t GetPlainBodySize(const WebArchiveHeader& header)
{
    // A 1000-byte file with a 60-byte header has a 940-byte body. The first test keeps the
    // unsigned subtraction from wrapping.
    if (header.completeFileSize >= header.headerSize && header.formatVersion >= 2)
        return header.completeFileSize - header.headerSize;
    return header.levels.empty() ? 0 : header.levels.back().levelEnd;
}
