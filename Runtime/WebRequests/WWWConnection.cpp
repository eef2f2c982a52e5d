/*
 * Runs http, https and file transfers through libcurl on the main run loop and reports them to a
 * WWWConnectionReceiver. Start builds a Transfer and adds it to the one WWWTransferPump, whose
 * timer drives all of them; libcurl's callbacks then fill the Transfer and call the receiver from
 * inside Pump. The delegate keeps a raw pointer to its Transfer, and its destructor gives it to
 * Remove, which frees it at once or after the current pump. A receiver must therefore outlive its
 * delegate. None of this is locked, so connections must be started, aborted and destroyed on the
 * thread that pumps.
 */
#include "Runtime/WebRequests/WWWConnection.h"

#include "Platform/Host/RunLoop.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

// The state of one request. libcurl holds its address as user data and as the handle's private
// pointer, so it must stay in place until Stop has taken the handle out of the multi handle.
struct VornaWWWConnectionDelegate::Transfer
{
    CURL* easy = nullptr;
    // libcurl does not copy this list, so it must live as long as the handle uses it.
    curl_slist* headerList = nullptr;
    // Null once the connection is destroyed: from then on every callback stops the transfer.
    WWWConnectionReceiver* receiver = nullptr;
    // The requested address without its user name and password.
    std::string url;
    // The whole body so far. Growth may move it, so pointers from GetBytes last only until the
    // next chunk.
    std::vector<uint8_t> data;
    // Headers of the response being received; a status line starts them afresh, so after a redirect
    // or a challenge they are those of the final response.
    std::string headers;
    bool headersHaveLocation = false;
    bool isHttp = false;
    bool responseReported = false;
    bool statusError = false;
    bool tooLarge = false;
    // Set by Abort; read after a chunk has been stored and again in Complete.
    bool shouldAbort = false;
    // True while the handle is in the multi handle and counted in m_Running.
    bool running = false;
    // 0 when the length is not known, as for file transfers.
    int64_t expectedLength = 0;
    uint64_t lastUploadWritten = 0;
    // libcurl writes its detailed message here, so the buffer has to last as long as the handle;
    // Complete falls back to the general text when it is empty.
    char errorText[CURL_ERROR_SIZE] = {};

    ~Transfer()
    {
        // The handle goes first, since it still refers to the header list.
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }
};

namespace
{
using Transfer = VornaWWWConnectionDelegate::Transfer;

// Seconds between two pumps while transfers run.
constexpr double kPumpInterval = 0.004;

// Drives every running transfer from a timer on the main run loop.
class WWWTransferPump
{
public:
    static WWWTransferPump& Get()
    {
        static WWWTransferPump pump;
        return pump;
    }

    // Takes no ownership: the delegate stays responsible for the transfer and gives it back
    // through Remove.
    void Add(Transfer* transfer)
    {
        curl_multi_add_handle(m_Multi, transfer->easy);
        transfer->running = true;
        ++m_Running;
        // A timer on a loop that is no longer the main one (the host replaced it) is left behind.
        host::RunLoop& loop = host::MainRunLoop();
        if (m_Timer == 0 || m_Loop != &loop)
        {
            m_Loop = &loop;
            m_Timer = loop.AddTimer(0.0, kPumpInterval, [this] { Pump(); });
        }
    }

    // Stops the transfer and frees it, after the pump when it is pumping.
    void Remove(Transfer* transfer)
    {
        // Cleared first, so that callbacks still to come in this pump find no receiver and end the
        // transfer.
        transfer->receiver = nullptr;
        // A receiver may destroy its connection from inside a callback. libcurl does not allow a
        // handle to be removed there, and the functions further up the stack still use the
        // transfer.
        if (m_Pumping)
        {
            m_Retired.push_back(transfer);
            return;
        }
        Stop(transfer);
        delete transfer;
    }

private:
    WWWTransferPump()
    {
        static std::once_flag globalInit;
        // libcurl's global set-up has to come before its other calls and is done once.
        std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        m_Multi = curl_multi_init();
    }
    ~WWWTransferPump() { curl_multi_cleanup(m_Multi); }

