/*
 * Keeps one observed component in step between peers. Send sorts the players in scope into those
 * already given a full state and those not, packs one message per group and passes it to
 * SendToPlayers; Unpack applies such a message on the other side. Both directions go through
 * SerializeObserved, so a single field order serves writing and reading. In reliable delta mode
 * m_LastSentState and m_LastReceivedState are the bases of the next comparison, and a full state
 * has to arrive before updates are accepted. Scope and initial-state bits are indexed by player
 * slot.
 */
#include "Runtime/Networking/NetworkView.h"

#include "Platform/Net/NetPeer.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkStatePacker.h"
#include "Runtime/Networking/RemoteCalls.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/HeldClassIDs.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptMethodCache.h"

#include <cstring>
#include <memory>

namespace
{
// Records of up to this many bytes (plus alignment slack) stay on the stack.
constexpr size_t kStackRecordBytes = 1999;
}

NetworkView::NetworkView(MemoryLabel label) : Behaviour(label) {}

NetworkView::~NetworkView()
{
    // The nodes are members of this object, so a list still linking them would point into freed
    // memory.
    m_ManagerNode.Unlink();
    m_AllViewsNode.Unlink();
}

void NetworkView::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &NetworkView::RegisterClass, &InstallRPCRegistrationHook, nullptr, nullptr);
}

void NetworkView::RegisterClass()
{
    RegisterClassAfterBase<NetworkView, Behaviour>(&ProduceObjectOfClass<NetworkView>, false);
}

IMPLEMENT_OBJECT_TRANSFER(NetworkView)

template<class TransferFunction>
void NetworkView::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID, "m_ViewID", 16);
}

void NetworkView::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // Inactive views join this list too; the synchronized and unsynchronized lists are left to
    // AddToManager.
    manager->AddToAllViews(m_AllViewsNode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        SetupSceneViewID();
    // Comes after SetupSceneViewID, which may replace the whole ID and the level prefix with it.
    if ((awakeMode & 1) != 0 && m_ViewID.type == NetworkViewID::kSceneID)
        m_ViewID.SetLevelPrefix(manager->GetLevelPrefix());
}

void NetworkView::SetupSceneViewID()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // Scene IDs are allocated or checked here only outside play mode; in play mode the stored ID
    // is left as it is.
    if (manager == nullptr || IsPlayMode())
        return;
    if (m_ViewID.IsUnassigned())
    {
        if (manager->GetDebugLevel() >= 1)
            manager->LogMessage("Allocating scene view ID to new object");
        m_ViewID = manager->AllocateSceneViewID();
    }
    else
        m_ViewID = manager->ValidateSceneViewID(*this, m_ViewID);
}

void NetworkView::ResetToDefaults()
{
    // An observed component that is already set is kept; otherwise the view falls back to the
    // transform of its own object.
    if (static_cast<Component*>(m_Observed) != nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr)
        m_Observed = reinterpret_cast<Component*>(gameObject->GetTransform());
}

void NetworkView::AddToManager()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // A view with synchronization off is still listed, so the manager knows it although it sends
    // no state from that list.
    if (m_StateSynchronization != kOff)
        manager->AddToSynchronized(m_ManagerNode);
    else
        manager->AddToUnsynchronized(m_ManagerNode);
}

void NetworkView::RemoveFromManager() { m_ManagerNode.Unlink(); }

void NetworkView::SetStateSynchronization(int mode)
{
    m_StateSynchronization = mode;
    // The new mode may belong to the other list, so a listed view is filed again; a view not yet
    // listed only stores the mode.
    if (IsAddedToManager())
        AddToManager();
}

void NetworkView::SetViewID(const NetworkViewID& viewID)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
    {
        m_ViewID = viewID;
        return;
    }
    manager->LogDetail(GetInstanceID(), "Assigning a view ID: old view ID '%s', new view ID '%s'\n",
                       m_ViewID.ToString().c_str(), viewID.ToString().c_str());
    // This peer's own IDs get its own address, and a server looks other owners up in its player
    // table. A client holds only the server's record, so it stores ip 0 for an ID owned by anyone
    // else.
    int owner = manager->GetViewIDAllocator().FindOwner(viewID);
    if (owner == manager->GetPlayerID())
        m_OwnerAddress = manager->GetOwnAddress();
    else if (manager->IsServer())
        m_OwnerAddress = manager->GetAddressForPlayer(owner);
    else
        m_OwnerAddress.ip = 0;
    size_t slots = static_cast<size_t>(manager->GetPlayerSlotCount());
    // New slots start in scope: going from 2 bits to 4 slots adds two true bits. The other branch
    // drops bits beyond the slot count.
    if (m_Scope.size() < slots)
        m_Scope.resize(slots, true);
    else
        m_Scope.resize(slots);
    m_ViewID = viewID;
}

