/*
 * Converts IPv4 addresses between text and host-order integers, resolves host names, and supplies
 * a steady clock and a sleep. ParseAddress takes numeric addresses only and does no lookup, so a
 * host name goes through DomainNameToIP first and the text it returns can then be parsed. The
 * functions share no state.
 */
#include "Platform/Net/NetAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace net
{
std::string Address::ToString(bool withPort) const
{
    char text[32];
    if (withPort)
        std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF,
                      static_cast<unsigned>(port));
    else
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    return text;
}

std::optional<Address> ParseAddress(const std::string& text, uint16_t defaultPort)
{
    std::string host = text;
    uint16_t port = defaultPort;
    size_t colon = text.find(':');
    if (colon != std::string::npos)
    {
        std::string portText = text.substr(colon + 1);
        // Digits only, because strtoul would also accept leading spaces or a sign; the five-digit
        // cap rules out overflow. An empty port or a second colon fails here too.
        if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        unsigned long value = std::strtoul(portText.c_str(), nullptr, 10);
        if (value > 65535)
            return std::nullopt;
        port = static_cast<uint16_t>(value);
        host = text.substr(0, colon);
    }
    in_addr parsed{};
    if (inet_pton(AF_INET, host.c_str(), &parsed) != 1)
        return std::nullopt;
    return Address::FromIPv4(ntohl(parsed.s_addr), port);
}

std::optional<std::string> DomainNameToIP(const std::string& hostName)
{
    if (hostName.empty())
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &results) != 0 || results == nullptr)
        return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(results->ai_addr);
    bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    // Freed before the result is tested, so both outcomes release the list; text holds its own
    // copy.
    freeaddrinfo(results);
    if (!ok)
        return std::nullopt;
    return std::string(text);
}

uint64_t GetTimeMS()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMilliseconds(unsigned milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
}
