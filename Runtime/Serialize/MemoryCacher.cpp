/*
 * Hands out blocks that lie directly in memory, so unlocking has nothing to write back. The
 * readers cut the last block at the end of the data; the writers grow their storage on lock, give
 * out whole blocks and settle the final size in CompleteWriting. Growth can move
 * MemoryCacheWriter's buffer, which ends the use of pointers from earlier locks, while
 * BlockMemoryCacheWriter's blocks keep their addresses.
 */
#include "Runtime/Serialize/MemoryCacher.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <algorithm>
#include <cstring>

bool MemoryCacherReadBlocks::DirectRead(void* destination, uint64_t position, uint64_t size)
{
    return ReadFromCacher(*this, destination, position, size);
}

bool MemoryCacherReadBlocks::LockCacheBlock(int block, uint8_t** begin, uint8_t** end)
{
    const uint64_t blockStart = static_cast<uint64_t>(block) * m_BlockSize;
    // With length 600 and block size 256, block 2 starts at 512 and holds 88 bytes; block 3 starts
    // at 768 and is empty.
    const uint64_t count = blockStart < m_Length ? std::min(m_BlockSize, m_Length - blockStart) : 0;
    // A block past the end has no entry in the list.
    *begin = count != 0 ? m_Blocks[block] : nullptr;
    *end = *begin + count;
    return true;
}

bool MemoryCacheReader::DirectRead(void* destination, uint64_t position, uint64_t size)
{
    const uint64_t length = m_Buffer->Size();
    // The position is tested first because the unsigned subtraction would wrap for a position past
    // the end.
    const uint64_t count = position < length ? std::min(size, length - position) : 0;
    if (count != 0)
        std::memcpy(destination, m_Buffer->Data() + position, count);
    return ZeroFillShortRead(destination, size, count, GetPathName(), position);
}

bool MemoryCacheReader::LockCacheBlock(int block, uint8_t** begin, uint8_t** end)
{
    const uint64_t offset = static_cast<uint64_t>(block) * kBlockSize;
    if (offset < m_Buffer->Size())
    {
        *begin = m_Buffer->Data() + offset;
        *end = *begin + std::min<uint64_t>(kBlockSize, m_Buffer->Size() - offset);
    }
    else
    {
        *begin = nullptr;
        *end = nullptr;
    }
    ++m_LockCount;
    return true;
}

void MemoryCacheWriter::LockCacheBlock(int block, uint8_t** begin, uint8_t** end)
{
    const size_t need = static_cast<size_t>(block) * kBlockSize + kBlockSize;
    // Doubling keeps block-by-block writing from reallocating each time: block 4 needs 1280 bytes,
    // and a capacity of 1024 grows to 2048.
    if (m_Buffer->Capacity() < need)
        m_Buffer->Reserve(std::max(m_Buffer->Capacity() * 2, need));
    // Locking an earlier block again must not cut off the later ones, hence the maximum.
    m_Buffer->ResizeUninitialized(std::max(m_Buffer->Size(), need));
    *begin = m_Buffer->Data() + static_cast<size_t>(block) * kBlockSize;
    *end = *begin + kBlockSize;
    ++m_LockCount;
}

bool MemoryCacheWriter::CompleteWriting(uint64_t size)
{
    // Drops the unused tail of the last block: 600 bytes written in three blocks shrink the size
    // from 768 to 600.
    m_Buffer->ResizeUninitialized(static_cast<size_t>(size));
    m_Buffer->ShrinkToFit();
    return m_Buffer->Size() == size;
}

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemoryLabel label)
    : m_Size(0), m_LockCount(0), m_Label(label), m_Blocks(label)
{
    m_Blocks.Reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    // The array holds only pointers, so the blocks are freed before the list itself.
    ResizeBlocks(0);
    m_Blocks.ClearDealloc();
}

void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    // Shrinks from the end, so the blocks that remain keep their index and content.
    while (m_Blocks.Size() > count)
    {
        FreeWithLabel(m_Blocks[m_Blocks.Size() - 1], m_Label);
        m_Blocks.ResizeUninitialized(m_Blocks.Size() - 1);
    }
    if (m_Blocks.Capacity() < count)
        m_Blocks.Reserve(std::max(m_Blocks.Capacity() * 2, count));
    while (m_Blocks.Size() < count)
        m_Blocks.PushBack(static_cast<uint8_t*>(AllocateWithLabel(kBlockSize, 16, m_Label, kAllocateOptionNone, "", __LINE__)));
}

void BlockMemoryCacheWriter::LockCacheBlock(int block, uint8_t** begin, uint8_t** end)
{
    const size_t need = static_cast<size_t>(block) + 1;
    if (m_Blocks.Size() < need)
        ResizeBlocks(need);
    *begin = m_Blocks[static_cast<size_t>(block)];
    *end = *begin + kBlockSize;
    ++m_LockCount;
}

bool BlockMemoryCacheWriter::CompleteWriting(uint64_t size)
{
    m_Size = size;
    // 600 bytes keep 3 blocks, and so do 512. Size 0 still keeps one, so the list has a first
    // block to hand to a reader.
    ResizeBlocks(static_cast<size_t>(size / kBlockSize + 1));
    return true;
}
