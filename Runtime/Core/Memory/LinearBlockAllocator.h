#pragma once

// A bump allocator over a list of memory blocks: allocations advance a position in the last block, a new
// block (at least the block size) is opened when one does not fit. Single allocations are never freed;
// Reset frees every block, or all but the first and rewinds it. Objects placed here are never destroyed by
// the allocator. Not thread-safe.

#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Memory/StlLabelAllocator.h"

#include <cstddef>
#include <vector>

class LinearBlockAllocator
{
public:
    LinearBlockAllocator(size_t blockSize, MemoryLabel label) : m_BlockSize(blockSize), m_Label(label) {}
    ~LinearBlockAllocator() { Reset(true); }
    LinearBlockAllocator(const LinearBlockAllocator&) = delete;
    LinearBlockAllocator& operator=(const LinearBlockAllocator&) = delete;

    // alignment: a power of two up to 16. Null only when the memory manager cannot give a block.
    void* Allocate(size_t size, size_t alignment);
    void Reset(bool freeAll);

    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    struct Block
    {
        char* start;
        size_t used;
        size_t size;
        MemoryLabel label;
    };
    void* AddBlock(size_t size);

    std::vector<Block, StlLabelAllocator<Block, kMemPoolAlloc>> m_Blocks;
    size_t m_BlockSize;
    MemoryLabel m_Label;
};
