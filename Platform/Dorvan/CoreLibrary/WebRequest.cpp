/*
 * Fetches a URL with one blocking HTTP/1.0 GET over a plain socket. Create checks the URL and
 * stores it as text; GetResponseBytes parses it again, connects, sends the request and appends
 * what it receives to a Response until that is complete or the server closes. The helpers report
 * failure by their return values, and once connected, GetResponseBytes closes the socket before it
 * raises a WebException.
 */
#include "Platform/Dorvan/CoreLibrary/WebRequest.h"

#include "Platform/Dorvan/Runtime.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace dorvan
{
namespace
{
[[noreturn]] void RaiseWebError(const std::string& message)
{
    Raise<WebException>(message.c_str());
}

struct HttpTarget
{
    std::string host;
    std::string port = "80";
    std::string path = "/";
};

// Cuts what follows the scheme at its first slash: "host:8080/a" gives host "host", port "8080"
// and path "/a", and a missing port or path keeps its default. When this returns false, the target
// may be partly filled.
bool ParseHttpUrl(std::string_view url, HttpTarget& target)
{
    constexpr std::string_view kScheme = "http://";
    if (url.substr(0, kScheme.size()) != kScheme)
        return false;
    url.remove_prefix(kScheme.size());
    const size_t slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    if (slash != std::string_view::npos)
        target.path = std::string(url.substr(slash));
    const size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos)
    {
        target.port = std::string(authority.substr(colon + 1));
        authority = authority.substr(0, colon);
        if (target.port.empty() || target.port.find_first_not_of("0123456789") != std::string::npos)
            return false;
    }
    target.host = std::string(authority);
    // Line breaks or blanks in the target would change the request itself.
    for (const std::string* part : {&target.host, &target.path})
        if (part->find_first_of(" \r\n") != std::string::npos)
            return false;
    return !target.host.empty();
}

// A connected TCP socket to the host and port, each wait bounded by the time-out; -1 when none answered.
int Connect(const HttpTarget& target, int32_t timeoutMilliseconds, std::string& failure)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found);
    if (resolved != 0)
    {
        failure = "The remote name could not be resolved: " + target.host;
        return -1;
    }
    timeval wait{};
    // 1500 milliseconds become 1 second and 500000 microseconds, as tv_usec must stay below one
    // million.
    wait.tv_sec = timeoutMilliseconds / 1000;
    wait.tv_usec = (timeoutMilliseconds % 1000) * 1000;
    int handle = -1;
    failure = "Unable to connect to the remote server";
    for (addrinfo* entry = found; entry != nullptr && handle < 0; entry = entry->ai_next)
    {
        handle = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (handle < 0)
            continue;
        // Set before connect, because on Linux the send time-out also bounds connecting.
        setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        if (connect(handle, entry->ai_addr, entry->ai_addrlen) != 0)
        {
            // errno is read before close can change it; the reasons of successive addresses add up
            // in one message.
            failure += std::string(": ") + std::strerror(errno);
            close(handle);
            handle = -1;
        }
    }
    freeaddrinfo(found);
    return handle;
}

bool SendAll(int handle, const std::string& bytes)
{
    for (size_t sent = 0; sent < bytes.size();)
    {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a connection
        // closed by the server an error return instead of a SIGPIPE, which by default ends the
        // process.
        const ssize_t count = send(handle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += size_t(count);
    }
    return true;
}

// The response's status, and its body once the head is complete: as long as Content-Length says, or all
// until the server closes.
struct Response
{
    std::string bytes;
    size_t bodyStart = std::string::npos;
    int status = 0;
    bool hasLength = false;
    size_t length = 0;
    std::string broken;  // why the head cannot be used; empty when it can

    // Once the head has arrived: its status and length; the read then stops at the body's end.
    void ReadHead()
    {
        bodyStart = bytes.find("\r\n\r\n");
        if (bodyStart == std::string::npos)
            return;
        const std::string head = bytes.substr(0, bodyStart);
        bodyStart += 4;
        if (head.compare(0, 5, "HTTP/") != 0 || head.find(' ') == std::string::npos)
        {
            broken = "The server committed a protocol violation";
            return;
        }
        // In "HTTP/1.0 200 OK" the first space is at 8, so the number is read from 9 and gives
        // 200.
        status = std::atoi(head.c_str() + head.find(' ') + 1);
        std::string lower = head;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("\r\ntransfer-encoding: chunked") != std::string::npos)
            broken = "The server sent a chunked response to an HTTP/1.0 request";
        // The leading line break ties the match to the start of a field name, and the 17 added
        // below is the length of this search text. Lower-casing keeps each byte's place, so the
        // position found in lower also fits head.
        const size_t field = lower.find("\r\ncontent-length:");
        if (field != std::string::npos)
        {
            hasLength = true;
            length = size_t(std::strtoull(head.c_str() + field + 17, nullptr, 10));
        }
    }
    bool Complete() const
    {
        // For a usable head without a length this stays false, so the read goes on until the
        // server closes. With a length of 10, 7 body bytes are not enough and 10 or more are.
        return bodyStart != std::string::npos && (!broken.empty() || (hasLength && bytes.size() - bodyStart >= length));
    }
};
}  // namespace

