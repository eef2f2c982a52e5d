/*
 * Wraps a TCP socket and numeric addresses for managed code. Connect and Send block the calling
 * thread, while BeginReceive records one request in SocketCore and wakes ReceiveLoop, which
 * receives on its own thread and runs the callback. The core's mutex guards the request, and the
 * pending flag passes it to the loop and back. Close marks the core closed, shuts the connection
 * down, waits for the loop unless called on its thread, and then frees the handles and the
 * descriptor. Send needs an earlier successful Connect.
 */
#include "Platform/Dorvan/CoreLibrary/Socket.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/RuntimeInternal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dorvan
{
// The native side of a socket. The I/O thread shares it with the managed Socket, which drops its
// share when it closes; the managed objects of a pending receive are held by GC handles.
struct SocketCore
{
    int fd = -1;
    std::mutex mutex;
    std::condition_variable wake;
    bool closed = false;
    bool pending = false;  // a receive was started and has not completed
    int32_t offset = 0;
    int32_t count = 0;
    uint32_t bytes = 0;  // GC handles of the pending receive
    uint32_t callback = 0;
    uint32_t state = 0;
    std::thread thread;
};

namespace
{
using CoreShare = std::shared_ptr<SocketCore>;

CoreShare* ShareOf(const Socket* socket)
{
    return reinterpret_cast<CoreShare*>(socket->m_Core);
}

[[noreturn]] void RaiseSocketError(int error, const char* what)
{
    std::string message = std::string(what) + ": " + std::strerror(error);
    auto* exception = static_cast<SocketException*>(CreateException(ClassOf<SocketException>(), message.c_str()));
    exception->m_ErrorCode = error;
    Raise(exception);
}

// Zero stands for no handle. Resetting it lets the loop and Close both call this on the same field
// without freeing a handle twice.
void FreeHandleIfAny(uint32_t& handle)
{
    if (handle)
        FreeHandle(handle);
    handle = 0;
}

// Holds its own share of the core, so the core outlives a Close made from the callback. Each round
// waits for a request, receives without the lock, takes the request's objects out and calls back.
void ReceiveLoop(CoreShare core)
{
    DorvanThread* attached = dorvan_thread_attach(dorvan_current_domain());
    std::vector<uint8_t> received;
    for (;;)
    {
        int32_t count;
        {
            std::unique_lock<std::mutex> lock(core->mutex);
            core->wake.wait(lock, [&] { return core->pending || core->closed; });
            // A request still pending when another thread calls Close goes on to recv and gets its
            // callback.
            if (!core->pending)
                break;
            count = core->count;
        }
        // Receives into native memory, so the managed array is looked up only after the blocking
        // call has returned.
        received.resize(static_cast<size_t>(count));
        ssize_t n;
        // The mutex is not held here, so Close can take it and shut the descriptor down while recv
        // blocks.
        do
            n = recv(core->fd, received.data(), received.size(), 0);
        while (n < 0 && errno == EINTR);

        Array<uint8_t>* bytes;
        SocketReceiveCallback* callback;
        Object* state;
        int32_t offset;
        {
            std::lock_guard<std::mutex> lock(core->mutex);
            bytes = static_cast<Array<uint8_t>*>(HandleTarget(core->bytes));
            callback = static_cast<SocketReceiveCallback*>(HandleTarget(core->callback));
            state = HandleTarget(core->state);
            offset = core->offset;
            FreeHandleIfAny(core->bytes);
            FreeHandleIfAny(core->callback);
            FreeHandleIfAny(core->state);
            // Cleared before the callback runs, so that the callback can start the next receive;
            // offset was copied above because a new request may overwrite it.
            core->pending = false;
            // A receive cut short by Close reports the end of the connection, not an error.
            if (n < 0 && core->closed)
                n = 0;
        }
        if (n > 0)
            std::memcpy(bytes->Data() + offset, received.data(), static_cast<size_t>(n));
        // Runs without the mutex, which BeginReceive and Close lock themselves. The exceptions are
        // caught because one leaving a thread's function would end the process.
        try
        {
            if (callback)
                callback->Invoke(state, n > 0 ? static_cast<int32_t>(n) : (n == 0 ? 0 : -1));
        }
        catch (const ManagedThrow& thrown)
        {
            std::string message = "An exception escaped a socket's receive callback: " + ToUtf8(thrown.Get()->GetMessage());
            ReportDiagnostic(platform::StatusCode::kFailed, message);
            break;
        }
        catch (const std::exception& error)
        {
            std::string message = std::string("An exception escaped a socket's receive callback: ") + error.what();
            ReportDiagnostic(platform::StatusCode::kFailed, message);
            break;
        }
    }
    dorvan_thread_detach(attached);
}
}  // namespace

IPAddress* IPAddress::TryParse(String* text)
{
    if (!text)
        return nullptr;
    const std::string utf8 = ToUtf8(text);
    uint8_t raw[16];
    int32_t family;
    size_t size;
    // inet_pton takes numeric text only, so no name lookup happens, and it writes the bytes in
    // network order, as Connect needs them.
    if (inet_pton(AF_INET, utf8.c_str(), raw) == 1)
    {
        family = kAddressFamilyIPv4;
        size = 4;
    }
    else if (inet_pton(AF_INET6, utf8.c_str(), raw) == 1)
    {
        family = kAddressFamilyIPv6;
        size = 16;
    }
    else
        return nullptr;
    IPAddress* address = New<IPAddress>();
    address->m_Family = family;
    address->m_Bytes = NewArrayOf<uint8_t>(size);
    std::memcpy(address->m_Bytes->Data(), raw, size);
    return address;
}

IPAddress* IPAddress::Parse(String* text)
{
    if (!text)
        RaiseArgumentNull("ipString");
    IPAddress* address = TryParse(text);
    if (!address)
        Raise<FormatException>("An invalid IP address was specified.");
    return address;
}

String* IPAddress::ToString() const
{
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(m_Family == kAddressFamilyIPv6 ? AF_INET6 : AF_INET, m_Bytes->Data(), text, sizeof(text));
    return NewStringUtf8(text);
}

Socket* Socket::New(int32_t family)
{
    if (family != kAddressFamilyIPv4 && family != kAddressFamilyIPv6)
        Raise<ArgumentException>("Only IPv4 and IPv6 stream sockets are supported.");
    // The managed family codes are mapped because the platform's AF_INET6 need not be 23.
    // SOCK_CLOEXEC keeps the descriptor from passing into a program started by exec.
    const int fd = socket(family == kAddressFamilyIPv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        RaiseSocketError(errno, "socket");
    Socket* result = dorvan::New<Socket>();
    result->m_Family = family;
    auto core = std::make_shared<SocketCore>();
    core->fd = fd;
    // The share lives on the heap with its pointer kept as an integer; this socket owns it until
    // Close deletes it.
    result->m_Core = reinterpret_cast<intptr_t>(new CoreShare(std::move(core)));
    return result;
}

void Socket::Connect(IPAddress* address, int32_t port)
{
    NullCheck(address);
    CoreShare* share = ShareOf(this);
    if (!share)
        RaiseSocketError(EBADF, "connect");
    if (address->m_Family != m_Family)
        Raise<ArgumentException>("The address is not of the socket's address family.");
    if (port < 0 || port > 65535)
        RaiseArgumentOutOfRange("port");
    // Zeroed, so the IPv6 flow and scope fields are 0. The address bytes are copied as they are,
    // but the port needs htons: 443 is 0x01BB and must be stored as the bytes 01 BB.
    sockaddr_storage storage{};
    socklen_t length;
    if (m_Family == kAddressFamilyIPv6)
    {
        auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&storage);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&ipv6->sin6_addr, address->m_Bytes->Data(), 16);
        length = sizeof(sockaddr_in6);
    }
    else
    {
        auto* ipv4 = reinterpret_cast<sockaddr_in*>(&storage);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&ipv4->sin_addr, address->m_Bytes->Data(), 4);
        length = sizeof(sockaddr_in);
    }
    int result;
    do
        result = connect((*share)->fd, reinterpret_cast<sockaddr*>(&storage), length);
    while (result < 0 && errno == EINTR);
    if (result < 0)
        RaiseSocketError(errno, "connect");
    // Frames are small and answered at once: do not hold them back to coalesce.
    const int on = 1;
    setsockopt((*share)->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    m_Connected = true;
}

