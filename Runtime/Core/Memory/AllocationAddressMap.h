#pragma once

#include "Runtime/Core/Memory/BaseAllocator.h"

#include <cstddef>
#include <cstdint>

// One bit for every 16 bytes of address space, set for the start of every live block, so that an
// allocator over the system heap can answer "is this my block?" in a fixed walk of five table levels
// whatever the number of blocks. The 47-bit user address space of x86-64 is covered: a directory
// indexed by address bits 32-47 (created on first use) leads to the 4 GiB windows, each a root table
// (bits 25-31), middle tables (bits 18-24), lower tables (bits 13-17) and leaves of 512 bits (bits 4-12).
// A leaf leaves the map (and the overhead) when its last bit clears; the most recently emptied one is
// kept aside for the next leaf the map needs, so that a block allocated and released over and over
// in an otherwise empty range does not cost a system allocation each time. The other tables stay
// until the map is destroyed. Not locked: the owning allocator serialises every call.
//
// Insert, Remove and Contains are inline for the common case, an address in the 256 KiB range used
// last; everything else is out of line.
class AllocationAddressMap
{
public:
    // Table memory is added to and taken off overhead (when given).
    explicit AllocationAddressMap(AllocatorCounter* overhead);
    // Returns the tables to the system (the blocks they describe are not touched).
    ~AllocationAddressMap();

    AllocationAddressMap(const AllocationAddressMap&) = delete;
    AllocationAddressMap& operator=(const AllocationAddressMap&) = delete;

    // False (after an error report) for an address the map cannot cover, or when a table cannot be
    // obtained; the caller must then not hand the block out.
    bool Insert(const void* address);
    // Clears the address's bit; false when it was not set.
    bool Remove(const void* address);
    bool Contains(const void* address) const;

    enum { kRootTableBytes = 1032, kMiddleTableBytes = 1032, kLowerTableBytes = 264, kLeafBytes = 136 };

private:
    // count is the number of bits set. The spare leaf (count 0) stays in the slot it was emptied in,
    // uncounted in that lower table and in the overhead, until it is reused there or elsewhere.
    struct Leaf { uint32_t bits[16]; uint32_t count; uint32_t unused[17]; };
    struct LowerTable { uint64_t count; Leaf* leaves[32]; };
    struct MiddleTable;
    struct RootTable;

    static uint32_t WordIndex(uintptr_t a) { return (a >> 9) & 15; }
    static uint32_t BitMask(uintptr_t a) { return 1u << ((a >> 4) & 31); }
    static uint32_t LowerIndex(uintptr_t a) { return (a >> 13) & 31; }

    // Whether the address lies in the range of the lower table used last (m_CachedLower, never null then).
    bool InCachedRange(uintptr_t a) const { return (a >> 18) == m_CachedLowerKey; }
    LowerTable* FindLower(uintptr_t address) const;
    bool InsertSlow(uintptr_t address);
    bool RemoveSlow(uintptr_t address);
    bool ContainsSlow(uintptr_t address) const;
    // Sets the address's bit in leaf, lower's leaf for it; a spare emptied in that slot rejoins the map.
    void SetBit(LowerTable* lower, Leaf* leaf, uintptr_t address);
    static void SetLeafBit(Leaf* leaf, uintptr_t address);
    static bool LeafHas(const LowerTable* lower, uintptr_t address);
    // Clears the address's bit in lower's leaf; false when it was not set.
    bool ClearBit(LowerTable* lower, uintptr_t address);
    // The leaf's last bit was cleared: it leaves the map and becomes the spare.
    void LeafEmptied(LowerTable* lower, Leaf*& slot);
    void ReleaseSpare();

    Leaf* NewLeaf();
    // The table in slot, created (zeroed, and counted in its parent and the overhead) when missing.
    template<class Table> Table* EnsureTable(Table*& slot, uint64_t* parentCount, size_t bytes);

    RootTable** m_Directory;
    // The lower table found last and the address bits 18-47 it covers. Lower tables live as long as the
    // map, so the entry never goes stale; consecutive blocks mostly share a 256 KiB range, and the hit
    // spares three dependent table loads on every insertion, removal and test.
    mutable uintptr_t m_CachedLowerKey;
    mutable LowerTable* m_CachedLower;
    // The slot that holds the spare leaf, or null when there is none.
    Leaf** m_SpareSlot;
    // Where table memory is counted: the owner's counter, or m_UncountedOverhead when none was given.
    AllocatorCounter* m_Overhead;
    AllocatorCounter m_UncountedOverhead;
};

inline void AllocationAddressMap::SetLeafBit(Leaf* leaf, uintptr_t a)
{
    uint32_t& word = leaf->bits[WordIndex(a)];
    if ((word & BitMask(a)) == 0)
    {
        word |= BitMask(a);
        ++leaf->count;
    }
}

inline void AllocationAddressMap::SetBit(LowerTable* lower, Leaf* leaf, uintptr_t a)
{
    if (leaf->count == 0)
    {
        // The spare, emptied in this very slot: it rejoins the map where it is.
        m_SpareSlot = nullptr;
        ++lower->count;
        m_Overhead->Add(kLeafBytes);
    }
    SetLeafBit(leaf, a);
}

inline bool AllocationAddressMap::LeafHas(const LowerTable* lower, uintptr_t a)
{
    const Leaf* leaf = lower->leaves[LowerIndex(a)];
    return leaf != nullptr && (leaf->bits[WordIndex(a)] & BitMask(a)) != 0;
}

inline void AllocationAddressMap::LeafEmptied(LowerTable* lower, Leaf*& slot)
{
    --lower->count;
    m_Overhead->Subtract(kLeafBytes);
    // The leaf stays in its slot as the spare, so that a block coming back to the same 8 KiB finds it
    // there; an older spare goes back to the system.
    if (m_SpareSlot != nullptr)
        ReleaseSpare();
    m_SpareSlot = &slot;
}

inline bool AllocationAddressMap::ClearBit(LowerTable* lower, uintptr_t a)
{
    Leaf*& slot = lower->leaves[LowerIndex(a)];
    Leaf* leaf = slot;
    if (leaf == nullptr || (leaf->bits[WordIndex(a)] & BitMask(a)) == 0)
        return false;
    leaf->bits[WordIndex(a)] &= ~BitMask(a);
    if (--leaf->count == 0)
        LeafEmptied(lower, slot);
    return true;
}

inline bool AllocationAddressMap::Insert(const void* pointer)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(pointer);
    if (InCachedRange(a))
    {
        if (Leaf* leaf = m_CachedLower->leaves[LowerIndex(a)])
        {
            SetBit(m_CachedLower, leaf, a);
            return true;
        }
    }
    return InsertSlow(a);
}

inline bool AllocationAddressMap::Remove(const void* pointer)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(pointer);
    if (InCachedRange(a))
        return ClearBit(m_CachedLower, a);
    return RemoveSlow(a);
}

inline bool AllocationAddressMap::Contains(const void* pointer) const
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(pointer);
    if (InCachedRange(a))
        return LeafHas(m_CachedLower, a);
    return ContainsSlow(a);
}