bool NetworkView::IsInScope(int playerIndex)
{
    if (playerIndex < 0)
        return false;
    if (static_cast<size_t>(playerIndex) < m_Scope.size())
        return m_Scope[static_cast<size_t>(playerIndex)];
    // A slot without a bit counts as in scope, and the answer is stored, so this query can grow
    // m_Scope.
    SetScope(playerIndex, true);
    return true;
}

void NetworkView::SetScope(int playerIndex, bool inScope)
{
    if (playerIndex < 0)
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    size_t index = static_cast<size_t>(playerIndex);
    bool grown = index >= m_Scope.size();
    if (grown)
        m_Scope.resize(index + 1, false);
    m_Scope[index] = inScope;
    if (manager != nullptr)
        manager->LogInfo(GetInstanceID(), grown ? "New scope index %d is now %s scope for %s" : "Scope index %d is now %s scope for %s",
                         playerIndex, inScope ? "in" : "out of", m_ViewID.ToString().c_str());
}

void NetworkView::SetInitialStateSent(int playerIndex, bool sent)
{
    if (playerIndex < 0)
        return;
    size_t index = static_cast<size_t>(playerIndex);
    if (index < m_InitialStateSent.size())
    {
        m_InitialStateSent[index] = sent;
        if (NetworkManager* manager = GetNetworkManagerPtr())
            manager->LogInfo(GetInstanceID(), "Initial state being sent to index %d", playerIndex);
        return;
    }
    // Send reads a missing bit as not sent, so clearing one past the end needs no growth.
    if (!sent)
        return;
    // Slots skipped by the growth are filled with false, so their players still get a full state
    // first.
    m_InitialStateSent.resize(index + 1, false);
    m_InitialStateSent[index] = true;
}

void NetworkView::ClearOwnerAndInitialState()
{
    // Without these bits the next Send treats each selected player as new and gives it a full
    // state.
    m_InitialStateSent.clear();
    m_OwnerAddress.ip = 0;
}

NetworkView::ObservedKind NetworkView::ResolveObserved(Component*& observed) const
{
    observed = m_Observed;
    if (observed == nullptr)
        return kNone;
    int classID = observed->GetClassID();
    // Subclasses match as well as the class itself. The observed pointer is already set at this
    // point, so Pack can name the class of an unsupported component.
    if (IsDerivedFromClassID(classID, Rigidbody::kClassID))
        return kRigidbody;
    if (IsDerivedFromClassID(classID, Transform::kClassID))
        return kTransform;
    if (IsDerivedFromClassID(classID, kHeldClassIDAnimation))
        return kAnimation;
    if (IsDerivedFromClassID(classID, ScriptBehaviour::kClassID))
        return kScript;
    return kUnsupported;
}

