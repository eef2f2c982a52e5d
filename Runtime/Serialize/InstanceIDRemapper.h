#pragma once

#include "Runtime/Core/Memory/HashMapAllocator.h"

#include <sparsehash/dense_hash_map>

#include <cstdint>
#include <functional>

// The persistent name of an object inside the persistent manager: its file's index and its local ID
// (path ID) in that file.
struct SerializedReference
{
    int32_t fileIndex;
    int32_t localID;

    bool operator<(const SerializedReference& other) const
    {
        return fileIndex != other.fileIndex ? fileIndex < other.fileIndex : localID < other.localID;
    }
    bool operator==(const SerializedReference& other) const
    {
        return fileIndex == other.fileIndex && localID == other.localID;
    }
};

// The two-way map between file-backed instance IDs and (file index, local ID). IDs are even and
// positive, handed out upwards in steps of 2. The active range gives one file's objects the IDs
// first + 2 x local ID arithmetically, without entering them in the maps (a level file read on the
// loading thread).
//
// Guarded by the persistent manager's main lock.
class InstanceIDRemapper
{
public:
    InstanceIDRemapper();

    // Inside the active range: (range file, (ID - first) / 2). False with file index -1 when unknown.
    bool InstanceIDToSerializedReference(int instanceID, SerializedReference& reference) const;
    // File index -1 gives 0; otherwise the known ID, or a new one recorded in both maps.
    int SerializedReferenceToInstanceID(const SerializedReference& reference);
    void RemoveInstanceID(int instanceID);

    int GetHighestInstanceID() const { return m_HighestInstanceID; }
    void SetHighestInstanceID(int instanceID) { m_HighestInstanceID = instanceID; }

    void SetActiveRange(int first, int last, int fileIndex);
    void ClearActiveRange() { SetActiveRange(0, 0, -1); }
    bool IsInActiveRange(int instanceID) const;

private:
    // Fibonacci hashing: the keys are small dense integers, and the maps index their buckets by the
    // low bits of the hash.
    struct Hash
    {
        static size_t Mix(uint64_t key)
        {
            const uint64_t product = key * 0x9E3779B97F4A7C15ull;
            return static_cast<size_t>(product ^ (product >> 32));
        }
        size_t operator()(int32_t instanceID) const { return Mix(static_cast<uint32_t>(instanceID)); }
        size_t operator()(const SerializedReference& reference) const
        {
            return Mix(uint64_t(uint32_t(reference.fileIndex)) << 32 | uint32_t(reference.localID));
        }
    };

    // Open addressing: a file's worth of IDs is entered one object at a time while it loads, and a
    // node-based map would allocate twice for each.
    template<class Key, class Value>
    using Map = google::dense_hash_map<Key, Value, Hash, std::equal_to<Key>,
                                       HashMapAllocator<std::pair<const Key, Value>, kMemSerialization>>;

    Map<SerializedReference, int> m_Forward;
    Map<int, SerializedReference> m_Reverse;
    int m_HighestInstanceID = 0;
    int m_ActiveFirst = 0;
    int m_ActiveLast = 0;
    int m_ActiveFileIndex = -1;
};
