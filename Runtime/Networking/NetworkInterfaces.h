#pragma once

// The device's own IPv4 addresses, default service hosts resolved on first use, and the echo time of an
// address measured with one ICMP echo on a worker thread.

#include "Platform/Net/NetAddress.h"

#include <cstdint>
#include <mutex>
#include <string>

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

// One measurement, shared by the thread that asks and the thread that measures. It starts with one holder;
// the last Release frees it.
class PingTime
{
public:
    explicit PingTime(const std::string& address) : m_Address(address) {}

    std::string GetAddress();
    int GetTime();
    bool IsDone();
    void AddReference();
    void Release();

private:
    friend void PingAddress(PingTime* record);
    ~PingTime() = default;
    void Finish(int time);

    int32_t m_Time = -1;
    bool m_Done = false;
    std::string m_Address;
    int32_t m_ReferenceCount = 1;
    std::mutex m_Lock;
};

// Measures the echo time of the record's address and releases the caller's reference. Every way out marks
// the record done; a failed measurement leaves its time at -1.
void PingAddress(PingTime* record);

class MessageIdentifier;
// Send a networking event to every active game object, with a 32-bit integer argument or without data.
void BroadcastNetworkMessage(MessageIdentifier& message, int32_t argument);
void BroadcastNetworkMessageNoArgument(MessageIdentifier& message);

// The 64-byte ICMP echo request, checksum included.
void BuildEchoRequest(uint8_t (&packet)[64]);
