// The server configuration: the configuration and remote texts, the loader by platform code, the remote
// switch fetched with the base library's web request from a loopback server (lines, an empty body, an
// error status, a dead port, a server that answers late while the caller waits), and the network manager
// connecting to a fresh local game server with the settings so read.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Game/Config/ConfigLoader.h"
#include "Scripts/Game/Config/ConfigText.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Network/Client/ServerConfig.h"
#include "tests/Runtime/WebRequests/LoopbackHttpServer.h"
#include "tests/Scripts/Game/GameSceneTest.h"
#include "tests/Scripts/Network/NetTestSupport.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
using FarmGame::ConfigLoader;
using GameNet::ServerConfig;
namespace Literals = FarmGame::Literals;

// Checks how server settings travel from text to the static ServerConfig fields and on to a
// connection. Plain tests cover the two text readers, then the fixture runs the loader on a file
// it writes and on a loopback web server, reading results from the static fields and from counts
// of log lines. Those fields outlive a test, so they are cleared around each one that uses them.
// The last test feeds a configuration to the network manager and waits until its client is
// connected. Null fields are shown as "<null>", which keeps them apart from empty strings.
std::string Value(dorvan::String* text)
{
    return text == nullptr ? "<null>" : dorvan::ToUtf8(text);
}

void ClearServerConfig()
{
    // All six fields are static, so a value left here would be seen by the next test.
    ServerConfig::serverHost = ServerConfig::serverPort = ServerConfig::photoBaseUrl = nullptr;
    ServerConfig::photoUploadUrl = ServerConfig::remoteSwitch = ServerConfig::photoNamePrefix = nullptr;
}

TEST(ConfigText, ValuesAreLinesWithoutTheirLabelsAndBlanks)
{
    // The second case shows the order of the steps: the byte order mark goes, both "host:" labels
    // are cut from the line, and the blanks around the rest are trimmed, giving "a b". Its
    // "photos:" line leaves an empty string that still counts as one of the five values, and the
    // last line needs no line end.
    const struct
    {
        std::string text;
        std::vector<std::string> values;
        bool complete;
    } cases[] = {
        {"host:  farm.example \nport:7788\nphotos: http://p/\nupload: http://u/\nprefix: pic\n",
         {"farm.example", "7788", "http://p/", "http://u/", "pic"}, true},
        // A label inside a value goes too; a missing label is no error; CR LF and CR end lines.
        {"\xEF\xBB\xBFhost:a host:b\r\n 80 \rphotos:\nupload:x\nprefix:y", {"a b", "80", "", "x", "y"}, true},
        {"host: h\nport: 1\nphotos: p\nupload: u\nprefix: q\nextra lines are not read\n", {"h", "1", "p", "u", "q"}, true},
        {"host: h\nport: 1\nphotos: p\n", {"h", "1", "p"}, false},
        {"", {}, false},
        // Whatever a line holds is its value: a port that is no number, a long line.
        {"host: h\nport: seventy\nphotos: p\nupload: u\nprefix: q\n", {"h", "seventy", "p", "u", "q"}, true},
        {"host: h\nport: 2\nphotos: " + std::string(2000, 'x') + "\nupload: u\nprefix: q\n",
         {"h", "2", std::string(2000, 'x'), "u", "q"}, true},
    };
    for (const auto& c : cases)
    {
        const FarmGame::ConfigTextValues read = FarmGame::ReadConfigText(c.text);
        EXPECT_EQ(read.values, c.values) << c.text.substr(0, 80);
        // Fewer than five lines give an error, yet the values read so far are still returned. Only
        // the presence of an error is compared here, its text just helps when a case fails.
        EXPECT_EQ(read.error.empty(), c.complete) << c.text.substr(0, 80) << ": " << read.error;
    }
}

