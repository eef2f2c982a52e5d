#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

class Mutex;
class Semaphore;

// A byte stream of items that a writer and a reader agree on item by item; the stream itself carries no
// types. As a ring (kModeThreaded) it joins one writing and one reading thread: the threaded graphics
// device records rendering calls on the main thread and the render thread executes them. It also serves
// as a growable recording buffer for one thread and as a read-only view of recorded bytes.
//
// Layout: an item of n bytes with alignment A starts at the owner's position rounded up to A. An item
// never straddles the end of a ring: it goes to offset 0 of the next lap instead, and the reader, reading
// the same items, wraps at the same item. The writer makes its items visible with WriteSubmitData; the
// reader hands space back with ReadReleaseSegment.
class CommandStreamBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0,  // ring between a writer and a reader thread, with a mutex and two semaphores
        kModeReadOnly = 1,  // view of bytes the stream does not own; the state after construction
        kModeGrowable = 2,  // growable recording buffer for one thread
        kModeInBuffer = 3,  // ring inside caller memory, without mutex and semaphores: each side polls
    };

    static constexpr uint32_t kMinimumGrowth = 8192;
    // Every chunk of a large block is followed by this value.
    static constexpr uint32_t kLargeBlockMarker = 1234;
    // CreateInBuffer places the reader's and the writer's position records in the first bytes.
    static constexpr uint32_t kInBufferHeaderSize = 40;
    static constexpr uint32_t kMaxSize = 0x7fffffff;

    CommandStreamBuffer();
    ~CommandStreamBuffer();
    CommandStreamBuffer(const CommandStreamBuffer&) = delete;
    CommandStreamBuffer& operator=(const CommandStreamBuffer&) = delete;

    // A ring or a growable buffer of size bytes (16-byte aligned). False (reported) for another mode.
    bool Create(Mode mode, uint32_t size);
    // A ring placed in caller memory of size bytes: the position records, then size - 40 data bytes.
    // Only kModeThreaded creates the mutex and the semaphores.
    bool CreateInBuffer(Mode mode, uint32_t size, void* memory);
    // A read-only view of size recorded bytes.
    void CreateFromMemory(const void* data, uint32_t size);
    // Frees what the stream owns and returns it to the constructed state.
    void Destroy();
    // Empties the stream for another recording.
    void Reset();

    Mode GetMode() const { return m_Mode; }
    // The bytes recorded in a growable buffer, else the size.
    uint32_t GetCurrentSize() const { return m_Mode == kModeGrowable ? m_Writer->position : m_Size; }
    void* GetBuffer() const { return m_Buffer; }
    // The data bytes the buffer holds (for a growable buffer, what it has grown to).
    uint32_t GetSize() const { return m_Size; }

    // Seconds each side has spent waiting for the other.
    double GetWriterWaitTime() const { return m_WriterWaitTime; }
    double GetReaderWaitTime() const { return m_ReaderWaitTime; }
    void ResetWriterWaitTime() { m_WriterWaitTime = 0; }
    void ResetReaderWaitTime() { m_ReaderWaitTime = 0; }

    // Reserves the next item and returns where its size bytes go, or null when it can never fit (an item
    // larger than the ring, a write to a view; reported).
    void* WriteItem(uint32_t size, uint32_t alignment)
    {
        uint32_t start = AlignUp(m_Writer->position, alignment);
        if (start > m_Writer->limit || size > m_Writer->limit - start)
        {
            if (!HandleWriteOverflow(start, size))
                return nullptr;
        }
        m_Writer->position = start + size;
        return m_Buffer + start;
    }

    // Returns the address of the next item, or null past the recorded bytes of a view or for an item
    // larger than the ring (reported). In a ring it stays valid until ReadReleaseSegment.
    const void* ReadItem(uint32_t size, uint32_t alignment)
    {
        uint32_t start = AlignUp(m_Reader->position, alignment);
        if (start > m_Reader->limit || size > m_Reader->limit - start)
        {
            if (!HandleReadOverflow(start, size))
                return nullptr;
        }
        m_Reader->position = start + size;
        return m_Buffer + start;
    }

    template<class T> static constexpr uint32_t ItemAlignment() { return alignof(T) < 4 ? 4 : alignof(T); }

    template<class T> void WriteValueType(const T& value, uint32_t alignment = ItemAlignment<T>())
    {
        if (void* item = WriteItem(sizeof(T), alignment))
            new (item) T(value);
    }

    template<class T> const T* ReadValueType(uint32_t alignment = ItemAlignment<T>())
    {
        return static_cast<const T*>(ReadItem(sizeof(T), alignment));
    }

    // Publishes the writer's position and wakes the reader.
    void WriteSubmitData();
    // Publishes the reader's position and wakes the writer.
    void ReadReleaseSegment();

    // A block of any length: a 4-byte length item, then chunks of up to chunkSize bytes, each padded to
    // the alignment, followed by the marker and published, so that the reader can consume a block larger
    // than the ring while it is written. The reader passes the length it expects and a null destination
    // to skip the block. False when an item was refused.
    bool WriteLargeBlock(const void* data, uint32_t length, uint32_t alignment = 4, uint32_t chunkSize = 4096);
    bool ReadLargeBlock(void* destination, uint32_t length, uint32_t alignment = 4, uint32_t chunkSize = 4096);