// Runs the same calls for both directions and touches the component before them when writing,
// after them when reading. The result tells whether a write changed something; reading never
// raises that flag, and Unpack ignores the result.
bool NetworkView::SerializeObserved(NetworkStatePacker& packer, Component& observed, ObservedKind kind,
                                    NetworkMessageInfo& info)
{
    switch (kind)
    {
    case kRigidbody:
    {
        Rigidbody& body = static_cast<Rigidbody&>(observed);
        PhysicsModule physics;
        RigidbodyState state;
        if (packer.IsWriting())
            physics.GetRigidbodyState(body, state);
        // The thresholds count only in delta mode, where a position change of 5e-6 goes unsent;
        // otherwise the values go out whatever they are.
        packer.Serialize(state.position, 1e-5f);
        packer.Serialize(state.rotation, 1e-4f);
        packer.Serialize(state.velocity, 1e-5f);
        packer.Serialize(state.angularVelocity, 1e-5f);
        if (packer.IsReading())
            physics.SetRigidbodyState(body, state);
        break;
    }
    case kTransform:
    {
        Transform& transform = static_cast<Transform&>(observed);
        // The current values are fetched for reading too: outside delta mode a value missing from
        // a short stream then keeps what the transform already has.
        Vector3f position = transform.GetLocalPosition();
        Quaternionf rotation = transform.GetLocalRotation();
        Vector3f scale = transform.GetLocalScale();
        packer.Serialize(position, 1e-5f);
        packer.Serialize(rotation, 1e-4f);
        packer.Serialize(scale, 1e-5f);
        if (packer.IsReading())
            transform.SetLocalPositionRotationScale(position, rotation, scale);
        break;
    }
    case kAnimation:
    {
        IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
        if (provider == nullptr)
            break;
        // The count is this peer's own and is not sent, so both peers need the same number of
        // states; with differing counts the reader would take the wrong number of bits.
        int count = provider->GetStateCount(observed);
        // Besides the empty case this stops a negative count, which would become a huge size_t
        // below.
        if (count <= 0)
            break;
        size_t bytes = static_cast<size_t>(count) * sizeof(AnimationStateSyncRecord);
        AnimationStateSyncRecord stackRecords[kStackRecordBytes / sizeof(AnimationStateSyncRecord)];
        std::unique_ptr<AnimationStateSyncRecord[]> heapRecords;
        AnimationStateSyncRecord* records = stackRecords;
        // Up to 1984 bytes stay in the stack array (1984 + 15 = 1999); from 1985 bytes on the
        // records go to the heap, and heapRecords frees them when the case ends.
        if (bytes + 15 > kStackRecordBytes)
        {
            heapRecords.reset(new AnimationStateSyncRecord[static_cast<size_t>(count)]);
            records = heapRecords.get();
        }
        // When reading, a short stream can leave fields unfilled; they then reach ReadStates as
        // zeros and not as leftover memory.
        std::memset(static_cast<void*>(records), 0, bytes);
        if (packer.IsWriting())
            provider->WriteStates(observed, records, count);
        for (int i = 0; i < count; ++i)
        {
            // The flag goes through a local bool so that it takes one bit on the wire.
            bool enabled = records[i].enabled != 0;
            packer.Serialize(enabled);
            records[i].enabled = enabled ? 1 : 0;
            packer.Serialize(records[i].weight, 0.01f);
            packer.Serialize(records[i].time, 0.01f);
        }
        if (packer.IsReading())
            provider->ReadStates(observed, records, count);
        break;
    }
    case kScript:
    {
        ScriptBehaviour& behaviour = static_cast<ScriptBehaviour&>(observed);
        GameObject* gameObject = behaviour.GetGameObjectPtr();
        ScriptingObjectPtr instance = behaviour.GetInstance();
        ScriptingMethodPtr method = behaviour.GetMethod(kScriptMethodOnSerializeNetworkView);
        DorvanManager* scripting = GetDorvanManager();
        // With an inactive object, no instance or no such method, nothing is serialized, so a
        // writer reports no change.
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || instance == nullptr ||
            method == kScriptingNullMethod || scripting == nullptr)
            break;
        ScriptingClassPtr streamClass = scripting->GetCommonScriptingClasses().bitStream;
        ScriptingFieldPtr pointerField = streamClass != nullptr ? ScriptingClassGetField(streamClass, "m_Ptr") : nullptr;
        if (pointerField == nullptr)
            break;
        ScriptingObjectPtr stream = ScriptingObjectNew(streamClass);
        if (stream == nullptr)
            break;
        // The packer's address is copied straight into the m_Ptr field of the managed stream
        // object, through which the script's stream calls can reach this packer.
        char* pointerSlot = static_cast<char*>(static_cast<void*>(stream)) + ScriptingFieldGetOffset(pointerField);
        NetworkStatePacker* packerPointer = &packer;
        std::memcpy(pointerSlot, &packerPointer, sizeof packerPointer);
        ScriptingArguments arguments;
        arguments.AddObject(stream);
        // Passed by pointer, so info has to stay alive until the invocation returns.
        arguments.AddValueTypePointer(&info);
        arguments.AdjustToMethod(method);
        ScriptingExceptionPtr exception = nullptr;
        ScriptingMethodInvoke(method, instance, arguments, &exception);
        // The exception ends here. What the script wrote before throwing stays in the stream and
        // is still sent if it counts as a change.
        if (exception != nullptr)
            LogScriptingException(exception, behaviour.GetInstanceID(), nullptr);
        // The packer lives on the caller's stack, while a script may keep the stream object.
        // Clearing the field, after an exception too, stops a kept object from leading to a packer
        // that is gone.
        packerPointer = nullptr;
        std::memcpy(pointerSlot, &packerPointer, sizeof packerPointer);
        break;
    }
    default:
        return false;
    }
    return packer.HasChanged();
}

