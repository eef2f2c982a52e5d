#include "Runtime/Serialize/InstanceIDRemapper.h"

bool InstanceIDRemapper::InstanceIDToSerializedReference(int instanceID, SerializedReference& reference) const
{
    if (IsInActiveRange(instanceID))
    {
        reference = {m_ActiveFileIndex, (instanceID - m_ActiveFirst) / 2};
        return true;
    }
    auto found = m_Reverse.find(instanceID);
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
    if (reference.fileIndex == -1)
        return 0;
    if (reference.fileIndex == m_ActiveFileIndex)
        return m_ActiveFirst + 2 * reference.localID;
    auto found = m_Forward.find(reference);
    if (found != m_Forward.end())
        return found->second;
    m_HighestInstanceID += 2;
    m_Forward.emplace(reference, m_HighestInstanceID);
    m_Reverse.emplace(m_HighestInstanceID, reference);
    return m_HighestInstanceID;
}

void InstanceIDRemapper::RemoveInstanceID(int instanceID)
{
    auto found = m_Reverse.find(instanceID);
    if (found == m_Reverse.end())
        return;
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
    return m_ActiveFileIndex != -1 && instanceID >= m_ActiveFirst && instanceID <= m_ActiveLast;
}
