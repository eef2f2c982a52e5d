/*
 * Implements what web requests share whatever their transfer: reference counting, completion
 * callbacks, feeding of a web archive and the time estimate. SetCompletionCallback hands a record
 * to the delayed-call manager, which runs CheckCompletion until the data are complete; the
 * record's clean-up then drops its reference to the request. FeedWebStreamData looks for an
 * archive header in the received bytes and creates m_WebStream when it finds one. From then on
 * completeness, and errors the request has none of its own for, come from that stream.
 */
#include "Runtime/WebRequests/WWW.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Serialize/WebArchive/WebArchiveStream.h"

#include <algorithm>

namespace
{
struct WWWCompletionRecord
{
    WWW* request;
    WWW::CompletionCallback* callback;
    void* userData;
    WWW::UserDataCleanup* cleanup;
};

// The counterpart of SetCompletionCallback: gives back the request reference taken there, which
// may destroy the request, then frees the user data and last the record that points to both.
void DestroyCompletionRecord(void* data)
{
    WWWCompletionRecord* record = static_cast<WWWCompletionRecord*>(data);
    record->request->Release();
    if (record->cleanup != nullptr)
        record->cleanup(record->userData);
    DeleteWithLabel(record, kMemNetwork);
}

// Matches by address, so an object waiting for several requests loses just the check that has
// finished.
bool IsSameCompletionRecord(void* userData, void* record)
{
    return userData == record;
}

void CheckCompletion(Object* object, void* data)
{
    WWWCompletionRecord* record = static_cast<WWWCompletionRecord*>(data);
    if (!record->request->IsDataComplete())
        return;
    record->callback(object, record->userData);
    // Ends the repeating check; its clean-up destroys the record.
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->CancelCallDelayed(object->GetInstanceID(), &CheckCompletion, &IsSameCompletionRecord, record);
}
// Coroutines yield managed web requests; the native request sits in the managed object's first field.
class WWWCoroutineSupport final : public CoroutineWebRequests
{
public:
    void* GetNativeRequest(ScriptingObjectPtr request) override
    {
        return request != nullptr ? *reinterpret_cast<WWW**>(static_cast<char*>(request) + kManagedFieldsOffset)
                                  : nullptr;
    }
    void SetCompletionCallback(void* request, CompletionCallback* callback, Object* owner, void* userData,
                               Cleanup* cleanup) override
    {
        WWW::SetCompletionCallback(static_cast<WWW*>(request), callback, owner, userData, cleanup);
    }
    void CancelCompletionCallbacks(int ownerInstanceID) override
    {
        // Names no single record, unlike the cancellation in CheckCompletion, since it is the
        // owner that stops waiting.
        if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
            delayedCalls->CancelCallDelayed(ownerInstanceID, &CheckCompletion, nullptr, nullptr);
    }

private:
    static constexpr size_t kManagedFieldsOffset = 16;
};

WWWCoroutineSupport gWWWCoroutineSupport;
} // namespace

void InstallWWWCoroutineSupport()
{
    gCoroutineWebRequests.Install(&gWWWCoroutineSupport);
}

void* WWW::operator new(size_t size)
{
    return NewWithLabel(size, kMemNetwork, false, alignof(WWW), "", __LINE__);
}

void WWW::operator delete(void* pointer)
{
    DeleteWithLabel(pointer, kMemNetwork);
}

void WWW::SetCompletionCallback(WWW* request, CompletionCallback* callback, Object* object, void* userData,
                                UserDataCleanup* cleanup)
{
    // Without a manager nothing is stored, and neither the callback nor the clean-up is called.
    DelayedCallManager* delayedCalls = GetDelayedCallManager();
    if (delayedCalls == nullptr)
        return;
    void* storage = NewWithLabel(sizeof(WWWCompletionRecord), kMemNetwork, false, alignof(WWWCompletionRecord), "",
                                 __LINE__);
    WWWCompletionRecord* record = new (storage) WWWCompletionRecord{request, callback, userData, cleanup};
    // Keeps the request alive for the check even if the caller releases its own reference first.
    request->Retain();
    // A negative repeat rate keeps the check due; "not before next frame" holds it to once a frame.
    delayedCalls->CallDelayed(&CheckCompletion, object, record, &DestroyCompletionRecord,
                              DelayedCallManager::kAfterUpdateLists | DelayedCallManager::kNotBeforeNextFrame, 0.0f,
                              -1.0f);
}

