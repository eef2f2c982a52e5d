// The base library's TCP socket against a plain loopback listener made here: connect, send, the
// receive completing on the socket's I/O thread, the end of the connection, and the misuses.

#include "Platform/Dorvan/CoreLibrary/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace dorvan;

namespace
{
// Guards gCounts and gReceived while the I/O thread may be appending to them. The other globals
// are set before a receive begins, which is why the callback can read them.
std::mutex gMutex;
std::vector<int32_t> gCounts;
std::string gReceived;
Array<uint8_t>* gBytes = nullptr;  // the receive array of the running test, kept by its handle
Socket* gSocket = nullptr;         // kept by the test's handle
// Chooses what the callback does after data arrives: true starts the next receive, false closes
// the socket.
bool gRearm = true;

// Runs on the socket's I/O thread. A count above zero is the number of bytes now at the start of
// gBytes; zero means that the connection has ended, and nothing more is started then.
void OnReceived(Object*, int32_t count)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gCounts.push_back(count);
    // The bytes must be copied out before the next receive starts, because it writes to the same
    // array from offset 0.
    if (count > 0)
        gReceived.append(reinterpret_cast<const char*>(gBytes->Data()), static_cast<size_t>(count));
    if (count > 0 && gRearm)
        gSocket->BeginReceive(gBytes, 0, 16, SocketReceiveCallback::Bind<&OnReceived>(), nullptr);
    else if (count > 0)
        gSocket->Close();  // closing from the I/O thread's own callback
}

// A listener on a free loopback port.
struct Listener
{
    // Opened by the member initialiser, so the descriptor exists before the constructor body binds
    // it.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    Listener()
    {
        // The zeroed address leaves the port at 0, which asks the system to pick a free one;
        // getsockname then reads back which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(fd, 1);
        socklen_t length = sizeof(address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { close(fd); }
};

// Polls for up to 2000 rounds of at least one millisecond. The condition is evaluated once more at
// the end, so it must stay true once it has become true.
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// True if the body throws a managed exception of class E or one derived from it. Another managed
// exception, or none, gives false; other C++ exceptions pass through.
template<class E>
bool Raises(const std::function<void()>& body)
{
    try
    {
        body();
    }
    catch (const ManagedThrow& thrown)
    {
        return IsInstanceOf(thrown.Get(), ClassOf<E>());
    }
    return false;
}

TEST(IPAddress, ParsesNumericAddressesOnly)
{
    IPAddress* v4 = IPAddress::Parse(NewStringUtf8("127.0.0.1"));
    EXPECT_EQ(v4->m_Family, kAddressFamilyIPv4);
    EXPECT_EQ(ToUtf8(v4->ToString()), "127.0.0.1");
    IPAddress* v6 = IPAddress::Parse(NewStringUtf8("2001:db8::7"));
    EXPECT_EQ(v6->m_Family, kAddressFamilyIPv6);
    EXPECT_EQ(ToUtf8(v6->ToString()), "2001:db8::7");
    // Host names are refused and not looked up. The other texts are empty, have three parts, hold
    // a number above 255 or end in a space.
    for (const char* text : {"", "farm.example", "1.2.3", "256.1.1.1", "1.2.3.4 "})
        EXPECT_TRUE(Raises<FormatException>([&] { IPAddress::Parse(NewStringUtf8(text)); })) << text;
}

TEST(Socket, SendsAndReceivesUntilThePeerCloses)
{
    Listener listener;
    // The handles keep the socket and the array alive for this scope, while the globals are plain
    // pointers that the callback can reach.
    Handle<Socket> socketHandle(gSocket = Socket::New(kAddressFamilyIPv4));
    Handle<Array<uint8_t>> bytesHandle(gBytes = NewArrayOf<uint8_t>(16));
    gCounts.clear();
    gReceived.clear();
    gRearm = true;

    gSocket->Connect(IPAddress::Parse(NewStringUtf8("127.0.0.1")), listener.port);
    EXPECT_TRUE(gSocket->GetConnected());
    // Connect returns before this accept because the system completes the connection in the listen
    // backlog, so one thread can play both ends.
    const int peer = accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    Array<uint8_t>* out = NewArrayOf<uint8_t>(5);
    std::memcpy(out->Data(), "ping!", 5);
    // Offset 1 and count 4 skip the p of "ping!", so the peer reads "ing!".
    EXPECT_EQ(gSocket->Send(out, 1, 4), 4);
    // Eight zeroed bytes leave a terminator after the four received, as the string built from them
    // needs.
    char got[8] = {};
    EXPECT_EQ(recv(peer, got, sizeof(got), 0), 4);
    EXPECT_EQ(std::string(got), "ing!");

    gSocket->BeginReceive(gBytes, 0, 16, SocketReceiveCallback::Bind<&OnReceived>(), nullptr);
    // The peer has sent nothing yet, so the first receive is still pending, and a second one is
    // refused.
    EXPECT_TRUE(Raises<InvalidOperationException>(
        [&] { gSocket->BeginReceive(gBytes, 0, 16, SocketReceiveCallback::Bind<&OnReceived>(), nullptr); }));
    // Forty bytes do not fit the 16-byte array, so at least three receives are needed, for example
    // 16, 16 and 8. TCP may split them otherwise, so the test waits for the total and not for
    // certain counts.
    const std::string message(40, 'm');
    send(peer, message.data(), message.size(), 0);
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> lock(gMutex);
        return gReceived.size() == 40;
    }));
    // The peer's close completes the pending receive with a count of 0.
    close(peer);
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> lock(gMutex);
        return !gCounts.empty() && gCounts.back() == 0;
    }));
    gSocket->Close();
    // A repeated Close is accepted, while Send and BeginReceive on the closed socket raise
    // SocketException.
    gSocket->Close();
    EXPECT_FALSE(gSocket->GetConnected());
    EXPECT_TRUE(Raises<SocketException>([&] { gSocket->Send(out, 0, 5); }));
    EXPECT_TRUE(Raises<SocketException>(
        [&] { gSocket->BeginReceive(gBytes, 0, 16, SocketReceiveCallback::Bind<&OnReceived>(), nullptr); }));
    gSocket = nullptr;
    gBytes = nullptr;
}

