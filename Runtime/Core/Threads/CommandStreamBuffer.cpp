/*
 * Carries items from one writing side to one reading side through a shared byte buffer, and also
 * serves recordings and views. Each of the Create calls starts with Destroy, then sets the buffer,
 * its size and the position records. WriteItem and ReadItem advance a private position up to a
 * cached limit; past it, the overflow handlers grow the buffer, refuse the item or enter
 * WaitForRoom, which wraps and waits. The sides learn each other's progress only from the
 * published position and lap, so both must publish as they go: a writer that fills a ring without
 * submitting waits for a reader that sees nothing to read.
 */
#include "Runtime/Core/Threads/CommandStreamBuffer.h"

#include "Runtime/Core/Threads/AtomicOps.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

namespace
{
const size_t kBufferAlignment = 16;

unsigned char* AllocateBuffer(uint32_t size)
{
    return static_cast<unsigned char*>(
        AllocateWithLabel(size, kBufferAlignment, kMemUtility, kAllocateMayFail, "", __LINE__));
}

// Reads a steady clock, so a change of the system time cannot distort the wait times.
double SecondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The acquire load pairs with the release store in StoreShared: a side that sees a new position
// also sees the item bytes written before it. The cast is there because atomic_ref takes a
// non-const object; nothing is written through it.
uint32_t LoadShared(const uint32_t& word)
{
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(std::memory_order_acquire);
}

void StoreShared(uint32_t& word, uint32_t value)
{
    std::atomic_ref<uint32_t>(word).store(value, std::memory_order_release);
}

// Before a side sleeps it watches the other side this many times: an active peer usually publishes
// within microseconds, and a sleep and wake-up cost two system calls.
const int kSpinChecks = 256;
} // namespace

// Starts as an empty view: both limits are 0, so an item of even one byte goes to an overflow
// handler, which refuses it.
CommandStreamBuffer::CommandStreamBuffer()
    : m_Mode(kModeReadOnly)
    , m_Buffer(nullptr)
    , m_Size(0)
    , m_OwnsBuffer(false)
    , m_Reader(&m_Records[0].record)
    , m_Writer(&m_Records[1].record)
    , m_WriterWaiting(0)
    , m_ReaderWaiting(0)
    , m_ReaderWaitTime(0)
    , m_WriterWaitTime(0)
{
    std::memset(m_Records, 0, sizeof(m_Records));
}

CommandStreamBuffer::~CommandStreamBuffer()
{
    Destroy();
}

// On failure the stream stays as Destroy left it, an empty read-only view. The size limit is
// tested first, so an oversized request never reaches the allocator. Size 0 allocates nothing: a
// growable buffer then gets its memory in GrowBuffer at the first item that has bytes.
bool CommandStreamBuffer::Create(Mode mode, uint32_t size)
{
    Destroy();
    if (mode != kModeThreaded && mode != kModeGrowable)
    {
        ReportError(FormatToString("CommandStreamBuffer: Create takes a ring or a growable buffer, not mode %d",
                                   static_cast<int>(mode)).c_str(), __LINE__);
        return false;
    }
    if (size > kMaxSize || (size > 0 && (m_Buffer = AllocateBuffer(size)) == nullptr))
    {
        ReportError(FormatToString("CommandStreamBuffer: could not allocate %u bytes", size).c_str(), __LINE__);
        return false;
    }
    m_Size = size;
    m_OwnsBuffer = true;
    StartRing(mode);
    return true;
}

bool CommandStreamBuffer::CreateInBuffer(Mode mode, uint32_t size, void* memory)
{
    Destroy();
    // The size must exceed the header, or no data byte would remain. The alignment matters because
    // the records at the front are accessed as atomic 32-bit words.
    if ((mode != kModeThreaded && mode != kModeInBuffer) || memory == nullptr || size <= kInBufferHeaderSize ||
        size > kMaxSize || reinterpret_cast<uintptr_t>(memory) % 8 != 0)
    {
        ReportError(FormatToString("CommandStreamBuffer: cannot place a ring of mode %d in %u bytes at %p",
                                   static_cast<int>(mode), size, memory).c_str(), __LINE__);
        return false;
    }
    // For 1064 bytes of memory the records take bytes 0 to 39 and the ring is the 1024 bytes from
    // offset 40.
    m_Reader = static_cast<PositionRecord*>(memory);
    m_Writer = m_Reader + 1;
    m_Buffer = static_cast<unsigned char*>(memory) + kInBufferHeaderSize;
    m_Size = size - kInBufferHeaderSize;
    m_OwnsBuffer = false;
    StartRing(mode);
    return true;
}

