// The network manager's remote calls: its four system calls (network instantiation and destruction, and
// the request and delivery of view-ID batches), the server's forwarding of arriving calls, and the buffer
// of calls kept for the players who join later.

#include "Runtime/Networking/NetworkManager.h"

#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/RemoteCalls.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Scripting/ObjectInternalCalls.h"

#include <algorithm>
#include <string>

// Runs the engine's own remote calls between server and clients and keeps a store of calls for
// later players. The callbacks registered here lead to the Receive methods, which check the peer's
// role and the sender before they act. A server passes accepted instantiations and destructions on
// through SendRemoteCallToOthers, which picks the direct or the proxy path for each player;
// RelayRemoteCall also puts buffered calls into m_RemoteCalls. SendBufferedRemoteCalls replays
// that store to one player, and RemoveBufferedRemoteCalls takes entries out of it. Clients get
// view-ID batches by a request and an answer, with pendingBatchRequests counting those still open.
void NetworkManager::RegisterSystemCalls()
{
    // The callbacks capture a bare this, so the manager must outlive its registrations with the
    // peer.
    m_Peer->RegisterCall(kRequestViewIDBatchCall, [this](const uint8_t*, size_t, const net::Address& sender,
                                                         const std::string&, uint64_t) {
        ReceiveRequestViewIDBatch(sender);
    });
    m_Peer->RegisterCall(kReceiveViewIDBatchCall, [this](const uint8_t* data, size_t bits, const net::Address& sender,
                                                         const std::string&, uint64_t) {
        ReceiveViewIDBatch(data, bits, sender);
    });
    m_Peer->RegisterCall(kNetworkDestroyCall, [this](const uint8_t* data, size_t bits, const net::Address& sender,
                                                     const std::string&, uint64_t) {
        ReceiveNetworkDestroy(data, bits, sender);
    });
    // Of the four, only this call hands on its timestamp, which the instantiation uses and the
    // relay to other players repeats.
    m_Peer->RegisterCall(kNetworkInstantiateCall, [this](const uint8_t* data, size_t bits, const net::Address& sender,
                                                         const std::string&, uint64_t timestamp) {
        ReceiveNetworkInstantiate(data, bits, sender, timestamp);
    });
}

