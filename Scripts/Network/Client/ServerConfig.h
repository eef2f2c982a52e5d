#pragma once

// The server settings the game reads at start: six texts, null until the game's configuration loader
// sets them. The network manager's start connects to serverHost and serverPort; the photo store's
// addresses and the login screen's remote switch are the game's. Nothing clears or reloads them.

#include "Platform/Dorvan/Runtime.h"

namespace GameNet
{
class ServerConfig : public dorvan::Object
{
    DORVAN_CLASS(ServerConfig)
public:
    static dorvan::String* serverHost;
    static dorvan::String* serverPort;
    static dorvan::String* photoBaseUrl;
    static dorvan::String* photoUploadUrl;
    static dorvan::String* remoteSwitch;
    static dorvan::String* photoNamePrefix;

    void Ctor() {}
};
}  // namespace GameNet
