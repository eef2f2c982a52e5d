#pragma once

// A bump allocator over a list of blocks: each allocation advances through the last block, a request that
// does not fit starts a new block. Nothing is freed singly; Reset frees everything or rewinds the first
// block. Holds the arguments of one arriving remote call.

#include "Runtime/Core/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class LinearBlockAllocator
{
public:
    LinearBlockAllocator(size_t blockSize, MemoryLabel label) : m_BlockSize(blockSize), m_Label(label) {}
    ~LinearBlockAllocator() { Reset(true); }
    LinearBlockAllocator(const LinearBlockAllocator&) = delete;
    LinearBlockAllocator& operator=(const LinearBlockAllocator&) = delete;

    // alignment: a power of two up to 16. Null only when memory runs out.
    void* Allocate(size_t size, size_t alignment);
    // Frees every block, or (freeAll false) all but the first, whose position goes back to its start.
    void Reset(bool freeAll);

    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    struct Block
    {
        uint8_t* start;
        size_t position;
        size_t size;
    };
    void* AddBlock(size_t size);

    std::vector<Block> m_Blocks;
    size_t m_BlockSize;
    MemoryLabel m_Label;
};
