/*
 * Runs one test as a small state machine on its own peer, advanced by Poll. Start opens the link,
 * the accepted connection triggers StartTest, and the tester's answer or a failure goes through
 * End. End stores the final status and sets the test mode to 0, which marks the test as finished,
 * so later polls only return the stored status.
 */
#include "Runtime/Networking/ConnectionTester.h"

#include "Platform/Net/NetTesterService.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"

#include <chrono>

ConnectionTester::ConnectionTester(const net::Address& tester, int testMode)
    : m_Peer(std::make_unique<net::Peer>()), m_Address(tester), m_TestMode(testMode), m_StartTime(Now())
{
}

ConnectionTester::~ConnectionTester()
{
    m_Peer->Stop(0);
}

double ConnectionTester::Now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool ConnectionTester::Start()
{
    if (!m_Peer->Start(1, 0) || !m_Peer->ConnectTo(m_Address.ToString(false), m_Address.port, nullptr, 0, 12, 500))
    {
        End(kStatusError);
        return false;
    }
    return true;
}

void ConnectionTester::End(int status)
{
    m_Status = status;
    // Mode 0 switches off both the time-out check and the receive loop in Poll, so a later poll
    // cannot replace the status.
    m_TestMode = 0;
    m_Peer->Stop(200);
}

void ConnectionTester::ReachedBack()
{
    End(kStatusReached);
}

void ConnectionTester::StartTest(NetworkManager& manager)
{
    // Mode 1 needs only the message id, while other modes also send the manager's external port,
    // because the tester has to know where to reach back.
    if (m_TestMode == 1)
    {
        manager.LogInfo(0, "Starting NAT connection test.");
        const uint8_t request[1] = {net::kIdNatTypeDetectionRequest};
        m_Peer->Send(request, sizeof request, net::kHighPriority, net::kReliableOrdered, 0, m_Address, false);
        return;
    }
    net::BitStream request;
    request.WriteU8(ID_TESTER_REQUEST);
    request.WriteI32(manager.GetOwnExternalPort());
    m_Peer->Send(request, net::kHighPriority, net::kReliable, 0, m_Address, false);
    manager.LogInfo(0, "Connection Tester requesting test on external IP and port %d", manager.GetOwnExternalPort());
}

int ConnectionTester::Poll(NetworkManager& manager)
{
    // Checked before the packets are read, so an answer still waiting when the time is up is not
    // used. With a start time of 100, a poll at 160 still reads packets and one at 160.5 ends with
    // -2.
    if (m_TestMode > 0 && Now() - m_StartTime > kTimeoutSeconds)
    {
        manager.LogMessage("Timeout during connection test");
        End(kStatusError);
        return m_Status;
    }
    // End clears the mode inside the switch, so the loop stops after the first final message and
    // leaves the rest unread.
    while (m_TestMode > 0 && m_Peer->IsRunning())
    {
        std::optional<net::Packet> packet = m_Peer->ReceiveHandled();
        if (!packet)
            break;
        if (packet->data.empty())
            continue;
        const uint8_t id = packet->data[0];
        const std::string sender = packet->sender.ToString();
        switch (id)
        {
        case net::kIdConnectionAccepted:
            StartTest(manager);
            break;
        case net::kIdConnectionFailed:
            manager.LogInfo(0, "Failed to connect to connection tester at %s", sender.c_str());
            End(kStatusError);
            break;
        // An existing link serves as well as a new one, so the request is sent straight away.
        case net::kIdAlreadyConnected:
            manager.LogInfo(0, "Already connected to connection tester, attempting to trigger new test.");
            StartTest(manager);
            break;
        case net::kIdNoFreeIncomingConnections:
            manager.LogDebugError(0, "The connection tester is not accepting new connections, test finished.");
            End(kStatusError);
            break;
        case net::kIdDisconnectionNotification:
            manager.LogInfo(0, "Disconnected from connection tester.");
            End(kStatusError);
            break;
        case net::kIdConnectionLost:
            manager.LogDebugError(0, "Lost connection to connection tester.");
            End(kStatusError);
            break;
        case net::kIdBanned:
            manager.LogInfo(0, "The connection tester has banned this connection.");
            End(kStatusError);
            break;
        case ID_NAT_TYPE_DETECTION_RESULT:
        {
            // NAT types 0 to 4 in the kit's order become the statuses 2, 7, 8, 5 and 6.
            static const int kStatusOfNatType[5] = {2, 7, 8, 5, 6};
            // A packet without a type byte gives -1 and takes the error branch below. A type byte
            // of 3 selects status 5.
            const int type = packet->data.size() > 1 ? packet->data[1] : -1;
            if (type >= 0 && type < 5)
                End(kStatusOfNatType[type]);
            else
            {
                manager.LogDebugError(0, "Connection Tester returned invalid NAT type.");
                End(kStatusError);
            }
            break;
        }
        case ID_TESTER_RESULT:
            End(kStatusAnswered);
            break;
        default:
            manager.LogInfo(0, "Received invalid message type %d from connection tester at %s", id, sender.c_str());
            break;
        }
    }
    return m_Status;
}
