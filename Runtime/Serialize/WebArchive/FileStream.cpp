/*
 * Reads an archive's directory, checks the listed data against an expected CRC and keeps the data
 * in equal blocks. A derived stream supplies the first block and decides in AddFile which entries
 * to list; each parse rebuilds the list from the start, so it can be repeated as data arrives. The
 * directory and the error text are shared between threads under m_Mutex. Methods holding it call
 * others that lock it again, so it must be a mutex that its owner can lock repeatedly.
 */
#include "Runtime/Serialize/WebArchive/FileStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Files/PathNames.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/WebArchive/WebArchiveHeader.h"

const char kBlockAllocationFailedError[] = "Could not allocate small decompress buffer block (size 102400)";

namespace
{
const char kCantReadDirectoryError[] = "Invalid Vorna Web File (Can't read Directory).";

}

void FileStream::AddEntryIfStored(const std::string& name, uint64_t start, uint64_t end, uint8_t* const* blocks)
{
    // With 150000 bytes processed, an entry ending at 150000 is listed and one ending at 150001 is
    // skipped until a later parse.
    if (end <= GetProcessedSize())
        m_Directory.push_back(FileStreamEntry{name, end, blocks, start});
}

void* FileStream::operator new(size_t size)
{
    return NewWithLabel(size, kMemFile, false, 16, "", __LINE__);
}

// The label must match the one in operator new.
void FileStream::operator delete(void* pointer)
{
    DeleteWithLabel(pointer, kMemFile);
}

bool FileStream::ParseDirectory(bool clearError)
{
    Mutex::AutoLock lock(m_Mutex);
    size_t stored = 0;
    const uint8_t* firstBlock = GetFirstBlock(stored);
    // No data yet counts as success and leaves the directory as it was.
    if (firstBlock == nullptr)
        return true;
    bool hadNoError = m_Error.empty();
    bool succeeded = ReadDirectory(firstBlock, std::min<size_t>(kMaxDirectorySize, stored));
    // Parsing too early can fail merely because bytes are still to come, so the caller may ask for
    // that error to be dropped. An error that was there before the parse is kept.
    if (!succeeded && clearError && hadNoError)
        m_Error.clear();
    return succeeded;
}

bool FileStream::ReadDirectory(const uint8_t* bytes, size_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    // Repeated parses would otherwise list the same entries again.
    m_Directory.clear();
    BigEndianCursor cursor(bytes, bytes + length);
    uint32_t fileCount = 0;
    if (!cursor.ReadU32(fileCount))
    {
        SetError(kCantReadDirectoryError);
        return false;
    }
    // The count is outside input: entries are read one by one, each bounded by the bytes given.
    for (uint32_t i = 0; i < fileCount; ++i)
    {
        std::string name;
        uint32_t offset = 0;
        uint32_t size = 0;
        // Running out of bytes here keeps the entries read so far, while a bad range below empties
        // the list.
        if (!cursor.ReadString(name) || !cursor.ReadU32(offset) || !cursor.ReadU32(size))
        {
            SetError(kCantReadDirectoryError);
            return false;
        }
        // 64-bit sums cannot overflow; a range past the uncompressed data is a broken archive.
        uint64_t start = offset;
        uint64_t end = start + size;
        // The range is tested first, so AddFile sees only ranges inside the uncompressed data.
        if (end > GetTotalSize() || !AddFile(ResolveDotsInPath(name), start, end))
        {
            m_Directory.clear();
            SetError(kCantReadDirectoryError);
            return false;
        }
    }
    return true;
}

