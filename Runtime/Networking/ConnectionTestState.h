#pragma once

// The network manager's connection test: the tester service's address, the running test (none between
// tests) and the status its last poll gave (-1 while there is none).

#include "Platform/Net/NetAddress.h"

#include <memory>

class ConnectionTester;
class NetworkManager;

class ConnectionTestState
{
public:
    static constexpr uint16_t kDefaultTesterPort = 10737;

    ConnectionTestState();
    ~ConnectionTestState();

    // Ends any test, resolves the tester's default host when its IPv4 is 0 and starts a test in the mode.
    void Start(int testMode);
    // Ends and forgets the test; the status returns to -1.
    void Destroy();
    // One frame of the running test, when there is one.
    void Poll(NetworkManager& manager);
    // Whether the address is the running test's tester.
    bool IsTester(const net::Address& address) const;
    // The running test's tester reached the manager's peer.
    void ReachedBack();

    int GetStatus() const { return m_Status; }
    ConnectionTester* GetTester() { return m_Tester.get(); }
    const net::Address& GetAddress() const { return m_Address; }
    void SetAddress(const net::Address& address) { m_Address = address; }
    void ResetAddress() { m_Address = net::Address::FromIPv4(0, kDefaultTesterPort); }

private:
    net::Address m_Address = net::Address::FromIPv4(0, kDefaultTesterPort);
    std::unique_ptr<ConnectionTester> m_Tester;
    int m_Status = -1;
};
