#include "Runtime/WebRequests/WWW.h"
#include "Runtime/WebRequests/WWWConnection.h"

#include "Platform/Host/RunLoop.h"
#include "Runtime/Core/Utilities/VornaVersion.h"
#include "tests/Runtime/WebRequests/LoopbackHttpServer.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <unistd.h>

namespace
{
struct ReleaseWWW
{
    void operator()(WWW* request) const { request->Release(); }
};
using WWWHandle = std::unique_ptr<WWW, ReleaseWWW>;

WWWHandle Get(const std::string& url, const WWWHeaders& headers = {})
{
    return WWWHandle(WWW::Create(url.c_str(), nullptr, -1, headers, false, false, 0, 0));
}

WWWHandle Post(const std::string& url, const std::string& body)
{
    return WWWHandle(WWW::Create(url.c_str(), reinterpret_cast<const uint8_t*>(body.data()), int(body.size()), {},
                                 false, false, 0, 0));
}

std::string Bytes(WWW& request)
{
    return request.GetData() != nullptr
               ? std::string(reinterpret_cast<const char*>(request.GetData()), size_t(request.GetSize()))
               : std::string();
}

std::string Error(WWW& request)
{
    const char* error = request.GetError();
    return error != nullptr ? error : "";
}

void PutBigEndian32(std::string& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char(value >> shift);
}

// A plain web archive (format 3, one level) whose 8-byte body is no directory, so its stream fails.
std::string PlainArchiveWithJunkBody()
{
    std::string header = std::string("VornaRaw") + '\0';
    PutBigEndian32(header, 3);
    header += std::string("1.x") + '\0' + "1.0.0f1" + '\0';
    PutBigEndian32(header, 0);
    const uint32_t headerSize = uint32_t(header.size()) + 4 + 8 + 8 + 8;
    PutBigEndian32(header, headerSize);
    PutBigEndian32(header, 1);   // levels needed
    PutBigEndian32(header, 1);   // level count
    PutBigEndian32(header, 0);
    PutBigEndian32(header, 8);   // the level's end
    PutBigEndian32(header, headerSize + 8);
    PutBigEndian32(header, 0);
    return header + "junkjunk";
}

// Scripted answers by request target; the gate holds "/slow" after its first half and "/hold" before
// anything is sent.
void Answer(const LoopbackHttpServer::Request& request, LoopbackHttpServer::Connection& connection,
            LoopbackHttpServer& server)
{
    static const std::map<std::string, std::string> kAnswers = {
        {"/ok", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Test: yes\r\n\r\nhello"},
        {"/299", "HTTP/1.1 299 Fine\r\nContent-Length: 2\r\n\r\nok"},
        {"/300", "HTTP/1.1 300 Multiple Choices\r\nContent-Length: 4\r\n\r\nlist"},
        {"/404", "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\nX-Test: missing\r\n\r\nmissing"},
        {"/redirect", "HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 5\r\n\r\nmoved"},
        {"/chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n"},
        {"/unsized", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello"},
        {"/hostile", "HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\nConnection: close\r\n\r\nabc"},
        {"/empty404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
    };
    if (request.target == "/slow")
    {
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234");
        server.WaitAtGate();
        connection.Send("56789");
        return;
    }
    if (request.target == "/hold")
    {
        server.WaitAtGate();
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        return;
    }
    if (request.target == "/elsewhere")
    {
        connection.Send("HTTP/1.1 302 Found\r\nLocation: http://localhost:" + std::to_string(server.Port()) +
                        "/auth\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    if (request.target.rfind("/auth", 0) == 0)
    {
        // "user:secret"
        if (request.Header("Authorization") == "Basic dXNlcjpzZWNyZXQ=")
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nwelcome");
        else
            connection.Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"farm\"\r\n"
                            "Content-Length: 4\r\n\r\ndeny");
        return;
    }
    if (request.target == "/archive")
    {
        const std::string archive = PlainArchiveWithJunkBody();
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(archive.size()) + "\r\n\r\n");
        connection.Send(archive.substr(0, 20));   // the header arrives in two pieces
        server.WaitAtGate();
        connection.Send(archive.substr(20));
        return;
    }
    const auto answer = kAnswers.find(request.target);
    connection.Send(answer != kAnswers.end() ? answer->second : "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n");
    if (answer != kAnswers.end() && answer->second.find("Connection: close") != std::string::npos)
        connection.Close();
}

class WWWTest : public ::testing::Test
{
protected:
    LoopbackHttpServer server{[this](const auto& request, auto& connection) { Answer(request, connection, server); }};
};

TEST_F(WWWTest, ResponsesEndAsTheStatusAndBodySay)
{
    struct Case
    {
        const char* path;
        const char* error;   // "" for success
        const char* data;
        const char* header;  // a header line the response-headers text carries, or ""
    };
    const Case cases[] = {
        {"/ok", "", "hello", "X-Test: yes\n"},
        {"/299", "", "ok", ""},
        {"/300", "300: Multiple Choices", "", ""},
        {"/404", "404: Not Found", "", "X-Test: missing\n"},
        {"/empty404", "404: Not Found", "", "Content-Length: 0\n"},
        {"/redirect", "", "hello", "X-Test: yes\n"},
        {"/chunked", "", "hello", "Transfer-Encoding: chunked\n"},
        {"/unsized", "", "hello", "Connection: close\n"},
        {"/hostile", "The response is too large", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        WWWHandle request = Get(server.Url(c.path));
        ASSERT_TRUE(RunMainLoopUntil([&] { return request->IsDone(); }));
        EXPECT_EQ(Error(*request), c.error);
        EXPECT_EQ(Bytes(*request), c.data);
        EXPECT_NE(request->GetResponseHeaders().find(c.header), std::string::npos) << request->GetResponseHeaders();
        EXPECT_EQ(request->GetProgress(), 1.0f);
        EXPECT_EQ(request->GetETA(), 0.0);
    }
}

TEST_F(WWWTest, RequestsCarryMethodBodyAndTheEngineVersionHeader)
{
    WWWHandle get = Get(server.Url("/ok"), {{"X-Vorna-Version", "forged"}, {"X-Custom", "1"}});
    WWWHandle post = Post(server.Url("/ok"), "a=1&b=2");
    WWWHandle emptyPost = Post(server.Url("/ok"), "");
    ASSERT_TRUE(RunMainLoopUntil([&] { return get->IsDone() && post->IsDone() && emptyPost->IsDone(); }));

    std::map<std::string, LoopbackHttpServer::Request> byMethodAndBody;
    for (const auto& request : server.Requests())
        byMethodAndBody[request.method + " " + request.body] = request;
    ASSERT_EQ(byMethodAndBody.size(), 2u);
    const auto& seenGet = byMethodAndBody["GET "];
    const auto& seenPost = byMethodAndBody["POST a=1&b=2"];
    EXPECT_EQ(seenPost.Header("Content-Length"), "7");
    EXPECT_EQ(seenPost.Header("X-Vorna-Version"), kVornaVersion);
    EXPECT_EQ(seenGet.Header("X-Vorna-Version"), kVornaVersion);
    EXPECT_EQ(server.Requests().size(), 3u);   // the empty post went as a GET
}

TEST_F(WWWTest, HeadersThatWouldAddLinesOfTheirOwnAreNotSent)
{
    ConsoleCapture reports;
    WWWHandle request = Get(server.Url("/ok"), {{"X-Split", "a\r\nX-Injected: yes"},
                                                {"X-Bad\nX-Injected", "yes"},
                                                {"X-Colon: X-Injected", "yes"},
                                                {"X-Kept", "fine"}});
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->IsDone(); }));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& seen = requests.front();
    EXPECT_EQ(seen.Header("X-Kept"), "fine");
    EXPECT_EQ(seen.Header("X-Injected"), "");
    EXPECT_EQ(seen.Header("X-Split"), "");
    EXPECT_EQ(reports.LinesContaining("is not sent"), 3);
}

TEST_F(WWWTest, SlowBodyReportsHeadersAndProgressThenCompletes)
{
    WWWHandle request = Get(server.Url("/slow"));
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->GetSize() == 5; }));
    EXPECT_FALSE(request->IsDone());
    EXPECT_NE(request->GetResponseHeaders().find("Content-Length: 10\n"), std::string::npos);
    EXPECT_EQ(request->GetProgress(), 0.5f);
    EXPECT_EQ(request->GetUploadProgress(), 1.0f);
    EXPECT_EQ(request->GetError(), nullptr);
    EXPECT_GT(request->GetETA(), 0.0);

    server.OpenGate();
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(Bytes(*request), "0123456789");
    EXPECT_EQ(request->GetError(), nullptr);
}

