#pragma once

// The game client's receive path as the fuzz targets drive it: every session open, the input's first byte
// picking the size of the receives and the rest arriving as the server's byte stream.

#include "Scripts/Network/Client/FrameReader.h"
#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Schema/PackageHost.h"
#include "tests/fuzz/WireFuzzing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz
{
// Opens every protocol's session on `host` (matched responses close theirs, so each input starts with all
// open), then hands `data` to a new client over `host` in receives of the size its first byte picks, until
// the data ends or the client ends the receives. Returns the client with its packages queued, not pumped.
// `size` is at least 1.
inline GameNet::GameNetClient* ReceiveGameStream(GameNet::PackageHost* host, const uint8_t* data, size_t size)
{
    OpenAllSessions(host);
    GameNet::GameNetClient* client = dorvan::New<GameNet::GameNetClient>();
    client->m_Reader = GameNet::FrameReader::New();
    client->m_Queue = dorvan::List<GameNet::DecodedPackage*>::New();
    client->m_Host = host;
    const size_t chunk = 1 + size_t(data[0]) * 9;
    for (size_t at = 1; at < size;)
    {
        const size_t n = std::min({chunk, size - at, size_t(client->m_Reader->FreeCount())});
        std::memcpy(client->m_Reader->m_Bytes->Data() + client->m_Reader->FreeOffset(), data + at, n);
        at += n;
        if (!client->TakeReceived(static_cast<int32_t>(n)))
            break;
    }
    return client;
}
}  // namespace fuzz