int32_t Socket::Send(Array<uint8_t>* bytes, int32_t offset, int32_t count)
{
    NullCheck(bytes);
    if (offset < 0 || count < 0 || static_cast<int64_t>(offset) + count > static_cast<int64_t>(bytes->Length()))
        RaiseArgumentOutOfRange("count");
    CoreShare* share = ShareOf(this);
    if (!share || !m_Connected)
        RaiseSocketError(ENOTCONN, "send");
    int32_t sent = 0;
    while (sent < count)
    {
        // A send may take fewer bytes than offered: if 600 of 1000 go first, the next round offers
        // 400 from offset + 600. MSG_NOSIGNAL turns a write to a broken connection into an EPIPE
        // error instead of a SIGPIPE signal.
        const ssize_t n = send((*share)->fd, bytes->Data() + offset + sent, static_cast<size_t>(count - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            const int error = errno;
            m_Connected = false;
            RaiseSocketError(error, "send");
        }
        sent += static_cast<int32_t>(n);
    }
    return sent;
}

void Socket::BeginReceive(Array<uint8_t>* bytes, int32_t offset, int32_t count, SocketReceiveCallback* callback,
                          Object* state)
{
    NullCheck(bytes);
    // A count of zero is refused because recv would then return 0, which the callback takes as the
    // end of the connection.
    if (offset < 0 || count < 1 || static_cast<int64_t>(offset) + count > static_cast<int64_t>(bytes->Length()))
        RaiseArgumentOutOfRange("count");
    CoreShare* share = ShareOf(this);
    if (!share)
        RaiseSocketError(EBADF, "receive");
    SocketCore& core = **share;
    std::lock_guard<std::mutex> lock(core.mutex);
    if (core.closed)
        RaiseSocketError(EBADF, "receive");
    if (core.pending)
        Raise<InvalidOperationException>("A receive is already under way on this socket.");
    core.pending = true;
    core.offset = offset;
    core.count = count;
    // The core is native memory, so handles keep these objects alive until the receive completes.
    core.bytes = NewHandle(bytes);
    core.callback = callback ? NewHandle(callback) : 0;
    core.state = state ? NewHandle(state) : 0;
    // The thread gets a copy of the share. It starts while the mutex is held, so its first look at
    // the request waits until the lock is released.
    if (!core.thread.joinable())
        core.thread = std::thread(ReceiveLoop, *share);
    core.wake.notify_one();
}

void Socket::Close()
{
    CoreShare* share = ShareOf(this);
    if (!share)
        return;
    // Cleared first, so that a second Close, for instance from the callback while this one waits,
    // returns at once.
    m_Core = 0;
    m_Connected = false;
    SocketCore& core = **share;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        core.closed = true;
        shutdown(core.fd, SHUT_RDWR);  // wakes a receive under way
        // Moved out so that it can be joined after the lock is released; the loop needs the mutex
        // to finish.
        thread = std::move(core.thread);
        core.wake.notify_one();
    }
    if (thread.joinable())
    {
        // Closed from the I/O thread's own callback: the loop ends when the callback returns.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        // Frees the handles of a request the loop never took up, such as one started by a callback
        // that then closed the socket.
        FreeHandleIfAny(core.bytes);
        FreeHandleIfAny(core.callback);
        FreeHandleIfAny(core.state);
        core.pending = false;
    }
    // From here the descriptor number can be reused; closing it before the join could make the
    // loop's recv read from another connection.
    close(core.fd);
    core.fd = -1;
    // After a detach the loop still holds its own share, so the core stays until the loop ends.
    delete share;
}

