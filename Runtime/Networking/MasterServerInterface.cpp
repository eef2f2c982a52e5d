/*
 * Lists a running game with the master server and fetches the lists of other games, over two
 * separate links: registration uses the network manager's peer, queries use m_Peer. Both work
 * alike: without a link, the request stores its names, starts connecting and sets a pending flag,
 * and ProcessPacket repeats it from the stored names once the connection is accepted.
 * NetworkUpdate reads the query peer's packets and sends the periodic host updates. The two sides
 * share the master address and the game type, so a redirect or a new game type affects both.
 */
#include "Runtime/Networking/MasterServerInterface.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Networking/NetworkBroadcast.h"
#include "Runtime/Networking/NetworkInterfaces.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Player/ManagerContext.h"

#include <chrono>
#include <cstring>
#include <iterator>

namespace
{
const char kMasterResolveError[] =
    "Cannot resolve master server address, you must be connected to the internet before using it or set the address to "
    "something accessible to you.";

// The row's column positions.
enum { kColumnNat, kColumnGameName, kColumnPlayers, kColumnLimit, kColumnPassword, kColumnAddresses, kColumnPort,
       // kColumnCount must stay last, as it sizes both the name array and the host row.
       kColumnComment, kColumnCount };
// The columns' names in the master server's table, in column order.
const char* const kColumnNames[kColumnCount] = {"NAT", "Game name", "Connected players", "Player limit",
                                               "Password protected", "IP address", "Port", "Comment"};
// Where a query result's row holds the columns and the identifier.
constexpr size_t kAnswerFirstColumn = 4;
// The eight columns fill cells 4 to 11, so the identifier follows at 12; the port, for instance,
// is at 4 + 6 = 10. Adding a column moves this position too.
constexpr size_t kAnswerIdentifier = 12;

// A missing cell or one of another kind reads as 0, the same as a real 0. RebuildHostList relies
// on this when it rejects rows whose port is 0.
int CellNumber(const net::TableRow& row, size_t index)
{
    if (index >= row.size() || row[index].kind != net::TableCell::kNumeric)
        return 0;
    // NaN fails both comparisons below and so gives 0 as well; fractions are cut off, 2.9 becoming
    // 2.
    const double value = row[index].number;
    // Out-of-range numbers from the wire become 0 rather than undefined conversions.
    return value >= -2147483648.0 && value <= 2147483647.0 ? static_cast<int>(value) : 0;
}

std::string CellText(const net::TableRow& row, size_t index)
{
    if (index >= row.size() || row[index].kind != net::TableCell::kText)
        return std::string();
    const std::string& bytes = row[index].bytes;
    // Without a zero byte, find returns npos and substr keeps the whole text.
    return bytes.substr(0, bytes.find('\0'));  // read as zero-terminated text
}
}  // namespace

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return GetManagerOfClass<MasterServerInterface>(kMasterServerInterface);
}

MasterServerInterface::MasterServerInterface(MemoryLabel label)
    : GlobalGameManager(label), m_Peer(std::make_unique<net::Peer>()), m_LastQueryTime(Now())
{
}

MasterServerInterface::~MasterServerInterface()
{
    m_Peer->Stop(0);
}

void MasterServerInterface::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &MasterServerInterface::RegisterClass, nullptr, nullptr, nullptr);
}

void MasterServerInterface::RegisterClass()
{
    RegisterClassAfterBase<MasterServerInterface, GlobalGameManager>(&ProduceObjectOfClass<MasterServerInterface>, false);
}

// Seconds since the system clock's epoch, a large number, so a stored time of 0 counts as long
// past. ProcessPacket uses this to let a waiting registration through.
double MasterServerInterface::Now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool MasterServerInterface::ResolveMasterAddress()
{
    return ResolveServiceAddress(m_MasterAddress, kDefaultHost, nullptr, kMasterResolveError);
}

