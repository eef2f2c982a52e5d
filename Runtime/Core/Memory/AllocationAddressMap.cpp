#include "Runtime/Core/Memory/AllocationAddressMap.h"

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <type_traits>

struct AllocationAddressMap::Leaf { uint32_t bits[16]; uint32_t count; uint32_t unused[17]; };
struct AllocationAddressMap::LowerTable { uint64_t count; Leaf* leaves[32]; };
struct AllocationAddressMap::MiddleTable { uint64_t count; LowerTable* lower[128]; };
struct AllocationAddressMap::RootTable { uint64_t count; MiddleTable* middle[128]; };


namespace
{
    const int kDirectoryBits = 16;          // address bits 32-47
    const uintptr_t kCoveredAddressLimit = uintptr_t(1) << 48;

    inline unsigned RootIndex(uintptr_t a) { return (a >> 25) & 127; }
    inline unsigned MiddleIndex(uintptr_t a) { return (a >> 18) & 127; }
    inline unsigned LowerIndex(uintptr_t a) { return (a >> 13) & 31; }
    inline unsigned WordIndex(uintptr_t a) { return (a >> 9) & 15; }
    inline uint32_t BitMask(uintptr_t a) { return 1u << ((a >> 4) & 31); }

    template<class T>
    T* NewTable(size_t bytes)
    {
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
    , m_SpareLeaf(nullptr)
    , m_Overhead(overhead)
{
    static_assert(sizeof(void*) == 8, "the map is laid out for 64-bit addresses");
    static_assert(sizeof(Leaf) == kLeafBytes && sizeof(LowerTable) == kLowerTableBytes, "table layout");
    static_assert(sizeof(MiddleTable) == kMiddleTableBytes && sizeof(RootTable) == kRootTableBytes, "table layout");
}

AllocationAddressMap::~AllocationAddressMap()
{
    LowLevelAllocator::Free(m_SpareLeaf);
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

void AllocationAddressMap::AddOverhead(uint64_t bytes)
{
    if (m_Overhead)
        m_Overhead->Add(bytes);
}

void AllocationAddressMap::RemoveOverhead(uint64_t bytes)
{
    if (m_Overhead)
        m_Overhead->Subtract(bytes);
}

bool AllocationAddressMap::Insert(const void* pointer)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(pointer);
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
        AddOverhead(bytes);
    }
    LowerTable* lower = FindLower(a);
    if (lower == nullptr)
    {
        RootTable* root = EnsureTable(m_Directory[a >> 32], nullptr, kRootTableBytes);
        MiddleTable* middle = root != nullptr ? EnsureTable(root->middle[RootIndex(a)], &root->count, kMiddleTableBytes) : nullptr;
        lower = middle != nullptr ? EnsureTable(middle->lower[MiddleIndex(a)], &middle->count, kLowerTableBytes) : nullptr;
    }
    Leaf* leaf = lower != nullptr ? EnsureTable(lower->leaves[LowerIndex(a)], &lower->count, kLeafBytes) : nullptr;
    if (leaf == nullptr)
        return false;
    uint32_t& word = leaf->bits[WordIndex(a)];
    if ((word & BitMask(a)) == 0)
    {
        word |= BitMask(a);
        ++leaf->count;
    }
    return true;
}

template<class Table>
Table* AllocationAddressMap::EnsureTable(Table*& slot, uint64_t* parentCount, size_t bytes)
{
    if (slot != nullptr)
        return slot;
    if constexpr (std::is_same_v<Table, Leaf>)
        slot = NewLeaf();
    else
        slot = NewTable<Table>(bytes);
    if (slot == nullptr)
        return nullptr;
    if (parentCount != nullptr)
        ++*parentCount;
    AddOverhead(bytes);
    return slot;
}

AllocationAddressMap::Leaf* AllocationAddressMap::NewLeaf()
{
    Leaf* leaf = m_SpareLeaf;
    if (leaf == nullptr)
        return NewTable<Leaf>(kLeafBytes);
    m_SpareLeaf = nullptr;
    return leaf; // emptied: every bit and the count are 0
}

AllocationAddressMap::LowerTable* AllocationAddressMap::FindLower(uintptr_t a) const
{
    if ((a >> 18) == m_CachedLowerKey)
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
        m_CachedLowerKey = a >> 18;
        m_CachedLower = lower;
    }
    return lower;
}

AllocationAddressMap::Leaf* AllocationAddressMap::FindLeaf(uintptr_t a) const
{
    const LowerTable* lower = FindLower(a);
    return lower != nullptr ? lower->leaves[LowerIndex(a)] : nullptr;
}

bool AllocationAddressMap::Contains(const void* pointer) const
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(pointer);
    const Leaf* leaf = FindLeaf(a);
    return leaf != nullptr && (leaf->bits[WordIndex(a)] & BitMask(a)) != 0;
}

bool AllocationAddressMap::Remove(const void* pointer)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(pointer);
    Leaf* leaf = FindLeaf(a);
    if (leaf == nullptr || (leaf->bits[WordIndex(a)] & BitMask(a)) == 0)
        return false;
    leaf->bits[WordIndex(a)] &= ~BitMask(a);
    if (--leaf->count != 0)
        return true;
    LowerTable* lower = FindLower(a);
    lower->leaves[LowerIndex(a)] = nullptr;
    --lower->count;
    RemoveOverhead(kLeafBytes);
    if (m_SpareLeaf == nullptr)
        m_SpareLeaf = leaf;
    else
        LowLevelAllocator::Free(leaf);
    return true;
}
