#pragma once

// The start-up component that fills ServerConfig: it reads the configuration text (a file under the
// data folder on the desktop platform codes, a text asset of the resources on the device's), then
// fetches the remote switch text with the base library's web request, waiting for the answer on the
// calling thread, and logs the summary of the five settings.

#include "Scripts/Engine/Objects/EngineObject.h"

#include <string_view>

namespace FarmGame
{
class ConfigLoader : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ConfigLoader)
public:
    dorvan::String* remoteUrl;

    void Ctor();
    void Start();
    // The remote text at the URL into the switch; a failed fetch leaves it as it was, without a message.
    static void FetchRemoteText(dorvan::String* url);

    // The configuration text by platform code into ServerConfig; false (reported) when it is missing or
    // bad. Codes without a configuration source read nothing and answer true.
    static bool ReadConfiguration(int32_t platform);
    // The configuration text's values into ServerConfig, line by line; false (reported) when a line is
    // missing; the values before it stay stored.
    static bool TakeConfigText(std::string_view text);
    // Stores the remote text's lines, each logged first.
    static void TakeRemoteText(dorvan::Array<uint8_t>* body);
    static void LogSummary();
};
}  // namespace FarmGame