TEST(ConfigText, RemoteLinesInOrder)
{
    EXPECT_EQ(FarmGame::ReadRemoteText("a\nb\r\nc"), (std::vector<std::string>{"a", "b", "c"}));
    // An empty line in the middle is kept as a value, but the final line end does not add another
    // one.
    EXPECT_EQ(FarmGame::ReadRemoteText("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    // Empty text gives no lines at all, not one empty line, which is why an empty body can leave
    // the remote switch alone.
    EXPECT_TRUE(FarmGame::ReadRemoteText("").empty());
    EXPECT_EQ(FarmGame::ReadRemoteText("on\n" + std::string(5000, 'z') + "\noff\n"),
              (std::vector<std::string>{"on", std::string(5000, 'z'), "off"}));
}

class ConfigLoaderTest : public gametest::GameSceneTest
{
protected:
    void SetUp() override
    {
        GameSceneTest::SetUp();
        ClearServerConfig();
    }
    void TearDown() override
    {
        // The fields let go of their strings while the base fixture is still up.
        ClearServerConfig();
        GameSceneTest::TearDown();
    }

    void WriteConfigFile(const std::string& text)
    {
        const std::filesystem::path data = folders.PathTo("bundle") + "/Data";
        std::filesystem::create_directories(data);
        // The name is appended as plain text with no separator, so the literal must bring its own
        // slash to land inside the folder. The temporary stream closes at the end of this
        // statement, so the text is on disk before the loader reads it.
        std::ofstream(data.string() + Literals::kConfigFileName, std::ios::binary) << text;
    }

    // The start sequence's remote fetch and summary, as Start runs them after the configuration.
    bool Fetch(const std::string& url)
    {
        ConfigLoader::FetchRemoteText(dorvan::NewStringUtf8(url));
        ConfigLoader::LogSummary();
        // True means the summary line was logged exactly once. It says nothing about the fetch
        // itself, which may have failed, as with the dead port.
        return Logged(Literals::kSummaryPrefixes[4]) == 1;
    }
};

TEST_F(ConfigLoaderTest, DesktopCodesReadTheFileUnderTheDataFolder)
{
    WriteConfigFile("host: 127.0.0.1\nport: 7788\nphotos: http://127.0.0.1/p/\nupload: http://127.0.0.1/u\nprefix: farm\n");
    // The five lines are stored by position: host, port, photo base address, upload address and
    // name prefix. The remote switch is not among them and stays null.
    EXPECT_TRUE(ConfigLoader::ReadConfiguration(7));
    EXPECT_EQ(Value(ServerConfig::serverHost), "127.0.0.1");
    EXPECT_EQ(Value(ServerConfig::serverPort), "7788");
    EXPECT_EQ(Value(ServerConfig::photoBaseUrl), "http://127.0.0.1/p/");
    EXPECT_EQ(Value(ServerConfig::photoUploadUrl), "http://127.0.0.1/u");
    EXPECT_EQ(Value(ServerConfig::photoNamePrefix), "farm");
    EXPECT_EQ(Value(ServerConfig::remoteSwitch), "<null>");

    // Codes without a configuration source read nothing and go on.
    ClearServerConfig();
    // The file from above still exists and the fields were just cleared, so a null host shows that
    // code 3 did not read it. Having nothing to read counts as success.
    EXPECT_TRUE(ConfigLoader::ReadConfiguration(3));
    EXPECT_EQ(Value(ServerConfig::serverHost), "<null>");
}

TEST_F(ConfigLoaderTest, ABadConfigurationStopsWithAnErrorAndKeepsWhatWasRead)
{
    // No file has been written yet, so opening it fails and no field is set.
    EXPECT_FALSE(ConfigLoader::ReadConfiguration(0));
    EXPECT_EQ(Logged("Server configuration: cannot open"), 1);
    EXPECT_EQ(Value(ServerConfig::serverHost), "<null>");

    WriteConfigFile("host: farm\nport: 80\nphotos: p\n");
    EXPECT_FALSE(ConfigLoader::ReadConfiguration(1));
    EXPECT_EQ(Logged("the configuration has 3 lines; it needs 5"), 1);
    // A failed read is not rolled back: the three lines present are stored, and only the fields
    // after them stay null.
    EXPECT_EQ(Value(ServerConfig::serverHost), "farm");
    EXPECT_EQ(Value(ServerConfig::photoBaseUrl), "p");
    EXPECT_EQ(Value(ServerConfig::photoUploadUrl), "<null>");

    // A port that is no number is stored as it is; a large file is read like a small one.
    WriteConfigFile("host: farm\nport: 80 80\nphotos: p\nupload: u\nprefix: q\n" + std::string(100 * 1024, '\n'));
    EXPECT_TRUE(ConfigLoader::ReadConfiguration(2));
    // Only blanks at the ends are trimmed, so the one inside "80 80" survives. The 102400 line
    // ends after the fifth line neither add values nor cause an error.
    EXPECT_EQ(Value(ServerConfig::serverPort), "80 80");
    EXPECT_EQ(Value(ServerConfig::photoNamePrefix), "q");
}

TEST_F(ConfigLoaderTest, OnTheDeviceWithoutTheTextAssetNothingIsFetchedOrSummed)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\non");
    });
    ConfigLoader* loader = AddTo<ConfigLoader>(Make("Loader"));
    EXPECT_EQ(Value(loader->remoteUrl), Literals::kRemoteUrl);
    // The address is replaced before the first frame runs the start sequence, so a fetch made by
    // mistake would show up in this server's request list.
    loader->remoteUrl = dorvan::NewStringUtf8(server.Url("/switch.txt"));
    RunFrames(3);
    // The start sequence ends at the missing text asset: neither the summary nor the fetch
    // follows.
    EXPECT_EQ(Logged(std::string("no text asset at ") + Literals::kConfigResourcePath), 1);
    EXPECT_EQ(Logged(Literals::kSummaryPrefixes[0]), 0);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ConfigLoaderTest, TheRemoteTextLogsEachLineAndKeepsTheLast)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& connection) {
        // The length counts the line ends too: 5 + 1 + 3 + 1 + 4 = 14.
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 14\r\n\r\nfirst\nmid\nlast");
    });
    ServerConfig::serverHost = dorvan::NewStringUtf8("127.0.0.1");
    ASSERT_TRUE(Fetch(server.Url("/switch.txt")));
    EXPECT_EQ(Logged(Literals::kRemoteLinePrefix), 3);
    EXPECT_EQ(Logged(std::string(Literals::kRemoteLinePrefix) + "mid"), 1);
    // Each line replaces the one before it in the switch, so of the three logged lines "last"
    // remains.
    EXPECT_EQ(Value(ServerConfig::remoteSwitch), "last");
    EXPECT_EQ(Logged(std::string(Literals::kSummaryPrefixes[0]) + "127.0.0.1"), 1);
    // Only the host and the switch hold values here, so the summary prints its line for null
    // fields as well.
    for (const char* prefix : Literals::kSummaryPrefixes)
        EXPECT_EQ(Logged(prefix), 1) << prefix;
}

