/*
 * Collects the device's IPv4 addresses as text in fixed slots, and gives a service address its IP
 * from a default host name when it has none yet. Failures are reported here and show in the
 * results, as a count of 0 or as false.
 */
#include "Runtime/Networking/NetworkInterfaces.h"

#include "Runtime/Core/Utilities/LogAssert.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

void ReportSystemCallFailed(const char* what)
{
    std::perror(what);
}

int GetIPAddresses(char* slots)
{
    // Clearing the block first makes the unused slots read as empty texts, even when the interface
    // list cannot be obtained.
    std::memset(slots, 0, kInterfaceAddressSlots * kInterfaceAddressSlotBytes);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        ReportSystemCallFailed("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    for (ifaddrs* entry = list; entry != nullptr && count < kInterfaceAddressSlots; entry = entry->ifa_next)
    {
        // An interface can be listed without an address, so the null test has to come before the
        // family is read.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char* slot = slots + count * kInterfaceAddressSlotBytes;
        const in_addr& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (inet_ntop(AF_INET, &address, slot, kInterfaceAddressSlotBytes) == nullptr)
        {
            PrintConsole("%s: inet_ntop failed!\n", entry->ifa_name);
            continue;
        }
        if (std::strcmp(slot, "127.0.0.1") == 0)
            continue;  // the next address overwrites the slot
        ++count;
    }
    // A loopback text left in the first free slot is not an address of the list.
    if (count < kInterfaceAddressSlots)
        std::memset(slots + count * kInterfaceAddressSlotBytes, 0, kInterfaceAddressSlotBytes);
    freeifaddrs(list);
    return count;
}

bool ResolveServiceAddress(net::Address& address, const char* defaultHost, const char*, const char* errorMessage)
{
    // An address that already has an IP is kept, so once a name has resolved it is not looked up
    // again.
    if (address.ip != 0)
        return true;
    std::optional<std::string> text = net::DomainNameToIP(defaultHost != nullptr ? defaultHost : "");
    std::optional<net::Address> resolved = text ? net::ParseAddress(*text, address.port) : std::nullopt;
    if (!resolved)
    {
        ReportError(errorMessage, __LINE__);
        return false;
    }
    // Just the IP is taken over, and the port stays the caller's.
    address.ip = resolved->ip;
    return true;
}