// True only when the manager's peer is already linked to the master server. False can mean that a
// connection attempt has just begun, so callers return without sending and leave the rest to the
// accepted connection.
bool MasterServerInterface::ConnectedForRegistration()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || !ResolveMasterAddress())
        return false;
    net::Peer& peer = manager->GetPeer();
    if (peer.IsRunning() && peer.IsLinked(m_MasterAddress))
        return true;
    if (!peer.ConnectTo(m_MasterAddress.ToString(false), m_MasterAddress.port, nullptr, 0, 12, 500))
    {
        manager->LogError(0, "Internal error while attempting to connect to master server\n");
        BroadcastNetworkMessage(kFailedToConnectToMasterServer, -5);
        return false;
    }
    manager->LogInfo(0, "Attempting to connect to master server at %s:%d", m_MasterAddress.ToString(false).c_str(),
                     static_cast<int>(m_MasterAddress.port));
    // Until the outcome arrives, this makes RegisterHost ignore calls and holds back the periodic
    // updates. It is not set when the attempt could not even begin, so a later call may try again.
    m_PendingRegistration = true;
    return false;
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // A call dropped here changes nothing, not even the stored names. After an update at 100, a
    // call at 101.5 is ignored and one at 102 goes on.
    if (manager == nullptr || m_PendingRegistration || Now() - m_LastUpdateTime < 2.0)
        return;
    if (gameType.empty())
    {
        manager->LogError(0, "Empty game type given during host registration, aborting");
        BroadcastNetworkMessage(kMasterServerEvent, kRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        manager->LogError(0, "Empty game name given during host registration, aborting");
        BroadcastNetworkMessage(kMasterServerEvent, kRegistrationFailedGameName);
        return;
    }
    // An external port of 0 is taken to mean that no server is running.
    if (manager->GetOwnExternalPort() == 0)
    {
        manager->LogError(0, "It's not possible to register a host until it is running.");
        BroadcastNetworkMessage(kMasterServerEvent, kRegistrationFailedNoServer);
        return;
    }
    // Stored before the link is checked, because a registration that has to wait is repeated from
    // these members.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    m_UpdateClientAttached = true;
    if (!ConnectedForRegistration())
        return;
    // The result is not needed here: a registration is sent even when the row has not changed,
    // unlike the updates in SendHostUpdate.
    RefreshHostRow();
    m_LastUpdateTime = Now();
    if (!SendRow(-1))
        return;
    manager->LogDetail(0,
                       "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
                       CellNumber(m_HostRow, kColumnNat) ? "" : "non-", m_GameName.c_str(),
                       CellNumber(m_HostRow, kColumnPlayers), CellNumber(m_HostRow, kColumnLimit),
                       CellNumber(m_HostRow, kColumnPassword) ? "password protected" : "not password protected",
                       m_Comment.c_str());
    // From here on NetworkUpdate sends periodic updates and no longer closes the query peer for
    // being idle.
    m_Registered = true;
}

// Builds the row from the manager's current state and stores it only when it differs from the last
// one. The result tells SendHostUpdate whether there is anything new to send.
bool MasterServerInterface::RefreshHostRow()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return false;
    char slots[kInterfaceAddressSlots * kInterfaceAddressSlotBytes] = {};
    const int count = GetIPAddresses(slots);
    if (count == 0)
        manager->LogError(0, "Could not retrieve internal IP address. Host registration failed.");
    // Unless the server is dedicated, the host itself plays too and is added to both numbers.
    // Three connected players with a limit of 8 are listed as 4 of 9.
    const int extra = m_DedicatedServer ? 0 : 1;
    net::TableRow row(kColumnCount);
    row[kColumnNat] = net::TableCell::Numeric(manager->GetUsingNatPunchthrough() ? 1 : 0);
    row[kColumnGameName] = net::TableCell::Text(m_GameName);
    row[kColumnPlayers] = net::TableCell::Numeric(manager->GetPlayerCount() + extra);
    row[kColumnLimit] = net::TableCell::Numeric(manager->GetMaxConnections() + extra);
    row[kColumnPassword] = net::TableCell::Numeric(manager->IsPasswordProtected() ? 1 : 0);
    // Only the filled slots are sent, each at its full fixed width, which lets RebuildHostList cut
    // the bytes apart again.
    row[kColumnAddresses] = net::TableCell::Binary(std::string(slots, static_cast<size_t>(count) * kInterfaceAddressSlotBytes));
    row[kColumnPort] = net::TableCell::Numeric(manager->GetOwnExternalPort());
    row[kColumnComment] = net::TableCell::Text(m_Comment);
    if (row == m_HostRow)
        return false;
    m_HostRow = std::move(row);
    return true;
}

