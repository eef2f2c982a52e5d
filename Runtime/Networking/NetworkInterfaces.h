#pragma once

// The device's own IPv4 addresses and the default service hosts resolved on first use.

#include "Platform/Net/NetAddress.h"

// The interface address list: 10 slots of 16 bytes, each a zero-terminated dotted IPv4 text.
constexpr int kInterfaceAddressSlots = 10;
constexpr int kInterfaceAddressSlotBytes = 16;

// Fills the 160-byte block with the addresses of the interfaces that are up, 127.0.0.1 left out; returns
// how many it holds (0-10).
int GetIPAddresses(char* slots);

// Fills an address whose IPv4 is 0 from the default host name; false (the message reported) when the name
// does not resolve. The alternative host is not used.
bool ResolveServiceAddress(net::Address& address, const char* defaultHost, const char* alternativeHost,
                           const char* errorMessage);

// A failed system call through the C library's perror: the text, then the system's reason.
void ReportSystemCallFailed(const char* what);
