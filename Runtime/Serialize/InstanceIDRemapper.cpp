/*
 * Translates between instance IDs and pairs of file index and local ID. Both lookups try the
 * active range by arithmetic first and turn to the maps only for IDs or files outside it.
 * SerializedReferenceToInstanceID enters a new pair in both maps, and RemoveInstanceID erases it
 * from both, so each map stays the mirror of the other.
 */
#include "Runtime/Serialize/InstanceIDRemapper.h"

#include <climits>
#include <utility>

namespace
{
// The hash maps' reserved keys. No instance ID can be one of them (IDs are handed out upwards in
// steps of 2 from a counter that starts far above), and no file index is INT_MIN.
const int32_t kEmptyInstanceID = INT32_MIN;
const int32_t kDeletedInstanceID = INT32_MIN + 1;
const SerializedReference kEmptyReference = {INT32_MIN, 0};
const SerializedReference kDeletedReference = {INT32_MIN, 1};

bool IsReservedInstanceID(int instanceID)
{
    return instanceID == kEmptyInstanceID || instanceID == kDeletedInstanceID;
}
}

InstanceIDRemapper::InstanceIDRemapper()
{
    // dense_hash_map needs its empty key before the first insert and its deleted key before the
    // first erase.
    m_Forward.set_empty_key(kEmptyReference);
    m_Forward.set_deleted_key(kDeletedReference);
    m_Reverse.set_empty_key(kEmptyInstanceID);
    m_Reverse.set_deleted_key(kDeletedInstanceID);
}

bool InstanceIDRemapper::InstanceIDToSerializedReference(int instanceID, SerializedReference& reference) const
{
    if (IsInActiveRange(instanceID))
    {
        // With first = 1000, ID 1006 gives local ID 3.
        reference = {m_ActiveFileIndex, (instanceID - m_ActiveFirst) / 2};
        return true;
    }
    // dense_hash_map must not be searched for its own reserved keys, so these count as unknown.
    auto found = IsReservedInstanceID(instanceID) ? m_Reverse.end() : m_Reverse.find(instanceID);
    if (found == m_Reverse.end())
    {
        reference = {-1, 0};
        return false;
    }
    reference = found->second;
    return true;
}

int InstanceIDRemapper::SerializedReferenceToInstanceID(const SerializedReference& reference)
{
    // Has to come before the range test: without an active range m_ActiveFileIndex is -1 too and
    // would match. The reserved file index must not reach the insert.
    if (reference.fileIndex == -1 || reference.fileIndex == kEmptyReference.fileIndex)
        return 0;
    if (reference.fileIndex == m_ActiveFileIndex)
        return m_ActiveFirst + 2 * reference.localID;
    // One insert both searches and adds. If the pair is known, its old ID stays and the counter
    // does not move; if it is new and the highest ID is 100, it gets 102.
    const auto [entry, added] = m_Forward.insert(std::make_pair(reference, m_HighestInstanceID + 2));
    if (!added)
        return entry->second;
    m_HighestInstanceID += 2;
    m_Reverse.insert(std::make_pair(m_HighestInstanceID, reference));
    return m_HighestInstanceID;
}

void InstanceIDRemapper::RemoveInstanceID(int instanceID)
{
    if (IsReservedInstanceID(instanceID))
        return;
    auto found = m_Reverse.find(instanceID);
    if (found == m_Reverse.end())
        return;
    // The forward entry goes first, because its key is read from the reverse entry.
    m_Forward.erase(found->second);
    m_Reverse.erase(found);
}

void InstanceIDRemapper::SetActiveRange(int first, int last, int fileIndex)
{
    m_ActiveFirst = first;
    m_ActiveLast = last;
    m_ActiveFileIndex = fileIndex;
}

bool InstanceIDRemapper::IsInActiveRange(int instanceID) const
{
    // Both ends are inclusive. The file index test keeps a cleared range, 0 to 0, from claiming ID
    // 0.
    return m_ActiveFileIndex != -1 && instanceID >= m_ActiveFirst && instanceID <= m_ActiveLast;
}
