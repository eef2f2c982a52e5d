/*
 * Slow paths of the address bitmap: building the table path on insertion, looking it up without
 * creating anything, recycling the spare leaf and freeing the whole tree. Insertion, removal and
 * lookup all go through FindLower, which also refreshes the cached range that the inline fast
 * paths test. Tables are linked into their parent slot as soon as they are obtained, so the
 * destructor can reach them by walking down from the directory.
 */
#include "Runtime/Core/Memory/AllocationAddressMap.h"

#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <type_traits>

// count is the number of filled slots; it only grows here, since middle and lower tables are not
// released before the destructor.
struct AllocationAddressMap::MiddleTable { uint64_t count; LowerTable* lower[128]; };
struct AllocationAddressMap::RootTable { uint64_t count; MiddleTable* middle[128]; };


namespace
{
    const int kDirectoryBits = 16;          // address bits 32-47
    const uintptr_t kCoveredAddressLimit = uintptr_t(1) << 48;

    inline unsigned RootIndex(uintptr_t a) { return (a >> 25) & 127; }
    inline unsigned MiddleIndex(uintptr_t a) { return (a >> 18) & 127; }

    template<class T>
    T* NewTable(size_t bytes)
    {
        // Zeroed memory is already a valid empty table: null slots, clear bits, count 0. The table
        // sizes are multiples of 8, so the division loses nothing.
        return static_cast<T*>(LowLevelAllocator::Calloc(bytes / 8, 8));
    }

    void ReportUncoveredAddress()
    {
        ReportError("Using memoryadresses from more that 16GB of memory", __LINE__);
    }
}

AllocationAddressMap::AllocationAddressMap(AllocatorCounter* overhead)
    : m_Directory(nullptr)
    , m_CachedLowerKey(~uintptr_t(0)) // no covered address has all of bits 18-63 set
    , m_CachedLower(nullptr)
    , m_SpareSlot(nullptr)
    , m_Overhead(overhead != nullptr ? overhead : &m_UncountedOverhead)
{
    static_assert(sizeof(void*) == 8, "the map is laid out for 64-bit addresses");
    // These constants are used both as allocation sizes and as overhead amounts, so they must
    // match the structs exactly.
    static_assert(sizeof(Leaf) == kLeafBytes && sizeof(LowerTable) == kLowerTableBytes, "table layout");
    static_assert(sizeof(MiddleTable) == kMiddleTableBytes && sizeof(RootTable) == kRootTableBytes, "table layout");
}

AllocationAddressMap::~AllocationAddressMap()
{
    if (m_Directory == nullptr)
        return;
    for (size_t d = 0; d < (size_t(1) << kDirectoryBits); ++d)
    {
        RootTable* root = m_Directory[d];
        if (root == nullptr)
            continue;
        for (MiddleTable* middle : root->middle)
        {
            if (middle == nullptr)
                continue;
            for (LowerTable* lower : middle->lower)
            {
                if (lower == nullptr)
                    continue;
                // The spare leaf is still linked in its slot, so this loop frees it too and it
                // needs no separate release.
                for (Leaf* leaf : lower->leaves)
                    LowLevelAllocator::Free(leaf);
                LowLevelAllocator::Free(lower);
            }
            LowLevelAllocator::Free(middle);
        }
        LowLevelAllocator::Free(root);
    }
    LowLevelAllocator::Free(m_Directory);
}

