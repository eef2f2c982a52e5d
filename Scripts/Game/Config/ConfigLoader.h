#pragma once

// The start-up component that fills ServerConfig: it reads the configuration text (a file under the
// data folder on the desktop platform codes, a text asset of the resources on the device's), then
// fetches the remote switch text through the engine's web request. The fetch runs as the start hook's
// coroutine and gives up after Literals::kRemoteTimeoutSeconds of real time, so a dead network delays
// nothing else and leaves the switch as it was. The summary of the five settings is logged when the
// fetch has ended either way.

#include "Scripts/Engine/Objects/EngineObject.h"

#include <string_view>

namespace VornaEngine
{
class WWW;
}

namespace FarmGame
{
class ConfigLoader : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ConfigLoader)
public:
    dorvan::String* remoteUrl;

    void Ctor();
    // The remote fetch's coroutine, or null when loading stopped at the configuration text (reported).
    dorvan::Object* Start();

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

// The remote fetch: polls the request each frame until it is done or the time-out has passed.
class RemoteSwitchFetch : public dorvan::Object
{
    DORVAN_CLASS(RemoteSwitchFetch)
public:
    VornaEngine::WWW* m_Request;
    float m_Deadline;
    bool m_Finished;

    static RemoteSwitchFetch* New(dorvan::String* url);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return nullptr; }
    void Reset() {}

private:
    void Finish(bool done);
};
}  // namespace FarmGame
