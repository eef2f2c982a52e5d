#pragma once

// The game's side of the wire as the fuzz target and its seed generator see it: the managed runtime
// started, and a package host over the game's own schema that has a session open for every protocol
// with a response, so that a response frame is decoded against its protocol.

#include "VornaTestPaths.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Network/NetworkClasses.h"
#include "Scripts/Network/Schema/PackageHost.h"
#include "Scripts/Network/Schema/ProtocolSchema.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace fuzz
{
// Protocol tags of the game's schema lie below this.
constexpr int32_t kMaxProtocolTag = 1024;

// The session this side opens for a protocol's request.
inline int32_t SessionOf(const GameNet::SchemaProtocol* protocol)
{
    return protocol->m_Tag + 1;
}

inline dorvan::String* GameSchemaText()
{
    std::ifstream stream(std::string(VORNA_SOURCE_DIR) + "/Scripts/Network/Protocol/farm.schema", std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot read the game's schema");
    std::ostringstream text;
    text << stream.rdbuf();
    return dorvan::NewStringUtf8(text.str());
}

inline void StartManagedRuntime()
{
    GameNet::RegisterNetworkClasses();
    dorvan_start_runtime("DORVAN Root Domain");
}

// A host over the schema text, with the same text attached, as the game uses it.
inline GameNet::PackageHost* NewGameHost(dorvan::String* schemaText)
{
    GameNet::PackageHost* host = GameNet::PackageHost::Create(schemaText);
    if (!host)
        throw std::runtime_error("the game's schema has no package header");
    host->Attach(schemaText);
    return host;
}

// Opens the session of the protocol unless it is open already.
inline void OpenSession(GameNet::PackageHost* host, GameNet::SchemaProtocol* protocol)
{
    if (protocol->m_Response && !host->IsSessionOpen(SessionOf(protocol)))
        host->Request(dorvan::View(protocol->m_Name), nullptr, SessionOf(protocol));
}

inline void OpenAllSessions(GameNet::PackageHost* host)
{
    for (int32_t tag = 0; tag < kMaxProtocolTag; ++tag)
        if (GameNet::SchemaProtocol* protocol = host->m_AttachedSchema->GetProtocolByTag(tag))
            OpenSession(host, protocol);
}
}  // namespace fuzz
