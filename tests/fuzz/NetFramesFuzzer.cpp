// The game client's receive path from the server's side: the input's first byte picks the size of the
// receives, the rest is the byte stream that arrives. It is put together into frames, each frame
// dispatched and queued, and every queued package handed to the game's handlers. Malformed input must
// end the receives or drop the package, never fault.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Network/Client/FrameReader.h"
#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Client/GameSchema.h"
#include "Scripts/Network/Schema/PackageHost.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/GameClientFuzzing.h"
#include "tests/fuzz/ManagedFuzzing.h"
#include "tests/fuzz/WireFuzzing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace GameNet;

namespace
{
PackageHost* gHost = nullptr;  // kept alive by its handle
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::UseManagedCollector(argc, argv);
    fuzz::SilenceEngineReports();
    RegisterEngineInternalCalls();
    fuzz::StartManagedRuntime();
    GameSchema::SetText(fuzz::GameSchemaText());
    gHost = fuzz::NewGameHost(GameSchemaText());
    static dorvan::Handle<PackageHost> hostHandle(gHost);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ManagedInput input;
    if (size < 1 || size > 1 << 20)
        return -1;
    GameNetClient* client = fuzz::ReceiveGameStream(gHost, data, size);
    while (client->QueuedCount() > 0)
        client->Pump();
    return 0;
}
