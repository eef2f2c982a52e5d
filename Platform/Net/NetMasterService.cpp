/*
 * Keeps a list of hosts per game type and serves it over a Peer. Update drains the peer's packets:
 * table requests go to HandleRequest, which changes or reads m_Tables and answers the sender,
 * while a lost link takes its rows with it. Rows belong to the link address that sent them, and
 * identifiers come from one counter shared by all the tables.
 */
#include "Platform/Net/NetMasterService.h"

#include <algorithm>
#include <string>

namespace net
{
namespace
{
void WriteInvertedAddress(BitStream& stream, const Address& address)
{
    stream.WriteU32(~address.ip);
    stream.WriteU16(address.port);
}
}  // namespace

TableRow MasterServiceAnswerRow(const MasterService::Host& host)
{
    TableRow row(4);
    row.insert(row.end(), host.columns.begin(), host.columns.end());
    // Pads or cuts to 12 cells, so the identifier is always at index 12. Three host columns give 4
    // + 3 = 7 cells and five empty ones; ten give 14, and the last two are dropped.
    while (row.size() < 12)
        row.emplace_back();
    row.resize(12);
    row.push_back(TableCell::Text(std::to_string(host.identifier)));
    return row;
}

bool MasterService::Start(uint16_t port, unsigned maxConnections)
{
    return m_Peer.Start(maxConnections, port);
}

void MasterService::Stop()
{
    m_Peer.Stop(0);
    // The rows' owners were links of the stopped peer. m_NextIdentifier runs on, so a restart
    // doesn't hand out old numbers again.
    m_Tables.clear();
}

void MasterService::AddRow(const std::string& gameType, const TableRow& columns, uint32_t identifier)
{
    // The identifier is the caller's own and doesn't advance m_NextIdentifier.
    m_Tables[gameType].push_back(Host{identifier, Address::Unassigned(), columns, {}});
}

bool MasterService::SendRedirect(const Address& to, const Address& master, const Address& facilitator)
{
    BitStream stream;
    stream.WriteU8(kIdMasterRedirect);
    WriteInvertedAddress(stream, master);
    WriteInvertedAddress(stream, facilitator);
    return m_Peer.Send(stream, kHighPriority, kReliableOrdered, 0, to, false);
}

bool MasterService::SendNotice(const Address& to, const std::string& text)
{
    BitStream stream;
    stream.WriteU8(kIdMasterNotice);
    stream.WriteU32(static_cast<uint32_t>(text.size()));
    stream.WriteBytes(text.data(), text.size());
    return m_Peer.Send(stream, kHighPriority, kReliableOrdered, 0, to, false);
}

void MasterService::Update()
{
    while (std::optional<Packet> packet = m_Peer.Receive())
    {
        if (packet->data.empty())
            continue;
        const uint8_t id = packet->data[0];
        if (id == kIdTableRowUpdate || id == kIdTableRowRemoval || id == kIdTableQuery)
            HandleRequest(*packet);
        else if (id == kIdDisconnectionNotification || id == kIdConnectionLost)
        {
            // A host that goes away leaves the lists.
            for (auto& [type, hosts] : m_Tables)
                hosts.erase(std::remove_if(hosts.begin(), hosts.end(),
                                           [&](const Host& host) { return host.owner == packet->sender; }),
                            hosts.end());
        }
    }
}

void MasterService::HandleRequest(const Packet& packet)
{
    TableRequest request;
    if (!ReadTableRequest(packet.data.data(), packet.data.size(), request))
        return;
    m_LastRequester = packet.sender;
    BitStream answer;
    if (request.id == kIdTableQuery)
    {
        // Uses find, not operator[], so that a query doesn't create the table it asks for.
        auto found = m_Tables.find(request.table);
        if (found == m_Tables.end())
            answer.WriteU8(kIdTableUnknown);
        else
        {
            Table table;
            for (const Host& host : found->second)
                table.rows.push_back(MasterServiceAnswerRow(host));
            answer.WriteU8(kIdTableQueryResult);
            WriteTable(answer, table);
        }
        m_Peer.Send(answer, kHighPriority, kReliableOrdered, 0, packet.sender, false);
        return;
    }
    std::vector<Host>& hosts = m_Tables[request.table];
    auto owned = std::find_if(hosts.begin(), hosts.end(), [&](const Host& host) {
        // The sign test comes before the cast, which would turn -1 into 4294967295. A row of
        // another link doesn't match either, so an update naming it adds a new row.
        return request.rowID >= 0 && host.identifier == static_cast<uint32_t>(request.rowID) && host.owner == packet.sender;
    });
    if (request.id == kIdTableRowRemoval)
    {
        // A removal gets no answer, whether or not a row matched.
        if (owned != hosts.end())
            hosts.erase(owned);
        return;
    }
    if (owned == hosts.end())
    {
        hosts.push_back(Host{m_NextIdentifier++, packet.sender, request.cells, request.columnNames});
        // push_back may move the rows, so the iterator is taken again before the answer reads the
        // identifier.
        owned = hosts.end() - 1;
    }
    else
    {
        owned->columns = request.cells;
        owned->columnNames = request.columnNames;
    }
    answer.WriteU8(kIdMasterIdentifier);
    answer.WriteU32(owned->identifier);
    m_Peer.Send(answer, kHighPriority, kReliableOrdered, 0, packet.sender, false);
}
}  // namespace net