// The caller must have set m_Reader, m_Writer and m_Size first: InitRecords clears the records
// they point to, so a ring in caller memory starts empty whatever the memory held.
void CommandStreamBuffer::StartRing(Mode mode)
{
    m_Mode = mode;
    if (mode == kModeThreaded)
    {
        m_Mutex.reset(new Mutex);
        m_WriterSemaphore.reset(new Semaphore);
        m_ReaderSemaphore.reset(new Semaphore);
    }
    InitRecords();
}

void CommandStreamBuffer::CreateFromMemory(const void* data, uint32_t size)
{
    Destroy();
    m_Mode = kModeReadOnly;
    m_Buffer = static_cast<unsigned char*>(const_cast<void*>(data));
    m_Size = data != nullptr ? size : 0;
    InitRecords();
}

// Caller memory and viewed bytes are only let go, not freed. Neither side may still be using or
// waiting on the stream, because its semaphores and mutex go away here.
void CommandStreamBuffer::Destroy()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        FreeWithLabel(m_Buffer, kMemUtility);
    m_Mutex.reset();
    m_WriterSemaphore.reset();
    m_ReaderSemaphore.reset();
    m_Mode = kModeReadOnly;
    m_Buffer = nullptr;
    m_Size = 0;
    m_OwnsBuffer = false;
    m_Reader = &m_Records[0].record;
    m_Writer = &m_Records[1].record;
    std::memset(m_Records, 0, sizeof(m_Records));
    m_WriterWaiting = 0;
    m_ReaderWaiting = 0;
}

// A growable buffer keeps the size it has grown to, and a view is rewound to its first byte. Both
// sides of a ring must be idle, since their positions are cleared without a lock.
void CommandStreamBuffer::Reset()
{
    InitRecords();
}

void CommandStreamBuffer::InitRecords()
{
    std::memset(m_Reader, 0, sizeof(PositionRecord));
    std::memset(m_Writer, 0, sizeof(PositionRecord));
    // Only one side gets a limit. The other stays at 0, so a write to a view, or the first read
    // from a ring, lands in its overflow handler instead of touching the buffer.
    if (m_Mode == kModeReadOnly)
        m_Reader->limit = m_Size;
    else
        m_Writer->limit = m_Size;
}

// Growing may move the bytes, so an address from an earlier WriteItem must not be used afterwards.
// With 100 bytes held, an item of 10000 bytes aligned to 112 needs 10112, more than 100 + 10000; a
// 16-byte item at offset 100 grows the buffer to 8292 instead.
bool CommandStreamBuffer::GrowBuffer(uint32_t start, uint32_t size)
{
    // Grow by the item or the minimum growth, and always far enough for the item.
    const uint64_t grown = std::max<uint64_t>(uint64_t(m_Size) + std::max(size, kMinimumGrowth), uint64_t(start) + size);
    void* buffer = grown <= kMaxSize ? ReallocateWithLabel(m_Buffer, static_cast<size_t>(grown), kBufferAlignment,
                                                           kMemUtility, kAllocateMayFail, "", __LINE__)
                                     : nullptr;
    if (buffer == nullptr)
    {
        ReportError(FormatToString("CommandStreamBuffer: could not grow to %llu bytes",
                                   static_cast<unsigned long long>(grown)).c_str(), __LINE__);
        return false;
    }
    m_Buffer = static_cast<unsigned char*>(buffer);
    m_Size = static_cast<uint32_t>(grown);
    m_Writer->limit = m_Size;
    return true;
}

void CommandStreamBuffer::ReadPublished(const PositionRecord& record, uint32_t& position, uint32_t& lap) const
{
    // The lap is published after its position: a lap read first is never newer than the position after it.
    lap = LoadShared(record.publishedLap);
    position = LoadShared(record.publishedPosition);
}

