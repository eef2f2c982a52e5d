#pragma once

// One connection test against the connection tester service, owned by the network manager while it exists:
// its own peer connects to the tester, then asks either for this peer's NAT type (test mode 1) or to be
// reached at the manager's port (any other positive mode). The status is polled every frame.

#include "Platform/Net/NetPeer.h"

#include <memory>

class NetworkManager;

class ConnectionTester
{
public:
    // Statuses: -2 failed or timed out, -1 no result yet, 2 reached (or an open NAT), 3 the tester answered,
    // 5 to 8 the NAT types 3, 4, 1 and 2.
    enum { kStatusError = -2, kStatusUndetermined = -1, kStatusReached = 2, kStatusAnswered = 3 };
    static constexpr double kTimeoutSeconds = 60.0;

    ConnectionTester(const net::Address& tester, int testMode);
    ~ConnectionTester();
    // Starts the tester's peer and its connection to the tester; false (status -2) when it cannot.
    bool Start();
    // One frame: the time-out, then what arrived; the status.
    int Poll(NetworkManager& manager);
    // The tester reached the manager's peer.
    void ReachedBack();

    int GetStatus() const { return m_Status; }
    int GetTestMode() const { return m_TestMode; }
    double GetStartTime() const { return m_StartTime; }
    void SetStartTime(double seconds) { m_StartTime = seconds; }
    const net::Address& GetAddress() const { return m_Address; }
    static double Now();

private:
    void StartTest(NetworkManager& manager);
    void End(int status);

    std::unique_ptr<net::Peer> m_Peer;
    net::Address m_Address;
    int m_Status = kStatusUndetermined;
    int m_TestMode = 0;
    double m_StartTime = 0;
};
