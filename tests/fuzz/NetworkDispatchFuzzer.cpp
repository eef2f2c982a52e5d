// Arriving packets handed to the network manager's dispatch, as a listening server (which uses the relay proxy
// at 10.0.0.1:10746) and as a peer that is not connected: the first input byte picks the manager and the next
// six the sender (address and port), the rest is the packet. The rest is also read as a view state, plain and against a previous state, through the
// state packer, as the payload of a network instantiation (on the peer that is not connected, which takes
// any sender; no prefab is known, so only the payload is read) and as a remote-call string. Malformed packets
// must be reported and dropped, never fault.

#include "Platform/Net/NetBitStream.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkStatePacker.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Networking/RemoteCalls.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
NetworkManager* gServer = nullptr;
NetworkManager* gIdle = nullptr;

void ReadState(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* newState, const std::vector<uint8_t>& previous)
{
    net::BitStream stream(bytes.data(), bytes.size());
    NetworkStatePacker packer(stream, newState, previous.data(), previous.size(), true);
    NetworkViewID viewID;
    Vector3f position;
    Quaternionf rotation;
    bool flag = false;
    uint8_t small = 0;
    int32_t number = 0;
    uint8_t block[5] = {};
    packer.Serialize(viewID);
    packer.Serialize(position, 1e-5f);
    packer.Serialize(rotation, 1e-4f);
    packer.Serialize(flag);
    packer.Serialize(small);
    packer.Serialize(number);
    packer.Serialize(block, sizeof block);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    gServer = new NetworkManager(kMemBaseObject);
    gIdle = new NetworkManager(kMemBaseObject);
    if (!gServer->InitializeServer(4, 0))
        return 0;
    // Packets from this sender are the relay proxy's.
    gServer->SetProxy(net::Address::FromIPv4(0x0a000001, 10746), true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    NetworkManager& manager = (data[0] & 1) ? *gServer : *gIdle;
    net::Packet packet;
    packet.sender = net::Address::FromIPv4(uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 8 | data[4],
                                           uint16_t(data[5] << 8 | data[6]));
    packet.data.assign(data + 7, data + size);
    manager.DispatchPacket(packet);
    // Players that arrive through forged setup requests would pile up over a run.
    if (gServer->GetPlayerCount() > 16)
    {
        gServer->Disconnect(0, true);
        static_cast<void>(gServer->InitializeServer(4, 0));
        gServer->SetProxy(net::Address::FromIPv4(0x0a000001, 10746), true);
    }
    std::vector<uint8_t> newState;
    ReadState(packet.data, nullptr, {});
    ReadState(packet.data, &newState, std::vector<uint8_t>(data + 1, data + 7));
    net::BitStream instantiation(packet.data.data(), packet.data.size());
    gIdle->NetworkInstantiate(instantiation, packet.sender, 0);
    net::BitStream text(packet.data.data(), packet.data.size());
    std::string decoded;
    static_cast<void>(ReadRPCString(text, decoded));
    return 0;
}