DORVAN_DEFINE_CLASS(SocketException, "System.Net.Sockets", "SocketException", kCoreLibraryName, SystemException)
{
    c.Field("errorCode", &SocketException::m_ErrorCode, kFieldPrivate);
}

DORVAN_DEFINE_CLASS(IPAddress, "System.Net", "IPAddress", kCoreLibraryName, Object)
{
    c.Field("bytes", &IPAddress::m_Bytes, kFieldPrivate);
    c.Field("family", &IPAddress::m_Family, kFieldPrivate);
    c.Method<&IPAddress::Parse>("Parse");
    c.Method<&IPAddress::ToString>("ToString");
}

DORVAN_DEFINE_CLASS(Socket, "System.Net.Sockets", "Socket", kCoreLibraryName, Object)
{
    c.Field("family", &Socket::m_Family, kFieldPrivate);
    c.Field("connected", &Socket::m_Connected, kFieldPrivate);
    c.Field("core", &Socket::m_Core, kFieldPrivate);
    c.Constructor<&Socket::Ctor>();
    c.Method<&Socket::Connect>("Connect");
    c.Method<&Socket::Send>("Send");
    c.Method<&Socket::Close>("Close");
    c.Method<&Socket::GetConnected>("get_Connected");
}
}  // namespace dorvan
