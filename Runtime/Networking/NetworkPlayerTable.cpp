/*
 * Finds players by linear search, by address or by ID, and hands out the slot indices under which
 * views keep per-player bits. Removing a player erases the record but only marks its slot free, so
 * the other players' slot indices stay valid.
 */
#include "Runtime/Networking/NetworkPlayerTable.h"

NetworkPlayerRecord* NetworkPlayerTable::FindByAddress(const net::Address& address)
{
    for (NetworkPlayerRecord& player : m_Players)
        if (player.address == address)
            return &player;
    return nullptr;
}

const NetworkPlayerRecord* NetworkPlayerTable::FindByAddress(const net::Address& address) const
{
    // The non-const search modifies nothing, so the cast leaves the table as it was.
    return const_cast<NetworkPlayerTable*>(this)->FindByAddress(address);
}

int NetworkPlayerTable::GetPlayerIDForAddress(const net::Address& address) const
{
    const NetworkPlayerRecord* player = FindByAddress(address);
    return player != nullptr ? player->playerID : -1;
}

net::Address NetworkPlayerTable::GetAddressForPlayer(int playerID) const
{
    for (const NetworkPlayerRecord& player : m_Players)
        if (player.playerID == playerID)
            return player.address;
    return net::Address::Unassigned();
}

void NetworkPlayerTable::Remove(int playerID)
{
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        if (m_Players[i].playerID != playerID)
            continue;
        size_t slot = static_cast<size_t>(m_Players[i].slotIndex);
        if (slot < m_Slots.size())
            m_Slots[slot] = false;
        // Later records move down by one, so pointers from FindByAddress to this or a later record
        // no longer match their player.
        m_Players.erase(m_Players.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void NetworkPlayerTable::Reset()
{
    m_Players.clear();
    m_Slots.clear();
    m_LastPlayerID = 0;
}

int NetworkPlayerTable::ReserveSlot(bool& reused)
{
    // With slots taken, free, taken, the answer is 1 and reused is true; with all three taken,
    // slot 3 is appended and reused is false.
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        if (m_Slots[i])
            continue;
        m_Slots[i] = true;
        reused = true;
        return static_cast<int>(i);
    }
    m_Slots.push_back(true);
    reused = false;
    return static_cast<int>(m_Slots.size() - 1);
}