bool MasterServerInterface::SendRow(int rowID)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return false;
    net::TableRequest request;
    request.id = net::kIdTableRowUpdate;
    std::memcpy(request.version, m_Version, sizeof m_Version);
    request.table = m_GameType;
    request.rowID = rowID;
    request.updateMode = 1;
    request.cells = m_HostRow;
    // Names and cells are matched by position, so both must keep the order of the column enum.
    request.columnNames.assign(std::begin(kColumnNames), std::end(kColumnNames));
    net::BitStream stream;
    net::WriteTableRequest(stream, request);
    // Sent through the manager's peer, since that is the one ConnectedForRegistration links, not
    // m_Peer.
    return manager->GetPeer().Send(stream, net::kHighPriority, net::kReliableOrdered, 0, m_MasterAddress, false);
}

void MasterServerInterface::SendHostUpdate()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // The link is checked before the row is refreshed, because a row stored without being sent
    // could later compare as unchanged and its news be lost. An unchanged row leaves
    // m_LastUpdateTime alone, so once the interval has passed each NetworkUpdate compares again
    // until something differs.
    if (manager == nullptr || !ConnectedForRegistration() || !RefreshHostRow())
        return;
    m_LastUpdateTime = Now();
    if (m_RegistrationIdentifier != -1)
        manager->LogInfo(0, "Sent host update to master server with identifier %d", m_RegistrationIdentifier);
    else
        manager->LogInfo(0, "Sent new host update to master server");
    // An identifier of -1 means none has been received, and the row then goes out as a new one,
    // just as in RegisterHost.
    SendRow(m_RegistrationIdentifier);
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
    {
        net::Peer& peer = manager->GetPeer();
        // The removal is sent only over an existing link; no connection is opened for it. The
        // local state below is cleared either way.
        if (peer.IsRunning() && peer.IsLinked(m_MasterAddress))
        {
            net::TableRequest request;
            request.id = net::kIdTableRowRemoval;
            std::memcpy(request.version, m_Version, sizeof m_Version);
            request.table = m_GameType;
            request.rowID = m_RegistrationIdentifier;
            net::BitStream stream;
            net::WriteTableRequest(stream, request);
            peer.Send(stream, net::kHighPriority, net::kReliableOrdered, 0, m_MasterAddress, false);
            if (manager->IsServer())
                m_UpdateClientAttached = false;
        }
    }
    // Cleared after the request is written, which still needs the game type and the identifier to
    // name the row.
    m_RegistrationIdentifier = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Set before any early return, so even an ignored call restarts the 20 seconds after which
    // NetworkUpdate closes an idle query peer.
    m_LastQueryTime = Now();
    if (m_PendingQuery)
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    if (gameType.empty())
    {
        if (manager != nullptr)
            manager->LogError(0, "Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    // RebuildHostList labels the hosts it receives with this type, and a query that waits for its
    // connection is repeated with it.
    m_GameType = gameType;
    if (!ResolveMasterAddress())
        return;
    // With a link the query goes out at once, and the answer comes back later through
    // ProcessPacket as a table query result.
    if (m_Peer->IsRunning() && m_Peer->IsLinked(m_MasterAddress))
    {
        net::TableRequest request;
        request.id = net::kIdTableQuery;
        std::memcpy(request.version, m_Version, sizeof m_Version);
        request.table = m_GameType;
        net::BitStream stream;
        net::WriteTableRequest(stream, request);
        m_Peer->Send(stream, net::kHighPriority, net::kReliableOrdered, 0, m_MasterAddress, false);
        return;
    }
    if (!m_Peer->IsRunning() && !m_Peer->Start(1, 0))
        BroadcastNetworkMessage(kFailedToConnectToMasterServer, -2);
    m_QueryClientAttached = true;
    if (!m_Peer->ConnectTo(m_MasterAddress.ToString(false), m_MasterAddress.port, nullptr, 0, 12, 500))
    {
        if (m_Peer->IsRunning() && m_Peer->ConnectionCount() >= m_Peer->MaximumPeers())
        {
            if (manager != nullptr)
                manager->LogError(0, "Internal error while connecting to master server. Too many connected peers.");
        }
        else
        {
            if (manager != nullptr)
                manager->LogError(0, "Internal error while attempting to connect to master server.");
            BroadcastNetworkMessage(kFailedToConnectToMasterServer, -3);
        }
    }
    // Further queries are ignored while this is set. The accepted connection clears it and calls
    // QueryHostList again, which then finds the link and sends.
    m_PendingQuery = true;
}

void MasterServerInterface::NetworkUpdate()
{
    if (m_Peer == nullptr)
        return;
    const double now = Now();
    // Done before the check on m_Peer, because host updates travel over the manager's peer and do
    // not need the query peer. A rate of 0 or less turns them off; with a rate of 10 and an update
    // at 100, the next becomes due just after 110.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastUpdateTime > m_UpdateRate && m_GameName.size() >= 2 &&
        !m_PendingRegistration)
        SendHostUpdate();
    if (!m_Peer->IsRunning())
        return;
    // The query link is closed after 20 seconds without a query, unless a game is registered or
    // waiting to be.
    if (!m_Registered && !m_PendingRegistration && now - m_LastQueryTime > 20.0)
        m_Peer->Stop(50);
    // Tested again on every turn, because handling a packet can stop the peer, as HandleRedirect
    // does.
    while (m_Peer->IsRunning())
    {
        std::optional<net::Packet> packet = m_Peer->ReceiveHandled();
        if (!packet)
            break;
        ProcessPacket(*packet, true);
    }
}

