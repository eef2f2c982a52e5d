// The game's client against the local game server over loopback TCP: connecting, requests of the
// catalogue and their replies, the packages the server sends on its own, the heartbeat, and a server
// that splits, coalesces, garbles or oversizes its frames or hangs up.

#include "Platform/Dorvan/CoreLibrary/Socket.h"
#include "Scripts/Network/Client/FrameReader.h"
#include "Scripts/Network/Client/HostResolver.h"
#include "Scripts/Network/Client/NetClient.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"
#include "Scripts/Network/Schema/PackageHost.h"
#include "tests/Scripts/Network/NetTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace GameNet;
using namespace std::chrono_literals;

namespace nettest
{
namespace
{
constexpr const char* kAccount = "grower77";
constexpr const char* kCredential = "s3cret-pw";

// The calls that the packages after a login make, in the order the server sends them (the counters: a
// new farm has its first level).
const char* const kAfterLogin[] = {"StoreCredential(s3cret-pw)", "MainViewShowIcons(1,0,0,0)",
                                   "SlotFieldPlaceItems(0)", "ModeShow(1,0,3)", "LimitsAdd(1,5)",
                                   "StatePanelOnStateReply()"};

void ExpectInOrder(const std::vector<std::string>& calls, std::initializer_list<const char*> expected)
{
    size_t at = 0;
    for (const char* call : expected)
    {
        auto found = std::find(calls.begin() + static_cast<std::ptrdiff_t>(at), calls.end(), call);
        ASSERT_NE(found, calls.end()) << call << " missing or out of order";
        at = static_cast<size_t>(found - calls.begin()) + 1;
    }
}

TEST_F(NetClientTest, ConnectsWithTheOpeningRequestThenLogsInAndHearsThePushes)
{
    StartServer();
    ConsoleCapture console;
    NetManager* manager = StartManager();
    GameNetClient* client = Client();
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->GetConnected());
    // The opening request went out as session 1; the keepalive's first heartbeat as session 2.
    EXPECT_EQ(client->m_Session, 2);
    EXPECT_EQ(console.LinesContaining("Send handshake session 1"), 1);
    EXPECT_EQ(console.LinesContaining("Send heartbeat session 2"), 1);

