/*
 * Turns downloaded bytes into published archive levels. FeedData packs arrivals into queued
 * chunks; the worker in Run takes them off in order, and ProcessChunk strips the header and passes
 * the body to a file stream. The worker reports its outcome through atomic flags, while Update
 * compares the processed byte count with the level ends to decide when the archive is ready. Chunk
 * buffers come from a small pool shared by all streams, and a per-stream count of those in flight
 * holds back a fast download.
 */
#include "Runtime/Serialize/WebArchive/WebArchiveStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Serialize/WebArchive/CompressedFileStream.h"
#include "Runtime/Serialize/WebArchive/FileStreamDiskCache.h"
#include "Runtime/Serialize/WebArchive/UncompressedFileStream.h"

namespace
{
// The feeder waits while this many chunks of one stream are queued or being processed.
constexpr int kMaxBuffersInFlight = 10;
// The most free chunk buffers the process keeps for reuse.
constexpr size_t kMaxPooledBuffers = 4;
// Feeder and worker poll at this interval instead of signalling each other, so a new chunk may lie
// about 50 ms before an idle worker sees it.
constexpr double kPollSeconds = 0.05;

// Registered streams: those whose levels are not all complete.
Mutex gRegistryMutex;
IntrusiveList<WebArchiveStream>& StreamRegistry()
{
    // Never destroyed: streams may outlive the static destructors.
    static auto* const registry = new IntrusiveList<WebArchiveStream>;
    return *registry;
}

// Goes up when a buffer is allocated and down when it is freed; moving a buffer into or out of the
// pool leaves it unchanged.
std::atomic<int> gLiveChunkBuffers{0};

// Free chunk buffers of all streams, the most recently returned last.
Mutex gBufferPoolMutex;
std::vector<uint8_t*>& BufferPool()
{
    static auto* const pool = new std::vector<uint8_t*>;
    return *pool;
}

// Shutdown runs higher orders first: the workers stop before the shared LZMA dictionary (order 0) is
// freed.
constexpr int kStopStreamsShutdownOrder = 1;

void FreeChunkBuffer(uint8_t* buffer)
{
    FreeWithLabel(buffer, kMemFile);
    gLiveChunkBuffers.fetch_sub(1, std::memory_order_relaxed);
}

struct RegisterWebArchiveShutdown
{
    RegisterWebArchiveShutdown()
    {
        RegisterStartupAndShutdownCallbacks(this, nullptr, &WebArchiveStream::StopAllStreams, kStopStreamsShutdownOrder);
        // Order 0 comes after the workers have been stopped at order 1, so they no longer return
        // buffers while the pool is emptied.
        RegisterStartupAndShutdownCallbacks(&gBufferPoolMutex, nullptr, &WebArchiveStream::FreeChunkBufferPool, 0);
    }
} gRegisterWebArchiveShutdown;
}

Mutex& WebArchiveStream::GetRegistryMutex()
{
    return gRegistryMutex;
}

void* WebArchiveStream::operator new(size_t size)
{
    return NewWithLabel(size, kMemFile, false, alignof(WebArchiveStream), "", __LINE__);
}

void WebArchiveStream::operator delete(void* pointer)
{
    DeleteWithLabel(pointer, kMemFile);
}

WebArchiveStream::WebArchiveStream(const std::string& url, int cacheVersion, uint32_t expectedCRC)
    : m_URL(url), m_Caching(!url.empty()), m_CacheVersion(cacheVersion), m_ExpectedCRC(expectedCRC)
{
    LinkIntoRegistry();
    m_Thread.SetName("WebArchiveStream");
    // Started last, because the worker uses the other members at once.
    m_Thread.Run(&WebArchiveStream::ThreadMain, this);
}

WebArchiveStream::~WebArchiveStream()
{
    m_StopRequested.store(true, std::memory_order_release);
    // The worker must end before the file stream and the queue go, since it uses both without
    // knowing of the destruction.
    m_Thread.WaitForExit(false);
    DestroyFileStream();
    for (const Chunk& chunk : m_Queue)
        ReleaseStreamBuffer(chunk.buffer);
    m_Queue.clear();
    UnlinkFromRegistry();
}

void WebArchiveStream::Retain()
{
    Mutex::AutoLock lock(gRegistryMutex);
    ++m_ReferenceCount;
}