bool NetworkView::Pack(net::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previous,
                       size_t previousSize, uint8_t messageID)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    Component* observed = nullptr;
    ObservedKind kind = ResolveObserved(observed);
    // Emptied before the first early return, because Send uses one stream for both messages and
    // recognises a refused initial state by its zero bits.
    stream.Reset();
    if (kind == kNone || manager == nullptr)
        return false;
    if (kind == kUnsupported)
    {
        std::string what = std::string(observed->GetClassName()) + " (view " + m_ViewID.ToString() + ")";
        manager->LogViewError(GetInstanceID(), "Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                          what.c_str());
        return false;
    }
    if (!m_ViewID.IsPackable())
    {
        manager->LogViewError(GetInstanceID(), "View ID %s is past the limits of the packed form; its state is not sent",
                          m_ViewID.ToString().c_str());
        return false;
    }
    // This byte goes in front of the timestamp, so the packet's first byte tells the proxy what it
    // holds.
    if (manager->GetUsingProxy() && manager->IsClient())
        stream.WriteU8(ID_PROXIED_VIEW_STATE);
    // The prefix takes 1 + 8 bytes, which puts messageID at byte 9, where GetPacketIdentifier
    // looks for it once a proxied message has lost its extra byte. The packed view ID and the
    // state follow.
    stream.WriteU8(ID_TIMESTAMP);
    stream.WriteU64(manager->GetTimeMS());
    stream.WriteU8(messageID);
    m_ViewID.Write(stream);
    NetworkStatePacker packer(stream, newState, previous, previousSize, false);
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    bool changed = SerializeObserved(packer, *observed, kind, info);
    // A false result can still leave a complete message in the stream, which the initial send
    // makes use of.
    return changed && packer.IsWriteOk();
}

void NetworkView::SendToPlayers(const std::vector<net::Address>& players, const std::vector<bool>& relayed,
                                net::BitStream& stream, int reliability, bool initial)
{
    // Not checked for null here: Send, which calls this, has already returned if there is no
    // manager.
    NetworkManager& manager = *GetNetworkManagerPtr();
    for (size_t i = 0; i < players.size(); ++i)
    {
        // The two vectors run in parallel. A relayed player gets its own copy, wrapped in the
        // relay identifier and its address and sent to the proxy.
        if (relayed[i])
        {
            net::BitStream relay;
            relay.WriteU8(ID_RELAY_TO_PEER);
            relay.WriteU32(~players[i].ip);
            relay.WriteU16(players[i].port);
            relay.WriteBytes(stream.Data(), stream.NumberOfBytes());
            // A failed send is only logged, so the remaining players still get their message.
            if (!manager.GetPeer().Send(relay, net::kHighPriority, reliability, 0, manager.GetProxyAddress(), false))
                manager.LogViewError(GetInstanceID(), initial ? "Failed to send relayed initial update" : "Failed to send relayed state update");
            manager.LogDetail(GetInstanceID(), initial ? "Sending initial state relay message through proxy, destination is %s"
                                                       : "Sending state update relay message through proxy, destination is %s",
                              players[i].ToString().c_str());
        }
        else if (!manager.GetPeer().Send(stream, net::kHighPriority, reliability, 0, players[i], false))
            manager.LogViewError(GetInstanceID(), initial ? "Failed to send initial update" : "Failed to send state update");
    }
}

