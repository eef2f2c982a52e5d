#pragma once

// The remote calls a server keeps for the players who join later, in the order they arrived.

#include "Platform/Net/NetBitStream.h"
#include "Runtime/Networking/NetworkViewID.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One kept remote call.
struct BufferedRemoteCall
{
    std::string name;
    NetworkViewID view;         // all zero: no view
    int playerID = -1;
    int group = 0;
    net::BitStream parameters;
};

class RemoteCallBuffer
{
public:
    const std::vector<BufferedRemoteCall>& GetEntries() const { return m_Entries; }
    // Keeps a copy of the call's parameter bits.
    void Add(const std::string& name, int playerID, const NetworkViewID& view, int group,
             const net::BitStream& parameters);
    // Takes out the entries whose group is in the mask, of the view (any view when it is all zero) and of the
    // player (any player for -1), telling removed of each before it goes; how many went.
    int Remove(int playerID, const NetworkViewID& view, uint32_t groupMask,
               const std::function<void(const BufferedRemoteCall&)>& removed);
    void Clear() { m_Entries.clear(); }

private:
    std::vector<BufferedRemoteCall> m_Entries;
};
