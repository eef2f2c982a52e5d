#pragma once

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialize/CacheBase.h"

// Block sources and sinks over memory. None of them copies on lock. A reader's block past the end is
// empty, with a null begin; its direct reads check their range: bytes past the end are a short read
// (see CacheReaderBase).

// Equal-sized blocks owned by someone who keeps them alive longer than the cacher (serialized files
// opened from memory use 102400-byte blocks; cloning reads back the blocks its own writer filled).
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, uint64_t length, uint64_t blockSize)
        : m_Blocks(blocks), m_Length(length), m_BlockSize(blockSize) {}

    [[nodiscard]] bool DirectRead(void* destination, uint64_t position, uint64_t size) override;
    [[nodiscard]] bool LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int) override {}
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "none"; }
    uint64_t GetFileLength() const override { return m_Length; }
    void* GetAddressOfMemory() override { return m_Blocks[0]; }

private:
    uint8_t** m_Blocks;
    uint64_t m_Length;
    uint64_t m_BlockSize;
};

// A caller-owned byte array read as 256-byte blocks.
class MemoryCacheReader : public CacheReaderBase
{
public:
    enum { kBlockSize = 256 };

    explicit MemoryCacheReader(DynamicArray<uint8_t>& buffer) : m_Buffer(&buffer), m_LockCount(0) {}

    [[nodiscard]] bool DirectRead(void* destination, uint64_t position, uint64_t size) override;
    // A block at or past the end of the buffer yields a null begin.
    [[nodiscard]] bool LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int) override { --m_LockCount; }
    uint64_t GetCacheSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    uint64_t GetFileLength() const override { return m_Buffer->Size(); }
    void* GetAddressOfMemory() override { return m_Buffer->Data(); }

    int GetLockCount() const { return m_LockCount; }

private:
    DynamicArray<uint8_t>* m_Buffer;
    int32_t m_LockCount;
};

// A caller-owned byte array written as 256-byte blocks. While writing, the buffer's size is a whole
// number of blocks and grows at least twofold; CompleteWriting trims it to the bytes written.
class MemoryCacheWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };

    explicit MemoryCacheWriter(DynamicArray<uint8_t>& buffer) : m_Buffer(&buffer), m_LockCount(0) {}

    bool CompleteWriting(uint64_t size) override;
    bool WriteDirect(const void*, uint64_t, uint64_t) override { return false; }
    void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int) override { --m_LockCount; }
    uint64_t GetCacheSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    uint64_t GetFileLength() const override { return m_Buffer->Size(); }

    int GetLockCount() const { return m_LockCount; }

private:
    DynamicArray<uint8_t>* m_Buffer;
    int32_t m_LockCount;
};

// A sink of fixed 256-byte blocks, each allocated on its own, for writing one object after another
// from position 0 into the same blocks (cloning). CompleteWriting keeps size / 256 + 1 blocks, so the
// blocks are reused from object to object; a MemoryCacherReadBlocks over GetBlocks() reads them back.
class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };

    explicit BlockMemoryCacheWriter(MemoryLabel label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    bool CompleteWriting(uint64_t size) override;
    bool WriteDirect(const void*, uint64_t, uint64_t) override { return false; }
    void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int) override { --m_LockCount; }
    uint64_t GetCacheSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    uint64_t GetFileLength() const override { return m_Size; }

    uint8_t** GetBlocks() { return m_Blocks.Data(); }
    size_t GetBlockCount() const { return m_Blocks.Size(); }
    int GetLockCount() const { return m_LockCount; }

private:
    void ResizeBlocks(size_t count);

    uint64_t m_Size;
    int32_t m_LockCount;
    MemoryLabel m_Label;
    DynamicArray<uint8_t*> m_Blocks;
};
