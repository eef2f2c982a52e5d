/*
 * Serves temporary memory by moving the end of one block up and down, with a header before each
 * entry that leads back to the entry below. The inline paths in the class cover plain requests and
 * releases at the top; the functions here add larger alignments, releases below the top, resizing
 * and the overflow allocator. m_Top and m_TopEnd have to change together, because the next entry
 * is placed from m_TopEnd. Overflowing bytes are counted with their peak, from which
 * FrameMaintenance sizes a larger block once nothing is in use.
 */
#include "Runtime/Core/Memory/StackAllocator.h"

#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Rounds small alignments up to 16 and keeps larger powers of two: 1 and 8 give 16, 64 stays
    // 64.
    inline size_t RaisedAlignment(int alignment) { return ((static_cast<uint32_t>(alignment) - 1) | 15) + 1; }
    // The entry start is already aligned, so a header area of the full alignment keeps the user
    // address aligned too. At alignment 64 the user address is 64 bytes on, with the header in the
    // last 16 of them.
    inline size_t HeaderAreaSize(int alignment) { return alignment > 16 ? static_cast<size_t>(alignment) : 16; }
    inline char* AlignUp(char* p, int alignment)
    {
        // The mask works only for powers of two.
        const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + mask) & ~mask);
    }
}

// m_BlockSize and m_TopEnd are computed from m_Block, so m_Block must stay declared before them.
StackAllocator::StackAllocator(size_t blockSize, const char* name)
    : BaseAllocator(name)
    , m_Block(static_cast<char*>(LowLevelAllocator::Malloc(blockSize)))
    , m_BlockSize(m_Block != nullptr ? blockSize : 0) // without a block every request overflows
    , m_Top(nullptr)
    , m_TopEnd(m_Block)
    , m_OverflowBytes(0)
    , m_OverflowPeak(0)
{
    m_ReservedBytes.Set(m_BlockSize);
}

StackAllocator::~StackAllocator()
{
    LowLevelAllocator::Free(m_Block);
}

BaseAllocator* StackAllocator::OverflowAllocator() const
{
    return GetMemoryManager().GetAllocator(kMemTempOverflow);
}

void* StackAllocator::Allocate(size_t size, int alignment)
{
    if (m_Block != nullptr && size <= kMaxEntrySize)
    {
        // The header in front of the entry holds a pointer, so a smaller requested alignment is raised.
        alignment = std::max(alignment, static_cast<int>(alignof(EntryHeader)));
        char* entry = AlignUp(m_TopEnd, alignment);
        const size_t used = static_cast<size_t>(entry - m_Block);
        const size_t headerArea = HeaderAreaSize(alignment);
        // A request of 100 bytes at alignment 16 needs 16 + 112 = 128 bytes, although PushEntry
        // moves the end only to the 100th byte.
        const size_t needed = headerArea + ((size + alignment - 1) & ~(static_cast<size_t>(alignment) - 1));
        // The first test guards the unsigned subtraction: rounding up can carry the entry past the
        // end of the block.
        if (used < m_BlockSize && m_BlockSize - used >= needed)
            return PushEntry(entry + headerArea, size);
    }

    BaseAllocator* overflow = OverflowAllocator();
    void* block = overflow != nullptr ? overflow->Allocate(size, static_cast<int>(RaisedAlignment(alignment))) : nullptr;
    if (block != nullptr)
    {
        // Counts the size the overflow allocator reports, not the requested one, so that the
        // release can subtract the same measure.
        m_OverflowBytes += static_cast<int64_t>(overflow->GetPtrSize(block));
        m_OverflowPeak = std::max(m_OverflowPeak, m_OverflowBytes);
    }
    return block;
}

// With A, B and C stacked, releasing B only marks it; releasing C then moves the top past B to A.
// The marked entries were already taken off the counters when they were released, so only m_Top
// moves here, and ReleaseTop sets m_TopEnd afterwards.
void StackAllocator::ReclaimReleasedBelowTop()
{
    while (m_Top != nullptr && (HeaderOf(m_Top)->sizeWord & kReleasedBit) != 0)
        m_Top = HeaderOf(m_Top)->previous;
}

void StackAllocator::ReleaseBelowTop(void* block)
{
    EntryHeader* header = HeaderOf(block);
    RegisterDeallocation(header->sizeWord >> 1, kEntryOverhead);
    // The size stays in the upper bits and the header stays in place, because the walk down from
    // the top still passes through it.
    header->sizeWord |= kReleasedBit;
}

void StackAllocator::ReleaseOverflow(BaseAllocator* overflow, void* block)
{
    // The size has to be read while the block still exists. The peak is left alone for
    // FrameMaintenance.
    m_OverflowBytes -= static_cast<int64_t>(overflow->GetPtrSize(block));
    overflow->Deallocate(block);
}

void StackAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    if (block == m_Top)
        ReleaseTop();
    else if (!InBlock(block))
        ReleaseOverflow(OverflowAllocator(), block);
    else
        ReleaseBelowTop(block);
}

