#pragma once

// NAT punch-through as the network manager uses it: the facilitator (and the one a master-server redirect
// moved away from), the punch-through client, the server to reach through it, and a client's wait for the
// first of the server's internal addresses to answer its pings.

#include "Platform/Net/NetAddress.h"
#include "Platform/Net/NetPunchThrough.h"

#include <cstdint>

struct NetworkNatSettings
{
    static constexpr uint16_t kDefaultFacilitatorPort = 50005;

    bool inUse = false;
    net::Address facilitatorAddress = net::Address::FromIPv4(0, kDefaultFacilitatorPort);
    net::Address previousFacilitatorAddress = net::Address::Unassigned();
    net::NatPunchthroughClient client;
    uint64_t target = 0;
    bool waitingForPong = false;
    double pongWaitStart = 0.0;        // real seconds since start-up
};
