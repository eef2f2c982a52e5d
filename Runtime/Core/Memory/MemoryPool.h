#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

// Blocks of one fixed size carved from larger chunks (bubbles) taken from the memory manager and kept
// until the pool is destroyed. Released blocks go onto a free list and are reused last-freed first.
// No lock: a pool is used by one thread at a time. Releasing a foreign block or a block twice is not
// detected.
class MemoryPool
{
public:
    // Blocks are at least 8 bytes (a free block holds the link to the next); a bubble holds at least
    // one block. threadSafe is accepted for the callers' sake but the pool never locks; the name is
    // not kept.
    MemoryPool(bool threadSafe, const char* name, int blockSize, int bubbleSize, MemoryLabel label);
    ~MemoryPool();

    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // A block, or null (after a report) for a size above the block size or when no bubble can be had.
    void* Allocate();
    void* Allocate(size_t size);
    void Deallocate(void* block);

    size_t GetBlockSize() const { return m_BlockSize; }
    int GetBubbleCount() const { return m_BubbleCount; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }

private:
    void AddBubble();

    uint32_t m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    void** m_Bubbles;
    int m_BubbleCount;
    int m_BubbleCapacity;
    void* m_FreeList;
    MemoryLabel m_Label;
};

// Adds a general-purpose pool to the process-wide registry, whose shutdown destroys it.
void RegisterMemoryPool(MemoryPool* pool);
// Start-up and shutdown of the registry (run once each, from the engine's start-up callbacks).
void MemoryPoolRegistryStartup();
void MemoryPoolRegistryShutdown();

// Integer slot numbers handed out from 1 upward and reused last-released first; slot 0 is reserved.
class IndexFreeList
{
public:
    IndexFreeList();
    ~IndexFreeList();

    IndexFreeList(const IndexFreeList&) = delete;
    IndexFreeList& operator=(const IndexFreeList&) = delete;

    uint32_t Allocate();
    void Release(uint32_t slot);

private:
    int32_t* m_Next;    // entry i of a free slot is the next free slot
    uint32_t m_Size;
    uint32_t m_Capacity;
    uint32_t m_Head;
};