TEST_F(WWWTest, CancelStopsTheTransferAfterTheNextChunkAndTheRequestIsNeverDone)
{
    WWWHandle request = Get(server.Url("/slow"));
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->GetSize() == 5; }));
    request->Cancel();
    // The transfer stops only once the next chunk has been appended and reported.
    const auto runTurns = [] {
        for (int turn = 0; turn < 200; ++turn)
            if (host::MainRunLoop().RunOneTurn() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    runTurns();
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->GetSize(), 5u);
    server.OpenGate();
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->GetSize() == 10; }));
    runTurns();
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->GetError(), nullptr);
    EXPECT_EQ(Bytes(*request), "0123456789");
    EXPECT_EQ(request->GetProgress(), 1.0f);   // every announced byte arrived, done or not

    request->Cancel();   // again: nothing changes
    runTurns();
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->GetError(), nullptr);
}

TEST_F(WWWTest, NoReportReachesAReleasedRequest)
{
    WWW* request = WWW::Create(server.Url("/slow").c_str(), nullptr, -1, {}, false, false, 0, 0);
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->GetSize() == 5; }));
    request->Release();
    server.OpenGate();
    // The rest of the body arrives at a destroyed request: the sanitizer build catches any report
    // that reaches it. The pump stops once the transfer is gone.
    EXPECT_TRUE(RunMainLoopUntil(
        [&] { return server.Requests().size() == 1 && host::MainRunLoop().RunOneTurn() == 0; }));
}

