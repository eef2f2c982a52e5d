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
    ~VornaWWWConnectionDelegate();

    VornaWWWConnectionDelegate(const VornaWWWConnectionDelegate&) = delete;
    VornaWWWConnectionDelegate& operator=(const VornaWWWConnectionDelegate&) = delete;

    // Stops the transfer once the next chunk has been appended and reported.
    void Abort();
    // The URL without its user information.
    const std::string& GetUrl() const;
    const uint8_t* GetBytes() const;
    size_t GetLength() const;

    struct Transfer;

private:
    explicit VornaWWWConnectionDelegate(std::unique_ptr<Transfer> transfer);

    Transfer* m_Transfer;   // owned by the pump while it runs
};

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
