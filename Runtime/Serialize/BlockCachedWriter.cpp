/*
 * Carries out the block-crossing half of a stream writer: data that would reach or pass the end of
 * the pinned block is split here, and the sink is told to release one block and pin another. Seek
 * makes every block change after InitWrite, so the cursor and block pointers always belong to the
 * block in m_BlockIndex.
 */
#include "Runtime/Serialize/BlockCachedWriter.h"

#include <algorithm>

void BlockCachedWriter::InitWrite(CacheWriterBase& cacher)
{
    m_Cacher = &cacher;
    m_BlockIndex = 0;
    cacher.LockCacheBlock(0, &m_BlockStart, &m_BlockEnd);
    m_Cursor = m_BlockStart;
}

bool BlockCachedWriter::CompleteWriting()
{
    const uint64_t size = GetPosition();
    m_Cacher->UnlockCacheBlock(m_BlockIndex);
    return m_Cacher->CompleteWriting(size);
}

void BlockCachedWriter::WriteSlow(const void* source, size_t n)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t blockSize = static_cast<size_t>(m_Cacher->GetCacheSize());
    while (n != 0)
    {
        // Pieces of at most one block cross at most one edge each, which WriteAcrossBlocks
        // requires.
        const size_t piece = std::min(n, blockSize);
        WriteAcrossBlocks(in, piece);
        in += piece;
        n -= piece;
    }
}

void BlockCachedWriter::WriteAcrossBlocks(const void* source, size_t n)
{
    const uint64_t position = GetPosition();
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t inBlock = std::min<size_t>(n, static_cast<size_t>(m_BlockEnd - m_Cursor));
    std::memcpy(m_Cursor, in, inBlock);
    // Repoints m_BlockStart, so the tail must be copied afterwards. With 8-byte blocks, 4 bytes
    // written at position 6 put 2 in block 0; Seek(10) pins block 1 with the cursor at 2, behind
    // the 2 tail bytes copied next.
    Seek(position + n);
    std::memcpy(m_BlockStart, in + inBlock, n - inBlock);
}

void BlockCachedWriter::Seek(uint64_t position)
{
    const uint64_t blockSize = m_Cacher->GetCacheSize();
    const int32_t index = static_cast<int32_t>(position / blockSize);
    if (index != m_BlockIndex)
    {
        m_Cacher->UnlockCacheBlock(m_BlockIndex);
        m_BlockIndex = index;
        m_Cacher->LockCacheBlock(index, &m_BlockStart, &m_BlockEnd);
    }
    m_Cursor = m_BlockStart + (position - static_cast<uint64_t>(index) * blockSize);
}