WWW::WWW(bool cached, int cacheVersion, uint32_t crc) : m_Cached(cached), m_CacheVersion(cacheVersion), m_CRC(crc) {}

WWW::~WWW()
{
    if (m_WebStream != nullptr)
        m_WebStream->Release();
}

void WWW::ReleaseAndClear(WWW*& place)
{
    if (place == nullptr)
        return;
    place->Release();
    place = nullptr;
}

void WWW::Retain()
{
    m_ReferenceCount.fetch_add(1, std::memory_order_seq_cst);
}

void WWW::Release()
{
    // fetch_sub gives the count before the subtraction. After creation and one Retain the count is
    // 2: the first Release sees 2 and leaves the request, the second sees 1 and deletes it.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        delete this;
}

bool WWW::HasWebStreamData()
{
    return m_WebStream != nullptr ? m_WebStream->IsCaching() : m_Cached;
}

void WWW::SetThreadPriority(int priority)
{
    // Kept as well as passed on, because a stream created later takes its priority from here.
    m_ThreadPriority = priority;
    if (m_WebStream != nullptr)
        m_WebStream->SetThreadPriority(ThreadPriority(priority));
}

bool WWW::IsDataComplete()
{
    return m_WebStream != nullptr ? m_WebStream->IsDone() : IsDownloadDone();
}

// Called again as data arrive. While the header is incomplete m_HeaderChecked stays false and the
// next call parses from the first byte again; once the data prove to be no archive, later calls do
// nothing.
void WWW::FeedWebStreamData(bool final)
{
    if (!m_HeaderChecked)
    {
        LockPartialData();
        const uint8_t* data = GetPartialData();
        const int size = GetPartialSize();
        WebArchiveHeader header;
        const WebArchiveParseResult result =
            data != nullptr ? ParseWebArchiveHeader(header, data, data + size) : kWebArchiveNeedMoreData;
        UnlockPartialData();
        if (result == kWebArchiveNotAnArchive)
            m_HeaderChecked = true;
        else if (result == kWebArchiveHeaderComplete)
        {
            // Only a cached request gives the stream its URL and version; the CRC goes along
            // either way.
            m_WebStream = m_Cached ? new WebArchiveStream(GetUrl(), m_CacheVersion, m_CRC)
                                   : new WebArchiveStream(std::string(), 0, m_CRC);
            m_WebStream->SetThreadPriority(ThreadPriority(m_ThreadPriority));
            // This reference is dropped in the destructor.
            m_WebStream->Retain();
            m_HeaderChecked = true;
        }
    }
    if (m_WebStream == nullptr)
        return;
    LockPartialData();
    const int size = GetPartialSize();
    // With 1000 bytes fed and 1500 present, 500 bytes from offset 1000 are passed. The first feed
    // starts at 0, so the stream also gets the header. The lock is held until the stream has taken
    // the bytes.
    m_WebStream->FeedData(GetPartialData() + m_BytesFed, size_t(size - m_BytesFed), final);
    m_BytesFed = size;
    UnlockPartialData();
}

const char* WWW::GetErrorOrWebStreamError()
{
    if (!m_Error.empty())
        return m_Error.c_str();
    if (m_WebStream != nullptr && m_WebStream->HasFailed())
    {
        // Stored in the member so that the returned pointer outlives this call; later calls find
        // it above.
        m_Error = m_WebStream->GetError() + " URL: " + GetUrl();
        return m_Error.c_str();
    }
    return nullptr;
}

uint64_t WWW::GetWebStreamCompleteSize()
{
    return m_WebStream != nullptr ? m_WebStream->GetHeader().completeFileSize : 0;
}

// Uses the average speed since the start: 2,000,000 of 10,000,000 bytes in 4 seconds is 500,000 a
// second, which leaves 16 seconds.
double CalculateDownloadETA(uint64_t received, uint64_t expected, double startTime)
{
    if (expected == 0)
        return 0.0;
    // The floor of 0.1 seconds keeps the divisor above zero just after the start.
    const double elapsed = std::max(GetElapsedSeconds() - startTime, 0.1);
    const double speed = double(received) / elapsed;
    // Unsigned subtraction would wrap if more arrived than was expected.
    const double remaining = expected > received ? double(expected - received) : 0.0;
    return remaining / speed;
}
