/*
 * Keeps buffered calls in arrival order: new ones go to the end, and erasing in place leaves the
 * others in sequence.
 */
#include "Runtime/Networking/RemoteCallBuffer.h"

void RemoteCallBuffer::Add(const std::string& name, int playerID, const NetworkViewID& view, int group,
                           const net::BitStream& parameters)
{
    BufferedRemoteCall entry;
    entry.name = name;
    entry.view = view;
    entry.playerID = playerID;
    entry.group = group;
    if (parameters.NumberOfBits() != 0)
        entry.parameters.WriteBits(parameters.Data(), parameters.NumberOfBits(), false);
    m_Entries.push_back(std::move(entry));
}

int RemoteCallBuffer::Remove(int playerID, const NetworkViewID& view, uint32_t groupMask,
                             const std::function<void(const BufferedRemoteCall&)>& removed)
{
    int count = 0;
    for (auto entry = m_Entries.begin(); entry != m_Entries.end();)
    {
        // The range test guards the shift, which is undefined from 32 up. Mask 5 takes group 2 (5
        // >> 2 is 1) but not group 1 (5 >> 1 is 2).
        bool groupMatches = entry->group >= 0 && entry->group < 32 && ((groupMask >> entry->group) & 1u);
        if (groupMatches && (view.IsUnassigned() || entry->view == view) && (playerID == -1 || entry->playerID == playerID))
        {
            // The callback must not change this buffer, as entry still points into it.
            removed(*entry);
            entry = m_Entries.erase(entry);
            ++count;
        }
        else
            ++entry;
    }
    return count;
}
