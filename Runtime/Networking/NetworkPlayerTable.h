#pragma once

// The connected players of the network manager and the player slots they hold. On a client the only record
// is the server's.

#include "Platform/Net/NetAddress.h"

#include <cstdint>
#include <string>
#include <vector>

// One connected peer.
struct NetworkPlayerRecord
{
    int playerID = -1;
    int slotIndex = 0;          // bit reserved in the player-slot vector; views keep per-player bits under it
    net::Address address;
    uint32_t receiveGroupMask = ~0u;
    uint32_t sendGroupMask = ~0u;
    bool disconnected = false;
    bool relayed = false;
    std::string identifier;     // the kit's peer identifier as text
};

class NetworkPlayerTable
{
public:
    const std::vector<NetworkPlayerRecord>& GetRecords() const { return m_Players; }
    int GetCount() const { return static_cast<int>(m_Players.size()); }
    bool IsEmpty() const { return m_Players.empty(); }

    // The first record at the address, or null.
    NetworkPlayerRecord* FindByAddress(const net::Address& address);
    const NetworkPlayerRecord* FindByAddress(const net::Address& address) const;
    // The player ID at the address, -1 when none.
    int GetPlayerIDForAddress(const net::Address& address) const;
    // The address of the player, unassigned when none.
    net::Address GetAddressForPlayer(int playerID) const;

    // The server numbers its players 1, 2, 3 ... and reuses no number until the table is reset.
    int NextPlayerID() { return ++m_LastPlayerID; }
    void Add(const NetworkPlayerRecord& player) { m_Players.push_back(player); }
    // Takes the first record of the player out and frees its slot.
    void Remove(int playerID);
    // Forgets the records; the slots and the player numbering stay.
    void ClearRecords() { m_Players.clear(); }
    // Forgets the records, the slots and the player numbering.
    void Reset();

    // Reserves the lowest free slot, or a new one at the end; reused tells which (the views then forget what
    // they sent the slot's last player).
    int ReserveSlot(bool& reused);
    // The number of slots handed out so far (the width of the views' per-player bit arrays).
    int GetSlotCount() const { return static_cast<int>(m_Slots.size()); }

private:
    std::vector<NetworkPlayerRecord> m_Players;
    std::vector<bool> m_Slots;
    int m_LastPlayerID = 0;
};