    void Stop(Transfer* transfer)
    {
        // Makes a second call harmless: Pump stops a finished transfer, and Remove stops it again
        // when the delegate goes.
        if (!transfer->running)
            return;
        curl_multi_remove_handle(m_Multi, transfer->easy);
        transfer->running = false;
        // The last transfer ends the timer, so nothing is pumped while idle; the next Add starts a
        // new one.
        if (--m_Running == 0 && m_Timer != 0)
        {
            if (m_Loop == &host::MainRunLoop())
                m_Loop->CancelTimer(m_Timer);
            m_Timer = 0;
        }
    }

    void Pump();
    void Complete(Transfer* transfer, CURLcode result);

    CURLM* m_Multi = nullptr;
    host::RunLoop* m_Loop = nullptr;
    host::RunLoop::TimerID m_Timer = 0;
    int m_Running = 0;
    bool m_Pumping = false;
    std::vector<Transfer*> m_Retired;
};

// Tells answers after which libcurl may send another request by itself from final ones. A 302 with
// a Location is not final, a 304 without one is. A 401 or 407 that no further request follows is
// reported later, by its first body chunk or by Complete.
bool IsRedirectOrChallenge(long status, bool hasLocation)
{
    return (status >= 300 && status < 400 && hasLocation) || status == 401 || status == 407;
}

// Reports the final response once; answers false when the transfer must stop.
bool ReportResponse(Transfer& transfer)
{
    // Later calls, one for each body chunk, repeat the verdict without calling the receiver again.
    if (transfer.responseReported)
        return !transfer.statusError && !transfer.tooLarge;
    transfer.responseReported = true;
    // A file transfer has no status line and counts as 200.
    int status = 200;
    if (transfer.isHttp)
    {
        long code = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &code);
        curl_off_t length = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        status = int(code);
        // A length of -1 means unknown; the clamp to 0 keeps it from becoming a huge unsigned
        // number. An oversized announcement stops here before OnResponse, and Complete reports the
        // failure.
        if (uint64_t(std::max<curl_off_t>(length, 0)) > VornaWWWConnectionDelegate::kMaximumBodySize)
        {
            transfer.tooLarge = true;
            return false;
        }
        transfer.expectedLength = length > 0 ? int64_t(length) : 0;
        // For an error status the receiver gets OnHttpError first and then OnResponse, and the
        // false result ends the transfer without a body.
        if (status < 200 || status > 299)
        {
            transfer.statusError = true;
            transfer.receiver->OnHttpError(status, HttpStatusText(status));
        }
    }
    transfer.receiver->OnResponse(status, transfer.expectedLength, transfer.isHttp ? &transfer.headers : nullptr);
    return !transfer.statusError;
}

// libcurl passes one whole header line at a time, without a terminating zero. Returning anything
// but the line's length makes it end the transfer.
size_t OnHeaderLine(char* buffer, size_t size, size_t count, void* user)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer.receiver == nullptr)
        return 0;
    if (!transfer.isHttp)
        return length;   // a file transfer's informational lines are not response headers
    std::string line(buffer, length);
    // With the line ending gone, an empty string marks the end of a header block.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.rfind("HTTP/", 0) == 0)
    {
        transfer.headers.clear();
        transfer.headersHaveLocation = false;
        return length;
    }
    if (line.empty())
    {
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        // Interim 1xx answers also end with an empty line, so they are passed over here, and the
        // status line that follows clears their headers.
        if (status >= 200 && !IsRedirectOrChallenge(status, transfer.headersHaveLocation))
            return ReportResponse(transfer) ? length : 0;   // a status error reads no body
        return length;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return length;
    const std::string name = line.substr(0, colon);
    const size_t valueStart = line.find_first_not_of(" \t", colon + 1);
    const std::string value = valueStart == std::string::npos ? std::string() : line.substr(valueStart);
    if (strcasecmp(name.c_str(), "Location") == 0)
        transfer.headersHaveLocation = true;
    // A repeated header gets a line of its own, in the order received; names keep the server's
    // spelling.
    transfer.headers += name + ": " + value + "\n";
    return length;
}