// Checks the group and the sender, instantiates locally, and then lets RelayRemoteCall forward and
// buffer the call. On a client that last step does no more than log.
void NetworkManager::ReceiveNetworkInstantiate(const uint8_t* data, size_t bitLength, const net::Address& sender,
                                               uint64_t timestamp)
{
    net::BitStream arguments = RemoteCallPayload(data, bitLength);
    int32_t group = 0;
    // The group comes first in the payload and is read ahead of the rest, so that a disabled group
    // can stop the call before anything is created.
    if (!arguments.ReadI32(group))
    {
        LogDebugError(0, "Malformed Network.Instantiate from %s", sender.ToString().c_str());
        return;
    }
    if (!IsReceiveGroupEnabled(sender, group))
    {
        LogInfo(0, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // A client takes instantiations only from its server, which passes the players' ones on.
    if (m_PeerType != kServer && !(m_PeerType == kClient && sender == m_ServerAddress))
    {
        LogDebugError(0, "Refused a Network.Instantiate from %s, which is not the server", sender.ToString().c_str());
        return;
    }
    // Reading the group moved the read position; NetworkInstantiate has to start from the
    // beginning of the payload again.
    arguments.ResetReadPointer();
    bool refused = false;
    NetworkInstantiate(arguments, sender, timestamp, &refused);
    // A refused instantiation is neither forwarded nor buffered, so players who join later do not
    // receive it either.
    if (refused)
        return;
    arguments.ResetReadPointer();
    // The entry is buffered with a default view ID, so it is not filed under the ID of a view that
    // the call creates. The sender is left out of the forwarding, since the call came from it.
    RelayRemoteCall(kNetworkInstantiateCall, kRemoteCallOthersToo | kRemoteCallBuffered, NetworkViewID(), group, timestamp,
                    sender, arguments);
}

// Destroys the object behind the view and, on a server, forwards the call to the other players.
// The permission check comes before the lookup, so a refused call changes nothing.
void NetworkManager::ReceiveNetworkDestroy(const uint8_t* data, size_t bitLength, const net::Address& sender)
{
    net::BitStream arguments = RemoteCallPayload(data, bitLength);
    NetworkViewID viewID;
    if (!viewID.Read(arguments))
    {
        LogDebugError(0, "Malformed remote Network.Destroy from %s", sender.ToString().c_str());
        return;
    }
    LogDetail(0, "Network destroying view ID '%s'", viewID.ToString().c_str());
    // A server takes a destroy only from the player owning the view, a client only from its server.
    bool allowed = m_PeerType == kServer ? GetPlayerIDForAddress(sender) >= 0 &&
                                               m_ViewIDAllocator.FindOwner(viewID) == GetPlayerIDForAddress(sender)
                                         : m_PeerType == kClient && sender == m_ServerAddress;
    if (!allowed)
    {
        LogDebugError(0, "Refused a remote Network.Destroy of view '%s' from %s, which does not own it",
                      viewID.ToString().c_str(), sender.ToString().c_str());
        return;
    }
    // The group decides who gets the forwarded call and is taken from the view before its object
    // is destroyed. If the view is not found, it stays 0 and a server still forwards the call.
    int group = 0;
    if (NetworkView* view = ViewFromID(viewID))
    {
        group = view->GetGroup();
        if (GameObject* gameObject = view->GetGameObjectPtr())
            ScriptingDestroyObject(gameObject->GetInstanceID(), -1.0f);
    }
    else
        LogDebugError(0, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                      viewID.ToString().c_str());
    if (m_PeerType == kServer)
    {
        arguments.ResetReadPointer();
        // Passing the sender as the exception keeps the call from going back to the player it came
        // from.
        SendRemoteCallToOthers(kNetworkDestroyCall, arguments, net::kHighPriority, sender, std::nullopt, group);
    }
}

// Starts a destruction from this side: the call goes out first, then the local object is
// destroyed. A failed send is logged and does not stop the local destruction.
bool NetworkManager::DestroyNetworkView(const NetworkViewID& viewID)
{
    if (m_PeerType == kNotConnected)
    {
        LogError(0, "Failed Network.Destroy because we are not connected.");
        return false;
    }
    NetworkView* view = ViewFromID(viewID);
    if (view == nullptr)
    {
        LogError(0, "Couldn't destroy game object because the associated network view '%s' was not found",
                 viewID.ToString().c_str());
        return false;
    }
    // The server takes a client's destroy only for the client's own views: the rest would live on elsewhere.
    if (m_PeerType == kClient && m_ViewIDAllocator.FindOwner(viewID) != m_PlayerID)
    {
        LogError(0, "Couldn't destroy the network view '%s' because another player owns it", viewID.ToString().c_str());
        return false;
    }
    net::BitStream arguments;
    viewID.Write(arguments);
    // Read while the view is certain to exist, as its object is destroyed further down.
    const int group = view->GetGroup();
    // A server sends to the players itself and has no originating player to leave out, hence the
    // default address. A client calls the server alone, whose ReceiveNetworkDestroy forwards to
    // the rest.
    if (m_PeerType == kServer)
        SendRemoteCallToOthers(kNetworkDestroyCall, arguments, net::kHighPriority, net::Address(), std::nullopt, group);
    else if (!m_Peer->Call(kNetworkDestroyCall, arguments, net::kHighPriority, net::kReliableOrdered, 0, m_ServerAddress,
                           false, std::nullopt))
        LogDebugError(0, "Couldn't send RPC function '%s'\n", kNetworkDestroyCall);
    // The server leaves the calling client out when it forwards, so no call comes back to do this
    // and the local object must be destroyed here.
    if (GameObject* gameObject = view->GetGameObjectPtr())
        ScriptingDestroyObject(gameObject->GetInstanceID(), -1.0f);
    return true;
}

// Asks the server for a further batch without waiting for it; the answer arrives in
// ReceiveViewIDBatch.
bool NetworkManager::RequestViewIDBatch()
{
    if (m_PeerType != kClient)
        return false;
    net::BitStream empty;
    if (!m_Peer->Call(kRequestViewIDBatchCall, empty, net::kHighPriority, net::kReliableOrdered, 0, m_ServerAddress, false,
                      std::nullopt))
        return false;
    // Counted after the call was sent, so a failed send leaves no open request behind that no
    // answer would ever settle.
    ++m_ViewIDAllocator.pendingBatchRequests;
    return true;
}

// Server side of the batch request: finds the player, checks its limit, allocates a batch and
// sends back its index by the path the player is connected through.
void NetworkManager::ReceiveRequestViewIDBatch(const net::Address& sender)
{
    // A peer that is not a server gets -1 here and so takes the same way out as an unknown sender.
    int player = m_PeerType == kServer ? GetPlayerIDForAddress(sender) : -1;
    if (player < 0)
    {
        LogDebugError(0, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const std::vector<int>& owners = m_ViewIDAllocator.GetOwnerTable();
    // The owner table names a player once for each batch it holds, so counting the entries gives
    // the number of its batches. In a table of 0, 2, 2, 1, player 2 holds two.
    if (std::count(owners.begin(), owners.end(), player) >= kMaxBatchesPerPlayer)
    {
        LogDebugError(0, "Refused a view ID batch request from player %d, who already holds %d batches", player,
                      kMaxBatchesPerPlayer);
        return;
    }
    uint32_t batch = m_ViewIDAllocator.AllocateBatch(player);
    net::BitStream arguments;
    // The answer carries nothing but the batch index, which ReceiveViewIDBatch reads back as a
    // single 32-bit value.
    arguments.WriteU32(batch);
    const NetworkPlayerRecord* record = GetPlayerForAddress(sender);
    // A relayed player has no direct link to call over, so the call is built as a packet and sent
    // wrapped through the proxy.
    const bool sent = record != nullptr && record->relayed
                          ? SendToRelayedPlayer(net::Peer::MakeCallPacket(kReceiveViewIDBatchCall, arguments, std::nullopt),
                                                sender, net::kHighPriority, net::kReliableOrdered)
                          : m_Peer->Call(kReceiveViewIDBatchCall, arguments, net::kHighPriority, net::kReliableOrdered, 0,
                                         sender, false, std::nullopt);
    if (sent)
        LogDetail(0, "Sent batch %d of size %d to %d\n", static_cast<int>(batch),
                  static_cast<int>(m_ViewIDAllocator.GetBatchSize()), player);
    else
        LogDebugError(0, "Failed to send RPC batch to client!");
}

void NetworkManager::ReceiveViewIDBatch(const uint8_t* data, size_t bitLength, const net::Address& sender)
{
    net::BitStream arguments = RemoteCallPayload(data, bitLength);
    uint32_t batch = 0;
    // A batch counts only when a client gets it from its server, whose owner table decides which
    // player holds which IDs. A short payload and a wrong sender end in the same log line.
    if (!arguments.ReadU32(batch) || m_PeerType != kClient || sender != m_ServerAddress)
    {
        LogDebugError(0, "Failed receiving RPC batch index");
        return;
    }
    m_ViewIDAllocator.FeedAvailableBatch(batch);
    // The check keeps the counter from dropping below zero when a batch arrives with no request
    // open; the batch itself is still used.
    if (m_ViewIDAllocator.pendingBatchRequests > 0)
        --m_ViewIDAllocator.pendingBatchRequests;
}

// Forwards a call to the other players, buffers it, or does both, as mode asks. Elsewhere than on
// a server it returns after the log line.
void NetworkManager::RelayRemoteCall(const std::string& name, int mode, const NetworkViewID& view, int group,
                                     uint64_t timestamp, const net::Address& sender, const net::BitStream& parameters)
{
    LogDetail(0, "Relay RPC - name: %s - mode %d - sender %s", name.c_str(), mode & 3, sender.ToString().c_str());
    if (m_PeerType != kServer)
        return;
    // The low two bits of mode pick the target. The buffered flag is tested apart from them, so a
    // call can be sent and buffered at once, as ReceiveNetworkInstantiate asks.
    int target = mode & 3;
    // Both targets lead to the same send, which leaves the sender out. Another target is not sent
    // from here but can still be buffered below.
    if (target == kRemoteCallOthers || target == kRemoteCallOthersToo)
        SendRemoteCallToOthers(name, parameters, net::kHighPriority, sender, timestamp, group);
    if (mode & kRemoteCallBuffered)
        AddBufferedRemoteCall(name, GetPlayerIDForAddress(sender), view, group, parameters);
}

// Sends the call to the players one by one. A failed send is logged and the loop carries on, so
// one player's trouble does not hold the call back from the others.
void NetworkManager::SendRemoteCallToOthers(const std::string& name, const net::BitStream& parameters, int priority,
                                            const net::Address& except, std::optional<uint64_t> timestamp, int group)
{
    // The group becomes a shift count below, and only 0 to 31 name a bit in a 32-bit mask.
    if (group < 0 || group >= 32)
        return;
    for (const NetworkPlayerRecord& player : m_Players.GetRecords())
    {
        // Bit number group of the player's mask must be set. With a mask of binary 0101, group 2
        // gives 1 and is sent, while group 1 gives 0 and is skipped.
        if (player.address == except || !((player.sendGroupMask >> group) & 1u) || player.disconnected)
            continue;
        if (player.relayed)
        {
            if (!SendToRelayedPlayer(net::Peer::MakeCallPacket(name, parameters, timestamp), player.address, priority,
                                     net::kReliableOrdered))
                LogDebugError(0, "Couldn't send RPC function '%s' through proxy\n", name.c_str());
        }
        else if (!m_Peer->Call(name, parameters, priority, net::kReliableOrdered, 0, player.address, false, timestamp))
            LogDebugError(0, "Couldn't send RPC function '%s'\n", name.c_str());
    }
}

// Sends a call to one player by ID. Unlike SendRemoteCallToOthers, it looks neither at the send
// group mask nor at the disconnected flag.
void NetworkManager::SendRemoteCallToPlayer(const std::string& name, const net::BitStream& parameters, int playerID)
{
    // Points into the player records, so these must not change before the send below is done.
    const NetworkPlayerRecord* target = nullptr;
    for (const NetworkPlayerRecord& player : m_Players.GetRecords())
        if (player.playerID == playerID)
            target = &player;
    if (target == nullptr)
    {
        LogDebugError(0, "Couldn't relay RPC call '%s' because the player %d is not connected", name.c_str(), playerID);
        return;
    }
    bool sent = false;
    if (target->relayed)
    {
        LogDetail(0, "Server sending proxied relay specific target RPC '%s' to %s", name.c_str(),
                  target->address.ToString().c_str());
        // The stamp is the server's time at this send, not a time taken over from the original
        // caller.
        sent = SendToRelayedPlayer(net::Peer::MakeCallPacket(name, parameters, net::GetTimeMS()), target->address,
                                   net::kHighPriority, net::kReliableOrdered);
    }
    else
        sent = m_Peer->Call(name, parameters, net::kHighPriority, net::kReliableOrdered, 0, target->address, false,
                            net::GetTimeMS());
    if (!sent)
        LogDebugError(0, "Couldn't relay RPC call '%s'", name.c_str());
}

// The player ID, view and group are stored with the call because RemoveBufferedRemoteCalls selects
// entries by them.
void NetworkManager::AddBufferedRemoteCall(const std::string& name, int playerID, const NetworkViewID& view, int group,
                                           const net::BitStream& parameters)
{
    m_RemoteCalls.Add(name, playerID, view, group, parameters);
    LogInfo(0, "Added RPC '%s' to buffer.", name.c_str());
}

// Replays the whole buffer to one player, whatever the group of an entry. The calls go out in the
// order of the store as reliable ordered sends, and a failed one is logged without ending the
// replay.
void NetworkManager::SendBufferedRemoteCalls(const NetworkPlayerRecord& player)
{
    for (const BufferedRemoteCall& entry : m_RemoteCalls.GetEntries())
    {
        if (player.relayed)
        {
            // Add is given no timestamp to store, so a replayed call carries the time of the
            // replay and not that of the original call.
            if (!SendToRelayedPlayer(net::Peer::MakeCallPacket(entry.name, entry.parameters, net::GetTimeMS()), player.address,
                                     net::kHighPriority, net::kReliableOrdered))
                LogError(0, "Couldn't send buffered RPCs to proxied client");
        }
        else if (!m_Peer->Call(entry.name, entry.parameters, net::kHighPriority, net::kReliableOrdered, 0, player.address,
                               false, net::GetTimeMS()))
            LogError(0, "Couldn't send buffered RPCs to client");
    }
}

// On a client this turns into a message to the server, which holds the buffer; on other peers the
// entries are removed directly.
void NetworkManager::RemoveBufferedRemoteCalls(int playerID, const NetworkViewID& view, uint32_t groupMask)
{
    if (m_PeerType == kClient)
    {
        // The stream is a member that is used again, so what it held before must be cleared first.
        m_Stream.Reset();
        m_Stream.WriteU8(ID_DROP_BUFFERED_RPCS);
        // Player ID, view and mask must be written in this order, since HandleDropBufferedCalls
        // reads them back the same way.
        m_Stream.WriteI32(playerID);
        view.Write(m_Stream);
        m_Stream.WriteU32(groupMask);
        if (m_Peer->Send(m_Stream, kMessagePriority, kMessageReliability, 0, m_ServerAddress, false))
            LogInfo(0, "Sent remove RPCs player command to server");
        else
            LogDebugError(0, "Failed to send remove RPCs command to network");
        return;
    }
    // The callback logs the removed entries one at a time, and the return value gives their number
    // for the summary below.
    const int removed = m_RemoteCalls.Remove(playerID, view, groupMask, [this](const BufferedRemoteCall& entry) {
        LogInfo(0, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", entry.name.c_str(),
                entry.view.ToString().c_str(), entry.playerID, entry.group);
    });
    LogInfo(0, "%d RPC function were removed with RemoveRPC", removed);
}

// Server side of the message that RemoveBufferedRemoteCalls sends from a client.
void NetworkManager::HandleDropBufferedCalls(const net::Packet& packet)
{
    net::BitStream message(packet.data.data(), packet.data.size());
    int32_t playerID = 0;
    NetworkViewID view;
    uint32_t mask = 0;
    // The named player ID has to be read although it is not used, because the view and the mask
    // lie behind it.
    if (!message.IgnoreBytes(1) || !message.ReadI32(playerID) || !view.Read(message) || !message.ReadU32(mask))
    {
        LogDebugError(0, "Malformed remove RPCs command from %s", packet.sender.ToString().c_str());
        return;
    }
    // Only the server keeps a buffer, and a client may drop only its own calls: the sender's ID stands in
    // for whatever ID the message names.
    if (m_PeerType != kServer)
    {
        LogDebugError(0, "Unhandled message %d from %s", ID_DROP_BUFFERED_RPCS, packet.sender.ToString().c_str());
        return;
    }
    int sender = GetPlayerIDForAddress(packet.sender);
    if (sender < 0)
    {
        LogDebugError(0, "Ignored a remove RPCs command from %s, which is not a player", packet.sender.ToString().c_str());
        return;
    }
    // The peer is a server at this point, so the call works on the buffer directly and sends no
    // message. If player 3 names player 5, it is the calls of player 3 that are matched.
    RemoveBufferedRemoteCalls(sender, view, mask);
}
