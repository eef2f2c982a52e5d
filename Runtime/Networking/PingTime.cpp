/*
 * Measures the round trip of one ICMP echo and publishes it through a reference-counted record.
 * PingAddress resets the record, blocks while the echo is out, stores the outcome and gives up one
 * reference, so its caller must hold a reference for it beforehand. One mutex guards the address,
 * result and count, which lets other threads poll while the measurement runs.
 */
#include "Runtime/Networking/PingTime.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Networking/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

std::string PingTime::GetAddress()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Address;
}

int PingTime::GetTime()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Time;
}

bool PingTime::IsDone()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Done;
}

void PingTime::AddReference()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    ++m_ReferenceCount;
}

void PingTime::Release()
{
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        last = --m_ReferenceCount == 0;
    }
    // Deleting waits until the guard's scope has ended, because the guard would otherwise unlock a
    // mutex that was destroyed with the record.
    if (last)
        delete this;
}

void PingTime::Finish(int time)
{
    // Time and done flag change under one lock, so a reader that sees done then gets the finished
    // time.
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Time = time;
    m_Done = true;
}

void BuildEchoRequest(uint8_t (&packet)[64])
{
    std::memset(packet, 0, sizeof packet);
    packet[0] = 8;  // echo request, code 0, identifier and sequence 0
    std::memset(packet + 8, 'X', 55);
    // The Internet checksum: a one's complement sum of 16-bit words, taken while the checksum
    // field is still zero. On a little-endian machine the words add up to 0x951A8, the carry folds
    // in to 0x51B1, and the complement 0xAE4E is stored. Summing and storing in the same native
    // byte order gives the right bytes on either kind of machine.
    uint32_t sum = 0;
    for (size_t i = 0; i < sizeof packet; i += 2)
    {
        uint16_t word;
        std::memcpy(&word, packet + i, 2);
        sum += word;
    }
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    const uint16_t checksum = static_cast<uint16_t>(~sum);
    std::memcpy(packet + 2, &checksum, 2);
}

namespace
{
// The measurement proper: the echo time in milliseconds, -1 for a reply that did not come, or nothing
// when the measurement ended before a request was sent or with an empty answer (the record stays not done).
std::optional<int> MeasureEcho(const std::string& text)
{
    if (text.empty())
    {
        ReportError("No IP present in PingTime structure.", __LINE__);
        return std::nullopt;
    }
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    if (inet_pton(AF_INET, text.c_str(), &target.sin_addr) != 1)
    {
        ReportError(("Ping: not an IPv4 address: " + text).c_str(), __LINE__);
        return std::nullopt;
    }
    int handle = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (handle < 0)
    {
        ReportSystemCallFailed("Ping: Error creating socket");
        return std::nullopt;
    }
    // Bounds the wait for a reply to one second; without it a silent host would block recv
    // indefinitely.
    timeval timeout = {1, 0};
    if (setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
    {
        ReportSystemCallFailed("Ping: Error setting socket options");
        close(handle);
        return std::nullopt;
    }
    // Connecting a datagram socket fixes the peer, so send and recv need no address.
    if (connect(handle, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
    {
        ReportSystemCallFailed("Ping: Error during connect");
        close(handle);
        return std::nullopt;
    }
    uint8_t request[64];
    BuildEchoRequest(request);
    const uint64_t sentAt = net::GetTimeMS();
    if (send(handle, request, sizeof request, 0) != static_cast<ssize_t>(sizeof request))
    {
        ReportSystemCallFailed("Ping: Error sending ICMP packet");
        close(handle);
        return std::nullopt;
    }
    uint8_t reply[64];
    ssize_t received = recv(handle, reply, sizeof reply, 0);
    // Stays -1 when recv fails or times out, which still counts as a finished measurement.
    int result = -1;
    if (received < 0)
        ReportSystemCallFailed("Ping: Error receiving ICMP packet response. Possibly a timeout.");
    else if (received == 0)
    {
        PrintConsole("Ping: Nothing to receive");
        close(handle);
        return std::nullopt;
    }
    else
        result = static_cast<int>(net::GetTimeMS() - sentAt);
    if (close(handle) != 0)
        ReportSystemCallFailed("Ping: Error closing socket");
    return result;
}
}  // namespace

void PingAddress(PingTime* record)
{
    {
        std::lock_guard<std::mutex> guard(record->m_Lock);
        record->m_Time = -1;
        record->m_Done = false;
    }
    // The lock is released by now, as GetAddress takes the same non-recursive mutex. Without a
    // result the record keeps time -1 and stays not done.
    if (const std::optional<int> time = MeasureEcho(record->GetAddress()))
        record->Finish(*time);
    // Must come last: this may delete the record.
    record->Release();
}
