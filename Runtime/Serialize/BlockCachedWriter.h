#pragma once

#include "Runtime/Serialize/CacheBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Writes a stream into the blocks of a sink with exactly one block pinned from InitWrite to
// CompleteWriting. The fast path stores a value only when it ends strictly before the block end, so
// a value that exactly fills the block moves on to the next block at once and the pinned block always
// has room for the next byte.
class BlockCachedWriter
{
public:
    BlockCachedWriter() : m_Cursor(nullptr), m_BlockStart(nullptr), m_BlockEnd(nullptr), m_BlockIndex(0), m_Cacher(nullptr) {}

    void InitWrite(CacheWriterBase& cacher);
    // Releases the block and hands the final size to the sink; the sink's result.
    bool CompleteWriting();

    void Write(const void* source, size_t n)
    {
        // An empty array may pass a null source, which memcpy must not see even for 0 bytes.
        if (n == 0)
            return;
        if (m_Cursor + n < m_BlockEnd)
        {
            std::memcpy(m_Cursor, source, n);
            m_Cursor += n;
        }
        else
            WriteSlow(source, n);
    }
    void WriteByte(uint8_t value)
    {
        if (m_Cursor + 1 < m_BlockEnd)
            *m_Cursor++ = value;
        else
            WriteAcrossBlocks(&value, 1);
    }
    void WriteCharacter(char value) { WriteByte(static_cast<uint8_t>(value)); }
    // The slow path of a scalar write: n is at most one block.
    void WriteAcrossBlocks(const void* source, size_t n);

    // Pads with zero bytes to the next multiple of 4 of the stream position.
    void Align()
    {
        while (((m_Cursor - m_BlockStart) & 3) != 0)
            WriteByte(0);
    }
    void Seek(uint64_t position);
    uint64_t GetPosition() const
    {
        return static_cast<uint64_t>(m_Cursor - m_BlockStart) + static_cast<uint64_t>(m_BlockIndex) * m_Cacher->GetCacheSize();
    }
    CacheWriterBase* GetCacher() const { return m_Cacher; }

private:
    void WriteSlow(const void* source, size_t n);

    uint8_t* m_Cursor;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    int32_t m_BlockIndex;
    CacheWriterBase* m_Cacher;
};
