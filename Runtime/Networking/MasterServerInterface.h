#pragma once

// The engine's client of the master server (global manager slot 14), the service that lists running game
// hosts by game type. A server registers its host and keeps the row current over the network manager's own
// peer (so the master server sees the game's real address); any peer queries a game type's hosts over a
// second peer of its own. Results reach scripts as "OnMasterServerEvent", "OnFailedToConnectToMasterServer"
// and "OnDisconnectedFromMasterServer".

#include "Platform/Net/NetHostTable.h"
#include "Platform/Net/NetPeer.h"
#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Networking/NetworkingClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One host of a query's list.
struct HostData
{
    int nat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> ipAddresses;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;  // the master server's own text for the host
};

class MasterServerInterface : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(MasterServerInterface)
    static constexpr uint16_t kDefaultPort = 23466;
    // The default master-server host: a setting that resolves to nothing until it is given a value.
    static constexpr const char* kDefaultHost = "";

    enum MasterServerEvent { kRegistrationFailedGameType = 0, kRegistrationFailedGameName = 1,
                             kRegistrationFailedNoServer = 2, kRegistrationSucceeded = 3, kHostListReceived = 4 };

    explicit MasterServerInterface(MemoryLabel label);
    ~MasterServerInterface() override;
    int GetClassID() const override { return kClassID; }
    static void AddToClassRegistry();
    static void RegisterClass();
    // No stored fields: the type tree is the root "Base" of the class's name alone.
    DECLARE_OBJECT_TRANSFER()

    void ShutdownConnections() override;
    void NetworkUpdate() override;

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void UnregisterHost();
    void SendHostUpdate();
    void QueryHostList(const std::string& gameType);
    void ClearHostList() { m_HostList.clear(); }
    const std::vector<HostData>& GetHostList() const { return m_HostList; }

    // A packet from the master-server address, on either peer (onOwnPeer: on the interface's own peer, the
    // one that queries).
    void ProcessPacket(const net::Packet& packet, bool onOwnPeer = false);
    // Rebuilds the host list from a query result's table bytes (after the identifier); the rows that do not
    // hold a host are skipped and reported.
    void RebuildHostList(const uint8_t* data, size_t size);

    const net::Address& GetMasterAddress() const { return m_MasterAddress; }
    void SetMasterAddress(const net::Address& address) { m_MasterAddress = address; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    int GetRegistrationIdentifier() const { return m_RegistrationIdentifier; }
    bool IsRegistered() const { return m_Registered; }
    bool IsRegistrationPending() const { return m_PendingRegistration; }
    bool IsQueryPending() const { return m_PendingQuery; }
    double GetLastQueryTime() const { return m_LastQueryTime; }
    const std::string& GetGameType() const { return m_GameType; }
    const net::TableRow& GetHostRow() const { return m_HostRow; }
    net::Peer& GetOwnPeer() { return *m_Peer; }

private:
    static double Now();
    bool ResolveMasterAddress();
    // True when the network manager's peer is linked to the master server; otherwise starts the connection
    // (a registration repeats when it is accepted) and returns false.
    bool ConnectedForRegistration();
    // Fills the row from the network manager; false when nothing changed since it was last sent.
    bool RefreshHostRow();
    bool SendRow(int rowID);
    void HandleRedirect(const net::Packet& packet);

    std::unique_ptr<net::Peer> m_Peer;
    bool m_QueryClientAttached = false;
    bool m_UpdateClientAttached = false;
    bool m_PendingRegistration = false;
    bool m_PendingQuery = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int m_RegistrationIdentifier = -1;
    bool m_Registered = false;
    double m_LastUpdateTime = 0;
    net::Address m_MasterAddress = net::Address::FromIPv4(0, kDefaultPort);
    uint8_t m_Version[3] = {2, 0, 0};
    int m_UpdateRate = 10;
    net::TableRow m_HostRow;
    bool m_DedicatedServer = false;
    double m_LastQueryTime = 0;
};

MasterServerInterface* GetMasterServerInterfacePtr();
