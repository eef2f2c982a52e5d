#pragma once

// Puts a game object on the network: its view ID, the one observed component whose state is synchronized
// and the mode, the per-player scope and initial-state bits, and the packing of the observed state into
// state messages and back.

#include "Platform/Net/NetAddress.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Networking/NetworkingClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Player/Behaviour.h"

#include <cstdint>
#include <vector>

namespace Vorna { class Component; }
using Vorna::Component;
class NetworkStatePacker;
namespace net { class BitStream; }

// The managed NetworkMessageInfo, passed to scripts by pointer.
struct NetworkMessageInfo
{
    double timestamp = -1.0;
    int32_t sender = -1;
    NetworkViewID viewID;
};

class NetworkView : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(NetworkView)
    enum StateSynchronization { kOff = 0, kReliableDeltaCompressed = 1, kUnreliable = 2 };

    explicit NetworkView(MemoryLabel label);
    ~NetworkView() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    void Update() override {}

    static void AddToClassRegistry();
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER()

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& viewID);
    const net::Address& GetOwnerAddress() const { return m_OwnerAddress; }
    int GetGroup() const { return m_Group; }
    void SetGroup(int group) { m_Group = group; }
    int GetStateSynchronization() const { return m_StateSynchronization; }
    // Moves the view between the manager's synchronized and unsynchronized lists while it is registered.
    void SetStateSynchronization(int mode);
    Component* GetObserved() const { return m_Observed; }
    void SetObserved(Component* observed) { m_Observed = observed; }

    void Send(const net::Address& address, bool broadcast);
    void SendToAllButOwner() { Send(m_OwnerAddress, true); }
    bool Pack(net::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previous, size_t previousSize,
              uint8_t messageID);
    void Unpack(net::BitStream& stream, NetworkMessageInfo& info, uint8_t messageID);

    bool IsInScope(int playerIndex);
    void SetScope(int playerIndex, bool inScope);
    void SetInitialStateSent(int playerIndex, bool sent);
    void ClearOwnerAndInitialState();
    void SetupSceneViewID();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // Runs the observed component's kind through the packer; false for a missing or unsupported observed.
    enum ObservedKind { kNone, kRigidbody, kTransform, kAnimation, kScript, kUnsupported };
    ObservedKind ResolveObserved(Component*& observed) const;
    bool SerializeObserved(NetworkStatePacker& packer, Component& observed, ObservedKind kind, NetworkMessageInfo& info);
    void SendToPlayers(const std::vector<net::Address>& players, const std::vector<bool>& relayed, net::BitStream& stream,
                       int reliability, bool initial);

    NetworkViewID m_ViewID;
    PPtr<Component> m_Observed;
    net::Address m_OwnerAddress = net::Address::FromIPv4(0, 0xFFFF);
    int m_Group = 0;
    int m_StateSynchronization = kReliableDeltaCompressed;
    std::vector<uint8_t> m_LastSentState;
    std::vector<uint8_t> m_LastReceivedState;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_Scope;
    IntrusiveListNode<NetworkView> m_ManagerNode{this};
    IntrusiveListNode<NetworkView> m_AllViewsNode{this};
    bool m_HasInitialState = false;
};
