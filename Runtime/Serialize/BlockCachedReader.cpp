#include "Runtime/Serialize/BlockCachedReader.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/ResourceImage.h"

#include <algorithm>

BlockCachedReader::BlockCachedReader()
    : m_Cursor(nullptr)
    , m_BlockStart(nullptr)
    , m_BlockEnd(nullptr)
    , m_Cacher(nullptr)
    , m_BlockIndex(-1)
    , m_BlockSize(0)
    , m_RangeStart(0)
    , m_RangeEnd(0)
    , m_SourceLength(0)
    , m_ReadLimit(0)
    , m_OutOfBounds(false)
    , m_ReadFailed(false)
    , m_ResourceImages{nullptr, nullptr, nullptr}
    , m_ActiveImage(nullptr)
{
}

void BlockCachedReader::InitRead(CacheReaderBase& cacher, uint64_t start, uint64_t size)
{
    m_Cacher = &cacher;
    m_BlockSize = cacher.GetCacheSize();
    m_SourceLength = cacher.GetFileLength();
    m_BlockIndex = static_cast<int64_t>(start / m_BlockSize);
    m_RangeStart = start;
    m_RangeEnd = start + size;
    m_ReadLimit = std::min(m_RangeEnd, m_SourceLength);
    m_OutOfBounds = false;
    m_ReadFailed = false;
    PinBlock(m_BlockIndex);
    // Only the first block is limited to the range: the fast path of a small object never looks past it.
    const uint64_t blockFirst = static_cast<uint64_t>(m_BlockIndex) * m_BlockSize;
    const uint64_t rangeInBlock = m_RangeEnd - blockFirst;
    if (static_cast<uint64_t>(m_BlockEnd - m_BlockStart) > rangeInBlock)
        m_BlockEnd = m_BlockStart + rangeInBlock;
    // The start lies in the block just pinned, so only the bounds test of a seek is left to do; a start
    // past the source's end leaves the cursor at the block's start, as a refused seek does.
    m_Cursor = m_BlockStart;
    CheckBounds(start, 0);
    if (!m_OutOfBounds)
        m_Cursor = m_BlockStart + (start - blockFirst);
}

uint64_t BlockCachedReader::End()
{
    const uint64_t position = GetPosition();
    CheckBounds(position, 0);
    if (m_BlockIndex >= 0)
        m_Cacher->UnlockCacheBlock(static_cast<int>(m_BlockIndex));
    m_BlockIndex = -1;
    m_Cursor = m_BlockStart = m_BlockEnd = nullptr;
    return position;
}

void BlockCachedReader::Seek(uint64_t position)
{
    CheckBounds(position, 0);
    if (m_OutOfBounds)
        return;
    const int64_t index = static_cast<int64_t>(position / m_BlockSize);
    if (index != m_BlockIndex)
    {
        m_Cacher->UnlockCacheBlock(static_cast<int>(m_BlockIndex));
        PinBlock(index);
    }
    m_Cursor = m_BlockStart + (position - static_cast<uint64_t>(index) * m_BlockSize);
}

void BlockCachedReader::PinBlock(int64_t index)
{
    m_BlockIndex = index;
    if (!m_Cacher->LockCacheBlock(static_cast<int>(index), &m_BlockStart, &m_BlockEnd))
        m_ReadFailed = true;
}

void BlockCachedReader::ReadAcrossBlocks(void* destination, size_t n)
{
    const uint64_t position = GetPosition();
    CheckBounds(position, n);
    if (m_OutOfBounds)
    {
        std::memset(destination, 0, n);
        return;
    }
    Seek(position);
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t inBlock = std::min<size_t>(n, static_cast<size_t>(m_BlockEnd - m_Cursor));
    std::memcpy(out, m_Cursor, inBlock);
    if (inBlock == n)
    {
        m_Cursor += n;
        return;
    }
    Seek(position + n);
    std::memcpy(out + inBlock, m_BlockStart, n - inBlock);
}