TEST_F(WWWTest, UploadProgressFollowsTheBodyUntilTheResponse)
{
    WWWHandle post = Post(server.Url("/hold"), std::string(4096, 'x'));
    WWWHandle get = Get(server.Url("/hold"));
    ASSERT_TRUE(RunMainLoopUntil([&] { return post->GetUploadProgress() == 1.0f; }));
    EXPECT_FALSE(post->IsDone());
    EXPECT_EQ(get->GetUploadProgress(), 0.0f);   // nothing to send: no division by the empty total
    server.OpenGate();
    ASSERT_TRUE(RunMainLoopUntil([&] { return post->IsDone() && get->IsDone(); }));
    EXPECT_EQ(get->GetUploadProgress(), 1.0f);
}

TEST_F(WWWTest, UrlCredentialsAnswerTheFirstChallengeOnly)
{
    struct Case
    {
        const char* userInfo;
        const char* error;
        size_t requests;
    };
    const Case cases[] = {
        {"user:secret@", "", 2},
        {"user:wrong@", "401: Unauthorized", 2},
        {"", "401: Unauthorized", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.userInfo);
        LoopbackHttpServer authServer{[&](const auto& request, auto& connection) {
            Answer(request, connection, authServer);
        }};
        const std::string url = "http://" + std::string(c.userInfo) + "127.0.0.1:" +
                                std::to_string(authServer.Port()) + "/auth?q=1&r=%20";
        WWWHandle request = Get(url);
        ASSERT_TRUE(RunMainLoopUntil([&] { return request->IsDone(); }));
        EXPECT_EQ(Error(*request), c.error);
        EXPECT_EQ(request->GetUrl(), authServer.Url("/auth?q=1&r=%20"));
        const auto requests = authServer.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        EXPECT_EQ(requests[0].target, "/auth?q=1&r=%20");
        EXPECT_FALSE(requests[0].HasHeader("Authorization"));   // offered only to a challenge
    }
}

TEST_F(WWWTest, UrlCredentialsStayWithTheOriginalHost)
{
    WWWHandle request = Get("http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/elsewhere");
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(Error(*request), "401: Unauthorized");
    const auto requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    for (const auto& seen : requests)
        EXPECT_FALSE(seen.HasHeader("Authorization")) << seen.target;
}

TEST_F(WWWTest, ArchiveDownloadsStreamIntoOneWebStreamAndReportItsError)
{
    WWWHandle plain = Get(server.Url("/ok"));
    WWWHandle archive = Get(server.Url("/archive"));
    ASSERT_TRUE(RunMainLoopUntil([&] { return plain->IsDone() && archive->GetSize() == 20; }));
    EXPECT_EQ(plain->GetWebStream(), nullptr);
    EXPECT_EQ(archive->GetWebStream(), nullptr);   // the header is not complete yet
    server.OpenGate();
    ASSERT_TRUE(RunMainLoopUntil([&] { return archive->IsDone() && archive->IsDataComplete(); }));
    ASSERT_NE(archive->GetWebStream(), nullptr);
    EXPECT_FALSE(archive->HasWebStreamData());
    const std::string error = Error(*archive);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(" URL: " + server.Url("/archive")), std::string::npos) << error;
    EXPECT_EQ(plain->GetError(), nullptr);
}

class WWWCompletionTest : public ScriptedTimeTest
{
protected:
    void SetUp() override
    {
        ScriptedTimeTest::SetUp();
        calls = &InstallManager<DelayedCallManager>(kDelayedCallManager);
        owner = Produce<StandInGameObject>();
    }

    // The points of one frame at which the completion check may run.
    void RunFrame()
    {
        time->AdvanceFrame();
        calls->Update(DelayedCallManager::kAfterUpdateLists);
        calls->Update(DelayedCallManager::kAfterUpdateLists);
    }

