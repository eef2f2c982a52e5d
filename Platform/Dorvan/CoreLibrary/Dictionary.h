/*
 * Keeps pairs in parallel arrays indexed by entry, with the hash chains threaded through them as
 * 1-based links. Find walks the chain of one bucket and serves the lookups; Insert calls it first,
 * then takes a freed entry or the next unused one, growing the arrays when neither is left. Remove
 * unlinks an entry and puts it on a free list that shares the link array with the chains. The
 * arrays are made by the first insertion, so a null m_Buckets means an empty dictionary.
 */
#pragma once

// System.Collections.Generic.Dictionary<K, V>: chained hashing over managed arrays, so that the
// collector and the reachability scan see keys and values through registered fields.

#include "Platform/Dorvan/CoreLibrary/Equality.h"

namespace dorvan
{
// Stands for the generic type itself; DescribeClass names it as the definition that each
// instantiation belongs to.
class DictionaryDefinition : public Object
{
    DORVAN_CLASS(DictionaryDefinition)
};

template<class K, class V>
class Dictionary : public Object
{
public:
    static Class* StaticClass();
    static void DescribeClass(ClassBuilder<Dictionary>& c);

    Array<int32_t>* m_Buckets;  // 1-based index of the first entry of each bucket, 0 for none
    Array<int32_t>* m_Next;     // 1-based index of the next entry in the chain, 0 at the end
    Array<int32_t>* m_Hashes;   // -1 marks a free entry
    Array<K>* m_Keys;
    Array<V>* m_Values;
    int32_t m_Used;  // entries taken from the arrays so far, free ones included
    // Pairs present, which equals m_Used less the length of the free list.
    int32_t m_Count;
    int32_t m_FreeList;  // 1-based, 0 for none
    // Goes up on insertion, replacement, removal and Clear, but not when Remove finds no key.
    int32_t m_Version;

    static Dictionary* New() { return dorvan::New<Dictionary>(); }

    int32_t Count() const { return m_Count; }

    // Adds the pair; an existing key raises ArgumentException.
    void Add(K key, V value) { Insert(key, value, false); }
    // Adds or replaces.
    void Set(K key, V value) { Insert(key, value, true); }

    // The value of the key; a missing key raises KeyNotFoundException.
    V Get(K key)
    {
        int32_t entry = Find(key);
        if (entry < 0)
            Raise<KeyNotFoundException>("The given key was not present in the dictionary.");
        return m_Values->Data()[entry];
    }

    bool TryGetValue(K key, V& value)
    {
        int32_t entry = Find(key);
        // A missing key overwrites the caller's variable with V().
        value = entry < 0 ? V() : m_Values->Data()[entry];
        return entry >= 0;
    }

    bool ContainsKey(K key) { return Find(key) >= 0; }

    bool Remove(K key)
    {
        // Checked before the empty test, so a null key raises even when there is nothing to
        // remove.
        RequireKey(key);
        if (!m_Buckets)
            return false;
        int32_t hash = HashOf(key);
        int32_t* bucket = &m_Buckets->Data()[hash % m_Buckets->Length()];
        // link points at the slot holding the index, either the bucket or the previous entry's
        // next, so unlinking the first entry of a chain takes the same write as any other.
        for (int32_t* link = bucket; *link; link = &m_Next->Data()[*link - 1])
        {
            int32_t entry = *link - 1;
            if (m_Hashes->Data()[entry] == hash && DefaultEquals(m_Keys->Data()[entry], key))
            {
                *link = m_Next->Data()[entry];
                // HashOf cannot give -1, so ForEach can tell a free entry by its hash alone.
                m_Hashes->Data()[entry] = -1;
                // Resetting key and value keeps a free entry from holding on to objects.
                m_Keys->Data()[entry] = K();
                m_Values->Data()[entry] = V();
                // The slot now links free entries, so its old value must already have been copied
                // into the chain. Freeing entry 2 with an empty free list writes 0 here and sets
                // m_FreeList to 3.
                m_Next->Data()[entry] = m_FreeList;
                m_FreeList = entry + 1;
                --m_Count;
                ++m_Version;
                return true;
            }
        }
        return false;
    }

    void Clear()
    {
        // The capacity is given up too: the next insertion starts again with four entries.
        m_Buckets = nullptr;
        m_Next = m_Hashes = nullptr;
        m_Keys = nullptr;
        m_Values = nullptr;
        m_Used = m_Count = m_FreeList = 0;
        ++m_Version;
    }

    // Calls body(key, value) for every pair, in no particular order.
    template<class Body>
    void ForEach(Body body)
    {
        // Runs to m_Used, not m_Count, because live entries can lie behind free ones.
        for (int32_t i = 0; i < m_Used; ++i)
            if (m_Hashes->Data()[i] >= 0)
                body(m_Keys->Data()[i], m_Values->Data()[i]);
    }

    void Ctor() {}

private:
    static void RequireKey(const K& key)
    {
        if constexpr (std::is_pointer_v<K>)
            if (!key)
                RaiseArgumentNull("key");
    }

