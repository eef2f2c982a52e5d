#pragma once

// One running HTTP(S) or file transfer of a web request, over libcurl's multi interface. Every transfer
// is driven by one pump on the main run loop, so every report to the receiver arrives on the main
// thread, between frames, and never after the connection is destroyed.
//
// Safety: certificates are always verified; redirects go to http and https only; user information in
// the URL is taken out of it and offered as credentials only in answer to the first challenge, only
// over https (or to the loopback host, where nothing leaves the machine) and never to another host.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The request's side of a transfer. Called on the main thread from inside the pump.
class WWWConnectionReceiver
{
public:
    // `headers` (one "name: value\n" line per header) is null for a response that is not HTTP.
    virtual void OnResponse(int status, int64_t expectedLength, const std::string* headers) = 0;
    virtual void OnHttpError(int status, const char* statusText) = 0;
    virtual void OnDataReceived(uint64_t received, int64_t expectedLength) = 0;
    virtual void OnFinished() = 0;
    virtual void OnConnectionFailed(const std::string& error) = 0;
    // The transfer was stopped on request.
    virtual void OnAborted() = 0;
    virtual void OnUploadProgress(uint64_t written, uint64_t expected) = 0;

protected:
    ~WWWConnectionReceiver() = default;
};

// The build settings that name the connection's delegate class (looked up by name for every connection)
// and the maker of its requests (looked up once, by the first connection, and kept).
#ifndef VORNA_WWW_CONNECTION_DELEGATE_CLASS
#define VORNA_WWW_CONNECTION_DELEGATE_CLASS "VornaWWWConnectionDelegate"
#endif
#ifndef VORNA_WWW_REQUEST_PROVIDER_CLASS
#define VORNA_WWW_REQUEST_PROVIDER_CLASS "VornaWWWRequestDefaultProvider"
#endif
constexpr const char kWWWConnectionDelegateClassName[] = VORNA_WWW_CONNECTION_DELEGATE_CLASS;
constexpr const char kWWWRequestProviderClassName[] = VORNA_WWW_REQUEST_PROVIDER_CLASS;

// What a connection sends: the HTTP method, the URL and the header fields.
struct WWWRequest
{
    std::string httpMethod;
    std::string url;
    std::map<std::string, std::string> headers;
};

// A maker of requests.
class VornaWWWRequestProvider
{
public:
    virtual ~VornaWWWRequestProvider() = default;
    // A request that the caller owns.
    virtual std::unique_ptr<WWWRequest> allocRequestForHTTPMethod(const std::string& method, const std::string& url,
                                                                  const std::map<std::string, std::string>& headers) const = 0;
};

// Sets the URL, the method and all the header fields; no time-out and no cache policy of its own.
class VornaWWWRequestDefaultProvider final : public VornaWWWRequestProvider
{
public:
    std::unique_ptr<WWWRequest> allocRequestForHTTPMethod(const std::string& method, const std::string& url,
                                                          const std::map<std::string, std::string>& headers) const override;
};

// The request provider of that name; a name of no provider stops the program with "You MUST implement
// VornaWWWRequestProvider protocol".
const VornaWWWRequestProvider& LookUpWWWRequestProvider(const char* className);

class VornaWWWConnectionDelegate
{
public:
    // Bodies are refused beyond this many bytes (announced or received).
    static constexpr uint64_t kMaximumBodySize = 0x7fffffff;
    // The first reservation for the body, whatever length the server announces.
    static constexpr uint64_t kMaximumInitialReservation = 1 << 20;

    // Starts the transfer at once: a POST when `body` is given, else a GET. Main thread.
    static std::unique_ptr<VornaWWWConnectionDelegate> Start(const char* url, const std::map<std::string, std::string>& headers,
                                                const uint8_t* body, size_t bodyLength,
                                                WWWConnectionReceiver& receiver);
    // Stops the transfer; the receiver hears nothing more.
    virtual ~VornaWWWConnectionDelegate();

    VornaWWWConnectionDelegate(const VornaWWWConnectionDelegate&) = delete;
    VornaWWWConnectionDelegate& operator=(const VornaWWWConnectionDelegate&) = delete;

    // Stops the transfer once the next chunk has been appended and reported.
    void Abort();
    // The URL without its user information.
    const std::string& GetUrl() const;
    const uint8_t* GetBytes() const;
    size_t GetLength() const;

    struct Transfer;
    using Maker = std::unique_ptr<VornaWWWConnectionDelegate> (*)(std::unique_ptr<Transfer> transfer);

protected:
    explicit VornaWWWConnectionDelegate(std::unique_ptr<Transfer> transfer);
    friend Maker LookUpWWWConnectionDelegateClass(const char* className);

private:
    Transfer* m_Transfer;   // owned by the pump while it runs
};

// The delegate for servers with self-signed certificates, used only when the build setting names it.
// Certificates are verified all the same: a server that proves no trusted identity is not talked to.
class VornaWWWConnectionSelfSignedCertDelegate final : public VornaWWWConnectionDelegate
{
public:
    explicit VornaWWWConnectionSelfSignedCertDelegate(std::unique_ptr<Transfer> transfer);
};

// The maker of the delegate class of that name; a name that is neither VornaWWWConnectionDelegate nor one
// of its subclasses stops the program with "You MUST subclass VornaWWWConnectionDelegate".
VornaWWWConnectionDelegate::Maker LookUpWWWConnectionDelegateClass(const char* className);

// The request's side of the connection: a GET, or a POST of `length` bytes of `body` (with its
// Content-Length), started at once; the connection's end (cancelled, no report after it); its bytes,
// length and URL; and a cancel after the next chunk.
std::unique_ptr<VornaWWWConnectionDelegate> StartWWWGetRequest(WWWConnectionReceiver& request,
                                                  const std::map<std::string, std::string>& headers, const char* url);
std::unique_ptr<VornaWWWConnectionDelegate> StartWWWPostRequest(WWWConnectionReceiver& request,
                                                   const std::map<std::string, std::string>& headers, const char* url,
                                                   const uint8_t* body, size_t length);
void DestroyWWWConnection(std::unique_ptr<VornaWWWConnectionDelegate>& connection);
const uint8_t* GetWWWConnectionBytes(const VornaWWWConnectionDelegate& connection);
size_t GetWWWConnectionLength(const VornaWWWConnectionDelegate& connection);
const std::string& GetWWWConnectionUrl(const VornaWWWConnectionDelegate& connection);
void AbortWWWConnection(VornaWWWConnectionDelegate& connection);

// The URL with its user name and password taken out (`user` and `password` receive them); the URL
// unchanged when it cannot be parsed.
std::string extractUserPassFromUrl(const std::string& url, std::string& user, std::string& password);
// Whether credentials from the URL may be offered to its host.
bool MayOfferUrlCredentials(const std::string& url);
// The status text of an HTTP status code ("Not Found"), "Unknown Status" for others.
const char* HttpStatusText(int status);
