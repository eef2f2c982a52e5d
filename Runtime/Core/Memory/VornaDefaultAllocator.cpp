/*
 * Serves each block from the low-level allocator with a header before the user address, and keeps
 * the user addresses of live blocks in a map. Allocation obtains the memory, places the header and
 * then tracks the block; release goes the other way, so an address has left the map before the
 * heap can hand it out again. If the map cannot take a new address, the memory goes back and the
 * caller gets null.
 */
#include "Runtime/Core/Memory/VornaDefaultAllocator.h"

#include "Runtime/Core/Memory/AllocationHeader.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"

#include <algorithm>

template<class LLAllocator>
VornaDefaultAllocator<LLAllocator>::VornaDefaultAllocator(const char* name)
    : BaseAllocator(name)
    , m_AddressMap(&m_OverheadBytes)
{
}

// Blocks still allocated stay with the system heap; only the address map's tables are returned.
template<class LLAllocator>
VornaDefaultAllocator<LLAllocator>::~VornaDefaultAllocator()
{
}

template<class LLAllocator>
bool VornaDefaultAllocator<LLAllocator>::TrackBlock(void* user, size_t size)
{
    // A failed insert leaves the counters untouched, so callers have nothing to undo. A tracked
    // block of 100 bytes adds 119 to the reserved bytes.
    if (!m_AddressMap.Insert(user))
        return false;
    RegisterAllocation(size, kBlockOverhead);
    m_ReservedBytes.Add(size + kBlockOverhead);
    return true;
}

// size must be the one given to TrackBlock, or the counters drift.
template<class LLAllocator>
void VornaDefaultAllocator<LLAllocator>::UntrackBlock(void* user, size_t size)
{
    m_AddressMap.Remove(user);
    RegisterDeallocation(size, kBlockOverhead);
    m_ReservedBytes.Subtract(size + kBlockOverhead);
}

template<class LLAllocator>
void* VornaDefaultAllocator<LLAllocator>::Allocate(size_t size, int alignment)
{
    const size_t rawSize = AllocationHeader::RawSize(size, alignment);
    if (rawSize == 0)
        return nullptr;
    void* raw = LLAllocator::Malloc(rawSize);
    if (raw == nullptr)
        return nullptr;
    void* user = AllocationHeader::Place(raw, size, alignment);
    bool tracked;
    {
        Mutex::AutoLock lock(m_Mutex);
        tracked = TrackBlock(user, size);
    }
    if (!tracked)
    {
        LLAllocator::Free(raw);
        return nullptr;
    }
    return user;
}

template<class LLAllocator>
void VornaDefaultAllocator<LLAllocator>::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    {
        Mutex::AutoLock lock(m_Mutex);
        // The size comes from the block's own header, so it has to be read before the memory is
        // freed.
        UntrackBlock(block, AllocationHeader::Size(block));
    }
    LLAllocator::Free(AllocationHeader::Raw(block));
}

template<class LLAllocator>
bool VornaDefaultAllocator<LLAllocator>::TryDeallocate(void* block)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // Removal is test and claim in one step: of two threads passing the same block, one gets
        // true. The header is read after the map has confirmed the block, since a foreign pointer
        // has no such header.
        if (!m_AddressMap.Remove(block))
            return false;
        RegisterDeallocation(AllocationHeader::Size(block), kBlockOverhead);
        m_ReservedBytes.Subtract(AllocationHeader::Size(block) + kBlockOverhead);
    }
    LLAllocator::Free(AllocationHeader::Raw(block));
    return true;
}

template<class LLAllocator>
void* VornaDefaultAllocator<LLAllocator>::Reallocate(void* block, size_t size, int alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    const size_t rawSize = AllocationHeader::RawSize(size, alignment);
    if (rawSize == 0)
        return nullptr;

    // Read now, because Realloc may release the old header.
    const size_t oldSize = AllocationHeader::Size(block);
    const size_t oldGap = AllocationHeader::Gap(block);
    void* oldRaw = AllocationHeader::Raw(block);
    {
        Mutex::AutoLock lock(m_Mutex);
        // Untracked before the resize: once Realloc gives up the old address, another thread may
        // receive it and insert it into the map.
        UntrackBlock(block, oldSize);
    }
    char* newRaw = static_cast<char*>(LLAllocator::Realloc(oldRaw, AllocationHeader::ResizedRawSize(rawSize, oldGap, std::min(oldSize, size))));
    if (newRaw == nullptr)
    {
        // The old block is still the caller's after a failed resize, so it is tracked again.
        Mutex::AutoLock lock(m_Mutex);
        TrackBlock(block, oldSize);
        return nullptr;
    }
    // A moved block may need a different gap for its alignment, so the old gap is passed along
    // with the bytes to keep: 100 both for growing 100 to 300 and for shrinking 300 to 100.
    void* user = AllocationHeader::Relocate(newRaw, oldGap, std::min(oldSize, size), size, alignment);

    Mutex::AutoLock lock(m_Mutex);
    if (!TrackBlock(user, size))
    {
        // The block moved where the map cannot follow (its error is reported); it cannot be handed out.
        LLAllocator::Free(newRaw);
        return nullptr;
    }
    return user;
}

template<class LLAllocator>
bool VornaDefaultAllocator<LLAllocator>::Contains(const void* pointer)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_AddressMap.Contains(pointer);
}

template<class LLAllocator>
uint64_t VornaDefaultAllocator<LLAllocator>::GetPtrSize(const void* block) const
{
    // Reads the header without consulting the map, so block must be a live block of this
    // allocator.
    return AllocationHeader::Size(block);
}

template class VornaDefaultAllocator<LowLevelAllocator>;
