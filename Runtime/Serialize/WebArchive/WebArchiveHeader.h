#pragma once

// The header in front of a downloaded web archive. All integers are big-endian; strings end with a
// zero byte. The body after the header is an LZMA stream ("VornaWeb") or the plain data ("VornaRaw");
// either way its uncompressed bytes start with the archive's directory.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct WebArchiveLevel
{
    uint32_t unused;
    uint32_t levelEnd;  // end of the level's data in the body's uncompressed bytes
};

struct WebArchiveHeader
{
    uint32_t formatVersion = 0;
    std::string firstVersion;   // kept, not interpreted
    std::string secondVersion;  // kept, not interpreted
    uint32_t headerSize = 0;    // bytes from the start of the file to the start of the body
    uint32_t levelsNeeded = 0;  // levels that must be complete before the archive is usable
    std::vector<WebArchiveLevel> levels;
    uint32_t completeFileSize = 0;  // size of the whole archive file; 0 before format version 2
    bool complete = false;
    bool compressed = false;
};

enum WebArchiveParseResult
{
    kWebArchiveHeaderComplete = 0,
    kWebArchiveNeedMoreData = 1,
    kWebArchiveNotAnArchive = 2
};

// Parses the header from the bytes received so far; may be called again with more bytes and rewrites
// the same record. Nothing is allocated beyond what the bytes present can describe.
[[nodiscard]] WebArchiveParseResult ParseWebArchiveHeader(WebArchiveHeader& header, const uint8_t* begin, const uint8_t* end);

// The size of a plain body: the complete file size less the header from format version 2 on; before
// that (or when the stated size is smaller than the header) the end of the last level, 0 without levels.
uint64_t GetPlainBodySize(const WebArchiveHeader& header);

// Big-endian 32-bit value at the pointer.
inline uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// Little-endian 32-bit value at the pointer.
inline uint32_t ReadLittleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// A cursor over untrusted big-endian bytes: every read first checks that the whole field lies before
// the end, and a failed read moves nothing.
class BigEndianCursor
{
public:
    BigEndianCursor(const uint8_t* begin, const uint8_t* end) : m_Position(begin), m_End(end) {}

    [[nodiscard]] bool ReadU32(uint32_t& value)
    {
        if (Remaining() < 4)
            return false;
        value = ReadBigEndian32(m_Position);
        m_Position += 4;
        return true;
    }

    // A string up to its zero byte, which must lie before the end.
    [[nodiscard]] bool ReadString(std::string& value)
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
