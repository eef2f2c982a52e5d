/*
 * Supplies the fixture that runs the game's client against a local server process, with recorded
 * screens and a host resolver that tests can script. SetUp installs the shared pieces, StartServer
 * must come before StartManager because the manager takes its port from the server, and the pump
 * functions then call the manager's Update on the test's thread. The resolver script and the
 * singletons outlive a single test, so SetUp and TearDown reset them.
 */
#include "tests/Scripts/Network/NetTestSupport.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Network/Client/GameSchema.h"
#include "Scripts/Network/Client/HostResolver.h"
#include "tests/Scripts/Network/TypedJson.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <thread>

namespace nettest
{
namespace
{
char* ResolveForTests(const char* host, const char*)
{
    const ScriptedResolver& scripted = Resolver();
    if (scripted.active)
        return scripted.answers ? strdup(scripted.answer.c_str()) : nullptr;
    if (!host)
        return nullptr;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, "http", &hints, &result) != 0 || !result)
        return nullptr;
    char address[INET6_ADDRSTRLEN] = {};
    std::string answer;
    // Only the first result is used; either family may come first because the hints leave it open.
    if (result->ai_family == AF_INET6)
    {
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(result->ai_addr)->sin6_addr, address, sizeof(address));
        answer = std::string(address) + "&&ipv6";
    }
    else
    {
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, address, sizeof(address));
        answer = std::string(address) + "&&ipv4";
    }
    freeaddrinfo(result);
    return strdup(answer.c_str());
}
}  // namespace

ScriptedResolver& Resolver()
{
    static ScriptedResolver resolver;
    return resolver;
}

// Runs its work once per process, since the registered call and the schema text are shared by the
// tests.
void InstallGameSchemaAndResolver()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    static const InternalCallBinding resolver[] = {
        {GameNet::HostResolver::kResolverCall, reinterpret_cast<const void*>(&ResolveForTests)}};
    RegisterInternalCalls(resolver);
    GameNet::GameSchema::SetText(dorvan::NewStringUtf8(ReadSourceFile("Scripts/Network/Protocol/farm.schema")));
}

void NetClientTest::SetUp()
{
    InstallGameSchemaAndResolver();
    Resolver() = ScriptedResolver();
    m_PreviousScreens = GameNet::InstallGameScreens(&m_Screens);
    GameNet::ServerApi::s_Instance = nullptr;
}

// The connection closes while the server and the recording screens are still in place. Some tests
// call TearDown and SetUp themselves between rounds, so it must also cope with a manager that is
// already gone.
void NetClientTest::TearDown()
{
    if (GameNet::NetManager* manager = m_Manager.Get())
    {
        manager->CloseConnection();
        if (GameNet::NetManager::s_Instance == manager)
            GameNet::NetManager::s_Instance = nullptr;
    }
    m_Manager.Reset();
    m_Server.reset();
    GameNet::InstallGameScreens(m_PreviousScreens);
}

void NetClientTest::StartServer(const std::string& mode)
{
    m_Server = std::make_unique<FarmServerProcess>(mode);
    // A failed assertion leaves only this function; the calling test goes on.
    ASSERT_NE(m_Server->Port(), 0) << "the test server did not start";
}

GameNet::NetManager* NetClientTest::StartManager()
{
    GameNet::NetManager* manager = dorvan::New<GameNet::NetManager>();
    // The handle is set before starting, so TearDown can still close the manager if the start
    // raises.
    m_Manager = dorvan::Handle<GameNet::NetManager>(manager);
    manager->Awake();
    manager->StartWithSettings(dorvan::NewStringUtf8("127.0.0.1"),
                               dorvan::NewStringUtf8(std::to_string(m_Server ? m_Server->Port() : 1)));
    return manager;
}

GameNet::GameNetClient* NetClientTest::Client() const
{
    GameNet::NetManager* manager = m_Manager.Get();
    return manager ? manager->m_Client : nullptr;
}

// The condition is checked before the deadline, so one that already holds succeeds without an
// Update, and the last Update's effect still counts.
bool NetClientTest::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (GameNet::NetManager* manager = m_Manager.Get())
            manager->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void NetClientTest::PumpFor(std::chrono::milliseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (GameNet::NetManager* manager = m_Manager.Get())
            manager->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Needs StartManager first. The waits look at recorded calls, so older ones would satisfy them at
// once; clear the screens before a second login.
void NetClientTest::RegisterAndLogIn(const std::string& account, const std::string& credential)
{
    GameNet::NetManager* manager = m_Manager.Get();
    manager->Request04(account, credential, "555-0100");
    ASSERT_TRUE(PumpUntil([&] { return m_Screens.Has("MessagePopupShowText(Registered.)"); }));
    manager->Request03(account, credential);
    ASSERT_TRUE(PumpUntil([&] { return m_Screens.Has("StatePanelOnStateReply()"); }));
}
}  // namespace nettest
