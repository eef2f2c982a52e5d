#pragma once

// A master server of our own on the kit, for running and testing host registration and host lists on one
// machine: one table of hosts per game type. A host's row update gets the row's identifier back, a query
// gets the whole table of the game type. Only the link that made a row may update or remove it.

#include "Platform/Net/NetHostTable.h"
#include "Platform/Net/NetPeer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace net
{
// The messages the service sends besides the table answers.
enum : uint8_t
{
    kIdMasterIdentifier = 200,  // uint32 row identifier
    kIdMasterRedirect = 201,    // new master address, new facilitator address (inverted IPv4, port each)
    kIdMasterNotice = 202,      // uint32 length, then the text
};

class MasterService
{
public:
    struct Host
    {
        uint32_t identifier = 0;
        Address owner;
        TableRow columns;  // as the host sent them
        std::vector<std::string> columnNames;
    };

    // Listens on the port (0: any free one); false when it cannot.
    bool Start(uint16_t port = 0, unsigned maxConnections = 32);
    void Stop();
    uint16_t Port() const { return m_Peer.OwnAddress().port; }
    Address OwnAddress() const { return m_Peer.OwnAddress(); }
    // Handles what has arrived.
    void Update();

    const std::map<std::string, std::vector<Host>>& Tables() const { return m_Tables; }
    // Adds a row as it stands (tests use it for rows no real host would send).
    void AddRow(const std::string& gameType, const TableRow& columns, uint32_t identifier);
    bool SendRedirect(const Address& to, const Address& master, const Address& facilitator);
    bool SendNotice(const Address& to, const std::string& text);
    Peer& GetPeer() { return m_Peer; }
    // The link that sent the last request.
    const Address& GetLastRequester() const { return m_LastRequester; }

private:
    void HandleRequest(const Packet& packet);

    Peer m_Peer;
    std::map<std::string, std::vector<Host>> m_Tables;
    uint32_t m_NextIdentifier = 1;
    Address m_LastRequester = Address::Unassigned();
};

// The table's answer row of a host: four unused cells, the host's columns, then its identifier as text.
TableRow MasterServiceAnswerRow(const MasterService::Host& host);
}  // namespace net
