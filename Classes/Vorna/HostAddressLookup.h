#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

struct addrinfo;

// Resolves a server name and answers "<numeric address>&&ipv4" or "<numeric address>&&ipv6" for its
// first address, in a malloc'ed text the caller frees; null when the name is null or does not
// resolve (the reason is printed). The port is not used.
extern "C" char* GetHostAddressAndFamily(const char* host, const char* port);

// The resolver behind GetHostAddressAndFamily; getaddrinfo unless tests install another.
using HostAddressResolver = int(const char* node, const char* service, const addrinfo* hints, addrinfo** result);
extern InstallSlot<HostAddressResolver> gHostAddressResolver;