    RegisterAndLogIn(kAccount, kCredential);
    const auto calls = m_Screens.Calls();
    ExpectInOrder(calls, {"UserInfoSetLine(2,grower77)", "UserInfoSetMaskedValue(s3cret-pw)",
                          "UserInfoSetLine(7,100.0)", "StoreAccount(grower77)", "StoreCredential(s3cret-pw)",
                          "MainViewShowIcons(1,0,0,0)", "SlotsReset()", "SlotFieldPlaceItems(0)",
                          "ModeShow(1,0,3)", "LimitsAdd(1,5)",
                          "StatePanelOnStateReply()"});
    EXPECT_EQ(m_Screens.Count("LimitsAdd("), 7);
    EXPECT_EQ(client->m_StoredValue, 1);
    // The login reply (code 0) hid the waiting mask and indicator.
    EXPECT_TRUE(m_Screens.Has("WaitingMaskHide()"));
    // The credential reached the screens, never the log.
    EXPECT_EQ(console.LinesContaining(kCredential), 0);
    EXPECT_GT(console.LinesContaining("******"), 0);
    EXPECT_TRUE(manager == NetManager::s_Instance);
}

TEST_F(NetClientTest, TheLoggedTreeMasksTheCredentialAndAPayloadCarryingIt)
{
    const auto command = [](const char* action, const char* payload) {
        MessageNode* tree = MessageNode::NewTable();
        tree->AddNew(dorvan::NewStringUtf8("action"), MessageNode::FromUtf8(action));
        tree->AddNew(dorvan::NewStringUtf8("payload"), MessageNode::FromUtf8(payload));
        return MaskedTreeText(tree);
    };
    const std::string change = command("profile", "[\"password\",\"N3wSecretPw\"]");
    EXPECT_EQ(change.find("N3wSecretPw"), std::string::npos) << change;
    EXPECT_NE(change.find("******"), std::string::npos) << change;
    EXPECT_NE(change.find("profile"), std::string::npos) << "the rest of the tree stays readable";
    const std::string rename = command("profile", "[\"name\",\"Fred\"]");
    EXPECT_NE(rename.find("Fred"), std::string::npos) << "a payload without the credential is logged as it is";
    // The server pushes a changed password back under its field's name.
    const std::string pushed = command("password", "N3wSecretPw");
    EXPECT_EQ(pushed.find("N3wSecretPw"), std::string::npos) << pushed;
    EXPECT_NE(pushed.find("password"), std::string::npos) << pushed;
    EXPECT_NE(command("name", "Fred").find("Fred"), std::string::npos);
}

TEST_F(NetClientTest, APasswordChangeComesBackToTheScreensButNotToTheLog)
{
    StartServer();
    StartManager();
    RegisterAndLogIn(kAccount, kCredential);
    m_Screens.Clear();
    ConsoleCapture console;
    NetManager::s_Instance->Request16("[\"password\",\"n3w-secret\"]");
    // The pushed field reaches the profile's masked value, which the login remembers.
    ASSERT_TRUE(PumpUntil([&] { return m_Screens.Has("UserInfoSetMaskedValue(n3w-secret)"); }));
    EXPECT_EQ(console.LinesContaining("n3w-secret"), 0) << console.Text();
}

TEST_F(NetClientTest, APlantCommandGetsItsReplyAndASingleSlotPush)
{
    StartServer();
    StartManager();
    RegisterAndLogIn(kAccount, kCredential);
    m_Screens.Clear();

    ServerApi::GetInstance()->Request01("3", "3");
    EXPECT_EQ(ServerApi::GetInstance()->PendingAction(), "plant");
    EXPECT_EQ(ServerApi::GetInstance()->LastArgument(), "3");
    ASSERT_TRUE(PumpUntil([&] { return m_Screens.Has("SlotFieldSpawnItem(2,1)"); }));
    ExpectInOrder(m_Screens.Calls(), {"SlotPlanted(3)", "WaitingIndicatorHide()", "SlotItemAddKind(3)",
                                      "SlotFieldUpdateSlot(3,1,3,1)", "SlotFieldSpawnItem(2,1)"});

    // The same slot again is refused (code 2): the reply only hides the waiting indicator.
    m_Screens.Clear();
    ServerApi::GetInstance()->Request01("3", "3");
    ASSERT_TRUE(PumpUntil([&] { return m_Screens.Has("WaitingIndicatorHide()"); }));
    EXPECT_FALSE(m_Screens.Has("SlotPlanted(3)"));

    // The farm view of the own farm lists the planted slot; the own farm cannot be asked for a share
    // (its request is blocked).
    m_Screens.Clear();
    ServerApi::Request05(0);
    ASSERT_TRUE(PumpUntil([&] { return m_Screens.Has("MainViewPlaceItems(1)"); }));
    ExpectInOrder(m_Screens.Calls(), {"GameDataSetVisit(1)", "MainViewShowFarm(grower77,80.0)",
                                      "MainViewSetSlotState(3,1,3,1)", "MainViewPlaceItems(1)", "WaitingIndicatorHide()"});
}

TEST_F(NetClientTest, AnsweredHeartbeatsKeepTheConnection)
{
    StartServer();
    NetManager* manager = StartManager();
    GameNetClient* client = Client();
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE(PumpUntil([&] { return client->m_HeartbeatCounter == 0; })) << "heartbeat " << i;
        manager->KeepAlive();
    }
    ASSERT_TRUE(PumpUntil([&] { return client->m_HeartbeatCounter == 0; }));
    EXPECT_TRUE(client->GetConnected());
}

TEST_F(NetClientTest, UnansweredHeartbeatsDisconnectAtTheSixthTick)
{
    StartServer("mute");
    ConsoleCapture console;
    NetManager* manager = StartManager();  // the first tick
    GameNetClient* client = Client();
    for (int tick = 2; tick <= 5; ++tick)
    {
        PumpFor(20ms);
        manager->KeepAlive();
        EXPECT_TRUE(client->GetConnected()) << "tick " << tick;
    }
    EXPECT_EQ(client->m_HeartbeatCounter, 5);
    PumpFor(20ms);
    EXPECT_FALSE(m_Screens.Has("ReconnectPanelShow()"));
    manager->KeepAlive();  // the sixth tick finds five unanswered
    EXPECT_FALSE(client->GetConnected());
    EXPECT_EQ(console.LinesContaining("Send heartbeat"), 5);
    // The next keepalive finds the connection gone and stops.
    manager->KeepAlive();
    EXPECT_EQ(console.LinesContaining("connection is gone"), 1);
    // Nothing is shown until a request fails to send; the client does not connect again for a login.
    PumpFor(20ms);
    EXPECT_FALSE(m_Screens.Has("ReconnectPanelShow()"));
    manager->Request03(kAccount, kCredential);
    EXPECT_EQ(m_Screens.Count("ReconnectPanelShow()"), 1);
    EXPECT_EQ(manager->m_Client, client);
}

