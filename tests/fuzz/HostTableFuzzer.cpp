// Master-server traffic: the input is read as a kit table (a host-list answer), as a table request (what the
// loopback master server reads) and, with its first byte as the message identifier, as a packet from the
// master server handed to the master-server interface (host lists, identifiers, notices, redirects).
// Malformed data must be reported and dropped, never fault.

#include "Platform/Net/NetHostTable.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Player/ManagerContext.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

namespace
{
NetworkManager* gHostTableManager = nullptr;
MasterServerInterface* gHostTableMaster = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    gHostTableManager = new NetworkManager(kMemBaseObject);
    gHostTableMaster = new MasterServerInterface(kMemBaseObject);
    SetManagerInContext(kNetworkManager, gHostTableManager);
    SetManagerInContext(kMasterServerInterface, gHostTableMaster);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    net::Table table;
    static_cast<void>(net::ReadTable(data, size, table));
    net::TableRequest request;
    static_cast<void>(net::ReadTableRequest(data, size, request));
    gHostTableMaster->RebuildHostList(data, size);
    net::Packet packet;
    packet.sender = gHostTableMaster->GetMasterAddress();
    packet.data.assign(data, data + size);
    gHostTableMaster->ProcessPacket(packet);
    // A redirect moves the master address; the next input comes from the first one again.
    gHostTableMaster->SetMasterAddress(net::Address::FromIPv4(0, MasterServerInterface::kDefaultPort));
    return 0;
}