TEST_F(ConfigLoaderTest, AnEmptyBodyLeavesTheSwitchAsItWas)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& connection) {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    // A value set beforehand tells "left alone" apart from "set to null or empty".
    ServerConfig::remoteSwitch = dorvan::NewStringUtf8("before");
    ASSERT_TRUE(Fetch(server.Url("/switch.txt")));
    EXPECT_EQ(Logged(Literals::kRemoteLinePrefix), 0);
    EXPECT_EQ(Value(ServerConfig::remoteSwitch), "before");
}

TEST_F(ConfigLoaderTest, ADeadPortOrAnErrorStatusEndsQuietly)
{
    // A port that was just free: nothing listens there.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the system pick a free one at bind. It is read back with getsockname
    // and the socket is closed without ever listening, so a connection to that port is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(listener);
    ASSERT_TRUE(Fetch("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/switch.txt"));
    EXPECT_EQ(Value(ServerConfig::remoteSwitch), "<null>");
    EXPECT_EQ(Logged(Literals::kRemoteLinePrefix), 0);
    // A failed connection is not reported as an error, and the summary still follows it.
    EXPECT_EQ(Logged("Error"), 0) << Reports().Text();

    LoopbackHttpServer server([](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& connection) {
        connection.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!");
    });
    ServerConfig::remoteSwitch = dorvan::NewStringUtf8("before");
    // The fetch is called directly because this part is only about the stored value. The 404
    // answer has a body of three bytes, and none of it may reach the switch or the log.
    ConfigLoader::FetchRemoteText(dorvan::NewStringUtf8(server.Url("/switch.txt")));
    EXPECT_EQ(Value(ServerConfig::remoteSwitch), "before");
    EXPECT_EQ(Logged(Literals::kRemoteLinePrefix), 0);
}

// The fetch waits on the calling thread: a server that answers only after the request came in has its
// answer stored by the time the fetch returns.
TEST_F(ConfigLoaderTest, TheFetchWaitsForALateAnswerOnTheCallingThread)
{
    // The handler holds its answer at the gate, so the fetch cannot finish before the gate opens.
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection& connection) {
        server.WaitAtGate();
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\non");
    });
    ServerConfig::remoteSwitch = dorvan::NewStringUtf8("before");
    // The test's own thread is blocked inside the fetch, so a second thread has to open the gate.
    // It waits until the server has recorded the request, which makes the answer surely later than
    // the request.
    std::thread opener([&] {
        while (server.Requests().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.OpenGate();
    });
    ConfigLoader::FetchRemoteText(dorvan::NewStringUtf8(server.Url("/switch.txt")));
    // A thread must be joined before its object is destroyed, and this one uses the server by
    // reference, so it has to end first.
    opener.join();
    // A fetch that returned without waiting would leave "before" here.
    EXPECT_EQ(Value(ServerConfig::remoteSwitch), "on");
}

// The network manager's start connects to what the configuration names.
class ConfiguredConnectionTest : public nettest::NetClientTest
{
};

TEST_F(ConfiguredConnectionTest, TheNetworkManagerConnectsToTheConfiguredServer)
{
    // The server has to run first, because the configuration text needs the port it was given.
    StartServer();
    const std::string config = "host: 127.0.0.1\nport: " + std::to_string(m_Server->Port()) +
                               "\nphotos: http://127.0.0.1/p/\nupload: http://127.0.0.1/u\nprefix: farm\n";
    // The text goes straight to the parser, without a file or a platform code, and fills the same
    // static fields that the manager reads when it connects.
    ASSERT_TRUE(ConfigLoader::TakeConfigText(config));
    auto* manager = dorvan::New<GameNet::NetManager>();
    m_Manager = dorvan::Handle<GameNet::NetManager>(manager);
    // The manager is created without a game object, so the test calls the two hooks itself, in the
    // engine's order.
    manager->Awake();
    manager->Start();
    ASSERT_NE(Client(), nullptr);
    // The connection is not complete when Start returns, so the test pumps until the client
    // reports it.
    EXPECT_TRUE(PumpUntil([&] { return Client()->GetConnected(); }));
    // This fixture does not clear the static fields in its teardown, so the test does it.
    ClearServerConfig();
}
}  // namespace