// Contains and Deallocate in one step, for the memory manager's release of temporary memory.
bool StackAllocator::TryDeallocate(void* block)
{
    if (block == nullptr)
        return false;
    if (block == m_Top)
    {
        ReleaseTop();
        return true;
    }
    // An empty stack has no live entries, so an address inside its block is not accepted; the
    // overflow lookup below is skipped for it as well, and the result is false.
    if (m_Top != nullptr && InBlock(block))
    {
        ReleaseBelowTop(block);
        return true;
    }
    BaseAllocator* overflow = InBlock(block) ? nullptr : OverflowAllocator();
    if (overflow == nullptr || !overflow->Contains(block))
        return false;
    ReleaseOverflow(overflow, block);
    return true;
}

void* StackAllocator::Reallocate(void* block, size_t size, int alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);

    if (!InBlock(block))
    {
        BaseAllocator* overflow = OverflowAllocator();
        // Read first, since the old block may be gone after the call.
        const int64_t oldSize = static_cast<int64_t>(overflow->GetPtrSize(block));
        void* resized = overflow->Reallocate(block, size, static_cast<int>(RaisedAlignment(alignment)));
        if (resized != nullptr)
        {
            m_OverflowBytes += static_cast<int64_t>(overflow->GetPtrSize(resized)) - oldSize;
            m_OverflowPeak = std::max(m_OverflowPeak, m_OverflowBytes);
        }
        return resized;
    }

    EntryHeader* header = HeaderOf(block);
    const size_t oldSize = header->sizeWord >> 1;
    const ptrdiff_t end = AlignUp(m_TopEnd, alignment) - m_Block;
    // Room is counted from the rounded-up end, which makes it a cautious figure. With a 1024-byte
    // block and a 100-byte top entry at offset 16, the end 116 rounds to 128 at alignment 16,
    // leaving 896; the entry can grow in place to 995 bytes.
    const size_t room = end < static_cast<ptrdiff_t>(m_BlockSize) ? m_BlockSize - static_cast<size_t>(end) : 0;
    const bool aligned = (reinterpret_cast<uintptr_t>(block) & (static_cast<uintptr_t>(alignment) - 1)) == 0;
    // Only the top entry can grow in place, as any other has a neighbour above it. A lower entry
    // may shrink, but its spare bytes come back only when the stack unwinds to it.
    if ((block == m_Top || size <= oldSize) && aligned && room + oldSize > size && size <= kMaxEntrySize)
    {
        header->sizeWord = static_cast<uint32_t>(size << 1) | (header->sizeWord & kReleasedBit);
        if (block == m_Top)
            m_TopEnd = m_Top + size;
        // The entry itself remains, so just the change in size is counted.
        m_AllocatedBytes.Add(size);
        m_AllocatedBytes.Subtract(oldSize);
        m_PeakAllocatedBytes.RaiseTo(m_AllocatedBytes.Get());
        return block;
    }

    return MoveToNewBlock(block, oldSize, size, alignment);
}

bool StackAllocator::Contains(const void* pointer)
{
    // Compared with the top first because a zero-size entry can sit exactly at the end of the
    // block, which InBlock excludes.
    if (pointer != nullptr && pointer == m_Top)
        return true;
    if (m_Top != nullptr && InBlock(pointer))
        return true;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr && overflow->Contains(pointer);
}

uint64_t StackAllocator::GetPtrSize(const void* block) const
{
    if (InBlock(block))
        return HeaderOf(block)->sizeWord >> 1;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr ? overflow->GetPtrSize(block) : 0;
}

void StackAllocator::FrameMaintenance(bool cleanup)
{
    // Replacing the block would invalidate live entries, so this waits until the stack and the
    // overflow are both empty, and does nothing if no request has overflowed.
    if (m_Top != nullptr || m_OverflowBytes != 0 || m_OverflowPeak == 0)
        return;
    const size_t target = m_BlockSize + static_cast<size_t>(m_OverflowPeak);
    const size_t kStep = 1024 * 1024;
    size_t newSize = 1;
    // Doubles up to 2 MiB and then adds 1 MiB at a time: a 1 MiB block with a peak of 1.5 MiB has
    // a target of 2.5 MiB and gets 3 MiB. On failure below, the peak is kept, so the next call
    // tries again.
    while (newSize < target)
        newSize = newSize <= kStep ? newSize * 2 : newSize + kStep;

    // The new block first: when it cannot be had the stack keeps serving from the old one.
    char* newBlock = static_cast<char*>(LowLevelAllocator::Malloc(newSize));
    if (newBlock == nullptr)
        return;
    LowLevelAllocator::Free(m_Block);
    m_Block = newBlock;
    m_TopEnd = newBlock;
    m_BlockSize = newSize;
    m_ReservedBytes.Set(newSize);
    m_OverflowBytes = 0;
    m_OverflowPeak = 0;
}

// Realloc may move the block, while m_Top and the headers hold absolute addresses; that is why the
// stack must be empty. On failure the old block and its size stay in use.
void StackAllocator::Resize(size_t size)
{
    char* resized = static_cast<char*>(LowLevelAllocator::Realloc(m_Block, size));
    if (resized == nullptr)
        return;
    m_Block = resized;
    m_TopEnd = resized;
    m_BlockSize = size;
    m_ReservedBytes.Set(size);
}
