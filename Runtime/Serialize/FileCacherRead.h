#pragma once

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Serialize/CacheBase.h"

#include <functional>
#include <map>

// A file on disk seen as blocks, with a small cache of them. Serialized files open with 7168-byte
// blocks and at most 2 cached: metadata and small objects come from the cache, large arrays bypass it
// through DirectRead. When every cached block is pinned the cache grows past its maximum and shrinks
// back as blocks are released.
//
// The file's length is taken when it is opened. Should the file then shrink (or a system read fail), the
// bytes that cannot be read are zeros and the read answers false (see CacheReaderBase); a block read in
// part stays so, and every later pin of it answers false too.
class FileCacherRead : public CacheReaderBase
{
public:
    FileCacherRead(const std::string& path, uint64_t blockSize, uint64_t maxBlocks);
    ~FileCacherRead() override;

    [[nodiscard]] bool DirectRead(void* destination, uint64_t position, uint64_t size) override;
    [[nodiscard]] bool LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int block) override;
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return m_Path; }
    uint64_t GetFileLength() const override { return m_FileSize; }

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
        bool whole;  // every byte of the block was read
    };
    typedef std::map<int, CacheBlock, std::less<int>, StlLabelAllocator<std::pair<const int, CacheBlock>, kMemFile>> BlockTable;

    // Bytes of block n that exist in the file: 0 past the end, short for the last block.
    uint64_t BlockByteCount(int block) const;
    // Fills the block from the file; false when not all of its bytes could be read.
    [[nodiscard]] bool ReadBlock(CacheBlock& block);

    // The block's entry, or m_Blocks.end(); remembers what it found.
    BlockTable::iterator FindBlock(int block);

    BlockTable m_Blocks;
    // The entry found last, tried before the table: a stream reading small objects pins and releases
    // the same block over and over. m_Blocks.end() when none; reset whenever its block is erased.
    BlockTable::iterator m_LastFound;
    uint64_t m_BlockSize;
    uint64_t m_MaxBlocks;
    uint64_t m_FileSize;
    uint32_t m_UseCounter;
    std::string m_Path;
    File m_File;
};