void FileStream::CheckCRC()
{
    // An expected value of 0 turns the check off.
    if (m_ExpectedCRC == 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    // One running checksum goes through the entries in directory order, so their order affects the
    // result. Bytes outside the entries, such as the directory itself, are not counted.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const FileStreamEntry& entry : m_Directory)
    {
        if (entry.blocks == nullptr)
            continue;
        uint64_t position = entry.start;
        while (position < entry.end)
        {
            uint64_t blockIndex = position / kFileStreamBlockSize;
            uint64_t inBlock = position % kFileStreamBlockSize;
            // Each step stops at the end of the block or of the entry. With blocks of 102400
            // bytes, an entry from 100000 to 210000 is taken as 2400 bytes of block 0, all of
            // block 1 and 5200 bytes of block 2.
            uint64_t length = std::min<uint64_t>(kFileStreamBlockSize - inBlock, entry.end - position);
            const uint8_t* block = entry.blocks[blockIndex];
            // Entries are only listed once their data is stored, so their blocks exist.
            if (block != nullptr)
                crc = crc32(crc, block + inBlock, uInt(length));
            position += length;
        }
    }
    // A mismatch replaces any earlier error message.
    if (uint32_t(crc) != m_ExpectedCRC)
        SetError(FormatToString("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                                m_ExpectedCRC, uint32_t(crc)));
}

std::string FileStream::GetError() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Error;
}

bool FileStream::HasError() const
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_Error.empty();
}

std::vector<FileStreamEntry> FileStream::GetDirectory() const
{
    // The caller gets a copy made under the lock, so a later parse cannot change the list while it
    // is being used.
    Mutex::AutoLock lock(m_Mutex);
    return m_Directory;
}

void FileStream::SetError(const std::string& message)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Error = message;
}

bool FileStreamBlocks::Prepare(uint64_t totalSize)
{
    Free();
    // Only the pointer table is allocated here; Store adds blocks as data arrives. With blocks of
    // 102400 bytes, a total of 250000 gives 3 slots, 102400 gives 2 with one spare, and 0 still
    // gives 1.
    size_t count = size_t(totalSize / kFileStreamBlockSize + 1);
    void* array = AllocateWithLabel(count * sizeof(uint8_t*), 16, kMemFile, kAllocateMayFail, "", __LINE__);
    if (array == nullptr)
        return false;
    // A null slot means that the block does not exist yet; Store and CheckCRC both test for it.
    std::memset(array, 0, count * sizeof(uint8_t*));
    m_Blocks = static_cast<uint8_t**>(array);
    m_BlockCount = count;
    return true;
}

bool FileStreamBlocks::Store(uint64_t offset, const uint8_t* data, size_t size)
{
    // Checked before copying, so a write that does not fit changes nothing. The limit is whole
    // blocks, which lies above the total size given to Prepare.
    if (m_Blocks == nullptr || offset + size > uint64_t(m_BlockCount) * kFileStreamBlockSize)
        return false;
    while (size > 0)
    {
        size_t blockIndex = size_t(offset / kFileStreamBlockSize);
        size_t inBlock = size_t(offset % kFileStreamBlockSize);
        size_t length = std::min<size_t>(kFileStreamBlockSize - inBlock, size);
        // The first write to reach a block allocates it, and later writes fill it further at the
        // same address.
        if (m_Blocks[blockIndex] == nullptr)
        {
            m_Blocks[blockIndex] = static_cast<uint8_t*>(
                AllocateWithLabel(kFileStreamBlockSize, 16, kMemFile, kAllocateMayFail, "", __LINE__));
            if (m_Blocks[blockIndex] == nullptr)
            {
                PrintConsole("Could not allocate small decompress buffer block (size %d)\n", int(kFileStreamBlockSize));
                // Parts copied before the failure stay in their blocks; the compressed stream sets
                // an error and does not count them as processed.
                return false;
            }
        }
        std::memcpy(m_Blocks[blockIndex] + inBlock, data, length);
        data += length;
        offset += length;
        size -= length;
    }
    return true;
}

void FileStreamBlocks::Free()
{
    if (m_Blocks == nullptr)
        return;
    // The blocks go before the table that holds their addresses. Directory entries point to that
    // same table, so their data must not be read after this.
    for (size_t i = 0; i < m_BlockCount; ++i)
        FreeWithLabel(m_Blocks[i], kMemFile);
    FreeWithLabel(m_Blocks, kMemFile);
    m_Blocks = nullptr;
    m_BlockCount = 0;
}
