#pragma once

// A connection tester of our own on the kit, for running and testing connection tests on one machine. A
// connectivity request (the requester's port) is answered by connecting back to the requester at that port,
// or with a plain result message; a NAT-type request is answered with the configured NAT type.

#include "Platform/Net/NetPeer.h"

#include <cstdint>

namespace net
{
enum : uint8_t
{
    kIdNatTypeDetectionRequest = 107,  // kit: asks the tester for this peer's NAT type
    kIdNatTypeDetectionResult = 108,   // kit: the NAT type in byte 1
    kIdTesterRequest = 253,            // int32 port to reach this peer at
    kIdTesterResult = 254,
};

class TesterService
{
public:
    enum Answer { kReachBack, kSendResult, kStaySilent };

    bool Start(uint16_t port = 0) { return m_Peer.Start(8, port); }
    void Stop() { m_Peer.Stop(0); }
    uint16_t Port() const { return m_Peer.OwnAddress().port; }
    void SetAnswer(Answer answer) { m_Answer = answer; }
    void SetNatType(uint8_t type) { m_NatType = type; }
    int RequestCount() const { return m_Requests; }
    void Update();

private:
    Peer m_Peer;
    Answer m_Answer = kReachBack;
    uint8_t m_NatType = 0;
    int m_Requests = 0;
};
}  // namespace net
