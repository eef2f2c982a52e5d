#include "Scripts/Game/Config/ConfigLoader.h"

#include "Platform/Base/FileRead.h"
#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Network/Client/GameSchema.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Web/WWW.h"
#include "Scripts/Game/Config/ConfigText.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Network/Client/ServerConfig.h"

namespace FarmGame
{
using dorvan::String;
using GameNet::ServerConfig;

namespace
{
void ReportConfigError(const std::string& message)
{
    VornaEngine::Debug::LogLevel2(dorvan::NewStringUtf8("Server configuration: " + message));
}

String** ConfigSlot(size_t line)
{
    static String** const kSlots[5] = {&ServerConfig::serverHost, &ServerConfig::serverPort, &ServerConfig::photoBaseUrl,
                                       &ServerConfig::photoUploadUrl, &ServerConfig::photoNamePrefix};
    return kSlots[line];
}
}  // namespace

void ConfigLoader::Ctor()
{
    ScriptBehaviour::Ctor();
    remoteUrl = dorvan::NewStringUtf8(Literals::kRemoteUrl);
}

bool ConfigLoader::ReadConfiguration(int32_t platform)
{
    std::string text;
    if (platform == 7 || platform == 2 || platform == 0 || platform == 1)
    {
        const std::string path = dorvan::ToUtf8(VornaEngine::Application::GetDataPath()) + Literals::kConfigFileName;
        FILE* file = platform::OpenRegularFile(path, "rb");
        if (file == nullptr)
        {
            ReportConfigError("cannot open " + path);
            return false;
        }
        const int64_t length = platform::StreamLength(file);
        if (length > 0)
        {
            text.resize(size_t(length));
            if (!platform::ReadStreamAt(file, 0, text.data(), length).IsOk())
                text.clear();
        }
        std::fclose(file);
    }
    else if (platform == 11 || platform == 8)
    {
        auto* asset = dorvan::As<VornaEngine::TextAsset>(VornaEngine::Resources::Load(
            dorvan::NewStringUtf8(Literals::kConfigResourcePath), VornaEngine::TypeOf<VornaEngine::TextAsset>()));
        if (!VornaEngine::Object::IsAlive(asset))
        {
            ReportConfigError(std::string("no text asset at ") + Literals::kConfigResourcePath);
            return false;
        }
        dorvan::Array<uint8_t>* bytes = asset->GetBytes();
        if (bytes != nullptr)
            text.assign(reinterpret_cast<const char*>(bytes->Data()), bytes->Length());
    }
    else
        return true;
    return TakeConfigText(text);
}

bool ConfigLoader::TakeConfigText(std::string_view text)
{
    const ConfigTextValues read = ReadConfigText(text);
    for (size_t line = 0; line < read.values.size(); ++line)
        *ConfigSlot(line) = dorvan::NewStringUtf8(read.values[line]);
    if (!read.error.empty())
    {
        ReportConfigError(read.error);
        return false;
    }
    return true;
}

void ConfigLoader::TakeRemoteText(dorvan::Array<uint8_t>* body)
{
    if (body == nullptr)
        return;
    for (const std::string& line :
         ReadRemoteText(std::string_view(reinterpret_cast<const char*>(body->Data()), body->Length())))
    {
        String* text = dorvan::NewStringUtf8(line);
        VornaEngine::Debug::Log(dorvan::Concat(dorvan::NewStringUtf8(Literals::kRemoteLinePrefix), text));
        ServerConfig::remoteSwitch = text;
    }
}

void ConfigLoader::LogSummary()
{
    String* const values[5] = {ServerConfig::serverHost, ServerConfig::serverPort, ServerConfig::photoBaseUrl,
                               ServerConfig::photoUploadUrl, ServerConfig::photoNamePrefix};
    for (size_t i = 0; i < 5; ++i)
        VornaEngine::Debug::Log(dorvan::Concat(dorvan::NewStringUtf8(Literals::kSummaryPrefixes[i]), values[i]));
}

// The network client's protocol schema from the resources, unless one is installed already; the network
// manager's start connects with it.
static void InstallSchemaFromResources()
{
    if (GameNet::GameSchemaText() != nullptr)
        return;
    auto* asset = dorvan::As<VornaEngine::TextAsset>(VornaEngine::Resources::Load(
        dorvan::NewStringUtf8(Literals::kSchemaResourcePath), VornaEngine::TypeOf<VornaEngine::TextAsset>()));
    if (!VornaEngine::Object::IsAlive(asset) || asset->GetBytes() == nullptr)
        return;
    dorvan::Array<uint8_t>* bytes = asset->GetBytes();
    GameNet::GameSchema::SetText(
        dorvan::NewStringUtf8(std::string(reinterpret_cast<const char*>(bytes->Data()), bytes->Length())));
}

dorvan::Object* ConfigLoader::Start()
{
    InstallSchemaFromResources();
    if (!ReadConfiguration(VornaEngine::Application::GetPlatform()))
        return nullptr;
    return RemoteSwitchFetch::New(remoteUrl);
}

RemoteSwitchFetch* RemoteSwitchFetch::New(String* url)
{
    auto* fetch = dorvan::New<RemoteSwitchFetch>();
    fetch->m_Deadline = VornaEngine::Time::GetRealtimeSinceStartup() + Literals::kRemoteTimeoutSeconds;
    try
    {
        auto* request = dorvan::New<VornaEngine::WWW>();
        request->Ctor(url);
        fetch->m_Request = request;
    }
    catch (const dorvan::ManagedThrow&)
    {
        // Any failure of the fetch is quiet: the switch keeps its value.
        fetch->m_Request = nullptr;
    }
    return fetch;
}

void RemoteSwitchFetch::Finish(bool done)
{
    m_Finished = true;
    VornaEngine::WWW* request = m_Request;
    m_Request = nullptr;
    if (request != nullptr)
    {
        try
        {
            if (done && request->GetError() == nullptr)
                ConfigLoader::TakeRemoteText(request->GetBytes());
        }
        catch (const dorvan::ManagedThrow&)
        {
        }
        request->Dispose();
    }
    ConfigLoader::LogSummary();
}

bool RemoteSwitchFetch::MoveNext()
{
    if (m_Finished)
        return false;
    if (m_Request == nullptr)
    {
        Finish(false);
        return false;
    }
    bool done = false;
    try
    {
        done = m_Request->GetIsDone();
    }
    catch (const dorvan::ManagedThrow&)
    {
        Finish(false);
        return false;
    }
    if (done || VornaEngine::Time::GetRealtimeSinceStartup() >= m_Deadline)
    {
        Finish(done);
        return false;
    }
    return true;
}

DORVAN_DEFINE_CLASS(ConfigLoader, "", "ConfigLoader", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ConfigLoader::Ctor>();
    c.Field("remoteUrl", &ConfigLoader::remoteUrl);
    c.MethodReturning<&ConfigLoader::Start, dorvan::IEnumerator>("Start");
}

DORVAN_DEFINE_CLASS(RemoteSwitchFetch, "", "RemoteSwitchFetch", kGameAssemblyName, dorvan::Object)
{
    c.Implements<dorvan::IEnumerator>();
    c.Field("request", &RemoteSwitchFetch::m_Request, dorvan::kFieldPrivate);
    c.Field("deadline", &RemoteSwitchFetch::m_Deadline, dorvan::kFieldPrivate);
    c.Field("finished", &RemoteSwitchFetch::m_Finished, dorvan::kFieldPrivate);
    c.Method<&RemoteSwitchFetch::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&RemoteSwitchFetch::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&RemoteSwitchFetch::Reset>("Reset", dorvan::kMethodVirtual);
}
}  // namespace FarmGame