void WebArchiveStream::Release()
{
    bool destroy;
    {
        Mutex::AutoLock lock(gRegistryMutex);
        // Compares the count before the decrement: 2 leaves one owner, 1 destroys. A stream that
        // was never retained, at 0, is destroyed too.
        destroy = m_ReferenceCount-- <= 1;
    }
    // Destroyed outside the registry lock: the destructor waits for the worker, which may need it.
    if (destroy)
        delete this;
}

void WebArchiveStream::LinkIntoRegistry()
{
    Mutex::AutoLock lock(gRegistryMutex);
    StreamRegistry().PushFront(m_RegistryNode);
}

void WebArchiveStream::UnlinkFromRegistry()
{
    Mutex::AutoLock lock(gRegistryMutex);
    m_RegistryNode.Unlink();
}

void WebArchiveStream::StopAllStreams()
{
    std::vector<WebArchiveStream*> streams;
    {
        Mutex::AutoLock lock(gRegistryMutex);
        StreamRegistry().ForEach([&](WebArchiveStream& stream) {
            // All workers are told to stop before the first is waited for, so they wind down side
            // by side.
            stream.m_StopRequested.store(true, std::memory_order_release);
            streams.push_back(&stream);
        });
        StreamRegistry().Clear();
    }
    // Joined without the registry lock; the streams themselves stay with their owners.
    for (WebArchiveStream* stream : streams)
        stream->m_Thread.WaitForExit(false);
}

void UpdateAllWebArchiveStreams()
{
    // Held for the whole pass, so no worker can create or destroy a file stream while Update reads
    // it. Update may lock it again to unlink, which the recursive mutex allows.
    Mutex::AutoLock lock(gRegistryMutex);
    // Update may take the stream out of the registry.
    StreamRegistry().ForEach([](WebArchiveStream& stream) { stream.Update(); });
}

uint8_t* WebArchiveStream::AcquireStreamBuffer()
{
    // The place is reserved first and given back if there was none: with 8 in flight the count
    // becomes 9 and passes, with 9 it becomes 10 and the feeder waits.
    while (m_BuffersInFlight.fetch_add(1) + 1 >= kMaxBuffersInFlight)
    {
        m_BuffersInFlight.fetch_sub(1);
        // A failed or stopped stream takes nothing more, so its feeder must not wait for it.
        if (m_Failed.load(std::memory_order_acquire) || m_StopRequested.load(std::memory_order_acquire))
            return nullptr;
        Thread::Sleep(kPollSeconds);
    }
    {
        Mutex::AutoLock lock(gBufferPoolMutex);
        std::vector<uint8_t*>& pool = BufferPool();
        if (!pool.empty())
        {
            uint8_t* buffer = pool.back();
            pool.pop_back();
            return buffer;
        }
    }
    uint8_t* buffer =
        static_cast<uint8_t*>(AllocateWithLabel(kWebArchiveChunkSize, 16, kMemFile, kAllocateMayFail, "", __LINE__));
    // Without a buffer the reserved place must be given back, or the stream would have one fewer
    // for good.
    if (buffer == nullptr)
        m_BuffersInFlight.fetch_sub(1);
    else
        gLiveChunkBuffers.fetch_add(1, std::memory_order_relaxed);
    return buffer;
}

// Gives up the buffer's place in flight, which lets a waiting feeder go on, then pools the buffer
// or frees it when 4 are already kept. Each acquired buffer must come back here exactly once.
void WebArchiveStream::ReleaseStreamBuffer(uint8_t* buffer)
{
    m_BuffersInFlight.fetch_sub(1);
    Mutex::AutoLock lock(gBufferPoolMutex);
    std::vector<uint8_t*>& pool = BufferPool();
    if (pool.size() >= kMaxPooledBuffers)
        FreeChunkBuffer(buffer);
    else
        pool.push_back(buffer);
}

void WebArchiveStream::FreeChunkBufferPool()
{
    Mutex::AutoLock lock(gBufferPoolMutex);
    for (uint8_t* buffer : BufferPool())
        FreeChunkBuffer(buffer);
    BufferPool().clear();
}

int WebArchiveStream::GetLiveChunkBufferCount()
{
    return gLiveChunkBuffers.load(std::memory_order_relaxed);
}

int WebArchiveStream::GetPooledChunkBufferCount()
{
    Mutex::AutoLock lock(gBufferPoolMutex);
    return static_cast<int>(BufferPool().size());
}