private:
    // One side's progress. Only the owner writes it; the published pair is what the other side reads.
    struct PositionRecord
    {
        uint32_t position;           // the owner's next byte offset
        uint32_t limit;              // how far the owner may go without asking the other side
        uint32_t lap;                // times the owner has wrapped to offset 0
        uint32_t publishedPosition;  // the position as last made visible to the other side
        uint32_t publishedLap;       // the lap that belongs to the published position
    };
    static_assert(sizeof(PositionRecord) * 2 == kInBufferHeaderSize, "the in-buffer header holds both records");

    static uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

    // Called when an item [start, start + size) passes the owner's limit; may move start (wrap) and wait.
    // False when the item can never be placed.
    bool HandleWriteOverflow(uint32_t& start, uint32_t size);
    bool HandleReadOverflow(uint32_t& start, uint32_t size);
    bool GrowBuffer(uint32_t start, uint32_t size);
    // Moves an item that passes the end of the ring to the next lap, then waits until the other side's
    // published record leaves room for it (writer) or covers it (reader).
    void WaitForRoom(bool writing, uint32_t& start, uint32_t size);
    // Takes the mode, makes a threaded ring's mutex and semaphores and sets both records to their start.
    void StartRing(Mode mode);
    void InitRecords();
    void Publish(PositionRecord& record);
    void ReadPublished(const PositionRecord& record, uint32_t& position, uint32_t& lap) const;
    // How a side of a ring sleeps: its waiting flag and its semaphore (null in caller memory).
    struct Side
    {
        std::atomic<int>& waitingFlag;
        Semaphore* semaphore;
    };
    Side WriterSide() { return Side{m_WriterWaiting, m_WriterSemaphore.get()}; }
    Side ReaderSide() { return Side{m_ReaderWaiting, m_ReaderSemaphore.get()}; }
    void WaitForOtherSide(Side own, Side other, const PositionRecord& otherRecord, uint32_t seenPosition,
                          uint32_t seenLap, double& waitTime);
    void Wake(std::atomic<int>& waitingFlag, Semaphore* semaphore);

    Mode m_Mode;
    unsigned char* m_Buffer;
    uint32_t m_Size;
    bool m_OwnsBuffer;
    PositionRecord* m_Reader;
    PositionRecord* m_Writer;
    // The records unless they live in caller memory, each on its own cache line: every item moves its
    // side's position, and a line shared with the other side would bounce between the two cores.
    struct alignas(64) SideRecord
    {
        PositionRecord record;
    };
    SideRecord m_Records[2];
    std::unique_ptr<Mutex> m_Mutex;
    std::unique_ptr<Semaphore> m_WriterSemaphore;  // the writer sleeps on it
    std::unique_ptr<Semaphore> m_ReaderSemaphore;
    std::atomic<int> m_WriterWaiting;
    std::atomic<int> m_ReaderWaiting;
    double m_ReaderWaitTime;
    double m_WriterWaitTime;
};