size_t OnBodyData(char* buffer, size_t size, size_t count, void* user)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    // A response not yet reported, such as a file's or a final 401, is reported here, so
    // OnResponse comes before the first OnDataReceived.
    if (transfer.receiver == nullptr || !ReportResponse(transfer))
        return 0;   // a status error keeps no body
    // Counts the bytes actually received, which covers responses that announce no length or a
    // wrong one.
    if (transfer.data.size() + length > VornaWWWConnectionDelegate::kMaximumBodySize)
    {
        transfer.tooLarge = true;
        return 0;
    }
    // Capacity is 0 only before the first chunk. An announced length is reserved up to a cap, so a
    // large announcement alone does not take that much memory; with none, 1024 bytes are reserved.
    if (transfer.data.capacity() == 0)
    {
        const uint64_t announced = transfer.expectedLength > 0 ? uint64_t(transfer.expectedLength) : 1024;
        transfer.data.reserve(size_t(std::min(announced, VornaWWWConnectionDelegate::kMaximumInitialReservation)));
    }
    transfer.data.insert(transfer.data.end(), buffer, buffer + length);
    transfer.receiver->OnDataReceived(transfer.data.size(), transfer.expectedLength);
    // The receiver may have destroyed the connection or asked for an abort during the call above.
    // The transfer can still be read, because Remove defers the deletion while pumping.
    if (transfer.receiver == nullptr || transfer.shouldAbort)
        return 0;
    return length;
}

// libcurl calls this repeatedly even when nothing has moved, so the last upload count is kept and
// only a change is passed on. A non-zero result ends the transfer.
int OnTransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    // A requested abort waits for the next chunk (OnBodyData); only a transfer nobody receives ends here.
    if (transfer.receiver == nullptr)
        return 1;
    if (uploadTotal > 0 && uint64_t(uploaded) != transfer.lastUploadWritten)
    {
        transfer.lastUploadWritten = uint64_t(uploaded);
        transfer.receiver->OnUploadProgress(uint64_t(uploaded), uint64_t(uploadTotal));
    }
    return 0;
}

// Advances all transfers without blocking, then completes the finished ones, and last frees those
// whose delegates were destroyed in the meantime. m_Pumping covers the first two steps, in which
// receivers are called.
void WWWTransferPump::Pump()
{
    m_Pumping = true;
    int stillRunning = 0;
    curl_multi_perform(m_Multi, &stillRunning);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_Multi, &queued))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer* transfer = nullptr;
        // Leads from libcurl's handle back to the transfer that Start stored with it.
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        // Copied before Stop, because removing the handle invalidates the message.
        const CURLcode result = message->data.result;
        Stop(transfer);
        if (transfer->receiver != nullptr)
            Complete(transfer, result);
    }
    m_Pumping = false;
    std::vector<Transfer*> retired;
    retired.swap(m_Retired);
    // Those retired in mid-transfer are still in the multi handle and must be taken out before
    // they are deleted; for finished ones Stop does nothing.
    for (Transfer* transfer : retired)
    {
        Stop(transfer);
        delete transfer;
    }
}

void WWWTransferPump::Complete(Transfer* transfer, CURLcode result)
{
    WWWConnectionReceiver& receiver = *transfer->receiver;
    // The flags come before the result: a callback that refuses data makes libcurl report a mere
    // write error, which would hide an abort, an oversized body or an error status.
    if (transfer->shouldAbort)
        receiver.OnAborted();
    else if (transfer->tooLarge)
        receiver.OnConnectionFailed("The response is too large");
    else if (transfer->statusError)
        return;   // reported with the response
    else if (result == CURLE_OK)
    {
        // A response without a body, such as an empty file, may not have been reported until now.
        // If its status is an error, ReportResponse has told the receiver and OnFinished is left
        // out.
        if (ReportResponse(*transfer))
            receiver.OnFinished();
        else if (transfer->tooLarge)
            receiver.OnConnectionFailed("The response is too large");
    }
    else
        receiver.OnConnectionFailed(transfer->errorText[0] != '\0' ? transfer->errorText : curl_easy_strerror(result));
}