WebRequest* WebRequest::Create(String* url)
{
    HttpTarget target;
    if (!ParseHttpUrl(ToUtf8(NullCheck(url)), target))
        Raise<NotSupportedException>("The URI prefix is not recognized.");
    auto* request = New<WebRequest>();
    request->m_Url = url;
    request->m_Timeout = kDefaultTimeoutMilliseconds;
    return request;
}

Array<uint8_t>* WebRequest::GetResponseBytes()
{
    HttpTarget target;
    // For a request made by Create, this parse has already succeeded once.
    ParseHttpUrl(ToUtf8(m_Url), target);
    std::string failure;
    const int handle = Connect(target, m_Timeout, failure);
    if (handle < 0)
        RaiseWebError(failure);
    Response response;
    bool sent = SendAll(handle, "GET " + target.path + " HTTP/1.0\r\nHost: " + target.host + "\r\nConnection: close\r\n\r\n");
    bool closed = false;
    while (sent && !response.Complete())
    {
        char buffer[4096];
        const ssize_t count = recv(handle, buffer, sizeof buffer, 0);
        if (count < 0)
        {
            failure = errno == EAGAIN || errno == EWOULDBLOCK ? "The operation has timed out"
                                                              : "The connection was closed unexpectedly";
            break;
        }
        if (count == 0)
        {
            closed = true;
            break;
        }
        response.bytes.append(buffer, size_t(count));
        // The head may arrive split over several reads, so all bytes so far are searched until its
        // end is found.
        if (response.bodyStart == std::string::npos)
            response.ReadHead();
    }
    // Closed ahead of the checks below, since each of them may raise and not come back.
    close(handle);
    if (!sent)
        RaiseWebError("The request could not be sent");
    // A close by the server is a proper end only when the head is there and gave no length; a body
    // shorter than its Content-Length is an error.
    if (!response.Complete() && !(closed && response.bodyStart != std::string::npos && !response.hasLength))
        RaiseWebError(failure.empty() ? "The connection was closed unexpectedly" : failure);
    if (!response.broken.empty())
        RaiseWebError(response.broken);
    if (response.status < 200 || response.status > 299)
        RaiseWebError("The remote server returned an error: (" + std::to_string(response.status) + ")");
    // Bytes received beyond Content-Length are left out of the body.
    const size_t size = response.hasLength ? response.length : response.bytes.size() - response.bodyStart;
    auto* body = NewArrayOf<uint8_t>(size);
    if (size != 0)
        std::memcpy(body->Data(), response.bytes.data() + response.bodyStart, size);
    return body;
}

DORVAN_DEFINE_CLASS(WebException, "System.Net", "WebException", kCoreLibraryName, InvalidOperationException) {}

DORVAN_DEFINE_CLASS(WebRequest, "System.Net", "WebRequest", kCoreLibraryName, Object)
{
    c.Field("url", &WebRequest::m_Url, kFieldPrivate);
    c.Field("timeout", &WebRequest::m_Timeout, kFieldPrivate);
    c.Constructor<&WebRequest::Ctor>();
    c.Method<&WebRequest::Create>("Create");
    c.Method<&WebRequest::GetResponseBytes>("GetResponseBytes");
}
}  // namespace dorvan
