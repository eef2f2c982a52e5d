#pragma once

// One downloading web archive. The download request parses the header from the first bytes it receives
// (ParseWebArchiveHeader), then creates a stream, retains it and hands it every arrival with FeedData.
// A worker thread takes the bytes in 128 KiB chunks, decodes them when compressed and stores them in a
// file stream, in memory or in a download-cache folder when a URL was given. The player loop updates
// every stream once a frame (UpdateAllWebArchiveStreams) to publish how many of the archive's levels
// are complete. Errors are kept for the owner, never logged.
//
// Threads: the download thread feeds, the worker processes, the main thread updates, asks IsDone and
// releases. Lock order: the stream registry's mutex, then a stream's queue mutex, then a file stream's
// mutex; no thread waits for a worker while holding the registry's mutex, which the worker takes.

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Serialize/WebArchive/WebArchiveHeader.h"

class FileStream;

// Downloaded bytes travel in chunks of this size.
constexpr uint32_t kWebArchiveChunkSize = 131072;

class WebArchiveStream
{
public:
    // An empty URL keeps the archive in memory; otherwise it is written into the download cache under
    // the URL and cache version. An expected CRC-32 of 0 means no check. Starts the worker thread and
    // enters the registry with a reference count of 0.
    WebArchiveStream(const std::string& url, int cacheVersion, uint32_t expectedCRC);

    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    void Retain();
    // The last release stops the worker and destroys the stream, with an unfinished cache folder.
    void Release();

    // Hands downloaded bytes in; the last arrival sets downloadFinished. Waits while 9 chunks are in
    // flight; drops the bytes once the stream has failed.
    void FeedData(const uint8_t* data, size_t size, bool downloadFinished);
    // Whether the archive is usable (enough levels complete, and with a CRC-32 to check, the download
    // verified) or has failed.
    bool IsDone() const;
    // Waits for the worker to end (the download must have finished or the stream failed), then updates.
    void Flush();
    // Tells the worker to stop, whatever it still waits for, and waits for it to end.
    void Stop();
    // The per-frame update on the main thread.
    void Update();

    // Once IsDone: the error message, empty when all is well.
    std::string GetError() const;
    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }
    bool IsComplete() const { return m_Complete.load(std::memory_order_acquire); }
    bool IsReady() const { return m_Ready; }
    int GetLevelsComplete() const { return m_LevelsComplete; }
    // Whether the archive still goes to the download cache (false after falling back to memory).
    bool IsCaching() const { return m_Caching.load(std::memory_order_acquire); }
    // On the main thread, once the worker has ended (IsDone, Flush) or under the registry lock.
    FileStream* GetFileStream() const { return m_FileStream; }
    const WebArchiveHeader& GetHeader() const { return m_Header; }
    void SetThreadPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }

    // The registry's lock (recursive), for callers that read a stream's file stream while it may change.
    static Mutex& GetRegistryMutex();
    // Stops every registered stream's worker and empties the registry (at shutdown).
    static void StopAllStreams();
    // Chunk buffers of all streams, in use or kept for reuse (for tests and statistics), and those kept
    // for reuse: the process keeps at most 4 free buffers, until shutdown frees them.
    static int GetLiveChunkBufferCount();
    static int GetPooledChunkBufferCount();
    static void FreeChunkBufferPool();

private:
    friend void UpdateAllWebArchiveStreams();

    struct Chunk
    {
        uint32_t filled;
        uint8_t* buffer;
    };

    ~WebArchiveStream();

    static void* ThreadMain(void* stream);
    void Run();
    bool ProcessChunk(const uint8_t* data, size_t size);
    void CreateFileStream();
    void DestroyFileStream();
    bool CheckLength();
    void Finish();
    void Fail(const std::string& error);

    uint8_t* AcquireStreamBuffer();
    void ReleaseStreamBuffer(uint8_t* buffer);

    void LinkIntoRegistry();
    void UnlinkFromRegistry();

    // The stream's place in the registry of live streams, the newest first; guarded by the registry mutex.
    IntrusiveListNode<WebArchiveStream> m_RegistryNode{this};

    std::atomic<int> m_BuffersInFlight{0};
    const std::string m_URL;
    std::atomic<bool> m_Caching;
    const int m_CacheVersion;
    int m_LevelsComplete = 0;
    int m_ReferenceCount = 0;  // guarded by the registry mutex
    uint64_t m_BytesHandedOn = 0;
    const uint32_t m_ExpectedCRC;

    bool m_Ready = false;         // main thread
    bool m_HeaderParsed = false;  // worker
    std::atomic<bool> m_StopRequested{false};
    std::atomic<bool> m_DownloadFinished{false};
    std::atomic<bool> m_Complete{false};
    std::atomic<bool> m_Failed{false};
    std::string m_Error;  // guarded by m_Mutex; set before m_Failed

    WebArchiveHeader m_Header;
    Thread m_Thread;
    FileStream* m_FileStream = nullptr;  // created and destroyed under the registry mutex
    std::deque<Chunk> m_Queue;            // guarded by m_Mutex
    mutable Mutex m_Mutex;
};

// Updates every registered stream; called once a frame by the player loop.
void UpdateAllWebArchiveStreams();
