/*
 * Decodes an LZMA archive body as it is downloaded and, in the memory variant, keeps the result in
 * blocks. The first piece fed in must hold the whole header, from which the decoder and output
 * buffer are set up. Each round then decodes into that buffer, stores the bytes and only
 * afterwards raises m_Produced, which serves both as the next storing offset and as the progress
 * other threads see. DownloadFinished reads the directory, checks the checksum and frees the
 * decoder, in that order.
 */
#include "Runtime/Serialize/WebArchive/CompressedFileStream.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Serialize/WebArchive/WebArchiveHeader.h"


CompressedFileStream::~CompressedFileStream()
{
    FreeDecoder();
}

bool CompressedFileStream::ReadLzmaHeader(const uint8_t*& data, size_t& size)
{
    // Nothing is carried over between calls, so a first piece of fewer than 13 bytes is an error
    // rather than a reason to wait.
    if (size < kLzmaHeaderSize)
    {
        SetError(FormatToString("Invalid Vorna Web File (LZMA header to short, got %d, needed %d).", int(size),
                                int(kLzmaHeaderSize)));
        return false;
    }
    const uint64_t totalSize = ReadLittleEndian32(data + 5);
    int result = m_Decoder.Allocate(data);
    if (result != 0)
    {
        SetError(FormatToString(
            "Invalid Vorna Web File (Couldn't Decode LZMA Header, Error %d, props: %02x%02x%02x%02x%02x)", result,
            data[0], data[1], data[2], data[3], data[4]));
        return false;
    }
    m_TotalSize = totalSize;
    m_OutputBuffer = static_cast<uint8_t*>(
        AllocateWithLabel(kDecompressOutputBufferSize, 16, kMemFile, kAllocateMayFail, "", __LINE__));
    if (m_OutputBuffer == nullptr)
    {
        m_Decoder.Free();
        SetError("Invalid Vorna Web File (Decompression Failure).");
        return false;
    }
    m_DecoderReady = true;
    // Both arguments are references: the caller goes on decoding in the same call with whatever
    // follows the header.
    data += kLzmaHeaderSize;
    size -= kLzmaHeaderSize;
    return true;
}

void CompressedFileStream::FeedDownloadedData(const uint8_t* data, size_t size)
{
    if (m_DecoderFreed || HasError())
        return;
    if (!m_DecoderReady && !ReadLzmaHeader(data, size))
        return;

    for (;;)
    {
        // The last piece has exactly the room that is left, and the decoder is told that the stream ends
        // there. An end marker before it ends the stream early, which the archive's length check finds.
        uint64_t produced = GetProcessedSize();
        // With enough input, a total of 600000 gives pieces of 262144, 262144 and 75712, the last
        // with kFinishEnd. A total of exactly 262144 is not last at first; a second round follows
        // with no room.
        const bool last = m_TotalSize - produced < kDecompressOutputBufferSize;
        size_t room = last ? size_t(m_TotalSize - produced) : kDecompressOutputBufferSize;
        // Both counts go in as limits and come back as the amounts used.
        size_t consumed = size;
        size_t decoded = room;
        if (m_Decoder.Decode(m_OutputBuffer, &decoded, data, &consumed, last ? LzmaDecoder::kFinishEnd : LzmaDecoder::kFinishAny) != 0)
        {
            SetError("Invalid Vorna Web File (Decompression Failure).");
            return;
        }
        if (decoded == 0)
            return;  // more input is needed; the decoder keeps what it has consumed
        StoreDecompressed(decoded);
        if (HasError())
            return;
        // The release store pairs with the acquire in GetProcessedSize, so a thread that sees the
        // new count also sees the stored bytes. Raising it earlier would also shift the offset
        // StoreDecompressed writes to.
        m_Produced.store(produced + decoded, std::memory_order_release);
        data += consumed;
        size -= consumed;
    }
}

void CompressedFileStream::FreeDecoder()
{
    m_Decoder.Free();
    FreeWithLabel(m_OutputBuffer, kMemFile);
    m_OutputBuffer = nullptr;
    // Runs again from the destructor after DownloadFinished; the mark is only ever set, so data
    // fed later stays ignored.
    if (m_DecoderReady)
        m_DecoderFreed = true;
    m_DecoderReady = false;
}

bool CompressedFileStreamMemory::AddFile(const std::string& name, uint64_t start, uint64_t end)
{
    // An entry that is not stored yet is left out but still reported as success, since false would
    // make ReadDirectory reject the archive.
    AddEntryIfStored(name, start, end, m_Blocks.GetBlocks());
    return true;
}

void CompressedFileStreamMemory::DownloadFinished()
{
    // The checksum covers only listed entries, so the directory is read again first, now that the
    // data has arrived.
    ParseDirectory(false);
    CheckCRC();
    FreeDecoder();
}

void CompressedFileStreamMemory::StoreDecompressed(size_t n)
{
    // The table is prepared on the first store because the total size is known only once the
    // header is read.
    if (!m_Blocks.IsPrepared() && !m_Blocks.Prepare(GetTotalSize()))
    {
        SetError(kBlockAllocationFailedError);
        return;
    }
    if (!m_Blocks.Store(GetProcessedSize(), GetOutputBuffer(), n))
        SetError(kBlockAllocationFailedError);
}

const uint8_t* CompressedFileStreamMemory::GetFirstBlock(size_t& storedBytes) const
{
    // The count covers all decoded bytes and can exceed one block; ParseDirectory caps it at
    // kMaxDirectorySize. Null tells it that there is nothing to read yet.
    storedBytes = size_t(GetProcessedSize());
    return storedBytes != 0 ? m_Blocks.GetFirstBlock() : nullptr;
}
