#pragma once

#include <cstddef>
#include <cstdint>

class AllocatorCounter;

// One bit for every 16 bytes of address space, set for the start of every live block, so that an
// allocator over the system heap can answer "is this my block?" in a fixed walk of five table levels
// whatever the number of blocks. The 47-bit user address space of x86-64 is covered: a directory
// indexed by address bits 32-47 (created on first use) leads to the 4 GiB windows, each a root table
// (bits 25-31), middle tables (bits 18-24), lower tables (bits 13-17) and leaves of 512 bits (bits 4-12).
// A leaf leaves the map (and the overhead) when its last bit clears; the most recently emptied one is
// kept aside for the next leaf the map needs, so that a block allocated and released over and over
// in an otherwise empty range does not cost a system allocation each time. The other tables stay
// until the map is destroyed. Not locked: the owning allocator serialises every call.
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
    struct Leaf;
    struct LowerTable;
    struct MiddleTable;
    struct RootTable;

    LowerTable* FindLower(uintptr_t address) const;
    Leaf* FindLeaf(uintptr_t address) const;
    void AddOverhead(uint64_t bytes);
    void RemoveOverhead(uint64_t bytes);

    Leaf* NewLeaf();
    // The table in slot, created (zeroed, and counted in its parent and the overhead) when missing.
    template<class Table> Table* EnsureTable(Table*& slot, uint64_t* parentCount, size_t bytes);

    RootTable** m_Directory;
    // The lower table found last and the address bits 18-47 it covers. Lower tables live as long as the
    // map, so the entry never goes stale; consecutive blocks mostly share a 256 KiB range, and the hit
    // spares three dependent table loads on every insertion, removal and test.
    mutable uintptr_t m_CachedLowerKey;
    mutable LowerTable* m_CachedLower;
    Leaf* m_SpareLeaf;
    AllocatorCounter* m_Overhead;
};
