/*
 * Serves memory from the engine heap, a caller's fixed buffer, or a chain of heap blocks. The
 * buffer and chain allocators round a cursor up to the alignment and move it past the result. The
 * chain cuts from its tail block; opening another block moves the cursor there, so the old tail's
 * remaining bytes stay unused until Reset frees the chain.
 */
#include "Runtime/Animation/sorvik/Memory.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <algorithm>

namespace sorvik
{
namespace memory
{
    namespace
    {
        // The block header and the worst-case gap before its 16-byte aligned data start.
        constexpr uint64_t kBlockOverhead = 39;
        constexpr uintptr_t kDataAlignment = 16;

        uint8_t* AlignUp(uint8_t* address, size_t alignment)
        {
            const uintptr_t value = reinterpret_cast<uintptr_t>(address);
            // Rounds up to a power-of-two alignment: 0x1003 with 16 gives 0x1010, and an aligned
            // address stays put.
            return address + (((value + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1)) - value);
        }
    }

    void* SorvikAllocator::Allocate(size_t size, size_t alignment)
    {
        return AllocateWithLabel(size, static_cast<int>(alignment), m_Label, kAllocateMayFail, "", __LINE__);
    }

    void SorvikAllocator::Deallocate(void* address)
    {
        FreeWithLabel(address, m_Label);
    }

    void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
    {
        uint8_t* const result = AlignUp(m_Cursor, alignment);
        const size_t used = static_cast<size_t>(result - m_BufferStart);
        // used includes the alignment gap. Testing it first keeps the subtraction from wrapping,
        // and a refused request leaves the cursor where it was.
        if (used > m_BufferSize || size > m_BufferSize - used)
            return nullptr;
        m_Cursor = result + size;
        return result;
    }

    bool ChainedAllocator::OpenBlock(uint64_t capacity)
    {
        if (capacity > UINT64_MAX - kBlockOverhead)
            return false;
        void* memory = AllocateWithLabel(static_cast<size_t>(capacity + kBlockOverhead), kDataAlignment, kMemAnimation,
                                         kAllocateMayFail, "", __LINE__);
        if (memory == nullptr)
            return false;
        Block* block = static_cast<Block*>(memory);
        block->next = nullptr;
        // The header fills the front of the allocation, so data starts at the next 16-byte
        // boundary after it.
        block->dataStart = AlignUp(static_cast<uint8_t*>(memory) + sizeof(Block), kDataAlignment);
        block->capacity = capacity;
        if (m_Tail != nullptr)
            m_Tail->next = block;
        else
            m_Head = block;
        m_Tail = block;
        m_Cursor = block->dataStart;
        return true;
    }

    void* ChainedAllocator::Allocate(size_t size, size_t alignment)
    {
        if (m_Tail == nullptr && !OpenBlock(m_BlockSize))
            return nullptr;
        // The alignment slack is reserved even when the cursor is aligned already.
        const uint64_t left = GetTailBytesLeft();
        // Compares by subtraction so that a huge size cannot wrap. With 100 bytes left, size 90
        // and alignment 16 need up to 105, so a new block is opened.
        if (size > left || alignment - 1 > left - size)
        {
            // A fresh block starts 16-byte aligned, so a request aligned to 16 or less fits a
            // block of exactly its size.
            if (!OpenBlock(std::max<uint64_t>(m_BlockSize, size)))
                return nullptr;
        }
        uint8_t* const result = AlignUp(m_Cursor, alignment);
        m_Cursor = result + size;
        return result;
    }

    void ChainedAllocator::AddBlock(uint64_t size)
    {
        if (size == 0)
            return;
        // A failure here leaves the chain unchanged, and the next Allocate tries again.
        OpenBlock(m_Tail == nullptr ? size : std::max(m_BlockSize, size));
    }

    void ChainedAllocator::Reset()
    {
        for (Block* block = m_Head; block != nullptr;)
        {
            // The link lives inside the memory about to be freed, so it is read first.
            Block* next = block->next;
            FreeWithLabel(block, kMemAnimation);
            block = next;
        }
        // Back to the empty state, from which Allocate can start a new chain.
        m_Head = nullptr;
        m_Tail = nullptr;
        m_Cursor = nullptr;
    }

    uint64_t ChainedAllocator::GetTailCapacity() const
    {
        return m_Tail != nullptr ? m_Tail->capacity : 0;
    }

    uint64_t ChainedAllocator::GetTailBytesLeft() const
    {
        return m_Tail != nullptr ? static_cast<uint64_t>(m_Tail->dataStart + m_Tail->capacity - m_Cursor) : 0;
    }

    int ChainedAllocator::GetBlockCount() const
    {
        int count = 0;
        for (const Block* block = m_Head; block != nullptr; block = block->next)
            ++count;
        return count;
    }
}
}