TEST_F(NetClientTest, FramesSplitAcrossOrCoalescedIntoReceivesAllArriveInOrder)
{
    for (const char* mode : {"split", "coalesce"})
    {
        SCOPED_TRACE(mode);
        m_Screens.Clear();
        StartServer(mode);
        StartManager();
        RegisterAndLogIn(kAccount, kCredential);
        ExpectInOrder(m_Screens.Calls(), {"MessagePopupShowText(Registered.)", "UserInfoSetLine(2,grower77)",
                                          kAfterLogin[0], kAfterLogin[1], kAfterLogin[2], kAfterLogin[3],
                                          kAfterLogin[4], kAfterLogin[5]});
        EXPECT_TRUE(Client()->GetConnected());
        TearDown();
        SetUp();
    }
}

TEST_F(NetClientTest, FramesThatDoNotDecodeAreDroppedAndTheRestHandled)
{
    StartServer("garbage");
    ConsoleCapture console;
    StartManager();
    RegisterAndLogIn(kAccount, kCredential);
    EXPECT_TRUE(Client()->GetConnected());
    EXPECT_GE(console.LinesContaining("does not decode"), 3);
}

// Receiving ends at once with its log line, but the screens hear nothing and the client still counts
// as connected (the socket's own flag) until something fails to send.
TEST_F(NetClientTest, AnOversizedFrameOrAHangUpEndsReceivingButShowsNothingYet)
{
    for (const char* mode : {"oversized", "hangup"})
    {
        SCOPED_TRACE(mode);
        m_Screens.Clear();
        StartServer(mode);
        ConsoleCapture console;
        NetManager* manager = StartManager();
        GameNetClient* client = Client();
        ASSERT_TRUE(PumpUntil([&] { return client->m_ReceiveEnded.load(); }));
        PumpFor(20ms);
        EXPECT_EQ(console.LinesContaining(std::string(mode) == "oversized" ? "longer than 2046 bytes"
                                                                           : "closed the connection"),
                  1);
        EXPECT_EQ(m_Screens.Calls(), std::vector<std::string>{});
        EXPECT_TRUE(client->GetConnected());
        EXPECT_FALSE(client->m_Disconnected.load());
        // Once the game closes it, requests fail to send and bring up the reconnect panel, once each.
        manager->CloseConnection();
        manager->Request01();
        manager->Request18();
        EXPECT_EQ(m_Screens.Count("ReconnectPanelShow()"), 2);
        TearDown();
        SetUp();
    }
}

// A server that hung up shows at the first send that fails (the keepalive's heartbeat here): the
// reconnect panel once, then the next keepalive finds the connection gone and stops. A close the game
// asked for shows nothing.
TEST_F(NetClientTest, ALostConnectionShowsAtTheNextFailedSendAndAClosingTheGameAskedForNever)
{
    for (const bool requested : {false, true})
    {
        SCOPED_TRACE(requested ? "closed by the game" : "hung up by the server");
        m_Screens.Clear();
        StartServer(requested ? "server" : "hangup");
        ConsoleCapture console;
        NetManager* manager = StartManager();
        GameNetClient* client = Client();
        if (requested)
        {
            ASSERT_TRUE(PumpUntil([&] { return client->m_HeartbeatCounter == 0; }));
            manager->Disconnect();
        }
        else
        {
            ASSERT_TRUE(PumpUntil([&] { return client->m_ReceiveEnded.load(); }));
            // The first write after the peer's close may still be taken by the system; a later one fails.
            for (int tick = 0; tick < 4 && client->GetConnected(); ++tick)
            {
                PumpFor(20ms);
                manager->KeepAlive();
            }
        }
        EXPECT_FALSE(client->GetConnected());
        EXPECT_EQ(m_Screens.Count("ReconnectPanelShow()"), requested ? 0 : 1);
        manager->KeepAlive();
        EXPECT_EQ(console.LinesContaining("connection is gone"), 1);
        EXPECT_EQ(m_Screens.Count("ReconnectPanelShow()"), requested ? 0 : 1);
        TearDown();
        SetUp();
    }
}

