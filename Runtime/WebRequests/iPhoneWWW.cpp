/*
 * Carries out a web request over one connection that starts in the constructor and lives as long
 * as the request. The connection reports back through the receiver methods, which record sizes,
 * errors and completion and pass arriving data on to the web stream. The getters combine that
 * recorded state with the connection's own buffer, so nothing is copied here.
 */
#include "Runtime/WebRequests/iPhoneWWW.h"

#include "Runtime/Core/Utilities/VornaVersion.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Serialize/WebArchive/WebArchiveStream.h"

#include <cstring>

WWW* WWW::Create(const char* url, const uint8_t* postData, int postLength, const WWWHeaders& headers, bool,
                 bool cached, int cacheVersion, uint32_t crc)
{
    WWWHeaders requestHeaders = headers;
    // The prefix also matches https, while a file URL goes out without the version header. The
    // assignment replaces a caller's entry of the same name.
    if (url != nullptr && std::strncmp(url, "http", 4) == 0)
        requestHeaders["X-Vorna-Version"] = kVornaVersion;
    return new iPhoneWWW(url, postData, postLength, requestHeaders, cached, cacheVersion, crc);
}

// The transfer starts in the body, not in the initialiser list, so every state field has its
// starting value before the connection receives this object as its receiver.
iPhoneWWW::iPhoneWWW(const char* url, const uint8_t* postData, int postLength, const WWWHeaders& headers,
                     bool cached, int cacheVersion, uint32_t crc)
    : WWW(cached, cacheVersion, crc), m_StartTime(GetElapsedSeconds())
{
    // Empty post data makes a GET.
    if (postData != nullptr && postLength > 0)
        m_Connection = StartWWWPostRequest(*this, headers, url, postData, size_t(postLength));
    else
        m_Connection = StartWWWGetRequest(*this, headers, url);
}

iPhoneWWW::~iPhoneWWW()
{
    // Ends the reports while the fields they write to still exist.
    DestroyWWWConnection(m_Connection);
}

const uint8_t* iPhoneWWW::GetData()
{
    return GetWWWConnectionBytes(*m_Connection);
}

int iPhoneWWW::GetSize()
{
    return int(GetWWWConnectionLength(*m_Connection));
}

void iPhoneWWW::Cancel()
{
    if (!m_Done)
        AbortWWWConnection(*m_Connection);
}

float iPhoneWWW::GetProgress()
{
    if (m_Done)
        return 1.0f;
    // Zero means the length is unknown, so progress stays at 0 until the request is done. With 250
    // of 1000 bytes it is 0.25.
    if (m_ExpectedSize == 0)
        return 0.0f;
    return float(GetSize()) / float(m_ExpectedSize);
}

const char* iPhoneWWW::GetError()
{
    // An error of the transfer itself hides one from the web stream.
    return !m_Error.empty() ? m_Error.c_str() : GetErrorOrWebStreamError();
}

std::string iPhoneWWW::GetUrl()
{
    return GetWWWConnectionUrl(*m_Connection);
}

void iPhoneWWW::FlushWebStream()
{
    if (WebArchiveStream* stream = GetWebStream())
        stream->Stop();
}

uint64_t iPhoneWWW::GetExpectedSize()
{
    return m_ExpectedSize != 0 ? m_ExpectedSize : GetWebStreamCompleteSize();
}

void iPhoneWWW::OnResponse(int, int64_t expectedLength, const std::string* headers)
{
    m_ResponseReceived = true;
    // An announced length of zero or below is stored as 0, the mark for unknown.
    m_ExpectedSize = expectedLength > 0 ? uint64_t(expectedLength) : 0;
    if (headers != nullptr)
        m_ResponseHeaders = *headers;
}

void iPhoneWWW::OnHttpError(int status, const char* statusText)
{
    std::string prefix = std::to_string(status) + ": ";
    // Caps the prefix at eight characters, enough for a six-digit status with its colon and space.
    // 404 gives "404: Not Found".
    if (prefix.size() > 8)
        prefix.resize(8);
    m_Error = prefix + statusText;
    m_Done = true;
}

void iPhoneWWW::OnDataReceived(uint64_t received, int64_t expectedLength)
{
    m_ETA = CalculateDownloadETA(received, expectedLength > 0 ? uint64_t(expectedLength) : 0, m_StartTime);
    FeedWebStream(false);
}

void iPhoneWWW::OnFinished()
{
    // Set before the final feed, so the request already counts as done while the stream takes its
    // last data.
    m_Done = true;
    FeedWebStream(true);
}

void iPhoneWWW::OnConnectionFailed(const std::string& error)
{
    m_Done = true;
    m_Error = error;
    // The stream gets its final feed after a failure too, so it is not left waiting for more.
    FeedWebStream(true);
}

// A cancelled request is never marked done: it keeps what arrived and hears nothing more.
void iPhoneWWW::OnAborted() {}

void iPhoneWWW::OnUploadProgress(uint64_t written, uint64_t expected)
{
    const uint32_t total = uint32_t(expected);
    // A total of 0 would divide by zero and gives 0 instead; 512 of 2048 bytes gives 0.25.
    m_UploadProgress = total == 0 ? 0.0f : float(uint32_t(written)) / float(total);
}