TEST(Socket, ClosingEndsAReceiveUnderWayAndMayHappenInTheCallback)
{
    for (bool closeInCallback : {false, true})
    {
        SCOPED_TRACE(closeInCallback);
        Listener listener;
        Handle<Socket> socketHandle(gSocket = Socket::New(kAddressFamilyIPv4));
        Handle<Array<uint8_t>> bytesHandle(gBytes = NewArrayOf<uint8_t>(16));
        gCounts.clear();
        gReceived.clear();
        // With this off, the one byte sent below makes the callback close the socket instead of
        // receiving again.
        gRearm = false;
        gSocket->Connect(IPAddress::Parse(NewStringUtf8("127.0.0.1")), listener.port);
        const int peer = accept(listener.fd, nullptr, nullptr);
        gSocket->BeginReceive(gBytes, 0, 16, SocketReceiveCallback::Bind<&OnReceived>(), nullptr);
        if (closeInCallback)
        {
            send(peer, "x", 1, 0);
            ASSERT_TRUE(WaitFor([] { return !gSocket->GetConnected(); }));
        }
        else
        {
            gSocket->Close();  // joins the I/O thread: the receive has completed when it returns
            // Locked after Close has returned, not before: the callback needs this mutex to finish
            // and Close waits for the callback, so holding it across Close would deadlock.
            std::lock_guard<std::mutex> lock(gMutex);
            // Exactly one completion with count 0, so closing ends the pending receive once.
            EXPECT_EQ(gCounts, std::vector<int32_t>{0});
        }
        close(peer);
        gSocket->Close();
        gSocket = nullptr;
        gBytes = nullptr;
    }
}

TEST(Socket, ARefusedConnectRaises)
{
    int port;
    {
        // The listener closes at the end of this block, leaving a port number on which it no
        // longer listens.
        Listener listener;
        port = listener.port;
    }
    Socket* socket = Socket::New(kAddressFamilyIPv4);
    EXPECT_TRUE(Raises<SocketException>([&] { socket->Connect(IPAddress::Parse(NewStringUtf8("127.0.0.1")), port); }));
    // An IPv6 address does not fit a socket made for IPv4. That is an argument error, not a socket
    // error.
    EXPECT_TRUE(Raises<ArgumentException>([&] { socket->Connect(IPAddress::Parse(NewStringUtf8("::1")), port); }));
    EXPECT_FALSE(socket->GetConnected());
    socket->Close();
}
}  // namespace
