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

private:
    struct EntryHeader { char* previous; uint32_t sizeWord; uint32_t unused; };

    static EntryHeader* HeaderOf(const void* user)
    {
        return reinterpret_cast<EntryHeader*>(const_cast<char*>(static_cast<const char*>(user)) - sizeof(EntryHeader));
    }
    char* TopEnd() const { return m_Top != nullptr ? m_Top + (HeaderOf(m_Top)->sizeWord >> 1) : m_Block; }
    bool InBlock(const void* pointer) const
    {
        const char* p = static_cast<const char*>(pointer);
        return p >= m_Block && p < m_Block + m_BlockSize;
    }
    BaseAllocator* OverflowAllocator() const;
    void ReleaseTop();
    void ReleaseBelowTop(void* block);
    void ReleaseOverflow(BaseAllocator* overflow, void* block);

    char* m_Block;
    size_t m_BlockSize;
    char* m_Top;
    int64_t m_OverflowBytes;
    int64_t m_OverflowPeak;
};
