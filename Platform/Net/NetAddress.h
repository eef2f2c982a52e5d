#pragma once

// A peer's network address: an IPv4 address (the first octet in the most significant byte), a port and the
// kit's index of the connection it arrived on. Equality compares address and port only.

#include <cstdint>
#include <optional>
#include <string>

namespace net
{
struct Address
{
    uint32_t ip = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;
    uint16_t index = 0xFFFF;

    static Address Unassigned() { return Address(); }
    static Address FromIPv4(uint32_t ip, uint16_t port) { return Address{ip, port, 0xFFFF}; }

    bool IsUnassigned() const { return ip == 0xFFFFFFFFu && port == 0xFFFF; }
    bool operator==(const Address& other) const { return ip == other.ip && port == other.port; }
    bool operator!=(const Address& other) const { return !(*this == other); }

    // "a.b.c.d" or, with the port, "a.b.c.d:port".
    std::string ToString(bool withPort = true) const;
};

// Parses dotted IPv4 with an optional ":port"; the port is kept as given when the text has none.
std::optional<Address> ParseAddress(const std::string& text, uint16_t defaultPort = 0);

// Resolves a host name (or IPv4 text) to the dotted text of its first IPv4 address; none when it resolves to
// nothing.
std::optional<std::string> DomainNameToIP(const std::string& hostName);

// The kit's clock: milliseconds since an arbitrary start, steady.
uint64_t GetTimeMS();
void SleepMilliseconds(unsigned milliseconds);
}
