#pragma once

// The relay proxy as the network manager uses it: a server reached through it takes a relay port from it
// and hears its relayed clients through it; a client connecting through it names the real server.

#include "Platform/Net/NetAddress.h"

#include <cstdint>
#include <string>

struct NetworkProxySettings
{
    static constexpr uint16_t kDefaultPort = 10746;
    // The default proxy host: a setting that resolves to nothing until it is given a value.
    static constexpr const char* kDefaultHost = "";

    net::Address address = net::Address::FromIPv4(0, kDefaultPort);
    bool inUse = false;
    std::string password;               // what the proxy asks of a client connecting through it
    net::Address proxiedServerAddress;  // a client's real server, behind the proxy
    uint16_t relayPort = 0;             // the port the proxy granted a server
};