bool IsLoopbackHost(const std::string& host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// A missing part and a failed query both give an empty string. The text belongs to libcurl, so it
// is copied and then freed.
std::string UrlPart(CURLU* handle, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || text == nullptr)
        return std::string();
    std::string result(text);
    curl_free(text);
    return result;
}

struct UrlHandle
{
    explicit UrlHandle(const std::string& url) : handle(curl_url())
    {
        // The flag accepts schemes libcurl cannot transfer, so they can still be taken apart. A
        // URL without a scheme fails to parse.
        valid = handle != nullptr &&
                curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    }
    ~UrlHandle() { curl_url_cleanup(handle); }
    CURLU* handle;
    bool valid = false;
};
} // namespace

// Splits the credentials from a URL and returns the URL without them. A URL that cannot be parsed
// or holds none comes back unchanged, with both outputs empty. The outputs are cleared first, so
// they must not be the same string as the input.
std::string extractUserPassFromUrl(const std::string& url, std::string& user, std::string& password)
{
    user.clear();
    password.clear();
    UrlHandle parsed(url);
    if (!parsed.valid)
        return url;
    user = UrlPart(parsed.handle, CURLUPART_USER);
    password = UrlPart(parsed.handle, CURLUPART_PASSWORD);
    if (user.empty() && password.empty())
        return url;
    curl_url_set(parsed.handle, CURLUPART_USER, nullptr, 0);
    curl_url_set(parsed.handle, CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(parsed.handle, CURLUPART_OPTIONS, nullptr, 0);
    char* text = nullptr;
    if (curl_url_get(parsed.handle, CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr)
        return std::string();   // never hand on a URL that still carries the credentials
    std::string result(text);
    curl_free(text);
    // The parts were read in percent-encoded form: a password written "p%40ss" becomes "p@ss". A
    // part that cannot be decoded becomes empty.
    char* userDecoded = curl_easy_unescape(nullptr, user.c_str(), int(user.size()), nullptr);
    char* passwordDecoded = curl_easy_unescape(nullptr, password.c_str(), int(password.size()), nullptr);
    user = userDecoded != nullptr ? userDecoded : "";
    password = passwordDecoded != nullptr ? passwordDecoded : "";
    curl_free(userDecoded);
    curl_free(passwordDecoded);
    return result;
}

// Basic authentication sends a password readably, so plain http qualifies only when the host is
// this machine. A URL that cannot be parsed gets no credentials.
bool MayOfferUrlCredentials(const std::string& url)
{
    UrlHandle parsed(url);
    if (!parsed.valid)
        return false;
    const std::string scheme = UrlPart(parsed.handle, CURLUPART_SCHEME);
    return scheme == "https" || (scheme == "http" && IsLoopbackHost(UrlPart(parsed.handle, CURLUPART_HOST)));
}

// The returned text is static and need not be freed. A code not in the table, such as 418, gives
// "Unknown Status".
const char* HttpStatusText(int status)
{
    static const std::pair<int, const char*> kTexts[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
        {203, "Non-Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
        {206, "Partial Content"}, {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"},
        {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"},
        {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"},
        {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
        {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"}, {429, "Too Many Requests"}, {500, "Internal Server Error"},
        {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
        {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"}};
    for (const auto& [code, text] : kTexts)
        if (code == status)
            return text;
    return "Unknown Status";
}

// Sets up one transfer and hands it to the pump. A non-null body makes the request a POST, even
// with length 0. The receiver is kept by address, and the returned delegate controls how long the
// transfer lives.
std::unique_ptr<VornaWWWConnectionDelegate> VornaWWWConnectionDelegate::Start(const char* url, const std::map<std::string, std::string>& headers,
                                                    const uint8_t* body, size_t bodyLength,
                                                    WWWConnectionReceiver& receiver)
{
    // Looked up first, so an unknown class name stops the program before a transfer exists.
    const Maker makeDelegate = LookUpWWWConnectionDelegateClass(kWWWConnectionDelegateClassName);
    // Being static, the provider is looked up at the first start and then kept.
    static const VornaWWWRequestProvider& provider = LookUpWWWRequestProvider(kWWWRequestProviderClassName);
    WWWTransferPump& pump = WWWTransferPump::Get();
    auto transfer = std::make_unique<Transfer>();
    transfer->receiver = &receiver;
    std::string user;
    std::string password;
    // From here on the stored URL has no credentials, so neither the provider nor GetUrl sees
    // them.
    transfer->url = extractUserPassFromUrl(url != nullptr ? url : "", user, password);
    const std::unique_ptr<WWWRequest> request =
        provider.allocRequestForHTTPMethod(body != nullptr ? "POST" : "GET", transfer->url, headers);
    transfer->easy = curl_easy_init();
    CURL* easy = transfer->easy;
    {
        UrlHandle parsed(transfer->url);
        const std::string scheme = parsed.valid ? UrlPart(parsed.handle, CURLUPART_SCHEME) : std::string();
        transfer->isHttp = scheme == "http" || scheme == "https";
    }

    // libcurl copies the string, so the request object may go when this function returns.
    curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Narrower than the line above: a file may be requested directly, but a server's redirect
    // cannot lead to one.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBodyData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    // libcurl leaves the progress function uncalled unless this is 0.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnTransferProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
    // Both parts are needed: a URL with a user name but no password is requested without
    // authentication.
    if (!user.empty() && !password.empty() && MayOfferUrlCredentials(transfer->url))
    {
        // More than one method: the first request goes without credentials, and they answer its challenge.
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
        // Keeps the credentials with the original host when a redirect leads to another.
        curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    for (const auto& [name, value] : request->headers)
    {
        // A line break or a colon in the name, or a line break in the value, would let the caller's text
        // add header lines of its own to the request.
        if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos)
        {
            ReportError(("Request header '" + name + "' is not sent: names may not hold ':' and neither may hold a "
                         "line break").c_str(), __LINE__);
            // Only the bad header is dropped; the request still goes out with the others.
            continue;
        }
        // "name;" is how an empty value is sent.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        transfer->headerList = curl_slist_append(transfer->headerList, line.c_str());
    }
    if (request->httpMethod == "POST")
    {
        // Removes the "Expect: 100-continue" libcurl may add, which would hold the body back until
        // the server answers or a wait runs out.
        transfer->headerList = curl_slist_append(transfer->headerList, "Expect:");
        // The size must be set before the copy, or libcurl would measure the body as a string and
        // cut it at the first zero byte. The copy lets the caller free its body after Start.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodyLength));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, reinterpret_cast<const char*>(body));
    }
    // Set after the last append, since the first append is what creates the list's head.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);

    pump.Add(transfer.get());
    return makeDelegate(std::move(transfer));
}

namespace
{
// Not returning lets both look-up functions end without a value when a name is unknown.
[[noreturn]] void StopWithAssertion(const char* message, int line)
{
    ReportAssert(message, line);
    std::abort();
}
}  // namespace

// Turns a class name into a function that wraps a finished transfer in that class. A null name
// counts as unknown and stops the program.
VornaWWWConnectionDelegate::Maker LookUpWWWConnectionDelegateClass(const char* className)
{
    const std::string name = className != nullptr ? className : "";
    if (name == "VornaWWWConnectionDelegate")
        return [](std::unique_ptr<Transfer> transfer) {
            return std::unique_ptr<VornaWWWConnectionDelegate>(new VornaWWWConnectionDelegate(std::move(transfer)));
        };
    if (name == "VornaWWWConnectionSelfSignedCertDelegate")
        return [](std::unique_ptr<Transfer> transfer) -> std::unique_ptr<VornaWWWConnectionDelegate> {
            return std::make_unique<VornaWWWConnectionSelfSignedCertDelegate>(std::move(transfer));
        };
    StopWithAssertion("You MUST subclass VornaWWWConnectionDelegate", __LINE__);
}

// Passes its arguments on unchanged. Start takes the URL, method and headers from the returned
// object, so a provider can alter them there.
std::unique_ptr<WWWRequest> VornaWWWRequestDefaultProvider::allocRequestForHTTPMethod(
    const std::string& method, const std::string& url, const std::map<std::string, std::string>& headers) const
{
    auto request = std::make_unique<WWWRequest>();
    request->url = url;
    request->httpMethod = method;
    request->headers = headers;
    return request;
}

const VornaWWWRequestProvider& LookUpWWWRequestProvider(const char* className)
{
    static const VornaWWWRequestDefaultProvider defaultProvider;
    if (className != nullptr && std::strcmp(className, "VornaWWWRequestDefaultProvider") == 0)
        return defaultProvider;
    StopWithAssertion("You MUST implement VornaWWWRequestProvider protocol", __LINE__);
}

// Ownership moves to a raw pointer because the pump, not the delegate, decides when the transfer
// can be deleted.
VornaWWWConnectionDelegate::VornaWWWConnectionDelegate(std::unique_ptr<Transfer> transfer) : m_Transfer(transfer.release()) {}

// Adds nothing to the transfer: the certificate checks set in Start apply to this class too.
VornaWWWConnectionSelfSignedCertDelegate::VornaWWWConnectionSelfSignedCertDelegate(std::unique_ptr<Transfer> transfer)
    : VornaWWWConnectionDelegate(std::move(transfer))
{
}

VornaWWWConnectionDelegate::~VornaWWWConnectionDelegate()
{
    WWWTransferPump::Get().Remove(m_Transfer);
}

// Only sets a flag. The transfer goes on until its next body chunk or its end, and Complete then
// calls OnAborted; while no data arrive, nothing stops it.
void VornaWWWConnectionDelegate::Abort()
{
    m_Transfer->shouldAbort = true;
}

const std::string& VornaWWWConnectionDelegate::GetUrl() const
{
    return m_Transfer->url;
}

// Null while no body has arrived; otherwise valid until the next chunk or until the connection is
// destroyed.
const uint8_t* VornaWWWConnectionDelegate::GetBytes() const
{
    return m_Transfer->data.empty() ? nullptr : m_Transfer->data.data();
}

size_t VornaWWWConnectionDelegate::GetLength() const
{
    return m_Transfer->data.size();
}

std::unique_ptr<VornaWWWConnectionDelegate> StartWWWGetRequest(WWWConnectionReceiver& request,
                                                  const std::map<std::string, std::string>& headers, const char* url)
{
    return VornaWWWConnectionDelegate::Start(url, headers, nullptr, 0, request);
}

// The body must not be null, or the request becomes a GET.
std::unique_ptr<VornaWWWConnectionDelegate> StartWWWPostRequest(WWWConnectionReceiver& request,
                                                   const std::map<std::string, std::string>& headers, const char* url,
                                                   const uint8_t* body, size_t length)
{
    return VornaWWWConnectionDelegate::Start(url, headers, body, length, request);
}

// Leaves the caller's pointer null, so a second call does nothing.
void DestroyWWWConnection(std::unique_ptr<VornaWWWConnectionDelegate>& connection)
{
    connection.reset();
}

const uint8_t* GetWWWConnectionBytes(const VornaWWWConnectionDelegate& connection)
{
    return connection.GetBytes();
}

size_t GetWWWConnectionLength(const VornaWWWConnectionDelegate& connection)
{
    return connection.GetLength();
}

const std::string& GetWWWConnectionUrl(const VornaWWWConnectionDelegate& connection)
{
    return connection.GetUrl();
}

void AbortWWWConnection(VornaWWWConnectionDelegate& connection)
{
    connection.Abort();
}