void CommandStreamBuffer::Publish(PositionRecord& record)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (record.publishedLap == record.lap)
        StoreShared(record.publishedPosition, record.position);
    else if (m_Mutex)
    {
        // The other side reads the pair under the mutex: it never sees the new lap with an old position.
        Mutex::AutoLock lock(*m_Mutex);
        StoreShared(record.publishedPosition, record.position);
        StoreShared(record.publishedLap, record.lap);
    }
    else
    {
        StoreShared(record.publishedPosition, record.position);
        StoreShared(record.publishedLap, record.lap);
    }
    // Pairs with the fence after the flag is raised in WaitForOtherSide: either Wake sees the
    // flag, or the waiting side sees the new position in its second look. Without both fences each
    // could miss the other and the waiter would sleep on.
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void CommandStreamBuffer::Wake(std::atomic<int>& waitingFlag, Semaphore* semaphore)
{
    // The plain look spares the shared cache line a write while the other side is awake; the waiting side
    // re-checks after raising its flag, so a flag raised just after the look is never slept through.
    int expected = 1;
    if (semaphore != nullptr && waitingFlag.load() == 1 && waitingFlag.compare_exchange_strong(expected, 0))
        semaphore->Signal();
}

void CommandStreamBuffer::WriteSubmitData()
{
    Publish(*m_Writer);
    Wake(m_ReaderWaiting, m_ReaderSemaphore.get());
}

void CommandStreamBuffer::ReadReleaseSegment()
{
    Publish(*m_Reader);
    Wake(m_WriterWaiting, m_WriterSemaphore.get());
}

// Called with the mutex held (ring with semaphores); returns with it held again.
void CommandStreamBuffer::WaitForOtherSide(Side own, Side other, const PositionRecord& otherRecord,
                                           uint32_t seenPosition, uint32_t seenLap, double& waitTime)
{
    const double start = SecondsNow();
    // The mutex must be free during the spin: the other side needs it in Publish when its lap
    // changes, which may be the very change awaited here.
    if (m_Mutex)
        m_Mutex->Unlock();
    for (int i = 0; i < kSpinChecks; ++i)
    {
        uint32_t position, lap;
        ReadPublished(otherRecord, position, lap);
        // These values only show that something moved; WaitForRoom reads the pair again before it
        // sets a limit.
        if (position != seenPosition || lap != seenLap)
        {
            if (m_Mutex)
                m_Mutex->Lock();
            waitTime += SecondsNow() - start;
            return;
        }
        CpuRelax();
    }
    if (m_Mutex)
    {
        m_Mutex->Lock();
        own.waitingFlag.fetch_add(1);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_Mutex->Unlock();
        // The other side may have moved between our look and the flag: then do not sleep through it.
        uint32_t position, lap;
        ReadPublished(otherRecord, position, lap);
        // Taking the own flag back and signalling the own semaphore makes the wait below return at
        // once. If the other side took the flag first, Wake does nothing here and that side's
        // signal ends the wait.
        if (position != seenPosition || lap != seenLap)
            Wake(own.waitingFlag, own.semaphore);
        // The other side may be asleep too; the signal makes it check the published record again
        // before this side sleeps.
        Wake(other.waitingFlag, other.semaphore);
        own.semaphore->WaitForSignal();
        m_Mutex->Lock();
    }
    else
    {
        // In caller memory the other side may live elsewhere: poll.
        Thread::Sleep(0.00005);
    }
    waitTime += SecondsNow() - start;
}

bool CommandStreamBuffer::HandleWriteOverflow(uint32_t& start, uint32_t size)
{
    if (m_Mode == kModeGrowable)
        return GrowBuffer(start, size);
    // An item larger than the whole ring is refused, since waiting for room could never end.
    if (m_Mode == kModeReadOnly || size > m_Size)
    {
        ReportError(FormatToString("CommandStreamBuffer: cannot write an item of %u bytes into %s of %u bytes", size,
                                   m_Mode == kModeReadOnly ? "a read-only stream" : "a ring", m_Size).c_str(),
                    __LINE__);
        return false;
    }
    WaitForRoom(true, start, size);
    return true;
}

// The reader's limit of a growable buffer stays 0, so reading bytes from one is refused here. To
// read a recording back, view its bytes through CreateFromMemory.
bool CommandStreamBuffer::HandleReadOverflow(uint32_t& start, uint32_t size)
{
    if (m_Mode == kModeReadOnly || m_Mode == kModeGrowable || size > m_Size)
    {
        // Recorded bytes end at the recorded size; reading on would read what was never written.
        ReportError(FormatToString("CommandStreamBuffer: cannot read an item of %u bytes at offset %u of %u bytes",
                                   size, start, m_Mode == kModeGrowable ? m_Writer->position : m_Size).c_str(),
                    __LINE__);
        return false;
    }
    WaitForRoom(false, start, size);
    return true;
}