void NetworkView::Send(const net::Address& address, bool broadcast)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    std::vector<net::Address> updates, initials;
    std::vector<bool> updatesRelayed, initialsRelayed;
    for (const NetworkPlayerRecord& player : manager->GetPlayers())
    {
        // With broadcast on, the address names the one player to leave out; with it off, the only
        // one to serve.
        bool match = broadcast ? player.address != address : player.address == address;
        // A client's single record is the server, so it is selected whatever the address and group
        // say.
        bool selected = (match && manager->IsSendGroupEnabled(player.address, m_Group)) || manager->IsClient();
        if (!selected || !IsInScope(player.slotIndex))
            continue;
        size_t index = static_cast<size_t>(player.slotIndex);
        // A slot beyond the array has had no full state yet and goes to the initial group.
        if (index < m_InitialStateSent.size() && m_InitialStateSent[index])
        {
            updates.push_back(player.address);
            updatesRelayed.push_back(player.relayed);
        }
        else
        {
            initials.push_back(player.address);
            initialsRelayed.push_back(player.relayed);
            SetInitialStateSent(player.slotIndex, true);
        }
    }
    bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    net::BitStream stream;
    if (!updates.empty())
    {
        std::vector<uint8_t> newState;
        if (delta)
            newState.reserve(m_LastSentState.size());
        // The players in this group share one message and one base, so a delta is packed once and
        // not per player.
        bool changed = Pack(stream, delta ? &newState : nullptr, delta ? m_LastSentState.data() : nullptr,
                            delta ? m_LastSentState.size() : 0, ID_VIEW_STATE);
        if (changed)
        {
            // Each delta builds on the one before, so a lost or reordered one would spoil the
            // receiver's base; it goes reliable and ordered. Without delta an update carries the
            // whole state and a lost one is made up for by the next.
            SendToPlayers(updates, updatesRelayed, stream, delta ? net::kReliableOrdered : net::kUnreliableSequenced, false);
            manager->LogDetail(GetInstanceID(), "Sending generic state update, broadcast %s, view ID '%s'\n",
                               broadcast ? "on" : "off", m_ViewID.ToString().c_str());
            // The base moves on only together with a sent message. After a refused or unchanged
            // one the receivers still hold the old base, and the next delta has to be made against
            // that.
            if (delta)
                m_LastSentState.swap(newState);
        }
    }
    if (!initials.empty())
    {
        std::vector<uint8_t> newState;
        if (delta)
            newState.reserve(m_LastSentState.size());
        // Packed against no previous state, so values are compared with zeros, just as the
        // receiver starts from a cleared cache. The result is ignored because an all-zero state
        // counts as unchanged, yet a new player still needs it.
        Pack(stream, delta ? &newState : nullptr, nullptr, 0, ID_VIEW_STATE_FULL);
        // A view ID past the packed limits or an observed component that cannot be packed leaves nothing.
        if (stream.NumberOfBits() == 0 || !m_ViewID.IsPackable())
            return;
        // Reliable whatever the mode, since the player is already marked and later calls send it
        // updates only.
        SendToPlayers(initials, initialsRelayed, stream, net::kReliableOrdered, true);
        manager->LogDetail(GetInstanceID(), "Sending generic initial state update, broadcast %s, view ID '%s'\n",
                           broadcast ? "on" : "off", m_ViewID.ToString().c_str());
        if (delta)
            m_LastSentState.swap(newState);
    }
}

// Expects the stream to stand just behind the view ID that Pack wrote, as reading starts with the
// state itself.
void NetworkView::Unpack(net::BitStream& stream, NetworkMessageInfo& info, uint8_t messageID)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    if (messageID == ID_VIEW_STATE_FULL)
    {
        m_HasInitialState = true;
        // The sender packed this state against zeros, so the old base must go or unchanged values
        // would be filled in from it.
        m_LastReceivedState.clear();
    }
    else if (delta && !m_HasInitialState)
    {
        // A delta names only what changed and cannot be applied without a base. Outside delta mode
        // an update is complete and is accepted without a full state before it.
        if (manager != nullptr)
            manager->LogViewError(GetInstanceID(), "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                              m_ViewID.ToString().c_str());
        return;
    }
    std::vector<uint8_t> newState;
    if (delta)
        newState.reserve(m_LastReceivedState.size());
    // Must use delta mode exactly when the sender does, because the change bits are part of the
    // stream.
    NetworkStatePacker packer(stream, delta ? &newState : nullptr, delta ? m_LastReceivedState.data() : nullptr,
                              delta ? m_LastReceivedState.size() : 0, true);
    Component* observed = nullptr;
    ObservedKind kind = ResolveObserved(observed);
    if (kind == kNone)
        LogDiagnostic("Receiving state for an object whose network view exists but the observed object no longer exists",
                      0, "", 0, kLogModeLog, GetInstanceID(), 0);
    else if (kind == kUnsupported)
        LogDiagnostic("Network View synchronization error. Received packet but the observed class is not supported as a synchronization type",
                      0, "", 0, kLogModeError, GetInstanceID(), 0);
    else
        SerializeObserved(packer, *observed, kind, info);
    // By now SerializeObserved has applied what it read, with fallback values for the rest, so
    // this only reports the short message.
    if (!packer.IsReadOk() && manager != nullptr)
        manager->LogDebugError(GetInstanceID(), "Received a truncated state update for view ID %s", m_ViewID.ToString().c_str());
    if (manager != nullptr)
        manager->LogDetail(GetInstanceID(), "Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    // The state just read becomes the base of the next update, matching the swap in Send.
    if (delta)
        m_LastReceivedState.swap(newState);
}