    // Dropping the sign bit keeps the remainder in the bucket lookup from being negative and
    // reserves -1 for free entries. A hash of -1 becomes 0x7FFFFFFF.
    static int32_t HashOf(const K& key) { return DefaultHash(key) & 0x7FFFFFFF; }

    // Returns the 0-based entry, or -1 when the key is absent. Stored hashes are compared first,
    // so keys are compared only when the hashes agree.
    int32_t Find(const K& key)
    {
        RequireKey(key);
        if (!m_Buckets)
            return -1;
        int32_t hash = HashOf(key);
        for (int32_t link = m_Buckets->Data()[hash % m_Buckets->Length()]; link; link = m_Next->Data()[link - 1])
            if (m_Hashes->Data()[link - 1] == hash && DefaultEquals(m_Keys->Data()[link - 1], key))
                return link - 1;
        return -1;
    }

    void Insert(const K& key, const V& value, bool replace)
    {
        int32_t existing = Find(key);
        if (existing >= 0)
        {
            if (!replace)
                Raise<ArgumentException>("An item with the same key has already been added.");
            m_Values->Data()[existing] = value;
            ++m_Version;
            return;
        }
        int32_t entry;
        // Freed entries are used up before the arrays grow, which is why Resize can copy every
        // entry as a live one.
        if (m_FreeList)
        {
            entry = m_FreeList - 1;
            m_FreeList = m_Next->Data()[entry];
        }
        else
        {
            if (!m_Keys || m_Used == static_cast<int32_t>(m_Keys->Length()))
                Resize(m_Keys ? static_cast<int32_t>(m_Keys->Length()) * 2 : 4);
            entry = m_Used++;
        }
        int32_t hash = HashOf(key);
        // Must follow Resize, which replaces the bucket array and changes its length.
        int32_t& bucket = m_Buckets->Data()[hash % m_Buckets->Length()];
        m_Hashes->Data()[entry] = hash;
        m_Keys->Data()[entry] = key;
        m_Values->Data()[entry] = value;
        // The new entry goes to the head of its chain, so the old head is saved here before the
        // bucket is overwritten.
        m_Next->Data()[entry] = bucket;
        bucket = entry + 1;
        ++m_Count;
        ++m_Version;
    }

    // Grows the entry arrays and rebuilds the chains; there are no free entries when this runs.
    void Resize(int32_t capacity)
    {
        Array<int32_t>* hashes = NewArrayOf<int32_t>(capacity);
        Array<K>* keys = NewArrayOf<K>(capacity);
        Array<V>* values = NewArrayOf<V>(capacity);
        Array<int32_t>* next = NewArrayOf<int32_t>(capacity);
        // Chains are built on the zeros of a new array, where 0 means an empty bucket.
        Array<int32_t>* buckets = NewArrayOf<int32_t>(capacity);
        for (int32_t i = 0; i < m_Used; ++i)
        {
            hashes->Data()[i] = m_Hashes->Data()[i];
            keys->Data()[i] = m_Keys->Data()[i];
            values->Data()[i] = m_Values->Data()[i];
            // The bucket depends on the capacity, so old links cannot be copied: hash 6 is in
            // bucket 2 of 4 but in bucket 6 of 8.
            int32_t& bucket = buckets->Data()[hashes->Data()[i] % capacity];
            next->Data()[i] = bucket;
            bucket = i + 1;
        }
        // The fields change only after all allocations and copies, so an exception from an
        // allocation leaves the dictionary as it was.
        m_Hashes = hashes;
        m_Keys = keys;
        m_Values = values;
        m_Next = next;
        m_Buckets = buckets;
    }
};

template<class K, class V>
Class* Dictionary<K, V>::StaticClass()
{
    // One per pair of K and V, since each instantiation has its own static.
    static Class klass;
    return detail::Describe<Dictionary<K, V>, Object, detail::kReferenceClass>(&klass, "System.Collections.Generic",
                                                                               "Dictionary`2", kCoreLibraryName);
}

template<class K, class V>
void Dictionary<K, V>::DescribeClass(ClassBuilder<Dictionary>& c)
{
    c.GenericInstance(DictionaryDefinition::StaticClass(), {ClassOfValue<K>(), ClassOfValue<V>()});
    c.Field("_buckets", &Dictionary::m_Buckets, kFieldPrivate);
    c.Field("_next", &Dictionary::m_Next, kFieldPrivate);
    c.Field("_hashes", &Dictionary::m_Hashes, kFieldPrivate);
    c.Field("_keys", &Dictionary::m_Keys, kFieldPrivate);
    c.Field("_values", &Dictionary::m_Values, kFieldPrivate);
    c.Field("_used", &Dictionary::m_Used, kFieldPrivate);
    c.Field("_count", &Dictionary::m_Count, kFieldPrivate);
    c.Field("_freeList", &Dictionary::m_FreeList, kFieldPrivate);
    c.Field("_version", &Dictionary::m_Version, kFieldPrivate);
    c.template Constructor<&Dictionary::Ctor>();
    c.template Method<&Dictionary::Count>("get_Count");
    c.template Method<&Dictionary::ContainsKey>("ContainsKey");
    c.template Method<&Dictionary::Remove>("Remove");
    c.template Method<&Dictionary::Clear>("Clear");
}
}  // namespace dorvan
