/*
 * Loads the server settings at start-up. Start installs the network schema, then reads the
 * settings from a file or a text asset, depending on the platform number, into ServerConfig's
 * static fields. Only if that succeeds does it fetch the remote text, which sets
 * ServerConfig::remoteSwitch, and log a summary. Problems with the settings are logged and end
 * Start early, while a failed fetch does not hold up the summary.
 */
#include "Scripts/Game/Config/ConfigLoader.h"

#include "Platform/Base/FileRead.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Dorvan/CoreLibrary/WebRequest.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Network/Client/GameSchema.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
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

// Maps a line's position to its setting, from 0 for serverHost up to 4 for photoNamePrefix. The
// index has to be below 5, and the order must match the values from ReadConfigText.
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

// Returns false when the source cannot be opened or its text has an error. A platform number
// outside both groups returns true with nothing read, so ServerConfig keeps its values and Start
// carries on.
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
            // The buffer already has its full length here, so a failed read must empty it, or
            // leftover bytes would be parsed as settings. The empty text still goes to
            // TakeConfigText.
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
    // Tested after the values are stored, so the ones that were read stay in ServerConfig even
    // when false is returned.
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
        // Each line overwrites the one before: lines a and b leave b in remoteSwitch, and no lines
        // leave the old value.
        ServerConfig::remoteSwitch = text;
    }
}

void ConfigLoader::LogSummary()
{
    // Must keep the order of kSummaryPrefixes, since the two are paired by index.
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

void ConfigLoader::Start()
{
    // Comes before the settings are read, so a failure there, which ends Start, does not keep the
    // schema from being installed.
    InstallSchemaFromResources();
    if (!ReadConfiguration(VornaEngine::Application::GetPlatform()))
        return;
    FetchRemoteText(remoteUrl);
    LogSummary();
}

void ConfigLoader::FetchRemoteText(String* url)
{
    // Any failure of the fetch is quiet: the switch keeps its value.
    try
    {
        TakeRemoteText(dorvan::WebRequest::Create(url)->GetResponseBytes());
    }
    catch (const dorvan::ManagedThrow&)
    {
    }
}

// Start is the only method registered; the others are reached from it.
DORVAN_DEFINE_CLASS(ConfigLoader, "", "ConfigLoader", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ConfigLoader::Ctor>();
    c.Field("remoteUrl", &ConfigLoader::remoteUrl);
    c.Method<&ConfigLoader::Start>("Start");
}
}  // namespace FarmGame