// Sets a new limit for the own side from the other side's published record, looping until the item
// fits. The limit is then kept, so the following items up to it need no look at the other side.
void CommandStreamBuffer::WaitForRoom(bool writing, uint32_t& start, uint32_t size)
{
    PositionRecord& own = writing ? *m_Writer : *m_Reader;
    const PositionRecord& other = writing ? *m_Reader : *m_Writer;
    if (m_Mutex)
        m_Mutex->Lock();
    // In a ring of 1000 bytes a 20-byte item at offset 990 has only 10 bytes left, so it goes to
    // offset 0 of the next lap. The reader skips the same 10 bytes because it applies this test to
    // the same item.
    if (start > m_Size || size > m_Size - start)
    {
        start = 0;
        own.position = 0;
        ++own.lap;
    }
    const uint32_t end = start + size;
    for (;;)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        uint32_t otherPosition, otherLap;
        ReadPublished(other, otherPosition, otherLap);
        // On the same lap the writer may fill to the end and the reader may read up to the writer; with the
        // writer a lap ahead, the writer may fill up to the reader and the reader may read to the end.
        const bool writerLapAhead = writing ? own.lap == otherLap + 1 : otherLap == own.lap + 1;
        // In a ring of 1024 bytes, with the writer on lap 1 and the reader at 600 on lap 0, the
        // writer may fill up to 600 and the reader may read to 1024. Equal positions are not
        // ambiguous: equal laps mean empty, a writer one lap ahead means full. Any other lap
        // distance gives limit 0, so a side that wrapped early waits for the other to follow.
        if (own.lap == otherLap)
            own.limit = writing ? m_Size : otherPosition;
        else if (writerLapAhead)
            own.limit = writing ? otherPosition : m_Size;
        else
            own.limit = 0;
        if (end <= own.limit)
            break;
        if (writing)
            WaitForOtherSide(WriterSide(), ReaderSide(), other, otherPosition, otherLap, m_WriterWaitTime);
        else
            WaitForOtherSide(ReaderSide(), WriterSide(), other, otherPosition, otherLap, m_ReaderWaitTime);
    }
    if (m_Mutex)
        m_Mutex->Unlock();
}

// With the default chunk size a block of 10000 bytes goes out as chunks of 4096, 4096 and 1808
// bytes.
bool CommandStreamBuffer::WriteLargeBlock(const void* data, uint32_t length, uint32_t alignment, uint32_t chunkSize)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    bool written = false;
    if (void* item = WriteItem(sizeof(uint32_t), 4))
    {
        std::memcpy(item, &length, sizeof(length));
        written = true;
        for (uint32_t offset = 0; offset < length && written; offset += chunkSize)
        {
            const uint32_t chunk = std::min(chunkSize, length - offset);
            void* chunkItem = WriteItem(AlignUp(chunk, alignment), alignment);
            void* markerItem = chunkItem != nullptr ? WriteItem(sizeof(uint32_t), 4) : nullptr;
            if (markerItem == nullptr)
            {
                written = false;
                break;
            }
            std::memcpy(chunkItem, bytes + offset, chunk);
            std::memcpy(markerItem, &kLargeBlockMarker, sizeof(kLargeBlockMarker));
            WriteSubmitData();
        }
    }
    // An empty block has no chunk to publish it, so its length item becomes visible here.
    WriteSubmitData();
    return written;
}

// The stored length and the markers are consumed without being compared, so length, alignment and
// chunkSize must equal the writer's or the items after the block are misread.
bool CommandStreamBuffer::ReadLargeBlock(void* destination, uint32_t length, uint32_t alignment, uint32_t chunkSize)
{
    unsigned char* bytes = static_cast<unsigned char*>(destination);
    if (ReadItem(sizeof(uint32_t), 4) == nullptr)
        return false;
    for (uint32_t offset = 0; offset < length; offset += chunkSize)
    {
        const uint32_t chunk = std::min(chunkSize, length - offset);
        const void* chunkItem = ReadItem(AlignUp(chunk, alignment), alignment);
        if (chunkItem == nullptr)
            return false;
        if (bytes != nullptr)
            std::memcpy(bytes + offset, chunkItem, chunk);
        if (ReadItem(sizeof(uint32_t), 4) == nullptr)
            return false;
        // Comes after the copy, because the writer may overwrite the chunk once it is released.
        ReadReleaseSegment();
    }
    return true;
}
