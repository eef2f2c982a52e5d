#include "Classes/Vorna/HostAddressLookup.h"

#include "Runtime/Core/Utilities/LogAssert.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

constinit InstallSlot<HostAddressResolver> gHostAddressResolver(&getaddrinfo);

namespace
{
int Resolve(const char* host, int flags, addrinfo** result)
{
    addrinfo hints{};
    hints.ai_flags = flags;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    return gHostAddressResolver.Get()(host, "http", &hints, result);
}
} // namespace

char* GetHostAddressAndFamily(const char* host, const char* port)
{
    if (host == nullptr)
        return nullptr;
    addrinfo* result = nullptr;
    int error = Resolve(host, AI_ADDRCONFIG | AI_V4MAPPED, &result);
    // With AI_ADDRCONFIG the resolver drops the IPv4 answers of a host without a configured IPv4
    // address (an IPv6-only network, or loopback only). Without a NAT64 mapping on this host such a
    // name would not resolve at all, so it is asked again for every address it has.
    if (error == EAI_NONAME || error == EAI_ADDRFAMILY || error == EAI_NODATA)
        error = Resolve(host, AI_V4MAPPED, &result);
    if (error != 0)
    {
        PrintConsole("getaddrinfo error: %s\n", gai_strerror(error));
        return nullptr;
    }
    if (result == nullptr)
        return nullptr;

    char address[INET6_ADDRSTRLEN] = {};
    const char* family = nullptr;
    if (result->ai_family == AF_INET6 && result->ai_addrlen >= sizeof(sockaddr_in6))
    {
        const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(result->ai_addr);
        if (inet_ntop(AF_INET6, &ipv6->sin6_addr, address, sizeof(address)) != nullptr)
            family = "&&ipv6";
    }
    else if (result->ai_family == AF_INET && result->ai_addrlen >= sizeof(sockaddr_in))
    {
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
        if (inet_ntop(AF_INET, &ipv4->sin_addr, address, sizeof(address)) != nullptr)
            family = "&&ipv4";
    }
    freeaddrinfo(result);
    if (family == nullptr)
    {
        PrintConsole("getaddrinfo error: %s\n", "no IPv4 or IPv6 address");
        return nullptr;
    }
    PrintConsole("%s\n", address);
    PrintConsole("getaddrinfo OK");
    std::string answer = std::string(address) + family;
    return strdup(answer.c_str());
}
