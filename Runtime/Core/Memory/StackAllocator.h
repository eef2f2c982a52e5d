#pragma once

#include "Runtime/Core/Memory/BaseAllocator.h"

// A bump allocator over one fixed block, owned by one thread and never locked. Blocks may be released
// in any order, but space is reclaimed only from the top: a block released below the top is marked
// and reclaimed together with the entries above it. Requests that do not fit go to the allocator of
// the label "TempOverflow".
//
// Entry layout: the entry starts at the previous entry's end rounded up to the alignment; its header
// area is max(16, alignment) bytes; the 16 bytes in front of the user address hold the previous
// entry's user address and a size word (requested size << 1, bit 0 set once released).
class StackAllocator final : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    bool Contains(const void* pointer) override;
    bool TryDeallocate(void* block) override;
    uint64_t GetPtrSize(const void* block) const override;
    // Grows the block to fit what overflowed since the last growth, once the stack is empty.
    void FrameMaintenance(bool cleanup) override;

    // Resizes the stack block; only while the stack is empty.
    void Resize(size_t size);

    size_t GetBlockSize() const { return m_BlockSize; }
    int64_t GetOverflowBytes() const { return m_OverflowBytes; }
    int64_t GetOverflowPeak() const { return m_OverflowPeak; }
    bool IsEmpty() const { return m_Top == nullptr; }

    // The memory manager's inline paths for temporary memory (a plain function call per request would
    // cost as much as the rest of the work). A request of alignment 16 or less that fits on the stack
    // is a bump of the top; null sends every other request through Allocate.
    void* TryAllocateOnTop(size_t size)
    {
        if (size > kMaxEntrySize)
            return nullptr;
        char* entry = AlignUp16(m_TopEnd);
        // Signed: an entry rounded up past the end of a block whose size is not a multiple of 16
        // leaves a negative room.
        const ptrdiff_t room = (m_Block + m_BlockSize) - entry;
        if (room < static_cast<ptrdiff_t>(kHeaderArea + ((size + 15) & ~size_t(15))))
            return nullptr;
        return PushEntry(entry + kHeaderArea, size);
    }

    // Releases block when it is the top entry; false (nothing done) for any other block.
    bool TryReleaseTop(void* block)
    {
        if (block == nullptr || block != m_Top)
            return false;
        ReleaseTop();
        return true;
    }

private:
    struct EntryHeader { char* previous; uint32_t sizeWord; uint32_t unused; };

    static constexpr uint32_t kReleasedBit = 1;
    // Bookkeeping counted per entry, and the header area in front of an entry of alignment <= 16.
    static constexpr size_t kEntryOverhead = 16;
    static constexpr size_t kHeaderArea = 16;
    // The size word keeps the size shifted left by one; larger requests go to the overflow allocator.
    static constexpr size_t kMaxEntrySize = 0x7FFFFFFF;

    static EntryHeader* HeaderOf(const void* user)
    {
        return reinterpret_cast<EntryHeader*>(const_cast<char*>(static_cast<const char*>(user)) - sizeof(EntryHeader));
    }
    static char* AlignUp16(char* p) { return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15)); }
    // The end of top's entry, or the block's start when the stack is empty.
    char* EndOf(char* top) const { return top != nullptr ? top + (HeaderOf(top)->sizeWord >> 1) : m_Block; }

    void* PushEntry(char* user, size_t size)
    {
        EntryHeader* header = HeaderOf(user);
        header->previous = m_Top;
        header->sizeWord = static_cast<uint32_t>(size << 1);
        m_Top = user;
        m_TopEnd = user + size;
        RegisterAllocation(size, kEntryOverhead);
        return user;
    }

    void ReleaseTop()
    {
        const EntryHeader* header = HeaderOf(m_Top);
        RegisterDeallocation(header->sizeWord >> 1, kEntryOverhead);
        m_Top = header->previous;
        if (m_Top != nullptr && (HeaderOf(m_Top)->sizeWord & kReleasedBit) != 0)
            ReclaimReleasedBelowTop();
        m_TopEnd = EndOf(m_Top);
    }
    bool InBlock(const void* pointer) const
    {
        const char* p = static_cast<const char*>(pointer);
        return p >= m_Block && p < m_Block + m_BlockSize;
    }
    BaseAllocator* OverflowAllocator() const;
    // Entries released out of order directly below the top are reclaimed with it.
    void ReclaimReleasedBelowTop();
    void ReleaseBelowTop(void* block);
    void ReleaseOverflow(BaseAllocator* overflow, void* block);

    char* m_Block;
    size_t m_BlockSize;
    char* m_Top;
    // EndOf(m_Top), kept so that the bump needs no read of the top's header.
    char* m_TopEnd;
    int64_t m_OverflowBytes;
    int64_t m_OverflowPeak;
};
