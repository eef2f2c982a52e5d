#pragma once

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Serialize/CacheBase.h"

#include <functional>
#include <map>

// A file on disk seen as blocks, with a small cache of them. Serialized files open with 7168-byte
// blocks and at most 2 cached: metadata and small objects come from the cache, large arrays bypass it
// through DirectRead. When every cached block is pinned the cache grows past its maximum and shrinks
// back as blocks are released. Files of 2 GiB or more are outside the design (sizes are 32-bit).
class FileCacherRead : public CacheReaderBase
{
public:
    FileCacherRead(const std::string& path, uint64_t blockSize, uint64_t maxBlocks);
    ~FileCacherRead() override;

    void DirectRead(void* destination, uint64_t position, uint64_t size) override;
    void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int block) override;
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return m_Path; }
    uint64_t GetFileLength() const override { return static_cast<uint64_t>(m_FileSize); }

    // Evicts the unpinned block used longest ago (ties: the lowest block number); false when every
    // block is pinned.
    bool FreeUnusedBlock();

    // For tests and statistics: whether a block is cached, and how many are.
    bool IsBlockCached(int block) const { return m_Blocks.find(block) != m_Blocks.end(); }
    size_t GetCachedBlockCount() const { return m_Blocks.size(); }

private:
    struct CacheBlock
    {
        uint8_t* data;
        int32_t block;
        int32_t lockCount;
        uint32_t lastUse;
    };
    typedef std::map<int, CacheBlock, std::less<int>, StlLabelAllocator<std::pair<const int, CacheBlock>, kMemFile>> BlockTable;

    // Bytes of block n that exist in the file: 0 past the end, short for the last block.
    int32_t BlockByteCount(int block) const;
    void ReadBlock(CacheBlock& block);

    // The block's entry, or m_Blocks.end(); remembers what it found.
    BlockTable::iterator FindBlock(int block);

    BlockTable m_Blocks;
    // The entry found last, tried before the table: a stream reading small objects pins and releases
    // the same block over and over. m_Blocks.end() when none; reset whenever its block is erased.
    BlockTable::iterator m_LastFound;
    uint64_t m_BlockSize;
    uint64_t m_MaxBlocks;
    int64_t m_FileSize;
    uint32_t m_UseCounter;
    std::string m_Path;
    File m_File;
};
