#pragma once

// The engine's web request: an abstract, reference-counted download of one URL (http, https or file)
// whose bytes may be streamed into a web archive as they arrive. Scripts, coroutines, audio and the
// hardware survey use it. Requests are made and read on the main thread; references may be taken and
// dropped on any thread, but the last one on the main thread, where the transfer runs.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class AudioClip;
class Object;
class WebArchiveStream;

using WWWHeaders = std::map<std::string, std::string>;

class WWW
{
public:
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    // A running request whose one reference belongs to the caller. Post data with a length of 0 or
    // less (-1: none) makes a GET. An http(s) request carries "X-Vorna-Version" with the engine's
    // version, whatever the caller set for it. `unused` is ignored.
    static WWW* Create(const char* url, const uint8_t* postData, int postLength, const WWWHeaders& headers,
                       bool unused, bool cached, int cacheVersion, uint32_t crc);
    // Releases the request held in `place`, if any, and clears the place.
    static void ReleaseAndClear(WWW*& place);

    // Requests live under the network memory label.
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    void Retain();
    // The last release destroys the request; its transfer stops and no callback reaches it afterwards.
    void Release();

    // Null before the first byte. Valid until the next chunk arrives or the request is destroyed.
    [[nodiscard]] virtual const uint8_t* GetData() = 0;
    [[nodiscard]] virtual const uint8_t* GetPartialData() = 0;
    [[nodiscard]] virtual int GetSize() = 0;
    [[nodiscard]] virtual int GetPartialSize() = 0;
    virtual double GetETA() = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // Null when there is no error.
    [[nodiscard]] virtual const char* GetError() = 0;
    virtual void SetError(const std::string& error) { m_Error = error; }
    virtual std::string GetUrl() = 0;
    [[nodiscard]] virtual std::string GetResponseHeaders() = 0;
    virtual bool IsDone() = 0;
    virtual void FlushWebStream() = 0;
    // 1: the data may be handed to scripts.
    virtual int GetSecurityPolicy() { return 1; }
    // 1 a plain download, 2 a cached one.
    virtual int GetType() { return 1; }
    virtual WebArchiveStream* GetWebStream() { return m_WebStream; }
    // Whether the download goes to the disk cache.
    virtual bool HasWebStreamData();
    virtual void SetThreadPriority(int priority);
    virtual bool IsDownloadDone() = 0;

    // With a web stream, whether the stream is done; else whether the download is.
    bool IsDataComplete();
    // The audio clip this request feeds; set and cleared by the clip.
    void SetAudioClip(AudioClip* clip) { m_AudioClip = clip; }
    AudioClip* GetAudioClip() const { return m_AudioClip; }
    int GetThreadPriority() const { return m_ThreadPriority; }

    // Calls `callback` (object, user data) in the first frame in which the request's data are complete,
    // checking once a frame from the next frame on, while the object lives. Holds a reference to the
    // request until then; `cleanup` (may be null) frees the user data when the check ends.
    using CompletionCallback = void(Object* object, void* userData);
    using UserDataCleanup = void(void* userData);
    static void SetCompletionCallback(WWW* request, CompletionCallback* callback, Object* object, void* userData,
                                      UserDataCleanup* cleanup);

protected:
    WWW(bool cached, int cacheVersion, uint32_t crc);
    virtual ~WWW();

    // Checks the bytes received so far for a web-archive header and hands the new bytes to the stream.
    void FeedWebStreamData(bool final);
    // The own error text, else the failed stream's error with the URL, else null.
    const char* GetErrorOrWebStreamError();
    // Total size of the archive announced by its header; 0 without a web stream.
    uint64_t GetWebStreamCompleteSize();

private:
    WebArchiveStream* m_WebStream = nullptr;
    bool m_HeaderChecked = false;
    int m_BytesFed = 0;
    std::string m_Error;
    bool m_Cached;
    int m_CacheVersion;
    uint32_t m_CRC;
    int m_ThreadPriority = 2;
    AudioClip* m_AudioClip = nullptr;
    std::atomic<int> m_ReferenceCount{1};
};

// Lets coroutines wait for web requests; start-up calls it once.
void InstallWWWCoroutineSupport();

// Seconds left for a download of `expected` bytes of which `received` arrived since `startTime`
// (GetElapsedSeconds); 0 when the size is unknown (0).
double CalculateDownloadETA(uint64_t received, uint64_t expected, double startTime);