void WebArchiveStream::FeedData(const uint8_t* data, size_t size, bool downloadFinished)
{
    // For example, 200,000 bytes fed into an empty queue make a full chunk of 131,072 and a
    // partial one of 68,928. A next arrival of 100,000 first adds 62,144 to the partial chunk,
    // then starts another with 37,856.
    while (size > 0)
    {
        Chunk chunk = {0, nullptr};
        {
            Mutex::AutoLock lock(m_Mutex);
            if (!m_Queue.empty() && m_Queue.back().filled < kWebArchiveChunkSize)
            {
                // The worker leaves a partial chunk alone until the download ends, so the feeder may
                // take it back to fill it.
                chunk = m_Queue.back();
                m_Queue.pop_back();
            }
        }
        if (chunk.buffer == nullptr)
        {
            // A chunk taken back above still holds its place in flight, so only a new one has to
            // wait here. On null the rest of the arrival is dropped.
            chunk.buffer = AcquireStreamBuffer();
            if (chunk.buffer == nullptr)
                break;
        }
        size_t copied = std::min<size_t>(kWebArchiveChunkSize - chunk.filled, size);
        // Copied without the lock: the chunk is off the queue, so the worker cannot reach it until
        // it is pushed back.
        std::memcpy(chunk.buffer + chunk.filled, data, copied);
        chunk.filled += uint32_t(copied);
        data += copied;
        size -= copied;
        Mutex::AutoLock lock(m_Mutex);
        m_Queue.push_back(chunk);
    }
    // Set after the last chunk is queued, so a worker that reads true also finds the final bytes.
    if (downloadFinished)
        m_DownloadFinished.store(true, std::memory_order_release);
}

void* WebArchiveStream::ThreadMain(void* stream)
{
    static_cast<WebArchiveStream*>(stream)->Run();
    return nullptr;
}

void WebArchiveStream::Run()
{
    while (!m_StopRequested.load(std::memory_order_acquire))
    {
        // Read before looking at the queue. If it is true, everything has been queued, and an
        // empty queue really means the end; read afterwards, it could miss a last chunk that
        // arrived in between.
        bool finished = m_DownloadFinished.load(std::memory_order_acquire);
        while (!m_StopRequested.load(std::memory_order_acquire))
        {
            Chunk chunk = {0, nullptr};
            bool queueEmpty = false;
            {
                Mutex::AutoLock lock(m_Mutex);
                queueEmpty = m_Queue.empty();
                // Partial chunks wait until they are full or the download has ended.
                if (!queueEmpty && (m_Queue.front().filled == kWebArchiveChunkSize || finished))
                {
                    chunk = m_Queue.front();
                    m_Queue.pop_front();
                }
            }
            if (queueEmpty && finished)
            {
                if (CheckLength())
                    Finish();
                return;
            }
            // The queue is empty or holds just a partial chunk, so sleep and then read the
            // finished flag again.
            if (chunk.buffer == nullptr)
                break;
            bool processed = ProcessChunk(chunk.buffer, chunk.filled);
            // Returned before the result is checked, so a failure does not keep the buffer.
            ReleaseStreamBuffer(chunk.buffer);
            if (!processed)
                return;
        }
        Thread::Sleep(kPollSeconds);
    }
    // Reached only after a stop request, since the other ways out return above.
    if (m_FileStream != nullptr)
        m_FileStream->Abort();
}

void WebArchiveStream::Fail(const std::string& error)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Error = error;
    }
    m_Failed.store(true, std::memory_order_release);
}

bool WebArchiveStream::ProcessChunk(const uint8_t* data, size_t size)
{
    if (!m_HeaderParsed)
    {
        // The whole header must lie in the first chunk.
        if (ParseWebArchiveHeader(m_Header, data, data + size) != kWebArchiveHeaderComplete)
        {
            Fail("Invalid Vorna Web File (Can't parse header).");
            m_StopRequested.store(true, std::memory_order_release);
            m_BytesHandedOn += size;
            return false;
        }
        // The parser has checked that the header fits in these bytes, so the size cannot wrap,
        // though it may become 0.
        data += m_Header.headerSize;
        size -= m_Header.headerSize;
        m_HeaderParsed = true;
    }

    // Falling back to memory is possible only with the chunk that created the file stream: earlier
    // chunks are already released and could not be fed again.
    bool createdNow = false;
    if (m_FileStream == nullptr && m_Header.complete)
    {
        CreateFileStream();
        createdNow = true;
    }
    m_FileStream->FeedDownloadedData(data, size);
    if (m_FileStream->HasError())
    {
        // A cache that cannot be written from the start is no failure: the archive goes to memory.
        if (createdNow && IsCaching())
        {
            m_FileStream->Abort();
            DestroyFileStream();
            // Must change before the next call, which reads it to choose the kind of file stream.
            m_Caching.store(false, std::memory_order_release);
            CreateFileStream();
            m_FileStream->FeedDownloadedData(data, size);
        }
        if (m_FileStream->HasError())
        {
            Fail(m_FileStream->GetError());
            m_FileStream->Abort();
            return false;
        }
    }
    m_BytesHandedOn += size;
    return true;
}