TEST_F(NetClientTest, RequestsThatCannotBeFramedAreRefusedAndNothingIsSent)
{
    StartServer();
    NetManager* manager = StartManager();
    GameNetClient* client = Client();
    ASSERT_TRUE(PumpUntil([&] { return client->m_HeartbeatCounter == 0; }));
    const int32_t session = client->m_Session;
    // Too long for a frame: refused without a raise, the screens told.
    EXPECT_NO_THROW(manager->Request05(std::string(4000, 'x')));
    EXPECT_EQ(m_Screens.Count("RequestTooLarge()"), 1);
    EXPECT_THROW(client->Send(u"no_such_request", nullptr), dorvan::ManagedThrow);
    EXPECT_EQ(client->m_Session, session + 2);
    // The connection carries on: nothing half-sent broke the stream.
    manager->KeepAlive();
    ASSERT_TRUE(PumpUntil([&] { return client->m_HeartbeatCounter == 0; }));
    EXPECT_TRUE(client->GetConnected());
}

TEST_F(NetClientTest, AFailedConnectLeavesAClientThatTheKeepaliveDisconnects)
{
    ConsoleCapture console;
    m_Server.reset();
    NetManager* manager = StartManager();  // port 1: nothing listens
    GameNetClient* client = Client();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->m_Host, nullptr);
    EXPECT_FALSE(client->GetConnected());
    EXPECT_EQ(console.LinesContaining("Cannot connect to the game server"), 1);
    EXPECT_EQ(console.LinesContaining("connection is gone"), 1);
    EXPECT_EQ(client->Send(u"detail", nullptr), 0);
    (void)manager;
}

TEST_F(NetClientTest, APortThatIsNotANumberMakesNoClient)
{
    NetManager* manager = dorvan::New<NetManager>();
    m_Manager = dorvan::Handle<NetManager>(manager);
    for (const char* port : {"", "80x", "99999999999"})
        EXPECT_THROW(manager->StartWithSettings(dorvan::NewStringUtf8("127.0.0.1"), dorvan::NewStringUtf8(port)),
                     dorvan::ManagedThrow)
            << port;
    EXPECT_EQ(manager->m_Client, nullptr);
}

TEST_F(NetClientTest, TheProfileRequestSendsItsPairsInTheCatalogueOrder)
{
    StartServer();
    ConsoleCapture console;
    NetManager* manager = StartManager();
    manager->Request07("seventh", "acc", "pw-secret", "nm", "third", 42, "fifth", "sixth");
    EXPECT_TRUE(m_Screens.Has("WaitingIndicatorShow()"));
    std::string tree;
    for (const std::string& line : console.Lines())
        if (line.find("- account:") != std::string::npos)
            tree = line;
    std::vector<size_t> at;
    for (const char* key : {"account", "password", "name", "phone", "value", "line5", "line7", "line6"})
        at.push_back(tree.find(std::string("- ") + key + ":"));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << tree;
    EXPECT_EQ(tree.find("pw-secret"), std::string::npos);
    EXPECT_NE(tree.find("- value:\n  42"), std::string::npos) << tree;
    // The server answers: not logged in.
    ASSERT_TRUE(PumpUntil([&] { return m_Screens.Has("MessagePopupShowText(Please log in first.)"); }));

    // The client's own probe goes out with its one value and without the request's log line.
    EXPECT_GT(manager->m_Client->Request10(dorvan::NewStringUtf8("ping")), 0);
    EXPECT_EQ(console.LinesContaining("Request probe"), 0) << console.Text();
    EXPECT_EQ(console.LinesContaining("Send probe"), 1) << console.Text();
    EXPECT_TRUE(console.Contains("- value:\n  ping")) << console.Text();
}

TEST(NetClientLog, AnyValueIsLoggedInItsTextForm)
{
    ConsoleCapture console;
    NetClient::LogValue(dorvan::BoxValue<int32_t>(417));
    NetClient::LogValue(dorvan::NewStringUtf8("harvest"));
    EXPECT_EQ(console.LinesContaining("417"), 1) << console.Text();
    EXPECT_EQ(console.LinesContaining("harvest"), 1) << console.Text();
}

