#pragma once

#include <cstdint>
#include <map>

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
    std::map<SerializedReference, int> m_Forward;
    std::map<int, SerializedReference> m_Reverse;
    int m_HighestInstanceID = 0;
    int m_ActiveFirst = 0;
    int m_ActiveLast = 0;
    int m_ActiveFileIndex = -1;
};
