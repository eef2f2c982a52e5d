/*
 * Serves a file's bytes either through a small table of pinned, reference-counted blocks or by
 * direct reads that leave the table alone. Locking a block finds it or loads it, evicting the
 * least recently used unpinned block when the table is full; unlocking lowers the count and trims
 * a table that has outgrown its maximum. Both paths limit their requests to the length taken at
 * construction and zero the bytes they do not get.
 */
#include "Runtime/Serialize/FileCacherRead.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <algorithm>

FileCacherRead::FileCacherRead(const std::string& path, uint64_t blockSize, uint64_t maxBlocks)
    : m_BlockSize(blockSize)
    , m_MaxBlocks(maxBlocks)
    , m_FileSize(0)
    , m_UseCounter(0)
    , m_Path(PathToAbsolutePath(path))
{
    m_LastFound = m_Blocks.end();
    m_FileSize = static_cast<uint64_t>(::GetFileLength(m_Path));
    if (!m_File.Open(m_Path, kReadPermission, kSilentReturnOnOpenFail))
    {
        // With a length of 0 every block is empty and DirectRead asks nothing of the unopened
        // file.
        m_FileSize = 0;
        ReportError(FormatToString("Could not open file %s for read", m_Path.c_str()).c_str(), __LINE__);
    }
}

FileCacherRead::~FileCacherRead()
{
    for (BlockTable::value_type& entry : m_Blocks)
        FreeWithLabel(entry.second.data, kMemFile);
    m_Blocks.clear();
    m_LastFound = m_Blocks.end();
    m_File.Close();
}

// For a 10000-byte file in 7168-byte blocks, block 0 has 7168 bytes, block 1 has 2832 and block 2
// has 0.
uint64_t FileCacherRead::BlockByteCount(int block) const
{
    const uint64_t start = static_cast<uint64_t>(block) * m_BlockSize;
    return start < m_FileSize ? std::min(m_BlockSize, m_FileSize - start) : 0;
}

bool FileCacherRead::ReadBlock(CacheBlock& block)
{
    const uint64_t size = BlockByteCount(block.block);
    // A block past the end has no bytes to miss, so it counts as whole; locking it returns begin
    // equal to end.
    if (size == 0)
        return true;
    const uint64_t position = static_cast<uint64_t>(block.block) * m_BlockSize;
    const int64_t count = m_File.ReadAt(static_cast<int64_t>(position), block.data, static_cast<int64_t>(size));
    return ZeroFillShortRead(block.data, size, static_cast<uint64_t>(count), m_Path, position);
}

FileCacherRead::BlockTable::iterator FileCacherRead::FindBlock(int blockIndex)
{
    if (m_LastFound == m_Blocks.end() || m_LastFound->first != blockIndex)
        m_LastFound = m_Blocks.find(blockIndex);
    return m_LastFound;
}

bool FileCacherRead::LockCacheBlock(int blockIndex, uint8_t** begin, uint8_t** end)
{
    BlockTable::iterator found = FindBlock(blockIndex);
    if (found == m_Blocks.end())
    {
        // Room is made before the insertion, hence >= here. The result is ignored because a table
        // with every block pinned has to grow.
        if (m_Blocks.size() >= m_MaxBlocks)
            FreeUnusedBlock();
        CacheBlock block;
        block.data = static_cast<uint8_t*>(AllocateWithLabel(m_BlockSize, 16, kMemFile, kAllocateOptionNone, "", __LINE__));
        block.block = blockIndex;
        block.lockCount = 0;
        block.lastUse = 0;
        block.whole = false;
        // The entry is inserted before it is read so that the result lands in the table's copy.
        // Map iterators survive insertions, so found and m_LastFound stay usable.
        found = m_LastFound = m_Blocks.emplace(blockIndex, block).first;
        found->second.whole = ReadBlock(found->second);
    }
    CacheBlock& block = found->second;
    block.lastUse = ++m_UseCounter;
    ++block.lockCount;
    *begin = block.data;
    *end = block.data + BlockByteCount(blockIndex);
    return block.whole;
}

void FileCacherRead::UnlockCacheBlock(int blockIndex)
{
    BlockTable::iterator found = FindBlock(blockIndex);
    if (found == m_Blocks.end())
        return;
    // Uses > because nothing is inserted afterwards: a released block stays cached while the table
    // is within its maximum. With a maximum of 2 and three blocks pinned, the first to reach a
    // count of 0 is evicted.
    if (--found->second.lockCount == 0 && m_Blocks.size() > m_MaxBlocks)
        FreeUnusedBlock();
}

bool FileCacherRead::FreeUnusedBlock()
{
    BlockTable::iterator candidate = m_Blocks.end();
    for (BlockTable::iterator it = m_Blocks.begin(); it != m_Blocks.end(); ++it)
    {
        // A stream still holds pointers into a pinned block's data.
        if (it->second.lockCount != 0)
            continue;
        if (candidate == m_Blocks.end() || it->second.lastUse < candidate->second.lastUse)
            candidate = it;
    }
    if (candidate == m_Blocks.end())
        return false;
    FreeWithLabel(candidate->second.data, kMemFile);
    // Must precede the erase, which invalidates the iterator that FindBlock would otherwise
    // dereference.
    if (candidate == m_LastFound)
        m_LastFound = m_Blocks.end();
    m_Blocks.erase(candidate);
    return true;
}

bool FileCacherRead::DirectRead(void* destination, uint64_t position, uint64_t size)
{
    // Compares by subtraction because position + size could wrap; the first test keeps the
    // subtraction from going below 0. In a 100-byte file, 20 bytes at position 90 are past the
    // size: 10 are requested, the remaining 10 become zeros and the answer is false.
    const bool pastFileSize = m_FileSize < position || m_FileSize - position < size;
    if (pastFileSize)
        LogDiagnostic("m_FileSize - position < size", 0, "", __LINE__, kLogModeFailedCheck, 0, 0);
    // Only the bytes the file had when it was opened are asked of it.
    const uint64_t available = position < m_FileSize ? std::min(size, m_FileSize - position) : 0;
    const int64_t count = available == 0 ? 0 : m_File.ReadAt(static_cast<int64_t>(position), destination,
                                                              static_cast<int64_t>(available));
    // Past the size the assertion has said so; the rest still reads as zeros.
    if (pastFileSize)
        return ZeroFillRest(destination, size, static_cast<uint64_t>(count));
    return ZeroFillShortRead(destination, size, static_cast<uint64_t>(count), m_Path, position);
}