TEST(HostResolver, AnswersGiveTheAddressAndFamily)
{
    InstallGameSchemaAndResolver();
    struct Case
    {
        bool answers;
        const char* answer;
        const char* address;
        int32_t family;
    } cases[] = {
        {true, "2001:db8::1&&ipv6", "2001:db8::1", 23},
        // The resolved address of either family, so that a name resolves for IPv4 too.
        {true, "192.0.2.7&&ipv4", "192.0.2.7", 2},
        {false, "", "farm.example", 2},
        {true, "", "farm.example", 2},
        {true, "2001:db8::1", "farm.example", 2},
        {true, "2001:db8::1&&ipv6&&extra", "2001:db8::1", 23},
        {true, "&&ipv6", "farm.example", 2},
        {true, "2001:db8::1&&ipx", "farm.example", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        Resolver() = ScriptedResolver{true, c.answers, c.answer};
        dorvan::String* address = nullptr;
        int32_t family = 0;
        NetClient::ResolveHost(dorvan::NewStringUtf8("farm.example"), dorvan::NewStringUtf8("8000"), address, family);
        EXPECT_EQ(dorvan::ToUtf8(HostResolver::GetAddressAndFamily(dorvan::NewStringUtf8("farm.example"),
                                                                   dorvan::NewStringUtf8("8000"))),
                  c.answers ? c.answer : "")
            << "the twin forwards the resolver's answer";
        EXPECT_EQ(dorvan::ToUtf8(address), c.address);
        EXPECT_EQ(family, c.family);
    }
    Resolver() = ScriptedResolver();
}

TEST_F(NetClientTest, AHostNameIsResolvedBeforeConnecting)
{
    StartServer();
    Resolver() = ScriptedResolver{true, true, "127.0.0.1&&ipv4"};
    NetManager* manager = dorvan::New<NetManager>();
    m_Manager = dorvan::Handle<NetManager>(manager);
    manager->Awake();
    manager->StartWithSettings(dorvan::NewStringUtf8("farm.test"), dorvan::NewStringUtf8(std::to_string(m_Server->Port())));
    EXPECT_TRUE(Client()->GetConnected());
}

// The frame walk on its own: frames cut anywhere and several in one receive.
TEST(FrameReader, PutsFramesTogetherAcrossAndWithinReceives)
{
    InstallGameSchemaAndResolver();
    FrameReader* reader = FrameReader::New();
    dorvan::Handle<FrameReader> keep(reader);
    std::string stream;
    std::vector<std::string> bodies = {"a", "", std::string(2046, 'b'), "cd", std::string(300, 'e')};
    for (const std::string& body : bodies)
        stream += std::string{static_cast<char>(body.size() >> 8), static_cast<char>(body.size() & 0xFF)} + body;
    for (size_t chunk : {size_t(1), size_t(3), size_t(700), size_t(2048)})
    {
        SCOPED_TRACE(chunk);
        std::vector<std::string> got;
        for (size_t at = 0; at < stream.size();)
        {
            const size_t n = std::min({chunk, stream.size() - at, static_cast<size_t>(reader->FreeCount())});
            ASSERT_GT(n, 0u);
            std::memcpy(reader->m_Bytes->Data() + reader->FreeOffset(), stream.data() + at, n);
            at += n;
            ASSERT_EQ(reader->Take(static_cast<int32_t>(n), [&](PackBuffer* body) {
                got.emplace_back(reinterpret_cast<const char*>(body->Data()), static_cast<size_t>(body->Length()));
            }),
                      FrameReader::kStatusOk);
        }
        EXPECT_EQ(got, bodies);
        EXPECT_EQ(reader->m_Buffered, 0);
    }

    // A length above what the receive array can hold cannot be followed.
    int frames = 0;
    const uint8_t bad[] = {0x00, 0x01, 'z', 0x07, 0xFF, 0x00};
    std::memcpy(reader->m_Bytes->Data(), bad, sizeof(bad));
    EXPECT_EQ(reader->Take(sizeof(bad), [&](PackBuffer*) { ++frames; }), FrameReader::kStatusOversized);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(reader->m_Buffered, 0);
}
}  // namespace
}  // namespace nettest
