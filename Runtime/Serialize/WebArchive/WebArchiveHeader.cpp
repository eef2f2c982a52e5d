#include "Runtime/Serialize/WebArchive/WebArchiveHeader.h"

#include <cstring>

namespace
{
const char kCompressedSignature[] = "VornaWeb";
const char kPlainSignature[] = "VornaRaw";

// A cursor over untrusted bytes: every read checks that the whole field lies before the end.
class HeaderCursor
{
public:
    HeaderCursor(const uint8_t* begin, const uint8_t* end) : m_Position(begin), m_End(end) {}

    bool ReadU32(uint32_t& value)
    {
        if (Remaining() < 4)
            return false;
        value = ReadBigEndian32(m_Position);
        m_Position += 4;
        return true;
    }

    bool ReadString(std::string& value)
    {
        const void* terminator = std::memchr(m_Position, 0, Remaining());
        if (terminator == nullptr)
            return false;
        const uint8_t* stringEnd = static_cast<const uint8_t*>(terminator);
        value.assign(reinterpret_cast<const char*>(m_Position), stringEnd - m_Position);
        m_Position = stringEnd + 1;
        return true;
    }

    size_t Remaining() const { return size_t(m_End - m_Position); }

private:
    const uint8_t* m_Position;
    const uint8_t* m_End;
};
}

WebArchiveParseResult ParseWebArchiveHeader(WebArchiveHeader& header, const uint8_t* begin, const uint8_t* end)
{
    header.complete = false;
    HeaderCursor cursor(begin, end);

    std::string signature;
    if (!cursor.ReadString(signature))
        return kWebArchiveNeedMoreData;
    if (signature == kCompressedSignature)
        header.compressed = true;
    else if (signature == kPlainSignature)
        header.compressed = false;
    else
        return kWebArchiveNotAnArchive;

    uint32_t unused = 0;
    if (!cursor.ReadU32(header.formatVersion) || !cursor.ReadString(header.firstVersion) ||
        !cursor.ReadString(header.secondVersion) || !cursor.ReadU32(unused) || !cursor.ReadU32(header.headerSize))
        return kWebArchiveNeedMoreData;
    if (header.headerSize > size_t(end - begin))
        return kWebArchiveNeedMoreData;

    uint32_t levelCount = 0;
    if (!cursor.ReadU32(header.levelsNeeded) || !cursor.ReadU32(levelCount))
        return kWebArchiveNeedMoreData;
    if (header.levelsNeeded > levelCount)
        return kWebArchiveNotAnArchive;

    // The count is outside input: the table is sized only once its bytes are all present.
    if (cursor.Remaining() / 8 < levelCount)
        return kWebArchiveNeedMoreData;
    header.levels.assign(levelCount, WebArchiveLevel{0, 0});
    for (WebArchiveLevel& level : header.levels)
    {
        cursor.ReadU32(level.unused);
        cursor.ReadU32(level.levelEnd);
    }

    header.completeFileSize = 0;
    if (header.formatVersion >= 2 && !cursor.ReadU32(header.completeFileSize))
        return kWebArchiveNeedMoreData;
    if (header.formatVersion >= 3 && !cursor.ReadU32(unused))
        return kWebArchiveNeedMoreData;

    header.complete = true;
    return kWebArchiveHeaderComplete;
}