    struct Record
    {
        std::vector<Object*> calledWith;
        int cleanups = 0;
    };
    static void Completed(Object* object, void* userData)
    {
        static_cast<Record*>(userData)->calledWith.push_back(object);
    }
    static void CleanUp(void* userData) { ++static_cast<Record*>(userData)->cleanups; }

    LoopbackHttpServer server{[this](const auto& request, auto& connection) { Answer(request, connection, server); }};
    DelayedCallManager* calls = nullptr;
    Object* owner = nullptr;
};

TEST_F(WWWCompletionTest, CallsBackOnceInTheFirstFrameWithCompleteDataThenLetsGo)
{
    Record record;
    WWWHandle request = Get(server.Url("/slow"));
    WWW::SetCompletionCallback(request.get(), &Completed, owner, &record, &CleanUp);
    RunFrame();
    RunFrame();
    EXPECT_TRUE(record.calledWith.empty());

    server.OpenGate();
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->IsDone(); }));
    request.reset();   // the pending check keeps the request alive
    RunFrame();
    RunFrame();
    EXPECT_EQ(record.calledWith, std::vector<Object*>{owner});
    EXPECT_EQ(record.cleanups, 1);
    EXPECT_EQ(calls->GetCallCount(), 0u);
}

// The assertion is printed through the engine's console, which writes to standard output; the death
// test reads standard error.
void LookUpWithConsoleOnStandardError(void (*lookUp)())
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    lookUp();
}

TEST(WWWClassSettingDeathTest, NamesOfNoDelegateOrProviderStopTheProgramWithTheAssertion)
{
    EXPECT_NE(LookUpWWWConnectionDelegateClass(kWWWConnectionDelegateClassName), nullptr);
    EXPECT_NE(LookUpWWWConnectionDelegateClass("VornaWWWConnectionSelfSignedCertDelegate"), nullptr);
    const VornaWWWRequestProvider& provider = LookUpWWWRequestProvider(kWWWRequestProviderClassName);
    EXPECT_NE(dynamic_cast<const VornaWWWRequestDefaultProvider*>(&provider), nullptr);

    EXPECT_DEATH(LookUpWithConsoleOnStandardError([] { LookUpWWWConnectionDelegateClass("WWWRequest"); }),
                 "You MUST subclass VornaWWWConnectionDelegate");
    EXPECT_DEATH(LookUpWithConsoleOnStandardError([] { LookUpWWWConnectionDelegateClass(nullptr); }),
                 "You MUST subclass VornaWWWConnectionDelegate");
    EXPECT_DEATH(LookUpWithConsoleOnStandardError([] { LookUpWWWRequestProvider("VornaWWWConnectionDelegate"); }),
                 "You MUST implement VornaWWWRequestProvider protocol");
}

TEST(WWWCredentialsTest, AreOfferedOnlyOverHttpsOrToTheLoopbackHost)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/a", true},      {"http://example.com/a", false}, {"http://127.0.0.1:80/a", true},
        {"http://localhost/a", true},         {"file:///tmp/a", false},        {"ftp://example.com/a", false},
        {"http://127.0.0.1.example.com/", false}, {"not a url", false},
    };
    for (const auto& [url, offered] : cases)
        EXPECT_EQ(MayOfferUrlCredentials(url), offered) << url;

    std::string user;
    std::string password;
    EXPECT_EQ(extractUserPassFromUrl("https://me:p%40ss@example.com:8443/x?y=1#z", user, password),
              "https://example.com:8443/x?y=1#z");
    EXPECT_EQ(user, "me");
    EXPECT_EQ(password, "p@ss");
    EXPECT_EQ(extractUserPassFromUrl("https://example.com/x", user, password), "https://example.com/x");
    EXPECT_EQ(user, "");
}

TEST_F(WWWTest, ConnectionFailureGivesAnErrorText)
{
    // A bound port that does not listen refuses connections, and stays ours for the test.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    WWWHandle request = Get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x");
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->IsDone(); }));
    ::close(socket);
    EXPECT_NE(Error(*request).find("onnect"), std::string::npos) << Error(*request);
    EXPECT_EQ(request->GetData(), nullptr);
}

TEST(WWWFileTest, FileUrlsReadTheFileWithoutHttpHeaders)
{
    TemporaryFolder folder;
    folder.WriteFile("data.bin", "file bytes");
    WWWHandle present = Get("file://" + folder.PathTo("data.bin"));
    WWWHandle missing = Get("file://" + folder.PathTo("missing.bin"));
    ASSERT_TRUE(RunMainLoopUntil([&] { return present->IsDone() && missing->IsDone(); }));
    EXPECT_EQ(Bytes(*present), "file bytes");
    EXPECT_EQ(present->GetError(), nullptr);
    EXPECT_EQ(present->GetResponseHeaders(), "");
    EXPECT_FALSE(Error(*missing).empty());
}
} // namespace
