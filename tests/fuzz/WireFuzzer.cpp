// The game's wire from the peer's side: a frame body as it arrives is dispatched (zero-unpacked, its
// package header and then its body decoded against the protocol it names or the session it answers),
// and the same bytes are decoded once more as an unpacked struct of a protocol's request or response
// type. Malformed input must give null, never a fault or an exception.

#include "Scripts/Network/Wire/PackBuffer.h"
#include "Scripts/Network/Wire/PackageCodec.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ManagedFuzzing.h"
#include "tests/fuzz/WireFuzzing.h"

#include <cstddef>
#include <cstdint>

using namespace GameNet;

namespace
{
PackageHost* gHost = nullptr;  // kept alive by its handle
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::UseManagedCollector(argc, argv);
    fuzz::SilenceEngineReports();
    fuzz::StartManagedRuntime();
    gHost = fuzz::NewGameHost(fuzz::GameSchemaText());
    static dorvan::Handle<PackageHost> hostHandle(gHost);
    fuzz::OpenAllSessions(gHost);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ManagedInput input;
    if (size > size_t(PackBuffer::kMaxSize))
        return -1;
    DecodedPackage* package = gHost->Dispatch(PackBuffer::FromBytes(data, static_cast<int32_t>(size)));
    // A matched response closes its session: open it again for the next input.
    if (package && package->m_Kind == kPackageResponse && package->m_Protocol)
        fuzz::OpenSession(gHost, package->m_Protocol);

    if (size >= 2)
    {
        SchemaProtocol* protocol = gHost->m_AttachedSchema->GetProtocolByTag(data[0]);
        SchemaType* type = protocol ? ((data[1] & 1) ? protocol->m_Response : protocol->m_Request) : nullptr;
        if (type)
        {
            PackBuffer* body = PackBuffer::FromBytes(data + 2, static_cast<int32_t>(size - 2));
            gHost->m_AttachedSchema->Codec()->Decode(type, body);
        }
    }
    return 0;
}