// Puts the fields back to a starting state and stops the query peer; the manager's peer is not
// touched here. Setting the address to IPv4 0 lets the next use resolve the default host again.
void MasterServerInterface::ShutdownConnections()
{
    m_Peer->Stop(100);
    m_HostList.clear();
    m_MasterAddress = net::Address::FromIPv4(0, kDefaultPort);
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegistration = false;
    m_PendingQuery = false;
    m_RegistrationIdentifier = -1;
    m_Registered = false;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

// Handles the master server's messages for both links; onOwnPeer is true for those that
// NetworkUpdate reads from m_Peer. It matters for a failed connection, where only the query peer's
// own failure ends the pending query.
void MasterServerInterface::ProcessPacket(const net::Packet& packet, bool onOwnPeer)
{
    if (packet.data.empty())
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    const std::string sender = packet.sender.ToString();
    net::BitStream stream(packet.data.data(), packet.data.size());
    uint8_t id = 0;
    (void)stream.ReadU8(id);
    switch (id)
    {
    case net::kIdConnectionAccepted:
        manager->LogInfo(0, "Connected to master server at %s", sender.c_str());
        if (m_PendingRegistration)
        {
            // Must be cleared before the call, since RegisterHost returns at once while it is set.
            m_PendingRegistration = false;
            // The registration waited for this connection: the two-second rule against repeated
            // registrations does not drop it (a redirect answering a registration comes within it).
            m_LastUpdateTime = 0;
            RegisterHost(std::string(m_GameType), std::string(m_GameName), std::string(m_Comment));
        }
        if (m_PendingQuery)
        {
            // Cleared first for the same reason: QueryHostList returns early while a query is
            // pending.
            m_PendingQuery = false;
            QueryHostList(std::string(m_GameType));
        }
        break;
    case net::kIdConnectionFailed:
        manager->LogError(0, "Failed to connect to master server at %s", sender.c_str());
        // The message id itself serves as the error code, whereas failures found locally use
        // negative codes such as -2, -3 and -5.
        BroadcastNetworkMessage(kFailedToConnectToMasterServer, net::kIdConnectionFailed);
        m_PendingRegistration = false;
        // The query's connection failed: it is no longer pending, or no query could ever start again.
        if (onOwnPeer)
            m_PendingQuery = false;
        break;
    case net::kIdAlreadyConnected:
        manager->LogDebugError(0, "Already connected to the master server, the server probably hasn't cleaned up because of an abrupt disconnection.");
        BroadcastNetworkMessage(kFailedToConnectToMasterServer, net::kIdAlreadyConnected);
        m_PendingQuery = false;
        break;
    case net::kIdDisconnectionNotification:
        manager->LogInfo(0, "Disconnected from master server");
        BroadcastNetworkMessage(kDisconnectedFromMasterServer, net::kIdDisconnectionNotification);
        m_PendingQuery = false;
        break;
    case net::kIdConnectionLost:
        // A server gets its listing back without the game's help: with the link gone,
        // SendHostUpdate starts a new connection, and its acceptance repeats the registration from
        // the stored names. Other peers are only told of the loss.
        if (manager->IsServer())
        {
            manager->LogInfo(0, "Lost connection to master server, reconnecting and resending host info");
            m_PendingRegistration = false;
            SendHostUpdate();
        }
        else
        {
            manager->LogError(0, "Connection with master server lost");
            BroadcastNetworkMessage(kDisconnectedFromMasterServer, net::kIdConnectionLost);
            m_PendingQuery = false;
        }
        break;
    case net::kIdBanned:
        manager->LogError(0, "Temporarily banned from the master server");
        BroadcastNetworkMessage(kFailedToConnectToMasterServer, net::kIdBanned);
        break;
    case net::kIdTableQueryResult:
        manager->LogInfo(0, "Incoming host list query response from master server.");
        // The first byte is the message id, so the table starts one byte later.
        RebuildHostList(packet.data.data() + 1, packet.data.size() - 1);
        BroadcastNetworkMessage(kMasterServerEvent, kHostListReceived);
        break;
    case net::kIdTableUnknown:
        manager->LogError(0, "Unkown game type");
        break;
    case net::kIdTableWrongPassword:
        manager->LogError(0, "Incorrect master server password");
        break;
    case ID_MASTER_IDENTIFIER:
    {
        uint32_t identifier = 0;
        if (!stream.ReadU32(identifier))
        {
            manager->LogDebugError(0, "Malformed identifier from master server (%s)", sender.c_str());
            break;
        }
        manager->LogInfo(0, "Received identifier %u from master server", identifier);
        BroadcastNetworkMessage(kMasterServerEvent, kRegistrationSucceeded);
        // Later updates and the removal name the row by this number.
        m_RegistrationIdentifier = static_cast<int>(identifier);
        break;
    }
    case ID_MASTER_REDIRECT:
        HandleRedirect(packet);
        break;
    case ID_MASTER_NOTICE:
    {
        int32_t length = 0;
        // The length comes from the wire: only the bytes that are there are read.
        if (!stream.ReadI32(length) || length <= 0)
            break;
        const size_t available = stream.UnreadBits() / 8;
        // Negative lengths were ruled out above, so the cast keeps the value. A 20-byte packet has
        // 15 bytes left after the id and the length, so a length of 16 is refused.
        if (static_cast<size_t>(length) > available)
        {
            manager->LogDebugError(0, "Malformed message from master server (%s)", sender.c_str());
            break;
        }
        std::string text(length, '\0');
        if (stream.ReadBytes(text.data(), length))
            manager->LogMessage("Message from master server: %s", text.c_str());
        break;
    }
    default:
        manager->LogDebugError(0, "Unknown message from master server (%s) %d", sender.c_str(), id);
        break;
    }
}

void MasterServerInterface::RebuildHostList(const uint8_t* data, size_t size)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    net::Table table;
    const bool read = net::ReadTable(data, size, table);
    // The old list goes even when the answer cannot be read, so a malformed table leaves an empty
    // list rather than outdated hosts.
    m_HostList.clear();
    if (!read)
        return;
    for (const net::TableRow& row : table.rows)
    {
        const size_t at = kAnswerFirstColumn;
        const bool hasAddresses = at + kColumnAddresses < row.size() && row[at + kColumnAddresses].kind == net::TableCell::kBinary &&
                                  !row[at + kColumnAddresses].bytes.empty();
        // Name, addresses, port and identifier are required. A row lacking one is skipped and the
        // remaining rows are still read, while other missing cells just become 0 or empty text.
        if (CellText(row, at + kColumnGameName).empty() || !hasAddresses || CellNumber(row, at + kColumnPort) == 0 ||
            CellText(row, kAnswerIdentifier).empty())
        {
            if (manager != nullptr)
                manager->LogError(0, "Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.nat = CellNumber(row, at + kColumnNat);
        // The type is not taken from the row; it is the one stored last, normally by the query.
        host.gameType = m_GameType;
        host.gameName = CellText(row, at + kColumnGameName);
        host.connectedPlayers = CellNumber(row, at + kColumnPlayers);
        host.playerLimit = CellNumber(row, at + kColumnLimit);
        host.passwordProtected = CellNumber(row, at + kColumnPassword) != 0;
        host.port = CellNumber(row, at + kColumnPort);
        host.comment = CellText(row, at + kColumnComment);
        host.guid = CellText(row, kAnswerIdentifier);
        const std::string& slots = row[at + kColumnAddresses].bytes;
        // A length that is not a whole number of slots cannot be cut reliably, so the host is
        // still listed but without addresses.
        if (slots.size() % kInterfaceAddressSlotBytes != 0)
        {
            if (manager != nullptr)
                manager->LogError(0, "Malformed data inside IP information packet. Size was %f", static_cast<double>(slots.size()));
        }
        else
            for (size_t slot = 0; slot < slots.size(); slot += kInterfaceAddressSlotBytes)
            {
                // An empty slot ends the addresses; any slots after it are not read.
                if (slots[slot] == '\0')
                    break;
                // At most one slot's bytes, whether or not a terminator comes.
                const std::string text = slots.substr(slot, kInterfaceAddressSlotBytes);
                host.ipAddresses.push_back(text.substr(0, text.find('\0')));
            }
        m_HostList.push_back(std::move(host));
    }
}

// Moves both kinds of traffic to another master server and changes the facilitator. A server
// reconnects and registers at the new address, while other peers restart their query there.
void MasterServerInterface::HandleRedirect(const net::Packet& packet)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    net::BitStream stream(packet.data.data(), packet.data.size());
    uint8_t id = 0;
    uint32_t masterIP = 0, facilitatorIP = 0;
    uint16_t masterPort = 0, facilitatorPort = 0;
    // All five values are read before anything changes, so a message that is cut short leaves the
    // current addresses in place.
    if (!stream.ReadU8(id) || !stream.ReadU32(masterIP) || !stream.ReadU16(masterPort) || !stream.ReadU32(facilitatorIP) ||
        !stream.ReadU16(facilitatorPort))
    {
        manager->LogDebugError(0, "Malformed redirect from master server (%s)", packet.sender.ToString().c_str());
        return;
    }
    // The addresses arrive with every bit inverted: a received 0xF5FFFFFE becomes 0x0A000001. The
    // ports are used as they come.
    const net::Address master = net::Address::FromIPv4(~masterIP, masterPort);
    const net::Address facilitator = net::Address::FromIPv4(~facilitatorIP, facilitatorPort);
    manager->ChangeFacilitator(facilitator);
    // The old address is saved before it is overwritten, because the server branch needs it to
    // close the old link.
    manager->SetPreviousMasterAddress(m_MasterAddress);
    m_MasterAddress = master;
    m_PendingRegistration = false;
    if (manager->IsServer())
    {
        manager->GetPeer().CloseLink(manager->GetPreviousMasterAddress(), true);
        manager->LogInfo(0, "Redirecting master server host updates to %s", master.ToString().c_str());
        manager->LogInfo(0, "Changing facilitator location to %s", facilitator.ToString().c_str());
        // With m_MasterAddress already changed, this looks for a link to the new server and,
        // finding none, starts connecting; the registration follows on acceptance.
        SendHostUpdate();
    }
    else
    {
        manager->LogInfo(0, "Redirecting master server host list queries to %s", master.ToString().c_str());
        manager->LogInfo(0, "Changing facilitator location to %s", facilitator.ToString().c_str());
        m_Peer->Stop(200);
        m_QueryClientAttached = false;
        // Without this, QueryHostList would return at once if the redirect came while a query was
        // waiting. With the peer stopped, it starts the peer again and connects to the new
        // address.
        m_PendingQuery = false;
        QueryHostList(std::string(m_GameType));
    }
}

// TransferFields is empty, so this class adds no fields of its own to the transfer; the names,
// address and timers exist only at run time.
IMPLEMENT_OBJECT_TRANSFER(MasterServerInterface)

template<class TransferFunction>
void MasterServerInterface::TransferFields(TransferFunction&)
{
}
