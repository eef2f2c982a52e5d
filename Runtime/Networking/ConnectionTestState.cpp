/*
 * Keeps at most one connection test and a copy of its status, so the status can be read at any
 * time between polls. Start replaces an earlier test, Poll advances the current one, and
 * ReachedBack ends it with success.
 */
#include "Runtime/Networking/ConnectionTestState.h"

#include "Runtime/Networking/ConnectionTester.h"
#include "Runtime/Networking/NetworkInterfaces.h"

ConnectionTestState::ConnectionTestState() = default;
// Defined here, where ConnectionTester is a complete type, because the unique_ptr has to delete
// it.
ConnectionTestState::~ConnectionTestState() = default;

void ConnectionTestState::Start(int testMode)
{
    Destroy();
    ResolveServiceAddress(m_Address, "", nullptr,
                          "Cannot resolve connection tester address, you must be connected to the internet before "
                          "performing this or set the address to something accessible to you.");
    m_Tester = std::make_unique<ConnectionTester>(m_Address, testMode);
    m_Tester->Start();
    // Copied at once, since a failed start has already set -2.
    m_Status = m_Tester->GetStatus();
}

void ConnectionTestState::Destroy()
{
    m_Tester.reset();
    m_Status = -1;
}

void ConnectionTestState::Poll(NetworkManager& manager)
{
    if (m_Tester != nullptr)
        m_Status = m_Tester->Poll(manager);
}

bool ConnectionTestState::IsTester(const net::Address& address) const
{
    return m_Tester != nullptr && address == m_Tester->GetAddress();
}

void ConnectionTestState::ReachedBack()
{
    // Needs an existing test; a true result from IsTester guarantees one.
    m_Tester->ReachedBack();
    m_Status = m_Tester->GetStatus();
}
