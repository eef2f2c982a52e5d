#pragma once

// Resolution of the game server's host before connecting: the native resolver answers the first
// address's numeric text and family ("<address>&&ipv4" or "<address>&&ipv6"), so that on networks
// with IPv6 only the client connects through the address the network synthesises.

#include "Platform/Dorvan/Runtime.h"

namespace GameNet
{
class HostResolver : public dorvan::Object
{
    DORVAN_CLASS(HostResolver)
public:
    // The native resolver, reached through this internal call: char*(const char* host, const char*
    // port), a malloc'ed UTF-8 answer or null.
    static constexpr const char* kResolverCall = "GameNet.HostResolver::GetHostAddressAndFamily";

    // The resolver's answer, or null when it has none.
    static dorvan::String* GetHostAddressAndFamily(dorvan::String* host, dorvan::String* port);

    // The same answer, forwarded.
    static dorvan::String* GetAddressAndFamily(dorvan::String* host, dorvan::String* port);
};
}  // namespace GameNet