// On failure no bit is set, but tables already created stay linked and counted, and a later
// insertion uses them.
bool AllocationAddressMap::InsertSlow(uintptr_t a)
{
    // Must precede the directory lookup: a larger address would give an index past the 65536
    // entries.
    if (a >= kCoveredAddressLimit)
    {
        ReportUncoveredAddress();
        return false;
    }
    if (m_Directory == nullptr)
    {
        const size_t bytes = sizeof(RootTable*) << kDirectoryBits;
        m_Directory = NewTable<RootTable*>(bytes);
        if (m_Directory == nullptr)
            return false;
        m_Overhead->Add(bytes);
    }
    LowerTable* lower = FindLower(a);
    if (lower == nullptr)
    {
        // The directory keeps no count, hence the null parent. A failure at one level passes null
        // down to the check below.
        RootTable* root = EnsureTable(m_Directory[a >> 32], nullptr, kRootTableBytes);
        MiddleTable* middle = root != nullptr ? EnsureTable(root->middle[RootIndex(a)], &root->count, kMiddleTableBytes) : nullptr;
        lower = middle != nullptr ? EnsureTable(middle->lower[MiddleIndex(a)], &middle->count, kLowerTableBytes) : nullptr;
        if (lower == nullptr)
            return false;
    }
    if (Leaf* leaf = lower->leaves[LowerIndex(a)])
    {
        // This leaf may be the spare, with count 0; SetBit then counts it again, which SetLeafBit
        // alone would not.
        SetBit(lower, leaf, a);
        return true;
    }
    // A new leaf, or the spare moved here from another slot; counted by EnsureTable.
    Leaf* leaf = EnsureTable(lower->leaves[LowerIndex(a)], &lower->count, kLeafBytes);
    if (leaf == nullptr)
        return false;
    // EnsureTable has already counted this leaf, so going through SetBit would count it twice.
    SetLeafBit(leaf, a);
    return true;
}

template<class Table>
Table* AllocationAddressMap::EnsureTable(Table*& slot, uint64_t* parentCount, size_t bytes)
{
    if (slot != nullptr)
        return slot;
    // Only leaves are recycled. A spare in this same slot never gets here, because the slot would
    // not be null.
    if constexpr (std::is_same_v<Table, Leaf>)
        slot = NewLeaf();
    else
        slot = NewTable<Table>(bytes);
    // Neither the parent count nor the overhead has changed yet, so a failed allocation leaves
    // both right.
    if (slot == nullptr)
        return nullptr;
    if (parentCount != nullptr)
        ++*parentCount;
    m_Overhead->Add(bytes);
    return slot;
}

AllocationAddressMap::Leaf* AllocationAddressMap::NewLeaf()
{
    if (m_SpareSlot == nullptr)
        return NewTable<Leaf>(kLeafBytes);
    // Emptied: every bit and the count are 0. Its old slot (already uncounted) lets go of it.
    Leaf* leaf = *m_SpareSlot;
    *m_SpareSlot = nullptr;
    m_SpareSlot = nullptr;
    return leaf;
}

void AllocationAddressMap::ReleaseSpare()
{
    // Needs an existing spare. The overhead was already reduced when the leaf emptied, so only the
    // memory and the slot remain to be dealt with.
    LowLevelAllocator::Free(*m_SpareSlot);
    *m_SpareSlot = nullptr;
    m_SpareSlot = nullptr;
}

AllocationAddressMap::LowerTable* AllocationAddressMap::FindLower(uintptr_t a) const
{
    if (InCachedRange(a))
        return m_CachedLower;
    if (m_Directory == nullptr || a >= kCoveredAddressLimit)
        return nullptr;
    const RootTable* root = m_Directory[a >> 32];
    if (root == nullptr)
        return nullptr;
    const MiddleTable* middle = root->middle[RootIndex(a)];
    if (middle == nullptr)
        return nullptr;
    LowerTable* lower = middle->lower[MiddleIndex(a)];
    if (lower != nullptr)
    {
        // Only a table that was found is cached, because the inline callers dereference
        // m_CachedLower without a null test. Addresses 0x40000 to 0x7FFFF, for example, share key
        // 1.
        m_CachedLowerKey = a >> 18;
        m_CachedLower = lower;
    }
    return lower;
}

bool AllocationAddressMap::ContainsSlow(uintptr_t a) const
{
    const LowerTable* lower = FindLower(a);
    return lower != nullptr && LeafHas(lower, a);
}

bool AllocationAddressMap::RemoveSlow(uintptr_t a)
{
    // An address beyond the covered range simply yields false here, without the error report that
    // insertion makes.
    LowerTable* lower = FindLower(a);
    return lower != nullptr && ClearBit(lower, a);
}