void WebArchiveStream::CreateFileStream()
{
    Mutex::AutoLock lock(gRegistryMutex);
    bool caching = IsCaching();
    if (m_Header.compressed)
    {
        if (caching)
            m_FileStream = new CompressedFileStreamDiskCache(m_URL, m_CacheVersion, m_ExpectedCRC);
        else
            m_FileStream = new CompressedFileStreamMemory(m_ExpectedCRC);
        return;
    }
    // Archives before format version 2 do not state their size; their last level ends with the data.
    const uint64_t expectedSize = GetPlainBodySize(m_Header);
    if (caching)
        m_FileStream = new UncompressedFileStreamDiskCache(m_URL, m_CacheVersion, expectedSize, m_ExpectedCRC);
    else
        m_FileStream = new UncompressedFileStream(expectedSize, m_ExpectedCRC);
}

void WebArchiveStream::DestroyFileStream()
{
    Mutex::AutoLock lock(gRegistryMutex);
    delete m_FileStream;
    m_FileStream = nullptr;
}

bool WebArchiveStream::CheckLength()
{
    // A download that ended without data has no file stream and so fails the check.
    if (HasFailed() || (m_FileStream != nullptr && m_FileStream->GetProcessedSize() == m_FileStream->GetTotalSize()))
        return true;
    Fail("Bad file length.");
    // Marks the end of the download, not success. It follows Fail, so a thread that sees it set
    // also sees the failure.
    m_Complete.store(true, std::memory_order_release);
    if (m_FileStream != nullptr)
        m_FileStream->Abort();
    return false;
}

void WebArchiveStream::Finish()
{
    if (m_FileStream != nullptr)
    {
        m_FileStream->DownloadFinished();
        if (m_FileStream->HasError())
            Fail(m_FileStream->GetError());
    }
    // Set last, so that whoever sees completion also sees an error recorded above.
    m_Complete.store(true, std::memory_order_release);
}

void WebArchiveStream::Update()
{
    if (HasFailed() || m_FileStream == nullptr)
        return;
    int levelCount = int(m_Header.levels.size());
    if (m_LevelsComplete >= levelCount)
        return;
    uint64_t processed = m_FileStream->GetProcessedSize();
    int levels = m_LevelsComplete;
    // Counts on from the last published level and stops at the first unfinished one. With level
    // ends 1000, 5000 and 9000 and 6000 bytes processed, the result is 2.
    while (levels < levelCount && m_Header.levels[levels].levelEnd <= processed)
        ++levels;
    if (levels == m_LevelsComplete)
        return;

    if (m_FileStream->IsDiskCacheKind())
    {
        // A cached archive is usable only once its folder is in the cache.
        if (!IsComplete())
            return;
    }
    else if (!m_FileStream->ParseDirectory(true))
    {
        // The published count is still the old one, so the next update tries again.
        return;
    }
    m_LevelsComplete = levels;
    m_Ready = m_LevelsComplete >= int(m_Header.levelsNeeded);
    // Nothing is left to publish, so the per-frame pass no longer needs to visit this stream.
    if (m_LevelsComplete == levelCount)
        UnlinkFromRegistry();
}

bool WebArchiveStream::IsDone() const
{
    if (HasFailed())
        return true;
    // Enough levels can be ready in mid-download, but the checksum covers data still to come.
    // After completion, m_Ready still waits for an Update to count the levels.
    if (m_ExpectedCRC != 0 && !IsComplete())
        return false;
    return m_Ready;
}

void WebArchiveStream::Stop()
{
    m_StopRequested.store(true, std::memory_order_release);
    m_Thread.WaitForExit(false);
}

void WebArchiveStream::Flush()
{
    m_Thread.WaitForExit(false);
    // Publishes the progress the worker made since the last frame's update; with the worker ended,
    // the file stream no longer changes under it.
    Update();
}

std::string WebArchiveStream::GetError() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Error;
}