void BlockCachedReader::ReadSlow(void* destination, size_t n)
{
    uint64_t position = GetPosition();
    CheckBounds(position, n);
    if (m_OutOfBounds)
    {
        std::memset(destination, 0, n);
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint64_t requestEnd = position + n;
    if (position % m_BlockSize != 0)
    {
        const uint64_t head = std::min<uint64_t>(n, m_BlockSize - position % m_BlockSize);
        ReadAcrossBlocks(out, head);
        out += head;
        position += head;
    }
    // Whole blocks go straight from the source into the destination, bypassing the cache.
    if (position < requestEnd)
    {
        const uint64_t limit = std::min(m_SourceLength, requestEnd);
        const uint64_t wholeBlocks = limit > position ? (limit - position) / m_BlockSize : 0;
        if (wholeBlocks >= 1)
        {
            const uint64_t bytes = wholeBlocks * m_BlockSize;
            if (!m_Cacher->DirectRead(out, position, bytes))
                m_ReadFailed = true;
            // The cursor may now lie past the pinned block; the next access takes the slow path, which
            // recomputes the position and pins the right block.
            m_Cursor += bytes;
            out += bytes;
            position += bytes;
        }
    }
    while (position < requestEnd)
    {
        const uint64_t piece = std::min(m_BlockSize, requestEnd - position);
        ReadAcrossBlocks(out, static_cast<size_t>(piece));
        out += piece;
        position += piece;
    }
}

void BlockCachedReader::ReportOutOfBounds(uint64_t position, uint64_t n)
{
    // A corrupted size may be near 2^64; saturate rather than wrap.
    const uint64_t end = n > UINT64_MAX - position ? UINT64_MAX : position + n;
    auto report = [this](uint64_t a, const char* relation, uint64_t b) {
        const std::string path = m_Cacher->GetPathName();
        const std::string message = FormatToString(
            "The file '%s' is corrupted! Remove it and launch vorna again!\n[Position out of bounds! %zu %s %zu]",
            path.c_str(), static_cast<size_t>(a), relation, static_cast<size_t>(b));
        LogDiagnostic(message.c_str(), 0, "", 156, kLogModeCorruptData, 0, 0);
        m_OutOfBounds = true;
    };
    // Each limit the range violates gets its own report (a range past both the object's end and the
    // file's gets two); the flag then silences the reader's later checks.
    if (end > m_SourceLength)
        report(end, ">", m_SourceLength);
    if (end > m_RangeEnd)
        report(end, ">", m_RangeEnd);
    if (position < m_RangeStart)
        report(position, "<", m_RangeStart);
}

bool BlockCachedReader::ValidateElementCountSlow(int32_t count, uint64_t elementSize)
{
    if (elementSize == 0)
        elementSize = 1;
    const uint64_t position = GetPosition();
    const uint64_t left = m_ReadLimit > position ? m_ReadLimit - position : 0;
    if (count >= 0 && static_cast<uint64_t>(count) * elementSize <= left)
        return true;
    // A negative count stands for its unsigned reading, which is past any real range.
    CheckBounds(position, static_cast<uint64_t>(static_cast<uint32_t>(count)) * elementSize);
    return false;
}

void BlockCachedReader::SetResourceImages(ResourceImage* const* images)
{
    for (int slot = 0; slot < kResourceImageSlotCount; ++slot)
        m_ResourceImages[slot] = images != nullptr ? images[slot] : nullptr;
    m_ActiveImage = nullptr;
}

void BlockCachedReader::SetActiveResourceImage(int slot)
{
    m_ActiveImage = slot >= 0 && slot < kResourceImageSlotCount ? m_ResourceImages[slot] : nullptr;
}

const void* BlockCachedReader::FetchResourceImageData(uint64_t offset, uint64_t size)
{
    // The (count, offset) pair comes from the file: the range must lie inside the image's bytes.
    const ResourceImage* image = m_ActiveImage;
    if (image != nullptr && image->GetData() != nullptr && offset <= image->GetSize() &&
        size <= image->GetSize() - offset)
        return image->GetData() + offset;
    const std::string message = "Resource image for '" + m_Cacher->GetPathName() + "' couldn't be loaded!";
    ReportError(message.c_str(), 201);
    return nullptr;
}

void BlockCachedReader::FillStreamedResource(uint64_t offset, uint64_t size, StreamedResource& destination)
{
    destination.offset = offset;
    destination.size = size;
    destination.source = m_ActiveImage != nullptr ? m_ActiveImage->GetPath() : std::string();
}
