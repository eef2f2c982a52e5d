#pragma once

#include "Runtime/Serialize/CacheBase.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

class ResourceImage;
struct StreamedResource;

// Reads a byte range of a block source with exactly one block pinned between InitRead and End, so that
// the transfer functions copy scalars straight out of the block. Only values that cross a block edge
// take a call.
//
// The reader may only use the bytes of [range start, range end) that exist in the source. A corrupted
// stream that steps outside them is reported once; from then on every slow-path read yields zeros and
// Seek no longer moves, so a bad count or length can never read out of bounds.
//
// The source's length is taken once by InitRead: a source does not change size while a stream reads it.
// Should the source still fail to deliver bytes (a file cut short under it), the source reports it, the
// missing bytes read as zeros and HasReadFailed tells the caller that the range was not read whole.
class BlockCachedReader
{
public:
    BlockCachedReader();

    void InitRead(CacheReaderBase& cacher, uint64_t start, uint64_t size);
    // Releases the pinned block; the final absolute position, which callers compare with the size they
    // expected.
    uint64_t End();

    void Read(void* destination, size_t n)
    {
        // An empty array may pass a null destination, which memcpy must not see even for 0 bytes.
        if (n == 0)
            return;
        if (n <= BytesLeftInBlock())
        {
            std::memcpy(destination, m_Cursor, n);
            m_Cursor += n;
        }
        else
            ReadSlow(destination, n);
    }
    void ReadByte(void* destination)
    {
        if (BytesLeftInBlock() != 0)
            *static_cast<uint8_t*>(destination) = *m_Cursor++;
        else
            ReadAcrossBlocks(destination, 1);
    }
    // The slow path of a scalar read: n is at most one block.
    void ReadAcrossBlocks(void* destination, size_t n);

    void Skip(uint64_t n)
    {
        if (n <= BytesLeftInBlock())
            m_Cursor += n;
        else
            Seek(GetPosition() + n);
    }
    // To the next multiple of 4 of the stream position; the next read checks the bounds.
    void Align()
    {
        m_Cursor = m_BlockStart + ((m_Cursor - m_BlockStart + 3) & ~static_cast<ptrdiff_t>(3));
    }
    void Seek(uint64_t position);

    uint64_t GetPosition() const
    {
        return static_cast<uint64_t>(m_Cursor - m_BlockStart) + static_cast<uint64_t>(m_BlockIndex) * m_BlockSize;
    }

    // The corruption test: reports and sets the out-of-bounds flag when [position, position + n) is not
    // inside both the source and the range. Silent once the flag is set.
    void CheckBounds(uint64_t position, uint64_t n)
    {
        // [position, position + n) inside [range start, read limit), written so that nothing wraps.
        if (!m_OutOfBounds && (n > m_ReadLimit || position > m_ReadLimit - n || position < m_RangeStart))
            ReportOutOfBounds(position, n);
    }

    // Whether count elements of at least elementSize bytes each can still follow in the range; when not
    // (a negative or oversized count from a corrupted stream), reports it as a bounds violation.
    bool ValidateElementCount(int32_t count, uint64_t elementSize)
    {
        // The common case inline: count x elementSize cannot wrap for a 31-bit count and an element of
        // at most 2^32 bytes.
        const uint64_t position = GetPosition();
        if (count >= 0 && elementSize != 0 && elementSize <= UINT32_MAX && position <= m_ReadLimit &&
            static_cast<uint64_t>(count) * elementSize <= m_ReadLimit - position)
            return true;
        return ValidateElementCountSlow(count, elementSize);
    }

    // The number of elements an array read keeps of a stored count: all that fit the range; past the
    // range (reported by ValidateElementCount) the reads yield zeros, and the elements are kept as zeros
    // while they take at most kMaxZeroFilledBytes of memory (memoryElementSize bytes each); a larger or
    // negative count keeps none, so a corrupted count cannot exhaust memory.
    static constexpr uint64_t kMaxZeroFilledBytes = uint64_t(16) << 20;
    int32_t ElementCountToKeep(int32_t count, uint64_t elementSize, uint64_t memoryElementSize)
    {
        if (ValidateElementCount(count, elementSize))
            return count;
        const uint64_t size = std::max<uint64_t>({elementSize, memoryElementSize, 1});
        return count >= 0 && static_cast<uint64_t>(count) <= kMaxZeroFilledBytes / size ? count : 0;
    }

    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // Whether the source failed to deliver some of the bytes read since InitRead.
    bool HasReadFailed() const { return m_ReadFailed; }
    uint64_t GetRangeStart() const { return m_RangeStart; }
    uint64_t GetRangeEnd() const { return m_RangeEnd; }
    CacheReaderBase* GetCacher() const { return m_Cacher; }

    // The resource images of the file being read (three slots, any may be null). A transfer function
    // whose next field lies in an image chooses its slot; choosing a null slot leaves the field inline.
    void SetResourceImages(ResourceImage* const* images);
    void SetActiveResourceImage(int slot);
    ResourceImage* GetActiveResourceImage() const { return m_ActiveImage; }
    void ClearActiveResourceImage() { m_ActiveImage = nullptr; }
    // The bytes [offset, offset + size) of the active image; null, reported, when there is no active
    // image, it holds no data (streamed) or the range does not lie inside it.
    const void* FetchResourceImageData(uint64_t offset, uint64_t size);
    // Where a streamed field lies: the range and the active image's path.
    void FillStreamedResource(uint64_t offset, uint64_t size, StreamedResource& destination);

private:
    // Bytes between the cursor and the block's end, 0 past it. A reader positioned at the end of a
    // source that ends on a block edge holds no block (null cursor and end), where no address may be
    // computed from the cursor.
    size_t BytesLeftInBlock() const
    {
        const ptrdiff_t left = m_BlockEnd - m_Cursor;
        return left > 0 ? static_cast<size_t>(left) : 0;
    }

    void ReadSlow(void* destination, size_t n);
    bool ValidateElementCountSlow(int32_t count, uint64_t elementSize);
    // CheckBounds's report, for a range it found outside the limits.
    void ReportOutOfBounds(uint64_t position, uint64_t n);
    // Pins the block of the given index as the current one.
    void PinBlock(int64_t index);

    uint8_t* m_Cursor;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    CacheReaderBase* m_Cacher;
    int64_t m_BlockIndex;
    uint64_t m_BlockSize;
    uint64_t m_RangeStart;
    uint64_t m_RangeEnd;
    uint64_t m_SourceLength;
    // min(range end, source length): the end of the bytes the reader may use.
    uint64_t m_ReadLimit;
    bool m_OutOfBounds;
    bool m_ReadFailed;
    ResourceImage* m_ResourceImages[3];
    ResourceImage* m_ActiveImage;
};
