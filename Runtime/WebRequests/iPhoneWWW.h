/*
 * Keeps the state of one transfer and answers the general request interface from it. Partial and
 * complete data are the same growing buffer, so callers that want only a finished body must ask
 * IsDone first.
 */
#pragma once

#include "Runtime/WebRequests/WWW.h"
#include "Runtime/WebRequests/WWWConnection.h"

#include <memory>

// The web request of this platform: one VornaWWWConnectionDelegate, whose reports change the request's state on the
// main thread.
class iPhoneWWW final : public WWW, private WWWConnectionReceiver
{
public:
    iPhoneWWW(const char* url, const uint8_t* postData, int postLength, const WWWHeaders& headers, bool cached,
              int cacheVersion, uint32_t crc);

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override { return GetData(); }
    int GetSize() override;
    int GetPartialSize() override { return GetSize(); }
    double GetETA() override { return m_Done ? 0.0 : m_ETA; }
    // Nothing to lock: the buffer changes only in reports on the main thread, so a reader on that
    // thread is never interrupted by one.
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override;
    float GetProgress() override;
    // A response counts as the end of the upload, so a GET also goes from 0 to 1 here.
    float GetUploadProgress() override { return m_ResponseReceived ? 1.0f : m_UploadProgress; }
    const char* GetError() override;
    std::string GetUrl() override;
    std::string GetResponseHeaders() override { return m_ResponseHeaders; }
    bool IsDone() override { return m_Done; }
    void FlushWebStream() override;
    bool IsDownloadDone() override { return m_Done; }

    void FeedWebStream(bool final) { FeedWebStreamData(final); }
    uint64_t GetExpectedSize();

private:
    // Private, so holders cannot delete the request directly and have to let go of it through
    // Release.
    ~iPhoneWWW() override;

    void OnResponse(int status, int64_t expectedLength, const std::string* headers) override;
    void OnHttpError(int status, const char* statusText) override;
    void OnDataReceived(uint64_t received, int64_t expectedLength) override;
    void OnFinished() override;
    void OnConnectionFailed(const std::string& error) override;
    void OnAborted() override;
    void OnUploadProgress(uint64_t written, uint64_t expected) override;

    std::unique_ptr<VornaWWWConnectionDelegate> m_Connection;
    std::string m_ResponseHeaders;
    std::string m_Error;
    double m_StartTime;
    double m_ETA = 0.0;
    float m_UploadProgress = 0.0f;
    // 0 while the server has announced no usable length.
    uint64_t m_ExpectedSize = 0;
    // Set by a finish, a failed connection or an HTTP error, and never cleared again.
    bool m_Done = false;
    bool m_ResponseReceived = false;
};
